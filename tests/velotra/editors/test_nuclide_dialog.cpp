// The nuclide library dialog on the real built-in library: the periodic
// table, the nuclide search field, the isotope tree and the three sources of
// the library table.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>
#include <set>

#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_editors.h"

using edtest::child;

namespace {

QTableWidget* libraryTable(dialogNukeLib& d) {
  return child<QTableWidget>(&d, "tableWidgetLibRadiations");
}
QTreeWidget* isotopes(dialogNukeLib& d) { return child<QTreeWidget>(&d, "treeWidgetIsotopes"); }

// Reads the radiation key from the user data of column 0 and skips rows that have no item there.
// The result is a set, so a key listed twice counts once; tests that care about duplicates compare
// rowCount() as well.
QSet<int> keysOf(QTableWidget* t, bool visibleOnly = false) {
  QSet<int> keys;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && (!visibleOnly || !t->isRowHidden(r)))
      keys.insert(t->item(r, 0)->data(Qt::UserRole).toInt());
  return keys;
}

// Looks at direct children only and returns the first whose text starts with the prefix. A prefix
// is needed because a nuclide's text may go on after its name; on no match the result is nullptr,
// which callers check.
QTreeWidgetItem* findItem(QTreeWidgetItem* parent, const QString& prefix) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0).startsWith(prefix)) return parent->child(i);
  return nullptr;
}

// Clicks the first decay of a nuclide of the element shown.
bool clickDecay(dialogNukeLib& d, const QString& nuclide) {
  // Fails softly with false when no element is shown, when the nuclide is not in the tree, or when
  // it has no decay child, so the calling test can report it with QVERIFY at its own line.
  QTreeWidget* tree = isotopes(d);
  if (tree->topLevelItemCount() != 1) return false;
  QTreeWidgetItem* n = findItem(tree->topLevelItem(0), nuclide);
  if (!n || n->childCount() == 0) return false;
  tree->setCurrentItem(n->child(0));
  // setCurrentItem() does not emit itemClicked, so the signal is raised by hand with the arguments
  // a real click in column 0 would give.
  emit tree->itemClicked(n->child(0), 0);
  return true;
}

}  // namespace

class NuclideDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before the other slots and skips them if it fails, so no test starts without
  // the library. The C locale is set before a dialog exists, which keeps a point as the decimal
  // separator in the number texts compared below.
  void initTestCase() {
    QVERIFY(library.ok());
    QLocale::setDefault(QLocale::c());
  }
  void periodicTable_data();
  void periodicTable();
  void selectionColours();
  void nuclideSearch_data();
  void nuclideSearch();
  void isotopeTree();
  void decayRadiations();
  void energySearch();
  void searchConstraints_data();
  void searchConstraints();
  void halfLifeUnits();
  void geometryAndClosing();
  void tagListRightClick();

 private:
  // Shared by all tests of this object, while each test makes its own document and dialog. A
  // change written into the library would therefore be seen by later tests.
  edtest::Library library;
};

// Rows and columns count from 0. La and Ac head the two detached rows 8 and 9, while Lu and Lr
// stand in column 2 of the main rows 5 and 6.
void NuclideDialogTest::periodicTable_data() {
  QTest::addColumn<int>("z");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::newRow("H") << 1 << 0 << 0;
  QTest::newRow("He") << 2 << 0 << 17;
  QTest::newRow("La") << 57 << 8 << 2;
  QTest::newRow("Lu") << 71 << 5 << 2;
  QTest::newRow("Ac") << 89 << 9 << 2;
  QTest::newRow("Lr") << 103 << 6 << 2;
  QTest::newRow("Rf") << 104 << 6 << 3;
  // Continues row 6 after Rf in column 3: element 105 gives column 105 - 101 = 4, and 109 gives
  // column 8.
  for (int z = 105; z <= 109; ++z)
    QTest::newRow(qPrintable(QString::number(z))) << z << 6 << z - 101;
}

// Checks the computed cell against the real layout. A cell number folds both coordinates into one,
// 18 columns to a row: La at row 8, column 2 is 8 * 18 + 2 = 146.
void NuclideDialogTest::periodicTable() {
  QFETCH(int, z);
  QFETCH(int, row);
  QFETCH(int, column);
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  QCOMPARE(dialogNukeLib::elementGridCell(z), row * 18 + column);
  QLayoutItem* cell =
      child<QWidget>(&d, "framePTable")->findChild<QGridLayout*>()->itemAtPosition(row, column);
  if (z > 104) {
    // A place in the table, but no button.
    QVERIFY(!d.elementButton(z));
    QVERIFY(!cell);
    return;
  }
  // itemAtPosition() returns null for an empty cell, so the item is tested before its widget is
  // compared with the button.
  QVERIFY(cell && cell->widget() == d.elementButton(z));
  const QString symbol = d.elementButton(z)->text();
  QCOMPARE(symbol.size(), 2);  // one-letter symbols keep their blank
  QVERIFY(d.elementButton(z)->toolTip().startsWith(QStringLiteral("%1: ").arg(z)));
  QCOMPARE(d.elementButton(z)->sizeHint(), QSize(16, 16));
  // Row 7 separates the two bottom rows from the main table.
  for (int c = 0; c < 18; ++c)
    QVERIFY(!child<QWidget>(&d, "framePTable")->findChild<QGridLayout*>()->itemAtPosition(7, c));
}

// Follows one dialog through three clicks, each relying on the colours the previous one left: the
// selected button is green, and a button that loses the selection turns light blue.
void NuclideDialogTest::selectionColours() {
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  // -1 stands for no selected element; the nuclide search test relies on the same value.
  QCOMPARE(d.selectedElement(), -1);
  QTest::mouseClick(d.elementButton(27), Qt::LeftButton);
  QCOMPARE(d.elementButton(27)->styleSheet(), QStringLiteral("background-color: green;"));
  QTest::mouseClick(d.elementButton(26), Qt::LeftButton);
  QCOMPARE(d.elementButton(27)->styleSheet(), QStringLiteral("background-color: lightBlue;"));
  QCOMPARE(d.elementButton(26)->styleSheet(), QStringLiteral("background-color: green;"));
  // A second click on the selected element must neither deselect it nor give it the light blue of
  // a former selection.
  QTest::mouseClick(d.elementButton(26), Qt::LeftButton);
  QCOMPARE(d.elementButton(26)->styleSheet(), QStringLiteral("background-color: green;"));
  QCOMPARE(d.selectedElement(), 26);
  QVERIFY(d.elementButton(1)->styleSheet().contains(QStringLiteral("border-radius")));
}

// Each row gives a typed text and the expected element. Mass number and symbol may come in either
// order, in any of the listed letter cases, with or without a hyphen; digits alone name no element
// and must leave the selection at -1.
void NuclideDialogTest::nuclideSearch_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("z");           // -1: nothing changes
  QTest::addColumn<QString>("opened");  // the nuclide expanded at the top, if any
  QTest::newRow("Co") << "Co" << 27 << "";
  QTest::newRow("co60") << "co60" << 27 << "Co-60";
  QTest::newRow("60Co") << "60Co" << 27 << "Co-60";
  QTest::newRow("CO60") << "CO60" << 27 << "Co-60";
  QTest::newRow("Cs-137") << "Cs-137" << 55 << "Cs-137";
  QTest::newRow("digits") << "60" << -1 << "";
  QTest::newRow("no element") << "Xx" << -1 << "";
}

void NuclideDialogTest::nuclideSearch() {
  QFETCH(QString, text);
  QFETCH(int, z);
  QFETCH(QString, opened);
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  // The window needs a real size and must be exposed before typing, because the scroll position
  // and visualItemRect() checked at the end depend on a laid-out tree.
  d.resize(981, 473);
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  // The keys arrive one at a time, so the field passes through shorter texts such as "C" before
  // "Cs-137". The checks below apply to the state after the last key.
  QTest::keyClicks(child<QLineEdit>(&d, "lineEditSearchNuclide"), text);
  QCOMPARE(d.selectedElement(), z);
  QTreeWidget* tree = isotopes(d);
  if (z < 0) {
    QCOMPARE(tree->topLevelItemCount(), 0);
    return;
  }
  QCOMPARE(tree->topLevelItem(0)->data(0, Qt::UserRole).toInt(), z);
  // A bare symbol such as "Co" selects the element but names no nuclide, so there is nothing to
  // find expanded.
  if (opened.isEmpty()) return;
  QTreeWidgetItem* nuclide = findItem(tree->topLevelItem(0), opened);
  QVERIFY(nuclide);
  QVERIFY(nuclide->isExpanded());
  // Scrolled so that it stands at the top, as far as the tree can scroll.
  QScrollBar* bar = tree->verticalScrollBar();
  // A nuclide near the end of the list cannot reach the top, so a bar at its maximum is accepted
  // too. The test for a value above 0 rules out a bar that has no range, where value and maximum
  // are both 0 and would match without any scrolling.
  QVERIFY(tree->visualItemRect(nuclide).top() == 0 ||
          (bar->value() == bar->maximum() && bar->value() > 0));
}

// Checks the tree texts and the packed key of a nuclide. For Co-60, Z = 27 gives 0x1B000000 and N
// = 60 - 27 = 33 gives 0x00210000; with bit 31 the key is 0x9B210000. It is read as unsigned
// because that bit does not fit a positive int.
void NuclideDialogTest::isotopeTree() {
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  d.selectElement(27);
  QTreeWidget* tree = isotopes(d);
  QTreeWidgetItem* cobalt = tree->topLevelItem(0);
  QCOMPARE(cobalt->text(0), QStringLiteral("27: Cobalt"));
  QVERIFY(cobalt->isExpanded());
  QTreeWidgetItem* co60 = findItem(cobalt, QStringLiteral("Co-60"));
  QVERIFY(co60);
  QCOMPARE(co60->childCount(), 1);
  QVERIFY(co60->child(0)->text(0).contains(QStringLiteral(" (100.0) HL= 1925.28(14) d ")));
  // The nuclide key: bit 31, Z in bits 24 to 30, N in bits 16 to 23.
  QCOMPARE(co60->data(0, Qt::UserRole).toUInt(), 0x80000000u | (27u << 24) | (33u << 16));

  // Element 104 has a place and a button but no isotopes in the library. The tree then holds a
  // single message line, and its empty flags keep it from being selected or handled as a nuclide.
  d.selectElement(104);
  QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
  QCOMPARE(tree->topLevelItem(0)->child(0)->text(0),
           QStringLiteral("No isotopes found in nuclear data library"));
  QCOMPARE(tree->topLevelItem(0)->child(0)->flags(), Qt::NoItemFlags);
}

// Walks the library table from empty to filled by clicking items of different depth in the isotope
// tree. The save button follows the table: disabled while no radiation is listed, enabled once
// there are rows.
void NuclideDialogTest::decayRadiations() {
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  auto* save = child<QPushButton>(&d, "pushButtonSave");
  QVERIFY(!save->isEnabled());
  d.selectElement(27);
  QTableWidget* t = libraryTable(d);
  // Stable Co-59 has no decay: nothing is listed.
  QTreeWidgetItem* co59 = findItem(isotopes(d)->topLevelItem(0), QStringLiteral("Co-59"));
  // The missing decay child is the precondition for this step: it proves the clicked nuclide
  // really is one without a decay.
  QVERIFY(co59 && co59->childCount() == 0);
  emit isotopes(d)->itemClicked(co59, 0);
  QCOMPARE(t->rowCount(), 0);
  // An element or nuclide item lists nothing either.
  emit isotopes(d)->itemClicked(isotopes(d)->topLevelItem(0), 0);
  QCOMPARE(t->rowCount(), 0);
  QVERIFY(!save->isEnabled());

  QVERIFY(clickDecay(d, QStringLiteral("Co-60")));
  QCOMPARE(t->rowCount(), 2);
  QVERIFY(save->isEnabled());
  QCOMPARE(keysOf(t), (QSet<int>{edtest::kCo60_1173, edtest::kCo60_1332}));
  // The row order is not part of the check, so the energies are collected and sorted before they
  // are compared. In the decay listing the energy is in column 4.
  QList<double> energies;
  for (int r = 0; r < 2; ++r) {
    energies << t->item(r, 4)->text().toDouble();
    for (int c = 0; c < t->columnCount(); ++c) QVERIFY(t->item(r, c)->font().bold());  // key lines
  }
  std::sort(energies.begin(), energies.end());
  QCOMPARE(energies, (QList<double>{1173.228, 1332.492}));
  QCOMPARE(t->horizontalHeaderItem(4)->text(), QStringLiteral("Energy\n[keV]"));
  QCOMPARE(child<QLabel>(&d, "labelNoLibRadiations")->text(),
           QStringLiteral("Radiations found: 2"));

  // Cs-137: one gamma and five X-ray lines; gammas only leaves the one.
  d.selectElement(55);
  QVERIFY(clickDecay(d, QStringLiteral("Cs-137")));
  QCOMPARE(t->rowCount(), 6);
  child<QCheckBox>(&d, "checkBoxViewGammasOnly")->setChecked(true);
  // This filter changes the number of rows, unlike the intensity filter, which hides them.
  // Clearing the box has to bring all six lines back.
  QCOMPARE(t->rowCount(), 1);
  QCOMPARE(keysOf(t), QSet<int>{edtest::kCs137_662});
  child<QCheckBox>(&d, "checkBoxViewGammasOnly")->setChecked(false);
  QCOMPARE(t->rowCount(), 6);
}

// Runs several searches in one dialog. The input widgets keep their values between them, so each
// step switches off the groups the next one must not use; otherwise an old limit would narrow the
// new search.
void NuclideDialogTest::energySearch() {
  ScopedPrompts p;
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  QTableWidget* t = libraryTable(d);
  child<QToolBox>(&d, "toolBox")->setCurrentIndex(1);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearch")->setValue(661.7);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearchDelta")->setValue(1);
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonEnLibSearch"), Qt::LeftButton);
  QVERIFY(p.scripted.asked().isEmpty());
  QCOMPARE(d.libraryTableMode(), 1);
  // A search result has other columns than a decay listing: energy is in column 1 instead of 4,
  // and intensity in column 2. Code that reads cells must know which mode the table is in.
  QCOMPARE(t->columnCount(), 8);
  QVERIFY(keysOf(t).contains(edtest::kCs137_662));
  for (int r = 0; r < t->rowCount(); ++r)
    QVERIFY(std::fabs(t->item(r, 1)->data(Qt::UserRole).toDouble() - 661.7) <= 1);

  // With a second line of the same nuclide near 32.2 keV: Cs-137's gamma and
  // its two K-alpha lines.
  child<QGroupBox>(&d, "groupBoxEnergySearch2nd")->setChecked(true);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearch2nd")->setValue(32.2);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearch2ndDelta")->setValue(1);
  // The second window is 32.2 ± 1, that is 31.2 to 33.2 keV. A nuclide must have a line in both
  // windows, and its lines from both are listed.
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonEnLibSearch"), Qt::LeftButton);
  const QSet<int> both = keysOf(t);
  QVERIFY(both.contains(edtest::kCs137_662));
  QVERIFY(both.contains(50) && both.contains(49));  // K-alpha 1 and 2
  // The gamma-only box repeats the search without the X-ray lines.
  child<QCheckBox>(&d, "checkBoxViewGammasOnly")->setChecked(true);
  QVERIFY(!keysOf(t).contains(50) && !keysOf(t).contains(49));
  QVERIFY(keysOf(t).contains(edtest::kCs137_662));
  child<QCheckBox>(&d, "checkBoxViewGammasOnly")->setChecked(false);
  child<QGroupBox>(&d, "groupBoxEnergySearch2nd")->setChecked(false);

  // 511 keV with at least 100 % and a day: only Na-22's annihilation line.
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearch")->setValue(511);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearchDelta")->setValue(0.5);
  child<QGroupBox>(&d, "groupBoxSrchMin")->setChecked(true);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMinInt")->setValue(100);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMinHL")->setValue(1);
  auto* units = child<QComboBox>(&d, "comboBoxHLMinUnits");
  // The unit is chosen by its code, not its position in the list. Code 4 is days, so the lower
  // limit is 1 * 86400 s.
  units->setCurrentIndex(units->findData(4));
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonEnLibSearch"), Qt::LeftButton);
  QCOMPARE(keysOf(t), QSet<int>{edtest::kNa22_511});
  QVERIFY(p.scripted.asked().isEmpty());

  // The intensity filter hides rows and counts the shown ones.
  child<QGroupBox>(&d, "groupBoxSrchMin")->setChecked(false);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearchDelta")->setValue(2);
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonEnLibSearch"), Qt::LeftButton);
  const int all = t->rowCount();
  // The filter check needs a mixed list, so the window was widened to 509 to 513 keV first.
  QVERIFY(all > 3);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxFilterIntensity")->setValue(50);
  int shown = 0;
  for (int r = 0; r < all; ++r) {
    // The limit itself counts as strong enough. The comparison uses the number in the user data,
    // since the cell text may be rounded.
    const bool strong = t->item(r, 2)->data(Qt::UserRole).toDouble() >= 50;
    QCOMPARE(t->isRowHidden(r), !strong);
    shown += strong;
  }
  // Without at least one shown and one hidden row, the loop above would pass even if the filter
  // did only one of the two.
  QVERIFY(shown > 0 && shown < all);
  QCOMPARE(child<QLabel>(&d, "labelNoLibRadiations")->text(),
           QStringLiteral("Radiations found: %1").arg(shown));
  QVERIFY(!child<QCheckBox>(&d, "checkBoxSelectAll")->isChecked());
  // No row shown: the select-all box reads checked.
  d.selectElement(27);
  QVERIFY(clickDecay(d, QStringLiteral("Co-60")));
  child<QDoubleSpinBox>(&d, "doubleSpinBoxFilterIntensity")->setValue(100);
  QCOMPARE(child<QLabel>(&d, "labelNoLibRadiations")->text(),
           QStringLiteral("Radiations found: 0"));
  QVERIFY(child<QCheckBox>(&d, "checkBoxSelectAll")->isChecked());
}

// The unit columns hold the codes that halfLifeUnits() lists. In the half-life row the bare
// numbers 2 and 30 look ordered, but 2 * 86400 = 172800 s exceeds 30 * 3600 = 108000 s, so the
// search must be refused.
void NuclideDialogTest::searchConstraints_data() {
  QTest::addColumn<double>("minInt");
  QTest::addColumn<double>("maxInt");
  QTest::addColumn<double>("minHL");
  QTest::addColumn<int>("minUnit");
  QTest::addColumn<double>("maxHL");
  QTest::addColumn<int>("maxUnit");
  QTest::addColumn<double>("energy");
  QTest::addColumn<QString>("message");
  QTest::newRow("intensity") << 50.0 << 10.0 << 1.0 << 1 << 1.0 << 1 << 661.7
                             << "Intensity: Minimum value should be less than maximum";
  // Compared in seconds: 2 days is more than 30 hours.
  QTest::newRow("half life") << 1.0 << 100.0 << 2.0 << 4 << 30.0 << 3 << 661.7
                             << "Half life: Minimum value should be less than maximum";
  // The limits are in order here, from 1 s up to 100 years of 365 days, so the search does run and
  // the message comes from its empty result.
  QTest::newRow("nothing") << 1.0 << 100.0 << 1.0 << 1 << 100.0 << 6 << 3999.0
                           << "No radiations found for current search parameters";
}

void NuclideDialogTest::searchConstraints() {
  QFETCH(double, minInt);
  QFETCH(double, maxInt);
  QFETCH(double, minHL);
  QFETCH(int, minUnit);
  QFETCH(double, maxHL);
  QFETCH(int, maxUnit);
  QFETCH(double, energy);
  QFETCH(QString, message);
  ScopedPrompts p;
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  // Two rows are listed first, so that the end of the test can show that a refused or empty search
  // does not clear them.
  d.selectElement(27);
  QVERIFY(clickDecay(d, QStringLiteral("Co-60")));
  // Both groups have to be checked, since the limits in an unchecked group do not take part in the
  // search.
  child<QGroupBox>(&d, "groupBoxSrchMin")->setChecked(true);
  child<QGroupBox>(&d, "groupBoxSrchMax")->setChecked(true);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMinInt")->setValue(minInt);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMaxInt")->setValue(maxInt);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMinHL")->setValue(minHL);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMaxHL")->setValue(maxHL);
  child<QComboBox>(&d, "comboBoxHLMinUnits")
      ->setCurrentIndex(child<QComboBox>(&d, "comboBoxHLMinUnits")->findData(minUnit));
  child<QComboBox>(&d, "comboBoxHLMaxUnits")
      ->setCurrentIndex(child<QComboBox>(&d, "comboBoxHLMaxUnits")->findData(maxUnit));
  child<QDoubleSpinBox>(&d, "doubleSpinBoxEnergySearch")->setValue(energy);
  QTest::mouseClick(child<QPushButton>(&d, "pushButtonEnLibSearch"), Qt::LeftButton);
  QCOMPARE(p.scripted.asked().size(), 1);
  QCOMPARE(p.scripted.asked()[0].text,
           QStringLiteral("Nuclides library search constraints\n\n") + message);
  // The rows stay (now under the energy-search headers), the mode too.
  QCOMPARE(libraryTable(d)->rowCount(), 2);
  QCOMPARE(d.libraryTableMode(), 0);
}

// With the value fixed at 1 the result is the length of the unit itself. A month counts as 30 days
// and a year as 365, without leap days.
void NuclideDialogTest::halfLifeUnits() {
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  auto* value = child<QDoubleSpinBox>(&d, "doubleSpinBoxSrchMinHL");
  auto* unit = child<QComboBox>(&d, "comboBoxHLMinUnits");
  // Both boxes must share one model object, so a unit code means the same for the minimum and the
  // maximum.
  QCOMPARE(child<QComboBox>(&d, "comboBoxHLMaxUnits")->model(), unit->model());
  const struct {
    int code;
    double seconds;
  } cases[] = {{1, 1}, {2, 60}, {3, 3600}, {4, 86400}, {5, 30 * 86400.0}, {6, 365 * 86400.0}};
  value->setValue(1);
  for (const auto& c : cases) {
    unit->setCurrentIndex(unit->findData(c.code));
    QCOMPARE(d.halfLifeInSeconds(value, unit), c.seconds);
  }
}

// Opens three dialogs in turn on one document. The first is left with Escape and the second is
// resized and closed; the third must come up with the second one's size, and the document must
// still hold its line after both have gone.
void NuclideDialogTest::geometryAndClosing() {
  ScopedPrompts p;
  edtest::Document doc(library);
  // Gives the document one line before a dialog is opened, so that closing has something it could
  // lose.
  QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, edtest::kCs137_662), 0);
  {
    dialogNukeLib d(doc, library.lib());
    QCOMPARE(d.size(), QSize(981, 473));
    QCOMPARE(d.windowTitle(), QStringLiteral("Create or edit nuclides library"));
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
  {
    dialogNukeLib d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    d.show();
    d.resize(1100, 600);
    QSignalSpy cleared(&d, &dialogNukeLib::removeNUKLines);
    QVERIFY(d.close());
    QVERIFY(!d.isVisible());
  }
  dialogNukeLib again(doc, library.lib());
  QCOMPARE(again.size(), QSize(1100, 600));
  int lines = 0;
  QCOMPARE(gxNUKGetNucLines(doc, &lines), 0);
  QCOMPARE(lines, 1);
}

// Checks the tag list of the search page and its event filter. The item data holds the tag number,
// which is also the number at the start of the text: 1 for "1: DetRes".
void NuclideDialogTest::tagListRightClick() {
  edtest::Document doc(library);
  dialogNukeLib d(doc, library.lib());
  auto* combo = child<QComboBox>(&d, "comboBoxSrchLibs");
  QCOMPARE(combo->count(), 5);
  QCOMPARE(combo->itemText(0), QStringLiteral("1: DetRes"));
  QCOMPARE(combo->itemData(0).toInt(), 1);
  QVERIFY(combo->itemData(0, Qt::ToolTipRole)
              .toString()
              .startsWith(QStringLiteral("Radiation usually used")));
  // A right release on the open list is swallowed; a left one is not.
  QWidget* viewport = combo->view()->viewport();
  QMouseEvent right(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QMouseEvent left(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  // The filter is called directly with the list's viewport, the widget that receives mouse events
  // in an item view. Returning true stops the event, so a right release does not pick the entry
  // and close the list.
  QVERIFY(d.eventFilter(viewport, &right));
  QVERIFY(!d.eventFilter(viewport, &left));
  QCOMPARE(combo->view()->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The test class is declared in a .cpp file, so the moc output has to be included here, after the
// class, or its meta-object would not be linked.
QTEST_MAIN(NuclideDialogTest)
#include "test_nuclide_dialog.moc"
