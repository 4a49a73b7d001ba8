// The "Run control" page of the device settings: the start and stop mode
// (software single or synchronised, SYNC from a master board, an external
// signal on the GPIO input on level or as a trigger), the start delay and
// the external input's polarity, the presets box and the automatic jobs'
// button.
#pragma once

#include <memory>

#include "SettingsPage.h"

namespace Ui {
class RunControlPage;
}

namespace VARN {

class Channel;
class DeviceControlDockWidget;
class JobRuns;
class PresetsBox;

class RunControlPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit RunControlPage(DeviceControlDockWidget& panel);
  ~RunControlPage() override;

  PresetsBox* presets() const;
  // The automatic jobs this page's button starts.
  JobRuns& jobs() const { return *jobs_; }
  // The controls from the channel's start mode, and the record's start and
  // stop words from it.
  void HandleCustomStartMode();
  void UpdateStartModeControls();
  void ShowExtStartInfo();
  // What the panel's refresh adds for the start modes.
  void refreshAcquisitionControls();
  // Set while the channel starts on SYNC: the start delay applies.
  bool syncFlag() const { return syncFlag_; }
  // The start mode is chosen only between runs.
  void setAcquisitionIdle(bool idle) override;
  // The spectra of each external start are saved at its stop.
  bool savesSpectraAtStop() const;
  // The entry of the start-mode list, kept and put back by the jobs.
  int startModeIndex() const;
  void setStartModeIndex(int index);
  QWidget* jobsButton() const;

  void afterWrite(ModelParameter* parameter) override;
  void refresh() override { refreshAcquisitionControls(); }
  void channelChanged(Channel* channel) override;
  void acquisitionChanged(Channel* channel, bool started) override;
  void checkStopPresets() override;
  void stopTaken() override;
  bool applySettingsEntry(const SettingsEntry& entry, SettingsLoad& load) override;
  void settingsReplaced(SettingsReplaced how) override;
  void afterSettingsReplaced(SettingsReplaced how) override;

 public slots:
  void SModeChanged(int index);
  void StartJobs(bool checked);

 private:
  Channel* channel() const;
  // An external clock fits only a channel that starts on the synchronised
  // start.
  bool extClockGuard();

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::RunControlPage> ui_;
  PresetsBox* presets_ = nullptr;
  JobRuns* jobs_ = nullptr;
  bool syncFlag_ = false;
  bool startModeFallback_ = false;
};

}  // namespace VARN
