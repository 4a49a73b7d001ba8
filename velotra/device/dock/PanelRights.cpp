// Which device rights the panel's controls need: the same rules grey the
// controls and refuse a change at its entry, so that a control reached in
// any other way (a key, a load, the slot called directly) is refused too.
#include <QWidget>
#include "PanelRights.h"

#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FormTables.h"
#include "ModelParameter.h"
#include "ProgramTables.h"
#include "SettingsPage.h"
#include "UserRights.h"

namespace VARN {

namespace {

struct GatedGroup {
  int right;
  const char* widget;
};

// Later rows win where a control sits under two rows (the input type and
// coupling follow the DSP right).
const GatedGroup kGated[] = {
    {49, "groupBox_presets"},
    {50, "groupBox_11"},
    {50, "groupBox_PreAmpl"},
    {50, "groupBox_Coupling"},
    {51, "groupBox_CGain"},
    {52, "groupBox_7"},
    {52, "groupBox_thr"},
    {52, "groupBox_PoleZero"},
    {52, "pushButton_optimize"},
    {52, "checkBox_LFR"},
    {52, "comboBox_Bl"},
    {52, "groupBox"},
    {52, "groupBox_PreAmpl"},
    {52, "groupBox_Coupling"},
    {53, "groupBox_custom_params"},
    {53, "groupBox_advanced"},
    {53, "pushButton_edit_config"},
    {47, "spinBox_Ramp0"},
    {47, "spinBox_Ramp1"},
    {47, "spinBox_VSet0"},
    {47, "spinBox_VSet1"},
    {48, "pushButton_HVPow0"},
    {48, "pushButton_HVPow1"},
    {46, "comboBox_HVInh0"},
    {46, "comboBox_HVInh1"},
    {46, "comboBox_HVR0"},
    {46, "comboBox_HVR1"},
};

}  // namespace

int PanelRights::rightForControl(const QWidget* control) const {
  int right = -1;
  int depth = 1 << 30;
  for (const GatedGroup& g : kGated) {
    int d = 0;
    for (const QWidget* w = control; w && w != panel_.parentWidget(); w = w->parentWidget(), ++d)
      if (w->objectName() == QLatin1String(g.widget)) {
        // The nearest gated container decides; among equals the later row.
        if (d <= depth) {
          depth = d;
          right = g.right;
        }
        break;
      }
  }
  return right;
}

bool PanelRights::requireControlRight(const QWidget* control) {
  if (!control) return true;
  const int right = rightForControl(control);
  if (right < 0) return true;
  // The full HV right covers setting values and switching.
  if ((right == 47 || right == 48) && userSession().hasRight(UserAction::DetectorHv)) return true;
  return requireRight(static_cast<UserAction>(right), panel_.parentWidget());
}

void PanelRights::UpdateGUIForUser() {
  logger().info("Updating GUI for current user.");
  const QList<int> none;
  const QList<int>& rights = rights_ ? *rights_ : none;
  struct Rule {
    int code;
    std::vector<const char*> controls;
    const char* yes;
    const char* no;
  };
  const Rule rules[] = {
      {49, {"groupBox_presets"}, "User can use presets.", "User cannot use presets."},
      {50,
       {"groupBox_11", "groupBox_PreAmpl", "groupBox_Coupling"},
       "User can configure the device.",
       "User cannot configure the device."},
      {51,
       {"groupBox_CGain"},
       "User can manage gain amplification.",
       "User cannot manage gain amplification."},
      {52,
       {"groupBox_7", "groupBox_thr", "groupBox_PoleZero", "pushButton_optimize", "checkBox_LFR",
        "comboBox_Bl", "groupBox", "groupBox_PreAmpl", "groupBox_Coupling"},
       "User can manage the digital filter.",
       "User cannot manage the digital filter."},
      {53,
       {"groupBox_custom_params"},
       "User can manage advanced settings.",
       "User cannot manage advanced settings."},
  };
  for (const Rule& r : rules) {
    const bool held = rights.contains(r.code);
    logger().info("%s", held ? r.yes : r.no);
    for (const char* name : r.controls)
      if (auto* w = panel_.parentWidget()->findChild<QWidget*>(QLatin1String(name)))
        w->setEnabled(held);
  }
  // Last: a page may lock again what the rules above opened.
  for (SettingsPage* page : panel_.pages()) page->applyUserRights(rights);
}

bool PanelRights::userMay(const QWidget* control) const {
  const int right = rightForControl(control);
  if (right < 0 || !userSession().usersSupport()) return true;
  if ((right == 47 || right == 48) && userSession().hasRight(UserAction::DetectorHv)) return true;
  return userSession().hasRight(static_cast<UserAction>(right));
}

// A copied value may not give a user what the control of the same setting
// refuses him; the bound controls tell which right a codename needs.
bool PanelRights::mayCopyParameter(const ModelParameter* target) const {
  const std::string& code = target->getCodename();
  for (size_t i = 0; i < kFormBindingCount; ++i) {
    const FormBinding& b = kFormBindings[i];
    if (code != b.codename) continue;
    const QWidget* w = panel_.parentWidget()->findChild<QWidget*>(QLatin1String(b.widget));
    const int right = w ? rightForControl(w) : -1;
    if (right < 0) continue;
    const bool held =
        userSession().hasRight(static_cast<UserAction>(right)) ||
        ((right == 47 || right == 48) && userSession().hasRight(UserAction::DetectorHv));
    if (!held) return false;
  }
  return true;
}

}  // namespace VARN
