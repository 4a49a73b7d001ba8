/*
 * Runs the power switch, range selector, read-outs and lamps of two high-voltage supplies, and
 * takes their entries when settings are loaded or saved. A one-second timer drives
 * refreshHVMonitors, which shows the readings and then lets updateHVControls enable or grey the
 * selectors. The lock and seen-powered flags of each channel tie hvOnOff to that tick: the switch
 * sets the lock and a later tick releases it. A range change rebuilds the panel's controls, so the
 * panel's updatingGUI and refilling flags keep such programmatic changes from being taken for the
 * user's. During a load, a channel whose active range differs from the file's is marked once and
 * reported at the end.
 */
#include "HvPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "PanelValues.h"
#include "SettingsFiles.h"
#include "SettingsFileParse.h"
#include "ActiveNodes.h"
#include "DocumentBinding.h"
#include "FlagGuard.h"
#include "HarlinAdminRecords.h"
#include "HVChannel.h"
#include "ModelParameter.h"
#include "PageUnits.h"
#include "PanelRights.h"
#include "Prompts.h"
#include "ui_HvPage.h"
#include "UserRights.h"

namespace VARN {

namespace {

// Four texts give red and OFF gives grey; whatever is not listed, such as ON, takes the green of
// the last branch. A new status text that should not look green has to be added here. The
// comparison is exact, capitals included.
QString lampStyle(const QString& status) {
  QString colour;
  if (status == QLatin1String("OVC") || status == QLatin1String("OVV") ||
      status == QLatin1String("OVT") || status == QLatin1String("Inhibit"))
    colour = QStringLiteral("red");
  else if (status == QLatin1String("OFF"))
    colour = QStringLiteral("grey");
  else
    colour = QStringLiteral("rgb(46,249,113)");
  // A single arg call fills both %1 places, because it replaces every occurrence of the
  // lowest-numbered marker, so border and background share one colour.
  return QStringLiteral(
             "QLabel{background-color: %1;border-color: %1;border-width: 4px;border-style: "
             "solid;border-radius: 10px;margin:1px;padding:1px;}")
      .arg(colour);
}

}  // namespace

HvPage::HvPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::HvPage>()) {
  ui_->setupUi(this);
  pageunits::appendMicro({ui_->label_72, ui_->label_82}, QLatin1Char('A'));
  // The timer is a child of the page, so Qt deletes it with the page and no tick can reach a
  // destroyed one. Ticks come from the event loop, hence not before this constructor has returned.
  auto* timer = new QTimer(this);
  timer->setObjectName(QStringLiteral("hvMonitorTimer"));
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, &HvPage::refreshHVMonitors);
  timer->start();
}

// Defined here because the header only forward-declares the form class, and unique_ptr needs the
// complete type to delete it.
HvPage::~HvPage() = default;

void HvPage::HVCh0OnOff() { hvOnOff(0); }
void HvPage::HVCh1OnOff() { hvOnOff(1); }

// Reads the power state, hands it to SwitchOnOff, sets the selector lock and then runs a monitor
// pass at once, so the page does not wait for the next tick. A missing channel ends the method
// before the user's right is asked for.
void HvPage::hvOnOff(int i) {
  HVChannel* hv = panel_.hvChannel(i);
  QPushButton* button = i == 0 ? ui_->pushButton_HVPow0 : ui_->pushButton_HVPow1;
  if (!hv || !panel_.rights().requireControlRight(button)) {
    updateHVControls();
    return;
  }
  try {
    // The state is read anew before the switch, since the one kept from the last tick may be up to
    // a second old.
    hv->UpdatePowerStatus();
    const std::string power = hv->powerStatus();
    hv->SwitchOnOff(power);
    // The selectors stay locked from a switch-on until the supply reads OFF.
    // Locked from a switch-on; unlocked by the first OFF reading after the
    // supply was seen powered (it may read a stale status right after a
    // command).
    if (hv->powerStatus() == MODEL_VALUE_ON) hvLocked_[i] = true;
    // Forgetting that the supply was seen powered is what makes the lock hold. After a switch-on a
    // tick that still reads OFF finds false here and keeps the lock; the first other reading sets
    // it to true, and only an OFF after that unlocks.
    hvSeenOn_[i] = false;
  } catch (const VARNMCAException& e) {
    logger().error("HV channel %d on/off: %s [ERR %d]", i, e.message().c_str(), e.code());
  }
  refreshHVMonitors();
}

void HvPage::SetNewHV0Range(int) { setNewRange(0); }
void HvPage::SetNewHV1Range(int) { setNewRange(1); }

// The combo box already shows the new choice when this runs, so each refusal on the way has to put
// the old one back. Only after the user's OK is the range written and everything that depends on
// it refilled.
void HvPage::setNewRange(int i) {
  // Filling or resetting the box also changes its index. Without this test such changes would ask
  // the user to confirm a range nobody chose.
  if (panel_.updatingGUI || panel_.refilling) return;
  HVChannel* hv = panel_.hvChannel(i);
  QComboBox* box = i == 0 ? ui_->comboBox_HVR0 : ui_->comboBox_HVR1;
  if (!hv) return;
  ModelParameter* active = hv->getParameter(PARAM_HVCH_ACTIVE_RANGE);
  // Shows the parameter's present value again. The guard is needed because the box changes under
  // it, which would otherwise lead straight back into this method.
  auto putBack = [&]() {
    FlagGuard gui(panel_.updatingGUI);
    if (active)
      panel_.updateControlFromParameter(QLatin1String(PARAM_HVCH_ACTIVE_RANGE), active, box);
  };
  if (!active || !panel_.rights().requireControlRight(box)) {
    putBack();
    return;
  }
  // The range of a powered supply is not changed under it.
  ModelParameter* status = hv->getParameter(PARAM_HVCH_STATUS);
  if (status && HVChannel::formatStatus(status->getValue().number) != "OFF") {
    prompts().warning(panel_.parentWidget(), QObject::tr("HV Range"),
                      QObject::tr("Switch HV channel %1 off before changing its range.").arg(i));
    putBack();
    return;
  }
  if (i == 0) logger().info("Setting new HV range.");
  const QString question = i == 0 ? QStringLiteral("Set new active Range for HV channel 0?\n")
                                  : QStringLiteral("Set new active Range for HV channel 1?\n");
  if (prompts().message(panel_.parentWidget(), QMessageBox::Information, QObject::tr("HV Range"),
                        question, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
    putBack();
    return;
  }
  // The index is used directly in the parameter's value list, so the box must keep its entries in
  // that list's order. An empty box gives -1 and nothing is written.
  const int index = box->currentIndex();
  const auto& values = active->getValues();
  try {
    if (index >= 0 && size_t(index) < values.size())
      active->setValue(values[size_t(index)]->codename);
  } catch (const VARNMCAException& e) {
    // A failed write is reported but does not end the method: the refill below still runs, so the
    // controls are filled from the parameters and not left on the rejected choice.
    logger().error("An error occurred setting HV range: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(),
                       i == 0 ? QStringLiteral("HV control") : QStringLiteral("HV config"),
                       QStringLiteral("An error occurred setting HV parameter: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  // Held to the end of the method, because the rebuild empties and fills the range boxes as well,
  // and setNewRange must ignore that.
  FlagGuard refill(panel_.refilling);
  try {
    panel_.clearControls();
    panel_.updateActiveParametrized();
    panel_.updateGUI();
    // Asked for only after the rebuild, so that no range pointer obtained before the change is
    // used. Only channel 0 feeds the record's highVoltageMax, which takes the maximum of that
    // range's VMON parameter.
    HVRange* range = panel_.hvRange(i);
    if (range && i == 0 && panel_.binding().record())
      if (ModelParameter* vmon = range->getParameter(PARAM_HVRANGE_VMON))
        panel_.binding().record()->highVoltageMax = float(vmon->getMaximum());
    // The active range is entered in the document's map together with five settings of the range,
    // since these now belong to another range than the one the map last saw.
    panel_.binding().UpdateTovrinParamsMap(active);
    if (range)
      for (const char* code : {PARAM_HVRANGE_VMAX, PARAM_HVRANGE_VSET, PARAM_HVRANGE_ISET,
                               PARAM_HVRANGE_RAMPDOWN, PARAM_HVRANGE_RAMPUP})
        if (ModelParameter* p = range->getParameter(code))
          panel_.binding().UpdateTovrinParamsMap(p);
  } catch (const VARNMCAException& e) {
    logger().error("HV range refresh: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void HvPage::HV0StatusChanged(const QString& s) { paintLamp(0, s); }
void HvPage::HV1StatusChanged(const QString& s) { paintLamp(1, s); }

void HvPage::paintLamp(int i, const QString& status) {
  (i == 0 ? ui_->label_Led0 : ui_->label_Led1)->setStyleSheet(lampStyle(status));
}

// One monitor tick of the HV page: read-outs, status, power text, and the
// selectors unlocked once a supply reads OFF.
void HvPage::refreshHVMonitors() {
  for (int i = 0; i < 2; ++i) {
    HVChannel* hv = panel_.hvChannel(i);
    HVRange* range = panel_.hvRange(i);
    QLineEdit* vmon = i == 0 ? ui_->lineEdit_VMon0 : ui_->lineEdit_VMon1;
    QLineEdit* imon = i == 0 ? ui_->lineEdit_IMon0 : ui_->lineEdit_IMon1;
    QLineEdit* st = i == 0 ? ui_->lineEdit_HVSt0 : ui_->lineEdit_HVSt1;
    QPushButton* power = i == 0 ? ui_->pushButton_HVPow0 : ui_->pushButton_HVPow1;
    // An absent channel shows N/A and is passed over, which leaves its lock flags as they were.
    if (!hv) {
      vmon->setText(QStringLiteral("N/A"));
      imon->setText(QStringLiteral("N/A"));
      st->setText(QStringLiteral("N/A"));
      continue;
    }
    // Each channel has its own try, so a read failure on channel 0 is logged and channel 1 is
    // still read in the same tick.
    try {
      if (range) {
        if (ModelParameter* p = range->getParameter(PARAM_HVRANGE_VMON))
          vmon->setText(QString::number(p->getValue().number, 'f', 0));
        if (ModelParameter* p = range->getParameter(PARAM_HVRANGE_IMON))
          imon->setText(QString::number(p->getValue().number, 'f', 2));
      }
      QString text = QStringLiteral("N/A");
      if (ModelParameter* p = hv->getParameter(PARAM_HVCH_STATUS))
        text = QString::fromStdString(HVChannel::formatStatus(p->getValue().number));
      st->setText(text);
      // The document's HV follows the supply once it has settled (ON after
      // a ramp, OFF after a switch-off), not only the next setting change.
      if (i == 0 && text != hvStatusRecorded_) {
        // Stored before the push so that an unchanged status pushes nothing on later ticks. ON
        // read ten times in a row gives one record, not ten.
        hvStatusRecorded_ = text;
        panel_.binding().pushRecord("HV status");
      }
      // The button's text comes from the power state, not from the status text above, so both have
      // to be read on each tick.
      hv->UpdatePowerStatus();
      power->setText(hv->powerStatus() == MODEL_VALUE_ON ? QStringLiteral("ON")
                                                         : QStringLiteral("OFF"));
      // The supply may still read OFF in the instant after a switch-on.
      if (text != QLatin1String("OFF"))
        hvSeenOn_[i] = true;
      else if (hvSeenOn_[i])
        hvLocked_[i] = false;
    } catch (const VARNMCAException& e) {
      logger().error("HV monitor: %s [ERR %d]", e.message().c_str(), e.code());
    }
  }
  // Runs after both channels, as it applies the lock flags the loop has just settled.
  updateHVControls();
}

// The lock goes first: a locked channel has its range and inhibit selectors greyed whatever the
// user's rights. An unlocked one is opened only when the channel exists and the user holds the HV
// right; otherwise the selectors are left as applyUserRights set them.
void HvPage::updateHVControls() {
  QWidget* selectors[2][2] = {{ui_->comboBox_HVR0, ui_->comboBox_HVInh0},
                              {ui_->comboBox_HVR1, ui_->comboBox_HVInh1}};
  for (int i = 0; i < 2; ++i) {
    const bool present = panel_.hvChannel(i) != nullptr;
    (i == 0 ? ui_->groupBox_13 : ui_->groupBox_14)->setEnabled(present);
    if (hvLocked_[i])
      for (QWidget* w : selectors[i]) w->setEnabled(false);
    else if (present && userSession().hasRight(UserAction::DetectorHv))
      for (QWidget* w : selectors[i]) w->setEnabled(true);
  }
}

// Names and polarities are filled on refresh and not by the timer; a channel that does not exist
// shows N/A in both fields.
void HvPage::fillHVTexts() {
  QLineEdit* names[2] = {ui_->lineEdit_HVCh0, ui_->lineEdit_HVCh1};
  QLineEdit* polarities[2] = {ui_->lineEdit_HVPol0, ui_->lineEdit_HVPol1};
  for (int i = 0; i < 2; ++i) {
    const HVChannel* hv = panel_.hvChannel(i);
    names[i]->setText(hv ? QString::fromStdString(hv->getName()) : QStringLiteral("N/A"));
    polarities[i]->setText(hv ? QString::fromStdString(hv->polarity()) : QStringLiteral("N/A"));
  }
}

// The full HV right covers setting values and switching; each of the two
// narrower rights opens only its own controls.
void HvPage::applyUserRights(const QList<int>& rights) {
  QWidget* setValues[] = {ui_->spinBox_Ramp0, ui_->spinBox_Ramp1, ui_->spinBox_VSet0,
                          ui_->spinBox_VSet1};
  QWidget* power[] = {ui_->pushButton_HVPow0, ui_->pushButton_HVPow1};
  QWidget* selectors[] = {ui_->comboBox_HVInh0, ui_->comboBox_HVInh1, ui_->comboBox_HVR0,
                          ui_->comboBox_HVR1};
  // Takes a bare pointer, which carries no length, so the counts 4, 2 and 4 in the calls must be
  // kept equal to the array sizes.
  auto setAll = [](QWidget* const* ws, size_t n, bool on) {
    for (size_t i = 0; i < n; ++i) ws[i]->setEnabled(on);
  };
  // Everything is closed first, so a user with none of the three rights tested below ends with all
  // ten controls greyed.
  setAll(setValues, 4, false);
  setAll(power, 2, false);
  setAll(selectors, 4, false);
  if (rights.contains(46)) {
    logger().info("User has full HV control.");
    setAll(setValues, 4, true);
    setAll(power, 2, true);
    setAll(selectors, 4, true);
  } else {
    if (rights.contains(47)) {
      logger().info("User can only set new HV values.");
      setAll(setValues, 4, true);
      setAll(power, 2, false);
      setAll(selectors, 4, false);
    }
    if (rights.contains(48)) {
      logger().info("User can only switch HV on/off.");
      setAll(setValues, 4, false);
      setAll(power, 2, true);
      setAll(selectors, 4, false);
    }
  }
}

// Writes the value of the ramp-up spin box into the ramp-down parameter and then into the
// document's map: with 50 in spinBox_Ramp0, channel 0 also ramps down at 50. Without a range, or
// without that parameter, nothing happens.
void HvPage::followRamp(int i) {
  HVRange* range = panel_.hvRange(i);
  QSpinBox* ramp = i == 0 ? ui_->spinBox_Ramp0 : ui_->spinBox_Ramp1;
  if (ModelParameter* down = range ? range->getParameter(PARAM_HVRANGE_RAMPDOWN) : nullptr) {
    panel_.setParameterFromControlValue(QString::fromLatin1(PARAM_HVRANGE_RAMPDOWN), down, ramp);
    panel_.binding().UpdateTovrinParamsMap(down);
  }
}

// The ramp down follows the ramp up of the same supply.
void HvPage::afterWrite(ModelParameter* p) {
  // The written parameter may belong to either supply, so it is compared with both ranges, and
  // only the matching one has its ramp down adjusted.
  for (int i = 0; i < 2; ++i)
    if (panel::isParam(p, panel_.hvRange(i), PARAM_HVRANGE_RAMPUP)) followRamp(i);
}

void HvPage::refresh() {
  updateHVControls();
  fillHVTexts();
}

// Works by a mark as well as by its result: a mismatch stays set in the load, and later range
// entries are skipped because of it. The active-range entry must therefore be handled before the
// range's own settings. A channel without that parameter counts as a mismatch.
bool HvPage::hvRangeGuard(int hv, const QString& rangeCodename, SettingsLoad& load) {
  HVChannel* h = panel_.hvChannel(hv);
  ModelParameter* active = h ? h->getParameter(PARAM_HVCH_ACTIVE_RANGE) : nullptr;
  const QString present =
      active ? QString::fromStdString(active->currentValue().codename) : QString();
  if (active && present == rangeCodename.trimmed()) return true;
  load.rangeMismatch[hv] = true;
  logger().warning(
      "LoadSettings: skipping HV CH%d range settings because active range does not match the "
      "one in config file.",
      hv);
  return false;
}

// Returns true for an entry that belongs to this page, even when it is deliberately not applied,
// and false for one that does not. Hv entries carry their channel in target, while Map entries
// carry it inside the key.
bool HvPage::applySettingsEntry(const SettingsEntry& e, SettingsLoad& load) {
  const ActiveNodes& at = panel_.nodes();
  SettingsFiles& files = panel_.settingsFiles();
  if (e.kind == SettingsEntry::Hv) {
    if (!load.applyHv) return true;
    if (e.key == QLatin1String("PARAM_HVCH_ACTIVE_RANGE")) {
      // An entry from XML serves only for the comparison and is not written. From other sources a
      // matching range goes on to the write below.
      if (!hvRangeGuard(e.target, e.value, load) || e.xml) return true;
    } else if (e.key.contains(QLatin1String("PARAM_HVRANGE")) && load.rangeMismatch[e.target]) {
      return true;
    }
    files.SetParamFromMap(e.key, e.value, at.hvNode(e.target), at.hvRangeNode(e.target));
    return true;
  }
  if (e.kind != SettingsEntry::Map) return false;
  // A document's map names each HV channel and range by its index.
  for (int hv = 0; hv < 2; ++hv) {
    // The underscores on both sides keep HVCH1 from matching a longer index such as HVCH10.
    const QString ch = QStringLiteral("HVCH%1").arg(hv);
    const QString rng = QStringLiteral("HVRANGE%1").arg(hv);
    if (e.key.contains(QLatin1Char('_') + ch + QLatin1Char('_'))) {
      if (!load.applyHv) return true;
      if (e.key == QStringLiteral("PARAM_%1_ACTIVE_RANGE").arg(ch) &&
          !hvRangeGuard(hv, e.value, load))
        return true;
      // The index is taken out to get the plain codename, so PARAM_HVCH1_ACTIVE_RANGE becomes
      // PARAM_HVCH_ACTIVE_RANGE and the node says which channel is meant. The key is copied first
      // because replace changes the string in place.
      files.SetParamFromMap(QString(e.key).replace(ch, QStringLiteral("HVCH")), e.value,
                            at.hvNode(hv), nullptr);
      return true;
    }
    if (e.key.contains(QLatin1Char('_') + rng + QLatin1Char('_'))) {
      if (!load.applyHv || load.rangeMismatch[hv]) return true;
      files.SetParamFromMap(QString(e.key).replace(rng, QStringLiteral("HVRANGE")), e.value,
                            at.hvRangeNode(hv), nullptr);
      return true;
    }
  }
  return false;
}

// Gathers the mismatches of both channels into one warning, so the user gets a single message
// after the load and not one for each skipped entry.
void HvPage::settingsLoadEnded(SettingsLoad& load) {
  if (!load.rangeMismatch[0] && !load.rangeMismatch[1]) return;
  QString text = QStringLiteral("Some HV settings have not been applied: ");
  for (int hv = 0; hv < 2; ++hv)
    if (load.rangeMismatch[hv])
      text += QStringLiteral(
                  "HV channel %1 range is different from the one in the configuration file.\n")
                  .arg(hv);
  load.warnings.emplace_back(panel::trPanel("HV settings"), text);
}

// Channels without a node get no section, so a file saved from a board with one supply holds one
// HV section.
void HvPage::addSettingsSections(SettingsSections& sections) const {
  const ActiveNodes& at = panel_.nodes();
  for (int hv = 0; hv < 2; ++hv)
    if (at.hvNode(hv)) sections.hv.emplace_back(at.hvNode(hv), at.hvRangeNode(hv));
}

}  // namespace VARN
