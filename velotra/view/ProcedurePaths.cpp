/*
 * Loads a procedure file into a document, with the file names in it made absolute against the
 * folder the procedure file lies in. The file is first read into a scratch handle. The target
 * document is touched only after that read succeeded, so a failed read leaves it as it was.
 */
#include "ProcedurePaths.h"

#include <QDir>
#include <QFileInfo>

#include "FileKinds.h"
#include "GxmlMask.h"
#include "gx.h"

QString procedureFilePath(const QString& name, const QString& procedureFolder) {
  // Stays empty, since resolving an empty name would give the folder itself.
  if (name.trimmed().isEmpty()) return QString();
  if (QDir::isAbsolutePath(name)) return QDir::cleanPath(name);
  const QDir base(procedureFolder.isEmpty() ? QDir::currentPath() : procedureFolder);
  // With the folder /p/x, ../cal/a.gcal becomes /p/cal/a.gcal.
  return QDir::cleanPath(base.absoluteFilePath(name));
}

stProcedureData resolvedProcedureFiles(const stProcedureData& procedure,
                                       const QString& procedureFolder) {
  stProcedureData p = procedure;
  for (QString* name :
       {&p.referenceDocument, &p.fullTemplateFile, &p.energyCalibrationFile, &p.efficiencyFile,
        &p.roiFile, &p.modelFile, &p.libraryFile, &p.reportTemplate, &p.fileName})
    *name = procedureFilePath(*name, procedureFolder);
  return p;
}

ProcedureRead loadProcedureForRun(void* doc, const QString& procedureFile, QString* why) {
  const QFileInfo file(procedureFile);
  if (why) why->clear();
  if (!doc || !file.isFile()) return ProcedureRead::Unreadable;
  void* scratch = createHandle();
  if (!scratch) return ProcedureRead::Unreadable;
  ProcedureRead result = ProcedureRead::Unreadable;
  bool present = false;
  stProcedureData procedure;
  const QString path = file.absoluteFilePath();
  const int read = gxReadGXMLChecked(scratch, path, GXML_READ_PROCEDURE);
  if (read == 0) {
    result = ProcedureRead::NoProcedure;
    // The write to doc comes last in the chain; when any step fails, doc's procedure data is
    // cleared, so that no earlier procedure stays in force.
    if (gxPROCIsProcedure(scratch, &present) == 0 && present &&
        gxPROCGetData(scratch, &procedure) == 0 &&
        gxPROCSetData(doc, resolvedProcedureFiles(procedure, file.absolutePath())) == 0)
      result = ProcedureRead::Read;
    else
      gxPROCClearData(doc);
  } else if (read == -303) {
    // A number out of its range: refused with the reason, which names the
    // file first.
    result = ProcedureRead::Refused;
    QString message;
    // Fetched before the scratch handle that holds it is deleted.
    gxGetLastMessage(scratch, &message);
    const QString prefix = path + QStringLiteral(": ");
    if (why) *why = message.startsWith(prefix) ? message.mid(prefix.size()) : message;
  }
  gxDelHarlin(&scratch);
  return result;
}
