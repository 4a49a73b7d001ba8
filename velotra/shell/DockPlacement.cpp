#include "DockPlacement.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "DialogPlacement.h"

QRect floatingDockGeometry(const QSize& wanted, const QSize& minimum, const QRect& window,
                           const QRect& documents, const QRect& available, const QMargins& frame) {
  // The room for the dock itself, with its frame still on the screen.
  QRect room = available.marginsRemoved(frame);
  const int width = std::min(std::max(wanted.width(), minimum.width()), room.width());
  const int outerWidth = width + frame.left() + frame.right();
  int left;
  if (window.right() + outerWidth <= available.right())
    left = window.right() + 1 + frame.left();
  else if (window.left() - outerWidth >= available.left())
    left = window.left() - outerWidth + frame.left();
  else
    // Over the window, at its right-hand edge: over the docks of that side
    // rather than the documents, where the spectrum grows while it counts.
    left = window.right() + 1 - frame.right() - width;
  left = std::max(room.left(), std::min(left, room.right() + 1 - width));
  // Over the window, the dock ends above the documents' bottom: the status
  // bar below them, with the run's live figures, stays in sight, where the
  // dock's least height fits above it.
  const bool overWindow =
      left - frame.left() <= window.right() && left + width + frame.right() > window.left();
  const int aboveStatus = documents.bottom() - frame.bottom();
  if (overWindow && aboveStatus < room.bottom() && aboveStatus + 1 - room.top() >= minimum.height())
    room.setBottom(aboveStatus);
  // Level with the documents' top, below the menus and toolbars; higher only
  // when the dock cannot be lower than that.
  int top = std::max(room.top(), documents.top() + frame.top());
  const int least = std::min(minimum.height(), room.height());
  top = std::min(top, room.bottom() + 1 - least);
  const int height = std::min(std::max(wanted.height(), minimum.height()), room.bottom() + 1 - top);
  return QRect(left, top, width, std::max(height, least));
}

QRect floatingDockPlace(QDockWidget* dock, QMainWindow* window) {
  if (!dock || !window) return QRect();
  QScreen* screen =
      window->isVisible() ? QGuiApplication::screenAt(window->frameGeometry().center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QRect();
  // Toolbars shown or grown since the last event loop turn move the
  // documents down only once the window's layout has run.
  if (QLayout* l = window->layout()) l->activate();
  QWidget* documents = window->centralWidget();
  const QRect area = documents ? QRect(documents->mapToGlobal(QPoint(0, 0)), documents->size())
                               : window->geometry();
  dock->ensurePolished();
  // A content inside a scroll area may have grown since its hint was last
  // asked for (a channel's names in its lists).
  if (QWidget* content = dock->widget()) content->updateGeometry();
  if (QLayout* l = dock->layout()) l->activate();
  // The size the form gives, or more where its pages want more.
  const QSize wanted = dock->sizeHint().expandedTo(dock->size()).boundedTo(dock->maximumSize());
  const QSize minimum = dock->minimumSizeHint().expandedTo(dock->minimumSize());
  return floatingDockGeometry(wanted, minimum, window->frameGeometry(), area,
                              screen->availableGeometry(), windowFrameMargins(dock));
}

void placeFloatingDock(QDockWidget* dock, QMainWindow* window) {
  const QRect place = floatingDockPlace(dock, window);
  if (!place.isNull()) dock->setGeometry(place);
}

namespace {

// Waits on the dock's window for its first exposure, places the dock again
// then and goes.
class PlaceOnceMapped : public QObject {
 public:
  PlaceOnceMapped(QDockWidget* dock, QMainWindow* window, QWindow* handle)
      : QObject(handle), dock_(dock), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* handle = static_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && handle->isExposed()) {
      handle->removeEventFilter(this);
      if (dock_ && window_ && dock_->isVisible()) placeFloatingDock(dock_, window_);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QDockWidget> dock_;
  QPointer<QMainWindow> window_;
};

}  // namespace

void placeFloatingDockOnceMapped(QDockWidget* dock, QMainWindow* window) {
  QWindow* handle = dock && dock->isFloating() ? dock->windowHandle() : nullptr;
  if (!handle || handle->isExposed()) return;
  handle->installEventFilter(new PlaceOnceMapped(dock, window, handle));
}

namespace {

// Widens the floating dock as its content comes to want more width than it
// has (a refresh's texts), as far as the screen has room; a width the user
// or the window gave it stays while the content wants no more than before.
class KeepWide : public QObject {
 public:
  explicit KeepWide(QDockWidget* dock)
      : QObject(dock), dock_(dock), wanted_(dock->sizeHint().width()) {
    setObjectName(QStringLiteral("keepFloatingDockWide"));
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && dock_->isFloating() && dock_->isVisible())
      QMetaObject::invokeMethod(
          this, [this] { widen(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void widen() {
    const int wanted = dock_->sizeHint().width();
    const bool grew = wanted > wanted_;
    wanted_ = wanted;
    QScreen* screen = dock_->screen();
    if (!grew || !screen || dock_->width() >= wanted) return;
    const QRect room = screen->availableGeometry();
    const int right = room.right() - (dock_->frameGeometry().right() - dock_->geometry().right());
    dock_->resize(std::min(wanted, right + 1 - dock_->x()), dock_->height());
  }

  QDockWidget* dock_;
  int wanted_;
};

}  // namespace

void keepFloatingDockWide(QDockWidget* dock) {
  if (!dock || !dock->widget() ||
      dock->findChild<QObject*>(QStringLiteral("keepFloatingDockWide"), Qt::FindDirectChildrenOnly))
    return;
  dock->widget()->installEventFilter(new KeepWide(dock));
}
