#include "ReportTemplateFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

namespace reports {

QStringList parseTemplateBytes(const QByteArray& bytes) {
  QByteArray data = bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  QTextCodec::ConverterState state;
  QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
  if (state.invalidChars > 0 || state.remainingChars > 0) text = QString::fromLatin1(data);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.isEmpty()) return {};
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = line.simplified();
  return lines;
}

bool readTemplateFile(const QString& path, QStringList* lines, QString* error) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    if (error) *error = path.isEmpty() ? QStringLiteral("no file name") : file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  *lines = parseTemplateBytes(bytes);
  return true;
}

QByteArray templateFileBytes(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) out += line.toUtf8() + '\n';
  return out;
}

bool writeTemplateFile(const QString& path, const QStringList& lines, QString* error) {
  QSaveFile file(path);
  const QByteArray bytes = templateFileBytes(lines);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace reports
