// The analysis commands on the active view and the calibration
// coefficients typed by hand or handed over by the calibration dialog.
#include "MainWindow.h"
#include "TovrinSplitWidget.h"

void MainWindow::findPeaks() { commandNotAvailable(tr("Peak search")); }
void MainWindow::clearMarkedRois() { commandNotAvailable(tr("Peak search")); }
void MainWindow::clearFit() { commandNotAvailable(tr("Peak fitting")); }
void MainWindow::identifyNuclides() { commandNotAvailable(tr("Nuclide identification")); }
void MainWindow::clearNuclideIdentification() { commandNotAvailable(tr("Nuclide identification")); }
void MainWindow::quantifyActivities() { commandNotAvailable(tr("Quantification")); }
bool MainWindow::fullAnalysis() {
  commandNotAvailable(tr("Full analysis"));
  return false;
}

void MainWindow::editEnergyCoefficients(bool) { commandNotAvailable(tr("Calibration coefficients")); }
void MainWindow::editFwhmCoefficients(bool) { commandNotAvailable(tr("Calibration coefficients")); }
void MainWindow::applyEnergyCalibrationToViews(stDataHolder, stDataHolder, stDataHolder, bool, bool) {
  commandNotAvailable(tr("Energy calibration"));
}
void MainWindow::applyFwhmCalibrationToViews(stDataHolder, stDataHolder, stDataHolder, stDataHolder, stDataHolder,
                                             stDataHolder, bool) {
  commandNotAvailable(tr("FWHM calibration"));
}
