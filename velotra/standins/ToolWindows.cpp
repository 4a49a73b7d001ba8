#include "ToolWindows.h"

#include <QFileInfo>

#include "UsersDatabase.h"

namespace {
void name(QDialog* d, const char* objectName, const QString& title) {
  d->setObjectName(QLatin1String(objectName));
  d->setWindowTitle(title);
}
}  // namespace

DialogUserManager::DialogUserManager(QWidget* parent) : QDialog(parent) {
  name(this, "DialogUserManager", tr("Users manager"));
}

// The manager opens the users database that sign-in uses; without it there
// is nothing to manage.
bool DialogUserManager::openDatabase() { return QFileInfo::exists(usersDatabasePath()); }
