// The QA/QC dialog through its widgets: definitions saved and read back,
// intervals, IDs that would leave the QA/QC folder, rights, the schedule
// under a clock of the test's own, and the keys that must close nothing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

#include "FileKinds.h"
#include "HarlinAdminRecords.h"
#include "Prompts.h"
#include "QaSchedule.h"
#include "QualityAssurance.h"
#include "SavingFolders.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "cNukeLib.h"
#include "support_batch.h"
#include "gx.h"

namespace {

template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

QString qaFolder() { return velotra_test::privateHome() + QStringLiteral("/Velotra/QA"); }

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A procedure that acquires and a set-up document with a device, as a
// definition needs them.
struct Inputs {
  Inputs() {
    void* doc = nullptr;
    gxAddHarlin(&doc);
    stProcedureData p;
    p.id = QStringLiteral("weekly check");
    p.acquire = true;
    p.timePresetValue = 600;
    p.fullTemplate = false;  // the set-up comes from its own field
    if (gxPROCSetData(doc, p) != 0 || gxWriteGXML(doc, procedure, GXML_WRITE_PROCEDURE) != 0)
      qFatal("cannot write the procedure");
    gxDelHarlin(&doc);
    gxAddHarlin(&doc);
    stDevice device = defaultDeviceRecord();
    device.name = QStringLiteral("Digitiser");
    device.serialNumber = QStringLiteral("SN-77");
    if (gxDEVSetDevice(doc, device) != 0 || gxWriteGXML(doc, setup, 0xFFFFFFFFu) != 0)
      qFatal("cannot write the set-up");
    gxDelHarlin(&doc);
  }
  QTemporaryDir dir;
  QString procedure = dir.filePath(QStringLiteral("weekly.gpro"));
  QString setup = dir.filePath(QStringLiteral("setup.gxml"));
};

// A definition file written straight through the document API.
QString writeDefinition(const stQAQC& qa, const Inputs& in, const QString& fileName) {
  void* doc = nullptr;
  gxAddHarlin(&doc);
  stQAQC record = qa;
  if (record.procedureFile.isEmpty()) record.procedureFile = in.procedure;
  if (record.setupFile.isEmpty()) record.setupFile = in.setup;
  const QString path = QDir(qaFolder()).filePath(fileName);
  if (gxReadGXML(doc, in.setup, GXML_READ_QA) != 0 || gxQAQCSetData(doc, record) != 0 ||
      gxWriteQAFile(doc, path) != 0)
    qFatal("cannot write %s", qPrintable(path));
  gxDelHarlin(&doc);
  return path;
}

stQAQC readDefinition(const QString& path) {
  void* doc = nullptr;
  gxAddHarlin(&doc);
  stQAQC qa;
  if (gxReadQAFile(doc, path) != 0 || gxQAQCGetData(doc, &qa) != 0)
    qa.id = QStringLiteral("<unreadable>");
  gxDelHarlin(&doc);
  return qa;
}

stUserData signedIn(int id, std::initializer_list<int> bits) {
  UserRights r;
  for (int b : bits) r.set(b);
  stUserData u;
  u.id = id;
  u.credentials = r.toCredentials();
  u.username = QStringLiteral("user%1").arg(id);
  return u;
}

stUserData nobody() { return stUserData(); }

// A document of the set-up's kind holding the library lines of Cs-137 whose
// energies are given (keV, to a tenth), written as a full document.
QString writeCaesiumLines(const QString& path, std::initializer_list<double> energies) {
  void* doc = createEmptyDocument();
  gxNUKsetMainNukeLib(doc, batchtest::nuclearLibrary());
  std::vector<stALibRadiation> lines;
  int count = 0;
  gxNUKGetRadiationsFromZA(doc, 55, 137, &lines, &count);
  for (double e : energies)
    for (const stALibRadiation& l : lines)
      if (std::fabs(l.energy.value - e) < 0.1) gxNUKAddNucLibRadiationRadKey(doc, l.radKey);
  stDevice device = defaultDeviceRecord();
  device.serialNumber = QStringLiteral("SN-77");
  gxDEVSetDevice(doc, device);
  if (gxWriteGXML(doc, path, 0xFFFFFFFFu) != 0) qFatal("cannot write %s", qPrintable(path));
  gxDelHarlin(&doc);
  return path;
}

const QDateTime kTen(QDate(2025, 6, 10), QTime(10, 0));

bool sameRecord(const stQAQC& a, const stQAQC& b) {
  return a.id == b.id && a.description == b.description && a.type == b.type &&
         a.procedureFile == b.procedureFile && a.interval == b.interval && a.userId == b.userId &&
         a.user == b.user && a.comments == b.comments && a.setupFile == b.setupFile &&
         a.showStatistics == b.showStatistics && a.parameterToFollow == b.parameterToFollow &&
         a.referenceSet == b.referenceSet && a.referenceValue == b.referenceValue &&
         a.referenceDocument == b.referenceDocument;
}

// The file without its date of writing, so that two saves can be compared.
QByteArray withoutDates(QByteArray bytes) {
  static const QRegularExpression date(
      QStringLiteral("\\d{4}-\\d\\d-\\d\\d[T ]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?"));
  return QString::fromUtf8(bytes).replace(date, QStringLiteral("<date>")).toUtf8();
}

void selectId(QualityAssurance& d, const QString& id) {
  QListWidget* list = w<QListWidget>(&d, "listWidgetQAList");
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->text() == id) {
      list->setCurrentRow(row);
      return;
    }
  qFatal("no entry %s", qPrintable(id));
}

void selectFile(QualityAssurance& d, const QString& path) {
  QListWidget* list = w<QListWidget>(&d, "listWidgetQAList");
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->data(Qt::UserRole).toString() == path) {
      list->setCurrentRow(row);
      return;
    }
  qFatal("no entry for %s", qPrintable(path));
}

QStringList listed(QualityAssurance& d) {
  QStringList texts;
  QListWidget* list = w<QListWidget>(&d, "listWidgetQAList");
  for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
  return texts;
}

}  // namespace

class QualityAssuranceTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("TOLMIRA"));
    QCoreApplication::setApplicationName(QStringLiteral("Velotra"));
  }
  void init() {
    QDir(qaFolder()).removeRecursively();
    QDir().mkpath(qaFolder());
    VelotraSettings s;
    s.remove(QStringLiteral("preferences/qualityassurance"));
    s.remove(QStringLiteral("default_saving_dirs"));
    s.setValue(QStringLiteral("default_saving_dirs/QA"), qaFolder());
  }

  // Every interval the form can make, and those that older versions
  // misread, reads back as it was saved; the text names the same period.
  void periods_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("a day") << qint64(86400) << "1 day";
    QTest::newRow("one week as days") << qint64(604800) << "7 days";
    QTest::newRow("ten days") << qint64(864000) << "10 days";
    QTest::newRow("two weeks") << qint64(1209600) << "2 weeks";
    QTest::newRow("four weeks") << qint64(2419200) << "4 weeks";
    QTest::newRow("eight weeks") << qint64(4838400) << "2 months";
    QTest::newRow("52 weeks") << qint64(31449600) << "1 year";
    QTest::newRow("104 weeks") << qint64(62899200) << "2 years";
  }
  void periods() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(qaPeriodText(seconds), text);
    const QaPeriod p = qaPeriodOf(seconds);
    QCOMPARE(p.count * qaRepeatUnit(p.unitCode)->seconds, seconds);

    // Through the form: loaded, saved again, the same interval on disk.
    Inputs in;
    stQAQC qa;
    qa.id = QStringLiteral("period");
    qa.interval = int(seconds);
    const QString file = writeDefinition(qa, in, QStringLiteral("period.gqa"));
    ScopedPrompts prompts;
    prompts.scripted.pushButton(QMessageBox::Yes);  // overwrite
    QualityAssurance d(nullptr, nullptr, nobody(), true, [] { return kTen; });
    selectId(d, QStringLiteral("period"));
    w<QPushButton>(&d, "pushButtonQASave")->click();
    QCOMPARE(readDefinition(file).interval, int(seconds));
  }

  // Typed in the form, saved, reloaded and saved again: the same record and
  // the same file bar its date; the schedule holds the next day.
  void saveReloadSave() {
    Inputs in;
    ScopedPrompts prompts;
    QualityAssurance d(nullptr, nullptr, nobody(), true, [] { return kTen; });
    w<QLineEdit>(&d, "lineEditQAID")->setText(QStringLiteral("Ge-1 daily"));
    w<QLineEdit>(&d, "lineEditQADescription")->setText(QStringLiteral("Daily check <b>µ</b>"));
    w<QLineEdit>(&d, "lineEditQAProcedureFile")->setText(in.procedure);
    w<QLineEdit>(&d, "lineEditQAExpSettingsFile")->setText(in.setup);
    w<QSpinBox>(&d, "spinBoxQARepeatFrec")->setValue(1);
    w<QPushButton>(&d, "pushButtonQASave")->click();

    const QString file = qaFolder() + QStringLiteral("/Ge-1 daily.gqa");
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(prompts.scripted.asked().value(0).text));
    QVERIFY(QFileInfo(qaFolder() + QStringLiteral("/Ge-1 daily")).isDir());
    const stQAQC first = readDefinition(file);
    QCOMPARE(first.id, QStringLiteral("Ge-1 daily"));
    QCOMPARE(first.description, QStringLiteral("Daily check <b>µ</b>"));
    QCOMPARE(first.interval, 86400);
    QCOMPARE(first.procedureFile, in.procedure);
    QCOMPARE(first.setupFile, in.setup);
    QCOMPARE(readQaSchedule().value(QStringLiteral("Ge-1 daily")).toDate(), QDate(2025, 6, 11));
    const QByteArray before = bytesOf(file);

    prompts.scripted.pushButton(QMessageBox::Yes);
    QualityAssurance again(nullptr, nullptr, nobody(), true, [] { return kTen; });
    selectId(again, QStringLiteral("Ge-1 daily"));
    QVERIFY(again.loadQaFile(file));
    w<QPushButton>(&again, "pushButtonQASave")->click();
    QVERIFY(sameRecord(readDefinition(file), first));
    QCOMPARE(withoutDates(bytesOf(file)), withoutDates(before));
  }

  // The nuclide picked to follow stays picked when another settings file
  // refills the list; one the new file lacks is said to be gone.
  void theChosenNuclideIsKept() {
    Inputs in;
    ScopedPrompts prompts;
    const QString both =
        writeCaesiumLines(in.dir.filePath(QStringLiteral("both.gxml")), {31.8, 661.7});
    const QString xrays = writeCaesiumLines(in.dir.filePath(QStringLiteral("xrays.gxml")), {31.8});
    QualityAssurance d(nullptr, batchtest::nuclearLibrary(), nobody(), true, [] { return kTen; });
    d.show();
    w<QLineEdit>(&d, "lineEditQAID")->setText(QStringLiteral("Cs check"));
    w<QLineEdit>(&d, "lineEditQAProcedureFile")->setText(in.procedure);
    w<QLineEdit>(&d, "lineEditQAExpSettingsFile")->setText(both);
    w<QGroupBox>(&d, "groupBoxQAOpenBrowser")->setChecked(true);
    w<QCheckBox>(&d, "checkBoxQAParamToFollow")->setChecked(true);
    auto* nuclides = w<QComboBox>(&d, "comboBoxQANuclideToFollow");
    QStringList texts;
    for (int i = 0; i < nuclides->count(); ++i) texts << nuclides->itemText(i);
    QCOMPARE(texts.size(), 2);
    QCOMPARE(nuclides->currentIndex(), 0);
    // The user steps to the gamma line with the keyboard.
    nuclides->setFocus();
    QTest::keyClick(nuclides, Qt::Key_Down);
    const QString gamma = nuclides->currentText();
    QVERIFY2(gamma.contains(QStringLiteral("661")), qPrintable(texts.join('|')));
    // The same file read again (as choosing it anew does) keeps the choice.
    w<QLineEdit>(&d, "lineEditQAExpSettingsFile")->setText(QString());
    w<QLineEdit>(&d, "lineEditQAExpSettingsFile")->setText(both);
    QCOMPARE(nuclides->currentText(), gamma);
    QVERIFY(prompts.scripted.asked().isEmpty());
    w<QPushButton>(&d, "pushButtonQASave")->click();
    const stQAQC saved = readDefinition(qaFolder() + QStringLiteral("/Cs check.gqa"));
    QVERIFY2(saved.parameterToFollow.startsWith(gamma), qPrintable(saved.parameterToFollow));
    // A file without that line: said, with the line's name.
    const int asked = prompts.scripted.asked().size();
    w<QLineEdit>(&d, "lineEditQAExpSettingsFile")->setText(xrays);
    QCOMPARE(prompts.scripted.asked().size(), asked + 1);
    QVERIFY2(prompts.scripted.asked().last().text.contains(gamma),
             qPrintable(prompts.scripted.asked().last().text));
  }

  // The ID names a file and a folder: only plain names that stay in the
  // QA/QC folder are taken, typed or read from a file.
  void idsThatLeaveTheFolder() {
    Inputs in;
    const QString beside = QFileInfo(qaFolder()).absolutePath() + QStringLiteral("/x.gqa");
    QFile f(beside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();

    ScopedPrompts prompts;
    for (const QString& id :
         {QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("a/b")}) {
      QualityAssurance d(nullptr, nullptr, nobody(), true, [] { return kTen; });
      w<QLineEdit>(&d, "lineEditQAID")->setText(id);
      w<QLineEdit>(&d, "lineEditQAProcedureFile")->setText(in.procedure);
      w<QLineEdit>(&d, "lineEditQAExpSettingsFile")->setText(in.setup);
      prompts.scripted.clearAsked();
      w<QPushButton>(&d, "pushButtonQASave")->click();
      QVERIFY2(!prompts.scripted.asked().isEmpty(), qPrintable(id));
      QVERIFY(prompts.scripted.asked().last().text.contains(QStringLiteral("plain name")));
    }
    QCOMPARE(bytesOf(beside), QByteArray("keep"));
    QCOMPARE(QDir(qaFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(readQaSchedule().isEmpty());

    // A file whose ID reaches out is listed (it is there) but not loaded,
    // and deleting it removes that file and never the QA/QC folder's parent.
    stQAQC bad;
    bad.id = QStringLiteral("..");
    const QString badFile = writeDefinition(bad, in, QStringLiteral("odd.gqa"));
    bad.id = QStringLiteral("../x");
    const QString worse = writeDefinition(bad, in, QStringLiteral("worse.gqa"));
    QualityAssurance d(nullptr, nullptr, nobody(), true, [] { return kTen; });
    prompts.scripted.clearAsked();
    QVERIFY(!d.loadQaFile(badFile));
    QVERIFY(!d.loadQaFile(worse));
    QCOMPARE(prompts.scripted.asked().size(), 2);
    QCOMPARE(w<QLineEdit>(&d, "lineEditQAID")->text(), QString());
    {
      // A definition holding a number out of its range is not loaded; the
      // message names the file, the field and the value.
      stQAQC odd;
      odd.id = QStringLiteral("ranges");
      const QString file = writeDefinition(odd, in, QStringLiteral("ranges.gqa"));
      QString text = QString::fromUtf8(bytesOf(file));
      text.replace(QRegularExpression(QStringLiteral("<INTERVAL>[^<]*")),
                   QStringLiteral("<INTERVAL>nan"));
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(text.toUtf8());
      f.close();
      QualityAssurance listing(nullptr, nullptr, nobody(), true, [] { return kTen; });
      prompts.scripted.clearAsked();
      QVERIFY(!listing.loadQaFile(file));
      const QString said = prompts.scripted.asked().last().text;
      QVERIFY2(said.contains(file) && said.contains(QStringLiteral("the QA/QC interval is nan")),
               qPrintable(said));
      QCOMPARE(w<QLineEdit>(&listing, "lineEditQAID")->text(), QString());
      QVERIFY(QFile::remove(file));
      prompts.scripted.clearAsked();
    }

    selectId(d, QStringLiteral(".."));
    d.setMenuRunner([](QMenu* menu, const QPoint&) {
      for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Delete QA")) return a;
      return static_cast<QAction*>(nullptr);
    });
    d.showListContextMenu(QPoint(1, 1));
    QVERIFY(!QFileInfo::exists(badFile));
    QVERIFY(QFileInfo::exists(worse));
    QCOMPARE(bytesOf(beside), QByteArray("keep"));
    QVERIFY(QFileInfo(qaFolder()).isDir());
  }

  // Deleting removes the listed entry's file and folder, not the file an
  // ID of another case names, and needs the edit right.
  void deleting() {
    Inputs in;
    stQAQC qa;
    qa.id = QStringLiteral("Weekly");
    const QString listedFile = writeDefinition(qa, in, QStringLiteral("weekly-copy.gqa"));
    const QString named = writeDefinition(qa, in, QStringLiteral("Weekly.gqa"));
    QDir(qaFolder()).mkpath(QStringLiteral("Weekly"));
    writeQaSchedule({{QStringLiteral("Weekly"), QDate(2030, 1, 1)}});
    auto chooseDelete = [](QMenu* menu, const QPoint&) {
      for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Delete QA")) return a;
      return static_cast<QAction*>(nullptr);
    };

    ScopedPrompts prompts;
    {
      // Without bit 63 there is nothing to delete with.
      QualityAssurance d(nullptr, nullptr, signedIn(4, {64}), true, [] { return kTen; });
      selectFile(d, listedFile);
      d.setMenuRunner(chooseDelete);
      d.showListContextMenu(QPoint(1, 1));
      QVERIFY(QFileInfo::exists(listedFile) && QFileInfo::exists(named));
    }
    QualityAssurance d(nullptr, nullptr, signedIn(4, {63}), true, [] { return kTen; });
    selectFile(d, listedFile);
    d.setMenuRunner(chooseDelete);
    d.showListContextMenu(QPoint(1, 1));
    QVERIFY(!QFileInfo::exists(listedFile));
    QVERIFY(QFileInfo::exists(named));
    QVERIFY(!QFileInfo::exists(qaFolder() + QStringLiteral("/Weekly")));
    QVERIFY(readQaSchedule().isEmpty());
  }

  // Who may run a listed definition from the alert, and who is told whom
  // to notify.
  void rights_data() {
    QTest::addColumn<int>("user");
    QTest::addColumn<QList<int>>("bits");
    QTest::addColumn<int>("assigned");
    QTest::addColumn<bool>("execute");
    QTest::addColumn<bool>("notify");
    QTest::newRow("nobody, unassigned") << -1 << QList<int>{} << -1 << true << false;
    QTest::newRow("nobody, assigned") << -1 << QList<int>{} << 5 << false << false;
    QTest::newRow("bit 64, assigned to another") << 3 << QList<int>{64} << 5 << true << false;
    QTest::newRow("bit 63 only, unassigned") << 3 << QList<int>{63} << -1 << false << true;
    QTest::newRow("no bits, assigned to him") << 3 << QList<int>{} << 3 << true << false;
    QTest::newRow("no bits, assigned to another") << 3 << QList<int>{} << 5 << false << true;
  }
  void rights() {
    QFETCH(int, user);
    QFETCH(QList<int>, bits);
    QFETCH(int, assigned);
    QFETCH(bool, execute);
    QFETCH(bool, notify);
    Inputs in;
    stQAQC qa;
    qa.id = QStringLiteral("Due");
    qa.userId = assigned;
    qa.user = assigned >= 0 ? QStringLiteral("user%1").arg(assigned) : QString();
    writeDefinition(qa, in, QStringLiteral("Due.gqa"));
    writeQaSchedule({{QStringLiteral("Due"), QDate(2025, 6, 1)}});

    stUserData u = user < 0 ? nobody() : signedIn(user, {});
    UserRights r;
    for (int b : bits) r.set(b);
    if (user >= 0) u.credentials = r.toCredentials();
    ScopedPrompts prompts;
    QualityAssurance d(nullptr, nullptr, u, false, [] { return kTen; });
    QVERIFY(d.hasDueEntries());
    QCOMPARE(listed(d), QStringList{QStringLiteral("Due")});
    selectId(d, QStringLiteral("Due"));
    QCOMPARE(w<QPushButton>(&d, "pushButtonQAExecute")->isEnabled(), execute);
    QCOMPARE(!w<QLabel>(&d, "labelQAAlertNotifyUser")->isHidden(), notify);
    if (notify && assigned < 0)
      QCOMPARE(w<QLabel>(&d, "labelQAAlertNotifyUserName")->text(),
               QStringLiteral("any user with permission to run QA/QC"));
  }

  // The schedule under a clock of the test's own.
  void schedule() {
    // Saved at 10:00 with one day: due from 00:00 of the next day on.
    QCOMPARE(qaNextDate(kTen, 86400), QDate(2025, 6, 11));
    QVERIFY(!qaIsDue(QDate(2025, 6, 11), QDateTime(QDate(2025, 6, 10), QTime(23, 59, 59))));
    QVERIFY(qaIsDue(QDate(2025, 6, 11), QDateTime(QDate(2025, 6, 11), QTime(0, 0))));
    // Run at 23:59: due the next day, not two days on.
    QCOMPARE(qaNextDate(QDateTime(QDate(2025, 6, 10), QTime(23, 59)), 86400), QDate(2025, 6, 11));
    // Overdue stays due; a broken entry is due rather than lost.
    QVERIFY(qaIsDue(QDate(2020, 1, 1), kTen));
    QVERIFY(qaIsDue(QVariant(QStringLiteral("not a date")), kTen));

    Inputs in;
    stQAQC qa;
    qa.id = QStringLiteral("Daily");
    qa.interval = 86400;
    writeDefinition(qa, in, QStringLiteral("Daily.gqa"));
    writeQaSchedule({{QStringLiteral("Daily"), QDate(2025, 6, 11)},
                     {QStringLiteral("Gone"), QDate(2025, 6, 1)}});
    ScopedPrompts prompts;
    {
      QualityAssurance d(nullptr, nullptr, nobody(), false,
                         [] { return QDateTime(QDate(2025, 6, 10), QTime(23, 59)); });
      QVERIFY(!d.hasDueEntries());
    }
    // The entry of a definition whose file is gone was pruned.
    QCOMPARE(readQaSchedule().keys(), QStringList{QStringLiteral("Daily")});
    QualityAssurance d(nullptr, nullptr, nobody(), false,
                       [] { return QDateTime(QDate(2025, 6, 11), QTime(0, 0)); });
    QVERIFY(d.hasDueEntries());
    QCOMPARE(d.dueList(), QStringList{QStringLiteral("Daily")});

    // A run moves the date (and gives a never-scheduled definition one).
    rescheduleQaDefinition(QStringLiteral("daily"), 86400,
                           QDateTime(QDate(2025, 6, 11), QTime(23, 59)));
    rescheduleQaDefinition(QStringLiteral("New"), 604800,
                           QDateTime(QDate(2025, 6, 11), QTime(8, 0)));
    const QVariantMap after = readQaSchedule();
    QCOMPARE(after.value(QStringLiteral("Daily")).toDate(), QDate(2025, 6, 12));
    QCOMPARE(after.value(QStringLiteral("New")).toDate(), QDate(2025, 6, 18));
    QCOMPARE(after.size(), 2);
  }

  // The alert's box writes the avoid-alerts setting as it closes; Return,
  // Enter and Escape close nothing.
  void alertKeysAndAvoidBox() {
    Inputs in;
    stQAQC qa;
    qa.id = QStringLiteral("Due");
    writeDefinition(qa, in, QStringLiteral("Due.gqa"));
    writeQaSchedule({{QStringLiteral("Due"), QDate(2025, 6, 1)}});
    ScopedPrompts prompts;
    QualityAssurance d(nullptr, nullptr, nobody(), false, [] { return kTen; });
    QCOMPARE(d.maximumHeight(), 500);
    QVERIFY(w<QLabel>(&d, "labelQAAlert")->isVisibleTo(&d));
    QVERIFY(!w<QWidget>(&d, "groupBoxQAGeneralSettings")->isVisibleTo(&d));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(&d, key);
      QVERIFY(d.isVisible());
    }
    w<QCheckBox>(&d, "checkBoxQAAvoidExecution")->setChecked(true);
    w<QPushButton>(&d, "pushButtonQAClose")->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(VelotraSettings()
                 .value(QStringLiteral("preferences/qualityassurance/avoidAlerts"))
                 .toBool(),
             true);
  }

  // The reference document goes to the desktop only as an existing PDF, as
  // a file URL.
  void referenceDocument() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ref doc#1.pdf"));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    ScopedPrompts prompts;
    QualityAssurance d(nullptr, nullptr, nobody(), true, [] { return kTen; });
    QList<QUrl> opened;
    d.setUrlOpener([&opened](const QUrl& u) {
      opened << u;
      return true;
    });
    w<QLineEdit>(&d, "lineEditQARefDoc")->setText(pdf);
    QVERIFY(w<QPushButton>(&d, "pushButtonQAReviewFile")->isEnabled());
    w<QPushButton>(&d, "pushButtonQAReviewFile")->click();
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
    QCOMPARE(opened.value(0).toLocalFile(), pdf);
  }

  // Pictures under a real X display (scripts/screens runs this under Xvfb
  // at 1600x900) into $VELOTRA_SCREENS: the editor with a due definition
  // and the schedule alert.
  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
    const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
    QVERIFY(QDir().mkpath(folder.absolutePath()));
    auto shoot = [&](const QString& name) {
      QTest::qWait(300);
      QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
          folder.absoluteFilePath(name + ".png")));
    };
    Inputs in;
    stQAQC qa;
    qa.id = QStringLiteral("Ge-1 weekly");
    qa.description = QStringLiteral("Weekly check of the Ge-1 detector");
    qa.interval = 604800;
    qa.comments = QStringLiteral("Cs-137 point source at 10 cm, 600 s live time.");
    writeDefinition(qa, in, QStringLiteral("Ge-1 weekly.gqa"));
    qa.id = QStringLiteral("Background monthly");
    qa.type = 1;
    qa.interval = 2419200;
    writeDefinition(qa, in, QStringLiteral("Background monthly.gqa"));
    writeQaSchedule({{QStringLiteral("Ge-1 weekly"), QDate(2025, 6, 1)},
                     {QStringLiteral("Background monthly"), QDate(2025, 7, 1)}});
    ScopedPrompts prompts;
    {
      QualityAssurance d(nullptr, nullptr, nobody(), true, [] { return kTen; });
      selectId(d, QStringLiteral("Ge-1 weekly"));
      d.move(40, 30);
      d.show();
      QVERIFY(QTest::qWaitForWindowExposed(&d));
      shoot(QStringLiteral("qa_editor"));
    }
    QualityAssurance alert(nullptr, nullptr, signedIn(3, {}), false, [] { return kTen; });
    selectId(alert, QStringLiteral("Ge-1 weekly"));
    alert.move(40, 30);
    alert.show();
    QVERIFY(QTest::qWaitForWindowExposed(&alert));
    shoot(QStringLiteral("qa_alert"));
  }
};

QTEST_MAIN(QualityAssuranceTest)
#include "test_quality_assurance.moc"
