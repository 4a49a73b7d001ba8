// The window as a laboratory user reads it, on real spectra: peak labels
// that stay inside the plot and apart, full-screen and tiled; a spectrum
// without a calibration of its own shown and said to be uncalibrated; a
// detector the file does not name reported as not given; one folder and
// all readable kinds in the Open dialog; and, on a 1600x900 screen (Xvfb),
// every dialog the menus open centred on the window, inside the screen, at
// a size that shows its content and keeps the user's size.
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include "CGraph.h"
#include "CGrapher.h"
#include "DialogPlacement.h"
#include "ExtFileDialog.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_process.h"
#include "support_screen.h"

namespace {

const char* const kHpge = "1110C NAA cave pottery.Spe";
const char* const kUncalibrated = "digibase_5min_30_1.spe";

void clearSettings() {
  VelotraSettings s;
  for (const QString& k : s.allKeys()) s.remove(k);
}

bool onXvfbScreen() {
  return QGuiApplication::platformName() == QLatin1String("xcb") &&
         QGuiApplication::primaryScreen()->geometry().size() == QSize(1600, 900);
}

// The plot's labels as drawn at its present size: inside the data area and
// none over another. Returns how many were drawn.
int checkLabels(SpectrumPlotWidget* plot) {
  plot->grapher()->replot(-1);
  QImage frame(plot->size(), QImage::Format_ARGB32_Premultiplied);
  plot->render(&frame);
  int left = 0, top = 0, width = 0, height = 0;
  plot->grapher()->dataArea(left, top, width, height, 0);
  const QRect area(QPoint(left, top), QPoint(left + width, top + height));
  const QList<QPolygon> drawn = plot->grapher()->findGraph(0)->labelOutlines().values();
  // The pixels of an outline: its corners lie on the far edges.
  auto pixels = [](const QPolygon& o) { return o.boundingRect().adjusted(0, 0, -1, -1); };
  // The spectrum as drawn: each channel's pixel and the row of its count.
  CGrapher* g = plot->grapher();
  const int n = g->getCurveSize(SpectrumPlotWidget::ckSpectrum, 0);
  QVector<QPoint> counts;
  for (int i = 0; i < n; ++i) {
    const double y = g->yData(i, SpectrumPlotWidget::ckSpectrum, 0);
    if (y > g->yScaleMin(0))
      counts << QPoint(g->DC2WCx(g->xData(i, SpectrumPlotWidget::ckSpectrum, 0), 0),
                       g->DC2WCy(std::min(y, g->yScaleMax(0)), 0));
  }
  for (int i = 0; i < drawn.size(); ++i) {
    const QRect a = pixels(drawn[i]);
    if (!area.contains(a)) {
      qWarning() << "label outside the data area:" << a << area;
      return -1;
    }
    // Above the spectrum under it, the channels at its two ends included.
    for (int k = 0; k < counts.size(); ++k) {
      const bool under = counts[k].x() >= a.left() && counts[k].x() <= a.right();
      const bool beside = (k + 1 < counts.size() && counts[k].x() < a.left() && counts[k + 1].x() >= a.left()) ||
                          (k > 0 && counts[k].x() > a.right() && counts[k - 1].x() <= a.right());
      if ((under || beside) && counts[k].y() <= a.bottom()) {
        qWarning() << "label over the spectrum:" << a << "counts at" << counts[k];
        return -1;
      }
    }
    for (int j = i + 1; j < drawn.size(); ++j)
      if (a.intersects(pixels(drawn[j]))) {
        qWarning() << "labels over each other:" << a << pixels(drawn[j]);
        return -1;
      }
  }
  return drawn.size();
}

// What the placement must give a dialog on the screen.
// The frame is the owner's: the one a window manager gives the dialog too
// (room for one where there is no manager).
QString misplaced(QWidget* d, const QRect& owner, const QMargins& m) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect g = d->geometry();
  const QRect frame = g.marginsAdded(m);
  if (!screen.contains(frame))
    return QStringLiteral("frame %1 off the screen %2").arg(rectText(frame), rectText(screen));
  const QSize least = d->minimumSizeHint();
  if (g.width() < least.width() || g.height() < least.height())
    return QStringLiteral("clipped: %1x%2 for %3x%4")
        .arg(g.width())
        .arg(g.height())
        .arg(least.width())
        .arg(least.height());
  // Centred on the window unless the screen's edge held it back.
  const QRect room = screen.marginsRemoved(m);
  const bool heldX = g.left() == room.left() || g.right() == room.right();
  const bool heldY = g.top() == room.top() || g.bottom() == room.bottom();
  if ((!heldX && std::abs(g.center().x() - owner.center().x()) > 2) ||
      (!heldY && std::abs(g.center().y() - owner.center().y()) > 2))
    return QStringLiteral("not centred: %1 on %2")
        .arg(QVariant(g).toString(), QVariant(owner).toString());
  return QString();
}

}  // namespace

class ReadableWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  TovrinSplitWidget* open(MainWindow& w, const char* name) {
    const QString path = velotra_test::spectraFile(QLatin1String(name));
    if (w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }

 private slots:
  void init() {
    clearSettings();
    VelotraSettings().setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
  }

  // The labels of a fitted HPGe spectrum as large as a maximised document
  // and in a tiled quarter: inside the plot, apart and above the spectrum.
  // On a 1600x900 screen these are the window's own views; offscreen (a
  // smaller screen) a plot of the same sizes on the same document, and of
  // a 1366x768 screen's maximised document.
  void labelsInsideThePlot() {
    VELOTRA_QREQUIRE_SPECTRA();
    ScopedPrompts seam;
    MainWindow w(false);
    const bool screen = onXvfbScreen();
    if (screen) {
      w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    TovrinSplitWidget* view = open(w, kHpge);
    QVERIFY(view);
    QVERIFY2(view->fullAnalysis(true, false), qPrintable(view->lastMessage()));
    int peaks = 0;
    gxPEAKGetNumber(view->gxHandle, &peaks);
    QVERIFY(peaks >= 20);
    QMdiArea* area = w.findChild<QMdiArea*>();
    QMdiSubWindow* sub = area->activeSubWindow();
    QVERIFY(sub);
    SpectrumPlotWidget standalone;
    SpectrumPlotWidget* plot = screen ? view->plot : &standalone;
    if (!screen) {
      standalone.setDocument(view->gxHandle);
      standalone.updatePlot(view->gxHandle);
    }
    // Offscreen also the plot a maximised document has on a 1366x768 screen.
    for (const int size : {0, 1, 2}) {
      const bool quarter = size == 2;
      if (screen && size == 1) continue;
      if (screen && quarter) {
        sub->showNormal();
        sub->setGeometry(0, 0, area->width() / 2, area->height() / 2);
      } else if (screen) {
        sub->showMaximized();
      } else {
        standalone.resize(quarter ? QSize(780, 330) : size == 1 ? QSize(800, 440) : QSize(1560, 700));
      }
      QTest::qWait(50);
      plot->showFullSpectrum(view->gxHandle);
      const int drawn = checkLabels(plot);
      QVERIFY2(drawn > 0,
               qPrintable(QStringLiteral("plot of %1x%2").arg(plot->width()).arg(plot->height())));
      // Whatever has no room is at hand under the pointer, not stacked.
      const CGraph* g = plot->grapher()->findGraph(0);
      QVERIFY(drawn + g->hiddenLabels().size() <= peaks);
      if (!g->hiddenLabels().isEmpty()) {
        const CGraph::HiddenLabel& h = g->hiddenLabels().first();
        QVERIFY(plot->grapher()->hiddenLabelsNear(h.px, 0).contains(h.text));
      }
    }
    // The gestures are told where the pointer is.
    QVERIFY(plot->statusTip().contains(QStringLiteral("Ctrl+drag")));
  }

  // An SPE file whose calibration is all zeros shows channels, on its axis
  // and in the status bar, also when energy is asked for: its keV would be
  // a guess; a calibrated one shows keV. A file naming no detector has its
  // detector reported as not given.
  void uncalibratedAndUnnamed() {
    VELOTRA_QREQUIRE_SPECTRA();
    ScopedPrompts seam;
    MainWindow w(false);
    w.resize(1600, 900);
    struct Case {
      const char* file;
      bool calibrated;
    } cases[] = {{kUncalibrated, false}, {kHpge, true}};
    for (const Case& c : cases) {
      TovrinSplitWidget* view = open(w, c.file);
      QVERIFY2(view, c.file);
      QCOMPARE(view->plot->xAxisUnit(), c.calibrated ? 1 : 0);
      view->plot->setXAxisUnit(view->gxHandle, 1);
      const QString title = view->plot->grapher()->xAxisTitle(0);
      QCOMPARE(title, c.calibrated ? QStringLiteral("Energy [keV]") : QStringLiteral("Channel"));
      view->plot->moveCursorTo(
          view->plot->grapher()->xScaleMin(0) +
          0.4 * (view->plot->grapher()->xScaleMax(0) - view->plot->grapher()->xScaleMin(0)));
      const QString status = w.findChild<QLabel*>(QStringLiteral("cursorLabel"))->text();
      QVERIFY2(status.startsWith(QStringLiteral("ch = ")), qPrintable(status));
      QCOMPARE(status.contains(QStringLiteral("E = ")), c.calibrated);
      QCOMPARE(status.contains(QStringLiteral("keV")), c.calibrated);

      view->showReport(34);
      const QString pane = view->reportDocument(false)->toPlainText();
      QVERIFY2(pane.contains(QStringLiteral("Detector report")), qPrintable(pane.left(200)));
      QVERIFY2(pane.contains(QStringLiteral("not given")), c.file);
      QVERIFY2(!pane.contains(QStringLiteral("NaI")), c.file);
    }
  }

  // Open offers every readable kind first and starts where Save As does:
  // beside the active document, else in the last document folder.
  void openAndSaveStartTogether() {
    VELOTRA_QREQUIRE_SPECTRA();
    ScopedPrompts seam;
    MainWindow w(false);
    const QString last = dir.filePath(QStringLiteral("last"));
    QVERIFY(QDir().mkpath(last));
    VelotraSettings().setValue(QStringLiteral("preferences/program/gxmlDir"), last);
    w.open();
    const ScriptedPrompts::Asked first = seam.scripted.asked().last();
    QCOMPARE(first.kind, QStringLiteral("openFileNames"));
    QCOMPARE(first.folder, last);
    const QString all = first.filter.split(QStringLiteral(";;")).first();
    for (const char* kind :
         {"*.gxml", "*.zxml", "*.spe", "*.chn", "*.cnf", "*.n42", "*.xml", "*.txt"})
      QVERIFY2(all.contains(QLatin1String(kind)), kind);

    TovrinSplitWidget* view = open(w, kUncalibrated);
    QVERIFY(view);
    w.open();
    QCOMPARE(seam.scripted.asked().last().folder, velotra_test::spectraDir());
    QString saveFolder;
    seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      saveFolder = static_cast<QFileDialog*>(d)->directory().absolutePath();
    });
    w.saveAs();
    QCOMPARE(saveFolder, QDir(velotra_test::spectraDir()).absolutePath());
  }

  // Every dialog the menus open, measured on a 1600x900 screen.
  void dialogsFitTheScreen() {
    if (!onXvfbScreen())
      QSKIP("needs a 1600x900 X screen (the test runs there under Xvfb as well)");
    VELOTRA_QREQUIRE_SPECTRA();
    MainWindow w(false);
    w.setGeometry(120, 90, 1240, 720);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    {
      ScopedPrompts seam;
      QVERIFY(open(w, kHpge));
    }
    const QRect owner = w.frameGeometry();
    const QMargins frame = windowFrameMargins(&w);
    const char* actions[] = {"saveAsAct",
                             "importTemplateAct",
                             "exportTemplateAct",
                             "importModelAct",
                             "exportModelAct",
                             "sessionAct",
                             "reviewLogBookAct",
                             "detectorAct",
                             "sampleAct",
                             "experimentalSetupAct",
                             "measurementAct",
                             "certificatesAct",
                             "nuclideLibraryAct",
                             "preferencesAct",
                             "loadRoisAct",
                             "saveRoisAct",
                             "energyCoefficientsAct",
                             "fwhmCoefficientsAct",
                             "efficiencyCalibrationAct",
                             "loadCalibrationAct",
                             "saveCalibrationAct",
                             "editProcedureAct",
                             "batchAnalysisAct",
                             "newQaAct",
                             "filesBrowserAct",
                             "sumSpectraAct",
                             "activityDecayAct",
                             "exportReportAct",
                             "energyCalibrationAct",
                             "reportTemplateAct",
                             "aboutAct"};
    QStringList faults;
    int measured = 0;
    for (const char* name : actions) {
      auto* action = w.findChild<QAction*>(QLatin1String(name));
      QVERIFY2(action, name);
      const QWidgetList before = QApplication::topLevelWidgets();
      ScopedPrompts seam;
      for (int i = 0; i < 3; ++i)
        seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
          ++measured;
          const QString why = misplaced(d, owner, frame);
          if (!why.isEmpty())
            faults << QStringLiteral("%1 (%2): %3").arg(QLatin1String(name), d->windowTitle(), why);
        });
      action->trigger();
      // Windows of their own that stay open beside the main window.
      for (QWidget* t : QApplication::topLevelWidgets()) {
        if (before.contains(t) || !t->isVisible() || !t->isWindow() ||
            t->windowType() == Qt::ToolTip)
          continue;
        ++measured;
        const QString why = misplaced(t, owner, frame);
        if (!why.isEmpty())
          faults << QStringLiteral("%1 (%2): %3").arg(QLatin1String(name), t->windowTitle(), why);
        if (auto* table = t->findChild<QTableWidget*>(QStringLiteral("tableWidget"))) {
          QTest::qWait(50);
          const int rows =
              table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
          if (rows < 10)
            faults
                << QStringLiteral("%1: %2 table rows in sight").arg(QLatin1String(name)).arg(rows);
        }
        t->close();
      }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(measured >= 25);

    // The size a user gives the batch set-up is the size it opens at next.
    QAction* batch = w.findChild<QAction*>(QStringLiteral("batchAnalysisAct"));
    QSize given, reopened;
    {
      ScopedPrompts seam;
      seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
        d->show();
        (void)QTest::qWaitForWindowExposed(d);
        given = d->size() + QSize(80, -30);
        d->resize(given);
        given = d->size();
        d->hide();
      });
      batch->trigger();
    }
    {
      ScopedPrompts seam;
      seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) { reopened = d->size(); });
      batch->trigger();
    }
    QVERIFY(given.isValid());
    QCOMPARE(reopened, given);
  }

  // For a look: the window with two tiled documents, the calibration and
  // batch dialogs over it, and a page of the full report as PDF.
  void pictures() {
    const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
    if (folder.isEmpty() || !onXvfbScreen())
      QSKIP("set VELOTRA_SCREENS with a 1600x900 X screen (scripts/screens)");
    VELOTRA_QREQUIRE_SPECTRA();
    ScopedPrompts seam;
    MainWindow w(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    TovrinSplitWidget* hpge = open(w, kHpge);
    QVERIFY(hpge);
    QVERIFY(hpge->fullAnalysis(true, false));
    TovrinSplitWidget* other = open(w, "nai_detector.spe");
    QVERIFY(other);
    // Its identification finds nothing in the test library; search and
    // fit are what the picture needs.
    other->fullAnalysis(true, false);
    w.findChild<QAction*>(QStringLiteral("tileAct"))->trigger();
    QTest::qWait(500);
    auto screen = [&](const QString& name) {
      QTest::qWait(300);
      QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') +
                                                                   name + ".png"));
    };
    screen(QStringLiteral("readable_two_tiled_documents"));
    // The toolbars on their own, and an information message as the prompts
    // show it.
    int bottom = 0;
    for (QToolBar* bar : w.findChildren<QToolBar*>())
      if (bar->isVisible()) bottom = std::max(bottom, bar->geometry().bottom());
    QVERIFY(w.grab(QRect(0, 0, w.width(), bottom + 2))
                .save(folder + QStringLiteral("/readable_toolbar.png")));
    {
      QMessageBox box(QMessageBox::Information, QStringLiteral("Velotra"),
                      QStringLiteral("Report exported."), QMessageBox::Ok, &w);
      box.show();
      QVERIFY(QTest::qWaitForWindowExposed(&box));
      QTest::qWait(200);
      QVERIFY(box.grab().save(folder + QStringLiteral("/readable_information_box.png")));
    }
    // The HPGe document alone behind the calibration dialog, the table
    // filled from its ROIs, the dialog moved aside to see the plot.
    QMdiArea* area = w.findChild<QMdiArea*>();
    area->setActiveSubWindow(area->subWindowList().first());
    area->activeSubWindow()->showMaximized();
    w.findChild<QAction*>(QStringLiteral("energyCalibrationAct"))->trigger();
    QWidget* calibration = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible() &&
          QLatin1String(t->metaObject()->className()) == QLatin1String("EnergyCalibrationDialog"))
        calibration = t;
    QVERIFY(calibration);
    for (QAction* a : calibration->findChildren<QAction*>())
      if (a->text() == QStringLiteral("Fill table from current available ROIs")) a->trigger();
    calibration->move(
        QGuiApplication::primaryScreen()->availableGeometry().right() - calibration->width(),
        calibration->y());
    screen(QStringLiteral("readable_calibration_dialog"));
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t != &w && t->isVisible() && t->isWindow()) t->close();
    seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      d->show();
      (void)QTest::qWaitForWindowExposed(d);
      screen(QStringLiteral("readable_batch_dialog"));
      d->hide();
    });
    w.findChild<QAction*>(QStringLiteral("batchAnalysisAct"))->trigger();

    // The full report of the fitted HPGe spectrum, its first pages as PNG.
    hpge->showReport(0);
    const QString pdf = folder + QStringLiteral("/readable_full_report.pdf");
    seam.scripted.pushDialog(QDialog::Accepted,
                             [&](QDialog* d) { static_cast<QFileDialog*>(d)->selectFile(pdf); });
    w.findChild<QMdiArea*>()->setActiveSubWindow(w.findChild<QMdiArea*>()->subWindowList().first());
    w.exportReport();
    QVERIFY(QFile::exists(pdf));
    QProcess::execute(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-l"),
         QStringLiteral("4"), pdf, folder + QStringLiteral("/readable_full_report_page")});
  }
};

QTEST_MAIN(ReadableWindowTest)
#include "test_readable_window.moc"
