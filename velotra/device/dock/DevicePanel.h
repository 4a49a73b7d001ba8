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
#include <memory>
#include <vector>

#include "Controller.h"

class QDateTime;
class custom_dialog;
class QDockWidget;
class QTimer;
class QWidget;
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

  // Acquisition start and stop, start modes, presets, sample identifier and
  // spectrum files. Other parts of the panel start and stop through these.
  bool SetHwStartMode(Channel* channel, const QString& mode);
  void HandleCustomStartMode();
  void UpdateStartModeControls();
  void ShowExtStartInfo();
  void DisableAllPresets();
  void UpdateAcqStopMode(bool updateGui);
  void HandleAcqPresets();
  void setupSampleIDMonitor();
  void UpdateSampleID();
  void SaveRunSpeGXML();
  // The bookkeeping of one channel's start or stop (the model's
  // MODEL_PARAM_CH_ACQUISITION_STARTED event).
  void acquisitionChanged(ModelParameter* started);
  // The board's other channel on a two-channel board, else null.
  Channel* otherChannel(const Channel* channel) const;
  bool syncFlag() const { return syncFlag_; }
  void setJobsRunning(bool running) { jobsRunning_ = running; }
  bool waitCancelled() const { return waitCancelled_; }
  void clearWaitCancelled() { waitCancelled_ = false; }
  QTimer* sampleIdTimer() const { return sampleIdTimer_; }
  // The folder of the per-run and full spectrum saves.
  static QString spectrumFolder();
  // The per-run file name, from the board's name, serial and the channel.
  static QString runFileName(const QString& deviceName, int32_t serial, int channel,
                             const QDateTime& when);

 signals:
  void setSampleID(QString sampleId);
  void LoadProcedure(QString file);
  void UpdateXAxis();

  // Acquisition start and stop: a channel started (a new list file is due
  // unless it follows a SYNC master), and a channel in memory list mode
  // stopped, so its local list saving ends.
  void acquisitionStarting(VARN::Channel* channel, bool newListFile);
  void listsAutosaveStopping(VARN::Channel* channel);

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

  // Acquisition start and stop, start modes, presets, sample identifier and
  // spectrum files.
  void SModeChanged(int index);
  void StopLiveTimeClicked(bool checked);
  void StopRealTimeClicked(bool checked);
  void StopTotCountsClicked(bool checked);
  void StopROICountsClicked(bool checked);
  void DisableStopPresets();
  void cancel_wait();
  void CheckSampleIDDifferent();
  void SampleIDChanged();
  void SaveSpeFile(QString filename);
  void BrowseDirSpe();
  void SaveFullSpeGXML();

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
  void fillChannelChoice();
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

  // Acquisition start and stop, start modes, presets, sample identifier and
  // spectrum files.
  void refreshAcquisitionControls();
  void setIdleControls(bool idle);
  void setPresetGroupsEnabled(bool enabled);
  void rewriteLastConfiguration(Board* board);
  void reportTimestampResets();
  void setRecordWords(Channel* channel, int word, int32_t value);
  int readStopPresets(int64_t* live, int64_t* real, int64_t* roi, int64_t* total);
  void writeSpeFile(const QString& filename);
  bool syncFlag_ = false;
  bool startModeFallback_ = false;
  // The SYNC and armed-acquisition notices, made on first use; the dock owns them.
  void showNotice(int kind);
  custom_dialog* syncNotice_ = nullptr;
  custom_dialog* armedNotice_ = nullptr;
  bool presetsHandled_ = false;
  bool jobsRunning_ = false;
  bool waitCancelled_ = false;
  QTimer* sampleIdTimer_ = nullptr;
};

}  // namespace VARN
