// The certificate editor through its widgets: reading, header and line
// changes, the checks before anything is written, the reference-date rule,
// activity units, removing lines, nuclide lookups, the reference document
// and ".gref" files.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>
#include <QLabel>
#include <QtTest>
#include <cmath>
#include <functional>

#include "DocumentState.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"
#include "cLibRadiation.h"
#include "dialogCertificates.h"
#include "gx.h"
#include "support_calibration.h"
#include "support_efficiency.h"

using C = dialogCertificates;
using efftest::child;

namespace {

// The measurement start the fixture certificates are built around. The tests place reference dates
// relative to it, so moving it moves every date with it, while changing its time spec would also
// change what the date fields compare with.
const QDateTime kStart(QDate(2024, 5, 14), QTime(9, 30), Qt::LocalTime);


// Three lines of the fixture library dated `offset` seconds from the start.
void* certificateDocument(qint64 offset = -3600) {
  // The order of the keys fixes the rows: 0 is Cs-137, 1 is the 1173 keV line and 2 the 1332 keV
  // line of Co-60. Tests select rows by these numbers.
  const caltest::Library& lib = caltest::library();
  std::vector<efftest::CertificateLine> lines;
  for (int key : {lib.cs662, lib.co1173, lib.co1332}) {
    efftest::CertificateLine l;
    l.key = key;
    l.nuclide = key == lib.cs662 ? QStringLiteral("Cs-137") : QStringLiteral("Co-60");
    l.energy = key == lib.cs662 ? 661.657 : key == lib.co1173 ? 1173.228 : 1332.492;
    l.intensity = 90;
    l.activity = {1000, 15};
    // All three lines carry the same half-life and activity. A test that has to tell the lines
    // apart must use the key, the nuclide or the energy.
    l.halfLife = {9.4925e8, 1e5};
    // A negative offset lies before the start: the default -3600 gives 08:30 for a start at 09:30.
    // Offset 0 is the start itself and 1 is one second too late.
    l.reference = kStart.addSecs(offset);
    lines.push_back(l);
  }
  return efftest::certificateDocument(kStart, 100, lines, {});
}

// Builds an editor without a parent, so the caller deletes it, and does so before freeing the
// document whose handle it holds. Setting the document can already raise a question, so a test
// puts its ScopedPrompts in place first. The path is only a name for the title and the messages;
// no such file has to exist.
C* editor(void* h, const QString& file = QStringLiteral("/data/sample.gxml")) {
  auto* d = new C(h, nullptr);
  d->setDocument(h, file);
  return d;
}

// Asks the document itself and not the editor's field, so a test can tell an edit that was applied
// from one that is merely typed.
QString documentId(void* h) {
  QString id;
  gxCERTGetID(h, &id);
  return id;
}

int documentLines(void* h) {
  // Starts at -1, so a call that writes nothing cannot pass for a certificate of zero lines.
  int n = -1;
  gxCERTGetNoOfLines(h, &n);
  return n;
}

// Returns an empty array when the file cannot be opened. Two missing files would therefore compare
// equal, so a test that uses this to show a file was left alone has to check first that it exists.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each private slot from readsTheDocument on is one test, run by QtTest after init. The tests own
// their documents and editors as raw pointers, and a failed QCOMPARE or QVERIFY returns at once,
// leaving both undeleted. The temporary directory is shared by all tests for the whole run, so
// each test uses file names of its own.
class CertificatesTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void initTestCase() {
    // The expected texts, such as 1.000e+03, have a decimal point. The C locale keeps them
    // independent of the machine the test runs on.
    QLocale::setDefault(QLocale::c());
    UserSession::instance().applyUsersSupport(false);
  }
  void init() {
    VelotraSettings s;
    // allKeys returns a list of its own, so removing keys while looping over it is sound. Clearing
    // comes before the value below is set, since it would otherwise be removed with the rest, and
    // no test inherits settings from an earlier one.
    for (const QString& k : s.allKeys()) s.remove(k);
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
  }
  void readsTheDocument();
  void headerEditsAreChangesToApply();
  void nothingIsWrittenBeforeTheChecks();
  void referenceDateAtTheStartOnly();
  void activityUnits();
  void removingRowsOneAndThree();
  void nuclideLookup();
  void referenceDocumentMustBeAPdf();
  void grefRoundTripAndOverwrite();
  void failedLoadsKeepTheCertificate();
  void longTextsInTheDocumentAreNeverCut();
  void linesOutOfTheirRangeRefuseTheFile();
  void escapeAndReturnDoNothing();
  void deletedWhileAFieldHasTheFocus();
  void documentStateIsAskedAndTold();
};

void CertificatesTest::readsTheDocument() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  QCOMPARE(d->windowTitle(), QStringLiteral("Certificate Data: sample.gxml"));
  QCOMPARE(child<QLineEdit>(d, "lineEditCertificateId")->text(), QStringLiteral("REF-1"));
  QCOMPARE(child<QLineEdit>(d, "lineEditCertificateIdName")->text(),
           QStringLiteral("Mixed source"));
  QCOMPARE(int(d->certificateLines().size()), 3);
  // One row more than there are lines: the last row is the empty one a new nuclide is typed into.
  QCOMPARE(d->table()->rowCount(), 4);
  QCOMPARE(d->table()->item(0, C::ColNuclide)->text(), QStringLiteral("Cs-137"));
  QCOMPARE(d->table()->item(0, C::ColEnergy)->text(), QStringLiteral("661.657"));
  QCOMPARE(d->table()->item(0, C::ColActivity)->text(), QStringLiteral("1.000e+03"));
  // Filling the fields from the document sets their texts just as an edit does, yet it must not
  // count as a change, or closing an untouched editor would ask a question.
  QVERIFY(d->isUnchanged());
  QVERIFY(d->saveButton()->isEnabled());
  // Opening a certificate whose dates and texts are all acceptable raises no question at all.
  QVERIFY(prompts.scripted.asked().isEmpty());
  delete d;
  caltest::freeDocument(h);
}

// An edited identifier is a change: closing asks, and Apply writes it.
void CertificatesTest::headerEditsAreChangesToApply() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  QLineEdit* id = child<QLineEdit>(d, "lineEditCertificateId");
  id->setText(QStringLiteral("REF-2"));
  // setText does not emit editingFinished, which a user's Return or loss of focus would bring, so
  // the test emits it.
  emit id->editingFinished();
  QVERIFY(!d->isUnchanged());
  // The answer has to be queued before confirmClose asks, since the scripted prompt is answered
  // within that call.
  prompts.scripted.pushButton(QMessageBox::Apply);
  QVERIFY(d->confirmClose());
  QVERIFY(prompts.scripted.asked().last().text.startsWith(
      QStringLiteral("Certificate data has changed...")));
  // The document is read back: Apply in the question has written the new identifier, and the three
  // lines are still there.
  QCOMPARE(documentId(h), QStringLiteral("REF-2"));
  QCOMPARE(documentLines(h), 3);
  // Comments too.
  child<QTextEdit>(d, "textEditCertificateComments")->setPlainText(QStringLiteral("checked"));
  QVERIFY(!d->isUnchanged());
  QVERIFY(d->applyCertificate());
  // A successful apply makes the present contents the new unchanged state. The next edit then
  // starts from REF-2 in the document.
  QVERIFY(d->isUnchanged());
  // The real question, as a user sees it, offers a way back to the edits:
  // its Cancel keeps the editor open with them.
  id->setText(QStringLiteral("REF-3"));
  emit id->editingFinished();
  // Takes the scripted prompts out, so the next question is a real message box with its own event
  // loop.
  Prompts::install(nullptr);
  QStringList offered;
  // The click further down does not return while the box is open, so the answer has to come from
  // inside the box's event loop. The timer is queued beforehand and fires there. If no box is up,
  // the list stays empty and the count below fails.
  QTimer::singleShot(0, this, [&offered] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* b : box->buttons()) offered << b->text();
    // Without a Cancel button the box is still dismissed, so the test goes on to fail at its
    // checks and does not hang in the modal loop.
    box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->click() : box->reject();
  });
  // The editor must be visible before the click, because the check that it stays visible is what
  // shows that Cancel kept it open.
  d->show();
  child<QPushButton>(d, "pushButtonCancel")->click();
  QCOMPARE(offered.size(), 3);
  QVERIFY2(offered.contains(QStringLiteral("Cancel")), qPrintable(offered.join(QLatin1Char(','))));
  QVERIFY(d->isVisible() && !d->isUnchanged());
  // Three texts tell the outcomes apart: the field still holds REF-3, the document still holds the
  // applied REF-2, and REF-1 is long gone.
  QCOMPARE(id->text(), QStringLiteral("REF-3"));
  QCOMPARE(documentId(h), QStringLiteral("REF-2"));
  delete d;
  caltest::freeDocument(h);
}

// An empty table and texts too long for the document are refused before
// anything reaches it.
void CertificatesTest::nothingIsWrittenBeforeTheChecks() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  QLineEdit* name = child<QLineEdit>(d, "lineEditCertificateIdName");
  // A valid header edit goes along with the emptied table. If the header were written before the
  // table is checked, NEW would show up in the document although the apply was refused.
  child<QLineEdit>(d, "lineEditCertificateId")->setText(QStringLiteral("NEW"));
  d->clearTable();
  QVERIFY(!d->applyCertificate());
  QVERIFY(prompts.scripted.asked().last().text.contains(
      QStringLiteral("Certificate contents table cannot be empty...")));
  QCOMPARE(documentId(h), QStringLiteral("REF-1"));
  QCOMPARE(documentLines(h), 3);
  delete d;

  // A second editor on the same document starts from what the document holds, free of the emptied
  // table and the NEW identifier of the first.
  d = editor(h);
  name = child<QLineEdit>(d, "lineEditCertificateIdName");
  // The limit counts bytes, not letters: this letter takes two bytes, so 128 of them are one byte
  // over 255. A check on the number of letters would let the name through.
  name->setText(QString(128, QChar(0xE9)));  // 256 bytes in UTF-8
  QVERIFY(!d->applyCertificate());
  QVERIFY(prompts.scripted.asked().last().text.contains(QStringLiteral("longer than 255 bytes")));
  // Room for 255 bytes and the terminating zero in each text, the longest the editor accepts.
  char buffer[4][256] = {};
  QCOMPARE(gxCERTGetDataN(h, buffer[0], buffer[1], buffer[2], buffer[3], 256), 0);
  QCOMPARE(QString::fromUtf8(buffer[1]), QStringLiteral("Mixed source"));
  // The longest name that fits: 127 letters of two bytes make 254, and the plain letter is byte
  // 255. Together with the refusal above this pins the limit to the byte.
  name->setText(QString(127, QChar(0xE9)) + QLatin1Char('a'));  // 255 bytes
  QVERIFY(d->applyCertificate());
  QCOMPARE(gxCERTGetDataN(h, buffer[0], buffer[1], buffer[2], buffer[3], 256), 0);
  QCOMPARE(QString::fromUtf8(buffer[1]), name->text());
  delete d;
  caltest::freeDocument(h);
}

void CertificatesTest::referenceDateAtTheStartOnly() {
  ScopedPrompts prompts;
  // The two sides of the rule: a reference date equal to the measurement start is accepted, one
  // second later is not.
  for (qint64 offset : {0, 1}) {
    void* h = certificateDocument(offset);
    // Both rounds share one prompt script, and opening the editor may ask, so the list is emptied
    // before the editor is made.
    prompts.scripted.clearAsked();
    C* d = editor(h);
    const bool late = offset > 0;
    // A late date is reported on opening, before the user has changed anything.
    QCOMPARE(prompts.scripted.asked().size(), late ? 1 : 0);
    // Nothing has been edited here, so the change is declared by hand before applying.
    d->markChanged();
    QCOMPARE(d->applyCertificate(), !late);
    if (late)
      QVERIFY(prompts.scripted.asked().last().text.contains(
          QStringLiteral("You must update or remove them.")));
    delete d;
    caltest::freeDocument(h);
  }
  // The source date is checked as it is typed, and refused when set.
  void* h = certificateDocument();
  C* d = editor(h);
  // setActivityToSelected writes into the selected rows, so a row has to be selected before the
  // fields are filled.
  d->table()->selectRow(0);
  QDateTimeEdit* source = child<QDateTimeEdit>(d, "dateTimeSource");
  source->setDateTime(kStart.addSecs(1));
  QCOMPARE(source->styleSheet(), QStringLiteral("color: red"));
  QVERIFY(!d->isUnchanged());
  child<QLineEdit>(d, "lineEditCertificateActivity")->setText(QStringLiteral("500"));
  // The activity of 500 is valid, but it comes with a date one second late. The whole assignment
  // is refused and the line keeps its 1000, so a line is not left half updated.
  d->setActivityToSelected();
  QVERIFY(prompts.scripted.asked().last().text.contains(
      QStringLiteral("MUST be prior to the measurement start")));
  QCOMPARE(d->certificateLines()[0].activity.value, 1000.0);
  // Exactly the start is allowed, so the field turns black again and the same assignment now goes
  // through with both the activity and the date.
  source->setDateTime(kStart);
  QCOMPARE(source->styleSheet(), QStringLiteral("color: black"));
  d->setActivityToSelected();
  QCOMPARE(d->certificateLines()[0].activity.value, 500.0);
  QCOMPARE(d->certificateLines()[0].referenceDate, kStart);
  delete d;
  caltest::freeDocument(h);
}

void CertificatesTest::activityUnits() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  QLineEdit* activity = child<QLineEdit>(d, "lineEditCertificateActivity");
  QLineEdit* uncertainty = child<QLineEdit>(d, "lineEditCertificateActivityStd");
  QComboBox* unit = child<QComboBox>(d, "comboBoxCertificateActivityUnit");
  QComboBox* uncertaintyUnit = child<QComboBox>(d, "comboBoxCertificateActivityStdUnit");
  activity->setText(QStringLiteral("3.7e+04"));
  uncertainty->setText(QStringLiteral("370"));
  // The unit is looked up by its data value, so the test does not depend on the order of the
  // entries. Changing the unit rescales what the fields hold: 3.7e+04 Bq becomes 37 kBq and the
  // uncertainty 370 Bq becomes 0.37 kBq.
  unit->setCurrentIndex(unit->findData(1));
  QCOMPARE(activity->text(), QStringLiteral("3.700000e+01"));
  QCOMPARE(uncertainty->text(), QStringLiteral("3.700000e-01"));
  // The table follows in kBq.
  QVERIFY(
      d->table()->horizontalHeaderItem(C::ColActivity)->text().endsWith(QStringLiteral("[kBq]")));
  QCOMPARE(d->table()->item(0, C::ColActivity)->text(), QStringLiteral("1.000e+00"));
  // Only the display changes with the unit. The cell shows 1.000e+00 for kBq while its value role
  // still holds 1000 in Bq, so code that calculates must read the role and not the text.
  QCOMPARE(d->table()->item(0, C::ColActivity)->data(C::kValueRole).toDouble(), 1000.0);
  // The unit goes back before the new texts are set. The other way round, the switch would rescale
  // the 200 and the 10 as well.
  unit->setCurrentIndex(unit->findData(0));
  activity->setText(QStringLiteral("200"));
  uncertainty->setText(QStringLiteral("10"));
  // This entry shows the uncertainty as a percentage of the activity: 10 of 200 is 5.000.
  uncertaintyUnit->setCurrentIndex(uncertaintyUnit->findData(6));
  QCOMPARE(uncertainty->text(), QStringLiteral("5.000"));
  // Back to the absolute unit, 5 percent of 200 is 10 again, so the round trip loses nothing.
  uncertaintyUnit->setCurrentIndex(uncertaintyUnit->findData(0));
  QCOMPARE(uncertainty->text(), QStringLiteral("1.000000e+01"));
  delete d;
  caltest::freeDocument(h);
}

void CertificatesTest::removingRowsOneAndThree() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  // Five lines: the certificate's three and the library's two analytical
  // gamma lines (a third, not analytical, stays out).
  const caltest::Library& lib = caltest::library();
  for (int key : {lib.k1460, lib.eu[10], lib.eu[11]}) {
    // The flag is set on a copy of the radiation: the line is added by its key, read out, changed,
    // deleted from the document and added again from the copy. Without the delete, the unflagged
    // line would be there too.
    QCOMPARE(gxNUKAddNucLibRadiationRadKey(h, key), 0);
    cLibRadiation r;
    QCOMPARE(gxNUKGetNucLibRadiationRadKey(h, key, &r), 0);
    // All but eu[11] are marked analytical, which is what leaves that line out when the library
    // lines are read.
    r.bSetIsAnalytical(key != lib.eu[11]);
    QCOMPARE(gxNUKDeleteNucLibRadiationRadKey(h, key), 0);
    QCOMPARE(gxNUKAddNucLibRadiation(h, &r), 0);
  }
  d->readLibraryLines();
  std::vector<int> keys;
  for (const stCertificateLine& l : d->certificateLines()) keys.push_back(l.libraryKey);
  QCOMPARE(int(keys.size()), 5);
  QTableWidget* t = d->table();
  t->clearSelection();
  // The rows are picked in the order 3, then 1, so the removal cannot rely on the order of
  // selection.
  t->selectionModel()->select(t->model()->index(3, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  t->selectionModel()->select(t->model()->index(1, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  d->removeSelectedLines();
  std::vector<int> left;
  for (const stCertificateLine& l : d->certificateLines()) left.push_back(l.libraryKey);
  // Rows are zero-based. Removing row 1 first and then row 3 of the shortened list would take
  // keys[4] and leave keys 0, 2 and 3. The expected 0, 2 and 4 hold only if the removal allows for
  // the shift.
  QCOMPARE(left, (std::vector<int>{keys[0], keys[2], keys[4]}));
  // Row r of the table stands for line r of the certificate. The library key kept in the nuclide
  // cell shows that both lists lost the same entries.
  for (int r = 0; r < 3; ++r)
    QCOMPARE(t->item(r, C::ColNuclide)->data(C::kValueRole).toInt(), left[size_t(r)]);
  QVERIFY(!d->isUnchanged());
  delete d;
  caltest::freeDocument(h);
}

void CertificatesTest::nuclideLookup() {
  ScopedPrompts prompts;
  // This document has no certificate lines, so the table opens with just the row for typing.
  void* h = caltest::calibratedDocument();
  C* d = editor(h, QString());
  QStringList offered;
  // Stands in for showing the menu, which would block the test. It takes the first entry a user
  // could choose and collects the texts of all of them.
  d->menuRunner = [&](QMenu* menu, const QPoint&) -> QAction* {
    QAction* take = nullptr;
    for (QAction* a : menu->actions()) {
      // Disabled entries and those without data, such as separators, are no choices.
      if (!a->isEnabled() || !a->data().isValid()) continue;
      offered << a->text();
      if (!take) take = a;
    }
    return take;
  };
  QTableWidget* t = d->table();
  // The row typed into is no line yet: unnumbered until it becomes one.
  const auto header = [t](int row) { return t->model()->headerData(row, Qt::Vertical).toString(); };
  QCOMPARE(header(0), QString());
  // Alone, that row says what it is for; once it is a line, it needs not.
  auto* hint = d->findChild<QLabel*>(QStringLiteral("labelEmptyTableHint"));
  // isHidden tells whether the label itself was hidden. isVisible would be false here in any case,
  // since the dialog is not shown yet.
  QVERIFY(hint && !hint->isHidden() && hint->text().contains(QStringLiteral("type a nuclide")));
  {
    // Its words are drawn, under the row: the table looks different there
    // with it and without it.
    d->resize(930, 768);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // Cut to the viewport, as text placed outside it would not be seen by the user either.
    const QRect where = hint->geometry().intersected(t->viewport()->rect());
    QVERIFY(where.height() > 10);
    const QImage with = t->viewport()->grab(where).toImage();
    hint->hide();
    const QImage without = t->viewport()->grab(where).toImage();
    hint->show();
    // Counts the pixels that differ between the two pictures. Asking for more than 50 means that
    // words were drawn, where a label with an empty or covered text would give almost none.
    int inked = 0;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x) inked += with.pixel(x, y) != without.pixel(x, y);
    QVERIFY(inked > 50);
    QVERIFY(hint->y() >= t->rowViewportPosition(0) + t->rowHeight(0));
  }
  t->setCurrentCell(0, C::ColNuclide);
  // Lower case and without a dash, the text is still resolved to Co-60. Setting it runs the lookup
  // and the menu within this call, so the results can be checked right after it.
  t->item(0, C::ColNuclide)->setText(QStringLiteral("co60"));
  QVERIFY(hint->isHidden());
  QCOMPARE(header(0), QStringLiteral("1"));
  QCOMPARE(header(1), QString());
  QCOMPARE(offered.size(), 2);
  QVERIFY(offered[0].contains(QStringLiteral("1332")));  // the most intense first
  QCOMPARE(int(d->certificateLines().size()), 1);
  // The menu runner took the first entry, the 1332 keV line, so this key shows that the chosen
  // line and not merely the nuclide was stored.
  QCOMPARE(d->certificateLines()[0].libraryKey, caltest::library().co1332);
  QCOMPARE(t->item(0, C::ColNuclide)->text(), QStringLiteral("Co-60"));
  QCOMPARE(t->item(0, C::ColType)->text(), QStringLiteral("γ"));
  QCOMPARE(t->rowCount(), 2);
  // An unknown symbol without a mass number: a warning and the cell as it was.
  t->setCurrentCell(1, C::ColNuclide);
  // Typed into the second row, the one added when the first became a line. The refusal must empty
  // it again and leave that first line alone.
  t->item(1, C::ColNuclide)->setText(QStringLiteral("Xx"));
  QVERIFY(prompts.scripted.asked().last().text.startsWith(QStringLiteral("Decoding nuclide...")));
  QVERIFY(t->item(1, C::ColNuclide)->text().isEmpty());
  QCOMPARE(int(d->certificateLines().size()), 1);
  delete d;
  caltest::freeDocument(h);
}

// The path comes from a file made elsewhere: only an existing PDF is
// opened, as a local-file URL.
void CertificatesTest::referenceDocumentMustBeAPdf() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  QList<QUrl> opened;
  // Takes the place of the system's viewer: it records the address and reports success, so no
  // program is started.
  d->urlOpener = [&](const QUrl& u) {
    opened << u;
    return true;
  };
  QLineEdit* path = child<QLineEdit>(d, "lineEditOriginalCertificate");
  QPushButton* view = child<QPushButton>(d, "pushButtonViewFile");
  // The space and the hash sign are there on purpose: in an address written as plain text a hash
  // starts the fragment, and the file name would end at it. Comparing the local path below shows
  // that the name came through whole.
  const QString text = dir.filePath(QStringLiteral("notes.txt")),
                pdf = dir.filePath(QStringLiteral("cert #1.pdf"));
  // Both files get the same PDF-like content, so the refusal of notes.txt rests on its name and
  // not on what is in it.
  for (const QString& f : {text, pdf}) {
    std::string error;
    QVERIFY(velotra::replaceFile(f.toStdString(), "%PDF", 4, &error));
  }
  path->setText(text);
  QVERIFY(!view->isEnabled());
  path->setText(dir.filePath(QStringLiteral("missing.pdf")));
  QVERIFY(!view->isEnabled());
  QCOMPARE(path->palette().color(QPalette::Text), QColor(Qt::red));
  // Spaces around the path, as pasting may bring them, are ignored, and the address opened does
  // not contain them.
  path->setText(QStringLiteral(" ") + pdf + QStringLiteral(" "));
  QVERIFY(view->isEnabled());
  view->click();
  QCOMPARE(opened.size(), 1);
  QVERIFY(opened[0].isLocalFile());
  QCOMPARE(opened[0].toLocalFile(), pdf);
  delete d;
  caltest::freeDocument(h);
}

// A certificate saved as ".gref" and loaded into a fresh document keeps its
// header, every line field and its identifier.
void CertificatesTest::grefRoundTripAndOverwrite() {
  ScopedPrompts prompts;
  void* a = certificateDocument();
  C* d = editor(a);
  // Row 1 is the 1173 keV line. It gets values unlike its neighbours, so that fields lost or mixed
  // up between lines would show in the comparison.
  d->table()->selectRow(1);
  child<QLineEdit>(d, "lineEditSourceSN")->setText(QStringLiteral("S-77"));
  child<QComboBox>(d, "comboBoxType")->setCurrentIndex(4);
  child<QLineEdit>(d, "lineEditCertificateActivity")->setText(QStringLiteral("2500"));
  child<QLineEdit>(d, "lineEditCertificateActivityStd")->setText(QStringLiteral("25"));
  child<QDateTimeEdit>(d, "dateTimeSource")->setDateTime(kStart.addDays(-30));
  // Writes the serial number, type, activity and date typed above into the selected line. Until
  // this call they are only in the fields.
  d->setActivityToSelected();
  child<QTextEdit>(d, "textEditCertificateComments")
      ->setPlainText(QStringLiteral("Calibrated by the maker"));
  // The name chosen in the dialog ends in .txt while the file written ends in .gref: the suffix is
  // replaced, not appended.
  const QString typed = dir.filePath(QStringLiteral("cert1.txt")),
                path = dir.filePath(QStringLiteral("cert1.gref"));
  // Queues the answer for the next file dialog: the function selects the name, then the dialog
  // counts as accepted. The cast relies on that dialog being a QFileDialog.
  prompts.scripted.pushDialog(
      QDialog::Accepted, [typed](QDialog* f) { static_cast<QFileDialog*>(f)->selectFile(typed); });
  d->saveCertificateFile();
  QVERIFY(QFileInfo::exists(path));
  QVERIFY(!QFileInfo::exists(typed));
  QVERIFY(d->isUnchanged());
  QVERIFY(d->windowTitle().endsWith(QStringLiteral("cert1.gref")));
  QCOMPARE(readFileIds({path}, kSectionCertificate), QStringList{QStringLiteral("REF-1")});
  // A copy, not a reference: the editor is deleted before the loaded lines are compared with it.
  const std::vector<stCertificateLine> saved = d->certificateLines();
  // No to overwriting writes nothing.
  const QByteArray bytes = fileBytes(path);
  // The identifier is changed first, so that an overwritten file would differ. Otherwise equal
  // bytes would prove nothing.
  child<QLineEdit>(d, "lineEditCertificateId")->setText(QStringLiteral("REF-9"));
  prompts.scripted.pushDialog(
      QDialog::Accepted, [path](QDialog* f) { static_cast<QFileDialog*>(f)->selectFile(path); });
  // The file dialog is accepted, but the question about overwriting is answered with No.
  prompts.scripted.pushButton(QMessageBox::No);
  d->saveCertificateFile();
  QCOMPARE(fileBytes(path), bytes);
  delete d;

  void* b = caltest::calibratedDocument();
  // The new document gets the same measurement start, so the loaded reference dates, 30 days and
  // one hour before it, keep to the date rule.
  gxMESSetStart(b, kStart);
  C* e = editor(b, QString());
  QVERIFY(e->readCertificateFile(path));
  QCOMPARE(documentId(b), QStringLiteral("REF-1"));
  QCOMPARE(child<QTextEdit>(e, "textEditCertificateComments")->toPlainText(),
           QStringLiteral("Calibrated by the maker"));
  QCOMPARE(documentLines(b), 3);
  for (int i = 0; i < 3; ++i) {
    stCertificateLine l;
    QCOMPARE(gxCERTGetLine(b, i, &l), 0);
    const stCertificateLine& s = saved[size_t(i)];
    QCOMPARE(l.libraryKey, s.libraryKey);
    QCOMPARE(l.radiationType, s.radiationType);
    QCOMPARE(l.nuclide, s.nuclide);
    QCOMPARE(l.halfLifeText, s.halfLifeText);
    QCOMPARE(l.type, s.type);
    QCOMPARE(l.serialNumber, s.serialNumber);
    QCOMPARE(l.referenceDocument, s.referenceDocument);
    // Compared as seconds since the epoch, so the same moment matches even if it comes back with
    // another time spec.
    QCOMPARE(l.referenceDate.toSecsSinceEpoch(), s.referenceDate.toSecsSinceEpoch());
    for (auto pair :
         {std::make_pair(l.activity, s.activity), std::make_pair(l.energy, s.energy),
          std::make_pair(l.intensity, s.intensity), std::make_pair(l.halfLife, s.halfLife)}) {
      // A relative tolerance of one part in a million. As it is scaled by the expected value, an
      // expected 0 asks for exactly 0, and the comparison with <= lets that pass.
      QVERIFY(std::fabs(pair.first.value - pair.second.value) <=
              1e-6 * std::fabs(pair.second.value));
      QVERIFY(std::fabs(pair.first.uncertainty - pair.second.uncertainty) <=
              1e-6 * std::fabs(pair.second.uncertainty));
    }
  }
  // Makes sure that the saved lines did hold the edits. If they did not, the loop above would
  // merely have compared unedited lines with each other.
  QCOMPARE(saved[1].serialNumber, QStringLiteral("S-77"));
  QCOMPARE(saved[1].type, 4);
  delete e;
  caltest::freeDocument(a);
  caltest::freeDocument(b);
}

void CertificatesTest::failedLoadsKeepTheCertificate() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  const QString cut = dir.filePath(QStringLiteral("cut.gref")),
                spectrum = dir.filePath(QStringLiteral("plain.gxml")),
                longName = dir.filePath(QStringLiteral("long.gref"));
  {
    std::string error;
    // Ends inside an opening LINE tag, after the certificate's own tag. The reader has already met
    // an identifier by then and must still keep it out of the document.
    const QByteArray half("<?xml version=\"1.0\"?><TOVRIN><CERTIFICATE ID=\"X\"><LINE");
    QVERIFY(velotra::replaceFile(cut.toStdString(), half.constData(), half.size(), &error));
    void* plain = caltest::calibratedDocument();
    QCOMPARE(gxWriteGXML(plain, spectrum, GXML_DOCUMENT), 0);
    caltest::freeDocument(plain);
    // A certificate whose name is longer than the editor keeps (300 bytes,
    // two-byte letters across the 255th byte).
    void* other = certificateDocument();
    // 127 letters fill 254 bytes, so a cut at 255 would fall inside the 128th letter and leave
    // invalid UTF-8.
    QByteArray id("LONG"), name = QString(150, QChar(0x00B5)).toUtf8(), comments("c"),
                           date("2024-01-01T00:00:00");
    // Written through the library, since the editor refuses a name of this length and could not
    // produce the file.
    QCOMPARE(gxCERTSetData(other, id.data(), name.data(), comments.data(), date.data()), 0);
    QCOMPARE(gxWriteGXML(other, longName, GXML_WRITE_CERTIFICATE), 0);
    caltest::freeDocument(other);
  }
  C* d = editor(h);
  // Each refusal names the file and why; the certificate stays as it was.
  const QPair<QString, QString> cases[] = {{cut, QStringLiteral("cannot be read")},
                                           {spectrum, QStringLiteral("holds no certificate")},
                                           {longName, QStringLiteral("longer than 255 bytes")}};
  for (const auto& c : cases) {
    QVERIFY(!d->readCertificateFile(c.first));
    const QString text = prompts.scripted.asked().last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Certificate data cannot be load...")),
             qPrintable(text));
    QVERIFY2(text.contains(c.first) && text.contains(c.second), qPrintable(text));
    // Both sides are checked after each refusal: the document keeps its identifier and lines, and
    // the editor keeps the lines it shows.
    QCOMPARE(documentId(h), QStringLiteral("REF-1"));
    QCOMPARE(documentLines(h), 3);
    QCOMPARE(int(d->certificateLines().size()), 3);
  }
  // Relies on the long name being the last case: its message ends with the field that is too long.
  QVERIFY(prompts.scripted.asked().last().text.endsWith(QStringLiteral(": Name")));
  delete d;
  caltest::freeDocument(h);
}

// A document brings an ID longer than the editor keeps (another program
// wrote it): the editor says so with the words of a refused load, shows it
// whole, and neither applying nor saving cuts it.
void CertificatesTest::longTextsInTheDocumentAreNeverCut() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  // Three letters and 297 digits make 300 bytes, well over the limit and easy to compare whole.
  const QString longId = QStringLiteral("ID-") + QString(297, QLatin1Char('7'));
  QByteArray id = longId.toUtf8(), name("N"), comments("c"), date("2024-01-01T00:00:00");
  QCOMPARE(gxCERTSetData(h, id.data(), name.data(), comments.data(), date.data()), 0);
  C* d = editor(h, QStringLiteral("/data/long.gxml"));
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QCOMPARE(prompts.scripted.asked().last().text,
           QStringLiteral("Certificate data cannot be load...\n\n/data/long.gxml\n"
                          "these texts are longer than 255 bytes and cannot be kept: ID"));
  // The field must not have a maximum length that shortens the text on the way in, or the next
  // apply would write the shortened one.
  QCOMPARE(child<QLineEdit>(d, "lineEditCertificateId")->text(), longId);
  const QString saved = dir.filePath(QStringLiteral("kept-whole.gref"));
  // The two lambdas have different types, so each is wrapped in a std::function to share one loop.
  // Both routes out of the editor have to refuse with the same words.
  for (const auto& tryIt : {std::function<bool()>([d] { return d->applyCertificate(); }),
                            std::function<bool()>([d, saved] { return d->writeCertificateFile(saved); })}) {
    QVERIFY(!tryIt());
    QVERIFY2(prompts.scripted.asked().last().text.endsWith(
                 QStringLiteral("These texts are longer than 255 bytes and cannot be kept: ID")),
             qPrintable(prompts.scripted.asked().last().text));
    QCOMPARE(documentId(h), longId);
  }
  // The refusal comes before the file is created, so not even an empty one is left behind.
  QVERIFY(!QFileInfo::exists(saved));
  delete d;
  caltest::freeDocument(h);
}

// A certificate whose line holds a number out of its range (an energy of
// 0, an activity that is no number, an intensity of 1e308, a value one
// short) is refused whole with the file, the field and the value.
void CertificatesTest::linesOutOfTheirRangeRefuseTheFile() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  const QString good = dir.filePath(QStringLiteral("ranges.gref"));
  // A valid file serves as the pattern. Each case below spoils one kind of element in it, so the
  // refusal can be put down to that element.
  QCOMPARE(gxWriteGXML(h, good, GXML_WRITE_CERTIFICATE), 0);
  QFile in(good);
  QVERIFY(in.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(in.readAll());
  // The element to spoil, the text put into it and the words the refusal must contain. 1e-320 is
  // above zero but smaller than any normal double, so a check for values greater than 0 alone
  // would accept it.
  const struct {
    const char* element;
    const char* value;
    const char* said;
  } cases[] = {{"ENERGY", "0 0", "the value of a certificate line's energy is 0"},
               {"ACTIVITY", "nan 1", "the value of a certificate line's activity is nan"},
               {"INTENSITY", "1e308 0", "the value of a certificate line's intensity is 1e308"},
               {"HL", "1e-320 0 s", "the value of a certificate line's half-life is 1e-320"},
               {"KEYS", "1", "holds 1 number, not 2"}};
  C* d = editor(h);
  for (const auto& c : cases) {
    const QString file = dir.filePath(QStringLiteral("bad_%1.gref").arg(QLatin1String(c.element)));
    QString bad = text;
    const QString element = QLatin1String(c.element);
    // Replaces each element of that name, so all three lines are spoiled alike. Should the name
    // not occur, the file would stay valid, load, and fail the check below.
    bad.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(element)),
                QStringLiteral("<%1>%2</%1>").arg(element, QLatin1String(c.value)));
    std::string error;
    const QByteArray bytes = bad.toUtf8();
    QVERIFY(velotra::replaceFile(file.toStdString(), bytes.constData(), bytes.size(), &error));
    QVERIFY(!d->readCertificateFile(file));
    const QString said = prompts.scripted.asked().last().text;
    QVERIFY2(said.contains(file) && said.contains(QLatin1String(c.said)), qPrintable(said));
    QCOMPARE(documentLines(h), 3);
  }
  // The untouched pattern loads in the same editor, so the refusals came from the spoiled values
  // and did not leave the editor unable to read.
  QVERIFY(d->readCertificateFile(good));
  delete d;
  caltest::freeDocument(h);
}

void CertificatesTest::escapeAndReturnDoNothing() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  // A QDialog closes on Escape by default, and Return presses its default button. In an editor
  // either would end the work by a stray key.
  QTest::keyClick(d, Qt::Key_Escape);
  QTest::keyClick(d, Qt::Key_Return);
  QVERIFY(d->isVisible());
  // Unchanged: the close button closes at once.
  d->close();
  QVERIFY(!d->isVisible());
  // Neither the keys nor the close raised a question, as nothing was changed.
  QVERIFY(prompts.scripted.asked().isEmpty());
  delete d;
  caltest::freeDocument(h);
}

// Deleting the shown editor hides it, and the field that had the focus
// says its editing finished: the editor must no longer be called then (the
// sanitizer stops the test if it is).
void CertificatesTest::deletedWhileAFieldHasTheFocus() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  C* d = editor(h);
  d->show();
  d->activateWindow();
  // Only a widget in the active window holds the keyboard focus, so the test waits for activation
  // before it sets the focus.
  QVERIFY(QTest::qWaitForWindowActive(d));
  auto* id = d->findChild<QLineEdit*>(QStringLiteral("lineEditCertificateId"));
  id->setFocus();
  // The focus may arrive with a later event, so this keeps trying for a while. Without the focus,
  // deleting the editor would not exercise the case.
  QTRY_VERIFY(id->hasFocus());
  delete d;
  QVERIFY(prompts.scripted.asked().isEmpty());
  caltest::freeDocument(h);
}

void CertificatesTest::documentStateIsAskedAndTold() {
  ScopedPrompts prompts;
  void* h = certificateDocument();
  velotra::DocumentState state;
  state.setHandle(h);
  auto* d = new C(h, nullptr);
  // The third argument ties the editor to the document's state. Through it the editor learns that
  // the document is busy or closed, and tells others about its changes.
  d->setDocument(h, QString(), &state);
  child<QLineEdit>(d, "lineEditCertificateId")->setText(QStringLiteral("REF-3"));
  state.setBusy(velotra::DocumentState::Busy::Procedure);
  QVERIFY(!d->applyCertificate());
  // The refusal uses the state's own wording for the present occupation, so the text is taken from
  // there and not repeated here.
  QCOMPARE(prompts.scripted.asked().last().text,
           velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Procedure));
  QCOMPARE(documentId(h), QStringLiteral("REF-1"));
  state.setBusy(velotra::DocumentState::Busy::Idle);
  // Attached after the return to Idle, so that the one notice counted below comes from the apply
  // and not from the busy state.
  QSignalSpy notices(&state, &velotra::DocumentState::changed);
  QVERIFY(d->applyCertificate());
  QCOMPARE(notices.count(), 1);
  QCOMPARE(documentId(h), QStringLiteral("REF-3"));
  d->show();
  // Closing the document takes the editor off the screen, though the object lives on until it is
  // deleted. That happens before the state, a local variable, goes out of scope.
  state.close();
  QVERIFY(!d->isVisible());
  delete d;
  caltest::freeDocument(h);
}

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(CertificatesTest)
#include "test_certificates.moc"
