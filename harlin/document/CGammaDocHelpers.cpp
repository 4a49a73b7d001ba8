// Small accessors over the analysis objects shared by the radiation-library,
// identification and quantification families.
#include <cmath>

#include "CGammaDoc.h"
#include "JNUC.h"

// The cast to const picks the other overload; without it this would call itself forever. Casting
// the result back is allowed because the document is not const here.
stPeak* CGammaDoc::peakByCentroid(double centroid, int* status) {
  const stPeak* p = static_cast<const CGammaDoc*>(this)->peakByCentroid(centroid, status);
  return const_cast<stPeak*>(p);
}

// Status is written on every call and must not be null: -61 for an empty peak list, -62 when no
// peak matches, 0 when one is found.
const stPeak* CGammaDoc::peakByCentroid(double centroid, int* status) const {
  const stPeak* p = findPeak(centroid);
  *status = m_peaks.empty() ? -61 : (p ? 0 : -62);
  return p;
}

bool CGammaDoc::energyOfChannel(double channel, double* energy, double* uncertainty) const {
  double e = 0, ue = 0;
  if (hdGetEnFromChannel(channel, 0.0, &e, &ue) != 0) return false;
  *energy = e;
  *uncertainty = ue;
  return true;
}

bool CGammaDoc::channelOfEnergy(double energy, double* channel) const {
  return hdGetChannelFromEnergy(energy, channel) == 0;
}

// On false the outputs keep their old values. An efficiency of zero or below still passes, which
// is why relativeEfficiency tests for e > 0 itself.
bool CGammaDoc::efficiencyAt(double energy, double* eff, double* uncertainty) const {
  double e = 0, u = 0;
  if (hdGetEffFromEn(energy, 0.0, &e, &u) != 0) return false;
  if (!std::isfinite(e) || !std::isfinite(u)) return false;
  *eff = e;
  *uncertainty = u;
  return true;
}

bool CGammaDoc::fwhmChannelsAt(double channel, double* fwhm) const {
  double f = 0, u = 0;
  if (hdGetDocFwhmValue(channel, 0.0, &f, &u) != 0) return false;
  *fwhm = f;
  return true;
}

bool CGammaDoc::acquisitionTimes(double* live, double* real) const {
  double l = 0, r = 0;
  if (hdGetElapsedTimes(&l, &r) != 0) return false;
  if (live) *live = l;
  if (real) *real = r;
  return true;
}

// A channel that cannot be read gives 0 for both values, so a caller cannot tell it from an empty
// one.
void CGammaDoc::countsAndContinuum(int channel, double* counts, double* continuum) const {
  *counts = 0.0;
  *continuum = 0.0;
  uint32_t c = 0;
  double back = 0.0;
  if (hdGetCountsOfChn(channel, &c, &back) != 0) return;
  *counts = c;
  *continuum = back;
}

// The two lookups are independent, and a failed one leaves its fields in rec untouched. nidRecord
// sets the intensity again after this call, so its own value wins over the one read here.
void CGammaDoc::fillFromNuclearData(int key, stNucLib* rec) const {
  CNUC* h = static_cast<CNUC*>(m_nukeLib);
  double iv = 0, ie = 0;
  if (JNUCGetRadiation(h, key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &iv, &ie, nullptr,
                       nullptr, nullptr) == 0)
    rec->intensity = {iv, ie};
  double hlv = 0, hle = 0;
  char text[256] = {0};
  char jpi[256] = {0};
  if (JNUCGetDecayMode(h, key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &hlv, &hle, text,
                       jpi) == 0) {
    // Ends the text inside the buffer, since fromUtf8 reads up to the first zero byte.
    text[255] = '\0';
    rec->halfLife = {hlv, hle};
    rec->halfLifeText = QString::fromUtf8(text).trimmed();
  }
}

QString CGammaDoc::labelByRule(int key, int type) const {
  const cLibRadiation* line = libraryLine(key);
  QString label = line ? line->label : QString();
  QString pattern;
  if (!label.isEmpty()) {
    if (type < 8) return label;
    // The stored label is put in as it stands, after the kind word.
    if (type == 8) {
      pattern = QStringLiteral("%r");
    } else {
      pattern = QStringLiteral("%r");
      if (hdGetNucLibLabelFormatted(key, type, &pattern) != 0) return QString();
      // Both parts are filled in by one arg call, so a percent sign inside the kind word is not
      // taken for a placeholder. Kind word K and label L give "K [L]".
      return QStringLiteral("%1 [%2]").arg(pattern, label);
    }
  } else if (type < 2) {
    pattern = QStringLiteral("%s-%a [%e]");
  } else if (type == 8) {
    pattern = QStringLiteral("%r");
  } else {
    pattern = QStringLiteral("%r [%s-%a, %e]");
  }
  // The pattern goes in as the template and comes back as the finished label; a failure gives an
  // empty string.
  if (hdGetNucLibLabelFormatted(key, type, &pattern) != 0) return QString();
  return pattern;
}

bool CGammaDoc::analyticalByRule(int key, int type) const {
  const cLibRadiation* line = libraryLine(key);
  // The flag holds for the line's own type only, so an artefact type asked for the same key gives
  // false.
  return line && line->isAnalytical && line->type == type;
}

void CGammaDoc::correctionFactors(int key, double* selfAbsorption, double* tcs) const {
  *selfAbsorption = 1.0;
  *tcs = 1.0;
  if (const cLibRadiation* line = libraryLine(key)) line->bGetCorrFactors(selfAbsorption, tcs);
  // Written as a negated comparison so that NaN is caught along with zero and negative values:
  // 0.85 stays, 0 becomes 1, which leaves a product unchanged.
  if (!(*selfAbsorption > 0.0)) *selfAbsorption = 1.0;
  if (!(*tcs > 0.0)) *tcs = 1.0;
}
