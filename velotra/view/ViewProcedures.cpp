// Procedure, QA/QC and batch runs on the view's document: loading the
// procedure's files, the sample data, the acquisition presets, the full
// analysis and the outputs (document, report page, QA/QC copy).
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextEdit>

#include "Console.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "ProcedurePaths.h"
#include "ProgramTables.h"
#include "ReportTemplate.h"
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "ViewFigures.h"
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

bool TovrinSplitWidget::runProcedure(bool bAfterAcquisition) {
  if (!gxHandle || refuseWhileFitting()) return false;
  stProcedureData procedure;
  if (gxPROCGetData(gxHandle, &procedure) != 0) return false;
  if (deviceHandle && procedure.acquire && !bAfterAcquisition && !bQARunning) return configureAcquisition(procedure);
  // From here to its outputs the run holds the document.
  const RunScope run(this, bQARunning ? velotra::DocumentState::Busy::QaRun
                                      : velotra::DocumentState::Busy::Procedure);
  notifyChanged(velotra::DocumentChange::Everything);
  setLastMessage(QString());
  iSilenceCode = 0;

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
  if (bSilenceMode) line(tr("Analysis finished..."));

  const bool saved = saveProcedureOutputs(procedure, analysed);
  if (!analysed && !analysisMessage.isEmpty()) setLastMessage(analysisMessage);
  return (analysed || bQARunning) && saved;
}

bool TovrinSplitWidget::readProcedureFiles(const stProcedureData& p, bool silent) {
  bool all = true;
  const auto load = [&](const QString& starting, const QString& file, GxmlMask mask, int code, const QString& error,
                        bool report) {
    if (silent && report) stepStart(starting);
    const bool ok = readInto(gxHandle, file, mask);
    all = all && ok;
    if (silent && report) {
      if (ok) {
        console::stepDone();
      } else {
        sendSilenceCode(code);
        console::stepFailed(error);
      }
    }
  };
  load(tr("Loading calibration file..."), p.energyCalibrationFile, GXML_CALIBRATION, -43,
       tr("ERROR loading calibration file!"), true);
  load(tr("Loading efficiency file..."), p.efficiencyFile, GXML_EFFICIENCY, -44, tr("ERROR loading efficiency file!"),
       true);
  applyProcedureSample(p);
  load(tr("Loading analysis model file..."), p.modelFile, kRunModel, -45, tr("ERROR loading analysis model file!"),
       true);
  load(tr("Loading ROIs file..."), p.roiFile, kRunRois, -46, tr("ERROR loading ROIs file!"),
       !p.roiFile.isEmpty() || p.roiFileOnly);
  load(tr("Loading nucLib radiations file..."), p.libraryFile, GXML_RADLINES, -47,
       tr("ERROR loading nucLib radiations file!"), true);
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

bool TovrinSplitWidget::saveProcedureOutputs(const stProcedureData& p, bool) {
  bool ok = true;
  if (bSilenceMode || deviceHandle) {
    if (bQARunning) {
      ok = saveQaOutput();
    } else {
      const QString path = toGxmlFileName(absolute(p.fileName));
      QString why;
      const QStringList inputs = {p.fullTemplateFile, p.energyCalibrationFile, p.efficiencyFile,
                                  p.modelFile,        p.roiFile,               p.libraryFile};
      const bool written = checkedOutputPath(path, inputs, &why) && saveFile(path);
      if (!written && why.isEmpty()) why = tr("Output file could not be saved at:") + QLatin1Char(' ') + path;
      if (bSilenceMode) {
        if (written)
          console::write(stdout, QStringLiteral("\t") + tr("Output file saved at:") + QLatin1Char(' ') +
                                     console::styled(stdout, console::Style::Green, path) + QLatin1Char('\n'));
        else
          console::write(stdout, QStringLiteral("\t") +
                                     console::styled(stdout, console::Style::Red,
                                                     tr("Output file could not be saved at:") + QLatin1Char(' ') +
                                                         (path.isEmpty() ? why : path)) +
                                     QLatin1Char('\n'));
      }
      if (!written) {
        setLastMessage(why);
        sendSilenceCode(-15, true);
        ok = false;
      }
    }
  }
  if (!p.includeReport) return ok;
  // A report asked for but not made fails the run: its user expects a page.
  if (p.reportTemplate.isEmpty() || !buildTemplateReportFromFile(absolute(p.reportTemplate))) {
    const QString why =
        p.reportTemplate.isEmpty()
            ? tr("The procedure asks for a report but names no report template.")
            : tr("The report template could not be read: %1").arg(absolute(p.reportTemplate));
    if (bSilenceMode)
      console::write(stdout, QStringLiteral("\t") +
                                 console::styled(stdout, console::Style::Red, why) +
                                 QLatin1Char('\n'));
    if (ok) setLastMessage(why);
    return false;
  }
  if (p.reportOption2) {
    const QString path = toHtmlFileName(absolute(p.fileName));
    if (!writeReportPage(path, tr("Report file saved at:"))) {
      sendSilenceCode(-15, true);
      ok = false;
    }
  }
  if (p.reportOption1) {
    if (bSilenceMode && !silenceParams.printReport) {
      // Nobody stands at the printer of an unattended run unless asked for.
      console::write(stdout,
                     QStringLiteral("\t") +
                         tr("Report not printed: a silent run prints only with the option print.") +
                         QLatin1Char('\n'));
    } else {
      // A printer of the run's own; without any printer there is nothing to print on.
      if (QPrinterInfo::defaultPrinter().isNull()) {
        emit sendLogBookInsertToMW(actionCode(UserAction::Reports), tr("No printer: the report was not printed."));
      } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setDuplex(QPrinter::DuplexAuto);
        reportDocument(false)->print(&printer);
      }
    }
  }
  return ok;
}

void TovrinSplitWidget::sendSilenceCode(int code, bool unlessSet) {
  if (!bSilenceMode || (unlessSet && iSilenceCode != 0)) return;
  iSilenceCode = code;
  emit setSilenceModeErrorCode(code);
}

bool TovrinSplitWidget::writeReportPage(const QString& path, const QString& label) {
  QString why;
  bool written = checkedOutputPath(path, {}, &why);
  if (written) {
    QSaveFile out(path);
    const QByteArray page = reportHtml(true).toUtf8();
    written = out.open(QIODevice::WriteOnly | QIODevice::Text) && out.write(page) == page.size() &&
              out.commit();
    if (!written) why = tr("The report could not be written: %1").arg(path);
  }
  if (!written) {
    setLastMessage(why);
    if (bSilenceMode)
      console::write(stdout, QStringLiteral("\t") +
                                 console::styled(stdout, console::Style::Red, why) +
                                 QLatin1Char('\n'));
    return false;
  }
  if (bSilenceMode)
    console::write(stdout, QStringLiteral("\t") + label + QLatin1Char(' ') +
                               console::styled(stdout, console::Style::Green, path) + QLatin1Char('\n'));
  return true;
}

// ---- D: the QA/QC copy ----

bool TovrinSplitWidget::saveQaOutput() {
  stQAQC qa;
  if (gxQAQCGetData(gxHandle, &qa) != 0) return false;
  VelotraSettings settings;
  const QString root = settings.value(QStringLiteral("default_saving_dirs/QA"), defaultSavingRoot()).toString();
  // The identifier names a folder below the QA/QC folder: it must stay there.
  const QString id = qa.id.trimmed();
  const QDir qaRoot(root);
  if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".") ||
      id == QLatin1String("..")) {
    setLastMessage(tr("The QA/QC identifier is not a folder name: %1").arg(qa.id));
    return false;
  }
  QDir folder(qaRoot.filePath(id));
  bool saved = false;
  if (folder.exists()) {
    const QString path = toGxmlFileName(qaOutputPath(folder.absolutePath(), id, clock()));
    QString why;
    saved = checkedOutputPath(path, {}, &why) && saveFile(path);
    if (!saved) setLastMessage(why.isEmpty() ? tr("The QA/QC copy could not be saved: %1").arg(path) : why);
  } else {
    setLastMessage(tr("The QA/QC folder does not exist: %1").arg(folder.absolutePath()));
  }
  emit sendLogBookInsertToMW(actionCode(UserAction::QaQc), tr("QA/QC acquisition and analysis successfully finished"));
  if (folder.exists() && !folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty() && qa.showStatistics)
    emit reviewQualityAssurance(qa);
  return saved;
}

// ---- E: a batch item ----

bool TovrinSplitWidget::runBatchItem(stBatchSettings& s) {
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
  if (s.useFullTemplate) {
    if (!readInto(gxHandle, s.templateFile, kBatchTemplate)) {
      setLastMessage(tr("The template could not be read: %1").arg(s.templateFile));
      return false;
    }
  } else {
    readInto(gxHandle, s.calibrationFile, GXML_CALIBRATION);
    readInto(gxHandle, s.efficiencyFile, GXML_EFFICIENCY);
    readInto(gxHandle, s.analysisModelFile, kRunModel);
    readInto(gxHandle, s.roisFile, kRunRois);
    readInto(gxHandle, s.radiationLibraryFile, GXML_RADLINES);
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

  const QString base = batchOutputBaseName(getShortFileName(), s.nameStamp);
  const QDir out(s.outputFolder);
  const QStringList inputs = {s.templateFile, s.calibrationFile, s.efficiencyFile, s.roisFile, s.analysisModelFile,
                              s.radiationLibraryFile};
  QString why;
  const QString document = out.absoluteFilePath(base + QStringLiteral(".gxml"));
  bool written = !s.outputFolder.trimmed().isEmpty() && checkedOutputPath(document, inputs, &why) && saveFile(document);
  if (!written)
    why = s.outputFolder.trimmed().isEmpty() ? tr("No output folder is given.")
                                             : (why.isEmpty() ? tr("The document could not be saved: %1").arg(document) : why);
  if (written && s.reportIncluded && !s.reportTemplateFile.isEmpty() &&
      buildTemplateReportFromFile(absolute(s.reportTemplateFile))) {
    if (!writeReportPage(out.absoluteFilePath(base + QStringLiteral(".html")), tr("Report file saved at:"))) {
      written = false;
      why = lastMessage();
    }
  }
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
    if (p.reportOption2) writeReportPage(toHtmlFileName(path), tr("Report file saved at:"));
  }
}
