/*
 * Reads a UTF-8 template into lines and drops empty ones at its end.
 */
#include "ReportTemplate.h"

#include <QFile>
#include <QRegularExpression>

bool ReportTemplate::loadTemplateFile(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(f.readAll());
  // The two-character ending is tried first; otherwise "\r\n" would yield an extra empty line.
  lines_ = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  while (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
  return true;
}
