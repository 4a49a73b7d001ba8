// Configurations kept in the board's own memory: list, save, load (with or
// without the HV settings stored with them), delete, the reset to the
// factory configuration; and carrying settings from one channel to another.
//
// Names cross the library as UTF-8 both ways. A name the device could not
// keep whole (CONFIGSAVE_FULLPATH_MAXLEN bytes with its terminator) is
// refused before anything is sent. "__default" is the factory set: it is
// loaded, never saved over nor deleted.
#include <QCoreApplication>
#include <QRadioButton>
#include <algorithm>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMetaObject>
#include <cmath>
#include <vector>

#include <optional>

#include "ActiveNodes.h"
#include "Board.h"
#include "BoardCommands.h"
#include "BoardConfigurations.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "FormTables.h"
#include "Model.h"
#include "PanelRights.h"
#include "FlagGuard.h"
#include "HVChannel.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "SaveConfigDialog.h"
#include "SettingsPage.h"
#include "Spectra.h"
#include "UserRights.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

namespace {

// Matched exactly, with case. Saving and deleting refuse this name, the delete list leaves it out,
// and ResetToDefault loads it through the same command as a named configuration.
const char kDefault[] = "__default";

// The message fills %1 and the code fills %2, so a text passed here must hold both marks in that
// order; code -6 ends a box as "[ERR -6]".
QString withError(const char* text, const VARNMCAException& e) {
  return panel::tr(text).arg(QString::fromStdString(e.message())).arg(e.code());
}

// Takes the same kind of text as withError but does not pass it through panel::tr, so the log line
// stays untranslated while the box is translated.
void logWithError(const LogLevel& level, const char* text, const VARNMCAException& e) {
  logger().log(level, QString::fromLatin1(text)
                          .arg(QString::fromStdString(e.message()))
                          .arg(e.code())
                          .toStdString());
}

// The UTF-8 bytes of a name the device can keep; empty (and told) when it
// cannot.
QByteArray deviceName(QWidget* parent, const QString& name) {
  // The limit counts UTF-8 bytes, not characters: a name of ten letters, two of them accented like
  // "é", takes 12 bytes.
  const QByteArray bytes = name.toUtf8();
  // An empty name comes back without a box, and a name that is too long comes back empty after
  // one. Callers stop on an empty result and need not tell the user again.
  if (bytes.isEmpty()) return bytes;
  // The terminator takes one byte of the limit, hence >= and not >. Were the limit 64, a name of
  // 63 bytes would pass and one of 64 would be refused.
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
  // Both flags come from one HvReload value, so at most one note is added. When the user was asked
  // about HV, neither is, whatever the answer.
  QString text = panel::tr("Settings successfully loaded.");
  if (hvOn) text += panel::tr("\n(Note: HV is on, HV settings not releoaded.)");
  if (hvNotAllowed)
    text += panel::tr(
        "\n(Note: HV settings not reloaded: HV operations are not allowed for this user.)");
  prompts().information(parent, panel::tr("Load Settings"), text);
}

// Returns a code instead of throwing, so that callers can tell a failed read from a board with no
// configurations. Names are appended only after the command has succeeded; on failure the list is
// left as it came.
int32_t readConfigList(Board* board, int32_t* count, QStringList* names) {
  *count = 0;
  const int entries = CONFIGSAVE_LIST_MAXLEN > 0 ? CONFIGSAVE_LIST_MAXLEN : 0;
  const size_t room = size_t(CONFIGSAVE_FULLPATH_MAXLEN > 0 ? CONFIGSAVE_FULLPATH_MAXLEN : 0) + 1;
  // One zeroed buffer for each possible entry, each a byte longer than the longest name. The
  // buffers are not resized after this, so the pointers collected from them stay valid through the
  // command.
  std::vector<std::vector<char>> buffers(size_t(entries), std::vector<char>(room, '\0'));
  std::vector<char*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  try {
    board->sendCommand(
        VARN_MCA_CMD_CONFIG_LIST, 0,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_COUNT) | VARN_MCA_FIELD(VARN_MCA_CONFIG_NAMES), count,
        pointers.data());
  } catch (const VARNMCAException& e) {
    // An exception that carries code 0 becomes -1, since callers take 0 as success.
    return e.code() ? e.code() : -1;
  }
  // The reported count is not used as a loop bound as it stands: with room for 10 entries, a
  // report of 12 reads 10 names and a report of -1 reads none.
  const int n = std::max(0, std::min(int(*count), entries));
  for (int i = 0; i < n; ++i) {
    // Ends the text in the spare last byte, so that the conversion stops inside the buffer even
    // when the name fills all the bytes before it.
    buffers[size_t(i)].back() = '\0';
    *names << QString::fromUtf8(buffers[size_t(i)].data());
  }
  return 0;
}

QString errorText(const VARNMCAException& e) {
  return QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code());
}

// The state of a channel, not a setting: never carried over.
bool isRunState(const std::string& codename) {
  return codename == PARAM_CH_ACQ_RUN || codename == MODEL_PARAM_CH_CONNECTED;
}

// The node's parameters in their device order, so that a copy writes them
// the same way every time.
std::vector<ModelParameter*> inOrder(const ParametrizedBase* node) {
  // The pointers are borrowed from the node, which must outlive the list.
  std::vector<ModelParameter*> out;
  for (const auto& entry : node->parameters()) out.push_back(entry.second.get());
  // The codename breaks ties between equal indexes. std::sort does not keep the order of equal
  // elements, so without it two parameters with the same index could be written in either order.
  std::sort(out.begin(), out.end(), [](const ModelParameter* a, const ModelParameter* b) {
    return a->getIndex() != b->getIndex() ? a->getIndex() < b->getIndex()
                                          : a->getCodename() < b->getCodename();
  });
  return out;
}

// The selector lists the other connected channels by name.
Channel* connectedChannelNamed(const QString& name) {
  // Channels are searched board by board and the first connected match wins. A channel that has
  // disconnected since the selector was filled gives null, which CopySettings reports.
  const std::string wanted = name.toStdString();
  for (Board* b : Model::instance().boards())
    for (const auto& c : b->channels())
      if (c->isConnected() && c->getName() == wanted) return c.get();
  return nullptr;
}

}  // namespace

// Parented to the panel, so Qt's ownership ties the lifetime of this object to the panel it refers
// to.
BoardConfigurations::BoardConfigurations(DeviceControlDockWidget& panel)
    : QObject(&panel), panel_(panel), at_(panel.nodes()) {}

// ------------------------------------------------------------- operations

void BoardConfigurations::SaveConfigDevice(const QString& name) {
  if (!at_.board) return;
  // Checked before the name is converted or sent, so the factory set is refused without any
  // traffic to the board.
  if (name == QLatin1String(kDefault)) {
    prompts().critical(
        panel_.parentWidget(), panel::tr("Save config"),
        panel::tr("Default configuration cannot be overwritten! Select a different one!"));
    return;
  }
  const QByteArray bytes = deviceName(panel_.parentWidget(), name);
  if (bytes.isEmpty()) return;
  try {
    at_.board->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                           bytes.constData());
  } catch (const VARNMCAException& e) {
    // A failure ends here, logged and told; nothing is thrown or returned to the caller.
    logWithError(kLevelError, "Error saving configuration to device: %1 [ERR %2]", e);
    prompts().critical(
        panel_.parentWidget(), panel::tr("Save config"),
        withError("An error occurred saving configuration on device: %1 [ERR %2]", e));
  }
}

// The bare load command, with the HV reload field sent as 0. It does not pause the runs, restore
// waveform recording or refresh the panel; LoadSettingsDevice does these around its own load.
void BoardConfigurations::LoadConfigDevice(const QString& name) {
  if (!at_.board) return;
  const QByteArray bytes = deviceName(panel_.parentWidget(), name);
  if (bytes.isEmpty()) return;
  try {
    at_.board->sendCommand(
        VARN_MCA_CMD_CONFIG_LOAD,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME) | VARN_MCA_FIELD(VARN_MCA_CONFIG_RELOAD_HV), 0,
        bytes.constData(), int32_t(0));
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "An error occurred loading configuration: %1 [ERR %2]", e);
    prompts().critical(
        panel_.parentWidget(), panel::tr("Config."),
        withError("An error occurred loading default configuration from device: %1 [ERR %2]", e));
  }
}

// True only when the device took the command. Without a board, with a non-zero configuration
// format or for the default name it returns false without a box; a name that is too long and a
// device error are told.
bool BoardConfigurations::DeleteConfigDevice(const QString& name) {
  if (!at_.board || getConfigFileFormat(at_.board) != 0) return false;
  if (name == QLatin1String(kDefault)) {
    logger().warning("DeleteConfigDevice: the default configuration is not deleted");
    return false;
  }
  const QByteArray bytes = deviceName(panel_.parentWidget(), name);
  if (bytes.isEmpty()) return false;
  int32_t e = 0;
  try {
    at_.board->sendCommand(VARN_MCA_CMD_CONFIG_DELETE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                           bytes.constData());
  } catch (const VARNMCAException& x) {
    // As in readConfigList, a code of 0 is turned into -1, so that e == 0 below means that nothing
    // was thrown.
    e = x.code() ? x.code() : -1;
  }
  if (e == 0) return true;
  logger().warning("DeleteConfigDevice: delete configuration error %d", e);
  prompts().critical(
      panel_.parentWidget(), panel::tr("Delete config"),
      panel::tr("An error occurred deleting configuration on device: [ERR %1]").arg(e));
  return false;
}

// An empty list can mean no board, a failed read or no configurations. The failed read has been
// told in a box by then, so a caller can simply stop on an empty list.
QStringList BoardConfigurations::GetDeviceConfigsList(int32_t* count) {
  int32_t n = 0;
  QStringList names;
  if (at_.board) {
    if (const int32_t e = readConfigList(at_.board, &n, &names)) {
      logger().warning("GetDeviceConfigsList: get configurations error %d", e);
      prompts().critical(
          panel_.parentWidget(), panel::tr("Config."),
          panel::tr("An error occurred reading configurations from device: [ERR %1]").arg(e));
      names.clear();
    }
  }
  // The count pointer may be null. An empty list reports 0 whatever the device had counted.
  if (count) *count = names.isEmpty() ? 0 : n;
  return names;
}

// ------------------------------------------------------------- helpers

double BoardConfigurations::waveformsValue() const {
  // Uses the last value held and asks the device nothing. Without a board or the parameter the
  // result is 0, which makes restoreWaveforms do nothing.
  ModelParameter* p = at_.board ? at_.board->getParameter(PARAM_WAVEFORMS) : nullptr;
  return p ? p->currentValue().number : 0;
}

// A load puts waveform recording back to what the configuration holds; a
// board that was recording goes on recording (a NaN counts as recording).
void BoardConfigurations::restoreWaveforms(double waveforms) {
  // The value has to be taken before the load, since afterwards the parameter may hold what the
  // configuration stored. NaN compares unequal to 0 and so goes on to the write.
  if (waveforms == 0) return;
  ModelParameter* p = at_.board ? at_.board->getParameter(PARAM_WAVEFORMS) : nullptr;
  if (!p) return;
  try {
    p->setValue(TRUE);
  } catch (const VARNMCAException& e) {
    // A failure is logged and not thrown: the configuration itself is already loaded, and the
    // caller goes on to refresh the panel and restart the runs.
    logger().error("An error occurred restoring waveforms: %s [ERR %d]", e.message().c_str(),
                   e.code());
  }
}

// Judges by the last value held. A missing parameter counts as not acquiring, a NaN as acquiring.
// The caller's name passed in is not used.
bool BoardConfigurations::boardAcquiring(const char*) {
  ModelParameter* p = at_.board ? at_.board->getParameter(PARAM_ACQRUNNING) : nullptr;
  return p && p->currentValue().number != 0;
}

// HV settings come back with a load only when no supply is on (a stored set
// point would jump the detector's voltage) and the user may operate HV.
BoardConfigurations::HvReload BoardConfigurations::askHvReload(const QString& question,
                                                               bool* reload) {
  *reload = false;
  // One supply that is on decides for the whole board. getValue can throw, so callers run this
  // inside a try block.
  for (const auto& hv : at_.board->hvChannels()) {
    ModelParameter* status = hv->getParameter(PARAM_HVCH_STATUS);
    if (!status) continue;
    const double v = status->getValue().number;
    // Bit 0 of the status word means on: a status of 5 (binary 101) ends the search, a status of 4
    // (binary 100) does not. The finite check comes first because converting NaN or infinity to an
    // integer is undefined.
    if (std::isfinite(v) && (int64_t(std::trunc(v)) & 1)) return HvReload::HvOn;
  }
  // The right matters only where there are HV channels. On a board without any, the question is
  // still asked, and sendLoad deals with a board that refuses the HV field.
  if (!at_.board->hvChannels().empty() && !userSession().hasRight(UserAction::DetectorHv))
    return HvReload::NotAllowed;
  *reload = prompts().question(panel_.parentWidget(), panel::tr("Set params"), question,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  return HvReload::Asked;
}

// The load command; a board that stores no HV settings (-6 to a load that
// asks for them) gets the same load without them. Throws other failures.
int32_t BoardConfigurations::sendLoad(const QByteArray& name, bool reload, bool* hvNotReloaded) {
  *hvNotReloaded = false;
  // The first attempt names the HV field in both cases, as 1 or 0, so a board that does not know
  // the field can refuse it even when no HV reload was wanted.
  try {
    at_.board->sendCommand(
        VARN_MCA_CMD_CONFIG_LOAD,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME) | VARN_MCA_FIELD(VARN_MCA_CONFIG_RELOAD_HV), 0,
        name.constData(), int32_t(reload ? 1 : 0));
    return 0;
  } catch (const VARNMCAException& e) {
    // Only this code leads to a second attempt; the bare throw passes any other exception on
    // unchanged.
    if (e.code() != VARN_MCA_ERR_NOT_PERMITTED) throw;
  }
  // Leaves the HV field out of the mask altogether instead of sending it as 0. A failure here
  // reaches the caller. The flag set below follows the user's wish, so someone who declined the HV
  // reload gets no warning about it.
  at_.board->sendCommand(VARN_MCA_CMD_CONFIG_LOAD, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                         name.constData());
  *hvNotReloaded = reload;
  return 0;
}

// The widgets from the device as the load left it, nothing written back;
// then the record from it.
void BoardConfigurations::refreshAfterLoad(SettingsReplaced how) {
  {
    // Held while the widgets are filled, so that their change handlers do not take the new values
    // for user input. The inner block releases it before the record is built.
    FlagGuard gui(panel_.updatingGUI);
    panel_.updateActiveParametrized();
    panel_.updateGUI();
    // updateGUI lowers the flag, so it is raised again for the pages' own refresh.
    panel_.updatingGUI = true;
    for (SettingsPage* page : panel_.pages()) page->settingsReplaced(how);
  }
  // The record is filled only after the widgets show the loaded settings, and the pages' second
  // step runs after that, with both in place.
  panel_.binding().UpdateTovrinReusedParams();
  panel_.binding().FillTovrinParamsMap();
  for (SettingsPage* page : panel_.pages()) page->afterSettingsReplaced(how);
}

// ------------------------------------------------------------- slots

void BoardConfigurations::SaveSettingsDevice() {
  if (!at_.board) return;
  // A board with a non-zero format has a single unnamed save, sent without the name field. Only
  // format 0 goes on to the dialog that asks for a name.
  if (getConfigFileFormat(at_.board) != 0) {
    try {
      at_.board->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, 0, 0);
    } catch (const VARNMCAException& e) {
      logWithError(kLevelError, "Error saving configuration to device: %1 [ERR %2]", e);
      prompts().critical(
          panel_.parentWidget(), panel::tr("Save config"),
          withError("An error occurred saving configuration on device: %1 [ERR %2]", e));
      return;
    }
    prompts().information(panel_.parentWidget(), panel::tr("Save Settings"),
                          panel::tr("Configuration successfully saved on device."));
    return;
  }
  save_config_device_dialog dialog(panel_.parentWidget(), at_.board);
  // The dialog is not shown when it could not read from the board, and no success box follows.
  if (dialog.failedToRead()) return;
  if (prompts().exec(&dialog) == QDialog::Accepted)
    prompts().information(panel_.parentWidget(), panel::tr("Save Settings"),
                          panel::tr("Settings successfully saved on device."));
}

void BoardConfigurations::DeleteSettingsDevice() {
  if (!at_.board) return;
  int32_t count = 0;
  QStringList names;
  // Reads the list directly and not through GetDeviceConfigsList, so that a failed read and a
  // board with nothing to delete get different boxes.
  if (const int32_t e = readConfigList(at_.board, &count, &names)) {
    logger().warning("DeleteSettingsDevice: read configurations list error %d", e);
    prompts().critical(
        panel_.parentWidget(), panel::tr("Config."),
        panel::tr("An error occurred reading configurations from device: [ERR %1]").arg(e));
    return;
  }
  // Taken out before the emptiness check, so a board that holds only the factory set counts as
  // having nothing to delete.
  names.removeAll(QLatin1String(kDefault));
  if (names.isEmpty()) {
    prompts().critical(panel_.parentWidget(), panel::tr("Config."),
                       panel::tr("No configuration available to delete."));
    return;
  }
  bool ok = false;
  const QString choice = prompts().item(panel_.parentWidget(), panel::tr("Delete configuration"),
                                        panel::tr("Select the configuration you want to delete: "),
                                        names, 0, false, &ok);
  if (!ok || choice.isEmpty()) return;
  // DeleteConfigDevice tells its own device errors, so only success is told here.
  if (DeleteConfigDevice(choice))
    prompts().information(panel_.parentWidget(), panel::tr("Config."),
                          panel::tr("Configuration %1 deleted.").arg(choice));
}

void BoardConfigurations::LoadSettingsDevice() {
  if (!at_.board) return;
  int32_t count = 0;
  const QStringList names = GetDeviceConfigsList(&count);
  if (names.isEmpty()) return;
  bool ok = false;
  const QString choice = prompts().item(panel_.parentWidget(), panel::tr("Load configuration"),
                                        panel::tr("Select configuration: "), names, 0, false, &ok);
  if (!ok || choice.isEmpty()) return;
  const QByteArray name = deviceName(panel_.parentWidget(), choice);
  // Asked before anything is stopped: a refusal here leaves the runs and the board as they were.
  if (name.isEmpty() || !panel_.binding().mayWriteDocument()) return;

  // One flag per channel, set by the pause for each run it stopped. The restart reads them, so a
  // channel that was idle before stays idle.
  std::vector<uint8_t> paused(at_.board->channels().size(), 0);
  // Kept so that the restart reaches the board that was paused, even if the refresh in between
  // rebinds the active nodes.
  Board* board = at_.board;
  // Restarts what the pause stopped; false (and told) when that failed.
  auto resume = [&]() {
    try {
      HandleBoardAcqRun(board, paused, 2);
      return true;
    } catch (const VARNMCAException& e) {
      logWithError(kLevelError, "LoadSettingsDevice: acquisition not restarted: %1 [ERR %2]", e);
      prompts().critical(panel_.parentWidget(), panel::tr("Config."),
                         withError("The acquisition could not be restarted: %1 [ERR %2]", e));
      return false;
    }
  };
  try {
    HandleBoardAcqRun(board, paused, 1);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "LoadSettingsDevice: acquisition not stopped: %1 [ERR %2]", e);
    prompts().critical(
        panel_.parentWidget(), panel::tr("Config."),
        withError("The acquisition could not be stopped; nothing was loaded: %1 [ERR %2]", e));
    // The pause may have succeeded in part. If channel 0 fails to stop and channel 1 stops, the
    // flags are 0 and 1, and this restarts channel 1 alone.
    resume();
    return;
  }
  logger().info("Loading device configuration.");
  const double waveforms = waveformsValue();
  bool reload = false, hvNotReloaded = false;
  HvReload hv = HvReload::Asked;
  try {
    // Reading the HV status can throw, so it shares the try block with the load. The board is
    // already paused while the question is open, and both failures must go through resume.
    hv = askHvReload(panel::tr("Do you want to load saved HV parameters?\n"), &reload);
    sendLoad(name, reload, &hvNotReloaded);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "An error occurred loading configuration: %1 [ERR %2]", e);
    prompts().critical(
        panel_.parentWidget(), panel::tr("Config."),
        withError("An error occurred loading configuration from device: %1 [ERR %2]", e));
    resume();
    return;
  }
  if (hvNotReloaded) warnHvNotReloaded(panel_.parentWidget());
  // Done before the refresh, so that the widgets and the record take up the restored recording
  // state and not the one from the configuration.
  restoreWaveforms(waveforms);
  try {
    refreshAfterLoad(SettingsReplaced::ConfigurationLoaded);
  } catch (const VARNMCAException& e) {
    // A failed refresh is only logged. The board already has the new settings, so the record is
    // still pushed and the paused runs are still restarted.
    logWithError(kLevelError, "LoadSettingsDevice: panel not refreshed: %1 [ERR %2]", e);
  }
  panel_.binding().pushRecord("LoadSettingsDevice");
  // The record goes out while the runs are still stopped. A failed restart has been told by
  // resume, and the success box is then left out.
  if (!resume()) return;
  tellLoaded(panel_.parentWidget(), hv == HvReload::HvOn, hv == HvReload::NotAllowed);
}

void BoardConfigurations::ResetToDefault() {
  if (!at_.board) return;
  // No is the preselected button, so a stray Enter does not reset the board.
  if (prompts().question(panel_.parentWidget(), panel::tr("Question"),
                         panel::tr("Reset device settings to defalut values?\n"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // Here a running board is refused and not paused for the user, as LoadSettingsDevice would do.
  // The pause further down still stops any channel found running at that moment.
  if (boardAcquiring("ResetToDefault")) {
    prompts().critical(
        panel_.parentWidget(), panel::tr("Load settings"),
        panel::tr("Device is acquiring. Stop data acquisition before loading new settings.\n"));
    return;
  }
  if (!panel_.binding().mayWriteDocument()) return;
  const QByteArray name(kDefault);
  const double waveforms = waveformsValue();
  bool reload = false, hvNotReloaded = false;
  HvReload hv = HvReload::Asked;
  try {
    // Asked before the pause, unlike in LoadSettingsDevice, so a failed status read can return at
    // once with nothing to restart.
    hv = askHvReload(panel::tr("Do you want to load default HV parameters?\n"), &reload);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "ResetToDefault: HV status not read: %1 [ERR %2]", e);
    prompts().critical(panel_.parentWidget(), panel::tr("Config."),
                       withError("An error occurred reading the HV status: %1 [ERR %2]", e));
    return;
  }
  std::vector<uint8_t> paused(at_.board->channels().size(), 0);
  Board* board = at_.board;
  // Optional so that finish can release the guard before the end of the function; the success box
  // then opens with the flag no longer held. in_place builds the guard inside the optional,
  // without a copy or move.
  std::optional<FlagGuard> gui(std::in_place, panel_.updatingGUI);
  // Every exit after this point goes through here. The guard is released even when the restart
  // fails, and the result tells whether the success box may follow.
  auto finish = [&]() {
    bool resumed = true;
    try {
      HandleBoardAcqRun(board, paused, 2);
    } catch (const VARNMCAException& e) {
      logWithError(kLevelError, "ResetToDefault: acquisition not restarted: %1 [ERR %2]", e);
      prompts().critical(panel_.parentWidget(), panel::tr("Config."),
                         withError("The acquisition could not be restarted: %1 [ERR %2]", e));
      resumed = false;
    }
    gui.reset();
    return resumed;
  };
  try {
    // Stop and load share one handler: whichever throws, finish restarts the channels that were
    // flagged as stopped.
    HandleBoardAcqRun(board, paused, 1);
    sendLoad(name, reload, &hvNotReloaded);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError,
                 "ResetToDefault: An error occurred resetting to default settings: %1 [ERR %2]", e);
    prompts().critical(
        panel_.parentWidget(), panel::tr("Config."),
        withError("An error occurred loading default configuration from device: %1 [ERR %2]", e));
    finish();
    return;
  }
  if (hvNotReloaded) warnHvNotReloaded(panel_.parentWidget());
  restoreWaveforms(waveforms);
  try {
    refreshAfterLoad(SettingsReplaced::DefaultsLoaded);
  } catch (const VARNMCAException& e) {
    logWithError(kLevelError, "ResetToDefault: panel not refreshed: %1 [ERR %2]", e);
  }
  panel_.updatingGUI = true;  // the refresh lowered it
  panel_.binding().pushRecord("ResetToDefault");
  if (!finish()) return;
  tellLoaded(panel_.parentWidget(), hv == HvReload::HvOn, hv == HvReload::NotAllowed);
}

// ------------------------------------------------------------- copies

int BoardConfigurations::SetParams(ParametrizedBase* a, ParametrizedBase* b, QString* firstError) {
  // The first node is the source, the second the target. A missing node is no failure, so a
  // channel pair without an ROI or MCS spectrum simply has that part passed over.
  if (!a || !b) return 0;
  int failures = 0;
  for (ModelParameter* p : inOrder(a)) {
    ModelParameter* t = b->getParameter(p->getCodename());
    // The target decides what can be taken. Parameters it lacks, cannot write or may not receive
    // under the user's rights are skipped and do not count as failures.
    if (!t || t->getKind() == TEXT || t->getKind() == UNSET || !t->isWriteable() ||
        isRunState(t->getCodename()) || !panel_.rights().mayCopyParameter(t))
      continue;
    try {
      // Reads the source afresh, inside the try block, so a failed read counts as a failure like a
      // failed write and the loop goes on with the next parameter.
      const ParameterValue v = p->getValue();
      if (t->getKind() == RANGE) {
        t->setValue(v.number);
      } else {
        // A list value goes to a device parameter by its codename. A model or data parameter takes
        // the number, unless its values are text only.
        const bool data = t->getType() == kTypeDataParameter || t->getType() == kTypeModelParameter;
        if (!data || t->getValueTypeMask() == kValueText)
          t->setValue(v.codename);
        else
          t->setValue(v.number);
      }
    } catch (const VARNMCAException& e) {
      logger().error("SetParams: An error occurred setting parameter %s. %s [ERR %d]",
                     t->getCodename().c_str(), e.message().c_str(), e.code());
      // Only the first error text is kept for the box; the later ones are found in the log. The
      // pointer may be null.
      if (firstError && firstError->isEmpty()) *firstError = errorText(e);
      ++failures;
    }
  }
  return failures;
}

void BoardConfigurations::CopySettings() {
  if (!at_.channel || !at_.board) return;
  // Looked up again at the click, since the selector holds only names and the channel may have
  // gone since it was filled.
  Channel* other = connectedChannelNamed(panel_.form()->comboBox_ch->currentText());
  if (!other || other == at_.channel) {
    prompts().critical(panel_.parentWidget(), panel::tr("Channel settings"),
                       panel::tr("The selected channel is not connected: nothing was copied."));
    return;
  }
  const bool from = panel_.form()->radioButton_from->isChecked();
  if (!panel_.form()->radioButton_to->isChecked() && !from) return;
  // Only a copy onto the active channel changes what the panel and its document show, so the check
  // here and the refresh below are limited to that direction.
  if (from && !panel_.binding().mayWriteDocument()) return;

  FlagGuard params(panel_.updatingParameters), gui(panel_.updatingGUI);
  const double waveforms = waveformsValue();
  // Both boards stop while their channels change, the active one and the
  // other channel's when that is another board.
  std::vector<Board*> boards{at_.board};
  // A board shared by both channels is entered once, so it is paused and restarted once.
  if (other->getBoard() != at_.board) boards.push_back(other->getBoard());
  // One set of flags per board, empty at first; HandleBoardAcqRun sizes it to the board's
  // channels. A board the pause never reached gets only zeros, and the restart leaves it alone.
  std::vector<std::vector<uint8_t>> paused(boards.size());
  QString firstError;
  int failures = 0;
  auto note = [&](const VARNMCAException& e) {
    if (firstError.isEmpty()) firstError = errorText(e);
    ++failures;
  };
  try {
    for (size_t i = 0; i < boards.size(); ++i) HandleBoardAcqRun(boards[i], paused[i], 1);
  } catch (const VARNMCAException& e) {
    logger().error("CopySettings: acquisition not stopped: %s [ERR %d]", e.message().c_str(),
                   e.code());
    note(e);
  }
  // If any stop failed, nothing is copied, but the restart loop below still runs for the channels
  // that did stop.
  if (failures == 0) {
    Spectrum* otherSpectrum = other->spectrum();
    // The first of each pair belongs to the other channel, the second to the active one. A missing
    // spectrum gives a null node, which SetParams passes over.
    ParametrizedBase* pairs[4][2] = {{other, at_.channel},
                                     {otherSpectrum, at_.spectrum},
                                     {otherSpectrum ? otherSpectrum->roi(0) : nullptr, at_.roi},
                                     {other->mcsSpectrum(), at_.mcs}};
    for (auto& pair : pairs) {
      ParametrizedBase* source = from ? pair[0] : pair[1];
      ParametrizedBase* target = from ? pair[1] : pair[0];
      // Failures add up over the four nodes: 2 on the channel, 0 on the spectrum, 1 on the ROI and
      // 0 on the MCS make 3, while the text stays that of the first.
      failures += SetParams(source, target, &firstError);
    }
    if (from) {
      restoreWaveforms(waveforms);
      try {
        panel_.updateGUI();
        // Raised again because updateGUI lowers it, as in refreshAfterLoad.
        panel_.updatingGUI = true;
        for (SettingsPage* page : panel_.pages()) page->settingsReplaced(SettingsReplaced::Copied);
        panel_.binding().UpdateTovrinReusedParams();
        panel_.binding().FillTovrinParamsMap();
      } catch (const VARNMCAException& e) {
        logger().error("CopySettings: panel not refreshed: %s [ERR %d]", e.message().c_str(),
                       e.code());
      }
      panel_.binding().pushRecord("CopySettings");
    }
  }
  // Each board has its own try block, so a failed restart on one does not keep the other from
  // being restarted.
  for (size_t i = 0; i < boards.size(); ++i) try {
      HandleBoardAcqRun(boards[i], paused[i], 2);
    } catch (const VARNMCAException& e) {
      logger().error("CopySettings: acquisition not restarted: %s [ERR %d]", e.message().c_str(),
                     e.code());
      note(e);
    }
  if (failures)
    prompts().critical(
        panel_.parentWidget(), panel::tr("Config."),
        panel::tr("An error occurred copying configuration: %1\n(%2 settings not copied, "
                  "see log for details.)")
            .arg(firstError)
            .arg(failures));
  else
    prompts().information(panel_.parentWidget(), panel::tr("Channel settings"),
                          panel::tr("Settings successfully copied\n"));
}

void BoardConfigurations::ConfigureSampleChanger(Channel* c, int32_t advancePolarity,
                                                 int32_t readyPolarity) {
  if (!c) return;
  // Follows the parameter being written, so that the log names the one that failed. If the advance
  // polarity throws, the ready polarity is not written; a parameter the channel lacks is skipped.
  const char* code = PARAM_CH_SAMPLE_ADV_POLARITY;
  try {
    if (ModelParameter* p = c->getParameter(code)) p->setValue(double(advancePolarity));
    code = PARAM_CH_SAMPLE_READY_POLARITY;
    if (ModelParameter* p = c->getParameter(code)) p->setValue(double(readyPolarity));
  } catch (const VARNMCAException& e) {
    logger().error("ConfigureSampleChanger: An error occurred setting parameter: %s %s [ERR %d]",
                   code, e.message().c_str(), e.code());
    prompts().critical(
        panel_.parentWidget(), panel::tr("SC"),
        panel::tr("An error occurred configuring sample changer (see log for details.)"));
  }
}

}  // namespace VARN
