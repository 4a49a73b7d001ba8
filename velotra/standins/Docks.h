// Stand-ins for the docks the main window builds: the analysis model dock,
// the ROI and peak data docks, the device settings dock and the signal
// inspector. They carry the signals and members the window wires and show a
// placeholder text; the real docks replace them.
#pragma once

#include <QDockWidget>
#include <QList>
#include <QString>
#include <cstdint>

class ModelDockWidget : public QDockWidget {
  Q_OBJECT
 public:
  explicit ModelDockWidget(QWidget* parent = nullptr);
  void updateFromDocument(void* gxHandle, const QString& title, bool mcs);
  void commitToDocument(void*) {}
  void updateSampleId() {}
  void saveDockState() {}
  void restoreDockState() {}
  void setUserRights(uint32_t, uint32_t, uint32_t) {}

 signals:
  void doPeakSearchMarking();
  void clearMarkedRois();
  void doFit();
  void clearFit();
  void doNID();
  void clearNID();
  void doQuantifyActivities();
  void loadModelAtMW();
  void exportModelAtMW();
};

class frmRoiDataDockWidget : public QDockWidget {
  Q_OBJECT
 public:
  explicit frmRoiDataDockWidget(QWidget* parent = nullptr);
  void updateFromDocument(const QString& title, void* gxHandle, bool mcs);
  int refills() const { return refills_; }
  void saveDockState() {}
  void restoreDockState() {}

 signals:
  void setHighlightPeak(bool state, double xPos);
  void clearHighlightPeak();

 private:
  int refills_ = 0;
};

class frmPeakDataDockWidget : public QDockWidget {
  Q_OBJECT
 public:
  explicit frmPeakDataDockWidget(QWidget* parent = nullptr);
  void updateFromDocument(const QString& title, void* gxHandle);
  int refills() const { return refills_; }
  void saveDockState() {}
  void restoreDockState() {}

 signals:
  void setHighlightPeak(bool state, double xPos);
  void clearHighlightPeak();
  void syncROIs(void* gxHandle);

 private:
  int refills_ = 0;
};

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
