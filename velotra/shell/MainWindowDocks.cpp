// Views as sub-windows, the active view and the refresh of every dock from
// it; the tool windows the actions open; the small handlers of the docks'
// and the views' signals.
#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QMimeData>
#include <QUrl>

#include "About.h"
#include "BatchAnalysisDialog.h"
#include "FilesBrowser.h"
#include "Console.h"
#include "DialogPlacement.h"
#include "DialogUserManager.h"
#include "DockPlacement.h"
#include "Oscilloscope.h"
#include "EfficiencyCalibrationDialog.h"
#include "EnergyCalibrationDialog.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "ReportTemplate.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "dialogCertificates.h"
#include "gx.h"

// ---- sub-windows ----

namespace {
// One file however it was named (relative, through a link, with "..");
// a device entry is no file and is compared as it stands.
QString fileIdentity(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char(':'))) return name;
  const QFileInfo info(name);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
}  // namespace

QMdiSubWindow* MainWindow::findSubWindow(const QString& fileName) const {
  const QString wanted = fileIdentity(fileName);
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
    auto* view = qobject_cast<TovrinSplitWidget*>(w->widget());
    // A device saved to a file is still found by the device's name.
    if (view && (fileIdentity(view->getFileName()) == wanted ||
                 (!fileName.isEmpty() && view->devicePath() == fileName)))
      return w;
  }
  return nullptr;
}

void MainWindow::applyLayout(WindowLayout layout) {
  chosenLayout = layout;
  switch (layout) {
    case WindowLayout::Tiled: mdiArea->tileSubWindows(); break;
    case WindowLayout::Vertical: tileVertically(); break;
    case WindowLayout::Horizontal: tileHorizontally(); break;
    case WindowLayout::Cascaded: mdiArea->cascadeSubWindows(); break;
    case WindowLayout::None: break;
  }
}

void MainWindow::placeNewSubWindow(QMdiSubWindow* window, QMdiSubWindow* before, bool maximised) {
  const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
  if (windows.size() == 1) {
    // The first document has the area to itself.
    window->setGeometry(mdiArea->viewport()->rect());
  } else if (maximised) {
    window->showMaximized();
  } else if (chosenLayout != WindowLayout::None) {
    applyLayout(chosenLayout);
  } else {
    // Beside the others, which stay as the user left them: the size of the
    // window it comes after, a title bar lower and to the right, cut to the
    // area; where that leaves too little, at that size from the top left.
    const QRect room = mdiArea->viewport()->rect();
    const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QSize size = (before ? before->size() : room.size() * 2 / 3).boundedTo(room.size());
    QRect r = QRect(before ? before->pos() : QPoint(0, 0), size).translated(step, step) & room;
    if (r.width() < room.width() / 2 || r.height() < room.height() / 2)
      r = QRect(QPoint(0, 0), size);
    window->setGeometry(r);
  }
}

void MainWindow::addDocumentView(TovrinSplitWidget* view) {
  QMdiSubWindow* before = mdiArea->activeSubWindow();
  // Asked first: the area restores a maximised window when another joins.
  const bool maximised = before && before->isMaximized();
  QMdiSubWindow* w = mdiArea->addSubWindow(view);
  if (!silentMode)
    w->setWindowIcon(
        QIcon(view->isDeviceConnected()
                  ? QStringLiteral(":/toolbar/blue/icons/toolbar/metro/blue/Connect.png")
                  : QStringLiteral(":/main/appicon.png")));
  // A view closed while the worker fits its document waits for the fit; the
  // result then finds the view gone and is dropped.
  view->installEventFilter(this);
  if (mdiArea->viewMode() == QMdiArea::TabbedView) {
    w->showMaximized();
  } else {
    view->show();
    placeNewSubWindow(w, before, maximised);
  }
  w->raise();
  // The data docks come with the first document; a silent run shows none.
  if (!silentMode && mdiArea->subWindowList().size() == 1) {
    createPeakDataDock();
    createRoiDataDock();
    peakDataDock->restoreDockState();
    roiDataDock->restoreDockState();
  }
  setDocumentStatus(view->isDocSaved());

  connect(view, &TovrinSplitWidget::saveDocumentRequested, this,
          [this, view]() { saveClosingView(view); });
  connect(view, &TovrinSplitWidget::setDocSavedAtMW, this, &MainWindow::setDocumentStatus);
  connect(view, &TovrinSplitWidget::lineCursorChanged, this, [this]() {
    updateStatusBar(false);
    sendCursorToEnergyCalibration();
  });
  connect(view, &TovrinSplitWidget::acqUpdated, this, [this]() {
    updateMenus();
    updateStatusBar(true);
  });
  // The menus follow the last view's going too (they ask for the docks'
  // state themselves). The docks follow the active document themselves
  // (activeDocument()) and let go of it when it closes.
  connect(view, &QObject::destroyed, this, [this]() {
    if (hasDocumentWindows())
      updateDockAvailability();
    else
      updateMenus();
  });
  if (peakDataDock)
    connect(peakDataDock, &frmPeakDataDockWidget::syncROIs, view, [this, view](void* handle) {
      if (view->plot && view != fittedView()) view->plot->updatePlot(handle);
    });
  connect(view, &TovrinSplitWidget::updateMenusAtMW, this, &MainWindow::updateMenus);
  connect(view->plot, &SpectrumPlotWidget::updateMenusAtMW, this, &MainWindow::updateMenus);
  connect(view->plot, &SpectrumPlotWidget::lookForNuclide, view, [this, view](double energy) {
    if (!(energyCalibrationDialog && energyCalibrationDialog->isVisible()))
      view->findNuclide(energy);
  });
  connect(view->plot, &SpectrumPlotWidget::lookForCandidates, view,
          [this, view](bool fromCandidates) {
            if (!(energyCalibrationDialog && energyCalibrationDialog->isVisible()))
              view->lookForCandidates(fromCandidates);
          });
  connect(view, &TovrinSplitWidget::sendStatusBarMessage, this, [this, view](const QString& text) {
    // A view marks its failures red.
    const bool failed = text.contains(QLatin1String("color=\"red\""));
    if (!text.isEmpty())
      setViewStatus(view, text, failed ? StatusKind::Failure : StatusKind::Information);
  });
  const auto log = [this, view](int actionId, const QString& comments) {
    insertLogBookEntry(actionId, comments, view->getFileName());
  };
  connect(view, &TovrinSplitWidget::sendLogBookInsertToMW, view, log);
  connect(view, &TovrinSplitWidget::sendLogBookFileInsertToMW, view,
          [this, view](int actionId, const QString& comments, const QString& file) {
            insertLogBookEntry(actionId, comments, file.isEmpty() ? view->getFileName() : file);
          });
  connect(view->plot, &SpectrumPlotWidget::sendLogBookInsertToMW, view, log);
  connect(view, &TovrinSplitWidget::reviewQualityAssurance, this,
          &MainWindow::onReviewQualityAssurance);
  if (silentMode)
    connect(view, &TovrinSplitWidget::setSilenceModeErrorCode, this,
            [this](int code) { silentExitCode = code; });

  // A silent run is nobody's session: it never shows the window, so it has
  // no session name and must not leave a nameless one behind.
  if (!silentMode && !currentSessionName.isEmpty()) saveSession(currentSessionName);
}

void MainWindow::setDocumentStatus(bool saved) {
  // Changes to save: the save icon, never a warning beside the messages.
  // Nobody sees the silent run's icons: it goes without them.
  if (!silentMode) {
    // At the text's height: a larger mark takes the figures' room.
    const int side = documentStatusLabel->fontMetrics().height();
    const QIcon mark(QStringLiteral(":/main/icons/main/Saved.png"));
    documentStatusLabel->setPixmap(
        (saved ? mark : style()->standardIcon(QStyle::SP_DialogSaveButton)).pixmap(side, side));
  }
  documentStatusLabel->setToolTip(tr("Current document status") + QStringLiteral(": ") +
                                  (saved ? QStringLiteral("Saved") : QStringLiteral("Changed")));
}

void MainWindow::onSubWindowActivated(QMdiSubWindow* window) {
  const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
  if (windows.isEmpty() || !windows.contains(window)) return;
  setActiveView(qobject_cast<TovrinSplitWidget*>(window->widget()));
  if (activeView == previousView) return;
  previousView = activeView;
  if (activeView && activeView != fittedView()) gxDOCSetLocale(activeView->gxHandle, locale());
  applyUserToDocks(true);
  updateMenus();
  updateStatusBar(true);
  showStatusOf(activeView);
  syncEnergyCalibrationDialog();
  if (activeView) setDocumentStatus(activeView->isDocSaved());
}

void MainWindow::setActiveView(TovrinSplitWidget* view) {
  activeView = view;
  activeDocument_->setCurrent(view ? view->documentState() : nullptr);
}

void MainWindow::applyUserToDocks(bool full) {
  TovrinSplitWidget* view = activeView;
  if (!view) return;
  const UserRights& rights = userSession().rights();
  const bool device = view->isDeviceConnected();

  if (peakDataDock && roiDataDock) {
    peakDataDock->setEnabled(rights.has(UserAction::Peaks));
    roiDataDock->setEnabled(rights.has(UserAction::Rois));
  }
  if (modelDock) {
    modelDock->setUserRights(rights.word(0), rights.word(1), rights.word(2));
    modelDock->setEnabled(rights.has(UserAction::ModelSettings));
  }
  // The worker holds this document: nothing below may read it.
  if (view == fittedView()) return;
  if (deviceDock) {
    deviceDock->setUserRights(rights.codes());
    if (deviceDock->isVisible() && device) {
      deviceDock->setEnabled(rights.has(UserAction::DeviceControl));
      if (full) deviceDock->fromDevice(view->device(), view->gxHandle, true);
    }
  }
  if (signalInspectorDock && signalInspectorDock->isVisible()) {
    signalInspectorDock->setEnabledForUser(device && rights.has(UserAction::DigitalOscilloscope));
    if (view->device()) signalInspectorDock->setDevice(view->device());
  }
  if (view->plot) {
    VelotraSettings settings;
    view->plot->requestResidualsPlot(
        settings.value(QStringLiteral("preferences/spectrumplot/residuals/show"), true).toBool());
    view->plot->setUserRights(rights.word(0), rights.word(1), rights.word(2));
    if (full) view->plot->applySettings();
  }
}

void MainWindow::removeRoiAtCursor() {
  TovrinSplitWidget* view = viewForCommand();
  if (!view || refuseWhileFitting(view) || !requireRight(UserAction::Rois, this)) return;
  view->roiRemoveAtCursor();
}

void MainWindow::toggleRoiDataDock() {
  if (!requireRight(UserAction::Rois, this)) return;
  if (!roiDataDock) createRoiDataDock();
  roiDataDock->setVisible(!roiDataDock->isVisible());
}

void MainWindow::togglePeakDataDock() {
  if (!requireRight(UserAction::Peaks, this)) return;
  if (!peakDataDock) createPeakDataDock();
  peakDataDock->setVisible(!peakDataDock->isVisible());
}

void MainWindow::setUpDataDock(QDockWidget* dock) {
  dock->installEventFilter(this);
  keepFloatingOnScreen(dock);
  dock->setContextMenuPolicy(Qt::PreventContextMenu);
  dock->toggleViewAction()->setVisible(false);
  addDockWidget(Qt::TopDockWidgetArea, dock);
}

void MainWindow::createRoiDataDock() {
  if (roiDataDock) return;
  roiDataDock = new frmRoiDataDockWidget(this);
  roiDataDock->followActiveDocument(activeDocument_);
  setUpDataDock(roiDataDock);
  connect(roiDataDock, &QDockWidget::visibilityChanged, roiDataAct, &QAction::setChecked);
  connect(roiDataDock, &frmRoiDataDockWidget::setHighlightPeak, this, [this](bool state, double x) {
    if (activeView && activeView != fittedView()) activeView->highlightPeak(state, x);
    lastDataDockIsRoi = true;
  });
  connect(roiDataDock, &frmRoiDataDockWidget::clearHighlightPeak, this, [this]() {
    if (activeView && activeView->plot) activeView->plot->clearHighlightedLabels();
  });
}

void MainWindow::createPeakDataDock() {
  if (peakDataDock) return;
  peakDataDock = new frmPeakDataDockWidget(this);
  peakDataDock->followActiveDocument(activeDocument_);
  setUpDataDock(peakDataDock);
  connect(peakDataDock, &QDockWidget::visibilityChanged, peakDataAct, &QAction::setChecked);
  connect(peakDataDock, &frmPeakDataDockWidget::setHighlightPeak, this,
          [this](bool state, double x) {
            if (activeView && activeView != fittedView()) activeView->highlightPeak(state, x);
            lastDataDockIsRoi = false;
          });
  connect(peakDataDock, &frmPeakDataDockWidget::clearHighlightPeak, this, [this]() {
    if (activeView && activeView->plot) activeView->plot->clearHighlightedLabels();
  });
}

// ---- docks and tool windows ----

void MainWindow::connectModelDock() {
  connect(modelDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    const QSignalBlocker block(showModelAct);
    showModelAct->setChecked(visible);
    showModelAct->setText(visible ? tr("Hide analysis model") : tr("Show analysis model"));
  });
  connect(modelDock, &ModelDockWidget::doNID, this, &MainWindow::identifyNuclides);
  connect(modelDock, &ModelDockWidget::clearNID, this, &MainWindow::clearNuclideIdentification);
  connect(modelDock, &ModelDockWidget::doPeakSearchMarking, this, &MainWindow::findPeaks);
  connect(modelDock, &ModelDockWidget::clearMarkedRois, this, &MainWindow::clearMarkedRois);
  connect(modelDock, &ModelDockWidget::doFit, this, &MainWindow::fitPeaks);
  connect(modelDock, &ModelDockWidget::clearFit, this, &MainWindow::clearFit);
  connect(modelDock, &ModelDockWidget::doQuantifyActivities, this, &MainWindow::quantifyActivities);
  connect(modelDock, &ModelDockWidget::loadModelAtMW, this, &MainWindow::loadModel);
  connect(modelDock, &ModelDockWidget::exportModelAtMW, this, &MainWindow::exportModel);
}

void MainWindow::connectDeviceDocks() {
  connect(deviceDock, &::DeviceControlDockWidget::closing, this, &MainWindow::onDeviceDockClosing);
  connect(deviceDock, &::DeviceControlDockWidget::runProcedure, this,
          [this](const QString& file) { runProcedureFile(file, true, QString()); });
  connect(deviceDock, &::DeviceControlDockWidget::restoreSampleID, this,
          [this](const QString& sampleId) {
            TovrinSplitWidget* view = activeView;
            if (sampleId.isEmpty() || !view || refuseWhileFitting(view) ||
                !requireRight(UserAction::Sample, this))
              return;
            gxSAMSetSampleID(view->gxHandle, sampleId);
            view->notifyChanged(velotra::DocumentChange::Records);
          });
  connect(deviceDock, &::DeviceControlDockWidget::updateSpectrumXScale, this, [this]() {
    TovrinSplitWidget* view = activeView;
    if (!view || !view->plot || refuseWhileFitting(view)) return;
    view->updateAcq();
    view->plot->resetXScale(view->gxHandle);
  });
  connect(signalInspectorDock, &::digitalOscilloscope::closing, this,
          &MainWindow::onSignalInspectorClosing);
  // A refused opening, or a warning's No, hides the dock without a closing.
  connect(signalInspectorDock, &QDockWidget::visibilityChanged, this,
          &MainWindow::syncSignalInspectorAct);
  connect(signalInspectorDock, &::digitalOscilloscope::startAcquisition, this,
          &MainWindow::startAcquisitionRun);
  connect(signalInspectorDock, &::digitalOscilloscope::stopAcquisition, this,
          &MainWindow::stopAcquisition);
}

void MainWindow::connectReportTemplate() {
  connect(reportTemplate, &ReportTemplate::updateReport, this, [this]() {
    if (activeView && activeView != fittedView()) activeView->updateReport();
  });
  connect(reportTemplate, &ReportTemplate::previewReport, this, &MainWindow::printPreview);
}

void MainWindow::toggleDeviceSettings() {
  if (!deviceDock) return;
  if (deviceDock->isVisible()) {
    deviceDock->close();
    return;
  }
  TovrinSplitWidget* view = viewForCommand();
  if (!view || refuseWhileFitting(view) || !requireRight(UserAction::DeviceControl, this)) return;
  deviceDock->fromDevice(view->device(), view->gxHandle, true);
  // Floating and placed before it is shown: the first time beside the
  // documents, later where the user left it.
  deviceDock->setFloating(true);
  addDockWidget(Qt::RightDockWidgetArea, deviceDock);
  if (!deviceDockPlaced) {
    placeFloatingDock(deviceDock, this);
    deviceDockPlaced = true;
  }
  deviceDock->show();
  deviceDock->setEnabled(true);
}

void MainWindow::showPresets() {
  if (!deviceDock) return;
  if (!deviceDock->isVisible()) toggleDeviceSettings();
  if (deviceDock->isVisible()) deviceDock->showPresets();
}

void MainWindow::toggleSignalInspector() {
  if (!signalInspectorDock) return;
  if (signalInspectorDock->isVisible()) {
    signalInspectorDock->close();
    return;
  }
  TovrinSplitWidget* view = viewForCommand();
  if (!view || !view->device() || !requireRight(UserAction::DigitalOscilloscope, this)) return;
  signalInspectorDock->setDevice(view->device());
  signalInspectorDock->setEnabledForUser(true);
  // In the window's dock area, then floating, and only then shown: shown
  // first, it appears as a child painted over the window without a
  // background, and the window it is made into later may never be mapped.
  if (dockWidgetArea(signalInspectorDock) == Qt::NoDockWidgetArea)
    addDockWidget(Qt::RightDockWidgetArea, signalInspectorDock);
  // Coming loose, the dock shows itself where it stands, and its content is
  // filled as it shows. The first time it is given its place beside the
  // documents before (not mapped at the screen's corner over the menus),
  // placed again for its filled content, and once more when it is on the
  // screen: a busy window manager at times keeps the place a window was
  // mapped at over one asked for in the same turn. Later it opens where the
  // user left it.
  const bool firstPlace = !signalInspectorPlaced;
  if (firstPlace && !signalInspectorDock->isFloating())
    placeFloatingDock(signalInspectorDock, this);
  signalInspectorDock->setFloating(true);
  if (firstPlace) {
    placeFloatingDock(signalInspectorDock, this);
    signalInspectorPlaced = true;
  }
  signalInspectorDock->show();
  if (firstPlace) {
    placeFloatingDockOnceMapped(signalInspectorDock, this);
    keepFloatingDockWide(signalInspectorDock);
  }
}

void MainWindow::energyCalibration(bool checked) {
  TovrinSplitWidget* view = viewForCommand();
  if (!checked || !view) return;
  if (refuseWhileFitting(view) || !requireRight(UserAction::EnergyFwhm, this)) {
    energyCalibrationAct->setChecked(false);
    return;
  }
  if (!energyCalibrationDialog) {
    auto* dialog = new EnergyCalibrationDialog(view->gxHandle, this);
    energyCalibrationDialog = dialog;
    connect(dialog, &EnergyCalibrationDialog::updateEnergyCalibration, this,
            &MainWindow::applyEnergyCalibrationToViews);
    connect(dialog, &EnergyCalibrationDialog::updateFwhmCalib, this,
            &MainWindow::applyFwhmCalibrationToViews);
    connect(dialog, &EnergyCalibrationDialog::getWindowsList, this, &MainWindow::sendWindowsList);
    connect(dialog, &QObject::destroyed, this, &MainWindow::onEnergyCalibrationDestroyed);
    connect(dialog, &EnergyCalibrationDialog::closing, this,
            &MainWindow::onEnergyCalibrationClosing);
    // The lines go to the view whose document the dialog shows now, not to
    // the one that was active when it was made.
    const auto highlight = [this](double energy, const QString& label, bool state) {
      if (energyCalibrationView) energyCalibrationView->highlightRadiationLine(energy, label, state);
    };
    connect(dialog, &EnergyCalibrationDialog::highLightNUKLine, this, highlight);
    connect(dialog, &EnergyCalibrationDialog::highLightNUKLineFromEnCal, this, highlight);
    connect(dialog, &EnergyCalibrationDialog::addNUKLine, this,
            [this](double channel, double energy, QString& label, double intensity) {
              if (energyCalibrationView && energyCalibrationView->plot)
                energyCalibrationView->plot->addSmartMarkerFromEnCal(channel, energy, label,
                                                                     intensity);
            });
    connect(dialog, &EnergyCalibrationDialog::removeNUKLines, this, [this]() {
      if (energyCalibrationView) energyCalibrationView->clearLibraryRadiationMarkers();
    });
    connect(
        dialog, &EnergyCalibrationDialog::sendLogBookInsertToMW, this,
        [this](int code, const QString& comments) {
          insertLogBookEntry(code, comments, QString());
        },
        Qt::DirectConnection);
  }
  energyCalibrationView = view;
  energyCalibrationDialog->setDocument(view->gxHandle, view->getFileName(),
                                       mdiArea->subWindowList().size());
  energyCalibrationDialog->setDocumentState(view->documentState());
  if (!energyCalibrationDialog->isVisible()) placeDialog(energyCalibrationDialog, this);
  energyCalibrationDialog->show();
}

void MainWindow::onEnergyCalibrationDestroyed() {
  energyCalibrationAct->setChecked(false);
  energyCalibrationAct->setEnabled(true);
  energyCalibrationDialog = nullptr;
  energyCalibrationView = nullptr;
}

void MainWindow::onEnergyCalibrationClosing() {
  energyCalibrationAct->setChecked(false);
  energyCalibrationAct->setEnabled(true);
  TovrinSplitWidget* view = activeView;
  if (!view || view == fittedView()) return;
  view->applyPlotSettings();
  view->showReport(5);
}

// The dialog takes (document, path) pairs in creation order, so that it
// needs no view of its own.
void MainWindow::sendWindowsList(bool forRois) {
  if (!energyCalibrationDialog) return;
  QList<QPair<void*, QString>> windows;
  for (TovrinSplitWidget* v : viewsInCreationOrder()) windows << qMakePair(v->gxHandle, v->getFileName());
  energyCalibrationDialog->setWindowsList(windows, forRois);
}

void MainWindow::syncEnergyCalibrationDialog() {
  if (!hasDocumentWindows()) {
    if (energyCalibrationDialog && energyCalibrationDialog->isVisible()) {
      energyCalibrationDialog->hide();
      energyCalibrationAct->setChecked(false);
      energyCalibrationAct->setEnabled(true);
    }
    return;
  }
  TovrinSplitWidget* view = activeView;
  if (!view || !energyCalibrationDialog || !energyCalibrationDialog->isVisible() ||
      energyCalibrationDialog->isActiveWindow() || view == fittedView())
    return;
  energyCalibrationDialog->confirmChangesOnSwitch();
  energyCalibrationView = view;
  energyCalibrationDialog->setDocument(view->gxHandle, view->getFileName(),
                                       mdiArea->subWindowList().size());
  energyCalibrationDialog->setDocumentState(view->documentState());
}

void MainWindow::efficiencyCalibration() {
  TovrinSplitWidget* view = viewForCommand();
  if (!view || refuseWhileFitting(view) || !requireRight(UserAction::Efficiency, this)) return;
  const auto dialog = std::make_unique<EfficiencyCalibrationDialog>(view->gxHandle, this);
  dialog->setDocument(view->gxHandle, view->documentState());
  QPointer<TovrinSplitWidget> target(view);
  connect(
      dialog.get(), &EfficiencyCalibrationDialog::updateEfficiencyCalibration, this,
      [target](bool) {
        if (!target) return;
        target->showEfficiencyReport();
      },
      Qt::DirectConnection);
  prompts().exec(dialog.get());
}

void MainWindow::batchAnalysis() {
  if (!requireRight(UserAction::FileBatchAnalysis, this)) return;
  BatchAnalysisDialog dialog(this);
  connect(&dialog, &BatchAnalysisDialog::runBatchAtMW, this, &MainWindow::runBatchFile,
          Qt::DirectConnection);
  connect(&dialog, &BatchAnalysisDialog::viewResultsRequested, this,
          [&dialog](const QStringList& files) {
            // A window of the batch dialog, usable beside it while the
            // dialog is open; it goes with the dialog at the latest.
            new FilesBrowser(&dialog, files);
          });
  if (prompts().exec(&dialog) == QDialog::Accepted)
    setStatus(tr("Executing file batch analysis..."));
}

void MainWindow::manageUsers() {
  if (!requireRight(UserAction::SignedIn, this) || !requireRight(UserAction::Admin, this)) return;
  DialogUserManager manager(this);
  if (manager.openDatabase()) prompts().exec(&manager);
}

void MainWindow::tileVertically() {
  const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  const int width = mdiArea->width() / windows.size();
  int x = 0;
  for (QMdiSubWindow* w : windows) {
    w->setGeometry(0, 0, width, mdiArea->height());
    w->move(x, 0);
    x += w->width();
  }
}

void MainWindow::tileHorizontally() {
  const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  const int height = mdiArea->height() / windows.size();
  int y = 0;
  for (QMdiSubWindow* w : windows) {
    w->setGeometry(0, 0, mdiArea->width(), height);
    w->move(0, y);
    y += w->height();
  }
}

void MainWindow::activateWindowFromMenu() {
  auto* entry = qobject_cast<QAction*>(sender());
  if (!entry) return;
  if (QMdiSubWindow* w = findSubWindow(entry->data().toString())) {
    mdiArea->setActiveSubWindow(w);
    entry->setChecked(true);
  } else {
    entry->setChecked(false);
  }
}

// ---- small commands ----

void MainWindow::showModelDock(bool checked) {
  if (!modelDock) return;
  if (!checked) {
    modelDock->hide();
    return;
  }
  TovrinSplitWidget* view = viewForCommand();
  if (!view || refuseWhileFitting(view) || !requireRight(UserAction::ModelSettings, this)) return;
  modelDock->show();
}

void MainWindow::editCertificates() {
  TovrinSplitWidget* view = viewForCommand();
  if (!view || refuseWhileFitting(view) || !requireRight(UserAction::Certificate, this)) return;
  dialogCertificates dialog(view->gxHandle, this);
  dialog.setDocument(view->gxHandle, view->getFileName(), view->documentState());
  QPointer<TovrinSplitWidget> target(view);
  if (prompts().exec(&dialog) == QDialog::Accepted && target) {
    target->showReport(37);
    target->setDocSaved(false);
  }
}

void MainWindow::clearReport() {
  TovrinSplitWidget* view = viewForCommand();
  if (!view || refuseWhileFitting(view) || !requireRight(UserAction::Reports, this)) return;
  view->clearReport();
  setStatus(tr("Report cleared"));
}

QString MainWindow::usersManualPath() {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/help"))
      .absoluteFilePath(QStringLiteral("UsersManual.pdf"));
}

void MainWindow::showHelp() {
  const QString manual = usersManualPath();
  if (!QFileInfo(manual).isFile()) {
    prompts().warning(this, tr("Velotra"),
                      tr("The user's manual is not installed:") + QStringLiteral("\n") + manual);
    return;
  }
  // The opener is run and watched: started detached (as QDesktopServices
  // does) it reports success even when it then finds no viewer, and the
  // user would see nothing at all.
  const auto noViewer = [this, manual] {
    setStatus(tr("No PDF viewer showed the user's manual; it is %1")
                  .arg(QDir::toNativeSeparators(manual).toHtmlEscaped()),
              StatusKind::Failure);
    prompts().warning(this, tr("Velotra"),
                      tr("No program could be started to show the user's manual:") +
                          QStringLiteral("\n") + manual);
  };
  if (documentOpener_.isEmpty()) return noViewer();
  // Where the manual is, whatever the viewer does (a viewer may start and
  // show nothing, or take its time).
  setStatus(tr("The user's manual is %1").arg(QDir::toNativeSeparators(manual).toHtmlEscaped()));
  auto* opener = new QProcess(this);
  opener->setProgram(documentOpener_.first());
  opener->setArguments(documentOpener_.mid(1) << manual);
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  connect(opener, &QProcess::errorOccurred, this, [opener, noViewer](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    opener->deleteLater();
    noViewer();
  });
  connect(opener, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          [opener, noViewer](int code, QProcess::ExitStatus status) {
            opener->deleteLater();
            if (code != 0 || status != QProcess::NormalExit) noViewer();
          });
  opener->start();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::setUserCredentials(const stUserData& user) { userSession().signIn(user); }

void MainWindow::setDeviceConnectionRequest(const QString& path, int type, const QString& serial,
                                            const QString& templateFile, const QString& sampleId) {
  deviceConnectionRequest.path = path;
  deviceConnectionRequest.serialNumber = serial;
  deviceConnectionRequest.templateFile = templateFile;
  deviceConnectionRequest.sampleId = sampleId;
  deviceConnectionRequest.deviceType = type;
}

QList<int> MainWindow::deviceRightsList() const {
  QList<int> codes;
  for (int code = actionCode(UserAction::DeviceControl);
       code <= actionCode(UserAction::AdvanceSettings); ++code)
    if (userSession().rights().test(code)) codes << code;
  return codes;
}

void MainWindow::insertLogBookEntry(int actionId, const QString& comments,
                                    const QString& fileName) {
  const QString file = fileName.isEmpty() && activeView ? activeView->getFileName() : fileName;
  const LogBookWrite w = ::insertLogBookEntry(actionId, comments, file);
  if (w.message.isEmpty()) return;
  if (silentMode)
    console::write(stderr,
                   console::styled(stderr, console::Style::Red, w.message) + QLatin1Char('\n'));
  else
    setStatus(w.message, !w.written);
}

void MainWindow::saveClosingView(TovrinSplitWidget* view) {
  for (QMdiSubWindow* w : mdiArea->subWindowList())
    if (w->widget() == view) mdiArea->setActiveSubWindow(w);
  view->setClosingSaveResult(activeView == view && saveDocument(view));
}

void MainWindow::showAbout() {
  auto* about = new About(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  placeDialog(about, this);
  about->show();
}
