// Enabling, check states and relabelling of every action, computed in one
// place from the active view, its document, the signed-in user's rights and
// a few preferences. The menus only mirror the rights: every command checks
// its right again where it starts.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

#include "About.h"
#include "MainWindow.h"
#include "ReportTemplate.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {

// The states of the active view the menus follow.
struct ViewFlags {
  bool view = false;       // a document view is active
  bool mcs = false;        // its spectrum is an MCS run, with time on the x axis
  bool spectrum = false;   // an active view whose spectrum is no MCS run
  bool device = false;     // its device is connected
  bool acquiring = false;  // the device acquires
  bool paused = false;     // the acquisition is paused
  bool waiting = false;    // a procedure waits for the acquisition's end
  // While the worker fits this view's document nothing here reads it, and
  // every command on it is greyed at the end.
  bool fitted = false;
};

// What the menus read of the active document; nothing without one.
struct DocumentFacts {
  int rois = 0;
  int nuclideLines = 0;
  bool calibrated = false;
  int quantified = 0;
  bool mda = false, iso11929 = false, externalLibrary = false;
  bool referenceCorrection = false;
};

DocumentFacts documentFacts(void* doc) {
  DocumentFacts f;
  if (!doc) return f;
  if (gxROIGetNoOfRois(doc, &f.rois) != 0) f.rois = 0;
  if (gxNUKGetNucLines(doc, &f.nuclideLines) != 0) f.nuclideLines = 0;
  if (gxCALEnIsDone(doc, &f.calibrated, nullptr) != 0) f.calibrated = false;
  if (gxPEAKGetNumberQuantified(doc, &f.quantified) != 0) f.quantified = 0;
  if (gxMDAGetCalcSettingsN(doc, &f.mda, &f.iso11929, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &f.externalLibrary, nullptr, 0, nullptr, nullptr, nullptr,
                            nullptr) != 0)
    f.mda = false;
  bool apply = false;
  if (gxPFGetReferenceCorrection(doc, &apply, nullptr, nullptr) == 0) f.referenceCorrection = apply;
  return f;
}

// One row of the tables below: a command and whether it is open to the user.
struct ActionRule {
  QAction* action;
  bool enabled;
};
struct MenuRule {
  QMenu* menu;
  bool enabled;
};

void apply(std::initializer_list<ActionRule> rules) {
  for (const ActionRule& r : rules) r.action->setEnabled(r.enabled);
}

// A menu greys through its entry in the parent menu or the menu bar.
void apply(std::initializer_list<MenuRule> rules) {
  for (const MenuRule& r : rules) {
    r.menu->setEnabled(r.enabled);
    r.menu->menuAction()->setEnabled(r.enabled);
  }
}

}  // namespace

void MainWindow::updateMenus() {
  updateDockAvailability();
  TovrinSplitWidget* view = activeView;
  const UserRights& rights = userSession().rights();
  const auto r = [&rights](UserAction a) { return rights.has(a); };
  ViewFlags s;
  s.view = view;
  s.mcs = s.view && view->plot && view->plot->isMcsMode();
  s.spectrum = s.view && !s.mcs;
  s.device = s.view && view->isDeviceConnected();
  s.acquiring = s.device && view->isAcquiring();
  s.paused = s.device && view->isAcqPaused();
  s.waiting = s.view && view->isProcedureAfterAcq();
  s.fitted = s.view && view == fittedView();
  void* doc = s.view && !s.fitted ? view->gxHandle : nullptr;
  const DocumentFacts d = documentFacts(doc);

  const bool signedIn = r(UserAction::SignedIn);
  const bool save = s.view && r(UserAction::SaveFiles);
  const bool templates = s.view && r(UserAction::FullAnalysis);
  const bool acquire = s.device && r(UserAction::AcquireData);
  const bool rois = s.view && r(UserAction::Rois);
  const bool peaks = s.view && r(UserAction::Peaks);
  const bool editProcedures = s.spectrum && r(UserAction::ProceduresEdit) && !s.waiting;
  const bool runProcedures = s.spectrum && r(UserAction::ProceduresExecute) && !s.waiting;
  const bool subWindows = mdiArea->viewMode() == QMdiArea::SubWindowView;
  bool reportLogo = false;
  {
    VelotraSettings settings;
    reportLogo =
        settings.value(QStringLiteral("preferences/program/reportlogoinc"), false).toBool();
  }
  apply({
      // File
      {openAct, true},
      {closeAct, s.view && !s.device},
      {saveAct, save},
      {saveAsAct, save},
      {exportModelAct, save},
      {printAct, s.view && r(UserAction::Reports)},
      {importModelAct, s.view},
      {importTemplateAct, templates},
      {applyDefaultTemplateAct, templates},
      {exportTemplateAct, templates && r(UserAction::SaveFiles)},
      // Users
      {signInAct, !signedIn},
      {signOutAct, signedIn},
      {userManagerAct, signedIn && r(UserAction::Admin)},
      {reviewLogBookAct, signedIn && r(UserAction::Admin)},
      // Device and acquisition
      {connectAct, r(UserAction::ConnectDevice)},
      {disconnectAct, s.device},
      {startAct, acquire && !(s.acquiring && !s.paused)},
      {stopAct, acquire && (s.acquiring || s.paused)},
      {pauseAct, acquire && s.acquiring && !s.paused},
      {clearAct, acquire},
      {clearAllAct, acquire},
      {deviceSettingsAct, s.device && r(UserAction::DeviceControl)},
      {presetsAct, s.device && r(UserAction::DeviceControl)},
      {oscilloscopeAct, s.device && r(UserAction::DigitalOscilloscope)},
      // Nothing is connected to the automation entry: it stays greyed.
      {automationAct, false},
      // Records and settings
      {detectorAct, s.spectrum && r(UserAction::Detector)},
      {experimentalSetupAct, s.spectrum && r(UserAction::ExperimentalSetup)},
      {sampleAct, s.spectrum && r(UserAction::Sample)},
      {measurementAct, s.spectrum && r(UserAction::Measurement) && !s.acquiring && !s.paused},
      {nuclideLibraryAct, s.spectrum && r(UserAction::NuclideLibrary)},
      {certificatesAct, s.spectrum && r(UserAction::Certificate)},
      {preferencesAct, !usersSupport() || r(UserAction::Preferences)},
      // View
      {showModelAct, s.view && r(UserAction::ModelSettings)},
      // ROIs
      {deleteRoiAct, rois && d.rois > 0 && view->plot && view->plot->roiIndexAtCursor() >= 0},
      {deleteAllRoisAct, rois && d.rois > 0},
      {saveRoisAct, rois && d.rois > 0},
      {roiDataAct, rois},
      // Peaks
      {insertPeakAct, peaks},
      {peakDataAct, peaks},
      {insertPeakFromNuclideAct, peaks && d.nuclideLines > 0},
      // Scales, axes and cursors
      {linearScaleAct, s.view},
      {logScaleAct, s.view},
      {sqrtScaleAct, s.view},
      {channelAxisAct, s.view},
      // Energies of a spectrum without a calibration of its own would be
      // the default detector's guess; an MCS run's time is always known.
      {energyAxisAct, s.view && (s.mcs || d.calibrated)},
      {countsAct, s.view},
      {countRateAct, s.view},
      {xGridAct, s.view},
      {yGridAct, s.view},
      {gridsAct, s.view},
      {workRegionAct, s.view},
      {fullSpectrumAct, s.view},
      {residualsAct, s.spectrum},
      {cursorsAct, s.spectrum && d.calibrated && r(UserAction::Analysis)},
      {exportPlotAct, save},
      // Calibrations
      {energyCalibrationAct, s.spectrum && r(UserAction::EnergyFwhm)},
      {efficiencyMenu->menuAction(), s.view && r(UserAction::Efficiency)},
      {efficiencyCalibrationAct, s.view && r(UserAction::Efficiency)},
      {loadCalibrationAct, s.view},
      {saveCalibrationAct, save},
      // Analysis and procedures
      {fullAnalysisAct, s.spectrum && r(UserAction::FullAnalysis)},
      {editProcedureAct, editProcedures},
      // Batch, QA/QC and statistics
      {batchAnalysisAct, r(UserAction::FileBatchAnalysis)},
      {newQaAct, r(UserAction::QaQcEdit)},
      {checkQaAct, true},
      {filesBrowserAct, r(UserAction::FilesBrowser)},
      // Report; an MCS spectrum has none of the analysis reports.
      {reportSignaturesAct, s.view},
      {reportLogoAct, s.view && reportLogo},
      {reportFullAct, !s.mcs},
      {reportUserDefinedAct, !s.mcs},
      {calibrationReportsMenu->menuAction(), !s.mcs},
      {reportBackgroundAct, !s.mcs},
      {fittingReportsMenu->menuAction(), !s.mcs},
      {nidReportsMenu->menuAction(), !s.mcs},
      {quantificationReportsMenu->menuAction(), !s.mcs},
      {reportSampleAct, !s.mcs},
      {reportMeasurementAct, !s.mcs},
      {reportDetectorAct, !s.mcs},
      {reportSetupAct, !s.mcs},
      {reportCertificateAct, !s.mcs},
      {reportProcedureAct, !s.mcs},
      {reportRefCorrAct, !s.mcs && d.referenceCorrection},
      // Windows
      {closeWindowAct, s.view},
      {closeAllWindowsAct, s.view},
      {nextWindowAct, s.view},
      {previousWindowAct, s.view},
      {tileAct, s.view && subWindows},
      {tileHorizontalAct, s.view && subWindows},
      {tileVerticalAct, s.view && subWindows},
      {cascadeAct, s.view && subWindows},
  });
  apply({
      {modelMenu, s.view && r(UserAction::ModelSettings) && !s.mcs},
      {templateMenu, templates && !s.mcs},
      {usersMenu, true},
      {detectorMenu, r(UserAction::ConnectDevice)},
      {spectrumMenu, s.view},
      {roiMenu, rois},
      {peakMenu, s.spectrum && r(UserAction::Peaks)},
      {calibrationsMenu, s.spectrum && (r(UserAction::EnergyFwhm) || r(UserAction::Efficiency))},
      {energyFwhmMenu, s.view && r(UserAction::EnergyFwhm)},
      {analysisMenu, r(UserAction::FullAnalysis)},
      {runMenu, s.spectrum && r(UserAction::FullAnalysis)},
      {findPeaksMenu, s.spectrum && r(UserAction::Analysis)},
      {fitPeaksMenu, s.spectrum && r(UserAction::Analysis)},
      {runProcedureMenu, runProcedures},
      {proceduresMenu, editProcedures || runProcedures},
      {qaMenu, r(UserAction::QaQcEdit) || r(UserAction::QaQcExecute)},
      {reportMenu, s.view && r(UserAction::Reports)},
  });
  // The reports a document's results allow; without a document they stay
  // as they were.
  if (doc)
    apply({{reportActivityAct, d.quantified > 0},
           {reportActivitySimpleAct, d.quantified > 0},
           {reportMdaLibraryAct, d.mda && d.externalLibrary},
           {reportIso11929Act, d.mda && d.iso11929},
           {reportSignedUserAct, signedIn}});
  referenceCorrection = d.referenceCorrection;
  if (clearButton) clearButton->setEnabled(acquire);
  if (proceduresButton) proceduresButton->setEnabled(runProcedures);
  windowListSeparator->setVisible(s.view);

  tabbedViewAct->setChecked(mdiArea->viewMode() == QMdiArea::TabbedView);
  subWindowViewAct->setChecked(subWindows);
  if (s.view && d.calibrated) {
    VelotraSettings settings;
    const bool multiple =
        settings.value(QStringLiteral("preferences/spectrumplot/cursors/usemultiplecursors"), true)
            .toBool();
    cursorsAct->setChecked(cursorsAct->isEnabled() && multiple);
  }
  {
    const QSignalBlocker block(appendReportAct);
    appendReportAct->setChecked(reportTemplate->appendMode());
  }
  // An MCS spectrum has time on its x axis.
  energyAxisAct->setIconText(s.mcs ? tr("Time") : tr("Energy"));
  energyAxisAct->setText(s.mcs ? QObject::tr("Time [sec]") : QObject::tr("Energy [keV]"));
  countsAct->setText(s.mcs ? QObject::tr("Counts/Dwell") : QObject::tr("Counts"));
  if (s.view && view->plot) mirrorPlotState(view->plot, s.mcs);

  showFittedDocument(s.fitted, s.view);
}

// The commands on a document the worker fits are greyed; those given back,
// or never taken, follow the view.
void MainWindow::showFittedDocument(bool fitted, bool view) {
  if (fitted) {
    // The worker holds this document: only the window arrangement, the
    // commands without a document and the other views stay open to the user.
    for (QAction* a : {closeAct,
                       closeWindowAct,
                       saveAct,
                       saveAsAct,
                       printAct,
                       importTemplateAct,
                       exportTemplateAct,
                       applyDefaultTemplateAct,
                       importModelAct,
                       exportModelAct,
                       startAct,
                       stopAct,
                       pauseAct,
                       clearAct,
                       clearAllAct,
                       disconnectAct,
                       deviceSettingsAct,
                       presetsAct,
                       oscilloscopeAct,
                       detectorAct,
                       sampleAct,
                       experimentalSetupAct,
                       measurementAct,
                       certificatesAct,
                       nuclideLibraryAct,
                       showModelAct,
                       deleteRoiAct,
                       deleteAllRoisAct,
                       roiDataAct,
                       loadRoisAct,
                       saveRoisAct,
                       insertPeakAct,
                       insertPeakFromNuclideAct,
                       peakDataAct,
                       workRegionAct,
                       fullSpectrumAct,
                       residualsAct,
                       cursorsAct,
                       plotSpectrumAct,
                       plotPeaksAct,
                       plotBackgroundAct,
                       plotManualRoisAct,
                       plotAutoRoisAct,
                       plotFitAct,
                       plotNidLabelsAct,
                       linearScaleAct,
                       logScaleAct,
                       sqrtScaleAct,
                       energyAxisAct,
                       channelAxisAct,
                       countsAct,
                       countRateAct,
                       xGridAct,
                       yGridAct,
                       gridsAct,
                       exportPlotAct,
                       energyCalibrationAct,
                       energyCoefficientsAct,
                       fwhmCoefficientsAct,
                       efficiencyCalibrationAct,
                       loadCalibrationAct,
                       saveCalibrationAct,
                       fullAnalysisAct,
                       findPeaksAct,
                       clearPeaksAct,
                       fitPeaksAct,
                       clearFitAct,
                       editProcedureAct,
                       clearReportAct,
                       exportReportAct,
                       printReportAct})
      a->setEnabled(false);
    for (QMenu* m :
         {templateMenu, modelMenu, static_cast<QMenu*>(runProcedureMenu), dedicatedReportsMenu})
      apply({{m, false}});
    if (clearButton) clearButton->setEnabled(false);
    if (proceduresButton) proceduresButton->setEnabled(false);
  } else {
    // Given back by the worker, or never taken: these act on a document,
    // so without one they stay grey.
    for (QAction* a :
         {loadRoisAct, energyCoefficientsAct, fwhmCoefficientsAct, findPeaksAct, clearPeaksAct,
          fitPeaksAct, clearFitAct, clearReportAct, exportReportAct, printReportAct})
      a->setEnabled(view);
    apply({{dedicatedReportsMenu, view}});
  }
}

// The plot's own state, mirrored; an MCS spectrum has no fit, labels or
// count rate.
void MainWindow::mirrorPlotState(SpectrumPlotWidget* plot, bool mcs) {
  const QMap<int, bool> layers = plot->getWhatToPlotStates();
  plotSpectrumAct->setChecked(layers.value(0));
  plotPeaksAct->setChecked(layers.value(9));
  plotManualRoisAct->setChecked(layers.value(3));
  plotAutoRoisAct->setChecked(layers.value(8));
  plotBackgroundAct->setChecked(layers.value(6));
  plotFitAct->setChecked(layers.value(5) && !mcs);
  plotNidLabelsAct->setChecked(layers.value(7) && !mcs);
  plotFitAct->setEnabled(!mcs);
  plotNidLabelsAct->setEnabled(!mcs);
  workRegionAct->setChecked(plot->isWorkingRegionView());
  fullSpectrumAct->setChecked(plot->isFullSpectrumView());
  residualsAct->setChecked(plot->isResidualsPlotShown() && !mcs);
  xGridAct->setChecked(plot->isXGridOn());
  yGridAct->setChecked(plot->isYGridOn());
  gridsAct->setChecked(xGridAct->isChecked() && yGridAct->isChecked());
  switch (plot->yScaleType()) {
    case 0: linearScaleAct->setChecked(true); break;
    case 1: logScaleAct->setChecked(true); break;
    case 2: sqrtScaleAct->setChecked(true); break;
    default: break;
  }
  if (plot->yAxisUnit() == 0)
    countsAct->setChecked(true);
  else if (plot->yAxisUnit() == 1)
    countRateAct->setChecked(!mcs);
  if (plot->xAxisUnit() == 0)
    channelAxisAct->setChecked(true);
  else if (plot->xAxisUnit() == 1)
    energyAxisAct->setChecked(true);
}

bool MainWindow::hasDocumentWindows() const {
  // A sub-window whose view is being destroyed holds no widget any more,
  // though the area lists it until its own deletion.
  for (QMdiSubWindow* w : mdiArea->subWindowList())
    if (qobject_cast<TovrinSplitWidget*>(w->widget())) return true;
  return false;
}

void MainWindow::updateDockAvailability() {
  const bool any = hasDocumentWindows();
  if (!any) {
    // With the last document gone nothing may still name it or offer its
    // commands: the docks, the actions and the status bar show no document.
    setActiveView(nullptr);
    previousView = nullptr;
    if (modelDock) {
      modelDock->setEnabled(false);
      modelDock->setWindowTitle(QString());
    }
    documentStatusLabel->clear();
    documentStatusLabel->setToolTip(QString());
    // However the last document went, the calibration dialog goes with it.
    syncEnergyCalibrationDialog();
    updateStatusBar(true);
  } else if (modelDock) {
    modelDock->setEnabled(userSession().hasRight(UserAction::ModelSettings));
  }
  for (QDockWidget* dock :
       {static_cast<QDockWidget*>(roiDataDock), static_cast<QDockWidget*>(peakDataDock)}) {
    if (!dock || !dock->isVisible()) continue;
    if (any)
      dock->setEnabled(true);
    else
      dock->hide();
  }
}
