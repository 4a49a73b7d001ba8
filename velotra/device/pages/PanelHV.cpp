// The HV page: power switch, range change, read-outs and status lamps of the
// board's two HV channels.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "HVChannel.h"
#include "HarlinAdminRecords.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "PanelForms.h"
#include "UserRights.h"

namespace VARN {

namespace {

// Statuses are compared by exact text: the four listed ones give red, "OFF" gives grey, and any
// other text, a ramp or an empty one included, gives green. The single arg() call fills both
// places of %1, so border and background match.
QString lampStyle(const QString& status) {
  QString colour;
  if (status == QLatin1String("OVC") || status == QLatin1String("OVV") ||
      status == QLatin1String("OVT") || status == QLatin1String("Inhibit"))
    colour = QStringLiteral("red");
  else if (status == QLatin1String("OFF"))
    colour = QStringLiteral("grey");
  else
    colour = QStringLiteral("rgb(46,249,113)");
  return QStringLiteral(
             "QLabel{background-color: %1;border-color: %1;border-width: 4px;border-style: "
             "solid;border-radius: 10px;margin:1px;padding:1px;}")
      .arg(colour);
}

}  // namespace

void DeviceControlDockWidget::HVCh0OnOff() { hvOnOff(0); }
void DeviceControlDockWidget::HVCh1OnOff() { hvOnOff(1); }

// Switches a channel from the state the device reports, not from the button's caption, then
// redraws the page from a new reading.
void DeviceControlDockWidget::hvOnOff(int i) {
  HVChannel* hv = hvChannel(i);
  QPushButton* button = i == 0 ? hvUi_->pushButton_HVPow0 : hvUi_->pushButton_HVPow1;
  // Without a channel the right is not even asked for. Either refusal leaves the device alone and
  // only sets the controls' enabled state again.
  if (!hv || !requireControlRight(button)) {
    updateHVControls();
    return;
  }
  try {
    // Must come before powerStatus(), so that SwitchOnOff gets the current state and not the one
    // kept from an earlier tick.
    hv->UpdatePowerStatus();
    const std::string power = hv->powerStatus();
    hv->SwitchOnOff(power);
    // The selectors stay locked from a switch-on until the supply reads OFF.
    // Locked from a switch-on; unlocked by the first OFF reading after the
    // supply was seen powered (it may read a stale status right after a
    // command).
    if (hv->powerStatus() == MODEL_VALUE_ON) hvLocked_[i] = true;
    // Forgets powered readings from before this command. If the ticks after a switch-on read OFF,
    // ON, OFF, the first OFF keeps the lock, ON sets this flag, and the last OFF releases the
    // selectors.
    hvSeenOn_[i] = false;
  } catch (const VARNMCAException& e) {
    logger().error("HV channel %d on/off: %s [ERR %d]", i, e.message().c_str(), e.code());
  }
  // Also runs after a failed command, so the page shows what the supply really does.
  refreshHVMonitors();
}

// The index sent by the box is dropped, as setNewRange reads the box's current index itself.
void DeviceControlDockWidget::SetNewHV0Range(int) { setNewRange(0, 0); }
void DeviceControlDockWidget::SetNewHV1Range(int) { setNewRange(1, 0); }

// The box already shows the new choice when this runs, so every refusal after the parameter lookup
// has to put the active range back. After an accepted choice the panel is rebuilt, because set
// values and limits belong to the range and not to the channel.
void DeviceControlDockWidget::setNewRange(int i, int) {
  // Changes the panel itself makes to the box, in putBack or during the rebuild below, arrive here
  // too and must not be taken for the user's choice.
  if (updatingGUI || refilling_) return;
  HVChannel* hv = hvChannel(i);
  QComboBox* box = i == 0 ? hvUi_->comboBox_HVR0 : hvUi_->comboBox_HVR1;
  if (!hv) return;
  ModelParameter* active = hv->getParameter(PARAM_HVCH_ACTIVE_RANGE);
  auto putBack = [&]() {
    FlagGuard gui(updatingGUI);
    if (active) updateControlFromParameter(QLatin1String(PARAM_HVCH_ACTIVE_RANGE), active, box);
  };
  if (!active || !requireControlRight(box)) {
    putBack();
    return;
  }
  // The range of a powered supply is not changed under it.
  ModelParameter* status = hv->getParameter(PARAM_HVCH_STATUS);
  // Only an exact OFF lets the change through, so a supply that is still ramping down counts as
  // powered.
  if (status && HVChannel::formatStatus(status->getValue().number) != "OFF") {
    prompts().warning(dock_, QObject::tr("HV Range"),
                      QObject::tr("Switch HV channel %1 off before changing its range.").arg(i));
    putBack();
    return;
  }
  if (i == 0) logger().info("Setting new HV range.");
  const QString question = i == 0 ? QStringLiteral("Set new active Range for HV channel 0?\n")
                                  : QStringLiteral("Set new active Range for HV channel 1?\n");
  // Anything but Ok, closing the dialog included, restores the box.
  if (prompts().message(dock_, QMessageBox::Information, QObject::tr("HV Range"), question,
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
    putBack();
    return;
  }
  const int index = box->currentIndex();
  const auto& values = active->getValues();
  try {
    // The box's position is used as the position in the parameter's value list: index 1 writes the
    // codename of values[1]. An index of -1 (nothing selected) or one past the list writes
    // nothing.
    if (index >= 0 && size_t(index) < values.size())
      active->setValue(values[size_t(index)]->codename);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting HV range: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(dock_, i == 0 ? QStringLiteral("HV control") : QStringLiteral("HV config"),
                       QStringLiteral("An error occurred setting HV parameter: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  // Reached after a failed write too, so the controls return to the range the channel really has.
  // The flag makes the box's signals during the rebuild end at the check at the top.
  FlagGuard refill(refilling_);
  try {
    clearControls();
    updateActiveParametrized();
    updateGUI();
    // Asked for only after the refresh, so that the values below are taken from the range now
    // active.
    HVRange* range = hvRange(i);
    if (range && i == 0 && record_)
      if (ModelParameter* vmon = range->getParameter(PARAM_HVRANGE_VMON))
        record_->highVoltageMax = float(vmon->getMaximum());
    // Selecting another range changes the voltage, current and ramp parameters without a write to
    // any of them, so each has to be handed to the binding here.
    UpdateTovrinParamsMap(active);
    if (range)
      for (const char* code : {PARAM_HVRANGE_VMAX, PARAM_HVRANGE_VSET, PARAM_HVRANGE_ISET,
                               PARAM_HVRANGE_RAMPDOWN, PARAM_HVRANGE_RAMPUP})
        if (ModelParameter* p = range->getParameter(code)) UpdateTovrinParamsMap(p);
  } catch (const VARNMCAException& e) {
    logger().error("HV range refresh: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void DeviceControlDockWidget::HV0StatusChanged(const QString& s) { paintLamp(0, s); }
void DeviceControlDockWidget::HV1StatusChanged(const QString& s) { paintLamp(1, s); }

void DeviceControlDockWidget::paintLamp(int i, const QString& status) {
  (i == 0 ? hvUi_->label_Led0 : hvUi_->label_Led1)->setStyleSheet(lampStyle(status));
}

// One monitor tick of the HV page: read-outs, status, power text, and the
// selectors unlocked once a supply reads OFF.
void DeviceControlDockWidget::refreshHVMonitors() {
  for (int i = 0; i < 2; ++i) {
    HVChannel* hv = hvChannel(i);
    HVRange* range = hvRange(i);
    QLineEdit* vmon = i == 0 ? hvUi_->lineEdit_VMon0 : hvUi_->lineEdit_VMon1;
    QLineEdit* imon = i == 0 ? hvUi_->lineEdit_IMon0 : hvUi_->lineEdit_IMon1;
    QLineEdit* st = i == 0 ? hvUi_->lineEdit_HVSt0 : hvUi_->lineEdit_HVSt1;
    QPushButton* power = i == 0 ? hvUi_->pushButton_HVPow0 : hvUi_->pushButton_HVPow1;
    // An absent channel shows N/A and keeps its lock flags; the loop goes on to the other one.
    if (!hv) {
      vmon->setText(QStringLiteral("N/A"));
      imon->setText(QStringLiteral("N/A"));
      st->setText(QStringLiteral("N/A"));
      continue;
    }
    // The try is inside the loop, so an error on channel 0 does not stop channel 1 from being
    // read. Fields after the failing read keep their former text.
    try {
      if (range) {
        // The voltage is shown without decimals and the current with two: 1234.6 appears as "1235"
        // and 0.123 as "0.12".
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
        // Stored before the push, so one change makes one record even if the push throws. The
        // readings OFF, ON, ON push nothing for the second ON.
        hvStatusRecorded_ = text;
        pushRecord("HV status");
      }
      // The caption comes from the power status, read separately from the status text above;
      // anything but ON is shown as OFF.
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
  // Runs after both channels' flags are settled, so a lock released in this tick frees its
  // selectors at once.
  updateHVControls();
}

void DeviceControlDockWidget::updateHVControls() {
  QWidget* selectors[2][2] = {{hvUi_->comboBox_HVR0, hvUi_->comboBox_HVInh0},
                              {hvUi_->comboBox_HVR1, hvUi_->comboBox_HVInh1}};
  for (int i = 0; i < 2; ++i) {
    const bool present = hvChannel(i) != nullptr;
    (i == 0 ? hvUi_->groupBox_13 : hvUi_->groupBox_14)->setEnabled(present);
    // The lock is tested before the user's right, so even a user with the DetectorHv right cannot
    // use the range and inhibit selectors while it holds.
    if (hvLocked_[i])
      for (QWidget* w : selectors[i]) w->setEnabled(false);
    else if (present && userSession().hasRight(UserAction::DetectorHv))
      for (QWidget* w : selectors[i]) w->setEnabled(true);
  }
}

}  // namespace VARN
