// The rights the steps of a run need: each step of a procedure, QA/QC or
// batch run needs the right its command needs in the window, so that a
// run does nothing its user could not do by hand.
#pragma once

#include <QString>
#include <QVector>

#include "ProgramTables.h"

struct stBatchSettings;
struct stProcedureData;

struct RunStep {
  UserAction right;
  QString name;  // as the refusal names the step
};

// What a procedure run does besides its analysis.
struct RunOutputs {
  bool startsAcquisition = false;  // the first call of a run that acquires
  bool savesDocument = false;      // silent runs and device views
  bool prints = false;             // the report goes to a printer
};

// The steps in the order they run.
QVector<RunStep> procedureRunSteps(const stProcedureData& procedure, const RunOutputs& outputs);
QVector<RunStep> batchRunSteps(const stBatchSettings& settings);

// What a refused step gives a silent run, and the start of its message.
constexpr int kRefusedStepCode = -23;
