// Copying settings between the two channels of the simulated board through
// the panel's Copy group: From and To, what is left alone (free values, run
// state, settings a user may not change), honest failure reports, the
// spreading of one setting to every channel with the list-folder rule, and
// the coincidence settings for both channels.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "BoardCommands.h"
#include "BoardConfigurations.h"
#include "HVChannel.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

// Settings of a channel worked on here: (node, codename, value) as the
// device takes them, chosen away from the defaults.
struct Setting {
  int node;  // 0 channel, 1 spectrum, 2 ROI 0, 3 MCS spectrum
  const char* codename;
  double value;
};
const Setting kSettings[] = {
    {0, VARN::PARAM_CH_THRESHOLD, 777},       {0, VARN::PARAM_CH_ENERGY_COARSE_GAIN, 16},
    {0, VARN::PARAM_CH_TRAP_TRISE, 3200},     {1, VARN::PARAM_ENERGY_SPECTRUM_NBINS, 4096},
    {1, VARN::PARAM_ENERGY_SPECTRUM_LLD, 12}, {2, VARN::PARAM_ROI_LOW, 100},
    {2, VARN::PARAM_ROI_HIGH, 900},           {3, VARN::PARAM_MCS_DWELL_TIME, 5000},
};

VARN::ParametrizedBase* nodeOf(VARN::Channel* c, int node) {
  switch (node) {
    case 0: return c;
    case 1: return c->spectrum();
    case 2: return c->spectrum() ? c->spectrum()->roi(0) : nullptr;
    default: return c->mcsSpectrum();
  }
}

// Every writeable setting both channels have, with a value that differs.
QStringList differences(VARN::Channel* a, VARN::Channel* b) {
  QStringList out;
  for (int node = 0; node < 4; ++node) {
    VARN::ParametrizedBase* na = nodeOf(a, node);
    VARN::ParametrizedBase* nb = nodeOf(b, node);
    if (!na || !nb) continue;
    for (const auto& e : na->parameters()) {
      VARN::ModelParameter* p = e.second.get();
      VARN::ModelParameter* q = nb->getParameter(p->getCodename());
      if (!q || !p->isWriteable() || p->getKind() == VARN::TEXT || p->getKind() == VARN::UNSET)
        continue;
      if (p->getCodename() == VARN::PARAM_CH_ACQ_RUN ||
          p->getCodename() == VARN::MODEL_PARAM_CH_CONNECTED)
        continue;
      const VARN::ParameterValue& x = p->getValue();
      const VARN::ParameterValue& y = q->getValue();
      if (x.number != y.number || x.codename != y.codename)
        out << QString::fromStdString(p->getCodename());
    }
  }
  return out;
}

}  // namespace

class CopyTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    setUsersSupport(false);
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    u = docktest::form(dock);
    c0 = panel->activeChannel();
    c1 = panel->activeBoard()->channels()[1].get();
    other = connectChannel(c1->getHandle());
    QVERIFY(other);
    settle();
    QVERIFY(c1->isConnected());
    panel->updateGUI();
    QCOMPARE(u->comboBox_ch->count(), 1);
    // Channel 1 is set off the defaults past the model, so that the model's
    // last readings are stale, with its own sample id.
    for (const Setting& s : kSettings)
      QCOMPARE(rawSet(nodeOf(c1, s.node)->getHandle(), s.codename, s.value), 0);
    c0->spectrum()->getParameter(VARN::DATA_PARAM_SPECTRUM_SAMPLE_ID)->setValue("zero");
    c1->spectrum()->getParameter(VARN::DATA_PARAM_SPECTRUM_SAMPLE_ID)->setValue("one");
    p().clearAsked();
  }

  void cleanup() {
    closeDock(dock, doc);
    setUsersSupport(false);
    prompts_.reset();
  }

  void copyFromAndTo_data() {
    QTest::addColumn<bool>("from");
    QTest::newRow("From") << true;
    QTest::newRow("To") << false;
  }

  // Every common writeable setting ends equal; the free values stay.
  void copyFromAndTo() {
    QFETCH(bool, from);
    for (const Setting& s : kSettings)
      QVERIFY(raw(nodeOf(c0, s.node)->getHandle(), s.codename) != s.value);
    if (!from) {
      // The active channel takes channel 1's values first, so that "To"
      // has something to carry back: then channel 1 is moved off again.
      u->radioButton_from->click();
      u->pushButton_Copy->click();
      for (const Setting& s : kSettings)
        QCOMPARE(rawSet(nodeOf(c1, s.node)->getHandle(), s.codename, s.value / 2), 0);
      u->radioButton_to->click();
    }
    const int widget = u->spinBox_thr->value();
    p().clearAsked();
    u->pushButton_Copy->click();
    // From ends with the panel's refresh, which infers the input type from
    // the copied settings and enables the under-range inhibit; the source
    // channel, never refreshed here, keeps its own.
    QStringList left = differences(c0, c1);
    if (from)
      for (const char* derived :
           {VARN::MODEL_PARAM_CH_PREAMP_TYPE, VARN::PARAM_CH_UNR_INHIBIT_ENABLE})
        left.removeAll(QLatin1String(derived));
    QCOMPARE(left, QStringList());
    QCOMPARE(p().asked().size(), 1);
    QCOMPARE(p().asked()[0].text, QStringLiteral("Settings successfully copied\n"));
    for (const Setting& s : kSettings)
      QCOMPARE(raw(nodeOf(c0, s.node)->getHandle(), s.codename), s.value);
    const auto sample = [](VARN::Channel* c) {
      return c->spectrum()->getParameter(VARN::DATA_PARAM_SPECTRUM_SAMPLE_ID)->getValue().label;
    };
    QCOMPARE(sample(c0), std::string("zero"));
    QCOMPARE(sample(c1), std::string("one"));
    // From refreshes the active channel's controls; To leaves them.
    QCOMPARE(u->spinBox_thr->value(), from ? 777 : widget);
    QVERIFY(!panel->updatingGUI);
    QVERIFY(!panel->updatingParameters);
    if (from) {
      stDevice inDoc;
      QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
      QCOMPARE(inDoc.threshold, 777);
    }
  }

  // A user without a right keeps the settings of its controls; HV is never
  // part of a copy.
  void copyKeepsWhatTheUserMayNotChange() {
    signInWith({45, 49, 50, 51, 53});  // no digital filter, no HV
    VARN::HVRange* range = panel->hvRange(0);
    const double vset = raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET);
    const double threshold = raw(c0->getHandle(), VARN::PARAM_CH_THRESHOLD);
    const double rise = raw(c0->getHandle(), VARN::PARAM_CH_TRAP_TRISE);
    u->pushButton_Copy->click();
    QCOMPARE(raw(c0->getHandle(), VARN::PARAM_CH_THRESHOLD), threshold);
    QCOMPARE(raw(c0->getHandle(), VARN::PARAM_CH_TRAP_TRISE), rise);
    QCOMPARE(raw(c0->getHandle(), VARN::PARAM_CH_ENERGY_COARSE_GAIN), 16.0);  // right 51 held
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET), vset);
  }

  // A copy that did not happen is never reported as done.
  void copyFailuresAreReported() {
    // Writes that fail on the way.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, -1, VARN_MCA_ERR_COMMUNICATION, 0, -1);
    u->radioButton_to->click();
    u->pushButton_Copy->click();
    VARN_SIM_ClearFailures();
    QCOMPARE(p().asked().size(), 1);
    QVERIFY(p().asked()[0].text.startsWith(
        QStringLiteral("An error occurred copying configuration: ")));
    QVERIFY(p().asked()[0].text.contains(QStringLiteral("[ERR -7]")));
    QCOMPARE(p().asked()[0].icon, QMessageBox::Critical);

    // The chosen channel went away after the selector was filled.
    p().clearAsked();
    const double before = raw(c1->getHandle(), VARN::PARAM_CH_THRESHOLD);
    const QSignalBlocker block(u->comboBox_ch);
    disconnectRecord(other);
    settle();
    QVERIFY(!c1->isConnected());
    u->pushButton_Copy->click();
    QCOMPARE(p().asked().size(), 1);
    QCOMPARE(p().asked()[0].text,
             QStringLiteral("The selected channel is not connected: nothing was copied."));
    QCOMPARE(raw(c1->getHandle(), VARN::PARAM_CH_THRESHOLD), before);
  }

  // The local list file of every channel moves to the active channel's
  // folder under its own name.
  void listFolderRule_data() {
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << "/data/run/a.bin"
                              << "/other/b.bin"
                              << "/data/run/b.bin";
    QTest::newRow("relative") << "rel/dir/a.bin"
                              << "c.bin"
                              << "rel/dir/c.bin";
    QTest::newRow("bare name") << "a.bin"
                               << "/other/b.bin"
                               << "b.bin";
    QTest::newRow("empty parts kept") << "/data//a.bin"
                                      << "x/y.bin"
                                      << "/data//y.bin";
  }

  void listFolderRule() {
    QFETCH(QString, active);
    QFETCH(QString, own);
    QFETCH(QString, expected);
    VARN::ModelParameter* mine = c0->getParameter(VARN::MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
    VARN::ModelParameter* theirs = c1->getParameter(VARN::MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
    mine->setValue(active.toStdString());
    theirs->setValue(own.toStdString());
    VARN::ApplyParamToAllChannels(mine, panel->activeChannel(), panel->parentWidget());
    QCOMPARE(QString::fromStdString(theirs->currentValue().toString()), expected);
    QCOMPARE(QString::fromStdString(mine->currentValue().toString()), active);
  }

  // Apply-to-all through a control, and the coincidence settings for both.
  void spreadToAllChannels() {
    u->checkBox_ApplyAll->setChecked(true);
    u->spinBox_thr->setValue(555);
    QCOMPARE(raw(c0->getHandle(), VARN::PARAM_CH_THRESHOLD), 555.0);
    QCOMPARE(raw(c1->getHandle(), VARN::PARAM_CH_THRESHOLD), 555.0);
    u->checkBox_ApplyAll->setChecked(false);

    QCOMPARE(rawSet(c0->getHandle(), VARN::PARAM_CH_COINCWIN_LEN, 240), 0);
    QCOMPARE(rawSet(c1->getHandle(), VARN::PARAM_CH_COINCWIN_LEN, 80), 0);
    c0->getParameter(VARN::PARAM_CH_COINCWIN_LEN)->getValue();
    const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_ANY);
    panel->coincidencePage()->CoincAllChanged(0);
    QVERIFY(!panel->coincidencePage()->coincidenceApplyAll());
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_ANY), commands);
    panel->coincidencePage()->CoincAllChanged(2);
    QVERIFY(panel->coincidencePage()->coincidenceApplyAll());
    QCOMPARE(raw(c1->getHandle(), VARN::PARAM_CH_COINCWIN_LEN), 240.0);
  }

  // The job runs' sample changer: both polarities, or, when the first
  // write fails, neither.
  void sampleChanger() {
    panel->configurations().ConfigureSampleChanger(c1, 1, 0);
    QCOMPARE(raw(c1->getHandle(), VARN::PARAM_CH_SAMPLE_ADV_POLARITY), 1.0);
    QCOMPARE(raw(c1->getHandle(), VARN::PARAM_CH_SAMPLE_READY_POLARITY), 0.0);
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, -1, VARN_MCA_ERR_COMMUNICATION, 0, 1);
    panel->configurations().ConfigureSampleChanger(c1, 0, 1);
    VARN_SIM_ClearFailures();
    QCOMPARE(raw(c1->getHandle(), VARN::PARAM_CH_SAMPLE_READY_POLARITY), 0.0);
    QCOMPARE(p().asked().size(), 1);
    QCOMPARE(p().asked()[0].title, QStringLiteral("SC"));
  }

 private:
  ScriptedPrompts& p() { return prompts_->scripted; }

  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  DeviceHandle* other = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  VARN::Channel* c0 = nullptr;
  VARN::Channel* c1 = nullptr;
};

QTEST_MAIN(CopyTest)
#include "test_copy.moc"
