// The main window's frame (status bar, docks, timers, rights), the nuclear
// data library at start, opening files into views, the data docks' event
// filter and the single-instance poll, all through the real widgets
// offscreen. Every box goes to the prompts seam.
#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>
#include <future>

#include "DialogUserLogin.h"
#include "ElidedLabel.h"
#include "LogBook.h"
#include "ToolActivityDecay.h"
#include "DeviceControlDock.h"
#include "Oscilloscope.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SilentRunOptions.h"
#include "SingleInstance.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "CGrapher.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_process.h"
#include "support_screen.h"

namespace {

QString appData() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
QString libraryCopy() { return appData() + QStringLiteral("/nukeLib.xml"); }

void setSetting(const QString& key, const QVariant& value) {
  VelotraSettings s;
  s.setValue(key, value);
}

QVariant setting(const QString& key) {
  VelotraSettings s;
  return s.value(key);
}

// The status bar's widgets from left to right, hidden ones included: each is
// shown for the moment so that the layout places it.
QStringList statusBarOrder(MainWindow& w) {
  QList<QWidget*> placed;
  for (QWidget* c : w.statusBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!c->objectName().isEmpty() && c->objectName() != QLatin1String("qt_statusbar_sizegrip")) placed << c;
  QList<QWidget*> hidden;
  for (QWidget* c : placed)
    if (c->isHidden()) {
      hidden << c;
      c->show();
    }
  w.statusBar()->layout()->activate();
  std::sort(placed.begin(), placed.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  QStringList names;
  for (QWidget* c : placed) names << c->objectName();
  for (QWidget* c : hidden) c->hide();
  return names;
}

QList<int> activeTimerIntervals(MainWindow& w) {
  QList<int> intervals;
  for (QTimer* t : w.findChildren<QTimer*>())
    if (t->isActive()) intervals << t->interval();
  return intervals;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QDir(appData()).removeRecursively();
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
  }

  void windowRunFrame() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1200, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Velotra"));
    QVERIFY(qobject_cast<QMdiArea*>(w.centralWidget()));
    auto* user = w.findChild<QLabel*>(QStringLiteral("userLabel"));
    QVERIFY(user && !user->isVisible());  // users support is off
    // A start without a document shows no figure, nor the title of one.
    for (const char* name : {"acqInfoLabel", "cursorLabel", "throughputLabel"})
      QVERIFY2(w.findChild<ElidedLabel*>(QLatin1String(name))->shownText().trimmed().isEmpty(),
               name);
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("acqLightsLabel"))->isVisible());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("acqProgressBar"))->isVisible());
    auto* model = w.findChild<ModelDockWidget*>();
    // Shown by its stored state (default: visible), disabled without a view.
    QVERIFY(model && !model->isEnabled());
    QVERIFY(!w.findChild<::DeviceControlDockWidget*>()->isVisible());
    QVERIFY(!w.findChild<::digitalOscilloscope*>()->isEnabledForUser());
    QVERIFY(activeTimerIntervals(w).contains(500));
    QVERIFY(activeTimerIntervals(w).contains(300000));
    // Users support off: every right but "Signed in".
    QCOMPARE(userSession().rights(), UserRights::allButSignedIn());
    QVERIFY(w.isNuclearLibraryLoaded());
    QVERIFY(p.scripted.asked().isEmpty());
    QCOMPARE(statusBarOrder(w), (QStringList{"documentStatusLabel", "userLabel", "statusIconLabel",
                                             "statusLabel", "acqLightsLabel", "acqProgressBar",
                                             "acqInfoLabel", "cursorLabel", "throughputLabel"}));
  }

  // A silent run shows nothing, so it fills no toolbar and builds no dock,
  // not even with a document open; the commands that would show one do
  // nothing.
  void silentRunFrame() {
    ScopedPrompts p;
    MainWindow w(true);
    QVERIFY(!w.isVisible());
    QVERIFY(!statusBarOrder(w).contains(QStringLiteral("userLabel")));
    QVERIFY(activeTimerIntervals(w).contains(500));
    QVERIFY(!activeTimerIntervals(w).contains(300000));
    QCOMPARE(w.openFile(proc::demoSpectrum()), 0);
    for (const char* name : {"deviceSettingsAct", "oscilloscopeAct", "showModelAct"}) {
      auto* action = w.findChild<QAction*>(QLatin1String(name));
      QVERIFY2(action, name);
      action->trigger();
    }
    for (QToolBar* bar : w.findChildren<QToolBar*>())
      QVERIFY2(bar->actions().isEmpty(), qPrintable(bar->objectName()));
    QCOMPARE(w.findChildren<QDockWidget*>().size(), 0);
    QVERIFY(p.scripted.asked().isEmpty());
  }

  // A silent run starts half a second after its window is built; the
  // environment of a test may shorten that wait, never lengthen or break it.
  void silentRunWaitsHalfASecond() {
    const QByteArray variable("VELOTRA_TEST_SILENT_DELAY_MS");
    const QByteArray kept = qgetenv(variable.constData());
    for (const char* asked : {"", "5000", "500", "-1", "soon", "0"}) {
      if (*asked)
        qputenv(variable.constData(), asked);
      else
        qunsetenv(variable.constData());
      MainWindow w(true);
      SilentRunOptions o;
      o.silent = true;
      o.inputFile = QStringLiteral("/nonexistent/velotra/spectrum.spe");
      QElapsedTimer clock;
      clock.start();
      w.prepareSilentRun(o);
      QTRY_VERIFY_WITH_TIMEOUT(w.silentRunExitCode() != 0, 20000);
      QCOMPARE(w.silentRunExitCode(), -10);  // the missing spectrum
      if (qstrcmp(asked, "0") != 0) QVERIFY2(clock.elapsed() >= 500, asked);
    }
    if (kept.isNull())
      qunsetenv(variable.constData());
    else
      qputenv(variable.constData(), kept);
  }

  void usersSupportOnAndNobodySignedIn() {
    setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    MainWindow w(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* user = w.findChild<QLabel*>(QStringLiteral("userLabel"));
    QVERIFY(user->isVisible());
    QCOMPARE(user->text(), QStringLiteral("Not signed in"));
    QCOMPARE(user->toolTip(), QStringLiteral("no user signed in"));
    QCOMPARE(statusBarOrder(w).mid(0, 2), (QStringList{"documentStatusLabel", "userLabel"}));
    QVERIFY(userSession().rights().none());
    setSetting(QStringLiteral("preferences/program/usersSupport"), false);
    userSession().applyUsersSupport(false);
  }

  // After a sign-out no report pane shows the user who left as signed in,
  // and the sign-out's message goes with the next sign-in.
  void signOutLeavesNoSignedInUser() {
    ScopedPrompts p;
    setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    MainWindow w(false);
    // The sign-in dialog opens the users file before it is shown.
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
    const QString file = QDir(appData()).filePath(QStringLiteral("signout.spe"));
    QVERIFY(QDir().mkpath(appData()) && QFile::copy(proc::demoSpectrum(), file));
    stUserData ann;
    ann.id = 4;
    ann.username = QStringLiteral("ann");
    ann.name = QStringLiteral("Ann");
    ann.credentials = UserRights::allButSignedIn().toCredentials();
    const auto signIn = [&] {
      p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
        auto* dialog = qobject_cast<DialogUserLogin*>(d);
        QVERIFY(dialog);
        emit dialog->setUserCredentials(ann);
      });
      w.signIn();
    };
    signIn();
    QCOMPARE(w.openFile(file), 0);
    TovrinSplitWidget* view = w.currentView();
    view->showReport(40);
    const QString section = QStringLiteral("User signed in");
    QVERIFY(view->reportDocument(false)->toPlainText().contains(section));
    w.signOut();
    QVERIFY(!view->reportDocument(false)->toPlainText().contains(section));
    QVERIFY(!view->reportHtml(false).contains(section));
    QVERIFY(w.statusText().contains(QStringLiteral("signed out")));
    signIn();
    QVERIFY2(!w.statusText().contains(QStringLiteral("signed out")), qPrintable(w.statusText()));
    setSetting(QStringLiteral("preferences/program/usersSupport"), false);
    userSession().applyUsersSupport(false);
  }

  // Users support off: only the administrator may sign in, and once signed
  // in he switches users support on in the preferences; the change is in
  // the log book under his name and he stays signed in. Before his sign-in
  // the box is greyed and says why.
  void administratorSwitchesUsersSupportOn() {
    ScopedPrompts p;
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));  // as the window's start does
    MainWindow w(false);
    w.show();
    auto openPreferences = [&](const std::function<void(QDialog*)>& look) {
      p.scripted.pushDialog(QDialog::Accepted, look);
      w.findChild<QAction*>(QStringLiteral("preferencesAct"))->trigger();
    };
    openPreferences([](QDialog* d) {
      QVERIFY(!d->findChild<QGroupBox*>(QStringLiteral("groupBoxProgramUsers"))->isEnabled());
      QCOMPARE(d->findChild<QCheckBox*>(QStringLiteral("checkBoxProgramUsersActivate"))->toolTip(),
               QStringLiteral("You must be signed in as admin to change this option."));
      QVERIFY(!d->findChild<QLabel*>(QStringLiteral("labelProgramUsersSignIn"))->isHidden());
    });

    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
      d->findChild<QLineEdit*>(QStringLiteral("lineEditUsername"))
          ->setText(QStringLiteral("admin"));
      d->findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))
          ->setText(QStringLiteral("tulpe"));
      QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButtonLogin")),
                        Qt::LeftButton);
      QCOMPARE(d->result(), int(QDialog::Accepted));
    });
    p.scripted.pushText(QStringLiteral("N3w-admin-pass"));
    p.scripted.pushText(QStringLiteral("N3w-admin-pass"));
    w.findChild<QAction*>(QStringLiteral("signInAct"))->trigger();
    QCOMPARE(userSession().user().username, QStringLiteral("admin"));

    openPreferences([](QDialog* d) {
      QVERIFY(d->findChild<QGroupBox*>(QStringLiteral("groupBoxProgramUsers"))->isEnabled());
      QVERIFY(d->findChild<QLabel*>(QStringLiteral("labelProgramUsersSignIn"))->isHidden());
      auto* box = d->findChild<QCheckBox*>(QStringLiteral("checkBoxProgramUsersActivate"));
      QVERIFY(!box->isChecked());
      box->click();
      d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
          ->button(QDialogButtonBox::Ok)
          ->click();
    });
    QVERIFY(userSession().usersSupport());
    QVERIFY(setting(QStringLiteral("preferences/program/usersSupport")).toBool());
    QCOMPARE(userSession().user().username, QStringLiteral("admin"));
    QVERIFY(userSession().hasRight(UserAction::SignedIn));
    auto* user = w.findChild<QLabel*>(QStringLiteral("userLabel"));
    QVERIFY(user->isVisible());
    QCOMPARE(user->text(), QStringLiteral("User: admin"));
    // The log book starts with how he came in: the sign-in with the
    // initial password, its replacement and the sign-in itself, at their
    // own times, then the switch.
    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBookPath(), &entries));
    QCOMPARE(entries.size(), 4);
    const int signedIn = actionCode(UserAction::SignedIn), admin = actionCode(UserAction::Admin);
    const struct {
      int code;
      const char* words;
    } expected[] = {{signedIn, "initial administrator password"},
                    {admin, "initial administrator password of \"admin\" was replaced"},
                    {signedIn, "User signed in successfully"},
                    {admin, "Users support switched on"}};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(entries[i].actionId, expected[i].code);
      QVERIFY2(entries[i].comments.contains(QLatin1String(expected[i].words)), qPrintable(entries[i].comments));
      if (i > 0) QVERIFY(QDateTime(entries[i - 1].date, entries[i - 1].time) <= QDateTime(entries[i].date, entries[i].time));
    }
    QCOMPARE(entries[2].userName, QStringLiteral("admin"));
    QCOMPARE(entries[3].userName, QStringLiteral("admin"));
    // The report of the signed-in user names him.
    const QString file = QDir(appData()).filePath(QStringLiteral("admin.spe"));
    QVERIFY(QDir().mkpath(appData()) && QFile::copy(proc::demoSpectrum(), file));
    QCOMPARE(w.openFile(file), 0);
    w.currentView()->showReport(40);
    const QString shown = w.currentView()->reportDocument(false)->toPlainText();
    for (const char* named : {"User signed in", "Main", "Administrator", "admin"})
      QVERIFY2(shown.contains(QLatin1String(named)), qPrintable(shown));
    userSession().applyUsersSupport(false);
  }

  // The first start copies the built-in library with the user's umask (not
  // writable for group and others unless the umask says so) and stores its
  // absolute path.
  void firstStartCopiesTheLibrary_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("umask 022") << 022 << 0644;
    QTest::newRow("umask 077") << 077 << 0600;
  }

  void firstStartCopiesTheLibrary() {
    QFETCH(int, mask);
    QFETCH(int, mode);
    const mode_t old = umask(mode_t(mask));
    MainWindow w(true);
    umask(old);
    QVERIFY(w.isNuclearLibraryLoaded());
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(libraryCopy()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), mode);
    QCOMPARE(setting(QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation")).toString(),
             QFileInfo(libraryCopy()).absoluteFilePath());
    QFile built(QStringLiteral(":/data/nukeLib.xml")), copy(libraryCopy());
    QVERIFY(built.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), built.readAll());
  }

  void aDeletedLibraryIsReplaced() {
    const QString gone = QDir::temp().absoluteFilePath(QStringLiteral("velotra-gone/nukeLib.xml"));
    setSetting(QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation"), gone);
    MainWindow w(true);
    QVERIFY(w.isNuclearLibraryLoaded());
    QCOMPARE(setting(QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation")).toString(),
             QFileInfo(libraryCopy()).absoluteFilePath());
  }

  // A library chosen in the preferences whose numbers an analysis cannot
  // use: the running library stays on its file, and the status says why.
  void aRefusedLibraryIsNotFollowed() {
    MainWindow w(true);
    QVERIFY(w.isNuclearLibraryLoaded());
    QFile built(QStringLiteral(":/data/nukeLib.xml"));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QByteArray text = built.readAll();
    const QByteArray yield = "Ev=\"6.616570e+002\" Ee=\"3.000000e-003\" RadIntv=\"8.510000e+001\"";
    QVERIFY(text.contains(yield));
    text.replace(yield, "Ev=\"6.616570e+002\" Ee=\"3.000000e-003\" RadIntv=\"2.000000e+002\"");
    const QString bad = appData() + QStringLiteral("/refused.xml");
    QFile out(bad);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
    out.close();
    setSetting(QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation"), bad);
    w.applyPreferences();
    QVERIFY(w.isNuclearLibraryLoaded());
    QVERIFY2(w.statusText().contains(QStringLiteral("Nuclide library failed to load!")) &&
                 w.statusText().contains(QStringLiteral("Cs-137")) &&
                 w.statusText().contains(QStringLiteral("RadIntv")),
             qPrintable(w.statusText()));
  }

  // A stored library that is not one stays unloaded; every command that
  // needs it retries, shows the red status text and its refusal.
  void anInvalidLibraryRefusesTheOpen() {
    QDir().mkpath(appData());
    const QString bad = appData() + QStringLiteral("/broken.xml");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<Nuclear_database Version=");
    f.close();
    setSetting(QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation"), bad);
    ScopedPrompts p;
    MainWindow w(false);
    QVERIFY(!w.isNuclearLibraryLoaded());
    QVERIFY(p.scripted.asked().isEmpty());  // nothing shown at start
    QCOMPARE(w.openFile(proc::demoSpectrum()), -500);
    QVERIFY(w.statusText().contains(QStringLiteral("Nuclide library failed to load!")));
    QVERIFY(w.statusText().contains(QStringLiteral("color=\"red\"")));
    QCOMPARE(p.scripted.asked().size(), 1);
    // The fixed message, then which file and why.
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("Nuclear data library is not loaded yet, please wait a few seconds.\n\n") +
        bad));
    QVERIFY(p.scripted.asked()[0].text.contains(QStringLiteral("not well-formed XML")));
    QVERIFY(w.statusText().contains(bad));
    QCOMPARE(w.openFile(proc::demoSpectrum()), -500);  // tried again
    QCOMPARE(p.scripted.asked().size(), 2);
    QVERIFY(w.findChildren<TovrinSplitWidget*>().isEmpty());
  }

  void aLibraryThatCannotBeWrittenEndsTheStart() {
    QDir(appData()).removeRecursively();
    QDir().mkpath(QFileInfo(appData()).absolutePath());
    QFile blocker(appData());  // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScopedPrompts p;
    {
      MainWindow w(false);
      QVERIFY(w.startFailed());
      QCOMPARE(w.startFailureCode(), -2);
    }
    QFile::remove(appData());
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral("Failed to write nuclear library to disk!!!")));
    QVERIFY(p.scripted.asked()[0].text.contains(QStringLiteral("Please make sure this directory is writable:\n")));
  }

  void openingFiles() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    // A recent entry whose file is gone (or became a folder) leaves the list
    // when it fails; the others stay in their order.
    VelotraSettings().setValue(QStringLiteral("spectra/recentfiles"),
                               QStringList{"/lab/kept.spe", "/nowhere/a.spe", QDir::tempPath()});
    w.updateRecentFileActions();
    QCOMPARE(w.openFile(QStringLiteral("/nowhere/a.spe")), -301);
    QCOMPARE(w.openFile(QDir::tempPath()), -301);  // a folder
    QCOMPARE(p.scripted.asked().size(), 2);
    QCOMPARE(p.scripted.asked()[0].text, QStringLiteral("File does not exist!\n\n/nowhere/a.spe"));
    QCOMPARE(p.scripted.asked()[1].text,
             QStringLiteral("This is a folder, not a file:\n\n") + QDir::tempPath());
    QCOMPARE(VelotraSettings().value(QStringLiteral("spectra/recentfiles")).toStringList(),
             QStringList{"/lab/kept.spe"});
    int shown = 0;
    for (QAction* a : w.findChildren<QAction*>())
      shown += a->isVisible() && a->data().toString().startsWith(QLatin1Char('/')) &&
               a->text().endsWith(".spe");
    QCOMPARE(shown, 1);
    VelotraSettings().remove(QStringLiteral("spectra/recentfiles"));

    const QString copy = QDir::temp().absoluteFilePath(QStringLiteral("velotra-open-demo.spe"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(proc::demoSpectrum(), copy));
    QCOMPARE(w.openFile(copy), 0);
    TovrinSplitWidget* view = w.currentView();
    QVERIFY(view);
    QCOMPARE(view->windowTitle(), QStringLiteral("velotra-open-demo.spe"));
    int channels = 0;
    QCOMPARE(gxSPCGetNoChannels(view->gxHandle, &channels), 0);
    QCOMPARE(channels, 8192);
    QCOMPARE(w.statusText(), QStringLiteral("Spectrum file opened successfully"));
    QCOMPARE(setting(QStringLiteral("spectra/recentfiles")).toStringList(), QStringList{copy});
    QCOMPARE(w.openFile(copy), 1);  // the same spelling: activated, not opened again
    QCOMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);

    // A suffix no reader takes: the view is made and closed again.
    const QString odd = QDir::temp().absoluteFilePath(QStringLiteral("velotra-open.dat"));
    QFile f(odd);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("1 2 3\n");
    f.close();
    QCOMPARE(w.openFile(odd), -301);
    QVERIFY(p.scripted.asked().last().text.startsWith(QStringLiteral("Failed to open file:")));
    QTRY_COMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);
    QFile::remove(odd);
    QFile::remove(copy);
  }

  // The status bar says what is true of the active document now: a new
  // energy calibration at once (the cursor unmoved), each document's own
  // message after a switch, nothing of a document once none is open; and
  // each message carries the icon of its kind, never a warning for a
  // success. A changed document is marked by the save icon.
  void statusFollowsTheDocument() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1200, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTemporaryDir dir;
    // The demo spectrum without its calibration, and as it is.
    QByteArray bytes = proc::bytesOf(proc::demoSpectrum());
    bytes.replace("$SPEC_CAL:\n 0.183105      0.366211      0", "$SPEC_CAL:\n 0 0 0");
    const QString bare = dir.filePath(QStringLiteral("bare.spe"));
    const QString calibrated = dir.filePath(QStringLiteral("calibrated.spe"));
    QFile f(bare);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    QVERIFY(QFile::copy(proc::demoSpectrum(), calibrated));
    auto label = [&](const char* name) { return w.findChild<QLabel*>(QLatin1String(name)); };
    auto kind = [&] { return label("statusIconLabel")->property("messageKind").toString(); };

    QCOMPARE(w.openFile(calibrated), 0);
    TovrinSplitWidget* other = w.currentView();
    QCOMPARE(kind(), QStringLiteral("success"));
    QCOMPARE(w.openFile(bare), 0);
    TovrinSplitWidget* view = w.currentView();
    view->plot->moveCursorTo(0.4 * view->plot->grapher()->xScaleMax(0));
    QVERIFY2(!label("cursorLabel")->text().contains(QStringLiteral("keV")),
             qPrintable(label("cursorLabel")->text()));
    QVERIFY(view->applyEnergyCalibration(0, 0, 0.5, 0, 0, 0, false));
    QVERIFY2(label("cursorLabel")->text().contains(QStringLiteral(" keV")),
             qPrintable(label("cursorLabel")->text()));
    QCOMPARE(kind(), QStringLiteral("information"));
    // The changed document's mark is no warning triangle.
    const QImage warning = QPixmap(QStringLiteral(":/main/icons/main/Warning.png")).toImage();
    QVERIFY(!label("documentStatusLabel")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(label("documentStatusLabel")->pixmap(Qt::ReturnByValue).toImage() != warning);

    // A failure of one document stays with it.
    emit view->sendStatusBarMessage(
        QStringLiteral("<font color=\"red\">Procedure execution failed!</font>"));
    QVERIFY(w.statusText().contains(QStringLiteral("Procedure execution failed!")));
    QCOMPARE(kind(), QStringLiteral("failure"));
    auto* area = w.findChild<QMdiArea*>();
    auto activate = [&](TovrinSplitWidget* v) {
      for (QMdiSubWindow* sub : area->subWindowList())
        if (sub->widget() == v) area->setActiveSubWindow(sub);
      QCOMPARE(w.currentView(), v);
    };
    activate(other);
    QVERIFY2(!w.statusText().contains(QStringLiteral("failed")), qPrintable(w.statusText()));
    QCOMPARE(w.statusText(), QStringLiteral("Spectrum file opened successfully"));
    QCOMPARE(kind(), QStringLiteral("success"));
    // A message of a document in the background waits for it.
    emit view->sendStatusBarMessage(QStringLiteral("Data acquisition finished..."));
    QCOMPARE(w.statusText(), QStringLiteral("Spectrum file opened successfully"));
    activate(view);
    QCOMPARE(w.statusText(), QStringLiteral("Data acquisition finished..."));

    // Once no document is open, no figure of one is left.
    p.scripted.pushButton(QMessageBox::No);
    p.scripted.pushButton(QMessageBox::No);
    QVERIFY(w.closeAllDocuments());
    for (const char* name : {"cursorLabel", "throughputLabel", "acqInfoLabel"})
      QVERIFY2(label(name)->text().trimmed().isEmpty(), name);
    QVERIFY(label("documentStatusLabel")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(w.statusText().trimmed().isEmpty());
    QVERIFY(kind().isEmpty());
  }

  // However long a text of the status bar (an acquisition's figures, a
  // message), the window keeps its width: the text is cut, whole in its
  // tool tip; a window stored wider than the screen or across its edge
  // comes back with its frame on the screen.
  void theStatusBarNeverWidensTheWindow() {
    ScopedPrompts p;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
      MainWindow w(false);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.setGeometry(screen.left() + 40, screen.top() + 40, screen.width() / 2, screen.height() / 2);
      const int width = w.width();
      const int least = w.minimumSizeHint().width();
      const QString longText =
          QStringLiteral(
              "Preset = Live time 3600 s; Elapsed LiveTime = 1234.5; RealTime = 1240.1; ")
              .repeated(6);
      for (const char* name : {"acqInfoLabel", "cursorLabel", "throughputLabel", "statusLabel"}) {
        auto* l = w.findChild<QLabel*>(QLatin1String(name));
        l->show();
        l->setText(longText);
      }
      QCoreApplication::processEvents();
      QVERIFY2(w.minimumSizeHint().width() <= least,
               qPrintable(QStringLiteral("%1 for %2").arg(w.minimumSizeHint().width()).arg(least)));
      QCOMPARE(w.width(), width);
      QCOMPARE(w.findChild<QLabel*>(QStringLiteral("acqInfoLabel"))->text(), longText);
      // Stored across the screen's right edge, and wider than the screen.
      w.setGeometry(screen.right() - screen.width() / 3, screen.top() + 60, screen.width() - 20,
                    screen.height() / 2);
      w.close();
    }
    QCoreApplication::processEvents();
    MainWindow again(false);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    const QRect frame = again.frameGeometry();
    QVERIFY2(screen.contains(frame),
             qPrintable(rectText(frame) + QLatin1Char(' ') + rectText(screen)));
  }

  void silentOpensShowNoBoxes() {
    ScopedPrompts p;
    MainWindow w(true);
    QCOMPARE(w.openFile(QStringLiteral("/nowhere/a.spe")), -301);
    QVERIFY(p.scripted.asked().isEmpty());
  }

  void nuclideLibraryCommands() {
    ScopedPrompts p;
    MainWindow w(false);
    w.editNuclideLibrary();  // no document: nothing at all
    QVERIFY(p.scripted.asked().isEmpty());
    QCOMPARE(w.openFile(proc::demoSpectrum()), 0);
    TovrinSplitWidget* view = w.currentView();
    bool datesGiven = false;
    p.scripted.pushDialog(QDialog::Accepted);
    p.scripted.pushDialog(QDialog::Rejected,
                          [&](QDialog* d) { datesGiven = qobject_cast<ToolActivityDecay*>(d)->hasDocumentDates(); });
    w.editNuclideLibrary();
    QCOMPARE(view->lastReportCode(), 27);
    QVERIFY(view->windowTitle().endsWith(QStringLiteral(" *")));
    w.openActivityDecayTool();
    QVERIFY(datesGiven);  // the demo spectrum has a measurement stop and the sample date
    QCOMPARE(p.scripted.asked().size(), 2);
    QCOMPARE(p.scripted.asked()[0].kind, QStringLiteral("exec"));
  }

  void dataDocksFollowTheLastClick() {
    MainWindow w(false);
    w.show();
    QCOMPARE(w.openFile(proc::demoSpectrum()), 0);
    w.createRoiDataDock();
    w.createPeakDataDock();
    auto* roi = w.findChild<frmRoiDataDockWidget*>();
    auto* peak = w.findChild<frmPeakDataDockWidget*>();
    for (QDockWidget* d : {static_cast<QDockWidget*>(roi), static_cast<QDockWidget*>(peak)}) {
      d->setFloating(true);
      d->show();
    }
    auto clickInto = [](QDockWidget* d) {
      d->activateWindow();
      QApplication::setActiveWindow(d);
      QTRY_VERIFY(d->isActiveWindow());
      QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    };
    // Each dock follows the active document itself: a click only picks the
    // last one used, and both are titled after the document already.
    clickInto(peak);
    QVERIFY(!w.lastDataDockWasRoi());
    QVERIFY(peak->windowTitle().startsWith(QStringLiteral("Peaks data: ")));
    clickInto(roi);
    QVERIFY(w.lastDataDockWasRoi());
    QVERIFY(roi->windowTitle().startsWith(QStringLiteral("ROI data: ")));
  }

  // The poll opens absolute paths only, and lets go of the segment before
  // the open can show a box: another start writing meanwhile is not held up.
  void thePollReleasesTheSegmentBeforeAnyBox() {
    QTemporaryDir locks;
    const QString key = QStringLiteral("VelotraPollTest-%1").arg(QCoreApplication::applicationPid());
    auto owner = std::make_unique<SingleInstance>(key, locks.path());
    QCOMPARE(owner->start(), SingleInstance::Role::First);

    struct Probe : ScriptedPrompts {
      QString key, locks;
      bool writerFinished = false;
      QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton def) override {
        auto writer = std::async(std::launch::async, [this] {
          SingleInstance later(key, locks);
          return later.start() == SingleInstance::Role::Second && later.handOver(QStringLiteral("?/Wake me up"));
        });
        writerFinished = writer.wait_for(std::chrono::seconds(5)) == std::future_status::ready && writer.get();
        return ScriptedPrompts::message(parent, icon, title, text, buttons, def);
      }
    } probe;
    probe.key = key;
    probe.locks = locks.path();
    Prompts::install(&probe);
    MainWindow w(false);
    w.setSingleInstance(owner.get());
    {
      SingleInstance second(key, locks.path());
      QCOMPARE(second.start(), SingleInstance::Role::Second);
      QVERIFY(second.handOver(QStringLiteral("relative/name.spe")));
    }
    w.pollSingleInstance();
    QVERIFY(w.statusText().contains(QStringLiteral("not absolute")));
    QVERIFY(probe.asked().isEmpty());
    {
      SingleInstance second(key, locks.path());
      QCOMPARE(second.start(), SingleInstance::Role::Second);
      QVERIFY(second.handOver(QStringLiteral("/nowhere/handed.spe")));
    }
    w.pollSingleInstance();
    Prompts::install(nullptr);
    QCOMPARE(probe.asked().size(), 1);
    QVERIFY(probe.asked()[0].text.startsWith(QStringLiteral("File does not exist!")));
    QVERIFY(probe.writerFinished);
    w.setSingleInstance(nullptr);
    owner.reset();
    proc::releaseIpc(key);
  }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
