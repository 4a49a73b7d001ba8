// Data preparation shared by the peak-fit drivers. Internal to Morvel.
#pragma once

#include <vector>

class CAnalyze;

namespace peakfit {

constexpr int kErrFit = -25;
constexpr int kErrNoSpectrum = -102;
constexpr int kBufferLength = 32768;

// The fit region lies inside the spectrum: 0 <= first <= last < channel
// count (at most 32768). A region ending on the last channel is valid.
bool RegionInSpectrum(const CAnalyze& an);

// One background value per channel (32768, zero without a background
// object); the background's own status is not used.
std::vector<double> LoadBackground(CAnalyze& an);

// Start FWHM at a position: the calibration's value, or 1.5 sqrt(p) + 1 when
// that is not positive.
double StartFwhm(CAnalyze& an, double position);

// Zeroes the eight result slots of fit entry i.
void ClearResults(CAnalyze& an, int i);

// Region index of the channel holding a position, or -1 when outside 0..n-1.
int RegionIndex(double position, int first, int n);

}  // namespace peakfit
