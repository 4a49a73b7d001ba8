// How the devices connection dialog is to reach one device: the record its
// companion keeps and the manual connection dialog fills.
#pragma once

#include <QString>

namespace VARN {

constexpr int kDefaultPort = 56342;

struct ConnectionRecord {
  int type = 0;  // 0: by serial number ("USB"), 1: by IP address ("ETHERNET")
  QString address = QStringLiteral("127.0.0.1");
  int serial = 0;
  int port = kDefaultPort;
  QString templateFile;
  int channel = 0;
  int boardSerial = 0;
};

}  // namespace VARN
