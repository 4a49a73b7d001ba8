// Acquisitions through the device panel in virtual time: each start mode
// with what it writes to the device and to the adapter's record, runs that
// stop at each preset with the question answered both ways, SYNC and
// external (GPIO) starts, the presets in the document's record against
// values worked out by hand, and the timestamp-reset count at a stop.
#include <QtTest>
#include <QtWidgets>
#include <functional>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "AcquisitionControl.h"
#include "BoardCommands.h"
#include "HarlinAdminRecords.h"
#include "ListsBox.h"
#include "Model.h"
#include "ModelParameter.h"
#include "OutputPage.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "Spectra.h"
#include "support_form.h"
#include "VelotraSettings.h"
#include "UserRights.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

int indexOfData(QComboBox* box, const char* codename) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemData(i).toString() == QLatin1String(codename)) return i;
  return -1;
}

std::string hwMode(VARN::Channel* c) {
  return c->getParameter(VARN::PARAM_CH_STARTMODE)->getValue().codename;
}

bool acquiring(VARN::Channel* c) {
  return c->getParameter(VARN::MODEL_PARAM_CH_ACQUISITION_STARTED)->currentValue().codename ==
         VARN::MODEL_VALUE_TRUE;
}

// The device's preset in seconds (the library holds nanoseconds).
double presetSeconds(VARN::Channel* c, const char* codename) {
  return raw(c->getHandle(), codename) / 1e9;
}

void poll(DeviceHandle* r) {
  int status = 0;
  GetAcquisitionStatus(r, &status);
}

QStringList runFiles() {
  return QDir(VARN::AcquisitionControl::spectrumFolder())
      .entryList({QStringLiteral("*.gxml")}, QDir::Files, QDir::Name);
}

}  // namespace

class AcquisitionTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
    setUsersSupport(false);
  }

  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    QCOMPARE(gxAddHarlin(&doc), 0);
    dock = new DeviceControlDockWidget();
    dock->resize(1000, 800);
    QDir(VARN::AcquisitionControl::spectrumFolder()).removeRecursively();
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // What each start mode writes: the device's start mode, the adapter's
  // record words 4, 6 and 7 of both channels (after the refresh that
  // reconciles them), and what happens to a live-time preset.
  void startModeWords_data() {
    QTest::addColumn<uint>("serial");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("hardware");  // empty: refused
    QTest::addColumn<int>("word6");
    QTest::addColumn<int>("word7");
    QTest::addColumn<int>("otherWord6");
    QTest::addColumn<bool>("presetKept");
    QTest::newRow("single") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                            << "START_MODE_SW" << 0 << 0 << 0 << true;
    QTest::newRow("synchronised") << uint(kSerialA) << "MODEL_VALUE_SW_SYNCHRO"
                                  << "START_MODE_SW" << 1 << 0 << 1 << true;
    QTest::newRow("SYNC") << uint(kSerialA) << "MODEL_VALUE_SYNC"
                          << "START_MODE_SYNC" << 0 << 1 << 0 << false;
    QTest::newRow("ext level") << uint(kSerialA) << "MODEL_VALUE_EXT_ONLEVEL"
                               << "START_MODE_GPIO_ON_LEVEL" << 0 << 1 << 0 << false;
    QTest::newRow("ext trigger") << uint(kSerialA) << "MODEL_VALUE_EXT_ASTRIGGER"
                                 << "START_MODE_GPIO_ON_TRG" << 0 << 1 << 0 << false;
    QTest::newRow("QR8831 ext trigger") << uint(kSerialB) << "MODEL_VALUE_EXT_ASTRIGGER"
                                        << "START_MODE_GPIO_ON_TRG" << 0 << 0 << 0 << true;
    QTest::newRow("one channel synchronised") << uint(kSerialC) << "MODEL_VALUE_SW_SYNCHRO"
                                              << "" << 0 << 0 << 0 << true;
  }
  void startModeWords() {
    QFETCH(uint, serial);
    QFETCH(QString, mode);
    QFETCH(QString, hardware);
    QFETCH(int, word6);
    QFETCH(int, word7);
    QFETCH(int, otherWord6);
    QFETCH(bool, presetKept);
    DeviceHandle* r = bind(serial);
    VARN::Channel* ch = panel->activeChannel();
    VARN::Channel* other = VARN::otherChannel(ch);
    DeviceHandle* o = other ? connectChannel(other->getHandle()) : nullptr;
    r->stopPending = 1;
    setLivePreset(300);
    QCOMPARE(presetSeconds(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 300.0);
    if (mode == QLatin1String("MODEL_VALUE_SW_INDEPENDENT")) {
      // The first entry is chosen already: go there from another one.
      choose("MODEL_VALUE_SW_SYNCHRO");
      r->stopPending = 1;
    }
    auto& p = prompts_->scripted;
    p.clearAsked();
    choose(mode.toLatin1().constData());
    panel->updateGUI();

    if (hardware.isEmpty()) {
      QCOMPARE(p.asked().size(), 1);
      QCOMPARE(p.asked()[0].title, QStringLiteral("Set start mode"));
      QCOMPARE(p.asked()[0].text,
               QStringLiteral("Selected start/stop mode is not allowed for channel 0"));
      QCOMPARE(u->comboBox_SMode->currentText(), QStringLiteral("Software-single"));
      QCOMPARE(hwMode(ch), std::string("START_MODE_SW"));
    } else {
      QCOMPARE(hwMode(ch), hardware.toStdString());
      QCOMPARE(ch->getParameter(VARN::MODEL_PARAM_CH_STARTMODE)->currentValue().codename,
               mode.toStdString());
    }
    QCOMPARE(r->stopPending, 0);
    QCOMPARE(r->boardLevel, word6);
    QCOMPARE(r->skipStartStop, word7);
    if (o) {
      QCOMPARE(o->boardLevel, otherWord6);
      QCOMPARE(o->skipStartStop, 0);
      if (otherWord6)
        QCOMPARE(other->getParameter(VARN::MODEL_PARAM_CH_STARTMODE)->currentValue().codename,
                 std::string(VARN::MODEL_VALUE_SW_SYNCHRO));
    }
    QCOMPARE(presetSeconds(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), presetKept ? 300.0 : 0.0);
    if (hardware == QLatin1String("START_MODE_SYNC")) {
      QCOMPARE(raw(ch->getBoard()->getHandle(), VARN::PARAM_DT_EXT_CLOCK), 1.0);
      QVERIFY(u->doubleSpinBox_start_delay->isEnabled());
      QVERIFY(panel->runControlPage()->syncFlag());
    } else {
      QVERIFY(!u->doubleSpinBox_start_delay->isEnabled());
    }
    const bool ext = hardware.startsWith(QLatin1String("START_MODE_GPIO"));
    QCOMPARE(u->comboBox_ext_sin_pol->isEnabled(), ext);
    QCOMPARE(u->groupBox_presets->isEnabled(), !ext);
    // The document keeps the chosen mode.
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    if (!hardware.isEmpty())
      QCOMPARE(inDoc.customSettings.value(QStringLiteral("MODEL_PARAM_CH_STARTMODE")),
               QString::number(indexOfData(u->comboBox_SMode, mode.toLatin1().constData())));
    // ... and no presets the mode cleared (live time only: mode 3), also on
    // the board without HV.
    {
      QCOMPARE(inDoc.acquisitionMode, presetKept ? 3 : 0);
      QCOMPARE(double(inDoc.presetValue), presetKept ? 300.0 : 0.0);
    }
  }

  // Choosing single while the partner is synchronised takes both back to
  // independent software starts.
  void singleLeavesThePair() {
    DeviceHandle* r = bind(kSerialA);
    VARN::Channel* other = VARN::otherChannel(panel->activeChannel());
    DeviceHandle* o = connectChannel(other->getHandle());
    choose("MODEL_VALUE_SW_SYNCHRO");
    QCOMPARE(o->boardLevel, 1);
    choose("MODEL_VALUE_SW_INDEPENDENT");
    QCOMPARE(r->boardLevel, 0);
    QCOMPARE(o->boardLevel, 0);
    QCOMPARE(other->getParameter(VARN::MODEL_PARAM_CH_STARTMODE)->currentValue().codename,
             std::string(VARN::MODEL_VALUE_SW_INDEPENDENT));
  }

  // Software runs to each preset. The device stops at the preset; at the
  // stop the panel asks whether that is fine: Yes leaves it stopped, No
  // clears the presets and starts again.
  void runsToPresets_data() {
    QTest::addColumn<uint>("serial");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("preset");    // live, real, total, roi, none
    QTest::addColumn<int>("answer");        // QMessageBox button
    QTest::addColumn<QString>("question");  // empty: none asked
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    QTest::newRow("single live yes") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                                     << "live" << yes << "live time of 5 s, ";
    QTest::newRow("single live no") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                                    << "live" << no << "live time of 5 s, ";
    QTest::newRow("single real") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                                 << "real" << yes << "real time of 5 s, ";
    QTest::newRow("single total") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                                  << "total" << yes << "2000 total counts, ";
    QTest::newRow("single roi") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                                << "roi" << no << "500 counts in ROI, ";
    QTest::newRow("single none") << uint(kSerialA) << "MODEL_VALUE_SW_INDEPENDENT"
                                 << "none" << yes << "";
    QTest::newRow("synchronised live") << uint(kSerialA) << "MODEL_VALUE_SW_SYNCHRO"
                                       << "live" << yes << "live time of 5 s, ";
    QTest::newRow("synchronised total") << uint(kSerialA) << "MODEL_VALUE_SW_SYNCHRO"
                                        << "total" << no << "2000 total counts, ";
    // The measurement-time board stops at its slow time and asks nothing.
    QTest::newRow("measurement-time board") << uint(kSerialB) << "MODEL_VALUE_SW_INDEPENDENT"
                                            << "real" << yes << "";
    QTest::newRow("QR8831 ext trigger live") << uint(kSerialB) << "MODEL_VALUE_EXT_ASTRIGGER"
                                             << "live" << yes << "";
  }
  void runsToPresets() {
    QFETCH(uint, serial);
    QFETCH(QString, mode);
    QFETCH(QString, preset);
    QFETCH(int, answer);
    QFETCH(QString, question);
    DeviceHandle* r = bind(serial);
    VARN::Channel* ch = panel->activeChannel();
    VARN::Channel* other = VARN::otherChannel(ch);
    DeviceHandle* o = nullptr;
    if (mode != QLatin1String("MODEL_VALUE_SW_INDEPENDENT")) {
      if (other) o = connectChannel(other->getHandle());
      choose(mode.toLatin1().constData());
      panel->updateGUI();
    }
    const bool pair = mode == QLatin1String("MODEL_VALUE_SW_SYNCHRO");
    // A pair runs until both channels stopped: both get the preset.
    u->checkBox_ApplyAll->setChecked(pair);
    if (preset == QLatin1String("live")) setLivePreset(5);
    if (preset == QLatin1String("real")) {
      clickGroup(u->groupBox_SRealTime, true);
      u->spinBox_realT->setValue(5);
    }
    if (preset == QLatin1String("total")) {
      clickGroup(u->groupBox_STotCounts, true);
      u->doubleSpinBox_TotC->setValue(2000);
    }
    if (preset == QLatin1String("roi")) {
      clickGroup(u->groupBox_SROICounts, true);
      u->doubleSpinBox_ROIC->setValue(500);
    }

    auto& p = prompts_->scripted;
    p.clearAsked();
    p.pushButton(QMessageBox::StandardButton(answer));
    // The adapter tells of each channel when its record is polled, as the
    // view's tick does.
    auto pollBoth = [&] {
      poll(r);
      if (pair) poll(o);
    };
    QCOMPARE(StartAcquisition(r), 0);
    pollBoth();
    QVERIFY(acquiring(ch));
    if (pair) QVERIFY(acquiring(other));
    QVERIFY(!u->comboBox_SMode->isEnabled());  // locked while the board runs
    VARN_SIM_AdvanceTime(preset == QLatin1String("none") ? 20 : 600);
    if (preset == QLatin1String("none")) {
      poll(r);
      QVERIFY(acquiring(ch));
      QCOMPARE(StopAcquisition(r), 0);
    } else {
      pollBoth();
    }
    if (question.isEmpty()) {
      QCOMPARE(p.asked().size(), 0);
      QVERIFY(!acquiring(ch));
      return;
    }
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("Acquisition status"));
    QCOMPARE(p.asked()[0].text,
             QStringLiteral("Preset stop condition met: ") + question +
                 QStringLiteral(" ok to stop acquisition?\nPress No to ignore presets."));
    if (answer == QMessageBox::Yes) {
      QVERIFY(!acquiring(ch));
      if (pair) QVERIFY(!acquiring(other));
      QVERIFY(u->comboBox_SMode->isEnabled());
    } else {
      // The presets are gone and the run goes on.
      QVERIFY(acquiring(ch));
      for (const char* c :
           {VARN::PARAM_CH_STOP_MODE_LIVETIME, VARN::PARAM_CH_STOP_MODE_REALTIME,
            VARN::PARAM_CH_STOP_MODE_TOTAL_COUNTS, VARN::PARAM_CH_STOP_MODE_COUNTS_IN_ROI})
        QCOMPARE(raw(ch->getHandle(), c), 0.0);
      QVERIFY(!u->groupBox_SLiveTime->isChecked());
      QCOMPARE(StopAcquisition(r), 0);
    }
    // A second stop report without a start asks nothing more.
    poll(r);
    QCOMPARE(p.asked().size(), 1);
  }

  // Each start keeps "Velotra_last" on the device with the settings of
  // that start.
  void startSavesLastConfiguration() {
    DeviceHandle* r = bind(kSerialA);
    QCOMPARE(StartAcquisition(r), 0);
    int32_t count = 0;
    std::vector<char> names(size_t(CONFIGSAVE_LIST_MAXLEN) * size_t(CONFIGSAVE_FULLPATH_MAXLEN), 0);
    std::vector<char*> rows;
    for (int i = 0; i < CONFIGSAVE_LIST_MAXLEN; ++i)
      rows.push_back(names.data() + size_t(i) * size_t(CONFIGSAVE_FULLPATH_MAXLEN));
    QCOMPARE(VARN_MCA_SendCommand(panel->activeBoard()->getHandle(), VARN_MCA_CMD_CONFIG_LIST, 0,
                                  0xC, &count, rows.data()),
             0);
    QStringList found;
    for (int i = 0; i < count; ++i) found << QString::fromUtf8(rows[size_t(i)]);
    QCOMPARE(found.count(QStringLiteral("Velotra_last")), 1);
    QCOMPARE(StopAcquisition(r), 0);
  }

  // A SYNC slave follows its master's start and stop: the board's controls
  // lock and unlock with it, and its local list saving runs on in the file
  // it had, as a SYNC start begins no new one.
  void syncSlaveFollowsMaster() {
    DeviceHandle* r = bind(kSerialA);
    VARN::Channel* ch = panel->activeChannel();
    // The SYNC notice shows until its box is ticked.
    auto& p = prompts_->scripted;
    auto notices = [&] {
      int n = 0;
      for (const auto& a : p.asked()) n += a.kind == QLatin1String("exec");
      return n;
    };
    p.pushDialog(QDialog::Accepted, [](QDialog* d) {
      const auto boxes = d->findChildren<QCheckBox*>();
      QCOMPARE(boxes.size(), 1);
      boxes[0]->click();  // "Do not show again"
    });
    choose("MODEL_VALUE_SYNC");
    QCOMPARE(notices(), 1);
    choose("MODEL_VALUE_SW_INDEPENDENT");
    choose("MODEL_VALUE_SYNC");
    QCOMPARE(notices(), 1);
    VARN::Board* master = openBoard(kSerialC);
    QVERIFY(master);
    VARN::Model::instance().setActiveChannel(ch);
    QCOMPARE(VARN_SIM_SetSyncMaster(kSerialA, kSerialC, 1), 0);
    // Lists saved locally, in a file an earlier run left.
    u->comboBox_lists_file_format->setCurrentIndex(1);
    panel->outputPage()->lists()->fillOutputFilePaths();
    u->groupBox_Lists->setChecked(true);
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    const QString list = u->lineEdit_ListOutDir->text();
    writeFile(list, "earlier");
    auto listBytes = [&] {
      QFile f(list);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The slave's own start does nothing: its record skips it.
    QCOMPARE(StartAcquisition(r), 0);
    poll(r);
    QVERIFY(!acquiring(ch));
    QVERIFY(u->comboBox_SMode->isEnabled());
    QVERIFY(!panel->outputPage()->lists()->listsTimer()->isActive());
    QCOMPARE(VARN_MCA_SendCommand(master->getHandle(), VARN_MCA_CMD_START, 0, 0), 0);
    poll(r);
    QVERIFY(acquiring(ch));
    QVERIFY(!u->comboBox_SMode->isEnabled());
    QVERIFY(panel->outputPage()->lists()->listsTimer()->isActive());
    QVERIFY(!u->pushButton_BrowseList->isEnabled());
    QCOMPARE(u->lineEdit_ListOutDir->text(), list);
    QCOMPARE(listBytes(), QByteArray("earlier"));
    VARN_SIM_AdvanceTime(2);
    QCOMPARE(VARN_MCA_SendCommand(master->getHandle(), VARN_MCA_CMD_STOP, 0, 0), 0);
    poll(r);
    QVERIFY(!acquiring(ch));
    QVERIFY(u->comboBox_SMode->isEnabled());
    QVERIFY(!panel->outputPage()->lists()->listsTimer()->isActive());
    QVERIFY(u->pushButton_BrowseList->isEnabled());
    // The events of the run went on after what the file held.
    const QByteArray after = listBytes();
    QVERIFY(after.startsWith("earlier"));
    QVERIFY(after.size() > 7);
  }

  // External starts through the GPIO input: each start clears the spectrum,
  // each run ends in one document file when "save spectra" is on.
  void externalRuns_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("on level") << "MODEL_VALUE_EXT_ONLEVEL";
    QTest::newRow("as trigger") << "MODEL_VALUE_EXT_ASTRIGGER";
  }
  void externalRuns() {
    QFETCH(QString, mode);
    const bool level = mode == QLatin1String("MODEL_VALUE_EXT_ONLEVEL");
    DeviceHandle* r = bind(kSerialA);
    VARN::Channel* ch = panel->activeChannel();
    setLivePreset(300);
    choose(mode.toLatin1().constData());
    panel->updateGUI();
    QCOMPARE(presetSeconds(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 0.0);
    QVERIFY(!u->groupBox_Runmod->isHidden());
    QVERIFY(u->textEditrun_info->toPlainText().startsWith(
        QStringLiteral("Data acquisition is split into multiple measurements:")));
    u->checkBox_save_spectra->setChecked(true);
    auto edge = [&](int up) {
      QCOMPARE(VARN_SIM_SetGpioInput(kSerialA, 0, up), 0);
      poll(r);
    };
    const uint64_t before = ch->spectrum()->info().getTotalCounts();
    QCOMPARE(before, uint64_t(0));
    for (int run = 1; run <= 2; ++run) {
      edge(1);
      QVERIFY(acquiring(ch));
      QCOMPARE(ch->spectrum()->info().getTotalCounts(), uint64_t(0));  // cleared at the start
      VARN_SIM_AdvanceTime(5);
      QVERIFY(ch->spectrum()->info().getTotalCounts() > 0);
      if (level) {
        edge(0);
      } else {
        edge(0);
        QVERIFY(acquiring(ch));  // a trigger acts on its edge into the active level only
        edge(1);
        edge(0);
      }
      QVERIFY(!acquiring(ch));
      QCOMPARE(runFiles().size(), run);
      // The per-run names carry the second of writing: let one pass.
      if (run == 1) QTest::qWait(1100);
    }
    // A run file reads back into a fresh document.
    void* back = nullptr;
    QCOMPARE(gxAddHarlin(&back), 0);
    QCOMPARE(gxReadGXML(
                 back,
                 VARN::AcquisitionControl::spectrumFolder() + QLatin1Char('/') + runFiles().first(),
                 GXML_FULL),
             0);
    gxDelHarlin(&back);
    QVERIFY(runFiles().first().startsWith(QStringLiteral("QL1100_SN_0_ch0_")));
  }

  // The presets in the document's record, against hand values: the
  // smaller time wins (a tie goes to the real time), a counts preset adds
  // bit 2 and the smaller count.
  void presetsInTheRecord_data() {
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("real");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("roi");
    QTest::addColumn<int>("acqMode");
    QTest::addColumn<double>("presetValue");
    QTest::addColumn<int>("presetCounts");
    QTest::newRow("none") << 0 << 0 << 0 << 0 << 0 << 0.0 << 0;
    QTest::newRow("live 300 real 600") << 300 << 600 << 0 << 0 << 3 << 300.0 << 0;
    QTest::newRow("live 600 real 300") << 600 << 300 << 0 << 0 << 2 << 300.0 << 0;
    QTest::newRow("equal times") << 300 << 300 << 0 << 0 << 2 << 300.0 << 0;
    QTest::newRow("real only") << 0 << 120 << 0 << 0 << 2 << 120.0 << 0;
    QTest::newRow("total 5000 roi 2000") << 0 << 0 << 5000 << 2000 << 4 << 0.0 << 2000;
    QTest::newRow("live and total") << 60 << 0 << 7000 << 0 << 7 << 60.0 << 7000;
  }
  void presetsInTheRecord() {
    QFETCH(int, live);
    QFETCH(int, real);
    QFETCH(int, total);
    QFETCH(int, roi);
    QFETCH(int, acqMode);
    QFETCH(double, presetValue);
    QFETCH(int, presetCounts);
    bind(kSerialA);
    u->spinBox_liveT->setValue(live);
    u->spinBox_realT->setValue(real);
    u->doubleSpinBox_TotC->setValue(total);
    u->doubleSpinBox_ROIC->setValue(roi);
    panel->runControlPage()->presets()->UpdateAcqStopMode(true);
    const stDevice& d = dock->deviceRecord();
    QCOMPARE(d.acquisitionMode, acqMode);
    QCOMPARE(double(d.presetValue), presetValue);
    QCOMPARE(d.presetCounts, presetCounts);
    QCOMPARE(u->groupBox_SLiveTime->isChecked(), live > 0);
    QCOMPARE(u->pushButton_disable_Preset->isEnabled(), live || real || total || roi);
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QCOMPARE(inDoc.acquisitionMode, acqMode);
    QCOMPARE(inDoc.presetCounts, presetCounts);
  }

  // Group clicks: a checked group gets its default, an unchecked ROI group
  // spans the whole spectrum; the button asks before it clears.
  void presetGroups() {
    bind(kSerialA);
    VARN::Channel* ch = panel->activeChannel();
    clickGroup(u->groupBox_SROICounts, true);
    QCOMPARE(u->doubleSpinBox_ROIC->value(), 10000.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_STOP_MODE_COUNTS_IN_ROI), 10000.0);
    clickGroup(u->groupBox_SROICounts, false);
    QCOMPARE(u->spinBox_ROI_LLD->value(), 0);
    const double bins = raw(ch->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_NBINS);
    QCOMPARE(u->spinBox_ROI_ULD->value(), int(bins) - 1);

    auto& p = prompts_->scripted;
    p.clearAsked();
    u->pushButton_disable_Preset->setEnabled(true);
    u->pushButton_disable_Preset->click();
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].text, QStringLiteral("All stop conditions are already disabled."));
    setLivePreset(30);
    p.pushButton(QMessageBox::No);
    u->pushButton_disable_Preset->click();
    QCOMPARE(presetSeconds(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 30.0);
    p.pushButton(QMessageBox::Yes);
    u->pushButton_disable_Preset->click();
    QCOMPARE(p.asked().size(), 3);
    QCOMPARE(p.asked()[1].text, QStringLiteral("Disable all preset stop conditions?\n"));
    QCOMPARE(presetSeconds(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 0.0);
    QVERIFY(!u->groupBox_SLiveTime->isChecked());
  }

  // Resets seen during a board-level run are summed over both channels at
  // the stop, told once, and the counters start again from 0.
  void timestampResets() {
    DeviceHandle* r = bind(kSerialA);
    VARN::Channel* other = VARN::otherChannel(panel->activeChannel());
    DeviceHandle* o = connectChannel(other->getHandle());
    choose("MODEL_VALUE_SW_SYNCHRO");
    QCOMPARE(StartAcquisition(r), 0);
    r->statusEvents = 2;
    o->statusEvents = 1;
    auto& p = prompts_->scripted;
    p.clearAsked();
    QCOMPARE(StopAcquisition(r), 0);
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("timestamp reset"));
    QCOMPARE(p.asked()[0].text,
             QStringLiteral(
                 "Timestamp reset detected in current acquisition. Total number of resets: 3."));
    QCOMPARE(r->statusEvents, 0);
    QCOMPARE(o->statusEvents, 0);
  }

  // With the link lost, every command of these pages fails without a
  // crash and tells the user once at most.
  void linkLostInEachSlot() {
    bind(kSerialA);
    setLivePreset(30);
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, -7), 0);
    auto& p = prompts_->scripted;
    const QList<std::function<void()>> commands = {
        [&] { choose("MODEL_VALUE_SYNC"); },
        [&] { choose("MODEL_VALUE_SW_SYNCHRO"); },
        [&] { clickGroup(u->groupBox_SRealTime, true); },
        [&] { clickGroup(u->groupBox_SROICounts, false); },
        [&] {
          u->pushButton_disable_Preset->setEnabled(true);
          u->pushButton_disable_Preset->click();
        },
        [&] { panel->runControlPage()->presets()->DisableAllPresets(); },
        [&] { panel->runControlPage()->presets()->UpdateAcqStopMode(true); },
        [&] { panel->runControlPage()->HandleCustomStartMode(); },
        [&] { panel->acquisition().HandleAcqPresets(); },
        [&] { panel->outputPage()->CheckSampleIDDifferent(); },
        [&] { panel->outputPage()->UpdateSampleID(); },
        [&] {
          p.pushText(QStringLiteral("x"));
          u->pushButton_sample_id->click();
        },
        [&] {
          QMetaObject::invokeMethod(&panel->acquisition(), "SaveSpeFile",
                                    Q_ARG(QString, home.path() + QStringLiteral("/lost.spe")));
        },
        [&] {
          p.pushText(home.path() + QStringLiteral("/lost.gxml"));
          u->pushButton_savespe->click();
        },
        [&] { panel->updateGUI(); },
    };
    for (int i = 0; i < commands.size(); ++i) {
      p.clearAsked();
      commands[i]();
      int boxes = 0;
      for (const auto& a : p.asked()) boxes += a.kind == QLatin1String("message");
      QVERIFY2(boxes <= 1, qPrintable(QString::number(i)));
    }
    QVERIFY(!QFile::exists(home.path() + QStringLiteral("/lost.spe")));
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, 0), 0);
  }

  // The run control page in each kind of start, and the output page, at
  // 1600x900 into the build folder.
  void runControlPictures() {
    bind(kSerialA);
    QVERIFY(QDir().mkpath(screensFolder()));
    DockWindow window(dock);
    QVERIFY(window.show());
    auto shoot = [&](QWidget* page, const char* name) {
      QVERIFY(window.shoot(page, QLatin1String(name)));
    };
    setLivePreset(300);
    clickGroup(u->groupBox_STotCounts, true);
    shoot(u->tab_RunControl, "run_control_presets");
    choose("MODEL_VALUE_EXT_ONLEVEL");
    panel->updateGUI();
    shoot(u->tab_RunControl, "run_control_ext_level");
    choose("MODEL_VALUE_SYNC");
    panel->updateGUI();
    shoot(u->tab_RunControl, "run_control_sync");
    shoot(u->tab_Output, "output");
  }

 private:
  DeviceHandle* bind(uint32_t serial) {
    DeviceHandle* r = connectDevice(serial);
    if (!r) return nullptr;
    gxDEVSetHandler(doc, r);
    dock->fromDevice(r, doc);
    panel = dock->panel();
    u = docktest::form(dock);
    return r;
  }

  void choose(const char* mode) {
    const int i = indexOfData(u->comboBox_SMode, mode);
    QVERIFY2(i >= 0, mode);
    u->comboBox_SMode->setCurrentIndex(i);
  }

  // A click on the group's check box: it toggles, then tells.
  static void clickGroup(QGroupBox* group, bool checked) {
    group->setChecked(checked);
    emit group->clicked(checked);
  }

  void setLivePreset(int seconds) {
    clickGroup(u->groupBox_SLiveTime, true);
    u->spinBox_liveT->setValue(seconds);
  }

  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
};

QTEST_MAIN(AcquisitionTest)
#include "test_acquisition.moc"
