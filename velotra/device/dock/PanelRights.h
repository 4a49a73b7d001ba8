// Which device rights the panel's controls need: the same rules grey the
// controls and refuse a change at its entry, so that a control reached in
// any other way (a key, a load, the slot called directly) is refused too.
#pragma once

#include <QList>

class QWidget;

namespace VARN {

class DeviceControlDockWidget;
class ModelParameter;

class PanelRights {
 public:
  explicit PanelRights(DeviceControlDockWidget& panel) : panel_(panel) {}

  void setUserRights(const QList<int>* rights) { rights_ = rights; }
  // Controls by the signed-in user's device rights.
  void UpdateGUIForUser();
  // The right a change of this control needs; -1 for none beyond 45.
  int rightForControl(const QWidget* control) const;
  // True when the signed-in user may use the control (a box otherwise).
  bool requireControlRight(const QWidget* control);
  // Whether the signed-in user may use the control, without a box.
  bool userMay(const QWidget* control) const;
  // A copied or loaded value may not give a user what the control of the
  // same setting refuses him.
  bool mayCopyParameter(const ModelParameter* target) const;

 private:
  DeviceControlDockWidget& panel_;
  const QList<int>* rights_ = nullptr;
};

}  // namespace VARN
