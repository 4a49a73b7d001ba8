// Pictures of the decay and summing tools, the log-book viewer, the batch
// setup, the sign-in dialog and the session manager under a real X display (scripts/screens runs this under
// Xvfb at 1600x900) into $VELOTRA_SCREENS, with the viewer's HTML and PDF
// exports beside them.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "DialogSessionManager.h"
#include "BatchAnalysisDialog.h"
#include "DialogPlacement.h"
#include "DialogUserLogin.h"
#include "UsersDatabase.h"
#include "FileKinds.h"
#include "LogBook.h"
#include "LogBookReviewDialog.h"
#include "Prompts.h"
#include "ToolActivityDecay.h"
#include "ToolSumSpectra.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_batch.h"
#include "support_logbook.h"

// Each dialog lives in a block of its own and is gone at the end of it. Since a picture is a grab
// of the whole screen, a window left over from an earlier block could show in a later one. The
// temporary folder and the scripted prompts are declared outside the blocks and shared by them.
class RecordsScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures();
};

void RecordsScreensTest::pictures() {
  // The platform is checked as well as the variable, because the grab needs a real X screen; under
  // another platform plugin, such as offscreen, the test skips.
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  // mkpath also succeeds on a folder that exists, so a second run writes over the pictures of the
  // first.
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  // asOpened: placed as the window places the dialog, not at a fixed spot.
  auto shoot = [&](QWidget* d, const QString& name, bool asOpened = false) {
    if (asOpened)
      placeDialog(d);
    else
      d->move(40, 30);
    d->show();
    // A failed check in here returns from the lambda only: the test counts as failed, but
    // pictures() goes on with its next step.
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // Exposed means that the window is on the screen, not that its last layout and repaint are
    // done; the wait keeps the event loop running for them.
    QTest::qWait(300);
    // Window id 0 is the whole screen, so the picture also shows where the dialog stands.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath(name + ".png")));
  };
  QTemporaryDir dir;
  ScopedPrompts prompts;

  {
    cNukeLib library;
    QVERIFY(library.openNukeLib(
        batchtest::projectFile(QStringLiteral("velotra/resources/nukeLib.xml"))));
    auto* tool = new ToolActivityDecay(&library);
    auto* nuclides = tool->findChild<QComboBox*>(QStringLiteral("comboBoxNuclide"));
    // The open bracket ends the nuclide name, so that a longer one such as Co-60m cannot match.
    nuclides->setCurrentIndex(nuclides->findText(QStringLiteral("Co-60 ("), Qt::MatchStartsWith));
    tool->findChild<QDateTimeEdit*>(QStringLiteral("dateTimeRef"))
        ->setDateTime(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    tool->findChild<QLineEdit*>(QStringLiteral("lineEditActRefStd"))->setText(QStringLiteral("20"));
    tool->findChild<QLineEdit*>(QStringLiteral("lineEditActRef"))->setText(QStringLiteral("1000"));
    shoot(tool, QStringLiteral("activity_decay"));
    delete tool;
  }
  {
    const QString demo = dir.filePath(QStringLiteral("demo.gxml"));
    void* doc = createEmptyDocument();
    QCOMPARE(gxSPCImportSPE(doc, batchtest::demoSpectrum()), 0);
    QCOMPARE(gxWriteGXML(doc, demo, GxmlMask(0xFFFFFFFF)), 0);
    // The document is only needed until demo.gxml is written; from here on the tool is given
    // paths.
    gxDelHarlin(&doc);
    auto* tool = new ToolSumSpectra(nullptr, batchtest::nuclearLibrary());
    tool->resize(1100, 600);
    // One answer with four paths: the same spectrum three times and, between them, one that does
    // not exist, so the picture shows how a run reports both.
    prompts.scripted.push(
        {QMessageBox::NoButton, QString(), {demo, demo, dir.filePath("missing.gxml"), demo}});
    tool->findChild<QPushButton*>(QStringLiteral("pushButtonAddFiles"))->click();
    tool->findChild<QLineEdit*>(QStringLiteral("lineEditTemplateFilename"))->setText(demo);
    tool->findChild<QLineEdit*>(QStringLiteral("lineEditOutputFilename"))
        ->setText(dir.filePath("sum.gxml"));
    tool->show();
    tool->findChild<QPushButton*>(QStringLiteral("pushButtonExecute"))->click();
    shoot(tool, QStringLiteral("sum_spectra_after_run"));
    delete tool;
  }
  {
    const QString book = dir.filePath(QStringLiteral("book.glog"));
    logbooktest::writeLogBook(book, 10000, QDate(2024, 1, 1));
    // An entry with the characters an export has to escape: quotes, a comma, letters outside ASCII
    // and an HTML tag.
    LogBookEntry e;
    e.date = QDate(2026, 9, 28);
    e.time = QTime(10, 11, 12);
    e.userId = 42;
    e.userName = QStringLiteral("Zoë \"the\" tester");
    e.actionId = 16;
    e.actionName = QStringLiteral("Analysis, full");
    e.fileName = QStringLiteral("/data/µ-café.gxml");
    e.comments = QStringLiteral("<script>alert(1)</script> a,b \"q\"");
    QVERIFY(appendLogBookEntry(book, e).written);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(book));
    d.resize(1400, 800);
    shoot(&d, QStringLiteral("logbook_viewer"));
    auto* users = d.findChild<QComboBox*>(QStringLiteral("comboBoxFilterUsername"));
    // The first two exports are made with the list filtered to the user of the entry just added.
    users->setCurrentIndex(users->findText(e.userName));
    QVERIFY(d.exportHtml(folder.absoluteFilePath(QStringLiteral("logbook_export.html")), false));
    QVERIFY(d.exportHtml(folder.absoluteFilePath(QStringLiteral("logbook_export.pdf")), true));
    // Back to the first item, so that the date filter below is not combined with the choice of one
    // user.
    users->setCurrentIndex(0);
    d.findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEditFilterDateTime1"))
        ->setDateTime(QDateTime(QDate(2026, 9, 20), QTime(0, 0)));
    QVERIFY(d.exportHtml(folder.absoluteFilePath(QStringLiteral("logbook_export_days.pdf")), true));
    // The same log book with its last entry edited: the line above the
    // table says so, in red.
    QFile f(book);
    // ReadWrite keeps the contents; WriteOnly alone would empty the file before it is read.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The quotes may be stored as entities or as they are, so both forms are tried; a form that
    // does not occur changes nothing. Only q becomes Q, which keeps the length of the file.
    bytes.replace("a,b &quot;q&quot;", "a,b &quot;Q&quot;");
    bytes.replace("a,b \"q\"", "a,b \"Q\"");
    // readAll left the position at the end, where a write would append a second copy. As the
    // length is unchanged, writing from 0 covers the old bytes exactly.
    QVERIFY(f.seek(0) && f.write(bytes) == bytes.size());
    f.close();
    LogBookReviewDialog altered;
    // An edited book still loads with true; the alteration is something the viewer shows, not a
    // reason to refuse the file.
    QVERIFY(altered.loadLogBook(book));
    altered.resize(1400, 800);
    shoot(&altered, QStringLiteral("logbook_viewer_altered"));
  }
  {
    // As the window opens it: placed, at the size the screen allows.
    BatchAnalysisDialog d;
    shoot(&d, QStringLiteral("batch_setup"), true);
  }
  {
    QString error;
    // Makes the users file if there is none, so that the dialog opens without an error box over
    // it.
    QVERIFY(checkUsersDatabase(&error));
    DialogUserLogin d;
    d.findChild<QLineEdit*>(QStringLiteral("lineEditUsername"))->setText(QStringLiteral("admin"));
    d.findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->setText(QStringLiteral("secret"));
    shoot(&d, QStringLiteral("sign_in"));
  }
  {
    VelotraSettings s;
    s.beginGroup(QStringLiteral("spectra/sessions"));
    s.setValue(QStringLiteral("names"), QStringList{"Last/Current", "Soil survey", "Calibration"});
    // The map is keyed by the session names. Calibration has no entry in it, so the picture also
    // has a session without files.
    QVariantMap files;
    files.insert("Last/Current", QStringList{"/data/soil/s1.gxml", "/data/soil/s2.gxml"});
    files.insert("Soil survey", QStringList{"/data/soil/s3.gxml", ":usb:1234"});
    s.setValue(QStringLiteral("fileNames"), files);
    s.setValue(QStringLiteral("currentSession"), QStringLiteral("Soil survey"));
    s.endGroup();
    DialogSessionManager d;
    d.findChild<QTreeWidget*>(QStringLiteral("treeWidgetSessions"))->expandAll();
    shoot(&d, QStringLiteral("session_manager"));
  }
}

QTEST_MAIN(RecordsScreensTest)
#include "test_records_screens.moc"
