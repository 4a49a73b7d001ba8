// Configurations kept in the board's own memory: list, save, load (with or
// without the HV settings stored with them), delete, the reset to the
// factory configuration, and the editor of the configuration text.
//
// Names cross the library as UTF-8 both ways. A name the device could not
// keep whole (CONFIGSAVE_FULLPATH_MAXLEN bytes with its terminator) is
// refused before anything is sent. "__default" is the factory set: it is
// loaded, never saved over nor deleted.
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMetaObject>
#include <cmath>
#include <vector>

#include <optional>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "HVChannel.h"
#include "InputPage.h"
#include "ListsBox.h"
#include "ModelParameter.h"
#include "OutputPage.h"
#include "PanelValues.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "SaveConfigDialog.h"
#include "UserRights.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

namespace {

// Moves whole sets of settings between the board and named entries in its own memory, then brings
// the panel in line. The name-based operations send one command each and show device errors
// themselves; the slots add the dialogs around them. A load from a slot runs in a fixed order:
// settle the name, stop the acquisition, send the load, put waveform recording back, refresh the
// widgets, push the record, restart the acquisition. The paused vector links the stop to the
// restart, and updatingGUI is held up while the widgets follow the device.
const char kDefault[] = "__default";

QString withError(const char* text, const VARNMCAException& e) {
  return panel::tr(text).arg(QString::fromStdString(e.message())).arg(e.code());
}

void logWithError(const LogLevel& level, const char* text, const VARNMCAException& e) {
  logger().log(level, QString::fromLatin1(text)
                          .arg(QString::fromStdString(e.message()))
                          .arg(e.code())
                          .toStdString());
}

// The UTF-8 bytes of a name the device can keep; empty (and told) when it
// cannot.
QByteArray deviceName(QWidget* parent, const QString& name) {
  // The limit counts bytes, not characters: were it 128, a name of 64 two-byte letters would make
  // 128 bytes, leave no room for the terminator and be refused, while 127 plain ASCII letters
  // would pass.
  const QByteArray bytes = name.toUtf8();
  if (bytes.isEmpty()) return bytes;
  if (CONFIGSAVE_FULLPATH_MAXLEN > 0 && bytes.size() >= CONFIGSAVE_FULLPATH_MAXLEN) {
    prompts().critical(parent, panel::tr("Config."),
                       panel::tr("Configuration name too long: at most %1 bytes.")
                           .arg(CONFIGSAVE_FULLPATH_MAXLEN - 1));
    return QByteArray();
  }
  return bytes;
}

// The list command into zeroed buffers with a terminator of our own; 0 or
// the library's code.
void warnHvNotReloaded(QWidget* parent) {
  prompts().warning(parent, panel::tr("load config"),
                    panel::tr("HV parameters could not be reloaded: feature not supported.\n"));
}

// The success box of a load, with why the HV settings were kept if they were.
void tellLoaded(QWidget* parent, bool hvOn, bool hvNotAllowed) {
  QString text = panel::tr("Settings successfully loaded.");
  if (hvOn) text += panel::tr("\n(Note: HV is on, HV settings not releoaded.)");
  if (hvNotAllowed)
    text += panel::tr(
        "\n(Note: HV settings not reloaded: HV operations are not allowed for this user.)");
  prompts().information(parent, panel::tr("Load Settings"), text);
}

// Returns 0 with names filled, or a nonzero code with names untouched. The count is the device's
// own figure and is not clipped, whereas names holds at most CONFIGSAVE_LIST_MAXLEN entries.
int32_t readConfigList(Board* board, int32_t* count, QStringList* names) {
  *count = 0;
  const int entries = CONFIGSAVE_LIST_MAXLEN > 0 ? CONFIGSAVE_LIST_MAXLEN : 0;
  // One byte more than the device's longest path, so the terminator forced below lies past
  // anything a full-length entry may use.
  const size_t room = size_t(CONFIGSAVE_FULLPATH_MAXLEN > 0 ? CONFIGSAVE_FULLPATH_MAXLEN : 0) + 1;
  std::vector<std::vector<char>> buffers(size_t(entries), std::vector<char>(room, '\0'));
  std::vector<char*> pointers;
  // The pointers stay good only while buffers is not resized; nothing may be added to it after
  // this loop.
  for (auto& b : buffers) pointers.push_back(b.data());
  try {
    board->sendCommand(
        VARN_MCA_CMD_CONFIG_LIST, 0,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_COUNT) | VARN_MCA_FIELD(VARN_MCA_CONFIG_NAMES), count,
        pointers.data());
  } catch (const VARNMCAException& e) {
    // An exception carrying code 0 becomes -1, because the callers read 0 as success.
    return e.code() ? e.code() : -1;
  }
  // Keeps the loop inside the buffers whatever the device reports: with room for 10 entries a
  // count of 12 gives 10 and a count of -1 gives 0.
  const int n = std::max(0, std::min(int(*count), entries));
  for (int i = 0; i < n; ++i) {
    buffers[size_t(i)].back() = '\0';
    *names << QString::fromUtf8(buffers[size_t(i)].data());
  }
  return 0;
}

}  // namespace

// ------------------------------------------------------------- operations

void DeviceControlDockWidget::SaveConfigDevice(const QString& name) {
  // The caller gets no result: a refused name or a device error ends in a message box here. The
  // job runs use this to store their mem_config snapshot.
  if (!board_) return;
  if (name == QLatin1String(kDefault)) {
    prompts().critical(
        parentWidget(), panel::tr("Save config"),
        panel::tr("Default configuration cannot be overwritten! Select a different one!"));
    return;
  }
  const QByteArray bytes = deviceName(parentWidget(), name);
  if (bytes.isEmpty()) return;
  try {
    board_->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                        bytes.constData());
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "Error saving configuration to device: %1 [ERR %2]", e);
    prompts().critical(
        parentWidget(), panel::tr("Save config"),
        withError("An error occurred saving configuration on device: %1 [ERR %2]", e));
  }
}

// The quiet load: it asks nothing, pauses nothing and refreshes no widget, and it sends 0 for the
// HV reload so that the stored HV settings stay out. Bringing the panel up to date is left to the
// caller.
void DeviceControlDockWidget::LoadConfigDevice(const QString& name) {
  if (!board_) return;
  const QByteArray bytes = deviceName(parentWidget(), name);
  if (bytes.isEmpty()) return;
  try {
    board_->sendCommand(
        VARN_MCA_CMD_CONFIG_LOAD,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME) | VARN_MCA_FIELD(VARN_MCA_CONFIG_RELOAD_HV), 0,
        bytes.constData(), int32_t(0));
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "An error occurred loading configuration: %1 [ERR %2]", e);
    prompts().critical(
        parentWidget(), panel::tr("Config."),
        withError("An error occurred loading default configuration from device: %1 [ERR %2]", e));
  }
}

// True only when the board accepted the command. Boards whose configuration format is not 0, and
// the factory name, are turned down without a message box, so a caller that needs to explain a
// false has to tell those cases apart itself.
bool DeviceControlDockWidget::DeleteConfigDevice(const QString& name) {
  if (!board_ || getConfigFileFormat(board_) != 0) return false;
  if (name == QLatin1String(kDefault)) {
    logger().warning("DeleteConfigDevice: the default configuration is not deleted");
    return false;
  }
  const QByteArray bytes = deviceName(parentWidget(), name);
  if (bytes.isEmpty()) return false;
  int32_t e = 0;
  try {
    board_->sendCommand(VARN_MCA_CMD_CONFIG_DELETE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                        bytes.constData());
  } catch (const VARNMCAException& x) {
    e = x.code() ? x.code() : -1;
  }
  if (e == 0) return true;
  logger().warning("DeleteConfigDevice: delete configuration error %d", e);
  prompts().critical(
      parentWidget(), panel::tr("Delete config"),
      panel::tr("An error occurred deleting configuration on device: [ERR %1]").arg(e));
  return false;
}

// An empty list may mean no board, nothing stored or a failed read; of these, only the failure has
// been shown to the user.
QStringList DeviceControlDockWidget::GetDeviceConfigsList(int32_t* count) {
  int32_t n = 0;
  QStringList names;
  if (board_) {
    if (const int32_t e = readConfigList(board_, &n, &names)) {
      logger().warning("GetDeviceConfigsList: get configurations error %d", e);
      prompts().critical(
          parentWidget(), panel::tr("Config."),
          panel::tr("An error occurred reading configurations from device: [ERR %1]").arg(e));
      names.clear();
    }
  }
  if (count) *count = names.isEmpty() ? 0 : n;
  return names;
}

// ------------------------------------------------------------- helpers

double DeviceControlDockWidget::waveformsValue() const {
  ModelParameter* p = board_ ? board_->getParameter(PARAM_WAVEFORMS) : nullptr;
  return p ? p->currentValue().number : 0;
}

// A load puts waveform recording back to what the configuration holds; a
// board that was recording goes on recording (a NaN counts as recording).
void DeviceControlDockWidget::restoreWaveforms(double waveforms) {
  // Any nonzero reading leads to TRUE being written, not the old number, and the parameter is
  // looked up again here rather than kept from before the load.
  if (waveforms == 0) return;
  ModelParameter* p = board_ ? board_->getParameter(PARAM_WAVEFORMS) : nullptr;
  if (!p) return;
  try {
    p->setValue(TRUE);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred restoring waveforms: %s [ERR %d]", e.message().c_str(),
                   e.code());
  }
}

// Without a board or the parameter the answer is false, so the reset is let through; a NaN reading
// compares unequal to 0 and counts as acquiring.
bool DeviceControlDockWidget::boardAcquiring(const char*) {
  ModelParameter* p = board_ ? board_->getParameter(PARAM_ACQRUNNING) : nullptr;
  return p && p->currentValue().number != 0;
}

// HV settings come back with a load only when no supply is on (a stored set
// point would jump the detector's voltage) and the user may operate HV.
DeviceControlDockWidget::HvReload DeviceControlDockWidget::askHvReload(const QString& question,
                                                                       bool* reload) {
  *reload = false;
  // The first supply found on ends the check before the user is asked, with reload still false. A
  // channel without a status parameter is passed over.
  for (const auto& hv : board_->hvChannels()) {
    ModelParameter* status = hv->getParameter(PARAM_HVCH_STATUS);
    if (!status) continue;
    const double v = status->getValue().number;
    // Bit 0 of the status means on: 5 (binary 101) has it set and returns HvOn, 4 (binary 100)
    // goes on to the next channel. A reading that is not finite is skipped, as casting it to an
    // integer is undefined.
    if (std::isfinite(v) && (int64_t(std::trunc(v)) & 1)) return HvReload::HvOn;
  }
  if (!board_->hvChannels().empty() && !userSession().hasRight(UserAction::DetectorHv))
    return HvReload::NotAllowed;
  *reload = prompts().question(parentWidget(), panel::tr("Set params"), question,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  return HvReload::Asked;
}

// The load command; a board that stores no HV settings (-6 to a load that
// asks for them) gets the same load without them. Throws other failures.
int32_t DeviceControlDockWidget::sendLoad(const QByteArray& name, bool reload,
                                          bool* hvNotReloaded) {
  *hvNotReloaded = false;
  try {
    board_->sendCommand(
        VARN_MCA_CMD_CONFIG_LOAD,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME) | VARN_MCA_FIELD(VARN_MCA_CONFIG_RELOAD_HV), 0,
        name.constData(), int32_t(reload ? 1 : 0));
    return 0;
  } catch (const VARNMCAException& e) {
    // Only the refusal code falls through to the second load; rethrowing the rest keeps a real
    // failure from being followed by another load. If the second load fails too, its exception
    // leaves the method with hvNotReloaded still false. With reload false the fallback also leaves
    // it false, so no needless warning appears.
    if (e.code() != VARN_MCA_ERR_NOT_PERMITTED) throw;
  }
  board_->sendCommand(VARN_MCA_CMD_CONFIG_LOAD, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                      name.constData());
  *hvNotReloaded = reload;
  return 0;
}

// Call it after a load has succeeded. It can throw, and both slots treat that as a logged,
// incomplete refresh, not as a failed load. With listsOff the list mode is switched off, as the
// factory reset asks, and UpdateListsSaveMode() is skipped.
void DeviceControlDockWidget::refreshAfterLoad(bool listsOff) {
  {
    FlagGuard gui(updatingGUI);
    refreshPanelAfterLoad(listsOff);
  }
  UpdateTovrinReusedParams();
  FillTovrinParamsMap();
  outputPage_->UpdateSampleID();
  if (!listsOff) listsBox()->UpdateListsSaveMode();
}

// The widgets from the device as the load left it; nothing written back.
void DeviceControlDockWidget::refreshPanelAfterLoad(bool listsOff) {
  updateActiveParametrized();
  updateGUI();
  // Raised again because updateGUI() may leave the flag down, and the widget changes below must
  // not be taken for user input.
  updatingGUI = true;
  inputPage_->UpdateInputRange();
  if (listsOff && channel_) {
    // A device that refuses to leave list mode is logged, and the list box is switched off all the
    // same, so the remaining widgets are still refreshed.
    if (ModelParameter* lists = channel_->getParameter(DATA_PARAM_LIST_ENABLE)) try {
        lists->setValue(0.0);
      } catch (const VARNMCAException& e) {
        logger().error("ResetToDefault: list mode not switched off: %s [ERR %d]",
                       e.message().c_str(), e.code());
      }
    listsBox()->switchOff();
  }
  listsBox()->HandleListModeSettings();
  presets()->refreshStopPresets();
  if (listsOff && customPage_->customSettingsOn())
    ui_->lineEdit_warning->setText(panel::tr("Warning: custom settings are active "));
}

// ------------------------------------------------------------- slots

void DeviceControlDockWidget::SaveSettingsDevice() {
  if (!board_) return;
  if (getConfigFileFormat(board_) != 0) {
    try {
      board_->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, 0, 0);
    } catch (const VARNMCAException& e) {
      logWithError(kLevelError, "Error saving configuration to device: %1 [ERR %2]", e);
      prompts().critical(
          parentWidget(), panel::tr("Save config"),
          withError("An error occurred saving configuration on device: %1 [ERR %2]", e));
      return;
    }
    prompts().information(parentWidget(), panel::tr("Save Settings"),
                          panel::tr("Configuration successfully saved on device."));
    return;
  }
  save_config_device_dialog dialog(parentWidget(), board_);
  if (dialog.failedToRead()) return;
  if (prompts().exec(&dialog) == QDialog::Accepted)
    prompts().information(parentWidget(), panel::tr("Save Settings"),
                          panel::tr("Settings successfully saved on device."));
}

void DeviceControlDockWidget::DeleteSettingsDevice() {
  if (!board_) return;
  int32_t count = 0;
  QStringList names;
  // Reads the list directly instead of through GetDeviceConfigsList(), which would give an empty
  // list for a failed read as well; here a failure and a board with nothing to delete get
  // different messages.
  if (const int32_t e = readConfigList(board_, &count, &names)) {
    logger().warning("DeleteSettingsDevice: read configurations list error %d", e);
    prompts().critical(
        parentWidget(), panel::tr("Config."),
        panel::tr("An error occurred reading configurations from device: [ERR %1]").arg(e));
    return;
  }
  // Taken out before the choice, so a board holding just the factory set ends in the message below
  // instead of offering a name that DeleteConfigDevice() refuses.
  names.removeAll(QLatin1String(kDefault));
  if (names.isEmpty()) {
    prompts().critical(parentWidget(), panel::tr("Config."),
                       panel::tr("No configuration available to delete."));
    return;
  }
  bool ok = false;
  const QString choice = prompts().item(parentWidget(), panel::tr("Delete configuration"),
                                        panel::tr("Select the configuration you want to delete: "),
                                        names, 0, false, &ok);
  if (!ok || choice.isEmpty()) return;
  if (DeleteConfigDevice(choice))
    prompts().information(parentWidget(), panel::tr("Config."),
                          panel::tr("Configuration %1 deleted.").arg(choice));
}

void DeviceControlDockWidget::LoadSettingsDevice() {
  if (!board_) return;
  int32_t count = 0;
  const QStringList names = GetDeviceConfigsList(&count);
  if (names.isEmpty()) return;
  bool ok = false;
  const QString choice = prompts().item(parentWidget(), panel::tr("Load configuration"),
                                        panel::tr("Select configuration: "), names, 0, false, &ok);
  if (!ok || choice.isEmpty()) return;
  const QByteArray name = deviceName(parentWidget(), choice);
  // Both checks come before the pause, so a refusal here leaves the acquisition running.
  if (name.isEmpty() || !mayWriteDocument()) return;

  std::vector<uint8_t> paused(board_->channels().size(), 0);
  // A local copy, so that the stop and the restart address the same board even if board_ changes
  // while the panel is refreshed.
  Board* board = board_;
  // Restarts what the pause stopped; false (and told) when that failed.
  auto resume = [&]() {
    try {
      // Mode 2 restarts the channels that mode 1 marked in paused; from the pause on, each return
      // below comes after a call to resume().
      HandleBoardAcqRun(board, paused, 2);
      return true;
    } catch (const VARNMCAException& e) {
      logWithError(kLevelError, "LoadSettingsDevice: acquisition not restarted: %1 [ERR %2]", e);
      prompts().critical(parentWidget(), panel::tr("Config."),
                         withError("The acquisition could not be restarted: %1 [ERR %2]", e));
      return false;
    }
  };
  try {
    HandleBoardAcqRun(board, paused, 1);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "LoadSettingsDevice: acquisition not stopped: %1 [ERR %2]", e);
    prompts().critical(
        parentWidget(), panel::tr("Config."),
        withError("The acquisition could not be stopped; nothing was loaded: %1 [ERR %2]", e));
    // The stop may have failed halfway, with some channels already stopped, hence the restart even
    // though nothing was loaded.
    resume();
    return;
  }
  logger().info("Loading device configuration.");
  // Read before the load, which overwrites the parameter it comes from.
  const double waveforms = waveformsValue();
  bool reload = false, hvNotReloaded = false;
  HvReload hv = HvReload::Asked;
  // The HV status read and the load share one handler: if the status cannot be read, reload was
  // never decided and the load is not sent.
  try {
    hv = askHvReload(panel::tr("Do you want to load saved HV parameters?\n"), &reload);
    sendLoad(name, reload, &hvNotReloaded);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "An error occurred loading configuration: %1 [ERR %2]", e);
    prompts().critical(
        parentWidget(), panel::tr("Config."),
        withError("An error occurred loading configuration from device: %1 [ERR %2]", e));
    resume();
    return;
  }
  if (hvNotReloaded) warnHvNotReloaded(parentWidget());
  restoreWaveforms(waveforms);
  try {
    refreshAfterLoad(false);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "LoadSettingsDevice: panel not refreshed: %1 [ERR %2]", e);
  }
  pushRecord("LoadSettingsDevice");
  if (!resume()) return;
  tellLoaded(parentWidget(), hv == HvReload::HvOn, hv == HvReload::NotAllowed);
}

void DeviceControlDockWidget::ResetToDefault() {
  if (!board_) return;
  if (prompts().question(parentWidget(), panel::tr("Question"),
                         panel::tr("Reset device settings to defalut values?\n"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  if (boardAcquiring("ResetToDefault")) {
    prompts().critical(
        parentWidget(), panel::tr("Load settings"),
        panel::tr("Device is acquiring. Stop data acquisition before loading new settings.\n"));
    return;
  }
  if (!mayWriteDocument()) return;
  const QByteArray name(kDefault);
  const double waveforms = waveformsValue();
  bool reload = false, hvNotReloaded = false;
  HvReload hv = HvReload::Asked;
  try {
    // Asked before the pause and before updatingGUI goes up, so a failed status read can simply
    // return with nothing to undo.
    hv = askHvReload(panel::tr("Do you want to load default HV parameters?\n"), &reload);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "ResetToDefault: HV status not read: %1 [ERR %2]", e);
    prompts().critical(parentWidget(), panel::tr("Config."),
                       withError("An error occurred reading the HV status: %1 [ERR %2]", e));
    return;
  }
  std::vector<uint8_t> paused(board_->channels().size(), 0);
  Board* board = board_;
  // Held in an optional so that finish() can end the guard before the closing message box instead
  // of at the end of the method.
  std::optional<FlagGuard> gui(std::in_place, updatingGUI);
  // Ends each way out from here on: restarts the channels, then drops the guard even if the
  // restart failed, and returns whether the success box may be shown.
  auto finish = [&]() {
    bool resumed = true;
    try {
      HandleBoardAcqRun(board, paused, 2);
    } catch (const VARNMCAException& e) {
      logWithError(kLevelError, "ResetToDefault: acquisition not restarted: %1 [ERR %2]", e);
      prompts().critical(parentWidget(), panel::tr("Config."),
                         withError("The acquisition could not be restarted: %1 [ERR %2]", e));
      resumed = false;
    }
    gui.reset();
    return resumed;
  };
  try {
    HandleBoardAcqRun(board, paused, 1);
    sendLoad(name, reload, &hvNotReloaded);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError,
                 "ResetToDefault: An error occurred resetting to default settings: %1 [ERR %2]", e);
    prompts().critical(
        parentWidget(), panel::tr("Config."),
        withError("An error occurred loading default configuration from device: %1 [ERR %2]", e));
    finish();
    return;
  }
  if (hvNotReloaded) warnHvNotReloaded(parentWidget());
  restoreWaveforms(waveforms);
  try {
    refreshAfterLoad(true);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "ResetToDefault: panel not refreshed: %1 [ERR %2]", e);
  }
  updatingGUI = true;  // the refresh lowered it
  pushRecord("ResetToDefault");
  if (!finish()) return;
  tellLoaded(parentWidget(), hv == HvReload::HvOn, hv == HvReload::NotAllowed);
}

}  // namespace VARN
