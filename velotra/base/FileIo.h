// The whole-file reads and writes of the program, over common/fileio: Qt
// names and bytes in, the same behaviour as every library's files (regular
// files only and a size limit on reading; a write that completes or leaves
// the old file and nothing else).
#pragma once

#include <QByteArray>
#include <QString>

#include "VelotraFileIo.h"

namespace velotra {

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                 const NewFileAccess* access = nullptr);
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes,
                     QString* error = nullptr);

// Private to this account: 0600, or 0640 when the machine-wide settings
// name the group (preferences/program/usersGroup) that may read the users
// database and the log book.
NewFileAccess usersFilesAccess();

}  // namespace velotra
