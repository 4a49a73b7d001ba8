/*
 * Turns the bytes of a settings file into a flat list of entries in file order, and the bytes of a
 * custom parameters file into register records. parseSettingsFile hands the bytes to one of three
 * readers by file kind; each remembers the section it is in and stamps every entry with it, so the
 * order of sections and lines carries meaning. The readers report through one ParsedSettings, and
 * an error from any of them empties its entries, so a caller never sees half a file. Custom
 * parameters take a separate path, in which a block becomes a record only when its last field
 * closes it.
 */
#include "SettingsFileParse.h"

#include <QCoreApplication>
#include <QStringList>
#include <QXmlStreamReader>

namespace VARN {

namespace {

QString tr(const char* text) {
  return QCoreApplication::translate("DeviceControlDockWidget", text);
}

QString hex(uint32_t v) { return QString::number(v, 16); }

using E = SettingsEntry;

// Section lines are told by their first letter alone, and each parameter line belongs to the
// section line last seen above it.
void parseText(const QByteArray& bytes, bool applyHv, ParsedSettings* out) {
  // CR LF, LF and CR all end a line.
  QString text = QString::fromUtf8(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList lines = text.split(QLatin1Char('\n'));
  // A first line of "CH: 3" gives channel 3. Without a colon ok stays false, so a missing number
  // and an unreadable one end in the same refusal.
  const int colon = lines.value(0).indexOf(QLatin1Char(':'));
  bool ok = false;
  const int index = colon < 0 ? 0 : lines[0].mid(colon + 1).trimmed().toInt(&ok);
  if (!ok) {
    out->error = tr("The first line names no channel.");
    return;
  }
  out->channels.push_back(index);
  E::Kind kind = E::Node;
  int target = 0;
  bool custom = false;
  for (int i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1Char('S')) || line.startsWith(QLatin1Char('R')) ||
        line.startsWith(QLatin1Char('X'))) {
      kind = E::Node;
      target = line[0] == QLatin1Char('S') ? 1 : line[0] == QLatin1Char('R') ? 2 : 3;
      custom = false;
    } else if (line.startsWith(QLatin1Char('H'))) {
      // The HV sections come last: without HV there is nothing more.
      if (!applyHv) break;
      // The text after the first colon is the HV channel, so "HVCH: 1" gives 1; kind and target
      // move to it only for 0 or 1.
      const int n = line.section(QLatin1Char(':'), 1).trimmed().toInt(&ok);
      if (ok && (n == 0 || n == 1)) {
        kind = E::Hv;
        target = n;
      }
      custom = false;
    } else if (line.startsWith(QLatin1String("CUSTOM"))) {
      // The reset entry goes in ahead of the section's own lines, so whoever applies the list in
      // order meets it before the first custom value. It is pushed even when the section is empty.
      out->entries.push_back({E::CustomReset, 0, QString(), QString()});
      custom = true;
    } else {
      const int tab = line.indexOf(QLatin1Char('\t'));
      if (tab < 0) continue;
      // The split is at the first tab, so a value may hold further tabs. Lines without a tab are
      // passed over.
      out->entries.push_back(
          {custom ? E::Custom : kind, target, line.left(tab), line.mid(tab + 1)});
    }
  }
}

// Walks section by section. kind and target outlive the loop's turns, and target starts at -1 so
// that nothing is stored before a section is known.
void parseXml(QXmlStreamReader& xml, bool applyHv, ParsedSettings* out) {
  E::Kind kind = E::Node;
  int target = -1;
  bool customSeen = false;
  // Expects the reader on a section's start tag and stops at its end tag. Children whose names do
  // not start with USER are skipped with all they contain.
  auto readCustom = [&]() {
    while (xml.readNextStartElement()) {
      if (xml.name().startsWith(QLatin1String("USER"))) {
        // The name is copied before readElementText moves the reader on, as xml.name() only refers
        // to the reader's own buffer.
        const QString key = xml.name().toString();
        out->entries.push_back(
            {E::Custom, 0, key, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
      } else {
        xml.skipCurrentElement();
      }
    }
  };
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QString name = xml.name().toString();
    if (name == QLatin1String("DEVICE")) continue;
    if (name == QLatin1String("CUSTOMPARAMS")) {
      out->entries.push_back({E::CustomReset, 0, QString(), QString()});
      customSeen = true;
      readCustom();
      continue;
    }
    // After CUSTOMPARAMS a later section yields nothing but its USER children, which is why the
    // writer puts CUSTOMPARAMS last.
    if (customSeen) {
      readCustom();
      continue;
    }
    if (name == QLatin1String("HVCH") && !applyHv) {
      xml.skipCurrentElement();
      continue;
    }
    if (name == QLatin1String("CH") || name == QLatin1String("SPE") ||
        name == QLatin1String("ROI") || name == QLatin1String("MCSSPE")) {
      kind = E::Node;
      target = name == QLatin1String("CH")    ? 0
               : name == QLatin1String("SPE") ? 1
               : name == QLatin1String("ROI") ? 2
                                              : 3;
    }
    const bool hvSection = name == QLatin1String("HVCH");
    while (xml.readNextStartElement()) {
      const QString child = xml.name().toString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      // INDEX is no setting and never becomes an entry. In an HVCH section it must come before the
      // parameters, because it is what switches kind and target to the HV channel.
      if (child == QLatin1String("INDEX")) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (name == QLatin1String("CH") && ok) out->channels.push_back(n);
        if (hvSection && ok && (n == 0 || n == 1)) {
          kind = E::Hv;
          target = n;
        }
        continue;
      }
      // Elements before any section have no node to go to.
      if (target < 0) continue;
      E e{kind, target, child, text};
      e.xml = true;
      out->entries.push_back(e);
    }
  }
}

// A document is read in two stretches: old-format keys between DEVICE and CUSTOMSETTINGS, then Map
// entries inside CUSTOMSETTINGS until its end tag or a BACKGROUND element. Elements elsewhere are
// ignored, except CUSTOM_PARAM_CH_INDEX, which is taken wherever it stands.
void parseDocument(QXmlStreamReader& xml, const std::function<bool(const QString&)>& isOldKey,
                   ParsedSettings* out) {
  bool afterDevice = false, userSeen = false, customSettings = false, sawCustomSettings = false;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("CUSTOMSETTINGS")) {
      customSettings = false;
      continue;
    }
    if (t != QXmlStreamReader::StartElement) continue;
    const QString name = xml.name().toString();
    if (name == QLatin1String("DEVICE")) {
      afterDevice = true;
    } else if (name == QLatin1String("CUSTOMSETTINGS")) {
      customSettings = true;
      afterDevice = false;
      sawCustomSettings = true;
    } else if (name == QLatin1String("CUSTOM_PARAM_CH_INDEX")) {
      out->documentChannel = xml.readElementText().trimmed().toInt();
    } else if (name == QLatin1String("BACKGROUND")) {
      customSettings = false;
    } else if (afterDevice) {
      // The three MCS names pass whatever isOldKey says, so they reach the list even when the
      // active channel has no parameter for them.
      if ((isOldKey && isOldKey(name)) || name == QLatin1String("MCSULD") ||
          name == QLatin1String("MCSLLD") || name == QLatin1String("MCSNOSWEEPS"))
        out->entries.push_back({E::Old, 0, name, xml.readElementText()});
    } else if (customSettings) {
      // One reset entry, with target 1, precedes the first USER element; a document without USER
      // elements gets none.
      if (name.startsWith(QLatin1String("USER")) && !userSeen) {
        userSeen = true;
        out->entries.push_back({E::CustomReset, 1, QString(), QString()});
      }
      QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      // A value naming the software start mode in its long form is rewritten whole to
      // START_MODE_SW, whatever text stood around it.
      if (name == QLatin1String("PARAM_CH_STARTMODE") &&
          text.contains(QLatin1String("START_MODE_SOFTWARE")))
        text = QStringLiteral("START_MODE_SW");
      out->entries.push_back({E::Map, 0, name, text});
    }
  }
  // Without its settings section every element of the document would be
  // taken for an old-format key.
  if (!xml.hasError() && !sawCustomSettings)
    out->error = tr("The document holds no device settings.");
}

}  // namespace

ParsedSettings parseSettingsFile(const QByteArray& bytes, SettingsFileKind kind, bool applyHv,
                                 const std::function<bool(const QString&)>& isOldKey) {
  ParsedSettings out;
  if (kind == SettingsFileKind::Text) {
    parseText(bytes, applyHv, &out);
  } else {
    QXmlStreamReader xml(bytes);
    if (kind == SettingsFileKind::Xml)
      parseXml(xml, applyHv, &out);
    else
      parseDocument(xml, isOldKey, &out);
    // The XML error is looked at last and replaces a reader's own message, because a broken file
    // makes any other finding doubtful.
    if (xml.hasError()) {
      out.error = tr("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
      out.xmlError = true;
    }
  }
  // channels and documentChannel keep what was read; only the entries are emptied.
  if (!out.ok()) out.entries.clear();
  return out;
}

// DEFAULT closes a block, so the other three fields must stand before it. A block still open when
// the next PARAM element or the end of the file comes is counted as skipped.
ParsedCustomParams parseCustomParamsFile(const QByteArray& bytes) {
  ParsedCustomParams out;
  QXmlStreamReader xml(bytes);
  struct Block {
    bool open = false, bad = false;
    int seen = 0;  // bit per field: register, mask, value
    QString name;
    uint32_t reg = 0, mask = 0, value = 0;
  } b;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringRef tag = xml.name();
    if (tag.startsWith(QLatin1String("PARAM"))) {
      if (b.open) ++out.skipped;
      // A fresh Block clears the seen bits and the numbers, so no field carries over from the
      // block before.
      b = Block();
      b.open = true;
      b.name = tag.toString().mid(6);
      b.bad = !CustomParam::isValidName(b.name);
      continue;
    }
    const int field = tag == QLatin1String("REGADDR")   ? 1
                      : tag == QLatin1String("BITMASK") ? 2
                      : tag == QLatin1String("VALUE")   ? 4
                      : tag == QLatin1String("DEFAULT") ? 8
                                                        : 0;
    if (!field) continue;
    uint32_t v = 0;
    // The text is read even outside a block, which moves the reader past the element. On a bad
    // number v stays 0 and the block is marked bad.
    const bool number = parseRegisterHexText(xml.readElementText(), &v, 8);
    if (!b.open) continue;
    if (!number) b.bad = true;
    if (field == 1) b.reg = v;
    if (field == 2) b.mask = v;
    if (field == 4) b.value = v;
    if (field != 8) {
      b.seen |= field;
      continue;
    }
    // The bits 1, 2 and 4 add up to 7 when register, mask and value were all seen. A block lacking
    // its mask has 5 and is skipped.
    if (!b.bad && b.seen == 7) {
      CustomParam p(b.name, b.reg, b.mask);
      p.setDefault(v);
      p.setValue(b.value);
      out.params.push_back(p);
    } else {
      ++out.skipped;
    }
    b.open = false;
  }
  if (b.open) ++out.skipped;
  if (xml.hasError()) out.xmlError = xml.errorString();
  return out;
}

// ------------------------------------------------------------- the record

bool parseRegisterHexText(const QString& text, uint32_t* value, int maxDigits) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() > maxDigits) return false;
  uint32_t v = 0;
  for (QChar c : t) {
    // The position in the digit string is the digit's value: "1F" gives 1, then 1 * 16 + 15 = 31.
    // With maxDigits of 8 the result just fills 32 bits; a larger limit would shift digits out at
    // the top.
    const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
    if (d < 0) return false;
    v = (v << 4) | uint32_t(d);
  }
  // *value is written only on success, and a null pointer turns the call into a plain check.
  if (value) *value = v;
  return true;
}

// The two blanks between mask and value are part of the format, as parseSettingsString depends on
// them. Register 10, mask ff, value 1 and default 0 give "10 ff  1 0", in hexadecimal without
// padding.
QString CustomParam::toSettingsString() const {
  return QStringLiteral("%1 %2  %3 %4").arg(hex(register_), hex(mask_), hex(value_), hex(default_));
}

bool CustomParam::parseSettingsString(const QString& text, uint32_t* registerAddress,
                                      uint32_t* bitMask, uint32_t* value, uint32_t* defaultValue) {
  const QStringList parts = text.split(QLatin1Char(' '));
  // The double blank splits into an empty third part, so "10 ff  1 0" has five parts and the value
  // is the fourth.
  if (parts.size() != 5 || !parts[2].isEmpty()) return false;
  // The fields are converted in turn, so a failure can leave the earlier outputs already written;
  // they count only when the result is true.
  return parseRegisterHexText(parts[0], registerAddress, 8) &&
         parseRegisterHexText(parts[1], bitMask, 8) && parseRegisterHexText(parts[3], value, 8) &&
         parseRegisterHexText(parts[4], defaultValue, 8);
}

bool CustomParam::isValidName(const QString& name) {
  for (QChar c : name) {
    const ushort u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    u == '_' || u == '-' || u == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace VARN
