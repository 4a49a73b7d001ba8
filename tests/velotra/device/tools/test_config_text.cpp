// The configuration text editor: the rows a text gives, the check of each
// edited value, the text an upload sends (golden tables over small texts),
// and the dialog on the simulated device.
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "Board.h"
#include "Channel.h"
#include "ConfigText.h"
#include "EditConfigDialog.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_tools.h"
#include "ui_varn_EditCnfg.h"
#include "varnmca_sim.h"

using namespace toolstest;
using VARN::ConfigRow;

// Registers the row vector with the meta-type system, so that uploads_data can keep it in a test
// column and uploads can take it back with QFETCH.
Q_DECLARE_METATYPE(QVector<ConfigRow>)

namespace {

// Flattens rows to "name|value" strings, so that one QCOMPARE checks names, values and order
// together.
QStringList shown(const QVector<ConfigRow>& rows) {
  QStringList out;
  for (const ConfigRow& r : rows) out << r.name + QLatin1Char('|') + r.value;
  return out;
}

// A text with one line of each awkward kind: lines ahead of the facility line, a comment, a "$"
// line that is not the end, a line without an equals sign, an empty line, two values holding an
// equals sign, ROI keys out of order, and a line after $END. The facility key is in lower case, so
// finding it must not depend on case.
const char kText[] =
    "Model=QL1100\n"
    "Hidden=1\n"
    ";comment=x\n"
    "facilitycode=LAB\n"
    "ROI1_LOW=10\n"
    "WorkingMode=ATTENDED\n"
    "$MARK=1\n"
    "no equals here\n"
    "\n"
    "key=a=b\n"
    "WD_request=a=b\n"
    "CH_THRESHOLD=200\n"
    "ROI0_HIGH=900\n"
    "ENERGY_SPECTRUM_NBINS=NBINS_4096\n"
    "HVRANGE_VSET=500\n"
    "ROI0_LOW=5\n"
    "NROIs=2\n"
    "ROI1_HIGH=20\n"
    "$END\n"
    "After=1\n";

}  // namespace

// QtTest calls the private slots in the order of their declaration and feeds each test from the
// slot of the same name with _data added. The first tests call the text functions directly, and
// the two dialog tests then drive the same rules through the table and the simulated device.
class ConfigTextTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test function and before each data row as well, so no row sees a
  // device that an earlier one changed.
  void init() { buildNetwork(); }
  void cleanupTestCase() { resetModel(); }
  void rowsOfAText();
  void editedValues_data();
  void editedValues();
  void deviceModelChecks();
  void wholeTextsFromFiles_data();
  void wholeTextsFromFiles();
  void uploads_data();
  void uploads();
  void dialogOnTheDevice();
  void dialogFailures();
};

// The rows begin at the facility line, so Model and Hidden give none. Plain names keep the order
// of the text, then come NROIs, the channel settings in text order, and the ROI limits by number
// with HIGH before LOW. ROI1_LOW, fifth in the text, is therefore last here. "key=a=b" is cut to
// "a", while WD_request keeps "a=b".
void ConfigTextTest::rowsOfAText() {
  const VARN::ConfigRows r = VARN::configRows(QString::fromLatin1(kText));
  QCOMPARE(
      shown(r.rows),
      (QStringList{"facilitycode|LAB", "WorkingMode|ATTENDED", "key|a", "WD_request|a=b", "NROIs|2",
                   "CH_THRESHOLD|200", "ENERGY_SPECTRUM_NBINS|NBINS_4096", "HVRANGE_VSET|500",
                   "ROI0_HIGH|900", "ROI0_LOW|5", "ROI1_HIGH|20", "ROI1_LOW|10"}));
  QCOMPARE(r.roiCount, 2);
  QCOMPARE(VARN::configRows(QStringLiteral("A=1\nB=2\n")).rows.size(), 0);  // no FacilityCode line
  // Without an NROIs line the count is -1, which a caller can tell from a count of zero.
  QCOMPARE(VARN::configRows(QStringLiteral("FacilityCode=X\n")).roiCount, -1);
}

void ConfigTextTest::editedValues_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("nrois");   // null: no NROIs row
  QTest::addColumn<QString>("result");  // the cell when accepted, "!" when refused
  QTest::addColumn<QString>("notice");
  struct C {
    const char *tag, *name, *typed, *nrois, *result, *notice;
  };
  // Many cases come in pairs on the two sides of a limit: 864000 passes and 864000.5 does not, a
  // log level of 2 passes and 3 does not, ten ROIs pass and eleven do not. Counts_Thr_ROI has to
  // stay below NROIs, so with three ROIs 2 passes and 3 is refused; with no NROIs row there is no
  // bound and 99 passes. Names are matched exactly, which is why "yes" is refused for eWD and
  // taken for EWD.
  const C cases[] = {
      {"path fixed", "FilesPath", "data", nullptr, "/data/",
       "Files path automatically fixed: must start and end with /"},
      {"path empty", "FilesPath", "", nullptr, "/",
       "Files path automatically fixed: must start and end with /"},
      {"path kept", "FilesPath", "/d/", nullptr, "/d/", ""},
      {"extension", "DataFileExtension", ".txt", nullptr, ".txt", ""},
      {"extension case", "DataFileExtension", ".SPE", nullptr, "!", ""},
      {"monthly true", "MonthlyFolders", "true", nullptr, "true", ""},
      {"monthly True", "MonthlyFolders", "True", nullptr, "!", ""},
      {"eWD exact name", "eWD", "yes", nullptr, "!", ""},
      {"EWD other name", "EWD", "yes", nullptr, "yes", ""},
      {"save True", "SaveLists", "True", nullptr, "True", ""},
      {"keep maybe", "KeepSaturated", "maybe", nullptr, "!", ""},
      {"time top", "Ch_Measurement_Time", "864000", nullptr, "864000", ""},
      {"time over", "Ch_Measurement_Time", "864000.5", nullptr, "!", ""},
      {"time not a number", "Ch_Measurement_Time", "abc", nullptr, "abc", ""},
      {"thr 2 of 3", "Counts_Thr_ROI", "2", "3", "2", ""},
      {"thr 3 of 3", "Counts_Thr_ROI", "3", "3", "!", ""},
      {"thr without NROIs", "Counts_Thr_ROI", "99", nullptr, "99", ""},
      {"mode case", "WorkingMode", "unattended", nullptr, "unattended", ""},
      {"mode other", "WorkingMode", "AWAY", nullptr, "!", ""},
      {"acquisition", "AcquisitionMode", "list", nullptr, "list", ""},
      {"lists buffer top", "ListsBuffSize", "1000000", nullptr, "!", ""},
      {"lists format", "ListsFileFormat", "binary", nullptr, "binary", ""},
      {"log 2", "LogLevel", "2", nullptr, "2", ""},
      {"log 3", "LogLevel", "3", nullptr, "!", ""},
      {"log -1", "LogLevel", "-1", nullptr, "!", ""},
      {"rois 10", "NROIs", "10", nullptr, "10", ""},
      {"rois 11", "NROIs", "11", nullptr, "!", ""},
      {"livetime seconds", "CH_LIVETIME_PRESET", "5", nullptr, "!", ""},
      {"livetime 0", "CH_LIVETIME_PRESET", "0", nullptr, "0", ""},
      {"livetime ns", "CH_LIVETIME_PRESET", "2000000000", nullptr, "2000000000", ""},
      {"blanks removed", "Other", "1 000", nullptr, "1000", ""},
      {"equals sign", "Other", "a=b", nullptr, "!", ""},
      {"equals in watchdog", "WD_request", "a=b", nullptr, "a=b", ""},
      {"end marker", "WD_request", "x$END", nullptr, "!", ""},
      {"line break", "Other", "a\nb", nullptr, "!", ""},
  };
  // A null pointer becomes a null QString here, which is how a case says that there is no NROIs
  // row.
  for (const C& c : cases)
    QTest::newRow(c.tag) << QString::fromLatin1(c.name) << QString::fromLatin1(c.typed)
                         << (c.nrois ? QString::fromLatin1(c.nrois) : QString())
                         << QString::fromLatin1(c.result) << QString::fromLatin1(c.notice);
}

void ConfigTextTest::editedValues() {
  QFETCH(QString, name);
  QFETCH(QString, typed);
  QFETCH(QString, nrois);
  QFETCH(QString, result);
  QFETCH(QString, notice);
  // With no board given, only the rules tied to a name can decide; deviceModelChecks passes a
  // board for the rest.
  const VARN::ValueCheck c = VARN::checkConfigValue(name, typed, nrois, nullptr, 65536);
  QCOMPARE(c.accepted, result != QLatin1String("!"));
  if (c.accepted) {
    QCOMPARE(c.value, result);
    QCOMPARE(c.notice, notice);
  } else {
    // Blanks are taken out of the typed value before it is checked, so the refusal quotes it
    // without them. Only the blank character goes: the line break in "a\nb" stays, both in the
    // value and in the message.
    QString expected = QStringLiteral("Value ") + QString(typed).remove(QLatin1Char(' ')) +
                       QStringLiteral(" not allowed for ") + name;
    // Live time names get a second line about the unit, as for CH_LIVETIME_PRESET with "5".
    if (name.contains(QLatin1String("LIVETIME")))
      expected += QStringLiteral("\nTime must be in ns unit.");
    QCOMPARE(c.refusal, expected);
  }
}

void ConfigTextTest::deviceModelChecks() {
  // Names no rule covers are checked against the first channel, its
  // spectrum, its ROIs and the first HV channel's active range.
  VARN::Board* b = openBoard("eth://192.168.1.10");
  struct C {
    const char *name, *value;
    bool accepted;
  };
  // A value is refused only when the model has a node to check it against: -5 fails for
  // CH_THRESHOLD, but "x" passes for CH_NO_SUCH and for ROI7_LOW. Enumerated values match whatever
  // their case, as "polarity_negative" shows.
  const C cases[] = {
      {"CH_THRESHOLD", "100", true},
      {"CH_THRESHOLD", "-5", false},
      {"CH_POLARITY", "polarity_negative", true},
      {"CH_POLARITY", "SIDEWAYS", false},
      {"ENERGY_SPECTRUM_NBINS", "NBINS_4096", true},
      {"ENERGY_SPECTRUM_NBINS", "NBINS_3", false},
      {"CH_NO_SUCH", "x", true},
      {"ROI7_LOW", "x", true},  // no such ROI node
  };
  for (const C& c : cases)
    QVERIFY2(VARN::checkConfigValue(c.name, c.value, QString(), b, 65536).accepted == c.accepted,
             qPrintable(QStringLiteral("%1=%2").arg(c.name, c.value)));
}

// A text a file brings is checked row by row as the editor checks an
// edited value, before anything of it goes up: the first row refused.
void ConfigTextTest::wholeTextsFromFiles_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("refusal");  // empty: the text may go up
  QTest::newRow("as the device gives it") << QString::fromLatin1(kText) << "";
  QTest::newRow("CR LF lines") << "FacilityCode=LAB\r\nLogLevel=2\r\n$END\r\n"
                               << "";
  QTest::newRow("a log level out of its range") << "FacilityCode=LAB\nLogLevel=7\n$END\n"
                                                << "Value 7 not allowed for LogLevel";
  QTest::newRow("a measurement time that is no number")
      << "FacilityCode=LAB\nCh_Measurement_Time=nan\n$END\n"
      << "Value nan not allowed for Ch_Measurement_Time";
  QTest::newRow("an infinite measurement time")
      << "FacilityCode=LAB\nCh_Measurement_Time=inf\n$END\n"
      << "Value inf not allowed for Ch_Measurement_Time";
  // The threshold is checked against the NROIs row of the same text: with two ROIs, 2 is already
  // too high.
  QTest::newRow("a threshold beyond the ROI count")
      << "FacilityCode=LAB\nNROIs=2\nCounts_Thr_ROI=2\n$END\n"
      << "Value 2 not allowed for Counts_Thr_ROI";
  QTest::newRow("after the end, nothing counts") << "FacilityCode=LAB\n$END\nLogLevel=7\n"
                                                 << "";
}

void ConfigTextTest::wholeTextsFromFiles() {
  QFETCH(QString, text);
  QFETCH(QString, refusal);
  const QString said = VARN::checkConfigText(text, nullptr, 1000);
  // Only the start of the refusal is compared, so wording added behind it does not break the test.
  // An empty column demands an empty answer.
  QVERIFY2(refusal.isEmpty() ? said.isEmpty() : said.startsWith(refusal), qPrintable(said));
}

void ConfigTextTest::uploads_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QVector<ConfigRow>>("rows");
  QTest::addColumn<QByteArray>("sent");
  // Lines without a row, such as A=1, go up as they were written. Lines with a row are rewritten
  // with blanks round the equals sign, and the whole old value goes: "key=a=b" becomes "key = c".
  // What follows $END is left out.
  QTest::newRow("edits, end kept, rest dropped")
      << "A=1\nFacilityCode=X\nkey=a=b\nWD_request=a=b\n$END\nAfter=1\n"
      << QVector<ConfigRow>{{"FacilityCode", "Y"}, {"key", "c"}, {"WD_request", "d=e"}}
      << QByteArray("A=1\nFacilityCode = Y\nkey = c\nWD_request = d=e\n$END\n");
  // The text ends in a line end, so splitting it leaves an empty last piece. With no $END to stop
  // at, that piece gets its own line end too, hence the two at the close.
  QTest::newRow("no end: every line, one more line end")
      << "FacilityCode=X\nB=2\n"
      << QVector<ConfigRow>{{"FacilityCode", "X"}} << QByteArray("FacilityCode = X\nB=2\n\n");
  // ROI1 has rows but no lines in the text. Its rows are put in ahead of $END in row order, since
  // anything behind the marker would not count.
  QTest::newRow("added ROI rows before the end")
      << "FacilityCode=X\nNROIs=1\nROI0_HIGH=9\nROI0_LOW=1\n$END\n"
      << QVector<ConfigRow>{{"FacilityCode", "X"}, {"NROIs", "2"},         {"ROI0_HIGH", "9"},
                            {"ROI0_LOW", "1"},     {"ROI1_HIGH", "32767"}, {"ROI1_LOW", "0"}}
      << QByteArray(
             "FacilityCode = X\nNROIs = 2\nROI0_HIGH = 9\nROI0_LOW = 1\nROI1_HIGH = "
             "32767\nROI1_LOW = 0\n$END\n");
  // The sign takes two bytes in UTF-8, so the result is 27 bytes but 26 characters. The check with
  // one byte less room would therefore let this text through if characters were counted.
  QTest::newRow("UTF-8") << QString::fromUtf8("FacilityCode=Lab µ\n$END")
                         << QVector<ConfigRow>{{"FacilityCode", QString::fromUtf8("Lab µ")}}
                         << QByteArray("FacilityCode = Lab \xc2\xb5\n$END\n");
}

void ConfigTextTest::uploads() {
  QFETCH(QString, text);
  QFETCH(QVector<ConfigRow>, rows);
  QFETCH(QByteArray, sent);
  const VARN::ConfigUpload u = VARN::configUpload(text, rows, 4096);
  QCOMPARE(u.refusal, QString());
  QCOMPARE(u.bytes, sent);
  // One byte over the device's room: refused, nothing to send.
  const VARN::ConfigUpload cut = VARN::configUpload(text, rows, sent.size() - 1);
  QVERIFY(cut.bytes.isEmpty());
  QVERIFY(cut.refusal.contains(QString::number(sent.size())));
}

// Edits go through the table items as typing would, and each outcome is read back from the table.
// Apply then sends them all, and the device's own text and the board model confirm what arrived.
void ConfigTextTest::dialogOnTheDevice() {
  ScopedPrompts p;
  VARN::Board* b = openBoard("eth://192.168.1.10");
  VARN::varn_EditCnfg d(b, nullptr);
  QVERIFY(!d.failedToRead());
  QTableWidget* t = d.form()->tableWidget_config;
  const QStringList first = shown(d.rows()).mid(0, 3);
  QCOMPARE(first,
           (QStringList{"FacilityCode|SIM1234", "WorkingMode|ATTENDED", "AcquisitionMode|MCA"}));
  QCOMPARE(d.roiCount(), 1);
  // Names are read-only; only the value column is for editing.
  QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
  // Looks the row up anew at each use, because a change of NROIs adds and removes rows. It gives
  // -1 for a name that is absent, and QTableWidget::item returns null for that row, so a lookup
  // that is dereferenced needs a name that exists.
  auto rowOf = [&](const QString& name) {
    for (int r = 0; r < t->rowCount(); ++r)
      if (t->item(r, 0)->text() == name) return r;
    return -1;
  };
  // A refused edit returns to the value read; an accepted one stays.
  t->item(rowOf("LogLevel"), 1)->setText("3");
  QCOMPARE(t->item(rowOf("LogLevel"), 1)->text(), QStringLiteral("1"));
  QCOMPARE(p.scripted.asked().size(), 1);
  t->item(rowOf("WorkingMode"), 1)->setText("UN ATTENDED");
  QCOMPARE(t->item(rowOf("WorkingMode"), 1)->text(), QStringLiteral("UNATTENDED"));
  // NROIs 1 to 3 adds two ROIs' rows; 3 to 2 takes the last two away.
  const int rows = t->rowCount();
  t->item(rowOf("NROIs"), 1)->setText("3");
  // Each ROI has a HIGH and a LOW row: going from one ROI to three adds four rows, and going back
  // to two leaves two of them.
  QCOMPARE(t->rowCount(), rows + 4);
  QCOMPARE(rowOf("ROI2_LOW"), t->rowCount() - 1);
  t->item(rowOf("NROIs"), 1)->setText("2");
  QCOMPARE(t->rowCount(), rows + 2);
  QCOMPARE(rowOf("ROI2_HIGH"), -1);
  QCOMPARE(t->item(rowOf("ROI1_HIGH"), 1)->text(), QStringLiteral("32767"));
  d.form()->pushButton_apply->click();
  QCOMPARE(d.result(), int(QDialog::Accepted));
  const std::string back = b->readConfigFile();
  // The device gives the text back without the blanks that the upload puts round the equals sign,
  // so the search is for the compact form.
  QVERIFY(back.find("\nWorkingMode=UNATTENDED\n") != std::string::npos);
  QVERIFY(back.find("\nNROIs=2\n") != std::string::npos);
  // Applying must also bring the board model up to date, not just the device's text: the spectrum
  // now holds two ROIs.
  QCOMPARE(int(b->channels().front()->spectrum()->rois().size()), 2);
  QVERIFY(d.uploadText().endsWith("\nROI1_HIGH = 32767\nROI1_LOW = 0\n$END\n"));
}

void ConfigTextTest::dialogFailures() {
  ScopedPrompts p;
  VARN::Board* b = openBoard("eth://192.168.1.10");
  {
    // The failure has to be set before the dialog is built, because the constructor is what reads
    // the text. It strikes once: the dialog in the next block reads normally.
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CONFIG_TEXT,
                           VARN_MCA_ERR_COMMUNICATION, 0, 1);
    VARN::varn_EditCnfg d(b, nullptr);
    QVERIFY(d.failedToRead());
    // After a failed read exec has to return by itself; if it waited for a user, the test would
    // hang here.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    QCOMPARE(d.form()->tableWidget_config->rowCount(), 0);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("An error occurred reading current settings: ")));
  }
  // The next block counts messages from zero.
  p.scripted.clearAsked();
  {
    // Cancel sends nothing; a failed Apply keeps the dialog open, and the
    // next one carries every edit.
    VARN::varn_EditCnfg d(b, nullptr);
    QTableWidget* t = d.form()->tableWidget_config;
    // Rows are addressed by number here: 1 is WorkingMode and 2 is AcquisitionMode, in the order
    // the previous test checks.
    t->item(1, 1)->setText("UNATTENDED");
    // Set only after the dialog has read its text. Reading and sending use the same command, so an
    // earlier injection would hit the constructor instead of Apply.
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CONFIG_TEXT,
                           VARN_MCA_ERR_COMMUNICATION, 0, 1);
    d.form()->pushButton_apply->click();
    // Rejected is also the result of a QDialog that has not finished, so the second Apply on the
    // same dialog is what shows that it stayed usable.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Config"));
    t->item(2, 1)->setText("LIST");
    d.form()->pushButton_apply->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const std::string back = b->readConfigFile();
    QVERIFY(back.find("\nWorkingMode=UNATTENDED\nAcquisitionMode=LIST\n") != std::string::npos);
  }
  {
    VARN::varn_EditCnfg d(b, nullptr);
    // The previous block left UNATTENDED on the device, so this is a real edit that Cancel has to
    // drop.
    d.form()->tableWidget_config->item(1, 1)->setText("ATTENDED");
    // Counted after the constructor's read, so that only commands caused by Cancel could change
    // the number.
    const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    d.form()->pushButton_cancel->click();
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
  }
}

// Supplies main with a QApplication. The class is declared in a .cpp file, so the .moc output has
// to be included below it.
QTEST_MAIN(ConfigTextTest)
#include "test_config_text.moc"
