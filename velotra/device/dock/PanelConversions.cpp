// The panel's conversions between the device's units and the form's: the
// thresholds in ADC units against spectrum channels, and the record's
// start-mode flag.
#include <cmath>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "HarlinAdminRecords.h"
#include "Model.h"
#include "PanelValues.h"
#include "Spectra.h"

namespace VARN {

using panel::codenameOf;
using panel::numberOf;

// ------------------------------------------------------------- conversions

// The device's thresholds count in the ADC's full resolution, the spectrum
// in its own channels: the two differ by a power of two. A spectrum finer
// than the ADC (a negative shift) is shifted the other way.
static uint32_t shiftBy(uint32_t x, int s) {
  if (s >= 32 || s <= -32) return 0;
  return s >= 0 ? uint32_t(uint64_t(x) << s) : x >> -s;
}

static int binShift(const Board* board, const Spectrum* spectrum) {
  const int bits = board ? board->info().field20 : 0;
  const double bins = numberOf(const_cast<Spectrum*>(spectrum), PARAM_ENERGY_SPECTRUM_NBINS);
  const int log2Bins = bins >= 1 ? int(std::log2(bins)) : 0;
  return bits - log2Bins;
}

static uint32_t low32(double x) {
  if (!std::isfinite(x)) return 0;
  return uint32_t(int64_t(std::trunc(x)) & 0xffffffff);
}

double DeviceControlDockWidget::spectrumChannelToAdc(double channel) const {
  return double(shiftBy(low32(channel), binShift(board_, spectrum_)));
}

double DeviceControlDockWidget::adcToSpectrumChannel(double threshold) const {
  return double(shiftBy(low32(threshold), -binShift(board_, spectrum_)));
}

void DeviceControlDockWidget::updateStartModeFlag() {
  if (!channel_) return;
  DeviceHandle* record = Model::instance().getDeviceRecord(channel_);
  logger().debug("3 custom handle is %p", static_cast<void*>(record));
  if (!record) return;
  record->stopPending = codenameOf(channel_, PARAM_CH_STARTMODE) == "START_MODE_SW" ? 0 : 1;
}

}  // namespace VARN
