// The scroll area around each page of the device panel: a page taller or
// wider than the dock scrolls instead of forcing the dock, and with it the
// main window, past the screen. It draws nothing of its own, so the page
// looks as it would without it.
#pragma once

#include <QScrollArea>

class PageScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit PageScrollArea(QWidget* parent = nullptr);

  // The page whole, unscrolled: what a dock sized to show its pages asks
  // for (QScrollArea's own hint stops at a few dozen lines of text), as
  // wide as its controls need, with room for the vertical bar, so that
  // where the page must scroll down it need not scroll sideways too.
  QSize sizeHint() const override;
  // Two lines of the page at least: docked under another dock on a small
  // screen the panel may be left little height, and its page scrolls.
  QSize minimumSizeHint() const override;

  // The page's hint changed (texts and items a device brings): so has this
  // area's, which a plain scroll area tells no one.
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void showEvent(QShowEvent* event) override;
};
