// Members still to be filled in; each answers as a failed or empty step.
#include "TovrinSplitWidget.h"

bool TovrinSplitWidget::identifyNuclides() { return false; }
void TovrinSplitWidget::clearNID() {}
bool TovrinSplitWidget::quantify() { return false; }
bool TovrinSplitWidget::fullAnalysis(bool, bool) { return false; }
void TovrinSplitWidget::setSampleId(const QString&) {}
void TovrinSplitWidget::addManualRoi(double, double) {}
bool TovrinSplitWidget::roiRemoveAtCursor() { return false; }
bool TovrinSplitWidget::assignRadiationToPeak(stNucLib) { return false; }
bool TovrinSplitWidget::removeRadiationFromPeak(int, int) { return false; }
bool TovrinSplitWidget::applyEnergyCalibration(double, double, double, double, double, double, bool) { return false; }
void TovrinSplitWidget::applyFwhmCalibration(double, double, double, double, double, double, double, double, double,
                                             double, double, double) {}
void TovrinSplitWidget::showEfficiencyReport() {}
int TovrinSplitWidget::addEnergyCalibrationPoint(double, double, double, double, double) { return -40; }
void TovrinSplitWidget::saveCalibrationFile(const QString&, bool, bool, bool) {}
void TovrinSplitWidget::loadCalibrationFile(const QString&, bool, bool, bool) {}
void TovrinSplitWidget::loadModelFile(const QString&, bool, bool, bool) {}
void TovrinSplitWidget::saveModelFile(const QString&) {}
void TovrinSplitWidget::saveFullTemplate(const QString&) {}
void TovrinSplitWidget::saveRoiFile(const QString&) {}
void TovrinSplitWidget::applyFullTemplate(const QString&) {}
void TovrinSplitWidget::loadRoiFile(const QString&) {}
bool TovrinSplitWidget::runProcedure(bool) { return false; }
bool TovrinSplitWidget::runBatchItem(stBatchSettings&) { return false; }
void TovrinSplitWidget::saveStampedProcedureOutput() {}
void TovrinSplitWidget::showIncludedRadiations() {}
void TovrinSplitWidget::lookForTag(const QString&) {}
void TovrinSplitWidget::fillRadiationList(int, const QString&, int) {}
int TovrinSplitWidget::applyRadiationFilter(double, int) { return 0; }
bool TovrinSplitWidget::isRadiationAssigned(int) { return false; }
void TovrinSplitWidget::highlightRadiationLine(double, const QString&, bool) {}
void TovrinSplitWidget::radiationCurrentItemChanged(QListWidgetItem*, QListWidgetItem*) {}
void TovrinSplitWidget::radiationItemChanged(QListWidgetItem*) {}
void TovrinSplitWidget::updateLibraryRadiationMarkers() {}
void TovrinSplitWidget::highlightLibraryRadiation(double, QString, bool) {}
void TovrinSplitWidget::removeLibraryRadiationMarker(double, QString&) {}
void TovrinSplitWidget::clearLibraryRadiationMarkers() {}
void TovrinSplitWidget::peakAdd(bool) {}
void TovrinSplitWidget::peakRemove(double) {}
void TovrinSplitWidget::peakRemoveAllAutoPeaks() {}
void TovrinSplitWidget::peakRemoveAllNonManualRoiPeaks() {}
void TovrinSplitWidget::highlightPeak(bool, double) {}
void TovrinSplitWidget::removeAllROIs_slot() {}
void TovrinSplitWidget::findNuclide(double) {}
void TovrinSplitWidget::lookForCandidates(bool) {}
void TovrinSplitWidget::setWROIStart(double) {}
void TovrinSplitWidget::setWROIEnd(double) {}
void TovrinSplitWidget::roiDelAtIdx(int) {}
void TovrinSplitWidget::roiUpdateLimits(int) {}
void TovrinSplitWidget::lookForNuclide() {}
int TovrinSplitWidget::updateContextMenuNucLib(double, int) { return 0; }
