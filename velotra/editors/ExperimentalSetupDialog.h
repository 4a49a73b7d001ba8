// The editor of a document's experimental set-up: identifier, name,
// comments and the distance from the sample to the detector.
#pragma once

#include <QDialog>
#include <memory>

#include "DocumentState.h"

namespace Ui {
class DialogExperimentalSetup;
}
class QAbstractButton;

class DialogExperimentalSetup : public QDialog {
  Q_OBJECT
 public:
  // document: borrowed, may be null; state: asked before Ok writes.
  DialogExperimentalSetup(void* document, QWidget* parent = nullptr,
                          velotra::DocumentState* state = nullptr);
  ~DialogExperimentalSetup() override;

  void initDialog();
  bool loadSetupFromDoc();
  // Checks the form and writes it; false with the reason shown.
  bool setSetupToDoc();
  void distanceChanged(double distance);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void on_buttonBoxExpSetup_clicked(QAbstractButton* button);

 private:
  std::unique_ptr<Ui::DialogExperimentalSetup> ui;
  void* doc = nullptr;
  velotra::DocumentState* state_ = nullptr;
};
