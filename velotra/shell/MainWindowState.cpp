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

void MainWindow::updateMenus() {
  updateDockAvailability();
  TovrinSplitWidget* view = activeView;
  const UserRights& rights = userSession().rights();
  const auto r = [&rights](UserAction a) { return rights.has(a); };
  const auto enable = [](std::initializer_list<QAction*> actions, bool on) {
    for (QAction* a : actions) a->setEnabled(on);
  };
  // A menu greys through its entry in the parent menu or the menu bar.
  const auto menuOn = [](QMenu* m, bool on) {
    m->setEnabled(on);
    m->menuAction()->setEnabled(on);
  };
  const bool V = view;
  const bool M = V && view->plot && view->plot->isMcsMode();
  const bool N = V && !M;
  const bool D = V && view->isDeviceConnected();
  const bool A = D && view->isAcquiring();
  const bool P = D && view->isAcqPaused();
  const bool W = V && view->isProcedureAfterAcq();
  // While the worker fits this view's document nothing here reads it, and
  // every command on it is greyed at the end.
  const bool F = V && view == fittedView();
  void* doc = V && !F ? view->gxHandle : nullptr;

  // File
  openAct->setEnabled(true);
  closeAct->setEnabled(V && !D);
  enable({saveAct, saveAsAct, exportModelAct}, V && r(UserAction::SaveFiles));
  printAct->setEnabled(V && r(UserAction::Reports));
  importModelAct->setEnabled(V);
  menuOn(modelMenu, V && r(UserAction::ModelSettings) && !M);
  const bool templates = V && r(UserAction::FullAnalysis);
  menuOn(templateMenu, templates && !M);
  enable({importTemplateAct, applyDefaultTemplateAct}, templates);
  exportTemplateAct->setEnabled(templates && r(UserAction::SaveFiles));

  // Users
  menuOn(usersMenu, true);
  signInAct->setEnabled(!r(UserAction::SignedIn));
  signOutAct->setEnabled(r(UserAction::SignedIn));
  enable({userManagerAct, reviewLogBookAct}, r(UserAction::SignedIn) && r(UserAction::Admin));

  // Device and acquisition
  menuOn(detectorMenu, r(UserAction::ConnectDevice));
  connectAct->setEnabled(r(UserAction::ConnectDevice));
  const bool acquire = r(UserAction::AcquireData);
  disconnectAct->setEnabled(D);
  startAct->setEnabled(D && !(A && !P) && acquire);
  stopAct->setEnabled(D && (A || P) && acquire);
  pauseAct->setEnabled(D && A && !P && acquire);
  enable({clearAct, clearAllAct}, D && acquire);
  if (clearButton) clearButton->setEnabled(D && acquire);
  deviceSettingsAct->setEnabled(D && r(UserAction::DeviceControl));
  oscilloscopeAct->setEnabled(D && r(UserAction::DigitalOscilloscope));
  // Nothing is connected to the automation entry: it stays greyed.
  automationAct->setEnabled(false);

  // Records and settings
  detectorAct->setEnabled(N && r(UserAction::Detector));
  experimentalSetupAct->setEnabled(N && r(UserAction::ExperimentalSetup));
  sampleAct->setEnabled(N && r(UserAction::Sample));
  measurementAct->setEnabled(N && r(UserAction::Measurement) && !A && !P);
  nuclideLibraryAct->setEnabled(N && r(UserAction::NuclideLibrary));
  certificatesAct->setEnabled(N && r(UserAction::Certificate));
  preferencesAct->setEnabled(!usersSupport() || r(UserAction::Preferences));

  // View
  tabbedViewAct->setChecked(mdiArea->viewMode() == QMdiArea::TabbedView);
  subWindowViewAct->setChecked(mdiArea->viewMode() == QMdiArea::SubWindowView);
  showModelAct->setEnabled(V && r(UserAction::ModelSettings));

  // Spectrum menu and ROIs
  menuOn(spectrumMenu, V);
  menuOn(roiMenu, V && r(UserAction::Rois));
  if (V && r(UserAction::Rois)) {
    int n = 0;
    if (doc && gxROIGetNoOfRois(doc, &n) != 0) n = 0;
    deleteRoiAct->setEnabled(n > 0 && view->plot && view->plot->roiIndexAtCursor() >= 0);
    enable({deleteAllRoisAct, saveRoisAct}, n > 0);
    roiDataAct->setEnabled(true);
  } else {
    enable({deleteRoiAct, deleteAllRoisAct, saveRoisAct, roiDataAct}, false);
  }

  // Peaks
  menuOn(peakMenu, N && r(UserAction::Peaks));
  insertPeakAct->setEnabled(V && r(UserAction::Peaks));
  if (V && r(UserAction::Peaks)) {
    peakDataAct->setEnabled(true);
    int lines = 0;
    if (doc && gxNUKGetNucLines(doc, &lines) != 0) lines = 0;
    insertPeakFromNuclideAct->setEnabled(lines > 0);
  } else {
    enable({peakDataAct, insertPeakFromNuclideAct}, false);
  }

  // Scales and axes; an MCS spectrum has time on its x axis.
  enable({linearScaleAct, logScaleAct, sqrtScaleAct, channelAxisAct, energyAxisAct}, V);
  if (!M) {
    energyAxisAct->setIconText(tr("Energy"));
    energyAxisAct->setText(QObject::tr("Energy [keV]"));
    countsAct->setText(QObject::tr("Counts"));
  } else {
    energyAxisAct->setIconText(tr("Time"));
    energyAxisAct->setText(QObject::tr("Time [sec]"));
    countsAct->setText(QObject::tr("Counts/Dwell"));
  }
  enable({countsAct, countRateAct, xGridAct, yGridAct, gridsAct, workRegionAct, fullSpectrumAct},
         V);
  residualsAct->setEnabled(N);

  // Cursors
  if (V) {
    bool calibrated = false;
    if (doc && gxCALEnIsDone(doc, &calibrated, nullptr) != 0) calibrated = false;
    cursorsAct->setEnabled(N && calibrated && r(UserAction::Analysis));
    if (calibrated) {
      VelotraSettings settings;
      const bool multiple =
          settings
              .value(QStringLiteral("preferences/spectrumplot/cursors/usemultiplecursors"), true)
              .toBool();
      cursorsAct->setChecked(cursorsAct->isEnabled() && multiple);
    }
  } else {
    cursorsAct->setEnabled(false);
  }
  exportPlotAct->setEnabled(V && r(UserAction::SaveFiles));

  // The plot's own state, mirrored.
  if (V && view->plot) {
    SpectrumPlotWidget* plot = view->plot;
    const QMap<int, bool> layers = plot->getWhatToPlotStates();
    plotSpectrumAct->setChecked(layers.value(0));
    plotPeaksAct->setChecked(layers.value(9));
    plotManualRoisAct->setChecked(layers.value(3));
    plotAutoRoisAct->setChecked(layers.value(8));
    plotBackgroundAct->setChecked(layers.value(6));
    plotFitAct->setChecked(layers.value(5) && !M);
    plotNidLabelsAct->setChecked(layers.value(7) && !M);
    enable({plotFitAct, plotNidLabelsAct}, !M);
    workRegionAct->setChecked(plot->isWorkingRegionView());
    fullSpectrumAct->setChecked(plot->isFullSpectrumView());
    residualsAct->setChecked(plot->isResidualsPlotShown() && !M);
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
      countRateAct->setChecked(!M);
    if (plot->xAxisUnit() == 0)
      channelAxisAct->setChecked(true);
    else if (plot->xAxisUnit() == 1)
      energyAxisAct->setChecked(true);
  }

  // Calibrations
  menuOn(calibrationsMenu, N && (r(UserAction::EnergyFwhm) || r(UserAction::Efficiency)));
  menuOn(energyFwhmMenu, V && r(UserAction::EnergyFwhm));
  energyCalibrationAct->setEnabled(N && r(UserAction::EnergyFwhm));
  enable({efficiencyMenu->menuAction(), efficiencyCalibrationAct}, V && r(UserAction::Efficiency));
  loadCalibrationAct->setEnabled(V);
  saveCalibrationAct->setEnabled(V && r(UserAction::SaveFiles));

  // Analysis
  menuOn(analysisMenu, r(UserAction::FullAnalysis));
  menuOn(runMenu, N && r(UserAction::FullAnalysis));
  fullAnalysisAct->setEnabled(N && r(UserAction::FullAnalysis));
  menuOn(findPeaksMenu, N && r(UserAction::Analysis));
  menuOn(fitPeaksMenu, N && r(UserAction::Analysis));

  // Procedures
  editProcedureAct->setEnabled(N && r(UserAction::ProceduresEdit) && !W);
  const bool runProcedures = N && r(UserAction::ProceduresExecute) && !W;
  menuOn(runProcedureMenu, runProcedures);
  menuOn(proceduresMenu, editProcedureAct->isEnabled() || runProcedures);
  if (proceduresButton) proceduresButton->setEnabled(runProcedures);

  // Batch, QA/QC and statistics
  batchAnalysisAct->setEnabled(r(UserAction::FileBatchAnalysis));
  newQaAct->setEnabled(r(UserAction::QaQcEdit));
  checkQaAct->setEnabled(true);
  menuOn(qaMenu, r(UserAction::QaQcEdit) || r(UserAction::QaQcExecute));
  filesBrowserAct->setEnabled(r(UserAction::FilesBrowser));

  // Report
  menuOn(reportMenu, V && r(UserAction::Reports));
  {
    const QSignalBlocker block(appendReportAct);
    appendReportAct->setChecked(reportTemplate->appendMode());
  }
  referenceCorrection = false;
  if (doc) {
    int quantified = 0;
    if (gxPEAKGetNumberQuantified(doc, &quantified) != 0) quantified = 0;
    enable({reportActivityAct, reportActivitySimpleAct}, quantified > 0);
    bool mda = false, iso = false, external = false;
    if (gxMDAGetCalcSettingsN(doc, &mda, &iso, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &external, nullptr, 0, nullptr, nullptr, nullptr, nullptr) != 0)
      mda = false;
    reportMdaLibraryAct->setEnabled(mda && external);
    reportIso11929Act->setEnabled(mda && iso);
    reportSignedUserAct->setEnabled(r(UserAction::SignedIn));
    bool apply = false;
    if (gxPFGetReferenceCorrection(doc, &apply, nullptr, nullptr) == 0) referenceCorrection = apply;
  }
  reportSignaturesAct->setEnabled(V);
  {
    VelotraSettings settings;
    reportLogoAct->setEnabled(
        V && settings.value(QStringLiteral("preferences/program/reportlogoinc"), false).toBool());
  }
  enable({reportFullAct, reportUserDefinedAct, calibrationReportsMenu->menuAction(),
          reportBackgroundAct, fittingReportsMenu->menuAction(), nidReportsMenu->menuAction(),
          quantificationReportsMenu->menuAction(), reportSampleAct, reportMeasurementAct,
          reportDetectorAct, reportSetupAct, reportCertificateAct, reportProcedureAct},
         !M);
  reportRefCorrAct->setEnabled(!M && referenceCorrection);

  // Windows
  enable({closeWindowAct, closeAllWindowsAct, nextWindowAct, previousWindowAct}, V);
  enable({tileAct, tileHorizontalAct, tileVerticalAct, cascadeAct},
         V && mdiArea->viewMode() == QMdiArea::SubWindowView);
  windowListSeparator->setVisible(V);

  if (F) {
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
      menuOn(m, false);
    if (clearButton) clearButton->setEnabled(false);
    if (proceduresButton) proceduresButton->setEnabled(false);
  } else {
    // Given back by the worker, or never taken: these act on a document,
    // so without one they stay grey.
    enable({loadRoisAct, energyCoefficientsAct, fwhmCoefficientsAct, findPeaksAct, clearPeaksAct,
            fitPeaksAct, clearFitAct, clearReportAct, exportReportAct, printReportAct},
           V);
    menuOn(dedicatedReportsMenu, V);
  }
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
