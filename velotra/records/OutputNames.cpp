/*
 * Builds output file names from user text: outputStamp cleans its texts with safeNamePart and
 * joins them, and outputPath cleans the whole stem once more, which leaves a finished stamp
 * unchanged, before placing it in a folder.
 */
#include "OutputNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "SavingFolders.h"

QString safeNamePart(const QString& text) {
  QString out = text.trimmed();
  static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
  for (QChar& c : out)
    if (c.category() == QChar::Other_Control || forbidden.contains(c)) c = QLatin1Char('_');
  // "." and ".." name folders, not files.
  if (!out.isEmpty() && out.count(QLatin1Char('.')) == out.size()) out.fill(QLatin1Char('_'));
  return out;
}

QString outputStamp(const QString& sampleId, const QString& custom, bool date, bool time,
                    const QDateTime& when) {
  QStringList parts;
  // A sample ID " A/1 " with blank custom text and only the date on gives "A_1_20240305" for 5
  // March 2024.
  for (const QString& t : {sampleId, custom})
    if (!t.trimmed().isEmpty()) parts << safeNamePart(t);
  if (date) parts << when.toString(QStringLiteral("yyyyMMdd"));
  if (time) parts << when.toString(QStringLiteral("HHmmss"));
  return parts.join(QLatin1Char('_'));
}

QString outputPath(const QString& folder, const QString& stem, const QString& extension) {
  const QString name = safeNamePart(stem) + extension;
  // A blank folder gives a relative name.
  if (folder.trimmed().isEmpty()) return name;
  // The name holds no separator and is no "." or "..", so it stays inside.
  return QDir(QDir(folder.trimmed()).absolutePath()).absoluteFilePath(name);
}

bool backupExistingFile(const QString& path, QString* backupPath) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  return createFileCopy(path, backupPath);
}
