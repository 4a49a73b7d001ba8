// What an operator reads while acquiring, and what becomes of an acquired
// spectrum that is saved: the real window offscreen against the simulated
// digitiser in virtual time, every box answered through the prompts seam.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QDir>
#include <QtTest>

#include "ElidedLabel.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "PageSections.h"
#include "ResultSections.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_device.h"
#include "support_process.h"
#include "varnmca_sim.h"

namespace {

QAction* action(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}

ElidedLabel* label(MainWindow& w, const char* name) { return w.findChild<ElidedLabel*>(QLatin1String(name)); }

// A source whose input rate is known: one line of 2500 photons per second
// and a flat 300 counts per second, 2800 per second before dead time.
constexpr double kLineRate = 2500, kBackground = 300;

bool connectKnownSource(MainWindow& w) {
  if (!simdevice::connect(w)) return false;
  const VARN_SIM_Line line{661.66, kLineRate};
  VARN_SIM_Response response;
  VARN_SIM_DefaultResponse(&response);
  response.backgroundRate = kBackground;
  return VARN_SIM_SetSource(simdevice::kSerial, 0, &line, 1) == 0 &&
         VARN_SIM_SetResponse(simdevice::kSerial, 0, &response) == 0;
}

// Connected to the known source and acquiring: the device's view, or null.
TovrinSplitWidget* acquiring(MainWindow& w) {
  if (!connectKnownSource(w)) return nullptr;
  action(w, "startAct")->trigger();
  TovrinSplitWidget* view = w.currentView();
  return view && view->isAcquiring() ? view : nullptr;
}

// The device's clock moves on, then the view takes its refresh tick.
void run(TovrinSplitWidget* view, double seconds) {
  VARN_SIM_AdvanceTime(seconds);
  view->updateAcq();
}

QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Answers the save dialog with a file, as a user types its name.
void saveAsAnswer(ScriptedPrompts& p, const QString& file) {
  p.pushDialog(QDialog::Accepted, [file](QDialog* d) { static_cast<QFileDialog*>(d)->selectFile(file); });
}

bool askedAbout(const ScriptedPrompts& p, const QString& words) {
  for (const ScriptedPrompts::Asked& a : p.asked())
    if (a.text.contains(words)) return true;
  return false;
}

}  // namespace

class LiveFiguresTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Closes the window as a user quits: the device connection may go, and
  // nothing else is answered.
  static void quit(MainWindow& w, ScriptedPrompts& p) {
    for (int i = 0; i < 4; ++i) p.pushButton(QMessageBox::Yes);
    w.close();
  }

 private slots:
  void initTestCase() {
    // The desktop's font, whose widths the status bar is laid out for.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
  }

  void init() { simdevice::freshSettings(dir.path()); }

  // The device gives the input count rate; the status bar shows it as it
  // is, however long the run, and the saved document and its report hold
  // the same rate.
  void theInputCountRateIsTheDevicesRate() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1600, 900);
    w.show();
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view);
    for (const double seconds : {4.0, 26.0, 90.0}) {
      run(view, seconds);
      QVERIFY2(label(w, "acqInfoLabel")->text().endsWith(QStringLiteral("ICR = 2.8 kcps")),
               qPrintable(label(w, "acqInfoLabel")->text()));
    }
    action(w, "stopAct")->trigger();
    const QString file = dir.filePath(QStringLiteral("icr.gxml"));
    saveAsAnswer(p.scripted, file);
    action(w, "saveAsAct")->trigger();
    QVERIFY2(fileText(file).contains(QStringLiteral("<MCA-ICR>2800</MCA-ICR>")), qPrintable(file));

    // Read back without the device: the report's rate is the device's.
    p.scripted.pushButton(QMessageBox::Yes);
    w.disconnectDevice();
    QTRY_VERIFY(w.findChildren<TovrinSplitWidget*>().isEmpty());
    QCOMPARE(w.openFile(file), 0);
    int icr = 0;
    QCOMPARE(gxDEVGetICR(w.currentView()->gxHandle, &icr), 0);
    QCOMPARE(icr, int(kLineRate + kBackground));
    reports::ReportContext c;
    c.document = w.currentView()->gxHandle;
    const QString section = reports::reportDataAcquisition(c);
    QVERIFY2(section.contains(QStringLiteral("<td>Incoming count rate</td>\n<td>2.80 kcps</td>")),
             qPrintable(section));
    quit(w, p.scripted);
  }

  // While the pointer is over the plot its gestures are told in the
  // message's field, which takes only the room the figures leave: the
  // run's figures, the cursor's and the throughput keep the width they had
  // without the hint. On a 1600 pixel screen they are whole; where the
  // words have no room (the user's name beside them, a narrower screen)
  // the figures still show, in short.
  void theGestureHintHidesNoFigure_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("users");
    QTest::addColumn<bool>("whole");
    QTest::newRow("1600") << 1600 << false << true;
    QTest::newRow("1600 users") << 1600 << true << false;
    QTest::newRow("1366") << 1366 << false << false;
    QTest::newRow("1366 users") << 1366 << true << false;
    // The window a start gives on that screen.
    QTest::newRow("1229 users") << 1229 << true << false;
  }
  void theGestureHintHidesNoFigure() {
    QFETCH(int, width);
    QFETCH(bool, users);
    QFETCH(bool, whole);
    ScopedPrompts p;
    if (users) {
      VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), true);
      userSession().applyUsersSupport(true);
      stUserData user;
      user.id = 7;
      user.username = QStringLiteral("analyst");
      user.credentials = UserRights::allButSignedIn().toCredentials();
      userSession().signIn(user);
    }
    MainWindow w(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // As wide as the screen, whatever the first show made of it.
    w.resize(width, 700);
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view);
    if (users) w.findChild<QLabel*>(QStringLiteral("userLabel"))->setText(QStringLiteral("User: analyst"));
    run(view, 1234.5);
    // Over a channel with counts: the longest reading the cursor gives.
    view->plot->moveCursorTo(1300);
    QVERIFY(label(w, "cursorLabel")->text().contains(QStringLiteral(" cnts = ")));
    const char* const figures[] = {"acqInfoLabel", "cursorLabel", "throughputLabel"};
    const auto widths = [&] {
      QCoreApplication::processEvents();
      QVector<int> v;
      for (const char* name : figures) v << label(w, name)->width();
      return v;
    };
    const QVector<int> before = widths();
    QStatusTipEvent hint(view->plot->statusTip());
    QApplication::sendEvent(view->plot, &hint);
    QCOMPARE(w.statusText(), view->plot->statusTip());
    view->updateAcq();
    QCOMPARE(widths(), before);
    QCOMPARE(w.width(), width);
    for (const char* name : figures) {
      ElidedLabel* l = label(w, name);
      QVERIFY2(l->isVisible() && !l->text().trimmed().isEmpty() && (!whole || !l->isElided()) &&
                   !l->shownText().contains(QChar(0x2026)),
               qPrintable(QStringLiteral("%1 %2 px: %3").arg(QLatin1String(name)).arg(l->width()).arg(l->shownText())));
    }
    // Whole or short, the rate and the mark are there.
    QVERIFY2(label(w, "acqInfoLabel")->shownText().contains(QRegularExpression(QStringLiteral("ICR (= )?2.8 kcps$"))),
             qPrintable(label(w, "acqInfoLabel")->shownText()));
    // An uncalibrated device's cursor tells its channel, no guessed keV.
    QVERIFY2(label(w, "cursorLabel")->shownText().startsWith(QStringLiteral("ch ")) &&
                 !label(w, "cursorLabel")->shownText().contains(QStringLiteral("keV")),
             qPrintable(label(w, "cursorLabel")->shownText()));
    // The hint gives way, whole in its tool tip.
    ElidedLabel* message = label(w, "statusLabel");
    QVERIFY(message->width() >= message->minimumSizeHint().width() - 1);
    action(w, "stopAct")->trigger();
    quit(w, p.scripted);
    userSession().applyUsersSupport(false);
  }

  // A device nobody calibrated counts 1 keV per channel, a guess: its
  // cursor and axis tell channels until a calibration is made, and keV
  // after it, also once the spectrum is saved and opened again. The save
  // says where the file went.
  void anUncalibratedDeviceShowsNoKeVOfItsOwn() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1600, 900);
    w.show();
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view);
    run(view, 20);
    const auto toChannel = [](TovrinSplitWidget* v, double channel) {
      v->plot->moveCursorTo(v->plot->convertX(v->gxHandle, channel, 0));
    };
    toChannel(view, 3873);
    QVERIFY2(label(w, "cursorLabel")->text().startsWith(QStringLiteral("ch = 3873; Y = ")),
             qPrintable(label(w, "cursorLabel")->text()));
    QVERIFY(!label(w, "cursorLabel")->text().contains(QStringLiteral("keV")));
    bool done = true;
    QCOMPARE(gxCALEnIsDone(view->gxHandle, &done, nullptr), 0);
    QVERIFY(!done);
    QCOMPARE(view->plot->grapher()->xAxisTitle(0), QStringLiteral("Channel"));
    const QString channels = dir.filePath(QStringLiteral("channels.gxml"));
    saveAsAnswer(p.scripted, channels);
    action(w, "saveAsAct")->trigger();
    QVERIFY2(w.statusText().contains(QDir::toNativeSeparators(channels)), qPrintable(w.statusText()));
    QVERIFY(view->applyEnergyCalibration(0, 0, 0.5, 0, 0, 0, false));
    QCOMPARE(view->plot->grapher()->xAxisTitle(0), QStringLiteral("Energy [keV]"));
    toChannel(view, 3873);
    QVERIFY2(label(w, "cursorLabel")->text().contains(QStringLiteral("E = 1936.50 keV;")),
             qPrintable(label(w, "cursorLabel")->text()));
    const QString calibrated = dir.filePath(QStringLiteral("calibrated.gxml"));
    saveAsAnswer(p.scripted, calibrated);
    action(w, "saveAsAct")->trigger();
    action(w, "stopAct")->trigger();
    quit(w, p.scripted);

    // The device's 0 + 1 keV per channel with deviation pairs of 2 keV less
    // everywhere is a calibration, whatever its polynomial looks like.
    const QString paired = dir.filePath(QStringLiteral("paired.gxml"));
    {
      QFile in(channels), out(paired);
      QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
      QByteArray text = in.readAll();
      const int at = text.indexOf("<ENERGY>");
      QVERIFY(at > 0);
      text.insert(at + 8, "<DEVIATIONPAIRS>100 -2 8000 -2</DEVIATIONPAIRS>");
      QVERIFY(out.write(text) == text.size());
    }

    // Opened again, each file shows what it was saved as: channels, or the
    // energies of its calibration.
    const struct {
      QString file, energy;
    } reopened[] = {{channels, QStringLiteral("ch = 3873; Y = ")},
                    {calibrated, QStringLiteral("ch = 3873; E = 1936.50 keV;")},
                    {paired, QStringLiteral("ch = 3873; E = 3871.00 keV;")}};
    MainWindow again(false);
    again.show();
    for (const auto& r : reopened) {
      QCOMPARE(again.openFile(r.file), 0);
      TovrinSplitWidget* opened = again.currentView();
      QVERIFY(opened && opened->getFileName() == r.file);
      toChannel(opened, 3873);
      QVERIFY2(label(again, "cursorLabel")->text().contains(r.energy),
               qPrintable(r.file + QStringLiteral(": ") + label(again, "cursorLabel")->text()));
    }
    quit(again, p.scripted);
  }

  // The cursor's tag on the plot and the status bar name the same channel
  // and count, also once the counts axis's labels widen as a run goes on and
  // the plot's area moves right under a cursor that stays where it was put.
  void theCursorTagNamesTheStatusBarsChannel() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(1600, 900);
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view);
    run(view, 0.1);
    // The acquisition fills the documents' area, as a user sees it.
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    QTRY_COMPARE(area->subWindowList().first()->geometry(), area->viewport()->rect());
    SpectrumPlotWidget* plot = view->plot;
    CGrapher* g = plot->grapher();
    plot->grab();
    int left = 0, top = 0, width = 0, height = 0;
    g->dataArea(left, top, width, height, 0);
    // Beside the line: empty at first, thousands of counts at the end.
    QTest::mouseMove(plot, QPoint(g->DC2WCx(662.5, 0), top + height / 2));
    const QRegularExpression tagWords(QStringLiteral("^\\((\\d+); (\\d+)\\)$"));
    const QRegularExpression barWords(QStringLiteral("^ch = (\\d+);.* Y = (\\d+)"));
    const int firstLeft = left;
    for (const double seconds : {0.0, 2000.0}) {
      run(view, seconds);
      plot->grab();
      QString tag;
      int px = 0;
      QVERIFY(g->drawnTracer(0, 0, &tag, &px));
      const QString bar = label(w, "cursorLabel")->text();
      const QRegularExpressionMatch t = tagWords.match(tag), b = barWords.match(bar);
      QVERIFY2(t.hasMatch() && b.hasMatch(), qPrintable(tag + QStringLiteral(" | ") + bar));
      QVERIFY2(t.captured(1) == b.captured(1) && t.captured(2) == b.captured(2),
               qPrintable(QStringLiteral("%1 s: tag %2 beside %3").arg(seconds).arg(tag, bar)));
      QCOMPARE(px, g->DC2WCx(b.captured(1).toDouble(), 0));
    }
    // The counts' labels did widen: the case that moved the tag.
    g->dataArea(left, top, width, height, 0);
    QVERIFY2(left > firstLeft, qPrintable(QStringLiteral("%1 -> %2").arg(firstLeft).arg(left)));
    // Moved by the program (a jump to a peak), the tag goes along.
    plot->moveCursorTo(1300);
    plot->grab();
    QString tag;
    QVERIFY(g->drawnTracer(0, 0, &tag, nullptr));
    QVERIFY2(tag.startsWith(QStringLiteral("(1300; ")) &&
                 label(w, "cursorLabel")->text().startsWith(QStringLiteral("ch = 1300;")),
             qPrintable(tag + QStringLiteral(" | ") + label(w, "cursorLabel")->text()));
    action(w, "stopAct")->trigger();
    quit(w, p.scripted);
  }

  // The messages of a run say what is true now: that it starts only until
  // its figures come in; that the library is loaded never comes back once
  // the documents have gone.
  void theMessagesOfARunStayTrue() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view);
    QCOMPARE(w.statusText(), QStringLiteral("Data acquisition starts..."));
    run(view, 14);
    QVERIFY2(!w.statusText().contains(QStringLiteral("starts")), qPrintable(w.statusText()));
    action(w, "stopAct")->trigger();
    QCOMPARE(w.statusText(), QStringLiteral("Data acquisition stopped..."));
    run(view, 5);
    QCOMPARE(w.statusText(), QStringLiteral("Data acquisition stopped..."));
    p.scripted.pushButton(QMessageBox::Yes);  // the connection may go
    p.scripted.pushButton(QMessageBox::No);   // the run is not kept
    view->parentWidget()->close();
    QTRY_VERIFY(w.findChildren<TovrinSplitWidget*>().isEmpty());
    QVERIFY2(!w.statusText().contains(QStringLiteral("Nuclide library")), qPrintable(w.statusText()));
  }

  // An acquisition saved as a document is that file's document: its title
  // and mark, the status bar's mark, the recent files (which never list the
  // device), Save in place and the quit question follow the file, while
  // counts the device adds mark it changed again. The device stays what a
  // session reconnects.
  void aSavedAcquisitionIsThatFilesDocument() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view);
    const QString device = view->getFileName();
    QVERIFY(device.startsWith(QStringLiteral(":/")));
    run(view, 10);
    QVERIFY(view->windowTitle().endsWith(QStringLiteral(" *")));

    const QString file = dir.filePath(QStringLiteral("acquired.gxml"));
    saveAsAnswer(p.scripted, file);
    action(w, "saveAsAct")->trigger();
    QCOMPARE(view->getFileName(), file);
    QCOMPARE(view->windowTitle(), QStringLiteral("acquired.gxml"));
    QVERIFY(view->isDocSaved());
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("documentStatusLabel"))->toolTip(),
             QStringLiteral("Current document status: Saved"));
    // The saved file is a recent file; the device it came from is none.
    QCOMPARE(VelotraSettings().value(QStringLiteral("spectra/recentfiles")).toStringList(),
             QStringList{file});
    const QString first = fileText(file);

    // The device counts on: changed again, and Save writes the file in place.
    run(view, 10);
    QVERIFY(view->windowTitle().endsWith(QStringLiteral(" *")));
    p.scripted.clearAsked();
    QCOMPARE(action(w, "saveAct")->shortcut(), QKeySequence(QKeySequence::Save));
    action(w, "saveAct")->trigger();
    QVERIFY2(p.scripted.asked().isEmpty(), qPrintable(p.scripted.asked().value(0).kind));
    QVERIFY(view->isDocSaved());
    QVERIFY(fileText(file) != first);
    QCOMPARE(view->windowTitle(), QStringLiteral("acquired.gxml"));

    // An export does not rename the document.
    const QString spe = dir.filePath(QStringLiteral("acquired.spe"));
    saveAsAnswer(p.scripted, spe);
    action(w, "saveAsAct")->trigger();
    QVERIFY(QFileInfo::exists(spe));
    QCOMPARE(view->getFileName(), file);

    // The device is what a session reconnects, and it is not connected twice.
    w.saveSession(QStringLiteral("with the device"));
    const QVariantMap sessions = VelotraSettings().value(QStringLiteral("spectra/sessions/fileNames")).toMap();
    QCOMPARE(sessions.value(QStringLiteral("with the device")).toStringList(), QStringList{device});
    w.restoreSession(QStringLiteral("with the device"));
    QCOMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);

    // Stopped and saved: quitting asks only about the connection.
    action(w, "stopAct")->trigger();
    action(w, "saveAct")->trigger();
    p.scripted.clearAsked();
    quit(w, p.scripted);
    QVERIFY(askedAbout(p.scripted, QStringLiteral("This is an active detector connection")));
    QVERIFY(!askedAbout(p.scripted, QStringLiteral("has not been saved yet")));
  }

  // The device's figures go with it: a file's document shows no run and no
  // throughput, whether it is activated beside the device's or left once
  // the device is disconnected.
  void aFileDocumentShowsNoDeviceFigure() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1600, 900);
    w.show();
    QCOMPARE(w.openFile(proc::demoSpectrum()), 0);
    TovrinSplitWidget* file = w.currentView();
    TovrinSplitWidget* view = acquiring(w);
    QVERIFY(view && view != file);
    run(view, 10);
    ElidedLabel* throughput = label(w, "throughputLabel");
    QVERIFY2(throughput->text().startsWith(QStringLiteral("Total throughput: 2.")),
             qPrintable(throughput->text()));
    action(w, "stopAct")->trigger();
    const auto deviceFigures = [&]() -> QString {
      for (const char* name : {"throughputLabel", "acqInfoLabel"}) {
        ElidedLabel* l = label(w, name);
        if (l->isVisible() && !l->shownText().trimmed().isEmpty())
          return QLatin1String(name) + QStringLiteral(": ") + l->shownText();
      }
      return QString();
    };
    auto* area = w.findChild<QMdiArea*>();
    for (QMdiSubWindow* sub : area->subWindowList())
      if (sub->widget() == file) area->setActiveSubWindow(sub);
    QCOMPARE(w.currentView(), file);
    QVERIFY2(deviceFigures().isEmpty(), qPrintable(deviceFigures()));
    for (QMdiSubWindow* sub : area->subWindowList())
      if (sub->widget() == view) area->setActiveSubWindow(sub);
    QVERIFY(!throughput->text().isEmpty());
    p.scripted.pushButton(QMessageBox::No);  // the run is not kept
    w.disconnectDevice();
    QTRY_COMPARE(w.currentView(), file);
    QVERIFY2(deviceFigures().isEmpty(), qPrintable(deviceFigures()));
    quit(w, p.scripted);
  }

  // The first document has the area to itself as the window settles around
  // it (a start opens it right after the window shows), and keeps it while
  // the docks come and go, until the user moves it.
  void theFirstDocumentFillsTheArea() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1200, 800);
    w.show();
    QCOMPARE(w.openFile(proc::demoSpectrum()), 0);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    QMdiSubWindow* sub = area->subWindowList().first();
    QTRY_COMPARE(sub->geometry(), area->viewport()->rect());
    action(w, "roiDataAct")->trigger();
    QTRY_VERIFY(w.findChild<QDockWidget*>(QStringLiteral("frmRoiDataDockWidget"))->isVisible());
    QTRY_COMPARE(sub->geometry(), area->viewport()->rect());
    const QRect moved(20, 10, 300, 200);
    sub->setGeometry(moved);
    action(w, "roiDataAct")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(sub->geometry(), moved);
    p.scripted.pushButton(QMessageBox::No);
    w.close();
  }
};

QTEST_MAIN(LiveFiguresTest)
#include "test_live_figures.moc"
