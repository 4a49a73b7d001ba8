// A radial menu: round picture buttons that fly out on a circle around the
// mouse pointer in a small borderless window and fly back when it closes.
// A button calls a slot or opens another PieMenu after this one closed.
#pragma once

#include <QEasingCurve>
#include <QGraphicsItem>
#include <QGraphicsPixmapItem>
#include <QIcon>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;
class QParallelAnimationGroup;
class QTimer;

class ButtonGraphicsItem : public QObject, public QGraphicsItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)
  Q_PROPERTY(QPointF pos READ pos WRITE setPos)
 public:
  explicit ButtonGraphicsItem(const QPixmap& pixmap);
  ~ButtonGraphicsItem() override;
  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  void setSize(int size);
  int size() const { return diameter; }

 signals:
  void clicked();
 public slots:
  void hide();

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  QPixmap pixmap;
  int diameter = 16;
};

class ClickablePixmapGraphicsItem : public QObject, public QGraphicsPixmapItem {
  Q_OBJECT
 public:
  ClickablePixmapGraphicsItem() = default;
 signals:
  void clicked();
  void hovering();

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
};

class PieMenu : public QWidget {
  Q_OBJECT
 public:
  explicit PieMenu(QWidget* parent = nullptr);
  ~PieMenu() override;

  ButtonGraphicsItem* addButton(const QString& text, const QIcon& icon);
  ButtonGraphicsItem* addAction(const QString& text, const QIcon& icon, const QObject* receiver, const char* slot);
  ButtonGraphicsItem* addMappedAction(const QString& text, const QIcon& icon, const QObject* receiver,
                                      const char* slot, int value);
  ButtonGraphicsItem* addSubMenu(const QString& text, const QIcon& icon, PieMenu* subMenu);

  // Every menu that exists, for hideAllPieMenus.
  static const QList<PieMenu*>& registry() { return allPieMenus; }
  const QList<ButtonGraphicsItem*>& buttonList() const { return buttons; }
  int menuRadius() const { return radius; }
  QPoint menuCentre() const { return centre; }
  QGraphicsView* view() const { return menuView; }
  PieMenu* pendingMenu() const { return nextMenu; }
  // Where button i ends for radius r (button 0 straight above the centre).
  static QPoint endPoint(int i, int n, int r);
  void computeLayout(const QPoint& point);

 signals:
  void hidden();
  void clicked();

 public slots:
  void showMenu();
  void showLabel();
  void closeMenu();
  void hideMenu();
  static void hideAllPieMenus();
  void setNextMenu(QWidget* menu);
  void showNextMenu();
  void setEasingCurve(QEasingCurve curve);
  void openHere(QLineF pointToOpen);
  void clicked_slot();
  void showMenuNow();
  void showLabelNow();
  void bgClicked();
  void checkActiveWindow();

 protected:
  // Escape closes the open menu, as it closes any other menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void openIn(QGraphicsView* view);
  void animate(int r);

  static QList<PieMenu*> allPieMenus;
  QList<ButtonGraphicsItem*> buttons;
  QSize iconSize{30, 30};
  QTimer* focusTimer = nullptr;
  int baseDuration = 50;
  int radius = 5;
  int maxButtonSize = 0;
  QPoint centre{0, 0};
  QGraphicsScene* menuScene = nullptr;
  QGraphicsView* menuView = nullptr;
  QGraphicsView* labelView = nullptr;
  QParallelAnimationGroup* animationGroup = nullptr;
  QPointer<PieMenu> nextMenu;
  ClickablePixmapGraphicsItem* background = nullptr;
  QEasingCurve easingCurve{QEasingCurve::InOutBack};
};
