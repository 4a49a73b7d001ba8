/*
 * Turns the settings of a run into the ordered list of rights it needs, without checking any right
 * itself. Procedure and batch runs share one helper for the loading and analysis steps, then
 * append their own saving and reporting steps. The same right can appear several times under
 * different step names.
 */
#include "RunRights.h"

#include <QCoreApplication>

#include "BatchSettings.h"
#include "HarlinAdminRecords.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RunRights", text); }

// A name of blanks alone counts as no file, so it asks for no right.
bool named(const QString& file) { return !file.trimmed().isEmpty(); }

// The partial files of a run, the sample, and the analysis chain.
void analysisSteps(QVector<RunStep>& steps, bool fullTemplate, const QString& calibration,
                   const QString& efficiency, bool sample, const QString& model,
                   const QString& rois, const QString& library, bool roisOnly) {
  // A full template stands in for the separate files: their names and the sample flag are then
  // ignored, even when set.
  if (fullTemplate) {
    steps.push_back({UserAction::FullAnalysis, tr("full template")});
  } else {
    if (named(calibration))
      steps.push_back({UserAction::EnergyFwhm, tr("energy and FWHM calibration file")});
    if (named(efficiency)) steps.push_back({UserAction::Efficiency, tr("efficiency file")});
    if (sample) steps.push_back({UserAction::Sample, tr("sample data")});
    if (named(model)) steps.push_back({UserAction::ModelSettings, tr("analysis model file")});
    if (named(rois)) steps.push_back({UserAction::Rois, tr("ROIs file")});
    if (named(library)) steps.push_back({UserAction::NuclideLibrary, tr("radiation library file")});
  }
  steps.push_back({UserAction::FullAnalysis, tr("full analysis")});
  if (!roisOnly) steps.push_back({UserAction::Analysis, tr("peak search")});
  steps.push_back({UserAction::Analysis, tr("nuclide identification")});
  steps.push_back({UserAction::Analysis, tr("peak fit")});
  steps.push_back({UserAction::Quantify, tr("quantification")});
}

}  // namespace

QVector<RunStep> procedureRunSteps(const stProcedureData& p, const RunOutputs& outputs) {
  QVector<RunStep> steps;
  // An acquiring call lists this one right and stops; the analysis, save and report steps are left
  // out whatever the procedure names.
  if (outputs.startsAcquisition) {
    steps.push_back({UserAction::AcquireData, tr("acquisition")});
    return steps;
  }
  analysisSteps(steps, p.fullTemplate, p.energyCalibrationFile, p.efficiencyFile, true, p.modelFile,
                p.roiFile, p.libraryFile, p.roiFileOnly);
  if (outputs.savesDocument) steps.push_back({UserAction::SaveFiles, tr("document save")});
  // The report step needs reportOption2 as well, while printing does not, so a run can list the
  // print alone.
  if (p.includeReport && p.reportOption2) steps.push_back({UserAction::Reports, tr("report")});
  if (p.includeReport && outputs.prints) steps.push_back({UserAction::Reports, tr("report print")});
  return steps;
}

// With no files named, no full template, no report and roisFileOnly off, this gives seven steps:
// sample data, full analysis, peak search, identification, fit, quantification and save.
QVector<RunStep> batchRunSteps(const stBatchSettings& s) {
  QVector<RunStep> steps;
  analysisSteps(steps, s.useFullTemplate, s.calibrationFile, s.efficiencyFile, !s.useFullTemplate,
                s.analysisModelFile, s.roisFile, s.radiationLibraryFile, s.roisFileOnly);
  steps.push_back({UserAction::SaveFiles, tr("document save")});
  if (s.reportIncluded && named(s.reportTemplateFile))
    steps.push_back({UserAction::Reports, tr("report")});
  return steps;
}
