// The configuration save dialog on the simulated device: its refusals, new
// and overwritten names, and what the device holds afterwards.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "Board.h"
#include "Prompts.h"
#include "SaveConfigDialog.h"
#include "support_tools.h"
#include "ui_save_config_device_dialog.h"
#include "varnmca_sim.h"

using namespace toolstest;

namespace {

// Builds a second dialog, never shown, just for the list its constructor reads from the board. The
// result is therefore what the device holds now and not what an earlier dialog remembered.
QStringList stored(VARN::Board* b) {
  VARN::save_config_device_dialog d(nullptr, b);
  return d.names();
}

// Stores a configuration by a direct command, without the dialog, to set up what a test expects to
// find.
void save(VARN::Board* b, const char* name) {
  b->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0, name);
}

}  // namespace

class SaveConfigTest : public QObject {
  Q_OBJECT
 private slots:
  // The network is rebuilt before each data row too, so a name saved by one row is not found by
  // the next.
  void init() { buildNetwork(); }
  void cleanupTestCase() { resetModel(); }
  void savesAndRefuses_data();
  void savesAndRefuses();
  void modesKeepWhatWasTyped();
  void failures();
};

void SaveConfigTest::savesAndRefuses_data() {
  QTest::addColumn<bool>("overwrite");
  QTest::addColumn<QString>("name");  // typed, or the entry chosen ("" none)
  QTest::addColumn<QString>("refusal");
  QTest::addColumn<QStringList>("after");
  // What the device holds once savesAndRefuses() has done its two saves. A refusal must leave
  // exactly this, and a new name is expected at the end.
  const QStringList base{"__default", "Velotra_last", "soil"};
  QTest::newRow("new") << false << "water"
                       << "" << (base + QStringList{"water"});
  // Names are compared with regard to case, so this is a second entry beside "soil" and not a
  // duplicate.
  QTest::newRow("new differing in case") << false << "SOIL"
                                         << "" << (base + QStringList{"SOIL"});
  // Blanks are neither trimmed nor taken as empty; the three spaces are stored as the name.
  QTest::newRow("new made of blanks") << false << "   "
                                      << "" << (base + QStringList{"   "});
  QTest::newRow("new UTF-8") << false << QString::fromUtf8("Bodenprobe µ") << ""
                             << (base + QStringList{QString::fromUtf8("Bodenprobe µ")});
  QTest::newRow("new empty") << false << ""
                             << "Enter a name for the new configuration to be saved!" << base;
  QTest::newRow("new existing")
      << false << "soil"
      << "Configuration name already exists. Enter a different name for the new "
         "configuration to be saved!"
      << base;
  QTest::newRow("new default listed")
      << false << "__default"
      << "Configuration name already exists. Enter a different name for the new "
         "configuration to be saved!"
      << base;
  // 300 ASCII letters are 300 bytes. As the limit counts bytes, a name with characters such as µ,
  // two bytes in UTF-8, reaches it with fewer than 255 characters.
  QTest::newRow("new too long") << false << QString(300, QLatin1Char('n'))
                                << "Configuration name too long: at most 255 bytes." << base;
  // Overwriting reuses the entry, so the list neither grows nor changes its order.
  QTest::newRow("overwrite last") << true << "Velotra_last"
                                  << "" << base;
  QTest::newRow("overwrite none chosen")
      << true << ""
      << "Select the device configuration to be overwritten!" << base;
  // The default entry can be selected in the list; it is refused only when OK is pressed.
  QTest::newRow("overwrite default")
      << true << "__default"
      << "Default configuration cannot be overwritten! Select a different one!" << base;
}

void SaveConfigTest::savesAndRefuses() {
  QFETCH(bool, overwrite);
  QFETCH(QString, name);
  QFETCH(QString, refusal);
  QFETCH(QStringList, after);
  VARN::Board* b = openBoard("eth://192.168.1.10");
  save(b, "Velotra_last");
  save(b, "soil");
  ScopedPrompts p;
  VARN::save_config_device_dialog d(nullptr, b);
  auto* f = d.form();
  QCOMPARE(d.names(), (QStringList{"__default", "Velotra_last", "soil"}));
  // Just one of the two inputs is enabled at a time, and the mode for a new name comes first.
  QVERIFY(f->radioButton_new->isChecked() && f->lineEdit_savename->isEnabled() &&
          !f->listWidget->isEnabled());
  if (overwrite) {
    f->radioButton_overwrite->click();
    QVERIFY(f->listWidget->isEnabled() && !f->lineEdit_savename->isEnabled());
    // The position in names() serves as the row, which holds because the list widget shows the
    // names in that same order.
    if (!name.isEmpty()) f->listWidget->setCurrentRow(d.names().indexOf(name));
  } else {
    f->lineEdit_savename->setText(name);
  }
  // Counted after the constructor, since reading the list is itself a command and would spoil the
  // comparison.
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  f->pushButton_ok->click();
  if (refusal.isEmpty()) {
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(p.scripted.asked().isEmpty());
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands + 1);  // the save alone
  } else {
    // Rejected equals the result of a dialog not yet finished, so this shows that the refusal did
    // not accept, not that the dialog closed.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Config."));
    QCOMPARE(p.scripted.asked()[0].text, refusal);
    // The refusals are decided before the device is addressed: no command goes out.
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
  }
  // This comes last because stored() sends a list command of its own, which would upset the counts
  // above.
  QCOMPARE(stored(b), after);
}

void SaveConfigTest::modesKeepWhatWasTyped() {
  ScopedPrompts p;
  VARN::Board* b = openBoard("eth://192.168.1.10");
  VARN::save_config_device_dialog d(nullptr, b);
  auto* f = d.form();
  f->lineEdit_savename->setText("typed");
  f->radioButton_overwrite->click();
  f->listWidget->setCurrentRow(0);
  f->radioButton_new->click();
  // Switching modes disables an input but does not clear it, so both the typed name and the chosen
  // row survive the change.
  QCOMPARE(f->lineEdit_savename->text(), QStringLiteral("typed"));
  QCOMPARE(f->listWidget->currentRow(), 0);
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  f->pushButton_cancel->click();
  QCOMPARE(d.result(), int(QDialog::Rejected));
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
}

void SaveConfigTest::failures() {
  ScopedPrompts p;
  VARN::Board* b = openBoard("eth://192.168.1.10");
  save(b, "soil");
  {
    // The list cannot be read: told, and the run ends at once.
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CONFIG_LIST,
                           VARN_MCA_ERR_COMMUNICATION, 0, 1);
    // The failure has to be injected before this line, because the constructor is what reads the
    // list.
    VARN::save_config_device_dialog d(nullptr, b);
    QVERIFY(d.failedToRead());
    // exec() returns by itself although nobody closes the dialog; otherwise the test would hang
    // here.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    // One message in all: exec() does not repeat what the constructor has already told.
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Config."));
    QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral(
        "An error occurred reading configurations from device: Command 9 failed. [ERR ")));
  }
  p.scripted.clearAsked();
  {
    // A failed overwrite keeps the stored configuration.
    VARN::save_config_device_dialog d(nullptr, b);
    d.form()->radioButton_overwrite->click();
    // Row 1 is "soil". Row 0 is the default, which would be refused before the injected failure
    // could be met.
    d.form()->listWidget->setCurrentRow(1);
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CONFIG_SAVE,
                           VARN_MCA_ERR_COMMUNICATION, 0, 1);
    d.form()->pushButton_ok->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Save config"));
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("An error occurred saving configuration on device: ")));
    // Cleared before stored(), whose own list command has to get through.
    VARN_SIM_ClearFailures();
    QCOMPARE(stored(b), (QStringList{"__default", "soil"}));
  }
}

// Widgets need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(SaveConfigTest)
#include "test_save_config.moc"
