// Partial files of the view's document: energy/FWHM and efficiency
// calibrations, the analysis model, the full template and ROIs (also ROIs
// built from a radiation library file). Every read goes straight into the
// document through the GXML reader, which applies a file only once it has
// parsed it, so a refused file leaves the document as it was.
#include <QFileInfo>
#include <vector>

#include "FileKinds.h"
#include "GxmlMask.h"
#include "PartialFileCheck.h"
#include "ProgramTables.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "cLibRadiation.h"
#include "gx.h"

namespace {
constexpr GxmlMask kSaveEnergyFwhm = GXML_NEW_FILE | GXML_CALIBRATION;
constexpr GxmlMask kSaveEfficiency = GXML_NEW_FILE | GXML_EFFICIENCY;
constexpr GxmlMask kDetectorCheck = GXML_FULL | GXML_NEW_FILE | GXML_DETECTOR;
// The detector is left out here although kSaveModel writes it: the file's detector serves the
// comparison in sameDetectorOrAgreed, and loading a model does not ask the reader for it.
constexpr GxmlMask kModel = GXML_BACKGROUND | GXML_ANALYSIS;
constexpr GxmlMask kSaveModel = GXML_NEW_FILE | GXML_BACKGROUND | GXML_ANALYSIS | GXML_DETECTOR;
constexpr GxmlMask kApplyTemplate = GXML_DOCUMENT & ~(GXML_MEASUREMENT | GXML_SPECTRUM | GXML_DEVICE);
constexpr GxmlMask kRois = GXML_ROIS | GXML_PEAKS;
// These two checks pin the combined bits at compile time, so a changed GXML_ constant stops the
// build instead of quietly changing which sections are applied or written.
static_assert(kApplyTemplate == 0xFFFDFFF5u, "the template is applied without measurement, spectrum and device");
static_assert(kSaveModel == 0x40000310u, "model files carry background, analysis and detector");

int calibrationsCode() { return actionCode(UserAction::Calibrations); }

// A scratch document holding only the file's detector; freed on every way out.
class Scratch {
 public:
  Scratch() : doc_(createEmptyDocument()) {}
  ~Scratch() {
    if (doc_) gxDelHarlin(&doc_);
  }
  void* get() const { return doc_; }
  // A document that could not be created counts as a failed read, so callers have one failure to
  // handle and use get() only after true.
  bool read(const QString& path) { return doc_ && gxReadGXML(doc_, path, kDetectorCheck) == 0; }

 private:
  void* doc_;
};
}  // namespace

// ---- calibrations ----

void TovrinSplitWidget::saveCalibrationFile(const QString& path, bool energyFwhm, bool, bool efficiency) {
  // The two parts are independent: each has its own write, its own warning on failure and its own
  // logbook entry on success. Unlike in loadCalibrationFile, a failure is not entered in the
  // logbook from here.
  if (!gxHandle || refuseWhileFitting()) return;
  if (energyFwhm) {
    if (gxWriteGXML(gxHandle, path, kSaveEnergyFwhm) != 0)
      warn(tr("Energy/FWHM calibration data couldn't be saved into the file"), path);
    else
      emit sendLogBookFileInsertToMW(
          calibrationsCode(), tr("Energy/FWHM calibration data saved successfully into a file."),
          path);
  }
  if (efficiency) {
    if (gxWriteGXML(gxHandle, path, kSaveEfficiency) != 0)
      warn(tr("Efficiency calibration data couldn't be saved into the file"), path);
    else
      emit sendLogBookFileInsertToMW(
          calibrationsCode(), tr("Efficiency calibration data saved successfully into a file."),
          path);
  }
}

// Runs the load lambda once for each requested part, so a refused energy part does not keep the
// efficiency part from being tried. The report and the change notice follow once at the end, and
// only if at least one part was read.
void TovrinSplitWidget::loadCalibrationFile(const QString& path, bool energyFwhm, bool, bool efficiency) {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  bool loaded = false;
  const auto load = [&](GxmlMask mask, const QString& failed, const QString& done, bool isEnergy) {
    QString message, why;
    const PartialFile kind = isEnergy ? PartialFile::Calibration : PartialFile::Efficiency;
    // The check comes before the read, so a file of the wrong kind is turned away before the
    // document's reader sees it. The check fills why, from which partialFileRefusal builds the
    // text for the user.
    if (!checkPartialFile(path, kind, nukeLibrary, &why, spectrumChannelsOf(gxHandle))) {
      message = failed + QLatin1Char(' ') + partialFileRefusal(kind, path, why);
      warn(tr("Loading calibration data from external file..."), message);
    } else if (gxReadGXML(gxHandle, path, mask) != 0) {
      message = failed;
      warn(tr("Loading calibration data from external file..."), message);
    } else {
      // The done mark is set apart from the values just read, with the path as its source.
      // openFile takes the energy mark away where it finds only bare channels, so a calibration
      // loaded on purpose has to be marked here.
      if (isEnergy)
        gxCALEnSetDone(gxHandle, true, path);
      else
        gxCALEffSetDone(gxHandle, true, path);
      message = done;
      loaded = true;
    }
    // Reached on all three branches, so refused and failed files are entered in the logbook as
    // well as loaded ones.
    emit sendLogBookFileInsertToMW(calibrationsCode(), message, path);
  };
  if (energyFwhm)
    load(GXML_CALIBRATION, tr("Energy/FWHM calibration data could not be loaded."),
         tr("Energy/FWHM calibration data loaded successfully."), true);
  if (efficiency)
    load(GXML_EFFICIENCY, tr("Efficiency calibration data could not be loaded."),
         tr("Efficiency calibration data loaded successfully."), false);
  // A file that was refused changed nothing: the view stays as it was.
  if (!loaded) return;
  // The report number follows the parts that were requested.
  if (energyFwhm && efficiency)
    showReport(2);
  else if (energyFwhm)
    showReport(5);
  else
    showReport(7);
  documentChanged(velotra::DocumentChange::Calibrations);
}

// ---- model and template ----

bool TovrinSplitWidget::sameDetectorOrAgreed(const QString& path, const QString& unreadable,
                                             const QString& unreadableInfo, const QString& differs) {
  // The file's detector goes into a document of its own, so the comparison and a possible "No"
  // leave the view's document unchanged.
  Scratch scratch;
  if (!scratch.read(path)) {
    critical(unreadable, unreadableInfo);
    return false;
  }
  int theirs = 0, ours = 0;
  // A type that cannot be read on either side counts as different, so the user is asked rather
  // than the file being accepted unseen.
  const bool same = gxDETGetDetectorType(scratch.get(), &theirs) == 0 && gxDETGetDetectorType(gxHandle, &ours) == 0 &&
                    theirs == ours;
  if (same) return true;
  // "No" is the default button, and any answer but "Yes" stops the load.
  return ask(QMessageBox::Question, getShortFileName(), differs, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
             actionCode(UserAction::ModelSettings)) == QMessageBox::Yes;
}

// Returns true when the file was refused, so callers leave at once on true. By then the user has
// been told, the last message is set and the logbook entry is sent; a caller adds no message of
// its own. An accepted file returns false with nothing shown.
bool TovrinSplitWidget::refusePartialFile(const QString& path, PartialFile kind,
                                          const QString& title, int logCode) {
  QString why;
  if (checkPartialFile(path, kind, nukeLibrary, &why, spectrumChannelsOf(gxHandle))) return false;
  const QString text = partialFileRefusal(kind, path, why);
  setLastMessage(text);
  critical(title, text);
  emit sendLogBookFileInsertToMW(logCode, text, path);
  return true;
}

// Goes from the cheapest refusal to the read: flags, kind of file, detector, and only then the
// document. Either of analysis and continuum reads the whole of kModel; library merely adds the
// radiation lines to it and loads nothing by itself.
void TovrinSplitWidget::loadModelFile(const QString& path, bool analysis, bool continuum, bool library) {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  if (!analysis && !continuum) return;
  if (refusePartialFile(path, PartialFile::Model,
                        tr("Loading model settings from external file..."),
                        actionCode(UserAction::ModelSettings)))
    return;
  if (!sameDetectorOrAgreed(path, tr("Loading model settings from external file..."), tr("Model settings cannot be load."),
                            tr("You are trying to load model settings from a file with different detector type...") +
                                QStringLiteral("\n") + tr("Load anyway?")))
    return;
  gxReadGXML(gxHandle, path, library ? (kModel | GXML_RADLINES) : kModel);
  // The library is announced as changed only when its lines were asked for, so listeners are not
  // told of a change that was not requested.
  documentChanged(library ? velotra::DocumentChange::Analysis | velotra::DocumentChange::Library
                          : velotra::DocumentChanges(velotra::DocumentChange::Analysis));
  emit sendLogBookFileInsertToMW(actionCode(UserAction::ModelSettings),
                                 tr("Model settings loaded successfully from external file"), path);
}

// Takes the same two gates as loadModelFile, the kind of file and then the detector, before
// anything is read into the document.
void TovrinSplitWidget::applyFullTemplate(const QString& path) {
  if (!gxHandle || refuseWhileFitting()) return;
  if (refusePartialFile(path, PartialFile::FullTemplate,
                        tr("Applying settings from full template file..."),
                        actionCode(UserAction::Template)))
    return;
  NoticeScope notice(this);
  if (!sameDetectorOrAgreed(
          path, tr("Applying settings from full template file..."), tr("Settings couldn't be applied."),
          tr("You are trying to apply settings from a template file with different detector type...") +
              QStringLiteral("\n") + tr("Apply anyway?")))
    return;
  gxReadGXML(gxHandle, path, kApplyTemplate);
  // Mirrors kApplyTemplate: spectrum and device are masked out of the read, so they are left out
  // of the notice too. The two lists have to be changed together.
  documentChanged(velotra::DocumentChanges(velotra::DocumentChange::Everything) &
                  ~(velotra::DocumentChange::Spectrum | velotra::DocumentChange::Device));
  emit sendLogBookFileInsertToMW(actionCode(UserAction::Template),
                                 tr("All settings applied successfully from template file"), path);
  gxROIUpdateAll(gxHandle);
}

// The detector is written along with the model because sameDetectorOrAgreed reads it back from the
// file when the model is loaded.
void TovrinSplitWidget::saveModelFile(const QString& path) {
  if (!gxHandle || refuseWhileFitting()) return;
  if (gxWriteGXML(gxHandle, path, kSaveModel) != 0)
    critical(tr("Model settings couldn't be saved..."));
  else
    emit sendLogBookFileInsertToMW(actionCode(UserAction::ModelSettings),
                                   tr("Model settings saved successfully into a file"), path);
}

// Writes with the full document mask. Measurement, spectrum and device are held back only when the
// template is applied, through kApplyTemplate.
void TovrinSplitWidget::saveFullTemplate(const QString& path) {
  if (!gxHandle || refuseWhileFitting()) return;
  if (gxWriteGXML(gxHandle, path, GXML_DOCUMENT) != 0)
    critical(tr("Template file couldn't be saved..."));
  else
    emit sendLogBookFileInsertToMW(actionCode(UserAction::Template),
                                   tr("Template file saved successfully"), path);
}

// ---- ROIs ----

void TovrinSplitWidget::saveRoiFile(const QString& path) {
  // Uses the same kRois sections that loadRoiFile reads, so peaks travel with their ROIs; a
  // section added to one side belongs on the other.
  if (!gxHandle || refuseWhileFitting()) return;
  if (gxWriteGXML(gxHandle, path, GXML_NEW_FILE | kRois) != 0)
    critical(tr("ROI data cannot be saved..."));
  else
    emit sendLogBookFileInsertToMW(actionCode(UserAction::Rois),
                                   tr("ROIs saved successfully into a file"), path);
}

// Loads ROIs in one of two ways. A ROI file is read straight into the document; a "grad" library
// goes through the document's own list of radiations, from which each usable entry is handed to
// assignRadiationToPeak. Both ways leave their result in status and share the ending.
void TovrinSplitWidget::loadRoiFile(const QString& path) {
  if (!gxHandle || refuseWhileFitting()) return;
  const bool library = QFileInfo(path).suffix() == QLatin1String("grad");
  if (refusePartialFile(path, library ? PartialFile::RadiationLibrary : PartialFile::Rois,
                        tr("ROI data could not be loaded..."), actionCode(UserAction::Rois)))
    return;
  NoticeScope notice(this);
  int status = 0;
  // Must stay the same test as the one for library above, or a file would be checked as one kind
  // and read as the other.
  if (QFileInfo(path).suffix() != QLatin1String("grad")) {
    status = gxReadGXML(gxHandle, path, kRois);
  } else {
    // The document's radiations are copied first, because the list that holds them is emptied and
    // used for reading the file.
    std::vector<cLibRadiation> saved;
    int held = 0;
    if (gxNUKGetNucLines(gxHandle, &held) == 0)
      for (int i = 0; i < held; ++i) {
        cLibRadiation r;
        if (gxNUKGetNucLibRadiation(gxHandle, i, &r) == 0) saved.push_back(r);
      }
    // Both ways out after the deletion call this; a new early return below it has to do so too, or
    // the radiations the document held would be lost.
    const auto restore = [&]() {
      for (cLibRadiation& r : saved) gxNUKAddNucLibRadiation(gxHandle, &r);
    };
    // With the list emptied first, the count below speaks for the file alone: 0 means that the
    // file brought no radiation, however many the document held before.
    gxNUKDeleteAllNucLibRadiations(gxHandle);
    status = gxReadGXML(gxHandle, path, GXML_RADLINES);
    int count = 0;
    if (gxNUKGetNucLines(gxHandle, &count) != 0 || count < 1) {
      restore();
      critical(tr("Loading ROIs from a library radiations file..."), tr("No radiations were found on the selected file."));
      return;
    }
    for (int i = 0; i < count; ++i) {
      cLibRadiation r;
      if (gxNUKGetNucLibRadiation(gxHandle, i, &r) != 0) continue;
      stNucLib rec;
      // A radiation with a value that cannot be read is skipped and the loop goes on with the
      // next. The label is tested the other way round from the rest: here 0 counts as success.
      if (!r.bGetKey(&rec.radiationKey) || !r.bGetType(&rec.radiationType) || !r.bGetEnergy(&rec.energy) ||
          !r.bGetHLinSec(&rec.halfLife) || !r.bGetPublishHL(&rec.halfLifeText) ||
          !r.bGetIntensity(&rec.intensity) || r.bGetLabel(&rec.label) != 0)
        continue;
      // Raised for this one call and lowered right after it, so calls of assignRadiationToPeak
      // from other places do not run with the flag set.
      bLibraryRois = true;
      assignRadiationToPeak(rec);
      bLibraryRois = false;
    }
    restore();
  }
  if (status != 0) {
    critical(tr("ROI data could not be loaded..."));
    return;
  }
  // Reached only with status 0, so a failed load does not replace the ROI file name kept in the
  // document.
  gxROISetFileName(gxHandle, path);
  showReport(14);
  plot->updatePlot(gxHandle);
  documentChanged(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis);
  emit sendLogBookFileInsertToMW(actionCode(UserAction::Rois),
                                 tr("ROIs loaded successfully from external file"), path);
}
