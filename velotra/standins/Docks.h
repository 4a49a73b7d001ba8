// Stand-in for the signal inspector: it carries the signals and members
// the window wires and shows a placeholder text.
#pragma once

#include <QDockWidget>
#include <QString>
#include <cstdint>

namespace VARN {

class digitalOscilloscope : public QDockWidget {
  Q_OBJECT
 public:
  explicit digitalOscilloscope(QWidget* parent = nullptr);
  void setEnabledForUser(bool enabled) { enabledForUser_ = enabled; }
  bool isEnabledForUser() const { return enabledForUser_; }
  void setDevice(void*) {}

 signals:
  void closing(bool bYes);
  void startAcquisition();
  void stopAcquisition();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool enabledForUser_ = true;
};

}  // namespace VARN
