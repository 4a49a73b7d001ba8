#include "support_screen.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#ifdef VELOTRA_TEST_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>
#endif

void settleLayouts() {
  for (int turn = 0; turn < 3; ++turn) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1x%2%3%4%5%6")
      .arg(r.width())
      .arg(r.height())
      .arg(r.x() < 0 ? "" : "+")
      .arg(r.x())
      .arg(r.y() < 0 ? "" : "+")
      .arg(r.y());
}

namespace {

#ifdef VELOTRA_TEST_XLIB
// Whether the manager names the request among those it supports.
bool supports(Display* display, Window root, const char* name) {
  const Atom wanted = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

// The manager takes its events in the order the server made them, and
// answers a request for a window's frame extents by setting them on that
// window: once a throwaway window's extents have come, the manager has
// handled everything asked of it before, and the server everything it
// then asked for in turn.
bool managerRoundTrip(int timeoutMs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // Without a manager (or one that does not answer such requests) the
  // server alone places the windows: Qt's round trip was all there is.
  const QByteArray selection = "WM_S" + QByteArray::number(DefaultScreen(display));
  if (XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) == None ||
      !supports(display, root, "_NET_REQUEST_FRAME_EXTENTS")) {
    XCloseDisplay(display);
    return true;
  }
  const Window probe = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, probe, PropertyChangeMask);
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = probe;
  message.xclient.message_type = request;
  message.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(display);
  const QDeadlineTimer deadline(timeoutMs);
  bool answered = false;
  while (!answered) {
    while (!answered && XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      answered = e.type == PropertyNotify && e.xproperty.window == probe &&
                 e.xproperty.atom == extents;
    }
    if (answered) break;
    const qint64 left = deadline.remainingTime();
    if (left == 0) break;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ConnectionNumber(display), &readable);
    timeval wait{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
    if (select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait) < 0) break;
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  return answered;
}
#endif

}  // namespace

bool syncWithWindowManager(int timeoutMs) {
  // Posted work (a show, a move) sends its requests first.
  QCoreApplication::processEvents();
  bool answered = true;
#ifdef VELOTRA_TEST_XLIB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The server has everything Qt sent, so the manager has been told of it
    // before the probe's request.
    QGuiApplication::sync();
    answered = managerRoundTrip(timeoutMs);
    // The server's answers to the manager's work come before this reply.
    QGuiApplication::sync();
  }
#else
  (void)timeoutMs;
#endif
  for (int turn = 0; turn < 2; ++turn) QCoreApplication::processEvents();
  return answered;
}

bool settledByWindowManager(QWidget* window) {
  QRect place = window->frameGeometry(), inside = window->geometry();
  for (int round = 0; round < 50; ++round) {
    if (!syncWithWindowManager()) return false;
    const QRect placeNow = window->frameGeometry(), insideNow = window->geometry();
    if (placeNow == place && insideNow == inside && round > 0) return true;
    place = placeNow;
    inside = insideNow;
  }
  return false;
}
