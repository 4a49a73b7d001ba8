// Stand-in for the user manager the main window opens: an empty dialog
// with the constructor and members the window uses; the real dialog of
// the records piece replaces it.
#pragma once

#include <QDialog>
#include <QString>

class DialogUserManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogUserManager(QWidget* parent = nullptr);
  bool openDatabase();
};
