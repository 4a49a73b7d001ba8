// The QA/QC dialog: in editor mode it lists, creates, edits, saves and
// deletes QA/QC definitions (.gqa files in the QA/QC folder, each with a
// result folder named by its ID and an entry in the schedule map); built
// with the editor flag off it is the schedule alert, which lists only the
// due definitions. Accepted (Execute), the caller runs the definition whose
// ID currentRecord() holds. Files are read and written only through a
// scratch document of its own.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "HarlinAdminRecords.h"
#include "ProgramTables.h"
#include "UserRights.h"

class QAction;
class QLineEdit;
class QListWidgetItem;
class QMenu;
class QUrl;

namespace Ui {
class QualityAssurance;
}

class QualityAssurance : public QDialog {
  Q_OBJECT
 public:
  // clock: what "now" is for the schedule (the current time when empty).
  QualityAssurance(QWidget* parent, void* nukeLibHandle, const stUserData& user, bool editor,
                   std::function<QDateTime()> clock = nullptr);
  ~QualityAssurance() override;

  // Shows the definition of that file, which must be one of the QA/QC
  // folder's; false after a message when it is not or cannot be read.
  bool loadQaFile(const QString& path);
  // Something is due and listed.
  bool hasDueEntries() const;
  // The definition as last loaded or saved; after acceptance the one to run.
  const stQAQC& currentRecord() const { return record; }
  QString chosenDefinition() const { return record.id; }
  const QStringList& dueList() const { return due; }
  bool isEditor() const { return editorMode; }

  // Seams for tests: what opens the reference document, and what runs a
  // context menu (it returns the chosen action).
  void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl = std::move(opener); }
  void setMenuRunner(std::function<QAction*(QMenu*, const QPoint&)> runner) {
    menuRunner = std::move(runner);
  }
  void showListContextMenu(const QPoint& position);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Window and form.
  void initForm();
  void enableEditing(bool on);
  void clearForm();
  void fillUsersList();
  void readProcedureOrSetup(const QString& file);
  void fillNuclidesToFollow(const QString& file);
  void showSetupSummary();
  void closeUsersDatabase();
  void openUsersDatabase();
  void checkProcedureField();
  void checkSetupField();
  void checkReferenceField();
  void typeChanged();
  void statisticsToggled(bool on);
  void followToggled(bool on);
  void chooseProcedure();
  void chooseSetup();
  void chooseReferenceDocument();
  void reviewReferenceDocument();
  // Definitions and schedule.
  void checkSchedule();
  void fillQaList();
  void selectionChanged();
  void recordToForm();
  bool formToRecord();
  void saveQa();
  bool writeQaFile(const QString& path);
  void deleteQa(int index);
  bool validateForExecution();

  bool signedIn() const { return userId != -1; }
  bool mayEdit() const { return !signedIn() || rights.test(actionCode(UserAction::QaQcEdit)); }
  bool mayExecute() const { return rights.test(actionCode(UserAction::QaQcExecute)); }
  QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
  // A message box on the dialog through the prompts seam.
  void tell(QMessageBox::Icon icon, const QString& text, const QString& informative = QString());
  bool refuseId(const QString& id);

  std::unique_ptr<Ui::QualityAssurance> ui;
  const bool editorMode;
  void* scratch = nullptr;
  QString chosenNuclide;  // the nuclide to follow as the user or the definition chose it
  QSqlDatabase usersDb;
  int userId = -1;
  stUserData user;
  UserRights rights;
  stQAQC record;
  QStringList qaFiles;
  QStringList due;
  std::function<QDateTime()> clock;
  std::function<bool(const QUrl&)> openUrl;
  std::function<QAction*(QMenu*, const QPoint&)> menuRunner;
  QAction* procedureSearch = nullptr;
  QAction* setupSearch = nullptr;
  QAction* referenceSearch = nullptr;
};
