// Moving calibrations between the dialog and the documents: Apply, Apply to
// all, manual adjustment, the question about unapplied changes, Discard, and
// the calibration files.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

#include "DoubleSlider.h"
#include "EnergyCalibrationDialog.h"
#include "EnergyCalibrationPlotWidget.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "FwhmCoefficients.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_EnergyCalibrationDialog.h"

namespace {
// Both apply functions and restoreCalibrations file their log book entries under this one action,
// so applying and restoring show up together.
const int kLogAction = static_cast<int>(UserAction::EnergyFwhm);

// Starts with a space so that it can be appended straight to a sentence: triple(0, 0.5, 0) gives "
// [0, 0.5, 0]".
QString triple(double a, double b, double c) {
  return QStringLiteral(" [%L1, %L2, %L3]").arg(a, 0, 'g', -1).arg(b, 0, 'g', -1).arg(c, 0, 'g', -1);
}

// Last resort for the file dialogs when the settings hold no folder. It only builds the path;
// nothing here creates the folder.
QString homeVelotra() {
  return QFileInfo(QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)), QStringLiteral("Velotra"))
      .absoluteFilePath();
}
}  // namespace

void EnergyCalibrationDialog::reportFailure(const QString& what) {
  prompts().message(this, QMessageBox::Critical, QString(), what);
}

// Makes the current set the one that restoreCalibrations writes back on Discard. Both callers do
// this only with a valid fit, so a failed fit cannot replace the last good set.
void EnergyCalibrationDialog::keepEnergyCoefficients() {
  for (int i = 0; i < 3; ++i) appliedEnergyCoefficients[i] = energyCoefficients[i];
}

// The channel set and the energy set move together, because they are also written and restored as
// a pair.
void EnergyCalibrationDialog::keepFwhmCoefficients() {
  for (int i = 0; i < 3; ++i) {
    appliedFwhmCoefficients[i] = fwhmCoefficients[i];
    appliedFwhmEnCoefficients[i] = fwhmEnCoefficients[i];
  }
}

void EnergyCalibrationDialog::applyEnergy() { applyEnergyTo(false); }
void EnergyCalibrationDialog::applyEnergyToAll() { applyEnergyTo(true); }
void EnergyCalibrationDialog::applyFwhm() { applyFwhmTo(false); }
void EnergyCalibrationDialog::applyFwhmToAll() { applyFwhmTo(true); }

// The button path for energy: points go to the document first, the coefficients go out by signal,
// and then the calibration is marked done. applyCalibrations is the other path and writes the
// coefficients into the document directly.
void EnergyCalibrationDialog::applyEnergyTo(bool toAll) {
  if (!mayChange()) return;
  // Unchecking runs the toggled handler, which ends manual adjustment and brings the read-only
  // edits back. Apply to all leaves the box as it is.
  if (!toAll) ui->checkBoxEnCalManual->setChecked(false);
  energyConfirmed = true;
  writePointsToDocument(document);
  // Without a valid fit the coefficients are still sent below, but the set kept for Discard stays
  // the old one.
  if (energyFitValid) keepEnergyCoefficients();
  emit updateEnergyCalibration(energyCoefficients[0], energyCoefficients[1], energyCoefficients[2], toAll, false);
  gxCALEnSetDone(document, true, pendingFileNote);
  // The path belongs to the first Apply after a load; without the clear, a later fit would carry
  // the name of that file too.
  pendingFileNote.clear();
  if (!toAll)
    calculateEnergiesFromDocument();
  else if (!ui->checkBoxEnCalManual->isChecked())
    resendNUKLines();
  updateControls();
}

void EnergyCalibrationDialog::applyFwhmTo(bool toAll) {
  if (!mayChange()) return;
  // From here on applyFwhmCoefficients writes the current sets instead of the last applied ones.
  fwhmConfirmed = true;
  writePointsToDocument(document);
  if (fwhmFitValid) keepFwhmCoefficients();
  emit updateFwhmCalib(fwhmCoefficients[0], fwhmCoefficients[1], fwhmCoefficients[2], fwhmEnCoefficients[0],
                       fwhmEnCoefficients[1], fwhmEnCoefficients[2], toAll);
  gxCALFwhmSetDone(document, true);
  updateControls();
}

// Sends a trial calibration for each slider step. energyCoefficients is left untouched, and that
// is what lets revertManualAdjustment go back. The guards return silently, unlike mayChange, which
// would open a warning at every step.
void EnergyCalibrationDialog::onManualValueChanged(double) {
  if (!manualAdjust || documentBusy || !UserSession::instance().hasRight(UserAction::EnergyFwhm)) return;
  manualUnchanged = false;
  DoubleSliderLabel* sliders[] = {offsetSlider, slopeSlider, quadSlider};
  stDataHolder trial[3];
  for (int i = 0; i < 3; ++i) {
    const double v = sliders[i]->slider->value() / sliders[i]->factor;
    const stDataHolder& current = energyCoefficients[i];
    // The relative uncertainty is kept: with 0.5 ± 0.01 as the current coefficient, a slider value
    // of 0.6 gets 0.6 * 0.01 / 0.5 = 0.012. A current value of 0 has no relative uncertainty, so
    // the result is 0 instead of a division by zero.
    trial[i] = {v, current.value != 0 ? v * current.uncertainty / current.value : 0.0};
  }
  setEnergyCoefficientEdits(trial[0].value, trial[1].value, trial[2].value);
  // The final true is sent only by manual adjustment and its revert; Apply passes false there.
  emit updateEnergyCalibration(trial[0], trial[1], trial[2], false, true);
  gxCALEnSetDone(document, true, QString());
  double first = 0, last = 0;
  if (channelRange(&first, &last)) plot->setEnergyFit(first, last, trial[0].value, trial[1].value, trial[2].value);
  // Set directly, so that updateControls does not have to run on every slider movement.
  ui->pushButtonEnCalManualAccept->setEnabled(true);
  ui->pushButtonEnCalManualRevert->setEnabled(true);
}

// Takes the slider values over as the current calibration. The values are read after the box is
// unchecked, so whatever its toggled handler runs must leave the slider positions alone.
void EnergyCalibrationDialog::acceptManualAdjustment() {
  manualUnchanged = true;
  manualAdjust = false;
  ui->checkBoxEnCalManual->setChecked(false);
  DoubleSliderLabel* sliders[] = {offsetSlider, slopeSlider, quadSlider};
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = sliders[i]->slider->value() / sliders[i]->factor;
  // The uncertainties are 0 because the values come from slider positions and not from a fit.
  showEnergyCoefficients({v[0], 0}, {v[1], 0}, {v[2], 0}, 0, 0, 0);
  recomputeEnergiesFromCoefficients();
  updateFwhmKeV();
  // Written after both recalculations, so the document receives the points as they stand with the
  // new coefficients.
  writePointsToDocument(document);
  updateControls();
  updateTableControls();
}

// Sends the coefficients from before the trial once more, which replaces the last trial that
// onManualValueChanged sent out.
void EnergyCalibrationDialog::revertManualAdjustment() {
  manualAdjust = false;
  ui->checkBoxEnCalManual->setChecked(false);
  showEnergyCoefficients(energyCoefficients[0], energyCoefficients[1], energyCoefficients[2], 0, 0, 0);
  setEnergyCoefficientEdits(energyCoefficients[0].value, energyCoefficients[1].value, energyCoefficients[2].value);
  emit updateEnergyCalibration(energyCoefficients[0], energyCoefficients[1], energyCoefficients[2], false, true);
  gxCALEnSetDone(document, true, QString());
  double first = 0, last = 0;
  if (channelRange(&first, &last))
    drawEnergyFit();
  // Goes back to the copy of the points that loadFromDocument takes, so table edits made since
  // then are dropped as well.
  points = pointsBackup;
  writePointsToDocument(document);
  updateControls();
  updateTableControls();
}

// Asked whenever the document's coefficients differ from the applied ones,
// also with an empty table: a trial fit is in the document either way. A
// box closed without a button counts as Cancel where Cancel is offered and
// as Discard where it is not, so nothing unasked stays behind.
bool EnergyCalibrationDialog::confirmChanges() {
  if (!energyCalibrationChanged() && !fwhmCalibrationChanged()) return true;
  QMessageBox::StandardButtons buttons = QMessageBox::Apply | QMessageBox::Discard;
  // Saving and switching documents cannot be called off halfway, so they set confirmWithoutCancel
  // and only Apply and Discard are offered.
  if (!confirmWithoutCancel) buttons |= QMessageBox::Cancel;
  const QMessageBox::StandardButton answer =
      prompts().message(this, QMessageBox::Question, QString(),
                        tr("Calibration parameters have changed...") + QStringLiteral("\n\n") +
                            tr("What do you want to do?"),
                        buttons, QMessageBox::Apply);
  if (answer == QMessageBox::Apply) {
    // Both flags must be set before applyCalibrations, which otherwise writes the last applied
    // sets and not the ones on screen.
    energyConfirmed = true;
    fwhmConfirmed = true;
    applyCalibrations(document);
    return true;
  }
  // Without Cancel, every answer other than Apply ends here, so the function then returns true in
  // all cases.
  if (answer == QMessageBox::Discard || confirmWithoutCancel) {
    restoreCalibrations();
    return true;
  }
  return false;
}

// Writes points and both calibrations straight into the target. The energy and FWHM parts are both
// attempted, whatever the other one returns, and each becomes the set kept for Discard only if it
// was written, confirmed and backed by a valid fit.
void EnergyCalibrationDialog::applyCalibrations(void* target) {
  ui->checkBoxEnCalManual->setChecked(false);
  writePointsToDocument(target);
  const bool energyOk = applyEnergyCoefficients(target);
  const bool fwhmOk = applyFwhmCoefficients(target);
  if (energyOk && energyConfirmed && energyFitValid) keepEnergyCoefficients();
  if (fwhmOk && fwhmConfirmed && fwhmFitValid) keepFwhmCoefficients();
  updateControls();
}

// Writes the current set if it is confirmed and the last applied set otherwise. The gx setters
// used here report success as 0.
bool EnergyCalibrationDialog::applyEnergyCoefficients(void* target) {
  const stDataHolder* c = energyConfirmed ? energyCoefficients : appliedEnergyCoefficients;
  if (gxCALEnSetCoeff(target, c[0].value, c[0].uncertainty, c[1].value, c[1].uncertainty, c[2].value,
                      c[2].uncertainty) != 0) {
    reportFailure(tr("The energy calibration could not be written into the document."));
    return false;
  }
  // Putting back the last applied set is no new calibration, so it gets no new date, note or log
  // entry.
  if (!energyConfirmed) return true;
  const QDateTime now = QDateTime::currentDateTime();
  // A date that cannot be set is reported but does not undo the apply, since the coefficients are
  // already in the document.
  if (gxCALSetDateTime(target, now) != 0) reportFailure(tr("The calibration date could not be set."));
  gxCALEnSetDone(target, true, pendingFileNote.isEmpty() ? QStringLiteral("__") : pendingFileNote);
  pendingFileNote.clear();
  emit sendLogBookInsertToMW(kLogAction, tr("Energy calibration parameters have been applied") +
                                             triple(c[0].value, c[1].value, c[2].value));
  return true;
}

bool EnergyCalibrationDialog::applyFwhmCoefficients(void* target) {
  const stDataHolder* ch = fwhmConfirmed ? fwhmCoefficients : appliedFwhmCoefficients;
  const stDataHolder* en = fwhmConfirmed ? fwhmEnCoefficients : appliedFwhmEnCoefficients;
  // Both writes run before either result is checked, so a failure of the channel set does not keep
  // the energy set from being tried.
  const bool channelOk = writeFwhmChannelSet(target, ch) == 0;
  const bool energyOk = gxCALFwhmEnSetCoeff(target, en[0].value, en[0].uncertainty, en[1].value, en[1].uncertainty,
                                            en[2].value, en[2].uncertainty) == 0;
  if (!channelOk || !energyOk) {
    reportFailure(tr("The FWHM calibration could not be written into the document."));
    return false;
  }
  // The log shows the coefficients in the order 0, 2, 1, as the dialog displays them: a set of {0,
  // 0, 1.5} is logged as " [0, 1.5, 0]".
  if (fwhmConfirmed)
    emit sendLogBookInsertToMW(kLogAction, tr("FWHM calibration parameters have been applied") +
                                               triple(ch[0].value, ch[2].value, ch[1].value));
  return true;
}

// The Discard path. It writes the applied coefficients back, then the done states and note, then
// the points, and finally reads the document again so that the dialog's current sets match it.
void EnergyCalibrationDialog::restoreCalibrations() {
  energyConfirmed = false;
  fwhmConfirmed = false;
  pendingFileNote.clear();
  QString comment;
  const stDataHolder* e = appliedEnergyCoefficients;
  if (gxCALEnSetCoeff(document, e[0].value, e[0].uncertainty, e[1].value, e[1].uncertainty, e[2].value,
                      e[2].uncertainty) == 0)
    comment = tr("Energy calibration parameters have been restored") + triple(e[0].value, e[1].value, e[2].value);
  else
    reportFailure(tr("The energy calibration could not be restored."));
  if (!comment.isEmpty()) comment += QLatin1Char('\n');
  const stDataHolder* f = appliedFwhmCoefficients;
  const stDataHolder* k = appliedFwhmEnCoefficients;
  // The energy set is written only if the channel set was accepted; either failure leads to the
  // same message.
  const bool fwhmOk = writeFwhmChannelSet(document, f) == 0 &&
                      gxCALFwhmEnSetCoeff(document, k[0].value, k[0].uncertainty, k[1].value, k[1].uncertainty,
                                          k[2].value, k[2].uncertainty) == 0;
  if (fwhmOk)
    comment += tr("FWHM calibration parameters have been restored") + triple(f[0].value, f[2].value, f[1].value);
  else
    reportFailure(tr("The FWHM calibration could not be restored."));
  emit sendLogBookInsertToMW(kLogAction, comment);
  // The setters above mark both calibrations done; the document gets back
  // what it said before the dialog's trial fits.
  gxCALEnSetDone(document, boundEnergyDone, calibrationNote);
  gxCALFwhmSetDone(document, boundFwhmDone);
  // The table points return to the loaded state too. An empty copy needs an explicit removal, so
  // that points written by the dialog do not stay in the document.
  points = pointsBackup;
  if (points.empty())
    gxCALPointsRemoveAll(document);
  else
    writePointsToDocument(document);
  // The current sets follow the document again.
  readEnergyCalibration(document);
  readFwhmCalibration(document);
  // Set once more as the last step, so that the states and the note hold whatever the writes and
  // reads in between did to them.
  gxCALEnSetDone(document, boundEnergyDone, calibrationNote);
  gxCALFwhmSetDone(document, boundFwhmDone);
}

// ---- Calibration files ----

void EnergyCalibrationDialog::setCalibrationFileName(const QString& path) {
  // An empty path stays empty here although a default name is shown; loadCalibration tests for the
  // empty path to tell that no file is bound yet.
  calibrationFileName = path;
  const QString shown = path.isEmpty() ? QStringLiteral("CalibrationData.gcal") : QFileInfo(path).fileName();
  setWindowTitle(tr("Calibration Data:") + QLatin1Char(' ') + shown);
  plot->imageName = shown;
}

void EnergyCalibrationDialog::loadCalibration() {
  VelotraSettings settings;
  const bool useStructure = settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
  const QString root = settings.value(QStringLiteral("default_saving_dirs/root"), homeVelotra()).toString();
  // The folder falls back in steps: the Calibrations setting, then the root setting, then the
  // Velotra folder in the home directory.
  const QString folder = settings.value(QStringLiteral("default_saving_dirs/Calibrations"), root).toString();
  ExtFileDialog dialog(this, 0);
  dialog.setWindowTitle(tr("Load the Calibration data from file..."));
  if (useStructure) dialog.setDirectory(folder);
  const QStringList filters = {tr("Calibration file") + QStringLiteral(" (*.gcal)"),
                               QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)")};
  dialog.setNameFilters(filters);
  dialog.setUpToOpen(QFileDialog::AnyFile, tr("Calibration ID from selected file:"));
  connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
    dialog.showFileIdentifier(path, kSectionEnergyCalibration, tr("Not a calibration file"));
  });
  // Choosing the other file kind moves the dialog to the folder for that kind, but only when the
  // folder structure is in use.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, useStructure](const QString& filter) {
    VelotraSettings s;
    const QString key = filter == filters.first() ? QStringLiteral("default_saving_dirs/Calibrations")
                                                  : QStringLiteral("default_saving_dirs/Spectra");
    if (useStructure) dialog.setDirectory(s.value(key, homeVelotra()).toString());
  });
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  // Several files load one after the other, each replacing the points of the one before. Only a
  // dialog without a file name takes the name of the loaded file; a bound document keeps its own.
  for (const QString& path : dialog.selectedFiles())
    if (loadCalibrationFile(path) && calibrationFileName.isEmpty()) setCalibrationFileName(path);
}

// The file is read into a scratch document, so a refused file leaves the
// dialog and the document as they were. Nothing reaches the document
// before the user applies.
bool EnergyCalibrationDialog::loadCalibrationFile(const QString& path) {
  // The file already bound to the dialog is skipped without a message.
  if (path == calibrationFileName) return false;
  if (!mayChange()) return false;
  void* scratch = createEmptyDocument();
  if (!scratch || gxReadGXML(scratch, path, GXML_READ_CALIBRATION) != 0) {
    if (scratch) gxDelHarlin(&scratch);
    prompts().message(this, QMessageBox::Critical, QString(), tr("Calibration data cannot be loaded..."));
    return false;
  }
  // While this is set, loadFromDocument does not take the done states from the scratch document;
  // Discard must restore those of the real one.
  loadingFromFile = true;
  loadFromDocument(scratch);
  gxDelHarlin(&scratch);
  loadingFromFile = false;
  // Held until the next energy apply stores it as the note; Discard and a change of document drop
  // it.
  pendingFileNote = path;
  updateControls();
  return true;
}

void EnergyCalibrationDialog::saveCalibration() {
  VelotraSettings settings;
  const bool useStructure = settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
  const QString root = settings.value(QStringLiteral("default_saving_dirs/root"), homeVelotra()).toString();
  QString folder = QFileInfo(calibrationFileName).absolutePath();
  // With the folder structure in use, the Calibrations folder wins over the folder of the current
  // file.
  if (useStructure) folder = settings.value(QStringLiteral("default_saving_dirs/Calibrations"), root).toString();
  ExtFileDialog dialog(this, 0);
  dialog.setWindowTitle(tr("Save the Calibration data into a file..."));
  dialog.setDirectory(folder);
  dialog.selectFile(QFileInfo(fileGetNameGcal(calibrationFileName)).fileName());
  dialog.setNameFilters({tr("Calibration file") + QStringLiteral(" (*.gcal)")});
  dialog.setUpToSave(tr("Set calibration ID:"));
  QString id;
  if (gxCALEnCalGetID(document, &id) == 0) dialog.setLineEditText(id);
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = fileGetNameGcal(dialog.selectedFiles().first());
  if (!confirmOverwrite(this, path)) return;
  // The ID has to be in the document before the write, because the file is written from the
  // document.
  gxCALEnCalSetID(document, dialog.lineEditText().trimmed());
  if (saveCalibrationFile(path)) setCalibrationFileName(path);
}

// The file is written from the document and not from the dialog, so open changes are settled
// first. Without Cancel confirmChanges returns true in every case, which is why its result is not
// tested.
bool EnergyCalibrationDialog::saveCalibrationFile(const QString& path) {
  confirmWithoutCancel = true;
  confirmChanges();
  confirmWithoutCancel = false;
  if (gxWriteGXML(document, path, GXML_WRITE_CALIBRATION) == 0) return true;
  prompts().message(this, QMessageBox::Critical, QString(), tr("Calibration data cannot be saved..."));
  return false;
}
