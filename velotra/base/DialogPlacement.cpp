#include "DialogPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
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

// Remembers the size a dialog had when it closed, once the user changed the
// one it was given.
class SizeKeeper : public QObject {
 public:
  explicit SizeKeeper(QWidget* dialog) : QObject(dialog) {
    setObjectName(QString::fromLatin1(kFilterName));
  }
  void setPlaced(const QSize& s) { placed_ = s; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched == parent()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->size() != placed_) VelotraSettings().setValue(sizeKey(w), w->size());
    }
    return false;
  }

 private:
  QSize placed_;
};

}  // namespace

QRect placedGeometry(const QSize& wanted, const QSize& minimum, const QRect& anchor,
                     const QRect& available) {
  const QRect room = available.adjusted(kFrameSide, kFrameTop, -kFrameSide, -kFrameSide);
  const QSize size = wanted.expandedTo(minimum).boundedTo(room.size());
  QPoint at = anchor.center() - QPoint(size.width() / 2, size.height() / 2);
  at.setX(std::max(room.left(), std::min(at.x(), room.right() - size.width() + 1)));
  at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - size.height() + 1)));
  return QRect(at, size);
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

  dialog->ensurePolished();
  if (QLayout* l = dialog->layout()) l->activate();
  // A size set in the form is a wish too; a window never sized has Qt's
  // arbitrary default, which is not.
  QSize wanted = dialog->sizeHint();
  if (dialog->testAttribute(Qt::WA_Resized)) wanted = wanted.expandedTo(dialog->size());
  const QSize kept = VelotraSettings().value(sizeKey(dialog)).toSize();
  if (kept.isValid() && !kept.isEmpty()) wanted = kept;
  const QSize minimum = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
  const QRect r =
      placedGeometry(wanted.boundedTo(dialog->maximumSize()), minimum, anchor, available);
  dialog->resize(r.size());
  dialog->move(r.topLeft());

  auto* keeper = static_cast<SizeKeeper*>(
      dialog->findChild<QObject*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly));
  if (!keeper) {
    keeper = new SizeKeeper(dialog);
    dialog->installEventFilter(keeper);
  }
  keeper->setPlaced(dialog->size());
}
