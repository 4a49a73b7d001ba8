// Calibration files through Harlin and the searches for library lines on
// the fixture library.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "EnergyCalibrationDialog.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "FwhmCoefficients.h"
#include "Prompts.h"
#include "UserRights.h"
#include "gx.h"
#include "support_calibration.h"

using D = EnergyCalibrationDialog;

namespace {

// Drives the calibration dialog as a user would, then compares what it shows with what the
// document holds and what lies on disk. Bench owns a dialog bound to a document handle. The tests
// own the handles, so every Bench lives in an inner block that ends before freeDocument. Questions
// and file dialogs are answered from prompts.scripted, filled before the call that asks, while
// popup menus go to the menuRunner a test installs. Edits made through table cells change the
// dialog's points, and the Apply buttons carry the fits into the document.
struct Bench {
  explicit Bench(void* h, int windows = 1) {
    dialog = new D(h, nullptr);
    // The destructor deletes the dialog, so closing it must not delete it first; with the
    // attribute left on, a close would end in a double delete.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    mw = std::make_unique<caltest::MainWindowStandIn>(dialog);
    mw->windows << qMakePair(h, QString());
    dialog->setDocument(h, QString(), windows);
  }
  ~Bench() { delete dialog; }
  D* dialog;
  std::unique_ptr<caltest::MainWindowStandIn> mw;
};

// The name is the button's objectName; findChild searches all levels below the dialog and gives
// null when nothing matches.
void click(D* d, const char* name) { QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton); }

// The six numbers alternate value and uncertainty: element 2 is the value of coefficient 1, which
// the round trip relies on when it compares energyA[2] with the dialog.
std::vector<double> energySet(void* h) {
  std::vector<double> c(6);
  gxCALEnGetCoeff(h, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  return c;
}
// Flattened to the same shape as energySet. QCOMPARE on such vectors uses plain equality, without
// the tolerance it has for single doubles, so a calibration must survive the file to the last bit.
std::vector<double> fwhmSet(void* h) {
  stDataHolder s[3];
  readFwhmChannelSet(h, s);
  return {s[0].value, s[0].uncertainty, s[1].value, s[1].uncertainty, s[2].value, s[2].uncertainty};
}

// The entry of a popup whose text starts with prefix, or null.
QAction* entry(QMenu* menu, const QString& prefix) {
  // The first match in menu order wins, so where several lines of one nuclide are offered the
  // prefix picks the topmost.
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->text().startsWith(prefix)) return a;
  return nullptr;
}

}  // namespace

class FilesSearchTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The tests type numbers such as "0.05" and "1323.3", which need a point as the decimal sign.
    // The default locale reaches only QLocale objects made later, so it is set before any dialog
    // exists.
    QLocale::setDefault(QLocale::c());
    UserSession::instance().applyUsersSupport(false);
  }
  void calibrationFileRoundTrip();
  void refusedFilesChangeNothing();
  void cellQueries();
  void chooserFilterWithManyLines();
  void calculationWithIdentification();
};

// Saves the calibration of a, loads it into b and applies it there, then expects equal
// coefficients in both documents. The third part exports a as a whole document and loads that into
// c without applying it.
void FilesSearchTest::calibrationFileRoundTrip() {
  QTemporaryDir dir;
  void* a = caltest::calibratedDocument(0, 0.5, 0);
  void* b = caltest::calibratedDocument(3, 0.7, 0);
  // The name typed into the file dialog has the wrong suffix on purpose: the save must produce
  // cal1.gcal and leave no cal1.txt.
  const QString typed = dir.filePath(QStringLiteral("cal1.txt"));
  const QString path = dir.filePath(QStringLiteral("cal1.gcal"));
  std::vector<double> energyA, fwhmA;
  size_t pointsA = 0;
  {
    Bench bench(a);
    ScopedPrompts prompts;
    D* d = bench.dialog;
    const double ch[4] = {400, 1200, 2500, 3900};
    for (int i = 0; i < 4; ++i) {
      // The points miss a smooth curve by an alternating 0.1 and have uncertainties from 0.05 to
      // 0.11, so weighting affects the fit. For i = 1 the energy is 600 + 0.1 + 1.44 = 601.54 with
      // uncertainty 0.07.
      caltest::addPoint(d, ch[i], 0.5 * ch[i] + 0.1 * (i % 2) + 1e-6 * ch[i] * ch[i], 0.05 + 0.02 * i);
      // The width follows 2 + 0.2·√channel: 6 at channel 400 and 12 at channel 2500.
      caltest::type(d, i, D::ColFwhm, QString::number(2.0 + 0.02 * std::sqrt(ch[i]) * 10));
      caltest::type(d, i, D::ColFwhmUnc, QStringLiteral("0.05"));
      d->table()->item(i, D::ColUseFwhm)->setCheckState(Qt::Checked);
    }
    d->findChild<QCheckBox*>(QStringLiteral("checkBoxEnCalIncWeight"))->setChecked(true);
    d->findChild<QCheckBox*>(QStringLiteral("checkBoxFwhmCalIncWeight"))->setChecked(true);
    // Apply comes before energySet(a) and fwhmSet(a) because those read the document; taken
    // earlier they would hold the starting calibration.
    click(d, "pushbuttonApplyEnCal");
    click(d, "pushbuttonApplyFwhmCal");
    energyA = energySet(a);
    fwhmA = fwhmSet(a);
    pointsA = d->calibrationPoints().size();
    // The answer is queued first because saveCalibration() asks for the file before it returns.
    // The cast is unchecked, so the first dialog to appear must be the ExtFileDialog.
    prompts.scripted.pushDialog(QDialog::Accepted, [typed](QDialog* dialog) {
      auto* f = static_cast<ExtFileDialog*>(dialog);
      f->selectFile(typed);
      // The blanks around the ID are deliberate: reading the file back must give "ID-7" without
      // them.
      f->setLineEditText(QStringLiteral("  ID-7 "));
    });
    d->saveCalibration();
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(typed));
    QCOMPARE(readFileIds({path}, kSectionEnergyCalibration), QStringList{QStringLiteral("ID-7")});
    // No to the overwrite question writes nothing and keeps the ID.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    prompts.scripted.pushDialog(QDialog::Accepted, [path](QDialog* dialog) {
      auto* f = static_cast<ExtFileDialog*>(dialog);
      f->selectFile(path);
      f->setLineEditText(QStringLiteral("ID-8"));
    });
    // Queued after the file dialog's answer, in the order the save asks: first the file, then
    // whether to replace the existing one.
    prompts.scripted.pushButton(QMessageBox::No);
    d->saveCalibration();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QString id;
    gxCALEnCalGetID(a, &id);
    QCOMPARE(id, QStringLiteral("ID-7"));
  }
  {
    Bench bench(b);
    ScopedPrompts prompts;
    D* d = bench.dialog;
    const std::vector<double> bBefore = energySet(b);
    QVERIFY(d->loadCalibrationFile(path));
    // Nothing reaches the document before Apply.
    QCOMPARE(energySet(b), bBefore);
    bool done = false;
    QString note;
    gxCALEnIsDone(b, &done, &note);
    // Once applied, the note is the path of the loaded file, so here it must still be something
    // else.
    QVERIFY(note != path);
    QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("checkBoxEnCalIncWeight"))->isChecked());
    QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("checkBoxFwhmCalIncWeight"))->isChecked());
    QCOMPARE(d->calibrationPoints().size(), pointsA);
    click(d, "pushbuttonApplyEnCal");
    click(d, "pushbuttonApplyFwhmCal");
    QCOMPARE(energySet(b), energyA);
    QCOMPARE(fwhmSet(b), fwhmA);
    gxCALEnIsDone(b, &done, &note);
    QVERIFY(done);
    QCOMPARE(note, path);
    int n = 0;
    gxCALPointsGetNoOfPoints(b, &n);
    QCOMPARE(n, static_cast<int>(pointsA));
  }
  // A whole document gives only its calibration.
  const QString whole = dir.filePath(QStringLiteral("whole.gxml"));
  QCOMPARE(gxWriteGXML(a, whole, GXML_DOCUMENT), 0);
  void* c = caltest::calibratedDocument(5, 0.9, 0);
  std::vector<uint32_t> countsBefore;
  // The counts of c are taken before and after the load to show that the spectrum of a, which the
  // whole document also holds, does not come along.
  gxSPCGetSpectrum(c, &countsBefore);
  {
    Bench bench(c);
    QVERIFY(bench.dialog->loadCalibrationFile(whole));
    // There is no Apply here, so the dialog's own coefficient is checked and not the document's.
    QCOMPARE(bench.dialog->currentEnergyCoefficients()[1].value, energyA[2]);
  }
  std::vector<uint32_t> countsAfter;
  gxSPCGetSpectrum(c, &countsAfter);
  QCOMPARE(countsAfter, countsBefore);
  for (void* h : {a, b, c}) caltest::freeDocument(h);
}

// Tries XML cut off inside a tag, text that is no XML and a path with no file. For each the
// document, the dialog's coefficients and its list of points must stay as they were.
void FilesSearchTest::refusedFilesChangeNothing() {
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.gcal"));
  const QString text = dir.filePath(QStringLiteral("notes.gcal"));
  QFile f(bad);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("<TOVRIN><CALIBRATION><EN");
  // Closing flushes the buffered bytes, so the load below sees them on disk.
  f.close();
  QFile g(text);
  QVERIFY(g.open(QIODevice::WriteOnly));
  g.write("plain words\n");
  g.close();
  void* h = caltest::calibratedDocument(1, 0.4, 0);
  {
    Bench bench(h);
    ScopedPrompts prompts;
    // One point makes the list non-empty, so a refused load that cleared it would show up as size
    // 0. It lies on the document's line: 1 + 0.4 · 1000 = 401.
    caltest::addPoint(bench.dialog, 1000, 401);
    const std::vector<double> before = energySet(h);
    const double current = bench.dialog->currentEnergyCoefficients()[1].value;
    for (const QString& path : {bad, text, dir.filePath(QStringLiteral("missing.gcal"))}) {
      // Cleared each time round, so the count of 1 belongs to this file alone.
      prompts.scripted.clearAsked();
      QVERIFY(!bench.dialog->loadCalibrationFile(path));
      QCOMPARE(prompts.scripted.asked().size(), 1);
      QCOMPARE(prompts.scripted.asked().first().text, QStringLiteral("Calibration data cannot be loaded..."));
      QCOMPARE(energySet(h), before);
      QCOMPARE(bench.dialog->currentEnergyCoefficients()[1].value, current);
      QCOMPARE(bench.dialog->calibrationPoints().size(), size_t(1));
    }
    QVERIFY(readFileIds({bad, text}, kSectionEnergyCalibration).isEmpty());
  }
  caltest::freeDocument(h);
}

// Text typed into the nuclide cell is a query: "?", "lib", "tags", "#tag" or a nuclide. A
// successful pick assigns a library line to the row; a refused or closed query must put the old
// label back. The steps share one row, so each starts from the line the previous one left.
void FilesSearchTest::cellQueries() {
  caltest::Library& lib = caltest::library();
  void* h = caltest::calibratedDocument(0, 0.5, 0);
  {
    Bench bench(h);
    ScopedPrompts prompts;
    D* d = bench.dialog;
    QStringList offered;
    QString pick;  // prefix of the entry to choose; empty closes the popup
    // pick is captured by reference, so assigning to it before typing is enough to steer the
    // popup.
    d->menuRunner = [&](QMenu* menu, const QPoint&) -> QAction* {
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) offered << a->text();
      return pick.isEmpty() ? nullptr : entry(menu, pick);
    };
    caltest::addPoint(d, 1323.3, 661.65, 0.5, false);
    // "?" around the row's energy.
    pick = QStringLiteral("Cs-137");
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("?"));
    QCOMPARE(d->calibrationPoints()[0].libraryKey, lib.cs662);
    // The row takes over the library's energy, 661.657, in place of its own 661.65.
    QCOMPARE(d->calibrationPoints()[0].energy.value, 661.657);
    QVERIFY(d->calibrationPoints()[0].library.manual);
    // "lib" with no included line: message, label back.
    const QString label = d->table()->item(0, D::ColNuclide)->text();
    prompts.scripted.clearAsked();
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("LIB"));
    QCOMPARE(d->table()->item(0, D::ColNuclide)->text(), label);
    QVERIFY(prompts.scripted.asked().last().text.endsWith(QStringLiteral("No radiations have been included yet.")));
    // The tag by menu and by name, in any case, closest line first.
    offered.clear();
    pick = QStringLiteral("5: Calib");
    // One runner serves both popups: the first lists tags and yields the tag entry, the second
    // lists lines, has no such entry and falls through to Cs-137. Each popup adds one joined
    // string, so offered.size() counts popups: two for "tags", one for "#calib", which goes
    // straight to the lines.
    d->menuRunner = [&](QMenu* menu, const QPoint&) -> QAction* {
      QStringList visible;
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && !a->text().isEmpty()) visible << a->text();
      offered << visible.join(QLatin1Char('|'));
      if (QAction* tag = entry(menu, QStringLiteral("5: Calib"))) return tag;
      return entry(menu, QStringLiteral("Cs-137"));
    };
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("tags"));
    QCOMPARE(offered.size(), 2);
    QVERIFY(offered.at(1).startsWith(QStringLiteral("Cs-137")));
    offered.clear();
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("#calib"));
    QCOMPARE(offered.size(), 1);
    QVERIFY(offered.at(0).startsWith(QStringLiteral("Cs-137")));
    prompts.scripted.clearAsked();
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("#nothing"));
    QVERIFY(prompts.scripted.asked().last().text.endsWith(
        QStringLiteral("\"nothing\" tag doesn't exist in current nuclear library")));
    // A nuclide: normalised while the chooser is open, label back when closed.
    QString shown;
    d->menuRunner = [&](QMenu*, const QPoint&) -> QAction* {
      shown = d->table()->item(0, D::ColNuclide)->text();
      return nullptr;
    };
    const QString previous = d->table()->item(0, D::ColNuclide)->text();
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("co60"));
    QCOMPARE(shown, QStringLiteral("Cobalt-60"));
    QCOMPARE(d->table()->item(0, D::ColNuclide)->text(), previous);
    prompts.scripted.clearAsked();
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("%%"));
    QVERIFY(prompts.scripted.asked().last().text.startsWith(QStringLiteral("Nuclide not found or wrongly defined...")));
    // Included lines once the document has one.
    gxNUKAddNucLibRadiationRadKey(h, lib.co1173);
    d->menuRunner = [&](QMenu* menu, const QPoint&) -> QAction* { return entry(menu, QStringLiteral("Co-60")); };
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("lib"));
    QCOMPARE(d->calibrationPoints()[0].libraryKey, lib.co1173);
  }
  caltest::freeDocument(h);
}

void FilesSearchTest::chooserFilterWithManyLines() {
  void* h = caltest::calibratedDocument(0, 0.5, 0);
  {
    Bench bench(h);
    ScopedPrompts prompts;
    D* d = bench.dialog;
    caltest::addPoint(d, 1000, 500, 0.5, false);
    int visible = 0;
    // Neither -1 nor a count of 0 is an expected result, so the test fails if the chooser does not
    // open.
    double filter = -1;
    d->menuRunner = [&](QMenu* menu, const QPoint&) -> QAction* {
      filter = menu->findChild<QDoubleSpinBox*>(QStringLiteral("lineChooserFilter"))->value();
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && a->data().toPointF().x() >= 0) ++visible;
      return nullptr;
    };
    caltest::type(d, 0, D::ColNuclide, QStringLiteral("Eu152"));
    // 21 lines: the filter starts at 0.5 %, hiding the four weaker ones.
    QCOMPARE(filter, 0.5);
    QCOMPARE(visible, 17);
  }
  caltest::freeDocument(h);
}

void FilesSearchTest::calculationWithIdentification() {
  caltest::Library& lib = caltest::library();
  void* h = caltest::calibratedDocument(0, 0.5, 0);
  {
    Bench bench(h);
    ScopedPrompts prompts;
    D* d = bench.dialog;
    caltest::addPoint(d, 500, 250);
    caltest::addPoint(d, 3000, 1500);
    // Row 2 lies one past the two points, and typing a channel there creates the third.
    caltest::type(d, 2, D::ColChannel, QStringLiteral("1323.3"));
    caltest::type(d, 2, D::ColFwhm, QStringLiteral("3"));
    QCOMPARE(d->calibrationPoints().size(), size_t(3));
    // "Basic calculation" fills the energy of the unticked row.
    d->calculateEnergiesFromDocument();
    // From the document's line: 0.5 · 1323.3 = 661.65.
    QCOMPARE(d->calibrationPoints()[2].energy.value, 661.65);
    d->startNidSearchEntry();
    auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEditAutoEnCal"));
    // A child widget reports itself invisible while its window is hidden, so the second half
    // covers a dialog that is not on screen.
    QVERIFY(field->isVisible() || !d->isVisible());
    field->setText(QStringLiteral("Cs137"));
    d->runNidSearch();
    // The point was at index 2 before the search and is now at 1, between channels 500 and 3000,
    // so the list has been put in channel order.
    const stCalibrationPoint& p = d->calibrationPoints()[1];
    QCOMPARE(p.energy.value, 661.657);
    QVERIFY(p.libraryAssigned);
    QCOMPARE(p.libraryKey, lib.cs662);
  }
  caltest::freeDocument(h);
}

QTEST_MAIN(FilesSearchTest)
#include "test_files_search.moc"
