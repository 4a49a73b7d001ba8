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
bool supports(Display* display, Window root, Atom wanted) {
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

// The test program's own connection to the manager, made at its first use
// and kept to the end: a throwaway window and the names it is asked by.
struct Probe {
  Display* display = nullptr;
  Window window = 0;
  Atom request = None, extents = None;
  // False without a manager, or with one that does not answer the request:
  // the server alone places the windows then, and Qt's round trip is all
  // there is.
  bool answers = false;

  Probe() {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const QByteArray selection = "WM_S" + QByteArray::number(DefaultScreen(display));
    answers =
        XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None &&
        supports(display, root, request);
    window = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
  }
};

// The manager takes its events in the order the server made them, and
// answers a request for a window's frame extents by setting them on that
// window: once the probe's extents have come, the manager has handled
// everything asked of it before, and the server everything it then asked
// for in turn.
bool managerRoundTrip(int timeoutMs) {
  static Probe probe;
  Display* const display = probe.display;
  if (!display) return false;
  if (!probe.answers) return true;
  // An answer still on its way from an earlier request is not this one's.
  XSync(display, True);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = probe.window;
  message.xclient.message_type = probe.request;
  message.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(display);
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == PropertyNotify && e.xproperty.window == probe.window &&
          e.xproperty.atom == probe.extents)
        return true;
    }
    const qint64 left = deadline.remainingTime();
    if (left == 0) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ConnectionNumber(display), &readable);
    timeval wait{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
    if (select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait) < 0) return false;
  }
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
  if (!syncWithWindowManager()) return false;
  for (int round = 0; round < 50; ++round) {
    const QRect place = window->frameGeometry(), inside = window->geometry();
    if (!syncWithWindowManager()) return false;
    if (window->frameGeometry() == place && window->geometry() == inside) return true;
  }
  return false;
}
