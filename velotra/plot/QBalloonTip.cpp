/*
 * Builds and shows a speech-bubble window whose arrow tip sits at a given screen point. The
 * constructor lays out the child widgets once. showText sizes the body to its text and passes on
 * to balloon, which picks the side with room, draws the outline into a mask and a pixmap, moves
 * the window and starts the timeout; paintEvent then only copies that pixmap. The flags above and
 * right hold the chosen side. The balloon goes by its timer, its close button, or events of the
 * parent, which must have this object installed as its event filter.
 */
#include "IconsColours.h"
#include "QBalloonTip.h"

#include <QBitmap>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "VelotraSettings.h"

namespace velotra {

QBalloonTip::QBalloonTip(QWidget* parent) : QWidget(parent, Qt::ToolTip) {
  titleLabel = new QLabel(this);
  QFont f = titleLabel->font();
  f.setWeight(75);
  titleLabel->setFont(f);
  titleLabel->setTextFormat(Qt::PlainText);
  closeButton = new QPushButton(this);
  closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  closeButton->setIconSize(QSize(15, 15));
  closeButton->setFixedSize(15, 15);
  closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
  textEdit = new QTextEdit(this);
  textEdit->setReadOnly(true);
  textEdit->setFrameStyle(QFrame::NoFrame);
  // Leaves the viewport unfilled so that the bubble painted by paintEvent shows behind the text.
  textEdit->viewport()->setAutoFillBackground(false);
  // The body is sized to its text (showText): lines are not wrapped and
  // nothing scrolls, so a resize cannot wrap it again and cut it off.
  textEdit->setLineWrapMode(QTextEdit::NoWrap);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridLayout = new QGridLayout(this);
  gridLayout->addWidget(titleLabel, 0, 0, 1, 2);
  gridLayout->addWidget(closeButton, 0, 2);
  gridLayout->addWidget(textEdit, 1, 0, 1, 3);
  // Ties the window to the layout's size hint, so the fixed size showText gives the body decides
  // the size of the whole balloon.
  gridLayout->setSizeConstraint(QLayout::SetFixedSize);
  gridLayout->setContentsMargins(3, 3, 3, 3);
  applyColors();
}

QBalloonTip::~QBalloonTip() = default;

void QBalloonTip::applyColors() {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/model/peak"));
  const QColor back =
      storedColour(s.value(QStringLiteral("colorBalloonBack")), QColor(100, 149, 237));
  const QColor text = storedColour(s.value(QStringLiteral("colorBalloonText")), QColor(0, 0, 0));
  const int transparency = s.value(QStringLiteral("colorBalloonTransparency"), 20).toInt();
  s.endGroup();
  QPalette pal = palette();
  pal.setBrush(QPalette::All, QPalette::Window, QBrush(back, Qt::SolidPattern));
  pal.setColor(QPalette::All, QPalette::WindowText, text);
  setPalette(pal);
  // The stored transparency is a percentage: the default 20 gives an opacity of 0.8. The bubble's
  // colours reach the screen at the next balloon call, which draws the pixmap from this palette.
  setWindowOpacity(1.0 - transparency * 0.01);
}

QString QBalloonTip::title() const { return titleLabel->text(); }
QString QBalloonTip::html() const { return textEdit->toHtml(); }
QString QBalloonTip::plainText() const { return textEdit->toPlainText(); }

void QBalloonTip::showText(const QString& title, const QString& html, const QPoint& globalPos, int msecs) {
  titleLabel->setText(title);
  textEdit->setHtml(html);
  // The body as large as its text, so the fixed-size layout shows all of it.
  const QSizeF text = textEdit->document()->size();
  // Rounded up with two pixels to spare: a text 120.3 wide gets a body of 123.
  textEdit->setFixedSize(int(std::ceil(text.width())) + 2, int(std::ceil(text.height())) + 2);
  // Zero is passed on as it is and means no timeout.
  balloon(globalPos, msecs < 0 ? 10000 : msecs);
}

void QBalloonTip::reposition(const QPoint& globalPos) {
  // Hidden first, then shown at the new point without a timeout; balloon also stops a timer still
  // running from showText.
  hide();
  balloon(globalPos, 0);
}

void QBalloonTip::balloon(const QPoint& pos, int msecs) {
  QScreen* screen = QGuiApplication::screenAt(pos);
  // screenAt gives null for a point on no screen, such as a gap between monitors.
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect sr = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  gridLayout->activate();
  QSize sh = sizeHint();
  // Opens above only if the whole hint fits there: with the screen top at 0 and a height of 100, a
  // point at y 150 opens above and one at y 80 below.
  above = sr.top() < pos.y() - sh.height();
  right = pos.x() + sh.width() < sr.right();
  // The arrow's side gets 21 pixels, the 18 of the arrow plus the usual 3. The margins change the
  // size hint, so the layout is activated again before the final size is taken.
  setContentsMargins(4, above ? 3 : 21, 4, above ? 21 : 3);
  updateGeometry();
  gridLayout->activate();
  const QSize sz = size().expandedTo(sizeHint());
  const int rc = 20, ah = 18, ao = 18, aw = 18;
  // Top and bottom of the body without the arrow. For a height of 100 the body runs from 0 to 81
  // with the tip at 99 when above, and from 18 to 99 with the tip at 0 when below.
  const int mt = above ? 0 : ah, mb = above ? sz.height() - ah - 1 : sz.height() - 1;
  const int W = sz.width() - 1;
  // The outline runs clockwise from the end of the top left corner, so each arrow has to be
  // inserted while its own edge is being drawn.
  QPainterPath path(QPointF(rc, mt));
  QPoint target;
  if (!above && right) {
    if (showArrow) path.lineTo(ao, mt), path.lineTo(ao, mt - ah), path.lineTo(ao + aw, mt);
    // The tip is ao pixels in from the left edge, so a point at x 500 puts the window at 482. Near
    // the screen edge the window stays inside and the tip no longer meets the point.
    target = QPoint(std::max(pos.x() - ao, sr.left() + 2), pos.y());
  } else if (!above) {
    if (showArrow)
      path.lineTo(sz.width() - ao - aw - 1, mt), path.lineTo(sz.width() - ao - 1, mt - ah),
          path.lineTo(sz.width() - ao - 1, mt);
    target = QPoint(std::min(sr.right() - sz.width() - 2, pos.x() - sz.width() + ao), pos.y());
  }
  path.lineTo(sz.width() - rc - 1, mt);
  path.arcTo(QRectF(W - 2 * rc, mt, 2 * rc, 2 * rc), 90, -90);
  path.lineTo(W, mb - rc);
  path.arcTo(QRectF(W - 2 * rc, mb - 2 * rc, 2 * rc, 2 * rc), 0, -90);
  if (above && right) {
    if (showArrow) path.lineTo(ao + aw, mb), path.lineTo(ao, mb + ah), path.lineTo(ao, mb);
    target = QPoint(std::max(pos.x() - ao, sr.left() + 2), pos.y() - sz.height());
  } else if (above) {
    if (showArrow)
      path.lineTo(sz.width() - ao - 1, mb), path.lineTo(sz.width() - ao - 1, mb + ah),
          path.lineTo(sz.width() - ao - aw - 1, mb);
    target = QPoint(std::min(sr.right() - sz.width() - 2, pos.x() - sz.width() + ao), pos.y() - sz.height());
  }
  path.lineTo(rc, mb);
  path.arcTo(QRectF(0, mb - 2 * rc, 2 * rc, 2 * rc), -90, -90);
  path.lineTo(0, mt + rc);
  path.arcTo(QRectF(0, mt, 2 * rc, 2 * rc), 180, -90);
  resize(sz);
  move(target);

  // The mask cuts the window to the outline. It is drawn with the same path and pen width as the
  // pixmap, whose undefined pixels outside the bubble therefore never show.
  QBitmap mask(sz);
  mask.clear();
  {
    QPainter p(&mask);
    p.setBrush(Qt::color1);
    p.setPen(QPen(Qt::color1, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawPath(path);
  }
  setMask(mask);
  pixmap = QPixmap(sz);
  {
    QPainter p(&pixmap);
    p.setPen(QPen(palette().color(QPalette::Window).darker(160), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(palette().color(QPalette::Window));
    p.drawPath(path);
  }
  // A timer left from an earlier showing would hide this one too soon.
  if (timerId >= 0) killTimer(timerId);
  timerId = msecs > 0 ? startTimer(msecs, Qt::CoarseTimer) : -1;
  show();
}

void QBalloonTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), pixmap);
}

void QBalloonTip::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void QBalloonTip::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timerId) {
    QWidget::timerEvent(event);
    return;
  }
  // Killed at its first tick, as Qt timers repeat. With the mouse over it the balloon stays, and
  // no new timeout is started.
  killTimer(timerId);
  timerId = -1;
  if (!underMouse()) hide();
}

bool QBalloonTip::eventFilter(QObject* watched, QEvent* event) {
  if (!isVisible() || watched != parent()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      hide();
      // Returning true keeps the event from the parent, so the click that dismisses the balloon
      // does not also act on the plot. A wheel event hides it too but is let through.
      return true;
    case QEvent::Wheel: hide(); return false;
    default: return false;
  }
}

}  // namespace velotra
