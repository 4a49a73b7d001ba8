/*
 * Gives the acquisition nodes their names, commands and extra parameters on top of what
 * ParametrizedBase has read from the handle. Helper functions fetch one record field by its mask:
 * the info getters throw when the read fails, while the probes turn the result into a yes or no
 * that decides which data parameters a Spectrum gets. Spectrum also owns its ROI nodes, built at
 * construction and rebuilt by every successful write in setNROIs. Replaced ROIs are handed to
 * Model for release, so a ROI pointer must be fetched again after setNROIs.
 */
#include "Spectra.h"

#include <utility>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Model.h"
#include "Numbers.h"
#include "Parameters.h"

namespace VARN {

namespace {

constexpr int32_t kSpectrumInfo = VARN_MCA_DATA_SPECTRUM;
constexpr int32_t kDtInfo = VARN_MCA_DATA_DTSPECTRUM;

// The mask must select a single field of at most eight bytes, since v is all the room the library
// gets. It starts at zero, so bytes the library leaves alone read as 0.
uint64_t readU64(VARN_MCA_HANDLE h, int32_t type, uint64_t mask, const char* failure) {
  uint64_t v = 0;
  if (const int32_t rc = VARN_MCA_GetData(h, type, mask, &v))
    throw VARNMCAException(failure, std::string(), rc);
  return v;
}

int32_t readI32(VARN_MCA_HANDLE h, int32_t type, uint64_t mask, const char* failure) {
  // Eight zeroed bytes, read as the field's low four.
  uint64_t v = 0;
  if (const int32_t rc = VARN_MCA_GetData(h, type, mask, &v))
    throw VARNMCAException(failure, std::string(), rc);
  // Keeps the low 32 bits and reads them as signed: 5 stays 5, while 0xFFFFFFFF becomes -1.
  return int32_t(uint32_t(v));
}

// Tests a field by really reading it and looking only at the return code; the contents are thrown
// away. The buffer must still hold the whole field: textLength 0 gives 9 bytes, enough for a
// number, and a text of 100 gets 101.
bool readable(VARN_MCA_HANDLE h, uint64_t mask, int32_t textLength) {
  std::vector<char> scratch(size_t(textLength > 8 ? textLength : 8) + 1, '\0');
  return VARN_MCA_GetData(h, kSpectrumInfo, mask, scratch.data()) == 0;
}

}  // namespace

// ------------------------------------------------------- spectrum info

uint64_t SpectrumInfo::getRealTime() const {
  return readU64(handle_, kSpectrumInfo, 2, "Can't get spectrum infos.");
}
uint64_t SpectrumInfo::getLiveTime() const {
  return readU64(handle_, kSpectrumInfo, 4, "Can't get spectrum infos.");
}
uint64_t SpectrumInfo::getTotalCounts() const {
  return readU64(handle_, kSpectrumInfo, 64, "Can't get spectrum infos.");
}
bool SpectrumInfo::hasGainStabilizer() const { return readable(handle_, 1024, 0); }
bool SpectrumInfo::hasSampleId() const { return readable(handle_, 2048, SAMPLEID_MAXLEN); }
bool SpectrumInfo::hasStartDateTime() const { return readable(handle_, 4096, DATETIME_MAXLEN); }

// ------------------------------------------------------------ spectrum

Spectrum::Spectrum(VARN_MCA_HANDLE handle, Channel* channel, int32_t index)
    : ParametrizedBase(handle, channel, index, kTypeSpectrum), info_(handle) {
  // The name must be set before createROI runs, because each ROI builds its own name from it.
  setName(channel->getName() + " - Spec. " + std::to_string(index));
  createModelParameters();
  if (ModelParameter* bins = getParameter(PARAM_ENERGY_SPECTRUM_NBINS))
    bins->setFormatter(formatBins);
  else
    logger().warning("Cannot get spectrum nbins parameter.");
  // An unreadable count comes back as 0, so the spectrum is then built without ROIs. A ROI that is
  // counted but has no handle does make the construction fail.
  initialRois_ = getNROIs();
  createROI(initialRois_);
}

// The ROIs have this spectrum as their parent, so they go first, destroyed directly and not
// through Model as in createROI.
Spectrum::~Spectrum() { rois_.clear(); }

// Needs the library's parameters already in the map and info_ ready for the probes. Each index is
// the map's size at that moment: after 10 library parameters the remote filename takes 10 and the
// autosave period 11. A field the device lacks leaves no gap, so without the stabilizer the local
// filename takes 12 instead of 13.
void Spectrum::createModelParameters() {
  const int32_t d = kTypeDataParameter;
  add(DataParameter::textField(this, nextIndex(), DATA_PARAM_SPECTRUM_SAVE_FILENAME, kSpectrumInfo,
                               256, ENERGYSPECTRUM_FULLPATH_MAXLEN, "Remote save filename", d));
  // The device counts milliseconds and the program shows seconds, so 5000 on the device appears as
  // 5.
  add(DataParameter::wholeRange(this, nextIndex(), DATA_PARAM_SPECTRUM_AUTOSAVE_PERIOD,
                                kFieldUInt32, kSpectrumInfo, 512, "Remote autosave period",
                                units::seconds(), units::milliseconds(), d));
  if (info_.hasGainStabilizer())
    add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_SPECTRUM_GAINSTABILIZER_ENABLE,
                                 kFieldUInt32, kSpectrumInfo, 1024, "Stabilizer Enabled", d));
  // The two local parameters are plain model parameters with no record field or mask behind them;
  // the autosave period runs from 0 to 86400 seconds, one day.
  add(std::make_unique<ModelParameter>(ModelParameter::TextTag{}, this, nextIndex(),
                                       MODEL_PARAM_SPECTRUM_SAVE_FILENAME_LOCAL,
                                       "Local save filename", kTypeModelParameter));
  add(std::make_unique<ModelParameter>(this, nextIndex(),
                                       MODEL_PARAM_SPECTRUM_AUTOSAVE_PERIOD_LOCAL, units::seconds(),
                                       0, 86400, 1, "Local autosave period"));
  if (info_.hasSampleId())
    add(DataParameter::textField(this, nextIndex(), DATA_PARAM_SPECTRUM_SAMPLE_ID, kSpectrumInfo,
                                 2048, SAMPLEID_MAXLEN, "Sample ID", d));
  if (info_.hasStartDateTime()) {
    add(DataParameter::textField(this, nextIndex(), DATA_PARAM_SPECTRUM_START_DATETIME,
                                 kSpectrumInfo, 4096, DATETIME_MAXLEN, "Acq start datetime", d));
    // The stop time has its own mask, 8192, but is not probed: the probe of the start time, 4096,
    // decides for both.
    add(DataParameter::textField(this, nextIndex(), DATA_PARAM_SPECTRUM_STOP_DATETIME,
                                 kSpectrumInfo, 8192, DATETIME_MAXLEN, "Acq stop datetime", d));
  }
}

// The failure is logged and then thrown on, so the caller still has to handle it.
void Spectrum::clear() {
  try {
    sendCommand(VARN_MCA_CMD_CLEAR, 0, 0);
  } catch (const VARNMCAException& e) {
    logger().error("Clear Spectrum data: %s [ERR %d]", e.message().c_str(), e.code());
    throw;
  }
}

void Spectrum::resetStabilizer() {
  try {
    sendCommand(VARN_MCA_CMD_GSTAB_RESET, 0, 0);
  } catch (const VARNMCAException& e) {
    logger().error("Reset Stabilizer: %s [ERR %d]", e.message().c_str(), e.code());
    throw;
  }
}

int32_t Spectrum::getNROIs() const {
  uint64_t n = 0;
  if (VARN_MCA_GetData(getHandle(), kSpectrumInfo, 128, &n) != 0) return 0;
  return int32_t(uint32_t(n));
}

void Spectrum::setNROIs(int32_t count) {
  if (const int32_t rc = VARN_MCA_SetData(getHandle(), kSpectrumInfo, 128, count)) {
    VARNMCAException e =
        VARNMCAException::formatted(rc, "Can't set the number of ROIs to %d.", count);
    logger().error("setNROIs: %s [ERR %d]", e.message().c_str(), e.code());
    throw e;
  }
  // Runs even when the count is the same as before, so all ROI nodes are replaced each time. It
  // comes after the write because the library must have the new ROIs before their handles are
  // asked for.
  createROI(count);
}

// Builds the complete list apart from rois_ and swaps it in only at the end. A count of 0 or less
// builds nothing and so empties the list.
void Spectrum::createROI(int32_t count) {
  std::vector<std::unique_ptr<ROI>> built;
  // The ROIs listed before go once controllers have let go of them (their
  // handles may be gone from the library already); the new list is in
  // place first, so that a controller binds again to the new ones.
  auto replace = [this](std::vector<std::unique_ptr<ROI>> next) {
    std::vector<std::unique_ptr<ModelItem>> old;
    // Leaves null entries in rois_ until the next line replaces the whole vector, so nothing may
    // look at the list in between.
    for (auto& r : rois_) old.push_back(std::move(r));
    rois_ = std::move(next);
    if (!old.empty()) Model::instance().retire(std::move(old));
  };
  try {
    for (int32_t i = 0; i < count; ++i) {
      const VARN_MCA_HANDLE h = VARN_MCA_GetChildHandle(getHandle(), VARN_MCA_KIND_ROI, i);
      if (!h) throw VARNMCAException::formatted(-1, "Can't get handler of ROI %d.", i);
      // The ROI constructor reads its own parameter collection and can throw too; that ends in the
      // same handler as a missing handle.
      built.push_back(std::make_unique<ROI>(h, this, i));
    }
  } catch (const VARNMCAException& e) {
    logger().error("createROI: %s [ERR %d]", e.message().c_str(), e.code());
    // There is no partial list: if ROI 2 of 4 has no handle, the new ROIs 0 and 1 are destroyed at
    // once, as nobody has seen them yet. The old ones are retired and rois_ ends up empty.
    built.clear();
    replace({});
    throw;
  }
  replace(std::move(built));
}

// The listed sizes come back with a leading space and other numbers without one: 4096 gives " 4k",
// 3000 gives "3000".
std::string Spectrum::formatBins(double bins) {
  switch (truncated<int32_t>(bins)) {
    case 1024: return " 1k";
    case 2048: return " 2k";
    case 4096: return " 4k";
    case 8192: return " 8k";
    case 16384: return " 16k";
    case 32768: return " 32k";
  }
  return std::to_string(truncated<int32_t>(bins));
}

// ----------------------------------------------------------------- ROI

ROI::ROI(VARN_MCA_HANDLE handle, Spectrum* spectrum, int32_t index)
    : ParametrizedBase(handle, spectrum, index, kTypeROI) {
  setName(spectrum->getName() + " - ROI " + std::to_string(index));
}

uint64_t ROI::getCounts() const {
  return readU64(getHandle(), VARN_MCA_DATA_ROI, 1, "Can't get ROI infos.");
}

// --------------------------------------------------------- MCS spectrum

MCS_Spectrum::MCS_Spectrum(VARN_MCA_HANDLE handle, Channel* channel, int32_t index)
    : ParametrizedBase(handle, channel, index, kTypeMCSSpectrum), channel_(channel) {
  setName(channel->getName() + " - MCS Spec." + std::to_string(index));
  // A node without a dwell time is passed over silently, where Spectrum logs a warning for its
  // missing bins.
  if (ModelParameter* dwell = getParameter(PARAM_MCS_DWELL_TIME))
    dwell->setPreferredUnit(units::seconds());
}

// Answers from the parameters read at construction, without a library call.
bool MCS_Spectrum::hasMCS() const { return getParameter(PARAM_MCS_CURRENT_CHANNEL) != nullptr; }

// Failures are not logged here but go straight to the caller, as in DTSpectrum::clear.
void MCS_Spectrum::sweepSW() { sendCommand(VARN_MCA_CMD_SWEEP, 0, 0); }

// ---------------------------------------------- time-difference spectrum

uint64_t DTSpectrumInfo::getNEntries() const {
  return readU64(handle_, kDtInfo, 2, "Can't get DT spectrum infos.");
}
int32_t DTSpectrumInfo::isEnabled() const {
  return readI32(handle_, kDtInfo, 4, "Can't get DT spectrum infos.");
}
int32_t DTSpectrumInfo::getReferenceChannel() const {
  return readI32(handle_, kDtInfo, 8, "Can't get DT spectrum infos.");
}

DTSpectrum::DTSpectrum(VARN_MCA_HANDLE handle, Board* board, int32_t index)
    : ParametrizedBase(handle, board, index, kTypeDTSpectrum), info_(handle) {
  createModelParameters();
  setName(board->getName() + " - DTSpec. " + std::to_string(index));
}

// The three fields are added without a probe, unlike the optional ones of Spectrum. Their masks 4,
// 2 and 8 are those DTSpectrumInfo reads, so both look at the same fields.
void DTSpectrum::createModelParameters() {
  const int32_t d = kTypeDataParameter;
  add(DataParameter::unbounded(this, nextIndex(), DATA_PARAM_DTSPECTRUM_ENABLE, kFieldUInt32,
                               kDtInfo, 4, "DT Spectrum Enabled", d));
  // getPointedValue gives this 64-bit count as a double, exact up to 2 to the power 53;
  // getNEntries returns it as a whole number.
  add(DataParameter::wholeRange(this, nextIndex(), DATA_PARAM_DTSPECTRUM_NENTRIES, kFieldUInt64,
                                kDtInfo, 2, "DT Spectrum NEntries", units::unspecified(),
                                units::unspecified(), d));
  add(DataParameter::wholeRange(this, nextIndex(), DATA_PARAM_DTSPECTRUM_REFCH, kFieldUInt32,
                                kDtInfo, 8, "DT Spectrum Reference Ch", units::unspecified(),
                                units::unspecified(), d));
}

void DTSpectrum::clear() { sendCommand(VARN_MCA_CMD_CLEAR_DT, 0, 0); }

// --------------------------------------------------------------- trace

Trace::Trace(VARN_MCA_HANDLE handle, Board* board, int32_t index)
    : ParametrizedBase(handle, board, index, kTypeTrace) {
  setName(board->getName() + " - Trace " + std::to_string(index));
}

// The match is exact, including case and dots: "Fast Triangle" becomes "Fast discriminator", but
// "fast triangle" comes back as it is. Only the two Triangle rows change a word; the others change
// capitals alone.
std::string Trace::probeDisplayName(const std::string& name) {
  static const char* table[][2] = {{"Slow Triangle", "Slow discriminator"},
                                   {"Fast Triangle", "Fast discriminator"},
                                   {"Peak Run", "Peak run"},
                                   {"TRG Validation Win.", "Trg validation win."},
                                   {"Trigger Accept", "Trigger accept"},
                                   {"Baseline Freeze", "Baseline freeze"},
                                   {"ACQ Veto", "Acq veto"},
                                   {"Inhibit Flag", "Inhibit flag"},
                                   {"EXT TRG", "Ext trg"},
                                   {"Trap. Corrected", "Trap. corrected"},
                                   {"Peak Ready", "Peak ready"},
                                   {"Gate Inhibit", "Gate inhibit"},
                                   {"Armed ST", "Armed st"},
                                   {"Test Wave", "Test wave"}};
  for (const auto& row : table)
    if (name == row[0]) return row[1];
  return name;
}

}  // namespace VARN
