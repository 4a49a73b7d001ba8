#include <algorithm>
#include <cmath>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "CSpectrum.h"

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

int CGammaDoc::hdDocSetFileName(const QString& name) {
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
  if (!(distance > 0.0)) return -12;
  m_setupId = id;
  m_setupName = name;
  m_setupComments = comments;
  m_setupDistance = distance;
  return 0;
}

int CGammaDoc::hdDocGetExpSetup(QString* id, QString* name, QString* comments,
                                double* distance) const {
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

int CGammaDoc::hdSetElapsedTimes(double live, double real) {
  if (!m_spectrum) return -101;
  m_liveTime = live;
  m_realTime = real;
  try {
    if (JSPCSetLivetime(m_spectrum, live) != 0 || JSPCSetRealtime(m_spectrum, real) != 0)
      return -13;
  } catch (...) {
    return -13;
  }
  hdCalculateSpectrumCPS(0);
  return 0;
}

int CGammaDoc::hdGetSpectrumCPS(double* total, double* region) const {
  if (!m_spectrum) return -101;
  if (!total) return -103;
  *total = m_totalRate;
  if (region) *region = m_regionRate;
  return 0;
}

int CGammaDoc::hdCalculateSpectrumCPS(int mode) {
  if (!m_spectrum || m_counts.empty()) return -101;
  const long n = static_cast<long>(m_counts.size());
  if (mode == 1 || mode == 2) {
    int begin = 0;
    int end = static_cast<int>(n);
    int b = 0, e = 0;
    if (hdGetPMRegion(&b, &e) == 0) {
      begin = b;
      end = e;
    }
    // 64-bit sums: a long acquisition passes 2^32 counts.
    if (mode == 1) {
      uint64_t region = 0;
      for (long i = std::max<long>(begin, 0); i < end && i < n; ++i) region += m_counts[i];
      m_regionCounts = begin >= end ? 0.0 : static_cast<double>(region);
    } else {
      uint64_t total = 0;
      uint64_t region = 0;
      for (long i = 0; i < n; ++i) {
        total += m_counts[i];
        if (i >= begin && i <= end) region += m_counts[i];
      }
      m_totalCounts = static_cast<double>(total);
      m_regionCounts = static_cast<double>(region);
    }
  }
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
  if (n < 0 || (n > 0 && !counts)) return -12;
  try {
    m_counts.assign(counts, counts + n);
  } catch (...) {
    return -12;
  }
  try {
    if (JSPCSetSpectrum(m_spectrum, counts, n) != 0) return -12;
  } catch (...) {
    return -12;
  }
  hdCalculateSpectrumCPS(2);
  return 0;
}

int CGammaDoc::takeDocSpectrum(std::vector<uint32_t>&& counts) {
  if (!m_spectrum) return -101;
  const int n = static_cast<int>(counts.size());
  m_counts = std::move(counts);
  try {
    if (JSPCSetSpectrum(m_spectrum, n > 0 ? m_counts.data() : nullptr, n) != 0) return -12;
  } catch (...) {
    return -12;
  }
  hdCalculateSpectrumCPS(2);
  return 0;
}

int CGammaDoc::hdGetDocSpectrum(std::vector<uint32_t>* out) const {
  if (!m_spectrum) return -101;
  if (!out) return -103;
  try {
    *out = m_counts;
  } catch (...) {
    return -13;
  }
  return 0;
}

int CGammaDoc::hdGetNoOfChns(int* n) const {
  if (!m_spectrum) return -101;
  if (!n) return -103;
  *n = static_cast<int>(m_counts.size());
  return 0;
}

int CGammaDoc::hdGetCountsOfChn(int channel, uint32_t* counts, double* continuum) const {
  if (!counts) return -103;
  if (m_counts.empty() || channel < 0 || channel >= static_cast<int>(m_counts.size())) return -13;
  *counts = m_counts[static_cast<size_t>(channel)];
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

int CGammaDoc::hdSetMinMaxChannels(int first, int last) {
  if (!m_spectrum) return -101;
  // A reversed or negative window is refused before anything changes.
  if (first < 0 || last < first) return -12;
  try {
    if (JSPCSetSpecLWL(m_spectrum, first) != 0 || JSPCSetSpecUWL(m_spectrum, last) != 0) return -12;
    // The fit vectors are indexed by absolute channel, so they must reach
    // the window's last channel.
    const size_t length = static_cast<size_t>(last) + 1;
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

int CGammaDoc::hdGetTotalSpectrumBackground(double* value, double* uncertainty) const {
  if (!value) return -103;
  if (m_counts.empty()) return -13;
  try {
    uint64_t total = 0;
    for (uint32_t c : m_counts) total += c;
    const double t = static_cast<double>(total);
    double b = 0.0;
    double variance = 0.0;
    for (const stARoi& roi : m_rois) {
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
