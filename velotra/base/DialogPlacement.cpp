#include "DialogPlacement.h"

#include <QDockWidget>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

#include "VelotraSettings.h"

namespace {

const char* const kFilterName = "velotraDialogPlacement";

// By object name, else by class: a dialog made anew each time keeps its size.
QString sizeKey(const QWidget* w) {
  const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                 : w->objectName();
  return QStringLiteral("dialogs/") + name + QStringLiteral("/size");
}

// The detail view of a file dialog: names take what the sizes, kinds and
// dates leave, and those are never cut.
void fitFileColumns(QFileDialog* dialog) {
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  for (int i = 1; i < header->count(); ++i)
    header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Remembers the size a dialog had when it closed, once the user changed the
// one it was given; lays out a file dialog's columns when it shows.
class SizeKeeper : public QObject {
 public:
  explicit SizeKeeper(QWidget* dialog) : QObject(dialog) {
    setObjectName(QString::fromLatin1(kFilterName));
  }
  void setPlaced(const QSize& s) { placed_ = s; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    if (event->type() == QEvent::Hide) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->size() != placed_) VelotraSettings().setValue(sizeKey(w), w->size());
    } else if (event->type() == QEvent::Show) {
      // Its widgets exist once it shows.
      if (auto* files = qobject_cast<QFileDialog*>(watched)) fitFileColumns(files);
    }
    return false;
  }

 private:
  QSize placed_;
};

}  // namespace

QMargins windowFrameMargins(const QWidget* window) {
  // A floating dock on X draws its own title bar: no frame at all.
  if (window && window->windowFlags().testFlag(Qt::FramelessWindowHint)) return QMargins();
  if (window && window->isVisible()) {
    const QRect f = window->frameGeometry(), g = window->geometry();
    if (f != g)
      return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                      f.bottom() - g.bottom());
  }
  return QMargins(kFrameSide, kFrameTop, kFrameSide, kFrameSide);
}

QRect placedGeometry(const QSize& wanted, const QSize& minimum, const QRect& anchor,
                     const QRect& available, const QMargins& frame) {
  const QRect room = available.marginsRemoved(frame);
  const QSize size = wanted.expandedTo(minimum).boundedTo(room.size());
  QPoint at = anchor.center() - QPoint(size.width() / 2, size.height() / 2);
  at.setX(std::max(room.left(), std::min(at.x(), room.right() - size.width() + 1)));
  at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - size.height() + 1)));
  return QRect(at, size);
}

QRect keptOnScreen(const QRect& geometry, const QRect& available, const QMargins& frame) {
  const QRect room = available.marginsRemoved(frame);
  QRect r(geometry.topLeft(), geometry.size().boundedTo(room.size()));
  r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() - r.width() + 1)));
  r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() - r.height() + 1)));
  return r;
}

void keepOnScreen(QWidget* window) {
  if (!window || !window->isWindow()) return;
  QScreen* screen =
      window->isVisible() ? QGuiApplication::screenAt(window->frameGeometry().center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect now = window->geometry();
  const QRect kept = keptOnScreen(now, screen->availableGeometry(), windowFrameMargins(window));
  if (kept != now) window->setGeometry(kept);
}

namespace {

// Once the dock is a window of its own with its new size, and again once
// its window manager has framed it: a frame larger than the room the
// placement left for it may reach past the screen's edge. Without a
// window manager no frame comes; the tries end after ten seconds, which a
// loaded machine's manager may need.
void keepOnScreenOnceFramed(QDockWidget* dock, int tries) {
  QTimer::singleShot(tries == 0 ? 0 : 50, dock, [dock, tries] {
    if (!dock->isFloating() || !dock->isVisible()) return;
    keepOnScreen(dock);
    const bool framed = dock->windowFlags().testFlag(Qt::FramelessWindowHint) ||
                        dock->frameGeometry() != dock->geometry();
    if (!framed && tries < 200) keepOnScreenOnceFramed(dock, tries + 1);
  });
}

// A floating dock without a frame of the window manager's is framed all the
// same by a reparenting manager (openbox): the notice of its move into that
// frame can come while the frame still stands at the screen's corner, and
// no notice follows when the frame moves to the place asked for. Qt then
// holds the dock at +0+0 while it shows where it was put, and stores that
// corner as its place for the next start. Once the dock has been drawn
// (after the manager has mapped it), the place it was given is given again.
class ShownWherePut : public QObject {
 public:
  explicit ShownWherePut(QDockWidget* dock) : QObject(dock), dock_(dock) { dock->installEventFilter(this); }
  void arm() {
    if (!dock_->isFloating() || !dock_->windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    put_ = dock_->geometry();
    armed_ = true;
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dock_ || !armed_ || event->type() != QEvent::Paint) return false;
    armed_ = false;
    QTimer::singleShot(0, dock_, [dock = dock_, put = put_] {
      if (!dock->isFloating() || !dock->isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
      QScreen* screen = QGuiApplication::screenAt(put.center());
      if (!screen) screen = QGuiApplication::primaryScreen();
      // Where the placement left it, as kept on the screen since.
      const QRect target = screen ? keptOnScreen(put, screen->availableGeometry(), windowFrameMargins(dock)) : put;
      if (dock->geometry() != target) dock->setGeometry(target);
    });
    return false;
  }

 private:
  QDockWidget* dock_;
  QRect put_;
  bool armed_ = false;
};

}  // namespace

void keepFloatingOnScreen(QDockWidget* dock) {
  if (!dock) return;
  auto* shown = new ShownWherePut(dock);
  const auto later = [dock, shown] {
    shown->arm();
    keepOnScreenOnceFramed(dock, 0);
  };
  QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [later](bool floating) {
    if (floating) later();
  });
  QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [later](bool visible) {
    if (visible) later();
  });
}

void placeDialog(QWidget* dialog, QWidget* parent) {
  if (!dialog || !dialog->isWindow()) return;
  if (!parent) parent = dialog->parentWidget();
  QWidget* owner = parent ? parent->window() : nullptr;
  const bool ownerShown = owner && owner->isVisible();

  QScreen* screen =
      ownerShown ? QGuiApplication::screenAt(owner->frameGeometry().center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QRect anchor = ownerShown ? owner->frameGeometry() : available;
  // The dialog's frame will be the one its owner has.
  const QMargins frame = windowFrameMargins(ownerShown ? owner : nullptr);
  const QSize room = available.marginsRemoved(frame).size();

  dialog->ensurePolished();
  if (QLayout* l = dialog->layout()) l->activate();
  // A size set in the form is a wish too; a window never sized has Qt's
  // arbitrary default, which is not.
  QSize wanted = dialog->sizeHint();
  if (dialog->testAttribute(Qt::WA_Resized)) wanted = wanted.expandedTo(dialog->size());
  if (qobject_cast<QPrintPreviewDialog*>(dialog)) {
    // The preview's own hint is its tool bar: the page fits in the height.
    wanted = QSize(std::max(wanted.width(), room.height() * 4 / 5), room.height());
  } else if (qobject_cast<QFileDialog*>(dialog)) {
    wanted = wanted.expandedTo(QSize(920, 560));
  }
  const QSize kept = VelotraSettings().value(sizeKey(dialog)).toSize();
  if (kept.isValid() && !kept.isEmpty()) wanted = kept;
  const QSize minimum = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
  const QRect r =
      placedGeometry(wanted.boundedTo(dialog->maximumSize()), minimum, anchor, available, frame);
  // The geometry without the frame: move() would place the frame's corner
  // there and push the bottom off the screen.
  dialog->setGeometry(r);

  auto* keeper = static_cast<SizeKeeper*>(
      dialog->findChild<QObject*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly));
  if (!keeper) {
    keeper = new SizeKeeper(dialog);
    dialog->installEventFilter(keeper);
  }
  keeper->setPlaced(dialog->size());
}
