// Fennal: properties of one region of interest (ROI) of a spectrum, in place
// of the maker's closed ROI library. A ROI object reads the counts of a
// Zerath spectrum it does not own and subtracts the continuum of a Lunwik
// background object it does not own either; both must outlive it.
//
// Every value is computed over the channels first..last, both included, with
// c(k) the counts and b(k) the background of channel k, n(k) = c(k) - b(k):
//   integral     I = sum c(k)
//   background   B = sum b(k); its uncertainty is Lunwik's for the linear and
//                step methods (when the background spans exactly the ROI),
//                sqrt(B) otherwise; 0 +- 0 without a background object
//   net area     N = I - B, u(N) = sqrt(I + u(B)^2)
//   maximum      the first channel with the highest count c(k)
//   FWHM, FWTM   the distance between the two points where the net counts
//                cross 1/2 (1/10) of the net peak height, found by linear
//                interpolation between channels walking out from the net
//                maximum; the height is the vertex of the Gaussian through
//                the three net counts around the maximum (the highest net
//                count when that cannot be formed); in percent: 100 * width /
//                centroid
//   Gauss ratio  (FWTM / FWHM) / 1.82262, which is 1 for a Gaussian peak
//
// Centroid methods (JROISetMethod):
//   1  corrected: background-corrected mean, sum k n(k) / sum n(k)
//   2  uncorrected: gross mean, sum k c(k) / sum c(k)
//   3  parabola: vertex of the parabola through the net counts of the net
//      maximum channel and its two neighbours
//   4  Gaussian: vertex of the parabola through the logarithms of those
//      three net counts (exact for a Gaussian peak)
//   0 and every other number: as 1.
// A method that cannot be formed on the data (three points not inside the
// ROI, non-positive net counts) falls back to the corrected mean, then to
// the gross mean, then to the middle of the ROI with uncertainty 0. The
// uncertainties propagate Poisson variances of the counts.
//
// Status codes: 0 success; -101 null ROI handle; -102 null spectrum or null
// required output; -12 limits refused (outside 0..32767 or first > last);
// -13 the ROI lies outside the spectrum's channels or a single centroid
// method cannot be formed.
#pragma once

#include <cstdint>

class CSpectrum;
class CBackground;

class CRoi {
 public:
  explicit CRoi(CSpectrum* spectrum);

  int SetLimits(int first, int last);
  void SetBackground(CBackground* background) { background_ = background; }
  void SetMethod(int method) { method_ = method; }
  int GetMethod() const { return method_; }

  struct Results {
    double centroid = 0, centroidUnc = 0;
    double corrected = 0, correctedUnc = 0;
    double uncorrected = 0, uncorrectedUnc = 0;
    double parabola = 0, parabolaUnc = 0;
    bool parabolaOk = false;
    double gaussian = 0, gaussianUnc = 0;
    bool gaussianOk = false;
    bool correctedOk = false;
    bool uncorrectedOk = false;
    int maxChannel = 0;
    int32_t maxCounts = 0;
    double fwhm = 0, fwhmUnc = 0;
    double fwhmPerc = 0, fwhmPercUnc = 0;
    double fwtm = 0, fwtmUnc = 0;
    double fwtmPerc = 0, fwtmPercUnc = 0;
    double gaussRatio = 0, gaussRatioUnc = 0;
    int32_t integral = 0;
    double background = 0, backgroundUnc = 0;
    double net = 0, netUnc = 0;
  };
  // Recomputes everything from the current counts and background.
  int Calculate(Results* out) const;

 private:
  CSpectrum* spectrum_;
  CBackground* background_ = nullptr;
  int first_ = 0;
  int last_ = 0;
  int method_ = 1;
};

extern "C" {
int JROIAddRoi(CSpectrum* spectrum, CRoi** handle);
int JROIDelRoi(CRoi** handle);
int JROISetLimits(CRoi* h, int first, int last);
int JROISetBackground(CRoi* h, CBackground* background);
int JROISetMethod(CRoi* h, int method);

int JROIGetCentroid(CRoi* h, double* value, double* uncertainty);
int JROIGetCentroidCorrected(CRoi* h, double* value, double* uncertainty);
int JROIGetCentroidUncorrected(CRoi* h, double* value, double* uncertainty);
int JROIGetCentroidParabole(CRoi* h, double* value, double* uncertainty);
int JROIGetCentroidGaussian(CRoi* h, double* value, double* uncertainty);
int JROIGetMaxCounts(CRoi* h, int* channel, int32_t* counts);
int JROIGetFwhmChn(CRoi* h, double* value, double* uncertainty);
int JROIGetFwhmPerc(CRoi* h, double* value, double* uncertainty);
int JROIGetFwtmChn(CRoi* h, double* value, double* uncertainty);
int JROIGetFwtmPerc(CRoi* h, double* value, double* uncertainty);
int JROIGetGaussRatio(CRoi* h, double* value, double* uncertainty);
int JROIGetIntegral(CRoi* h, int32_t* counts);
int JROIGetTotalBack(CRoi* h, double* value, double* uncertainty);
int JROIGetNetArea(CRoi* h, double* value, double* uncertainty);

// All nineteen values at once, freshly computed; a null pointer skips its
// value. Nothing is written when the calculation fails.
int JROIGetAllDataUpdated(CRoi* h, double* centroid, double* centroidUnc, int* maxChannel,
                          int32_t* maxCounts, double* fwhm, double* fwhmUnc, double* fwhmPerc,
                          double* fwhmPercUnc, double* fwtm, double* fwtmUnc, double* fwtmPerc,
                          double* fwtmPercUnc, double* gaussRatio, double* gaussRatioUnc,
                          int32_t* integral, double* background, double* backgroundUnc, double* net,
                          double* netUnc);
}
