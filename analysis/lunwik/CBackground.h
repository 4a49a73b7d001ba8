// Continuum ("background") under one region of a spectrum. The counts are
// borrowed, not owned. Setters only flag the result as out of date; the work
// is done on the next read that needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CSpectrum;

class CBackground {
 public:
  static constexpr int kChannels = 32768;

  CBackground();
  virtual ~CBackground();

  int SetSpectrum(CSpectrum* s);
  // Refuses (-12, nothing changed) limits outside 0..32767 or with last < first.
  int SetLimits(int first, int last);
  int GetLimits(int* first, int* last) const;
  int SetMethod(int m);
  int GetMethod(int* m) const;
  int SetAvgChannels(int n);
  int GetAvgChannels(int* n) const;
  int SetSteps(int n);
  int GetSteps(int* n) const;
  // Copies min(n, channel count) values from channel 0; -30 when the
  // recalculation failed, -102 for a null destination.
  int GetBackground(double* destination, int n, int* copied);
  // The same for channels first..last only, into last - first + 1 values;
  // channels outside the spectrum read 0. -12 for reversed limits.
  int GetBackgroundRange(int first, int last, double* destination);
  int GetBackgroundTotal(double* totalOut, double* uncertainty);
  // The background over the region as a linear function of the counts it is
  // estimated from (methods 1, 2, 7 and 10): for every channel it reads,
  // inside the region or beside it, the change of the background at each
  // region channel per count in that channel. Row i of `response` (one value
  // per region channel) belongs to channels[i]; other methods give no rows.
  // Recalculates when stale: -30 when that fails, -102 for a null output.
  int GetBackgroundResponse(std::vector<int>* channels, std::vector<double>* response);
  // The same over region channels from..to only (rows of to - from + 1
  // values), at the cost of those channels, so that a long region's pieces
  // each take their own: the region channels before from and after to,
  // apart from the two at either end of the region, all move it alike, and
  // are given once each side, in *below and *above (an empty row where they
  // do not move it or there are none), not in channels. -12 for a range
  // outside the region or reversed, -102 for a null output.
  struct SharedResponse {
    int first = 0, last = -1;  // the channels
    std::vector<double> row;
  };
  int GetBackgroundResponse(std::vector<int>* channels, std::vector<double>* response, int from,
                            int to, SharedResponse* below, SharedResponse* above);

  // Throws -999 when no spectrum is bound or the stored limits are unusable.
  int iCalculate();
  int get_backg_Westmeier(int first, int last, int leftWindow, int rightWindow);
  int get_backg_mov_ave(int first, int last, int halfWidth, const int32_t* counts, int keepCounts);

  // Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
  static double erf(double x);
  static double erfc(double x);

  // The estimate per channel. It is held only over the channels a method
  // computes (the region, or the whole spectrum for the clipping methods),
  // so an object costs what its region needs; every other channel is 0.
  class Estimate {
   public:
    // Zeroes the estimate and holds channels first..last.
    void cover(int first, int last);
    // The value of channel k; 0 where nothing is held.
    double at(int k) const {
      const long long i = static_cast<long long>(k) - origin_;
      return i >= 0 && i < static_cast<long long>(values_.size())
                 ? values_[static_cast<std::size_t>(i)]
                 : 0.0;
    }
    // Channel k for writing; the held channels grow to take it.
    double& operator[](int k) {
      const long long i = static_cast<long long>(k) - origin_;
      if (i < 0 || i >= static_cast<long long>(values_.size())) return grow(k);
      return values_[static_cast<std::size_t>(i)];
    }
    // Channels first .. first + n - 1 into destination.
    void copy(int first, int n, double* destination) const;

   private:
    double& grow(int k);
    int origin_ = 0;
    std::vector<double> values_;
  };

  CSpectrum* spectrum = nullptr;
  Estimate background;
  bool stale = true;
  double total = 0.0;
  double totalUnc = 0.0;
  int firstChannel = 0;
  int lastChannel = kChannels - 1;
  int method = 0;
  int avgChannels = 2;
  int steps = 20;

 private:
  struct Line {
    double a = 0.0;
    double b = 0.0;
    double reducedChi2 = 0.0;
    // Points from..to fitted, or the flat level of the three channels
    // around `edge`.
    int from = 0;
    int to = -1;
    bool flat = false;
    int edge = 0;
  };
  int channels() const;
  double count(int k) const;
  Line fitWindow(int from, int to) const;
  Line searchLine(bool left, int edge, int window) const;
  void linear(double l, double r, int m);
  void step(double l, double r, int m);
  void snip(bool growing);
  void snipSmoothed();
  void snipLogLog();
  void smoothStep(double l, double r);
};

extern "C" {
int JBAKAddBackground(CSpectrum* spectrum, CBackground** handle);
int JBAKDelBackground(CBackground** handle);
int JBAKSetLimits(CBackground* h, int first, int last);
int JBAKGetLimits(CBackground* h, int* first, int* last);
int JBAKSetMethod(CBackground* h, int m);
int JBAKGetMethod(CBackground* h, int* m);
int JBAKSetAvgChannels(CBackground* h, int n);
int JBAKGetAvgChannels(CBackground* h, int* n);
int JBAKSetSteps(CBackground* h, int n);
int JBAKGetSteps(CBackground* h, int* n);
int JBAKGetBackground(CBackground* h, double* destination, int n, int* copied);
int JBAKGetBackgroundTotal(CBackground* h, double* total, double* uncertainty);
}
