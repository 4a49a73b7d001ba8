// Every command of the window as one QAction, shared by the menus and the
// toolbars so that one enabling shows everywhere. Texts are the tool tips,
// never status tips. Which actions are enabled is decided in one place,
// updateMenus (MainWindowState.cpp).
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMdiArea>

#include "DialogPlacement.h"
#include "EnergyCalibrationDialog.h"
#include "MainWindow.h"
#include "ReportTemplate.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {

// Each action carries its member's name as object name, so that tests and
// scripts find it.
QAction* makeAction(MainWindow* owner, const char* name, const QString& text,
                    const QString& tip = QString()) {
  // The window is both the parent, which deletes the action with it, and the context of the
  // connection, so commandBegins is not called on a window that is gone. Signals reach their
  // receivers in the order of connecting, which is why an action needed here should come from this
  // helper: one built by hand would run its command without commandBegins.
  auto* a = new QAction(text, owner);
  a->setObjectName(QLatin1String(name));
  // Without a tip of its own the action falls back to its text, which Qt shows without the
  // ampersand that marks the menu key. The short entries further down rely on this and pass none.
  if (!tip.isEmpty()) a->setToolTip(tip);
  // Connected before the command itself, so that it runs first.
  QObject::connect(a, &QAction::triggered, owner, [owner] { owner->commandBegins(); });
  return a;
}

// Returns the same action so that it can wrap makeAction in one expression. The initial mark is
// set before the caller connects anything further, so an action created checked, such as
// logScaleAct, does not run its command during construction.
QAction* checkable(QAction* a, bool checked = false) {
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

}  // namespace

// Meant to run once per window: a second call would append the report sections to reportSections
// again and leave the first set of actions behind as children of the window. mdiArea must exist by
// then, because the next and previous window actions are connected to it directly.
void MainWindow::createActions() {
  // Commands on the active view do nothing without one; their checks (rights,
  // a running fit) are made where each command starts.
  const auto onView = [this](QAction* a, UserAction right, auto&& call) {
    // The order of the checks decides what the user hears: without a view nothing happens, a
    // running fit is reported before any question of rights, and the right is asked last. The
    // callable is captured by value, since the lambda passed in is a temporary and the connection
    // outlives createActions.
    connect(
        a, &QAction::triggered, a,
        [this, right, call](bool checked) {
          // The view is looked up when the command is triggered, not when the action is made, so
          // one action serves whichever view is current at that moment. Do not capture a view
          // here: it could be closed long before the action goes.
          TovrinSplitWidget* view = viewForCommand();
          if (!view || refuseWhileFitting(view) || !requireRight(right, this)) return;
          call(view, checked);
        },
        Qt::DirectConnection);
  };
  // Plot-only commands need no right, but still keep off a document being fitted.
  const auto onPlot = [this](QAction* a, auto&& call) {
    // The callables given to onPlot use v->plot without a test of their own, so the check for a
    // missing plot has to stay in this wrapper. For a checkable action Qt flips the mark before it
    // emits triggered, so checked is the new state, which the layer, residuals and grid commands
    // pass on.
    connect(
        a, &QAction::triggered, a,
        [this, call](bool checked) {
          TovrinSplitWidget* view = viewForCommand();
          if (!view || !view->plot || refuseWhileFitting(view)) return;
          call(view, checked);
        },
        Qt::DirectConnection);
  };

  // ---- file and projects ----
  openAct = makeAction(this, "openAct", tr("&Open"), tr("Open an existing file"));
  // The standard key brings each binding the platform defines for the command, where setShortcut
  // would keep a single one. Save, close, print, quit and next window are set the same way.
  openAct->setShortcuts(QKeySequence::Open);
  connect(openAct, &QAction::triggered, this, &MainWindow::open);
  saveAct = makeAction(this, "saveAct", tr("&Save"), tr("Save document data into a file"));
  saveAct->setShortcuts(QKeySequence::Save);
  connect(saveAct, &QAction::triggered, this, &MainWindow::save);
  saveAsAct = makeAction(this, "saveAsAct", tr("Save &As"),
                         tr("Save current document with a different filename"));
  // The key sequence goes through tr, so a translation can choose other keys. A translated text
  // must still be one that QKeySequence can parse, or the action loses its shortcut.
  saveAsAct->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
  connect(saveAsAct, &QAction::triggered, this, &MainWindow::saveAs);
  closeAct = makeAction(this, "closeAct", tr("&Close"), tr("Close current document"));
  closeAct->setShortcuts(QKeySequence::Close);
  // The default context would let the shortcut act anywhere in the window. With this one it acts
  // when the focus is in a widget the action was added to, or in a child of that widget, so where
  // closeAct is added decides where its keys work.
  closeAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(closeAct, &QAction::triggered, this, &MainWindow::closeDocument);
  importTemplateAct = makeAction(this, "importTemplateAct", tr("&Import from full template..."),
                                 tr("Import all settings from an existing file"));
  connect(importTemplateAct, &QAction::triggered, this, &MainWindow::importFullTemplate);
  exportTemplateAct = makeAction(this, "exportTemplateAct", tr("&Export as full template..."),
                                 tr("Export file as full template"));
  connect(exportTemplateAct, &QAction::triggered, this, &MainWindow::exportFullTemplate);
  applyDefaultTemplateAct =
      makeAction(this, "applyDefaultTemplateAct", tr("&Apply default template..."),
                 tr("Apply all settings from the default full template file"));
  connect(applyDefaultTemplateAct, &QAction::triggered, this, &MainWindow::applyDefaultTemplate);
  importModelAct = makeAction(this, "importModelAct", tr("&Import model..."),
                              tr("Import analysis model settings from an existing file"));
  connect(importModelAct, &QAction::triggered, this, &MainWindow::loadModel);
  exportModelAct = makeAction(this, "exportModelAct", tr("&Export model..."),
                              tr("Export analysis model settings into a file"));
  connect(exportModelAct, &QAction::triggered, this, &MainWindow::exportModel);
  sessionAct = makeAction(this, "sessionAct", tr("&Session"), tr("Save or load documents session"));
  connect(sessionAct, &QAction::triggered, this, &MainWindow::manageSessions);
  printAct = makeAction(this, "printAct", tr("&Print"), tr("Print file consolidated report"));
  printAct->setShortcuts(QKeySequence::Print);
  // The lambda fixes the argument. Connected directly, a slot that takes a bool would receive the
  // checked flag of triggered, which is false for an action that cannot be checked, and that is
  // the value printReportAct passes for the current report.
  connect(printAct, &QAction::triggered, this, [this]() { printReport(true); });
  exitAct = makeAction(this, "exitAct", tr("E&xit"), tr("Exit program"));
  exitAct->setShortcuts(QKeySequence::Quit);
  // Closing the windows sends each of them a close event, which it can refuse, so the program
  // stays open when a window declines to close. The event loop ends by Qt's default once the last
  // window has gone.
  connect(exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);

  // ---- users ----
  signInAct = makeAction(this, "signInAct", tr("Sign in"), tr("Sign in as given user"));
  connect(signInAct, &QAction::triggered, this, &MainWindow::signIn);
  signOutAct = makeAction(this, "signOutAct", tr("Sign out"), tr("Sign out current user"));
  connect(signOutAct, &QAction::triggered, this, &MainWindow::signOut);
  userManagerAct = makeAction(this, "userManagerAct", tr("&Manager"),
                              tr("Manage all users (only available for administrator)"));
  connect(userManagerAct, &QAction::triggered, this, [this]() { manageUsers(); });
  reviewLogBookAct =
      makeAction(this, "reviewLogBookAct", tr("&Review logbook"),
                 tr("Review logbook file in details (only available for administrator)"));
  connect(reviewLogBookAct, &QAction::triggered, this, &MainWindow::reviewLogBook);

  // ---- device and acquisition ----
  connectAct = makeAction(this, "connectAct", tr("&Connect..."),
                          tr("Connects to an acquisition hardware (detector-MCA)"));
  connect(connectAct, &QAction::triggered, this, &MainWindow::searchDevices);
  disconnectAct = makeAction(this, "disconnectAct", tr("&Disconnect"),
                             tr("Disconnect from the current acquisition hardware (detector-MCA)"));
  connect(disconnectAct, &QAction::triggered, this, &MainWindow::disconnectDevice);
  // The checkable commands for docks and dialogs listen to triggered, which comes when the user
  // picks the action. A setChecked from code emits toggled but not triggered, so the mark can be
  // brought into line with what is on screen without running the command a second time.
  deviceSettingsAct = checkable(makeAction(
      this, "deviceSettingsAct", tr("S&et..."),
      tr("Sets the parameters for the currently connected acquisition hardware (detector-MCA)")));
  connect(deviceSettingsAct, &QAction::triggered, this, &MainWindow::toggleDeviceSettings);
  presetsAct = makeAction(this, "presetsAct", tr("Pre&sets..."),
                          tr("Shows the stop presets of the acquisition hardware: live time, real "
                             "time and counts"));
  connect(presetsAct, &QAction::triggered, this, &MainWindow::showPresets);
  oscilloscopeAct =
      checkable(makeAction(this, "oscilloscopeAct", tr("&Oscilloscope..."),
                           tr("Tune the acquisition hardware using a digital oscilloscope")));
  connect(oscilloscopeAct, &QAction::triggered, this, &MainWindow::toggleSignalInspector);
  startAct = makeAction(this, "startAct", tr("&Start"), tr("Starts data acquisition"));
  // Start, stop and pause skip onView because the members make their own checks and also set the
  // taskbar button. Start differs from the other two: it may ask about a switched-off high voltage
  // first, and checks the fit and the right after that, in startAcquisitionRun.
  connect(startAct, &QAction::triggered, this, &MainWindow::startAcquisition);
  stopAct = makeAction(this, "stopAct", tr("St&op"), tr("Stops data acquisition"));
  connect(stopAct, &QAction::triggered, this, &MainWindow::stopAcquisition);
  pauseAct = makeAction(this, "pauseAct", tr("&Pause"), tr("Pauses data acquisition"));
  connect(pauseAct, &QAction::triggered, this, &MainWindow::pauseAcquisition);
  clearAct = makeAction(this, "clearAct", tr("C&lear"),
                        tr("Clear only spectrum data (including MCA data and acquisition timers)"));
  // The view's flag says whether the ROIs go too: "Clear" keeps them.
  onView(clearAct, UserAction::AcquireData, [](TovrinSplitWidget* v, bool) { v->clearAcq(false); });
  clearAllAct = makeAction(
      this, "clearAllAct", tr("C&lear all"),
      tr("Clear all data (including spectrum data, MCA data, acquisition timers, ROIs/Peaks)"));
  onView(clearAllAct, UserAction::AcquireData,
         [](TovrinSplitWidget* v, bool) { v->clearAcq(true); });
  // Nothing is there yet to automate: the entry stays greyed (updateMenus).
  automationAct = makeAction(this, "automationAct", tr("Automation..."),
                             tr("Create the steps for data acquisition automation"));

  // ---- records and settings ----
  detectorAct = makeAction(this, "detectorAct", tr("&Detector..."), tr("Edit detector parameters"));
  connect(detectorAct, &QAction::triggered, this, &MainWindow::editDetector);
  sampleAct = makeAction(this, "sampleAct", tr("&Sample..."), tr("Edit sample parameters"));
  connect(sampleAct, &QAction::triggered, this, &MainWindow::editSample);
  experimentalSetupAct = makeAction(this, "experimentalSetupAct", tr("&Experimental setup..."),
                                    tr("Edit experimental setup parameters"));
  connect(experimentalSetupAct, &QAction::triggered, this, &MainWindow::editExperimentalSetup);
  measurementAct = makeAction(this, "measurementAct", tr("&Measurement..."),
                              tr("Edit measurement related parameters"));
  connect(measurementAct, &QAction::triggered, this, &MainWindow::editMeasurement);
  certificatesAct = makeAction(this, "certificatesAct", tr("&Certificates..."),
                               tr("Launches editor for certificates of references or standards"));
  connect(certificatesAct, &QAction::triggered, this, &MainWindow::editCertificates);
  nuclideLibraryAct = makeAction(this, "nuclideLibraryAct", tr("&Nuclide library..."),
                                 tr("Launches editor for creating or editing nuclide libraries"));
  connect(nuclideLibraryAct, &QAction::triggered, this, &MainWindow::editNuclideLibrary);
  preferencesAct =
      makeAction(this, "preferencesAct", tr("&Preferences..."), tr("Edit program's preferences"));
  connect(preferencesAct, &QAction::triggered, this, &MainWindow::showPreferences);
  // An action group is exclusive unless told otherwise, so checking one mode unchecks the other.
  // Both actions start unchecked, and the connections use triggered, so creating them leaves the
  // view mode of the area as it is.
  viewModeGroup = new QActionGroup(this);
  tabbedViewAct = checkable(makeAction(this, "tabbedViewAct", tr("Tabbed windows")));
  subWindowViewAct = checkable(makeAction(this, "subWindowViewAct", tr("Sub windows")));
  viewModeGroup->addAction(tabbedViewAct);
  viewModeGroup->addAction(subWindowViewAct);
  connect(tabbedViewAct, &QAction::triggered, this,
          [this]() { mdiArea->setViewMode(QMdiArea::TabbedView); });
  connect(subWindowViewAct, &QAction::triggered, this,
          [this]() { mdiArea->setViewMode(QMdiArea::SubWindowView); });
  showModelAct = checkable(makeAction(this, "showModelAct", tr("Show analysis model")));
  // This one listens to toggled, unlike the dock commands above, so showModelDock also runs when
  // code changes the mark. The connection is made after the action was created unchecked, so
  // nothing is called here; a setChecked that does not change the state emits nothing either.
  connect(showModelAct, &QAction::toggled, this, &MainWindow::showModelDock);

  // ---- spectrum: ROIs and peaks ----
  deleteRoiAct =
      makeAction(this, "deleteRoiAct", tr("Delete"), tr("Deletes seleted ROI from this spectrum"));
  connect(deleteRoiAct, &QAction::triggered, this, &MainWindow::removeRoiAtCursor);
  deleteAllRoisAct = makeAction(this, "deleteAllRoisAct", tr("Delete all"),
                                tr("Deletes all ROIs from this spectrum"));
  onView(deleteAllRoisAct, UserAction::Rois,
         [](TovrinSplitWidget* v, bool) { v->removeAllROIs_slot(); });
  roiDataAct = checkable(makeAction(this, "roiDataAct", tr("Data"), tr("Shows data from ROIs")));
  connect(roiDataAct, &QAction::triggered, this, &MainWindow::toggleRoiDataDock);
  loadRoisAct = makeAction(this, "loadRoisAct", tr("Load"), tr("Load ROIs from a file"));
  connect(loadRoisAct, &QAction::triggered, this, &MainWindow::loadRois);
  saveRoisAct = makeAction(this, "saveRoisAct", tr("Save"), tr("Save ROIs into a file"));
  connect(saveRoisAct, &QAction::triggered, this, &MainWindow::saveRois);
  insertPeakAct = makeAction(this, "insertPeakAct", tr("Insert"),
                             tr("Insert a peak at current cursor position"));
  onView(insertPeakAct, UserAction::Peaks, [](TovrinSplitWidget* v, bool) { v->peakAdd(false); });
  insertPeakFromNuclideAct =
      makeAction(this, "insertPeakFromNuclideAct", tr("Insert from nuclide..."),
                 tr("Insert a peak from a nuclide"));
  onView(insertPeakFromNuclideAct, UserAction::Peaks,
         [](TovrinSplitWidget* v, bool) { v->showIncludedRadiations(); });
  peakDataAct = checkable(makeAction(this, "peakDataAct", tr("Data"), tr("Shows data for peaks")));
  connect(peakDataAct, &QAction::triggered, this, &MainWindow::togglePeakDataDock);

  // ---- spectrum: view, scales and axes ----
  spectrumRangeGroup = new QActionGroup(this);
  workRegionAct = checkable(
      makeAction(this, "workRegionAct", tr("Work region"), tr("View analysis region only")));
  // The plot is handed the document's handle here, and during a fit that document belongs to the
  // worker thread. This is why even a mere change of the visible range goes through the refusal in
  // onPlot.
  onPlot(workRegionAct,
         [](TovrinSplitWidget* v, bool) { v->plot->zoomToWorkingRegion(v->gxHandle); });
  fullSpectrumAct =
      checkable(makeAction(this, "fullSpectrumAct", tr("Full spectrum"), tr("View full spectrum")));
  onPlot(fullSpectrumAct,
         [](TovrinSplitWidget* v, bool) { v->plot->showFullSpectrum(v->gxHandle); });
  spectrumRangeGroup->addAction(workRegionAct);
  spectrumRangeGroup->addAction(fullSpectrumAct);
  residualsAct = checkable(
      makeAction(this, "residualsAct", tr("Residuals plot"), tr("View fitting residuals plot")));
  onPlot(residualsAct,
         [](TovrinSplitWidget* v, bool checked) { v->plot->showResidualsPlot(checked); });
  cursorsAct =
      checkable(makeAction(this, "cursorsAct", tr("Cursors"), tr("View multiple cursors")));
  connect(cursorsAct, &QAction::triggered, this, &MainWindow::setMultipleCursors);

  // The action comes in as a reference to the member pointer, so the member is set before onPlot
  // connects it. The outer lambda may capture by reference because it is called during
  // createActions alone; the inner one runs much later and must copy the layer number, whose
  // parameter is gone by then.
  const auto makeWhatToPlotAction = [&](QAction*& a, const char* name, const QString& text,
                                        const QString& tip, int layer) {
    a = checkable(makeAction(this, name, text, tip));
    onPlot(a, [layer](TovrinSplitWidget* v, bool checked) {
      v->plot->updateWhatToPlot(checked, layer);
    });
  };
  // The last argument is the plot's own number for the layer and does not follow the order of the
  // entries: peaks come second here but are layer 9. Unchecking the background, for example, ends
  // in updateWhatToPlot(false, 6), so entries can be reordered as long as each keeps its number.
  makeWhatToPlotAction(plotSpectrumAct, "plotSpectrumAct", tr("Spectrum"),
                       tr("Show or hide the spectrum"), 0);
  makeWhatToPlotAction(plotPeaksAct, "plotPeaksAct", tr("Peaks"), tr("Show or hide peaks"), 9);
  makeWhatToPlotAction(plotBackgroundAct, "plotBackgroundAct", tr("Background"),
                       tr("Show or hide the background"), 6);
  makeWhatToPlotAction(plotManualRoisAct, "plotManualRoisAct", tr("Manual ROIs"),
                       tr("Show or hide manually added ROIs"), 3);
  makeWhatToPlotAction(plotAutoRoisAct, "plotAutoRoisAct", tr("Automatic ROIs"),
                       tr("Show or hide automatically added ROIs"), 8);
  makeWhatToPlotAction(plotFitAct, "plotFitAct", tr("Fitting results"),
                       tr("Show or hide spectrum fit results"), 5);
  makeWhatToPlotAction(plotNidLabelsAct, "plotNidLabelsAct", tr("NID labels"),
                       tr("Show or hide the labels for identified peaks"), 7);

  yScaleGroup = new QActionGroup(this);
  // The type is copied into the stored callable for the same reason as the layer above. The mark
  // is set before the action joins the group and before its command is connected, so the
  // logarithmic scale starts as the checked one without a call to setYScale.
  const auto scale = [&](QAction*& a, const char* name, const QString& text, const QString& tip,
                         int type, bool checked) {
    a = checkable(makeAction(this, name, text, tip), checked);
    yScaleGroup->addAction(a);
    onPlot(a, [type](TovrinSplitWidget* v, bool) { v->plot->setYScale(type); });
  };
  scale(linearScaleAct, "linearScaleAct", tr("Linear"), tr("Use linear scale"), 0, false);
  scale(logScaleAct, "logScaleAct", tr("Log"), tr("Use logarithmic scale"), 1, true);
  scale(sqrtScaleAct, "sqrtScaleAct", tr("Square root"), tr("Use square-root scale"), 2, false);

  xAxisGroup = new QActionGroup(this);
  xAxisGroup->setExclusive(true);
  energyAxisAct = checkable(makeAction(this, "energyAxisAct", tr("Energy [keV]")));
  channelAxisAct = checkable(makeAction(this, "channelAxisAct", tr("Channel")));
  xAxisGroup->addAction(energyAxisAct);
  xAxisGroup->addAction(channelAxisAct);
  // The numbers run against the order of the entries: energy is unit 1 and channel is unit 0. The
  // choice goes through setAxisUnit rather than onPlot because the region markers and the lines of
  // the calibration dialog have to be renewed with the axis.
  connect(energyAxisAct, &QAction::triggered, this, [this]() { setAxisUnit(1); });
  connect(channelAxisAct, &QAction::triggered, this, [this]() { setAxisUnit(0); });

  yAxisGroup = new QActionGroup(this);
  countsAct = checkable(makeAction(this, "countsAct", tr("Counts")), true);
  // Only the base text is translated; " (cps)" stays as it is.
  countRateAct = checkable(
      makeAction(this, "countRateAct", QObject::tr("Counts/sec") + QStringLiteral(" (cps)")));
  yAxisGroup->addAction(countsAct);
  yAxisGroup->addAction(countRateAct);
  // Here the first entry is 0, the plain counts, and 1 is the count rate. Counts start checked,
  // and as that mark is set before this connection is made, no plot is touched.
  onPlot(countsAct, [](TovrinSplitWidget* v, bool) { v->plot->setYAxisUnit(0); });
  onPlot(countRateAct, [](TovrinSplitWidget* v, bool) { v->plot->setYAxisUnit(1); });

  xGridAct = checkable(makeAction(this, "xGridAct", tr("Show x-axis grids")));
  yGridAct = checkable(makeAction(this, "yGridAct", tr("Show y-axis grids")));
  gridsAct = checkable(
      makeAction(this, "gridsAct", tr("Show both grids"), tr("Toggles spectrum plot grids")));
  // One grid on checks "both" only when the other is on too; one off unchecks it.
  onPlot(xGridAct, [this](TovrinSplitWidget* v, bool checked) {
    // With y already on, switching x on gives true && true and checks "both"; switching x off
    // again gives false, while y stays on. That works because setChecked does not emit triggered:
    // if gridsAct were connected through toggled, unchecking it here would run setGrids(false) and
    // take the y grid away as well.
    v->setXGrid(checked);
    gridsAct->setChecked(checked && yGridAct->isChecked());
  });
  onPlot(yGridAct, [this](TovrinSplitWidget* v, bool checked) {
    v->setYGrid(checked);
    gridsAct->setChecked(checked && xGridAct->isChecked());
  });
  connect(gridsAct, &QAction::triggered, this, &MainWindow::setGrids);
  exportPlotAct = makeAction(this, "exportPlotAct", tr("Export spectrum plot as image"));
  // An image file is written, so this plot command goes through onView to have the SaveFiles right
  // asked. onView does not look at v->plot, so a callable given to it must not use the plot
  // without testing it first.
  onView(exportPlotAct, UserAction::SaveFiles,
         [](TovrinSplitWidget* v, bool) { v->exportSpectrumPlot(); });

  // ---- calibrations and analysis ----
  energyCalibrationAct =
      checkable(makeAction(this, "energyCalibrationAct", tr("Edit full energy/FWHM calibration")));
  connect(energyCalibrationAct, &QAction::triggered, this, &MainWindow::energyCalibration);
  energyCoefficientsAct = checkable(
      makeAction(this, "energyCoefficientsAct", tr("Edit energy calibration coefficients")));
  connect(energyCoefficientsAct, &QAction::triggered, this, &MainWindow::editEnergyCoefficients);
  fwhmCoefficientsAct =
      checkable(makeAction(this, "fwhmCoefficientsAct", tr("Edit FWHM calibration coefficients")));
  connect(fwhmCoefficientsAct, &QAction::triggered, this, &MainWindow::editFwhmCoefficients);
  efficiencyCalibrationAct =
      makeAction(this, "efficiencyCalibrationAct", tr("Edit efficiency calibration"));
  connect(efficiencyCalibrationAct, &QAction::triggered, this, &MainWindow::efficiencyCalibration);
  loadCalibrationAct = makeAction(this, "loadCalibrationAct", tr("Load calibration"));
  connect(loadCalibrationAct, &QAction::triggered, this, &MainWindow::loadCalibration);
  saveCalibrationAct = makeAction(this, "saveCalibrationAct", tr("Save calibration"));
  connect(saveCalibrationAct, &QAction::triggered, this, &MainWindow::saveCalibrations);
  fullAnalysisAct = makeAction(this, "fullAnalysisAct", tr("Full analysis"));
  connect(fullAnalysisAct, &QAction::triggered, this, &MainWindow::fullAnalysis);
  findPeaksAct = makeAction(this, "findPeaksAct", tr("Find peaks"));
  connect(findPeaksAct, &QAction::triggered, this, &MainWindow::findPeaks);
  clearPeaksAct = makeAction(this, "clearPeaksAct", tr("Clear found peaks"));
  connect(clearPeaksAct, &QAction::triggered, this, &MainWindow::clearMarkedRois);
  fitPeaksAct = makeAction(this, "fitPeaksAct", tr("Fit peaks"));
  // fitPeaks has conditions that onView cannot express: it returns quietly while another fit of
  // this window is still being finished, and it refuses a spectrum that is being acquired or a
  // document without ROIs. Its checks therefore stay in the member.
  connect(fitPeaksAct, &QAction::triggered, this, &MainWindow::fitPeaks);
  clearFitAct = makeAction(this, "clearFitAct", tr("Clear fitted peaks"));
  connect(clearFitAct, &QAction::triggered, this, &MainWindow::clearFit);
  editProcedureAct = makeAction(this, "editProcedureAct", tr("&Edit procedure..."),
                                tr("Editor for creating or editing procedure data"));
  connect(editProcedureAct, &QAction::triggered, this, [this]() { editProcedure(false); });
  batchAnalysisAct = makeAction(this, "batchAnalysisAct", tr("&File batch analysis"),
                                tr("Editor for setup the file batch analysis"));
  connect(batchAnalysisAct, &QAction::triggered, this, &MainWindow::batchAnalysis);
  newQaAct = makeAction(this, "newQaAct", tr("&New QA/QC"),
                        tr("Dialog for creating/editing data quality assurance"));
  connect(newQaAct, &QAction::triggered, this, &MainWindow::newQualityAssurance);
  checkQaAct = makeAction(this, "checkQaAct", tr("&Check for QA/QC"),
                          tr("Check for scheduled quality assurance"));
  connect(checkQaAct, &QAction::triggered, this, &MainWindow::checkQualityAssurance);
  filesBrowserAct = makeAction(this, "filesBrowserAct", tr("&File browser / data statistics"),
                               tr("Dialog for data statistics from files"));
  connect(filesBrowserAct, &QAction::triggered, this, &MainWindow::openFilesBrowser);
  sumSpectraAct =
      makeAction(this, "sumSpectraAct", tr("&Sum spectra"), tr("Tool for several spectra summing"));
  connect(sumSpectraAct, &QAction::triggered, this, &MainWindow::openSumSpectraTool);
  activityDecayAct = makeAction(this, "activityDecayAct", tr("&Activity decay calculation"),
                                tr("Tool to calculate nuclide activity decay"));
  connect(activityDecayAct, &QAction::triggered, this, &MainWindow::openActivityDecayTool);

  // ---- report ----
  reportTemplateAct = makeAction(this, "reportTemplateAct", tr("Report template..."),
                                 tr("Select or edit report templates"));
  // The settings are loaded on each call, also when the dialog is already open. It is placed
  // beside the window just when it was hidden, so a dialog the user has moved stays where it is.
  connect(reportTemplateAct, &QAction::triggered, this, [this]() {
    if (!requireRight(UserAction::Reports, this)) return;
    reportTemplate->loadSettings();
    if (!reportTemplate->isVisible()) placeDialog(reportTemplate, this);
    reportTemplate->show();
  });
  clearReportAct =
      makeAction(this, "clearReportAct", tr("Clear report"), tr("Clear current report contents"));
  connect(clearReportAct, &QAction::triggered, this, &MainWindow::clearReport);
  appendReportAct = checkable(makeAction(this, "appendReportAct", tr("Append contents"),
                                         tr("Toggle appending contents to the report window")));
  // toggled fires for changes made by code too, so the handler first compares the mark with the
  // template's own mode and stops when they agree. Say append mode is off and the user checks the
  // action: true differs from false, the right is asked, and then the mode is switched on.
  connect(appendReportAct, &QAction::toggled, this, [this](bool checked) {
    if (checked == reportTemplate->appendMode()) return;  // mirrored by updateMenus
    if (!requireRight(UserAction::Reports, this)) {
      // A refused change has to put the mark back to the mode still in force. The signals are
      // blocked for the rest of this branch, so that restoring the mark does not enter this
      // handler again.
      const QSignalBlocker block(appendReportAct);
      appendReportAct->setChecked(reportTemplate->appendMode());
      return;
    }
    reportTemplate->setAppendMode(checked);
  });
  exportReportAct = makeAction(this, "exportReportAct", tr("Export current report"),
                               tr("Export report contents into a file"));
  connect(exportReportAct, &QAction::triggered, this, &MainWindow::exportReport);
  printReportAct = makeAction(this, "printReportAct", tr("Print current report"),
                              tr("Print out current report contents"));
  connect(printReportAct, &QAction::triggered, this, [this]() { printReport(false); });

  // A section is an action plus its entry in reportSections, and one slot serves them all by
  // looking up which action sent the signal. An action connected to showReportSection without such
  // an entry would do nothing, so new sections should be added through this helper.
  const auto section = [&](QAction*& a, const char* name, const QString& text, int code,
                           const QString& tip = QString()) {
    a = makeAction(this, name, text, tip);
    reportSections.append({a, code});
    connect(a, &QAction::triggered, this, &MainWindow::showReportSection);
  };
  // The codes are what showChosenReport receives; the order of these calls does not matter to the
  // lookup. Changing a code changes which report is shown, so an entry that is moved must take its
  // number along.
  section(reportFullAct, "reportFullAct", tr("Full report"), 0);
  section(reportUserDefinedAct, "reportUserDefinedAct", tr("User-defined report"), 1);
  section(reportBackgroundAct, "reportBackgroundAct", tr("Background model"), 15);
  section(reportDetectorAct, "reportDetectorAct", tr("Detector"), 34);
  section(reportSampleAct, "reportSampleAct", tr("Sample"), 32);
  section(reportSetupAct, "reportSetupAct", tr("Experimental setup"), 36);
  section(reportMeasurementAct, "reportMeasurementAct", tr("Measurement"), 33);
  section(reportCertificateAct, "reportCertificateAct", tr("Certificate"), 37);
  section(reportPlotAct, "reportPlotAct", tr("Spectrum plot"), 39);
  section(reportCalAllAct, "reportCalAllAct", tr("All calibrations"), 2);
  section(reportCalEnergyAct, "reportCalEnergyAct", tr("Energy calibration"), 3);
  section(reportCalFwhmAct, "reportCalFwhmAct", tr("FWHM calibration"), 4);
  section(reportCalEfficiencyAct, "reportCalEfficiencyAct", tr("Efficiency calibration"), 7);
  section(reportPeaksRoisAct, "reportPeaksRoisAct", tr("Peaks + ROIs"), 14);
  section(reportPeaksAllAct, "reportPeaksAllAct", tr("All Peaks"), 19);
  section(reportPeaksManualAct, "reportPeaksManualAct", tr("Manual Peaks"), 20);
  section(reportPeakSearchAct, "reportPeakSearchAct", tr("Auto Peak Search"), 8);
  section(reportRoisAllAct, "reportRoisAllAct", tr("All ROIs"), 10);
  section(reportRoisAutoAct, "reportRoisAutoAct", tr("Auto marking ROIs"), 11);
  section(reportRoisManualAct, "reportRoisManualAct", tr("Manual ROIs"), 12);
  section(reportRoiCentroidsAct, "reportRoiCentroidsAct", tr("ROI centroids"), 13);
  // Code 21 is also the report that onFitFinished shows by itself once it has taken the result of
  // a fit back, so both places must change together.
  section(reportFitAct, "reportFitAct", tr("Full fitting results"), 21);
  section(reportRefCorrAct, "reportRefCorrAct", tr("Reference correction results"), 22);
  section(reportNidAllAct, "reportNidAllAct", tr("NID: all peaks"), 23);
  section(reportNidExtendedAct, "reportNidExtendedAct",
          tr("NID extended: all peaks including library shifts"), 26);
  section(reportNidIdentifiedAct, "reportNidIdentifiedAct", tr("NID: only identified peaks"), 25);
  section(reportNidNotIdentifiedAct, "reportNidNotIdentifiedAct",
          tr("NID: only not identified peaks"), 24);
  section(reportNidLibraryAct, "reportNidLibraryAct", tr("Included nuclide library lines"), 27);
  // This section and the next three, codes 28 to 31, form the range for which showReportSection
  // calls quantify before showing the report. A further activity report with a code outside that
  // range would be shown without that step unless the condition there is widened.
  section(reportActivityAct, "reportActivityAct", tr("Activity (and MDA)"), 28,
          tr("Report the results for activity (and MDA) calculation"));
  section(reportActivitySimpleAct, "reportActivitySimpleAct", tr("Simplified for nuclides"), 29,
          tr("Short report with nuclides activity (and MDA)"));
  section(reportMdaLibraryAct, "reportMdaLibraryAct", tr("MDA for external library"), 30,
          tr("Report the results for minimum detectable activity calculation for a given external "
             "library"));
  section(reportIso11929Act, "reportIso11929Act", tr("ISO-11929:2010 standard"), 31,
          tr("Characteristic limits following the ISO-11929:2010 standard"));
  section(reportMcaInfoAct, "reportMcaInfoAct", tr("MCA information"), 48);
  section(reportAcquisitionAct, "reportAcquisitionAct", tr("Data acquisition"), 49);
  section(reportMcaAllAct, "reportMcaAllAct", tr("All MCA settings"), 44);
  section(reportMcaMainAct, "reportMcaMainAct", tr("Main MCA settings"), 45);
  section(reportGpioAct, "reportGpioAct", tr("GPIO settings"), 46);
  section(reportMcaAdvancedAct, "reportMcaAdvancedAct", tr("Advanced MCA settings"), 47);
  section(reportSignedUserAct, "reportSignedUserAct", tr("User currently signed"), 40);
  section(reportProcedureAct, "reportProcedureAct", tr("Procedure settings"), 41);
  section(reportSignaturesAct, "reportSignaturesAct", tr("Signatures"), 42);
  section(reportLogoAct, "reportLogoAct", tr("Logo"), 43);

  // ---- windows and help ----
  closeWindowAct = makeAction(this, "closeWindowAct", tr("Cl&ose"), tr("Close the active window"));
  // Shares closeDocument with closeAct but is an action of its own, with a different text and tip
  // and no shortcut, so the close keys are not claimed twice.
  connect(closeWindowAct, &QAction::triggered, this, &MainWindow::closeDocument);
  closeAllWindowsAct =
      makeAction(this, "closeAllWindowsAct", tr("Close &All"), tr("Close all the windows"));
  connect(closeAllWindowsAct, &QAction::triggered, this, &MainWindow::closeAllDocuments);
  tileAct = makeAction(this, "tileAct", tr("&Tile"), tr("Tile the windows"));
  connect(tileAct, &QAction::triggered, this, [this] { applyLayout(WindowLayout::Tiled); });
  tileVerticalAct =
      makeAction(this, "tileVerticalAct", tr("Tile &Vertically"), tr("Tile windows vertically"));
  connect(tileVerticalAct, &QAction::triggered, this,
          [this] { applyLayout(WindowLayout::Vertical); });
  tileHorizontalAct = makeAction(this, "tileHorizontalAct", tr("Tile &Horizontally"),
                                 tr("Tile windows horizontally"));
  connect(tileHorizontalAct, &QAction::triggered, this,
          [this] { applyLayout(WindowLayout::Horizontal); });
  cascadeAct = makeAction(this, "cascadeAct", tr("&Cascade"), tr("Cascade the windows"));
  connect(cascadeAct, &QAction::triggered, this, [this] { applyLayout(WindowLayout::Cascaded); });
  nextWindowAct =
      makeAction(this, "nextWindowAct", tr("Ne&xt"), tr("Move the focus to the next window"));
  nextWindowAct->setShortcuts(QKeySequence::NextChild);
  // Connected to the area itself, without the window's checks for a running fit: moving the focus
  // to another window is allowed while a document is being fitted.
  connect(nextWindowAct, &QAction::triggered, mdiArea, &QMdiArea::activateNextSubWindow);
  previousWindowAct = makeAction(this, "previousWindowAct", tr("Pre&vious"),
                                 tr("Move the focus to the previous window"));
  // The keys as the user reads and presses them first, which the menu shows:
  // Shift+Tab arrives as Backtab, which the standard bindings after it take.
  previousWindowAct->setShortcuts(QList<QKeySequence>{QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Tab)} +
                                  QKeySequence::keyBindings(QKeySequence::PreviousChild));
  connect(previousWindowAct, &QAction::triggered, mdiArea, &QMdiArea::activatePreviousSubWindow);
  helpAct = makeAction(this, "helpAct", tr("&Help"), tr("Open the user's manual"));
  connect(helpAct, &QAction::triggered, this, &MainWindow::showHelp);
  aboutAct = makeAction(this, "aboutAct", tr("&About..."),
                        tr("Information on the version and copyright for this software"));
  connect(aboutAct, &QAction::triggered, this, &MainWindow::showAbout);

  // Both arrays must hold at least 20 entries. The actions are made once, empty and hidden, and
  // wait to be filled, so menus can take them in before there is anything to list. All of a kind
  // share one object name, so a search by name has to ask for the whole list; until they are
  // changed, the tool tips hold the index, "0" to "19".
  for (int i = 0; i < 20; ++i) {
    recentFileActions[i] = makeAction(this, "recentFileAction", QString(), QString::number(i));
    recentFileActions[i]->setVisible(false);
    connect(recentFileActions[i], &QAction::triggered, this, &MainWindow::openRecentEntry);
    sessionActions[i] = makeAction(this, "sessionAction", QString(), QString::number(i));
    sessionActions[i]->setVisible(false);
    connect(sessionActions[i], &QAction::triggered, this, &MainWindow::openSessionEntry);
  }
}

// The x unit of the active plot; the peak-marking region's two lines follow
// it, and so do the calibration dialog's lines while it shows.
void MainWindow::setAxisUnit(int unit) {
  TovrinSplitWidget* view = viewForCommand();
  if (!view || !view->plot || refuseWhileFitting(view)) return;
  // The unit is changed first, so that the markers set next are placed with the new axis already
  // in force. gxPMGetRegion reports success with 0; on any other result first and last mean
  // nothing and the markers are left alone.
  view->plot->setXAxisUnit(unit);
  int first = 0, last = 0;
  if (gxPMGetRegion(view->gxHandle, &first, &last) == 0) view->plot->setRegionMarkers(first, last);
  // The dialog may not have been created yet, hence the test of the pointer before its visibility.
  // A hidden dialog has no lines on the plot to renew.
  if (energyCalibrationDialog && energyCalibrationDialog->isVisible())
    energyCalibrationDialog->resendNUKLines();
}

void MainWindow::setGrids(bool checked) {
  TovrinSplitWidget* view = viewForCommand();
  // The view gets both grids directly, because setting the two marks below does not emit triggered
  // and so does not run the commands of the single grids. Without a view the marks still change
  // together, which keeps them in agreement with "both".
  if (view && !refuseWhileFitting(view)) {
    view->setYGrid(checked);
    view->setXGrid(checked);
  }
  xGridAct->setChecked(checked);
  yGridAct->setChecked(checked);
}

void MainWindow::setMultipleCursors(bool checked) {
  TovrinSplitWidget* view = viewForCommand();
  // Unlike the commands wired through onPlot, this one also asks for the Analysis right, and asks
  // it last, when there is a plot to change and no fit in the way.
  if (!view || !view->plot || refuseWhileFitting(view) || !requireRight(UserAction::Analysis, this))
    return;
  VelotraSettings settings;
  // Written before setupCursors, which gets no argument and so cannot be told the choice directly.
  // The key names no document: the choice is a preference of the program, not of this view.
  settings.setValue(QStringLiteral("preferences/spectrumplot/cursors/usemultiplecursors"), checked);
  view->plot->setupCursors();
}

void MainWindow::showReportSection() {
  TovrinSplitWidget* view = viewForCommand();
  if (!view) return;
  for (const auto& s : reportSections) {
    // sender() is set while a slot runs in answer to a signal. Called as an ordinary function,
    // this method would match no entry and return without showing anything.
    if (s.first != sender()) continue;
    // Checked inside the loop, once the section is found, so that a refusal is shown at most once
    // and just for a report that exists.
    if (refuseWhileFitting(view) || !requireRight(UserAction::Reports, this)) return;
    // The results are computed before the report that prints them: choosing code 29 runs quantify
    // and then showChosenReport(29), while code 21 goes straight to the report. Both ends of the
    // range are included.
    if (s.second >= 28 && s.second <= 31) view->quantify();
    view->showChosenReport(s.second);
    return;
  }
}
