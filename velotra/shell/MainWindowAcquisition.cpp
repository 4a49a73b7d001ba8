// The acquisition commands, the status bar that mirrors the active view, and
// the fit of all ROIs on the worker thread.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <algorithm>
#include <vector>

#include "ElidedLabel.h"
#include "EnergyCalibrationDialog.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "RoiFitting.h"
#include "TovrinSplitWidget.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "gx.h"

namespace {

QIcon overlay(const char* file) {
  return QIcon(QStringLiteral(":/toolbar/blue/icons/toolbar/metro/blue/") + QLatin1String(file));
}

QString rateText(double cps) { return formatWithKiloPrefix(cps, 1); }

QString startingText() { return MainWindow::tr("Data acquisition starts..."); }

}  // namespace

// ---- acquisition ----

void MainWindow::startAcquisition() {
  // A detector without its high voltage gives no pulses: the run would
  // count nothing, so the user hears it first (a paused run goes on as it
  // was).
  TovrinSplitWidget* view = viewForCommand();
  const QString board = view && !view->isAcqPaused()
                            ? ::DeviceControlDockWidget::highVoltageOff(view->device())
                            : QString();
  if (!board.isEmpty() &&
      prompts().message(this, QMessageBox::Warning, tr("Velotra"),
                        tr("The high voltage of %1 is off: the detector gives no pulses, and the "
                           "spectrum stays empty.")
                                .arg(board) +
                            QStringLiteral("\n\n") + tr("Start the acquisition anyway?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
    setStatus(tr("Data acquisition not started: the high voltage is off"), StatusKind::Information);
    return;
  }
  startAcquisitionRun();
}

void MainWindow::startAcquisitionRun() {
  if (TovrinSplitWidget* view = viewForCommand()) {
    if (refuseWhileFitting(view) || !requireRight(UserAction::AcquireData, this)) return;
    view->startAcq();
    if (view->isAcquiring()) setStatus(startingText());
  }
  taskbarButton.setOverlayIcon(overlay("Start.png"));
  taskbarButton.setProgressVisible(true);
  taskbarButton.setProgressValue(0);
}

void MainWindow::stopAcquisition() {
  if (TovrinSplitWidget* view = viewForCommand()) {
    if (refuseWhileFitting(view) || !requireRight(UserAction::AcquireData, this)) return;
    view->acqFinished();
    if (!view->isAcquiring()) setStatus(tr("Data acquisition stopped..."));
  }
  taskbarButton.setOverlayIcon(overlay("Stop.png"));
  taskbarButton.setProgressVisible(false);
}

void MainWindow::pauseAcquisition() {
  if (TovrinSplitWidget* view = viewForCommand()) {
    if (refuseWhileFitting(view) || !requireRight(UserAction::AcquireData, this)) return;
    view->stopAcq();
    if (view->isAcqPaused()) setStatus(tr("Data acquisition paused..."));
  }
  taskbarButton.setOverlayIcon(overlay("Pause.png"));
}

std::optional<bool> MainWindow::saveOverOtherMeasurement(TovrinSplitWidget* view,
                                                         const QString& file) {
  QString held, own;
  if (!view->fileHoldsOtherMeasurement(file, &held, &own)) return std::nullopt;
  const QString name = QFileInfo(file).fileName();
  const auto answer = prompts().message(
      this, QMessageBox::Warning, tr("Velotra"),
      tr("%1 holds another measurement (%2); this document holds a new one (%3).")
              .arg(name, held, own) +
          QStringLiteral("\n\n") +
          tr("Replace the measurement saved in %1 with the new one? No saves the new one into a "
             "file of its own.")
              .arg(name),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return saveToFile(file);
  if (answer == QMessageBox::No) return saveDocumentAs(view);
  setStatus(tr("Nothing was saved: %1 keeps its measurement").arg(name), StatusKind::Information);
  return false;
}

// ---- status bar ----

void MainWindow::fitStatusFigures() {
  // The bar's layout takes the same width from each widget it cannot give
  // its whole, which cuts the shortest figure first. Each figure gets the
  // room for its short form instead, and as many as the rest allows, those
  // that need the least more first, their whole text; what is left goes to
  // the message.
  QLayout* layout = statusBar()->layout();
  if (!layout || !acqInfoLabel) return;
  struct Figure {
    ElidedLabel* label;
    int whole, least;
  };
  std::vector<Figure> shown;
  for (ElidedLabel* l : {acqInfoLabel, cursorLabel, throughputLabel}) {
    l->setPreferredWidth(-1);
    if (!l->isHidden()) shown.push_back({l, 0, 0});
  }
  layout->activate();
  int room = 0, asked = 0, least = 0;
  for (Figure& f : shown) {
    f.whole = f.label->wholeWidth();
    f.least = f.label->shortWidth();
    room += f.label->width();
    asked += f.label->sizeHint().width();
    least += f.least;
  }
  if (room >= asked || room < least) return;
  std::stable_sort(shown.begin(), shown.end(), [](const Figure& a, const Figure& b) {
    return a.whole - a.least < b.whole - b.least;
  });
  int left = room - least;
  for (const Figure& f : shown) {
    const bool whole = f.whole - f.least <= left;
    if (whole) left -= f.whole - f.least;
    f.label->setPreferredWidth(whole ? f.whole : f.least);
  }
  layout->activate();
}

void MainWindow::updateStatusBar(bool full) {
  // Whatever the figures became, they share the bar's room again.
  const auto fit = qScopeGuard([this] { fitStatusFigures(); });
  TovrinSplitWidget* view = activeView;
  if (!view) {
    acqLightsMovie->stop();
    acqLightsLabel->hide();
    acqProgressBar->hide();
    acqProgressBar->reset();
    acqInfoLabel->setText(QString());
    cursorLabel->setText(QString());
    throughputLabel->clear();
    return;
  }
  // The worker holds the document: its figures are read again after the fit.
  if (view == fittedView()) return;

  double live = 0, real = 0, dead = 0, dwell = 0;
  double mcsDwell = 0, elapsed = 0, sweep = 0;
  bool mcs = false;
  if (view->isDeviceConnected()) {
    view->getAcqTimes(&live, &real, &dead, &dwell);
    mcs = view->getMcsTimes(&mcsDwell, &elapsed, &sweep);
  }
  // A hint the bar shows for the pointer has these widgets hidden for the
  // moment; the bar shows them again when it goes.
  const auto show = [this](QWidget* w) {
    if (statusBar()->currentMessage().isEmpty()) w->show();
  };
  if (view->isDeviceConnected() && full) {
    show(acqLightsLabel);
    QString state = tr("Idle");
    QString lights = QStringLiteral(":/main/icons/main/lights-green.gif");
    QString chunk;
    // A paused acquisition is still marked running by the view: the pause
    // is asked first, or a paused view would show the red lights.
    if (view->isAcqPaused()) {
      state = tr("Paused...");
      lights = QStringLiteral(":/main/icons/main/lights-yellow.gif");
      chunk = QStringLiteral("QProgressBar::chunk { background-color: #FFB300; }");
    } else if (view->isAcquiring()) {
      state = tr("Acquiring...");
      lights = QStringLiteral(":/main/icons/main/lights-red.gif");
      chunk = QStringLiteral("QProgressBar::chunk { background-color: #FF0000; }");
    }
    // The tool tip remembers the state shown: an unchanged state keeps its
    // animation running.
    if (acqLightsLabel->toolTip() != state) {
      acqLightsMovie->stop();
      acqLightsMovie->setFileName(lights);
      acqLightsLabel->setToolTip(state);
      acqLightsMovie->start();
      if (!chunk.isEmpty()) acqProgressBar->setStyleSheet(chunk);
    }
    if (!view->isAcquiring() && !view->isAcqPaused()) {
      acqProgressBar->hide();
      acqProgressBar->reset();
    }
    if (mcs) {
      acqInfoLabel->setShortText(QString());
      acqInfoLabel->setText(tr("Dwell time") + QStringLiteral(": %L1s; ").arg(dwell, 0, 'f', 1) +
                            tr("Current") + QStringLiteral(": %L1s; ").arg(elapsed, 0, 'f', 1) +
                            tr("Total time") + QStringLiteral(": %L1s").arg(sweep, 0, 'f', 1));
    } else {
      const QString preset = view->getAcqPresetText();
      const QString presetPart =
          preset.isEmpty() ? QString()
                           : tr("Preset") + QStringLiteral(" = ") + preset + QStringLiteral("; ");
      // The device gives the input count rate itself (counts per real
      // second, as the document keeps it): divided again by the real time
      // it would fall with the length of the run.
      QString icr = rateText(0);
      if (real > 0) {
        const int rate = view->getICR();
        icr = rate >= 0 ? rateText(rate) : tr("NA");
      }
      acqInfoLabel->setText(presetPart + tr("Elapsed LiveTime") +
                            QStringLiteral(" = %L1; ").arg(live, 0, 'f', 1) + tr("RealTime") +
                            QStringLiteral(" = %L1; ").arg(real, 0, 'f', 1) + tr("Dead Time") +
                            QStringLiteral(" = %L1%; ").arg(dead, 0, 'f', 2) + tr("ICR") +
                            QStringLiteral(" = ") + icr);
      // Where the bar has no room for the words, the figures stay whole.
      acqInfoLabel->setShortText(
          (preset.isEmpty() ? QString() : tr("Preset") + QLatin1Char(' ') + preset + QStringLiteral("; ")) +
          tr("LT") + QStringLiteral(" %L1 s; ").arg(live, 0, 'f', 1) + tr("RT") +
          QStringLiteral(" %L1 s; ").arg(real, 0, 'f', 1) + tr("DT") +
          QStringLiteral(" %L1%; ").arg(dead, 0, 'f', 2) + tr("ICR") + QLatin1Char(' ') + icr);
    }
    show(acqInfoLabel);
    // Once the run's figures come in, that it starts is no news.
    if (view->isAcquiring() && real > 0) withdrawViewStatus(view, startingText());
    const int progress = view->getAcqProgress();
    if (progress != -1) {
      show(acqProgressBar);
      acqProgressBar->setValue(progress);
      if (progress == 100) taskbarButton.setOverlayIcon(overlay("Connect.png"));
      taskbarButton.setProgressValue(progress);
      taskbarButton.setProgressVisible(true);
    } else if (taskbarButton.isProgressVisible()) {
      taskbarButton.setProgressVisible(false);
    }
  } else if (!view->isDeviceConnected()) {
    acqLightsLabel->hide();
    acqProgressBar->hide();
    acqProgressBar->reset();
    acqInfoLabel->hide();
    mcs = false;
  }

  int channel = -1;
  double energy = 0, counts = 0, rate = 0;
  view->getCursorData(&channel, &energy, &counts, &rate);
  if (channel != -1) {
    bool calibrated = false;
    if (gxCALEnIsDone(view->gxHandle, &calibrated, nullptr) != 0) calibrated = false;
    // An uncalibrated document's energy would be the default detector's
    // guess: its cursor tells the channel alone, as its axis does.
    const QString position = mcs ? QStringLiteral("t = %L1 sec").arg(channel * dwell, 0, 'f', 2)
                             : calibrated ? QStringLiteral("E = %L1 keV").arg(energy, 0, 'f', 2)
                                          : QString();
    QString countsPart = QStringLiteral("Y = %L1").arg(counts, 0, 'f', 0);
    QString countsShort = QStringLiteral("%L1 cnts").arg(counts, 0, 'f', 0);
    if (counts > 0) {
      const double r = mcs && dwell > 0 ? counts / dwell : rate;
      countsPart +=
          (mcs ? QStringLiteral(" cnts/Dwell = ") : QStringLiteral(" cnts = ")) + rateText(r);
      countsShort += (mcs ? QStringLiteral("/Dwell ") : QStringLiteral(", ")) + rateText(r);
    }
    const QString at = position.isEmpty() ? QString() : position + QStringLiteral("; ");
    cursorLabel->setText(QStringLiteral("ch = %L1; %2%3").arg(channel).arg(at, countsPart));
    QString atShort = at;
    atShort.replace(QStringLiteral(" = "), QStringLiteral(" "));
    cursorLabel->setShortText(QStringLiteral("ch %L1; %2%3").arg(channel).arg(atShort, countsShort));
  }
  if (!full) return;
  // The throughput is a connected device's figure: a file's document, or
  // one whose device went, shows none.
  if (mcs || !view->isDeviceConnected()) {
    throughputLabel->hide();
    throughputLabel->clear();
    return;
  }
  throughputLabel->show();
  const bool whole = view->isFullSpectrumView();
  const QString cps = rateText(view->getCPS(whole));
  throughputLabel->setText((whole ? tr("Total throughput") : tr("WR throughput")) + QStringLiteral(": ") + cps);
  throughputLabel->setShortText((whole ? tr("OCR") : tr("WR OCR")) + QStringLiteral(": ") + cps);
}

void MainWindow::sendCursorToEnergyCalibration() {
  TovrinSplitWidget* view = activeView;
  if (!view || !view->plot) return;
  const int channel = qRound(view->plot->cursorChannel());
  if (channel > 0 && energyCalibrationDialog && energyCalibrationDialog->isVisible())
    energyCalibrationDialog->setChannelFromCursor(channel);
}

// ---- the fit on the worker thread ----
//
// Hand-over: fitPeaks gives the view's document to one worker of the global
// pool through the view's own hand-over (startFitAllRois), which sets the
// view's state busy with the fit. From there until onFitFinished has taken
// the result back (finishFitAllRois) on the GUI thread, the worker alone
// touches that document: every command and refresh that would read, change
// or free it asks that state first (refuseWhileFitting()), the menus grey
// those commands, and a close of the view waits for the worker
// (eventFilter). The view itself is held by QPointer, so a result that
// arrives after the view is gone is dropped. The window's watcher only
// keeps one fit at a time.

// The window's fit lasts until onFitFinished has taken the result back: the
// watcher stops running before its queued finish reaches us, and a second
// fit set on the watcher in that gap would drop the first one's finish.
bool MainWindow::isFitRunning() const { return fitWatcher.isRunning() || fittedView(); }

TovrinSplitWidget* MainWindow::fittedView() const {
  return fitView && fitView->isFitRunning() ? fitView.data() : nullptr;
}

bool MainWindow::refuseWhileFitting(TovrinSplitWidget* view) {
  return view && !view->documentState()->requireRead(this);
}

void MainWindow::fitPeaks() {
  TovrinSplitWidget* view = viewForCommand();
  if (!view || isFitRunning()) return;
  if (!requireRight(UserAction::Analysis, this)) return;
  if (view->isAcquiring()) {
    prompts().information(this, tr("Velotra"),
                          tr("Peaks cannot be fitted while the spectrum is being acquired."));
    return;
  }
  if (!view->documentState()->requireChange(this, velotra::DocumentChange::RoisPeaks)) return;
  if (modelDock && !modelDock->isHidden()) modelDock->commitToDocument(view->gxHandle);
  int rois = 0;
  if (gxROIGetNoOfRois(view->gxHandle, &rois) != 0 || rois == 0) {
    prompts().warning(this, QString(), tr("No peaks found to be fitted..."));
    return;
  }
  QFuture<bool> future = view->startFitAllRois(fitTask_);
  if (!view->isFitRunning()) {
    setStatus(view->lastMessage(), true);
    return;
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
  fitView = view;
  setStatus(tr("Peak fitting started..."));
  connect(&fitWatcher, &QFutureWatcher<bool>::finished, this, &MainWindow::onFitFinished);
  fitWatcher.setFuture(future);
  updateMenus();
}

void MainWindow::onFitFinished() {
  // The future's own state: the watcher's isFinished() turns true only
  // when its queued finish is delivered, after a close has waited here.
  if (fitWatcher.future().isFinished() && !fitWatcher.isCanceled()) {
    QApplication::restoreOverrideCursor();
    TovrinSplitWidget* view = fitView.data();
    fitView = nullptr;
    if (view) {
      // The document is the GUI thread's again from here.
      const bool ok = view->finishFitAllRois();
      view->showReport(21);
      double chi2 = 0;
      const bool chiRead = gxDOCGetFitOverallChi2(view->gxHandle, &chi2) == 0;
      // How many peaks were fitted and why the others were not: a chi-square
      // alone would read as success over peaks left without results.
      const FitSummary summary = summariseFit(view->gxHandle);
      const QString counts = fitSummaryText(summary);
      QString comment;
      if (ok && chiRead && chi2 > 0 && summary.fitted > 0) {
        QString value = QString::number(chi2, 'f', 3);
        if (chi2 >= 100)
          value =
              QStringLiteral("<font color=\"red\">%1</font>").arg(QString::number(chi2, 'E', 3));
        else if (chi2 >= 10)
          value = QStringLiteral("<font color=\"orange\">%1</font>").arg(value);
        const QString done = tr("Peak fitting finished with overall") +
                             QStringLiteral(" &chi;<sup>2</sup> = ") + value;
        setStatus(
            summary.notFitted() > 0
                ? done +
                      QStringLiteral("; <font color=\"red\">%1</font>").arg(counts.toHtmlEscaped())
                : done + QStringLiteral("; ") + counts.toHtmlEscaped());
        comment = (summary.notFitted() > 0 ? tr("Peak fitting finished")
                                           : tr("Peak fitting finished successfully")) +
                  QStringLiteral(": ") + counts;
      } else {
        comment = tr("Peak fitting failed!") +
                  (summary.peaks > 0 ? QLatin1Char(' ') + counts : QString());
        setStatus(comment.toHtmlEscaped(), true);
      }
      insertLogBookEntry(actionCode(UserAction::Fitting), comment, view->getFileName());
      if (view == activeView) updateStatusBar(true);
    } else {
      setStatus(tr("Peak fitting ended after its document was closed; the result was dropped."));
    }
    fitWatcher.cancel();
  }
  disconnect(&fitWatcher, nullptr, this, nullptr);
  updateMenus();
}
