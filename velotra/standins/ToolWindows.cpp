#include "ToolWindows.h"

#include <QFileInfo>

#include "NotAvailable.h"
#include "UsersDatabase.h"

DialogUserManager::DialogUserManager(QWidget* parent) : QDialog(parent) {
  makeNotAvailableDialog(this, "DialogUserManager", tr("Users manager"));
}

// The manager opens the users database that sign-in uses; without it there
// is nothing to manage.
bool DialogUserManager::openDatabase() { return QFileInfo::exists(usersDatabasePath()); }
