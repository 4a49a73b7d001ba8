// libFuzzer target: a board's configuration text (.cnfg) checked as the
// device panel checks a file before it uploads it, and read into the rows
// the configuration editor shows.
#include <QString>
#include <cstdint>

#include "ConfigText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  VARN::checkConfigText(text, nullptr, 1 << 20);
  const VARN::ConfigRows rows = VARN::configRows(text);
  VARN::configUpload(text, rows.rows, 1 << 16);
  return 0;
}
