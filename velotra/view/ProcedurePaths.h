// The files a procedure names (calibration, efficiency, model, ROIs,
// radiation library, full template, report template, output) are found
// from the procedure file's own folder when their names are relative, so a
// procedure moves together with its files and a run started from any
// folder reads the same files.
#pragma once

#include <QString>

struct stProcedureData;

// The file a name of a procedure stands for: empty stays empty, an absolute
// name is kept (cleaned), a relative one is taken inside procedureFolder;
// with no folder known, inside the current folder.
QString procedureFilePath(const QString& name, const QString& procedureFolder);

// The record with every file name it holds resolved by procedureFilePath.
stProcedureData resolvedProcedureFiles(const stProcedureData& procedure,
                                       const QString& procedureFolder);

enum class ProcedureRead {
  Read,         // the document holds the file's procedure, its names resolved
  NoProcedure,  // a GXML file without a procedure: the document's is cleared
  Unreadable,   // missing, or not a GXML file; the document is unchanged
  Refused,      // a number of the procedure is out of its range; unchanged
};

// Reads the procedure of a .gpro (or any GXML) file for a run: the file is
// read into a scratch document first, so that nothing but the procedure
// record of the document changes (the file's name stays out of it), and
// that record's names are resolved against the file's folder. Every number
// of the procedure must be in its range (flags 0 or 1, a sample mass and
// volume from 0, presets within their limits); a refusal leaves the
// document as it was and *why names the number, where it stands and its
// value (not the file).
ProcedureRead loadProcedureForRun(void* doc, const QString& procedureFile, QString* why = nullptr);
