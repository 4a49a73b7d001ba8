// The reconnection file: the address, serial number and channel of the last
// connected device, three lines in the home folder's ".cInfo". Its lines
// reach the device library as a path, so what is read back is checked
// before anything is opened with it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace VARN {

struct ReconnectionInfo {
  QString address;  // a bare host address: no scheme, port or "/"
  uint32_t serial = 0;
  int channel = 0;
};

QString reconnectionFilePath();
bool reconnectionFileExists();

// The bytes of the file: address CR LF serial CR LF channel, no line end
// after the last.
QByteArray reconnectionText(const QString& address, const QString& serial, int channel);
// The text after the third line end (CR LF, LF or CR), empty without one.
QByteArray linesAfterThird(const QByteArray& text);
// Replaces the file whole, keeping the lines after the third of the file
// it replaces; false with *error when it could not.
bool writeReconnectionFile(const QString& address, const QString& serial, int channel,
                           QString* error);

// An address the device library may be handed: letters, digits, "." and
// "-" only, so no scheme, port, path or blank can ride along.
bool isPlainAddress(const QString& address);
// Parses the file's text; nothing, with *why, when a line is missing, the
// address is not plain, or the serial or channel is not a plain decimal
// number in range. Lines after the third are not read.
std::optional<ReconnectionInfo> parseReconnectionText(const QByteArray& text, QString* why);
// Reads the file through the bounded reader and parses it.
std::optional<ReconnectionInfo> readReconnectionFile(QString* why);

}  // namespace VARN
