// The menu bar, the toolbars with their icons, and the Windows menu that is
// rebuilt each time it opens.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "About.h"
#include "IconsColours.h"
#include "MainWindow.h"
#include "TovrinSplitWidget.h"
#include "VelotraSettings.h"
#include "ui_MainWindow.h"

namespace {

// Adds a separator carrying a caption and returns it; the menu owns it. Whether the caption is
// drawn depends on the widget style, so a group still has to make sense when only a plain line
// shows.
QAction* section(QMenu* menu, const QString& text) {
  QAction* s = menu->addSeparator();
  s->setText(text);
  return s;
}

}  // namespace

// Fills the menu bar from actions that must already exist, and stores the submenus in members. It
// has to run before createToolBars(), which sets icons on those submenus and hands
// runProcedureMenu to a button. The menus hold the same QAction objects as the toolbars, so a
// change of text, icon or enabled state shows in both.
void MainWindow::createMenus() {
  // Without this, a right click on the menu bar would bring up QMainWindow's own popup for
  // switching toolbars on and off.
  menuBar()->setContextMenuPolicy(Qt::PreventContextMenu);

  fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addActions({openAct, saveAct, saveAsAct, closeAct});
  fileMenu->addSeparator();
  templateMenu = fileMenu->addMenu(tr("Full &template"));
  templateMenu->addActions({importTemplateAct, exportTemplateAct, applyDefaultTemplateAct});
  fileMenu->addSeparator();
  modelMenu = fileMenu->addMenu(tr("&Analysis model"));
  modelMenu->addActions({importModelAct, exportModelAct});
  fileMenu->addSeparator();
  projectsMenu = fileMenu->addMenu(tr("&Projects"));
  projectsMenu->addAction(sessionAct);
  projectsMenu->addSeparator();
  // The menu holds the actions themselves, so later changes to their text or visibility appear
  // here without rebuilding the menu.
  for (QAction* a : sessionActions) projectsMenu->addAction(a);
  // The File menu creates and therefore owns this separator, but updateWindowMenu() adds it to the
  // Windows menu too. That ownership is what lets it survive the clear() there. It has a single
  // visible state, so hiding it hides it in both menus.
  windowListSeparator = fileMenu->addSeparator();
  fileMenu->addSeparator();
  for (QAction* a : recentFileActions) fileMenu->addAction(a);
  recentFilesSeparator = fileMenu->addSeparator();
  // Called once the recent file actions and their separator are both in place, and before Exit is
  // added as the last entry.
  updateRecentFileActions();
  fileMenu->addAction(exitAct);

  usersMenu = menuBar()->addMenu(tr("&Users"));
  usersMenu->addActions({signInAct, signOutAct});
  usersMenu->addSeparator();
  usersMenu->addAction(userManagerAct);
  usersMenu->addSeparator();
  usersMenu->addAction(reviewLogBookAct);

  detectorMenu = menuBar()->addMenu(tr("&Detector"));
  detectorMenu->addActions({connectAct, disconnectAct});
  detectorMenu->addSeparator();
  detectorMenu->addActions({deviceSettingsAct, presetsAct, oscilloscopeAct});
  detectorMenu->addSeparator();
  detectorMenu->addActions({startAct, pauseAct, stopAct, clearAct, clearAllAct});
  detectorMenu->addSeparator();
  detectorMenu->addAction(automationAct);

  editMenu = menuBar()->addMenu(tr("&Edit"));
  editMenu->addActions({detectorAct, measurementAct, sampleAct, experimentalSetupAct});
  editMenu->addSeparator();
  editMenu->addAction(certificatesAct);
  editMenu->addSeparator();
  editMenu->addAction(nuclideLibraryAct);
  editMenu->addSeparator();
  editMenu->addAction(preferencesAct);

  viewMenu = menuBar()->addMenu(tr("&View"));
  viewMenu->addActions({tabbedViewAct, subWindowViewAct});
  viewMenu->addSeparator();
  viewMenu->addAction(showModelAct);

  spectrumMenu = menuBar()->addMenu(tr("&Spectrum"));
  section(spectrumMenu, tr("Peaks"));
  peakMenu = spectrumMenu->addMenu(tr("&Peak"));
  peakMenu->addActions({insertPeakAct, insertPeakFromNuclideAct});
  peakMenu->addSeparator();
  peakMenu->addAction(peakDataAct);
  roiMenu = spectrumMenu->addMenu(tr("&ROI"));
  roiMenu->addActions({deleteRoiAct, deleteAllRoisAct});
  roiMenu->addSeparator();
  roiMenu->addAction(roiDataAct);
  roiMenu->addSeparator();
  roiMenu->addActions({loadRoisAct, saveRoisAct});
  spectrumMenu->addSeparator();
  plotViewMenu = spectrumMenu->addMenu(tr("&View"));
  plotViewMenu->addActions({plotSpectrumAct, plotPeaksAct, plotManualRoisAct, plotAutoRoisAct,
                            plotBackgroundAct, plotFitAct, plotNidLabelsAct});
  plotViewMenu->addSeparator();
  plotViewMenu->addActions({residualsAct, cursorsAct});
  section(spectrumMenu, tr("View"));
  spectrumMenu->addActions({workRegionAct, fullSpectrumAct});
  section(spectrumMenu, tr("Y-scale"));
  spectrumMenu->addActions({linearScaleAct, logScaleAct, sqrtScaleAct});
  section(spectrumMenu, tr("X-axis"));
  spectrumMenu->addActions({channelAxisAct, energyAxisAct});
  section(spectrumMenu, tr("Y-axis"));
  spectrumMenu->addActions({countsAct, countRateAct});
  spectrumMenu->addSeparator();
  spectrumMenu->addActions({xGridAct, yGridAct});
  spectrumMenu->addSeparator();
  spectrumMenu->addAction(exportPlotAct);

  calibrationsMenu = menuBar()->addMenu(tr("&Calibrations"));
  energyFwhmMenu = calibrationsMenu->addMenu(tr("&Energy and FWHM"));
  energyFwhmMenu->addAction(energyCalibrationAct);
  energyFwhmMenu->addSeparator();
  energyFwhmMenu->addActions({energyCoefficientsAct, fwhmCoefficientsAct});
  section(calibrationsMenu, tr("Efficiency"));
  efficiencyMenu = calibrationsMenu->addMenu(tr("E&fficiency"));
  efficiencyMenu->addAction(efficiencyCalibrationAct);
  section(calibrationsMenu, tr("Calibration files"));
  calibrationsMenu->addActions({loadCalibrationAct, saveCalibrationAct});

  analysisMenu = menuBar()->addMenu(tr("&Analysis"));
  runMenu = analysisMenu->addMenu(tr("&Run"));
  runMenu->addAction(fullAnalysisAct);
  findPeaksMenu = analysisMenu->addMenu(tr("Find peaks"));
  findPeaksMenu->addActions({findPeaksAct, clearPeaksAct});
  fitPeaksMenu = analysisMenu->addMenu(tr("Fit peaks"));
  fitPeaksMenu->addActions({fitPeaksAct, clearFitAct});
  analysisMenu->addSeparator();
  proceduresMenu = analysisMenu->addMenu(tr("&Procedures"));
  proceduresMenu->addAction(editProcedureAct);
  // Parented to the window rather than to proceduresMenu because two places share it: this submenu
  // and the procedures button on the analysis toolbar. Neither QMenu::addMenu(QMenu*) nor
  // QToolButton::setMenu() takes ownership.
  runProcedureMenu = new myMenu(tr("Run procedure"), this);
  proceduresMenu->addMenu(runProcedureMenu);
  // Left empty here; buildQaMenu() is called whenever the menu is about to open.
  qaMenu = analysisMenu->addMenu(tr("&Quality assurance"));
  analysisMenu->addSeparator();
  analysisMenu->addActions({batchAnalysisAct, filesBrowserAct});
  analysisMenu->addSeparator();
  toolsMenu = analysisMenu->addMenu(tr("&Tools"));
  toolsMenu->addActions({sumSpectraAct, activityDecayAct});

  reportMenu = menuBar()->addMenu(tr("&Report"));
  reportMenu->addAction(reportTemplateAct);
  reportMenu->addSeparator();
  dedicatedReportsMenu = reportMenu->addMenu(tr("&Dedicated reports"));
  reportMenu->addSeparator();
  reportMenu->addActions({clearReportAct, appendReportAct});
  reportMenu->addSeparator();
  reportMenu->addAction(exportReportAct);
  reportMenu->addSeparator();
  reportMenu->addAction(printReportAct);

  // Short alias for the long run of additions below. The submenus are still kept in their own
  // members.
  QMenu* d = dedicatedReportsMenu;
  d->addActions({reportFullAct, reportUserDefinedAct});
  d->addSeparator();
  d->addAction(reportLogoAct);
  d->addSeparator();
  d->addActions({reportDetectorAct, reportSampleAct, reportSetupAct, reportMeasurementAct});
  d->addSeparator();
  d->addAction(reportCertificateAct);
  d->addSeparator();
  d->addAction(reportBackgroundAct);
  d->addSeparator();
  d->addAction(reportPlotAct);
  d->addSeparator();
  calibrationReportsMenu = d->addMenu(tr("&Calibration"));
  calibrationReportsMenu->addActions(
      {reportCalAllAct, reportCalEnergyAct, reportCalFwhmAct, reportCalEfficiencyAct});
  d->addSeparator();
  // This submenu nests one level deeper than its neighbours: a combined report first, then
  // separate submenus for peaks and for ROIs.
  peaksRoisReportsMenu = d->addMenu(tr("&Peaks/ROIs"));
  peaksRoisReportsMenu->addAction(reportPeaksRoisAct);
  peakReportsMenu = peaksRoisReportsMenu->addMenu(tr("&Peaks"));
  peakReportsMenu->addActions({reportPeaksAllAct, reportPeaksManualAct, reportPeakSearchAct});
  roiReportsMenu = peaksRoisReportsMenu->addMenu(tr("&ROIs"));
  roiReportsMenu->addActions(
      {reportRoisAllAct, reportRoisAutoAct, reportRoisManualAct, reportRoiCentroidsAct});
  d->addSeparator();
  nidReportsMenu = d->addMenu(tr("&Nuclide identification (NID)"));
  nidReportsMenu->addActions(
      {reportNidLibraryAct, reportNidAllAct, reportNidIdentifiedAct, reportNidNotIdentifiedAct});
  nidReportsMenu->addSeparator();
  nidReportsMenu->addAction(reportNidExtendedAct);
  d->addSeparator();
  fittingReportsMenu = d->addMenu(tr("&Fitting"));
  fittingReportsMenu->addActions({reportFitAct, reportRefCorrAct});
  d->addSeparator();
  quantificationReportsMenu = d->addMenu(tr("&Quantification results"));
  quantificationReportsMenu->addActions(
      {reportActivityAct, reportActivitySimpleAct, reportMdaLibraryAct, reportIso11929Act});
  d->addSeparator();
  d->addAction(reportAcquisitionAct);
  d->addSeparator();
  mcaReportsMenu = d->addMenu(tr("&MCA"));
  mcaReportsMenu->addAction(reportMcaInfoAct);
  mcaReportsMenu->addSeparator();
  mcaReportsMenu->addActions({reportMcaAllAct, reportMcaMainAct, reportMcaAdvancedAct});
  mcaReportsMenu->addSeparator();
  mcaReportsMenu->addAction(reportGpioAct);
  d->addSeparator();
  d->addAction(reportSignedUserAct);
  d->addSeparator();
  d->addAction(reportProcedureAct);
  d->addSeparator();
  d->addAction(reportSignaturesAct);

  windowsMenu = menuBar()->addMenu(tr("&Windows"));
  // A QMenu does not show the tooltips of its actions by default. The window entries need them,
  // since their labels carry only the short file name.
  windowsMenu->setToolTipsVisible(true);
  // Rebuilding on aboutToShow means that opening, closing or activating a document needs no menu
  // update of its own; the list is made from the windows present at that moment.
  connect(windowsMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);

  helpMenu = menuBar()->addMenu(tr("&Help"));
  helpMenu->addAction(helpAct);
  helpMenu->addSeparator();
  helpMenu->addAction(aboutAct);

  // The signal belongs to the menu, so the one connection serves both the submenu and the toolbar
  // button that opens the same menu.
  connect(runProcedureMenu, &QMenu::aboutToShow, this, &MainWindow::buildProcedureMenu);
  connect(qaMenu, &QMenu::aboutToShow, this, &MainWindow::buildQaMenu);
}

// Sets icons on all calls, and creates toolbars and buttons only when build is true. Calling it
// with false reapplies the icons to existing actions and menus. Pass true once: existing bars are
// skipped, but the buttons and the banner bar at the end are created each time. createMenus() must
// have run first, as the menu pointers are used without a check.
void MainWindow::createToolBars(bool build) {
  VelotraSettings settings;
  const bool textOnIcons =
      settings.value(QStringLiteral("preferences/program/usetextonicons"), false).toBool();
  // Only the bars and buttons created during this call take the style. Without a stored preference
  // the toolbars show icons alone.
  const Qt::ToolButtonStyle style =
      textOnIcons ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
  // File names are appended directly, so the returned folder must already end with a path
  // separator.
  const QString folder = toolbarIconFolder();
  const auto icon = [&folder](const char* file) { return QIcon(folder + QLatin1String(file)); };
  // An omitted icon text leaves the action's own in place; Qt then derives one from the menu text.
  // The short text matters when captions are drawn under the icons, where a full menu text would
  // widen the button.
  const auto set = [&](QAction* a, const char* file, const QString& iconText = QString()) {
    a->setIcon(icon(file));
    if (!iconText.isEmpty()) a->setIconText(iconText);
  };
  // QMenu::setIcon() puts the icon on the entry that opens the submenu, not on anything inside it.
  const auto setMenu = [&](QMenu* m, const char* file) { m->setIcon(icon(file)); };
  // The bar pointer is taken by reference so that the new toolbar lands in the member, and a
  // member that is already set is left alone. A nullptr in the list stands for a separator: the
  // hardware bar's five items give two buttons, a separator and two more buttons.
  const auto bar = [&](QToolBar*& b, const QString& title, const char* name,
                       const QList<QAction*>& actions) {
    if (!build || b) return;
    b = addToolBar(title);
    // QMainWindow::saveState() and restoreState() match toolbars by object name. The name is
    // therefore not translated, and changing one would detach it from saved layouts.
    b->setObjectName(QLatin1String(name));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(style);
    for (QAction* a : actions) a ? (void)b->addAction(a) : (void)b->addSeparator();
  };

  set(openAct, "Open.png", tr("Open"));
  set(closeAct, "Close.png", tr("Close"));
  set(saveAct, "Save.png", tr("Save"));
  set(saveAsAct, "SaveAs.png", tr("Save as"));
  set(printAct, "Printer.png", tr("Print"));
  setMenu(templateMenu, "Template.png");
  set(importTemplateAct, "Open.png");
  set(exportTemplateAct, "SaveAs.png");
  set(applyDefaultTemplateAct, "ApplySettings.png");
  setMenu(modelMenu, "Model.png");
  set(importModelAct, "Open.png");
  set(exportModelAct, "SaveAs.png");
  setMenu(projectsMenu, "Projects.png");
  set(sessionAct, "Settings.png");
  // Replaces the text the action was created with; the Projects menu shows the new one because it
  // holds the same action.
  sessionAct->setText(tr("Manage projects"));
  set(exitAct, "Exit.png");
  // printAct is placed only on this bar; createMenus() does not add it to the File menu.
  bar(fileToolBar, tr("File"), "File", {openAct, closeAct, saveAct, printAct});

  set(signInAct, "Login.png");
  set(signOutAct, "Logout.png");
  set(userManagerAct, "User-Settings.png");
  set(reviewLogBookAct, "LogReview.png");

  set(connectAct, "Connect.png", tr("Connect"));
  set(disconnectAct, "Disconnect.png", tr("Disconnect"));
  set(deviceSettingsAct, "Tools.png", tr("Set"));
  set(oscilloscopeAct, "DOscilloscope.png", tr("Oscilloscope"));
  bar(hardwareToolBar, tr("Hardware"), "Hardware",
      {connectAct, disconnectAct, nullptr, deviceSettingsAct, oscilloscopeAct});

  set(startAct, "Start.png", tr("Start"));
  set(pauseAct, "Pause.png", tr("Pause"));
  set(stopAct, "Stop.png", tr("Stop"));
  set(clearAct, "Clean.png", tr("Clear"));
  set(clearAllAct, "Clean.png", tr("Clear all"));
  set(presetsAct, "Settings.png", tr("Presets"));
  // The two clear actions are missing here on purpose of layout: they join this bar further down
  // as one button with a drop-down menu.
  bar(acquisitionToolBar, tr("Data acquisition"), "Data_acquisition",
      {startAct, pauseAct, stopAct, presetsAct});

  set(detectorAct, "Detector.png");
  set(measurementAct, "Measurement.png");
  set(sampleAct, "Sample.png");
  set(experimentalSetupAct, "ExpSetup.png");
  set(certificatesAct, "Certificate.png");
  set(preferencesAct, "Preferences.png");
  set(tabbedViewAct, "ViewTabbedWindows.png");
  set(subWindowViewAct, "ViewSubWindows.png");
  set(showModelAct, "Model.png", tr("Analysis model"));

  setMenu(peakMenu, "Peaks.png");
  set(insertPeakAct, "Peak-Add.png");
  set(insertPeakFromNuclideAct, "Peak-Add.png");
  set(peakDataAct, "Table.png");
  setMenu(roiMenu, "Rois.png");
  set(deleteRoiAct, "Delete.png");
  set(deleteAllRoisAct, "Clean.png");
  set(roiDataAct, "Table.png");
  set(loadRoisAct, "Open.png");
  set(saveRoisAct, "SaveAs.png");
  setMenu(plotViewMenu, "Node.png");
  set(linearScaleAct, "Lin.png", tr("Lin"));
  set(logScaleAct, "Log.png", tr("Log"));
  set(sqrtScaleAct, "Sqrt.png", tr("Sqrt"));
  set(channelAxisAct, "Ruler.png", tr("Channels"));
  set(energyAxisAct, "RulerEnergy.png", tr("Energy"));
  set(gridsAct, "Grids.png", tr("Grids"));
  set(xGridAct, "Grids-X.png");
  set(yGridAct, "Grids-Y.png");
  set(exportPlotAct, "SaveAs.png");
  set(cursorsAct, "MultipleCursor.png", tr("Cursors"));
  // gridsAct appears on the bar alone, while the Spectrum menu offers the separate X and Y grid
  // actions.
  bar(plotToolBar, tr("Spectrum plot"), "Spectrum plot",
      {linearScaleAct, logScaleAct, sqrtScaleAct, gridsAct, channelAxisAct, energyAxisAct,
       cursorsAct});
  set(workRegionAct, "ROI.png", tr("Work region"));
  set(fullSpectrumAct, "FullSpct.png", tr("Full"));
  set(residualsAct, "Chart Axes.png", tr("Residuals"));
  bar(viewToolBar, tr("Spectrum view"), "Spectrum_view",
      {workRegionAct, fullSpectrumAct, nullptr, residualsAct});

  setMenu(energyFwhmMenu, "Calibrate2.png");
  set(energyCalibrationAct, "Calibrate2.png", tr("Calibrate"));
  set(energyCoefficientsAct, "RangeSlider.png");
  set(fwhmCoefficientsAct, "RangeSlider.png");
  setMenu(efficiencyMenu, "Efficiency.png");
  set(efficiencyCalibrationAct, "Efficiency.png");
  set(loadCalibrationAct, "Open.png");
  set(saveCalibrationAct, "SaveAs.png");
  set(nuclideLibraryAct, "PTable.png", tr("Nuclides"));
  bar(calibrationToolBar, tr("Calibration"), "Calibration",
      {energyCalibrationAct, nuclideLibraryAct});

  setMenu(runMenu, "Execute.png");
  set(fullAnalysisAct, "Fitting.png", tr("Full analysis"));
  setMenu(findPeaksMenu, "Peaks.png");
  set(findPeaksAct, "Find.png");
  set(clearPeaksAct, "Clean.png");
  setMenu(fitPeaksMenu, "Fitting.png");
  set(fitPeaksAct, "Fitting.png");
  set(clearFitAct, "Clean.png");
  setMenu(proceduresMenu, "Procedures.png");
  set(editProcedureAct, "Edit.png");
  setMenu(runProcedureMenu, "Execute.png");
  setMenu(qaMenu, "QA.png");
  set(newQaAct, "New-Doc.png");
  set(checkQaAct, "Clean.png");
  set(batchAnalysisAct, "Batch.png");
  set(filesBrowserAct, "Stats.png");
  setMenu(toolsMenu, "Tools.png");
  set(sumSpectraAct, "Sum.png");
  set(activityDecayAct, "Decay.png");
  bar(analysisToolBar, tr("Full analysis"), "Full_analysis", {fullAnalysisAct});

  setMenu(dedicatedReportsMenu, "Report.png");
  set(reportTemplateAct, "ReportTemplate.png");
  set(clearReportAct, "Clean.png");
  set(appendReportAct, "ReportAppend.png");
  set(exportReportAct, "SaveAs.png");
  set(printReportAct, "Printer.png");
  set(closeWindowAct, "Close.png");
  set(closeAllWindowsAct, "Close.png");
  set(tileAct, "ViewTiles.png");
  set(tileVerticalAct, "ViewVertical.png");
  set(tileHorizontalAct, "ViewHorizontal.png");
  set(cascadeAct, "ViewCascade.png");
  set(nextWindowAct, "ToRight.png");
  set(previousWindowAct, "ToLeft.png");
  set(helpAct, "Help.png");
  set(aboutAct, "About.png");

  // A call that only refreshes icons ends here, before anything new is created.
  if (!build) return;
  // The clear button's menu holds both clears; a click runs the first.
  clearButton = new QToolButton(this);
  clearButton->setObjectName(QStringLiteral("clearButton"));
  // The button does not take ownership in setMenu(), so the menu is made its child in order to be
  // freed with it.
  auto* clearMenu = new myMenu(clearButton);
  clearMenu->addActions({clearAct, clearAllAct});
  clearButton->setMenu(clearMenu);
  clearButton->setText(tr("C&lear") + QLatin1Char(' '));
  clearButton->setIcon(icon("Clean.png"));
  clearButton->setToolTip(tr("Clear acquisition data"));
  // From here the button mirrors clearAct, including its icon and enabled state, so disabling the
  // action also disables a click on the button.
  clearButton->setDefaultAction(clearAct);
  // Splits the button in two: the main part triggers the default action, the arrow opens the menu.
  clearButton->setPopupMode(QToolButton::MenuButtonPopup);
  // Buttons added through addWidget() do not inherit the toolbar's button style, so it is set on
  // each one directly.
  clearButton->setToolButtonStyle(style);
  // The bar is certain to exist at this point, because bar() creates it earlier in any call where
  // build is true.
  acquisitionToolBar->addSeparator();
  acquisitionToolBar->addWidget(clearButton);

  proceduresButton = new QToolButton(this);
  proceduresButton->setObjectName(QStringLiteral("proceduresButton"));
  proceduresButton->setIcon(icon("Procedures.png"));
  proceduresButton->setText(tr("&Procedures") + QLatin1Char(' '));
  proceduresButton->setToolButtonStyle(style);
  proceduresButton->setMenu(runProcedureMenu);
  // This button has no default action, so a press anywhere on it opens the menu at once.
  // buildProcedureMenu() runs just before it appears.
  proceduresButton->setPopupMode(QToolButton::InstantPopup);
  analysisToolBar->addWidget(proceduresButton);

  // The banner at the right end of the toolbar row opens the About box.
  QToolBar* logo = addToolBar(QString());
  logo->setObjectName(QStringLiteral("appLogo"));
  auto* spacer = new QWidget(logo);
  // A toolbar has no stretch item of its own; this empty expanding widget takes up the free width
  // and pushes the banner to the right edge.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  logo->addWidget(spacer);
  auto* banner = new QAction(QIcon(QStringLiteral(":/main/banner.png")), QString(), this);
  connect(banner, &QAction::triggered, this, &MainWindow::showAbout);
  logo->addAction(banner);
  // Keeps this untitled bar out of the main window's toolbar popup, where it would be a blank
  // entry that could switch the banner off.
  logo->toggleViewAction()->setVisible(false);
  logo->setMovable(false);
  // Fixed to icons whatever the text preference says, since the banner action has no text.
  logo->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Wide enough for a banner, yet with the same 32 pixel height as the icons on the other bars.
  logo->setIconSize(QSize(128, 32));
}

// Rebuilds the whole menu: the fixed commands first, then one checkable entry per document window,
// and last the enabled states that depend on how many windows there are.
void MainWindow::updateWindowMenu() {
  // Deletes the actions this menu owns, namely the previous window entries and plain separators.
  // The shared commands are only removed, so they must be owned elsewhere to be added again below.
  windowsMenu->clear();
  windowsMenu->addActions({closeWindowAct, closeAllWindowsAct});
  windowsMenu->addSeparator();
  windowsMenu->addActions({tileAct, cascadeAct, tileVerticalAct, tileHorizontalAct});
  windowsMenu->addSeparator();
  windowsMenu->addActions({nextWindowAct, previousWindowAct});
  windowsMenu->addSeparator();
  windowsMenu->addAction(windowListSeparator);

  // Creation order keeps the numbers steady while the user switches between windows; they shift
  // only when an earlier window closes.
  const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
  windowListSeparator->setVisible(!windows.isEmpty());
  int k = 0;
  for (QMdiSubWindow* w : windows) {
    auto* view = qobject_cast<TovrinSplitWidget*>(w->widget());
    // Subwindows holding some other widget, or none, get no entry. Counting after this check keeps
    // the numbers free of gaps.
    if (!view) continue;
    ++k;
    // Only a single digit can be a mnemonic, so the ninth window reads "&9 name" and the tenth "10
    // name". The file name is inserted last, so a percent sign in it is not taken for a
    // placeholder.
    const QString text = (k <= 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2"))
                             .arg(k)
                             .arg(view->getShortFileName());
    QAction* entry = windowsMenu->addAction(text);
    // The slot is connected without a reference to the window, so the entry itself carries the
    // full file name to identify it.
    entry->setData(view->getFileName());
    entry->setToolTip(view->getFileName());
    entry->setCheckable(true);
    // With no active view nothing is checked. Clicking toggles the mark, but the next opening sets
    // it afresh from activeView.
    entry->setChecked(view == activeView);
    connect(entry, &QAction::triggered, this, &MainWindow::activateWindowFromMenu);
  }
  // Counts all subwindows, including those skipped above. With one window, closing all and
  // stepping to the next or previous are disabled; with two they are enabled.
  const bool several = windows.size() > 1;
  closeAllWindowsAct->setEnabled(several);
  nextWindowAct->setEnabled(several);
  previousWindowAct->setEnabled(several);
  // Tiling and cascading arrange free subwindows, so the tabbed view disables them however many
  // windows are open.
  const bool tiles = several && mdiArea->viewMode() == QMdiArea::SubWindowView;
  for (QAction* a : {tileAct, cascadeAct, tileVerticalAct, tileHorizontalAct}) a->setEnabled(tiles);
}
