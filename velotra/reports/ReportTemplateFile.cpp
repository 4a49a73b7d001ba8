/*
 * Turns report template files into lists of simplified lines and back. Reading runs from the cheap
 * checks to the costly ones: name and suffix, file contents, conversion from UTF-16, control
 * characters, then parsing and the search for a tag or element. The caller's list is assigned only
 * after the last check has passed.
 */
#include "ReportTemplateFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include "FileIo.h"
#include "VelotraTextEncoding.h"

namespace reports {

QStringList parseTemplateBytes(const QByteArray& bytes) {
  QByteArray data = bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  QTextCodec::ConverterState state;
  QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
  // One bad byte, or a sequence cut off at the end, makes the whole text Latin-1, so valid
  // multi-byte characters elsewhere in it become several characters each.
  if (state.invalidChars > 0 || state.remainingChars > 0) text = QString::fromLatin1(data);
  // The pair goes first; otherwise CR LF would become two line feeds and add an empty line.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.isEmpty()) return {};
  // "a\nb\n" gives two lines, and "\n" alone gives one empty line.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = line.simplified();
  return lines;
}

bool holdsReportTemplate(const QStringList& lines) {
  static const QRegularExpression markup(
      QStringLiteral("_TAB[A-Z]|<\\s*/"
                     "?\\s*(h[1-6]|p|br|hr|b|i|u|em|strong|small|big|sub|sup|font|span|div|center|"
                     "table|tr|td|th|thead|tbody|ul|ol|li|pre|img|a)(\\s|>|/|$)"),
      QRegularExpression::CaseInsensitiveOption);
  for (const QString& line : lines)
    if (markup.match(line).hasMatch()) return true;
  return false;
}

bool readTemplateFile(const QString& path, QStringList* lines, QString* error) {
  const auto refuse = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (path.isEmpty())
    return refuse(QCoreApplication::translate("reports", "no report template is named"));
  if (QFileInfo(path).suffix().compare(QLatin1String("grep"), Qt::CaseInsensitive) != 0)
    return refuse(QCoreApplication::translate("reports", "%1 is not a report template (.grep) file")
                      .arg(path));
  QByteArray bytes;
  QString why;
  if (!velotra::readRegularFile(path, kMaxTemplateBytes, &bytes, &why)) return refuse(why);
  // Saved as UTF-16 (with a byte-order mark or without), it is read as
  // UTF-8; a zero within it is still no text.
  const velotra::Utf16Form form =
      velotra::utf16FormOf(bytes.constData(), std::size_t(bytes.size()));
  // This must precede the byte check, since ASCII text in UTF-16 is half zero bytes.
  if (form.utf16)
    bytes = QByteArray::fromStdString(
        velotra::utf16ToUtf8(bytes.constData(), std::size_t(bytes.size()), form, true));
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without the cast.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || u == 0x7f)
      return refuse(QCoreApplication::translate("reports", "%1 is not a text file").arg(path));
  }
  const QStringList parsed = parseTemplateBytes(bytes);
  if (!holdsReportTemplate(parsed))
    return refuse(
        QCoreApplication::translate("reports", "%1 holds no report tag or HTML element").arg(path));
  *lines = parsed;
  return true;
}

QByteArray templateFileBytes(const QStringList& lines) {
  QByteArray out;
  // The line feed after the last line lets a final empty line survive rereading.
  for (const QString& line : lines) out += line.toUtf8() + '\n';
  return out;
}

bool writeTemplateFile(const QString& path, const QStringList& lines, QString* error) {
  return velotra::replaceFile(path, templateFileBytes(lines), error);
}

}  // namespace reports
