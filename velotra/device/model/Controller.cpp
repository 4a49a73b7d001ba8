/*
 * Keeps Qt widgets and model parameters in step in both directions. Named control maps tie
 * parameter codenames to widgets, and a separate table binds model nodes to map names, so a change
 * of the active channel swaps the nodes while the widgets stay. Model events arrive in
 * onModelEvent() and end in refreshWidget(); widget signals arrive through ControlSignalRelay in
 * controlChanged(), which finds the parameter behind the widget and hands both to genericEvent().
 * Two flags, updatingGUI and updatingParameters, stop one direction from setting off the other.
 * init() has to run after construction, since it fills the maps and subscribes to the events.
 */
#include "Controller.h"
#include "FlagGuard.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "Channel.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Numbers.h"
#include "Parametrized.h"

namespace VARN {

namespace {

// Restores a guard to what it was.
using Guard = FlagGuard;

VARNMCAException ruleError(const char* text) { return VARNMCAException(text, std::string(), -1); }

// Every entry of the parameter is 0 or 1 (no entries: nothing to test).
void requireZeroOneEntries(const ModelParameter* p, const char* error) {
  for (const auto& e : p->getValues())
    if (e->number != 0.0 && e->number != 1.0) throw ruleError(error);
}

// Checks the current value, where requireZeroOneEntries() checks the list of choices. Both 0 and 1
// are exact as doubles, so callers may compare the result with == 1.0.
double zeroOneValue(const ParameterValue& v) {
  if (v.number != 0.0 && v.number != 1.0)
    throw VARNMCAException::formatted(
        -1,
        "Unexpected value '%.3f' for parameter which should only support only values [0.0 | 1.0]",
        v.number);
  return v.number;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ParametrizedControllerBase::ParametrizedControllerBase() { Model::instance().addController(this); }

// The listener is removed only if init() added it, while the constructor's addController() is
// undone in any case.
ParametrizedControllerBase::~ParametrizedControllerBase() {
  clearControls();
  if (registered_) Model::instance().removeListener(this);
  Model::instance().removeController(this);
}

// The subscription comes last, so that no model event reaches the controller before its maps are
// filled.
void ParametrizedControllerBase::init() {
  connectSignals();
  initControlMaps();
  Model::instance().addListener(this, kEventActiveChannel | kEventParameterChanged);
  registered_ = true;
}

void ParametrizedControllerBase::onModelEvent(int32_t event, ModelItem* item) {
  // While updateParameters() writes the widgets' values, each write can raise a change event that
  // would refresh widgets not yet written. Events in that time are dropped, not kept for later.
  if (updatingParameters) return;
  if (event == kEventActiveChannel)
    onActiveChannelChange(dynamic_cast<Channel*>(item));
  else if (event == kEventParameterChanged)
    onParameterChange(dynamic_cast<ModelParameter*>(item));
}

// The old bindings go first; otherwise the nodes of the previous channel would still count as
// bound and their changes would reach the widgets. The argument is not used, so a null channel is
// fine here.
void ParametrizedControllerBase::onActiveChannelChange(Channel*) {
  boundParametrized.clear();
  updateActiveParametrized();
  updateGUI();
}

// Changes in nodes that are not bound are ignored, and so are parameters without a control, for
// which findControlMap() finds nothing.
void ParametrizedControllerBase::onParameterChange(ModelParameter* p) {
  if (p && isParametrizedBound(p->getOwner())) updateControlsOfParametrized(q(p->getCodename()), p);
}

// The bindings hold plain pointers, so a bound node that lies within a retiring one must be
// unbound before it goes: when a board retires, the bindings of its channels go with it. The nodes
// must still be alive during this call, because isWithin() is asked of them. Bindings and widgets
// are renewed only if something was dropped.
void ParametrizedControllerBase::nodesRetiring(const std::vector<ModelItem*>& nodes) {
  bool dropped = false;
  for (auto it = boundParametrized.begin(); it != boundParametrized.end();) {
    bool gone = false;
    for (ModelItem* n : nodes) gone = gone || it->first->isWithin(n);
    if (gone) {
      // erase() returns the next entry, so the iterator moves on only in the other branch.
      it = boundParametrized.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  if (dropped) {
    updateActiveParametrized();
    updateGUI();
  }
}

// Setting a widget emits the same signals as a user's change; the guard makes controlChanged()
// ignore them.
void ParametrizedControllerBase::updateGUI() {
  Guard guard(updatingGUI);
  const auto bound = boundParametrized;  // a refresh may rebind
  for (const auto& [node, mapName] : bound) {
    // An unknown map name gives an empty map, so that node is passed over. The copy keeps the loop
    // valid if the maps change during a refresh.
    const ControlMap map = controlMaps.value(mapName);
    for (auto it = map.begin(); it != map.end(); ++it)
      updateControlFromParameter(it.key(), node->getParameter(it.key().toStdString()), it.value());
  }
}

// Writes the whole form to the bound nodes, the reverse of updateGUI(). Handing over the map
// matters for a parameter the node lacks: findControlMap() would return null for it and the write
// would end silently, whereas with the map it is logged as unsupported.
void ParametrizedControllerBase::updateParameters() {
  Guard guard(updatingParameters);
  const auto bound = boundParametrized;
  for (const auto& [node, mapName] : bound) {
    const ControlMap map = controlMaps.value(mapName);
    for (auto it = map.begin(); it != map.end(); ++it)
      setParameterFromControl(it.key(), node->getParameter(it.key().toStdString()), &map);
  }
}

void ParametrizedControllerBase::addControl(const QString& mapName, const QString& codename,
                                            QWidget* widget) {
  if (!widget) return;
  // Creates the map on first use. Controls must therefore be added before setMapParametrized(),
  // which refuses a name without a map.
  controlMaps[mapName].insert(codename, widget);
}

// A node has one map at a time, so binding it again replaces the earlier name. Several nodes may
// share a map name.
void ParametrizedControllerBase::setMapParametrized(const QString& mapName,
                                                    ParametrizedBase* node) {
  if (!node || !controlMaps.contains(mapName)) return;
  boundParametrized[node] = mapName;
}

void ParametrizedControllerBase::clearControls() {
  controlMaps.clear();
  boundParametrized.clear();
}

// Sets the parameter value a radio button stands for. A button keeps a single entry: a second call
// replaces its code.
void ParametrizedControllerBase::setControlCodename(QWidget* button, const QString& valueCodename) {
  if (!button) return;
  for (auto& [widget, code] : radioValueCodenames)
    if (widget == button) {
      code = valueCodename;
      return;
    }
  radioValueCodenames.emplace_back(button, valueCodename);
}

// The group is the radio buttons that are direct children of the same parent, the same set that Qt
// makes exclusive by default. A button without a parent forms a group of its own, and null gives
// an empty one.
std::vector<QRadioButton*> ParametrizedControllerBase::collectRadioGroup(QWidget* button) {
  std::vector<QRadioButton*> group;
  QObject* parent = button ? button->parent() : nullptr;
  if (!parent) {
    if (auto* r = qobject_cast<QRadioButton*>(button)) group.push_back(r);
    return group;
  }
  for (QObject* c : parent->children())
    if (auto* r = qobject_cast<QRadioButton*>(c)) group.push_back(r);
  return group;
}

// Finds the parameter behind a widget by searching the maps of the bound nodes from value to key.
// Only one radio button of a group needs to be in a map, so the whole group is tried; followGroup
// is false in those inner calls, which keeps them from expanding the group again. The result is
// null if the widget is in no bound map or the node lacks the parameter.
ModelParameter* ParametrizedControllerBase::onControlChanged(QObject* sender, bool followGroup) {
  if (!sender) return nullptr;
  if (followGroup)
    if (auto* radio = qobject_cast<QRadioButton*>(sender)) {
      for (QRadioButton* b : collectRadioGroup(radio))
        if (ModelParameter* p = onControlChanged(b, false)) return p;
      return nullptr;
    }
  for (const auto& [node, mapName] : boundParametrized) {
    const ControlMap map = controlMaps.value(mapName);
    QString found = QStringLiteral("__INVALID_CODENAME__");
    for (auto it = map.begin(); it != map.end(); ++it)
      if (it.value() == sender) {
        found = it.key();
        break;
      }
    if (found != QLatin1String("__INVALID_CODENAME__"))
      return node->getParameter(found.toStdString());
  }
  return nullptr;
}

// Null if any link is missing: the parameter, the binding of its owner, the map or a control for
// the codename. The pointer leads into controlMaps, so it must not be kept across a change of the
// maps.
const ParametrizedControllerBase::ControlMap* ParametrizedControllerBase::findControlMap(
    const ModelParameter* p) const {
  if (!p) return nullptr;
  auto it = boundParametrized.find(p->getOwner());
  if (it == boundParametrized.end()) return nullptr;
  auto map = controlMaps.find(it->second);
  if (map == controlMaps.end() || !map->contains(q(p->getCodename()))) return nullptr;
  return &map.value();
}

bool ParametrizedControllerBase::isParametrizedBound(const ParametrizedBase* node) const {
  // The table's keys are non-const pointers; the cast serves the lookup alone and the node is not
  // changed.
  return node && boundParametrized.count(const_cast<ParametrizedBase*>(node)) > 0;
}

void ParametrizedControllerBase::updateControlsOfParametrized(const QString& codename,
                                                              ModelParameter* p,
                                                              const ControlMap* map) {
  // A caller that already holds the map passes it and saves the lookup. A codename missing from
  // that map gives a null widget, which the next call ignores.
  if (!map) map = findControlMap(p);
  if (!map) return;
  updateControlFromParameter(codename, p, map->value(codename));
}

void ParametrizedControllerBase::setParameterFromControl(const QString& codename, ModelParameter* p,
                                                         const ControlMap* map) {
  if (!map) map = findControlMap(p);
  if (!map) return;
  setParameterFromControlValue(codename, p, map->value(codename));
}

// Errors end here in the log, so one control that does not fit its parameter cannot stop the
// refresh of the others. The guard puts back the earlier state of the flag, so within updateGUI()
// it stays set after each widget.
void ParametrizedControllerBase::updateControlFromParameter(const QString& codename,
                                                            ModelParameter* p, QWidget* widget) {
  if (!widget) return;
  // A refresh of one widget is as programmatic as a refresh of all.
  Guard guard(updatingGUI);
  try {
    if (!p)
      throw VARNMCAException::formatted(-1, "parameter '%s' not supported by active channel.",
                                        codename.toUtf8().constData());
    if (!p->isReadable()) {
      logger().info("updateControlFromParameter: skipping unreadable parameter '%s'",
                    codename.toUtf8().constData());
      return;
    }
    refreshWidget(codename, p, widget);
  } catch (const VARNMCAException& e) {
    logger().error("updateControlFromParameter: %s [ERR %d]", e.message().c_str(), e.code());
    // The failed control is greyed out, except when its direct parent is a group box.
    if (!qobject_cast<QGroupBox*>(widget->parentWidget())) widget->setEnabled(false);
  }
}

// Picks the refresh by widget type and throws when the parameter's kind does not suit the widget;
// updateControlFromParameter() catches that. A widget of a type not tested here is left as it is.
void ParametrizedControllerBase::refreshWidget(const QString&, ModelParameter* p, QWidget* widget) {
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    updateComboBoxFromParameter(combo, p);
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    if (p->getKind() != RANGE) throw ruleError("spinners only supports RANGE parameter types");
    const ParameterValue& v = p->getValue();
    // The range goes before the value, because Qt limits a value to the range in force: with a
    // spin box's default of 0 to 99, a value of 500 would become 99.
    spin->setRange(truncated<int>(p->getMinimum()), truncated<int>(p->getMaximum()));
    spin->setSingleStep(truncated<int>(p->getIncrement()));
    // Adding 0.5 before the cut rounds a positive value to the nearest whole number: 2.6 becomes
    // 3.1 and shows as 3.
    spin->setValue(truncated<int>(v.number + 0.5));
  } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(widget)) {
    if (p->getKind() != RANGE) throw ruleError("spinners only supports RANGE parameter types");
    const ParameterValue& v = p->getValue();
    dspin->setRange(p->getMinimum(), p->getMaximum());
    dspin->setSingleStep(p->getIncrement());
    dspin->setValue(v.number);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    if (p->getKind() != LIST) throw ruleError("QGroupBox only supports LIST parameter types");
    requireZeroOneEntries(p, "QGroupBox only supports LIST parameter types values == [0.0 | 1.0]");
    const double v = zeroOneValue(p->getValue());
    // Undoes an earlier disabling. A checkable box then shows the value as its check mark; a plain
    // one shows it as enabled or disabled, which carries over to the widgets inside. writeWidget()
    // reads the value back in the same way.
    group->setEnabled(true);
    if (group->isCheckable())
      group->setChecked(v == 1.0);
    else
      group->setEnabled(v == 1.0);
  } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    // The mapped button merely stands for its group: the one to check is the one whose value
    // codename equals the parameter's. Several groups may use the same codename, TRUE for
    // instance, so the button must also belong to this group. Without a match the group keeps its
    // state.
    const QString code = q(p->getValue().codename);
    const std::vector<QRadioButton*> group = collectRadioGroup(radio);
    for (const auto& [button, value] : radioValueCodenames)
      if (button && value == code &&
          std::find(group.begin(), group.end(), button.data()) != group.end()) {
        static_cast<QRadioButton*>(button.data())->setChecked(true);
        break;
      }
  } else if (qobject_cast<QLineEdit*>(widget)) {
    updateLineEditFromParameter(widget, p);
  } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
    if (p->getKind() != LIST) throw ruleError("QPushButton only supports LIST parameter types");
    requireZeroOneEntries(p,
                          "QPushButton only supports LIST parameter types values == [0.0 | 1.0]");
    const ParameterValue& v = p->getValue();
    push->setChecked(zeroOneValue(v) == 1.0);
    push->setText(q(v.toString()));
  }
  if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    if (check->isCheckable()) {
      requireZeroOneEntries(p,
                            "QCheckBox only supports LIST parameter types values == [0.0 | 1.0]");
      check->setChecked(zeroOneValue(p->getValue()) == 1.0);
    }
  }
  if (auto* slider = qobject_cast<QSlider*>(widget)) {
    if (p->getKind() != RANGE) throw ruleError("slider only supports RANGE parameter types");
    // Cut toward zero, not rounded as in the spin box: 2.6 puts the slider at 2. The slider's own
    // range is not touched here.
    slider->setValue(truncated<int>(p->getValue().number));
  }
}

void ParametrizedControllerBase::updateComboBoxFromParameter(QComboBox* box, ModelParameter* p) {
  if (!box || !p) return;
  // Emptied first so that repeated refreshes do not pile up entries. Clearing and filling emit
  // index changes, which the guard set by updateControlFromParameter() keeps from counting as user
  // input.
  box->clear();
  if (p->getKind() == LIST)
    updateComboBoxFromListParameter(box, p);
  else if (p->getKind() == TEXT)
    updateComboBoxFromTextParameter(box, p);
  else
    throw VARNMCAException::formatted(-1, "Parameters of type '%d' not supported by comboboxes.",
                                      p->getKind());
}

void ParametrizedControllerBase::updateComboBoxFromListParameter(QComboBox* box,
                                                                 ModelParameter* p) {
  if (!box || !p) return;
  if (p->getKind() != LIST)
    throw VARNMCAException::formatted(
        -1, "updateComboBoxFromListParameter: expected parameter of type '%d' but got type %d'.",
        int(LIST), p->getKind());
  const ParameterValue& v = p->getValue();
  // Stays -1 if no entry equals the current value. It must still be set at the end, because Qt
  // selects the first item added to an empty box by itself.
  int selected = -1;
  for (const auto& e : p->getValues()) {
    // The user sees the formatted text, while the codename travels as item data; writeWidget()
    // reads that data back.
    box->addItem(q(e->toStringWithFormatter()), q(e->codename));
    if (*e == v) selected = box->count() - 1;
  }
  box->setCurrentIndex(selected);
}

void ParametrizedControllerBase::updateComboBoxFromTextParameter(QComboBox* box,
                                                                 ModelParameter* p) {
  if (!box || !p) return;
  if (p->getKind() != TEXT)
    throw VARNMCAException::formatted(
        -1, "updateComboBoxFromListParameter: expected parameter of type '%d' but got type %d'.",
        int(TEXT), p->getKind());
  box->addItem(q(p->getValue().toString()), 0);
  box->setCurrentIndex(0);
}

void ParametrizedControllerBase::updateLineEditFromParameter(QWidget* widget, ModelParameter* p) {
  auto* edit = qobject_cast<QLineEdit*>(widget);
  if (!edit || !p) return;
  // Text is preferred when the parameter offers both text and number. With whole-number display
  // 41.7 shows as 42; a parameter with numbers only gets six significant digits, so 1234567 shows
  // as 1.23457e+06.
  const int32_t mask = p->getValueTypeMask();
  if (mask & kValueText) {
    const ParameterValue& v = p->getValue();
    edit->setText(p->isIntegerDisplay() ? QString::number(truncated<qlonglong>(v.number + 0.5))
                                        : q(v.toString()));
  } else if (mask & kValueNumber) {
    edit->setText(QStringLiteral("%1").arg(p->getValue().number, 0, 'g', 6));
  } else {
    logger().warning(
        "updateLineEditFromParameter: parameter '%s' has an unsupported value type '%d'.",
        p->getCodename().c_str(), mask);
    edit->clear();
  }
}

// A parameter that cannot be written is skipped with a note, and a failed write is logged and goes
// no further, so updateParameters() carries on with the remaining controls.
void ParametrizedControllerBase::setParameterFromControlValue(const QString& codename,
                                                              ModelParameter* p, QWidget* widget) {
  if (!widget) return;
  try {
    if (!p)
      throw VARNMCAException::formatted(-1, "parameter '%s' not supported by active channel.",
                                        codename.toUtf8().constData());
    if (!p->isWriteable()) {
      logger().info("setParameterFromControlValue: skipping unwriteable parameter '%s'",
                    codename.toUtf8().constData());
      return;
    }
    writeWidget(p, widget);
  } catch (const VARNMCAException& e) {
    logger().error("setParameterFromControlValue: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void ParametrizedControllerBase::writeWidget(ModelParameter* p, QWidget* widget) {
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    const QString text = combo->currentData().toString();
    // Nothing is selected, so there is nothing to write.
    if (text.isEmpty()) return;
    // A parameter that takes numbers alone cannot be given the codename, so the entry with that
    // codename supplies its number; without such an entry nothing is written. Other parameters get
    // the codename itself.
    if (p->getValueTypeMask() == kValueNumber) {
      for (const auto& e : p->getValues())
        if (q(e->codename) == text) {
          p->setValue(e->number);
          return;
        }
      return;
    }
    p->setValue(text.toStdString());
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    p->setValue(double(spin->value()));
  } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(widget)) {
    p->setValue(dspin->value());
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    p->setValue(group->isCheckable() ? (group->isChecked() ? 1.0 : 0.0)
                                     : (group->isEnabled() ? 1.0 : 0.0));
  } else if (qobject_cast<QRadioButton*>(widget)) {
    setParameterFromRadioButtonValue(widget, p);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    p->setValue(std::string(edit->text().toUtf8().constData()));
  } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
    p->setValue(push->isChecked() ? 1.0 : 0.0);
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    p->setValue(check->isChecked() ? 1.0 : 0.0);
  } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
    p->setValue(double(slider->value()));
  }
}

// Any button of the group may be passed in; the checked one decides. The code stays empty if none
// is checked and becomes __INVALID__ if the checked one has no value codename. Both cases end in
// the warning and leave the parameter alone.
void ParametrizedControllerBase::setParameterFromRadioButtonValue(QWidget* button,
                                                                  ModelParameter* p) {
  if (!button || !p) return;
  QString code;
  for (QRadioButton* b : collectRadioGroup(button))
    if (b->isChecked()) {
      code = QStringLiteral("__INVALID__");
      for (const auto& [w, value] : radioValueCodenames)
        if (w == b) code = value;
      break;
    }
  if (code.isEmpty() || code == QLatin1String("__INVALID__")) {
    logger().warning("setParameterFromRadioButtonValue: no radiobutton checked in this group.");
    return;
  }
  p->setValue(code.toStdString());
}

// Changes made by a refresh stop here, so genericEvent() hears of changes from outside it. The
// parameter passed on is null when the widget belongs to no bound node.
void ParametrizedControllerBase::controlChanged(QObject* sender) {
  if (updatingGUI) return;
  auto* widget = qobject_cast<QWidget*>(sender);
  genericEvent(widget, onControlChanged(widget, true));
}

// ----------------------------------------------------------------- relay

ControlSignalRelay::ControlSignalRelay(ParametrizedControllerBase* controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

// Joins signals with different arguments into one path. The new value is not passed along, since
// it can be read from the widget itself. The result is false for null and for a widget type not
// listed, so the caller can tell that nothing was connected.
bool ControlSignalRelay::connectControl(QWidget* w) {
  if (auto* combo = qobject_cast<QComboBox*>(w))
    return connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &ControlSignalRelay::intChanged);
  if (auto* spin = qobject_cast<QSpinBox*>(w))
    return connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                   &ControlSignalRelay::intChanged);
  if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w))
    return connect(dspin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                   &ControlSignalRelay::doubleChanged);
  if (auto* group = qobject_cast<QGroupBox*>(w))
    return connect(group, &QGroupBox::toggled, this, &ControlSignalRelay::boolChanged);
  // Fires on Enter or when the field loses focus, not at each key, so half-typed text is not
  // reported.
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    return connect(edit, &QLineEdit::editingFinished, this, &ControlSignalRelay::voidChanged);
  if (auto* slider = qobject_cast<QSlider*>(w))
    return connect(slider, &QSlider::valueChanged, this, &ControlSignalRelay::intChanged);
  // Covers radio buttons, check boxes and push buttons. Picking another radio button emits toggled
  // twice, once for the button going off and once for the one going on, so controlChanged() runs
  // for both if both are connected. A push button emits it only when checkable.
  if (auto* button = qobject_cast<QAbstractButton*>(w))
    return connect(button, &QAbstractButton::toggled, this, &ControlSignalRelay::boolChanged);
  return false;
}

// sender() is known only while a slot runs for a signal, so it is read here and handed on as an
// argument.
void ControlSignalRelay::boolChanged(bool) { controller_->controlChanged(sender()); }
void ControlSignalRelay::intChanged(int) { controller_->controlChanged(sender()); }
void ControlSignalRelay::doubleChanged(double) { controller_->controlChanged(sender()); }
void ControlSignalRelay::voidChanged() { controller_->controlChanged(sender()); }

}  // namespace VARN
