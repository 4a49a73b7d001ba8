// The device panel: drives every control of the device settings form for
// the model's active channel. It binds the form's controls to the channel's
// nodes, writes each edit to the device (asking the user's rights and the
// document's owner first), keeps the document's device record current and
// runs the page commands (HV, registers, device information).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Controller.h"

class QComboBox;
class QDockWidget;
class QTimer;
class QWidget;
class custom_dialog;
class Ui_DeviceControlDockWidget;
struct stDevice;

namespace velotra {
class ActiveDocument;
class DocumentState;
}  // namespace velotra

namespace VARN {

class Board;
class Channel;
class HVChannel;
class HVRange;
class MCS_Spectrum;
class ModelParameter;
class ROI;
class Spectrum;
class VARNMonitor;
class VARNMCAException;
struct VersionRecord;

// Time for the panel's waits, so that tests run them in virtual time.
class PanelClock {
 public:
  virtual ~PanelClock() = default;
  virtual void sleepMs(int ms);
};

class DeviceControlDockWidget : public QObject, public ParametrizedControllerBase {
  Q_OBJECT
 public:
  DeviceControlDockWidget(QDockWidget* dock, Ui_DeviceControlDockWidget* ui, stDevice* device);
  ~DeviceControlDockWidget() override;

  // The document the record belongs to; null unbinds.
  void setDocument(void* handle);
  void* document() const { return document_; }
  // The main window's active document: the panel asks its owner before it
  // writes, and drops the binding when that document goes.
  void setActiveDocument(velotra::ActiveDocument* active);
  void setUserRights(const QList<int>* rights) { rights_ = rights; }
  void setClock(PanelClock* clock) { clock_ = clock; }

  // ParametrizedControllerBase
  void connectSignals() override;
  void initControlMaps() override;
  void updateActiveParametrized() override;
  void onActiveChannelChange(Channel* channel) override;
  void updateGUI() override;
  void onParameterChange(ModelParameter* parameter) override;
  void genericEvent(QWidget* sender, ModelParameter* parameter) override;
  void nodesRetiring(const std::vector<ModelItem*>& nodes) override;

  // Controls by the signed-in user's device rights.
  void UpdateGUIForUser();
  // The right a change of this control needs; -1 for none beyond 45.
  int rightForControl(const QWidget* control) const;
  // True when the signed-in user may use the control (a box otherwise).
  bool requireControlRight(const QWidget* control);

  // The document's device record.
  static QString OldKeyFromCodename(const QString& codename);
  static QString ParamsMapKey(const ModelParameter* parameter);
  static QString ParamsMapValue(ModelParameter* parameter);
  void Update_Tovrin_ReusedPar(ModelParameter* parameter);
  void UpdateTovrinReusedParams();
  void UpdateTovrinParamsMap(ModelParameter* parameter);
  void FillTovrinParamsMap();
  const QStringList& reused() const { return reusedCodenames_; }

  // Board pause around changes that the device refuses while acquiring:
  // action 1 stops and remembers, 2 restarts what 1 stopped, 4 stops all.
  void HandleBoardAcqRun(Board* board, std::vector<uint8_t>& flags, int action);
  void ApplyParamToAllChannels(ModelParameter* parameter);

  // Register text as the Free Writes page takes it: 1 to 8 hexadecimal
  // digits, unsigned, no sign and no prefix.
  static bool parseRegisterHex(const QString& text, uint32_t* value, int maxDigits = 8);
  // The mask of bits start..stop (inclusive, either order).
  static uint32_t bitMask(int start, int stop);

  Channel* activeChannel() const { return channel_; }
  Board* activeBoard() const { return board_; }
  HVChannel* hvChannel(int i) const { return i == 0 ? hv0_ : hv1_; }
  HVRange* hvRange(int i) const { return i == 0 ? rng0_ : rng1_; }
  Ui_DeviceControlDockWidget* form() const { return ui_; }

  // Board supervision, conversions, energy filter, gain stabiliser,
  // preamplifier and the follow-up of written settings.
  void checkHiddenRegisterTab();
  void setupMonitor();
  void fillConnectedChannelsList();
  int connectedChannelCount() const { return connectedChannels_; }
  VARNMonitor* monitor() const { return monitor_; }
  // The warning line after an input check, from the line before it.
  static QString inputWarning(bool over, bool under, const QString& before);
  // 4 Vpp over the total gain, as the input-range field shows it.
  static QString inputRangeText(int gainIndex, double fineGain);
  double spectrumChannelToAdc(double channel) const;
  double adcToSpectrumChannel(double threshold) const;
  bool coincidenceWindowFits(double window, double* limit) const;
  double peakingTime() const;
  void clampCoincidenceWindow();
  void rescaleThreshold(double previousCoarseGain);
  void updateStartModeFlag();
  void UpdateInputRange();
  void UpdateCustomBaselineNSampl();
  void SetCustomBaselineNSampl();
  void setupSCAMonitor();
  void setupBaselineCorrMonitor();
  void setupGainStabilizer();
  void EnableAutoSettings(bool enable);
  void updatePreampType();
  void PostSetSettings(int code, double previousCoarseGain);
  int postSetCode(ModelParameter* parameter) const;
  // The device information box's text; byAddress for a board reached by
  // its network address.
  static QString deviceInfoText(const Board& board, bool byAddress);
  static QString cpuServerLine(const VersionRecord& version);
  // Set once the loss of a board has been told; the monitors share it.
  bool deviceLostReported = false;

 signals:
  void setSampleID(QString sampleId);
  void LoadProcedure(QString file);
  void UpdateXAxis();

 public slots:
  void showDeviceInfo();
  void currentTabChanged(int index);
  void FGainChangedSlider(int position);
  void HVCh0OnOff();
  void HVCh1OnOff();
  void SetNewHV0Range(int index);
  void SetNewHV1Range(int index);
  void HV0StatusChanged(const QString& status);
  void HV1StatusChanged(const QString& status);
  void refreshHVMonitors();
  void EnableAdvanced(bool on);
  void ReadRegister();
  void WriteRegister();

  // Board supervision, energy filter, stabiliser and preamplifier.
  void PingConnectedBoards();
  void CheckInputStatus();
  void EnableOVR_UNR(bool enable);
  void dcoModeChanged(int index);
  void pzModeChanged(int index);
  void thrModeChanged(int index);
  void ExtInhActivate(bool enable);
  void ExtInhChanged(double value);
  void coincidenceCheckedChanged(bool unused);
  void resetSCACounters();
  double CalcCustomADCInhLen();
  void ResetGainStabilizer();
  void SelectROIForStabilizer();
  void preAmpChanged(int index);

 private:
  QWidget* parentWidget() const;
  // Asks the document's owner whether the device record may change now.
  bool mayWriteDocument();
  // Whether the record may go to the document now (not during a run).
  bool documentTakesRecord() const;
  velotra::DocumentState* boundState() const;
  // Whether a write must stop the board's acquisitions first.
  bool needsPause(const ModelParameter* parameter) const;
  void hvOnOff(int index);
  void setNewRange(int index, int rangeIndex);
  void paintLamp(int index, const QString& status);
  void updateHVControls();
  void setSliderFromFineGain();
  void logError(const char* where, const char* what);
  void pushRecord(const char* who);

  QDockWidget* dock_;
  Ui_DeviceControlDockWidget* ui_;
  stDevice* record_;
  void* document_ = nullptr;
  QPointer<velotra::ActiveDocument> active_;
  const QList<int>* rights_ = nullptr;
  PanelClock defaultClock_;
  PanelClock* clock_ = &defaultClock_;
  ControlSignalRelay relay_;
  std::unique_ptr<std::ofstream> logFile_;
  QStringList reusedCodenames_;

  Board* board_ = nullptr;
  Channel* channel_ = nullptr;
  HVChannel* hv0_ = nullptr;
  HVChannel* hv1_ = nullptr;
  HVRange* rng0_ = nullptr;
  HVRange* rng1_ = nullptr;
  Spectrum* spectrum_ = nullptr;
  ROI* roi_ = nullptr;
  MCS_Spectrum* mcs_ = nullptr;
  Channel* lastChannel_ = nullptr;
  bool refilling_ = true;
  bool inEvent_ = false;
  // HV selectors stay locked after a switch-on until the supply reads OFF.
  bool hvLocked_[2] = {false, false};
  bool hvSeenOn_[2] = {true, true};

  // Board supervision, conversions and the follow-up of written settings.
  void initSupervision();
  // The settings pages' refresh that follows the bound widgets' one.
  void refreshSettingsPages();
  void fillPostSetCodes();
  void forgetPostSetCodes(const std::vector<ModelItem*>& nodes);
  void postSet(int code, double previousCoarseGain);
  // Writes the conversions and checks some controls need; false when the
  // control's own value is to be written as it stands.
  bool writeAdjusted(QWidget* sender, ModelParameter* parameter);
  double activeCoarseGain() const;
  // Runs widget changes whose bindings must write, inside a change.
  void throughControls(const std::function<void()>& change);
  void modeSwitch(QComboBox* mode, QWidget* label, QWidget* value, QWidget* start);
  void refillCoupling();
  void removeDcCoupling();
  void keepPreampChoices(ModelParameter* parameter);
  void showCoincidenceNotices();
  // Whether a failure is a lost link already told (and so stays silent).
  bool silentAfterLoss(const VARNMCAException& e);
  bool userMay(const QWidget* control) const;
  custom_dialog* notice(int kind);
  void showNotice(int kind);
  QTimer* pingTimer_ = nullptr;
  VARNMonitor* monitor_ = nullptr;
  int connectedChannels_ = 1;
  std::map<ModelParameter*, int> postSetCodes_;
  std::map<int, QPointer<custom_dialog>> notices_;
  // Whether the connection information unlocks the register page; read
  // once, when the panel is built.
  bool registerPageAllowed_ = false;
  void applyRegisterPage();
};

}  // namespace VARN
