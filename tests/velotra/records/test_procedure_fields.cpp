// The editor's fields by hand values: units, numbers, output names and
// their stamps, the reference document, the presets' enabling and the ROI
// list.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QtTest>

#include "OutputNames.h"
#include "ProceduresDialog.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_records.h"

using rectest::Files;

namespace {
// Reads the palette's Text colour and wants exact equality with Qt::red, so a field drawn in
// another shade of red counts as not red. Every check of a warning colour in these tests goes
// through here.
bool red(const QWidget* w) { return w->palette().color(QPalette::Text) == QColor(Qt::red); }
// The month, day, minute and second have one digit each, so the expected 20240305_140709 also
// proves zero padding.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(14, 7, 9));
}  // namespace

// QtTest runs the private slots in the order of declaration. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once per row and reads its row with
// QFETCH. The two names must stay paired, or QFETCH finds no data.
class FieldsTest : public QObject {
  Q_OBJECT
 private slots:
  void massUnits();
  void numberFields_data();
  void numberFields();
  void unknownUnitPreference();
  void stamps_data();
  void stamps();
  void safeNames_data();
  void safeNames();
  void outputFileNames();
  void referenceDocument();
  void sampleDateAndFiles();
  void acquisitionPresets();
  void roiList();
};

// 1.5 kg is stored as 1500 g; the unit list only changes what is shown.
void FieldsTest::massUnits() {
  ScopedPrompts prompts;
  rectest::Editing x{QString()};
  ProceduresDialog* d = x.d;
  rectest::Form form(d);
  rectest::Form* f = &form;
  // The expected micro text uses the Greek letter U+03BC, not the micro sign U+00B5 that looks the
  // same. Swapping one for the other in the list makes the comparison fail.
  QCOMPARE(f->comboBoxSampleMassUnits->itemText(0), QString("kg"));
  QCOMPARE(f->comboBoxSampleMassUnits->itemText(3), QString::fromUtf8("\u03bcg"));
  QCOMPARE(f->comboBoxSampleVolumeUnits->itemText(3), QString::fromUtf8("m\u00b3"));
  // Units are chosen by item data, not by row, because the data is the code that ends up in
  // massUnit: 1 for kilograms here, 0 for grams below. Reordering the rows would leave the stored
  // codes valid.
  f->comboBoxSampleMassUnits->setCurrentIndex(f->comboBoxSampleMassUnits->findData(1));
  rectest::type(f->lineEditSampleMass, "1.5");
  QCOMPARE(d->procedureData().sampleMass.value, 1500.0);
  QCOMPARE(d->procedureData().massUnit, 1);
  QCOMPARE(f->lineEditSampleMass->text(), QString("1.500E+00"));
  // Changing the unit after typing must rewrite the text from 1.500E+00 to 1.500E+03 and leave the
  // stored 1500.0 alone. If the text were read again in the new unit, the mass would turn into
  // 1.5.
  f->comboBoxSampleMassUnits->setCurrentIndex(f->comboBoxSampleMassUnits->findData(0));
  QCOMPARE(f->lineEditSampleMass->text(), QString("1.500E+03"));
  QCOMPARE(d->procedureData().sampleMass.value, 1500.0);
  QCOMPARE(d->procedureData().massUnit, 0);
  // 2 dL are 200 cm³.
  f->comboBoxSampleVolumeUnits->setCurrentIndex(f->comboBoxSampleVolumeUnits->findData(3));
  rectest::type(f->lineEditSampleVolume, "2");
  QCOMPARE(d->procedureData().sampleVolume.value, 200.0);
}

// Each row gives a field's object name, the typed text, the text shown afterwards and whether it
// turns red. A mass of 0 is refused, while an uncertainty of 0 is accepted and only a negative one
// is marked. Text that is no number, such as abc, is shown as 0.000E+00 in red, and a refused
// negative number stays visible as typed, in the E format.
void FieldsTest::numberFields_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<bool>("isRed");
  QTest::newRow("mass 0") << "lineEditSampleMass"
                          << "0"
                          << "0.000E+00" << true;
  QTest::newRow("mass uncertainty 0") << "lineEditSampleMassUnc"
                                      << "0"
                                      << "0.000E+00" << false;
  QTest::newRow("mass uncertainty -1") << "lineEditSampleMassUnc"
                                       << "-1"
                                       << "-1.000E+00" << true;
  QTest::newRow("volume abc") << "lineEditSampleVolume"
                              << "abc"
                              << "0.000E+00" << true;
  QTest::newRow("volume 2.5e1") << "lineEditSampleVolume"
                                << "2.5e1"
                                << "2.500E+01" << false;
  QTest::newRow("volume uncertainty -0.1") << "lineEditSampleVolumeUnc"
                                           << "-0.1"
                                           << "-1.000E-01" << true;
}

void FieldsTest::numberFields() {
  ScopedPrompts prompts;
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  QFETCH(bool, isRed);
  rectest::Editing x{QString()};
  ProceduresDialog* d = x.d;
  auto* e = d->findChild<QLineEdit*>(field);
  // The field is looked up by object name, so a renamed widget gives a null pointer. This check
  // ends the row there, before the pointer is used.
  QVERIFY(e);
  rectest::type(e, typed);
  QCOMPARE(e->text(), shown);
  QCOMPARE(red(e), isRed);
}

void FieldsTest::unknownUnitPreference() {
  ScopedPrompts prompts;
  // The preferences are written before the editor is opened, since the dialog's starting units are
  // what is tested. Code 7 belongs to no mass unit and must end as kg, while the volume code 0 is
  // known and must be selected as it is.
  VelotraSettings().setValue("preferences/model/units/mass", 7);
  VelotraSettings().setValue("preferences/model/units/volume", 0);
  void* doc = rectest::newDocument();
  ProceduresDialog* d = rectest::editor(doc);
  QCOMPARE(rectest::Form(d).comboBoxSampleMassUnits->currentText(), QString("kg"));
  QCOMPARE(rectest::Form(d).comboBoxSampleVolumeUnits->currentData().toInt(), 0);
  // The dialog was opened on this document, so it is deleted before the document is freed.
  delete d;
  rectest::freeDocument(doc);
  // The setting outlives the dialog, so a known code is put back for the tests that follow.
  VelotraSettings().setValue("preferences/model/units/mass", 0);
}

// The parts are joined by underscores in the order ID, custom text, date, time, and an empty or
// blank part adds no underscore. In the row with dots, the ID ".." becomes two underscores and the
// joiner adds a third, which gives ___v1.2_20240305.
void FieldsTest::stamps_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("custom");
  QTest::addColumn<bool>("date");
  QTest::addColumn<bool>("time");
  QTest::addColumn<QString>("stamp");
  QTest::newRow("custom only") << ""
                               << "A1" << false << false << "A1";
  QTest::newRow("custom, date, time") << ""
                                      << " A1 " << true << true << "A1_20240305_140709";
  QTest::newRow("nothing") << ""
                           << "" << false << false << "";
  QTest::newRow("blank custom") << ""
                                << "  " << false << false << "";
  QTest::newRow("all four") << "S-12"
                            << "run A" << true << true << "S-12_run A_20240305_140709";
  QTest::newRow("separators") << "a/b"
                              << "c\\d" << false << true << "a_b_c_d_140709";
  QTest::newRow("dots") << ".."
                        << "v1.2" << true << false << "___v1.2_20240305";
}

void FieldsTest::stamps() {
  ScopedPrompts prompts;
  QFETCH(QString, id);
  QFETCH(QString, custom);
  QFETCH(bool, date);
  QFETCH(bool, time);
  QFETCH(QString, stamp);
  // The moment is passed in as an argument, so the expected text doesn't depend on when the test
  // runs.
  QCOMPARE(outputStamp(id, custom, date, time, kWhen), stamp);
}

// Forbidden characters are replaced one for one, and spaces at the ends are trimmed. Dots are
// replaced only when they make up the whole part: " .. " becomes two underscores, but
// "../../etc/passwd" keeps its dots and loses just its slashes, because ".._.._etc_passwd" is a
// plain file name.
void FieldsTest::safeNames_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("safe");
  QTest::newRow("plain") << "S-12 run A"
                         << "S-12 run A";
  QTest::newRow("forbidden") << "a<b>c:d\"e|f?g*h"
                             << "a_b_c_d_e_f_g_h";
  QTest::newRow("separators") << "../../etc/passwd"
                              << ".._.._etc_passwd";
  QTest::newRow("dot") << "."
                       << "_";
  QTest::newRow("dot dot") << " .. "
                           << "__";
  QTest::newRow("control") << QString("a\nb\tc") << "a_b_c";
  QTest::newRow("micro kept") << QString::fromUtf8("\u00b5g sample")
                              << QString::fromUtf8("\u00b5g sample");
}

void FieldsTest::safeNames() {
  ScopedPrompts prompts;
  QFETCH(QString, text);
  QFETCH(QString, safe);
  QCOMPARE(safeNamePart(text), safe);
  QTemporaryDir dir;
  // The raw text goes in, not the cleaned one, so outputPath has to do the cleaning itself.
  // Whatever the row holds, the file must land directly in the given directory.
  const QString path = outputPath(dir.path(), text, ".gpro");
  QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

void FieldsTest::outputFileNames() {
  ScopedPrompts prompts;
  Files files;
  // With a device: the stamps, at the clock's time.
  void* doc = rectest::newDocument();
  {
    ProceduresDialog* d = rectest::editor(doc, true);
    // The clock is replaced before any name is asked for, so the stamp is fixed.
    d->setClock([] { return kWhen; });
    rectest::Form form(d);
    rectest::Form* f = &form;
    f->lineEditProcSampleID->setText("S-12");
    // setText doesn't emit editingFinished, so the signal a user would cause by leaving the field
    // is sent by hand.
    emit f->lineEditProcSampleID->editingFinished();
    f->checkBoxProcFileNameCustom->setChecked(true);
    f->lineEditProcFileNameCustom->setText("run A");
    f->lineEditProcFileNamePath->setText(files.out);
    QCOMPARE(d->outputFileName(),
             QDir(files.out).absoluteFilePath("S-12_run A_20240305_140709.gpro"));
    // A sample ID from a file or a user cannot lead elsewhere.
    f->lineEditProcSampleID->setText("../../x");
    QCOMPARE(QFileInfo(d->outputFileName()).absolutePath(),
             QFileInfo(files.out).absoluteFilePath());
    // With no output directory the result is the bare file name. The ID "../../x" has become
    // .._.._x, and the date and time still follow the custom text.
    f->lineEditProcFileNamePath->clear();
    QCOMPARE(d->outputFileName(), QString(".._.._x_run A_20240305_140709.gpro"));
    delete d;
  }
  rectest::freeDocument(doc);
  // Without a device: the document's name, cut at its last two dots.
  doc = rectest::newDocument(files.path("sample.2024.gxml"));
  {
    ProceduresDialog* d = rectest::editor(doc);
    rectest::Form(d).lineEditProcFileNamePath->setText(files.out);
    // From sample.2024.gxml first .gxml and then .2024 is dropped, and .gpro is added to what
    // remains. No stamp appears in this name.
    QCOMPARE(d->outputFileName(), QDir(files.out).absoluteFilePath("sample.gpro"));
    delete d;
  }
  rectest::freeDocument(doc);
}

// Only an existing PDF goes to the desktop, as a file URL.
void FieldsTest::referenceDocument() {
  ScopedPrompts prompts;
  Files files;
  rectest::Editing x{QString()};
  ProceduresDialog* d = x.d;
  QList<QUrl> opened;
  // The opener records the URL in place of starting a viewer. It holds the list by reference, so
  // it must not be called after this function ends.
  d->setUrlOpener([&](const QUrl& u) {
    opened << u;
    return true;
  });
  rectest::Form form(d);
  rectest::Form* f = &form;
  QVERIFY(!f->pushButtonProcRefDoc->isEnabled());
  for (const QString& bad : {files.text, files.path("gone.pdf"), QString("file:///etc/passwd")}) {
    f->lineEditProcRefDoc->setText(bad);
    QVERIFY2(!f->pushButtonProcRefDoc->isEnabled(), qPrintable(bad));
    QVERIFY(red(f->lineEditProcRefDoc));
    QCOMPARE(f->pushButtonProcRefDoc->toolTip(),
             QString("Not valid filename or the file doesn't exist"));
    // A disabled button ignores mouse clicks, so the signal is emitted directly to reach the
    // handler. The handler must refuse the bad name by itself, not rely on the button being
    // disabled, and the empty list below proves it.
    emit f->pushButtonProcRefDoc->clicked();
  }
  QVERIFY(opened.isEmpty());
  f->lineEditProcRefDoc->setText(files.pdf);
  QVERIFY(f->pushButtonProcRefDoc->isEnabled());
  QVERIFY(!red(f->lineEditProcRefDoc));
  // A real click this time, which gets through only because the button is enabled.
  QTest::mouseClick(f->pushButtonProcRefDoc, Qt::LeftButton);
  QCOMPARE(opened.size(), 1);
  QCOMPARE(opened[0], QUrl::fromLocalFile(files.pdf));
  QCOMPARE(opened[0].toLocalFile(), files.pdf);
}

void FieldsTest::sampleDateAndFiles() {
  ScopedPrompts prompts;
  Files files;
  rectest::Editing x{QString()};
  ProceduresDialog* d = x.d;
  rectest::Form form(d);
  rectest::Form* f = &form;
  QDateTimeEdit* date = f->dateTimeEditProcSampleDateTime;
  // A minute ahead leaves enough margin that the date is still in the future when the dialog
  // compares it with the clock.
  date->setDateTime(QDateTime::currentDateTime().addSecs(60));
  QVERIFY(red(date));
  QCOMPARE(date->toolTip(), QString("Sample measurement date/time cannot be in the future"));
  date->setDateTime(QDateTime::currentDateTime());
  QVERIFY(!red(date));
  QVERIFY(date->toolTip().isEmpty());

  f->groupBoxProcFullTemplate->setChecked(false);
  QVERIFY(f->groupBoxProcCalib->isEnabled());
  // The sample group opens only once the efficiency file is one that exists. Further down, both an
  // empty field and a missing file close it again.
  f->lineEditProcQuantifyEffFile->setText(files.efficiency);
  QVERIFY(f->groupBoxProcSample->isEnabled());
  // A click into a section and digits typed change that section, the year
  // as the others (a full section takes no digit at its cursor).
  d->show();
  // The clicks below need a window that is really on screen, with its final layout, because their
  // positions are computed from the line edit's geometry.
  QVERIFY(QTest::qWaitForWindowExposed(d));
  date->setDateTime(QDateTime(QDate(2024, 5, 14), QTime(9, 30)));
  auto* text = date->findChild<QLineEdit*>();
  QVERIFY(text);
  // Each pair is a character position in the shown text and the digits to type there. Positions 1,
  // 6 and 12 fall in the year, month and hour, so a different display format needs other
  // positions.
  for (const auto& typed :
       {std::make_pair(1, "2023"), std::make_pair(6, "11"), std::make_pair(12, "16")}) {
    // Inside the character at that position of the shown text.
    const QFontMetrics m = text->fontMetrics();
    // The x position is the left edge, a gap of 2 pixels, the width of the text before the
    // character and half the character's own width. For position 12 that is twelve characters and
    // half of the thirteenth.
    const int x = text->contentsRect().left() + 2 +
                  m.horizontalAdvance(text->text().left(typed.first)) +
                  m.horizontalAdvance(text->text().at(typed.first)) / 2;
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(x, text->height() / 2));
    QCoreApplication::processEvents();
    QTest::keyClicks(date, QLatin1String(typed.second));
  }
  // Starting from 14 May 2024, 09:30, only the three clicked sections have changed. The day 14 and
  // the minute 30 show that no digit spilled into a neighbouring section.
  QCOMPARE(date->dateTime(), QDateTime(QDate(2023, 11, 14), QTime(16, 30)));
  QVERIFY(!red(date));
  f->lineEditProcQuantifyEffFile->clear();
  QVERIFY(!f->groupBoxProcSample->isEnabled());
  f->lineEditProcQuantifyEffFile->setText(files.path("gone.geff"));
  QVERIFY(red(f->lineEditProcQuantifyEffFile));
  QVERIFY(!f->groupBoxProcSample->isEnabled());

  f->lineEditProcModelROIs->setText(files.rois);
  f->checkBoxProcModelROIs->setChecked(true);
  // Clearing the file name must both untick the box and disable it, so that no ticked option is
  // left without a file.
  f->lineEditProcModelROIs->clear();
  QVERIFY(!f->checkBoxProcModelROIs->isChecked());
  QVERIFY(!f->checkBoxProcModelROIs->isEnabled());

  f->lineEditProcFileNamePath->setText(files.path("nowhere"));
  QVERIFY(red(f->lineEditProcFileNamePath));
  f->lineEditProcFileNamePath->setText(files.out);
  QVERIFY(!red(f->lineEditProcFileNamePath));

  // The name check on the Save button.
  f->lineEditProcName->setText("   ");
  QVERIFY(!d->saveButton()->isEnabled());
  QCOMPARE(d->saveButton()->toolTip(), QString("You must set the procedure Name/ID"));
  f->lineEditProcName->setText("x");
  QVERIFY(d->saveButton()->isEnabled());
}

void FieldsTest::acquisitionPresets() {
  ScopedPrompts prompts;
  rectest::Editing x{QString()};
  ProceduresDialog* d = x.d;
  rectest::Form form(d);
  rectest::Form* f = &form;
  QCOMPARE(f->doubleSpinBoxProcAcqTime->minimum(), 0.01);
  QCOMPARE(f->doubleSpinBoxProcAcqTime->maximum(), 31536000.0);
  QCOMPARE(f->spinBoxProcAcqCounts->value(), 1000);
  QCOMPARE(f->spinBoxProcAcqCounts->maximum(), 2147483646);
  QCOMPARE(f->spinBoxProcAcqCountsChnEnd->maximum(), 16384);
  // While the group is unticked, everything in it is disabled, whatever its own boxes say.
  for (QWidget* w :
       std::initializer_list<QWidget*>{f->checkBoxProcAcqTime, f->doubleSpinBoxProcAcqTime,
                                       f->checkBoxProcAcqCounts, f->spinBoxProcAcqCounts})
    QVERIFY(!w->isEnabled());
  // Ticking the group enables both boxes, but a value field also needs its own box ticked. Time is
  // ticked from the start, so its field opens at once, while the counts field and its frame wait
  // for their box.
  f->groupBoxProcAcq->setChecked(true);
  QVERIFY(f->checkBoxProcAcqTime->isEnabled());
  QVERIFY(f->doubleSpinBoxProcAcqTime->isEnabled());
  QVERIFY(f->checkBoxProcAcqCounts->isEnabled());
  QVERIFY(!f->spinBoxProcAcqCounts->isEnabled());
  QVERIFY(!f->frameProcAcqCounts->isEnabled());
  f->checkBoxProcAcqCounts->setChecked(true);
  QVERIFY(f->spinBoxProcAcqCounts->isEnabled());
  QVERIFY(f->frameProcAcqCounts->isEnabled());
  f->checkBoxProcAcqTime->setChecked(false);
  QVERIFY(!f->doubleSpinBoxProcAcqTime->isEnabled());
  // A document without ROIs: only "(none)", and no "In ROI".
  QCOMPARE(f->comboBoxProcAcqCountsROI->count(), 1);
  QVERIFY(!f->checkBoxProcAcqCountsROI->isEnabled());
}

void FieldsTest::roiList() {
  ScopedPrompts prompts;
  void* doc = rectest::newDocument();
  std::vector<uint32_t> counts(1024, 5);
  // The spectrum and the ROIs are put into the document before the editor opens, because the list
  // is checked right after opening.
  QCOMPARE(gxSPCSetSpectrum(doc, counts.data(), 1024), 0);
  void* roi = nullptr;
  QCOMPARE(gxROIAdd(doc, 100, 200, 3, 1, 1, true, &roi, nullptr), 0);
  QCOMPARE(gxROIAdd(doc, 300, 340, 3, 1, 1, true, &roi, nullptr), 0);
  ProceduresDialog* d = rectest::editor(doc);
  rectest::Form form(d);
  rectest::Form* f = &form;
  QComboBox* list = f->comboBoxProcAcqCountsROI;
  // Row 0 is the entry for no ROI, so ROI-0 stands at row 1 and ROI-1 at row 2.
  QCOMPARE(list->count(), 3);
  QCOMPARE(list->itemText(1), QString("ROI-0 [100-200]"));
  QCOMPARE(list->itemText(2), QString("ROI-1 [300-340]"));
  f->groupBoxProcAcq->setChecked(true);
  f->checkBoxProcAcqCounts->setChecked(true);
  // Values set by hand, unlike the limits of either ROI, show whether a choice in the list
  // overwrites them. Row 0 must leave the 7 in place, while row 1 copies the limits 100 and 200
  // into the two fields.
  f->spinBoxProcAcqCountsChnStart->setValue(7);
  f->spinBoxProcAcqCountsChnEnd->setValue(9);
  list->setCurrentIndex(0);
  QCOMPARE(f->spinBoxProcAcqCountsChnStart->value(), 7);
  list->setCurrentIndex(1);
  QCOMPARE(f->spinBoxProcAcqCountsChnStart->value(), 100);
  QCOMPARE(f->spinBoxProcAcqCountsChnEnd->value(), 200);
  delete d;
  rectest::freeDocument(doc);
}

// The macro creates the application object that widgets need and runs the slots. Since the
// Q_OBJECT class is declared in a .cpp file, its moc output is included after it.
QTEST_MAIN(FieldsTest)
#include "test_procedure_fields.moc"
