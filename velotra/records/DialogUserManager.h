// The users manager: an administrator lists, adds, edits and deletes the
// accounts of the users database and sets each account's rights in a tree
// of check boxes. Passwords go in only through the program's hashing and
// are never shown; every change is written to the log book.
#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <memory>

class QLabel;
class QTreeWidgetItem;
class UserRights;

namespace Ui {
class DialogUserManager;
}

// Colours a mandatory field's label: red while its field is not valid.
void markMandatoryLabel(QLabel* label, bool valid);

class DialogUserManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogUserManager(QWidget* parent = nullptr);
  ~DialogUserManager() override;

  // Opens the users table and lists the accounts; false after an error
  // message, and the dialog is then not to be shown.
  bool openDatabase();

  // The rights text (70 characters "0"/"1", bit 69 first) of the tree's
  // check states, and the tree set from a stored text. A stored text that
  // is not 70 characters of "0" and "1" grants nothing in the program, so
  // the tree shows no right for it and says why.
  QString credentialsFromTree() const;
  void credentialsToTree(const QString& credentials);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  bool listUsers();
  void showUser(int id);
  void editUser(int id);
  void clearUserForm();
  void updateMandatoryLabels();
  bool checkUserData();
  bool passwordAllowed();
  void showUsersMenu(const QPoint& position);
  void deleteUsers(int id);
  void insertUser();
  void updateUser();
  void uniqueUsernameMessage(QString* error);
  void closeConnection();
  void storeGeometry();
  // The stored user name of an account; empty when there is no such row.
  QString storedUserName(int id);
  bool passwordFieldValid() const;
  void selectRowAfterReload(int row);

  void buildRightsTree();
  QTreeWidgetItem* addRightItem(int type, const QString& name, int code, QTreeWidgetItem* parent);
  void addRightChildren(QTreeWidgetItem* parent, int depth);
  void applyRights(QTreeWidgetItem* item, const UserRights& rights);
  void applyActivityRule(QTreeWidgetItem* item, int column);
  void setCredentialsNote(bool invalid);

  std::unique_ptr<Ui::DialogUserManager> ui;
  QSqlDatabase database;
  int currentUserId = -1;
  bool editRequested = false;
  // The account the form holds (-1: a new one), for the password rule.
  int shownUserId = -1;
  QTreeWidgetItem* activityItem = nullptr;
};
