// The window's taskbar button: overlay icon and progress. Linux desktops have
// no such thing for a Qt program, so every call does nothing; the callers
// stay as they are for the platforms that have one.
#pragma once

class QIcon;
class QWidget;

class TaskbarButton {
 public:
  explicit TaskbarButton(QWidget* window = nullptr) { (void)window; }
  void setWindow(QWidget*) {}
  void setOverlayIcon(const QIcon&) {}
  void clearOverlayIcon() {}
  void setProgressValue(int) {}
  void setProgressVisible(bool) {}
};
