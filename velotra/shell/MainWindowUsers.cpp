// Signing in and out: the user named in the status bar, the docks and
// menus that follow the user's rights, the report panes that name the user,
// and the log book.
#include <QCoreApplication>
#include <QLabel>
#include <memory>

#include "DialogUserLogin.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"

void MainWindow::signIn() {
  const auto dialog = std::make_unique<DialogUserLogin>(this);
  connect(dialog.get(), &DialogUserLogin::setUserCredentials, this,
          &MainWindow::setUserCredentials);
  if (prompts().exec(dialog.get()) == QDialog::Accepted) {
    const stUserData& user = userSession().user();
    userLabel->setText(tr("User: %1").arg(user.username));
    QString tip = tr("User signed in:") + QStringLiteral(" %1 %2").arg(user.name, user.familyname);
    if (!user.department.isEmpty()) tip += QStringLiteral(" (%1)").arg(user.department);
    userLabel->setToolTip(tip);
    applyUserToDocks(false);
    updateMenus();
    if (activeView && activeView != fittedView()) activeView->showReport(40);
    // The last user's sign-out is over: its message goes.
    setStatus(tr("User signed in successfully"), StatusKind::Success);
    insertLogBookEntry(actionCode(UserAction::SignedIn), tr("User signed in successfully"),
                       QString());
  }
}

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
