// Acquisition from one channel of a digitiser: connecting, the 500 ms
// refresh that copies spectrum, times and status into the document, start,
// pause, clear and the end of a run with its pending procedure or QA/QC
// analysis.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>
#include <vector>

#include "ChannelRules.h"
#include "DevicePseudoPath.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
constexpr int kRefreshMs = 500;

// The channel count of the spectrum the device delivers (its MCS channels
// in MCS mode); false when it cannot be read.
bool deviceChannels(DeviceHandle* d, int* status, int* n, int* mcsMode = nullptr) {
  int mcs = 0;
  *status = GetParam(d, SARVOK_PARAM_MCS_MODE, &mcs, 4);
  if (*status != 0) return false;
  if (mcsMode) *mcsMode = mcs;
  *status = GetParam(d, mcs ? SARVOK_PARAM_MCS_CHANNELS : SARVOK_PARAM_BINS, n, 4);
  return *status == 0;
}

// A document's measurement as the user tells one from another: its start
// and its live time.
QString measurementText(void* doc) {
  QDateTime start;
  double live = 0, real = 0;
  if (gxMESGetStart(doc, &start) != 0) start = QDateTime();
  if (gxSPCGetAcqTimes(doc, &live, &real) != 0) live = 0;
  return TovrinSplitWidget::tr("started %1, live time %2 s")
      .arg(start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                           : TovrinSplitWidget::tr("at no known time"))
      .arg(live, 0, 'f', 2);
}

}  // namespace

int TovrinSplitWidget::connectDevice(const QString& address, const QString& serial, int connectionIndex,
                                     const QString& templateFile, const QString& sampleId) {
  if (!ensureDocument()) return -100;
  if (refuseWhileFitting()) return kDeviceRefused;
  plot->setDocument(gxHandle);
  strDevicePath = makeDevicePseudoPath(address, serial, connectionIndex);
  setFileName(strDevicePath);
  // A connection that fails on the way leaves no device behind.
  const auto fail = [this](int code, const QString& why) {
    setLastMessage(why);
    disconnectDevice();
    return code;
  };
  try {
    DeviceHandle* opened = nullptr;
    const QByteArray addr = address.toLocal8Bit();
    int status = OpenDeviceEx(addr.constData(), connectionIndex, &opened, 2000);
    if (status != 0 || !opened) {
      deviceHandle = nullptr;
      gxDEVSetHandler(gxHandle, nullptr);
      setLastMessage(tr("The device could not be opened."));
      return status != 0 ? status : -8;
    }
    deviceHandle = opened;
    if ((status = gxDEVSetHandler(gxHandle, deviceHandle)) != 0 ||
        (status = gxDEVLoadSettingsFromDevice(gxHandle)) != 0 || (status = gxDEVSetPath(gxHandle, address)) != 0)
      return fail(status, tr("The device's settings could not be read."));
    bAcqPaused = false;
    bAcqFinished = true;
    acqTimer->start(kRefreshMs);
    int n = 0;
    if (!deviceChannels(deviceHandle, &status, &n)) return fail(status, tr("The device's channels could not be read."));
    if (n < 1 || n > kMaxDeviceChannels)
      return fail(kDeviceRefused, tr("The device reports %1 channels; a spectrum holds at most %2.")
                                      .arg(n)
                                      .arg(kMaxDeviceChannels));
    if (!readSpectrum(deviceHandle)) return fail(kDeviceRefused, tr("The device's spectrum could not be read."));
    float cal[3] = {0, 0, 0};
    if ((status = GetParam(deviceHandle, SARVOK_PARAM_ENERGY_CALIBRATION, cal, 12)) != 0)
      return fail(status, tr("The device's energy calibration could not be read."));
    if ((status = gxCALEnSetCoeff(gxHandle, cal[0], 0, cal[1], 0, cal[2], 0)) != 0)
      return fail(status, tr("The device's energy calibration was refused."));
    // A device nobody calibrated gives 1 keV per channel: its channels, not
    // energies, which the document must not show as keV of its own.
    if (channelsAsKeV(cal[0], cal[1], cal[2]))
      gxCALEnSetDone(gxHandle, false, QStringLiteral("__"));
    int running = 0;
    if ((status = GetAcquisitionStatus(deviceHandle, &running)) != 0)
      return fail(status, tr("The device's state could not be read."));
    if (running) {
      const auto answer =
          prompts().message(nullptr, QMessageBox::Question, QString(),
                            tr("Connected hardware is still acquiring.") + QStringLiteral("\n\n") +
                                tr("Do you want to continue with this data acquisition?"),
                            QMessageBox::Yes | QMessageBox::No);
      if (answer == QMessageBox::Yes) {
        bAcqFinished = false;
        GetParam(deviceHandle, SARVOK_PARAM_PRESET_TIME, &fPresetTime, 4);
        bAcquiring = true;
      } else {
        bAcquiring = false;
        StopAcquisition(deviceHandle);
      }
      updateBusy();
    }
    double live = 0, real = 0;
    if ((status = gxSPCGetAcqTimes(gxHandle, &live, &real)) != 0)
      return fail(status, tr("The acquisition times could not be read."));
    char startText[33] = {0};
    QDateTime start;
    if (GetParam(deviceHandle, SARVOK_PARAM_START_TIME, startText, 32) == 0 && startText[0]) {
      start = QDateTime::fromString(QString::fromLatin1(startText), Qt::ISODate);
      const QDateTime stop = start.isValid() ? start.addSecs(qint64(std::trunc(real))) : QDateTime();
      if (stop.isValid()) gxMESSetStop(gxHandle, stop);
    }
    if (!start.isValid()) start = QDateTime::currentDateTime().addSecs(-qint64(std::trunc(real)));
    if (start.isValid()) gxMESSetStart(gxHandle, start);
    if (!templateFile.isEmpty()) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
      applyFullTemplate(templateFile);
      gxDOCClearBackground(gxHandle);
      gxPFClearAll(gxHandle);
      plot->updatePlot(gxHandle);
      QApplication::restoreOverrideCursor();
    }
    if (!sampleId.isEmpty()) gxSAMSetSampleID(gxHandle, sampleId);
    notifyChanged(velotra::DocumentChange::Everything);
    refreshAfterLoad();
    emit acqUpdated();
    setDocSaved(false);
    setLastMessage(QString());
    return 0;
  } catch (...) {
    return fail(-999, tr("The device connection failed."));
  }
}

bool TovrinSplitWidget::disconnectDevice() {
  acqTimer->stop();
  if (!deviceHandle) return false;
  try {
    const int status = CloseDevice(deviceHandle);
    deviceHandle = nullptr;
    gxDEVSetHandler(gxHandle, nullptr);
    bAcquiring = false;
    updateBusy();
    notifyChanged(velotra::DocumentChange::Device);
    return status == 0;
  } catch (...) {
    deviceHandle = nullptr;
    return false;
  }
}

bool TovrinSplitWidget::readSpectrum(DeviceHandle* handle) {
  if (!handle || isFitRunning()) return false;
  try {
    int running = 0;
    if (GetAcquisitionStatus(handle, &running) == 0) bAcquiring = running != 0;
    updateBusy();
    int status = 0, n = 0, mcs = 0;
    // The buffer holds 32768 counts: a device that reports more (or none)
    // is not read.
    if (!deviceChannels(handle, &status, &n, &mcs) || n < 1 || n > kMaxDeviceChannels) return false;
    std::vector<uint32_t> counts(static_cast<size_t>(kMaxDeviceChannels), 0);
    int bins = 0;
    float real = 0, live = 0;
    if (ReadSpectrum(handle, counts.data(), &bins, &real, &live) != 0) return false;
    // The spectrum first: it sets the window to its own channels, which a
    // wider window before it would be refused against.
    double wasLive = 0, wasReal = 0;
    if (gxSPCGetAcqTimes(gxHandle, &wasLive, &wasReal) != 0) wasLive = wasReal = -1;
    if (gxSPCSetSpectrum(gxHandle, counts.data(), n) != 0 || gxSPCSetMinMaxChannels(gxHandle, 0, n - 1) != 0)
      return false;
    if (gxSPCSetAcqTimes(gxHandle, live, real) != 0) return false;
    // Real time only grows in a measurement: less of it is a new one, which
    // whoever cleared the device (the device panel, the signal inspector, a
    // job run) began behind the view's back. It started that long ago, and
    // the file the last one was saved in keeps it.
    if (!mcs && wasReal > 0 && double(real) < wasReal) {
      leaveSavedFile();
      gxMESSetStart(gxHandle, QDateTime::currentDateTime().addMSecs(-qint64(double(real) * 1000)));
    }
    // Counts come only with time: a saved spectrum the device has added to
    // (or cleared) is saved no more.
    if (bDocIsSaved && (double(live) != wasLive || double(real) != wasReal)) setDocSaved(false);
    return true;
  } catch (...) {
    return false;
  }
}

bool TovrinSplitWidget::startAcq() {
  if (!deviceHandle || refuseWhileFitting()) return false;
  try {
    // A run that is not a resumed pause is a new measurement.
    if (!bAcqPaused) clearAcq(false);
    int mcs = 0;
    if (GetParam(deviceHandle, SARVOK_PARAM_MCS_MODE, &mcs, 4) != 0 ||
        SetParam(deviceHandle, SARVOK_PARAM_MCS_MODE, &mcs, 4) != 0)
      return false;
    if (StartAcquisition(deviceHandle) != 0) return false;
    if (!bAcqPaused && gxMESSetStartNow(gxHandle) != 0) return false;
    GetParam(deviceHandle, SARVOK_PARAM_PRESET_TIME, &fPresetTime, 4);
    bAcquiring = true;
    bAcqFinished = false;
    bAcqPaused = false;
    updateBusy();
    emit acqUpdated();
    return true;
  } catch (...) {
    return false;
  }
}

void TovrinSplitWidget::stopAcq() {
  if (!deviceHandle) return;
  try {
    bAcqPaused = true;
    StopAcquisition(deviceHandle);
    if (readSpectrum(deviceHandle)) gxMESSetStopNow(gxHandle);
    emit acqUpdated();
  } catch (...) {
  }
}

void TovrinSplitWidget::clearAcq(bool bClearRois) {
  if (!deviceHandle || refuseWhileFitting()) return;
  // The counts that follow are a new measurement: a file the last one was
  // saved in keeps it.
  leaveSavedFile();
  if (bAcquiring) {
    StopAcquisition(deviceHandle);
    ClearAll(deviceHandle);
    ClearAll(deviceHandle);
    plot->clearAcqCurves();
    gxDOCClearAcq(gxHandle, bClearRois);
    plot->refreshSpectrum(gxHandle);
    plot->repaint();
    StartAcquisition(deviceHandle);
  } else {
    ClearAll(deviceHandle);
    ClearAll(deviceHandle);
    readSpectrum(deviceHandle);
    plot->clearAcqCurves();
    gxDOCClearAcq(gxHandle, bClearRois);
    if (!bClearRois) gxROIUpdateAll(gxHandle);
    plot->refreshSpectrum(gxHandle);
    plot->repaint();
    plot->updatePlot(gxHandle);
  }
  gxMESSetStartNow(gxHandle);
  gxMESSetStopNow(gxHandle);
  notifyChanged(velotra::DocumentChange::Spectrum | velotra::DocumentChange::RoisPeaks);
  emit acqUpdated();
}

void TovrinSplitWidget::updateAcq() {
  // The document is the fitting thread's until the fit has been taken back.
  if (isFitRunning()) return;
  if (!readSpectrum(deviceHandle)) return;
  if (!bAcqFinished) {
    // Whoever heard the stop may have started the run again (the device
    // dock does when the user ignores the presets met): it goes on.
    int running = 0;
    if (!bAcquiring && !bAcqPaused && GetAcquisitionStatus(deviceHandle, &running) == 0 &&
        running) {
      bAcquiring = true;
      updateBusy();
    }
    if (bAcquiring) {
      if (!bAcqPaused) gxMESSetStopNow(gxHandle);
    } else if (!bAcqPaused) {
      bAcqFinished = true;
      VelotraSettings settings;
      if (settings.value(QStringLiteral("preferences/program/acquisitionFinishMessage"), true).toBool()) {
        auto* box = new QMessageBox(QMessageBox::Information, QString(), tr("Data acquisition finished..."),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("acquisitionFinishedBox"));
        box->setInformativeText(tr("Acquisition has reached the preset time."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        QTimer::singleShot(1500, box, &QWidget::close);
      }
      acqFinished();
      emit sendStatusBarMessage(tr("Data acquisition finished..."));
      if (!deviceHandle || isFitRunning()) return;
    }
  }
  gxROIUpdateAll(gxHandle);
  stDevice device;
  if (gxDEVGetDevice(gxHandle, &device) == 0) plot->setMcsMode(device.mcaMode != 0);
  plot->updatePlot(gxHandle);
  notifyChanged(velotra::DocumentChange::Spectrum | velotra::DocumentChange::RoisPeaks);
  emit acqUpdated();
}

void TovrinSplitWidget::acqFinished() {
  if (!deviceHandle) return;
  const bool wasFinished = bAcqFinished;
  StopAcquisition(deviceHandle);
  bAcquiring = false;
  bAcqPaused = false;
  bAcqFinished = true;
  updateBusy();
  if (isFitRunning()) return;
  readSpectrum(deviceHandle);
  gxMESSetStopNow(gxHandle);
  notifyChanged(velotra::DocumentChange::Spectrum);
  if (QWidget* top = window()) QApplication::alert(top, 5000);
  emit acqUpdated();
  if (bProcedureAfterAcq) {
    bProcedureAfterAcq = false;
    if (runProcedure(true)) emit sendStatusBarMessage(tr("Procedure execution successfully finished"));
  }
  if (bQAAfterAcq) {
    if (!wasFinished) {
      const auto answer = prompts().message(this, QMessageBox::Question, QString(),
                                            tr("QA/QC acquisition interruption...") + QStringLiteral("\n\n") +
                                                tr("Do you want to include this file in QA/QC analysis anyway?"),
                                            QMessageBox::Yes | QMessageBox::No);
      if (answer != QMessageBox::Yes) {
        bQAAfterAcq = false;
        return;
      }
    }
    bQARunning = true;
    if (runProcedure(false)) emit sendStatusBarMessage(tr("Procedure execution successfully finished"));
    setWindowIcon(QIcon(QStringLiteral(":/main/appicon.png")));
    bQARunning = false;
    bQAAfterAcq = false;
  }
}

bool TovrinSplitWidget::leaveSavedFile() {
  if (!deviceHandle || strFileName == strDevicePath) return false;
  const QString file = getShortFileName();
  setFileName(strDevicePath);
  setDocSaved(false);
  emit sendStatusBarMessage(tr("A new measurement of %1: %2 keeps the measurement saved in it")
                                .arg(getShortFileName(), file));
  return true;
}

bool TovrinSplitWidget::fileHoldsOtherMeasurement(const QString& path, QString* held,
                                                  QString* own) {
  if (!deviceHandle || !QFileInfo(path).isFile()) return false;
  void* scratch = nullptr;
  if (gxAddHarlin(&scratch) != 0 || !scratch) return false;
  const auto drop = qScopeGuard([&scratch] { gxDelHarlin(&scratch); });
  // A file that cannot be read as a document holds no measurement to keep.
  if (gxReadGXML(scratch, path, GXML_MEASUREMENT | GXML_SPECTRUM) != 0) return false;
  QDateTime fileStart, ownStart;
  double fileLive = 0, fileReal = 0, ownLive = 0, ownReal = 0;
  if (gxMESGetStart(scratch, &fileStart) != 0 ||
      gxSPCGetAcqTimes(scratch, &fileLive, &fileReal) != 0)
    return false;
  if (gxMESGetStart(gxHandle, &ownStart) != 0 ||
      gxSPCGetAcqTimes(gxHandle, &ownLive, &ownReal) != 0)
    return false;
  // The measurement saved goes on: the same start (a file keeps it to the
  // second) and no less real time.
  const bool same = fileStart.isValid() && ownStart.isValid() &&
                    qAbs(fileStart.msecsTo(ownStart)) < 1000 && ownReal + 1e-9 >= fileReal;
  if (same) return false;
  if (held) *held = measurementText(scratch);
  if (own) *own = measurementText(gxHandle);
  return true;
}
