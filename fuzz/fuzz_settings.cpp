// libFuzzer target: a channel's settings file read as the device panel
// reads it before anything is applied, as a text file (.config), an XML
// file (.xml) and a document's device settings (.gxml), with and without
// the HV sections; then every custom setting as the panel parses it.
#include <QByteArray>
#include <cstdint>

#include "SettingsFileParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  const auto oldKey = [](const QString& key) { return key == QLatin1String("COARSEGAIN"); };
  for (VARN::SettingsFileKind kind :
       {VARN::SettingsFileKind::Text, VARN::SettingsFileKind::Xml, VARN::SettingsFileKind::Gxml})
    for (bool hv : {false, true}) {
      const VARN::ParsedSettings p = VARN::parseSettingsFile(bytes, kind, hv, oldKey);
      // A refused file gives no entry to apply.
      if (!p.ok() && !p.entries.empty()) __builtin_trap();
      for (const VARN::SettingsEntry& e : p.entries) {
        if (e.kind == VARN::SettingsEntry::Hv && (!hv || e.target < 0 || e.target > 1))
          __builtin_trap();
        uint32_t a = 0, b = 0, c = 0, d = 0;
        if (e.kind == VARN::SettingsEntry::Custom)
          VARN::CustomParam::parseSettingsString(e.value, &a, &b, &c, &d);
      }
    }
  return 0;
}
