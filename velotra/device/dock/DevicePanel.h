// The device panel: drives every control of the device settings form for
// the model's active channel. It binds the form's controls to the channel's
// nodes, writes each edit to the device (asking the user's rights and the
// document's owner first), keeps the document's device record current and
// runs the page commands (HV, registers, device information).
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Controller.h"
#include "PanelCustomParameters.h"

class QDialog;
class QDateTime;
class custom_dialog;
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

class HvPage;
class InputPage;
class EnergyFilterPage;
class CoincidencePage;
class GateInhibitPage;
class RunControlPage;
class PresetsBox;
class OutputPage;
class ListsBox;
class McsPage;
class CustomParamsPage;
class RegistersPage;
class AdvancedPage;
class Board;
class Channel;
class DeviceLogFile;
class HVChannel;
class HVRange;
class MCS_Spectrum;
class ModelParameter;
class ROI;
class Spectrum;
class VARNMonitor;
struct JobPlan;
class VARNMCAException;
struct SettingsEntry;
struct VersionRecord;

// Time for the panel's waits, so that tests run them in virtual time.
class PanelClock {
 public:
  virtual ~PanelClock() = default;
  virtual void sleepMs(int ms);
  // List mode and MCS: runs the call after ms without holding the event
  // loop (a single-shot timer on the context).
  virtual void later(int ms, QObject* context, std::function<void()> call);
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
  // The rows of the wiring table that did not connect, each with the reason.
  const QStringList& wiringFaults() const { return wiringFaults_; }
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

  Channel* activeChannel() const { return channel_; }
  Board* activeBoard() const { return board_; }
  HVChannel* hvChannel(int i) const { return i == 0 ? hv0_ : hv1_; }
  HVRange* hvRange(int i) const { return i == 0 ? rng0_ : rng1_; }
  Ui_DeviceControlDockWidget* form() const { return ui_; }
  QWidget* parentWidget() const;
  // Register writes change settings behind the model's back: the next
  // change of page refreshes the panel.
  void noteRegistersWritten() { registersWritten_ = true; }

  // The document's device record, which the panel keeps; null for none.
  stDevice* record() const { return record_; }
  // The record into the bound document, when it takes it now.
  void pushRecord(const char* who);
  // Set while the panel binds its controls to another channel or range:
  // the controls' changes then are the panel's own.
  bool refilling = true;

  // The settings pages.
  HvPage* hvPage() const { return hvPage_; }
  RegistersPage* registersPage() const { return registersPage_; }
  McsPage* mcsPage() const { return mcsPage_; }
  AdvancedPage* advancedPage() const { return advancedPage_; }
  CustomParamsPage* customParamsPage() const { return customPage_; }
  CoincidencePage* coincidencePage() const { return coincPage_; }
  EnergyFilterPage* energyFilterPage() const { return filterPage_; }
  InputPage* inputPage() const { return inputPage_; }
  RunControlPage* runControlPage() const { return runPage_; }
  OutputPage* outputPage() const { return outputPage_; }
  // Asks the document's owner whether the device record may change now.
  bool mayWriteDocument();
  // What a page asks of another, through the panel: the input page's
  // external inhibit drives the coincidence page's GPIO, its preamplifier
  // the energy filter page's ADC channels.
  void mirrorExternalInhibit(bool enable);
  void mirrorExternalInhibitLength(double length);
  void setAdcChannelsIndex(int index);
  Spectrum* activeSpectrum() const { return spectrum_; }
  ROI* activeRoi() const { return roi_; }
  // Whether a failure is a lost link already told (and so stays silent).
  bool silentAfterLoss(const VARNMCAException& e);
  // Runs widget changes whose bindings must write, inside a change.
  void throughControls(const std::function<void()>& change);
  // The panel's notices, made on first use and kept by the dock.
  custom_dialog* notice(int kind);
  void showNotice(int kind);
  // The board's FPGA registers, read and written under a mask; false with
  // the device's code in *rc when refused or without a board.
  bool writeRegisterMasked(uint32_t address, uint32_t value, uint32_t mask, int32_t* rc);
  bool readRegisterValue(uint32_t address, uint32_t* value, int32_t* rc);
  // True when a file load gathers the refusal for its summary.
  bool noteLoadRefusal(const QString& what);
  // Whether the signed-in user may use the control, without a box.
  bool userMay(const QWidget* control) const;
  // What the pages ask of the panel beyond their own controls.
  MCS_Spectrum* activeMcs() const { return mcs_; }
  PanelClock* clock() const { return clock_; }
  // Whether "apply to all channels" is ticked.
  bool appliesToAllChannels() const;
  // The presets of the run-control page, locked by MCS and the external
  // start modes.
  void setPresetsEnabled(bool enabled);
  // The SCA discriminators as the energy-filter page shows them.
  void shownScaWindow(int* lower, int* upper) const;
  // Automatic jobs: gathers the plan from the user; false when refused or
  // cancelled. The last plan made by StartJobs, or null.
  bool PlanJobs(JobPlan* plan);
  const JobPlan* jobPlan() const { return jobPlan_.get(); }

  // Stored configurations on the board and copying between channels.
  void SaveConfigDevice(const QString& name);
  void LoadConfigDevice(const QString& name);
  bool DeleteConfigDevice(const QString& name);
  QStringList GetDeviceConfigsList(int32_t* count);
  // Copies of one value, of every common parameter of two nodes (the
  // failures counted, the first kept in *firstError), the sample changer.
  bool SetSingleParameter(ModelParameter* source, ParametrizedBase* target);
  int SetParams(ParametrizedBase* source, ParametrizedBase* target, QString* firstError = nullptr);
  void ConfigureSampleChanger(Channel* channel, int32_t advancePolarity, int32_t readyPolarity);

  // Settings entries, settings files and custom register parameters.
  // The parameter an old-format document key stands for; null for other
  // keys and for nodes the channel lacks.
  ModelParameter* ParameterForOldKey(const QString& key) const;
  void SetParamFromTovrinReused(const QString& key, const QString& value);
  // Applies one entry to the first node that knows the codename; false
  // when neither does.
  bool SetParamFromMap(const QString& codename, const QString& value, ParametrizedBase* node,
                       ParametrizedBase* node1);
  // One entry of a document's settings map.
  void ApplySettingsEntry(const QString& key, const QString& value, bool applyHv, bool mismatch[2]);
  // Reads a settings file of the format the filter names and applies it;
  // false when nothing was applied (refused file, question cancelled).
  bool LoadParametersFromFile(const QString& path, const QString& format, bool applyHv);
  bool CheckGxmlFile(const QString& path);
  bool ProcFileHasAcqPresets(const QString& filename);
  // Writes the settings in the format the filter names; false, reported,
  // when nothing was written.
  bool saveSettingsTo(const QString& path, const QString& filter);
  bool SaveXMLSettingsFile(const QString& filename);
  bool saveTextSettingsFile(const QString& filename);
  bool saveConfigText(const QString& filename);
  // ~/Velotra/Configurations, made when missing: the settings and job
  // dialogs open there.
  static QString configurationsFolder();
  // Automatic job runs: the readers ask nothing while it is set.
  void setJobsActive(bool on) { jobsActive_ = on; }
  bool jobsActive() const { return jobsActive_; }

  // Acquisition start and stop, start modes, presets, sample identifier and
  // spectrum files. Other parts of the panel start and stop through these.
  bool SetHwStartMode(Channel* channel, const QString& mode);
  // Record words by index (the record is 13 signed 32-bit words).
  void setRecordWords(Channel* channel, int word, int32_t value);
  // The start-mode notices wait for their answer.
  void execNotice(int kind);
  // The bound document's run began or ended.
  void documentBusyChanged();
  // The run-control page's presets, which the MCS mode clears too.
  void DisableAllPresets();
  // After a stop: the MCS page's or the presets' check.
  void HandleAcqPresets();
  void SaveRunSpeGXML();
  // The bookkeeping of one channel's start or stop (the model's
  // MODEL_PARAM_CH_ACQUISITION_STARTED event).
  void acquisitionChanged(ModelParameter* started);
  // The board's other channel on a two-channel board, else null.
  Channel* otherChannel(const Channel* channel) const;
  void setJobsRunning(bool running) { jobsRunning_ = running; }
  bool waitCancelled() const { return waitCancelled_; }
  void clearWaitCancelled() { waitCancelled_ = false; }
  // The folder of the per-run and full spectrum saves.
  static QString spectrumFolder();
  // The per-run file name, from the board's name, serial and the channel.
  static QString runFileName(const QString& deviceName, int32_t serial, int channel,
                             const QDateTime& when);

  // Board supervision, conversions, energy filter, gain stabiliser,
  // preamplifier and the follow-up of written settings.
  void checkHiddenRegisterTab();
  void setupMonitor();
  void fillConnectedChannelsList();
  int connectedChannelCount() const { return connectedChannels_; }
  VARNMonitor* monitor() const { return monitor_; }
  // The warning line after an input check, from the line before it.
  static QString inputWarning(bool over, bool under, const QString& before);
  double spectrumChannelToAdc(double channel) const;
  double adcToSpectrumChannel(double threshold) const;
  void updateStartModeFlag();
  void PostSetSettings(int code, double previousCoarseGain);
  int postSetCode(ModelParameter* parameter) const;
  // The device information box's text; byAddress for a board reached by
  // its network address.
  static QString deviceInfoText(const Board& board, bool byAddress);
  static QString cpuServerLine(const VersionRecord& version);
  // Set once the loss of a board has been told; the monitors share it.
  bool deviceLostReported = false;
  // Automatic job runs: output names and the job log line of a run.
  static QString jobOutputBase(const JobPlan& plan, int run);
  // Empty for an output format that saves nothing.
  static QString jobOutputName(const JobPlan& plan, int run, bool channelB);
  static QString jobLogLine(int run, const QDateTime& when, const std::vector<uint32_t>& registers,
                            const QString& base);

  // Channel documents: per board, the document each channel's view holds,
  // by channel index. The panel's document joins its channel's slot at each
  // change of the active channel.
  void updateChannelDocuments();
  // The open document of a board's channel, null when none is known or it
  // was closed since.
  void* channelDocument(int board, int channel) const;
  // A board's documents in channel order (null for a channel without one).
  QList<void*> channelDocuments(int board) const;

 signals:
  void setSampleID(QString sampleId);
  void LoadProcedure(QString file);
  void UpdateXAxis();

 public slots:
  void showDeviceInfo();
  void currentTabChanged(int index);
  // Stored configurations on the board and copying between channels.
  void SaveSettingsDevice();
  void LoadSettingsDevice();
  void DeleteSettingsDevice();
  void ResetToDefault();
  void CopySettings();
  // Time-difference tool and automatic jobs.
  void StartJobs(bool checked);
  // List mode and its files.
  void UpdateSpeAutosave(bool checked);
  void UpdateSpeLocalAutosave(bool checked);
  // Settings files and custom register parameters.
  void SaveSettingsFile();
  void LoadSettings();
  void LoadSettingsCustomFile(const QString& path, const QString& selectedFormat);

  // Acquisition start and stop, start modes, presets, sample identifier and
  // spectrum files.
  void cancel_wait();
  void SaveSpeFile(QString filename);
  void BrowseDirSpe();
  void SaveFullSpeGXML();

  // Board supervision, energy filter, stabiliser and preamplifier.
  void PingConnectedBoards();
  void CheckInputStatus();
  void EnableOVR_UNR(bool enable);

 private:
  // Whether the record may go to the document now (not during a run).
  bool documentTakesRecord() const;
  velotra::DocumentState* boundState() const;
  // Whether a write must stop the board's acquisitions first.
  bool needsPause(const ModelParameter* parameter) const;
  void logError(const char* where, const char* what);
  float monitoredHighVoltage();

  QDockWidget* dock_;
  Ui_DeviceControlDockWidget* ui_;
  // The settings pages, in the order of their tabs, and their forms.
  void addPages();
  HvPage* hvPage_ = nullptr;
  InputPage* inputPage_ = nullptr;
  EnergyFilterPage* filterPage_ = nullptr;
  CoincidencePage* coincPage_ = nullptr;
  GateInhibitPage* gatePage_ = nullptr;
  RunControlPage* runPage_ = nullptr;
  OutputPage* outputPage_ = nullptr;
  McsPage* mcsPage_ = nullptr;
  CustomParamsPage* customPage_ = nullptr;
  RegistersPage* registersPage_ = nullptr;
  AdvancedPage* advancedPage_ = nullptr;
  stDevice* record_;
  void* document_ = nullptr;
  QPointer<velotra::ActiveDocument> active_;
  const QList<int>* rights_ = nullptr;
  PanelClock defaultClock_;
  PanelClock* clock_ = &defaultClock_;
  ControlSignalRelay relay_;
  std::unique_ptr<DeviceLogFile> logFile_;
  QStringList reusedCodenames_;
  QStringList wiringFaults_;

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
  bool inEvent_ = false;
  // Stored configurations on the board and copying between channels.
  enum class HvReload { Asked, HvOn, NotAllowed };
  bool boardAcquiring(const char* who);
  HvReload askHvReload(const QString& question, bool* reload);
  int32_t sendLoad(const QByteArray& name, bool reload, bool* hvNotReloaded);
  void refreshAfterLoad(bool listsOff);
  void refreshPanelAfterLoad(bool listsOff);
  void restoreWaveforms(double waveforms);
  double waveformsValue() const;
  bool mayCopyParameter(const ModelParameter* target) const;
  bool registersWritten_ = false;
  std::shared_ptr<const JobPlan> jobPlan_;
  // List mode, its files and MCS mode.
  // Settings files and custom register parameters.
  using SettingsEntry = VARN::SettingsEntry;
  bool readSettingsEntries(const QString& path, const QString& format, bool applyHv,
                           std::vector<SettingsEntry>* entries);
  bool checkEntryNumbers(const QString& path, const std::vector<SettingsEntry>& entries,
                         bool applyHv);
  // The whole file read and checked (the channel question asked): false,
  // told, when it is refused and nothing of it is to be applied.
  bool readSettingsFile(const QString& path, const QString& format,
                        std::vector<SettingsEntry>* entries);
  // Applies what was read; the entries the device refused, each named with
  // its reason.
  QStringList applySettingsFile(const std::vector<SettingsEntry>& entries, bool applyHv);
  void refuseSettingsFile(const QString& path, const QString& why);
  static QString refusedSummary(const QString& path, const QStringList& refused);
  bool gatherRefusals_ = false;
  QStringList loadRefusals_;
  void applySettingsEntries(const std::vector<SettingsEntry>& entries, bool applyHv,
                            bool mismatch[2], bool* customLoaded);
  void endOfLoad(bool customLoaded, const bool mismatch[2]);
  bool hvRangeGuard(int hv, const QString& rangeCodename, bool mismatch[2]);
  bool extClockGuard();
  bool appendCustomEntry(const QString& key, const QString& value);
  ParametrizedBase* hvNode(int hv) const;
  ParametrizedBase* hvRangeNode(int hv) const;
  bool jobsActive_ = false;

  // Acquisition start and stop, start modes, presets, sample identifier and
  // spectrum files.
  void setIdleControls(bool idle);
  PresetsBox* presets() const;
  ListsBox* listsBox() const;
  void rewriteLastConfiguration(Board* board);
  void reportTimestampResets();
  // False after a failure, which was told in a box.
  bool writeSpeFile(const QString& filename);
  bool saveSpe(const QString& filename);
  bool documentAcquiring_ = false;
  bool presetsHandled_ = false;
  bool jobsRunning_ = false;
  bool waitCancelled_ = false;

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
  QTimer* pingTimer_ = nullptr;
  VARNMonitor* monitor_ = nullptr;
  int connectedChannels_ = 1;
  std::map<ModelParameter*, int> postSetCodes_;
  std::map<int, QPointer<custom_dialog>> notices_;
  // Whether the connection information unlocks the register page; read
  // once, when the panel is built.
  bool registerPageAllowed_ = false;
  void applyRegisterPage();
  // Automatic job runs; a series keeps its state and runs each step.
  class JobSeries;
  void runJobs(const JobPlan& plan);
  bool loadJobFile(const QString& path, const QString& format, void* document);
  void finishJobs(const JobSeries& series, bool wasGui);
  // Channel documents. A handle whose state is known is handed out only
  // while that state is open and still holds it.
  struct ChannelDocument {
    void* handle = nullptr;
    QPointer<velotra::DocumentState> state;
    bool watched = false;
    // Without a known owner a handle is kept as given; with one, it is
    // good only while that owner still holds it open.
    bool isOpen() const;
  };
  void dropChannelDocument(velotra::DocumentState* state);
  std::vector<std::vector<ChannelDocument>> channelDocuments_;
  // Settings pages: discriminators, loads under the user's rights.
  bool mayLoadParameter(const ModelParameter* p, const QString& codename);
  bool mayLoadCustomParams();
  QStringList loadSkipped_;
};

}  // namespace VARN
