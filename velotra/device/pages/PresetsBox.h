// The "Presets" box of the run-control page: the stop conditions of the
// active channel (live time, real or slow measurement time, total counts,
// counts in the first ROI), their copy in the document's device record, and
// the question after a stop that met one of them. The page's form places
// the group box; this fills it from its own form and drives it.
#pragma once

#include <QObject>
#include <QPair>
#include <cstdint>
#include <memory>

class QGroupBox;
class QSpinBox;

namespace Ui {
class PresetsBox;
}

namespace VARN {

class Channel;
class DeviceControlDockWidget;

class PresetsBox : public QObject {
  Q_OBJECT
 public:
  PresetsBox(QGroupBox* box, DeviceControlDockWidget& panel);
  ~PresetsBox() override;

  // The whole box, locked by MCS and the external start modes.
  void setEnabled(bool enabled);

  // Clears every stop condition of the channel (of all channels with
  // "apply to all") and the record's copy.
  void DisableAllPresets();
  // The record from the device's presets; the groups too with updateGui.
  void UpdateAcqStopMode(bool updateGui);
  int readStopPresets(int64_t* live, int64_t* real, int64_t* roi, int64_t* total);
  // A stop of a PHA run: the presets a document brought are shown, one met
  // asks whether to stop.
  void handleStop();
  // The groups as a load left their values, each through its slot.
  void refreshStopPresets();
  // The preset groups during a run measured in slow time.
  void setGroupsEnabled(bool enabled);
  bool realTimeEnabled() const;
  // The real-time preset's box and title follow the channel's kind.
  QSpinBox* realTimeBox() const;
  void setRealTimeTitle(const QString& title);
  // The ROI's limits over the whole spectrum of n channels.
  void followSpectrumChannels(int n);

 public slots:
  void StopLiveTimeClicked(bool checked);
  void StopRealTimeClicked(bool checked);
  void StopTotCountsClicked(bool checked);
  void StopROICountsClicked(bool checked);
  void DisableStopPresets();

 private:
  Channel* channel() const;

  QGroupBox* box_;
  DeviceControlDockWidget* panel_;
  std::unique_ptr<::Ui::PresetsBox> ui_;
};

}  // namespace VARN
