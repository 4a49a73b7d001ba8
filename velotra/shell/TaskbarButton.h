// The window's taskbar button: overlay icon and progress. Linux desktops have
// no such thing for a Qt program, so nothing is shown anywhere; the button
// only remembers what it was told, which is all its callers read back.
#pragma once

#include <QIcon>

class QWidget;

class TaskbarButton {
 public:
  explicit TaskbarButton(QWidget* window = nullptr) { (void)window; }
  void setWindow(QWidget*) {}
  void setOverlayIcon(const QIcon& icon) { overlay_ = icon; }
  void clearOverlayIcon() { overlay_ = QIcon(); }
  QIcon overlayIcon() const { return overlay_; }
  void setProgressValue(int value) { progress_ = value; }
  int progressValue() const { return progress_; }
  void setProgressVisible(bool visible) { progressVisible_ = visible; }
  bool isProgressVisible() const { return progressVisible_; }

 private:
  QIcon overlay_;
  int progress_ = 0;
  bool progressVisible_ = false;
};
