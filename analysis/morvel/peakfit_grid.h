// Derivative-free grid search of the peak fit (method 3). The model passes
// from fitf to chisq and minim through one process-wide buffer, so the
// search functions hold GridSearchMutex() while they run; a caller that
// chains several of them and reads the buffer must hold it across the chain.
//
// Parameters per peak: centroid relative to the region, height, width.
#pragma once

#include <mutex>

constexpr int kFittedSpecLength = 32768;

// Model at region index k (channel first + k) of the last evaluation.
extern double m_adFittedSpec[kFittedSpecLength];

std::recursive_mutex& GridSearchMutex();

// 0 converged, 1 sweep limit (251) reached, -1 too few points or no memory.
int nlinfit(const double* y, int lo, int hi, int N, double* a, const int* ia, int* iter,
            double* chi);
// One sweep of line searches over every parameter whose step is not 0.
void minim(const double* y, int lo, int hi, int N, double* a, double* aOld, double* step,
           double* chi);
// Writes the model for indexes lo..hi into m_adFittedSpec; an index outside
// the buffer throws the int -999.
void fitf(int lo, int hi, int N, const double* a);
// Neyman chi-square of y against m_adFittedSpec over lo..hi (points with y > 0).
double chisq(const double* y, int lo, int hi);
