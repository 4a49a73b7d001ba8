/*
 * Converts Qt paths, bytes and messages to and from the std::string functions of the same names,
 * which do the work on disk. usersFilesAccess() makes the access that a caller can hand to
 * replaceFile().
 */
#include "FileIo.h"

#include <QFile>

#include "VelotraSettings.h"

namespace velotra {

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error,
                 const NewFileAccess* access) {
  std::string why;
  const bool ok = replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                              static_cast<std::size_t>(bytes.size()), &why, access);
  // On success *error keeps whatever it held, so callers should go by the return value.
  if (!ok && error) *error = QString::fromLocal8Bit(why.c_str());
  return ok;
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error) {
  std::string out, why;
  // An empty path never reaches the read. A negative limit becomes 0, since casting -1 to size_t
  // would give a huge limit instead.
  const bool ok = !path.isEmpty() &&
                  readRegularFile(QFile::encodeName(path).toStdString(),
                                  static_cast<std::size_t>(qMax<qint64>(0, maxBytes)), &out, &why);
  if (!ok) {
    bytes->clear();
    if (error)
      *error = path.isEmpty() ? QStringLiteral("No file name given")
                              : QString::fromLocal8Bit(why.c_str());
    return false;
  }
  *bytes = QByteArray::fromStdString(out);
  return true;
}

NewFileAccess usersFilesAccess() {
  const VelotraMachineSettings machine;
  const QString group =
      machine.value(QStringLiteral("preferences/program/usersGroup")).toString().trimmed();
  NewFileAccess access;
  // The name is trimmed first, so one made only of blanks counts as no group and the file stays at
  // 0600.
  access.mode = group.isEmpty() ? 0600 : 0640;
  access.group = group.toStdString();
  return access;
}

}  // namespace velotra
