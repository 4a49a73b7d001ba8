#include "ElidedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// A text on one line, as the label would lay it out; the label's own text
// when none is given (a short form is plain text).
std::unique_ptr<QTextDocument> lineOf(const QLabel& label, const QString* plain = nullptr) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDefaultFont(label.font());
  doc->setDocumentMargin(0);
  QTextOption option = doc->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  doc->setDefaultTextOption(option);
  if (plain) {
    doc->setPlainText(*plain);
    return doc;
  }
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  if (rich)
    doc->setHtml(label.text());
  else
    doc->setPlainText(label.text());
  return doc;
}

int idealOf(const QTextDocument& d) { return int(std::ceil(d.idealWidth())); }

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QSize ElidedLabel::sizeHint() const {
  QSize size = QLabel::sizeHint();
  if (preferred_ >= 0 && preferredFor_ == text()) size.setWidth(preferred_);
  return size;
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

void ElidedLabel::setShortText(const QString& text) {
  if (text == shortText_ && shortFor_ == this->text()) return;
  shortText_ = text;
  shortFor_ = this->text();
  update();
}

// Measured as isElided() and shown() measure the room; the whole text is
// drawn as the label draws it, which may take what it asks for.
int ElidedLabel::wholeWidth() const {
  const int measured = idealOf(*lineOf(*this)) + width() - contentsRect().width() + 2 * margin() + indent();
  return std::max(measured, QLabel::sizeHint().width());
}

int ElidedLabel::shortWidth() const {
  if (shortText_.isEmpty() || shortFor_ != text()) return wholeWidth();
  return std::min(wholeWidth(), idealOf(*lineOf(*this, &shortText_)) + width() - room().width());
}

void ElidedLabel::setPreferredWidth(int width) {
  if (width == preferred_ && preferredFor_ == text()) return;
  preferred_ = width;
  preferredFor_ = text();
  updateGeometry();
}

QRect ElidedLabel::room() const {
  return contentsRect().adjusted(margin() + std::max(indent(), 0), margin(), -margin(), -margin());
}

std::unique_ptr<QTextDocument> ElidedLabel::shown() const {
  const QRect r = room();
  // The short form where the whole text has no room, if it is this text's.
  const QString* shorter = shortText_.isEmpty() || shortFor_ != text() ? nullptr : &shortText_;
  std::unique_ptr<QTextDocument> doc = lineOf(*this, shorter);
  if (doc->idealWidth() <= r.width()) return doc;
  // Cut where the ellipsis still fits, keeping the formats before it; the
  // layout's hit may leave a character that runs past the room.
  const int width = r.width() - fontMetrics().horizontalAdvance(kEllipsis);
  const QPointF cut(std::max(width, 0), doc->size().height() / 2);
  for (int at = doc->documentLayout()->hitTest(cut, Qt::FuzzyHit); at >= 0; --at) {
    std::unique_ptr<QTextDocument> trial = lineOf(*this, shorter);
    QTextCursor cursor(trial.get());
    cursor.setPosition(std::min(at, trial->characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(kEllipsis);
    if (trial->idealWidth() <= r.width() || at == 0) return trial;
  }
  return doc;
}

QString ElidedLabel::shownText() const {
  if (text().isEmpty()) return QString();
  return isElided() ? shown()->toPlainText() : lineOf(*this)->toPlainText();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  if (!isElided()) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect r = room();
  std::unique_ptr<QTextDocument> doc = shown();
  QPainter p(this);
  const double top = r.top() + (r.height() - doc->size().height()) / 2;
  p.translate(r.left(), top);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
  context.clip = QRectF(0, 0, r.width(), doc->size().height());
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
