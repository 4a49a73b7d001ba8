// The option lists of the analysis model dock: display texts with the
// document's integer codes as item data, and the defaults that depend on
// the detector or the peak-search method.
#pragma once

class QComboBox;

namespace modeldock {

// The lists the dock's constructor fills, in the order it fills them.
void fillDetectors(QComboBox* box);
void fillContinuumMethods(QComboBox* singlet, QComboBox* multiplet);
void fillPeakSearchMethods(QComboBox* box);
void fillPeakMarkingMethods(QComboBox* box);
void fillFitMethods(QComboBox* box);
void fillToleranceUnits(QComboBox* box);
void fillActivityMethods(QComboBox* box);
void fillResultGrouping(QComboBox* box);
void fillActivityUnits(QComboBox* box);
void fillNormalisations(QComboBox* box);
void fillMassUnits(QComboBox* box);

// Channels averaged at each end of a ROI continuum, by detector code.
int averagingChannelsForDetector(int detector);
int defaultPeakSearchMethod(int detector);
void defaultPeakSearchParameters(int method, int* filterWidth, double* sensitivity);

// Makes the row carrying the code current; false (and no change) when no
// row carries it.
bool selectCode(QComboBox* box, int code);
// The code of the current row; 0 without a current row or a code.
int codeOf(const QComboBox* box);

}  // namespace modeldock
