// Procedure, QA/QC and batch runs on the view's document: loading the
// procedure's files, the sample data, the acquisition presets, the full
// analysis and the outputs (document, report page, QA/QC copy).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "CalibrationCheck.h"
#include "Console.h"
#include "FileIo.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "LaterPictures.h"
#include "OutputPair.h"
#include "PartialFileCheck.h"
#include "ProcedurePaths.h"
#include "ProgramTables.h"
#include "ReportPrinting.h"
#include "ReportTemplate.h"
#include "ReportTemplateFile.h"
#include "RunRights.h"
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraThreads.h"
#include "RunOutputNames.h"
#include "gx.h"

namespace {
// A full template carries its continuum settings with the model: a run
// reads them as a hand apply does, or it would analyse with another
// background than the one the template was made with.
constexpr GxmlMask kProcedureTemplate = GXML_BACKGROUND | GXML_ROIS | GXML_CALIBRATION |
                                        GXML_EFFICIENCY | GXML_ANALYSIS | GXML_PEAKS |
                                        GXML_RADLINES;
constexpr GxmlMask kBatchTemplate = kProcedureTemplate | GXML_SAMPLE;
// The model with its continuum settings, as a hand load reads it: a run
// must analyse with the same background as the user who set it up.
constexpr GxmlMask kRunModel = GXML_BACKGROUND | GXML_ANALYSIS;
constexpr GxmlMask kRunRois = GXML_ROIS | GXML_PEAKS;
static_assert(kProcedureTemplate == 0x51F0u && kBatchTemplate == 0x55F0u, "template masks");

// The names reaching the view are resolved already when they come from a
// procedure file; what is still relative is taken in the current folder.
QString absolute(const QString& path) { return procedureFilePath(path, QString()); }

// An empty name fails like an unreadable file.
bool readInto(void* doc, const QString& path, GxmlMask mask) {
  return !path.isEmpty() && gxReadGXML(doc, absolute(path), mask) == 0;
}

// A model is written for one kind of detector, and the document of a run
// takes that kind: what follows from it (the x-ray escape and the sum peaks
// of its crystal, its default widths) must be the model's, not the default
// a spectrum file without a detector leaves. The spectrum's own detector
// record (name, serial, certificate) stays; a model that names no kind
// changes nothing.
void takeModelDetectorKind(void* doc, const QString& modelFile) {
  void* scratch = createEmptyDocument();
  if (!scratch) return;
  int type = 0;
  if (gxDETSetDetectorType(scratch, 0, false) != 0 ||
      gxReadGXML(scratch, absolute(modelFile), GXML_FULL | GXML_NEW_FILE | GXML_DETECTOR) != 0 ||
      gxDETGetDetectorType(scratch, &type) != 0)
    type = 0;
  gxDelHarlin(&scratch);
  int present = 0;
  if (type >= 1 && type <= 15 && (gxDETGetDetectorType(doc, &present) != 0 || present != type))
    gxDETSetDetectorType(doc, type, false);
}

void line(const QString& text) { console::write(stdout, QStringLiteral("\t") + text + QLatin1Char('\n')); }
void stepStart(const QString& text) { console::step(QStringLiteral("\t") + text); }

// Density in g/cm³ from a mass and a volume in their unit codes.
stDataHolder densityOf(const stDataHolder& mass, int massUnit, const stDataHolder& volume, int volumeUnit) {
  const double m = massUnitFactor(massUnit), v = volumeUnitFactor(volumeUnit);
  return sampleDensity(mass.value * m, mass.uncertainty * m, volume.value * v, volume.uncertainty * v);
}
}  // namespace

// ---- checks of output paths ----

bool TovrinSplitWidget::checkedOutputPath(const QString& path, const QStringList& inputs, QString* why) const {
  const auto refuse = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  if (path.trimmed().isEmpty()) return refuse(tr("No output file name is given."));
  const QFileInfo out(path);
  if (out.completeBaseName().isEmpty() || out.isDir()) return refuse(tr("The output name is not a file name: %1").arg(path));
  if (!out.absoluteDir().exists()) return refuse(tr("The output folder does not exist: %1").arg(out.absolutePath()));
  const QString shared = outputFolderRefusal(out.absolutePath());
  if (!shared.isEmpty()) return refuse(shared);
  const QString target = out.absoluteFilePath();
  QStringList all = inputs;
  all << strFileName;
  for (const QString& in : all) {
    if (in.isEmpty()) continue;
    const QFileInfo i(in);
    const bool same = (i.exists() && out.exists()) ? i.canonicalFilePath() == out.canonicalFilePath()
                                                   : i.absoluteFilePath() == target;
    if (same) return refuse(tr("The output would overwrite an input file: %1").arg(target));
  }
  return true;
}

// ---- A: the procedure run ----

// A partial file of a procedure or batch run: its kind, its name, what is
// read of it and what a silent run prints and sends when it fails.
struct RunPartialFile {
  PartialFile kind;
  QString file;
  GxmlMask mask;
  int code;
  QString starting, error;
  bool shown;  // a silent run prints its line
  // Set for an optional file: what a silent run prints when none is named.
  QString without{};
};

// The outputs a run will write and the report template it has read.
struct RunFiles {
  QString document, report;
  QStringList templateLines;
};

namespace {

QVector<RunPartialFile> partialSteps(const stProcedureData& p) {
  const auto t = [](const char* text) {
    return QCoreApplication::translate("TovrinSplitWidget", text);
  };
  if (p.fullTemplate)
    return {{PartialFile::FullTemplate, p.fullTemplateFile, kProcedureTemplate, -42,
             t("Loading full template file..."), t("ERROR loading full template file!"), true}};
  return {{PartialFile::Calibration, p.energyCalibrationFile, GXML_CALIBRATION, -43,
           t("Loading calibration file..."), t("ERROR loading calibration file!"), true},
          // The efficiency and the radiation library are optional: a procedure
          // that names none identifies without activities, or measures without
          // names. A file that is named must load.
          {PartialFile::Efficiency, p.efficiencyFile, GXML_EFFICIENCY, -44,
           t("Loading efficiency file..."), t("ERROR loading efficiency file!"), true,
           t("No efficiency file: activities need an efficiency and are not computed.")},
          {PartialFile::Model, p.modelFile, kRunModel, -45, t("Loading analysis model file..."),
           t("ERROR loading analysis model file!"), true},
          {PartialFile::Rois, p.roiFile, kRunRois, -46, t("Loading ROIs file..."),
           t("ERROR loading ROIs file!"), !p.roiFile.isEmpty() || p.roiFileOnly},
          {PartialFile::RadiationLibrary, p.libraryFile, GXML_RADLINES, -47,
           t("Loading nucLib radiations file..."), t("ERROR loading nucLib radiations file!"), true,
           t("No radiation library file: only the lines the document holds are searched.")}};
}

void failedLine(const QString& text) {
  console::write(stdout, QStringLiteral("\t") + console::styled(stdout, console::Style::Red, text) +
                             QLatin1Char('\n'));
}

// Why a calibration given on the command line cannot stand for the
// spectrum, or nothing: over all its channels it must keep the slope a
// detector can have and energies up to 20 MeV, as a calibration read from a
// file must.
QString commandLineCalibrationFault(double offset, double slope, double quad, int channels) {
  const double last = std::max(1, channels - 1);
  const double lastSlope = slope + 2 * quad * last;
  if (!(lastSlope >= 1e-4 && lastSlope <= 1e4))
    return TovrinSplitWidget::tr(
               "it gives a slope of %1 keV per channel at channel %2, not one from 1e-4 to 1e4 keV "
               "per channel that a detector can have")
        .arg(lastSlope)
        .arg(last);
  const double energy = offset + last * (slope + last * quad);
  if (!(energy <= 2e4 && energy > 0))
    return TovrinSplitWidget::tr(
               "it gives %1 keV at channel %2, not an energy above 0 and up to 20 MeV")
        .arg(energy)
        .arg(last);
  return QString();
}

}  // namespace

bool TovrinSplitWidget::requireRunRights(const QVector<RunStep>& steps) {
  for (const RunStep& step : steps) {
    QString why;
    const RightRefusal how = bSilenceMode || bBatchMode ? RightRefusal::Quiet : RightRefusal::Box;
    if (requireRight(step.right, this, how, &why)) continue;
    const QString text = tr("The step \"%1\" was refused: %2").arg(step.name, why);
    setLastMessage(text);
    if (bSilenceMode) {
      failedLine(tr("ERROR:") + QLatin1Char(' ') + text);
      sendSilenceCode(kRefusedStepCode);
    }
    return false;
  }
  return true;
}

bool TovrinSplitWidget::checkRunFiles(const QVector<RunPartialFile>& steps) {
  // Only named files are checked here: an empty name is the step's own
  // business when it runs.
  QStringList refusals;
  QVector<QString> reasons(steps.size());
  for (int i = 0; i < steps.size(); ++i) {
    const RunPartialFile& st = steps[i];
    if (st.file.trimmed().isEmpty()) continue;
    QString why;
    if (!checkPartialFile(absolute(st.file), st.kind, nukeLibrary, &why,
                          spectrumChannelsOf(gxHandle))) {
      reasons[i] = partialFileRefusal(st.kind, absolute(st.file), why);
      refusals << reasons[i];
    }
  }
  if (refusals.isEmpty()) return true;
  // Nothing was loaded: the document is as it was, and every refused file
  // is named with its reason.
  if (bSilenceMode)
    for (int i = 0; i < steps.size(); ++i) {
      const RunPartialFile& st = steps[i];
      if (st.file.trimmed().isEmpty() || !st.shown) continue;
      console::step(QStringLiteral("\t") + st.starting);
      if (reasons[i].isEmpty()) {
        console::stepDone();
      } else {
        sendSilenceCode(st.code);
        console::stepFailed(st.error + QLatin1Char(' ') + reasons[i]);
      }
    }
  setLastMessage(refusals.join(QLatin1Char(' ')));
  return false;
}

bool TovrinSplitWidget::checkRunOutputs(const QString& document, const QString& report,
                                        const QStringList& inputs) {
  for (const QString& path : {document, report}) {
    if (path.isEmpty()) continue;
    QString why;
    if (checkedOutputPath(path, inputs, &why)) continue;
    setLastMessage(why);
    if (bSilenceMode) {
      failedLine(tr("Output file could not be saved at:") + QLatin1Char(' ') + path +
                 QStringLiteral(": ") + why);
      sendSilenceCode(-15);
    }
    return false;
  }
  return true;
}

// A silent run shows nothing: a report that is neither saved nor printed
// would be a step that writes nothing, and the run would end as if it had
// written one.
bool TovrinSplitWidget::checkReportStep(const stProcedureData& p, bool prints) {
  if (!bSilenceMode || !p.includeReport || p.reportOption2) return true;
  if (prints && !QPrinterInfo::defaultPrinter().isNull()) return true;
  const QString why =
      p.reportOption1
          ? tr("The procedure's report is only printed, and this run prints nothing (the option "
               "print is not given, or there is no printer): no report would be written.")
          : tr("The procedure includes a report but neither saves nor prints it: no report "
               "would be written.");
  setLastMessage(why);
  failedLine(why);
  sendSilenceCode(-40);
  return false;
}

bool TovrinSplitWidget::readRunTemplate(const QString& file, QStringList* lines) {
  QString why;
  if (file.trimmed().isEmpty())
    why = tr("The procedure asks for a report but names no report template.");
  else if (!reports::readTemplateFile(absolute(file), lines, &why))
    why = tr("The report template could not be read: %1").arg(why);
  else if (!(why = reports::templateTagsRefusal(*lines)).isEmpty())
    why = tr("The report would not be made: %1").arg(why);
  else
    return true;
  setLastMessage(why);
  if (bSilenceMode) {
    failedLine(why);
    sendSilenceCode(-40);
  }
  return false;
}

bool TovrinSplitWidget::runProcedure(bool bAfterAcquisition) {
  if (!gxHandle || refuseWhileFitting()) return false;
  stProcedureData procedure;
  if (gxPROCGetData(gxHandle, &procedure) != 0) return false;
  setLastMessage(QString());
  iSilenceCode = 0;

  RunOutputs outputs;
  outputs.startsAcquisition =
      deviceHandle && procedure.acquire && !bAfterAcquisition && !bQARunning;
  outputs.savesDocument = bSilenceMode || deviceHandle;
  outputs.prints = procedure.includeReport && procedure.reportOption1 &&
                   (!bSilenceMode || silenceParams.printReport);
  if (!requireRunRights(procedureRunSteps(procedure, outputs))) return false;
  if (outputs.startsAcquisition) return configureAcquisition(procedure);
  // From here to its outputs the run holds the document.
  const RunScope run(this, bQARunning ? velotra::DocumentState::Busy::QaRun
                                      : velotra::DocumentState::Busy::Procedure);
  notifyChanged(velotra::DocumentChange::Everything);

  // Every input and output is checked before the document changes or a
  // byte is written: a refused run leaves both as they were.
  const QVector<RunPartialFile> steps = partialSteps(procedure);
  QStringList inputs;
  for (const RunPartialFile& st : steps) inputs << absolute(st.file);
  inputs << absolute(procedure.reportTemplate);
  RunFiles files;
  if (outputs.savesDocument && !bQARunning)
    files.document = toGxmlFileName(absolute(procedure.fileName));
  if (procedure.includeReport && procedure.reportOption2)
    files.report = toHtmlFileName(absolute(procedure.fileName));
  if (!checkRunFiles(steps) || !checkRunOutputs(files.document, files.report, inputs)) return false;
  if (!checkReportStep(procedure, outputs.prints)) return false;
  if (procedure.includeReport && !readRunTemplate(procedure.reportTemplate, &files.templateLines))
    return false;

  if (procedure.fullTemplate) {
    if (bSilenceMode) stepStart(tr("Loading full template file..."));
    if (!readInto(gxHandle, procedure.fullTemplateFile, kProcedureTemplate)) {
      if (bSilenceMode) {
        sendSilenceCode(-42);
        console::stepFailed(tr("ERROR loading full template file!"));
      }
      setLastMessage(tr("The full template could not be read: %1").arg(procedure.fullTemplateFile));
      return false;
    }
    if (bSilenceMode) console::stepDone();
  } else {
    readProcedureFiles(procedure, bSilenceMode);
  }

  if (bSilenceMode && silenceParams.calibrationGiven) {
    stepStart(tr("Setting calibration parameters..."));
    int channels = 0;
    gxSPCGetNoChannels(gxHandle, &channels);
    const QString fault =
        commandLineCalibrationFault(silenceParams.calibrationOffset, silenceParams.calibrationSlope,
                                    silenceParams.calibrationQuad, channels);
    if (!fault.isEmpty()) {
      const QString text = tr("The calibration given on the command line does not fit the "
                              "spectrum's %1 channels: %2")
                               .arg(channels)
                               .arg(fault);
      console::stepFailed(tr("ERROR setting calibration parameters!"));
      failedLine(tr("ERROR:") + QLatin1Char(' ') + text);
      setLastMessage(text);
      sendSilenceCode(-21);
      return false;
    }
    if (applyEnergyCalibration(silenceParams.calibrationOffset, 0, silenceParams.calibrationSlope, 0,
                               silenceParams.calibrationQuad, 0, true))
      console::stepDone();
    else
      console::stepFailed(tr("ERROR setting calibration parameters!"));
  }
  if (bSilenceMode) line(tr("Starting analysis..."));

  bProcedureRunning = true;
  const bool analysed = fullAnalysis(!procedure.includeReport, procedure.roiFileOnly);
  const QString analysisMessage = lastMessage();
  bProcedureRunning = false;
  // A calibration that passed its checks but is plainly wrong for this
  // spectrum: said here and in the report, and the run does not end as a
  // success, though its outputs are written.
  const QStringList implausible = bSilenceMode ? calibrationWarnings(gxHandle) : QStringList();
  for (const QString& w : implausible) line(QStringLiteral("\t") + tr("WARNING: %1").arg(w));
  if (bSilenceMode) line(tr("Analysis finished..."));

  const bool saved = saveProcedureOutputs(procedure, files, outputs.prints);
  if (saved && !implausible.isEmpty()) sendSilenceCode(-48, true);
  if (!analysed && !analysisMessage.isEmpty()) setLastMessage(analysisMessage);
  return (analysed || bQARunning) && saved;
}

bool TovrinSplitWidget::readProcedureFiles(const stProcedureData& p, bool silent) {
  bool all = true;
  const QVector<RunPartialFile> steps = partialSteps(p);
  for (int i = 0; i < steps.size(); ++i) {
    const RunPartialFile& st = steps[i];
    // The sample comes between the efficiency and the model.
    if (st.kind == PartialFile::Model) applyProcedureSample(p);
    if (!st.without.isEmpty() && st.file.trimmed().isEmpty()) {
      if (silent) line(st.without);
      continue;
    }
    if (silent && st.shown) stepStart(st.starting);
    const bool ok = readInto(gxHandle, st.file, st.mask);
    if (ok && st.kind == PartialFile::Model) takeModelDetectorKind(gxHandle, st.file);
    all = all && ok;
    if (silent && st.shown) {
      if (ok) {
        console::stepDone();
      } else {
        sendSilenceCode(st.code);
        console::stepFailed(st.error);
      }
    }
  }
  return all;
}

// ---- B: presets and start of a run's acquisition ----

bool TovrinSplitWidget::configureAcquisition(const stProcedureData& p) {
  stDevice device;
  if (gxDEVGetDevice(gxHandle, &device) != 0) return false;
  int word = device.acquisitionMode;
  const bool stopPresets = device.capabilities & 2, roiLimits = device.capabilities & 4;
  if (p.countsPresetOn) {
    if (stopPresets) {
      word |= 4;
      int counts = p.countsPresetParam1;
      if (SetParam(deviceHandle, SARVOK_PARAM_COUNTS_PRESET, &counts, 4) != 0) return false;
      if (roiLimits) {
        int low = p.countsPresetParam2, high = p.countsPresetParam3;
        if (SetParam(deviceHandle, SARVOK_PARAM_ROI_LOW, &low, 4) != 0 ||
            SetParam(deviceHandle, SARVOK_PARAM_ROI_HIGH, &high, 4) != 0)
          return false;
      }
    }
  } else {
    word &= ~4;
  }
  if (p.timePresetOn) {
    word = p.timePresetKind == 0 ? (word | 1 | 2) : ((word & ~1) | 2);
    float seconds = float(p.timePresetValue);
    if (SetParam(deviceHandle, SARVOK_PARAM_PRESET_TIME, &seconds, 4) != 0) return false;
  } else {
    word &= ~2;
  }
  device.acquisitionMode = word;
  if (SetParam(deviceHandle, SARVOK_PARAM_PRESET_FLAGS, &word, 4) != 0) return false;
  if (gxDEVSetDevice(gxHandle, device) != 0) return false;
  bProcedureAfterAcq = !bQAAfterAcq;
  gxROIDeleteAll(gxHandle);
  bAcqFinished = false;
  bAcqPaused = false;
  startAcq();
  return true;
}

// ---- C: sample data ----

void TovrinSplitWidget::applyProcedureSample(const stProcedureData& p) {
  stDataHolder mass, volume;
  int massUnit = 0, volumeUnit = 0;
  gxSAMGetSampleMass(gxHandle, &mass.value, &mass.uncertainty, &massUnit);
  gxSAMGetSampleVolume(gxHandle, &volume.value, &volume.uncertainty, &volumeUnit);
  const bool useProcedure = !bSilenceMode && (mass.value <= 0 || volume.value <= 0 || bQARunning);
  if (useProcedure) {
    if (!p.sampleOperator.trimmed().isEmpty()) gxSAMSetSampleOperator(gxHandle, p.sampleOperator.trimmed());
    if (!p.sampleId.trimmed().isEmpty()) gxSAMSetSampleID(gxHandle, p.sampleId.trimmed());
    if (p.sampleDate.isValid()) gxSAMSetSampleDateTime(gxHandle, p.sampleDate);
    if (p.sampleMass.value > 0)
      gxSAMSetSampleMass(gxHandle, p.sampleMass.value, p.sampleMass.uncertainty, p.massUnit);
    if (p.sampleVolume.value > 0)
      gxSAMSetSampleVolume(gxHandle, p.sampleVolume.value, p.sampleVolume.uncertainty, p.volumeUnit);
    if (p.sampleMass.value > 0 && p.sampleVolume.value > 0) {
      const stDataHolder d = densityOf(p.sampleMass, p.massUnit, p.sampleVolume, p.volumeUnit);
      gxSAMSetSampleDensity(gxHandle, d.value, d.uncertainty);
    }
    return;
  }
  // The document's own sample stays, uncertainties and units included: the
  // procedure's unit codes say nothing about the document's numbers.
  gxSAMSetSampleMass(gxHandle, mass.value, mass.uncertainty, massUnit);
  gxSAMSetSampleVolume(gxHandle, volume.value, volume.uncertainty, volumeUnit);
}

// ---- the outputs of a run ----

bool TovrinSplitWidget::runReportPage(const QStringList& lines, const QString& stamp,
                                      QByteArray* page, QString* why) {
  if (!buildTemplateReportFromLines(lines, why)) return false;
  *page = reportFilePage(stamp);
  if (!page->isEmpty()) return true;
  *why = tr("The report is too long to be written.");
  return false;
}

bool TovrinSplitWidget::saveProcedureOutputs(const stProcedureData& p, const RunFiles& files,
                                             bool prints) {
  bool ok = true;
  QByteArray page;
  const QString stamp = newRunStamp();
  if (p.includeReport) {
    // A report beyond its bound ends the run before anything is written.
    QString why;
    if (!runReportPage(files.templateLines, stamp, &page, &why)) {
      setLastMessage(why);
      if (bSilenceMode) {
        failedLine(why);
        sendSilenceCode(-40);
      }
      return false;
    }
  }
  if (bQARunning) {
    ok = saveQaOutput();
    if (!files.report.isEmpty() &&
        !writeReportPage(files.report, page, tr("Report file saved at:")))
      ok = false;
  } else if (!files.document.isEmpty() || !files.report.isEmpty()) {
    OutputPair pair{files.document, files.report, page, stamp, {}};
    QString why;
    QString replaced;
    const bool written = writeOutputPair(gxHandle, pair, kOutputLockWaitMs, &why, &replaced);
    if (bSilenceMode) {
      const auto saved = [](const QString& label, const QString& path) {
        console::write(stdout, QStringLiteral("\t") + label + QLatin1Char(' ') +
                                   console::styled(stdout, console::Style::Green, path) +
                                   QLatin1Char('\n'));
      };
      if (written) {
        if (!files.document.isEmpty()) saved(tr("Output file saved at:"), files.document);
        if (!files.report.isEmpty()) saved(tr("Report file saved at:"), files.report);
        // What stays in the folder is the last run's pair: the stamp tells
        // which run a pair found there is.
        saved(tr("Run stamp of the pair:"), stamp);
        if (!replaced.isEmpty() && replaced > stamp)
          console::write(stdout, QStringLiteral("\t") +
                                     console::styled(stdout, console::Style::Note,
                                                     tr("NOTE: it replaced the pair of run %1, made after "
                                                        "this run's: the folder now holds this run's older "
                                                        "results.")
                                                         .arg(replaced)) +
                                     QLatin1Char('\n'));
      } else {
        failedLine(tr("Output file could not be saved at:") + QLatin1Char(' ') +
                   (files.document.isEmpty() ? files.report : files.document) +
                   QStringLiteral(": ") + why);
      }
    }
    if (written && !files.document.isEmpty() && !deviceHandle) setDocSaved(true);
    if (written) {
      if (!files.document.isEmpty())
        emit sendLogBookFileInsertToMW(actionCode(UserAction::SpectrumFile),
                                       tr("Spectrum file saved successfully"), files.document);
      if (!files.report.isEmpty())
        emit sendLogBookFileInsertToMW(actionCode(UserAction::Reports),
                                       tr("Report file saved successfully"), files.report);
    }
    if (!written) {
      setLastMessage(why);
      sendSilenceCode(-15, true);
      ok = false;
    }
  }
  if (p.includeReport && p.reportOption1 && bSilenceMode && !silenceParams.printReport)
    // Nobody stands at the printer of an unattended run unless asked for.
    line(tr("Report not printed: a silent run prints only with the option print."));
  if (!prints || !ok) return ok;
  // A printer of the run's own; without any printer there is nothing to print on.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    emit sendLogBookInsertToMW(actionCode(UserAction::Reports),
                               tr("No printer: the report was not printed."));
  } else {
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDuplex(QPrinter::DuplexAuto);
    // The report's pages as the window prints and files them.
    reports::printFitted(*reports::paperDocument(reportHtml(false)), &printer);
  }
  return ok;
}

void TovrinSplitWidget::sendSilenceCode(int code, bool unlessSet) {
  if (!bSilenceMode || (unlessSet && iSilenceCode != 0)) return;
  iSilenceCode = code;
  emit setSilenceModeErrorCode(code);
}

bool TovrinSplitWidget::writeReportPage(const QString& path, const QByteArray& page,
                                        const QString& label) {
  QString why;
  bool written = checkedOutputPath(path, {}, &why);
  if (written && !velotra::replaceFile(path, page, &why)) {
    written = false;
    why = tr("The report could not be written: %1").arg(why);
  }
  if (!written) {
    setLastMessage(why);
    if (bSilenceMode) failedLine(why);
    return false;
  }
  if (bSilenceMode)
    console::write(stdout, QStringLiteral("\t") + label + QLatin1Char(' ') +
                               console::styled(stdout, console::Style::Green, path) + QLatin1Char('\n'));
  emit sendLogBookFileInsertToMW(actionCode(UserAction::Reports),
                                 tr("Report file saved successfully"), path);
  return true;
}

// ---- D: the QA/QC copy ----

bool TovrinSplitWidget::saveQaOutput() {
  stQAQC qa;
  if (gxQAQCGetData(gxHandle, &qa) != 0) return false;
  // The identifier names a folder below the QA/QC folder: it must stay there.
  const QString id = qa.id.trimmed();
  const QString results = qaResultFolder(id);
  if (results.isEmpty()) {
    setLastMessage(tr("The QA/QC identifier is not a folder name: %1").arg(qa.id));
    return false;
  }
  QDir folder(results);
  bool saved = false;
  if (folder.exists()) {
    const QString path = toGxmlFileName(qaOutputPath(folder.absolutePath(), id, clock()));
    QString why;
    saved = checkedOutputPath(path, {}, &why) && saveFile(path);
    if (!saved) setLastMessage(why.isEmpty() ? tr("The QA/QC copy could not be saved: %1").arg(path) : why);
  } else {
    setLastMessage(tr("The QA/QC folder does not exist: %1").arg(folder.absolutePath()));
  }
  // The log book says what became of the copy: a run that saved nothing
  // did not finish successfully.
  emit sendLogBookInsertToMW(
      actionCode(UserAction::QaQc),
      saved ? tr("QA/QC acquisition and analysis successfully finished")
            : tr("QA/QC acquisition and analysis failed!") + QLatin1Char(' ') + lastMessage());
  if (folder.exists() && !folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty() && qa.showStatistics)
    emit reviewQualityAssurance(qa);
  return saved;
}

// ---- E: a batch item ----

bool TovrinSplitWidget::runBatchItem(stBatchSettings& s, OutputPair* later) {
  if (!gxHandle || refuseWhileFitting()) return false;
  const RunScope run(this, velotra::DocumentState::Busy::BatchRun);
  notifyChanged(velotra::DocumentChange::Everything);
  setLastMessage(QString());
  if (s.useFullTemplate && QFileInfo(s.templateFile).suffix() == QLatin1String("gpro")) {
    stProcedureData p;
    if (loadProcedureForRun(gxHandle, s.templateFile) != ProcedureRead::Read ||
        gxPROCGetData(gxHandle, &p) != 0) {
      critical(tr("Procedure data cannot be load..."),
               tr("Please check the template procedure file:") + QStringLiteral("\n") + s.templateFile);
      return false;
    }
    s.useFullTemplate = p.fullTemplate;
    s.templateFile = p.fullTemplateFile;
    s.calibrationFile = p.energyCalibrationFile;
    s.efficiencyFile = p.efficiencyFile;
    s.roisFile = p.roiFile;
    s.analysisModelFile = p.modelFile;
    s.radiationLibraryFile = p.libraryFile;
    s.roisFileOnly = p.roiFileOnly;
    s.reportTemplateFile = p.reportTemplate;
  }
  if (!requireRunRights(batchRunSteps(s))) return false;

  // The checks of every input and output come first, as in a procedure run.
  QVector<RunPartialFile> steps;
  if (s.useFullTemplate) {
    steps.push_back({PartialFile::FullTemplate, s.templateFile, kBatchTemplate, 0, QString(),
                     QString(), false});
  } else {
    steps.push_back({PartialFile::Calibration, s.calibrationFile, GXML_CALIBRATION, 0, QString(),
                     QString(), false});
    steps.push_back({PartialFile::Efficiency, s.efficiencyFile, GXML_EFFICIENCY, 0, QString(),
                     QString(), false});
    steps.push_back(
        {PartialFile::Model, s.analysisModelFile, kRunModel, 0, QString(), QString(), false});
    steps.push_back({PartialFile::Rois, s.roisFile, kRunRois, 0, QString(), QString(), false});
    steps.push_back({PartialFile::RadiationLibrary, s.radiationLibraryFile, GXML_RADLINES, 0,
                     QString(), QString(), false});
  }
  const QString base = batchOutputBaseName(getShortFileName(), s.nameStamp);
  const QDir out(s.outputFolder);
  RunFiles files;
  if (s.outputFolder.trimmed().isEmpty()) {
    setLastMessage(tr("No output folder is given."));
    return false;
  }
  files.document = out.absoluteFilePath(base + QStringLiteral(".gxml"));
  const bool report = s.reportIncluded && !s.reportTemplateFile.isEmpty();
  if (report) files.report = out.absoluteFilePath(base + QStringLiteral(".html"));
  QStringList inputs;
  for (const RunPartialFile& st : steps) inputs << absolute(st.file);
  inputs << absolute(s.reportTemplateFile);
  if (!checkRunFiles(steps) || !checkRunOutputs(files.document, files.report, inputs)) return false;
  if (report && !readRunTemplate(s.reportTemplateFile, &files.templateLines)) return false;

  if (s.useFullTemplate) {
    if (!readInto(gxHandle, s.templateFile, kBatchTemplate)) {
      setLastMessage(tr("The template could not be read: %1").arg(s.templateFile));
      return false;
    }
  } else {
    for (const RunPartialFile& st : steps)
      if (readInto(gxHandle, st.file, st.mask) && st.kind == PartialFile::Model)
        takeModelDetectorKind(gxHandle, st.file);
    gxSAMSetSampleOperator(gxHandle, s.sampleOperator);
    gxSAMSetSampleID(gxHandle, s.sampleId);
    gxSAMSetSampleDateTime(gxHandle, s.sampleDateTime);
    gxSAMSetSampleMass(gxHandle, s.sampleMass, s.sampleMassUnc, 0);
    gxSAMSetSampleVolume(gxHandle, s.sampleVolume, s.sampleVolumeUnc, 0);
    stDataHolder density;
    if (s.sampleVolume > 0) {
      density.value = s.sampleMass / s.sampleVolume;
      if (s.sampleMass > 0)
        density = sampleDensity(s.sampleMass, s.sampleMassUnc, s.sampleVolume, s.sampleVolumeUnc);
    }
    gxSAMSetSampleDensity(gxHandle, density.value, density.uncertainty);
  }
  const bool ok = fullAnalysis(false, s.roisFileOnly);
  const QString analysisMessage = lastMessage();

  const QString stamp = newRunStamp();
  QByteArray page;
  QString why;
  // Outputs written later have their page's picture drawn meanwhile, where
  // another core can draw it: on one it would only take turns with the
  // analysis, and cost the copy of the plot on top.
  if (later && report && velotra::usableCores() > 1)
    laterPictures = std::make_shared<reports::LaterPictures>();
  const bool made = !report || runReportPage(files.templateLines, stamp, &page, &why);
  std::shared_ptr<reports::LaterPictures> pictures = std::move(laterPictures);
  if (pictures) pictures->pageMade();
  if (!made) {
    setLastMessage(ok ? why : analysisMessage);
    return false;
  }
  if (later) {
    *later = OutputPair{files.document, files.report, page, stamp, pictures};
    if (!ok) setLastMessage(analysisMessage);
    return ok;
  }
  const bool written = writeOutputPair(
      gxHandle, OutputPair{files.document, files.report, page, stamp, {}}, kOutputLockWaitMs, &why);
  if (!ok)
    setLastMessage(analysisMessage);
  else if (!written)
    setLastMessage(why);
  return ok && written;
}

// ---- F: the stamped copy of a procedure's output ----

void TovrinSplitWidget::saveStampedProcedureOutput() {
  if (!gxHandle || refuseWhileFitting()) return;
  NoticeScope notice(this);
  notifyChanged(velotra::DocumentChange::Records);
  stProcedureData p;
  if (gxPROCGetData(gxHandle, &p) != 0) return;
  const QString path = stampedOutputPath(absolute(p.fileName), clock());
  QString why;
  if (checkedOutputPath(path, {}, &why) && saveFile(path))
    setFileName(path);
  else
    setLastMessage(why);
  p.fileName = path;
  gxPROCSetData(gxHandle, p);
  if (p.includeReport && !p.reportTemplate.isEmpty() &&
      buildTemplateReportFromFile(absolute(p.reportTemplate))) {
    if (p.reportOption2)
      writeReportPage(toHtmlFileName(path), reportFilePage(QString()), tr("Report file saved at:"));
  }
}
