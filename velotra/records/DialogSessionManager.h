// The editor of the main window's saved sessions (settings group
// spectra/sessions): create, clone, rename, delete and mark the current
// one. Everything stays in the dialog until Save; Cancel writes nothing.
#pragma once

#include <QDialog>
#include <memory>

class QTreeWidgetItem;
namespace Ui {
class DialogSessionManager;
}

class DialogSessionManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogSessionManager(QWidget* parent = nullptr);
  ~DialogSessionManager() override;

  // The translated name of the session the window uses when none is stored.
  static QString defaultSessionName();

 public slots:
  void accept() override;
  void reject() override;

 private slots:
  void newSession();
  void deleteSession();
  void cloneSession();
  void switchToSession();
  void updateButtons();

 private:
  void loadSessions();
  QTreeWidgetItem* firstSelected() const;
  bool mayDelete(QTreeWidgetItem* row) const;

  std::unique_ptr<Ui::DialogSessionManager> ui;
};
