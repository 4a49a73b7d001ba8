/*
 * Builds a channel as a node under its board and drives its acquisition and autosets through the
 * library. The constructor fills in the program's own settings first and then creates the energy
 * and MCS spectra from the library's child handles, throwing when either handle is missing.
 * Autosets go out as commands carrying a bit mask, while their running state is not stored here
 * but read back from parameters of the board, so the start and stop methods look there first or
 * address all three at once. What a channel supports is judged by which parameters or data fields
 * the library offers for it.
 */
#include "Channel.h"

#include "Board.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Numbers.h"
#include "Parameters.h"
#include "Spectra.h"

namespace VARN {

namespace {

// The numbers must stay 0 and 1: the controllers' check boxes, push buttons and group boxes refuse
// a list with other numbers.
ValueEntries falseTrue() {
  return makeEntries({{0, MODEL_VALUE_FALSE, "False"}, {1, MODEL_VALUE_TRUE, "True"}});
}

ValueEntries autoManual() {
  return makeEntries({{0, MODEL_VALUE_AUTO, "Auto"}, {1, MODEL_VALUE_MANUAL, "Manual"}});
}

// Ties an autoset kind to the board parameter that tells whether it runs and to its bit in the
// start and stop commands.
struct AutosetRow {
  int32_t kind;
  const char* running;
  uint64_t bit;
};

// Row order matters: startAutoset() and stopAutoset() pick the row as kind - 1, so kind 2 must
// stay in row 1. The bits 1, 2 and 4 add up to the 7 that the "All" methods send.
const AutosetRow kAutosets[3] = {{kAutosetDCOffset, PARAM_AUTOSET_DCO_RUNNING, 1},
                                 {kAutosetThreshold, PARAM_AUTOSET_THR_RUNNING, 2},
                                 {kAutosetPoleZero, PARAM_AUTOSET_TAU_RUNNING, 4}};

}  // namespace

// The settings are created here and not by the base class, because a virtual call made during base
// construction would not reach Channel's override. If a spectrum handle is missing the exception
// leaves a half-built object: the destructor does not run, but the members already made are
// released.
Channel::Channel(VARN_MCA_HANDLE handle, Board* board, int32_t index)
    : ParametrizedBase(handle, board, index, kTypeChannel) {
  createModelParameters();
  setName("CHANNEL " + std::to_string(index) + "  (SN " +
          std::to_string(board ? board->info().serial : 0) + ")");
  const VARN_MCA_HANDLE s = VARN_MCA_GetChildHandle(handle, VARN_MCA_KIND_SPECTRUM, 0);
  if (!s)
    throw VARNMCAException::formatted(-1, "Cannot get spectrum %d handler of channel %d.", 0,
                                      index);
  spectrum_ = std::make_unique<Spectrum>(s, this, 0);
  const VARN_MCA_HANDLE m = VARN_MCA_GetChildHandle(handle, VARN_MCA_KIND_MCS, 0);
  if (!m)
    throw VARNMCAException::formatted(-1, "Cannot get MCS spectrum %d handler of channel %d.", 0,
                                      index);
  mcs_ = std::make_unique<MCS_Spectrum>(m, this, 0);
  // The first parameter wins when the library has both; with neither, the kind keeps its initial
  // -1.
  if (VARN_MCA_GetChildHandleByName(handle, VARN_MCA_KIND_PARAMETER, PARAM_CH_STOP_MODE_REALTIME))
    realTimeStopKind_ = 0;
  else if (VARN_MCA_GetChildHandleByName(handle, VARN_MCA_KIND_PARAMETER,
                                         PARAM_CH_MEASUREMENT_TIME_SLOW))
    realTimeStopKind_ = 1;
}

// The spectra were given this channel as their parent, so they go while it still exists, in the
// reverse order of their creation.
Channel::~Channel() {
  mcs_.reset();
  spectrum_.reset();
}

Board* Channel::getBoard() const { return board(); }

// Runs before the constructor creates the spectra, so spectrum_ and mcs_ are still null here and
// realTimeStopKind_ is still -1. The handle and the board are already set by the base class and
// may be used.
void Channel::createModelParameters() {
  const Unit& none = units::adimensional();
  auto list = [&](const char* code, const char* name, ValueEntries entries) {
    add(std::make_unique<ModelParameter>(this, nextIndex(), code, none, std::move(entries), name));
  };
  auto range = [&](const char* code, const char* name, double mn, double mx, double inc,
                   const Unit& unit) {
    add(std::make_unique<ModelParameter>(this, nextIndex(), code, unit, mn, mx, inc, name));
  };
  auto text = [&](const char* code, const char* name) {
    add(std::make_unique<ModelParameter>(ModelParameter::TextTag{}, this, nextIndex(), code, name,
                                         kTypeModelParameter));
  };
  constexpr int32_t kLists = VARN_MCA_DATA_LISTS;
  list(MODEL_PARAM_CH_DCO_AUTO, "Fine DCO Auto", autoManual());
  list(MODEL_PARAM_CH_THR_AUTO, "Threshold Auto", autoManual());
  list(MODEL_PARAM_CH_POLEZERO_AUTO, "Polezero Auto", autoManual());
  list(MODEL_PARAM_CH_PREAMP_TYPE, "Input Type",
       makeEntries({{0, MODEL_VALUE_RESISTIVE_FEEDBACK, "Resistive feedback preamplifier"},
                    {1, MODEL_VALUE_TRANSISTOR_RESET, "Transistor reset preamplifier"},
                    {2, MODEL_VALUE_PMT_ANODE, "PMT anode"},
                    {3, MODEL_VALUE_OTHER, "Other"}}));
  list(MODEL_PARAM_CH_CONNECTED, "Connected", falseTrue());
  list(MODEL_PARAM_CH_PRETRG_CUSTOM, "Pre Trigger custom",
       makeEntries({{0, MODEL_VALUE_PRETRG_SHORT, "Short"},
                    {1, MODEL_VALUE_PRETRG_MEDIUM, "Medium"},
                    {2, MODEL_VALUE_PRETRG_LONG, "Long"}}));
  list(MODEL_PARAM_CH_BASELINE_CUSTOM, "Baseline samples custom",
       makeEntries({{0, MODEL_VALUE_BL_SHORT, "Low"},
                    {1, MODEL_VALUE_BL_MEDIUM, "Medium"},
                    {2, MODEL_VALUE_BL_LONG, "High"}}));
  // The numbers of the later start modes depend on the board. With the external clock parameter
  // SYNC takes 2, on-level 3 and as-trigger 4; without it, or without a board, on-level is 2 and
  // as-trigger 3. Code that needs a certain mode should therefore compare codenames, not numbers.
  ValueEntries starts = makeEntries({{0, MODEL_VALUE_SW_INDEPENDENT, "Software-single"},
                                     {1, MODEL_VALUE_SW_SYNCHRO, "Software-synchronized"}});
  Board* b = board();
  double n = 2;
  if (b && b->info().extClockParameter)
    starts.push_back(std::make_unique<ParameterValue>(n++, MODEL_VALUE_SYNC, "SYNC"));
  starts.push_back(
      std::make_unique<ParameterValue>(n++, MODEL_VALUE_EXT_ONLEVEL, "Ext signal on level"));
  starts.push_back(
      std::make_unique<ParameterValue>(n++, MODEL_VALUE_EXT_ASTRIGGER, "Ext signal as trigger"));
  list(MODEL_PARAM_CH_STARTMODE, "Start mode", std::move(starts));
  list(MODEL_PARAM_CH_ACQUISITION_STARTED, "Acquiring", falseTrue());
  list(MODEL_PARAM_CH_TRGHOFF_ENABLE, "Trg Holdoff enable", falseTrue());
  add(DataParameter::textField(this, nextIndex(), DATA_PARAM_LIST_SAVE_FILENAME, kLists, 4,
                               LISTS_FULLPATH_MAXLEN, "Remote save filename", kTypeDataParameter));
  add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_LIST_ENABLE, kFieldUInt32, kLists, 1,
                               "Enabled", kTypeDataParameter));
  add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_LIST_SAVEMODE, kFieldInt32, kLists, 2,
                               "Save mode", kTypeDataParameter));
  list(MODEL_PARAM_LIST_SAVEMODE, "List savemode",
       makeEntries({{0, MODEL_VALUE_SAVEMODE_FILE_ASCII, "ASCII"},
                    {1, MODEL_VALUE_SAVEMODE_FILE_BINARY, "binary"}}));
  add(DataParameter::bounded(this, nextIndex(), DATA_PARAM_LIST_MAXNEVTS, kFieldUInt32, kLists, 32,
                             "Max events", units::unspecified(), units::unspecified(), 0,
                             uint32_t(LISTS_DATA_MAXLEN), kTypeDataParameter));
  add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_LIST_DATAMASK, kFieldUInt32, kLists, 8,
                               "Save datamask", kTypeDataParameter));
  // The three save flags share field 8 with the datamask above and differ in their bit: 2 for E, 1
  // for T and 4 for F. With E and T on and F off these bits make 3.
  add(DataParameter::flag(this, nextIndex(), DATA_PARAM_LIST_SAVE_E, kFieldUInt32, kLists, 8, 2,
                          "Save E", kTypeDataParameter, falseTrue()));
  add(DataParameter::flag(this, nextIndex(), DATA_PARAM_LIST_SAVE_T, kFieldUInt32, kLists, 8, 1,
                          "Save T", kTypeDataParameter, falseTrue()));
  add(DataParameter::flag(this, nextIndex(), DATA_PARAM_LIST_SAVE_F, kFieldUInt32, kLists, 8, 4,
                          "Save F", kTypeDataParameter, falseTrue()));
  text(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL, "Local save filename");
  // From one second to one day (86400 s), in steps of a tenth.
  range(MODEL_PARAM_LIST_AUTOSAVE_PERIOD_LOCAL, "Local autosave period", 1, 86400, 0.1,
        units::seconds());
  list(MODEL_PARAM_CH_LISTS_FILE_NAMING, "Lists files naming",
       makeEntries({{0, MODEL_VALUE_OVERWRITE, "Overwrite file"},
                    {1, MODEL_VALUE_INCREMENT, "Increment filename number"}}));
  list(MODEL_PARAM_CH_MAX_LISTS_FILE_SIZE, "Max lists file size",
       makeEntries({{0, MODEL_VALUE_UNDEFINED, "Not set"}, {1, MODEL_VALUE_FIXED, "Fixed"}}));
  range(MODEL_PARAM_CH_MAX_FILE_SIZE_MB, "Max file size MB", 0, 1000, 1, units::adimensional());
  // The two keep fields exist only where the library can read them. Their masks 1024 and 2048 add
  // up to the 3072 that the test asks for, so both parameters are added or neither.
  if (hasListKeepFlags()) {
    add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_LIST_KEEP_SAT, kFieldUInt32, kLists,
                                 1024, "Keep Sat", kTypeDataParameter));
    add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_LIST_KEEP_SKIM, kFieldUInt32, kLists,
                                 2048, "Keep Skim", kTypeDataParameter));
  }
  list(MODEL_PARAM_CH_MCA_MODE, "MCA working mode",
       makeEntries({{0, MODEL_VALUE_PHA, "Mode PHA"}, {1, MODEL_VALUE_MCS, "Mode MCS"}}));
}

// A channel that lacks the parameter counts as not connected.
bool Channel::isConnected() const {
  const ModelParameter* p = getParameter(MODEL_PARAM_CH_CONNECTED);
  return p && p->currentValue().codename == MODEL_VALUE_TRUE;
}

bool Channel::HandleAcqRunStatus(const std::string& valueCodename) {
  return switchAcquisition(
      PARAM_CH_ACQ_RUN, valueCodename,
      "Cannot get acq run parameter for channel " + std::to_string(getIndex()) + ".",
      "HandleAcqRunStatus of channel");
}

// The running flags belong to the board, so an autoset started from another channel of the same
// board counts too. The first row of the table that is running wins: with threshold and pole-zero
// both active the result is kAutosetThreshold. Without a board nothing counts as running.
int32_t Channel::getRunningAutoset() const {
  Board* b = board();
  if (!b) return kAutosetNone;
  for (const AutosetRow& r : kAutosets)
    if (ModelParameter* p = b->getParameter(r.running))
      if (p->getValue().number != 0) return r.kind;
  return kAutosetNone;
}

void Channel::startAutoset(int32_t kind) {
  // Keeps kind - 1 within the three rows; kAutosetNone would otherwise index row -1.
  if (kind < kAutosetDCOffset || kind > kAutosetPoleZero)
    throw VARNMCAException::formatted(-1, "Invalid autoset parameter %d provided.", kind);
  if (getRunningAutoset() != kAutosetNone)
    throw VARNMCAException("Cannot start autoset while another autoset is running.", std::string(),
                           -1);
  // Each bit in the mask is matched by one int32_t argument after it: threshold sends mask 2 and a
  // single 1, startAutosetAll() sends mask 7 and three of them.
  sendCommand(VARN_MCA_CMD_AUTOSET_START, kAutosets[kind - 1].bit, 0, int32_t(1));
}

// Stops just the kind that getRunningAutoset() reports, the first in table order when several run.
// Finding none is a warning and not an error, so calling it twice does not throw.
void Channel::stopAutoset() {
  const int32_t kind = getRunningAutoset();
  if (kind == kAutosetNone) {
    logger().warning("Autoset is not running, cannot stop it.");
    return;
  }
  sendCommand(VARN_MCA_CMD_AUTOSET_STOP, kAutosets[kind - 1].bit, 0, int32_t(1));
}

void Channel::startAutosetAll() {
  if (getRunningAutoset() != kAutosetNone)
    throw VARNMCAException("Cannot start autoset while another autoset is running.", std::string(),
                           -1);
  sendCommand(VARN_MCA_CMD_AUTOSET_START, 7, 0, int32_t(1), int32_t(1), int32_t(1));
}

// Sends the stop for all three bits without asking what runs, unlike stopAutoset().
void Channel::stopAutosetAll() {
  sendCommand(VARN_MCA_CMD_AUTOSET_STOP, 7, 0, int32_t(1), int32_t(1), int32_t(1));
}

// These tests look at whether the parameter exists, not at its value, so a feature that is
// switched off still counts as supported.
bool Channel::hasSampleChanger() const { return getParameter(PARAM_CH_SAMPLE_READY) != nullptr; }
bool Channel::hasCoincidence() const { return getParameter(PARAM_CH_COINCWIN_LEN) != nullptr; }
bool Channel::hasWaveforms() const { return getParameter(PARAM_CH_RECLEN) != nullptr; }
// Needs all three front panel parameters; a channel with only some of them counts as having no
// gates.
bool Channel::hasFrontPanelGates() const {
  return getParameter(PARAM_CH_FP_GATE_ENABLE) && getParameter(PARAM_CH_FP_INHIBIT_ENABLE) &&
         getParameter(PARAM_CH_FP_TRP_ENABLE);
}
bool Channel::hasBaselineCorrection() const {
  return getParameter(PARAM_CH_TRAP_BLINE_CORR) != nullptr;
}

// Reads both fields in one call, mask 3072 = 1024 + 2048, just to see whether the library accepts
// it; the values are thrown away. It needs nothing but the handle, which lets
// createModelParameters() call it during construction.
bool Channel::hasListKeepFlags() const {
  uint32_t sat = 0, skim = 0;
  return VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_LISTS, 3072, &sat, &skim) == 0;
}

// For example 1.9 gives "File binary", -0.5 gives "File ASCII" and 3 gives "Unknown".
std::string listSaveModeText(double mode) {
  switch (truncated<int32_t>(mode)) {
    case 0: return "File ASCII";
    case 1: return "File binary";
    case 2: return "Memory";
  }
  return "Unknown";
}

}  // namespace VARN
