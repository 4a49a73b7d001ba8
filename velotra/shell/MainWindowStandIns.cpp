// Sign-out, until its piece lands beside the other commands of the window.
#include <QCoreApplication>
#include <QLabel>

#include "LogBook.h"
#include "MainWindow.h"
#include "TovrinSplitWidget.h"

void MainWindow::signOut() {
  LogBookWrite written;
  setStatus(signOutUser(activeView ? activeView->getFileName() : QString(), &written));
  if (!written.message.isEmpty()) setStatus(written.message, !written.written);
  userLabel->setText(tr("Not signed in"));
  userLabel->setToolTip(tr("no user signed in"));
  // The user who left is not shown as signed in on any report pane.
  const QString userSection = QCoreApplication::translate("ViewText", "User signed in");
  for (TovrinSplitWidget* v : viewsInCreationOrder())
    if (v != fittedView() &&
        (v->lastReportCode() == 40 || v->reportHtml(false).contains(userSection)))
      v->clearReport();
  applyUserToDocks(false);
  updateMenus();
}
