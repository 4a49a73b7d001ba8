// The log book as an audit trail of a day's work: each action leaves an
// entry with its user, its time and the file it read or wrote, in the
// window and in a silent run (procedure, sample, outputs, result, end).
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "BatchItems.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "support_process.h"

namespace {

struct Expected {
  int code;
  QString comments;  // the entry's comments start with this
  QString file;
};

// Finds the expected entries in this order among the entries (others may
// stand between them); the first row that cannot be found, or -1.
int firstMissing(const QVector<LogBookEntry>& entries, const QList<Expected>& expected,
                 const QString& user) {
  int at = 0;
  for (int i = 0; i < expected.size(); ++i) {
    const Expected& x = expected[i];
    while (at < entries.size() &&
           !(entries[at].actionId == x.code && entries[at].comments.startsWith(x.comments) &&
             entries[at].fileName == x.file && entries[at].userName == user))
      ++at;
    if (at == entries.size()) return i;
    ++at;
  }
  return -1;
}

QString describe(const QVector<LogBookEntry>& entries) {
  QStringList lines;
  // The last ones: QVERIFY2 cuts a long message.
  for (const LogBookEntry& e : entries.mid(std::max(0, entries.size() - 6)))
    lines << QStringLiteral("%1 %2 %3 [%4] %5")
                 .arg(e.time.toString())
                 .arg(e.userName)
                 .arg(e.actionId)
                 .arg(e.fileName, e.comments);
  return lines.join(QLatin1Char('\n'));
}

// Every entry was made by the user between the two moments.
bool allWithin(const QVector<LogBookEntry>& entries, const QDateTime& from, const QDateTime& to) {
  for (const LogBookEntry& e : entries) {
    const QDateTime at(e.date, e.time);
    if (at < from.addSecs(-1) || at > to.addSecs(1)) return false;
  }
  return true;
}

}  // namespace

class AuditTrailTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  proc::Lab lab;

 private slots:
  void initTestCase() { QVERIFY(lab.make()); }
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
    QFile::remove(logBookPath());
  }
  void cleanup() { userSession().applyUsersSupport(false); }

  void aDayInTheWindow() {
    ScopedPrompts p;
    VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), true);
    userSession().applyUsersSupport(true);
    stUserData user;
    user.id = 7;
    user.username = QStringLiteral("analyst");
    user.credentials = UserRights::allButSignedIn().toCredentials();
    userSession().signIn(user);
    const QDateTime start = QDateTime::currentDateTime();

    MainWindow w(false);
    const QString spectrum = dir.filePath(QStringLiteral("soil.spe"));
    QVERIFY(QFile::copy(proc::demoSpectrum(), spectrum));
    QCOMPARE(w.openFile(spectrum), 0);
    TovrinSplitWidget* view = w.currentView();
    QVERIFY(view);
    view->loadCalibrationFile(lab.path("demo.gcal"), true, false, false);
    view->loadCalibrationFile(lab.path("demo.geff"), false, false, true);
    // The demo model and template may be of another detector type than the
    // spectrum: the user agrees to load them anyway.
    p.scripted.pushButton(QMessageBox::Yes);
    view->loadModelFile(lab.path("demo.gmod"), true, true, false);
    if (p.scripted.pending() == 0) p.scripted.pushButton(QMessageBox::Yes);
    view->loadRoiFile(lab.path("demo.groi"));
    view->applyFullTemplate(lab.path("demo_template.gxml"));
    QCOMPARE(p.scripted.pending(), 0);
    const QString roisOut = dir.filePath(QStringLiteral("saved.groi"));
    view->saveRoiFile(roisOut);
    QVERIFY(w.fullAnalysis());

    const QString report = dir.filePath(QStringLiteral("soil_Report.html"));
    p.scripted.pushDialog(QDialog::Accepted,
                          [&](QDialog* d) { static_cast<QFileDialog*>(d)->selectFile(report); });
    w.exportReport();
    QVERIFY(QFileInfo(report).isFile());

    const QString batchFile = dir.filePath(QStringLiteral("batch.spe"));
    QVERIFY(QFile::copy(proc::demoSpectrum(), batchFile));
    stBatchSettings batch;
    batch.useFullTemplate = false;
    batch.outputFolder = dir.filePath(QStringLiteral("batch-out"));
    QVERIFY(QDir().mkpath(batch.outputFolder));
    stBatchOutcome outcome;
    w.runBatchFile(batchFile, batch, &outcome);
    QVERIFY2(outcome.analysed, qPrintable(outcome.reason));
    w.signOut();
    // Signed in again, the user's day ends with the program.
    userSession().signIn(user);
    p.scripted.pushButton(QMessageBox::No);  // the analysed document is not saved
    QVERIFY(w.close());
    const QDateTime end = QDateTime::currentDateTime();

    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBookPath(), &entries));
    const QList<Expected> day{
        {2000, "Spectrum file opened successfully", spectrum},
        {10, "Energy/FWHM calibration data loaded successfully.", lab.path("demo.gcal")},
        {10, "Efficiency calibration data loaded successfully.", lab.path("demo.geff")},
        {17, "Model settings loaded successfully from external file", lab.path("demo.gmod")},
        {19, "ROIs loaded successfully from external file", lab.path("demo.groi")},
        {5000, "All settings applied successfully from template file",
         lab.path("demo_template.gxml")},
        {19, "ROIs saved successfully into a file", roisOut},
        {21, "Report of soil.spe exported successfully", report},
        {66, "File batch analysis successfully executed", batchFile},
        {1000, "User signed out successfully", spectrum},
        {1000, "Program closed", QString()},
    };
    const int missing = firstMissing(entries, day, QStringLiteral("analyst"));
    QVERIFY2(
        missing < 0,
        qPrintable(QStringLiteral("row %1 not found in:\n%2").arg(missing).arg(describe(entries))));
    QVERIFY(allWithin(entries, start, end));
  }
};

QTEST_MAIN(AuditTrailTest)
#include "test_audit_trail.moc"
