#include "ElidedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <memory>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The text on one line, as the label would lay it out.
std::unique_ptr<QTextDocument> lineOf(const QLabel& label) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDefaultFont(label.font());
  doc->setDocumentMargin(0);
  QTextOption option = doc->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  doc->setDefaultTextOption(option);
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  if (rich)
    doc->setHtml(label.text());
  else
    doc->setPlainText(label.text());
  return doc;
}

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  const int least = fontMetrics().horizontalAdvance(QStringLiteral("Xx") + kEllipsis);
  return QSize(least + m.left() + m.right() + 2 * margin(), QLabel::minimumSizeHint().height());
}

bool ElidedLabel::isElided() const {
  if (text().isEmpty()) return false;
  return lineOf(*this)->idealWidth() > contentsRect().width() - 2 * margin() - indent();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  if (!isElided()) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect room =
      contentsRect().adjusted(margin() + std::max(indent(), 0), margin(), -margin(), -margin());
  std::unique_ptr<QTextDocument> doc = lineOf(*this);
  // Cut where the ellipsis still fits, keeping the formats before it; the
  // layout's hit may leave a character that runs past the room.
  const int width = room.width() - fontMetrics().horizontalAdvance(kEllipsis);
  const QPointF cut(std::max(width, 0), doc->size().height() / 2);
  for (int at = doc->documentLayout()->hitTest(cut, Qt::FuzzyHit); at >= 0; --at) {
    std::unique_ptr<QTextDocument> trial = lineOf(*this);
    QTextCursor cursor(trial.get());
    cursor.setPosition(std::min(at, trial->characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(kEllipsis);
    if (trial->idealWidth() <= room.width() || at == 0) {
      doc = std::move(trial);
      break;
    }
  }

  QPainter p(this);
  const double top = room.top() + (room.height() - doc->size().height()) / 2;
  p.translate(room.left(), top);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
  context.clip = QRectF(0, 0, room.width(), doc->size().height());
  p.setClipRect(context.clip);
  doc->documentLayout()->draw(&p, context);
}

bool ElidedLabel::event(QEvent* event) {
  // The whole text where it is cut, unless the label has a tip of its own.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && isElided()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(event);
}
