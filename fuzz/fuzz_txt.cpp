// libFuzzer target of the TXT parser: any bytes give a result, never a crash.
#include <QByteArray>

#include "SpectrumFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  harlin::SpectrumFileData parsed;
  harlin::parseTxt(bytes, &parsed);
  return 0;
}
