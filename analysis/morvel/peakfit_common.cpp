#include "peakfit_common.h"

#include <algorithm>
#include <cmath>

#include "CAnalyze.h"
#include "CBackground.h"
#include "CSpectrum.h"

namespace peakfit {

bool RegionInSpectrum(const CAnalyze& an) {
  if (!an.spectrum) return false;
  const int channels = std::min<int>(an.spectrum->channelCount, kBufferLength);
  return an.pfFirst >= 0 && an.pfFirst <= an.pfLast && an.pfLast < channels;
}

std::vector<double> LoadBackground(CAnalyze& an) {
  std::vector<double> buffer(kBufferLength, 0.0);
  if (an.pfBackground) {
    int copied = 0;
    an.pfBackground->SetLimits(an.pfFirst, an.pfLast);
    an.pfBackground->GetBackground(buffer.data(), kBufferLength, &copied);
  }
  return buffer;
}

double StartFwhm(CAnalyze& an, double position) {
  double fwhm = 0.0;
  an.GetFwhmFromX(position, &fwhm);
  if (!(fwhm > 0.0)) fwhm = 1.5 * std::sqrt(position) + 1.0;
  return fwhm;
}

void ClearResults(CAnalyze& an, int i) {
  an.fitHeight[i] = an.fitHeightUnc[i] = 0.0;
  an.fitCentroid[i] = an.fitCentroidUnc[i] = 0.0;
  an.fitFWHM[i] = an.fitFWHMUnc[i] = 0.0;
  an.fitSkew[i] = an.fitSkewUnc[i] = 0.0;
}

int RegionIndex(double position, int first, int n) {
  if (!std::isfinite(position)) return -1;
  const double k = std::trunc(position) - first;
  if (k < 0.0 || k >= n) return -1;
  return static_cast<int>(k);
}

}  // namespace peakfit
