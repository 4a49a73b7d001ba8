/*
 * Keeps one connection, as address, serial number and channel, in a three-line text file in the
 * user's home directory. Writing formats the three values, appends whatever followed the third
 * line of the existing file and hands the result over as a replacement. Reading goes through the
 * parser, which gives back either a complete record or nothing plus a reason. No state is held
 * between calls. Writer and parser must agree on what ends a line, or the kept lines would start
 * in the wrong place.
 */
#include "ReconnectionFile.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <string>

#include "VelotraFileIo.h"

namespace VARN {

namespace {

// Three short lines; anything much larger is not ours.
constexpr std::size_t kMaxBytes = 4096;

// Digits only, no sign or blank, and at most max.
std::optional<uint64_t> plainNumber(const QByteArray& text, uint64_t max) {
  // Ten digits hold 4294967295, the largest serial accepted, and cannot overflow the 64-bit sum,
  // so the range check can wait until after the loop.
  if (text.isEmpty() || text.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

}  // namespace

QString reconnectionFilePath() { return QDir::homePath() + QStringLiteral("/.cInfo"); }

bool reconnectionFileExists() { return QFileInfo(reconnectionFilePath()).isFile(); }

QByteArray reconnectionText(const QString& address, const QString& serial, int channel) {
  return address.toUtf8() + "\r\n" + serial.toUtf8() + "\r\n" + QByteArray::number(channel);
}

// Counts CRLF, a lone CR or a lone LF as one end each: "a\r\nb\r\n7\r\nx" gives "x". Text straight
// from reconnectionText has only two ends and gives an empty result.
QByteArray linesAfterThird(const QByteArray& text) {
  int ends = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if ((text[i] == '\r' || text[i] == '\n') && ++ends == 3) return text.mid(i + 1);
  }
  return QByteArray();
}

// Lines after the third are not ours: someone added them by hand (the
// register page's marker), so a new connection keeps them as they were.
bool writeReconnectionFile(const QString& address, const QString& serial, int channel,
                           QString* error) {
  QByteArray bytes = reconnectionText(address, serial, channel);
  std::string old, why;
  // A failed read does not stop the write; the file then gets just the three lines.
  if (velotra::readRegularFile(reconnectionFilePath().toStdString(), kMaxBytes, &old, &why)) {
    const QByteArray kept = linesAfterThird(QByteArray::fromStdString(old));
    // The third line is built without an end, so one is added before the kept lines.
    if (!kept.isEmpty()) bytes += "\r\n" + kept;
  }
  if (velotra::replaceFile(reconnectionFilePath().toStdString(), bytes.constData(),
                           size_t(bytes.size()), &why))
    return true;
  if (error) *error = QString::fromStdString(why);
  return false;
}

bool isPlainAddress(const QString& address) {
  if (address.isEmpty() || address.size() > 253) return false;
  for (QChar c : address) {
    // Comparing ASCII ranges keeps out accented letters; a colon is refused too, so "host:80"
    // fails.
    const ushort u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    u == '.' || u == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<ReconnectionInfo> parseReconnectionText(const QByteArray& text, QString* why) {
  auto refuse = [why](const char* reason) -> std::optional<ReconnectionInfo> {
    if (why) *why = QString::fromLatin1(reason);
    return std::nullopt;
  };
  // Line ends of either kind; a lone CR ends a line too.
  QByteArray t = text;
  // CRLF must go first: otherwise each would become two ends, leaving a blank second line where
  // the serial belongs.
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  const QByteArrayList lines = t.split('\n');
  if (lines.size() < 3) return refuse("the file holds fewer than three lines");
  ReconnectionInfo info;
  info.address = QString::fromUtf8(lines[0]);
  if (!isPlainAddress(info.address)) return refuse("the first line is not a plain address");
  const auto serial = plainNumber(lines[1], 0xFFFFFFFFu);
  if (!serial) return refuse("the second line is not a serial number");
  const auto channel = plainNumber(lines[2], 255);
  if (!channel) return refuse("the third line is not a channel number");
  info.serial = uint32_t(*serial);
  info.channel = int(*channel);
  return info;
}

std::optional<ReconnectionInfo> readReconnectionFile(QString* why) {
  std::string bytes, error;
  if (!velotra::readRegularFile(reconnectionFilePath().toStdString(), kMaxBytes, &bytes, &error)) {
    if (why) *why = QString::fromStdString(error);
    return std::nullopt;
  }
  return parseReconnectionText(QByteArray::fromStdString(bytes), why);
}

}  // namespace VARN
