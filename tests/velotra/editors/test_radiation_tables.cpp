// The two radiation tables of the nuclide library dialog: lines going into
// and out of the document table, the summary, removal, key lines and the
// context menu, the highlight signals, the value texts, and what the
// document holds after the dialog has gone.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>
#include <limits>
#include <map>

#include "JNUC.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_editors.h"

using edtest::child;
using D = dialogNukeLib;

namespace {

QTableWidget* libraryTable(D& d) { return child<QTableWidget>(&d, "tableWidgetLibRadiations"); }
QTableWidget* lines(D& d) { return child<QTableWidget>(&d, "tableWidgetRadToTovrin"); }

// Rows are looked up by key because removing or refilling changes their numbers. A missing key
// gives -1, for which QTableWidget::item() returns null, so callers use it for keys they know to
// be listed.
int rowOf(QTableWidget* t, int key) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 0)->data(Qt::UserRole).toInt() == key) return r;
  return -1;
}

// The document's lines by key: label, analytical flag, the two factors.
struct Line {
  QString label;
  bool analytical = false;
  // 1 is the neutral value of both correction factors, so a line without corrections compares
  // equal to a default one.
  double selfAbs = 1, tcs = 1;
  // Needed so that two maps of lines can be compared as a whole. The factors are compared exactly,
  // because they are stored and read back, not computed.
  bool operator==(const Line& o) const {
    return label == o.label && analytical == o.analytical && selfAbs == o.selfAbs && tcs == o.tcs;
  }
};
// Reads the document through the gx calls, independently of any dialog. A line that cannot be read
// is left out, and equal keys fall together, so either case shows up as a map that is too small.
std::map<int, Line> documentLines(void* doc) {
  std::map<int, Line> out;
  int n = 0;
  gxNUKGetNucLines(doc, &n);
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    if (gxNUKGetNucLibRadiation(doc, i, &r) != 0) continue;
    Line l;
    r.bGetLabel(&l.label);
    r.bGetIsAnalytical(&l.analytical);
    r.bGetCorrFactors(&l.selfAbs, &l.tcs);
    out[r.key] = l;
  }
  return out;
}

// The table's rows by key, as the write-back must store them.
std::map<int, Line> tableLines(QTableWidget* t) {
  // Column 0 carries two things: its user data is the key and its check state is the analytical
  // flag. The factors come from the user data, as the cell text is shortened to a fixed number of
  // decimals.
  std::map<int, Line> out;
  for (int r = 0; r < t->rowCount(); ++r) {
    Line l;
    l.label = t->item(r, D::DocLabel)->text();
    l.analytical = t->item(r, 0)->checkState() == Qt::Checked;
    l.selfAbs = t->item(r, D::DocSelfAbs)->data(Qt::UserRole).toDouble();
    l.tcs = t->item(r, D::DocTcs)->data(Qt::UserRole).toDouble();
    out[t->item(r, 0)->data(Qt::UserRole).toInt()] = l;
  }
  return out;
}

// Selects the element and then raises the click on the first decay of the nuclide, which fills the
// library table. The name must match in full, so a text that merely begins with it is not taken.
// The nuclide must have a decay child.
void showDecay(D& d, int z, const QString& nuclide) {
  d.selectElement(z);
  QTreeWidget* tree = child<QTreeWidget>(&d, "treeWidgetIsotopes");
  QTreeWidgetItem* top = tree->topLevelItem(0);
  for (int i = 0; i < top->childCount(); ++i)
    if (top->child(i)->text(0) == nuclide) {
      emit tree->itemClicked(top->child(i)->child(0), 0);
      return;
    }
  QFAIL("no such nuclide");
}

// Runs the next context menu by picking the action of that text.
editors::MenuRunner pick(const QString& text, QStringList* offered = nullptr) {
  // The menu is never opened on screen: the dialog hands it to this function, which returns the
  // action to carry out. The text is captured by value because the lambda outlives the call to
  // pick(); the list behind offered must live until the menu has run.
  return [text, offered](QMenu* menu, const QPoint&) -> QAction* {
    QAction* chosen = nullptr;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
      for (QAction* a : m->actions()) {
        // Texts are appended and never cleared here, so a list used for a second menu has to be
        // emptied by its owner.
        if (offered && !a->isSeparator()) *offered << a->text();
        // An entry that opens a submenu is searched, not chosen, which is how the tags in a
        // submenu are reached. If no entry has the wanted text, the result stays nullptr.
        if (a->menu())
          walk(a->menu());
        else if (a->text() == text)
          chosen = a;
      }
    };
    walk(menu);
    return chosen;
  };
}

}  // namespace

class RadiationTablesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(library.ok());
    QLocale::setDefault(QLocale::c());
  }
  void emptyDocument();
  void documentLinesAndSummary();
  void checkColumnMovesLines();
  void selectAll();
  void removeRowsTwoAndFive();
  void rowLimitWarning();
  void highlightSignals();
  void valueTexts_data();
  void valueTexts();
  void writeBackHoldsTheTable();
  void writeBackFollowsTheLibrary();
  void failedRefreshWritesNothing();
  void unknownLinesAreKept();
  void menuMarksAndKeyLines();

 private:
  // The library lives as long as the test object, and key-line marks set through a dialog are kept
  // in it. A test that changes a mark must put it back, because later tests count the key lines.
  edtest::Library library;
};

// An empty document is a successful load: the function returns true, the table has its columns and
// no rows, and each summary label shows zero.
void RadiationTablesTest::emptyDocument() {
  edtest::Document doc(library);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  QCOMPARE(lines(d)->rowCount(), 0);
  QCOMPARE(lines(d)->columnCount(), 12);
  QCOMPARE(libraryTable(d)->columnCount(), 9);
  for (const char* label : {"labelRadSummaryTotal", "labelRadSummaryAnalytical",
                            "labelRadSummaryKeylines", "labelRadSummaryNuclides"})
    QVERIFY2(child<QLabel>(&d, label)->text().endsWith(QStringLiteral(": 0")), label);
}

void RadiationTablesTest::documentLinesAndSummary() {
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCo60_1332, edtest::kCs137_662, 50})
    QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, key), 0);
  // The document's own flag and label are what the table shows.
  cLibRadiation cs;
  // A stored line is changed by taking a copy, editing it, deleting the stored one and adding the
  // copy. Deleting comes first because the copy has the same key.
  QCOMPARE(gxNUKGetNucLibRadiationRadKey(doc, edtest::kCs137_662, &cs), 0);
  cs.bSetIsAnalytical(false);
  cs.bSetLabel(QStringLiteral("my caesium"));
  cs.bSetCorrFactors(0.9, 1.1);
  QCOMPARE(gxNUKDeleteNucLibRadiationRadKey(doc, edtest::kCs137_662), 0);
  QCOMPARE(gxNUKAddNucLibRadiation(doc, &cs), 0);
  // The same replacement for the 1173 keV line, with the flag switched on, so that the two lines
  // show the flag in both states.
  cLibRadiation co;
  QCOMPARE(gxNUKGetNucLibRadiationRadKey(doc, edtest::kCo60_1173, &co), 0);
  co.bSetIsAnalytical(true);
  QCOMPARE(gxNUKDeleteNucLibRadiationRadKey(doc, edtest::kCo60_1173), 0);
  QCOMPARE(gxNUKAddNucLibRadiation(doc, &co), 0);
  D d(doc, library.lib());
  int refreshed = 0;
  // Connected after the dialog is built and before the table is loaded, so the count covers just
  // this load: one signal for the whole table, not one for each line.
  connect(&d, &D::updateNUKlines, [&] { ++refreshed; });
  QVERIFY(d.updateDocumentLinesTable());
  QCOMPARE(refreshed, 1);
  QTableWidget* t = lines(d);
  QCOMPARE(t->rowCount(), 4);
  const int row = rowOf(t, edtest::kCs137_662);
  QCOMPARE(t->item(row, D::DocLabel)->text(), QStringLiteral("my caesium"));
  QCOMPARE(t->item(row, 0)->checkState(), Qt::Unchecked);
  QCOMPARE(t->item(row, D::DocSelfAbs)->text(), QStringLiteral("0.900"));
  // The text beside it is rounded to three decimals, while the user data must hold the exact
  // factor, since that is what is written back.
  QCOMPARE(t->item(row, D::DocTcs)->data(Qt::UserRole).toDouble(), 1.1);
  QVERIFY(t->item(row, D::DocNuclide)->font().bold());
  QVERIFY(!t->item(rowOf(t, 50), D::DocNuclide)->font().bold());
  QCOMPARE(d.documentKeys().size(), 4);
  // Three key lines, two nuclides; only Co-60's 1173 keV line is analytical.
  QCOMPARE(t->item(rowOf(t, edtest::kCo60_1173), 0)->checkState(), Qt::Checked);
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryTotal")->text(),
           QStringLiteral("Total radiations: 4"));
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryAnalytical")->text(), QStringLiteral("Analytical: 1"));
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryKeylines")->text(), QStringLiteral("Key lines: 3"));
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryNuclides")->text(), QStringLiteral("Nuclides: 2"));
}

// Follows lines through the check column: checking a library row adds the line to the table and
// the document, unchecking takes it out of both. The document table is loaded first, as the
// library rows take their check marks from it.
void RadiationTablesTest::checkColumnMovesLines() {
  ScopedPrompts p;
  edtest::Document doc(library);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  // The window is shown wide enough for the clicks on the check boxes to land on visible cells.
  d.resize(1400, 800);
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  int refreshed = 0;
  connect(&d, &D::updateNUKlines, [&] { ++refreshed; });
  showDecay(d, 55, QStringLiteral("Cs-137"));
  QTableWidget* lib = libraryTable(d);
  QCOMPARE(lib->rowCount(), 6);
  for (int r = 0; r < lib->rowCount(); ++r) QCOMPARE(lib->item(r, 0)->checkState(), Qt::Unchecked);

  // A gamma line goes in analytical, an X-ray line not.
  edtest::clickCheck(lib, rowOf(lib, edtest::kCs137_662));
  edtest::clickCheck(lib, rowOf(lib, 50));
  QCOMPARE(lines(d)->rowCount(), 2);
  QCOMPARE(lines(d)->item(rowOf(lines(d), edtest::kCs137_662), 0)->checkState(), Qt::Checked);
  QCOMPARE(lines(d)->item(rowOf(lines(d), 50), 0)->checkState(), Qt::Unchecked);
  // The counter was connected after the first load, so it holds one signal for each of the two
  // clicks.
  QCOMPARE(refreshed, 2);
  // Written into the document at once.
  std::map<int, Line> held = documentLines(doc);
  QCOMPARE(held.size(), size_t(2));
  QVERIFY(held[edtest::kCs137_662].analytical && !held[50].analytical);

  // A line already there is not added twice: the refill shows it checked.
  showDecay(d, 55, QStringLiteral("Cs-137"));
  QCOMPARE(lib->item(rowOf(lib, edtest::kCs137_662), 0)->checkState(), Qt::Checked);
  // Calls the click handler on a row that is already checked; the key is known to the document, so
  // the number of lines must stay at two.
  d.libraryCellClicked(rowOf(lib, edtest::kCs137_662), 0);
  QCOMPARE(lines(d)->rowCount(), 2);
  // Unchecked: the line goes from the table and the document.
  edtest::clickCheck(lib, rowOf(lib, 50));
  QCOMPARE(lines(d)->rowCount(), 1);
  QCOMPARE(documentLines(doc).count(50), size_t(0));
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryTotal")->text(),
           QStringLiteral("Total radiations: 1"));
  // Annihilation radiation starts not analytical either.
  showDecay(d, 11, QStringLiteral("Na-22"));
  edtest::clickCheck(lib, rowOf(lib, edtest::kNa22_511));
  QCOMPARE(lines(d)->item(rowOf(lines(d), edtest::kNa22_511), 0)->checkState(), Qt::Unchecked);
  QVERIFY(p.scripted.asked().isEmpty());
}

// Tests the select-all box in both directions: the box sets and clears the visible rows, and the
// rows checked one by one set the box.
void RadiationTablesTest::selectAll() {
  edtest::Document doc(library);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  showDecay(d, 55, QStringLiteral("Cs-137"));
  QTableWidget* lib = libraryTable(d);
  auto* all = child<QCheckBox>(&d, "checkBoxSelectAll");
  // Hidden rows stay out.
  child<QDoubleSpinBox>(&d, "doubleSpinBoxFilterIntensity")->setValue(1);
  int shown = 0;
  for (int r = 0; r < lib->rowCount(); ++r) shown += !lib->isRowHidden(r);
  // The limit of 1 has to hide some of the six rows and leave others; otherwise the test could not
  // tell visible rows from all rows.
  QVERIFY(shown > 0 && shown < 6);
  all->setChecked(true);
  // The document was empty at the start, so the number of lines equals the number of rows that
  // were visible.
  QCOMPARE(lines(d)->rowCount(), shown);
  QCOMPARE(int(documentLines(doc).size()), shown);
  all->setChecked(false);
  QCOMPARE(lines(d)->rowCount(), 0);
  QVERIFY(documentLines(doc).empty());
  // Every visible row checked by hand sets the box.
  child<QDoubleSpinBox>(&d, "doubleSpinBoxFilterIntensity")->setValue(0);
  for (int r = 0; r < lib->rowCount(); ++r) lib->item(r, 0)->setCheckState(Qt::Checked);
  QVERIFY(all->isChecked());
  // One unchecked row is enough to clear the box, since it stands for every visible row being
  // checked.
  lib->item(0, 0)->setCheckState(Qt::Unchecked);
  QVERIFY(!all->isChecked());
}

// Removes two rows at once that are not neighbours. After row 2 is gone, the former row 5 is row
// 4, so a removal that uses the old number would take the wrong line. The keys show which lines
// really went.
void RadiationTablesTest::removeRowsTwoAndFive() {
  ScopedPrompts p;
  edtest::Document doc(library);
  const QList<int> keys{
      edtest::kCo57_122, edtest::kCo60_1173, edtest::kCo60_1332, edtest::kCs137_662, 50, 49,
      edtest::kAm241_59};
  for (int key : keys) QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, key), 0);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  showDecay(d, 55, QStringLiteral("Cs-137"));
  QTableWidget* t = lines(d);
  QCOMPARE(t->rowCount(), 7);
  // Without a selection: a hint, nothing removed.
  t->clearSelection();
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonDelete"), Qt::LeftButton);
  QCOMPARE(d.lastHint(), QStringLiteral("Please select a cell in the table"));
  QCOMPARE(t->rowCount(), 7);

  // The keys are read before the removal, because afterwards these row numbers belong to other
  // lines.
  const int two = t->item(2, 0)->data(Qt::UserRole).toInt(),
            five = t->item(5, 0)->data(Qt::UserRole).toInt();
  QSet<int> kept(keys.begin(), keys.end());
  kept.remove(two);
  kept.remove(five);
  // In this mode the second selectRow() adds to the selection instead of replacing the first one.
  t->setSelectionMode(QAbstractItemView::MultiSelection);
  t->selectRow(2);
  t->selectRow(5);
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonDelete"), Qt::LeftButton);
  QCOMPARE(t->rowCount(), 5);
  // The table and the document are read separately, so a line dropped from just one of them is
  // noticed.
  QSet<int> inTable, inDocument;
  for (int r = 0; r < 5; ++r) inTable.insert(t->item(r, 0)->data(Qt::UserRole).toInt());
  for (const auto& l : documentLines(doc)) inDocument.insert(l.first);
  QCOMPARE(inTable, kept);
  QCOMPARE(inDocument, kept);
  QCOMPARE(QSet<int>(d.documentKeys().begin(), d.documentKeys().end()), kept);
  // Library rows of removed lines are unchecked.
  QTableWidget* lib = libraryTable(d);
  for (int r = 0; r < lib->rowCount(); ++r) {
    const int key = lib->item(r, 0)->data(Qt::UserRole).toInt();
    // Covers both kinds of unchecked row: lines that were removed and lines of Cs-137 that were
    // never in the document.
    QCOMPARE(lib->item(r, 0)->checkState() == Qt::Checked, kept.contains(key));
  }
}

// Fills a document to exactly the limit and then goes one line over it. 512 lines bring no
// warning; the 513th is reported but still accepted.
void RadiationTablesTest::rowLimitWarning() {
  ScopedPrompts p;
  edtest::Document doc(library);
  // 512 lines of the library, then one more from the library table.
  int added = 0;
  for (int key = 1; key < 2000 && added < 512; ++key) {
    // This line is held back, because it is the one added through the library table later.
    if (key == edtest::kCs137_662) continue;
    int n = 0;
    // Asks only whether the key exists: the null pointers request no values, and a result other
    // than 0 means there is no such radiation, so the key is passed over.
    if (JNUCGetRadiation(static_cast<CNUC*>(library.handle()), key, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != 0)
      continue;
    gxNUKAddNucLibRadiationRadKey(doc, key);
    // The count is read back from the document instead of being raised here, so a line the
    // document did not take is not counted.
    gxNUKGetNucLines(doc, &n);
    added = n;
  }
  QCOMPARE(added, 512);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  QVERIFY(p.scripted.asked().isEmpty());  // 512 are within the limit
  showDecay(d, 55, QStringLiteral("Cs-137"));
  d.show();
  edtest::clickCheck(libraryTable(d), rowOf(libraryTable(d), edtest::kCs137_662));
  QCOMPARE(p.scripted.asked().size(), 1);
  QCOMPARE(p.scripted.asked()[0].text,
           QStringLiteral("Nuclide library...\n\nFound radiations reached the maximum number 513.\n"
                          "We recommend that you constraint your search."));
  // The warning is advice and not a refusal: the table and the document both hold the extra line.
  QCOMPARE(lines(d)->rowCount(), 513);
  int n = 0;
  gxNUKGetNucLines(doc, &n);
  QCOMPARE(n, 513);
  // A refill of that many warns once with the total.
  p.scripted.clearAsked();
  QVERIFY(d.updateDocumentLinesTable());
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(p.scripted.asked()[0].text.contains(QStringLiteral("maximum number 513.")));
}

// Records both signals in one list, because their order relative to each other is what matters:
// the plot must lose the old line before it gets the next. Lines of the library table are taken
// away with removeNUKLine, lines of the document are switched off with highLightNUKLine and false.
void RadiationTablesTest::highlightSignals() {
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCo60_1332}) gxNUKAddNucLibRadiationRadKey(doc, key);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  QStringList heard;
  connect(&d, &D::highLightNUKLine, [&](double e, const QString& label, bool on) {
    heard << QStringLiteral("highlight %1 %2 %3").arg(e, 0, 'f', 3).arg(label).arg(on);
  });
  connect(&d, &D::removeNUKLine, [&](double e, QString& label) {
    heard << QStringLiteral("remove %1 %2").arg(e, 0, 'f', 3).arg(label);
  });
  d.resize(1400, 800);
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  showDecay(d, 55, QStringLiteral("Cs-137"));
  QTableWidget* lib = libraryTable(d);
  QTableWidget* t = lines(d);
  const int cs = rowOf(lib, edtest::kCs137_662), kalpha = rowOf(lib, 50);
  // The clicks go to column 1, not to the check box in column 0, so lines are highlighted without
  // being added to the document.
  QTest::mouseClick(lib->viewport(), Qt::LeftButton, Qt::NoModifier,
                    lib->visualItemRect(lib->item(kalpha, 1)).center());
  QTest::mouseClick(lib->viewport(), Qt::LeftButton, Qt::NoModifier,
                    lib->visualItemRect(lib->item(cs, 1)).center());
  const int first = rowOf(t, edtest::kCo60_1173), second = rowOf(t, edtest::kCo60_1332);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier,
                    t->visualItemRect(t->item(first, 4)).center());
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier,
                    t->visualItemRect(t->item(second, 4)).center());
  // The labels of the document lines are read from the table, so the expected texts do not depend
  // on how the library words them.
  const QString label1173 = t->item(first, D::DocLabel)->text(),
                label1332 = t->item(second, D::DocLabel)->text();
  // The two escaped bytes are the UTF-8 form of the Greek letter alpha. A hex escape takes in
  // every hex digit that follows, so the blank before the 1 also ends it.
  const QString xray = QString::fromUtf8("(X-ray (K\xce\xb1 1))");
  // The click in the document table first removes the caesium line left from the library table.
  // The gamma line has no X-ray text, so its label ends with a blank, which accounts for the two
  // blanks before its 1.
  QCOMPARE(heard, (QStringList{
                      QStringLiteral("highlight 32.194 Cs-137[32.194] %1 1").arg(xray),
                      QStringLiteral("remove 32.194 Cs-137[32.194] %1").arg(xray),
                      QStringLiteral("highlight 661.657 Cs-137[661.657]  1"),
                      QStringLiteral("remove 661.657 Cs-137[661.657] "),
                      QStringLiteral("highlight 1173.228 %1 1").arg(label1173),
                      QStringLiteral("highlight 1173.228 %1 0").arg(label1173),
                      QStringLiteral("highlight 1332.492 %1 1").arg(label1332),
                  }));
  QSignalSpy gone(&d, &D::removeNUKLines);
  QVERIFY(gone.isValid());
}

// The uncertainty u decides the decimals of both texts. For u = 0.003, log10 is about -2.52, its
// floor is -3, and 3 + 1 gives four decimals: 661.6570 and 0.0030.
void RadiationTablesTest::valueTexts_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("uncertainty");
  QTest::addColumn<QString>("valueText");
  QTest::addColumn<QString>("uncertaintyText");
  // p = |floor(log10 u)| + 1 decimals; 'e' with 2 when both exponents are large.
  QTest::newRow("661.657 +- 0.003") << 661.657 << 0.003 << "661.6570"
                                    << "0.0030";
  // The exponents are 4 and 3, both large, so both texts change to the exponent form with two
  // decimals.
  QTest::newRow("12345 +- 2345") << 12345.0 << 2345.0 << "1.23e+04"
                                 << "2.35e+03";
  // The exponent of 0.5 is -1, which gives 1 + 1 = 2 decimals. A large value alone does not bring
  // the exponent form.
  QTest::newRow("12345 +- 0.5") << 12345.0 << 0.5 << "12345.00"
                                << "0.50";
  // There is no logarithm of 0, so the texts fall back to one decimal. The negative and the NaN
  // uncertainty below take the same path.
  QTest::newRow("u 0") << 5.0 << 0.0 << "5.0"
                       << "0.0";
  QTest::newRow("u below 0") << 5.0 << -0.4 << "5.0"
                             << "-0.4";
  QTest::newRow("u NaN") << 5.0 << std::numeric_limits<double>::quiet_NaN() << "5.0"
                         << "nan";
  // A value of 0 has no large exponent, so the plain form stays, with 3 + 1 = 4 decimals taken
  // from the uncertainty.
  QTest::newRow("v 0") << 0.0 << 2345.0 << "0.0000"
                       << "2345.0000";
}

void RadiationTablesTest::valueTexts() {
  QFETCH(double, value);
  QFETCH(double, uncertainty);
  QFETCH(QString, valueText);
  QFETCH(QString, uncertaintyText);
  const QPair<QString, QString> texts = D::valueUncertaintyTexts(value, uncertainty);
  QCOMPARE(texts.first, valueText);
  QCOMPARE(texts.second, uncertaintyText);
}

void RadiationTablesTest::writeBackHoldsTheTable() {
  ScopedPrompts p;
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCo60_1332, edtest::kCs137_662, 50})
    QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, key), 0);
  // Declared outside the block, as it is compared after the dialog has been destroyed.
  std::map<int, Line> expected;
  {
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    QTableWidget* t = lines(d);
    t->item(rowOf(t, edtest::kCs137_662), D::DocLabel)->setText(QStringLiteral("Cs main line"));
    t->item(rowOf(t, edtest::kCo60_1173), 0)->setCheckState(Qt::Unchecked);
    t->item(rowOf(t, 50), 0)->setCheckState(Qt::Checked);
    // The blank at the end must not spoil the number: the user data becomes 0.85, as checked
    // below.
    t->item(rowOf(t, 50), D::DocSelfAbs)->setText(QStringLiteral("0.85 "));
    t->item(rowOf(t, 50), D::DocTcs)->setText(QStringLiteral("1.2"));
    t->item(rowOf(t, edtest::kCo60_1332), D::DocTcs)
        ->setText(QStringLiteral("abc"));  // not a number: kept 1
    // Taken after the last edit, so it holds what the table makes of each input, including the
    // text that was rejected.
    expected = tableLines(t);
    QCOMPARE(expected[50].selfAbs, 0.85);
    QCOMPARE(expected[edtest::kCo60_1332].tcs, 1.0);
    // Edits live in the table until the dialog goes.
    QVERIFY(documentLines(doc)[edtest::kCs137_662].label != QStringLiteral("Cs main line"));
    d.show();
    QVERIFY(d.close());  // the close button
  }
  // The write-back has happened by now, since the block has ended. The comparison covers label,
  // flag and both factors of each line, and also shows that no line was lost or added.
  QCOMPARE(documentLines(doc), expected);
  QVERIFY(p.scripted.asked().isEmpty());
}

// Only lines that differ are replaced, yet a line whose library data changed
// while the dialog was open (its key-line mark) is stored anew.
void RadiationTablesTest::writeBackFollowsTheLibrary() {
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCs137_662}) gxNUKAddNucLibRadiationRadKey(doc, key);
  // Reads the mark from the copy stored in the document, not from the library, so it changes only
  // once the line has been stored again.
  auto keyLine = [&](int key) {
    cLibRadiation r;
    gxNUKGetNucLibRadiationRadKey(doc, key, &r);
    return r.isKeyLine;
  };
  QVERIFY(keyLine(edtest::kCs137_662));
  {
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    QTableWidget* t = lines(d);
    // The menu works on the current row, so the cell has to be set before the menu runs.
    t->setCurrentCell(rowOf(t, edtest::kCs137_662), 1);
    d.setMenuRunner(pick(QStringLiteral("Unset as key line")));
    d.showRadiationContextMenu(t);
  }
  // Label, flag and factors of this line are unchanged, so a write-back that compared just those
  // would keep the old mark in the document.
  QVERIFY(!keyLine(edtest::kCs137_662));
  QVERIFY(keyLine(edtest::kCo60_1173));
  QCOMPARE(documentLines(doc).size(), size_t(2));
  // Puts the mark back into the shared library; the menu test further down expects this line to be
  // a key line.
  library.lib()->setRadiationKeyline(edtest::kCs137_662, true);
}

void RadiationTablesTest::failedRefreshWritesNothing() {
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCs137_662}) gxNUKAddNucLibRadiationRadKey(doc, key);
  // The state before the dialog opens is the reference: a failed load must leave the document
  // exactly like this.
  const std::map<int, Line> before = documentLines(doc);
  {
    // A wrapper without its library cannot read the document's lines.
    cNukeLib unloaded;
    D d(doc, &unloaded);
    // The load reports its failure and the table stays empty and marked as not loaded. That mark
    // tells an unread table from one whose lines the user has removed.
    QVERIFY(!d.updateDocumentLinesTable());
    QVERIFY(!d.documentTableLoaded());
    QCOMPARE(lines(d)->rowCount(), 0);
  }
  // Had the empty table been written back when the dialog went, both lines would be gone here.
  QCOMPARE(documentLines(doc), before);
}

void RadiationTablesTest::unknownLinesAreKept() {
  ScopedPrompts p;
  edtest::Document doc(library);
  QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, edtest::kCs137_662), 0);
  // A line whose key the library does not hold (an older library, say).
  cLibRadiation stray;
  // Built by hand because the library has no such key: type, energy, label and flag must all come
  // from this object.
  stray.bSetKey(987654);
  stray.bSetType(1);
  stray.bSetEnergy({777.7, 0.1});
  stray.bSetLabel(QStringLiteral("from elsewhere"));
  stray.bSetIsAnalytical(true);
  QCOMPARE(gxNUKAddNucLibRadiation(doc, &stray), 0);
  {
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    // The load succeeds and gives a single message with the number of unknown lines, here 1.
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("1 line(s) of the document's radiation library")));
    QTableWidget* t = lines(d);
    QCOMPARE(t->rowCount(), 2);
    const int row = rowOf(t, 987654);
    QCOMPARE(t->item(row, D::DocLabel)->text(), QStringLiteral("from elsewhere"));
    // The library cannot supply this energy, so the row must have been filled from the document's
    // own copy.
    QCOMPARE(t->item(row, D::DocEnergy)->data(Qt::UserRole).toDouble(), 777.7);
    // An edit to an unknown line has to be written back like any other, while its label stays.
    t->item(row, 0)->setCheckState(Qt::Unchecked);
  }
  const std::map<int, Line> after = documentLines(doc);
  QCOMPARE(after.size(), size_t(2));
  QCOMPARE(after.at(987654).label, QStringLiteral("from elsewhere"));
  QVERIFY(!after.at(987654).analytical);
}

// Drives the context menu of both tables by entry text and reads the effect from check marks,
// fonts and summary. Key 50 is not a key line at the start and is none again at the end, so the
// shared library is left as it was.
void RadiationTablesTest::menuMarksAndKeyLines() {
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCs137_662, 50, 49})
    gxNUKAddNucLibRadiationRadKey(doc, key);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  showDecay(d, 55, QStringLiteral("Cs-137"));
  QTableWidget* t = lines(d);
  // Takes the check state afresh on each call, so one lambda serves before and after every menu
  // action.
  auto analytical = [&](int key) { return t->item(rowOf(t, key), 0)->checkState() == Qt::Checked; };

  QStringList offered;
  t->setCurrentCell(rowOf(t, 50), 1);
  d.setMenuRunner(pick(QStringLiteral("Mark selected line(s)"), &offered));
  d.showRadiationContextMenu(t);
  QVERIFY(analytical(50));
  QVERIFY(offered.contains(QStringLiteral("Remove selected line(s)")));
  QVERIFY(offered.contains(QStringLiteral("Set as key line")));
  // This entry is a tag and the walk also goes into submenus, so the list holds it next to the
  // plain actions.
  QVERIFY(offered.contains(QStringLiteral("5: Calib")));
  d.setMenuRunner(pick(QStringLiteral("Unmark selected line(s)")));
  d.showRadiationContextMenu(t);
  QVERIFY(!analytical(50));
  // Key lines only / non-key lines only.
  t->item(rowOf(t, edtest::kCs137_662), 0)->setCheckState(Qt::Unchecked);
  t->item(rowOf(t, 49), 0)->setCheckState(Qt::Checked);
  d.setMenuRunner(pick(QStringLiteral("Mark all key lines")));
  d.showRadiationContextMenu(t);
  // Marking the key lines adds the caesium gamma and leaves the others alone: 50 stays off, and 49
  // keeps the mark it was given by hand.
  QVERIFY(analytical(edtest::kCs137_662) && analytical(edtest::kCo60_1173) && !analytical(50) &&
          analytical(49));
  d.setMenuRunner(pick(QStringLiteral("Unmark all non-key lines")));
  d.showRadiationContextMenu(t);
  // Now 49 loses its mark and the key lines keep theirs, which leaves 1173 keV and 662 keV as the
  // two analytical lines.
  QVERIFY(analytical(edtest::kCs137_662) && !analytical(49));
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryAnalytical")->text(), QStringLiteral("Analytical: 2"));

  // A key line set from the library table: bold in both tables, counted, and
  // kept by the library.
  QTableWidget* lib = libraryTable(d);
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryKeylines")->text(), QStringLiteral("Key lines: 2"));
  lib->setCurrentCell(rowOf(lib, 50), 1);
  // The list still holds the entries of the document table's menu, among them the remove entry
  // that must be absent from this one.
  offered.clear();
  d.setMenuRunner(pick(QStringLiteral("Set as key line"), &offered));
  d.showRadiationContextMenu(lib);
  QVERIFY(!offered.contains(QStringLiteral("Remove selected line(s)")));
  // The nuclide is in column 3 of the library table here, while the document table has its own
  // column constant for it.
  QVERIFY(lib->item(rowOf(lib, 50), 3)->font().bold());
  QVERIFY(t->item(rowOf(t, 50), D::DocNuclide)->font().bold());
  QCOMPARE(child<QLabel>(&d, "labelRadSummaryKeylines")->text(), QStringLiteral("Key lines: 3"));
  bool mark = false;
  // Asks a newly opened library, so the mark must have been saved and not just held by the object
  // the dialog uses.
  QCOMPARE(library.reopened()->lib()->getRadiationKeyline(50, &mark), 0);
  QVERIFY(mark);
  // The current cell of the document table is still the row of key 50 set near the top, so this
  // takes back the mark set from the other table.
  d.setMenuRunner(pick(QStringLiteral("Unset as key line")));
  d.showRadiationContextMenu(t);
  QVERIFY(!t->item(rowOf(t, 50), D::DocNuclide)->font().bold());
}

// The macro defines main(), so this test is a program of its own, apart from the other dialog
// test.
QTEST_MAIN(RadiationTablesTest)
#include "test_radiation_tables.moc"
