/*
 * Builds the text that names a device in place of a file path, and splits such a text back into
 * address, serial number and connection kind.
 */
#include "DevicePseudoPath.h"

#include <QStringList>

QString makeDevicePseudoPath(const QString& address, const QString& serialNumber, int connectionKind) {
  const QString kind = connectionKind == 2 ? QStringLiteral("USB") : QStringLiteral("ETH");
  // The three-argument arg() substitutes in one pass, so a "%1" inside an address is not expanded
  // again.
  return QStringLiteral(":/%1/%2/%3/device/%3 device_SN_%2").arg(address, serialNumber, kind);
}

bool parseDevicePseudoPath(const QString& text, DevicePseudoPath* out) {
  if (!text.startsWith(QLatin1String(":/"))) return false;
  // Everything before "/device/" is address/serial/kind; without that marker
  // the first three fields are taken as they stand.
  const int marker = text.lastIndexOf(QLatin1String("/device/"));
  QString address, serial, kind;
  if (marker > 2) {
    const QString head = text.mid(2, marker - 2);
    const int k = head.lastIndexOf(QLatin1Char('/'));
    const int s = k > 0 ? head.lastIndexOf(QLatin1Char('/'), k - 1) : -1;
    if (s <= 0) return false;
    address = head.left(s);
    serial = head.mid(s + 1, k - s - 1);
    kind = head.mid(k + 1);
  } else {
    const QStringList fields = text.split(QLatin1Char('/'));
    if (fields.size() < 4) return false;
    address = fields.at(1);
    serial = fields.at(2);
    kind = fields.at(3);
  }
  // An empty serial passes; *out is written only after the last check.
  if (address.isEmpty()) return false;
  out->address = address;
  out->serialNumber = serial;
  out->connectionKind = kind == QLatin1String("USB") ? 2 : 3;
  return true;
}
