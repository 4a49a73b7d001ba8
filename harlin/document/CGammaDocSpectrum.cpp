/*
 * Keeps the spectrum side of a CGammaDoc: file and setup details, elapsed times, channel counts,
 * count rates, the channel window and the background settings. Counts come in through
 * hdSetDocSpectrum or takeDocSpectrum, which set m_channels and refresh the cached sums
 * m_totalCounts and m_regionCounts. hdCalculateSpectrumCPS divides those sums by m_liveTime, so
 * new counts or times have to pass through it before hdGetSpectrumCPS gives current rates. Values
 * travel through out-pointers, while the return value is 0 for success or a negative code.
 * Exceptions from the spectrum and background calls are caught and turned into such codes.
 */
#include <algorithm>
#include <cmath>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "VelotraImportPath.h"

int CGammaDoc::hdDocSetLocale(const QLocale& locale) {
  try {
    m_locale = locale;
  } catch (...) {
    return -12;
  }
  return 0;
}

int CGammaDoc::hdGetDocFileDateTime(QDateTime* out) const {
  if (!out) return -103;
  *out = m_docFileDate;
  return 0;
}

int CGammaDoc::hdSetDocFileDateTime(const QDateTime& value) {
  m_docFileDate = value;
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdDocSetFileName(const QString& name) {
  m_docFileName = name;
  return 0;
}

int CGammaDoc::hdDocGetFileName(QString* out) const {
  if (!out) return -102;
  *out = m_docFileName;
  return 0;
}

int CGammaDoc::hdDocSetExpSetup(const QString& id, const QString& name, const QString& comments,
                                double distance) {
  // Tested before a member is touched, so a refused setup leaves the old one whole. The negated
  // form also refuses NaN, which a test for distance <= 0.0 would let through.
  if (!(distance > 0.0)) return -12;
  m_setupId = id;
  m_setupName = name;
  m_setupComments = comments;
  m_setupDistance = distance;
  return 0;
}

int CGammaDoc::hdDocGetExpSetup(QString* id, QString* name, QString* comments,
                                double* distance) const {
  // Each pointer is optional: a caller passes null for the parts it does not need.
  if (id) *id = m_setupId;
  if (name) *name = m_setupName;
  if (comments) *comments = m_setupComments;
  if (distance) *distance = m_setupDistance;
  return 0;
}

int CGammaDoc::hdGetElapsedTimes(double* live, double* real) const {
  if (!m_spectrum) return -101;
  if (!live || !real) return -103;
  *live = m_liveTime;
  *real = m_realTime;
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdSetElapsedTimes(double live, double real) {
  if (!m_spectrum) return -101;
  m_liveTime = live;
  m_realTime = real;
  try {
    if (JSPCSetLivetime(m_spectrum, live) != 0 || JSPCSetRealtime(m_spectrum, real) != 0)
      return -13;
  } catch (...) {
    return -13;
  }
  // Mode 0 keeps the count sums and only divides them by the new live time. With no channels
  // loaded it returns -101, which does not matter here.
  hdCalculateSpectrumCPS(0);
  return 0;
}

// Hands out the rates stored by the last hdCalculateSpectrumCPS and computes nothing itself; total
// is required, region may be null.
int CGammaDoc::hdGetSpectrumCPS(double* total, double* region) const {
  if (!m_spectrum) return -101;
  if (!total) return -103;
  *total = m_totalRate;
  if (region) *region = m_regionRate;
  return 0;
}

namespace {

// The sums of hdCalculateSpectrumCPS over n channels: mode 1 the region's
// (begin .. end - 1), mode 2 the total and the region's (begin .. end);
// sum(first, last) adds channels first .. last - 1. 64-bit sums: a long
// acquisition passes 2^32 counts.
template <class Sum>
void countSums(int mode, long n, long begin, long end, const Sum& sum, double* total, double* region) {
  // The end is exclusive here but included in mode 2: for a region 100 .. 200, mode 1 adds
  // channels 100 to 199 and mode 2 adds 100 to 200.
  if (mode == 1) {
    *region = begin >= end ? 0.0 : static_cast<double>(sum(std::max(begin, 0L), std::min(end, n)));
  } else if (mode == 2) {
    const uint64_t all = sum(0L, n);
    // Clamped to the channels present, since a region may reach past them. Without a region the
    // caller passes 0 and n, so last becomes min(n + 1, n) = n and the total is reused rather than
    // summed a second time.
    const long first = std::max(begin, 0L), last = std::min(end + 1, n);
    *total = static_cast<double>(all);
    *region = first == 0 && last == n ? static_cast<double>(all)
              : first < last          ? static_cast<double>(sum(first, last))
                                      : 0.0;
  }
}

}  // namespace

// Mode 1 renews the region's sum, mode 2 both sums; another value keeps the cached sums and only
// redoes the division. 5000 counts at a live time of 250 give a rate of 20.
VELOTRA_IMPORT_PATH int CGammaDoc::hdCalculateSpectrumCPS(int mode) {
  if (!m_spectrum || m_channels == 0) return -101;
  const long n = m_channels;
  if (mode == 1 || mode == 2) {
    int b = 0, e = 0;
    // When hdGetPMRegion reports no region, the whole spectrum stands in for it, and after mode 2
    // both rates agree.
    const bool region = hdGetPMRegion(&b, &e) == 0;
    const uint32_t* const counts = m_spectrum->counts;
    countSums(mode, n, region ? b : 0, region ? e : n,
              [counts](long first, long last) {
                uint64_t s = 0;
                for (long i = first; i < last; ++i) s += counts[i];
                return s;
              },
              &m_totalCounts, &m_regionCounts);
  }
  // A live time that is zero, negative or NaN fails this test and yields zero rates instead of a
  // meaningless quotient.
  if (m_liveTime > 0.0) {
    m_totalRate = m_totalCounts / m_liveTime;
    m_regionRate = m_regionCounts / m_liveTime;
  } else {
    m_totalRate = 0.0;
    m_regionRate = 0.0;
  }
  return 0;
}

int CGammaDoc::hdSetDocSpectrum(const uint32_t* counts, int n) {
  if (!m_spectrum) return -101;
  // The spectrum holds at most kChannels: more are refused, not cut.
  if (n < 0 || n > kChannels || (n > 0 && !counts)) return -12;
  if (!counts) {
    // No counts: the document's are gone, the spectrum keeps its own.
    m_channels = 0;
    return -12;
  }
  try {
    if (JSPCSetSpectrum(m_spectrum, counts, n) != 0) return -12;
  } catch (...) {
    return -12;
  }
  // Set only after the spectrum took the counts, and before the sums, because
  // hdCalculateSpectrumCPS reads m_channels to know how far to add.
  m_channels = n;
  hdCalculateSpectrumCPS(2);
  return 0;
}

// Counterpart of hdSetDocSpectrum for a buffer handed over by move. An empty buffer drops the
// document's channels and returns -12.
VELOTRA_IMPORT_PATH int CGammaDoc::takeDocSpectrum(SpectrumCounts&& counts) {
  if (!m_spectrum) return -101;
  if (counts.empty()) {
    m_channels = 0;
    return -12;
  }
  // The sums come from the counts, which read only the pages they wrote.
  const long n = static_cast<long>(counts.size());
  int b = 0, e = 0;
  const bool region = hdGetPMRegion(&b, &e) == 0;
  // Held in locals until TakeCounts has succeeded, so a throw leaves the cached sums as they were.
  // They are computed before the move, after which counts can no longer be relied on.
  double total = 0.0, inRegion = 0.0;
  countSums(2, n, region ? b : 0, region ? e : n,
            [&counts](long first, long last) {
              return counts.sum(static_cast<size_t>(first), static_cast<size_t>(last));
            },
            &total, &inRegion);
  try {
    m_spectrum->TakeCounts(std::move(counts));
  } catch (...) {
    return -12;
  }
  // Uses the n read before the move; counts.size() would not be dependable here.
  m_channels = static_cast<int>(n);
  m_totalCounts = total;
  m_regionCounts = inRegion;
  // The sums are already in place, so mode 0 is enough and the spectrum is not read again.
  hdCalculateSpectrumCPS(0);
  return 0;
}

int CGammaDoc::hdGetDocSpectrum(std::vector<uint32_t>* out) const {
  if (!m_spectrum) return -101;
  if (!out) return -103;
  try {
    // Copies the document's m_channels entries, not all the spectrum can hold; zero channels give
    // an empty vector.
    out->assign(m_spectrum->counts, m_spectrum->counts + m_channels);
  } catch (...) {
    return -13;
  }
  return 0;
}

int CGammaDoc::hdGetNoOfChns(int* n) const {
  if (!m_spectrum) return -101;
  if (!n) return -103;
  *n = m_channels;
  return 0;
}

int CGammaDoc::hdGetCountsOfChn(int channel, uint32_t* counts, double* continuum) const {
  if (!counts) return -103;
  // Besides checking the range this protects the access to m_spectrum: the setters above give
  // m_channels a nonzero value only after they have found a spectrum.
  if (m_channels == 0 || channel < 0 || channel >= m_channels) return -13;
  *counts = m_spectrum->counts[channel];
  // The continuum is left untouched where the fit vector ends before this channel, so a caller
  // that passes it should preset it.
  if (continuum && channel < static_cast<int>(m_fitContinuum.size()))
    *continuum = m_fitContinuum[static_cast<size_t>(channel)];
  return 0;
}

int CGammaDoc::hdGetCPSofChn(int channel, double* rate) const {
  if (!m_spectrum) return -101;
  if (!rate) return -103;
  try {
    if (JSPCGetCPSOfChn(m_spectrum, channel, rate) != 0) return -11;
  } catch (...) {
    return -11;
  }
  return 0;
}

int CGammaDoc::hdGetMinMaxChannels(int* first, int* last) const {
  if (!m_spectrum) return -101;
  if (!first || !last) return -103;
  try {
    if (JSPCGetSpecLWL(m_spectrum, first) != 0 || JSPCGetSpecUWL(m_spectrum, last) != 0) return -13;
  } catch (...) {
    return -13;
  }
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdSetMinMaxChannels(int first, int last) {
  if (!m_spectrum) return -101;
  // A reversed or negative window is refused before anything changes.
  if (first < 0 || last < first) return -12;
  try {
    if (JSPCSetSpecLWL(m_spectrum, first) != 0 || JSPCSetSpecUWL(m_spectrum, last) != 0) return -12;
    // The fit vectors are indexed by absolute channel, so they must reach
    // the window's last channel.
    const size_t length = static_cast<size_t>(last) + 1;
    // For a window 100 .. 999 each vector gets 1000 entries, which makes index 999 valid; entries
    // 0 to 99 exist but lie outside the window.
    m_fitSpectrum.resize(length);
    m_fitContinuum.resize(length);
    m_residuals.resize(length);
  } catch (...) {
    return -12;
  }
  return 0;
}

int CGammaDoc::hdGetSpctMinMax(int first, int last, double* minimum, double* maximum) const {
  if (!m_spectrum) return -101;
  if (!minimum || !maximum) return -103;
  try {
    if (JSPCGetSpctMinMax(m_spectrum, first, last, minimum, maximum) != 0) return -13;
  } catch (...) {
    return -13;
  }
  return 0;
}

// Background is what remains of all counts once the net areas are taken off. With 10000 counts and
// net areas of 1500 +- 50 and 500 +- 30, the value is 8000 and the uncertainty sqrt(10000 + 2500 +
// 900), about 115.8. The uncertainty is written only when both the total and the summed areas are
// positive.
int CGammaDoc::hdGetTotalSpectrumBackground(double* value, double* uncertainty) const {
  if (!value) return -103;
  if (m_channels == 0) return -13;
  try {
    uint64_t total = 0;
    for (int i = 0; i < m_channels; ++i) total += m_spectrum->counts[i];
    const double t = static_cast<double>(total);
    double b = 0.0;
    double variance = 0.0;
    for (const stARoi& roi : m_rois) {
      // Leaves out regions without a positive net area, and NaN with them; neither their area nor
      // their uncertainty enters the sums.
      if (!(roi.netArea.value > 0.0)) continue;
      b += roi.netArea.value;
      variance += roi.netArea.uncertainty * roi.netArea.uncertainty;
    }
    *value = t - b;
    // Poisson variance of the total plus the variances of the net areas.
    if (t > 0.0 && b > 0.0 && uncertainty) *uncertainty = std::sqrt(t + variance);
  } catch (...) {
    return -11;
  }
  return 0;
}

int CGammaDoc::hdGetBackground(void* background, double* out, int count) const {
  if (!m_spectrum) return -101;
  // roiBackground has to accept the pointer before it is cast to CBackground, as a void* carries
  // no type that could be checked.
  if (!background || !out || !roiBackground(background)) return -30;
  try {
    int copied = 0;
    if (JBAKGetBackground(static_cast<CBackground*>(background), out, count, &copied) != 0)
      return -30;
  } catch (...) {
    return -31;
  }
  return 0;
}

int CGammaDoc::hdGetBackgroundTotal(void* background, double* total, double* uncertainty) const {
  if (!m_spectrum) return -101;
  if (!background || !roiBackground(background)) return -30;
  try {
    if (JBAKGetBackgroundTotal(static_cast<CBackground*>(background), total, uncertainty) != 0)
      return -30;
  } catch (...) {
    return -31;
  }
  return 0;
}

int CGammaDoc::hdGetDocBackType(int* out) const {
  if (!out) return -103;
  *out = m_model.getBackType();
  return 0;
}

// The model checks the value and keeps its old one when it refuses; the setters below turn its
// false into -12 in the same way.
int CGammaDoc::hdSetDocBackType(int value) { return m_model.setBackType(value) ? 0 : -12; }

int CGammaDoc::hdGetDocBackMethodSinglets(int* out) const {
  if (!out) return -103;
  *out = m_model.getSingletBackMethod();
  return 0;
}

int CGammaDoc::hdSetDocBackMethodSinglets(int value) {
  return m_model.setSingletBackMethod(value) ? 0 : -12;
}

int CGammaDoc::hdGetDocBackMethodMultiplet(int* out) const {
  if (!out) return -103;
  *out = m_model.getMultipletBackMethod();
  return 0;
}

int CGammaDoc::hdSetDocBackMethodMultiplet(int value) {
  return m_model.setMultipletBackMethod(value) ? 0 : -12;
}

int CGammaDoc::hdGetDocBackNoAveChannels(int* out) const {
  if (!out) return -103;
  *out = m_model.getBackNoAveChannels();
  return 0;
}

int CGammaDoc::hdSetDocBackNoAveChannels(int value) {
  return m_model.setBackNoAveChannels(value) ? 0 : -12;
}
