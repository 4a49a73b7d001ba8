// Settings files of the active channel: the text (.config) and XML (.xml)
// settings files, the device settings of documents (.gxml), the board's own
// configuration text (.cnfg), and the Save/Load file commands.
//
// A file is read whole and checked before anything of it is applied, so a
// truncated or corrupt file changes nothing.
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QMetaMethod>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AcquisitionControl.h"
#include "ActiveNodes.h"
#include "Board.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "ConfigText.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "PanelRights.h"
#include "FlagGuard.h"
#include "HVChannel.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "SettingsFiles.h"
#include "SettingsPage.h"
#include "SettingsFileParse.h"
#include "Spectra.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "varnmca.h"

namespace VARN {

using panel::writeWhole;

using panel::tr;
using panel::trPanel;

namespace {

// These strings are both the dialog's filters and the format keys that loading and saving compare
// whole. filterFor also relies on each one ending in its extension in brackets.
const char kGxmlFilter[] = "GXML files (*.gxml)";
const char kSpeFilter[] = "SPE files (*.spe)";
const char kConfigFilter[] = "Config files (*.config)";
const char kXmlFilter[] = "XML files (*.xml)";
const char kCnfgFilter[] = "CNFG files (*.cnfg)";

// Upper limits for reading a file into memory: 16 MiB for settings files and 512 MiB for
// documents.
constexpr size_t kSettingsFileMax = 16u << 20;
constexpr size_t kDocumentFileMax = 512u << 20;

// Six significant digits without trailing zeros: 0.5 stays "0.5" and 1000000 becomes "1e+06".
QString shortest(double x) { return QString::number(x, 'g', 6); }

bool isNumber(const QString& text) {
  bool ok = false;
  text.trimmed().toDouble(&ok);
  return ok;
}

// Why a number of a settings file cannot be set on a range (empty when it
// can): not finite, or too close to 0 to be one (a denormal). The range's
// limits are left to the device: they follow other settings of the same
// file (the number of channels, the HV range), which the file sets first.
QString settingsNumberRefusal(double x) {
  if (!std::isfinite(x)) return tr("not a finite number");
  // Zero itself is allowed. DBL_MIN is about 2.2e-308, so 1e-310 is refused.
  if (x != 0 && std::fabs(x) < DBL_MIN) return tr("a denormal number, too close to 0 to set");
  return QString();
}

// The written text of a parameter's current value.
QString fileValue(ModelParameter* p) {
  // getValue can throw, and the savers catch that for each parameter. The tests below follow the
  // same order as those in SetParamFromMap, so a change to how a kind is written needs its match
  // there.
  const ParameterValue& v = p->getValue();
  if (p->getKind() == RANGE) return shortest(v.number);
  if (p->getType() == kTypeHardwareParameter) return QString::fromStdString(v.codename);
  if (p->getValueTypeMask() == 2 || p->getKind() == TEXT)
    return QString::fromStdString(v.toString());
  return shortest(v.number);
}

// Sorting by codename gives saved files a fixed order. The pointers still belong to the node, so
// the list must not outlive it; a null node gives an empty list.
std::vector<ModelParameter*> sortedParameters(ParametrizedBase* node) {
  std::vector<ModelParameter*> out;
  if (!node) return out;
  for (const auto& e : node->parameters()) out.push_back(e.second.get());
  std::sort(out.begin(), out.end(), [](ModelParameter* a, ModelParameter* b) {
    return a->getCodename() < b->getCodename();
  });
  return out;
}

// Reads at most cap bytes into *out. On failure *out is left alone and *error holds the reason.
bool readWhole(const QString& path, size_t cap, QByteArray* out, QString* error) {
  std::string bytes, e;
  if (!velotra::readRegularFile(QFile::encodeName(path).toStdString(), cap, &bytes, &e)) {
    *error = QString::fromStdString(e);
    return false;
  }
  *out = QByteArray::fromStdString(bytes);
  return true;
}

enum class OldNode { Channel, Spectrum, Mcs };
// How the number of an old key becomes the parameter's value; the arithmetic is in
// SetParamFromTovrinReused.
enum class OldRule { Power2, FineGain, Samples, Plain, Polarity, NotApplied };

struct OldKey {
  const char* key;
  const char* codename;
  OldNode node;
  OldRule rule;
};

// Old element names with the parameter and node each one maps to. NotApplied rows are known by
// name, but SetParamFromTovrinReused never sets them; a page may still take such an entry before
// it gets there.
const OldKey kOldKeys[] = {
    {"COARSEGAIN", PARAM_CH_ENERGY_COARSE_GAIN, OldNode::Channel, OldRule::Power2},
    {"FINEGAIN", PARAM_CH_ENERGY_FINE_GAIN, OldNode::Channel, OldRule::FineGain},
    {"RISETIME", PARAM_CH_TRAP_TRISE, OldNode::Channel, OldRule::Samples},
    {"FLATTOP", PARAM_CH_TRAP_TFLAT, OldNode::Channel, OldRule::Samples},
    {"THRESHOLD", PARAM_CH_THRESHOLD, OldNode::Channel, OldRule::Plain},
    {"INPUTPOLARITY", PARAM_CH_POLARITY, OldNode::Channel, OldRule::Polarity},
    {"PURGUARD", PARAM_CH_PEAK_HOLDOFF, OldNode::Channel, OldRule::Samples},
    {"TRPGUARD", PARAM_CH_TRG_HOLDOFF, OldNode::Channel, OldRule::Samples},
    {"DIGITALPZ", PARAM_CH_TRAP_POLEZERO, OldNode::Channel, OldRule::Samples},
    {"NOCHANNELS", PARAM_ENERGY_SPECTRUM_NBINS, OldNode::Spectrum, OldRule::Plain},
    {"PHALLD", PARAM_ENERGY_SPECTRUM_LLD, OldNode::Spectrum, OldRule::Plain},
    {"PHAULD", PARAM_ENERGY_SPECTRUM_ULD, OldNode::Spectrum, OldRule::Plain},
    {"MCAMODE", MODEL_PARAM_CH_MCA_MODE, OldNode::Channel, OldRule::Plain},
    {"MCSNOCHANNELS", PARAM_MCS_CHANNELS, OldNode::Mcs, OldRule::Plain},
    {"MCSDWELL", PARAM_MCS_DWELL_TIME, OldNode::Mcs, OldRule::Plain},
    {"MCSULD", PARAM_CH_SCA_ULD, OldNode::Channel, OldRule::NotApplied},
    {"MCSLLD", PARAM_CH_SCA_LLD, OldNode::Channel, OldRule::NotApplied},
    {"MCSNOSWEEPS", PARAM_MCS_PRESET_PASSES, OldNode::Mcs, OldRule::NotApplied},
};

// The match is exact and case-sensitive. The result points into the static table and is null for
// an unknown name.
const OldKey* oldKey(const QString& key) {
  for (const OldKey& k : kOldKeys)
    if (key == QLatin1String(k.key)) return &k;
  return nullptr;
}

// Text that is no number counts as 0, so a caller for whom that matters has to ask isNumber first.
double numberOf(const QString& text) {
  bool ok = false;
  const double x = text.trimmed().toDouble(&ok);
  return ok ? x : 0.0;
}

// Start and stop times describe a past measurement, not a setting, so loads pass over them. The
// test is for a part of the key, which covers any prefix or suffix.
bool isDateTimeEntry(const QString& key) {
  return key.contains(QLatin1String("SPECTRUM_START_DATETIME")) ||
         key.contains(QLatin1String("SPECTRUM_STOP_DATETIME"));
}

// What the pages add to a saved file, in the order of their tabs.
SettingsSections pageSections(const DeviceControlDockWidget& panel) {
  SettingsSections sections;
  for (const SettingsPage* page : panel.pages()) page->addSettingsSections(sections);
  return sections;
}

}  // namespace

// As a QObject child of the panel, this object is deleted together with it.
SettingsFiles::SettingsFiles(DeviceControlDockWidget& panel)
    : QObject(&panel), panel_(panel), at_(panel.nodes()) {}

// The file dialogs open here, so it is made when it is missing: a dialog
// on a folder that is not there opens in its parent on a file of its name.
QString SettingsFiles::configurationsFolder() {
  const QString folder = QDir::homePath() + QStringLiteral("/Velotra/Configurations");
  // A failure is only logged and the path is returned all the same. mkpath also succeeds when the
  // folder is already there.
  if (!QDir().mkpath(folder))
    logger().warning("The configurations folder %s could not be made.",
                     QFile::encodeName(folder).constData());
  return folder;
}

// ------------------------------------------------------------- reading

bool SettingsFiles::readSettingsEntries(const QString& path, const QString& format, bool applyHv,
                                        std::vector<SettingsEntry>* entries) {
  // Reads and parses the file, then settles with the user which channel it is meant for. *entries
  // is filled only when the result is true.
  const bool gxml = format == QLatin1String(kGxmlFilter);
  const bool xmlFile = format == QLatin1String(kXmlFilter);
  // An unknown format ends here without a message, unlike the refusals below.
  if (!gxml && !xmlFile && format != QLatin1String(kConfigFilter)) return false;
  QByteArray bytes;
  QString error;
  if (!readWhole(path, gxml ? kDocumentFileMax : kSettingsFileMax, &bytes, &error)) {
    refuseSettingsFile(path, error);
    return false;
  }
  const SettingsFileKind kind = gxml      ? SettingsFileKind::Gxml
                                : xmlFile ? SettingsFileKind::Xml
                                          : SettingsFileKind::Text;
  // An old key counts only if the active nodes have a parameter for it, so the same document can
  // yield different entries on different channels.
  const ParsedSettings parsed = parseSettingsFile(bytes, kind, applyHv, [this](const QString& key) {
    return ParameterForOldKey(key) != nullptr;
  });
  if (!parsed.ok()) {
    refuseSettingsFile(
        path, parsed.xmlError
                  ? trPanel("The XML is not complete or not well formed: %1").arg(parsed.error)
                  : parsed.error);
    return false;
  }
  // Without an active channel the file is compared with index 0.
  const int active = at_.channel ? at_.channel->getIndex() : 0;
  for (int index : parsed.channels) {
    // An automatic job gets no question and applies the file to the active channel whatever index
    // it names.
    if (index == active || panel_.acquisition().jobsActive) continue;
    // Cancel is the default button, and any answer but Ok gives up the load without a further
    // message.
    if (prompts().question(
            panel_.parentWidget(), trPanel("Warning"),
            trPanel("Config file relative to ch %1; apply settings to active channel %2?")
                .arg(index)
                .arg(active),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
      return false;
  }
  // For a document the other channel is only mentioned; the load goes on.
  if (gxml && parsed.documentChannel >= 0 && parsed.documentChannel != active &&
      !panel_.acquisition().jobsActive)
    prompts().information(
        panel_.parentWidget(), trPanel("Warning"),
        trPanel("Settings were relative to ch %1, but active channel has index %2.")
            .arg(parsed.documentChannel)
            .arg(active));
  *entries = parsed.entries;
  return true;
}

// A number field that holds no number, or a number out of the parameter's
// range, refuses the whole file: applying part of it as zeros, or clamped
// to a limit, would leave the device in a state nobody saved.
bool SettingsFiles::checkEntryNumbers(const QString& path,
                                      const std::vector<SettingsEntry>& entries, bool applyHv) {
  using E = SettingsEntry;
  // The order is that of SettingsEntry::target for Node entries: 0 channel, 1 spectrum, 2 ROI, 3
  // MCS.
  ParametrizedBase* nodes[4] = {at_.channel, at_.spectrum, at_.roi, at_.mcs};
  QStringList bad, outside;
  // The result says whether the parameter exists on a or b, not whether its value is good; the
  // lookups for Map entries use it to stop at the first node that has the key. Bad values are
  // gathered in the two lists instead.
  auto check = [&](const QString& key, const QString& value, ParametrizedBase* a,
                   ParametrizedBase* b) {
    const std::string code = key.toStdString();
    ModelParameter* p = a ? a->getParameter(code) : nullptr;
    if (!p && b) p = b->getParameter(code);
    // A parameter that is read-only or not of the RANGE kind is found but not checked, since no
    // number needs to be set on it as a range.
    if (!p || !p->isWriteable() || p->getKind() != RANGE) return p != nullptr;
    if (!isNumber(value)) {
      bad << key;
      return true;
    }
    // Infinities, nan and denormals end up here. Whether a number fits the parameter's limits
    // shows only when the device is asked to take it.
    const QString why = settingsNumberRefusal(value.trimmed().toDouble());
    if (!why.isEmpty()) outside << trPanel("%1 is %2, %3").arg(key, value.trimmed(), why);
    return true;
  };
  for (const E& e : entries) {
    if (e.key.contains(QLatin1String("SPECTRUM_START_DATETIME")) ||
        e.key.contains(QLatin1String("SPECTRUM_STOP_DATETIME")))
      continue;
    if (e.kind == E::Node) {
      check(e.key, e.value, nodes[e.target], nullptr);
    } else if (e.kind == E::Hv) {
      // An HV entry may belong to the HV channel or to its range node, so both are searched, the
      // channel first.
      check(e.key, e.value, at_.hvNode(e.target), at_.hvRangeNode(e.target));
    } else if (e.kind == E::Map && !e.key.startsWith(QLatin1String("USER"))) {
      // The text up to the first blank is the number; a unit may follow it, as in "500 ns".
      // ApplySettingsEntry cuts the value in the same way.
      const QString v = e.value.section(QLatin1Char(' '), 0, 0);
      bool routed = false;
      for (int hv = 0; hv < 2 && !routed; ++hv) {
        const QString ch = QStringLiteral("HVCH%1").arg(hv),
                      rng = QStringLiteral("HVRANGE%1").arg(hv);
        // Document keys carry the HV channel's number while the nodes' codenames do not: A_HVCH1_B
        // is looked up as A_HVCH_B on HV channel 1. The underscores around it keep HVCH1 from
        // matching inside a longer name.
        if (e.key.contains(QLatin1Char('_') + ch + QLatin1Char('_'))) {
          // Set even when HV is not applied, so that an HV key never falls through to the board or
          // channel lookup below.
          routed = true;
          if (applyHv)
            check(QString(e.key).replace(ch, QStringLiteral("HVCH")), v, at_.hvNode(hv), nullptr);
        } else if (e.key.contains(QLatin1Char('_') + rng + QLatin1Char('_'))) {
          routed = true;
          if (applyHv)
            check(QString(e.key).replace(rng, QStringLiteral("HVRANGE")), v, at_.hvRangeNode(hv),
                  nullptr);
        }
      }
      // The nodes are tried in the order ApplySettingsEntry uses: board, channel, spectrum, ROI,
      // MCS. If the two orders differed, the parameter checked might not be the one set.
      if (!routed && !check(e.key, v, at_.board, at_.channel) &&
          !check(e.key, v, at_.spectrum, at_.roi))
        check(e.key, v, at_.mcs, nullptr);
    }
  }
  if (bad.isEmpty() && outside.isEmpty()) return true;
  // A key can turn up more than once, so repeats go before the message takes its first five.
  // Values that are no numbers are told first, and the others only when there are none of those.
  bad.removeDuplicates();
  outside.removeDuplicates();
  refuseSettingsFile(path, !bad.isEmpty()
                               ? trPanel("The file holds values that are not numbers (%1).")
                                     .arg(bad.mid(0, 5).join(QStringLiteral(", ")))
                               : trPanel("The file holds values out of their range (%1).")
                                     .arg(outside.mid(0, 5).join(QStringLiteral("; "))));
  return false;
}

void SettingsFiles::applySettingsEntries(const std::vector<SettingsEntry>& entries,
                                         SettingsLoad& load) {
  using E = SettingsEntry;
  // Same order as in checkEntryNumbers, indexed by SettingsEntry::target.
  ParametrizedBase* nodes[4] = {at_.channel, at_.spectrum, at_.roi, at_.mcs};
  for (const E& e : entries) {
    // Map entries skip the loop below because ApplySettingsEntry asks the pages itself, after
    // taking the unit off the value.
    if (e.kind == E::Map) {
      ApplySettingsEntry(e.key, e.value, load);
      continue;
    }
    bool taken = false;
    // The first page that takes an entry ends the search, so the order of the pages decides when
    // two could handle the same key.
    for (SettingsPage* page : panel_.pages())
      if (!taken) taken = page->applySettingsEntry(e, load);
    if (taken) continue;
    // Only Old and Node entries have a fallback. An HV or custom entry that no page took is
    // dropped here.
    if (e.kind == E::Old)
      SetParamFromTovrinReused(e.key, e.value);
    else if (e.kind == E::Node)
      SetParamFromMap(e.key, e.value, nodes[e.target], nullptr);
  }
}

// Every check of a file comes before the first of its entries reaches the
// device: a file refused here has changed nothing.
bool SettingsFiles::readSettingsFile(const QString& path, const QString& format,
                                     std::vector<SettingsEntry>* entries) {
  // Read whole, HV sections included: whether they are applied is asked
  // only once the file is known to be good.
  return readSettingsEntries(path, format, true, entries) &&
         checkEntryNumbers(path, *entries, true);
}

// Applies entries that have already been checked and returns what the device refused, one text for
// each refusal. The values that were accepted stay set; nothing is rolled back.
QStringList SettingsFiles::applySettingsFile(const std::vector<SettingsEntry>& entries,
                                             bool applyHv) {
  QStringList refused;
  // noteLoadRefusal gathers only while gatherRefusals_ is set; the guard ties that to this call,
  // so an exception cannot leave it on.
  FlagGuard gather(gatherRefusals_);
  loadRefusals_.clear();
  SettingsLoad load;
  // The entries include the HV sections whatever the answer was; this flag is what tells the pages
  // whether to apply them.
  load.applyHv = applyHv;
  loadSkipped_.clear();
  applySettingsEntries(entries, load);
  // Runs before the list is taken, so a refusal noted while the pages finish their work is still
  // part of the result.
  endOfLoad(load);
  refused.swap(loadRefusals_);
  return refused;
}

// The automatic job runs load through here; nobody is there to read a box,
// so what the device refused is in the log alone.
bool SettingsFiles::LoadParametersFromFile(const QString& path, const QString& format,
                                           bool applyHv) {
  std::vector<SettingsEntry> entries;
  // The result is false only when the file itself was refused or given up; single settings the
  // device refused still count as a load.
  if (!readSettingsFile(path, format, &entries)) return false;
  const QStringList refused = applySettingsFile(entries, applyHv);
  for (const QString& r : refused)
    logger().warning("LoadParametersFromFile: %s not loaded: %s", path.toUtf8().constData(),
                     r.toUtf8().constData());
  return true;
}

void SettingsFiles::refuseSettingsFile(const QString& path, const QString& why) {
  logger().error("LoadSettings: %s refused: %s", path.toUtf8().constData(),
                 why.toUtf8().constData());
  // The file readers' reasons name the file themselves.
  const QString native = QDir::toNativeSeparators(path);
  // The path is put in front only when the reason does not already hold it, so it does not appear
  // twice in the box.
  const QString named = why.contains(native) ? why : native + QStringLiteral(": ") + why;
  prompts().critical(panel_.parentWidget(), trPanel("Load settings"),
                     trPanel("Error loading settings from selected file.\n") + named +
                         QLatin1Char('\n') + trPanel("Nothing was loaded."));
}

// Each refusal of the device during a file load is gathered for the one
// summary at its end; other loads tell each one as it comes.
bool SettingsFiles::noteLoadRefusal(const QString& what) {
  // False tells the caller to show its own box; true means the text is kept for the summary.
  if (!gatherRefusals_) return false;
  loadRefusals_ << what;
  return true;
}

// Stops at the first CUSTOMSETTINGS element, so true says nothing about the rest of the document;
// parseSettingsFile reads it to the end and reports broken XML.
bool SettingsFiles::CheckGxmlFile(const QString& path) {
  QByteArray bytes;
  QString error;
  if (!readWhole(path, kDocumentFileMax, &bytes, &error)) return false;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement &&
        xml.name() == QLatin1String("CUSTOMSETTINGS"))
      return true;
  return false;
}

// The first ACQUIRE element decides: a number other than 0 gives true, while 0 or text that is no
// whole number gives false. A file that cannot be read counts as having no presets.
bool SettingsFiles::ProcFileHasAcqPresets(const QString& filename) {
  QByteArray bytes;
  QString error;
  if (!readWhole(filename, kDocumentFileMax, &bytes, &error)) return false;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("ACQUIRE"))
      return xml.readElementText().trimmed().toInt() != 0;
  return false;
}

// ------------------------------------------------------------- writing

bool SettingsFiles::saveTextSettingsFile(const QString& filename) {
  // The whole text is built in memory and goes to disk in one step at the end, so a failed save
  // does not leave a partly written file.
  QByteArray out;
  // lfForRange ends the lines of RANGE parameters with LF instead of CR LF, which is asked for in
  // the SPE and MCS sections. The parser takes both endings alike.
  auto entries = [&](ParametrizedBase* node, bool lfForRange) {
    for (ModelParameter* p : sortedParameters(node)) {
      QString v;
      try {
        v = fileValue(p);
      } catch (const VARNMCAException& e) {
        // A parameter that cannot be read is logged and left out, and the save goes on with the
        // next one.
        logger().error("SaveSettingsFile: %s [ERR %d]", e.message().c_str(), e.code());
        continue;
      }
      out += QByteArray::fromStdString(p->getCodename()) + '\t' + v.toUtf8() +
             (lfForRange && p->getKind() == RANGE ? "\n" : "\r\n");
    }
  };
  auto header = [&](const char* h, ParametrizedBase* node) {
    // A section without a node is still written, with index 0 and no lines below it.
    out += h + QByteArray::number(node ? node->getIndex() : 0) + "\r\n";
  };
  // This has to be the first line, because the parser takes the channel index from there and
  // refuses a file without it.
  header("CH: ", at_.channel);
  entries(at_.channel, false);
  header("SPE: ", at_.spectrum);
  entries(at_.spectrum, true);
  header("ROI: ", at_.roi);
  entries(at_.roi, false);
  // The parser knows sections by their first letter, so the leading X is what marks the MCS
  // section; changing it would make saved files unreadable.
  header("XMCSSPE: ", at_.mcs);
  entries(at_.mcs, true);
  const SettingsSections sections = pageSections(panel_);
  // Written even when no custom parameters exist, so loading the file still produces the reset
  // entry.
  out += "CUSTOMPARAMS:\r\n";
  for (const auto& c : sections.custom) out += c.first.toUtf8() + '\t' + c.second.toUtf8() + "\r\n";
  // HV goes last because the parser stops at the first H line when HV is not wanted. Both nodes of
  // a pair share one header, which matches the two-node lookup in checkEntryNumbers.
  for (const auto& hv : sections.hv) {
    header("HVCH: ", hv.first);
    entries(hv.first, false);
    entries(hv.second, false);
  }
  QString error;
  if (writeWhole(filename, out, &error)) return true;
  prompts().critical(panel_.parentWidget(), trPanel("Save Settings"),
                     trPanel("Settings could not be saved: %1").arg(error));
  return false;
}

// Same content as the text file in XML form. A parameter that cannot be read is left out here too,
// but each one is told in a box instead of only in the log.
bool SettingsFiles::SaveXMLSettingsFile(const QString& filename) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("DEVICE"));
  auto params = [&](ParametrizedBase* node) {
    for (ModelParameter* p : sortedParameters(node)) {
      QString v;
      try {
        v = fileValue(p);
      } catch (const VARNMCAException& e) {
        prompts().critical(panel_.parentWidget(), trPanel("Config."),
                           trPanel("An error occurred copying configuration: %1 [ERR %2]")
                               .arg(QString::fromStdString(e.message()))
                               .arg(e.code()));
        continue;
      }
      xml.writeTextElement(QString::fromStdString(p->getCodename()), v);
    }
  };
  auto section = [&](const char* name, ParametrizedBase* node, ParametrizedBase* range) {
    xml.writeStartElement(QLatin1String(name));
    // INDEX comes first because the parser needs it before it can assign an HVCH section's
    // parameters to a channel.
    xml.writeTextElement(QStringLiteral("INDEX"), QString::number(node ? node->getIndex() : 0));
    params(node);
    // The range node's parameters join the same element as the channel's, so one HVCH section
    // holds both.
    if (range) params(range);
    xml.writeEndElement();
  };
  section("CH", at_.channel, nullptr);
  section("SPE", at_.spectrum, nullptr);
  section("ROI", at_.roi, nullptr);
  const SettingsSections sections = pageSections(panel_);
  for (const auto& hv : sections.hv) section("HVCH", hv.first, hv.second);
  section("MCSSPE", at_.mcs, nullptr);
  // Must stay the last section, since the parser reads only custom parameters once it has seen
  // this one. Unlike in the text file it is left out when empty, so such a file brings no reset
  // entry.
  if (!sections.custom.empty()) {
    xml.writeStartElement(QStringLiteral("CUSTOMPARAMS"));
    // The first text of each pair becomes an element name, so it must be fit for XML, and the
    // parser takes it back only if it starts with USER.
    for (const auto& c : sections.custom) xml.writeTextElement(c.first, c.second);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  QString error;
  if (writeWhole(filename, out, &error)) return true;
  prompts().critical(panel_.parentWidget(), trPanel("Save Settings"),
                     trPanel("Settings could not be saved: %1").arg(error));
  return false;
}

bool SettingsFiles::saveConfigText(const QString& filename) {
  std::string text;
  try {
    // A missing board is thrown as an error of its own, so it ends in the same log line and box as
    // a failed read.
    if (!at_.board) throw VARNMCAException("No device.", std::string(), -5);
    text = at_.board->readConfigFile();
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred getting current settings: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(), trPanel("Config"),
                       trPanel("An error occurred reading current settings: %1 [ERR %2].")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
    return false;
  }
  QString error;
  if (writeWhole(filename, QByteArray::fromStdString(text), &error)) return true;
  prompts().critical(panel_.parentWidget(), trPanel("Config"),
                     trPanel("The configuration text could not be saved: %1").arg(error));
  return false;
}

// Each format's writer reports its own failure, and the shared box at the end reports success.
bool SettingsFiles::saveSettingsTo(const QString& path, const QString& filter) {
  bool ok = false;
  if (filter == QLatin1String(kGxmlFilter)) {
    // A .gxml file is written from the bound document, so without one there is nothing to save.
    if (!panel_.binding().document()) {
      prompts().critical(panel_.parentWidget(), trPanel("Save Settings"),
                         trPanel("Error saving to gxml file"));
      return false;
    }
    // Any result other than 0 is a failure; the number goes to the log and the box keeps to plain
    // words.
    const int rc = gxWriteGXMLVelotra(panel_.binding().document(), path);
    if (rc != 0) {
      logger().warning("SaveSettingsFile: gxWriteGXMLVelotra error %d", rc);
      prompts().critical(panel_.parentWidget(), trPanel("Save Settings"),
                         trPanel("Document data could not be saved into file..."));
      return false;
    }
    ok = true;
  } else if (filter == QLatin1String(kXmlFilter)) {
    ok = SaveXMLSettingsFile(path);
  } else if (filter == QLatin1String(kConfigFilter)) {
    ok = saveTextSettingsFile(path);
  } else if (filter == QLatin1String(kCnfgFilter)) {
    // Returns at once, so the success box below is not shown for the configuration text.
    return saveConfigText(path);
  } else if (filter == QLatin1String(kSpeFilter)) {
    ok = panel_.acquisition().saveSpe(path);
  }
  if (ok)
    prompts().information(panel_.parentWidget(), trPanel("Save Settings"),
                          trPanel("Settings successfully saved to file."));
  return ok;
}

namespace {

// A file dialog that gave no filter (never a real one) leaves the choice to
// the name's extension among those offered.
QString filterFor(const QString& selected, const QString& path, const QStringList& offered) {
  // For "run.xml" the search text is "(*.xml)", which is how the XML filter ends. The comparison
  // is case-sensitive, and an extension not on offer gives an empty string, which equals none of
  // the formats.
  if (!selected.isEmpty()) return selected;
  const QString ext = QStringLiteral("(*.") + QFileInfo(path).suffix() + QLatin1Char(')');
  for (const QString& f : offered)
    if (f.endsWith(ext)) return f;
  return QString();
}

}  // namespace

void SettingsFiles::SaveSettingsFile() {
  QStringList filters = {kGxmlFilter, kSpeFilter, kConfigFilter, kXmlFilter};
  // Saving offers the configuration text for format 1 alone, while LoadSettings offers it for
  // every format but 0.
  if (getConfigFileFormat(at_.board) == 1) filters << kCnfgFilter;
  QString selected;
  const QString name =
      prompts().saveFileName(panel_.parentWidget(), trPanel("Save config file"),
                             configurationsFolder(), filters.join(QStringLiteral(";;")), &selected);
  // An empty name means the dialog was cancelled.
  if (name.isEmpty()) return;
  saveSettingsTo(name, filterFor(selected, name, filters));
}

// ------------------------------------------------------------- loading

void SettingsFiles::LoadSettings() {
  // A running acquisition stops the load before any dialog opens. If the state cannot be read, the
  // error is logged and the load goes on.
  try {
    if (at_.board)
      if (ModelParameter* run = at_.board->getParameter(PARAM_ACQRUNNING))
        if (run->getValue().number != 0) {
          prompts().critical(
              panel_.parentWidget(), trPanel("Load settings"),
              trPanel("Device is acquiring. Stop data acquisition before loading new settings.\n"));
          return;
        }
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettings: %s [ERR %d]", e.message().c_str(), e.code());
  }
  QStringList filters = {kGxmlFilter, kConfigFilter, kXmlFilter};
  const int format = getConfigFileFormat(at_.board);
  if (format != 0) filters << kCnfgFilter;
  bool pickFile = true;
  // With format 0 the user first chooses between a file of their own and a preset from the
  // configurations folder; with other formats the file dialog opens directly.
  if (format == 0) {
    bool ok = false;
    const QString choice = prompts().item(
        panel_.parentWidget(), trPanel("Load settings"), QString(),
        {trPanel("Load custom configuration file"), trPanel("Load preset configuration file")}, 0,
        false, &ok);
    if (!ok) return;
    // The choice comes back as the translated text, so it must be compared with the same trPanel
    // string that was offered above.
    if (choice == trPanel("Load preset configuration file")) {
      pickFile = false;
      logger().info("Loading device configuration.");
      // The list holds bare file names, so the folder is put in front again before loading.
      const QStringList presets =
          QDir(configurationsFolder())
              .entryList({QStringLiteral("*.config")}, QDir::Files, QDir::Unsorted);
      const QString preset =
          prompts().item(panel_.parentWidget(), trPanel("Select preset config file"), QString(),
                         presets, 0, false, &ok);
      if (ok && !preset.isEmpty())
        LoadSettingsCustomFile(configurationsFolder() + QLatin1Char('/') + preset, kConfigFilter);
    }
  }
  if (pickFile) {
    logger().info("Loading device configuration.");
    QString selected;
    const QString name = prompts().openFileName(panel_.parentWidget(), trPanel("Load config file"),
                                                configurationsFolder(),
                                                filters.join(QStringLiteral(";;")), &selected);
    // After a cancelled dialog the name is empty and the call returns at once.
    LoadSettingsCustomFile(name, filterFor(selected, name, filters));
  }
  // Reached after a refused load or a cancelled file dialog as well, so the document is brought up
  // to date with the device whatever came of the load. An error here is only logged.
  try {
    panel_.binding().UpdateTovrinReusedParams();
    panel_.binding().FillTovrinParamsMap();
    panel_.binding().pushRecord("LoadSettings");
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettings: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Runs in a fixed order: check the file completely, pause the acquisition, apply, refresh the
// panel, start the acquisition again. The early returns all stand before the pause, so none of
// them can leave the board stopped.
void SettingsFiles::LoadSettingsCustomFile(const QString& path, const QString& selectedFormat) {
  if (path.isEmpty()) return;
  const bool gxml = selectedFormat == QLatin1String(kGxmlFilter);
  const bool cnfg = selectedFormat == QLatin1String(kCnfgFilter);
  // isFile is false for a folder as well as for a missing path.
  if (!QFileInfo(path).isFile()) {
    refuseSettingsFile(path, trPanel("There is no such file."));
    return;
  }
  if (gxml && !CheckGxmlFile(path)) {
    refuseSettingsFile(path, trPanel("The document holds no device settings."));
    return;
  }
  // The configuration text goes up whole or not at all: cut at the
  // device's length it would end in the middle of a line.
  QByteArray configText;
  std::vector<SettingsEntry> entries;
  if (cnfg) {
    QString error;
    const qint64 size = QFileInfo(path).size();
    // The size is compared before reading so that the message can give both numbers.
    if (size > CONFIG_FILE_MAXLEN) {
      prompts().critical(panel_.parentWidget(), trPanel("Config"),
                         trPanel("The configuration text of %1 has %2 bytes, more than the %3 the "
                                 "device takes; nothing was uploaded.")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(size)
                             .arg(CONFIG_FILE_MAXLEN));
      return;
    }
    if (!readWhole(path, size_t(CONFIG_FILE_MAXLEN), &configText, &error)) {
      prompts().critical(panel_.parentWidget(), trPanel("Config"), error);
      return;
    }
    // Every value as the configuration editor would take it.
    const QString refusal =
        checkConfigText(QString::fromUtf8(configText), at_.board, LISTS_DATA_MAXLEN);
    if (!refusal.isEmpty()) {
      prompts().critical(panel_.parentWidget(), trPanel("Config"),
                         trPanel("The configuration text of %1 was not uploaded: %2")
                             .arg(QDir::toNativeSeparators(path), refusal));
      return;
    }
    // Any page can call off the upload, and this is asked while the device is still unchanged.
    for (SettingsPage* page : panel_.pages())
      if (!page->mayReplaceConfigText()) return;
  } else if (!readSettingsFile(path, selectedFormat, &entries)) {
    return;
  }
  FlagGuard gui(panel_.updatingGUI);
  // Shared by both HandleBoardAcqRun calls, so it is declared outside the try block: the second
  // call needs it even when the load in between has thrown.
  std::vector<uint8_t> paused;
  bool hvNote = false;
  try {
    HandleBoardAcqRun(at_.board, paused, 1);
    // The waveform setting is read before anything is applied, because the load may overwrite it;
    // it is put back further down.
    ModelParameter* waves = at_.board ? at_.board->getParameter(PARAM_WAVEFORMS) : nullptr;
    const double waveforms = waves ? waves->getValue().number : 0;
    bool loaded = false;
    QStringList refused;
    if (cnfg) {
      // A failed upload is told here and leaves loaded false: the refresh and the success box are
      // skipped, but the acquisition is still started again at the end.
      try {
        if (!at_.board) throw VARNMCAException("No device.", std::string(), -5);
        at_.board->writeConfigFile(configText.toStdString());
        loaded = true;
      } catch (const VARNMCAException& e) {
        logger().error("An error occurred uploading new settings: %s [ERR %d]", e.message().c_str(),
                       e.code());
        prompts().critical(
            panel_.parentWidget(), trPanel("Config"),
            QStringLiteral("%1 [ERR %2].").arg(QString::fromStdString(e.message())).arg(e.code()));
      }
    } else {
      // Bit 0 of the status number counts as on, and one HV channel with it set is enough. The
      // value is a double, so it is converted to an integer before the bit test.
      bool hvOn = false;
      for (int hv = 0; hv < 2; ++hv)
        if (ParametrizedBase* h = at_.hvNode(hv))
          if (ModelParameter* st = h->getParameter(PARAM_HVCH_STATUS))
            hvOn = hvOn || (int64_t(st->getValue().number) & 1);
      // Without the HV rights a load leaves HV alone, as when it is on.
      const bool hvRight = userSession().hasRight(UserAction::DetectorHv) ||
                           userSession().hasRight(static_cast<UserAction>(47));
      // HV stays out unless every condition is met and the user answers Yes. During a job no
      // question is asked, and the job alone does not set the note for the final box.
      bool applyHv = false;
      if (hvOn || !hvRight || panel_.acquisition().jobsActive) {
        hvNote = hvOn || !hvRight;
      } else {
        applyHv = prompts().question(panel_.parentWidget(), trPanel("Set params"),
                                     trPanel("Do you want to load saved HV parameters?\n"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
      }
      refused = applySettingsFile(entries, applyHv);
      // Set even when single entries were refused: the device has changed, so the panel must be
      // refreshed all the same.
      loaded = true;
    }
    if (loaded) {
      // The active nodes are brought up to date before the GUI is drawn from them, and the pages
      // hear of the new settings last.
      panel_.updateActiveParametrized();
      panel_.updateGUI();
      for (SettingsPage* page : panel_.pages())
        page->settingsReplaced(SettingsReplaced::FileLoaded);
      // If waveforms were on before the load they are switched on again, whatever the file said;
      // if they were off, the loaded value stands. A failure here is told but does not undo the
      // load.
      if (waveforms != 0 && waves) {
        try {
          waves->setValue("TRUE");
        } catch (const VARNMCAException& e) {
          logger().error(
              "LoadSettingsCustomFile: An error occurred enabling waveforms:  %s [ERR %d]",
              e.message().c_str(), e.code());
          prompts().critical(
              panel_.parentWidget(), trPanel("LoadConfig"),
              trPanel("An error occurred enabling waveforms (see log for details.)"));
        }
      }
      const QString note =
          hvNote ? trPanel("\n(Note: HV is on, HV settings not releoaded.)") : QString();
      if (refused.isEmpty())
        prompts().information(panel_.parentWidget(), trPanel("Load Settings"),
                              trPanel("Settings successfully loaded.") + note);
      else
        prompts().warning(panel_.parentWidget(), trPanel("Load Settings"),
                          refusedSummary(path, refused) + note);
    }
  } catch (const VARNMCAException& e) {
    // Catches what the inner blocks let through, such as a failed pause. Entries applied before
    // the error stay in the device.
    logger().error("LoadSettingsCustomFile: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), trPanel("Load settings"),
                       trPanel("An error occurred loading settings: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  // Has its own try block so that the restart is attempted after a failed load too, and its
  // failure is told apart from the load's.
  try {
    HandleBoardAcqRun(at_.board, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettingsCustomFile: restart failed: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(), trPanel("Load settings"),
                       trPanel("The acquisition could not be started again: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// What a load left undone, for the box at its end: at most ten entries by
// name with the device's reason, and how many more there were.
QString SettingsFiles::refusedSummary(const QString& path, const QStringList& refused) {
  // trPanel fills %n with the number of refusals and picks the plural form; arg then puts the path
  // in for %1.
  QString text = trPanel("Not every setting of %1 was loaded: the device refused %n of them.",
                         nullptr, refused.size())
                     .arg(QDir::toNativeSeparators(path));
  // With 12 refusals, ten are listed and the last line says that 2 more are in the log.
  const int shown = std::min(10, int(refused.size()));
  for (int i = 0; i < shown; ++i) text += QStringLiteral("\n- ") + refused[i];
  if (refused.size() > shown)
    text += trPanel("\n(and %1 more, see the device log)").arg(refused.size() - shown);
  return text;
}

// ------------------------------------------------------------- entries

ModelParameter* SettingsFiles::ParameterForOldKey(const QString& key) const {
  // Gives null for an unknown key, for a node that is not there and for a node without that
  // parameter. The reading of a document uses this as its test for old keys.
  const OldKey* k = oldKey(key);
  if (!k) return nullptr;
  ParametrizedBase* node = k->node == OldNode::Channel ? static_cast<ParametrizedBase*>(at_.channel)
                           : k->node == OldNode::Spectrum
                               ? static_cast<ParametrizedBase*>(at_.spectrum)
                               : static_cast<ParametrizedBase*>(at_.mcs);
  return node ? node->getParameter(k->codename) : nullptr;
}

void SettingsFiles::SetParamFromTovrinReused(const QString& key, const QString& value) {
  ModelParameter* p = ParameterForOldKey(key);
  if (!p) return;
  const OldKey* k = oldKey(key);
  // NotApplied keys skip the rights check, so they are not reported to the user as settings their
  // rights left unchanged.
  if (k->rule != OldRule::NotApplied && !mayLoadParameter(p, QLatin1String(k->codename))) return;
  const double v = numberOf(value);
  const double period = at_.board ? at_.board->info().samplePeriod : 0.0;
  double x = v;
  switch (k->rule) {
    case OldRule::NotApplied: return;
    // The old value is an exponent: 3 becomes a gain of 8.
    case OldRule::Power2: x = std::pow(2.0, v); break;
    // Maps the old scale of 0 to 4095 onto a gain of 1.0 to 2.0.
    case OldRule::FineGain: x = v / 4095.0 + 1.0; break;
    // Turns a count of samples into a time: with a sample period of 1e-8, a count of 100 gives 100
    // * 10 / 1000 = 1.0.
    case OldRule::Samples: x = v * (period * 1e9) / 1000.0; break;
    case OldRule::Polarity: {
      bool ok = false;
      const int i = value.trimmed().toInt(&ok);
      // The sense is reversed: 0 becomes 1.0 and any other whole number 0.0. Text that is no whole
      // number is treated as 0.
      x = (ok ? i : 0) == 0 ? 1.0 : 0.0;
      break;
    }
    case OldRule::Plain: break;
  }
  try {
    p->setValue(x);
  } catch (const VARNMCAException& e) {
    logger().error("SetParamFromTovrinReused: An error occurred setting parameter: %s %s [ERR %d]",
                   k->codename, e.message().c_str(), e.code());
    // During a file load the refusal goes to the summary, under both the old key and the codename;
    // otherwise it gets a box at once.
    if (!noteLoadRefusal(
            QStringLiteral("%1 (%2): %3 [ERR %4]")
                .arg(key, QLatin1String(k->codename), QString::fromStdString(e.message()))
                .arg(e.code())))
      prompts().critical(panel_.parentWidget(), trPanel("set param"),
                         trPanel("An error occurred setting parameter (see log for details.)"));
  }
}

// A load changes only what the user could change through the panel; what
// it leaves is logged and told once, at the end of the load.
bool SettingsFiles::mayLoadParameter(const ModelParameter* p, const QString& codename) {
  if (panel_.rights().mayCopyParameter(p)) return true;
  logger().warning("LoadSettings: %s not loaded: the user may not change it.",
                   codename.toUtf8().constData());
  noteSkipped(codename);
  return false;
}

bool SettingsFiles::noteSkipped(const QString& what) {
  // A codename is kept once however often it is skipped, so the closing box does not repeat it.
  // The result is true only the first time.
  if (loadSkipped_.contains(what)) return false;
  loadSkipped_ << what;
  return true;
}

// The result says whether the key is dealt with, not whether a value was set: date entries,
// read-only parameters, missing rights and refusals by the device all give true. False means
// neither node has the parameter, so the caller may try the next pair.
bool SettingsFiles::SetParamFromMap(const QString& codename, const QString& value,
                                    ParametrizedBase* node, ParametrizedBase* node1) {
  if (isDateTimeEntry(codename)) return true;
  const std::string code = codename.toStdString();
  ModelParameter* p = node ? node->getParameter(code) : nullptr;
  if (!p && node1) p = node1->getParameter(code);
  if (!p) return false;
  if (!p->isWriteable()) return true;
  if (!mayLoadParameter(p, codename)) return true;
  const double number = numberOf(value);
  try {
    // The order of the tests matters: a RANGE parameter is set as a number whatever its type, and
    // the list file name must be caught before the general text case would take its full path.
    if (p->getKind() == RANGE) {
      p->setValue(number);
    } else if (p->getType() == kTypeHardwareParameter) {
      p->setValue(value.toStdString());
    } else if (code == MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL && p->getOwner() == at_.channel) {
      // Only the folder of a list file comes from a settings file, and only
      // when it exists here.
      const int slash = value.lastIndexOf(QLatin1Char('/'));
      const QString folder = slash < 0 ? QString() : value.left(slash + 1);
      // A missing folder leaves the parameter as it is and still counts as dealt with, so the load
      // goes on.
      if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        logger().warning("Lists save path not reloaded from file, the path does not exist.");
        return true;
      }
      const QString current = QString::fromStdString(p->currentValue().toString());
      p->setValue((folder + current.section(QLatin1Char('/'), -1)).toStdString());
    } else if (p->getValueTypeMask() == 2 || p->getKind() == TEXT) {
      p->setValue(value.toStdString());
    } else {
      p->setValue(number);
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting parameter: %s [ERR %d]", e.message().c_str(),
                   e.code());
    // Outside a file load nothing gathers refusals, so the box is shown at once.
    if (!noteLoadRefusal(QStringLiteral("%1: %2 [ERR %3]")
                             .arg(codename, QString::fromStdString(e.message()))
                             .arg(e.code())))
      prompts().critical(panel_.parentWidget(), trPanel("Config."),
                         trPanel("An error occurred loading configuration from file: %1 [ERR %2]")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  return true;
}

// Handles one Map entry of a document: takes the unit off, offers the entry to the pages, then
// tries the nodes.
void SettingsFiles::ApplySettingsEntry(const QString& key, const QString& value,
                                       SettingsLoad& load) {
  if (isDateTimeEntry(key)) return;
  // The values of custom register parameters hold blanks of their own;
  // every other value may be followed by its unit.
  QString v = value;
  // "500 ns" is cut to "500" and, as the unit is ns, divided by 1000 to "0.5". With any other unit
  // the number is used as it stands.
  const int blank = v.indexOf(QLatin1Char(' '));
  if (blank >= 0 && !key.startsWith(QLatin1String("USER"))) {
    const QString unit = v.section(QLatin1Char(' '), 1, 1);
    v = v.left(blank);
    if (unit == QLatin1String("ns")) v = shortest(numberOf(v) / 1000.0);
  }
  const SettingsEntry entry{SettingsEntry::Map, 0, key, v};
  for (SettingsPage* page : panel_.pages())
    if (page->applySettingsEntry(entry, load)) return;
  // Board and channel come first, then spectrum and ROI, and MCS last. The search ends at the
  // first pair that has the parameter, even if its value could not be set.
  if (!SetParamFromMap(key, v, at_.board, at_.channel) &&
      !SetParamFromMap(key, v, at_.spectrum, at_.roi))
    SetParamFromMap(key, v, at_.mcs, nullptr);
}

void SettingsFiles::endOfLoad(SettingsLoad& load) {
  // The pages finish first, because they are handed load and may still change it; its warnings are
  // shown only afterwards.
  for (SettingsPage* page : panel_.pages()) page->settingsLoadEnded(load);
  if (!loadSkipped_.isEmpty()) {
    // In a job run nobody is there to read it; the log has every entry.
    if (!panel_.acquisition().jobsActive)
      prompts().information(panel_.parentWidget(), trPanel("Load settings"),
                            trPanel("Your rights do not allow changing these settings; they "
                                    "were left as they are: %1.")
                                .arg(loadSkipped_.join(QStringLiteral(", "))));
    // Emptied after the box so that the next load does not report these names again.
    loadSkipped_.clear();
  }
  for (const auto& warning : load.warnings)
    prompts().warning(panel_.parentWidget(), warning.first, warning.second);
}

}  // namespace VARN
