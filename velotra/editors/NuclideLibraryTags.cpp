// Search tags of the nuclear data library: the tag list, adding, editing and
// removing a tag, and the tree of the radiations of one tag or of all key
// lines. Everything here changes the library, never the document.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <vector>

#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "cNukeLib.h"
#include "gx.h"
#include "ui_AddTag.h"
#include "ui_NuclideLibraryDialog.h"

namespace {
// Stored as the item type, which tells the levels apart, since UserRole means something different
// on each. The search code recognises the lines by the value 4, so RadiationItem must keep it.
enum TreeLevel { TopItem = 0, ElementItem = 1, NuclideItem = 2, DecayItem = 3, RadiationItem = 4 };

// The tag form, set up the same for adding and editing.
struct TagForm {
  QDialog dialog;
  Ui::addTag ui;
  TagForm(QWidget* parent, const QString& title) : dialog(parent) {
    ui.setupUi(&dialog);
    dialog.setWindowTitle(title);
    // Keeps other characters from being typed, but an empty field can still be saved with the
    // button, so editSearchTagDialog tests for that itself.
    ui.lineEditTagName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]+")), &dialog));
    ui.lineEditTagName->setToolTip(
        dialogNukeLib::tr("Use only alphanumeric characters for tag name"));
    ui.buttonBox->button(QDialogButtonBox::Ok)->setText(dialogNukeLib::tr("Save"));
    ui.buttonBox->button(QDialogButtonBox::Cancel)->setText(dialogNukeLib::tr("Discard"));
  }
};

// Looks only at direct children. The same number may occur under another parent or on another
// level, so the search must start from the right one.
QTreeWidgetItem* childWith(QTreeWidgetItem* parent, int value) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->data(0, Qt::UserRole).toInt() == value) return parent->child(i);
  return nullptr;
}
}  // namespace

// Reads the tags from the library again and keeps the chosen tag by its id, since its position may
// have changed.
void dialogNukeLib::fillSearchTags() {
  QComboBox* box = ui->comboBoxSrchLibs;
  const QVariant current = box->currentData();
  // Clearing and filling would report a change of the current tag several times. As those signals
  // are held back, the tree is updated directly at the end.
  const QSignalBlocker quiet(box);
  box->clear();
  // The three arrays have room for kMaxTags entries, the limit passed to getTagDescr. The loop
  // keeps to the same limit whatever count comes back.
  std::vector<int> ids(kMaxTags, 0);
  std::vector<QString> names(kMaxTags), descriptions(kMaxTags);
  int count = 0;
  if (nukeLib->getTagDescr(ids.data(), names.data(), descriptions.data(), &count, kMaxTags) == 0) {
    for (int i = 0; i < std::min(count, kMaxTags); ++i) {
      const size_t k = static_cast<size_t>(i);
      // This "id: name" text and the tooltip below are also the source for the edit form, which
      // takes the name and description back out of them. A change of the format must be made in
      // editSearchTagDialog too.
      box->addItem(QStringLiteral("%1: %2").arg(ids[k]).arg(names[k]), ids[k]);
      box->setItemData(box->count() - 1, descriptions[k], Qt::ToolTipRole);
    }
  }
  // A tag that has been removed is not found, and the box keeps the entry it chose while being
  // filled.
  const int at = current.isValid() ? box->findData(current) : -1;
  if (at >= 0) box->setCurrentIndex(at);
  if (ui->toolBox->currentWidget() == ui->pageTagLibs) updateTagsTree();
}

void dialogNukeLib::addSearchTagDialog() {
  TagForm form(this, tr("Add new search tag"));
  form.ui.spinBoxTagID->setMinimum(1);
  const int last = ui->comboBoxSrchLibs->count() - 1;
  // Proposes the id after that of the last entry: 8 after 7, or 1 for an empty list. It is only a
  // suggestion, and checkNewSearchTag decides whether the id is free.
  form.ui.spinBoxTagID->setValue(last >= 0 ? ui->comboBoxSrchLibs->itemData(last).toInt() + 1 : 1);
  if (prompts().exec(&form.dialog) == QDialog::Accepted) {
    const QString name = form.ui.lineEditTagName->text();
    const QString description = form.ui.lineEditTagDescr->text();
    const int id = form.ui.spinBoxTagID->value();
    // The check shows its own message on a clash, and addSearchTag is then not called. "Failed to
    // add tag!" therefore appears only when the library refuses a tag that passed the check.
    if (checkNewSearchTag(id, name) == 0 && nukeLib->addSearchTag(id, name, description) != 0)
      prompts().critical(this, QString(), tr("Failed to add tag!"));
  }
  fillSearchTags();
}

int dialogNukeLib::checkNewSearchTag(int id, const QString& name) {
  int count = 0;
  // The first call has no arrays and only asks for the number of tags; the second fills arrays of
  // that size. A non-zero status from either is returned as it is, so the caller does not add the
  // tag.
  int status = gxNUKGetTagsN(documentHandle, nullptr, nullptr, nullptr, 0, &count);
  if (status != 0) return status;
  count = std::max(count, 0);
  std::vector<int> ids(static_cast<size_t>(count), 0);
  std::vector<QString> names(static_cast<size_t>(count));
  int filled = 0;
  status = gxNUKGetTagsN(documentHandle, ids.data(), names.data(), nullptr, count, &filled);
  if (status != 0) return status;
  int clash = 0;
  // A tag is compared by id first and by name only if the id differs. Names match regardless of
  // case, so "Iodine" clashes with "IODINE". The loop runs to the end and the last clash found
  // decides the one message shown.
  for (int i = 0; i < std::min(count, filled); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (ids[k] == id)
      clash = -506;
    else if (!name.isEmpty() && names[k].compare(name, Qt::CaseInsensitive) == 0)
      clash = -505;
  }
  if (clash == -506) prompts().critical(this, QString(), tr("ID already exists!"));
  if (clash == -505) prompts().critical(this, QString(), tr("Tag name already exists!"));
  return clash;
}

void dialogNukeLib::editSearchTagDialog(int id) {
  QComboBox* box = ui->comboBoxSrchLibs;
  const int at = box->findData(id);
  // The tag is no longer in the list, so the list is refreshed instead of opening a form for it.
  if (at < 0) {
    fillSearchTags();
    return;
  }
  TagForm form(this, tr("Edit search tag"));
  form.ui.spinBoxTagID->setValue(id);
  // The id tells the library which tag to change, so it may be seen but not edited.
  form.ui.spinBoxTagID->setEnabled(false);
  const QString prefix = QStringLiteral("%1: ").arg(id);
  const QString text = box->itemText(at);
  // For id 12 the prefix is "12: ", so "12: Iodine" gives "Iodine". A text without the prefix is
  // taken whole.
  form.ui.lineEditTagName->setText(text.startsWith(prefix) ? text.mid(prefix.size()) : text);
  form.ui.lineEditTagDescr->setText(box->itemData(at, Qt::ToolTipRole).toString());
  if (prompts().exec(&form.dialog) == QDialog::Accepted) {
    const QString name = form.ui.lineEditTagName->text();
    if (name.isEmpty())
      prompts().critical(this, QString(), tr("An empty tag name was given!"));
    else if (nukeLib->editSearchTag(id, name, form.ui.lineEditTagDescr->text()) != 0)
      prompts().critical(this, QString(), tr("Failed to edit tag!"));
  }
  fillSearchTags();
}

void dialogNukeLib::showTagsContextMenu(const QPoint& pos) {
  QAbstractItemView* view = ui->comboBoxSrchLibs->view();
  const QModelIndex index = view->indexAt(pos);
  // A click beside the entries, or on one without an id, opens no menu.
  if (!index.isValid() || !index.data(Qt::UserRole).isValid()) return;
  // Taken as a plain number before the menu runs, because refilling the box makes the index
  // invalid.
  const int id = index.data(Qt::UserRole).toInt();
  QMenu menu(this);
  QAction* remove = menu.addAction(tr("Remove tag"));
  QAction* edit = menu.addAction(tr("Edit tag"));
  // Closing the menu without a choice gives neither action, so only the popup is hidden.
  QAction* chosen = runMenu_(&menu, QCursor::pos());
  if (chosen == remove) {
    nukeLib->removeSearchTag(id);
    fillSearchTags();
  } else if (chosen == edit) {
    editSearchTagDialog(id);
  }
  ui->comboBoxSrchLibs->hidePopup();
}

// Builds the tree from the top down, making an element, nuclide or decay item when the first line
// that needs it appears. Lines may therefore come in any order. Clearing first means that no
// chosen tag, or a tag without lines, leaves an empty tree.
void dialogNukeLib::updateTagsTree() {
  QTreeWidget* tree = ui->treeWidgetLibs;
  tree->clear();
  QString title;
  std::vector<stALibRadiation> lines;
  int count = 0;
  if (ui->tabWidgetLibs->currentWidget() == ui->tabTags) {
    title = ui->comboBoxSrchLibs->currentText();
    const QVariant id = ui->comboBoxSrchLibs->currentData();
    if (!id.isValid()) return;
    nukeLib->getRadiationsFromTag(id.toInt(), &lines, &count);
  } else {
    title = tr("Radiations tagged as key lines");
    nukeLib->getRadiationsFromKeyline(true, &lines, &count);
  }
  if (lines.empty()) return;
  // The pattern is copied because the call writes its result over it. Without a document, or when
  // the call fails, the item gets an empty text but is still added.
  auto format = [this](int key, int type, const QString& pattern) {
    QString text = pattern;
    if (!documentHandle || gxNUKGetNucLibLabelFormatted(documentHandle, key, type, &text) != 0)
      return QString();
    return text;
  };
  auto* top = new QTreeWidgetItem(tree, QStringList(title), TopItem);
  for (const stALibRadiation& r : lines) {
    // Two lines with the same z, at and decayMode share all three upper items and differ only in
    // the last one. Each upper item takes its text from the first line that needed it.
    QTreeWidgetItem* element = childWith(top, r.z);
    if (!element) {
      element = new QTreeWidgetItem(top, QStringList(format(r.radKey, 1, QStringLiteral("%S"))),
                                    ElementItem);
      element->setData(0, Qt::UserRole, r.z);
    }
    QTreeWidgetItem* nuclide = childWith(element, r.at);
    if (!nuclide) {
      nuclide = new QTreeWidgetItem(
          element, QStringList(format(r.radKey, 1, QStringLiteral("%a-%s"))), NuclideItem);
      nuclide->setData(0, Qt::UserRole, r.at);
    }
    QTreeWidgetItem* decay = childWith(nuclide, r.decayMode);
    if (!decay) {
      QString mode;
      cNukeLib::bGetDecayMode(r.decayMode, &mode);
      // The arg calls apply to the second part before it is joined to mode, so a percent sign in
      // the mode text cannot be taken for a placeholder.
      decay = new QTreeWidgetItem(nuclide,
                                  QStringList(mode + QStringLiteral(" (%1) HL= %2 ")
                                                         .arg(r.decayBranch, 0, 'f', 1)
                                                         .arg(halfLifeText(r.hlText))),
                                  DecayItem);
      decay->setData(0, Qt::UserRole, r.decayMode);
    }
    const QString pattern =
        r.type >= 2 ? QStringLiteral("%e keV") + QStringLiteral(" (%r)") : QStringLiteral("%e keV");
    auto* line =
        new QTreeWidgetItem(decay, QStringList(format(r.radKey, r.type, pattern)), RadiationItem);
    // This is the key that collectRadiations gathers when an item of the tree is chosen.
    line->setData(0, Qt::UserRole, r.radKey);
  }
  tree->expandAll();
}
