#include "BatchItems.h"

#include <QFileInfo>

#include "FileIo.h"
#include "FileKinds.h"
#include "OutputNames.h"
#include "OutputPair.h"
#include "PartialFileCheck.h"
#include "ProcedurePaths.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "RunOutputNames.h"
#include "gx.h"

namespace {

QString folded(const QString& path) { return QFileInfo(path).absoluteFilePath().toLower(); }

// Two names of one file: by where they lead when both exist, else by name.
bool sameFile(const QString& a, const QString& b) {
  const QFileInfo x(a), y(b);
  if (x.exists() && y.exists()) return x.canonicalFilePath() == y.canonicalFilePath();
  return x.absoluteFilePath() == y.absoluteFilePath();
}

// The files a procedure names: a batch asks for them for every spectrum
// (on the GUI thread), and the procedure is read again only once its bytes
// differ from those the kept names were read from.
QStringList procedureInputFiles(const QString& procedure) {
  static QString keptPath;
  static QByteArray keptBytes;
  static QStringList kept;
  const QString path = QFileInfo(procedure).absoluteFilePath();
  QByteArray bytes;
  const bool known = velotra::readRegularFile(path, kMaxPartialFileBytes, &bytes);
  if (known && path == keptPath && bytes == keptBytes) return kept;
  QStringList files;
  void* doc = createEmptyDocument();
  stProcedureData p;
  // Read as the view's run reads it, names found from the procedure's folder.
  const bool read =
      doc && loadProcedureForRun(doc, procedure) == ProcedureRead::Read && gxPROCGetData(doc, &p) == 0;
  if (read)
    files << p.fullTemplateFile << p.energyCalibrationFile << p.efficiencyFile << p.roiFile << p.modelFile
          << p.libraryFile << p.reportTemplate;
  if (doc) gxDelHarlin(&doc);
  // Kept only when what was read is what was compared.
  QByteArray after;
  if (read && known && velotra::readRegularFile(path, kMaxPartialFileBytes, &after) && after == bytes) {
    keptPath = path;
    keptBytes = bytes;
    kept = files;
  }
  return files;
}

}  // namespace

BatchNamePlan::BatchNamePlan(const QString& outputFolder, const QString& stamp, const QStringList& inputFiles)
    : out(outputFolder), runStamp(stamp) {
  for (const QString& f : inputFiles)
    if (!f.isEmpty()) inputs.insert(folded(f));
}

QString BatchNamePlan::documentPath(const QString& file, const QString& stamp) const {
  return out.absoluteFilePath(batchOutputBaseName(QFileInfo(file).fileName(), stamp) + QStringLiteral(".gxml"));
}

bool BatchNamePlan::isFree(const QString& base) const {
  if (used.contains(base.toLower())) return false;
  for (const char* suffix : {".gxml", ".html"})
    if (inputs.contains(folded(out.absoluteFilePath(base + QLatin1String(suffix))))) return false;
  return true;
}

QString BatchNamePlan::stampFor(const QString& file, bool* renamed) {
  const QString name = QFileInfo(file).fileName();
  QString stamp = runStamp;
  for (int n = 2; !isFree(batchOutputBaseName(name, stamp)); ++n)
    stamp = runStamp.isEmpty() ? QString::number(n) : runStamp + QLatin1Char('_') + QString::number(n);
  used.insert(batchOutputBaseName(name, stamp).toLower());
  if (renamed) *renamed = stamp != runStamp;
  return stamp;
}

QStringList batchInputFiles(const stBatchSettings& s) {
  QStringList files = {s.templateFile,     s.calibrationFile,      s.efficiencyFile,    s.roisFile,
                       s.analysisModelFile, s.radiationLibraryFile, s.reportTemplateFile};
  if (s.useFullTemplate && QFileInfo(s.templateFile).suffix() == QLatin1String("gpro"))
    files << procedureInputFiles(s.templateFile);
  files.removeAll(QString());
  return files;
}

stBatchOutcome runBatchFileInView(const QString& file, const stBatchSettings& settings, ReportTemplate* report,
                                  void* nuclearLibrary, QWidget* parent) {
  stBatchOutcome outcome;
  auto* view = new TovrinSplitWidget(report, nuclearLibrary, parent);
  view->hide();
  view->bBatchMode = true;
  if (!view->openFile(file)) {
    outcome.reason = QObject::tr("Failed to open file:") + QLatin1Char(' ') + view->lastMessage();
    prompts().critical(parent, QObject::tr("Executing file batch analysis..."),
                       QObject::tr("Executing file batch analysis...") + QStringLiteral("\n\n") +
                           QObject::tr("Failed to open file:") + QLatin1Char('\n') + file);
    delete view;
    return outcome;
  }
  outcome.opened = true;
  // An earlier run's outputs of the same name are moved aside, never
  // overwritten; what the run reads is left where it is.
  QStringList inputs;
  const QString base = QDir(settings.outputFolder)
                           .absoluteFilePath(batchOutputBaseName(QFileInfo(file).fileName(), settings.nameStamp));
  QStringList outputs = {base + QStringLiteral(".gxml")};
  if (settings.reportIncluded) outputs << base + QStringLiteral(".html");
  for (const QString& target : outputs) {
    // Only an output already there can be an input: the names of the rest
    // are not looked up on the disk.
    if (!QFileInfo(target).isFile()) continue;
    if (inputs.isEmpty()) inputs = QStringList{file} + batchInputFiles(settings);
    const bool isInput = std::any_of(inputs.begin(), inputs.end(), [&](const QString& in) { return sameFile(in, target); });
    if (!isInput && !backupExistingFile(target)) {
      outcome.reason = QObject::tr("An earlier output could not be moved aside:") + QLatin1Char(' ') + target;
      delete view;
      return outcome;
    }
  }
  stBatchSettings copy = settings;
  OutputPair later;
  outcome.analysed = view->runBatchItem(copy, settings.outputsLater ? &later : nullptr);
  if (!outcome.analysed) outcome.reason = view->lastMessage();
  if (!later.document.isEmpty()) {
    // The document goes with its outputs: the view, gone before anything
    // else runs, never sees it again.
    void* doc = view->gxHandle;
    view->gxHandle = nullptr;
    delete view;
    outcome.writing = std::make_shared<OutputPairWriting>(doc, later, kOutputLockWaitMs);
    return outcome;
  }
  delete view;
  return outcome;
}

bool batchOutcomeReady(const stBatchOutcome& outcome) {
  return !outcome.writing || outcome.writing->done();
}

void finishBatchOutcome(stBatchOutcome* outcome) {
  if (outcome->writing) {
    QString why;
    const bool written = outcome->writing->wait(&why);
    outcome->writing.reset();
    if (outcome->analysed && !written) {
      outcome->analysed = false;
      outcome->reason = why;
    }
  }
  if (outcome->whenFinished) {
    const auto told = std::move(outcome->whenFinished);
    outcome->whenFinished = nullptr;
    told(*outcome);
  }
}
