// Stand-ins for the device settings dock and the signal inspector: they
// carry the signals and members the window wires and show a placeholder
// text.
#pragma once

#include <QDockWidget>
#include <QList>
#include <QString>
#include <cstdint>

namespace VARN {

class DeviceControlDockWidget : public QDockWidget {
  Q_OBJECT
 public:
  explicit DeviceControlDockWidget(QWidget* parent = nullptr);
  void setUserRights(const QList<int>& rights) { rights_ = rights; }
  void fromDevice(void*, void*, bool) {}

 signals:
  void closing(bool bYes);
  void runProcedure(QString strFilename);
  void restoreSampleID(QString strSampleID);
  void updateSpectrumXScale();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QList<int> rights_;
};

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
