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
  const QRect room = available.marginsRemoved(frame);
  const int width = std::min(std::max(wanted.width(), minimum.width()), room.width());
  // Level with the documents' top, below the menus and toolbars; higher only
  // when the dock cannot be lower than that.
  int top = std::max(room.top(), documents.top() + frame.top());
  const int least = std::min(minimum.height(), room.height());
  top = std::min(top, room.bottom() + 1 - least);
  const int height = std::min(std::max(wanted.height(), minimum.height()), room.bottom() + 1 - top);
  const int outerWidth = width + frame.left() + frame.right();
  int left;
  if (window.right() + outerWidth <= available.right())
    left = window.right() + 1 + frame.left();
  else if (window.left() - outerWidth >= available.left())
    left = window.left() - outerWidth + frame.left();
  else
    left = documents.right() + 1 - frame.right() - width;
  left = std::max(room.left(), std::min(left, room.right() + 1 - width));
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
