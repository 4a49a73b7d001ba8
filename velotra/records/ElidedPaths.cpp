/*
 * Paths are shortened to fit their rows instead of being scrolled. showPathsElidedInMiddle gives a
 * view a delegate; when a row is styled, the delegate works out the pixels left for text and has
 * elidedPath cut the path to them. The model keeps the whole path, which is why the tool tip can
 * still show it.
 */
#include "ElidedPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Rows ask for no width of their own, so the view lays them out as wide as
// it is; each path is shortened to what its row shows.
class PathDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(1, QStyledItemDelegate::sizeHint(option, index).height());
  }
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
      QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
      return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // With a margin of 3, a row 200 wide with a 16 wide icon leaves 200 - 6 - 19 = 175 pixels for
    // the path.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    int width = option->rect.width() - 2 * margin;
    if (option->features & QStyleOptionViewItem::HasDecoration) width -= option->decorationSize.width() + margin;
    if (option->features & QStyleOptionViewItem::HasCheckIndicator)
      width -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option->widget) + margin;
    option->text = elidedPath(option->text, option->fontMetrics, width);
  }
};

}  // namespace

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path as the name and the last
  // line cuts it from the left.
  const QString name = path.mid(slash + 1);
  const int room = width - metrics.horizontalAdvance(name);
  const QString ellipsis(QChar(0x2026));
  if (slash >= 0 && room >= metrics.horizontalAdvance(ellipsis))
    return metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, room) + name;
  return metrics.elidedText(name, Qt::ElideLeft, width);
}

void showPathsElidedInMiddle(QAbstractItemView* view) {
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setItemDelegate(new PathDelegate(view));
  // Adjust lays the rows out again on a resize; a fixed layout would keep the row width of the old
  // size.
  if (auto* list = qobject_cast<QListView*>(view)) list->setResizeMode(QListView::Adjust);
}
