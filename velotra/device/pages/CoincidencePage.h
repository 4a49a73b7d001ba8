// The "Coincidence" page of the device settings: the neighbour coincidence,
// its window (never longer than the peaking time), the front-panel GPIO the
// input page's external inhibit also drives, and the time-difference tool.
#pragma once

#include <memory>

#include "SettingsPage.h"

namespace Ui {
class CoincidencePage;
}

namespace VARN {

class DeviceControlDockWidget;
class ModelParameter;

class CoincidencePage : public SettingsPage {
  Q_OBJECT
 public:
  explicit CoincidencePage(DeviceControlDockWidget& panel);
  ~CoincidencePage() override;

  // Rise time plus the flat top's peaking share, in microseconds.
  double peakingTime() const;
  // Whether a window fits the peaking time, which *limit receives.
  bool coincidenceWindowFits(double window, double* limit) const;
  void clampCoincidenceWindow();
  // True once "apply to all" copied the coincidence to every channel.
  bool coincidenceApplyAll() const { return coincApplyAll_; }
  // Whether the coincidence settings go to every channel.
  bool appliesToAll() const;
  // The window too long for the peaking time is refused, told and put at
  // the limit; false for any other control.
  bool writeAdjusted(QWidget* sender, ModelParameter* parameter) override;
  // The tool needs a board that measures time differences, the coincidence
  // on and a second channel.
  void refreshDtButton();
  void showTriggerDelay();
  // The GPIO as the input page's external inhibit sets it.
  void setExternalInhibit(bool enable);
  void setExternalInhibitLength(double value);
  bool gpioOn() const;
  double gpioLength() const;

  void afterWrite(ModelParameter* parameter) override;
  void otherChannelsListed() override { refreshDtButton(); }

 signals:
  // The GPIO inhibit as the input page shows it.
  void gpioInhibitChanged(bool on, double length);

 public slots:
  void CoincAllChanged(int applyAll);
  void coincidenceCheckedChanged(bool unused);
  void DeltaTPlot();

 private:
  void showCoincidenceNotices();

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::CoincidencePage> ui_;
  bool coincApplyAll_ = false;
  // Time-difference tool: running, confirmed once, and what it changed.
  bool dtToolRunning_ = false;
  bool dtConfirmed_ = false;
  bool dtWindowChanged_ = false;
  bool dtDelayChanged_[2] = {false, false};
};

}  // namespace VARN
