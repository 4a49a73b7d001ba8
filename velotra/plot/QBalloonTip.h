// The speech-bubble window of the peak balloon: a title, a close button and
// an HTML body, with an arrow at the mouse position. The toolkit has a
// private class of the same name, hence the namespace.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;
class QGridLayout;

namespace velotra {

class QBalloonTip : public QWidget {
  Q_OBJECT
 public:
  explicit QBalloonTip(QWidget* parent);
  ~QBalloonTip() override;

  // msecs < 0 means ten seconds.
  void showText(const QString& title, const QString& html, const QPoint& globalPos, int msecs);
  void balloon(const QPoint& globalPos, int msecs);
  void reposition(const QPoint& globalPos);
  void applyColors();

  QString title() const;
  QString html() const;
  QString plainText() const;
  bool opensAbove() const { return above; }
  bool opensRight() const { return right; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap pixmap;
  int timerId = -1;
  bool showArrow = true;
  bool above = false;
  bool right = true;
  QLabel* titleLabel = nullptr;
  QPushButton* closeButton = nullptr;
  QTextEdit* textEdit = nullptr;
  QGridLayout* gridLayout = nullptr;
};

}  // namespace velotra
