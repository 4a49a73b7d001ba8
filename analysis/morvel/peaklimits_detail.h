// Limits from the differentials without recomputing them, so region building
// can smooth the spectrum once for all its peaks.
#pragma once

class CAnalyze;

namespace morvel_detail {
// Both read the object's diff1/diff2 as CalcDifferentials left them.
int LimitsFrom2ndDiff(CAnalyze& a, int centroid, int begin, int end, double nSigma, int* left,
                      int* right);
int LimitsFrom1st2ndDiff(CAnalyze& a, int centroid, int begin, int end, int* left, int* right);
}  // namespace morvel_detail
