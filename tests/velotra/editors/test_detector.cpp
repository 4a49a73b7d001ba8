// The detector editor on real documents and the real nuclear library: what
// it shows, what Save writes into the document and the database, the checks
// and the ways out that write nothing, the resolution points and the
// reference document.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include "CDetector.h"
#include "DetectorDialog.h"
#include "DocumentState.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_editors.h"

using edtest::child;

namespace {

// A snapshot of what the two detector getters return, so a test can show that a document is
// unchanged by comparing one taken before with one taken after.
struct Detector {
  int type = 0;
  QString name, crystal, serial, model, maker, comments;
  CDetector::detCert cert;
  // A field added to detCert must be added here as well, or changes to it go unnoticed. Voltages
  // are compared without a tolerance, which works because both sides are read back from stored
  // values, and points must match in order too.
  bool operator==(const Detector& o) const {
    return type == o.type && name == o.name && crystal == o.crystal && serial == o.serial &&
           model == o.model && maker == o.maker && comments == o.comments &&
           cert.date == o.cert.date && cert.referenceDocument == o.cert.referenceDocument &&
           cert.biasVoltage == o.cert.biasVoltage && cert.cryostatModel == o.cert.cryostatModel &&
           cert.resolutionPoints == o.cert.resolutionPoints;
  }
};

// Data and certificate come from separate calls whose results are not checked; fields a call does
// not fill keep their defaults, such as type 0.
Detector detectorOf(void* doc) {
  Detector d;
  gxDETGetDetectorData(doc, &d.type, &d.name, &d.crystal, &d.serial, &d.model, &d.maker,
                       &d.comments);
  gxDETGetDetectorCertificate(doc, &d.cert);
  return d;
}

// Fills a document with values that show what the editor does to them: the blanks around the name
// must be trimmed, and the escaped ampersand in the comments must not be decoded. Type 2 is the
// one the combo box shows as LaBr3. refDoc is passed on as given, blanks included.
void setDetector(void* doc, const QString& refDoc = QString()) {
  QCOMPARE(gxDETSetDetectorData(doc, 2, QStringLiteral(" LaBr-7 "), QString(),
                                QStringLiteral("S-1"), QStringLiteral("B380"),
                                QStringLiteral("Maker"), QStringLiteral("a<b &amp;\nnext")),
           0);
  CDetector::detCert cert;
  cert.date = QDate(2023, 6, 1);
  cert.biasVoltage = 850;
  cert.referenceDocument = refDoc;
  cert.resolutionPoints = {QPointF(edtest::kCs137_662, 19.5)};
  QCOMPARE(gxDETSetDetectorCertificate(doc, cert), 0);
}

QPushButton* saveButton(DetectorDialog& d) { return child<QPushButton>(&d, "pushButtonDetSave"); }

}  // namespace

// The library and the folder live for the whole run and are shared; documents and dialogs are
// built anew in each test. init() clears the database file, so no test sees records saved by
// another.
class DetectorTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test, so the dialogs build their number texts with a decimal point,
  // as in 19.50, whatever the machine's locale is.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }
  void init();
  void showsTheDocumentAndSaveWritesWhatItShows();
  void checksInOrderWithFocus();
  void waysOutWriteNothing();
  void busyDocumentIsRefused();
  void resolutionPoints_data();
  void resolutionPoints();
  void pointsReplaceAndRemove();
  void databaseNamesAndLookup();
  void databaseThatCannotBeWritten();
  void referenceDocument();

 private:
  edtest::Library library;
  QTemporaryDir dir;
  QString database;
};

// Qt Test calls this before each test function and before each data row of resolutionPoints(). The
// file is removed rather than emptied, so a test can take its mere existence as proof of a write.
void DetectorTest::init() {
  QVERIFY(library.ok());
  database = dir.filePath(QStringLiteral("tovrin_detectors.gdat"));
  QFile::remove(database);
  // The editor takes the database path from this setting; it must be stored before a dialog is
  // built, since the names are read when the editor opens.
  VelotraSettings().setValue(QStringLiteral("default_data_dirs/DetectorData"), database);
}

void DetectorTest::showsTheDocumentAndSaveWritesWhatItShows() {
  ScopedPrompts p;
  edtest::Document doc(library);
  setDetector(doc);
  velotra::DocumentState state;
  state.setHandle(doc);
  // Created after setHandle(), so the single notice expected below can only come from the dialog's
  // work.
  QSignalSpy changed(&state, &velotra::DocumentState::changed);
  DetectorDialog d(doc, true, nullptr, &state);
  QVERIFY(d.deviceConnected());
  QCOMPARE(d.windowTitle(), QStringLiteral("Detector editor"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditDetName")->text(), QStringLiteral("LaBr-7"));
  QCOMPARE(child<QComboBox>(&d, "comboBoxDetType")->currentText(), QStringLiteral("LaBr3"));
  // Comments are plain text both ways.
  QCOMPARE(child<QTextEdit>(&d, "textEditDetComments")->toPlainText(),
           QStringLiteral("a<b &amp;\nnext"));
  QCOMPARE(child<QDateEdit>(&d, "dateEditDetDate")->date(), QDate(2023, 6, 1));
  QCOMPARE(child<QDoubleSpinBox>(&d, "doubleSpinBoxDetVoltage")->value(), 850.0);
  QListWidget* points = child<QListWidget>(&d, "listWidgetDetResLines");
  QCOMPARE(points->count(), 1);
  QVERIFY(points->item(0)->text().endsWith(QStringLiteral(") = 19.50 keV")));

  auto* type = child<QComboBox>(&d, "comboBoxDetType");
  // Looked up by text, so the test does not depend on the order of the entries. The change from
  // LaBr3 to HPGe must take the stored type from 2 to 15.
  type->setCurrentIndex(type->findText(QStringLiteral("HPGe")));
  child<QLineEdit>(&d, "lineEditDetModel")->setText(QStringLiteral("  GC4018 "));
  child<QTextEdit>(&d, "textEditDetComments")
      ->setPlainText(QStringLiteral("x > y\n<b>not bold</b>"));
  child<QDoubleSpinBox>(&d, "doubleSpinBoxDetVoltage")->setValue(-3500);
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));

  const Detector after = detectorOf(doc);
  QCOMPARE(after.type, 15);
  QCOMPARE(after.name, QStringLiteral("LaBr-7"));
  QCOMPARE(after.model, QStringLiteral("GC4018"));
  QCOMPARE(after.serial, QStringLiteral("S-1"));
  QCOMPARE(after.maker, QStringLiteral("Maker"));
  QCOMPARE(after.comments, QStringLiteral("x > y\n<b>not bold</b>"));
  QCOMPARE(after.cert.biasVoltage, -3500.0);
  QCOMPARE(after.cert.date, QDate(2023, 6, 1));
  QCOMPARE(after.cert.resolutionPoints, std::vector<QPointF>{QPointF(edtest::kCs137_662, 19.5)});
  // A new type adapts the calibrations too: one notice says both.
  QCOMPARE(changed.size(), 1);
  // The first argument of the first notice carries a set of flags; testing for equality rules out
  // extra flags as well as missing ones.
  QCOMPARE(changed[0][0].value<velotra::DocumentChanges>(),
           velotra::DocumentChanges(velotra::DocumentChange::Records |
                                    velotra::DocumentChange::Calibrations));
  QVERIFY(edtest::readAll(database).contains("<NAME>LaBr-7</NAME>"));
  QVERIFY(p.scripted.asked().isEmpty());
}

void DetectorTest::checksInOrderWithFocus() {
  ScopedPrompts p;
  edtest::Document doc(library);
  const Detector before = detectorOf(doc);
  DetectorDialog d(doc, false);
  d.show();
  // Widgets hold the keyboard focus only in an active window, so the focus checks below need the
  // window activated and the wait that follows.
  QApplication::setActiveWindow(&d);
  QVERIFY(QTest::qWaitForWindowActive(&d));
  struct Step {
    const char* fill;  // filled before the next Save
    const char* message;
    const char* focus;
  };
  // Each step fills the field the previous message complained about, so the next Save gets exactly
  // one check further. The first step fills nothing and meets four blank fields, of which only the
  // name may be reported.
  const Step steps[] = {
      {nullptr, "Not valid detector name", "lineEditDetName"},
      {"lineEditDetName", "Not valid detector model", "lineEditDetModel"},
      {"lineEditDetModel", "Not valid detector serial number", "lineEditDetSN"},
      {"lineEditDetSN", "Not valid detector manufacturer", "lineEditDetManufacturer"},
  };
  // Blanks only count as empty.
  for (const char* f :
       {"lineEditDetName", "lineEditDetModel", "lineEditDetSN", "lineEditDetManufacturer"})
    child<QLineEdit>(&d, f)->setText(QStringLiteral("   "));
  for (const Step& s : steps) {
    if (s.fill) child<QLineEdit>(&d, s.fill)->setText(QStringLiteral("x"));
    p.scripted.clearAsked();
    QTest::mouseClick(saveButton(d), Qt::LeftButton);
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].text, QString::fromLatin1(s.message));
    // The focus may arrive only after events are processed, hence the retrying check.
    QTRY_VERIFY2(child<QWidget>(&d, s.focus)->hasFocus(), s.focus);
    QVERIFY(d.isVisible());
  }
  child<QLineEdit>(&d, "lineEditDetManufacturer")->setText(QStringLiteral("x"));
  // One day ahead is already refused, while today, set further down, is still accepted.
  child<QDateEdit>(&d, "dateEditDetDate")->setDate(QDate::currentDate().addDays(1));
  p.scripted.clearAsked();
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  QCOMPARE(p.scripted.asked().size(), 1);
  QCOMPARE(p.scripted.asked()[0].text, QStringLiteral("Not valid detector certification date"));
  QTRY_VERIFY(child<QWidget>(&d, "dateEditDetDate")->hasFocus());
  // Covers all five refused saves: the four blank fields and the date.
  QVERIFY(detectorOf(doc) == before);

  child<QDateEdit>(&d, "dateEditDetDate")->setDate(QDate::currentDate());
  p.scripted.clearAsked();
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  QVERIFY(p.scripted.asked().isEmpty());
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(detectorOf(doc).cert.date, QDate::currentDate());
}

void DetectorTest::waysOutWriteNothing() {
  ScopedPrompts p;
  edtest::Document doc(library);
  setDetector(doc);
  const Detector before = detectorOf(doc);
  const QByteArray noDatabase;
  // Changes a name, a required value and the point list at once, so a stray write would show.
  // Emptying the serial number also makes Save fail its check, which the third block below relies
  // on.
  auto edit = [](DetectorDialog& d) {
    child<QLineEdit>(&d, "lineEditDetName")->setText(QStringLiteral("changed"));
    child<QLineEdit>(&d, "lineEditDetSN")->clear();
    child<QListWidget>(&d, "listWidgetDetResLines")->clear();
  };
  {  // Cancel
    DetectorDialog d(doc, false);
    d.show();
    edit(d);
    QTest::mouseClick(
        child<QDialogButtonBox>(&d, "buttonBoxDetOkCancel")->button(QDialogButtonBox::Cancel),
        Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
  }
  {  // Escape and Return do nothing; the close button rejects and keeps the geometry
    DetectorDialog d(doc, false);
    d.show();
    edit(d);
    // By default QDialog rejects on Escape, and Return can press a default button; this editor
    // must do neither.
    QTest::keyClick(&d, Qt::Key_Escape);
    QTest::keyClick(child<QLineEdit>(&d, "lineEditDetName"), Qt::Key_Return);
    QVERIFY(d.isVisible());
    QVERIFY(p.scripted.asked().isEmpty());
    d.resize(720, 600);
    QVERIFY(d.close());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(VelotraSettings().contains(QStringLiteral("preferences/detectordialog/geometry")));
  }
  {  // a failed Save, then Cancel
    DetectorDialog d(doc, false);
    d.show();
    edit(d);
    QTest::mouseClick(saveButton(d), Qt::LeftButton);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(d.isVisible());
    d.reject();
  }
  QVERIFY(detectorOf(doc) == before);
  // init() removed the file, so it could exist now only if one of these dialogs had written it.
  QVERIFY(!QFileInfo::exists(database));
  {  // the geometry stored at the close comes back
    DetectorDialog again(doc, false);
    QCOMPARE(again.size(), QSize(720, 600));
  }
}

void DetectorTest::busyDocumentIsRefused() {
  ScopedPrompts p;
  edtest::Document doc(library);
  setDetector(doc);
  const Detector before = detectorOf(doc);
  velotra::DocumentState state;
  state.setHandle(doc);
  state.setBusy(velotra::DocumentState::Busy::Fitting);
  DetectorDialog d(doc, false, nullptr, &state);
  d.show();
  // The other fields hold valid values from setDetector(), so the busy state is the only reason
  // left to refuse.
  child<QLineEdit>(&d, "lineEditDetModel")->setText(QStringLiteral("changed"));
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  QCOMPARE(p.scripted.asked().size(), 1);
  QCOMPARE(p.scripted.asked()[0].text,
           velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Fitting));
  QVERIFY(d.isVisible());
  QVERIFY(detectorOf(doc) == before);
  // The document going away closes the editor.
  state.close();
  QVERIFY(!d.isVisible());
  QCOMPARE(d.result(), int(QDialog::Rejected));
}

void DetectorTest::resolutionPoints_data() {
  // typed goes into the width field with unit selected, keV is the value that must be stored, and
  // shown is the end of the list row.
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("unit");
  QTest::addColumn<double>("keV");
  QTest::addColumn<QString>("shown");
  QTest::newRow("keV") << "1.3"
                       << "keV" << 1.3 << ") = 1.30 keV";
  // 1300 eV divided by 1000 gives 1.3 keV for storage, while the row keeps the unit the user
  // chose.
  QTest::newRow("eV") << "1300"
                      << "eV" << 1.3 << ") = 1300.00 eV";
  // 1 % of Cs-137's 661.657 keV.
  QTest::newRow("percent") << "1"
                           << "%" << 6.61657 << ") = 1.00 %";
}

void DetectorTest::resolutionPoints() {
  QFETCH(QString, typed);
  QFETCH(QString, unit);
  QFETCH(double, keV);
  QFETCH(QString, shown);
  ScopedPrompts p;
  edtest::Document doc(library);
  DetectorDialog d(doc, false);
  auto* energies = child<QComboBox>(&d, "comboBoxDetResEn");
  // The "DetRes" radiations of the library, ordered by energy.
  QVERIFY(energies->count() >= 4);
  QVERIFY(energies->isEnabled() && child<QWidget>(&d, "toolButtonDetResAdd")->isEnabled());
  // Comparing neighbours is enough to find duplicates, because equal entries would stand side by
  // side in a sorted list.
  for (int i = 1; i < energies->count(); ++i)
    QVERIFY(energies->itemText(i - 1) != energies->itemText(i));
  // The entry's data is a QPoint with the radiation key in x, here 54 for the 662 keV line of
  // Cs-137.
  const int cs = energies->findData(QPoint(edtest::kCs137_662, 1));
  QVERIFY(cs >= 0);
  QVERIFY(energies->itemText(cs).startsWith(QStringLiteral("Cs-137")));
  energies->setCurrentIndex(cs);
  auto* units = child<QComboBox>(&d, "comboBoxDetResFwhmUnit");
  QCOMPARE(units->currentText(), QStringLiteral("keV"));  // no preference stored
  units->setCurrentIndex(units->findText(unit));
  auto* fwhm = child<QLineEdit>(&d, "lineEditDetResFwhm");
  // A decimal comma is no number here, whatever the locale.
  fwhm->setText(QStringLiteral("1,3"));
  QTest::mouseClick(child<QToolButton>(&d, "toolButtonDetResAdd"), Qt::LeftButton);
  QListWidget* list = child<QListWidget>(&d, "listWidgetDetResLines");
  QCOMPARE(list->count(), 0);
  fwhm->setText(typed);
  QTest::keyClick(fwhm, Qt::Key_Return);
  QCOMPARE(list->count(), 1);
  QVERIFY2(list->item(0)->text().endsWith(shown), qPrintable(list->item(0)->text()));
  QCOMPARE(d.resolutionPoints().size(), size_t(1));
  QCOMPARE(int(d.resolutionPoints()[0].x()), edtest::kCs137_662);
  // The percent case is computed, 1 / 100 * 661.657 = 6.61657, so binary rounding calls for a
  // tolerance.
  QVERIFY(qAbs(d.resolutionPoints()[0].y() - keV) < 1e-9);

  // Selecting the row gives the value back in its unit.
  fwhm->clear();
  units->setCurrentIndex(units->findText(QStringLiteral("keV")));
  // Row 0 may already be the current one, and selecting it again would send no signal; going
  // through -1 forces a change.
  list->setCurrentRow(-1);
  list->setCurrentRow(0);
  QCOMPARE(units->currentText(), unit);
  // The text comes back as typed, 1300 and not the 1300.00 of the list row.
  QCOMPARE(fwhm->text(), typed);

  // Saved into the certificate as radiation key and keV.
  for (const char* f :
       {"lineEditDetName", "lineEditDetModel", "lineEditDetSN", "lineEditDetManufacturer"})
    child<QLineEdit>(&d, f)->setText(QStringLiteral("x"));
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  CDetector::detCert cert;
  QCOMPARE(gxDETGetDetectorCertificate(doc, &cert), 0);
  QCOMPARE(cert.resolutionPoints.size(), size_t(1));
  QCOMPARE(cert.resolutionPoints[0].x(), double(edtest::kCs137_662));
  QVERIFY(qAbs(cert.resolutionPoints[0].y() - keV) < 1e-9);
}

void DetectorTest::pointsReplaceAndRemove() {
  ScopedPrompts p;
  edtest::Document doc(library);
  DetectorDialog d(doc, false);
  QListWidget* list = child<QListWidget>(&d, "listWidgetDetResLines");
  auto* units = child<QComboBox>(&d, "comboBoxDetResFwhmUnit");
  units->setCurrentIndex(units->findText(QStringLiteral("keV")));
  // The rows keep the order of adding, not of energy: 1332, 662, 122. The later checks on index 1
  // rely on that.
  d.addResolutionPoint(edtest::kCo60_1332, 1.9);
  d.addResolutionPoint(edtest::kCs137_662, 1.4);
  d.addResolutionPoint(edtest::kCo57_122, 0.9);
  QCOMPARE(list->count(), 3);
  // A second value for one radiation replaces its row where it stands.
  d.addResolutionPoint(edtest::kCs137_662, 1.6);
  QCOMPARE(list->count(), 3);
  QVERIFY(list->item(1)->text().endsWith(QStringLiteral(") = 1.60 keV")));
  QCOMPARE(d.resolutionPoints()[1], QPointF(edtest::kCs137_662, 1.6));
  // Zero and negative values, and a radiation the library does not know, add nothing.
  d.addResolutionPoint(edtest::kCs137_662, 0);
  d.addResolutionPoint(edtest::kCs137_662, -1);
  d.addResolutionPoint(999999, 1.0);
  QCOMPARE(list->count(), 3);

  QStringList offered;
  // Stands in for the blocking popup: it notes the entries and returns the action a user would
  // have clicked. If Remove point is disabled or absent, pick stays null, nothing is removed and
  // the count check below fails.
  d.setMenuRunner([&](QMenu* menu, const QPoint&) -> QAction* {
    QAction* pick = nullptr;
    for (QAction* a : menu->actions()) {
      offered << a->text();
      if (a->text() == QLatin1String("Remove point") && a->isEnabled()) pick = a;
    }
    return pick;
  });
  list->setCurrentRow(0);
  list->item(0)->setSelected(true);
  // Rows 0 and 2 are selected around the middle one. Once row 0 is gone, the old row 2 stands at
  // index 1, so the removal must not go by outdated indexes.
  list->item(2)->setSelected(true);
  emit list->customContextMenuRequested(QPoint(2, 2));
  QCOMPARE(offered, (QStringList{QStringLiteral("Remove point"), QStringLiteral("Clear points")}));
  QCOMPARE(list->count(), 1);
  QCOMPARE(d.resolutionPoints()[0].x(), double(edtest::kCs137_662));
}

void DetectorTest::databaseNamesAndLookup() {
  ScopedPrompts p;
  edtest::Document first(library);
  setDetector(first);
  {
    DetectorDialog d(first, false);
    QTest::mouseClick(saveButton(d), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }
  const QByteArray saved = edtest::readAll(database);
  {
    DetectorDialog d(first, false);
    QTest::mouseClick(saveButton(d), Qt::LeftButton);
  }
  // Saved twice, one record, the same bytes.
  QCOMPARE(edtest::readAll(database), saved);
  QCOMPARE(saved.count("<DETECTOR>"), 1);

  // Another document offers the stored name and loads its record.
  edtest::Document second(library);
  DetectorDialog d(second, false);
  QCOMPARE(d.detectorCompleter()->model()->rowCount(), 1);
  QCOMPARE(d.detectorCompleter()->model()->index(0, 0).data().toString(), QStringLiteral("LaBr-7"));
  // Stands for the user picking the name from the popup; the name is all the dialog gets to find
  // the record.
  emit d.detectorCompleter()->activated(QStringLiteral("LaBr-7"));
  QCOMPARE(child<QLineEdit>(&d, "lineEditDetModel")->text(), QStringLiteral("B380"));
  QCOMPARE(child<QComboBox>(&d, "comboBoxDetType")->currentData().toInt(), 2);
  QCOMPARE(child<QDoubleSpinBox>(&d, "doubleSpinBoxDetVoltage")->value(), 850.0);
  QCOMPARE(child<QListWidget>(&d, "listWidgetDetResLines")->count(), 1);
  // Nothing reaches the second document before Save.
  QVERIFY(detectorOf(second).model.isEmpty());

  // A record holding a number out of its range is not taken; the user is
  // told the file, the field and the value.
  {
    // The pattern replaces everything between the opening tag and the next tag, turning 850 into
    // nan while the XML stays well formed, so only the check of the value can refuse it.
    QString bad = QString::fromUtf8(saved);
    bad.replace(QRegularExpression(QStringLiteral("<BIAS_VOLTAGE>[^<]*")),
                QStringLiteral("<BIAS_VOLTAGE>nan"));
    QVERIFY(edtest::writeAll(database, bad.toUtf8()));
    DetectorDialog refusing(second, false);
    p.scripted.clearAsked();
    emit refusing.detectorCompleter()->activated(QStringLiteral("LaBr-7"));
    QCOMPARE(p.scripted.asked().size(), 1);
    const QString said = p.scripted.asked()[0].text;
    QVERIFY2(said.contains(database) && said.contains(QStringLiteral("bias voltage is nan")),
             qPrintable(said));
    // The whole record is refused, not just the bad field: even the model, which is valid, is not
    // filled in.
    QVERIFY(child<QLineEdit>(&refusing, "lineEditDetModel")->text().isEmpty());
    QVERIFY(edtest::writeAll(database, saved));
    p.scripted.clearAsked();
  }

  // A database that does not parse is moved aside when the editor opens; the
  // next Save starts a new file and the old bytes are kept beside it.
  QVERIFY(edtest::writeAll(database, "<TOVRIN><DETECTOR>"));
  {
    // Opening must already deal with the broken file; the empty completer shows that no name was
    // taken from it.
    DetectorDialog broken(first, false);
    QCOMPARE(broken.detectorCompleter()->model()->rowCount(), 0);
    QTest::mouseClick(saveButton(broken), Qt::LeftButton);
    QVERIFY(p.scripted.asked().isEmpty());
  }
  // The underscore in the pattern keeps the database itself out of the list, as its name goes on
  // with a dot at that place.
  const QStringList aside =
      QDir(dir.path()).entryList({QStringLiteral("tovrin_detectors_*.gdat")}, QDir::Files);
  QCOMPARE(aside.size(), 1);
  QCOMPARE(edtest::readAll(dir.filePath(aside.first())), QByteArray("<TOVRIN><DETECTOR>"));
  // The new file holds only the first document's record, written from the same data as before, so
  // it equals the bytes saved at the start.
  QCOMPARE(edtest::readAll(database), saved);
}

void DetectorTest::databaseThatCannotBeWritten() {
  ScopedPrompts p;
  edtest::Document doc(library);
  setDetector(doc);
  // The order matters: a file already broken at this point would be moved aside when the dialog
  // opens, and Save would then succeed.
  DetectorDialog d(doc, false);
  // The file turns unreadable after the editor read the names.
  QVERIFY(edtest::writeAll(database, "<TOVRIN><DETECTOR>"));
  child<QLineEdit>(&d, "lineEditDetModel")->setText(QStringLiteral("new model"));
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(p.scripted.asked()[0].text.startsWith(
      QStringLiteral("Your detector data was successfully set...\n\nBut the detectors database "
                     "file could not be updated")));
  // A failed database update gives a message but neither undoes the change to the document nor
  // keeps the dialog open.
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(detectorOf(doc).model, QStringLiteral("new model"));
  // Unreadable bytes are left as they are, not replaced by a file holding the new record alone.
  QCOMPARE(edtest::readAll(database), QByteArray("<TOVRIN><DETECTOR>"));
}

void DetectorTest::referenceDocument() {
  ScopedPrompts p;
  const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
  QVERIFY(edtest::writeAll(pdf, "%PDF-1.4\n"));
  edtest::Document doc(library);
  setDetector(doc, QStringLiteral("  ") + pdf + QStringLiteral(" "));
  DetectorDialog d(doc, false);
  QList<QUrl> opened;
  // Records the address instead of starting a viewer; returning true reports success to the
  // dialog.
  d.setUrlOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  auto* line = child<QLineEdit>(&d, "lineEditDetRefDoc");
  auto* view = child<QToolButton>(&d, "toolButtonDetRefDocView");
  QVERIFY(view->isEnabled());
  QCOMPARE(line->toolTip(), QStringLiteral("Full filename"));
  QTest::mouseClick(view, Qt::LeftButton);
  QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});

  struct Case {
    QString text;
    bool enabled;
  };
  // The text is taken as a plain path to something that exists. A web address or a file URL is no
  // such path, so the button is disabled for both.
  const Case cases[] = {{dir.filePath(QStringLiteral("missing.pdf")), false},
                        {QStringLiteral("https://example.org/x.pdf"), false},
                        {QStringLiteral("file:///etc/passwd"), false},
                        {QString(), false},
                        // A folder passes the check but is no file to open.
                        {dir.path(), true}};
  for (const Case& c : cases) {
    line->setText(c.text);
    QCOMPARE(view->isEnabled(), c.enabled);
    if (!c.enabled)
      QCOMPARE(line->toolTip(), QStringLiteral("Not valid filename or the file doesn't exist"));
    // Called directly, since a disabled button would ignore a click; the method must check the
    // text itself and show one message per case.
    d.openReferenceDocument();
  }
  // Still the one opened at the start: none of the five cases may reach the opener.
  QCOMPARE(opened.size(), 1);
  QCOMPARE(p.scripted.asked().size(), int(std::size(cases)));

  // The path is stored trimmed; browsing takes the chosen file.
  p.scripted.pushText(pdf);
  // The path queued above is the scripted answer to the file chooser, so it has to be in place
  // before the action is triggered.
  line->findChild<QAction*>(QStringLiteral("actionDetRefDocSearch"))->trigger();
  QCOMPARE(line->text(), pdf);
  QTest::mouseClick(saveButton(d), Qt::LeftButton);
  CDetector::detCert cert;
  gxDETGetDetectorCertificate(doc, &cert);
  QCOMPARE(cert.referenceDocument, pdf);
}

QTEST_MAIN(DetectorTest)
#include "test_detector.moc"
