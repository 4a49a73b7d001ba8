// libFuzzer target: the custom parameters file (custom_parameters.xml) read
// as the device panel reads it; every parameter taken writes back into the
// settings text form and reads again the same.
#include <QByteArray>
#include <cstdint>

#include "SettingsFileParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const VARN::ParsedCustomParams p =
      VARN::parseCustomParamsFile(QByteArray(reinterpret_cast<const char*>(data), int(size)));
  for (const VARN::CustomParam& c : p.params) {
    if (!VARN::CustomParam::isValidName(c.name())) __builtin_trap();
    uint32_t a = 0, b = 0, v = 0, d = 0;
    if (!VARN::CustomParam::parseSettingsString(c.toSettingsString(), &a, &b, &v, &d) ||
        a != c.registerAddress() || b != c.bitMask() || v != c.value() || d != c.defaultValue())
      __builtin_trap();
  }
  return 0;
}
