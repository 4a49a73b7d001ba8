/*
 * Edits the list of named sessions, each with its files, as a tree of session rows with file rows
 * below them. The constructor fills the tree from the settings group "spectra/sessions"; the
 * buttons then change only the tree, and accept checks the names and writes the whole list back.
 * Which session is current is held nowhere but in the bold font of its row, so loading, switching,
 * deleting and saving all go through setBold and isBold.
 */
#include "DialogSessionManager.h"

#include <QSet>
#include <QTreeWidgetItem>

#include "Prompts.h"
#include "VelotraSettings.h"
#include "ui_DialogSessionManager.h"

namespace {

// What a session row carries besides its name and file rows: the window's
// geometry and state, so that both follow a rename or a clone.
constexpr int kGeometryRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;

void setBold(QTreeWidgetItem* item, bool bold) {
  QFont font = item->font(0);
  font.setWeight(bold ? 75 : 50);
  item->setFont(0, font);
}

// The threshold lies between the two weights setBold writes: 50 reads as not current, 75 as
// current.
bool isBold(const QTreeWidgetItem* item) { return item->font(0).weight() > 57; }

}  // namespace

QString DialogSessionManager::defaultSessionName() { return QObject::tr("Last/Current"); }

DialogSessionManager::DialogSessionManager(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogSessionManager>()) {
  ui->setupUi(this);
  setWindowTitle(tr("Project manager"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ui->checkBoxRestorLastSessionOnStartUp->setToolTip(
      tr("Automaticly restore the last used session upon startup."));
  loadSessions();
  connect(ui->pushButtonNew, &QPushButton::clicked, this, &DialogSessionManager::newSession);
  connect(ui->pushButtonClone, &QPushButton::clicked, this, &DialogSessionManager::cloneSession);
  connect(ui->pushButtonDelete, &QPushButton::clicked, this, &DialogSessionManager::deleteSession);
  connect(ui->pushButtonSwitch, &QPushButton::clicked, this,
          &DialogSessionManager::switchToSession);
  connect(ui->treeWidgetSessions, &QTreeWidget::itemSelectionChanged, this,
          &DialogSessionManager::updateButtons);
}

DialogSessionManager::~DialogSessionManager() = default;

// The stored name list decides which rows exist and in what order; the three maps are only looked
// up by name. A map entry whose name is not in the list gets no row, and so is gone after the next
// accept.
void DialogSessionManager::loadSessions() {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("spectra/sessions"));
  ui->checkBoxRestorLastSessionOnStartUp->setChecked(
      settings.value(QStringLiteral("restoreLastSession"), false).toBool());
  const QString current =
      settings.value(QStringLiteral("currentSession"), defaultSessionName()).toString();
  const QStringList names = settings.value(QStringLiteral("names")).toStringList();
  const QVariantMap files = settings.value(QStringLiteral("fileNames")).toMap();
  const QVariantMap geometry = settings.value(QStringLiteral("geometry")).toMap();
  const QVariantMap state = settings.value(QStringLiteral("state")).toMap();
  settings.endGroup();
  QTreeWidget* tree = ui->treeWidgetSessions;
  tree->clear();
  tree->setColumnCount(1);
  for (const QString& name : names) {
    auto* row = new QTreeWidgetItem(tree, {name});
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    setBold(row, name == current);
    // The role stays unset for a session without an entry, which is how accept knows to store none
    // for it.
    if (geometry.contains(name)) row->setData(0, kGeometryRole, geometry.value(name));
    if (state.contains(name)) row->setData(0, kStateRole, state.value(name));
    for (const QString& path : files.value(name).toStringList()) {
      // The row shows what follows the last slash: for "/data/a.gxml" the slash is at 5 and mid(6)
      // gives "a.gxml". Without a slash lastIndexOf gives -1, and mid(0) keeps the whole text.
      auto* file = new QTreeWidgetItem(row, {path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)});
      file->setToolTip(0, path);
      file->setData(0, Qt::UserRole, path);
      // Neither selectable nor editable: the shown name cannot drift from the path held under
      // Qt::UserRole, which is what accept saves.
      file->setFlags(Qt::ItemIsEnabled);
    }
  }
}

QTreeWidgetItem* DialogSessionManager::firstSelected() const {
  for (QTreeWidgetItem* item : ui->treeWidgetSessions->selectedItems())
    if (!item->parent()) return item;
  return nullptr;
}

// The row starts without files, geometry or state. Its name may repeat an existing one while
// editing; only accept insists on distinct names.
void DialogSessionManager::newSession() {
  QTreeWidget* tree = ui->treeWidgetSessions;
  auto* row = new QTreeWidgetItem(tree, {tr("New session")});
  row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
  setBold(row, false);
  tree->setCurrentItem(row);
  tree->editItem(row, 0);
}

void DialogSessionManager::cloneSession() {
  QTreeWidgetItem* source = firstSelected();
  if (!source) return;
  // clone copies the child rows and the data of every role, so files, geometry and state come
  // along, and so does the bold font. The copy belongs to no tree until addTopLevelItem takes it
  // over.
  QTreeWidgetItem* copy = source->clone();
  copy->setText(0, source->text(0) + QStringLiteral(" (") + tr("clone") + QStringLiteral(")"));
  // A copy is a new session beside the current one, not a second current.
  setBold(copy, false);
  ui->treeWidgetSessions->addTopLevelItem(copy);
  ui->treeWidgetSessions->setCurrentItem(copy);
  ui->treeWidgetSessions->editItem(copy, 0);
}

// Moves the mark in one pass, so that exactly one row ends up bold. The choice reaches the
// settings only through accept.
void DialogSessionManager::switchToSession() {
  QTreeWidgetItem* chosen = firstSelected();
  if (!chosen) return;
  QTreeWidget* tree = ui->treeWidgetSessions;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    setBold(tree->topLevelItem(i), tree->topLevelItem(i) == chosen);
}

// The first session stays, unless it has no name: a session without a name
// cannot be saved, so it must be possible to remove it.
bool DialogSessionManager::mayDelete(QTreeWidgetItem* row) const {
  // The null test comes first because updateButtons and deleteSession both pass on firstSelected's
  // result, which is null when nothing is selected.
  return row &&
         (ui->treeWidgetSessions->indexOfTopLevelItem(row) > 0 || row->text(0).trimmed().isEmpty());
}

void DialogSessionManager::deleteSession() {
  QTreeWidgetItem* row = firstSelected();
  QTreeWidget* tree = ui->treeWidgetSessions;
  if (!mayDelete(row)) return;
  // Read before the delete, since the mark goes with the row.
  const bool wasCurrent = isBold(row);
  delete row;
  // Without a current session the window would close every view at the
  // switch; the first session takes the mark.
  if (wasCurrent && tree->topLevelItemCount() > 0) setBold(tree->topLevelItem(0), true);
}

void DialogSessionManager::updateButtons() {
  QTreeWidgetItem* row = firstSelected();
  const bool any = row != nullptr;
  ui->pushButtonNew->setEnabled(any);
  ui->pushButtonClone->setEnabled(any);
  ui->pushButtonSwitch->setEnabled(any);
  ui->pushButtonDelete->setEnabled(mayDelete(row));
}

// Nothing is written until every row has passed: the first bad name returns from inside the loop
// with the settings untouched, the dialog open and that row selected.
void DialogSessionManager::accept() {
  QTreeWidget* tree = ui->treeWidgetSessions;
  QStringList names;
  QVariantMap files, geometry, state;
  QString current;
  QSet<QString> seen;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = tree->topLevelItem(i);
    const QString name = row->text(0);
    // The stored maps are keyed by name: an empty or repeated name would
    // lose a session's files.
    QString problem;
    // Trimming serves only this test; names are compared and stored as typed, so "A" and "A "
    // count as two sessions.
    if (name.trimmed().isEmpty())
      problem = tr("A session needs a name.");
    else if (seen.contains(name))
      problem =
          tr("Two sessions are named \"%1\"; each session needs a name of its own.").arg(name);
    if (!problem.isEmpty()) {
      prompts().message(this, QMessageBox::Warning, QString(), problem);
      tree->setCurrentItem(row);
      return;
    }
    seen.insert(name);
    names << name;
    QStringList paths;
    for (int f = 0; f < row->childCount(); ++f)
      paths << row->child(f)->data(0, Qt::UserRole).toString();
    files.insert(name, paths);
    if (row->data(0, kGeometryRole).isValid()) geometry.insert(name, row->data(0, kGeometryRole));
    if (row->data(0, kStateRole).isValid()) state.insert(name, row->data(0, kStateRole));
    if (isBold(row)) current = name;
  }
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("spectra/sessions"));
  settings.setValue(QStringLiteral("names"), names);
  settings.setValue(QStringLiteral("fileNames"), files);
  settings.setValue(QStringLiteral("geometry"), geometry);
  settings.setValue(QStringLiteral("state"), state);
  settings.setValue(QStringLiteral("currentSession"), current);
  settings.setValue(QStringLiteral("restoreLastSession"),
                    ui->checkBoxRestorLastSessionOnStartUp->isChecked());
  settings.endGroup();
  // Comes after the writes, so that whoever reacts to the accepted dialog finds the new list in
  // the settings.
  QDialog::accept();
}

// Leaves the settings as they were, since the buttons change only the tree.
void DialogSessionManager::reject() { QDialog::reject(); }
