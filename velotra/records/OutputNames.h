// Names of the files a procedure or batch run writes. Parts of a name come
// from the user or from documents (a sample ID, a custom stamp), so each
// part is made fit to be a file name before it is used, and a joined path
// never leaves its output folder.
#pragma once

#include <QDateTime>
#include <QString>

// One part of a file name: path separators, the characters no file name may
// hold (< > : " | ? *) and control characters become "_", and so does a
// part made only of dots ("." or ".."). Surrounding blanks are dropped.
QString safeNamePart(const QString& text);

// The stamp of an output name: the sample ID, the custom text, the date
// "yyyyMMdd" and the time "HHmmss", each when given (texts trimmed and not
// empty; date and time when on), made safe and joined by "_". Empty when
// nothing is given.
QString outputStamp(const QString& sampleId, const QString& custom, bool date, bool time,
                    const QDateTime& when);

// folder/stem + extension (extension with its dot, such as ".gpro"), the
// stem made safe, as an absolute path inside folder; the bare file name
// when folder is empty. An empty stem gives only the extension as name.
QString outputPath(const QString& folder, const QString& stem, const QString& extension);

// Moves an existing regular file aside, in its folder, as
// "name_yyyyMMdd-HHmmss.suffix" (with "-2", "-3"... when that name is taken).
// False for an empty path, a path that is no regular file, or a failed move.
bool backupExistingFile(const QString& path, QString* backupPath = nullptr);
