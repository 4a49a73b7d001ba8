// Sign-out, until its piece lands beside the other commands of the window.
#include <QLabel>

#include "LogBook.h"
#include "MainWindow.h"
#include "TovrinSplitWidget.h"

void MainWindow::signOut() {
  LogBookWrite written;
  setStatus(signOutUser(activeView ? activeView->getFileName() : QString(), &written));
  if (!written.message.isEmpty()) setStatus(written.message, !written.written);
  userLabel->setText(tr("none"));
  userLabel->setToolTip(tr("no user signed in"));
  applyUserToDocks(false);
  updateMenus();
}
