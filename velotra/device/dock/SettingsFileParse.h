// The settings files of a channel read into entries, before anything of
// them is applied: the text file (.config), the XML file (.xml), a
// document's device settings (.gxml) and the custom parameters file
// (custom_parameters.xml). The parsers take bytes and touch no device, so a
// refused file changes nothing and the parsers can be fuzzed alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "PanelCustomParameters.h"

namespace VARN {

// One entry of a settings file and where it goes.
struct SettingsEntry {
  enum Kind { Node, Hv, CustomReset, Custom, Old, Map } kind;
  // Node: 0 channel, 1 spectrum, 2 ROI, 3 MCS; Hv: the HV channel;
  // CustomReset: 1 when a document's custom settings follow.
  int target;
  QString key, value;
  bool xml = false;  // the XML reader never applies an active-range entry
};

enum class SettingsFileKind { Text, Xml, Gxml };

struct ParsedSettings {
  std::vector<SettingsEntry> entries;
  // The channel indices the file is written for (the text file's first
  // line, each CH section's INDEX), in their order: the user is asked for
  // each one that is not the active channel.
  std::vector<int> channels;
  int documentChannel = -1;  // a document's CUSTOM_PARAM_CH_INDEX
  QString error;             // why the file was refused; empty when it was read
  bool xmlError = false;     // error is the XML reader's, with its line
  bool ok() const { return error.isEmpty(); }
};

// isOldKey: an element name of older documents that names a setting.
// With applyHv false the HV sections are left out.
ParsedSettings parseSettingsFile(const QByteArray& bytes, SettingsFileKind kind, bool applyHv,
                                 const std::function<bool(const QString&)>& isOldKey);

struct ParsedCustomParams {
  std::vector<CustomParam> params;
  // PARAM_ blocks that lack a field, hold one that is no hexadecimal number
  // or have a name unfit for an element.
  int skipped = 0;
  QString xmlError;  // the XML reader's message; empty when it read the file
};

// Each PARAM_ block must carry all four fields (REGADDR, BITMASK, VALUE,
// DEFAULT) as hexadecimal numbers of up to 8 digits and a name fit for an
// element; any other block is counted as skipped rather than filled from
// the block before it.
ParsedCustomParams parseCustomParamsFile(const QByteArray& bytes);

// A register number: 1 to maxDigits hexadecimal digits, any case, blanks
// around taken away; no sign, prefix or other character.
bool parseRegisterHexText(const QString& text, uint32_t* value, int maxDigits);

}  // namespace VARN
