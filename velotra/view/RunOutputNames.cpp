/*
 * Builds file names from a base and a time or ready-made stamp; nothing is written or checked for
 * existence, so two calls within the same second give the same name.
 */
#include "RunOutputNames.h"

#include <QDir>
#include <QFileInfo>

QString qaOutputPath(const QString& folder, const QString& qaId, const QDateTime& when) {
  return QDir(folder).absoluteFilePath(
      qaId + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
      when.toString(QStringLiteral("HHmmss")) + QStringLiteral(".gxml"));
}

// Only the last suffix is replaced: a.b.txt keeps a.b before the stamp. A relative name resolves
// against the current folder.
QString stampedOutputPath(const QString& fileName, const QDateTime& when) {
  const QFileInfo f(fileName);
  return f.absoluteDir().absoluteFilePath(
      f.completeBaseName() + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd")) +
      QLatin1Char('_') + when.toString(QStringLiteral("HHmmss")) + QStringLiteral(".gxml"));
}

QString batchOutputBaseName(const QString& shortFileName, const QString& stamp) {
  QString base = QFileInfo(shortFileName).completeBaseName();
  if (!stamp.isEmpty()) base += QLatin1Char('_') + stamp;
  return base;
}
