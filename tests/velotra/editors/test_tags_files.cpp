// Search tags (kept by the nuclear library, so checked on the saved copy
// opened again) and radiation library files (".grad"): export, import into
// one or every open document, and the files that must change nothing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>
#include <map>
#include <vector>

#include "DocumentState.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_editors.h"

using edtest::child;
using D = dialogNukeLib;

namespace {

struct Tag {
  int id;
  QString name, description;
};

// The library fills three parallel arrays that the caller provides, here with room for 255 tags.
// Just the first count entries are copied out, in the order the library lists them, which the
// tests rely on when they look at tags.back().
std::vector<Tag> tagsOf(cNukeLib* lib) {
  std::vector<int> ids(255);
  std::vector<QString> names(255), descriptions(255);
  int count = 0;
  lib->getTagDescr(ids.data(), names.data(), descriptions.data(), &count, 255);
  std::vector<Tag> tags;
  for (int i = 0; i < count; ++i)
    tags.push_back({ids[size_t(i)], names[size_t(i)], descriptions[size_t(i)]});
  return tags;
}

// Fills and accepts the tag form; records what it proposed.
struct TagFormAnswer {
  // Stays -1 until a form has been opened and read, so a test can tell a proposal from a form that
  // did not appear.
  int proposedId = -1;
  QString title, proposedName, ok, cancel;
  bool idEnabled = true;
};
// Builds the callback that ScopedPrompts runs on the open form. It captures by value, so seen is a
// copied pointer and its target must outlive the dialog call. A negative id leaves the proposed ID
// in the box.
std::function<void(QDialog*)> fillTagForm(TagFormAnswer* seen, const QString& name,
                                          const QString& description, int id = -1) {
  return [=](QDialog* form) {
    auto* nameEdit = form->findChild<QLineEdit*>(QStringLiteral("lineEditTagName"));
    auto* idBox = form->findChild<QSpinBox*>(QStringLiteral("spinBoxTagID"));
    auto* buttons = form->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // The proposals are read before the fields are touched; after the typing below they would show
    // the test's own input.
    seen->proposedId = idBox->value();
    seen->proposedName = nameEdit->text();
    seen->title = form->windowTitle();
    seen->idEnabled = idBox->isEnabled();
    seen->ok = buttons->button(QDialogButtonBox::Ok)->text();
    seen->cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    // Without the clear, the typed characters would be added to the name already proposed, which
    // matters when a tag is edited.
    nameEdit->clear();
    QTest::keyClicks(nameEdit, name);  // typed, so the validator sees it
    form->findChild<QLineEdit*>(QStringLiteral("lineEditTagDescr"))->setText(description);
    if (id >= 0) idBox->setValue(id);
  };
}

// The part of a document line that a user can change in the table. The doubles are compared
// exactly, so a factor altered in its last digit by writing and reading a file counts as a
// difference.
struct Line {
  QString label;
  bool analytical = false;
  double selfAbs = 1, tcs = 1;
  bool operator==(const Line& o) const {
    return label == o.label && analytical == o.analytical && selfAbs == o.selfAbs && tcs == o.tcs;
  }
};
// Collects the lines by radiation key, so two documents compare equal whatever the order of their
// lines. Two lines with the same key would merge into one entry, so the size of the map counts
// distinct keys and does not reveal duplicates.
std::map<int, Line> documentLines(void* doc) {
  std::map<int, Line> out;
  int n = 0;
  gxNUKGetNucLines(doc, &n);
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    // A line that cannot be read is left out, which then shows up as a wrong size or a missing key
    // in the caller's check.
    if (gxNUKGetNucLibRadiation(doc, i, &r) != 0) continue;
    Line l;
    r.bGetLabel(&l.label);
    r.bGetIsAnalytical(&l.analytical);
    r.bGetCorrFactors(&l.selfAbs, &l.tcs);
    out[r.key] = l;
  }
  return out;
}
QString idOf(void* doc) {
  QString id;
  gxNUKGetNucLibRadiationsID(doc, &id);
  return id;
}

// Finds a row by the radiation key kept in the user data of column 0, since row numbers depend on
// the listing. The callers hand the result straight to item() and use the pointer, so the key has
// to be in the table.
int rowOf(QTableWidget* t, int key) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 0)->data(Qt::UserRole).toInt() == key) return r;
  return -1;
}

// Stands in for the user's choice in a context menu: it searches the menu depth first and returns
// the entry with exactly this text, or null when there is none. An entry that opens a submenu is
// searched, not matched by its own text.
editors::MenuRunner pick(const QString& text) {
  return [text](QMenu* menu, const QPoint&) -> QAction* {
    std::function<QAction*(QMenu*)> walk = [&](QMenu* m) -> QAction* {
      for (QAction* a : m->actions()) {
        if (a->menu()) {
          // A submenu without the text must not end the search, so a null result goes on to the
          // next action.
          if (QAction* found = walk(a->menu())) return found;
        } else if (a->text() == text) {
          return a;
        }
      }
      return nullptr;
    };
    return walk(menu);
  };
}

// A radiation library file of the keys, written through a document.
void writeGrad(const edtest::Library& library, const QString& path, const QString& id,
               const QList<int>& keys) {
  // The document exists just for this call. A failing QCOMPARE leaves only this helper: the test
  // is marked as failed but the caller still runs on, perhaps without the file.
  edtest::Document doc(library);
  for (int key : keys) QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, key), 0);
  // The ID has to be set before the write, because the import tests read it back from the file.
  QCOMPARE(gxNUKSetNucLibRadiationsID(doc, id), 0);
  QCOMPARE(gxWriteGXML(doc, path, GXML_WRITE_RADLINES), 0);
}

// Answers the file dialog. The list must not be empty, and its files must share one folder, since
// the directory is taken from the first and the others are reduced to their bare names.
std::function<void(QDialog*)> chooseFiles(const QStringList& files, bool toAll = false,
                                          bool* boxEnabled = nullptr) {
  return [=](QDialog* dialog) {
    auto* d = static_cast<ExtFileDialog*>(dialog);
    // Read before the box is ticked, so the value is what the dialog itself decided.
    if (boxEnabled)
      *boxEnabled = d->findChild<QCheckBox*>(QStringLiteral("checkBox0"))->isEnabled();
    d->setCheckBoxChecked(0, toAll);
    QStringList quoted;
    // QFileDialog takes several files as quoted names in one string: one.grad and two.grad become
    // "one.grad" "two.grad".
    for (const QString& f : files)
      quoted << QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"');
    d->setDirectory(QFileInfo(files.first()).absolutePath());
    d->selectFile(quoted.join(QLatin1Char(' ')));
  };
}

}  // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// test of the same name. Each test makes its own edtest::Library, so tags added or removed in one
// do not change the counts expected in another.
class TagsFilesTest : public QObject {
  Q_OBJECT
 private slots:
  // The tests type and compare numbers as text, such as 0.9 and 1.05, so the decimal mark must not
  // depend on the machine's locale.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }
  void addEditRemoveTagsPersist();
  void tagClashes_data();
  void tagClashes();
  void proposedIds();
  void taggingRadiations();
  void tagTree();
  void exportThenImport();
  void gradNames_data();
  void gradNames();
  void importOverwriteAndAppend();
  void importIntoEveryOpenDocument();
  void importDialogShowsIds();
  void filesThatChangeNothing();
};

// Changes are made through the dialog and then checked on a reopened library, so an edit that
// reached only the open copy or the widgets would fail here.
void TagsFilesTest::addEditRemoveTagsPersist() {
  edtest::Library library;
  QVERIFY(library.ok());
  ScopedPrompts p;
  edtest::Document doc(library);
  {
    D d(doc, library.lib());
    TagFormAnswer added;
    // Letters and digits only: the blank and "!" are not taken.
    p.scripted.pushDialog(QDialog::Accepted,
                          fillTagForm(&added, QStringLiteral("My lines!"), QStringLiteral("mine")));
    QTest::mouseClick(child<QPushButton>(&d, "pushButtonAddTag"), Qt::LeftButton);
    QCOMPARE(added.title, QStringLiteral("Add new search tag"));
    // The test library starts with five tags, the last with ID 5, so the form proposes 5 + 1 = 6.
    QCOMPARE(added.proposedId, 6);
    QCOMPARE(added.ok, QStringLiteral("Save"));
    QCOMPARE(added.cancel, QStringLiteral("Discard"));
    auto* combo = child<QComboBox>(&d, "comboBoxSrchLibs");
    QCOMPARE(combo->itemText(combo->count() - 1), QStringLiteral("6: Mylines"));

    // Edit: the ID is fixed, the name and description change.
    TagFormAnswer edited;
    p.scripted.pushDialog(QDialog::Accepted,
                          fillTagForm(&edited, QStringLiteral("Ours"), QStringLiteral("ours now")));
    d.editSearchTagDialog(6);
    QCOMPARE(edited.title, QStringLiteral("Edit search tag"));
    QCOMPARE(edited.proposedName, QStringLiteral("Mylines"));
    QVERIFY(!edited.idEnabled);
    // An empty name is refused and changes nothing.
    p.scripted.clearAsked();
    p.scripted.pushDialog(QDialog::Accepted, fillTagForm(&edited, QString(), QStringLiteral("x")));
    d.editSearchTagDialog(6);
    // The list of prompts also holds the form itself, so the message is the last entry and not the
    // first.
    QCOMPARE(p.scripted.asked().last().text, QStringLiteral("An empty tag name was given!"));
    // Discarded: nothing.
    p.scripted.pushDialog(QDialog::Rejected,
                          fillTagForm(&edited, QStringLiteral("Never"), QString()));
    d.editSearchTagDialog(6);
  }
  auto again = library.reopened();
  std::vector<Tag> tags = tagsOf(again->lib());
  // Five original tags plus the added one. The name checked below must still be "Ours", which
  // shows that neither the refused empty name nor the discarded form was stored.
  QCOMPARE(tags.size(), size_t(6));
  QCOMPARE(tags.back().id, 6);
  QCOMPARE(tags.back().name, QStringLiteral("Ours"));
  QCOMPARE(tags.back().description, QStringLiteral("ours now"));

  // Removed from the open list's menu: gone from the library and its lines.
  {
    D d(doc, library.lib());
    d.show();
    auto* combo = child<QComboBox>(&d, "comboBoxSrchLibs");
    // The menu is requested by a position in the list, so the popup is opened first to give its
    // rows a layout.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // The row is found by the tag ID in the item data, so the test does not depend on where the
    // tag stands in the list.
    const int row = combo->findData(5);
    // The runner has to be in place before the menu is requested, because it supplies the choice
    // during that call.
    d.setMenuRunner(pick(QStringLiteral("Remove tag")));
    d.showTagsContextMenu(view->visualRect(view->model()->index(row, 0)).center());
    QCOMPARE(combo->findData(5), -1);
  }
  again = library.reopened();
  tags = tagsOf(again->lib());
  QCOMPARE(tags.size(), size_t(5));
  for (const Tag& t : tags) QVERIFY(t.id != 5);
  int carried[255] = {}, n = 0;
  QCOMPARE(again->lib()->getFlagsOfRadiation(edtest::kCo60_1173, carried, &n, 255), 0);
  // Co-60 1173 keV carried tag 5 in the test library. std::find returns the end of the n filled
  // entries when the tag is gone; the unused rest of the array is not searched.
  QVERIFY(std::find(carried, carried + n, 5) == carried + n);
}

void TagsFilesTest::tagClashes_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  // ID 3 is in use and the name is new, so the ID alone causes the clash.
  QTest::newRow("ID") << 3 << "Fresh"
                      << "ID already exists!";
  // ID 9 is free, so the message can come only from the name: "cALIB" has to match the existing
  // "Calib" regardless of case.
  QTest::newRow("name in another case") << 9 << "cALIB"
                                        << "Tag name already exists!";
  // Both kinds: the clash found last in list order decides.
  QTest::newRow("ID first, name later") << 1 << "Th232series"
                                        << "Tag name already exists!";
  // "detres" matches DetRes, which is tag 1, and ID 5 belongs to Calib further down the list, so
  // the ID message replaces the one about the name.
  QTest::newRow("name first, ID later") << 5 << "detres"
                                        << "ID already exists!";
}

void TagsFilesTest::tagClashes() {
  QFETCH(int, id);
  QFETCH(QString, name);
  QFETCH(QString, message);
  edtest::Library library;
  ScopedPrompts p;
  edtest::Document doc(library);
  // The raw bytes are kept to show that a refused tag leaves the library file untouched, not just
  // the number of tags.
  const QByteArray before = edtest::readAll(library.path());
  D d(doc, library.lib());
  TagFormAnswer seen;
  p.scripted.pushDialog(QDialog::Accepted, fillTagForm(&seen, name, QStringLiteral("d"), id));
  d.addSearchTagDialog();
  // Two prompts are expected: the form at index 0 and the refusal at index 1.
  QCOMPARE(p.scripted.asked().size(), 2);
  QCOMPARE(p.scripted.asked()[1].text, message);
  QCOMPARE(tagsOf(library.lib()).size(), size_t(5));
  QCOMPARE(edtest::readAll(library.path()), before);
}

void TagsFilesTest::proposedIds() {
  edtest::Library library;
  ScopedPrompts p;
  edtest::Document doc(library);
  D d(doc, library.lib());
  // The library is changed directly, behind the open dialog, so fillSearchTags() must run before
  // the form can propose an ID from the new list.
  QCOMPARE(library.lib()->removeSearchTag(3), 0);
  QCOMPARE(library.lib()->addSearchTag(7, QStringLiteral("Seven"), QString()), 0);
  d.fillSearchTags();
  TagFormAnswer seen;
  // The last entry's ID plus one (the library lists its tags by ID); the
  // gap at 3 is not filled.
  p.scripted.pushDialog(QDialog::Rejected, fillTagForm(&seen, QStringLiteral("x"), QString()));
  d.addSearchTagDialog();
  // Tags 1, 2, 4, 5 and 7 are left, so the proposal is 7 + 1 = 8. The form was rejected, so 8
  // itself is not stored.
  QCOMPARE(seen.proposedId, 8);
  // tagsOf() returns a copy, so removing tags from the library does not disturb the loop.
  for (const Tag& t : tagsOf(library.lib())) QCOMPARE(library.lib()->removeSearchTag(t.id), 0);
  d.fillSearchTags();
  p.scripted.pushDialog(QDialog::Rejected, fillTagForm(&seen, QStringLiteral("x"), QString()));
  d.addSearchTagDialog();
  // With no tag left there is no last entry to count from, and the numbering starts at 1.
  QCOMPARE(seen.proposedId, 1);
  // A tag with a two-digit ID shows its whole name when edited.
  QCOMPARE(library.lib()->addSearchTag(12, QStringLiteral("Twelve"), QStringLiteral("d")), 0);
  d.fillSearchTags();
  p.scripted.pushDialog(QDialog::Rejected, fillTagForm(&seen, QStringLiteral("x"), QString()));
  d.editSearchTagDialog(12);
  QCOMPARE(seen.proposedName, QStringLiteral("Twelve"));
}

void TagsFilesTest::taggingRadiations() {
  edtest::Library library;
  ScopedPrompts p;
  edtest::Document doc(library);
  // The document needs a line of its own, because the menu is opened on a row of the document
  // table.
  QCOMPARE(gxNUKAddNucLibRadiationRadKey(doc, edtest::kCs137_662), 0);
  {
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    QTableWidget* t = child<QTableWidget>(&d, "tableWidgetRadToTovrin");
    // The context menu works on the current row, so a cell has to be selected first.
    t->setCurrentCell(0, 1);
    // Cs-137 662 keV carries DetRes and Calib; U238series goes on, Calib off.
    d.setMenuRunner(pick(QStringLiteral("2: U238series")));
    d.showRadiationContextMenu(t);
    d.setMenuRunner(pick(QStringLiteral("5: Calib")));
    // The same call adds a tag the radiation lacks and removes one it carries: {1, 5} becomes {1,
    // 2, 5} with U238series and then {1, 2} without Calib.
    d.showRadiationContextMenu(t);
  }
  auto again = library.reopened();
  int carried[255] = {}, n = 0;
  QCOMPARE(again->lib()->getFlagsOfRadiation(edtest::kCs137_662, carried, &n, 255), 0);
  QCOMPARE(QList<int>(carried, carried + n), (QList<int>{1, 2}));
}

void TagsFilesTest::tagTree() {
  edtest::Library library;
  ScopedPrompts p;
  // The X-ray must be tagged before the dialog is built and the tree filled, or it would be
  // missing below. It gives caesium both a gamma line and an X-ray under tag 5.
  QCOMPARE(library.lib()->addTagToRadiation(50, 5), 0);  // Cs-137 K-alpha 1 into Calib
  edtest::Document doc(library);
  D d(doc, library.lib());
  auto* combo = child<QComboBox>(&d, "comboBoxSrchLibs");
  child<QToolBox>(&d, "toolBox")->setCurrentIndex(2);
  combo->setCurrentIndex(combo->findData(5));
  QTreeWidget* tree = child<QTreeWidget>(&d, "treeWidgetLibs");
  QCOMPARE(tree->topLevelItemCount(), 1);
  // The tree is nested as tag, element, nuclide, decay and radiation. The user data holds the
  // atomic number for an element, the mass number for a nuclide and the radiation key for a line,
  // and the lookups below depend on that.
  QTreeWidgetItem* top = tree->topLevelItem(0);
  QCOMPARE(top->text(0), QStringLiteral("5: Calib"));
  QTreeWidgetItem *cobalt = nullptr, *caesium = nullptr;
  for (int i = 0; i < top->childCount(); ++i) {
    if (top->child(i)->data(0, Qt::UserRole).toInt() == 27) cobalt = top->child(i);
    if (top->child(i)->data(0, Qt::UserRole).toInt() == 55) caesium = top->child(i);
  }
  QVERIFY(cobalt && caesium);
  QCOMPARE(cobalt->text(0), QStringLiteral("Cobalt"));
  QTreeWidgetItem* co60 = nullptr;
  for (int i = 0; i < cobalt->childCount(); ++i)
    if (cobalt->child(i)->data(0, Qt::UserRole).toInt() == 60) co60 = cobalt->child(i);
  QVERIFY(co60);
  QCOMPARE(co60->text(0), QStringLiteral("60-Co"));
  // Both gamma lines of the decay under one decay item.
  QCOMPARE(co60->childCount(), 1);
  QCOMPARE(co60->child(0)->childCount(), 2);
  // The leaves that stand for radiations are told apart by item type 4.
  QCOMPARE(co60->child(0)->child(0)->type(), 4);
  QVERIFY(co60->child(0)->child(0)->text(0).endsWith(QStringLiteral(" keV")));
  QTreeWidgetItem* cs137 = caesium->child(0);
  bool xray = false;
  for (int i = 0; i < cs137->child(0)->childCount(); ++i)
    if (cs137->child(0)->child(i)->data(0, Qt::UserRole).toInt() == 50)
      xray = cs137->child(0)->child(i)->text(0).contains(QStringLiteral(" keV (X-ray"));
  QVERIFY(xray);

  // A click on an inner item lists every radiation below it.
  emit tree->itemClicked(co60, 0);
  QTableWidget* lib = child<QTableWidget>(&d, "tableWidgetLibRadiations");
  QCOMPARE(d.libraryTableMode(), 2);
  // Co-60 has two tagged lines, 1173 and 1332 keV, both two levels below the clicked nuclide.
  QCOMPARE(lib->rowCount(), 2);
  QCOMPARE(lib->columnCount(), 9);

  child<QTabWidget>(&d, "tabWidgetLibs")->setCurrentIndex(1);
  // The second tab shows its list in the same tree widget, so the pointer is still good but the
  // items have been replaced; top and the pointers below it must not be used any more.
  QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Radiations tagged as key lines"));
}

void TagsFilesTest::exportThenImport() {
  edtest::Library library;
  ScopedPrompts p;
  QTemporaryDir dir;
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCo60_1332, edtest::kCs137_662, 50})
    gxNUKAddNucLibRadiationRadKey(doc, key);
  std::map<int, Line> shown;
  {
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    QTableWidget* t = child<QTableWidget>(&d, "tableWidgetRadToTovrin");
    // These edits go into table cells and not into the document, so they reach the file only if
    // the export first writes the table back.
    t->item(rowOf(t, edtest::kCs137_662), D::DocLabel)->setText(QStringLiteral("Cs line"));
    t->item(rowOf(t, 50), 0)->setCheckState(Qt::Checked);
    t->item(rowOf(t, 50), D::DocSelfAbs)->setText(QStringLiteral("0.9"));
    t->item(rowOf(t, edtest::kCo60_1173), D::DocTcs)->setText(QStringLiteral("1.05"));
    // The export button waits for a library listing.
    auto* save = child<QPushButton>(&d, "pushButtonSave");
    QVERIFY(!save->isEnabled());
    // Selecting cobalt and clicking the first entry under Co-60 fills the library listing that the
    // button waits for.
    d.selectElement(27);
    QTreeWidget* tree = child<QTreeWidget>(&d, "treeWidgetIsotopes");
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
      if (tree->topLevelItem(0)->child(i)->text(0) == QLatin1String("Co-60"))
        emit tree->itemClicked(tree->topLevelItem(0)->child(i)->child(0), 0);
    QVERIFY(save->isEnabled());
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
      auto* f = static_cast<ExtFileDialog*>(dialog);
      QCOMPARE(f->windowTitle(), QStringLiteral("Export radiation library into file"));
      // The blanks around the ID are there on purpose: "  Lab set 7 " has to be stored as "Lab set
      // 7".
      f->setLineEditText(QStringLiteral("  Lab set 7 "));
      f->selectFile(dir.filePath(QStringLiteral("set.txt")));
    });
    QTest::mouseClick(save, Qt::LeftButton);
    // Read while the dialog still exists, so the write-back must come from the export and not from
    // closing the dialog.
    shown = documentLines(doc);  // written back before the file
  }
  QCOMPARE(shown[edtest::kCs137_662].label, QStringLiteral("Cs line"));
  QCOMPARE(shown[50].selfAbs, 0.9);
  QCOMPARE(idOf(doc), QStringLiteral("Lab set 7"));
  const QString file = dir.filePath(QStringLiteral("set.grad"));
  QVERIFY(QFileInfo::exists(file));
  // The chosen extension is replaced, so a file under the name as given must not appear beside
  // set.grad.
  QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("set.txt"))));

  edtest::Document fresh(library);
  // The document gets a file name of its own, so the last check can show that an import does not
  // take over the name of the library file.
  QCOMPARE(gxDOCSetFileName(fresh, dir.filePath(QStringLiteral("mine.gxml"))), 0);
  {
    D d(fresh, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    p.scripted.clearAsked();
    p.scripted.pushDialog(QDialog::Accepted, chooseFiles({file}));
    QTest::mouseClick(child<QPushButton>(&d, "pushButtonLoad"), Qt::LeftButton);
    QCOMPARE(p.scripted.asked().size(), 1);  // an empty table asks nothing
    QCOMPARE(child<QTableWidget>(&d, "tableWidgetRadToTovrin")->rowCount(), 4);
  }
  // Labels, check marks and correction factors must all survive the way through the file, not just
  // the keys.
  QCOMPARE(documentLines(fresh), documentLines(doc));
  QCOMPARE(idOf(fresh), QStringLiteral("Lab set 7"));
  QString name;
  gxDOCGetFileName(fresh, &name);
  QCOMPARE(name, dir.filePath(QStringLiteral("mine.gxml")));
}

void TagsFilesTest::gradNames_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("written");
  QTest::newRow("other extension") << "x.txt"
                                   << "x.grad";
  QTest::newRow("no extension") << "x"
                                << "x.grad";
  // Only the part after the last dot is replaced, so a.b.c keeps "a.b".
  QTest::newRow("two dots") << "a.b.c"
                            << "a.b.grad";
}

void TagsFilesTest::gradNames() {
  QFETCH(QString, given);
  QFETCH(QString, written);
  edtest::Library library;
  ScopedPrompts p;
  QTemporaryDir dir;
  edtest::Document doc(library);
  gxNUKAddNucLibRadiationRadKey(doc, edtest::kCs137_662);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());
  p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* f) {
    static_cast<QFileDialog*>(f)->selectFile(dir.filePath(given));
  });
  d.exportRadiationLibrary();
  // The whole folder listing is compared, so a second file under the given name would fail the
  // test as well.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
  // The free function must give the same path that the dialog has just written.
  QCOMPARE(toGradFileName(dir.filePath(given)), dir.filePath(written));
}

void TagsFilesTest::importOverwriteAndAppend() {
  edtest::Library library;
  ScopedPrompts p;
  QTemporaryDir dir;
  const QString one = dir.filePath(QStringLiteral("one.grad")),
                two = dir.filePath(QStringLiteral("two.grad"));
  // The two files share Cs-137 662 keV, which lets the test see how a key that comes twice is
  // handled.
  writeGrad(library, one, QStringLiteral("first"), {edtest::kCo60_1173, edtest::kCs137_662});
  writeGrad(library, two, QStringLiteral("second"), {edtest::kCs137_662, edtest::kAm241_59});
  edtest::Document doc(library);
  gxNUKAddNucLibRadiationRadKey(doc, edtest::kCo57_122);
  {
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    // Overwrite: cleared once, then both files in the order chosen.
    p.scripted.pushDialog(QDialog::Accepted, chooseFiles({one, two}));
    // The prompts are answered in sequence: first the file dialog, then this question about the
    // lines already present.
    p.scripted.pushButton(QMessageBox::Yes);
    d.importRadiationLibrary();
    QCOMPARE(p.scripted.asked()[1].text,
             QStringLiteral("Nuclear library already defined!\n\nDo you want to overwrite the "
                            "current radiation lines?"));
  }
  std::map<int, Line> held = documentLines(doc);
  // Two keys from each file less the shared one gives 3. The Co-57 line held before is gone,
  // because the lines were cleared.
  QCOMPARE(held.size(), size_t(3));
  QVERIFY(held.count(edtest::kCo60_1173) && held.count(edtest::kCs137_662) &&
          held.count(edtest::kAm241_59));
  // With several files the ID of the one read last remains.
  QCOMPARE(idOf(doc), QStringLiteral("second"));
  {
    // No: appended, nothing twice, and the table's edits are kept.
    D d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    QTableWidget* t = child<QTableWidget>(&d, "tableWidgetRadToTovrin");
    t->item(rowOf(t, edtest::kAm241_59), D::DocLabel)->setText(QStringLiteral("edited"));
    // The file is written again under the same name, now with one key the document already holds
    // and one that is new.
    writeGrad(library, one, QStringLiteral("first"), {edtest::kCo60_1173, edtest::kCo57_122});
    p.scripted.pushDialog(QDialog::Accepted, chooseFiles({one}));
    p.scripted.pushButton(QMessageBox::No);
    d.importRadiationLibrary();
    // Three lines plus two from the file, less the Co-60 line already held, gives 4. The row count
    // would show a duplicate that documentLines() merges.
    QCOMPARE(t->rowCount(), 4);
    QCOMPARE(t->item(rowOf(t, edtest::kAm241_59), D::DocLabel)->text(), QStringLiteral("edited"));
  }
  held = documentLines(doc);
  QCOMPARE(held.size(), size_t(4));
  QCOMPARE(held[edtest::kAm241_59].label, QStringLiteral("edited"));
  // Appending takes over the ID of the file too, although the older lines stay.
  QCOMPARE(idOf(doc), QStringLiteral("first"));
}

void TagsFilesTest::importIntoEveryOpenDocument() {
  edtest::Library library;
  ScopedPrompts p;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("lines.grad"));
  writeGrad(library, file, QStringLiteral("set"), {edtest::kCs137_662});
  edtest::Document mine(library), other(library);
  gxNUKAddNucLibRadiationRadKey(mine, edtest::kCo60_1173);
  gxNUKAddNucLibRadiationRadKey(other, edtest::kCo60_1332);
  // Starts as true, so the false expected below proves that the callback ran and read the box.
  bool enabled = true;
  {
    D d(mine, library.lib());
    d.setOpenDocuments({{mine.h, nullptr}});
    QVERIFY(d.updateDocumentLinesTable());
    p.scripted.pushDialog(QDialog::Rejected, chooseFiles({file}, false, &enabled));
    d.importRadiationLibrary();
    QVERIFY(!enabled);  // one window: nothing else to apply to
  }
  {
    D d(mine, library.lib());
    velotra::DocumentState busy;
    // The second window is described by a DocumentState that must hold its document's handle
    // before the list is passed to the dialog.
    busy.setHandle(other);
    d.setOpenDocuments({{mine.h, nullptr}, {other.h, &busy}});
    QVERIFY(d.updateDocumentLinesTable());
    p.scripted.pushDialog(QDialog::Accepted, chooseFiles({file}, true, &enabled));
    // No means append, so each document keeps its own cobalt line and gains the caesium line: 1 +
    // 1 = 2 in both.
    p.scripted.pushButton(QMessageBox::No);
    d.importRadiationLibrary();
    QVERIFY(enabled);
  }
  QCOMPARE(documentLines(mine).size(), size_t(2));
  QCOMPARE(documentLines(other).size(), size_t(2));
  QVERIFY(documentLines(other).count(edtest::kCs137_662));
}

void TagsFilesTest::importDialogShowsIds() {
  edtest::Library library;
  ScopedPrompts p;
  QTemporaryDir dir;
  const QString grad = dir.filePath(QStringLiteral("lines.grad")),
                spectrum = dir.filePath(QStringLiteral("s.gxml"));
  writeGrad(library, grad, QStringLiteral("Set A"), {edtest::kCs137_662});
  {
    edtest::Document s(library);
    // A plain spectrum of 256 channels with 3 counts each makes a readable document file that has
    // no radiation lines in it.
    std::vector<uint32_t> counts(256, 3);
    QCOMPARE(gxSPCSetSpectrum(s, counts.data(), 256), 0);
    QCOMPARE(gxWriteGXML(s, spectrum, GXML_DOCUMENT), 0);
  }
  edtest::Document doc(library);
  D d(doc, library.lib());
  QString gradText, gradStyle, spectrumText, spectrumStyle;
  // The texts are copied out inside the callback, while the dialog's widgets exist. A failed check
  // in here leaves only the callback; the strings then stay empty and the comparisons below fail
  // too.
  p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* dialog) {
    auto* f = static_cast<ExtFileDialog*>(dialog);
    QCOMPARE(f->nameFilters().size(), 2);
    auto* id = f->findChild<QLineEdit*>(QStringLiteral("identifierLineEdit"));
    QVERIFY(id->isReadOnly());
    // Emitting currentChanged stands in for highlighting a file in the list, which is what
    // refreshes the ID field.
    emit f->currentChanged(grad);
    gradText = id->text();
    gradStyle = id->styleSheet();
    emit f->currentChanged(spectrum);
    spectrumText = id->text();
    spectrumStyle = id->styleSheet();
  });
  d.importRadiationLibrary();
  QCOMPARE(gradText, QStringLiteral("Set A"));
  QCOMPARE(gradStyle, QStringLiteral("QLineEdit { font-weight: bold; }"));
  QCOMPARE(spectrumText, QStringLiteral("Not a radiations file"));
  QCOMPARE(spectrumStyle, QStringLiteral("QLineEdit { font-weight: bold; color: red;}"));
  // Chosen all the same, it adds nothing.
  p.scripted.pushDialog(QDialog::Accepted, chooseFiles({spectrum}));
  d.importRadiationLibrary();
  // Starts at -1, so a 0 can only have been written by the call.
  int n = -1;
  gxNUKGetNucLines(doc, &n);
  QCOMPARE(n, 0);
}

void TagsFilesTest::filesThatChangeNothing() {
  edtest::Library library;
  ScopedPrompts p;
  QTemporaryDir dir;
  edtest::Document doc(library);
  for (int key : {edtest::kCo60_1173, edtest::kCs137_662}) gxNUKAddNucLibRadiationRadKey(doc, key);
  const std::map<int, Line> before = documentLines(doc);
  D d(doc, library.lib());
  QVERIFY(d.updateDocumentLinesTable());

  // A truncated file, even with overwrite: a message, the lines stay.
  const QString broken = dir.filePath(QStringLiteral("broken.grad"));
  // The text breaks off inside RADKEYS with its elements still open, so the XML parser must report
  // an error part of the way through.
  QVERIFY(
      edtest::writeAll(broken, "<?xml version='1.0'?>\n<TOVRIN><RADLINES ID=\"x\"><RADKEYS>23 5"));
  p.scripted.pushDialog(QDialog::Accepted, chooseFiles({broken}));
  // Yes is the harder case: had the lines been cleared before the file was read, they would be
  // lost when the reading fails.
  p.scripted.pushButton(QMessageBox::Yes);
  d.importRadiationLibrary();
  QVERIFY(p.scripted.asked().last().text.startsWith(
      QStringLiteral("The radiation library could not be read")));
  QCOMPARE(documentLines(doc), before);
  QCOMPARE(child<QTableWidget>(&d, "tableWidgetRadToTovrin")->rowCount(), 2);

  // A folder that takes no file: a message, and no file left.
  const QString folder = dir.filePath(QStringLiteral("locked"));
  QVERIFY(QDir().mkpath(folder));
  {
    // The blocker covers just the export; the folder is listed after the block has ended.
    edtest::WriteBlocker blocked(folder);
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* f) {
      static_cast<QFileDialog*>(f)->selectFile(folder + QStringLiteral("/out.grad"));
    });
    d.exportRadiationLibrary();
  }
  QVERIFY(p.scripted.asked().last().text.startsWith(
      QStringLiteral("The radiation library could not be written")));
  // Hidden files are included, so a leftover temporary file with a leading dot would be noticed as
  // well.
  QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // An existing file is replaced only when the user says so.
  const QString kept = dir.filePath(QStringLiteral("kept.grad"));
  QVERIFY(edtest::writeAll(kept, "old"));
  p.scripted.pushDialog(QDialog::Accepted,
                        [&](QDialog* f) { static_cast<QFileDialog*>(f)->selectFile(kept); });
  p.scripted.pushButton(QMessageBox::No);
  d.exportRadiationLibrary();
  // The text "old" is no library, so any write to the file would change what is read back.
  QCOMPARE(edtest::readAll(kept), QByteArray("old"));
}

// Creates the QApplication that the widgets need and runs the slots. The test class is declared in
// this .cpp, so its moc file has to be included after it.
QTEST_MAIN(TagsFilesTest)
#include "test_tags_files.moc"
