// One file of a batch: what became of it, the output name it gets in its
// run, and its analysis in a hidden document view.
#pragma once

#include <QDir>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "BatchSettings.h"

class OutputPairWriting;
class QWidget;
class ReportTemplate;

// Filled in by whoever analyses a file; a file nobody handled stays failed.
struct stBatchOutcome {
  bool opened = false;    // the file was read into a view
  bool analysed = false;  // ... and analysed and saved
  QString reason;         // why not, for the run log
  // The outputs still being written (stBatchSettings::outputsLater): the
  // file is not saved, nor its failure known, before finishBatchOutcome.
  std::shared_ptr<OutputPairWriting> writing;
  // Called with the whole outcome by finishBatchOutcome: what must not be
  // told before the file is saved (the log book's entry).
  std::function<void(const stBatchOutcome&)> whenFinished;
};

// Waits for the outputs still being written, if any, takes their result
// into the outcome and calls its whenFinished.
void finishBatchOutcome(stBatchOutcome* outcome);
// True when finishBatchOutcome would not wait: no outputs are still being
// written.
bool batchOutcomeReady(const stBatchOutcome& outcome);

// The output names of one run. Two listed files with one base name
// ("x.CHN" and "x.Spe") must not write the same document, nor may an output
// land on a file the run reads: a later item gets "_2", "_3"... after its
// stamp instead.
class BatchNamePlan {
 public:
  BatchNamePlan(const QString& outputFolder, const QString& stamp, const QStringList& inputs);
  // The stamp for this listed file; *renamed is set when it differs from the run's stamp.
  QString stampFor(const QString& file, bool* renamed = nullptr);
  // The document a file with this stamp is saved as.
  QString documentPath(const QString& file, const QString& stamp) const;

 private:
  bool isFree(const QString& base) const;

  QDir out;
  QString runStamp;
  QSet<QString> inputs;  // absolute, folded to lower case
  QSet<QString> used;    // base names of this run, lower case
};

// The files a batch's settings read (templates, calibrations, models,
// library, report template; a procedure file's own files included), absolute.
QStringList batchInputFiles(const stBatchSettings& settings);

// The main window's work for one file: opens it in a hidden view that
// borrows the nuclear data library, moves an earlier run's outputs aside,
// runs the batch item and discards the view. With settings.outputsLater the
// outputs are written on a thread of their own, of the document the view
// gives up, and the outcome is finished by finishBatchOutcome.
stBatchOutcome runBatchFileInView(const QString& file, const stBatchSettings& settings, ReportTemplate* report,
                                  void* nuclearLibrary, QWidget* parent);
