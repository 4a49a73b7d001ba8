// The report settings dialog driven through its widgets, its .grep files
// and the editor's tag menu.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QProcess>
#include <QScreen>
#include <QtTest>
#include <sys/stat.h>

#include "About.h"
#include "Prompts.h"
#include "ReportAssembly.h"
#include "ReportTemplate.h"
#include "ReportTemplateFile.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"

namespace {

// Finds a descendant by both object name and type, so a widget that was renamed or changed its
// class stops the run here. qFatal aborts the program, which is why callers use the result without
// a null check.
template <typename T>
T* child(QObject* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  if (!w) qFatal("no widget %s", name);
  return w;
}

QPlainTextEdit* editor(ReportTemplate* d) { return child<QPlainTextEdit>(d, "userDefTemplatePlainTextEdit"); }

// Searches depth first and returns the first exact match. An entry's own text is compared before
// its submenu is entered, so a group title such as "QUANTIFY" yields the action that carries the
// submenu. Null means the text is nowhere in the menu, which tagMenu also uses to prove that a tag
// is absent.
QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* found = actionNamed(a->menu(), text)) return found;
  }
  return nullptr;
}

// The marker text makes a file that cannot be opened differ from an empty one in a comparison, and
// it shows up in the failure message.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failing QVERIFY returns from this helper only; the calling test is marked failed but runs on.
// The file is flushed and closed when f goes out of scope. A plain literal passed as bytes ends at
// its first zero, so content with zeros needs a QByteArray with an explicit length.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Makes a folder refuse new files: by its permissions, or for a user who
// ignores them (root) by the immutable attribute. False when neither holds.
bool lockFolder(const QString& folder, bool lock) {
  if (!lock) {
    // The attribute has to go first: while a folder is immutable its permissions cannot be
    // changed, even by root. The exit code is ignored because the attribute may never have been
    // set.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // Only the write permission is dropped. Read and execute stay, so files already in the folder
  // can still be opened.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const QString probe = folder + QStringLiteral("/probe");
  // Tries to create a file instead of reading the permission bits, since those bits do not bind
  // root. A probe that succeeds is removed again, so the folder keeps its content.
  auto refused = [&]() {
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly)) return true;
    f.close();
    f.remove();
    return false;
  };
  if (refused()) return true;
  // Reached only when the permissions did not stop the probe. chattr may be missing, unsupported
  // or not permitted, so the second probe decides the result, not the exit code.
  QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
  return refused();
}

}  // namespace

// Qt Test runs the private slots in the order declared, except initTestCase, which runs once at
// the start, and init, which runs before each test. The tests share one settings store and
// otherwise build their own dialog.
class ReportSettingsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { initVelotraResources(); }
  // Removing the group deletes every key below "reports". Without it the values stored by one
  // test, such as the OK click in emptyStore, would become the starting values of the next.
  void init() { VelotraSettings().remove(QStringLiteral("reports")); }
  void emptyStore();
  void storedValues();
  void typesAndCancel();
  void previewSignal();
  void tagMenu();
  void grepRoundTrips();
  void grepFailures();
  void onlyReportTemplatesAreRead();
  void newThenSave();
  void runTemplateLeavesTheUsersAlone();
  void pictures();
};

// Pins the defaults of a dialog built with nothing stored: Short report (type 1), Arial 8,
// grayscale, A4 portrait, no append and no preview.
void ReportSettingsTest::emptyStore() {
  ReportTemplate d;
  QCOMPARE(d.windowTitle(), QStringLiteral("Report template definitions"));
  QVERIFY(child<QRadioButton>(&d, "shortReportRadioButton")->isChecked());
  QCOMPARE(d.reportType(), 1);
  QCOMPARE(d.fontFamily(), QStringLiteral("Arial"));
  QCOMPARE(d.fontSize(), 8);
  QCOMPARE(child<QSpinBox>(&d, "fontSizeSpinBox")->value(), 8);
  QVERIFY(!child<QCheckBox>(&d, "checkBoxAppendMode")->isChecked());
  QVERIFY(child<QCheckBox>(&d, "checkBoxReportGrayscale")->isChecked());
  QVERIFY(d.grayscale());
  QCOMPARE(child<QComboBox>(&d, "comboBoxOrientation")->currentText(), QStringLiteral("Portrait"));
  QCOMPARE(child<QComboBox>(&d, "comboBoxSize")->currentText(), QStringLiteral("A4"));
  QVERIFY(!child<QCheckBox>(&d, "checkBoxPreview")->isChecked());
  // Short and Full keep the editor and its file buttons off, Save and Apply on.
  for (const char* off : {"userDefTemplatePlainTextEdit", "openToolButton", "saveAsToolButton", "newToolButton",
                          "userDefReportTemplateLabel"})
    QVERIFY2(!child<QWidget>(&d, off)->isEnabled(), off);
  for (const char* on : {"saveToolButton", "applyToolButton"}) QVERIFY2(child<QWidget>(&d, on)->isEnabled(), on);

  // OK keeps the stored family although the font box may show a substitute.
  child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  QCOMPARE(VelotraSettings().value(QStringLiteral("reports/font")).toString(), QStringLiteral("Arial"));
  QCOMPARE(VelotraSettings().value(QStringLiteral("reports/inGrayscale")).toBool(), true);
}

void ReportSettingsTest::storedValues() {
  VelotraSettings s;
  // Stored numbers that match no choice are handled in two ways: page size 5 and orientation 7
  // come up as A4 and Portrait, while report type 7 is kept as it is. With that type no radio
  // button is checked and there is no active template document.
  s.setValue(QStringLiteral("reports/pageSize"), 5);
  s.setValue(QStringLiteral("reports/pageOrientation"), 7);
  s.setValue(QStringLiteral("reports/reportType"), 7);
  ReportTemplate d;
  QCOMPARE(child<QComboBox>(&d, "comboBoxSize")->currentText(), QStringLiteral("A4"));
  QCOMPARE(child<QComboBox>(&d, "comboBoxOrientation")->currentText(), QStringLiteral("Portrait"));
  QCOMPARE(d.reportType(), 7);
  QVERIFY(!d.activeTemplateDocument());
  for (const char* r : {"shortReportRadioButton", "fullReportRadioButton", "userDefReportRadioButton"})
    QVERIFY2(!child<QRadioButton>(&d, r)->isChecked(), r);

  s.setValue(QStringLiteral("reports/pageSize"), 2);
  s.setValue(QStringLiteral("reports/pageOrientation"), 1);
  // Reads the store again into the dialog already built, so the combo boxes move from the fallback
  // to index 2, Letter, and index 1, Landscape.
  d.loadSettings();
  QCOMPARE(child<QComboBox>(&d, "comboBoxSize")->currentText(), QStringLiteral("Letter"));
  QCOMPARE(child<QComboBox>(&d, "comboBoxOrientation")->currentText(), QStringLiteral("Landscape"));

  // The main window's toggle stores every key.
  d.setGrayscale(false);
  // Going through false first makes this call a real change. The checks after it show that the
  // toggle stores the other settings with their current values: the page size is still 2, and
  // showPreview is written as false.
  d.setGrayscale(true);
  QVERIFY(child<QCheckBox>(&d, "checkBoxReportGrayscale")->isChecked());
  QCOMPARE(s.value(QStringLiteral("reports/inGrayscale")).toBool(), true);
  QCOMPARE(s.value(QStringLiteral("reports/pageSize")).toInt(), 2);
  QCOMPARE(s.value(QStringLiteral("reports/showPreview")).toBool(), false);
}

void ReportSettingsTest::typesAndCancel() {
  ReportTemplate d;
  child<QRadioButton>(&d, "userDefReportRadioButton")->click();
  QCOMPARE(d.reportType(), 3);
  QVERIFY(editor(&d)->isEnabled());
  // Compares pointers: the active template is the editor's own document, not a copy, so edits are
  // seen through it at once.
  QCOMPARE(d.activeTemplateDocument(), editor(&d)->document());
  child<QRadioButton>(&d, "fullReportRadioButton")->click();
  child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
  // The report type follows the radio buttons immediately and Cancel does not take it back: it
  // stays 2 for Full. Cancel only leaves the store alone, so the key is still absent after init
  // removed the group.
  QCOMPARE(d.reportType(), 2);
  QVERIFY(!VelotraSettings().contains(QStringLiteral("reports/reportType")));
  QVERIFY(!editor(&d)->isEnabled());

  QSignalSpy update(&d, &ReportTemplate::updateReport);
  child<QSpinBox>(&d, "fontSizeSpinBox")->setValue(11);
  child<QCheckBox>(&d, "checkBoxAppendMode")->setChecked(true);
  // Apply sends one update and stores the dialog's state, including type 2, which was chosen
  // before the Cancel above and had not been stored until now.
  child<QToolButton>(&d, "applyToolButton")->click();
  QCOMPARE(update.count(), 1);
  QCOMPARE(d.fontSize(), 11);
  QVERIFY(d.appendMode());
  QCOMPARE(VelotraSettings().value(QStringLiteral("reports/reportType")).toInt(), 2);

  // Cancel puts the font back, not the check boxes.
  child<QSpinBox>(&d, "fontSizeSpinBox")->setValue(20);
  child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
  // Cancel returns to the last applied size, 11, not to the default of 8.
  QCOMPARE(child<QSpinBox>(&d, "fontSizeSpinBox")->value(), 11);
}

void ReportSettingsTest::previewSignal() {
  ReportTemplate d;
  // Collects the stored preview flag as it stands while the signal is being handled. The single
  // entry true shows one emission with the flag set, and the later checks show that it is false
  // again afterwards. A receiver must therefore read the flag during the signal.
  QList<bool> during;
  connect(&d, &ReportTemplate::previewReport, this,
          [&]() { during << VelotraSettings().value(QStringLiteral("reports/showPreview")).toBool(); });
  child<QToolButton>(&d, "previewToolButton")->click();
  QCOMPARE(during, QList<bool>{true});
  QCOMPARE(VelotraSettings().value(QStringLiteral("reports/showPreview")).toBool(), false);
  QVERIFY(!child<QCheckBox>(&d, "checkBoxPreview")->isChecked());
}

void ReportSettingsTest::tagMenu() {
  // The seam takes the dialog's prompts in place of a user and records them in asked(), so their
  // number and texts can be checked.
  ScopedPrompts seam;
  ReportTemplate d;
  d.setReportType(3);
  // The caller owns the menu. It is declared after the dialog and so is destroyed before it, which
  // keeps the deletion single even if the dialog is its parent.
  std::unique_ptr<QMenu> menu(d.templateEditorMenu());
  QStringList top;
  for (QAction* a : menu->actions()) top << a->text();
  QCOMPARE(top, (QStringList{"Add header 1", "Add header 2", "Add header 3", "Add line", "Add report tag"}));
  QMenu* tags = menu->actions().last()->menu();
  QStringList groups;
  for (QAction* a : tags->actions()) groups << a->text();
  QCOMPARE(groups, (QStringList{"_TABALL", "GENERAL", "SETUPS", "CALIBRATION", "PEAKS/ROIS", "NID", "FITTING",
                                "QUANTIFY", "MCA"}));
  QCOMPARE(actionNamed(tags, QStringLiteral("_TABFIT:NOUNC"))->toolTip(),
           QStringLiteral("Reports peak fitting results but uncertainties are not included"));
  // This tag must not be offered anywhere below the tag menu, as the null result of the recursive
  // search shows.
  QVERIFY(!actionNamed(tags, QStringLiteral("_TABIMPROMAT")));

  QPlainTextEdit* e = editor(&d);
  actionNamed(menu.get(), QStringLiteral("Add header 1"))->trigger();
  actionNamed(menu.get(), QStringLiteral("Add header 2"))->trigger();
  QCOMPARE(e->toPlainText(), QStringLiteral("<h1>Type your header text here</h1>\n"
                                            "<h2>Type your header text here</h2>\n"));
  e->setPlainText(QStringLiteral("text"));
  // setPlainText leaves the cursor at the start, so it is moved to the end of an unfinished line.
  // The tag then gets a line end before it as well as after it, "text" becoming "text\n_TABFIT\n".
  // The line added next starts on an empty line and gets no extra break.
  e->moveCursor(QTextCursor::End);
  actionNamed(tags, QStringLiteral("_TABFIT"))->trigger();
  QCOMPARE(e->toPlainText(), QStringLiteral("text\n_TABFIT\n"));
  actionNamed(menu.get(), QStringLiteral("Add line"))->trigger();
  QCOMPARE(e->toPlainText(), QStringLiteral("text\n_TABFIT\n<hr>\n"));
  QVERIFY(seam.scripted.asked().isEmpty());

  // The purity tag waits for its nuclide after the colon, and says so.
  e->clear();
  actionNamed(tags, QStringLiteral("_TABPURITY"))->trigger();
  QCOMPARE(e->toPlainText(), QStringLiteral("_TABPURITY:"));
  // No line end follows this tag, and the cursor stays behind the colon, so the nuclide can be
  // typed straight on.
  QVERIFY(e->textCursor().atEnd());
  QCOMPARE(seam.scripted.asked().size(), 1);
  QVERIFY(seam.scripted.asked()[0].text.startsWith(
      QStringLiteral("You must add the interest nuclide after the tag.\nExamples:")));
  QVERIFY(seam.scripted.asked()[0].text.contains(QStringLiteral("_TABPURITY:Co-60\n_TABPURITY:Cs137")));
}

void ReportSettingsTest::grepRoundTrips() {
  ScopedPrompts seam;
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.grep")), b = dir.filePath(QStringLiteral("b.grep"));
  ReportTemplate d;
  d.setReportType(3);
  // The text has characters outside ASCII, an empty line and no final line end, so the round trip
  // covers the encoding, the kept blank line and the line end that saving adds.
  const QString text = QStringLiteral("<h1>Activity in \u00B5Bq/cm\u00B3 \u00B1 u</h1>\n\n_TABSAMPLE _TABFIT:NOUNC");
  editor(&d)->setPlainText(text);
  QVERIFY(d.saveTemplateFile(a));
  QCOMPARE(fileBytes(a), text.toUtf8() + '\n');
  // canonicalFilePath is empty for a file that does not exist, so it is asked for only after the
  // save. It also resolves links in the path of the temporary folder.
  QCOMPARE(d.templateFilePath(), QFileInfo(a).canonicalFilePath());
  QCOMPARE(child<QLabel>(&d, "userDefReportTemplateLabel")->text(),
           QStringLiteral("User-defined template: ") + QFileInfo(a).canonicalFilePath());
  QCOMPARE(seam.scripted.asked().last().text, QStringLiteral("Current report settings successfully saved."));
  QVERIFY(d.loadTemplateFile(a));
  QCOMPARE(editor(&d)->toPlainText(), text);
  // Saving the loaded text again must give the same bytes. If loading kept the added line end,
  // each round would make the file one line longer.
  QVERIFY(d.saveTemplateFile(b));
  QCOMPARE(fileBytes(b), fileBytes(a));

  // Line ends and blanks: simplified, CR LF, LF and CR read the same.
  const QStringList expected = {QStringLiteral("<h2> Title here </h2>"), QString(), QStringLiteral("a b")};
  for (const QByteArray& bytes : {QByteArray("  <h2>  Title   here </h2>  \r\n\r\na\tb\r\n"),
                                  QByteArray("<h2> Title here </h2>\n\na b\n"), QByteArray("<h2> Title here </h2>\r\ra b")})
    QCOMPARE(reports::parseTemplateBytes(bytes), expected);
  // A file of an older 8-bit encoding still reads.
  QCOMPARE(reports::parseTemplateBytes(QByteArray("\xB5g \xB1 1")), QStringList{QStringLiteral("\u00B5g \u00B1 1")});
  // The UTF-8 byte order mark is dropped, so it does not become part of the first line.
  QCOMPARE(reports::parseTemplateBytes(QByteArray("\xEF\xBB\xBFx\n")), QStringList{QStringLiteral("x")});

  // Save As suggests the file's base name, Open takes the first file.
  seam.scripted.clearAsked();
  // Answers are queued before the click, because the prompt is asked and answered while click() is
  // still running.
  seam.scripted.pushCancel();
  child<QRadioButton>(&d, "userDefReportRadioButton")->click();
  child<QToolButton>(&d, "saveAsToolButton")->click();
  QVERIFY(seam.scripted.asked().last().answer.isEmpty());
  // Two files are chosen on purpose; the path checked below is that of a, the first.
  seam.scripted.push({QMessageBox::NoButton, QString(), QStringList{a, b}});
  child<QToolButton>(&d, "openToolButton")->click();
  QCOMPARE(d.templateFilePath(), QFileInfo(a).canonicalFilePath());
}

void ReportSettingsTest::grepFailures() {
  ScopedPrompts seam;
  QTemporaryDir dir;
  const QString locked = dir.filePath(QStringLiteral("locked"));
  QVERIFY(QDir().mkdir(locked));
  const QString path = locked + QStringLiteral("/old.grep");
  // Written before the lock, since the folder refuses new files afterwards.
  writeBytes(path, "_TABALL\n");
  const bool isLocked = lockFolder(locked, true);
  ReportTemplate d;
  d.setReportType(3);
  QVERIFY(d.loadTemplateFile(path));
  editor(&d)->setPlainText(QStringLiteral("new text"));
  // The result is kept and checked after the unlock. A failing QVERIFY or a QSKIP returns at once,
  // and a folder still locked could not be removed with the temporary directory.
  const bool written = d.saveTemplateFile(path);
  lockFolder(locked, false);
  if (!isLocked) QSKIP("no way to make a folder refuse files here");
  QVERIFY(!written);
  // The lock leaves the permissions of old.grep itself alone, so the save fails only because it
  // needs a new file in the folder. That is what keeps the old content whole when writing fails.
  QCOMPARE(fileBytes(path), QByteArray("_TABALL\n"));
  QCOMPARE(seam.scripted.asked().size(), 1);
  QVERIFY(seam.scripted.asked()[0].text.contains(QStringLiteral("could not be written")));

  // An unreadable file changes nothing.
  QVERIFY(!d.loadTemplateFile(dir.filePath(QStringLiteral("missing.grep"))));
  QCOMPARE(editor(&d)->toPlainText(), QStringLiteral("new text"));
}

// A run's template is read like every other file a procedure names, and
// only when it holds a template: no other file's text reaches a report.
void ReportSettingsTest::onlyReportTemplatesAreRead() {
  QTemporaryDir dir;
  const auto at = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
  writeBytes(at("passwd.grep"),
             "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n");
  // The length is given because the bytes after the line end include a zero, where a plain literal
  // would stop: 8 bytes of text and 3 more make 11.
  writeBytes(at("binary.grep"), QByteArray("_TABALL\n\x00\x01\x02", 11));
  // The line is 11 bytes long. 1048576 / 11 gives 95325, and one more repeat makes 1048586 bytes,
  // 10 over 1 MiB. The content is valid HTML, so only the size can be the reason for refusal.
  writeBytes(at("huge.grep"), QByteArray("<h1>x</h1>\n").repeated((1 << 20) / 11 + 1));
  writeBytes(at("good.grep"), "<h1>Lab report</h1>\n_TABSAMPLE\n");
  // Accepted despite the upper-case extension, and with the tag in the middle of a line.
  writeBytes(at("words.GREP"), "Plain words and _TABQUANTIFY\n");
  // The good template as UTF-16: little-endian with its mark, big-endian
  // without; and with a zero inside.
  const auto utf16 = [](const QByteArray& text, bool bigEndian, bool mark) {
    QByteArray out(mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "");
    // Widens each byte to two by adding a zero, before it for big-endian and after it for
    // little-endian. This is correct UTF-16 only for ASCII text.
    for (const char c : text) out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return out;
  };
  writeBytes(at("wide.grep"), utf16("<h1>Lab report</h1>\n_TABSAMPLE\n", false, true));
  writeBytes(at("wide_unmarked.grep"), utf16("<h1>Lab report</h1>\n_TABSAMPLE\n", true, false));
  // The zero in the text becomes a real null character once decoded, unlike the zero halves of
  // ordinary UTF-16 letters, so this file must be refused while the other wide ones are read.
  writeBytes(at("wide_zero.grep"), utf16(QByteArray("_TABALL\n\0x\n", 11), false, true));
  // A link with the right extension to a device that never ends: reading it to the end would not
  // return.
  QVERIFY(QFile::link(QStringLiteral("/dev/zero"), at("zero.grep")));
  QVERIFY(QDir().mkdir(at("folder.grep")));
  // Opening a named pipe for reading normally waits for a writer, and none comes here, so the kind
  // of file has to be checked before an ordinary open.
  QVERIFY(mkfifo(QFile::encodeName(at("fifo.grep")).constData(), 0600) == 0);
  const struct {
    QString path;
    const char* reason;  // empty: read
  } cases[] = {{QStringLiteral("/etc/passwd"), "not a report template (.grep) file"},
               {at("passwd.grep"), "holds no report tag or HTML element"},
               {at("binary.grep"), "is not a text file"},
               {at("huge.grep"), "is larger than 1 MiB"},
               {at("zero.grep"), "is not a regular file"},
               {at("folder.grep"), "is a folder"},
               {at("fifo.grep"), "is not a regular file"},
               {at("missing.grep"), "No such file"},
               {at("wide_zero.grep"), "is not a text file"},
               {at("good.grep"), ""},
               {at("wide.grep"), ""},
               {at("wide_unmarked.grep"), ""},
               {at("words.GREP"), ""}};
  for (const auto& c : cases) {
    // The list starts with a known entry to show that a refused file leaves the caller's lines
    // untouched.
    QStringList lines{QStringLiteral("kept")};
    QString why;
    QElapsedTimer clock;
    clock.start();
    const bool read = reports::readTemplateFile(c.path, &lines, &why);
    QVERIFY(clock.elapsed() < 1000);
    // An empty reason dereferences to the terminating zero, so the expected result is true just
    // for the cases without a reason.
    QCOMPARE(read, !*c.reason);
    if (read) {
      QVERIFY(lines.size() == 2 || lines.size() == 1);
      if (c.path.contains(QLatin1String("wide")))
        QCOMPARE(lines, QStringList(
                            {QStringLiteral("<h1>Lab report</h1>"), QStringLiteral("_TABSAMPLE")}));
      continue;
    }
    QVERIFY2(why.contains(QLatin1String(c.reason)), qPrintable(why));
    QCOMPARE(lines, QStringList{QStringLiteral("kept")});
  }
}

void ReportSettingsTest::newThenSave() {
  ScopedPrompts seam;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kept.grep"));
  writeBytes(path, "<h1>Kept</h1>\n");
  ReportTemplate d;
  child<QRadioButton>(&d, "userDefReportRadioButton")->click();
  QVERIFY(d.loadTemplateFile(path));
  // New clears both the text and the remembered path. The path matters most: with it still set,
  // the Save below would have a file to write to without asking.
  child<QToolButton>(&d, "newToolButton")->click();
  QVERIFY(editor(&d)->toPlainText().isEmpty());
  QVERIFY(d.templateFilePath().isEmpty());
  editor(&d)->setPlainText(QStringLiteral("_TABFIT"));
  // Save now asks for a name (cancelled) instead of overwriting the old file.
  seam.scripted.pushCancel();
  child<QToolButton>(&d, "saveToolButton")->click();
  QCOMPARE(seam.scripted.asked().last().kind, QStringLiteral("saveFileName"));
  QVERIFY(seam.scripted.asked().last().title == QStringLiteral("Save as report template"));
  QCOMPARE(fileBytes(path), QByteArray("<h1>Kept</h1>\n"));
}

void ReportSettingsTest::runTemplateLeavesTheUsersAlone() {
  QTemporaryDir dir;
  const QString run = dir.filePath(QStringLiteral("run.grep"));
  writeBytes(run, "<h1>Run</h1>\n_TABMEASUREMENT\n");
  ReportTemplate d;
  d.setReportType(1);
  editor(&d)->setPlainText(QStringLiteral("unsaved user text"));
  // The context carries no document, so the measurement tag in the run's template yields nothing
  // and the report body ends with the header.
  reports::ReportSections sections([]() { return reports::ReportContext(); });
  QTextEdit pane;
  reports::ReportAssembly a(&pane, &d, &sections);
  QVERIFY(a.buildTemplateReportFromFile(run));
  QVERIFY(a.reportBody().endsWith(QStringLiteral("<h1>Run</h1>")));  // no document: empty section
  // Building from a file must not go through the user's editor: the unsaved text, the chosen type
  // and the empty template path are all as before.
  QCOMPARE(editor(&d)->toPlainText(), QStringLiteral("unsaved user text"));
  QCOMPARE(d.reportType(), 1);
  QVERIFY(d.templateFilePath().isEmpty());
  QVERIFY(!a.buildTemplateReportFromFile(dir.filePath(QStringLiteral("none.grep"))));
  // A file that cannot be read makes the call return false and leaves the body of the previous
  // build in place.
  QVERIFY(a.reportBody().endsWith(QStringLiteral("<h1>Run</h1>")));
}

void ReportSettingsTest::pictures() {
  const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
  // The last picture is taken from the screen itself, so this test needs a real X display and is
  // skipped on other platforms such as offscreen.
  if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  ScopedPrompts seam;
  ReportTemplate d;
  const struct {
    const char* button;
    const char* name;
  } types[] = {{"shortReportRadioButton", "report_settings_short"},
               {"fullReportRadioButton", "report_settings_full"},
               {"userDefReportRadioButton", "report_settings_user"}};
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  for (const auto& t : types) {
    child<QRadioButton>(&d, t.button)->click();
    // Runs the event loop for a moment so that the change of type is laid out and painted before
    // the picture.
    QTest::qWait(100);
    QVERIFY(d.grab().save(folder + QStringLiteral("/") + QLatin1String(t.name) + QStringLiteral(".png")));
  }
  // The loop ended on the user-defined type, so the editor is enabled and shows this text behind
  // the menus.
  editor(&d)->setPlainText(QStringLiteral("<h1>Monthly check</h1>\n_TABSAMPLE\n_TABPURITY:Cs137"));
  std::unique_ptr<QMenu> menu(d.templateEditorMenu());
  // popup returns at once, where exec would block until the menu closes, so the submenus can be
  // opened as well.
  menu->popup(editor(&d)->mapToGlobal(QPoint(40, 40)));
  QMenu* tags = menu->actions().last()->menu();
  menu->setActiveAction(menu->actions().last());
  // Places the submenu by hand at the right edge of its parent, level with the entry it belongs
  // to. Action geometry is relative to the menu, hence the mapping to global coordinates.
  tags->popup(menu->mapToGlobal(QPoint(menu->width(), menu->actionGeometry(menu->actions().last()).top())));
  QMenu* quantify = actionNamed(tags, QStringLiteral("QUANTIFY"))->menu();
  quantify->popup(tags->mapToGlobal(QPoint(tags->width(), tags->actionGeometry(actionNamed(tags, QStringLiteral("QUANTIFY"))).top())));
  QTest::qWait(300);
  QScreen* screen = QGuiApplication::primaryScreen();
  // Menus are windows of their own and would be missing from d.grab(), so the whole screen is
  // taken; window 0 stands for it.
  QVERIFY(screen->grabWindow(0).save(folder + QStringLiteral("/report_settings_tag_menu.png")));
}

QTEST_MAIN(ReportSettingsTest)
#include "test_report_settings.moc"
