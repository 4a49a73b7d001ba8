// Settings files on the simulated digitiser: every format saved, the board
// reset to its default configuration by the simulator, loaded back and
// compared with the device's own configuration text; the questions and
// guards of a load; bad files that must change nothing; old-format
// document keys.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomParamsPage.h"
#include "DeviceControlDock.h"
#include "DeviceException.h"
#include "DevicePanel.h"
#include "AcquisitionControl.h"
#include "DocumentBinding.h"
#include "SettingsFiles.h"
#include "SettingsPage.h"
#include "HVChannel.h"
#include "HarlinAdminRecords.h"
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

const QString kConfig = QStringLiteral("Config files (*.config)");
const QString kXml = QStringLiteral("XML files (*.xml)");
const QString kGxml = QStringLiteral("GXML files (*.gxml)");
const QString kCnfg = QStringLiteral("CNFG files (*.cnfg)");

QByteArray configText(VARN_MCA_HANDLE board) {
  std::vector<char> buf(size_t(CONFIG_FILE_MAXLEN) + 1);
  int32_t n = 0;
  if (VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 0, 0x1, buf.data(), &n) != 0) return {};
  return QByteArray(buf.data(), n);
}

int32_t resetToDefault(VARN_MCA_HANDLE board) {
  return VARN_MCA_SendCommand(
      board, VARN_MCA_CMD_CONFIG_LOAD,
      VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME) | VARN_MCA_FIELD(VARN_MCA_CONFIG_RELOAD_HV), 0,
      "__default", int32_t(1));
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lines of a that b lacks, for a readable failure.
QString differences(const QByteArray& a, const QByteArray& b) {
  QStringList out;
  const QList<QByteArray> lb = b.split('\n');
  for (const QByteArray& l : a.split('\n'))
    if (!lb.contains(l)) out << QString::fromUtf8(l);
  return out.join(QLatin1Char('|'));
}

// Scripted answers that keep the save dialog's filters and answer with a
// chosen one, as the real dialog does.
class SaveDialogPrompts : public ScriptedPrompts {
 public:
  QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter, QString* selectedFilter) override {
    offered = filter;
    if (selectedFilter) *selectedFilter = choose;
    return ScriptedPrompts::saveFileName(parent, caption, dir, filter, selectedFilter);
  }
  QString offered, choose;
};

}  // namespace

class SettingsFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
    setUsersSupport(false);
  }

  void init() {
    // The custom parameters a test left in the home file would come back
    // with the next panel.
    QFile::remove(VARN::CustomParamsPage::customParamsHomeFile());
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    QVERIFY(panel->activeChannel());
    board = panel->activeBoard()->getHandle();
    ch0 = panel->activeChannel()->getHandle();
    QVERIFY(resetToDefault(board) == 0);
    defaults = configText(board);
    QVERIFY(!defaults.isEmpty());
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // Every format: settings off their defaults on the channel, its
  // spectrum and both HV channels, saved, the board reset, loaded with HV:
  // the device's whole configuration text and a custom register match.
  void roundTrip_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::newRow("config") << kConfig << "a.config";
    QTest::newRow("xml") << kXml << "a.xml";
    QTest::newRow("gxml") << kGxml << "a.gxml";
    QTest::newRow("cnfg") << kCnfg << "a.cnfg";
  }
  void roundTrip() {
    QFETCH(QString, filter);
    QFETCH(QString, name);
    changeSettings();
    // A refresh writes settings of its own (the under-range inhibit); the
    // load ends with one, so the state saved is that of a refreshed panel.
    panel->updateGUI();
    const QByteArray changed = configText(board);
    QVERIFY(changed != defaults);
    const QString path = home.filePath(name);
    auto& p = prompts_->scripted;
    p.clearAsked();
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, filter));
    // The configuration text is saved without a message; the others say so.
    QCOMPARE(p.asked().size(), filter == kCnfg ? 0 : 1);
    QCOMPARE(resetToDefault(board), 0);
    QCOMPARE(configText(board), defaults);
    writeRegister(board, 0x1f4, 0);

    p.pushButton(QMessageBox::Yes);  // HV parameters too
    panel->settingsFiles().LoadSettingsCustomFile(path, filter);
    const QByteArray loaded = configText(board);
    QVERIFY2(loaded == changed, qPrintable(differences(changed, loaded) + QStringLiteral(" <- ") +
                                           differences(loaded, changed)));
    QCOMPARE(p.asked().last().text, QStringLiteral("Settings successfully loaded."));
    if (filter != kCnfg) {
      QCOMPARE(readRegister(board, 0x1f4), 0x1200u);
      QCOMPARE(int(panel->customParamsPage()->customParams().size()), 1);
      QCOMPARE(prompts_->scripted.asked().at(1).title, QStringLiteral("Set params"));
    }
  }

  // What a load asks and what it applies, on a text and an XML file.
  void loadCases_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("edit");      // how the saved file is changed
    QTest::addColumn<int>("answer");        // to the first question
    QTest::addColumn<bool>("settings");     // channel settings applied
    QTest::addColumn<bool>("hv");           // HV set point applied
    QTest::addColumn<QString>("lastText");  // of the last box
    for (const QString& f : {kConfig, kXml}) {
      const QByteArray k = f == kConfig ? "config " : "xml ";
      const QString ok = QStringLiteral("Settings successfully loaded.");
      QTest::newRow(k + "other channel ok")
          << f << "channel1" << int(QMessageBox::Ok) << true << true << ok;
      QTest::newRow(k + "other channel cancel")
          << f << "channel1" << int(QMessageBox::Cancel) << false << false << QString();
      QTest::newRow(k + "HV no") << f << "" << int(QMessageBox::No) << true << false << ok;
      QTest::newRow(k + "HV yes") << f << "" << int(QMessageBox::Yes) << true << true << ok;
      QTest::newRow(k + "HV on") << f << "hvon" << -1 << true << false
                                 << ok + QStringLiteral(
                                             "\n(Note: HV is on, HV settings not releoaded.)");
      QTest::newRow(k + "unknown codenames")
          << f << "unknown" << int(QMessageBox::Yes) << true << true << ok;
      QTest::newRow(k + "range mismatch")
          << f << "range" << int(QMessageBox::Yes) << true << false << ok;
    }
    QTest::newRow("config LF") << kConfig << "lf" << int(QMessageBox::Yes) << true << true
                               << "Settings successfully loaded.";
  }
  void loadCases() {
    QFETCH(QString, filter);
    QFETCH(QString, edit);
    QFETCH(int, answer);
    QFETCH(bool, settings);
    QFETCH(bool, hv);
    QFETCH(QString, lastText);
    const bool text = filter == kConfig;
    const QString path = home.filePath(text ? "c.config" : "c.xml");
    rawSet(ch0, VARN::PARAM_CH_THRESHOLD, 321);
    VARN_MCA_HANDLE range0 = panel->hvRange(0)->getHandle();
    rawSet(range0, VARN::PARAM_HVRANGE_VSET, 650);
    panel->updateActiveParametrized();
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, filter));
    QByteArray bytes = readAll(path);
    if (edit == "channel1")
      text ? bytes.replace(0, 5, "CH: 1")
           : bytes.replace("<CH>\n        <INDEX>0", "<CH>\n        <INDEX>1");
    if (edit == "lf") bytes.replace("\r\n", "\n");
    if (edit == "unknown")
      bytes.replace(text ? "SPE: " : "<SPE>",
                    text ? "PARAM_OF_OTHER_FIRMWARE\t5\r\nSPE: "
                         : "<PARAM_OF_OTHER_FIRMWARE>5</PARAM_OF_OTHER_FIRMWARE><SPE>");
    if (edit == "range") {
      // HV channel 0's active range, named as the other one.
      const int at = bytes.indexOf("HVRANGE_", bytes.indexOf("PARAM_HVCH_ACTIVE_RANGE"));
      QVERIFY(at > 0);
      const bool five = bytes.mid(at, 11) == "HVRANGE_5KV";
      bytes.replace(at, five ? 11 : 12, five ? "HVRANGE_1K5V" : "HVRANGE_5KV");
    }
    writeFile(path, bytes);
    if (edit == "channel1") QVERIFY(bytes.contains(text ? "CH: 1" : "<INDEX>1"));

    QCOMPARE(resetToDefault(board), 0);
    if (edit == "hvon") {
      VARN_MCA_HANDLE hv0 = panel->hvChannel(0)->getHandle();
      QCOMPARE(VARN_MCA_SendCommand(hv0, VARN_MCA_CMD_HV_ON, 0, 0), 0);
      VARN_SIM_AdvanceTime(1.0);
    }
    auto& p = prompts_->scripted;
    p.clearAsked();
    // The channel question comes with the reading of the file, the HV
    // question only once the file is known to be good.
    if (answer >= 0) p.pushButton(QMessageBox::StandardButton(answer));
    if (edit == "channel1" && answer == int(QMessageBox::Ok)) p.pushButton(QMessageBox::Yes);
    panel->settingsFiles().LoadSettingsCustomFile(path, filter);
    QCOMPARE(raw(ch0, VARN::PARAM_CH_THRESHOLD), settings ? 321.0 : 100.0);
    QCOMPARE(raw(range0, VARN::PARAM_HVRANGE_VSET) == 650.0, hv);
    if (lastText.isEmpty()) {
      QVERIFY(!p.asked().isEmpty());
      QCOMPARE(p.asked().last().kind, QStringLiteral("message"));
      QVERIFY(p.asked().last().text.startsWith(QLatin1String("Config file relative to ch 1")));
    } else {
      QCOMPARE(p.asked().last().text, lastText);
    }
    if (edit == "range") {
      // A .config activates its custom list, so the refresh after the load
      // may ask about custom settings between this box and the last one.
      const auto& asked = p.asked();
      const auto hvBox = std::find_if(asked.begin(), asked.end(), [](const auto& a) {
        return a.title == QLatin1String("HV settings");
      });
      QVERIFY(hvBox != asked.end() && hvBox != asked.end() - 1);
      QVERIFY(hvBox->text.contains(QLatin1String("HV channel 0 range is different")));
    }
  }

  // Files that must be refused whole: a clear message and the device as
  // it was.
  void badFiles_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // a part of the last box's text
    QTest::newRow("missing") << kConfig << "missing"
                             << "Error loading settings from selected file.";
    QTest::newRow("truncated xml") << kXml << "truncated"
                                   << "line";
    QTest::newRow("gxml without CUSTOMSETTINGS") << kGxml << "nocustom"
                                                 << "Error loading settings from selected file.";
    QTest::newRow("oversize cnfg") << kCnfg << "oversize"
                                   << "more than the";
    QTest::newRow("not a number, text") << kConfig << "nan"
                                        << "not numbers (PARAM_CH_THRESHOLD)";
    QTest::newRow("not a number, xml") << kXml << "nan"
                                       << "not numbers (PARAM_CH_THRESHOLD)";
    // Numbers no setting takes, named with the file and the value.
    QTest::newRow("infinite, text")
        << kConfig << "inf"
        << "out of their range (PARAM_CH_THRESHOLD is inf, not a finite";
    QTest::newRow("denormal, xml")
        << kXml << "denormal"
        << "out of their range (PARAM_CH_THRESHOLD is 1e-320, a denormal";
    QTest::newRow("cnfg value out of its range")
        << kCnfg << "cnfgrange"
        << "was not uploaded: Value 7 not allowed for LogLevel";
    QTest::newRow("1e400") << kConfig << "1e400"
                           << "not numbers (PARAM_CH_THRESHOLD)";
    for (const QString& f : {kConfig, kXml, kGxml}) {
      const QByteArray k = f == kConfig ? "config " : f == kXml ? "xml " : "gxml ";
      QTest::newRow(k + "empty") << f << "empty"
                                 << "Nothing was loaded.";
      QTest::newRow(k + "binary") << f << "binary"
                                  << "Nothing was loaded.";
    }
    QTest::newRow("config 20 MB") << kConfig << "huge"
                                  << "larger than";
    QTest::newRow("xml 20 MB") << kXml << "huge"
                               << "larger than";
  }
  void badFiles() {
    QFETCH(QString, filter);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString path = home.filePath(QStringLiteral("bad.") + kind);
    changeSettings();
    const bool saved = kind == "truncated" || kind == "nan" || kind == "1e400" || kind == "inf" ||
                       kind == "denormal";
    if (saved) QVERIFY(panel->settingsFiles().saveSettingsTo(path, filter));
    QByteArray bytes = readAll(path);
    if (kind == "truncated") bytes.truncate(bytes.size() / 2);
    if (kind == "nan" || kind == "1e400" || kind == "inf" || kind == "denormal") {
      const int at = bytes.indexOf("PARAM_CH_THRESHOLD");
      QVERIFY(at >= 0);
      const int end = bytes.indexOf(filter == kXml ? '<' : '\r', at + 19);
      bytes.replace(at + 19, end - at - 19,
                    kind == "nan"     ? "abc"
                    : kind == "inf"   ? "inf"
                    : kind == "1e400" ? "1e400"
                                      : "1e-320");
    }
    if (kind == "cnfgrange") bytes = "FacilityCode=LAB\nLogLevel=7\n$END\n";
    if (kind == "empty") bytes.clear();
    if (kind == "binary") {
      bytes.resize(4096);
      for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + 7) & 0xff);
    }
    if (kind == "huge") bytes = QByteArray(20 << 20, 'x');
    if (kind == "nocustom")
      bytes = "<?xml version=\"1.0\"?><HARLIN><DEVICE><THRESHOLD>40</THRESHOLD></DEVICE></HARLIN>";
    if (kind == "oversize") bytes = QByteArray(CONFIG_FILE_MAXLEN + 1, 'x');
    if (kind == "refused") bytes = "$BEGIN\nCH0:PARAM_CH_THRESHOLD=7\n";  // no $END
    if (kind != "missing") writeFile(path, bytes);
    QCOMPARE(resetToDefault(board), 0);
    auto& p = prompts_->scripted;
    p.clearAsked();
    p.pushButton(QMessageBox::Yes);
    panel->settingsFiles().LoadSettingsCustomFile(path, filter);
    QCOMPARE(configText(board), defaults);
    QVERIFY(!p.asked().isEmpty());
    QCOMPARE(p.asked().last().icon, QMessageBox::Critical);
    QVERIFY2(p.asked().last().text.contains(message), qPrintable(p.asked().last().text));
    if (kind == "inf" || kind == "denormal" || kind == "cnfgrange")
      QVERIFY2(p.asked().last().text.contains(path), qPrintable(p.asked().last().text));
    // The file is found bad before anything is asked about HV, and the box
    // names it and says that nothing was loaded.
    for (const auto& a : p.asked()) QVERIFY(a.title != QLatin1String("Set params"));
    if (filter != kCnfg) {
      QCOMPARE(p.asked().size(), 1);
      QVERIFY2(p.asked().last().text.contains(QDir::toNativeSeparators(path)) &&
                   p.asked().last().text.endsWith(QLatin1String("Nothing was loaded.")),
               qPrintable(p.asked().last().text));
    }
  }

  // Entries the device refuses do not end in success: one summary names
  // them with the device's reason, with no box per entry, and the rest of
  // the file is loaded.
  void refusedEntriesSummarised_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("config") << kConfig;
    QTest::newRow("xml") << kXml;
    QTest::newRow("gxml") << kGxml;
  }
  void refusedEntriesSummarised() {
    QFETCH(QString, filter);
    const QString path =
        home.filePath(QStringLiteral("refused.") + filter.section('.', 1, 1).chopped(1));
    VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    // Through its field, so that the document's record has it too.
    docktest::form(dock)->spinBox_thr->setValue(321);
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), 321.0);
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, filter));
    QCOMPARE(resetToDefault(board), 0);
    VARN_SIM_RefuseParameter(VARN::PARAM_CH_TRAP_TRISE, VARN_MCA_ERR_OUT_OF_RANGE);
    VARN_SIM_RefuseParameter(VARN::PARAM_CH_TRAP_TFLAT, VARN_MCA_ERR_OUT_OF_RANGE);
    auto& p = prompts_->scripted;
    p.clearAsked();
    p.pushButton(QMessageBox::No);  // no HV
    panel->settingsFiles().LoadSettingsCustomFile(path, filter);
    VARN_SIM_RefuseParameter(VARN::PARAM_CH_TRAP_TRISE, VARN_MCA_OK);
    VARN_SIM_RefuseParameter(VARN::PARAM_CH_TRAP_TFLAT, VARN_MCA_OK);
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), 321.0);
    for (const auto& a : p.asked()) {
      QVERIFY2(a.icon != QMessageBox::Critical, qPrintable(a.text));
      QVERIFY(a.text != QLatin1String("Settings successfully loaded."));
    }
    const auto& last = p.asked().last();
    QCOMPARE(last.icon, QMessageBox::Warning);
    QCOMPARE(last.title, QStringLiteral("Load Settings"));
    QVERIFY2(last.text.startsWith(QStringLiteral("Not every setting of %1 was loaded: the device "
                                                 "refused 2 of them.")
                                      .arg(QDir::toNativeSeparators(path))),
             qPrintable(last.text));
    for (const char* code : {VARN::PARAM_CH_TRAP_TRISE, VARN::PARAM_CH_TRAP_TFLAT})
      QVERIFY2(last.text.contains(QLatin1String(code)), qPrintable(last.text));
    QVERIFY(last.text.contains(QLatin1String("[ERR -11]")));
  }

  // The load dialog by the board's configuration format: 0 offers the
  // custom/preset choice and no CNFG filter, 1 and 2 go straight to the
  // file with the CNFG filter. A preset from the configurations folder
  // loads as a text file.
  void loadDialogByFormat_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
  }
  void loadDialogByFormat() {
    QFETCH(int, format);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 4242;
    c.configFileFormat = format;
    QCOMPARE(VARN_SIM_AddDevice(&c), 0);
    DeviceHandle* other = connectDevice(4242);
    QVERIFY(other);
    QCOMPARE(dock->fromDevice(other, doc), 0);
    QCOMPARE(VARN::getConfigFileFormat(panel->activeBoard()), format);
    auto& p = prompts_->scripted;
    p.clearAsked();
    // The dialogs open on the folder they propose, not on a file of its
    // name in its parent: a folder that is missing is made first.
    QVERIFY(QDir(home.path() + QStringLiteral("/Velotra")).removeRecursively());
    if (format == 0) p.pushText(QStringLiteral("Load custom configuration file"));
    panel->settingsFiles().LoadSettings();  // the file dialog is cancelled
    const auto& asked = p.asked();
    QCOMPARE(asked.size(), format == 0 ? 2 : 1);
    QCOMPARE(asked.last().kind, QStringLiteral("openFileName"));
    QCOMPARE(asked.last().title, QStringLiteral("Load config file"));
    QCOMPARE(asked.last().folder, home.path() + QStringLiteral("/Velotra/Configurations"));
    QVERIFY(QFileInfo(asked.last().folder).isDir());
    QCOMPARE(asked.last().filter.contains(QLatin1String("CNFG files (*.cnfg)")), format != 0);
    QVERIFY(QDir(home.path() + QStringLiteral("/Velotra")).removeRecursively());
    panel->settingsFiles().SaveSettingsFile();  // cancelled too
    QCOMPARE(asked.last().kind, QStringLiteral("saveFileName"));
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/Velotra/Configurations")).isDir());
    if (format != 0) return;

    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Velotra/Configurations")));
    VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    rawSet(ch, VARN::PARAM_CH_THRESHOLD, 444);
    panel->updateActiveParametrized();
    QVERIFY(panel->settingsFiles().saveSettingsTo(
        home.path() + QStringLiteral("/Velotra/Configurations/p1.config"), kConfig));
    rawSet(ch, VARN::PARAM_CH_THRESHOLD, 100);
    p.clearAsked();
    p.pushText(QStringLiteral("Load preset configuration file"));
    p.pushText(QStringLiteral("p1.config"));
    p.pushButton(QMessageBox::No);
    panel->settingsFiles().LoadSettings();
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), 444.0);
    QCOMPARE(p.asked().at(1).title, QStringLiteral("Select preset config file"));
    QCOMPARE(p.asked().last().text, QStringLiteral("Settings successfully loaded."));
  }

  // In a job run the readers ask nothing and apply the file to the active
  // channel; a file of another channel is taken as it is.
  void jobRunsAskNothing_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("config") << kConfig;
    QTest::newRow("xml") << kXml;
  }
  void jobRunsAskNothing() {
    QFETCH(QString, filter);
    const QString path = home.filePath(filter == kConfig ? "j.config" : "j.xml");
    rawSet(ch0, VARN::PARAM_CH_THRESHOLD, 555);
    panel->updateActiveParametrized();
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, filter));
    QByteArray bytes = readAll(path);
    filter == kConfig ? bytes.replace(0, 5, "CH: 1")
                      : bytes.replace("<CH>\n        <INDEX>0", "<CH>\n        <INDEX>1");
    writeFile(path, bytes);
    rawSet(ch0, VARN::PARAM_CH_THRESHOLD, 100);
    auto& p = prompts_->scripted;
    p.clearAsked();
    panel->acquisition().jobsActive = true;
    QVERIFY(panel->settingsFiles().LoadParametersFromFile(path, filter, false));
    panel->acquisition().jobsActive = false;
    QVERIFY(p.asked().isEmpty());
    QCOMPARE(raw(ch0, VARN::PARAM_CH_THRESHOLD), 555.0);
  }

  // A writer that cannot write says so, and no success box follows.
  void saveFailures_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("config") << kConfig;
    QTest::newRow("xml") << kXml;
    QTest::newRow("cnfg") << kCnfg;
    QTest::newRow("gxml") << kGxml;
  }
  void saveFailures() {
    QFETCH(QString, filter);
    auto& p = prompts_->scripted;
    p.clearAsked();
    QVERIFY(!panel->settingsFiles().saveSettingsTo(home.filePath("no/such/folder/s"), filter));
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].icon, QMessageBox::Critical);
  }

  // A load pauses what acquires and starts it again; what was stopped
  // stays stopped. Pressing the button while the board acquires loads
  // nothing.
  void acquisitionsAroundALoad() {
    const QString path = home.filePath("acq.config");
    rawSet(ch0, VARN::PARAM_CH_THRESHOLD, 222);
    panel->updateActiveParametrized();
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, kConfig));
    rawSet(ch0, VARN::PARAM_CH_THRESHOLD, 100);
    VARN_MCA_HANDLE ch1 = panel->activeBoard()->channels()[1]->getHandle();
    QCOMPARE(VARN_MCA_SendCommand(ch1, VARN_MCA_CMD_START, 0, 0), 0);
    auto& p = prompts_->scripted;
    p.clearAsked();
    p.pushText(QStringLiteral("Load custom configuration file"));
    panel->settingsFiles().LoadSettings();
    QCOMPARE(p.asked().size(), 1);
    QVERIFY(p.asked()[0].text.startsWith(QLatin1String("Device is acquiring.")));

    // A channel that no view holds is not paused: the board refuses what
    // it takes only while idle, and the load says so rather than success.
    p.clearAsked();
    p.pushButton(QMessageBox::No);
    panel->settingsFiles().LoadSettingsCustomFile(path, kConfig);
    QCOMPARE(p.asked().last().icon, QMessageBox::Warning);
    QVERIFY2(p.asked().last().text.contains(QLatin1String("PARAM_ENERGY_SPECTRUM_NBINS")),
             qPrintable(p.asked().last().text));
    QCOMPARE(raw(ch0, VARN::PARAM_CH_THRESHOLD), 222.0);

    // Held by the model, it is paused and started again around the load.
    QVERIFY(connectChannel(ch1));
    rawSet(ch0, VARN::PARAM_CH_THRESHOLD, 100);
    p.clearAsked();
    p.pushButton(QMessageBox::No);
    panel->settingsFiles().LoadSettingsCustomFile(path, kConfig);
    QCOMPARE(p.asked().last().text, QStringLiteral("Settings successfully loaded."));
    QCOMPARE(raw(ch0, VARN::PARAM_CH_THRESHOLD), 222.0);
    // Bit 0 of a channel's status register: acquiring.
    QCOMPARE(readRegister(board, VARN_MCA_STATUS_REGISTER(1)) & 1u, 1u);
    QCOMPARE(readRegister(board, VARN_MCA_STATUS_REGISTER(0)) & 1u, 0u);
  }

  // The small document readers, and a document's settings from another
  // channel: told once, applied to the active one, and quietly in a job.
  void documentReaders() {
    const QString proc = home.filePath("p.gxml");
    const struct {
      const char* text;
      bool acquires, settings;
    } cases[] = {
        {"<P><PROC_ACQ><ACQUIRE>1</ACQUIRE></PROC_ACQ></P>", true, false},
        {"<P><PROC_ACQ><ACQUIRE>0</ACQUIRE></PROC_ACQ><ACQUIRE>1</ACQUIRE></P>", false, false},
        {"<P><DEVICE><CUSTOMSETTINGS/></DEVICE></P>", false, true},
        {"<P><DEVICE><CUSTOMSETTINGS>", false, true},
        {"<P><DEVICE></DEVICE></P>", false, false},
    };
    for (const auto& c : cases) {
      writeFile(proc, c.text);
      QCOMPARE(panel->settingsFiles().ProcFileHasAcqPresets(proc), c.acquires);
      QCOMPARE(panel->settingsFiles().CheckGxmlFile(proc), c.settings);
    }
    QVERIFY(!panel->settingsFiles().ProcFileHasAcqPresets(home.filePath("none.gxml")));

    writeFile(
        proc,
        "<HARLIN><DEVICE><THRESHOLD>40</THRESHOLD><CUSTOMSETTINGS>"
        "<CUSTOM_PARAM_CH_INDEX>1</CUSTOM_PARAM_CH_INDEX>"
        "<PARAM_CH_THRESHOLD>60</PARAM_CH_THRESHOLD>"
        "<PARAM_CH_STARTMODE>START_MODE_SOFTWARE</PARAM_CH_STARTMODE>"
        "<USERPARAM_A>1f4 ff00  1200 3400</USERPARAM_A>"
        "<USERPARAM_B>20 ff  1 0</USERPARAM_B>"
        "</CUSTOMSETTINGS></DEVICE><BACKGROUND><THRESHOLD>70</THRESHOLD></BACKGROUND></HARLIN>");
    panel->activeChannel()->getParameter(VARN::PARAM_CH_STARTMODE)->setValue("START_MODE_SYNC");
    auto& p = prompts_->scripted;
    for (bool job : {false, true}) {
      p.clearAsked();
      panel->acquisition().jobsActive = job;
      QVERIFY(panel->settingsFiles().LoadParametersFromFile(proc, kGxml, false));
      panel->acquisition().jobsActive = false;
      // The map's value wins over the old key's, which came first.
      QCOMPARE(raw(ch0, VARN::PARAM_CH_THRESHOLD), 60.0);
      QCOMPARE(panel->activeChannel()->getParameter(VARN::PARAM_CH_STARTMODE)->getValue().codename,
               std::string("START_MODE_SW"));
      QCOMPARE(int(panel->customParamsPage()->customParams().size()), 2);
      QCOMPARE(readRegister(board, 0x1f4), 0x1200u);
      QCOMPARE(p.asked().size(), job ? 0 : 1);
      if (!job)
        QCOMPARE(p.asked()[0].text,
                 QStringLiteral("Settings were relative to ch 1, but active channel has index 0."));
    }
  }

  // A load changes only what the user's rights let them change: a preset
  // (49), the spectrum size (50), the gain (51), a filter time (52) and the
  // custom list (53), loaded by users holding each subset; what was left is
  // told once.
  void loadUnderRights_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("rights");
    QTest::newRow("none") << kConfig << QList<int>{};
    QTest::newRow("49") << kConfig << QList<int>{49};
    QTest::newRow("50") << kConfig << QList<int>{50};
    QTest::newRow("51") << kConfig << QList<int>{51};
    QTest::newRow("52") << kConfig << QList<int>{52};
    QTest::newRow("53") << kConfig << QList<int>{53};
    QTest::newRow("50 52") << kConfig << QList<int>{50, 52};
    QTest::newRow("49 to 53") << kConfig << QList<int>{49, 50, 51, 52, 53};
    QTest::newRow("xml none") << kXml << QList<int>{};
    QTest::newRow("xml 49 51 53") << kXml << QList<int>{49, 51, 53};
    QTest::newRow("gxml 50 52") << kGxml << QList<int>{50, 52};
  }
  void loadUnderRights() {
    QFETCH(QString, filter);
    QFETCH(QList<int>, rights);
    VARN::Channel* ch = panel->activeChannel();
    struct Entry {
      int right;
      VARN::ParametrizedBase* node;
      const char* codename;
      double value;  // in the model's units, read from the device
      double before = 0;
    } entries[] = {
        {49, ch, VARN::PARAM_CH_STOP_MODE_LIVETIME, 123},
        {50, ch->spectrum(), VARN::PARAM_ENERGY_SPECTRUM_NBINS, 2048},
        {51, ch, VARN::PARAM_CH_ENERGY_COARSE_GAIN, 8},
        {52, ch, VARN::PARAM_CH_TRAP_TRISE, 3},
    };
    auto device = [](const Entry& e) {
      return e.node->getParameter(e.codename)->getValue().number;
    };
    for (Entry& e : entries) {
      e.before = device(e);
      QVERIFY2(e.before != e.value, e.codename);
      VARN::ModelParameter* param = e.node->getParameter(e.codename);
      param->setValue(e.value);
      panel->binding().UpdateTovrinParamsMap(param);  // into the document, for GXML
      QCOMPARE(device(e), e.value);
    }
    QVERIFY(writeCustom());
    const QString path = home.filePath(filter == kConfig ? "r.config"
                                       : filter == kXml  ? "r.xml"
                                                         : "r.gxml");
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, filter));
    QCOMPARE(resetToDefault(board), 0);
    // The panel's list moves on, so that a load of the file shows.
    const QString other = home.filePath("other.xml");
    writeFile(other,
              "<CUSTOM_PARAMS><PARAM_Other><REGADDR>20</REGADDR><BITMASK>ff</BITMASK>"
              "<VALUE>1</VALUE><DEFAULT>0</DEFAULT></PARAM_Other></CUSTOM_PARAMS>");
    panel->customParamsPage()->ReadCustomParamsFile(true, other);
    QCOMPARE(panel->customParamsPage()->customParams().at(0).name(), QStringLiteral("Other"));

    QList<int> held = rights;
    held << 45;
    signInWith(held);
    auto& p = prompts_->scripted;
    p.clearAsked();
    panel->settingsFiles().LoadSettingsCustomFile(path, filter);
    setUsersSupport(false);

    QStringList left;
    for (const Entry& e : entries) {
      const bool may = rights.contains(e.right);
      QCOMPARE(device(e), may ? e.value : e.before);
      if (!may) left << QLatin1String(e.codename);
    }
    QCOMPARE(int(panel->customParamsPage()->customParams().size()), 1);
    QCOMPARE(panel->customParamsPage()->customParams().at(0).name(),
             rights.contains(53) ? QStringLiteral("Gain") : QStringLiteral("Other"));
    if (!rights.contains(53)) left << QStringLiteral("custom parameters");
    QList<ScriptedPrompts::Asked> notes;
    for (const auto& a : p.asked())
      if (a.text.startsWith(QLatin1String("Your rights do not allow"))) notes << a;
    // One box names all that was left (other settings of the file too);
    // with every right nothing is left and nothing told.
    QCOMPARE(notes.size(), left.isEmpty() ? 0 : 1);
    for (const QString& code : left) QVERIFY2(notes[0].text.contains(code), qPrintable(code));
    for (const Entry& e : entries)
      if (rights.contains(e.right) && !notes.isEmpty())
        QVERIFY2(!notes[0].text.contains(QLatin1String(e.codename)), e.codename);
    QVERIFY(p.asked().last().text.startsWith(QLatin1String("Settings successfully loaded.")));
  }

  // What a user without the device rights sees after a load: the note of
  // what was left, then the success box.
  void rightsNotePicture() {
    QVERIFY(QDir().mkpath(screensFolder()));
    const QString path = home.filePath("n.config");
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, kConfig));
    signInWith({45});
    PicturePrompts p(QStringLiteral("device_load_rights_note"));
    Prompts::install(&p);
    struct Restore {
      ScriptedPrompts* back;
      ~Restore() {
        Prompts::install(back);
        setUsersSupport(false);
      }
    } restore{&prompts_->scripted};
    panel->settingsFiles().LoadSettingsCustomFile(path, kConfig);
    QCOMPARE(p.saved, 2);
    QVERIFY(p.asked()[0].text.startsWith(QLatin1String("Your rights do not allow")));
  }

  // The save dialog offers the configuration text only on boards of
  // configuration format 1; chosen there, the file is the board's text byte
  // for byte, saved without a message.
  void saveDialogCnfgFilter_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
  }
  void saveDialogCnfgFilter() {
    QFETCH(int, format);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 4243;
    c.configFileFormat = format;
    c.hasConfigText = 1;
    QCOMPARE(VARN_SIM_AddDevice(&c), 0);
    DeviceHandle* other = connectDevice(4243);
    QVERIFY(other);
    QCOMPARE(dock->fromDevice(other, doc), 0);
    VARN_MCA_HANDLE b = panel->activeBoard()->getHandle();
    rawSet(panel->activeChannel()->getHandle(), VARN::PARAM_CH_THRESHOLD, 432);

    SaveDialogPrompts p;
    Prompts::install(&p);
    struct Restore {
      ScriptedPrompts* back;
      ~Restore() { Prompts::install(back); }
    } restore{&prompts_->scripted};
    const QString path = home.filePath("board.cnfg");
    p.choose = kCnfg;
    p.pushText(path);
    panel->settingsFiles().SaveSettingsFile();
    QString filters = QStringLiteral(
        "GXML files (*.gxml);;SPE files (*.spe);;Config files (*.config);;XML files (*.xml)");
    if (format == 1) filters += QStringLiteral(";;") + kCnfg;
    QCOMPARE(p.offered, filters);
    if (format != 1) return;
    const QByteArray text = configText(b);
    QVERIFY(text.contains("432"));
    QCOMPARE(readAll(path), text);
    QCOMPARE(p.asked().size(), 1);  // the dialog, no message
  }

  // The save command: a cancelled dialog writes nothing; the dialog's
  // filter decides the format.
  void saveCommand() {
    auto& p = prompts_->scripted;
    p.clearAsked();
    panel->settingsFiles().SaveSettingsFile();
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("Save config file"));
    const QString path = home.filePath("s.xml");
    p.pushText(path);
    panel->settingsFiles().SaveSettingsFile();
    QVERIFY(readAll(path).startsWith("<?xml"));
    QCOMPARE(p.asked().last().text, QStringLiteral("Settings successfully saved to file."));

    // The spectrum as a text file through the same command.
    const QString spe = home.filePath("s.spe");
    QVERIFY(panel->settingsFiles().saveSettingsTo(spe, QStringLiteral("SPE files (*.spe)")));
    QVERIFY(readAll(spe).startsWith("$SPEC_ID:"));
    QCOMPARE(p.asked().last().text, QStringLiteral("Settings successfully saved to file."));
    // A folder that cannot be written: a box, no success.
    QVERIFY(!panel->settingsFiles().saveSettingsTo(home.filePath("missing/dir/s.spe"),
                                                   QStringLiteral("SPE files (*.spe)")));
    QVERIFY(p.asked().last().text != QStringLiteral("Settings successfully saved to file."));
  }

  // A document's old fixed fields against values worked out by hand; the
  // board samples at 10 ns, so one sample is 0.01 us in the model's unit.
  void oldKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("codename");
    QTest::addColumn<int>("node");  // 0 channel, 1 spectrum, 2 MCS
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");  // -1: left unchanged
    QTest::newRow("COARSEGAIN") << "COARSEGAIN" << VARN::PARAM_CH_ENERGY_COARSE_GAIN << 0 << "3"
                                << 8.0;
    QTest::newRow("FINEGAIN 0") << "FINEGAIN" << VARN::PARAM_CH_ENERGY_FINE_GAIN << 0 << "0" << 1.0;
    QTest::newRow("FINEGAIN 4095")
        << "FINEGAIN" << VARN::PARAM_CH_ENERGY_FINE_GAIN << 0 << "4095" << 2.0;
    QTest::newRow("RISETIME") << "RISETIME" << VARN::PARAM_CH_TRAP_TRISE << 0 << "100" << 1.0;
    QTest::newRow("FLATTOP") << "FLATTOP" << VARN::PARAM_CH_TRAP_TFLAT << 0 << "50" << 0.5;
    QTest::newRow("THRESHOLD") << "THRESHOLD" << VARN::PARAM_CH_THRESHOLD << 0 << "250" << 250.0;
    QTest::newRow("INPUTPOLARITY 0")
        << "INPUTPOLARITY" << VARN::PARAM_CH_POLARITY << 0 << "0" << 1.0;
    QTest::newRow("INPUTPOLARITY 1")
        << "INPUTPOLARITY" << VARN::PARAM_CH_POLARITY << 0 << "1" << 0.0;
    QTest::newRow("INPUTPOLARITY text")
        << "INPUTPOLARITY" << VARN::PARAM_CH_POLARITY << 0 << "x" << 1.0;
    QTest::newRow("PURGUARD") << "PURGUARD" << VARN::PARAM_CH_PEAK_HOLDOFF << 0 << "20" << 0.2;
    QTest::newRow("TRPGUARD") << "TRPGUARD" << VARN::PARAM_CH_TRG_HOLDOFF << 0 << "30" << 0.3;
    QTest::newRow("DIGITALPZ") << "DIGITALPZ" << VARN::PARAM_CH_TRAP_POLEZERO << 0 << "4000"
                               << 40.0;
    QTest::newRow("NOCHANNELS") << "NOCHANNELS" << VARN::PARAM_ENERGY_SPECTRUM_NBINS << 1 << "2048"
                                << 2048.0;
    QTest::newRow("PHALLD") << "PHALLD" << VARN::PARAM_ENERGY_SPECTRUM_LLD << 1 << "12" << 12.0;
    QTest::newRow("PHAULD") << "PHAULD" << VARN::PARAM_ENERGY_SPECTRUM_ULD << 1 << "2000" << 2000.0;
    QTest::newRow("MCAMODE") << "MCAMODE" << VARN::MODEL_PARAM_CH_MCA_MODE << 0 << "1" << 1.0;
    QTest::newRow("MCSNOCHANNELS")
        << "MCSNOCHANNELS" << VARN::PARAM_MCS_CHANNELS << 2 << "512" << 512.0;
    QTest::newRow("MCSDWELL") << "MCSDWELL" << VARN::PARAM_MCS_DWELL_TIME << 2 << "250" << 250.0;
    QTest::newRow("MCSULD") << "MCSULD" << VARN::PARAM_CH_SCA_ULD << 0 << "777" << -1.0;
    QTest::newRow("MCSLLD") << "MCSLLD" << VARN::PARAM_CH_SCA_LLD << 0 << "7" << -1.0;
    QTest::newRow("MCSNOSWEEPS") << "MCSNOSWEEPS" << VARN::PARAM_MCS_PRESET_PASSES << 2 << "9"
                                 << -1.0;
  }
  void oldKeys() {
    QFETCH(QString, key);
    QFETCH(QString, codename);
    QFETCH(int, node);
    QFETCH(QString, text);
    QFETCH(double, expected);
    VARN::Channel* ch = panel->activeChannel();
    VARN::ParametrizedBase* nodes[3] = {ch, ch->spectrum(), ch->mcsSpectrum()};
    VARN::ModelParameter* p = panel->settingsFiles().ParameterForOldKey(key);
    QVERIFY(p);
    QCOMPARE(p, nodes[node]->getParameter(codename.toStdString()));
    QCOMPARE(VARN::DocumentBinding::OldKeyFromCodename(codename), key);
    const double before = p->getValue().number;
    panel->settingsFiles().SetParamFromTovrinReused(key, text);
    QCOMPARE(p->getValue().number, expected < 0 ? before : expected);
  }

  void oldKeysOutsideTheTable() {
    VARN::Channel* ch = panel->activeChannel();
    const QByteArray before = configText(board);
    auto& p = prompts_->scripted;
    p.clearAsked();
    for (const char* key : {"coarsegain", "ADCLLD", "NAME", ""})
      panel->settingsFiles().SetParamFromTovrinReused(QLatin1String(key), QStringLiteral("3"));
    QCOMPARE(configText(board), before);
    QVERIFY(p.asked().isEmpty());
    QVERIFY(
        VARN::DocumentBinding::OldKeyFromCodename(VARN::PARAM_ENERGY_SPECTRUM_CAL_SLOPE).isNull());
    QVERIFY(VARN::DocumentBinding::OldKeyFromCodename("PARAM_CH_STARTMODE").isNull());
    QVERIFY(ch->mcsSpectrum());
  }

  // Gains on the device's 1/4096 step go to the document's 4095 steps and
  // back. 4097 device steps share 4096 document values, so one pair must
  // meet: 2048/4096 and 2049/4096 both store 2048 ((k x 4095 / 4096) rounds
  // to 2048 for both), which comes back as the nearest device step to
  // 1 + 2048/4095, that is 2049/4096. Every other step comes back as it was.
  void fineGainRoundTrip() {
    VARN::Channel* ch = panel->activeChannel();
    VARN::ModelParameter* gain = ch->getParameter(VARN::PARAM_CH_ENERGY_FINE_GAIN);
    for (int k = 0; k <= 4096; ++k) {
      const double g = 1.0 + k / 4096.0;
      gain->setValue(g);
      panel->binding().UpdateTovrinReusedParams();
      const int stored = dock->deviceRecord().fineGain;
      gain->setValue(1.75);
      panel->settingsFiles().SetParamFromTovrinReused(QStringLiteral("FINEGAIN"),
                                                      QString::number(stored));
      const double expected = k == 2048 ? 1.0 + 2049 / 4096.0 : g;
      if (raw(ch0, VARN::PARAM_CH_ENERGY_FINE_GAIN) != expected)
        QFAIL(qPrintable(QStringLiteral("gain %1 (stored %2) came back as %3")
                             .arg(g, 0, 'g', 10)
                             .arg(stored)
                             .arg(raw(ch0, VARN::PARAM_CH_ENERGY_FINE_GAIN), 0, 'g', 10)));
    }
  }

  // A document's settings map: units, the HV keys, the spectrum reached
  // after board and channel, the external clock guard.
  void settingsMapEntries() {
    // Each entry as a load of the map takes it, with or without the HV.
    VARN::SettingsLoad load;
    auto apply = [&](const char* key, const char* value, bool applyHv) {
      load.applyHv = applyHv;
      panel->settingsFiles().ApplySettingsEntry(key, value, load);
    };
    apply("PARAM_CH_TRAP_TRISE", "2500 ns", true);
    QCOMPARE(raw(ch0, VARN::PARAM_CH_TRAP_TRISE), 2500.0);  // 2.5 us
    VARN_MCA_HANDLE r0 = panel->hvRange(0)->getHandle();
    apply("PARAM_HVRANGE0_VSET", "800 V", false);
    QCOMPARE(raw(r0, VARN::PARAM_HVRANGE_VSET), 0.0);
    apply("PARAM_HVRANGE0_VSET", "800 V", true);
    QCOMPARE(raw(r0, VARN::PARAM_HVRANGE_VSET), 800.0);
    apply("PARAM_ENERGY_SPECTRUM_LLD", "33", true);
    QCOMPARE(raw(panel->activeChannel()->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_LLD),
             33.0);
    // The clock follows only a synchronised start.
    LogCapture log(2);
    apply("PARAM_DT_EXT_CLOCK", "TRUE", true);
    QCOMPARE(raw(board, VARN::PARAM_DT_EXT_CLOCK), 0.0);
    QVERIFY(log.contains("skipping ext clock enable"));
    panel->activeChannel()->getParameter(VARN::PARAM_CH_STARTMODE)->setValue("START_MODE_SYNC");
    apply("PARAM_DT_EXT_CLOCK", "TRUE", true);
    QCOMPARE(raw(board, VARN::PARAM_DT_EXT_CLOCK), 1.0);
    QVERIFY(!load.rangeMismatch[0] && !load.rangeMismatch[1]);
  }

 private:
  void changeSettings() {
    VARN::Channel* ch = panel->activeChannel();
    auto set = [&](VARN::ParametrizedBase* node, const char* code, double v) {
      VARN::ModelParameter* p = node->getParameter(code);
      QVERIFY2(p, code);
      try {
        p->setValue(v);
      } catch (const VARN::VARNMCAException& e) {
        QFAIL(qPrintable(QStringLiteral("%1: %2").arg(code, QString::fromStdString(e.message()))));
      }
      panel->binding().UpdateTovrinParamsMap(p);
    };
    set(ch, VARN::PARAM_CH_THRESHOLD, 321);
    set(ch, VARN::PARAM_CH_ENERGY_FINE_GAIN, 1.0 + 1234 / 4096.0);
    set(ch, VARN::PARAM_CH_TRAP_TRISE, 3);  // us
    set(ch->spectrum(), VARN::PARAM_ENERGY_SPECTRUM_LLD, 17);
    set(panel->hvRange(0), VARN::PARAM_HVRANGE_VSET, 650);
    set(panel->hvRange(1), VARN::PARAM_HVRANGE_VSET, 420);
    set(panel->hvRange(1), VARN::PARAM_HVRANGE_RAMPUP, 25);
    // A custom register parameter, written and kept in the record.
    writeRegister(board, 0x1f4, 0x3400);
    panel->customParamsPage()->ReadCustomParamsFile(true, home.filePath("none.xml"));
    QVERIFY(panel->customParamsPage()->customParams().empty());
    QVERIFY(writeCustom());
  }
  bool writeCustom() {
    VARN::CustomParam c(QStringLiteral("Gain"), 0x1f4, 0xff00);
    c.setValue(0x1200);
    c.setDefault(0x3400);
    const QString file = home.filePath("one.xml");
    writeFile(file,
              "<CUSTOM_PARAMS><PARAM_Gain><REGADDR>1f4</REGADDR><BITMASK>ff00</BITMASK>"
              "<VALUE>1200</VALUE><DEFAULT>3400</DEFAULT></PARAM_Gain></CUSTOM_PARAMS>");
    panel->customParamsPage()->ReadCustomParamsFile(true, file);
    panel->customParamsPage()->ApplyCustomParams();
    return readRegister(board, 0x1f4) == 0x1200u &&
           panel->customParamsPage()->customParams().size() == 1;
  }

  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  VARN_MCA_HANDLE board = 0, ch0 = 0;
  QByteArray defaults;
};

QTEST_MAIN(SettingsFilesTest)
#include "test_settings_files.moc"
