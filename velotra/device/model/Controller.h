// Binding of Qt widgets to device parameters. A controller keeps named
// control maps (codename to widget), binds each map to the node whose
// parameters it shows, refreshes widgets from parameters and writes
// widgets into parameters, and follows the model: a change of the active
// channel rebinds its maps, a changed parameter refreshes its widget.
//
// Two guards keep programmatic changes from going round: updatingGUI is set
// while widgets are refreshed, so their change signals write nothing, and
// updatingParameters while widgets are written, so the events those writes
// raise refresh nothing. Both are restored, not cleared, so nesting keeps
// the outer guard.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <utility>
#include <vector>

#include "ModelItem.h"

class QComboBox;
class QRadioButton;

namespace VARN {

class Channel;
class ModelParameter;
class ParametrizedBase;

class ParametrizedControllerBase : public ModelListener {
 public:
  using ControlMap = QHash<QString, QPointer<QWidget>>;

  ParametrizedControllerBase();
  ~ParametrizedControllerBase() override;
  ParametrizedControllerBase(const ParametrizedControllerBase&) = delete;
  ParametrizedControllerBase& operator=(const ParametrizedControllerBase&) = delete;

  // connectSignals, initControlMaps, then listens to the model (events 1, 2).
  void init();

  void onModelEvent(int32_t event, ModelItem* item) override;
  virtual void connectSignals() = 0;
  virtual void initControlMaps() = 0;
  virtual void updateActiveParametrized() = 0;
  virtual void onActiveChannelChange(Channel* channel);
  virtual void onParameterChange(ModelParameter* parameter);
  virtual void updateGUI();
  virtual void updateParameters();
  virtual void genericEvent(QWidget* sender, ModelParameter* parameter) = 0;
  // Nodes leave the tree: bindings to them (or below them) go, and when
  // one went the controller binds again and refreshes.
  virtual void nodesRetiring(const std::vector<ModelItem*>& nodes);

  void addControl(const QString& mapName, const QString& codename, QWidget* widget);
  void setMapParametrized(const QString& mapName, ParametrizedBase* node);
  void clearControls();
  void setControlCodename(QWidget* radioButton, const QString& valueCodename);
  ModelParameter* onControlChanged(QObject* sender, bool followGroup);
  const ControlMap* findControlMap(const ModelParameter* parameter) const;
  bool isParametrizedBound(const ParametrizedBase* node) const;
  void updateControlsOfParametrized(const QString& codename, ModelParameter* parameter,
                                    const ControlMap* map = nullptr);
  void setParameterFromControl(const QString& codename, ModelParameter* parameter,
                               const ControlMap* map = nullptr);
  void updateControlFromParameter(const QString& codename, ModelParameter* parameter,
                                  QWidget* widget);
  void setParameterFromControlValue(const QString& codename, ModelParameter* parameter,
                                    QWidget* widget);

  // The refresh and write of each kind of widget; each ignores a null
  // widget or parameter and throws VARNMCAException on a mismatch.
  void updateComboBoxFromParameter(QComboBox* box, ModelParameter* parameter);
  void updateComboBoxFromListParameter(QComboBox* box, ModelParameter* parameter);
  void updateComboBoxFromTextParameter(QComboBox* box, ModelParameter* parameter);
  void updateLineEditFromParameter(QWidget* lineEdit, ModelParameter* parameter);
  void setParameterFromRadioButtonValue(QWidget* radioButton, ModelParameter* parameter);

  // What the change slots of a widget-facing controller do with a signal
  // of one of its widgets (ControlSignalRelay calls it).
  void controlChanged(QObject* sender);

  // The radio buttons that share the button's parent, in child order.
  static std::vector<QRadioButton*> collectRadioGroup(QWidget* button);

  bool updatingGUI = false;
  bool updatingParameters = false;

 protected:
  QHash<QString, ControlMap> controlMaps;
  std::map<ParametrizedBase*, QString> boundParametrized;
  std::vector<std::pair<QPointer<QWidget>, QString>> radioValueCodenames;

 private:
  void refreshWidget(const QString& codename, ModelParameter* parameter, QWidget* widget);
  void writeWidget(ModelParameter* parameter, QWidget* widget);
  bool registered_ = false;
};

// The change slots of a widget-facing controller as one small object: it
// connects each bound widget's change signal by the widget's kind and hands
// the sender to the controller.
class ControlSignalRelay : public QObject {
  Q_OBJECT
 public:
  explicit ControlSignalRelay(ParametrizedControllerBase* controller, QObject* parent = nullptr);
  // The signal that tells of a user's change: the current index of a combo
  // box, the value of a spin box or slider, the end of an edit of a line
  // edit, the toggle of a button or a checkable group box.
  // False for a widget of a kind the relay has no change signal for.
  bool connectControl(QWidget* widget);

 public slots:
  void boolChanged(bool);
  void intChanged(int);
  void doubleChanged(double);
  void voidChanged();

 private:
  ParametrizedControllerBase* controller_;
};

}  // namespace VARN
