// The fit as a user runs it from the window: its status and log-book entry
// say how many peaks were fitted and why the others were not, the peak
// table shows "--" where a value does not exist, and a spectrum without a
// FWHM calibration (the demo, real HPGe spectra, under the default NaI
// detector) has every clear peak fitted from the widths the search found.
#include <algorithm>
#include <cmath>
#include <vector>

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "Oscilloscope.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "ProceduresDialog.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "frmPeakDataDockWidget.h"
#include "gx.h"
#include "support_process.h"

namespace {

QAction* action(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}

// The worker has ended and the window has taken its result back.
bool fitTakenBack(MainWindow& w) {
  return QTest::qWaitFor(
      [&] {
        return !w.isFitRunning() && !w.statusText().contains(QLatin1String("Peak fitting started"));
      },
      120000);
}

// Find peaks and Fit peaks from the Analysis menu, waiting for the worker.
bool searchAndFit(MainWindow& w) {
  action(w, "findPeaksAct")->trigger();
  action(w, "fitPeaksAct")->trigger();
  return fitTakenBack(w);
}

struct PeakState {
  double centroid = 0, significance = 0;
  bool fitted = false;
  bool degenerate = false;  // an area far smaller than its uncertainty: a failed fit
  bool standsOut = false;   // the document's word: it may be named
  bool inDip = false;       // see inADip
};

// Two lines closer than the search filter's reach (the default search on
// HPGe peaks of 3 channels: x-rays 2 FWHM apart) are found as one peak
// between them, and its region is cut at their tops; such a group is no
// clear peak, and its one-peak fit need not converge. Read from the
// counts alone: inside the peak's ROI they stand, on either side of the
// found channel, more than three standard deviations above the counts
// there (all smoothed over three channels).
bool inADip(const std::vector<uint32_t>& counts, double centroid, int first, int last) {
  const int n = int(counts.size());
  const auto s = [&](int k) {
    const auto at = [&](int i) { return double(counts[size_t(std::clamp(i, 0, n - 1))]); };
    return 0.25 * (at(k - 1) + 2.0 * at(k) + at(k + 1));
  };
  const int c = int(std::lround(centroid));
  if (n == 0 || c <= first || c >= last || first < 0 || last >= n) return false;
  const double here = s(c), above = here + 3.0 * std::sqrt(std::max(here, 1.0));
  bool left = false, right = false;
  for (int k = first; k < c; ++k) left = left || s(k) > above;
  for (int k = c + 1; k <= last; ++k) right = right || s(k) > above;
  return left && right;
}

std::vector<PeakState> peaksOf(void* doc) {
  int n = 0;
  std::vector<PeakState> out;
  std::vector<uint32_t> counts;
  if (gxPEAKGetNumber(doc, &n) != 0 || n <= 0 || gxSPCGetSpectrum(doc, &counts) != 0) return out;
  std::vector<stDataHolder> c(static_cast<size_t>(n));
  if (gxPEAKGetCentroidsN(doc, c.data(), n, &n) != 0) return out;
  for (int i = 0; i < n; ++i) {
    PeakState p;
    p.centroid = c[size_t(i)].value;
    gxPEAKGetSignificance(doc, p.centroid, &p.significance);
    stFitResults fit;
    // A failed fit leaves a record of the peak's position alone, no area,
    // or an area far smaller than its uncertainty.
    p.fitted = gxPEAKGetFitResults(doc, p.centroid, &fit) == 0 && fit.hasArea();
    p.degenerate = fit.isPresent() && fit.area.value > 0 && fit.area.uncertainty > 10 * fit.area.value;
    gxPEAKGetIsSignificant(doc, p.centroid, &p.standsOut);
    int first = 0, last = 0;
    p.inDip = gxPEAKGetLimits(doc, p.centroid, &first, &last) == 0 &&
              inADip(counts, p.centroid, first, last);
    out.push_back(p);
  }
  return out;
}

// The document as a spectrum without a FWHM calibration under the
// program's default detector ("Medium resolution NaI").
void withoutFwhmCalibration(void* doc) {
  gxCALFwhmSetDone(doc, false);
  gxDETSetDetectorType(doc, 1, true);
}

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  TovrinSplitWidget* openCopy(MainWindow& w, const QString& source, const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(source, path)) return nullptr;
    if (w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }

 private slots:
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
  }

  // Peaks left unfitted (their ROIs outside the working region): the status
  // and the log book give the counts and the reason, and the peak table
  // shows "--" in their fitted columns, numbers in the others'.
  void theFitSaysWhatItDid() {
    ScopedPrompts p;
    // The log book is written for a signed-in user.
    VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), true);
    stUserData user;
    user.id = 7;
    user.username = QStringLiteral("analyst");
    user.credentials = UserRights::allButSignedIn().toCredentials();
    userSession().signIn(user);
    MainWindow w(false);
    w.show();
    TovrinSplitWidget* view = openCopy(w, proc::demoSpectrum(), QStringLiteral("told.spe"));
    QVERIFY(view);
    action(w, "findPeaksAct")->trigger();
    // The working region ends at 1000 keV: the ROIs above stay unfitted.
    double c0 = 0, c1 = 0, c2 = 0;
    QCOMPARE(gxCALEnGetCoeff(view->gxHandle, &c0, nullptr, &c1, nullptr, &c2, nullptr), 0);
    int first = 0, last = 0;
    QCOMPARE(gxPMGetRegion(view->gxHandle, &first, &last), 0);
    QCOMPARE(gxPMSetRegion(view->gxHandle, first, int((1000.0 - c0) / c1)), 0);
    action(w, "fitPeaksAct")->trigger();
    QVERIFY(fitTakenBack(w));

    const std::vector<PeakState> peaks = peaksOf(view->gxHandle);
    int fitted = 0;
    for (const PeakState& s : peaks) fitted += s.fitted;
    QVERIFY(fitted > 0 && fitted < int(peaks.size()));
    const QString counts = QStringLiteral("%1 of %2 peaks fitted").arg(fitted).arg(peaks.size());
    QVERIFY2(w.statusText().contains(counts), qPrintable(w.statusText()));
    // Those above the region's end are counted as outside it; any other
    // unfitted peak (the demo's x-ray multiplets) is one whose fit failed,
    // to converge or past the result check.
    int outside = 0;
    for (const PeakState& s : peaks) outside += !s.fitted && s.centroid > (1000.0 - c0) / c1;
    QVERIFY(outside > 0);
    QVERIFY2(w.statusText().contains(
                 QStringLiteral("%1 in a ROI outside the working region").arg(outside)),
             qPrintable(w.statusText()));
    const auto countOf = [&](const char* reason) {
      const QRegularExpressionMatch m =
          QRegularExpression(QStringLiteral("(\\d+) ") + QLatin1String(reason))
              .match(w.statusText());
      return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    QCOMPARE(countOf("whose ROI fit did not converge") +
                 countOf("whose fitted height, position or width was not usable"),
             int(peaks.size()) - fitted - outside);
    QVector<LogBookEntry> log;
    QVERIFY(readLogBook(logBookPath(), &log));
    QVERIFY(!log.isEmpty() && log.last().comments.contains(counts));

    action(w, "peakDataAct")->trigger();
    auto* dock = w.findChild<frmPeakDataDockWidget*>();
    QVERIFY(dock && dock->isVisible());
    QAbstractItemModel* m = dock->table()->model();
    QCOMPARE(m->rowCount(), int(peaks.size()));
    QList<int> fittedColumns;
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString().startsWith(QLatin1String("Fitted")))
        fittedColumns << c;
    QVERIFY(fittedColumns.size() >= 3);
    for (int r = 0; r < m->rowCount(); ++r) {
      const double x = m->index(r, 0).data(Qt::UserRole).toDouble();
      bool isFitted = false;
      for (const PeakState& s : peaks)
        if (s.centroid == x) isFitted = s.fitted;
      for (int c : fittedColumns) {
        const QString cell = m->index(r, c).data().toString().trimmed();
        QVERIFY2(isFitted ? cell != QLatin1String("--") && cell.toDouble() > 0
                          : cell == QLatin1String("--"),
                 qPrintable(QStringLiteral("row %1 column %2: %3").arg(r).arg(c).arg(cell)));
      }
    }
  }

  // Without a FWHM calibration, under the default NaI detector, every peak
  // the search found at more than 10 standard deviations is fitted, unless
  // the search merged two lines into it (inADip).
  void everyClearPeakIsFitted_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("demo") << proc::demoSpectrum();
    for (const char* name :
         {"1110C NAA cave pottery.Spe", "2025-11-11_17-43-19-121196.cnf", "Mn56_DetX_Shielded.n42"})
      QTest::newRow(name) << velotra_test::spectraFile(QLatin1String(name));
  }
  void everyClearPeakIsFitted() {
    QFETCH(QString, file);
    if (QTest::currentDataTag() != QLatin1String("demo")) VELOTRA_QREQUIRE_SPECTRA();
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view =
        openCopy(w, file, QStringLiteral("clear.") + QFileInfo(file).suffix());
    QVERIFY(view);
    withoutFwhmCalibration(view->gxHandle);
    QVERIFY(searchAndFit(w));
    int clear = 0;
    QStringList unfitted, merged;
    for (const PeakState& s : peaksOf(view->gxHandle)) {
      if (s.significance <= 10) continue;
      if (s.inDip) {
        merged << QString::number(s.centroid);
        // Left unfitted, it is said so.
        if (!s.fitted)
          QVERIFY2(w.statusText().contains(QLatin1String("whose ROI fit did not converge")) ||
                       w.statusText().contains(QLatin1String(
                           "whose fitted height, position or width was not usable")),
                   qPrintable(w.statusText()));
        continue;
      }
      // A degenerate fit is a failed one: never a peak that stands out.
      if (s.degenerate) {
        QVERIFY(!s.standsOut);
        continue;
      }
      ++clear;
      if (!s.fitted) unfitted << QString::number(s.centroid);
    }
    QVERIFY(clear >= 3);
    QVERIFY2(unfitted.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 clear peaks unfitted, at channels %3 "
                                       "(merged by the search, not counted: %4); %5")
                            .arg(unfitted.size())
                            .arg(clear)
                            .arg(unfitted.join(QStringLiteral(", ")),
                                 merged.join(QStringLiteral(", ")), w.statusText())));
    bool calibrated = true;
    QCOMPARE(gxCALFwhmIsDone(view->gxHandle, &calibrated, nullptr), 0);
    QVERIFY(!calibrated);
  }

  // Pictures for scripts/screens (Xvfb at 1600x900): the demo document
  // fitted in the window, the procedure editor with the bundled demo
  // procedure loaded, and the save question of a closing view.
  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS"))
      QSKIP("set VELOTRA_SCREENS to save pictures");
    const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
    QVERIFY(QDir().mkpath(folder));
    ScopedPrompts p;
    MainWindow w(false);
    w.setGeometry(0, 0, 1600, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TovrinSplitWidget* view =
        openCopy(w, proc::projectRoot() + QStringLiteral("/velotra/resources/demo/demo.gxml"),
                 QStringLiteral("demo.gxml"));
    QVERIFY(view);
    QVERIFY(searchAndFit(w));
    action(w, "peakDataAct")->trigger();
    QTest::qWait(300);
    QVERIFY(w.grab().save(folder + QStringLiteral("/window_demo_fitted.png")));

    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      auto* editor = qobject_cast<ProceduresDialog*>(d);
      QVERIFY(editor);
      p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* f) {
        static_cast<QFileDialog*>(f)->selectFile(proc::demoProcedure());
      });
      QTest::mouseClick(editor->loadButton(), Qt::LeftButton);
      editor->resize(1000, 760);
      editor->show();
      QTest::qWait(300);
      QVERIFY(editor->grab().save(folder + QStringLiteral("/procedure_editor_demo.png")));
    });
    action(w, "editProcedureAct")->trigger();

    // The real question box, shown and pictured, answered Cancel.
    view->setDocSaved(false);
    struct Pictured : ScriptedPrompts {
      QString path;
      QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon,
                                          const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton) override {
        QMessageBox box(icon, title, text, buttons, parent);
        box.setDefaultButton(defaultButton);
        box.show();
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0).save(path);
        box.hide();
        return QMessageBox::Cancel;
      }
    } question;
    question.path = folder + QStringLiteral("/save_question_cancel.png");
    Prompts::install(&question);
    action(w, "closeAct")->trigger();
    Prompts::install(&p.scripted);
    QVERIFY(QFileInfo::exists(question.path));
    QVERIFY(w.currentView() == view);
  }
};

QTEST_MAIN(WindowFitTest)
#include "test_window_fit.moc"
