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

#include "AdvancedPage.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "ConfigText.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "HVChannel.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "SettingsFileParse.h"
#include "Spectra.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "varnmca.h"

namespace VARN {

using panel::tr;

namespace {

// These strings serve both as the entries of the file dialogs and as the format tag that the load
// and save code compares by exact equality. filterFor also matches their ending, such as
// "(*.xml)", so a filter with two patterns or other text in its brackets would no longer be found
// by extension.
const char kGxmlFilter[] = "GXML files (*.gxml)";
const char kSpeFilter[] = "SPE files (*.spe)";
const char kConfigFilter[] = "Config files (*.config)";
const char kXmlFilter[] = "XML files (*.xml)";
const char kCnfgFilter[] = "CNFG files (*.cnfg)";

// The caps are in bytes: 16u << 20 is 16,777,216 and 512u << 20 is 536,870,912, which still fits a
// 32-bit unsigned. The larger one is for .gxml files, which carry a whole document and not just
// settings.
constexpr size_t kSettingsFileMax = 16u << 20;
constexpr size_t kDocumentFileMax = 512u << 20;

// The 'g' format keeps six significant digits and drops trailing zeros: 0.5 is written "0.5" and
// 1500000 is written "1.5e+06".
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
  // DBL_MIN is the smallest normal positive double, about 2.2e-308. An exact 0 is allowed, while
  // 1e-310 of either sign is refused.
  if (x != 0 && std::fabs(x) < DBL_MIN) return tr("a denormal number, too close to 0 to set");
  return QString();
}

// The written text of a parameter's current value.
QString fileValue(ModelParameter* p) {
  // Reading the value can throw a VARNMCAException. It is not caught here: both savers catch it
  // for each parameter, so one unreadable value costs its own line and not the file.
  const ParameterValue& v = p->getValue();
  // The order of these tests decides the form. A RANGE parameter is written as a number whatever
  // its type, a hardware parameter as the codename of its value, and the toString form is tried
  // before the plain number that is left for the rest.
  if (p->getKind() == RANGE) return shortest(v.number);
  if (p->getType() == kTypeHardwareParameter) return QString::fromStdString(v.codename);
  if (p->getValueTypeMask() == 2 || p->getKind() == TEXT)
    return QString::fromStdString(v.toString());
  return shortest(v.number);
}

// A null node gives an empty list, so the savers can pass a channel or spectrum that is not there.
// The pointers stay owned by the node and hold only as long as it keeps its parameters. Sorting by
// codename makes the order in saved files independent of the node's container.
std::vector<ModelParameter*> sortedParameters(ParametrizedBase* node) {
  std::vector<ModelParameter*> out;
  if (!node) return out;
  for (const auto& e : node->parameters()) out.push_back(e.second.get());
  std::sort(out.begin(), out.end(), [](ModelParameter* a, ModelParameter* b) {
    return a->getCodename() < b->getCodename();
  });
  return out;
}

// On failure *out is left as it was and *error holds the reason; on success *error is not touched.
// Callers must therefore look at the result first.
bool readWhole(const QString& path, size_t cap, QByteArray* out, QString* error) {
  std::string bytes, e;
  if (!velotra::readRegularFile(QFile::encodeName(path).toStdString(), cap, &bytes, &e)) {
    *error = QString::fromStdString(e);
    return false;
  }
  *out = QByteArray::fromStdString(bytes);
  return true;
}

// The bytes are passed with their size, so a zero byte inside them does not cut the file short.
// The callers build the complete contents in memory first, and a failure while building leaves the
// target untouched.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
  std::string e;
  if (velotra::replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                           size_t(bytes.size()), &e))
    return true;
  *error = QString::fromStdString(e);
  return false;
}

}  // namespace

// The file dialogs open here, so it is made when it is missing: a dialog
// on a folder that is not there opens in its parent on a file of its name.
QString DeviceControlDockWidget::configurationsFolder() {
  const QString folder = QDir::homePath() + QStringLiteral("/Velotra/Configurations");
  // mkpath also succeeds when the folder already exists. A failure is only logged and the path is
  // returned all the same, so callers get a usable string but no promise that the folder is there.
  if (!QDir().mkpath(folder))
    logger().warning("The configurations folder %s could not be made.",
                     QFile::encodeName(folder).constData());
  return folder;
}

// ------------------------------------------------------------- reading

bool DeviceControlDockWidget::readSettingsEntries(const QString& path, const QString& format,
                                                  bool applyHv,
                                                  std::vector<SettingsEntry>* entries) {
  const bool gxml = format == QLatin1String(kGxmlFilter);
  const bool xmlFile = format == QLatin1String(kXmlFilter);
  // A format that is none of the three ends here without a message box. This includes the empty
  // string that filterFor gives when no offered filter fits the extension.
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
  // The parser knows nothing of the device, so it is handed a callback that tells whether a key is
  // one of the old names ParameterForOldKey can resolve.
  const ParsedSettings parsed = parseSettingsFile(bytes, kind, applyHv, [this](const QString& key) {
    return ParameterForOldKey(key) != nullptr;
  });
  if (!parsed.ok()) {
    refuseSettingsFile(path,
                       parsed.xmlError
                           ? tr("The XML is not complete or not well formed: %1").arg(parsed.error)
                           : parsed.error);
    return false;
  }
  const int active = channel_ ? channel_->getIndex() : 0;
  // Each channel index named in the file that differs from the active one needs its own consent.
  // With channel 0 active, a file holding the indexes 0 and 3 asks once, for 3. A Cancel returns
  // before *entries is filled. Job runs skip the question and go on.
  for (int index : parsed.channels) {
    if (index == active || jobsActive_) continue;
    if (prompts().question(parentWidget(), tr("Warning"),
                           tr("Config file relative to ch %1; apply settings to active channel %2?")
                               .arg(index)
                               .arg(active),
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
      return false;
  }
  // Unlike the question above, this only informs and cannot stop the load. A negative
  // documentChannel skips it.
  if (gxml && parsed.documentChannel >= 0 && parsed.documentChannel != active && !jobsActive_)
    prompts().information(parentWidget(), tr("Warning"),
                          tr("Settings were relative to ch %1, but active channel has index %2.")
                              .arg(parsed.documentChannel)
                              .arg(active));
  *entries = parsed.entries;
  return true;
}

// A number field that holds no number, or a number out of the parameter's
// range, refuses the whole file: applying part of it as zeros, or clamped
// to a limit, would leave the device in a state nobody saved.
bool DeviceControlDockWidget::checkEntryNumbers(const QString& path,
                                                const std::vector<SettingsEntry>& entries,
                                                bool applyHv) {
  using E = SettingsEntry;
  // SettingsEntry::target of a Node entry indexes this table, so the order channel, spectrum, ROI,
  // MCS is fixed. applySettingsEntries has the same table, and the two must stay alike or a value
  // would be checked on one node and set on another.
  ParametrizedBase* nodes[4] = {channel_, spectrum_, roi_, mcs_};
  QStringList bad, outside;
  // The result tells whether the key was found on a or b, not whether its value is good; bad
  // values are gathered in the two lists. The Map branch below relies on this to move on to the
  // next pair of nodes only when the key is unknown so far.
  auto check = [&](const QString& key, const QString& value, ParametrizedBase* a,
                   ParametrizedBase* b) {
    const std::string code = key.toStdString();
    ModelParameter* p = a ? a->getParameter(code) : nullptr;
    if (!p && b) p = b->getParameter(code);
    // A parameter that is read-only or not a RANGE counts as found, but its value is not judged.
    // Only writable number fields can refuse a file here.
    if (!p || !p->isWriteable() || p->getKind() != RANGE) return p != nullptr;
    if (!isNumber(value)) {
      bad << key;
      return true;
    }
    const QString why = settingsNumberRefusal(value.trimmed().toDouble());
    if (!why.isEmpty()) outside << tr("%1 is %2, %3").arg(key, value.trimmed(), why);
    return true;
  };
  for (const E& e : entries) {
    if (e.key.contains(QLatin1String("SPECTRUM_START_DATETIME")) ||
        e.key.contains(QLatin1String("SPECTRUM_STOP_DATETIME")))
      continue;
    if (e.kind == E::Node) {
      check(e.key, e.value, nodes[e.target], nullptr);
    } else if (e.kind == E::Hv) {
      check(e.key, e.value, hvNode(e.target), hvRangeNode(e.target));
    } else if (e.kind == E::Map && !e.key.startsWith(QLatin1String("USER"))) {
      // Only the text before the first space is judged, so a value such as "250 ns" is checked as
      // "250".
      const QString v = e.value.section(QLatin1Char(' '), 0, 0);
      bool routed = false;
      for (int hv = 0; hv < 2 && !routed; ++hv) {
        const QString ch = QStringLiteral("HVCH%1").arg(hv),
                      rng = QStringLiteral("HVRANGE%1").arg(hv);
        // Map keys carry the HV index inside the name, while the nodes know the name without it: a
        // key with "_HVCH1_" is looked up on hvNode(1) as "_HVCH_". The underscores on both sides
        // keep a longer index such as 10 from matching 1.
        if (e.key.contains(QLatin1Char('_') + ch + QLatin1Char('_'))) {
          // This is set even when HV is not to be applied. Otherwise the key would fall through to
          // the board, channel and spectrum lookups below, which are not meant for it.
          routed = true;
          if (applyHv)
            check(QString(e.key).replace(ch, QStringLiteral("HVCH")), v, hvNode(hv), nullptr);
        } else if (e.key.contains(QLatin1Char('_') + rng + QLatin1Char('_'))) {
          routed = true;
          if (applyHv)
            check(QString(e.key).replace(rng, QStringLiteral("HVRANGE")), v, hvRangeNode(hv),
                  nullptr);
        }
      }
      // The first node that knows the key decides, in the order board, channel, spectrum, ROI,
      // MCS. A key that none of them knows is passed over and does not refuse the file.
      if (!routed && !check(e.key, v, board_, channel_) && !check(e.key, v, spectrum_, roi_))
        check(e.key, v, mcs_, nullptr);
    }
  }
  if (bad.isEmpty() && outside.isEmpty()) return true;
  // The same key can stand in several sections, so repeats are dropped before the message names
  // the first five. When both lists hold something, only the values that are not numbers are told.
  bad.removeDuplicates();
  outside.removeDuplicates();
  refuseSettingsFile(path, !bad.isEmpty() ? tr("The file holds values that are not numbers (%1).")
                                                .arg(bad.mid(0, 5).join(QStringLiteral(", ")))
                                          : tr("The file holds values out of their range (%1).")
                                                .arg(outside.mid(0, 5).join(QStringLiteral("; "))));
  return false;
}

// Entries are applied strictly in list order, because some of them change what later ones may do:
// a reset clears the custom list, and the active HV range decides about the range parameters after
// it. The checks of readSettingsFile must have passed before this is called.
void DeviceControlDockWidget::applySettingsEntries(const std::vector<SettingsEntry>& entries,
                                                   bool applyHv, bool mismatch[2],
                                                   bool* customLoaded) {
  using E = SettingsEntry;
  ParametrizedBase* nodes[4] = {channel_, spectrum_, roi_, mcs_};
  for (const E& e : entries) {
    // Custom register parameters write raw registers: they take the
    // advanced right, the list as it is kept otherwise.
    if ((e.kind == E::CustomReset || e.kind == E::Custom) && !mayLoadCustomParams()) continue;
    // Only Hv entries can be dropped here. Map entries may hold HV keys too, so ApplySettingsEntry
    // gets applyHv and makes that choice by key.
    if (e.kind == E::Hv && !applyHv) continue;
    switch (e.kind) {
      case E::CustomReset:
        // Custom entries append to the list, so the reset has to come before them; one that came
        // later would wipe what had just been loaded. *customLoaded stays true from here on and
        // tells endOfLoad that the custom list was replaced.
        customPage_->clearCustomParams();
        if (e.target == 1 && board_) board_->setCustomSettingsActive(true);
        *customLoaded = true;
        break;
      case E::Custom: appendCustomEntry(e.key, e.value); break;
      case E::Old: SetParamFromTovrinReused(e.key, e.value); break;
      case E::Map: ApplySettingsEntry(e.key, e.value, applyHv, mismatch); break;
      case E::Node:
        // The guard is asked for entries that are not from XML, and a false answer leaves the
        // clock setting as it is. The break leaves the switch only, so the loop goes on with the
        // next entry.
        if (e.key == QLatin1String("PARAM_DT_EXT_CLOCK") && !e.xml && !extClockGuard()) break;
        SetParamFromMap(e.key, e.value, nodes[e.target], nullptr);
        break;
      case E::Hv:
        if (e.key == QLatin1String("PARAM_HVCH_ACTIVE_RANGE")) {
          // For an XML entry the guard still runs, for its effect on mismatch, but the active
          // range itself is not set. Other formats set it below when the guard agrees.
          if (!hvRangeGuard(e.target, e.value, mismatch) || e.xml) break;
        } else if (e.key.contains(QLatin1String("PARAM_HVRANGE")) && mismatch[e.target]) {
          break;
        }
        SetParamFromMap(e.key, e.value, hvNode(e.target), hvRangeNode(e.target));
        break;
    }
  }
}

// Every check of a file comes before the first of its entries reaches the
// device: a file refused here has changed nothing.
bool DeviceControlDockWidget::readSettingsFile(const QString& path, const QString& format,
                                               std::vector<SettingsEntry>* entries) {
  // Read whole, HV sections included: whether they are applied is asked
  // only once the file is known to be good.
  return readSettingsEntries(path, format, true, entries) &&
         checkEntryNumbers(path, *entries, true);
}

// This does no checking of its own and expects entries that readSettingsFile has accepted. The
// returned list has one text for each refusal gathered during the load; an empty list means none
// was noted.
QStringList DeviceControlDockWidget::applySettingsFile(const std::vector<SettingsEntry>& entries,
                                                       bool applyHv) {
  QStringList refused;
  // While this guard lives, noteLoadRefusal collects refusals instead of leaving them to its
  // caller. The list is cleared next, so nothing noted by an earlier load gets into this summary.
  FlagGuard gather(gatherRefusals_);
  loadRefusals_.clear();
  bool mismatch[2] = {false, false};
  bool customLoaded = false;
  loadSkipped_.clear();
  applySettingsEntries(entries, applyHv, mismatch, &customLoaded);
  // This must follow the last entry, since customLoaded and mismatch are complete only then. It
  // also runs before the swap, so refusals noted in it are still part of the result.
  endOfLoad(customLoaded, mismatch);
  refused.swap(loadRefusals_);
  return refused;
}

// The automatic job runs load through here; nobody is there to read a box,
// so what the device refused is in the log alone.
bool DeviceControlDockWidget::LoadParametersFromFile(const QString& path, const QString& format,
                                                     bool applyHv) {
  std::vector<SettingsEntry> entries;
  // The result tells only whether the file was accepted. Once it is, true is returned even if the
  // device refused some of the entries; those are found in the log.
  if (!readSettingsFile(path, format, &entries)) return false;
  const QStringList refused = applySettingsFile(entries, applyHv);
  for (const QString& r : refused)
    logger().warning("LoadParametersFromFile: %s not loaded: %s", path.toUtf8().constData(),
                     r.toUtf8().constData());
  return true;
}

void DeviceControlDockWidget::refuseSettingsFile(const QString& path, const QString& why) {
  logger().error("LoadSettings: %s refused: %s", path.toUtf8().constData(),
                 why.toUtf8().constData());
  // The file readers' reasons name the file themselves.
  const QString native = QDir::toNativeSeparators(path);
  // A reason that already holds the path in native form is shown as it is, so the path does not
  // appear twice in the box.
  const QString named = why.contains(native) ? why : native + QStringLiteral(": ") + why;
  prompts().critical(parentWidget(), tr("Load settings"),
                     tr("Error loading settings from selected file.\n") + named +
                         QLatin1Char('\n') + tr("Nothing was loaded."));
}

// Each refusal of the device during a file load is gathered for the one
// summary at its end; other loads tell each one as it comes.
bool DeviceControlDockWidget::noteLoadRefusal(const QString& what) {
  // True means the text has been taken for the summary and the caller should stay quiet; false
  // leaves the caller to report the refusal itself.
  if (!gatherRefusals_) return false;
  loadRefusals_ << what;
  return true;
}

// The scan stops at the first CUSTOMSETTINGS element, so a true result does not say that the rest
// of the file is well formed; the full parse in readSettingsEntries settles that. A parse error
// before the element ends the loop as well, because atEnd is also true after an error, and gives
// false.
bool DeviceControlDockWidget::CheckGxmlFile(const QString& path) {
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

// The first ACQUIRE element decides. Its text counts as yes for a non-zero integer such as "1";
// "0", empty text and text that is no integer all give false, as do an unreadable file and one
// without the element.
bool DeviceControlDockWidget::ProcFileHasAcqPresets(const QString& filename) {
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

bool DeviceControlDockWidget::saveTextSettingsFile(const QString& filename) {
  QByteArray out;
  auto entries = [&](ParametrizedBase* node, bool lfForRange) {
    for (ModelParameter* p : sortedParameters(node)) {
      QString v;
      try {
        v = fileValue(p);
      } catch (const VARNMCAException& e) {
        logger().error("SaveSettingsFile: %s [ERR %d]", e.message().c_str(), e.code());
        // The value is left out and the rest of the file is still written. Nothing but the log
        // tells of it, so a saved file can hold fewer parameters than the node has.
        continue;
      }
      // Lines are codename, tab, value. With lfForRange set, as for the spectrum and MCS sections,
      // RANGE lines end in a bare LF and the others in CR LF, so one section can mix both endings.
      out += QByteArray::fromStdString(p->getCodename()) + '\t' + v.toUtf8() +
             (lfForRange && p->getKind() == RANGE ? "\n" : "\r\n");
    }
  };
  auto header = [&](const char* h, ParametrizedBase* node) {
    // A missing node still gets its header, with index 0 and no lines under it. A channel of index
    // 3 gives "CH: 3".
    out += h + QByteArray::number(node ? node->getIndex() : 0) + "\r\n";
  };
  header("CH: ", channel_);
  entries(channel_, false);
  header("SPE: ", spectrum_);
  entries(spectrum_, true);
  header("ROI: ", roi_);
  entries(roi_, false);
  header("XMCSSPE: ", mcs_);
  entries(mcs_, true);
  out += "CUSTOMPARAMS:\r\n";
  for (const CustomParam& c : customPage_->customParams())
    out += c.settingsKey().toUtf8() + '\t' + c.toSettingsString().toUtf8() + "\r\n";
  for (int hv = 0; hv < 2; ++hv) {
    // An HV channel that is not there gets no section at all, unlike the nodes above. The range
    // parameters follow under the same HVCH header, since they have none of their own.
    if (!hvNode(hv)) continue;
    header("HVCH: ", hvNode(hv));
    entries(hvNode(hv), false);
    entries(hvRangeNode(hv), false);
  }
  QString error;
  if (writeWhole(filename, out, &error)) return true;
  prompts().critical(parentWidget(), tr("Save Settings"),
                     tr("Settings could not be saved: %1").arg(error));
  return false;
}

// The parameters and values are those of the text file, but a value that cannot be read is told in
// a box for each parameter, not just logged. The file is written without it.
bool DeviceControlDockWidget::SaveXMLSettingsFile(const QString& filename) {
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
        prompts().critical(parentWidget(), tr("Config."),
                           tr("An error occurred copying configuration: %1 [ERR %2]")
                               .arg(QString::fromStdString(e.message()))
                               .arg(e.code()));
        continue;
      }
      xml.writeTextElement(QString::fromStdString(p->getCodename()), v);
    }
  };
  auto section = [&](const char* name, ParametrizedBase* node, ParametrizedBase* range) {
    // INDEX comes first in the element, then the node's parameters, then those of the range if one
    // is given. A null node leaves an element holding only INDEX 0.
    xml.writeStartElement(QLatin1String(name));
    xml.writeTextElement(QStringLiteral("INDEX"), QString::number(node ? node->getIndex() : 0));
    params(node);
    if (range) params(range);
    xml.writeEndElement();
  };
  section("CH", channel_, nullptr);
  section("SPE", spectrum_, nullptr);
  section("ROI", roi_, nullptr);
  for (int hv = 0; hv < 2; ++hv)
    if (hvNode(hv)) section("HVCH", hvNode(hv), hvRangeNode(hv));
  section("MCSSPE", mcs_, nullptr);
  // The element is left out when there are no custom parameters, whereas the text file writes its
  // CUSTOMPARAMS line in either case.
  if (!customPage_->customParams().empty()) {
    xml.writeStartElement(QStringLiteral("CUSTOMPARAMS"));
    for (const CustomParam& c : customPage_->customParams())
      xml.writeTextElement(c.settingsKey(), c.toSettingsString());
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  QString error;
  if (writeWhole(filename, out, &error)) return true;
  prompts().critical(parentWidget(), tr("Save Settings"),
                     tr("Settings could not be saved: %1").arg(error));
  return false;
}

bool DeviceControlDockWidget::saveConfigText(const QString& filename) {
  std::string text;
  try {
    // Throwing here sends a missing board down the same path as a failed read: one log line and
    // one box, and no file is written.
    if (!board_) throw VARNMCAException("No device.", std::string(), -5);
    text = board_->readConfigFile();
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred getting current settings: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(parentWidget(), tr("Config"),
                       tr("An error occurred reading current settings: %1 [ERR %2].")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
    return false;
  }
  QString error;
  if (writeWhole(filename, QByteArray::fromStdString(text), &error)) return true;
  prompts().critical(parentWidget(), tr("Config"),
                     tr("The configuration text could not be saved: %1").arg(error));
  return false;
}

// Each kind of failure shows its box where it happens, and success is told once at the end. A
// filter that matches none of the branches returns false with no box at all.
bool DeviceControlDockWidget::saveSettingsTo(const QString& path, const QString& filter) {
  bool ok = false;
  if (filter == QLatin1String(kGxmlFilter)) {
    if (!document_) {
      prompts().critical(parentWidget(), tr("Save Settings"), tr("Error saving to gxml file"));
      return false;
    }
    const int rc = gxWriteGXMLVelotra(document_, path);
    if (rc != 0) {
      logger().warning("SaveSettingsFile: gxWriteGXMLVelotra error %d", rc);
      prompts().critical(parentWidget(), tr("Save Settings"),
                         tr("Document data could not be saved into file..."));
      return false;
    }
    ok = true;
  } else if (filter == QLatin1String(kXmlFilter)) {
    ok = SaveXMLSettingsFile(path);
  } else if (filter == QLatin1String(kConfigFilter)) {
    ok = saveTextSettingsFile(path);
  } else if (filter == QLatin1String(kCnfgFilter)) {
    // This returns at once, so saving the board's configuration text does not show the success box
    // that the other formats get.
    return saveConfigText(path);
  } else if (filter == QLatin1String(kSpeFilter)) {
    ok = saveSpe(path);
  }
  if (ok)
    prompts().information(parentWidget(), tr("Save Settings"),
                          tr("Settings successfully saved to file."));
  return ok;
}

namespace {

// A file dialog that gave no filter (never a real one) leaves the choice to
// the name's extension among those offered.
QString filterFor(const QString& selected, const QString& path, const QStringList& offered) {
  // A filter picked in the dialog wins over the extension typed. Without one, "setup.xml" gives
  // "(*.xml)", which is the ending of the XML filter. An empty result means that no offered filter
  // fits.
  if (!selected.isEmpty()) return selected;
  const QString ext = QStringLiteral("(*.") + QFileInfo(path).suffix() + QLatin1Char(')');
  for (const QString& f : offered)
    if (f.endsWith(ext)) return f;
  return QString();
}

}  // namespace

void DeviceControlDockWidget::SaveSettingsFile() {
  QStringList filters = {kGxmlFilter, kSpeFilter, kConfigFilter, kXmlFilter};
  // Saving offers .cnfg only for format 1, while LoadSettings offers it for any format other than
  // 0.
  if (getConfigFileFormat(board_) == 1) filters << kCnfgFilter;
  QString selected;
  const QString name =
      prompts().saveFileName(parentWidget(), tr("Save config file"), configurationsFolder(),
                             filters.join(QStringLiteral(";;")), &selected);
  if (name.isEmpty()) return;
  saveSettingsTo(name, filterFor(selected, name, filters));
}

// ------------------------------------------------------------- loading

void DeviceControlDockWidget::LoadSettings() {
  try {
    if (board_)
      if (ModelParameter* run = board_->getParameter(PARAM_ACQRUNNING))
        if (run->getValue().number != 0) {
          prompts().critical(
              parentWidget(), tr("Load settings"),
              tr("Device is acquiring. Stop data acquisition before loading new settings.\n"));
          return;
        }
  } catch (const VARNMCAException& e) {
    // When the run state cannot be read, the error is logged and the load goes on; only a board
    // known to be acquiring stops it.
    logger().error("LoadSettings: %s [ERR %d]", e.message().c_str(), e.code());
  }
  QStringList filters = {kGxmlFilter, kConfigFilter, kXmlFilter};
  const int format = getConfigFileFormat(board_);
  if (format != 0) filters << kCnfgFilter;
  bool pickFile = true;
  // Format 0 is the case without a .cnfg filter. It first asks whether to take a preset or any
  // file; the other formats go straight to the file dialog. Cancelling this question returns
  // before the refresh at the end.
  if (format == 0) {
    bool ok = false;
    const QString choice =
        prompts().item(parentWidget(), tr("Load settings"), QString(),
                       {tr("Load custom configuration file"), tr("Load preset configuration file")},
                       0, false, &ok);
    if (!ok) return;
    if (choice == tr("Load preset configuration file")) {
      pickFile = false;
      logger().info("Loading device configuration.");
      const QStringList presets =
          QDir(configurationsFolder())
              .entryList({QStringLiteral("*.config")}, QDir::Files, QDir::Unsorted);
      const QString preset = prompts().item(parentWidget(), tr("Select preset config file"),
                                            QString(), presets, 0, false, &ok);
      if (ok && !preset.isEmpty())
        LoadSettingsCustomFile(configurationsFolder() + QLatin1Char('/') + preset, kConfigFilter);
    }
  }
  if (pickFile) {
    logger().info("Loading device configuration.");
    QString selected;
    const QString name =
        prompts().openFileName(parentWidget(), tr("Load config file"), configurationsFolder(),
                               filters.join(QStringLiteral(";;")), &selected);
    // A cancelled dialog gives an empty name, which LoadSettingsCustomFile ignores.
    LoadSettingsCustomFile(name, filterFor(selected, name, filters));
  }
  try {
    // This refresh runs after a cancelled dialog or a refused file too, since the load reports its
    // outcome by boxes and returns nothing.
    UpdateTovrinReusedParams();
    FillTovrinParamsMap();
    pushRecord("LoadSettings");
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettings: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// The work goes in a fixed order: every check and question about the file, then the pause of the
// acquisition, the load, the refresh of the panel, and the restart. The early returns all lie
// before the pause, so none of them can leave the board stopped.
void DeviceControlDockWidget::LoadSettingsCustomFile(const QString& path,
                                                     const QString& selectedFormat) {
  if (path.isEmpty()) return;
  const bool gxml = selectedFormat == QLatin1String(kGxmlFilter);
  const bool cnfg = selectedFormat == QLatin1String(kCnfgFilter);
  if (!QFileInfo(path).isFile()) {
    refuseSettingsFile(path, tr("There is no such file."));
    return;
  }
  if (gxml && !CheckGxmlFile(path)) {
    refuseSettingsFile(path, tr("The document holds no device settings."));
    return;
  }
  // The configuration text goes up whole or not at all: cut at the
  // device's length it would end in the middle of a line.
  QByteArray configText;
  std::vector<SettingsEntry> entries;
  if (cnfg) {
    QString error;
    const qint64 size = QFileInfo(path).size();
    // A file of exactly CONFIG_FILE_MAXLEN bytes still passes. Testing the size before the read
    // lets the message give both numbers.
    if (size > CONFIG_FILE_MAXLEN) {
      prompts().critical(parentWidget(), tr("Config"),
                         tr("The configuration text of %1 has %2 bytes, more than the %3 the "
                            "device takes; nothing was uploaded.")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(size)
                             .arg(CONFIG_FILE_MAXLEN));
      return;
    }
    if (!readWhole(path, size_t(CONFIG_FILE_MAXLEN), &configText, &error)) {
      prompts().critical(parentWidget(), tr("Config"), error);
      return;
    }
    // Every value as the configuration editor would take it.
    const QString refusal =
        checkConfigText(QString::fromUtf8(configText), board_, LISTS_DATA_MAXLEN);
    if (!refusal.isEmpty()) {
      prompts().critical(parentWidget(), tr("Config"),
                         tr("The configuration text of %1 was not uploaded: %2")
                             .arg(QDir::toNativeSeparators(path), refusal));
      return;
    }
    // This comes last, when the text is known to be acceptable. A false answer ends the load with
    // nothing uploaded.
    if (!advancedPage_->mayReplaceConfigText()) return;
  } else if (!readSettingsFile(path, selectedFormat, &entries)) {
    return;
  }
  // The flag is held until the function returns, so it covers the refresh of the widgets, the
  // message boxes and the restart.
  FlagGuard gui(updatingGUI);
  std::vector<uint8_t> paused;
  bool hvNote = false;
  try {
    // The call with 1 pauses the acquisition and notes in paused what the call with 2 at the end
    // needs to start it again. Both must get the same vector.
    HandleBoardAcqRun(board_, paused, 1);
    ModelParameter* waves = board_ ? board_->getParameter(PARAM_WAVEFORMS) : nullptr;
    // The waveform setting is read before the load because the load may change it. It is used
    // afterwards to turn waveforms on again if they were on; it does not turn them off.
    const double waveforms = waves ? waves->getValue().number : 0;
    bool loaded = false;
    QStringList refused;
    if (cnfg) {
      try {
        if (!board_) throw VARNMCAException("No device.", std::string(), -5);
        board_->writeConfigFile(configText.toStdString());
        loaded = true;
      } catch (const VARNMCAException& e) {
        // A failed upload is reported here and leaves loaded false, so the refresh and the success
        // box are skipped. The code still goes on to the restart below.
        logger().error("An error occurred uploading new settings: %s [ERR %d]", e.message().c_str(),
                       e.code());
        prompts().critical(
            parentWidget(), tr("Config"),
            QStringLiteral("%1 [ERR %2].").arg(QString::fromStdString(e.message())).arg(e.code()));
      }
    } else {
      bool hvOn = false;
      for (int hv = 0; hv < 2; ++hv)
        if (ParametrizedBase* h = hvNode(hv))
          if (ModelParameter* st = h->getParameter(PARAM_HVCH_STATUS))
            hvOn = hvOn || (int64_t(st->getValue().number) & 1);
      // Without the HV rights a load leaves HV alone, as when it is on.
      const bool hvRight = userSession().hasRight(UserAction::DetectorHv) ||
                           userSession().hasRight(static_cast<UserAction>(47));
      bool applyHv = false;
      // The user is asked only when HV is off, the right is there and no jobs are running. In
      // every other case applyHv stays false and the rest of the file is loaded without HV.
      if (hvOn || !hvRight || jobsActive_) {
        hvNote = hvOn || !hvRight;
      } else {
        applyHv = prompts().question(parentWidget(), tr("Set params"),
                                     tr("Do you want to load saved HV parameters?\n"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
      }
      refused = applySettingsFile(entries, applyHv);
      loaded = true;
    }
    if (loaded) {
      // The steps below run after a partly refused load as well, since the accepted entries have
      // already changed the device. The start mode index is read after updateGUI, so SModeChanged
      // gets the value the page then shows.
      updateActiveParametrized();
      updateGUI();
      runPage_->SModeChanged(runPage_->startModeIndex());
      if (waveforms != 0 && waves) {
        try {
          // This has its own handler because the settings are already loaded by now. A failure
          // gets its own box, and the summary of the load still follows.
          waves->setValue("TRUE");
        } catch (const VARNMCAException& e) {
          logger().error(
              "LoadSettingsCustomFile: An error occurred enabling waveforms:  %s [ERR %d]",
              e.message().c_str(), e.code());
          prompts().critical(parentWidget(), tr("LoadConfig"),
                             tr("An error occurred enabling waveforms (see log for details.)"));
        }
      }
      const QString note =
          hvNote ? tr("\n(Note: HV is on, HV settings not releoaded.)") : QString();
      // The list is filled only by the settings files; an uploaded configuration text leaves it
      // empty and gets the plain success box.
      if (refused.isEmpty())
        prompts().information(parentWidget(), tr("Load Settings"),
                              tr("Settings successfully loaded.") + note);
      else
        prompts().warning(parentWidget(), tr("Load Settings"),
                          refusedSummary(path, refused) + note);
    }
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettingsCustomFile: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Load settings"),
                       tr("An error occurred loading settings: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  try {
    // The restart stands outside the try block of the load, so it runs even when the load, or the
    // pause itself, has thrown. Its own failure gets a separate message, because the user must
    // know that the acquisition is not running.
    HandleBoardAcqRun(board_, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettingsCustomFile: restart failed: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(parentWidget(), tr("Load settings"),
                       tr("The acquisition could not be started again: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// What a load left undone, for the box at its end: at most ten entries by
// name with the device's reason, and how many more there were.
QString DeviceControlDockWidget::refusedSummary(const QString& path, const QStringList& refused) {
  // tr fills in %n with the count before the path is put in for %1, so a "%n" in a file name is
  // left as it is.
  QString text = tr("Not every setting of %1 was loaded: the device refused %n of them.", nullptr,
                    refused.size())
                     .arg(QDir::toNativeSeparators(path));
  const int shown = std::min(10, int(refused.size()));
  // The reasons are appended and not passed through arg, so a percent sign in them cannot be taken
  // for a place marker. With 13 refusals, ten are listed and the last line says "and 3 more".
  for (int i = 0; i < shown; ++i) text += QStringLiteral("\n- ") + refused[i];
  if (refused.size() > shown)
    text += tr("\n(and %1 more, see the device log)").arg(refused.size() - shown);
  return text;
}

}  // namespace VARN
