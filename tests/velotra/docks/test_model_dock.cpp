// The analysis model dock on real documents: its form and lists, the fill
// from the document, the writes of what the widgets show, the values kept
// for what they cannot show, the commands, rights, a fit in progress and a
// closed view.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "ModelDockWidget.h"
#include "Prompts.h"
#include "gx.h"
#include "support_documents.h"

namespace {

// Drives the dock as a user would and reads the result back from the document through the gx
// getters, or the other way round: sets a document up and reads the widgets. Widgets are found by
// object name through a helper that aborts the run when a name is missing, so a renamed widget
// shows up at once. Rights are given to the dock apart from the document, and edits are made by
// typed keys, clicks or a changed combo row. Prompts are answered from a script queued beforehand.
// The tests share no document or dock.
template <class T>
T* child(QWidget* dock, const char* name) {
  T* w = dock->findChild<T*>(QLatin1String(name));
  if (!w) qFatal("no widget %s", name);
  return w;
}

QStringList texts(QComboBox* box) {
  QStringList t;
  for (int i = 0; i < box->count(); ++i) t << box->itemText(i);
  return t;
}

// Reads the number stored with each row, which is what the document keeps. It often differs from
// the row index, so the tests compare both lists. A row without a number reads as 0.
QList<int> codes(QComboBox* box) {
  QList<int> c;
  for (int i = 0; i < box->count(); ++i) c << box->itemData(i).toInt();
  return c;
}

// Every right but the ones given.
void rightsWithout(ModelDockWidget* dock, std::initializer_list<int> missing) {
  // Rights are numbered through three 32-bit words, the last holding only six bits, 64 to 69.
  // Right 17 is bit 17 of the first word; right 32 gives 32 / 32 = 1 and 32 % 32 = 0, so bit 0 of
  // the second.
  uint32_t w[3] = {~0u, ~0u, 0x3Fu};
  for (int r : missing) w[r / 32] &= ~(1u << (r % 32));
  dock->setUserRights(w[0], w[1], w[2]);
}

// Types a value into a spin box as a user does: select all, type, Return.
void typeInto(QAbstractSpinBox* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
  // Return makes the spin box take the typed text as its value and emit editingFinished.
  QTest::keyClick(box, Qt::Key_Return);
}

// Goes through real key events because setText would emit neither textEdited nor editingFinished,
// and a write that waits for the end of editing would not happen.
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Gives the document as text for a before and after comparison. A failed write returns an empty
// array, so callers check for that before they compare.
QByteArray gxmlOf(void* h, const QString& path) {
  if (gxWriteGXML(h, path, GXML_DOCUMENT) != 0) return QByteArray();
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  QByteArray all = f.readAll();
  // The writing time is the one thing two writes of one document differ in.
  QList<QByteArray> kept;
  // A line is dropped whole when it holds today's date in ISO form, so nothing else on such a line
  // takes part in the comparison.
  const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
  for (const QByteArray& line : all.split('\n'))
    if (!line.contains(today)) kept << line;
  return kept.join('\n');
}

}  // namespace

class ModelDockTest : public QObject {
  Q_OBJECT
 private slots:
  void formAndOptionLists();
  void fillShowsTheDocument();
  void pageEnablingByRightsModeAndResults_data();
  void pageEnablingByRightsModeAndResults();
  void editsWriteWhatIsShown();
  void longNonAsciiLibraryNameStaysWhole();
  void rightsLeaveTheirSettingsAsStored();
  void noStaleWriteBack();
  void commandsSignalAndCheck();
  void referenceFiles();
  void noEditsWhileFitted();
  void closedDocumentIsLetGo();
  void altKeysReachTheMenus();
};

// Looks at a dock that has never seen a document, so everything here is the form's own starting
// state.
void ModelDockTest::formAndOptionLists() {
  ModelDockWidget dock;
  QCOMPARE(dock.objectName(), QStringLiteral("ModelDockWidget"));
  QCOMPARE(dock.allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  auto* box = child<QToolBox>(&dock, "modeltoolBox");
  QCOMPARE(box->count(), 6);
  QCOMPARE(box->currentIndex(), 0);
  QCOMPARE(box->itemText(3), QStringLiteral("NID"));

  // One expected combo box: its texts in display order, the code stored with each row, and the row
  // selected before a document is shown.
  struct List {
    const char* name;
    QStringList texts;
    QList<int> codes;
    int current;
  };
  const QString mu(QChar(0x03BC));
  // Texts and codes must stay paired when a row is added or moved, since the code is what ends up
  // in the document. In the fit methods, for example, row 1 carries 3 and row 2 carries 2, and
  // gram stands in row 2 of the mass units with code 0.
  const List lists[] = {
      {"comboContModelSinglet", {"Linear", "Step"}, {1, 2}, 0},
      {"comboContModelMultiplet", {"Linear", "Step"}, {1, 2}, 0},
      {"comboPeakSrchMethod",
       {"Hypermet", "Digital filter", "Top hat", "Mariscotti", "Phillips-Marlow", "Robertson", "Sterlinski"},
       {1, 2, 3, 4, 5, 6, 7}, 0},
      {"comboPMarkMethod",
       {"Using FWHM calibration", "Derive FWHM from 2nd differential", "Using 1st and 2nd differential",
        "Theoretical from detector material"}, {1, 2, 3, 4}, 0},
      {"comboBoxFitMethod", {"Non-linear least squares", "Parameter Optimization by Accelerated Grid Search", "Bayesian"},
       {0, 3, 2}, 0},
      {"comboBoxNIDdelta", {"keV", "%", "FWHM"}, {0, 1, 2}, 0},
      {"comboBoxQuantMethod", {"Simple activity", "Weighted activity"}, {0, 2}, 1},
      {"comboBoxQuantResults", {"Per nuclide", "Per peak"}, {1, 0}, 0},
      {"comboBoxQuantReportUnits", {"Bq", "kBq", "MBq", "Ci", "mCi", mu + "Ci"}, {0, 1, 2, 3, 4, 5}, 0},
      {"comboBoxQuantNormFactor", {"None", "Sample mass", "Sample volume"}, {0, 1, 2}, 0},
      {"comboBoxQuantMassUnits", {mu + "g", "mg", "g", "kg"}, {3, 2, 0, 1}, 2},
  };
  for (const List& l : lists) {
    auto* c = child<QComboBox>(&dock, l.name);
    QCOMPARE(texts(c), l.texts);
    QCOMPARE(codes(c), l.codes);
    QVERIFY2(c->currentIndex() == l.current, l.name);
  }
  QCOMPARE(child<QComboBox>(&dock, "comboBoxQuantMassUnits")->currentData().toInt(), 0);  // g, from the default
  QCOMPARE(child<QComboBox>(&dock, "comboContModelFullSpct")->count(), 0);

  auto* detectors = child<QComboBox>(&dock, "comboBoxDetectors");
  QCOMPARE(detectors->count(), 18);
  QCOMPARE(detectors->currentText(), QStringLiteral("NaI(Tl)"));
  const auto* model = qobject_cast<QStandardItemModel*>(detectors->model());
  // Rows 0, 7 and 13 are group headings without flags, so they can be neither selected nor
  // enabled. That leaves 15 detectors in 18 rows, and their codes do not follow the rows: row 16
  // carries 15.
  for (int row : {0, 7, 13}) QCOMPARE(model->item(row)->flags(), Qt::NoItemFlags);
  QCOMPARE(detectors->itemData(16).toInt(), 15);
  // The arrow keys step over the group headers.
  detectors->setCurrentIndex(8);
  detectors->setFocus();
  // One step up from row 8 would be row 7, a heading, so the selection has to land on row 6.
  QTest::keyClick(detectors, Qt::Key_Up);
  QCOMPARE(detectors->currentIndex(), 6);

  QCOMPARE(child<QSpinBox>(&dock, "spinBoxContModelAveChannels")->value(), 3);
  auto* sensitivity = child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity");
  QCOMPARE(sensitivity->minimum(), 0.2);
  QCOMPARE(sensitivity->maximum(), 500.0);
  QCOMPARE(child<QSpinBox>(&dock, "spinBoxPeakSrchFilterWitdth")->suffix(), QStringLiteral(" chn"));
  QCOMPARE(child<QDoubleSpinBox>(&dock, "doubleSpinBoxPMarkSigma")->suffix(), QStringLiteral(" [x Sigma]"));
  for (const char* name : {"doubleSpinBoxQuantMDADecisionError1", "doubleSpinBoxQuantMDADecisionError2",
                           "doubleSpinBoxQuantMDAISOConfidenceError"}) {
    auto* e = child<QDoubleSpinBox>(&dock, name);
    QCOMPARE(e->maximum(), 50.0);
    QCOMPARE(e->suffix(), QStringLiteral(" %"));
    QCOMPARE(e->decimals(), 1);
  }
  // These widgets exist in the form but are hidden explicitly. isHidden can tell that although the
  // dock itself is not shown. They still hold state: the fill test finds the hidden full spectrum
  // button checked.
  for (const char* hidden : {"radioButtonContModelFullSpct", "radioButtoContModelIndPeaks", "groupBoxContBackgroundFile",
                             "radiobuttonPMarkChannels", "spinBoxPMarkBoundaryChan", "checkBoxDocSearch", "chkUseFixCalib",
                             "checkBoxNIDfromRois", "doubleSpinBoxQuantMDAISOConfidenceError"})
    QVERIFY2(child<QWidget>(&dock, hidden)->isHidden(), hidden);
  QVERIFY(!child<QWidget>(&dock, "radioButtonQuantWeightByKeylines")->isHidden());
  QVERIFY(!child<QWidget>(&dock, "doubleSpinBoxQuantMDADecisionError2")->isEnabled());
}

// Sets the document up through the gx setters before the dock exists, mostly with values that
// differ from the dock's starting state, so a widget that was not filled is noticed.
void ModelDockTest::fillShowsTheDocument() {
  TestDocument d;
  QCOMPARE(gxPSSetMethod(d.h, 1), 0);
  QCOMPARE(gxPSSetFiterWidth(d.h, 9), 0);
  QCOMPARE(gxPSSetSensitivity(d.h, 4.2), 0);
  QCOMPARE(gxBKGSetBackgroundType(d.h, 1), 0);
  QCOMPARE(gxBKGSetBackNoAveChannels(d.h, 6), 0);
  // Method 1 appears as the matrix button, with the threshold field shown. Mode 1 selects "%", and
  // the tolerance, stored as the fraction 0.05, appears as 5. The correction bit 0x04 appears as
  // the yield box.
  QCOMPARE(gxNIDsetNIDsettings(d.h, 1, 1, 0.05, 40.0, 0x02 | 0x10, 0x04), 0);
  // Code 3 is the second entry of the fit methods, so the combo box must land on row 1 and not on
  // row 3.
  QCOMPARE(gxPFSetMethod(d.h, 3), 0);
  QCOMPARE(gxDETSetDetectorType(d.h, 15, false), 0);
  QCOMPARE(gxSAMSetSampleID(d.h, QStringLiteral("S-1")), 0);
  // A mass of zero with a volume of 250 makes the two normalisations differ: the mass entry must
  // be greyed out while the volume entry stays available.
  QCOMPARE(gxSAMSetSampleMass(d.h, 0.0, 0.0, 0), 0);
  QCOMPARE(gxSAMSetSampleVolume(d.h, 250.0, 0.0, 0), 0);
  stActivitySettings a;
  a.method = 0;
  a.weightingMethod = 1;
  a.report = 0;
  // Unit code 4 is mCi, and weighting 1 appears as the button for weighting by intensity.
  a.unit = 4;
  a.decimals = 5;
  a.atSampleDate = true;
  QCOMPARE(gxPEAKSetActivitySettings(d.h, a), 0);

  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.updateFromDocument(d.h, QStringLiteral("doc.gxml"), false);
  QCOMPARE(dock.windowTitle(), QStringLiteral("doc.gxml"));
  QCOMPARE(child<QComboBox>(&dock, "comboPeakSrchMethod")->currentIndex(), 0);
  QCOMPARE(child<QSpinBox>(&dock, "spinBoxPeakSrchFilterWitdth")->value(), 9);
  QCOMPARE(child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity")->value(), 4.2);
  QVERIFY(child<QRadioButton>(&dock, "radioButtonContModelFullSpct")->isChecked());
  QCOMPARE(child<QSpinBox>(&dock, "spinBoxContModelAveChannels")->value(), 6);
  QVERIFY(child<QRadioButton>(&dock, "radioButtonNIDMatrix")->isChecked());
  QVERIFY(!child<QWidget>(&dock, "doubleSpinBoxNIDNuclideThreshold")->isHidden());
  QCOMPARE(child<QComboBox>(&dock, "comboBoxNIDdelta")->currentData().toInt(), 1);
  QCOMPARE(child<QDoubleSpinBox>(&dock, "doubleSpinBoxNIDdelta")->value(), 5.0);  // 0.05 in percent
  QVERIFY(child<QCheckBox>(&dock, "checkBoxNIDstructSearch")->isChecked());
  QVERIFY(child<QCheckBox>(&dock, "checkBoxNIDCorrectionsYield")->isChecked());
  QCOMPARE(child<QComboBox>(&dock, "comboBoxFitMethod")->currentIndex(), 1);
  QCOMPARE(child<QComboBox>(&dock, "comboBoxDetectors")->currentText(), QStringLiteral("HPGe"));
  QCOMPARE(child<QLineEdit>(&dock, "lineEditSampleID")->text(), QStringLiteral("S-1"));
  QCOMPARE(child<QComboBox>(&dock, "comboBoxQuantMethod")->currentIndex(), 0);
  QVERIFY(child<QRadioButton>(&dock, "radioButtonQuantWeightByIntensity")->isChecked());
  QCOMPARE(child<QComboBox>(&dock, "comboBoxQuantReportUnits")->currentText(), QStringLiteral("mCi"));
  QCOMPARE(child<QSpinBox>(&dock, "spinBoxQuantPrecision")->value(), 5);
  QVERIFY(child<QCheckBox>(&dock, "checkBoxQuantAtSampleDate")->isChecked());
  // The two reference times exclude each other: with the sample date checked, the measurement
  // start cannot be chosen.
  QVERIFY(!child<QCheckBox>(&dock, "checkBoxQuantAtMeasurementStart")->isEnabled());
  const auto* norm = qobject_cast<QStandardItemModel*>(child<QComboBox>(&dock, "comboBoxQuantNormFactor")->model());
  QCOMPARE(norm->item(1)->flags(), Qt::NoItemFlags);  // no sample mass
  QVERIFY(norm->item(2)->flags() & Qt::ItemIsEnabled);
  // Filling changes many widgets, which emit the same signals as edits by the user. The dock must
  // not count those as edits.
  QVERIFY(!dock.isModelEdited());

  // The FWHM unit is not offered on the NID page without a FWHM calibration.
  QCOMPARE(gxCALFwhmSetDone(d.h, false), 0);
  // The calibration was changed behind the dock's back and no new fill follows. Turning to the NID
  // page is what makes the dock look at the document again.
  child<QToolBox>(&dock, "modeltoolBox")->setCurrentIndex(3);
  const auto* units = qobject_cast<QStandardItemModel*>(child<QComboBox>(&dock, "comboBoxNIDdelta")->model());
  QCOMPARE(units->item(2)->flags(), Qt::NoItemFlags);
  // The entry also loses its code, so it cannot be read as a valid unit while it is greyed out.
  QVERIFY(!units->item(2)->data(Qt::UserRole).isValid());

  // A null document: identifiers empty, identification all zero.
  dock.updateFromDocument(nullptr, QString(), false);
  QCOMPARE(child<QLineEdit>(&dock, "lineEditSampleID")->text(), QString());
  // The matrix method of the previous document must not stay behind: method 0 is the tentative
  // one.
  QVERIFY(child<QRadioButton>(&dock, "radioButtonNIDTentative")->isChecked());
}

// Character i of the enabled column is page i, counted from 0. Losing right 17 leaves only page 0,
// while right 32 governs page 0 alone. MCS mode closes the pages from 2 on even when efficiency
// and peaks are there.
void ModelDockTest::pageEnablingByRightsModeAndResults_data() {
  QTest::addColumn<QList<int>>("missing");
  QTest::addColumn<bool>("mcs");
  QTest::addColumn<bool>("efficiency");
  QTest::addColumn<bool>("peaks");
  QTest::addColumn<QString>("enabled");  // pages 0..5
  QTest::newRow("all") << QList<int>{} << false << true << true << "111111";
  QTest::newRow("no peaks") << QList<int>{} << false << true << false << "111000";
  QTest::newRow("no efficiency") << QList<int>{} << false << false << true << "111110";
  QTest::newRow("mcs") << QList<int>{} << true << true << true << "110000";
  QTest::newRow("no 16") << QList<int>{16} << false << true << true << "100001";
  QTest::newRow("no 17") << QList<int>{17} << false << true << true << "100000";
  QTest::newRow("no 23") << QList<int>{23} << false << true << true << "111110";
  QTest::newRow("no 32") << QList<int>{32} << false << true << true << "011111";
}

void ModelDockTest::pageEnablingByRightsModeAndResults() {
  QFETCH(QList<int>, missing);
  QFETCH(bool, mcs);
  QFETCH(bool, efficiency);
  QFETCH(bool, peaks);
  QFETCH(QString, enabled);
  TestDocument d;
  // A plain TestDocument has neither an efficiency nor peaks, so each row adds just what it names.
  if (efficiency) d.setEfficiency(0.02);
  if (peaks) d.addPeak(d.addRoi(1310, 1337), 1323.4);
  ModelDockWidget dock;
  // The words are kept here, not set through rightsWithout, because the second dock below needs
  // the same ones.
  uint32_t w[3] = {~0u, ~0u, 0x3Fu};
  for (int r : missing) w[r / 32] &= ~(1u << (r % 32));
  dock.setUserRights(w[0], w[1], w[2]);
  dock.updateFromDocument(d.h, QString(), mcs);
  // Puts the six page states and the import button into one string, so a failed comparison shows
  // all of it at once, for example "111110 import".
  const auto pages = [](ModelDockWidget& shown) {
    auto* box = child<QToolBox>(&shown, "modeltoolBox");
    QString got;
    for (int i = 0; i < 6; ++i) got += box->isItemEnabled(i) ? '1' : '0';
    return got +
           (child<QPushButton>(&shown, "pushButtonModelImport")->isEnabled() ? " import" : "");
  };
  // Right 17 is the only one in the table that also takes the import button away.
  const QString expected = enabled + (missing.contains(17) ? QString() : QStringLiteral(" import"));
  QCOMPARE(pages(dock), expected);
  // As the window does it: the document first, the rights after.
  ModelDockWidget later;
  later.updateFromDocument(d.h, QString(), mcs);
  later.setUserRights(w[0], w[1], w[2]);
  QCOMPARE(pages(later), expected);
}

// Each widget is changed and the document read back without any explicit commit, so the dock has
// to write by itself as soon as an edit is made.
void ModelDockTest::editsWriteWhatIsShown() {
  TestDocument d;
  makeQuantified(&d);
  char none[] = "";
  // Starts with method 0 and equal errors of 5, so the later changes to 7.5, 2.5 and method 1 can
  // be told from what was stored.
  QCOMPARE(gxMDASetCalcSettings(d.h, true, false, 0, 5, 5, 5, false, false, none, 1, 0, 0, 3), 0);
  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.show();
  dock.updateFromDocument(d.h, QString(), false);

  // Row 2 carries code 3, and that is the number expected from the getter below.
  child<QComboBox>(&dock, "comboPeakSrchMethod")->setCurrentIndex(2);
  typeInto(child<QSpinBox>(&dock, "spinBoxPeakSrchFilterWitdth"), QStringLiteral("17"));
  typeInto(child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity"), QStringLiteral("6.5"));
  child<QComboBox>(&dock, "comboContModelSinglet")->setCurrentIndex(1);
  child<QComboBox>(&dock, "comboBoxDetectors")->setCurrentIndex(10);  // LaBr3
  child<QComboBox>(&dock, "comboBoxFitMethod")->setCurrentIndex(2);
  int v = 0;
  double x = 0;
  // The comma expression runs the getter first and then yields the variable it filled, so the
  // comparison sees the value and not the return code.
  QCOMPARE((gxPSGetMethod(d.h, &v), v), 3);
  QCOMPARE((gxPSGetFilterWidth(d.h, &v), v), 17);
  QCOMPARE((gxPSGetSensitivity(d.h, &x), x), 6.5);
  QCOMPARE((gxBKGGetBackMethodSinglet(d.h, &v), v), 2);
  QCOMPARE((gxDETGetDetectorType(d.h, &v), v), 2);
  QCOMPARE((gxPFGetMethod(d.h, &v), v), 2);

  // Choosing "%" writes its own value, 10 %, as a fraction; typed values too.
  auto* unit = child<QComboBox>(&dock, "comboBoxNIDdelta");
  auto* delta = child<QDoubleSpinBox>(&dock, "doubleSpinBoxNIDdelta");
  // Changing the unit does not convert the number shown: the percent unit brings its own 10 with
  // no decimals, which reaches the document as 0.1.
  unit->setCurrentIndex(1);
  QCOMPARE(delta->value(), 10.0);
  QCOMPARE(delta->decimals(), 0);
  int method = 0, mode = 0;
  double tolerance = 0, threshold = 0;
  unsigned flags = 0, corrections = 0;
  // Refreshes all the NID variables at once. It has to be called again after each edit, as they
  // are copies.
  auto readNid = [&]() { gxNIDgetNIDsettings(d.h, &method, &mode, &tolerance, &threshold, &flags, &corrections); };
  readNid();
  QCOMPARE(mode, 1);
  QCOMPARE(tolerance, 0.1);
  for (const auto& c : {std::make_pair("5", 0.05), std::make_pair("1", 0.01)}) {
    typeInto(delta, QLatin1String(c.first));
    readNid();
    // QCOMPARE on doubles allows a small relative difference, so dividing the percentage by 100
    // needs no exact result.
    QCOMPARE(tolerance, c.second);
  }
  QTest::mouseClick(child<QCheckBox>(&dock, "checkBoxNIDtagSearch"), Qt::LeftButton);
  readNid();
  // The tag search stands for two bits together, 0x02 and 0x08, and both must be set after the
  // click.
  QCOMPARE(flags & 0x0Au, 0x0Au);

  // DIN 32645 writes beta equal to alpha.
  child<QToolBox>(&dock, "modeltoolBox")->setCurrentIndex(5);
  // The errors are equal, so the box starts checked and ties beta to alpha. This click unchecks
  // it, and only then can the second error keep a value of its own, 2.5 beside 7.5.
  QTest::mouseClick(child<QCheckBox>(&dock, "checkBoxQuantMDADecisionErrorSame"), Qt::LeftButton);
  typeInto(child<QDoubleSpinBox>(&dock, "doubleSpinBoxQuantMDADecisionError2"), QStringLiteral("2.5"));
  typeInto(child<QDoubleSpinBox>(&dock, "doubleSpinBoxQuantMDADecisionError1"), QStringLiteral("7.5"));
  bool calc = false, iso = false, lines = false, ext = false;
  int mdaMethod = -1;
  double e1 = 0, e2 = 0, e3 = 0;
  // The null pointers, and the zero size for the library name, leave out the outputs that are not
  // needed here.
  gxMDAGetCalcSettingsN(d.h, &calc, &iso, &mdaMethod, &e1, &e2, &e3, &lines, &ext, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  QCOMPARE(e1, 7.5);
  QCOMPARE(e2, 2.5);
  QTest::mouseClick(child<QRadioButton>(&dock, "radioButtonQuantMDAKTA"), Qt::LeftButton);
  gxMDAGetCalcSettingsN(d.h, &calc, &iso, &mdaMethod, &e1, &e2, &e3, &lines, &ext, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  QCOMPARE(mdaMethod, 1);
  // The 2.5 typed before is replaced by alpha's 7.5. The box that ties them is checked again and
  // locked, so they cannot be set apart under this method.
  QCOMPARE(e2, 7.5);
  QVERIFY(child<QCheckBox>(&dock, "checkBoxQuantMDADecisionErrorSame")->isChecked());
  QVERIFY(!child<QCheckBox>(&dock, "checkBoxQuantMDADecisionErrorSame")->isEnabled());

  // Identifiers go in when editing finishes, trimmed.
  typeInto(child<QLineEdit>(&dock, "lineEditSampleID"), QStringLiteral("  probe 7 "));
  QString id;
  gxSAMGetSampleID(d.h, &id);
  QCOMPARE(id, QStringLiteral("probe 7"));
  // Even after all these edits the flag is false, since each of them has already reached the
  // document.
  QVERIFY(!dock.isModelEdited());
}

void ModelDockTest::longNonAsciiLibraryNameStaysWhole() {
  TestDocument d;
  makeQuantified(&d);
  char none[] = "";
  QCOMPARE(gxMDASetCalcSettings(d.h, true, false, 0, 5, 5, 5, false, false, none, 1, 0, 0, 3), 0);
  QTemporaryDir scratch;
  // About 300 bytes of UTF-8 in folders below the file system's name limit.
  QString folder = scratch.path();
  // Each folder name takes about 128 bytes, as the accented and Greek letters need two bytes in
  // UTF-8. That stays below the usual limit of 255 for one name, while three of them make a long
  // path.
  for (int i = 0; i < 3; ++i) folder += QStringLiteral("/Bibliothèque µ-Strahler ") + QString(QChar(0x03B3)) + QString::number(i) +
                                        QStringLiteral(" ÄÖÜäöü éè ") + QString(40, QChar(0x00E9));
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/Außen.grad");
  // Guards the test itself: with a shorter path it would no longer show that long names are kept
  // whole.
  QVERIFY(path.toUtf8().size() > 300);
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();

  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.updateFromDocument(d.h, QString(), false);
  QTest::mouseClick(child<QCheckBox>(&dock, "checkBoxQuantMDAIncExternalLib"), Qt::LeftButton);
  ScopedPrompts prompts;
  // The answer must be queued before the action is triggered, because the chooser is answered
  // while trigger runs.
  prompts.scripted.pushText(path);
  child<QLineEdit>(&dock, "lineEditQuantMDAIncExternalLib")->findChild<QAction*>("actionChooseMdaExternalLibrary")->trigger();
  std::vector<char> buffer(4096);
  bool calc = false, iso = false;
  // The size goes with the buffer, and 4096 bytes leave ample room, so a cut name could only come
  // from the way it was stored.
  QCOMPARE(gxMDAGetCalcSettingsN(d.h, &calc, &iso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, buffer.data(),
                                 int(buffer.size()), nullptr, nullptr, nullptr, nullptr),
           0);
  QCOMPARE(QString::fromUtf8(buffer.data()), path);
  // Filling again from the document closes the circle: the name must also come back whole into the
  // field.
  dock.updateFromDocument(d.h, QString(), false);
  QCOMPARE(child<QLineEdit>(&dock, "lineEditQuantMDAIncExternalLib")->text(), path);
}

// A missing right may change what the dock shows, but a later write of other settings must not
// carry that into the document.
void ModelDockTest::rightsLeaveTheirSettingsAsStored() {
  TestDocument d;
  QCOMPARE(gxPEAKSetMassCalcSettings(d.h, true, 1, 0, 2), 0);
  char none[] = "";
  QCOMPARE(gxMDASetCalcSettings(d.h, true, true, 2, 5, 5, 5, true, false, none, 1, 0, 0, 3), 0);
  for (int missing : {23, 24}) {
    ModelDockWidget dock;
    rightsWithout(&dock, {missing});
    dock.updateFromDocument(d.h, QString(), false);
    // Without right 23 the mass box shows unchecked although the document has it on. The pass for
    // right 24 does not depend on what its box shows.
    QVERIFY(!child<QCheckBox>(&dock, missing == 23 ? "checkBoxQuantMassCalculation" : "checkBoxQuantMDAIncRadLines")
                 ->isChecked() || missing == 24);
    // An edit elsewhere on the dock sets off a write. Without it the stored flags would stay as
    // they are anyway and prove nothing.
    typeInto(child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity"), QStringLiteral("5.5"));
    double s = 0;
    QCOMPARE((gxPSGetSensitivity(d.h, &s), s), 5.5);
    bool mass = false, calc = false, iso = false, lines = false;
    gxPEAKGetMassCalcSettings(d.h, &mass, nullptr, nullptr, nullptr);
    gxMDAGetCalcSettingsN(d.h, &calc, &iso, nullptr, nullptr, nullptr, nullptr, &lines, nullptr, nullptr, 0, nullptr,
                          nullptr, nullptr, nullptr);
    // All four were set to true at the start. The message names the right that was missing in the
    // failing pass.
    QVERIFY2(mass && calc && iso && lines, qPrintable(QString::number(missing)));
  }
  // Without right 17 nothing is written at all.
  ModelDockWidget dock;
  rightsWithout(&dock, {17});
  dock.updateFromDocument(d.h, QString(), false);
  typeInto(child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity"), QStringLiteral("9.5"));
  double s = 0;
  // 5.5 is what the loop above left in this same document, so the typed 9.5 has been kept out.
  QCOMPARE((gxPSGetSensitivity(d.h, &s), s), 5.5);
}

void ModelDockTest::noStaleWriteBack() {
  TestDocument first, continuum, fwhm;
  // Continuum method 5 and three chosen tags at a 1 % tolerance.
  QCOMPARE(gxBKGSetBackMethodSinglet(continuum.h, 5), 0);
  QCOMPARE(gxBKGSetBackMethodMultiplet(continuum.h, 5), 0);
  QCOMPARE(gxNIDsetNIDsettings(continuum.h, 0, 1, 0.01, 0.0, 0x02 | 0x08, 0), 0);
  int tags[] = {3, 7, 9};
  QCOMPARE(gxNIDsetNIDtags(continuum.h, tags, 3), 0);
  QCOMPARE(gxPSSetSensitivity(continuum.h, 3.55), 0);
  // The FWHM tolerance mode without a FWHM calibration.
  QCOMPARE(gxNIDsetNIDsettings(fwhm.h, 0, 2, 1.25, 0.0, 0x02, 0), 0);
  QCOMPARE(gxCALFwhmSetDone(fwhm.h, false), 0);

  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.show();
  // Another document is shown first, so values left in the widgets from it would turn up in the
  // next one if the dock mixed them.
  dock.updateFromDocument(first.h, QString(), false);
  child<QToolBox>(&dock, "modeltoolBox")->setCurrentIndex(3);
  QTemporaryDir scratch;
  for (void* h : {continuum.h, fwhm.h}) {
    dock.updateFromDocument(h, QString(), false);
    // Taken after the fill, so the difference found below comes from the one edit alone.
    const QByteArray before = gxmlOf(h, scratch.filePath(QStringLiteral("before.gxml")));
    QVERIFY(!before.isEmpty());
    QString id;
    gxSAMGetSampleID(h, &id);
    typeInto(child<QLineEdit>(&dock, "lineEditSampleID"), QStringLiteral("changed-id"));
    const QByteArray after = gxmlOf(h, scratch.filePath(QStringLiteral("after.gxml")));
    QList<QByteArray> a = before.split('\n'), b = after.split('\n');
    // The lines are compared by position, which makes sense only while both texts have the same
    // number of them.
    QCOMPARE(a.size(), b.size());
    int differing = 0;
    for (int i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        ++differing;
        QVERIFY2(b[i].contains("changed-id"), b[i].constData());
      }
    // Exactly one line may change, the sample ID. Zero would mean that the edit was never written,
    // and more would mean that it dragged other settings along.
    QCOMPARE(differing, 1);
  }
}

void ModelDockTest::commandsSignalAndCheck() {
  TestDocument d;
  // Both calibrations are marked as not done, so the commands that depend on them have something
  // to object to.
  QCOMPARE(gxCALFwhmSetDone(d.h, false), 0);
  QCOMPARE(gxCALEnSetDone(d.h, false, QString()), 0);
  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.updateFromDocument(d.h, QString(), false);
  QSignalSpy find(&dock, &ModelDockWidget::doPeakSearchMarking), fit(&dock, &ModelDockWidget::doFit),
      nid(&dock, &ModelDockWidget::doNID), quantify(&dock, &ModelDockWidget::doQuantifyActivities),
      clearRois(&dock, &ModelDockWidget::clearMarkedRois);
  ScopedPrompts prompts;

  child<QComboBox>(&dock, "comboPMarkMethod")->setCurrentIndex(0);  // FWHM calibration
  QTest::mouseClick(child<QToolButton>(&dock, "toolbuttonPMarkDoPeaks"), Qt::LeftButton);
  // The missing calibration does not stop the command: the dock asks once, falls back to another
  // method and still emits the signal.
  QCOMPARE(find.count(), 1);
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QVERIFY(prompts.scripted.asked()[0].text.contains(QStringLiteral("Default method will be used.")));
  int m = 0;
  QCOMPARE((gxPMGetMethod(d.h, &m), m), 2);
  // The fallback has to show in the combo box as well as in the document, or the next write would
  // bring the old choice back.
  QCOMPARE(child<QComboBox>(&dock, "comboPMarkMethod")->currentData().toInt(), 2);

  QTest::mouseClick(child<QToolButton>(&dock, "toolButtonFittingDo"), Qt::LeftButton);
  QCOMPARE(fit.count(), 1);
  QCOMPARE(prompts.scripted.asked().size(), 2);
  QVERIFY(prompts.scripted.asked()[1].text.contains(QStringLiteral("Energy calibration has not yet been done.")));
  child<QComboBox>(&dock, "comboBoxFitMethod")->setCurrentIndex(2);  // Bayesian: no check
  QTest::mouseClick(child<QToolButton>(&dock, "toolButtonFittingDo"), Qt::LeftButton);
  QCOMPARE(fit.count(), 2);
  // Still two prompts in total: the Bayesian fit goes ahead without the question about the energy
  // calibration.
  QCOMPARE(prompts.scripted.asked().size(), 2);

  QTest::mouseClick(child<QPushButton>(&dock, "toolbtDoNID"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(&dock, "pushButtonQuantCalculate"), Qt::LeftButton);
  QTest::mouseClick(child<QToolButton>(&dock, "toolbuttonPMarkClear"), Qt::LeftButton);
  QCOMPARE(nid.count(), 1);
  QCOMPARE(quantify.count(), 1);
  QCOMPARE(clearRois.count(), 1);

  // A cancelled library chooser unchecks its search.
  QTest::mouseClick(child<QCheckBox>(&dock, "checkBoxNIDbackupSearch"), Qt::LeftButton);
  // No answer has been queued, so the chooser comes back without a file. A search without a
  // library makes no sense, hence the box is unchecked again.
  child<QLineEdit>(&dock, "lineEditNIDbackupLib")->findChild<QAction*>("actionChooseNidBackupLibrary")->trigger();
  QVERIFY(!child<QCheckBox>(&dock, "checkBoxNIDbackupSearch")->isChecked());
  QCOMPARE(prompts.scripted.asked().last().title, QStringLiteral("Select external library file"));
}

void ModelDockTest::referenceFiles() {
  QTemporaryDir scratch;
  const QString noPeaks = scratch.filePath(QStringLiteral("nopeaks.gxml"));
  const QString unidentified = scratch.filePath(QStringLiteral("fitted.gxml"));
  {
    TestDocument empty;
    QCOMPARE(gxWriteGXML(empty.h, noPeaks, GXML_DOCUMENT), 0);
    // This one gets a fitted peak but no nuclide, so it can serve as a reference by peaks and not
    // by nuclides.
    TestDocument fitted;
    fitted.setSpectrum({{1323.4, 10000}});
    fitted.addPeak(fitted.addRoi(1310, 1337), 1323.4);
    fitted.addFit(1323.4, 10000, 110);
    QCOMPARE(gxWriteGXML(fitted.h, unidentified, GXML_DOCUMENT), 0);
  }
  TestDocument d;
  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.updateFromDocument(d.h, QString(), false);
  auto* field = child<QLineEdit>(&dock, "lineEditFittingReferenceFile");
  QAction* choose = field->findChild<QAction*>("actionChooseReferenceSpectrum");
  ScopedPrompts prompts;
  prompts.scripted.pushText(noPeaks);
  choose->trigger();
  // A refused file must not stay in the field, as if it had been accepted.
  QCOMPARE(field->text(), QString());
  QVERIFY(prompts.scripted.asked().last().text.contains(QStringLiteral("File does not contain any peak.")));

  prompts.scripted.pushText(unidentified);
  choose->trigger();
  QCOMPARE(field->text(), unidentified);
  QVERIFY(child<QRadioButton>(&dock, "radioButtonFittingReferenceFileByPeaks")->isChecked());
  QVERIFY(!child<QRadioButton>(&dock, "radioButtonFittingReferenceFileByNuclides")->isEnabled());
  QVERIFY(child<QToolButton>(&dock, "toolButtonFittingReferenceFileClear")->isEnabled());

  // Cancelled with a file named: nothing changes.
  prompts.scripted.pushCancel();
  // Unlike the library chooser, which unchecks its box, cancelling here keeps the file already
  // chosen.
  choose->trigger();
  QCOMPARE(field->text(), unidentified);
}

void ModelDockTest::noEditsWhileFitted() {
  TestDocument d;
  ModelDockWidget dock;
  rightsWithout(&dock, {});
  dock.updateFromDocument(d.h, QString(), false);
  auto* sensitivity = child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity");
  double before = 0;
  gxPSGetSensitivity(d.h, &before);
  dock.setDocumentBusy(d.h, true);
  QVERIFY(!sensitivity->isEnabled());
  // Disabling a widget stops only the user; setValue still changes it. So both this change and the
  // explicit commit that follows have to be turned away by the dock itself.
  sensitivity->setValue(before + 10);
  dock.commitToDocument(d.h);
  double now = 0;
  QCOMPARE((gxPSGetSensitivity(d.h, &now), now), before);
  // When the fit is over the dock shows the document again.
  dock.setDocumentBusy(d.h, false);
  QVERIFY(sensitivity->isEnabled());
  // The widget held the old value plus 10 a moment ago, so finding the old one shows that the dock
  // was filled again.
  QCOMPARE(sensitivity->value(), before);
}

void ModelDockTest::closedDocumentIsLetGo() {
  ModelDockWidget dock;
  rightsWithout(&dock, {});
  {
    TestDocument d;
    dock.updateFromDocument(d.h, QString(), false);
    // Has to be called while the document still exists, that is, before the block ends and d is
    // destroyed.
    dock.documentClosed(d.h);
  }
  // The cast gives both sides the same type, which QCOMPARE needs.
  QCOMPARE(dock.boundDocument(), static_cast<HANDLE>(nullptr));
  // Edits and commands after the close reach no document.
  typeInto(child<QDoubleSpinBox>(&dock, "doubleSpinBoxPeakSrchSensitivity"), QStringLiteral("4.5"));
  // There is no document left to read back from. The test passes when these edits, the command and
  // the page change run through without using the old handle.
  child<QComboBox>(&dock, "comboBoxNIDdelta")->setCurrentIndex(2);
  QTest::mouseClick(child<QPushButton>(&dock, "toolbtDoNID"), Qt::LeftButton);
  child<QToolBox>(&dock, "modeltoolBox")->setCurrentIndex(3);
}

// Docked in a window with menus, the dock takes no Alt key of theirs: Alt+D
// opens the Detector menu and leaves the continuum settings as they are.
void ModelDockTest::altKeysReachTheMenus() {
  QMainWindow window;
  QMenu* detector = window.menuBar()->addMenu(QStringLiteral("&Detector"));
  detector->addAction(QStringLiteral("Settings"));
  // The window becomes the dock's parent and deletes it, so the pointer needs no clean-up.
  auto* dock = new ModelDockWidget(&window);
  window.addDockWidget(Qt::RightDockWidgetArea, dock);
  window.show();
  window.activateWindow();
  // Qt hands Alt shortcuts only to the active window, so the key must wait until activation has
  // taken place.
  QVERIFY(QTest::qWaitForWindowActive(&window));
  child<QToolBox>(dock, "modeltoolBox")->setCurrentIndex(1);  // the continuum page
  auto* restore = child<QToolButton>(dock, "toolButtonDefBackground");
  // A hidden button would not take part in the contest for the key. Only with this page open does
  // the test show that the button leaves Alt+D alone.
  QVERIFY(restore->isVisible());
  QSignalSpy pressed(restore, &QToolButton::clicked);
  auto* channels = child<QSpinBox>(dock, "spinBoxContModelAveChannels");
  // The focus sits inside the dock, on a field beside the button, where a shortcut of the dock's
  // own would be picked up first.
  channels->setFocus();
  QTest::keyClick(channels, Qt::Key_D, Qt::AltModifier);
  // The menu may open a little later through the event loop, so the check is repeated until it
  // does or time runs out.
  QTRY_VERIFY(detector->isVisible());
  QCOMPARE(pressed.count(), 0);
  // Closes the popup before the window goes, since an open menu holds on to the keyboard and
  // mouse.
  detector->hide();
}

QTEST_MAIN(ModelDockTest)
#include "test_model_dock.moc"
