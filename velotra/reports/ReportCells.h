// Cells whose look follows a quality test. The sections use them; the
// tests check their limits directly, since a real ROI cannot be made to
// land on a limit exactly.
#pragma once

#include <QString>

namespace reports {

// The centroid method of a manual ROI when the settings hold none: the one
// the document applies to a new manual ROI.
constexpr int kDefaultRoiCentroidMethod = 0;
// preferences/model/roi/centroidmethod.
int roiCentroidMethodSetting();

// Plain from 0.65 to 1.1, orange elsewhere above 0, red "--" at 0 or below.
QString gaussRatioCell(double ratio, double uncertainty, double k);

// The reduced chi-square of a ROI fit: plain below 10, orange below 100,
// red in exponent notation from 100; a red "--" at 0 or below.
QString roiChi2Text(double chi2, int prec);

// The identification cell of a peak that has no nuclide: "Not identified"
// in red, or, for a fitted peak that does not stand above its decision
// threshold (and so takes part in no identification and no activity),
// "Below the decision threshold" in grey.
QString unnamedPeakCell(void* doc, double centroid, const QString& open = QStringLiteral("<td>"));

}  // namespace reports
