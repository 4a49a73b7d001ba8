// libFuzzer target of the SPE parser: any bytes give a result, never a crash; what
// it accepts obeys the readers' rules.
#include <QByteArray>

#include "fuzz_spectrum_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  harlin::SpectrumFileData parsed;
  checkSpectrumRules(harlin::parseSpe(bytes, &parsed), parsed);
  return 0;
}
