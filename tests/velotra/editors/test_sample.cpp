// The sample editor on real documents: what it shows, the units of mass and
// volume, the density, the composition check, the point source, Reset, the
// materials list, and the ways out that leave the document as it was.
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <cmath>

#include "Prompts.h"
#include "SampleComposition.h"
#include "SampleDialog.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_editors.h"

using edtest::child;

namespace {

// One record as the gxSAM getters hand it back, so a test can compare a document before and after
// an action in a single step. The numbers start at -1, so a field that a getter leaves alone
// doesn't pass for a real 0. Equality on the doubles is exact on purpose: it serves to show that
// nothing was written, and an untouched record reads back the same values.
struct Sample {
  QString id, op, material, composition;
  QDateTime date;
  int category = -1, type = -1, massUnit = -1, volumeUnit = -1;
  double mass = -1, massUnc = -1, volume = -1, volumeUnc = -1, density = -1, densityUnc = -1;
  bool operator==(const Sample& o) const {
    return id == o.id && op == o.op && material == o.material && composition == o.composition &&
           date == o.date && category == o.category && type == o.type && massUnit == o.massUnit &&
           volumeUnit == o.volumeUnit && mass == o.mass && massUnc == o.massUnc &&
           volume == o.volume && volumeUnc == o.volumeUnc && density == o.density &&
           densityUnc == o.densityUnc;
  }
};

// Reads the record straight from the document, past the dialog, so the tests see what was stored
// and not what is shown. Mass comes back in grams and volume in cm³ whatever the unit codes say;
// the codes only choose how the dialog displays them.
Sample sampleOf(void* doc) {
  Sample s;
  gxSAMGetSampleID(doc, &s.id);
  gxSAMGetSampleOperator(doc, &s.op);
  gxSAMGetSampleMaterial(doc, &s.material);
  gxSAMGetSampleComposition(doc, &s.composition);
  gxSAMGetSampleDateTime(doc, &s.date);
  gxSAMGetSampleCategory(doc, &s.category);
  gxSAMGetSampleType(doc, &s.type);
  gxSAMGetSampleMass(doc, &s.mass, &s.massUnc, &s.massUnit);
  gxSAMGetSampleVolume(doc, &s.volume, &s.volumeUnc, &s.volumeUnit);
  gxSAMGetSampleDensity(doc, &s.density, &s.densityUnc);
  return s;
}

const QDateTime kTaken(QDate(2024, 4, 1), QTime(8, 30));

// Fills every part of the record that sampleOf() reads except the density, which the dialog works
// out on OK. A QCOMPARE that fails here leaves only this helper; the calling test carries on, with
// the failure already recorded.
void sampled(void* doc) {
  QCOMPARE(gxSAMSetSampleID(doc, QStringLiteral("S-9")), 0);
  QCOMPARE(gxSAMSetSampleOperator(doc, QStringLiteral("Ida")), 0);
  QCOMPARE(gxSAMSetSampleDateTime(doc, kTaken), 0);
  QCOMPARE(gxSAMSetSampleCategory(doc, 2), 0);
  QCOMPARE(gxSAMSetSampleType(doc, 5), 0);
  QCOMPARE(gxSAMSetSampleMass(doc, 5.0, 0.05, 2), 0);     // 5 g, reported in mg
  QCOMPARE(gxSAMSetSampleVolume(doc, 250.0, 1.0, 2), 0);  // 250 cm³ in mL
  QCOMPARE(gxSAMSetSampleMaterial(doc, QStringLiteral("Soil")), 0);
  QCOMPARE(gxSAMSetSampleComposition(doc, QStringLiteral("SiO2 60%\nAl2O3 40%")), 0);
}

// Types into a number field as a user does: the text, then leaving it.
void typeNumber(QLineEdit* field, const QString& text) {
  // setText() alone doesn't emit editingFinished, so the signal is raised by hand. Without it the
  // dialog would not take the number over as a finished entry.
  field->setText(text);
  emit field->editingFinished();
}

// Chooses by the visible text, so a test doesn't depend on the order of the entries. The function
// has to return void because QVERIFY2 leaves it with a plain return. Choosing the entry that is
// already current emits no change signal.
void select(QComboBox* box, const QString& text) {
  const int at = box->findText(text);
  QVERIFY2(at >= 0, qPrintable(text));
  box->setCurrentIndex(at);
}

QPushButton* ok(QDialog& d) {
  return child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok);
}

}  // namespace

// Qt Test runs the private slots in the order declared here, and runs a slot once for each row of
// the function of the same name ending in _data. The fixture members live through the whole run,
// so what one test leaves in the directory or the settings is there for the next unless init()
// clears it.
class SampleTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void showsTheDocumentAndWritesWhatItShows();
  void unitsConvertWhatIsShown();
  void densityFromMassAndVolume();
  void compositionCheck_data();
  void compositionCheck();
  void failedOkWritesNothing_data();
  void failedOkWritesNothing();
  void massAndVolumeAlone();
  void pointSource();
  void reset();
  void materialsList();
  void materialsListThatCannotBeWritten();

 private:
  // Shared by all tests and handed to each edtest::Document. As a member it outlives the
  // documents, which are locals of the test functions.
  edtest::Library library;
  QTemporaryDir dir;
  QString materials;
};

// A failed check here makes Qt Test skip all the test functions, so none runs without the library.
// The C locale fixes the decimal point, so "12.5" and "5.000E+03" mean the same on every machine.
void SampleTest::initTestCase() {
  QVERIFY(library.ok());
  QLocale::setDefault(QLocale::c());
}

// Runs before every test function and every data row. It deletes the list file and points the
// settings at that path again, so each test begins without a materials list. This has to happen
// before a dialog is built, since the dialog reads the list when it opens.
void SampleTest::init() {
  materials = dir.filePath(QStringLiteral("tovrin_materials.gdat"));
  QFile::remove(materials);
  VelotraSettings().setValue(QStringLiteral("default_data_dirs/MaterialsData"), materials);
}

// Goes both ways: from a filled record to the fields, then from edited fields back to the record.
// Only some fields are edited, so the operator, date, category and volume also show that OK keeps
// what the user didn't touch.
void SampleTest::showsTheDocumentAndWritesWhatItShows() {
  ScopedPrompts p;
  edtest::Document doc(library);
  sampled(doc);
  dialogSampleEdit d(doc);
  QCOMPARE(d.windowTitle(), QStringLiteral("Sample editor"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleId")->text(), QStringLiteral("S-9"));
  QCOMPARE(child<QDateTimeEdit>(&d, "dateTimeEditSampleDate")->dateTime(), kTaken);
  QCOMPARE(child<QComboBox>(&d, "comboBoxSampleCategory")->currentText(),
           QStringLiteral("Calibration source"));
  QCOMPARE(child<QComboBox>(&d, "comboBoxSampleType")->currentText(), QStringLiteral("Cylinder"));
  // 5 g reported in mg, 250 cm³ in mL.
  QCOMPARE(child<QComboBox>(&d, "comboBoxSampleMassUnits")->currentText(), QStringLiteral("mg"));
  // The record holds 5 g and the unit is mg, so the field shows 5 * 1000 = 5.000E+03. The
  // uncertainty is scaled the same way: 0.05 g becomes 50 mg.
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleMass")->text(), QStringLiteral("5.000E+03"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleMassUnc")->text(), QStringLiteral("5.000E+01"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleVolume")->text(), QStringLiteral("2.500E+02"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleMaterial")->text(), QStringLiteral("Soil"));
  QCOMPARE(child<QTextEdit>(&d, "textEditSampleMatCompo")->toPlainText(),
           QStringLiteral("SiO2 60%\nAl2O3 40%"));
  // Filling the editor from the document must not count as a change by the user, since that flag
  // decides whether OK asks before it replaces a listed material.
  QVERIFY(!d.compositionModified());

  // The blanks around the ID, and the one after "Coal" below, are there to be trimmed: the record
  // must hold "S-10" and "Coal".
  child<QLineEdit>(&d, "lineEditSampleId")->setText(QStringLiteral("  S-10 "));
  select(child<QComboBox>(&d, "comboBoxSampleType"), QStringLiteral("Bottle"));
  // The unit is chosen before the number is typed, because a number is read in the unit current at
  // that moment. 12.5 typed under mg would be stored as 0.0125 g.
  select(child<QComboBox>(&d, "comboBoxSampleMassUnits"), QStringLiteral("g"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleMass"), QStringLiteral("12.5"));
  child<QTextEdit>(&d, "textEditSampleMatCompo")->setPlainText(QStringLiteral("C 77.5%\nO 22.5%"));
  child<QLineEdit>(&d, "lineEditSampleMaterial")->setText(QStringLiteral("Coal "));
  QTest::mouseClick(ok(d), Qt::LeftButton);
  // No question is expected: the fractions add up to 77.5 + 22.5 = 100, and Coal is not in the
  // list yet, so there is no listed composition to overwrite.
  QVERIFY(p.scripted.asked().isEmpty());
  QCOMPARE(d.result(), int(QDialog::Accepted));

  const Sample s = sampleOf(doc);
  QCOMPARE(s.id, QStringLiteral("S-10"));
  QCOMPARE(s.op, QStringLiteral("Ida"));
  QCOMPARE(s.date, kTaken);
  QCOMPARE(s.category, 2);
  QCOMPARE(s.type, 7);
  QCOMPARE(s.mass, 12.5);
  QCOMPARE(s.massUnit, 0);
  QCOMPARE(s.volume, 250.0);
  QCOMPARE(s.volumeUnit, 2);
  QCOMPARE(s.material, QStringLiteral("Coal"));
  QCOMPARE(s.composition, QStringLiteral("C 77.5%\nO 22.5%"));
  // Density is derived on OK from the stored values: 12.5 g / 250 cm³ = 0.05 g/cm³.
  QCOMPARE(s.density, 12.5 / 250.0);
  // The material went into the list.
  QVERIFY(edtest::readAll(materials).contains("<MATERIAL NAME=\"Coal\">"));
}

// A change of unit rewrites the text of the field but leaves the stored quantity as it was. The
// mass goes from kg to g to micrograms and back to kg, and both the text and the stored grams must
// end where they began.
void SampleTest::unitsConvertWhatIsShown() {
  ScopedPrompts p;
  edtest::Document doc(library);
  dialogSampleEdit d(doc);
  auto* mass = child<QLineEdit>(&d, "lineEditSampleMass");
  auto* units = child<QComboBox>(&d, "comboBoxSampleMassUnits");
  // A new document: empty number fields, grams preselected by default.
  QVERIFY(mass->text().isEmpty());
  QCOMPARE(units->currentText(), QStringLiteral("g"));
  select(units, QStringLiteral("kg"));
  typeNumber(mass, QStringLiteral("2.5"));
  // The stored mass is in grams for any unit shown: 2.5 kg is 2500. Leaving the field also
  // rewrites the typed "2.5" as 2.500E+00.
  QCOMPARE(d.storedMass(), 2500.0);
  QCOMPARE(mass->text(), QStringLiteral("2.500E+00"));
  select(units, QStringLiteral("g"));
  QCOMPARE(mass->text(), QStringLiteral("2.500E+03"));
  // The prefix is the Greek letter mu, not the separate micro sign that looks the same. findText()
  // compares characters, so the other one would find no entry.
  select(units, QString::fromUtf8("\xce\xbc") + QStringLiteral("g"));
  QCOMPARE(mass->text(), QStringLiteral("2.500E+09"));
  select(units, QStringLiteral("kg"));
  QCOMPARE(mass->text(), QStringLiteral("2.500E+00"));
  QCOMPARE(d.storedMass(), 2500.0);

  auto* volume = child<QLineEdit>(&d, "lineEditSampleVolume");
  auto* volumeUnits = child<QComboBox>(&d, "comboBoxSampleVolumeUnits");
  select(volumeUnits, QStringLiteral("L"));
  typeNumber(volume, QStringLiteral("1.5"));
  // 1.5 L is stored as 1500 cm³; one dL is 100 cm³, so the next unit shows 15.
  QCOMPARE(d.storedVolume(), 1500.0);
  select(volumeUnits, QStringLiteral("dL"));
  QCOMPARE(volume->text(), QStringLiteral("1.500E+01"));

  // A preferred unit no entry has leaves the first one.
  VelotraSettings().setValue(QStringLiteral("preferences/model/units/mass"), 9);
  // Both preferences have to be set before the second dialog is built, as the check is on the
  // units it has chosen on opening.
  VelotraSettings().setValue(QStringLiteral("preferences/model/units/volume"), 1);
  dialogSampleEdit other(doc);
  QCOMPARE(child<QComboBox>(&other, "comboBoxSampleMassUnits")->currentText(),
           QStringLiteral("kg"));
  QCOMPARE(child<QComboBox>(&other, "comboBoxSampleVolumeUnits")->currentText(),
           QStringLiteral("m") + QString::fromUtf8("\xc2\xb3"));
  // The settings outlast this test. massAndVolumeAlone() types a volume of 2 without choosing a
  // unit and expects 2 cm³ in the record; with m³ still preferred that would fail.
  VelotraSettings().remove(QStringLiteral("preferences/model/units"));
}

void SampleTest::densityFromMassAndVolume() {
  ScopedPrompts p;
  edtest::Document doc(library);
  dialogSampleEdit d(doc);
  select(child<QComboBox>(&d, "comboBoxSampleMassUnits"), QStringLiteral("g"));
  select(child<QComboBox>(&d, "comboBoxSampleVolumeUnits"),
         QStringLiteral("cm") + QString::fromUtf8("\xc2\xb3"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleMass"), QStringLiteral("10"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleMassUnc"), QStringLiteral("0.1"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleVolume"), QStringLiteral("5"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleVolumeUnc"), QStringLiteral("0.05"));
  child<QTextEdit>(&d, "textEditSampleMatCompo")->setPlainText(QStringLiteral("H2O 100%"));
  QTest::mouseClick(ok(d), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  const Sample s = sampleOf(doc);
  // rho = 10 / 5; u = rho * sqrt((0.1/10)^2 + (0.05/5)^2) = 2 * sqrt(2e-4).
  QCOMPARE(s.density, 2.0);
  // The expected value is rounded to nine decimals, which is too coarse for the relative
  // comparison QCOMPARE makes on doubles, so an absolute tolerance is used.
  QVERIFY(std::fabs(s.densityUnc - 0.028284271) < 1e-8);
}

void SampleTest::compositionCheck_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("sum");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<bool>("single");  // a single entry taken as 100 %
  QTest::newRow("C and O") << "C 77.5%\nO 22.5%" << 100.0 << true << false;
  // A line may end in CR LF and the percent sign may be left out: 95 + 5 = 100.
  QTest::newRow("without %") << "H2O 95\r\nNaCl 5" << 100.0 << true << false;
  QTest::newRow("99.9") << "A 60\nB 39.9" << 99.9 << true << false;
  QTest::newRow("99.88") << "A 60\nB 39.88" << 99.88 << false << false;
  QTest::newRow("100.1") << "A 60\nB 40.1" << 100.1 << true << false;
  QTest::newRow("100.11") << "A 60\nB 40.11" << 100.11 << false << false;
  QTest::newRow("three thirds") << "A 33.3\nB 33.3\n\nC 33.3" << 99.9 << true << false;
  // A formula alone is valid with a sum of 0, because one entry is the whole sample whatever
  // fraction it gives. That is also why 50% in the next row passes.
  QTest::newRow("single formula") << "H2O" << 0.0 << true << true;
  QTest::newRow("single off") << "SiO2 50%" << 50.0 << true << true;
  // Here the unreadable fraction itself counts as 100, so the sum is already right and the flag
  // for a single entry stays false.
  QTest::newRow("single not a number") << "H2O abc" << 100.0 << true << false;
  // Blank lines are no entries, so this text has none. The sum is 0 as for the single formula, yet
  // the result is invalid.
  QTest::newRow("empty") << "  \n " << 0.0 << false << false;
  // Name and fraction are parted by exactly one blank. With several entries, a line that breaks
  // this form adds 0, so only the 77.5 of the first line is left. The tab, decimal comma and
  // double blank rows lose their first line the same way and keep 22.5.
  QTest::newRow("leading blank") << "C 77.5%\n O 22.5%" << 77.5 << false << false;
  QTest::newRow("tab") << "C\t77.5%\nO 22.5%" << 22.5 << false << false;
  QTest::newRow("decimal comma") << "C 77,5%\nO 22.5%" << 22.5 << false << false;
  QTest::newRow("two blanks") << "C  77.5%\nO 22.5%" << 22.5 << false << false;
  // Each fraction of several is a percentage above 0 and up to 100, even
  // where the sum comes out right.
  QTest::newRow("negative fraction") << "C -50\nO 150" << 100.0 << false << false;
  // 1e-320 is above 0 but below the smallest normal double, about 2.2e-308. It vanishes in the
  // sum, which stays 100, so the check on each fraction has to refuse it.
  QTest::newRow("denormal fraction") << "C 1e-320\nO 100" << 100.0 << false << false;
  QTest::newRow("infinite fraction") << "C inf\nO 50" << HUGE_VAL << false << false;
}

void SampleTest::compositionCheck() {
  QFETCH(QString, text);
  QFETCH(double, sum);
  QFETCH(bool, valid);
  QFETCH(bool, single);
  const editors::CompositionCheck c = editors::checkCompositionText(text);
  // The plain equality is needed for the infinite row: infinity minus infinity is NaN, and no
  // comparison with NaN holds. The tolerance serves the finite sums, and 17 digits in the message
  // show a double in full.
  QVERIFY2(c.sum == sum || std::fabs(c.sum - sum) < 1e-9,
           qPrintable(QString::number(c.sum, 'g', 17)));
  QCOMPARE(c.valid(), valid);
  QCOMPARE(c.singleEntryTakenAsWhole, single);
}

// Each row breaks one condition of OK and names the message it must give. The other inputs are
// good, so the message can only come from the condition under test.
void SampleTest::failedOkWritesNothing_data() {
  QTest::addColumn<QString>("composition");
  QTest::addColumn<QString>("mass");  // typed in g; empty: none
  QTest::addColumn<QString>("volume");
  QTest::addColumn<QString>("message");
  QTest::newRow("empty composition")
      << ""
      << "1"
      << "1"
      << "Total fraction contribution must be 100%(\u00b10.1%), please check your entered values.";
  // The total is right at 100, so the sum check passes and the zero fraction is caught by a later
  // one with its own message.
  QTest::newRow("zero fraction")
      << "C 100\nO 0%"
      << "1"
      << "1"
      << "Not valid sample composition. Please check your definition is right.";
  QTest::newRow("no mass") << "C 100"
                           << ""
                           << "1"
                           << "Not valid sample mass.";
  QTest::newRow("no volume") << "C 100"
                             << "1"
                             << "0"
                             << "Not valid sample volume.";
}

void SampleTest::failedOkWritesNothing() {
  QFETCH(QString, composition);
  QFETCH(QString, mass);
  QFETCH(QString, volume);
  QFETCH(QString, message);
  ScopedPrompts p;
  edtest::Document doc(library);
  // Taken before the dialog exists, so a write during its construction would show up too.
  const Sample before = sampleOf(doc);
  dialogSampleEdit d(doc);
  // The dialog has to be shown for isVisible() to tell further down whether it stayed open after
  // the refused OK.
  d.show();
  child<QLineEdit>(&d, "lineEditSampleId")->setText(QStringLiteral("written?"));
  child<QLineEdit>(&d, "lineEditSampleMaterial")->setText(QStringLiteral("M"));
  child<QTextEdit>(&d, "textEditSampleMatCompo")->setPlainText(composition);
  select(child<QComboBox>(&d, "comboBoxSampleMassUnits"), QStringLiteral("g"));
  if (!mass.isEmpty()) typeNumber(child<QLineEdit>(&d, "lineEditSampleMass"), mass);
  typeNumber(child<QLineEdit>(&d, "lineEditSampleVolume"), volume);
  QTest::mouseClick(ok(d), Qt::LeftButton);
  // One message only, even though OK checks several things. The index below relies on this size
  // check, which leaves the test when the list is empty.
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY2(p.scripted.asked()[0].text.startsWith(
               QStringLiteral("Applying sample data...\n\nSample data cannot be set:\n") + message),
           qPrintable(p.scripted.asked()[0].text));
  QVERIFY(d.isVisible());
  // Nothing of the record was written, the ID included.
  QVERIFY(sampleOf(doc) == before);
  QTest::mouseClick(child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Cancel),
                    Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Rejected));
  QVERIFY(sampleOf(doc) == before);
  // init() removed the list, so a file here would mean that the refused OK or Cancel had saved
  // material "M".
  QVERIFY(!QFileInfo::exists(materials));
}

// A sample of no named material and no composition is taken with its mass
// and volume: there are no fractions to check.
void SampleTest::massAndVolumeAlone() {
  ScopedPrompts p;
  edtest::Document doc(library);
  dialogSampleEdit d(doc);
  d.show();
  child<QLineEdit>(&d, "lineEditSampleId")->setText(QStringLiteral("Filter 7"));
  select(child<QComboBox>(&d, "comboBoxSampleMassUnits"), QStringLiteral("g"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleMass"), QStringLiteral("5"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleVolume"), QStringLiteral("2"));
  QTest::mouseClick(ok(d), Qt::LeftButton);
  // value(0) gives a default entry when nothing was asked, which is the passing case. Qt may build
  // the message even when the check holds, and [0] would then be out of range.
  QVERIFY2(p.scripted.asked().isEmpty(), qPrintable(p.scripted.asked().value(0).text));
  QCOMPARE(d.result(), int(QDialog::Accepted));
  const Sample s = sampleOf(doc);
  QCOMPARE(s.id, QStringLiteral("Filter 7"));
  QCOMPARE(s.mass, 5.0);
  QCOMPARE(s.volume, 2.0);
  QVERIFY(std::fabs(s.density - 2.5) < 1e-12);
  QVERIFY(s.material.isEmpty() && s.composition.isEmpty());
}

// Choosing Point locks the mass, volume and material groups, sets the numbers to 1 with
// uncertainty 0 and empties the material fields. OK still writes the mass, volume and density, but
// not the emptied material.
void SampleTest::pointSource() {
  ScopedPrompts p;
  edtest::Document doc(library);
  sampled(doc);
  dialogSampleEdit d(doc);
  select(child<QComboBox>(&d, "comboBoxSampleType"), QStringLiteral("Point"));
  QVERIFY(!child<QGroupBox>(&d, "groupBoxSampleMassVol")->isEnabled());
  QVERIFY(!child<QGroupBox>(&d, "groupBoxSampleMat")->isEnabled());
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleMass")->text(), QStringLiteral("1.000E+00"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleMassUnc")->text(), QStringLiteral("0.000E+00"));
  QVERIFY(child<QLineEdit>(&d, "lineEditSampleMaterial")->text().isEmpty());
  QVERIFY(child<QTextEdit>(&d, "textEditSampleMatCompo")->toPlainText().isEmpty());
  QTest::mouseClick(ok(d), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  const Sample s = sampleOf(doc);
  QCOMPARE(s.type, 1);
  // One unit of each as shown: 1 mg and 1 mL.
  QCOMPARE(s.mass, 0.001);
  QCOMPARE(s.volume, 1.0);
  QCOMPARE(s.density, 0.001);
  // The material steps were skipped: the document keeps its own.
  QCOMPARE(s.material, QStringLiteral("Soil"));
}

void SampleTest::reset() {
  ScopedPrompts p;
  edtest::Document doc(library);
  sampled(doc);
  const Sample before = sampleOf(doc);
  dialogSampleEdit d(doc);
  d.show();
  QPushButton* reset = child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Reset);
  // The answer is queued before the click, because the question comes up and is answered inside
  // mouseClick(). Cancel must leave the dialog open and the record as it was.
  p.scripted.pushButton(QMessageBox::Cancel);
  QTest::mouseClick(reset, Qt::LeftButton);
  QVERIFY(d.isVisible());
  QVERIFY(sampleOf(doc) == before);
  p.scripted.pushButton(QMessageBox::Yes);
  QTest::mouseClick(reset, Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  // asked() keeps both questions, so index 1 is the one that was answered with Yes.
  QCOMPARE(
      p.scripted.asked()[1].text,
      QStringLiteral("Reseting sample data...\n\nAre you sure you want to reset all sample data?"));
  const Sample s = sampleOf(doc);
  QVERIFY(s.id.isEmpty() && s.material.isEmpty() && s.composition.isEmpty());
  QCOMPARE(s.type, 0);
  // Reset clears the document's record only; it must not create or write the materials list.
  QVERIFY(!QFileInfo::exists(materials));
}

// Follows one list file through reading, choosing, changing, adding and failing to parse. The
// steps build on each other: the later dialogs use the record and the list that the earlier ones
// saved.
void SampleTest::materialsList() {
  ScopedPrompts p;
  // Written before the dialog is built, since the completer is filled on opening. The file joins
  // the entries with " + ", while the editor shows one per line.
  QVERIFY(edtest::writeAll(materials,
                           "<?xml version='1.0' encoding='utf-8'?>\n<TOVRIN>\n"
                           "    <MATERIAL NAME=\"Soil\">\n"
                           "        <COMPOSITION>SiO2 60% + Al2O3 40%</COMPOSITION>\n"
                           "    </MATERIAL>\n"
                           "    <MATERIAL NAME=\"Water\">\n"
                           "        <COMPOSITION>H2O 100%</COMPOSITION>\n"
                           "    </MATERIAL>\n"
                           "    <MATERIAL NAME=\"Odd\">\n"
                           "        <COMPOSITION>C -50% + O 150%</COMPOSITION>\n"
                           "    </MATERIAL>\n</TOVRIN>\n"));
  edtest::Document doc(library);
  dialogSampleEdit d(doc);
  d.show();
  // "Odd" is counted although its fractions are bad: they are checked when the material is chosen,
  // not when the list is loaded.
  QCOMPARE(d.materialCompleter()->model()->rowCount(), 3);
  // A listed fraction out of its range: the material is not taken, and the
  // user told which file, line and value.
  emit d.materialCompleter()->activated(QStringLiteral("Odd"));
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY2(p.scripted.asked()[0].text.contains(materials) &&
               p.scripted.asked()[0].text.contains(QStringLiteral("the mass fraction -50% is not")),
           qPrintable(p.scripted.asked()[0].text));
  QVERIFY(child<QTextEdit>(&d, "textEditSampleMatCompo")->toPlainText().isEmpty());
  // Without this the message about "Odd" would still be counted, and the check for a single
  // question after the changed composition would fail.
  p.scripted.clearAsked();
  emit d.materialCompleter()->activated(QStringLiteral("Soil"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditSampleMaterial")->text(), QStringLiteral("Soil"));
  QCOMPARE(child<QTextEdit>(&d, "textEditSampleMatCompo")->toPlainText(),
           QStringLiteral("SiO2 60%\nAl2O3 40%"));
  // A composition taken from the list counts as unmodified, so only the edit below brings up the
  // question on OK.
  QVERIFY(!d.compositionModified());
  typeNumber(child<QLineEdit>(&d, "lineEditSampleMass"), QStringLiteral("1"));
  typeNumber(child<QLineEdit>(&d, "lineEditSampleVolume"), QStringLiteral("1"));

  // A listed material whose composition changed: asked first; No writes nothing.
  child<QTextEdit>(&d, "textEditSampleMatCompo")
      ->setPlainText(QStringLiteral("SiO2 70%\nAl2O3 30%"));
  const Sample before = sampleOf(doc);
  p.scripted.pushButton(QMessageBox::No);
  QTest::mouseClick(ok(d), Qt::LeftButton);
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(p.scripted.asked()[0].text.startsWith(
      QStringLiteral("You have changed existing material composition...")));
  QVERIFY(d.isVisible());
  QVERIFY(sampleOf(doc) == before);
  p.scripted.pushButton(QMessageBox::Yes);
  QTest::mouseClick(ok(d), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QByteArray list = edtest::readAll(materials);
  // The new text replaces the entry where it stands: Soil still comes before Water and the count
  // stays at 3.
  QVERIFY(list.contains("<COMPOSITION>SiO2 70% + Al2O3 30%</COMPOSITION>"));
  QVERIFY(list.indexOf("Soil") < list.indexOf("Water"));
  QCOMPARE(list.count("<MATERIAL "), 3);

  // A listed name typed by hand, composition untouched: no question; a new
  // name goes at the end.
  for (const char* name : {"Water", "Sand"}) {
    // The document now has mass 1, volume 1 and the 70/30 composition from the OK above, so a new
    // dialog passes every check with only the name typed.
    dialogSampleEdit again(doc);
    child<QLineEdit>(&again, "lineEditSampleMaterial")->setText(QLatin1String(name));
    p.scripted.clearAsked();
    QTest::mouseClick(ok(again), Qt::LeftButton);
    QVERIFY(p.scripted.asked().isEmpty());
    QCOMPARE(again.result(), int(QDialog::Accepted));
  }
  list = edtest::readAll(materials);
  // Water is listed and is overwritten with the document's composition, Sand is appended: 3 + 1 =
  // 4.
  QCOMPARE(list.count("<MATERIAL "), 4);
  QVERIFY(list.contains(
      "<MATERIAL NAME=\"Water\">\n        <COMPOSITION>SiO2 70% + Al2O3 30%</COMPOSITION>"));
  QVERIFY(list.lastIndexOf("NAME=\"Sand\"") > list.indexOf("NAME=\"Water\""));

  // A list that does not parse is moved aside when the editor opens.
  QVERIFY(edtest::writeAll(materials, "<TOVRIN><MATERIAL"));
  dialogSampleEdit broken(doc);
  QCOMPARE(broken.materialCompleter()->model()->rowCount(), 0);
  // The underscore in the pattern leaves out tovrin_materials.gdat itself, so only the moved copy
  // is counted. The directory is shared by the whole class and init() deletes just the list, so
  // copies set aside by another test would be counted here too.
  QCOMPARE(
      QDir(dir.path()).entryList({QStringLiteral("tovrin_materials_*.gdat")}, QDir::Files).size(),
      1);
}

void SampleTest::materialsListThatCannotBeWritten() {
  ScopedPrompts p;
  edtest::Document doc(library);
  sampled(doc);
  dialogSampleEdit d(doc);
  // Written after the dialog has opened, so it is met only when OK updates the list. It is
  // well-formed XML with a root other than TOVRIN, and must be left byte for byte as it is.
  QVERIFY(edtest::writeAll(materials, "<SPECTRUM/>"));
  child<QLineEdit>(&d, "lineEditSampleId")->setText(QStringLiteral("new"));
  QTest::mouseClick(ok(d), Qt::LeftButton);
  // The sample is set; the list's trouble is said once and the list kept.
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(sampleOf(doc).id, QStringLiteral("new"));
  // The record is written although the list can't be, so this one message is a notice and does not
  // keep the dialog open.
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(p.scripted.asked()[0].text.startsWith(
      QStringLiteral("The sample data was set, but the materials list could not be updated.")));
  QCOMPARE(edtest::readAll(materials), QByteArray("<SPECTRUM/>"));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SampleTest)
#include "test_sample.moc"
