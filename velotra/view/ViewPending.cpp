// Members still to be filled in; each answers as a failed or empty step.
#include "TovrinSplitWidget.h"

// Gives the radiation and nuclide members bodies that read no argument and touch no state, so
// calling one has no effect on the view.
void TovrinSplitWidget::showIncludedRadiations() {}
void TovrinSplitWidget::lookForTag(const QString&) {}
void TovrinSplitWidget::fillRadiationList(int, const QString&, int) {}
// The constant 0 does not depend on the energy or the code passed in.
int TovrinSplitWidget::applyRadiationFilter(double, int) { return 0; }
bool TovrinSplitWidget::isRadiationAssigned(int) { return false; }
void TovrinSplitWidget::highlightRadiationLine(double, const QString&, bool) {}
void TovrinSplitWidget::radiationCurrentItemChanged(QListWidgetItem*, QListWidgetItem*) {}
void TovrinSplitWidget::radiationItemChanged(QListWidgetItem*) {}
void TovrinSplitWidget::updateLibraryRadiationMarkers() {}
void TovrinSplitWidget::highlightLibraryRadiation(double, QString, bool) {}
// The text is taken by reference but not written, so the caller's string comes back unchanged.
void TovrinSplitWidget::removeLibraryRadiationMarker(double, QString&) {}
void TovrinSplitWidget::clearLibraryRadiationMarkers() {}
void TovrinSplitWidget::findNuclide(double) {}
void TovrinSplitWidget::lookForCandidates(bool) {}
void TovrinSplitWidget::lookForNuclide() {}
// Callers get 0 for every argument.
int TovrinSplitWidget::updateContextMenuNucLib(double, int) { return 0; }
