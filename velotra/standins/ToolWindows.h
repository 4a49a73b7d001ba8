// Stand-ins for the tool windows the main window opens: the user manager and
// the session manager. Each is an empty dialog with the constructor, members
// and signals the window uses; the real dialogs of the records piece
// replace them.
#pragma once

#include <QDialog>
#include <QString>

class DialogUserManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogUserManager(QWidget* parent = nullptr);
  bool openDatabase();
};

class DialogSessionManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogSessionManager(QWidget* parent = nullptr);
};
