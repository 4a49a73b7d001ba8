// Widgets of every kind bound to the active channel's parameters, offscreen
// and edited with QTest: each edit reaches the simulator, each change made
// through the model reaches the widget, the two guards hold, a ROI rebuild
// rebinds; and one case per rule of the widget kinds.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "Controller.h"
#include "Model.h"
#include "Parameters.h"
#include "Spectra.h"
#include "support_model.h"

using namespace VARN;
using namespace modeltest;

namespace {

// A panel of one widget per kind, bound as the device panel binds its maps.
class Panel : public QWidget, public ParametrizedControllerBase {
 public:
  Panel() : relay(this) {
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{&spin, &dspin, &combo, &check, &push, &group, &radios,
                                         &edit, &slider, &flagCombo, &roiLow, &missing})
      layout->addWidget(w);
    auto* inGroup = new QVBoxLayout(&group);
    inGroup->addWidget(&missingInGroup);
    auto* inRadios = new QVBoxLayout(&radios);
    inRadios->addWidget(&positive);
    inRadios->addWidget(&negative);
    group.setCheckable(true);
    push.setCheckable(true);
    slider.setRange(0, 100);
    dspin.setDecimals(3);
    // A value is written when the typing is done, not at every key.
    spin.setKeyboardTracking(false);
    dspin.setKeyboardTracking(false);
    init();
  }

  void connectSignals() override {
    for (QWidget* w :
         std::initializer_list<QWidget*>{&spin, &dspin, &combo, &check, &push, &group, &positive,
                                         &negative, &edit, &slider, &flagCombo, &roiLow})
      relay.connectControl(w);
  }
  void initControlMaps() override {
    addControl("CHANNEL_MAP", PARAM_CH_THRESHOLD, &spin);
    addControl("CHANNEL_MAP", PARAM_CH_TRAP_TRISE, &dspin);
    addControl("CHANNEL_MAP", PARAM_CH_POLARITY, &combo);
    addControl("CHANNEL_MAP", PARAM_CH_SCA_ENABLE, &check);
    addControl("CHANNEL_MAP", PARAM_CH_SELF_TRG_ENABLE, &push);
    addControl("CHANNEL_MAP", PARAM_CH_GPIO_INHIBIT_ENABLE, &group);
    addControl("CHANNEL_MAP", PARAM_CH_START_SIN_POLARITY, &positive);
    setControlCodename(&positive, POLARITY_POSITIVE);
    setControlCodename(&negative, POLARITY_NEGATIVE);
    addControl("CHANNEL_MAP", PARAM_CH_TRAP_PEAKING, &slider);
    addControl("CHANNEL_MAP", DATA_PARAM_LIST_SAVE_E, &flagCombo);
    addControl("CHANNEL_MAP", "PARAM_NOT_ON_THIS_CHANNEL", &missing);
    addControl("CHANNEL_MAP", "PARAM_NOT_THERE_EITHER", &missingInGroup);
    addControl("SPECTRUM_MAP", DATA_PARAM_SPECTRUM_SAMPLE_ID, &edit);
    addControl("ROI_MAP", PARAM_ROI_LOW, &roiLow);
  }
  void updateActiveParametrized() override {
    Channel* ch = Model::instance().activeChannel();
    if (!ch) return;
    setMapParametrized("CHANNEL_MAP", ch);
    setMapParametrized("SPECTRUM_MAP", ch->spectrum());
    setMapParametrized("ROI_MAP", ch->spectrum()->roi(0));
  }
  void genericEvent(QWidget* sender, ModelParameter* p) override {
    ++events;
    if (p) setParameterFromControlValue(QString::fromStdString(p->getCodename()), p, sender);
  }
  ParametrizedBase* boundTo(const QString& map) const {
    for (const auto& [node, name] : boundParametrized)
      if (name == map) return node;
    return nullptr;
  }

  ControlSignalRelay relay;
  QSpinBox spin, roiLow, missing;
  QDoubleSpinBox dspin;
  QComboBox combo, flagCombo;
  QCheckBox check;
  QPushButton push{"push"};
  QGroupBox group{"group"};
  QSpinBox missingInGroup;  // after its group box, so that it goes first
  QWidget radios;
  QRadioButton positive{"+"}, negative{"-"};
  QLineEdit edit;
  QSlider slider{Qt::Horizontal};
  int events = 0;
};

// A parameter of any shape, for the rules of one widget kind.
class Shaped : public ModelParameter {
 public:
  Shaped(int32_t kind, int32_t mask, double min, double max, double incr, double value,
         ValueEntries entries = {})
      : ModelParameter(CodenameTag{}, nullptr, 0, "TEST_SHAPED", units::adimensional(),
                       kTypeModelParameter) {
    kind_ = kind;
    valueTypeMask_ = mask;
    minimum_ = min;
    maximum_ = max;
    increment_ = incr;
    values_ = std::move(entries);
    current_.number = value;
    current_.codename = "VALUE";
    current_.label = "12.3457";
  }
};

}  // namespace

class BindingTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    buildNetwork();
    a = openBoard(kSerialA);
    ch = a->channels()[0].get();
    c = ch->getHandle();
  }
  void cleanup() {
    Model::instance().setActiveChannel(nullptr);
    resetModel();
  }

  void activeChannelBindsAndRefreshes();
  void editsReachTheDeviceAndChangesReachTheWidgets();
  void guardsKeepProgrammaticChangesFromGoingRound();
  void aRoiRebuildRebindsBeforeTheOldRoiGoes();
  void rulesOfTheWidgetKinds();

 private:
  Board* a = nullptr;
  Channel* ch = nullptr;
  VARN_MCA_HANDLE c = 0;
};

void BindingTest::activeChannelBindsAndRefreshes() {
  Panel panel;
  LogCapture log(0);
  QCOMPARE(panel.boundTo("CHANNEL_MAP"), static_cast<ParametrizedBase*>(nullptr));
  rawSet(a->channels()[1]->getHandle(), PARAM_CH_THRESHOLD, 222);
  Model::instance().setActiveChannel(ch);
  QCOMPARE(panel.boundTo("CHANNEL_MAP"), static_cast<ParametrizedBase*>(ch));
  QCOMPARE(panel.spin.value(), 100);
  QCOMPARE(panel.spin.maximum(), 16383);
  QCOMPARE(panel.dspin.value(), 4.0);
  QCOMPARE(panel.dspin.maximum(), 20.0);  // 20000 ns
  QCOMPARE(panel.combo.count(), 2);
  QCOMPARE(panel.combo.currentText(), QString("Positive"));
  QCOMPARE(panel.combo.currentData().toString(), QString(POLARITY_POSITIVE));
  QVERIFY(panel.positive.isChecked());
  QCOMPARE(panel.slider.value(), 50);
  QCOMPARE(panel.events, 0);  // refreshing wrote nothing
  // What the channel lacks is disabled, unless it sits in a group box.
  QVERIFY(panel.missing.testAttribute(Qt::WA_ForceDisabled));
  QVERIFY(!panel.missingInGroup.testAttribute(Qt::WA_ForceDisabled));  // its group box decides
  QVERIFY(log.contains(
      "updateControlFromParameter: parameter 'PARAM_NOT_ON_THIS_CHANNEL' not supported by active "
      "channel. [ERR -1]"));
  Model::instance().setActiveChannel(a->channels()[1].get());
  QCOMPARE(panel.spin.value(), 222);
  Model::instance().setActiveChannel(nullptr);
  QCOMPARE(panel.boundTo("CHANNEL_MAP"), static_cast<ParametrizedBase*>(nullptr));
}

void BindingTest::editsReachTheDeviceAndChangesReachTheWidgets() {
  Panel panel;
  QCOMPARE(VARN_MCA_SetData(c, VARN_MCA_DATA_LISTS, 8, uint32_t(5)), 0);  // "Save E" off
  Model::instance().setActiveChannel(ch);
  const VARN_MCA_HANDLE spec = ch->spectrum()->getHandle();
  auto sampleId = [spec] {
    std::vector<char> id(size_t(SAMPLEID_MAXLEN) + 1, '\0');
    VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, 2048, id.data());
    return std::string(id.data());
  };
  // Edits, each read back from the library.
  QTest::keyClick(&panel.spin, Qt::Key_Up);
  QCOMPARE(raw(c, PARAM_CH_THRESHOLD), 101.0);
  panel.dspin.selectAll();
  QTest::keyClicks(&panel.dspin, "2.5");
  QTest::keyClick(&panel.dspin, Qt::Key_Enter);
  QCOMPARE(raw(c, PARAM_CH_TRAP_TRISE), 2500.0);
  QTest::keyClick(&panel.combo, Qt::Key_Down);
  QCOMPARE(raw(c, PARAM_CH_POLARITY), 1.0);
  QTest::keyClick(&panel.check, Qt::Key_Space);
  QCOMPARE(raw(c, PARAM_CH_SCA_ENABLE), 1.0);
  QTest::keyClick(&panel.push, Qt::Key_Space);
  QCOMPARE(raw(c, PARAM_CH_SELF_TRG_ENABLE), panel.push.isChecked() ? 1.0 : 0.0);
  const bool groupWas = panel.group.isChecked();
  QTest::keyClick(&panel.group, Qt::Key_Space);
  QCOMPARE(panel.group.isChecked(), !groupWas);
  QCOMPARE(raw(c, PARAM_CH_GPIO_INHIBIT_ENABLE), panel.group.isChecked() ? 1.0 : 0.0);
  QTest::keyClick(&panel.negative, Qt::Key_Space);
  QCOMPARE(raw(c, PARAM_CH_START_SIN_POLARITY), 1.0);
  QTest::keyClick(&panel.slider, Qt::Key_PageUp);
  QCOMPARE(raw(c, PARAM_CH_TRAP_PEAKING), 60.0);
  panel.edit.selectAll();
  QTest::keyClicks(&panel.edit, "S-42");
  QTest::keyClick(&panel.edit, Qt::Key_Return);
  QCOMPARE(sampleId(), std::string("S-42"));
  QTest::keyClick(&panel.flagCombo, Qt::Key_Down);
  uint32_t mask = 0;
  VARN_MCA_GetData(c, VARN_MCA_DATA_LISTS, 8, &mask);
  QCOMPARE(mask & 2u, 2u);

  // Changes made through the model, elsewhere, reach the widgets (event 2)
  // and are not written back.
  const int events = panel.events;
  ch->getParameter(PARAM_CH_THRESHOLD)->setValue(777.0);
  QCOMPARE(panel.spin.value(), 777);
  ch->getParameter(PARAM_CH_TRAP_TRISE)->setValue(3.2);
  QCOMPARE(panel.dspin.value(), 3.2);
  ch->getParameter(PARAM_CH_POLARITY)->setValue(std::string(POLARITY_POSITIVE));
  QCOMPARE(panel.combo.currentIndex(), 0);
  ch->getParameter(PARAM_CH_SCA_ENABLE)->setValue(0.0);
  QVERIFY(!panel.check.isChecked());
  ch->getParameter(PARAM_CH_SELF_TRG_ENABLE)->setValue(1.0);
  QVERIFY(panel.push.isChecked());
  QCOMPARE(panel.push.text(), QString("True"));
  ch->getParameter(PARAM_CH_GPIO_INHIBIT_ENABLE)->setValue(0.0);
  QVERIFY(!panel.group.isChecked());
  ch->getParameter(PARAM_CH_START_SIN_POLARITY)->setValue(std::string(POLARITY_POSITIVE));
  QVERIFY(panel.positive.isChecked() && !panel.negative.isChecked());
  ch->getParameter(PARAM_CH_TRAP_PEAKING)->setValue(20.0);
  QCOMPARE(panel.slider.value(), 20);
  ch->spectrum()->getParameter(DATA_PARAM_SPECTRUM_SAMPLE_ID)->setValue(std::string("X9"));
  QCOMPARE(panel.edit.text(), QString("X9"));
  ch->getParameter(DATA_PARAM_LIST_SAVE_E)->setValue(0.0);
  QCOMPARE(panel.flagCombo.currentData().toString(), QString(MODEL_VALUE_FALSE));
  QCOMPARE(panel.events, events);
  QCOMPARE(raw(c, PARAM_CH_THRESHOLD), 777.0);
  // A change on another channel leaves the panel alone.
  a->channels()[1]->getParameter(PARAM_CH_THRESHOLD)->setValue(5.0);
  QCOMPARE(panel.spin.value(), 777);
}

void BindingTest::guardsKeepProgrammaticChangesFromGoingRound() {
  Panel panel;
  Model::instance().setActiveChannel(ch);
  // With updatingGUI set a widget's change writes nothing.
  panel.updatingGUI = true;
  QTest::keyClick(&panel.spin, Qt::Key_Up);
  QCOMPARE(panel.spin.value(), 101);
  QCOMPARE(raw(c, PARAM_CH_THRESHOLD), 100.0);
  panel.slider.setValue(33);
  panel.updatingGUI = false;
  QCOMPARE(panel.events, 0);
  // With updatingParameters set a parameter's change refreshes nothing.
  panel.updatingParameters = true;
  ch->getParameter(PARAM_CH_THRESHOLD)->setValue(555.0);
  QCOMPARE(panel.spin.value(), 101);
  panel.updatingParameters = false;
  // Writing every widget puts what they show on the device, and the events
  // of those writes refresh nothing in the middle of it.
  panel.updateParameters();
  QCOMPARE(raw(c, PARAM_CH_THRESHOLD), 101.0);
  QCOMPARE(raw(c, PARAM_CH_TRAP_PEAKING), 33.0);
  QVERIFY(!panel.updatingParameters && !panel.updatingGUI);
}

void BindingTest::aRoiRebuildRebindsBeforeTheOldRoiGoes() {
  Panel panel;
  Model::instance().setActiveChannel(ch);
  Spectrum* spec = ch->spectrum();
  ROI* old = spec->roi(0);
  QCOMPARE(panel.boundTo("ROI_MAP"), static_cast<ParametrizedBase*>(old));
  spec->setNROIs(2);
  QVERIFY(panel.boundTo("ROI_MAP") != static_cast<ParametrizedBase*>(old));
  QCOMPARE(panel.boundTo("ROI_MAP"), static_cast<ParametrizedBase*>(spec->roi(0)));
  settle();  // the old ROI is freed now
  QCOMPARE(int(Model::instance().retiredCount()), 0);
  QTest::keyClick(&panel.roiLow, Qt::Key_Up);
  QCOMPARE(raw(spec->roi(0)->getHandle(), PARAM_ROI_LOW), 1.0);
}

void BindingTest::rulesOfTheWidgetKinds() {
  BareController bare;
  LogCapture log(1);
  auto entries01 = [] { return makeEntries({{0, "OFF", "Off"}, {1, "ON", "On"}}); };
  // Spin box: bounds and step toward zero, the value to the nearest.
  {
    QSpinBox spin;
    Shaped p(RANGE, 3, 0.9, 10.7, 1.5, 2.5);
    bare.updateControlFromParameter("TEST_SHAPED", &p, &spin);
    QCOMPARE(spin.minimum(), 0);
    QCOMPARE(spin.maximum(), 10);
    QCOMPARE(spin.singleStep(), 1);
    QCOMPARE(spin.value(), 3);
    Shaped list(LIST, 3, 0, 0, 0, 0, entries01());
    bare.updateControlFromParameter("TEST_SHAPED", &list, &spin);
    QVERIFY(!spin.isEnabled());
    QVERIFY(log.contains("spinners only supports RANGE parameter types [ERR -1]"));
  }
  // Line edit: a number-only parameter in six significant digits; the
  // integer display rounds.
  {
    QLineEdit edit;
    Shaped number(RANGE, 1, 0, 100, 0, 12.345678);
    bare.updateControlFromParameter("TEST_SHAPED", &number, &edit);
    QCOMPARE(edit.text(), QString("12.3457"));
    Shaped whole(RANGE, 3, 0, 100, 0, 12.6);
    whole.setIntegerDisplay(true);
    bare.updateControlFromParameter("TEST_SHAPED", &whole, &edit);
    QCOMPARE(edit.text(), QString("13"));
    Shaped neither(RANGE, 0, 0, 100, 0, 1);
    bare.updateControlFromParameter("TEST_SHAPED", &neither, &edit);
    QVERIFY(edit.text().isEmpty());
    QVERIFY(log.contains("has an unsupported value type '0'."));
  }
  // Group box: 0 or 1 only.
  {
    QGroupBox box;
    Shaped half(LIST, 3, 0, 0, 0, 0.5, entries01());
    bare.updateControlFromParameter("TEST_SHAPED", &half, &box);
    QVERIFY(
        log.contains("updateControlFromParameter: Unexpected value '0.500' for parameter which "
                     "should only support "
                     "only values [0.0 | 1.0] [ERR -1]"));
    QVERIFY(!box.isEnabled());
    Shaped on(LIST, 3, 0, 0, 0, 1, entries01());
    bare.updateControlFromParameter("TEST_SHAPED", &on,
                                    &box);  // not checkable: enabled by the value
    QVERIFY(box.isEnabled());
    Shaped three(LIST, 3, 0, 0, 0, 1, makeEntries({{0, "A", "a"}, {3, "B", "b"}}));
    bare.updateControlFromParameter("TEST_SHAPED", &three, &box);
    QVERIFY(log.contains("QGroupBox only supports LIST parameter types values == [0.0 | 1.0]"));
  }
  // Combo box: no matching entry or no entries show no selection; a text
  // parameter shows its one value.
  {
    QComboBox combo;
    Shaped stray(LIST, 3, 0, 0, 0, 7, entries01());
    bare.updateControlFromParameter("TEST_SHAPED", &stray, &combo);
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.currentIndex(), -1);
    Shaped empty(LIST, 1, 0, 0, 0, 0);
    bare.updateControlFromParameter("TEST_SHAPED", &empty, &combo);
    QCOMPARE(combo.count(), 0);
    QCOMPARE(combo.currentIndex(), -1);
    Shaped text(TEXT, 2, 0, 0, 0, 0);
    bare.updateControlFromParameter("TEST_SHAPED", &text, &combo);
    QCOMPARE(combo.currentText(), QString("12.3457"));
    QCOMPARE(combo.currentData().toInt(), 0);
    Shaped range(RANGE, 3, 0, 1, 1, 0);
    bare.updateControlFromParameter("TEST_SHAPED", &range, &combo);
    QVERIFY(log.contains("Parameters of type '0' not supported by comboboxes."));
  }
  // Check box: one that cannot be checked is left as it is; push button and
  // slider take their own kinds only.
  {
    QCheckBox check;
    check.setCheckable(false);
    Shaped on(LIST, 3, 0, 0, 0, 1, entries01());
    bare.updateControlFromParameter("TEST_SHAPED", &on, &check);
    QVERIFY(!check.isChecked() && check.isEnabled());
    QPushButton push;
    Shaped range(RANGE, 3, 0, 1, 1, 0);
    bare.updateControlFromParameter("TEST_SHAPED", &range, &push);
    QVERIFY(log.contains("QPushButton only supports LIST parameter types [ERR -1]"));
    QSlider slider;
    slider.setRange(0, 100);
    bare.updateControlFromParameter("TEST_SHAPED", &on, &slider);
    QVERIFY(log.contains("slider only supports RANGE parameter types [ERR -1]"));
  }
  // A radio group with nothing checked writes nothing; unwriteable and
  // unreadable parameters are skipped.
  {
    QWidget group;
    QRadioButton one(&group), two(&group);
    bare.setControlCodename(&one, "ONE");
    Shaped target(LIST, 3, 0, 0, 0, 0, makeEntries({{0, "ONE", "one"}, {1, "TWO", "two"}}));
    bare.setParameterFromControlValue("TEST_SHAPED", &target, &one);
    QVERIFY(log.contains(
        "[WW] setParameterFromRadioButtonValue: no radiobutton checked in this group."));
    two.setChecked(true);  // a button without a value codename
    bare.setParameterFromControlValue("TEST_SHAPED", &target, &one);
    QCOMPARE(target.currentValue().codename, std::string("VALUE"));
    one.setChecked(true);
    bare.setParameterFromControlValue("TEST_SHAPED", &target, &two);
    QCOMPARE(target.currentValue().codename, std::string("ONE"));
  }
  {
    QSpinBox spin;
    Board* b = a;
    ModelParameter* icr = b->channels()[0]->getParameter("PARAM_CH_ICR_COUNTS");
    spin.setValue(5);
    LogCapture info(2);
    bare.setParameterFromControlValue("PARAM_CH_ICR_COUNTS", icr, &spin);
    QVERIFY(info.contains(
        "[II] setParameterFromControlValue: skipping unwriteable parameter 'PARAM_CH_ICR_COUNTS'"));
    bare.setParameterFromControlValue("PARAM_MISSING", nullptr, &spin);
    QVERIFY(info.contains(
        "[EE] setParameterFromControlValue: parameter 'PARAM_MISSING' not supported by active "
        "channel. [ERR -1]"));
    QVERIFY(spin.isEnabled());  // a failed write keeps what the user set
    QCOMPARE(spin.value(), 5);
  }
  // The maps: a later widget for a codename replaces the first, a later map
  // for a node replaces the first, and a sender in no map finds nothing.
  {
    QSpinBox first, second;
    bare.addControl("M", PARAM_CH_THRESHOLD, &first);
    bare.addControl("M", PARAM_CH_THRESHOLD, &second);
    bare.addControl("N", PARAM_CH_THRESHOLD, &first);
    bare.setMapParametrized("M", ch);
    bare.setMapParametrized("N", ch);
    bare.setMapParametrized("NO_SUCH_MAP", a);
    QVERIFY(bare.isParametrizedBound(ch) && !bare.isParametrizedBound(a));
    QCOMPARE(bare.onControlChanged(&first, true), ch->getParameter(PARAM_CH_THRESHOLD));
    QVERIFY(!bare.onControlChanged(&second, true));
    QVERIFY(!bare.onControlChanged(nullptr, true));
    bare.clearControls();
    QVERIFY(!bare.isParametrizedBound(ch));
  }
}

QTEST_MAIN(BindingTest)
#include "test_binding.moc"
