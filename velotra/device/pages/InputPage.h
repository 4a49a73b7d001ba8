// The "Input" page of the device settings: gains and the fine-gain slider,
// polarity, coupling and preamplifier type, the DC offset, pole-zero and
// threshold with their autoset searches, and the saturation inhibits. The
// preamplifier type is not a device setting: the page reads it from the
// settings it implies and writes those settings when the user picks one.
#pragma once

#include <QString>
#include <memory>

#include "SettingsPage.h"

class QComboBox;

namespace Ui {
class InputPage;
}

namespace VARN {

class Channel;
class DeviceControlDockWidget;
class ModelParameter;

class InputPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit InputPage(DeviceControlDockWidget& panel);
  ~InputPage() override;

  // The slider and its end labels from the fine gain the device takes.
  void setSliderFromFineGain();
  // The slider follows a fine gain written through the spin box.
  void followFineGain();
  // The threshold keeps its energy after a coarse-gain change.
  void rescaleThreshold(double previousCoarseGain);
  // 4 Vpp over the total gain, as the input-range field shows it.
  static QString inputRangeText(int gainIndex, double fineGain);
  void UpdateInputRange();
  // Three baseline windows, in microseconds.
  double CalcCustomADCInhLen();
  // The baseline averaging the energy filter page set, and the internal
  // inhibit that follows it.
  void SetCustomBaselineNSampl();
  // The coincidence page's GPIO, shown as the external inhibit.
  void showExternalInhibit(bool on, double length);
  void keepPreampChoices(ModelParameter* parameter);
  void updatePreampType();

  void beforeWrite(ModelParameter* parameter) override;
  void afterWrite(ModelParameter* parameter) override;
  void refresh() override;
  void parameterChanged(ModelParameter* parameter) override { keepPreampChoices(parameter); }
  void settingsReplaced(SettingsReplaced how) override;

 signals:
  // What the coincidence page's GPIO and the energy filter page's ADC
  // channels follow.
  void externalInhibitSwitched(bool enable);
  void externalInhibitLengthChanged(double length);
  void adcChannelsChosen(int index);

 public slots:
  void FGainChangedSlider(int position);
  void dcoModeChanged(int index);
  void pzModeChanged(int index);
  void thrModeChanged(int index);
  void ExtInhActivate(bool enable);
  void ExtInhChanged(double value);
  void preAmpChanged(int index);
  // Autoset launchers: each runs its dialog for the active channel and puts
  // what it found into the form.
  void startThrAutoSearch();
  void startTauAutoSearch();
  void startDCOAutoSearch();
  void OptimizeAll();

 private:
  static QString gainLabel(double gain);
  void modeSwitch(QComboBox* mode, QWidget* label, QWidget* value, QWidget* start);
  void EnableAutoSettings(bool enable);
  void refillCoupling();
  void removeDcCoupling();
  void runAutoset(const char* codename, QWidget* button, bool pauseBoard);
  void showAutosetResult(const char* codename);
  Channel* channel() const;

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::InputPage> ui_;
  bool autosetRunning_ = false;
  // The coarse gain before the user's change of it.
  double previousCoarseGain_ = 1.0;
};

}  // namespace VARN
