/*
 * Maintains the accounts in TovrinUsers through a list, a form and a tree of rights. The
 * constructor builds the tree and the connections; openDatabase must follow before the list holds
 * anything. Selecting a list entry runs showUser, which fills the form for reading, or opens it
 * for a new account or after editUser from the context menu. insertUser, updateUser and
 * deleteUsers write to the table, log what succeeded, rebuild the list and select a row again,
 * which brings showUser back in. currentUserId is the account an update writes to, shownUserId the
 * one the form holds.
 */
#include "DialogUserManager.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidgetItem>

#include "LogBook.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "ui_DialogUserManager.h"

namespace {

const char* const kConnection = "velotra_users_manager";
const char* const kGeometryKey = "preferences/usersmanager/geometry";
// Where a tree item keeps its right's code.
constexpr int kCodeRole = Qt::UserRole + 1;
// A list entry's account id, and its user name (names may hold brackets,
// so the name is never read back out of the entry's text).
constexpr int kIdRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
// Parents whose right follows any one of their children.
bool grantedWhenPartlyChecked(int code) { return code == 30 || code == 45 || code == 65; }

bool isAdminName(const QString& name) { return name == QLatin1String(builtInAdminUserName); }

// Checked apart from UserRights::fromCredentials, since an empty set of rights alone does not tell
// an unreadable text from an account that has none.
bool validCredentials(const QString& text) {
  if (text.size() != UserRights::kBits) return false;
  for (QChar c : text)
    if (c != QLatin1Char('0') && c != QLatin1Char('1')) return false;
  return true;
}

// Writes each item's state into the bit of its code, then goes down to its children. A partly
// checked parent counts as granted only for the codes 30, 45 and 65: with one of two children
// checked, parent 30 sets its own bit, while another parent leaves its bit unset and only the
// child's is set. A code at or above kBits has no bit, but its children are still visited.
void collectRights(const QTreeWidgetItem* item, UserRights* rights) {
  const int code = item->data(0, kCodeRole).toInt();
  if (code < UserRights::kBits) {
    const Qt::CheckState state = item->checkState(0);
    rights->set(code, state == Qt::Checked ||
                          (state == Qt::PartiallyChecked && grantedWhenPartlyChecked(code)));
  }
  for (int i = 0; i < item->childCount(); ++i) collectRights(item->child(i), rights);
}

QString withDetail(const QString& text, const QString& detail) {
  return detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail;
}

}  // namespace

// The label's text itself carries the state, which updateMandatoryLabels reads back by looking for
// "red". A plain "Name" is wrapped in a red font element the first time it is invalid; from then
// on only the colour word is swapped, so the wrapping is not repeated. A plain label that is valid
// stays as it is.
void markMandatoryLabel(QLabel* label, bool valid) {
  QString text = label->text();
  if (valid) {
    text.replace(QLatin1String("red"), QLatin1String("black"));
  } else if (text.contains(QLatin1String("black"))) {
    text.replace(QLatin1String("black"), QLatin1String("red"));
  } else if (!text.contains(QLatin1String("red"))) {
    // Both arguments go in at one pass, so a "%2" inside the label's own text is not taken for a
    // placeholder.
    text = QStringLiteral("<font color=\"%2\">%1</font>").arg(text, QStringLiteral("red"));
  }
  label->setText(text);
}

DialogUserManager::DialogUserManager(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogUserManager>()) {
  ui->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(QStringLiteral("Velotra ") + tr("users manager"));

  // This label is marked once and stays red; updateMandatoryLabels only shows or hides it.
  markMandatoryLabel(ui->labelMandatory, false);
  ui->labelMandatory->hide();
  ui->groupBoxUserData->setEnabled(false);
  ui->toolButtonUpdate->hide();
  ui->toolButtonAdd->show();

  ui->listWidgetUsersList->setMouseTracking(true);
  // The list emits customContextMenuRequested only under this policy.
  ui->listWidgetUsersList->setContextMenuPolicy(Qt::CustomContextMenu);
  ui->listWidgetUsersList->clear();

  buildRightsTree();
  // A click, a key and selectRowAfterReload all end up here when they change the selection, so the
  // form follows the list after a reload too.
  connect(ui->listWidgetUsersList, &QListWidget::itemSelectionChanged, this, [this] {
    const QListWidgetItem* current = ui->listWidgetUsersList->currentItem();
    if (current && current->data(kIdRole).isValid()) showUser(current->data(kIdRole).toInt());
  });
  connect(ui->listWidgetUsersList, &QWidget::customContextMenuRequested, this,
          &DialogUserManager::showUsersMenu);
  connect(ui->toolButtonAdd, &QToolButton::clicked, this, &DialogUserManager::insertUser);
  connect(ui->toolButtonUpdate, &QToolButton::clicked, this, &DialogUserManager::updateUser);
  // textEdited reports typing but not setText or clear, so code that fills the form has to call
  // updateMandatoryLabels itself, as showUser does.
  for (QLineEdit* field :
       {ui->lineEditUsername, ui->lineEditPassword, ui->lineEditName, ui->lineEditFamilyname})
    connect(field, &QLineEdit::textEdited, this, &DialogUserManager::updateMandatoryLabels);

  const VelotraSettings settings;
  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
}

DialogUserManager::~DialogUserManager() {
  // ui goes before the child widgets, which the base class destroys; a list or tree still sending
  // signals then would run handlers that use ui.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
  closeConnection();
}

void DialogUserManager::closeConnection() {
  // A default-constructed QSqlDatabase is not valid, so a dialog whose database was not opened has
  // nothing to close here.
  if (database.isValid()) closeUsersDatabase(database);
}

void DialogUserManager::storeGeometry() {
  VelotraSettings().setValue(kGeometryKey, saveGeometry());
}

void DialogUserManager::closeEvent(QCloseEvent* event) {
  closeConnection();
  storeGeometry();
  QDialog::closeEvent(event);
}

// Escape and the Close button end the dialog without a close event; the
// geometry is kept however it ends.
void DialogUserManager::done(int result) {
  storeGeometry();
  QDialog::done(result);
}

bool DialogUserManager::openDatabase() {
  QString error;
  if (!openUsersTable(&database, QLatin1String(kConnection), &error)) {
    prompts().message(this, QMessageBox::Critical, QString(),
                      withDetail(tr("ERROR: user database cannot be opened!!!"), error));
    return false;
  }
  return listUsers();
}

bool DialogUserManager::listUsers() {
  QListWidget* list = ui->listWidgetUsersList;
  {
    // Emptying the list could otherwise report a changed selection and run showUser in the middle
    // of the reload. The blocker ends with this scope, so the selection made afterwards is
    // reported again.
    const QSignalBlocker quiet(list);
    list->clear();
  }
  ui->toolButtonAdd->hide();
  ui->toolButtonUpdate->hide();
  if (!database.isOpen()) return false;

  // Filled with sorting off: a sorted list would move each entry as it comes.
  list->setSortingEnabled(false);
  QSqlQuery q(database);
  if (q.exec(QStringLiteral("SELECT id, name, familyname, username FROM TovrinUsers"))) {
    while (q.next()) {
      // The leading blank sorts the accounts before "New user", as long as its translation does
      // not start with a blank too. That entry thus comes last, and insertUser asks for the last
      // row to get back to it.
      auto* entry = new QListWidgetItem(
          QStringLiteral(" %1 %2 (%3)")
              .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString()));
      entry->setData(kIdRole, q.value(0).toInt());
      entry->setData(kNameRole, q.value(3).toString());
      list->addItem(entry);
    }
  }
  auto* fresh = new QListWidgetItem(tr("New user"));
  fresh->setForeground(Qt::red);
  QFont italic = fresh->font();
  italic.setItalic(true);
  fresh->setFont(italic);
  // No stored account is meant by -1; showUser takes it as the request for an empty form.
  fresh->setData(kIdRole, -1);
  list->addItem(fresh);
  list->setSortingEnabled(true);
  list->sortItems(Qt::AscendingOrder);
  return true;
}

QString DialogUserManager::storedUserName(int id) {
  QSqlQuery q(database);
  q.prepare(QStringLiteral("SELECT username FROM TovrinUsers WHERE id = ?"));
  q.addBindValue(id);
  if (q.exec() && q.next()) return q.value(0).toString();
  return QString();
}

// Shows an account read-only, or open for changes when id is -1 or editUser has set editRequested.
// The flag serves one call: after "Edit user" on account 7 the form opens with the update button
// shown, and selecting account 9 next shows that one disabled, with the button hidden.
void DialogUserManager::showUser(int id) {
  ui->toolButtonAdd->hide();
  ui->toolButtonUpdate->setVisible(editRequested);
  if (!database.isOpen()) return;

  const bool editable = id == -1 || editRequested;
  ui->groupBoxUserData->setEnabled(editable);
  if (editable) {
    // The built-in administrator is known by its name: that is the account
    // sign-in treats as the administrator and that is never deleted.
    const bool locked = id >= 0 && isAdminName(storedUserName(id));
    // Set both ways on each pass, since the fields may still be locked from the account edited
    // before. Password, institution, department and comments are not part of this lock.
    for (QWidget* field :
         std::initializer_list<QWidget*>{ui->lineEditUsername, ui->lineEditName,
                                         ui->lineEditFamilyname, ui->groupBoxCredentials})
      field->setEnabled(!locked);
  }
  editRequested = false;

  if (id < 0) {
    ui->toolButtonAdd->show();
    // Set before updateMandatoryLabels, since passwordFieldValid goes by it: an empty password is
    // valid for a stored account but not for a new one. The placeholder and tool tip are emptied
    // because they may still be those of a stored account.
    shownUserId = -1;
    clearUserForm();
    ui->lineEditPassword->setPlaceholderText(QString());
    ui->lineEditPassword->setToolTip(QString());
    updateMandatoryLabels();
    return;
  }
  QSqlQuery q(database);
  q.prepare(
      QStringLiteral("SELECT username, name, familyname, institution, department, comments, "
                     "credentials FROM TovrinUsers WHERE id = ?"));
  q.addBindValue(id);
  if (q.exec() && q.next()) {
    shownUserId = id;
    ui->lineEditUsername->setText(q.value(0).toString());
    ui->lineEditName->setText(q.value(1).toString());
    ui->lineEditFamilyname->setText(q.value(2).toString());
    ui->lineEditInstitution->setText(q.value(3).toString());
    ui->lineEditDepartment->setText(q.value(4).toString());
    ui->plainTextEditComments->setPlainText(q.value(5).toString());
    // The stored password (a hash) is never shown.
    ui->lineEditPassword->clear();
    ui->lineEditPassword->setPlaceholderText(tr("unchanged"));
    ui->lineEditPassword->setToolTip(tr("Left empty, the stored password stays."));
    credentialsToTree(q.value(6).toString());
  }
  updateMandatoryLabels();
}

// currentUserId is set here and nowhere else, so updateUser writes to the account chosen by "Edit
// user", not to whichever row is current.
void DialogUserManager::editUser(int id) {
  currentUserId = id;
  ui->toolButtonAdd->hide();
  ui->toolButtonUpdate->show();
  editRequested = true;
  showUser(id);
}

void DialogUserManager::clearUserForm() {
  for (QLineEdit* field : findChildren<QLineEdit*>()) field->clear();
  ui->plainTextEditComments->clear();
  // An automatic tristate parent passes a full state on to its children, so unchecking the top
  // items clears the whole tree. If that unchecks "Activity", applyActivityRule disables "MDA" as
  // well.
  for (int i = 0; i < ui->treeWidgetCredentials->topLevelItemCount(); ++i)
    ui->treeWidgetCredentials->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  setCredentialsNote(false);
}

// Blanks around a text are no part of it: a field of blanks is empty. An
// existing account's password field may be left empty (the stored password
// stays), but not filled with blanks only.
bool DialogUserManager::passwordFieldValid() const {
  const QString typed = ui->lineEditPassword->text();
  return !typed.trimmed().isEmpty() || (shownUserId >= 0 && typed.isEmpty());
}

void DialogUserManager::updateMandatoryLabels() {
  markMandatoryLabel(ui->labelUsername, !ui->lineEditUsername->text().trimmed().isEmpty());
  markMandatoryLabel(ui->labelPassword, passwordFieldValid());
  markMandatoryLabel(ui->labelName, !ui->lineEditName->text().trimmed().isEmpty());
  markMandatoryLabel(ui->labelFamilyname, !ui->lineEditFamilyname->text().trimmed().isEmpty());
  // The search goes by the label texts, so labelMandatory is left out: it is red itself and would
  // keep itself visible.
  bool anyRed = false;
  for (const QLabel* label : findChildren<QLabel*>())
    if (label != ui->labelMandatory && label->text().contains(QLatin1String("red"))) anyRed = true;
  ui->labelMandatory->setVisible(anyRed);
}

bool DialogUserManager::checkUserData() {
  bool complete = passwordFieldValid();
  for (const QLineEdit* field : {ui->lineEditUsername, ui->lineEditName, ui->lineEditFamilyname})
    complete = complete && !field->text().trimmed().isEmpty();
  if (!complete) {
    // Brings the colours up to date before the message, so the missing fields stand out behind it.
    updateMandatoryLabels();
    prompts().message(
        this, QMessageBox::Warning, QString(),
        withDetail(tr("Some user data is missing..."), tr("Please, fill in all requested data.")));
    return false;
  }
  return true;
}

// Replaces a database error such as "UNIQUE constraint failed: TovrinUsers.username" by a readable
// text and puts the cursor into the field to change. Both words must occur; an error text without
// them is left unchanged.
void DialogUserManager::uniqueUsernameMessage(QString* error) {
  if (!error->contains(QLatin1String("UNIQUE")) || !error->contains(QLatin1String("username")))
    return;
  *error = tr("Username already exists, please try another one.");
  ui->lineEditUsername->setFocus();
  ui->lineEditUsername->selectAll();
}

// Takes a position, not an account: row 3 of a list that now has 3 entries is out of range and
// gives the last one, row 2, and so does -1. A selection changed by this runs showUser, which
// loads the form for that row.
void DialogUserManager::selectRowAfterReload(int row) {
  QListWidget* list = ui->listWidgetUsersList;
  list->setCurrentRow(row >= 0 && row < list->count() ? row : list->count() - 1);
}

// The one password rule, for every account.
bool DialogUserManager::passwordAllowed() {
  const QString refusal = passwordRuleRefusal(ui->lineEditPassword->text());
  if (refusal.isEmpty()) return true;
  prompts().message(this, QMessageBox::Warning, QString(), refusal);
  ui->lineEditPassword->setFocus();
  return false;
}

void DialogUserManager::insertUser() {
  // The completeness check and the password rule each show their own box, and the first that fails
  // ends the chain, so the user gets one message at a time.
  if (!database.isOpen() || !checkUserData() || !passwordAllowed()) return;
  const QString username = ui->lineEditUsername->text().trimmed();
  const QString hash = hashUserPassword(ui->lineEditPassword->text().trimmed());
  QSqlQuery q(database);
  q.prepare(
      QStringLiteral("INSERT INTO TovrinUsers (name, familyname, username, password, "
                     "institution, department, comments, credentials) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  // The values are bound by position, so their order must stay that of the column list above.
  q.addBindValue(ui->lineEditName->text().trimmed());
  q.addBindValue(ui->lineEditFamilyname->text().trimmed());
  q.addBindValue(username);
  q.addBindValue(hash);
  q.addBindValue(ui->lineEditInstitution->text().trimmed());
  q.addBindValue(ui->lineEditDepartment->text().trimmed());
  q.addBindValue(ui->plainTextEditComments->toPlainText().trimmed());
  q.addBindValue(credentialsFromTree());
  // An empty hash means the hashing failed; the statement is then not run, so no account is stored
  // with an empty password.
  if (!hash.isEmpty() && q.exec()) {
    insertLogBookEntry(actionCode(UserAction::Admin),
                       tr("User account %1 added").arg(loggedUserName(username)), QString());
    listUsers();
  } else {
    QString error = hash.isEmpty() ? tr("The password could not be hashed.") : q.lastError().text();
    uniqueUsernameMessage(&error);
    prompts().message(this, QMessageBox::Critical, QString(),
                      withDetail(tr("Error adding new user!!!"), error));
  }
  // After a success the reload has dropped the selection, so choosing "New user" again clears the
  // form for the next account. After a failure the list was not touched and that row is still
  // current, so nothing is reloaded and the typed data stays.
  selectRowAfterReload(-1);
}

void DialogUserManager::updateUser() {
  if (currentUserId < 0 || !database.isOpen() || !checkUserData()) return;
  // Read before the update: the stored name decides whether this is the administrator, and it is
  // compared later to log a renaming.
  const QString stored = storedUserName(currentUserId);
  const bool admin = isAdminName(stored);
  const QString password = ui->lineEditPassword->text().trimmed();
  if (!password.isEmpty() && !passwordAllowed()) return;
  // The administrator keeps its name and every right but "Signed in",
  // whatever the form shows, so that the program always has one.
  const QString username = admin ? stored : ui->lineEditUsername->text().trimmed();
  const QString credentials =
      admin ? UserRights::allButSignedIn().toCredentials() : credentialsFromTree();
  const QString hash = password.isEmpty() ? QString() : hashUserPassword(password);
  QSqlQuery q(database);
  // Without a typed password the statement leaves the password column out, so the stored hash
  // remains.
  q.prepare(password.isEmpty()
                ? QStringLiteral("UPDATE TovrinUsers SET name = ?, familyname = ?, username = ?, "
                                 "institution = ?, department = ?, comments = ?, credentials = ? "
                                 "WHERE id = ?")
                : QStringLiteral("UPDATE TovrinUsers SET name = ?, familyname = ?, username = ?, "
                                 "institution = ?, department = ?, comments = ?, credentials = ?, "
                                 "password = ? WHERE id = ?"));
  q.addBindValue(ui->lineEditName->text().trimmed());
  q.addBindValue(ui->lineEditFamilyname->text().trimmed());
  q.addBindValue(username);
  q.addBindValue(ui->lineEditInstitution->text().trimmed());
  q.addBindValue(ui->lineEditDepartment->text().trimmed());
  q.addBindValue(ui->plainTextEditComments->toPlainText().trimmed());
  q.addBindValue(credentials);
  // Bound just where the longer statement has its extra placeholder, after the credentials and
  // before the id.
  if (!password.isEmpty()) q.addBindValue(hash);
  q.addBindValue(currentUserId);
  // Runs with no new password at all, or with a new one that was hashed. A password typed but not
  // hashed runs no statement and gets its own error text below.
  if ((password.isEmpty() || !hash.isEmpty()) && q.exec()) {
    QString text = tr("User account %1 updated").arg(loggedUserName(username));
    if (username != stored) text += tr(" (renamed from %1)").arg(loggedUserName(stored));
    if (!password.isEmpty()) text += tr(", new password");
    insertLogBookEntry(actionCode(UserAction::Admin), text, QString());
    // Taken before listUsers empties the list. A changed name may sort elsewhere, so the row
    // selected afterwards can hold another account; it is shown read-only, as showUser has reset
    // editRequested by now.
    const int row = ui->listWidgetUsersList->currentRow();
    clearUserForm();
    listUsers();
    selectRowAfterReload(row);
    ui->groupBoxUserData->setEnabled(false);
  } else {
    QString error = hash.isEmpty() && !password.isEmpty() ? tr("The password could not be hashed.")
                                                          : q.lastError().text();
    uniqueUsernameMessage(&error);
    prompts().message(this, QMessageBox::Critical, QString(),
                      withDetail(tr("Error updating user!!!"), error));
  }
}

void DialogUserManager::showUsersMenu(const QPoint& position) {
  QListWidget* list = ui->listWidgetUsersList;
  // Besides "New user", at least two accounts: the administrator alone
  // can be neither deleted nor edited from here.
  if (list->count() <= 2) return;
  // The actions keep the id, not the item, because deleteUsers rebuilds the list and thereby
  // destroys its items. exec returns only once the menu is closed, so a local menu lives long
  // enough.
  QMenu menu(list);
  const QListWidgetItem* current = list->currentItem();
  const int id = current ? current->data(kIdRole).toInt() : -1;
  if (current && id >= 0) {
    menu.addAction(tr("Edit user"), this, [this, id] { editUser(id); });
    if (!isAdminName(current->data(kNameRole).toString()))
      menu.addAction(tr("Delete user"), this, [this, id] { deleteUsers(id); });
  }
  menu.addAction(tr("Delete all users"), this, [this] { deleteUsers(-1); });
  menu.exec(list->viewport()->mapToGlobal(position));
}

// Takes the id of one account, or -1 for all accounts but the administrator's; the latter is
// confirmed first, with No as the default answer.
void DialogUserManager::deleteUsers(int id) {
  if (id < -1 || !database.isOpen()) return;
  if (id == -1 &&
      prompts().question(this, QString(),
                         tr("Delete every user account except \"%1\"?\n\nThis cannot be undone.")
                             .arg(QLatin1String(builtInAdminUserName)),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  QSqlQuery select(database);
  if (id == -1) {
    select.prepare(QStringLiteral("SELECT username FROM TovrinUsers"));
  } else {
    select.prepare(QStringLiteral("SELECT username FROM TovrinUsers WHERE id = ?"));
    select.addBindValue(id);
  }
  if (!select.exec()) {
    prompts().message(this, QMessageBox::Critical, QString(),
                      withDetail(tr("Error reading users database!!!"), select.lastError().text()));
    return;
  }
  // The names are collected in full and the query is finished before the first deletion, so this
  // query is no longer reading the table while rows go. They also serve for the log entries and
  // the list of failures.
  QStringList names;
  while (select.next()) names << select.value(0).toString();
  select.finish();
  QString failed;
  for (const QString& name : names) {
    // Holds for a single id too, not only when all accounts are deleted.
    if (isAdminName(name)) continue;
    QSqlQuery remove(database);
    remove.prepare(QStringLiteral("DELETE FROM TovrinUsers WHERE username = ?"));
    remove.addBindValue(name);
    if (remove.exec())
      insertLogBookEntry(actionCode(UserAction::Admin),
                         tr("User account %1 deleted").arg(loggedUserName(name)), QString());
    else
      failed += name + QLatin1Char(' ');
  }
  const int row = ui->listWidgetUsersList->currentRow();
  clearUserForm();
  listUsers();
  selectRowAfterReload(row);
  if (!failed.isEmpty())
    prompts().message(this, QMessageBox::Critical, QString(),
                      withDetail(tr("Error removing user(s):"), failed.trimmed()));
}

// ---- the rights tree ----

QTreeWidgetItem* DialogUserManager::addRightItem(int type, const QString& name, int code,
                                                 QTreeWidgetItem* parent) {
  auto* item = new QTreeWidgetItem(type);
  item->setText(0, name);
  item->setData(0, kCodeRole, code);
  // Automatic tristate makes a parent's box follow its children: checked, unchecked, or partly
  // checked when they differ. collectRights depends on that partial state.
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
  // An item without a check state gets no check box, even though it is checkable.
  item->setCheckState(0, Qt::Unchecked);
  if (parent) parent->addChild(item);
  return item;
}

// Walks userRightsTree downwards from the parent's code. A code without children gives an empty
// list, which ends the recursion.
void DialogUserManager::addRightChildren(QTreeWidgetItem* parent, int depth) {
  const int parentCode = parent->data(0, kCodeRole).toInt();
  const QList<int> children = userRightsTree().value(parentCode);
  if (!children.isEmpty()) parent->setExpanded(true);
  for (int code : children) {
    QTreeWidgetItem* item = addRightItem(depth, userActionName(code), code, parent);
    // Kept for credentialsToTree, which applies the rule once more at its end. "MDA" starts
    // disabled because "Activity" starts unchecked.
    if (code == actionCode(UserAction::Activity)) activityItem = item;
    if (code == actionCode(UserAction::Mda)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    addRightChildren(item, depth + 1);
  }
}

void DialogUserManager::buildRightsTree() {
  QTreeWidget* tree = ui->treeWidgetCredentials;
  tree->clear();
  tree->setColumnCount(1);
  tree->setHeaderHidden(true);
  // Names are scrolled to rather than cut short in a narrow dialog.
  tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree->header()->setStretchLastSection(false);
  const int top = actionCode(UserAction::Admin);
  QTreeWidgetItem* root = addRightItem(0, userActionName(top), top, nullptr);
  // The root joins the tree before it is expanded and gets its children, as setExpanded has no
  // effect on an item outside a tree.
  tree->addTopLevelItem(root);
  root->setExpanded(true);
  addRightChildren(root, 1);
  // Connected last, so that building the tree does not run the rule on half a tree.
  connect(tree, &QTreeWidget::itemChanged, this, &DialogUserManager::applyActivityRule);
}

// "MDA" is worked out from the activities: it may be granted only with
// "Activity".
void DialogUserManager::applyActivityRule(QTreeWidgetItem* item, int column) {
  // The signal comes for other items as well, including the changes made to "MDA" below; this
  // return keeps those from going any further.
  if (item->data(column, kCodeRole).toInt() != actionCode(UserAction::Activity)) return;
  QTreeWidgetItem* parent = item->parent();
  if (!parent) return;
  // "MDA" is found by its place alone, so userRightsTree must list it directly after "Activity"
  // under the same parent.
  QTreeWidgetItem* mda = parent->child(parent->indexOfChild(item) + 1);
  if (!mda) return;
  // A partly checked "Activity" is enough to open "MDA"; opening it does not check it.
  if (item->checkState(column) != Qt::Unchecked) {
    mda->setFlags(mda->flags() | Qt::ItemIsEnabled);
    mda->setToolTip(column, QString());
  } else {
    mda->setCheckState(column, Qt::Unchecked);
    mda->setFlags(mda->flags() & ~Qt::ItemIsEnabled);
    mda->setToolTip(column, tr("MDA needs activity calculation..."));
  }
}

QString DialogUserManager::credentialsFromTree() const {
  UserRights rights;
  const QTreeWidget* tree = ui->treeWidgetCredentials;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) collectRights(tree->topLevelItem(i), &rights);
  return rights.toCredentials();
}

// The parent comes first, because its state spreads to its children; each child then gets its own
// bit. With bit 30 and one of two children's bits set, both children are checked at first, then
// one is cleared and the parent turns partly checked, from which collectRights sets bit 30 again.
void DialogUserManager::applyRights(QTreeWidgetItem* item, const UserRights& rights) {
  const int code = item->data(0, kCodeRole).toInt();
  if (code >= UserRights::kBits) return;
  item->setCheckState(0, rights.test(code) ? Qt::Checked : Qt::Unchecked);
  for (int i = 0; i < item->childCount(); ++i) applyRights(item->child(i), rights);
}

void DialogUserManager::credentialsToTree(const QString& credentials) {
  // The program grants nothing for a text it cannot read (UserRights), so
  // neither does the tree: an administrator sees what the account can do.
  const bool valid = validCredentials(credentials);
  const UserRights rights = UserRights::fromCredentials(credentials);
  QTreeWidget* tree = ui->treeWidgetCredentials;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) applyRights(tree->topLevelItem(i), rights);
  // Children are set after their parent, so "MDA" may have been set again
  // after "Activity" cleared it; the rule has the last word.
  if (activityItem) applyActivityRule(activityItem, 0);
  setCredentialsNote(!valid);
}

// clearUserForm calls this with false, so the note about an unreadable text goes when the form is
// emptied.
void DialogUserManager::setCredentialsNote(bool invalid) {
  ui->groupBoxCredentials->setTitle(
      invalid ? tr("Privileges (stored rights not readable: none granted)") : tr("Privileges"));
  ui->treeWidgetCredentials->setToolTip(
      invalid ? tr("The stored rights of this account are not 70 characters \"0\" or \"1\"; the "
                   "program grants it no right. Updating the account stores the rights shown.")
              : QString());
}
