// The name a view bound to a device carries in place of a file path, and
// that recent files and sessions keep: ":/" address "/" serial "/" USB or
// ETH "/device/" display name. Addresses may hold "/" themselves (such as
// "channel://host/2"), so the name is read from its right end.
#pragma once

#include <QString>

struct DevicePseudoPath {
  QString address;
  QString serialNumber;
  int connectionKind = 3;  // 2 USB, 3 Ethernet
};

// ":/%1/%2/%3/device/%3 device_SN_%2" with the kind "USB" for 2, "ETH" otherwise.
QString makeDevicePseudoPath(const QString& address, const QString& serialNumber, int connectionKind);
// False for a text that does not begin with ":/" or holds no address,
// serial number and kind.
bool parseDevicePseudoPath(const QString& text, DevicePseudoPath* out);
