/*
 * Shows round buttons in a circle about the cursor, in a frameless view of its own, and animates
 * them out from the centre and back. openIn lays out the circle and places the window, animate
 * moves the buttons, and the end of a closing animation hides the view and opens a chosen submenu.
 * nextMenu carries that choice from the click to the end of the animation, so it must be set
 * before closeMenu runs. The menus share a static list, through which opening one hides the
 * others.
 */
#include "PieMenu.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalMapper>
#include <QTimer>
#include <cmath>

// Each menu enters itself in its constructor and leaves in its destructor, so hideAllPieMenus does
// not meet a deleted one.
QList<PieMenu*> PieMenu::allPieMenus;

ButtonGraphicsItem::ButtonGraphicsItem(const QPixmap& p) : pixmap(p) {
  setAcceptHoverEvents(true);
  setAcceptTouchEvents(true);
}

ButtonGraphicsItem::~ButtonGraphicsItem() = default;

// Centred on the item's origin, so an item's position is the centre of its button. A diameter of
// 34 gives a square from -17 to 17.
QRectF ButtonGraphicsItem::boundingRect() const {
  const int h = diameter / 2;
  return QRectF(-h, -h, diameter, diameter);
}

// Limits hover and clicks to the circle; with the default shape the corners of the square would
// react too.
QPainterPath ButtonGraphicsItem::shape() const {
  QPainterPath path;
  path.addEllipse(boundingRect());
  return path;
}

void ButtonGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const int h = diameter / 2;
  QLinearGradient gradient(-h, -h, h, h);
  gradient.setColorAt(0, Qt::lightGray);
  gradient.setColorAt(1, Qt::white);
  painter->setBrush(gradient);
  painter->drawEllipse(boundingRect());
  painter->drawEllipse(boundingRect().adjusted(3, 3, -3, -3));
  painter->drawPixmap(-pixmap.width() / 2, -pixmap.height() / 2, pixmap);
}

void ButtonGraphicsItem::setSize(int size) {
  // Has to come before the diameter changes, because the scene still needs the old bounds to
  // update its index and repaint the old area.
  prepareGeometryChange();
  diameter = size;
  update();
}

void ButtonGraphicsItem::hide() { setVisible(false); }

void ButtonGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // An accepted press makes this item the mouse grabber; without it the release would not arrive
  // here and clicked would not be emitted.
  event->accept();
  update();
}

void ButtonGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
  emit clicked();
  update();
}

void ClickablePixmapGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  emit clicked();
  QGraphicsPixmapItem::mousePressEvent(event);
}

namespace {
void setUpView(QGraphicsView* v) {
  v->setStyleSheet(QStringLiteral("border: none;"));
  v->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  v->setAttribute(Qt::WA_AlwaysShowToolTips);
  v->hide();
}
}  // namespace

// Builds the scene, the two views and the shared background. The event filter sits on the view and
// on its viewport, so that Escape is seen whichever of them gets the key.
PieMenu::PieMenu(QWidget* parent) : QWidget(parent) {
  allPieMenus.append(this);
  QWidget::hide();
  menuScene = new QGraphicsScene(this);
  // The views are windows of their own; the menu owns them through the
  // parent chain of the scene's menu, released in the destructor.
  menuView = new QGraphicsView(menuScene);
  labelView = new QGraphicsView(menuScene);
  setUpView(menuView);
  setUpView(labelView);
  animationGroup = new QParallelAnimationGroup(this);
  background = new ClickablePixmapGraphicsItem;
  connect(background, &ClickablePixmapGraphicsItem::clicked, this, &PieMenu::bgClicked);
  menuScene->addItem(background);
  focusTimer = new QTimer(this);
  connect(focusTimer, &QTimer::timeout, this, &PieMenu::checkActiveWindow);
  menuView->installEventFilter(this);
  menuView->viewport()->installEventFilter(this);
}

bool PieMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      menuView->isVisible()) {
    // Forgets a chosen submenu, so that Escape closes the menu without opening another.
    nextMenu = nullptr;
    closeMenu();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The views have no parent and are deleted by hand; the scene they show is a child of this object
// and goes later, with the base class.
PieMenu::~PieMenu() {
  allPieMenus.removeAll(this);
  animationGroup->stop();
  delete menuView;
  delete labelView;
}

ButtonGraphicsItem* PieMenu::addButton(const QString& text, const QIcon& icon) {
  auto* b = new ButtonGraphicsItem(icon.pixmap(iconSize, QIcon::Normal, QIcon::Off));
  b->setSize(iconSize.width() + 2);
  b->setToolTip(text);
  menuScene->addItem(b);
  buttons.append(b);
  return b;
}

// Slots run in the order of connection, so with direct connections the receiver acts before the
// menu starts to close.
ButtonGraphicsItem* PieMenu::addAction(const QString& text, const QIcon& icon, const QObject* receiver,
                                       const char* slot) {
  ButtonGraphicsItem* b = addButton(text, icon);
  connect(b, SIGNAL(clicked()), receiver, slot);
  connect(b, SIGNAL(clicked()), this, SLOT(closeMenu()));
  return b;
}

ButtonGraphicsItem* PieMenu::addMappedAction(const QString& text, const QIcon& icon, const QObject* receiver,
                                             const char* slot, int value) {
  ButtonGraphicsItem* b = addButton(text, icon);
  // clicked carries no argument; the mapper turns it into a signal with the value given for this
  // button.
  auto* mapper = new QSignalMapper(this);
  mapper->setMapping(b, value);
  connect(b, SIGNAL(clicked()), mapper, SLOT(map()));
  connect(mapper, SIGNAL(mapped(int)), receiver, slot);
  connect(b, SIGNAL(clicked()), this, SLOT(closeMenu()));
  return b;
}

// The mapper is connected before closeMenu on purpose: setNextMenu has to run first, because
// animate(0) looks at nextMenu when it prepares the end of the closing.
ButtonGraphicsItem* PieMenu::addSubMenu(const QString& text, const QIcon& icon, PieMenu* subMenu) {
  ButtonGraphicsItem* b = addButton(text, icon);
  auto* mapper = new QSignalMapper(this);
  mapper->setMapping(b, subMenu);
  connect(mapper, SIGNAL(mapped(QWidget*)), this, SLOT(setNextMenu(QWidget*)));
  connect(b, SIGNAL(clicked()), mapper, SLOT(map()));
  connect(b, SIGNAL(clicked()), this, SLOT(closeMenu()));
  return b;
}

// Derives the circle from the number and size of the buttons and shifts its centre so that it fits
// on the screen. Eight buttons of 34 give a radius of 8 * 34 / 4 + 5 = 73 and a margin of 73 + 17
// + 10 = 100; a point 20 pixels from the left edge then moves to 100.
void PieMenu::computeLayout(const QPoint& point) {
  const int n = buttons.size();
  maxButtonSize = 0;
  for (ButtonGraphicsItem* b : buttons) {
    const QRectF r = b->boundingRect();
    maxButtonSize = std::max({maxButtonSize, int(std::floor(r.width() + 0.5)), int(std::floor(r.height() + 0.5))});
  }
  radius = (n * maxButtonSize) / 4 + 5;
  const int margin = radius + maxButtonSize / 2 + 10;
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  QPoint p = point;
  if (p.x() - area.left() < margin)
    p.setX(area.left() + margin);
  else if (area.right() - p.x() < margin)
    p.setX(area.right() - margin);
  if (p.y() - area.top() < margin)
    p.setY(area.top() + margin);
  else if (area.bottom() - p.y() < margin)
    p.setY(area.bottom() - margin);
  centre = p;
}

// Button 0 is at the top and the others follow clockwise, as y grows downwards. With n = 4 and r =
// 100 the points are (0, -100), (100, 0), (0, 100) and (-100, 0); r = 0 puts all of them at the
// centre.
QPoint PieMenu::endPoint(int i, int n, int r) {
  const double angle = 2 * M_PI * i / n - M_PI / 2;
  return QPoint(int(std::cos(angle) * r), int(std::sin(angle) * r));
}

// The delay gives the menus just hidden time to leave the screen before openIn takes its picture
// of it.
void PieMenu::showMenu() {
  hideAllPieMenus();
  QTimer::singleShot(100, this, &PieMenu::showMenuNow);
}

void PieMenu::showLabel() {
  hideAllPieMenus();
  showLabelNow();
}

void PieMenu::closeMenu() { animate(0); }

// Hides at once, without the animation. Dropping the finished connections keeps an interrupted
// closing from still opening its submenu or emitting hidden.
void PieMenu::hideMenu() {
  focusTimer->stop();
  menuView->hide();
  disconnect(animationGroup, &QParallelAnimationGroup::finished, nullptr, nullptr);
}

void PieMenu::hideAllPieMenus() {
  const QList<PieMenu*> copy = allPieMenus;
  for (PieMenu* m : copy) m->hideMenu();
}

// The cast leaves nextMenu null for a widget that is no PieMenu, and no submenu follows.
void PieMenu::setNextMenu(QWidget* menu) { nextMenu = qobject_cast<PieMenu*>(menu); }

void PieMenu::showNextMenu() {
  if (nextMenu) QTimer::singleShot(100, nextMenu.data(), &PieMenu::showMenu);
}

void PieMenu::setEasingCurve(QEasingCurve curve) { easingCurve = curve; }

void PieMenu::openHere(QLineF) {
  hideAllPieMenus();
  showMenuNow();
}

void PieMenu::clicked_slot() { emit clicked(); }

// Places a view round the cursor; computeLayout must run first, since it sets centre, radius and
// maxButtonSize. For a radius of 73 and buttons of 34, half is 90, ext 110 and the window 220
// pixels wide.
void PieMenu::openIn(QGraphicsView* v) {
  computeLayout(QCursor::pos());
  // Drops the choice left from an earlier opening, so that this one does not end in an old
  // submenu.
  nextMenu = nullptr;
  const int half = maxButtonSize / 2 + radius;
  const int ext = half + 20, side = 2 * ext;
  // The window is opaque; a picture of the screen behind it makes it look
  // transparent. Where the desktop cannot be grabbed (offscreen, Wayland)
  // or gives a black picture, a plain background stands in.
  QPixmap picture;
  QScreen* screen = QGuiApplication::screenAt(centre);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) picture = screen->grabWindow(0, centre.x() - ext, centre.y() - ext, side, side);
  bool plain = picture.isNull();
  if (!plain) {
    const QImage img = picture.toImage();
    plain = true;
    // Looks at every seventh pixel in both directions and stops at the first that is not black;
    // the mask leaves out alpha.
    for (int y = 0; y < img.height() && plain; y += 7)
      for (int x = 0; x < img.width() && plain; x += 7)
        if ((img.pixel(x, y) & 0xffffff) != 0) plain = false;
  }
  if (plain) {
    picture = QPixmap(side, side);
    picture.fill(palette().color(QPalette::Window));
  }
  background->setPixmap(picture);
  background->setPos(-picture.width() / 2, -picture.height() / 2);
  background->setZValue(-1);
  // Scene and window have the same size, with the scene's origin in the middle, so buttons can be
  // placed relative to the centre of the menu.
  v->setSceneRect(-ext, -ext, side, side);
  v->setGeometry(QRect(centre.x() - ext, centre.y() - ext, side, side));
  v->show();
  v->activateWindow();
}

// openIn comes first because it computes the radius that animate needs, and it activates the
// window that the timer then watches.
void PieMenu::showMenuNow() {
  openIn(menuView);
  animate(radius);
  focusTimer->start(100);
}

void PieMenu::showLabelNow() {
  openIn(labelView);
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setPos(endPoint(i, buttons.size(), radius));
}

// Moves the buttons to a circle of radius r, where 0 means closing. Each button takes 50 ms longer
// than the one before, so they arrive one after another.
void PieMenu::animate(int r) {
  animationGroup->stop();
  animationGroup->clear();
  const int n = buttons.size();
  for (int i = 0; i < n; ++i) {
    auto* a = new QPropertyAnimation(buttons[i], "pos");
    a->setEasingCurve(easingCurve);
    // Only an opening starts at the centre; a closing has no start value and so begins where the
    // buttons are, even halfway through an opening.
    if (r > 0) a->setStartValue(QPointF(0, 0));
    a->setEndValue(QPointF(endPoint(i, n, r)));
    a->setDuration(baseDuration + 50 * i);
    animationGroup->addAnimation(a);
  }
  animationGroup->start();
  // Removes what an earlier closing connected; otherwise the end of an opening animation would
  // hide the view.
  disconnect(animationGroup, &QParallelAnimationGroup::finished, nullptr, nullptr);
  if (r == 0) {
    connect(animationGroup, &QParallelAnimationGroup::finished, menuView, &QWidget::hide);
    connect(animationGroup, &QParallelAnimationGroup::finished, focusTimer, &QTimer::stop);
    if (nextMenu) connect(animationGroup, &QParallelAnimationGroup::finished, this, &PieMenu::showNextMenu);
    connect(animationGroup, &QParallelAnimationGroup::finished, this, &PieMenu::hidden);
  }
}

// During an animation a click jumps to its end, which for a closing also runs the finished steps;
// at rest it closes the menu.
void PieMenu::bgClicked() {
  if (animationGroup->state() == QAbstractAnimation::Running)
    animationGroup->setCurrentTime(animationGroup->totalDuration());
  else
    closeMenu();
}

// Polled by focusTimer every 100 ms while the menu is open, so it vanishes when another window
// becomes active.
void PieMenu::checkActiveWindow() {
  if (!menuView->isActiveWindow()) hideMenu();
}
