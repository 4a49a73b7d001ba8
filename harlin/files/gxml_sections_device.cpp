// GXML section DEVICE: the acquisition device record with its free settings.
#include <cfloat>
#include <cmath>

#include "gxml_io.h"

using namespace gxml;

namespace {

// Carries the acquisition device record between the document's m_device and the DEVICE element in
// both directions. One table, kFields, ties a tag to its conversion and its stDevice member, and
// readDevice and writeDevice both walk it, so a plain field is described in a single place. The
// device identifier, the settings file name and the free custom settings are handled outside the
// table. Reading also derives data from two rows: the serial number is copied to the QA record,
// and the firmware text is split into version numbers.
enum Kind { Text, Int, Single };
// Kind selects which of the three member pointers is used, and the other two stay null. Nothing
// checks that they agree, and reading through a null member pointer is undefined, so a row's kind
// and its filled column must match.
struct Field {
  const char *name;
  Kind kind;
  QString stDevice::*text;
  int stDevice::*integer;
  float stDevice::*single;
  // False makes a field read-only with respect to the file: readDevice still takes it in,
  // writeDevice passes over it.
  bool writeIt;
};

// Row order is the order in which the writer handles the elements. The SN and FIRMWARE rows also
// trigger extra steps in readDevice, which recognises them by their member pointer.
const Field kFields[] = {
    {"NAME", Text, &stDevice::name, nullptr, nullptr, true},
    {"PATH", Text, &stDevice::path, nullptr, nullptr, true},
    {"SN", Text, &stDevice::serialNumber, nullptr, nullptr, true},
    {"DEVTYPE", Int, nullptr, &stDevice::deviceType, nullptr, true},
    {"PRODUCTIONDATE", Text, &stDevice::productionDate, nullptr, nullptr, true},
    {"FIRMWARE", Text, &stDevice::firmware, nullptr, nullptr, true},
    {"FIRMWAREDATE", Text, &stDevice::firmwareDate, nullptr, nullptr, true},
    {"CAPABILITIES", Int, nullptr, &stDevice::capabilities, nullptr, true},
    {"ACQMODE", Int, nullptr, &stDevice::acquisitionMode, nullptr, true},
    {"PRESETVALUE", Single, nullptr, nullptr, &stDevice::presetValue, true},
    {"MCAMODE", Int, nullptr, &stDevice::mcaMode, nullptr, true},
    {"INPUTPOLARITY", Int, nullptr, &stDevice::inputPolarity, nullptr, true},
    {"PUR", Int, nullptr, &stDevice::pileUpRejection, nullptr, true},
    {"BLR", Int, nullptr, &stDevice::baselineRestorer, nullptr, true},
    {"COARSEGAIN", Int, nullptr, &stDevice::coarseGain, nullptr, true},
    {"FINEGAIN", Int, nullptr, &stDevice::fineGain, nullptr, true},
    {"DIGITALGAIN", Int, nullptr, &stDevice::digitalGain, nullptr, true},
    {"NOCHANNELS", Int, nullptr, &stDevice::numberOfChannels, nullptr, true},
    {"ADCLLD", Int, nullptr, &stDevice::adcLowerLevel, nullptr, true},
    {"ADCULD", Int, nullptr, &stDevice::adcUpperLevel, nullptr, true},
    {"PHALLD", Int, nullptr, &stDevice::phaLowerLevel, nullptr, true},
    {"PHAULD", Int, nullptr, &stDevice::phaUpperLevel, nullptr, true},
    {"THRESHOLD", Int, nullptr, &stDevice::threshold, nullptr, true},
    {"RISETIME", Int, nullptr, &stDevice::riseTime, nullptr, true},
    {"FLATTOP", Int, nullptr, &stDevice::flatTop, nullptr, true},
    {"DIGITALPZ", Int, nullptr, &stDevice::digitalPoleZero, nullptr, true},
    {"ANALOGPZ", Int, nullptr, &stDevice::analogPoleZero, nullptr, true},
    {"ADCRATE", Int, nullptr, &stDevice::adcRate, nullptr, true},
    {"PRESETCOUNTS", Int, nullptr, &stDevice::presetCounts, nullptr, true},
    {"MCSNOCHANNELS", Int, nullptr, &stDevice::mcsNumberOfChannels, nullptr,
     true},
    {"MCSLLD", Int, nullptr, &stDevice::mcsLowerLevel, nullptr, true},
    {"MCSULD", Int, nullptr, &stDevice::mcsUpperLevel, nullptr, true},
    {"MCSDWELL", Single, nullptr, nullptr, &stDevice::mcsDwellTime, true},
    {"HVVALUE", Single, nullptr, nullptr, &stDevice::highVoltage, true},
    {"HVMAX", Single, nullptr, nullptr, &stDevice::highVoltageMax, true},
    {"HVINHIBIT", Int, nullptr, &stDevice::hvInhibit, nullptr, false},
    {"HVINHIBITPOLARITY", Int, nullptr, &stDevice::hvInhibitPolarity, nullptr,
     false},
    {"BLRRATE", Int, nullptr, &stDevice::baselineRestorerRate, nullptr, true},
    {"PURGUARD", Int, nullptr, &stDevice::pileUpGuard, nullptr, true},
    {"TRPGUARD", Int, nullptr, &stDevice::trapezoidGuard, nullptr, true},
    {"LTTRIM", Int, nullptr, &stDevice::liveTimeTrim, nullptr, true},
    {"GPIO1MODE", Int, nullptr, &stDevice::gpio1Mode, nullptr, true},
    {"GPIO1POLARITY", Int, nullptr, &stDevice::gpio1Polarity, nullptr, true},
    {"GPIO2MODE", Int, nullptr, &stDevice::gpio2Mode, nullptr, true},
    {"GPIO2POLARITY", Int, nullptr, &stDevice::gpio2Polarity, nullptr, true},
};

// Custom-setting names become element names; only XML name characters are
// safe there, so a name that is not one is skipped rather than corrupting
// the file.
bool isXmlName(const QByteArray &n) {
  if (n.isEmpty())
    return false;
  for (int i = 0; i < n.size(); ++i) {
    // Plain char may be signed, and then no byte could ever compare as 0x80 or above. Those bytes
    // belong to multi-byte UTF-8 characters, which are accepted without looking at the character
    // they form.
    const unsigned char ch = static_cast<unsigned char>(n[i]);
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                        ch == '_' || ch >= 0x80;
    const bool other = (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
    // Digits, hyphen and dot may not come first: "Gain-2" passes, "2Gain" fails at index 0. A
    // space or colon fails at any position.
    if (!(letter || (i > 0 && other)))
      return false;
  }
  return true;
}

} // namespace

void GxmlIo::readDevice(Ctx &c) {
  XmlNode *s = child(c.root, "DEVICE");
  if (!s)
    return;
  stDevice &dev = c.doc.m_device;
  QString v;
  if (xmlGetAttributeValue(s, "ID", &v))
    dev.deviceId = v.trimmed();
  if (xmlGetSubNodeValue(s, "FILENAME", &v))
    dev.settingsFileName = v.trimmed();
  for (const Field &f : kFields) {
    // A missing element leaves its member as it was, so reading merges into the record rather than
    // resetting it.
    XmlNode *n = child(s, f.name);
    if (n) {
      if (f.kind == Text) {
        dev.*f.text = text(n).trimmed();
      } else if (f.kind == Int) {
        // The result is stored without asking whether the scan succeeded, so x needs a defined
        // starting value.
        int x = 0;
        Scan(raw(n)).i(x);
        dev.*f.integer = x;
      } else {
        // The range test below comes before the cast because converting a double beyond the float
        // range is undefined. 1e39 is skipped and the member keeps its earlier value; NaN is
        // skipped too, since it fails the comparison.
        double x = 0.0;
        Scan(raw(n)).d(x);
        // One a float cannot hold is skipped, as a value out of range is.
        if (std::fabs(x) <= FLT_MAX) dev.*f.single = static_cast<float>(x);
      }
    }
    // Not tied to n: the QA record receives the current serial number even when the file has no SN
    // element. Int and Single rows hold a null text pointer and never match.
    if (f.text == &stDevice::serialNumber)
      c.doc.m_qaqc.deviceSerialNumber = dev.serialNumber;
    // Runs after the row has stored the trimmed text, so "V1.4.12" yields major 1, minor 4 and
    // patch 12.
    if (n && f.text == &stDevice::firmware)
      Scan(dev.firmware.toUtf8().toStdString())
          .lit("V")
          .i(dev.firmwareMajor)
          .lit(".")
          .i(dev.firmwareMinor)
          .lit(".")
          .i(dev.firmwarePatch);
  }
  // Settings are merged into the map: keys absent from the file stay, and of a repeated name the
  // last one wins. The name is taken with its size because rapidxml does not promise a terminating
  // zero.
  if (XmlNode *cs = child(s, "CUSTOMSETTINGS"))
    for (XmlNode *n = cs->first_node(); n; n = n->next_sibling())
      if (n->type() == rapidxml::node_element)
        dev.customSettings[QString::fromUtf8(
            n->name(), static_cast<int>(n->name_size()))] = text(n);
}

void GxmlIo::writeDevice(Ctx &c) {
  const stDevice &dev = c.doc.m_device;
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "DEVICE");
  // Keeps an old ID from surviving when the device identifier is now empty.
  s->remove_all_attributes();
  if (!dev.deviceId.isEmpty())
    xmlAddAttribute(c.xml, s, "ID", dev.deviceId);
  if (!dev.settingsFileName.isEmpty())
    xmlAddSubNode(c.xml, s, "FILENAME", dev.settingsFileName);
  for (const Field &f : kFields) {
    if (!f.writeIt)
      continue;
    if (f.kind == Text)
      xmlAddSubNode(c.xml, s, f.name, dev.*f.text);
    else if (f.kind == Int)
      xmlAddSubNode(c.xml, s, f.name, fD(dev.*f.integer));
    else
      xmlAddSubNode(c.xml, s, f.name, fLf(static_cast<double>(dev.*f.single)));
  }
  if (dev.customSettings.isEmpty())
    return;
  XmlNode *cs = xmlAddSubNode(c.xml, s, "CUSTOMSETTINGS");
  for (auto it = dev.customSettings.constBegin();
       it != dev.customSettings.constEnd(); ++it) {
    const QByteArray name = it.key().toUtf8();
    if (!isXmlName(name))
      continue;
    // rapidxml stores pointers, not copies, and name dies with this loop pass, so its bytes go
    // into the document's own pool. The extra byte carries the terminating zero but is not
    // counted: "Gain" copies 5 bytes with a size of 4.
    XmlNode *n = c.xml->allocate_node(
        rapidxml::node_element,
        c.xml->allocate_string(name.constData(),
                               static_cast<std::size_t>(name.size()) + 1),
        nullptr, static_cast<std::size_t>(name.size()));
    // Needs the same pool copy as the name, for the same reason.
    const QByteArray value = it.value().toUtf8();
    n->value(c.xml->allocate_string(value.constData(),
                                    static_cast<std::size_t>(value.size()) + 1),
             static_cast<std::size_t>(value.size()));
    cs->append_node(n);
  }
}
