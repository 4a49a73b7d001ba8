// Settings entries: applying one entry of a settings file or of a
// document's settings map to the device, the guards that keep HV ranges and
// the external clock from being applied out of place, old-format document
// keys, and the steps that end every load.
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <cmath>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "HVChannel.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Spectra.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

using panel::tr;

namespace {

enum class OldNode { Channel, Spectrum, Mcs };
// How the number stored under an old key becomes the parameter's value; SetParamFromTovrinReused
// holds the arithmetic. NotApplied keys are known, and ParameterForOldKey still finds their
// parameter, but loading them changes nothing.
enum class OldRule { Power2, FineGain, Samples, Plain, Polarity, NotApplied };

struct OldKey {
  const char* key;
  const char* codename;
  OldNode node;
  OldRule rule;
};

// Keys are matched whole and in this exact case. The node column must name the object that owns
// the codename, because the lookup asks that one node and tries no other.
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

const OldKey* oldKey(const QString& key) {
  for (const OldKey& k : kOldKeys)
    if (key == QLatin1String(k.key)) return &k;
  return nullptr;
}

// Blanks around the number are ignored. Text that is not a number gives 0, and the decimal sign is
// a point whatever the system's language.
double numberOf(const QString& text) {
  bool ok = false;
  const double x = text.trimmed().toDouble(&ok);
  return ok ? x : 0.0;
}

// Six significant digits, without trailing zeros: 0.2 stays "0.2" and 0.1234567 becomes
// "0.123457".
QString shortest(double x) { return QString::number(x, 'g', 6); }

// Start and stop times describe a finished measurement and are not settings. A match anywhere in
// the key counts, so prefixed forms are caught too.
bool isDateTimeEntry(const QString& key) {
  return key.contains(QLatin1String("SPECTRUM_START_DATETIME")) ||
         key.contains(QLatin1String("SPECTRUM_STOP_DATETIME"));
}

}  // namespace

// ------------------------------------------------------------- old keys

ModelParameter* DeviceControlDockWidget::ParameterForOldKey(const QString& key) const {
  // Null stands for three cases: an unknown key, a node that is not present, and a node without
  // that parameter.
  const OldKey* k = oldKey(key);
  if (!k) return nullptr;
  ParametrizedBase* node = k->node == OldNode::Channel ? static_cast<ParametrizedBase*>(channel_)
                           : k->node == OldNode::Spectrum
                               ? static_cast<ParametrizedBase*>(spectrum_)
                               : static_cast<ParametrizedBase*>(mcs_);
  return node ? node->getParameter(k->codename) : nullptr;
}

void DeviceControlDockWidget::SetParamFromTovrinReused(const QString& key, const QString& value) {
  ModelParameter* p = ParameterForOldKey(key);
  if (!p) return;
  const OldKey* k = oldKey(key);
  // Keys that are never applied skip the rights check, so they do not turn up in the list of
  // settings refused to the user.
  if (k->rule != OldRule::NotApplied && !mayLoadParameter(p, QLatin1String(k->codename))) return;
  const double v = numberOf(value);
  const double period = board_ ? board_->info().samplePeriod : 0.0;
  double x = v;
  switch (k->rule) {
    case OldRule::NotApplied: return;
    // The old value is an exponent: 3 becomes a gain of 8.
    case OldRule::Power2: x = std::pow(2.0, v); break;
    // Maps 0 to 4095 onto a gain of 1.0 to 2.0.
    case OldRule::FineGain: x = v / 4095.0 + 1.0; break;
    // The old value counts samples and the parameter takes microseconds. With a sample period of
    // 1e-8 s, 200 samples are 200 * 10 / 1000 = 2.0.
    case OldRule::Samples: x = v * (period * 1e9) / 1000.0; break;
    case OldRule::Polarity: {
      bool ok = false;
      const int i = value.trimmed().toInt(&ok);
      // The sense is reversed: 0 becomes 1 and any other whole number becomes 0. Text that is not
      // a whole number is treated as 0 and so gives 1.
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
    // When noteLoadRefusal takes the message, no box is shown here, so a load with many refused
    // entries does not stop at each one.
    if (!noteLoadRefusal(
            QStringLiteral("%1 (%2): %3 [ERR %4]")
                .arg(key, QLatin1String(k->codename), QString::fromStdString(e.message()))
                .arg(e.code())))
      prompts().critical(parentWidget(), tr("set param"),
                         tr("An error occurred setting parameter (see log for details.)"));
  }
}

// ------------------------------------------------------------- one entry

// A load changes only what the user could change through the panel; what
// it leaves is logged and told once, at the end of the load.
bool DeviceControlDockWidget::mayLoadParameter(const ModelParameter* p, const QString& codename) {
  if (mayCopyParameter(p)) return true;
  logger().warning("LoadSettings: %s not loaded: the user may not change it.",
                   codename.toUtf8().constData());
  // The same codename can come up more than once in a load; it is listed once for the closing
  // message, though each refusal is logged.
  if (!loadSkipped_.contains(codename)) loadSkipped_ << codename;
  return false;
}

bool DeviceControlDockWidget::mayLoadCustomParams() {
  // Custom parameters have no codename to look up, so the right is taken from the switch that
  // turns them on in the panel. The log line is written once per load, however many entries
  // follow.
  if (userMay(customPage_->customSwitch())) return true;
  const QString what = QStringLiteral("custom parameters");
  if (!loadSkipped_.contains(what)) {
    logger().warning("LoadSettings: custom parameters not loaded: the user may not change them.");
    loadSkipped_ << what;
  }
  return false;
}

// Tries node first and node1 only if node lacks the parameter. False means just that neither has
// it, so the caller may look elsewhere. An entry that was found but is read-only, refused or
// failed returns true, which ends the search.
bool DeviceControlDockWidget::SetParamFromMap(const QString& codename, const QString& value,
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
    // The order of these tests matters: a range is written as a number whatever its type, and the
    // list file name must be caught before the general text case, which would take over the path
    // from the file unchanged.
    if (p->getKind() == RANGE) {
      p->setValue(number);
    } else if (p->getType() == kTypeHardwareParameter) {
      p->setValue(value.toStdString());
    } else if (code == MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL && p->getOwner() == channel_) {
      // Only the folder of a list file comes from a settings file, and only
      // when it exists here.
      const int slash = value.lastIndexOf(QLatin1Char('/'));
      // The folder keeps its closing slash, so the present file name can be put straight behind
      // it: "/data/a/old.txt" with a current name of "run7.txt" gives "/data/a/run7.txt".
      const QString folder = slash < 0 ? QString() : value.left(slash + 1);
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
    if (!noteLoadRefusal(QStringLiteral("%1: %2 [ERR %3]")
                             .arg(codename, QString::fromStdString(e.message()))
                             .arg(e.code())))
      prompts().critical(parentWidget(), tr("Config."),
                         tr("An error occurred loading configuration from file: %1 [ERR %2]")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  return true;
}

ParametrizedBase* DeviceControlDockWidget::hvNode(int hv) const { return hv == 0 ? hv0_ : hv1_; }

// A failure to get the active range counts as having no range. SetParamFromMap then finds no
// parameter and the entry is passed over.
ParametrizedBase* DeviceControlDockWidget::hvRangeNode(int hv) const {
  HVChannel* h = hv == 0 ? hv0_ : hv1_;
  if (!h) return nullptr;
  try {
    return h->getActiveRange();
  } catch (const VARNMCAException&) {
    return nullptr;
  }
}

// True when the range named is the channel's present one; otherwise the
// channel's range entries of this load are all passed over.
bool DeviceControlDockWidget::hvRangeGuard(int hv, const QString& rangeCodename, bool mismatch[2]) {
  // The flag set here is never cleared in this function, and ApplySettingsEntry tests it for the
  // channel's range entries. The active range entry therefore has to be handed in before them.
  HVChannel* h = hv == 0 ? hv0_ : hv1_;
  ModelParameter* active = h ? h->getParameter(PARAM_HVCH_ACTIVE_RANGE) : nullptr;
  const QString present =
      active ? QString::fromStdString(active->currentValue().codename) : QString();
  if (active && present == rangeCodename.trimmed()) return true;
  mismatch[hv] = true;
  logger().warning(
      "LoadSettings: skipping HV CH%d range settings because active range does not match the "
      "one in config file.",
      hv);
  return false;
}

// An external clock fits only a channel that starts on the synchronised
// start.
bool DeviceControlDockWidget::extClockGuard() {
  ModelParameter* mode = channel_ ? channel_->getParameter(PARAM_CH_STARTMODE) : nullptr;
  // A missing channel or start mode parameter counts as a mismatch, so the clock entry is then
  // passed over as well.
  if (mode && mode->currentValue().codename == "START_MODE_SYNC") return true;
  logger().warning(
      "LoadSettings: skipping ext clock enable because start mode value is inconsistent.");
  return false;
}

// A custom register parameter entry; bad names and texts are passed over
// with a log line.
bool DeviceControlDockWidget::appendCustomEntry(const QString& key, const QString& value) {
  // The first ten characters of the key are its prefix and the rest is the parameter's name. A key
  // no longer than that gives an empty name.
  const QString name = key.mid(10);
  uint32_t reg = 0, mask = 0, v = 0, def = 0;
  if (!CustomParam::isValidName(name) ||
      !CustomParam::parseSettingsString(value, &reg, &mask, &v, &def)) {
    logger().warning("LoadSettings: custom parameter entry %s \"%s\" skipped.",
                     key.toUtf8().constData(), value.toUtf8().constData());
    return false;
  }
  CustomParam p(name, reg, mask);
  p.setDefault(def);
  p.setValue(v);
  customPage_->appendCustomParam(p);
  return true;
}

// Sends one entry to the object it belongs to. The special cases come first, in this order: dates,
// external clock, custom parameters, HV. What is left is tried on the other nodes. The mismatch
// array must be the same one for the whole load, as it carries the HV range result from entry to
// entry.
void DeviceControlDockWidget::ApplySettingsEntry(const QString& key, const QString& value,
                                                 bool applyHv, bool mismatch[2]) {
  if (isDateTimeEntry(key)) return;
  // Only switching the external clock on is guarded; any other value of this key goes on like a
  // normal entry.
  if (key == QLatin1String("PARAM_DT_EXT_CLOCK") && value == QLatin1String("TRUE") &&
      !extClockGuard())
    return;
  if (key.startsWith(QLatin1String("USER"))) {
    if (mayLoadCustomParams()) appendCustomEntry(key, value);
    return;
  }
  QString v = value;
  // Splits a number from its unit. Nanoseconds become microseconds, so "200 ns" is applied as
  // "0.2"; with another unit the number is used as it stands.
  const int blank = v.indexOf(QLatin1Char(' '));
  if (blank >= 0) {
    const QString unit = v.section(QLatin1Char(' '), 1, 1);
    v = v.left(blank);
    if (unit == QLatin1String("ns")) v = shortest(numberOf(v) / 1000.0);
  }
  for (int hv = 0; hv < 2; ++hv) {
    const QString ch = QStringLiteral("HVCH%1").arg(hv);
    const QString rng = QStringLiteral("HVRANGE%1").arg(hv);
    // The file numbers the HV channels, the parameters do not: PARAM_HVCH1_ACTIVE_RANGE is looked
    // up as PARAM_HVCH_ACTIVE_RANGE on the second channel. The underscores on both sides keep
    // HVCH1 from matching a longer name.
    if (key.contains(QLatin1Char('_') + ch + QLatin1Char('_'))) {
      if (!applyHv) return;
      // The guard lets this entry through only when it names the range already active, so a load
      // does not switch a channel to another range.
      if (key == QStringLiteral("PARAM_%1_ACTIVE_RANGE").arg(ch) && !hvRangeGuard(hv, v, mismatch))
        return;
      SetParamFromMap(QString(key).replace(ch, QStringLiteral("HVCH")), v, hvNode(hv), nullptr);
      return;
    }
    if (key.contains(QLatin1Char('_') + rng + QLatin1Char('_'))) {
      // Limits and values of one range must not end up in another, so after a mismatch this
      // channel's range entries are dropped while the other channel's still apply.
      if (!applyHv || mismatch[hv]) return;
      SetParamFromMap(QString(key).replace(rng, QStringLiteral("HVRANGE")), v, hvRangeNode(hv),
                      nullptr);
      return;
    }
  }
  // The first node that has the parameter takes the entry, in the order board, channel, spectrum,
  // ROI, MCS. A codename that none of them has is ignored without a message.
  if (!SetParamFromMap(key, v, board_, channel_) && !SetParamFromMap(key, v, spectrum_, roi_))
    SetParamFromMap(key, v, mcs_, nullptr);
}

// ------------------------------------------------------------- end of load

void DeviceControlDockWidget::endOfLoad(bool customLoaded, const bool mismatch[2]) {
  // Every text file has its custom section, empty or not: an empty one
  // must not put the panel into custom settings.
  if (customLoaded && !customPage_->customParams().empty()) {
    // A failure to set the switch is only logged, and the steps below still run: the panel shows
    // custom mode, the table is filled, and the parameters are applied and saved under DEFAULT.
    try {
      if (board_)
        if (ModelParameter* on = board_->getParameter(MODEL_PARAM_CUSTOM_PARAMS_ENABLE))
          on->setValue(1.0);
    } catch (const VARNMCAException& e) {
      logger().error("LoadSettings: custom parameters enable: %s [ERR %d]", e.message().c_str(),
                     e.code());
    }
    customPage_->showCustomSettingsOn();
    ui_->lineEdit_warning->setText(QStringLiteral("Warning: custom settings are active "));
    if (board_) board_->setCustomSettingsActive(true);
    customPage_->FillCustomParamsTable();
    customPage_->ApplyCustomParams();
    customPage_->SaveCustomParamsFile(QStringLiteral("DEFAULT"));
  }
  if (!loadSkipped_.isEmpty()) {
    // In a job run nobody is there to read it; the log has every entry.
    if (!jobsActive_)
      prompts().information(parentWidget(), tr("Load settings"),
                            tr("Your rights do not allow changing these settings; they were left "
                               "as they are: %1.")
                                .arg(loadSkipped_.join(QStringLiteral(", "))));
    // Emptied in a job run too, so that the next load does not report entries left over from this
    // one.
    loadSkipped_.clear();
  }
  // Both channels share one box, shown after the other steps of the load are done.
  if (mismatch[0] || mismatch[1]) {
    QString text = QStringLiteral("Some HV settings have not been applied: ");
    if (mismatch[0])
      text += QStringLiteral(
          "HV channel 0 range is different from the one in the configuration file.\n");
    if (mismatch[1])
      text += QStringLiteral(
          "HV channel 1 range is different from the one in the configuration file.\n");
    prompts().warning(parentWidget(), tr("HV settings"), text);
  }
}

}  // namespace VARN
