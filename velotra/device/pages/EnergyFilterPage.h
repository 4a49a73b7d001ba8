// The "Energy filter" page of the device settings: trapezoid, baseline,
// gain stabiliser, SCA and spectrum range. The page shows the SCA
// discriminators in spectrum channels (the device holds them in ADC
// units) and the SCA, baseline-correction and stabiliser readings.
#pragma once

#include <QList>
#include <QPair>
#include <memory>

#include "SettingsPage.h"

class QSpinBox;

namespace Ui {
class EnergyFilterPage;
}

namespace VARN {

class Channel;
class DeviceControlDockWidget;
class ModelParameter;
class Spectrum;

class EnergyFilterPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit EnergyFilterPage(DeviceControlDockWidget& panel);
  ~EnergyFilterPage() override;

  void UpdateCustomBaselineNSampl();
  void showScaDiscriminators();
  // The discriminators as shown, in spectrum channels.
  void shownScaWindow(int* lower, int* upper) const;
  bool isScaDiscriminator(const QWidget* control) const;
  // The discriminators go to the device in ADC units, and a new window
  // restarts the SCA counters; false for any other control.
  bool writeAdjusted(QWidget* sender, ModelParameter* parameter) override;
  // The readings of the page shown: true when the monitor is to run.
  bool setupMonitors();
  bool watchWhileShown() override { return setupMonitors(); }
  bool stabiliserOn() const;
  // The spectrum cut, SCA and stabiliser ROI boxes, low and high.
  QList<QPair<QSpinBox*, QSpinBox*>> channelRanges() const;
  // The preamplifier's usual number of ADC channels, where listed.
  void setAdcChannelsIndex(int index);

  void afterWrite(ModelParameter* parameter) override;
  void refresh() override;
  void parameterChanged(ModelParameter* parameter) override;

 signals:
  // The spectrum has n channels now; its x axis changed.
  void spectrumChannelsChanged(int n);
  void xAxisChanged();

 public slots:
  void resetSCACounters();
  void ResetGainStabilizer();
  void SelectROIForStabilizer();

 private:
  void setupSCAMonitor();
  void setupBaselineCorrMonitor();
  void setupGainStabilizer();
  Channel* channel() const;
  Spectrum* spectrum() const;

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::EnergyFilterPage> ui_;
};

}  // namespace VARN
