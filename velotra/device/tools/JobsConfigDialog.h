// The settings of a series of acquisition runs ("jobs"): the batch mode,
// cycles, pause, output format, an optional procedure file and the sample
// changer. It only collects them: the job driver reads the public fields
// after "Continue". Every opening starts from the defaults.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class jobs_config;
}

class jobs_config : public QDialog {
  Q_OBJECT
 public:
  jobs_config(QWidget* parent, bool sampleChangerAvailable, bool syncJobs);
  ~jobs_config() override;
  Ui::jobs_config* form() const { return ui_.get(); }

  int batchMode = 1;  // 1: single-cycle multi-config, 2: multi-cycle single-config
  int nCycles = 1;
  int waitTime = 5;      // seconds
  int outputFormat = 0;  // 0: .gxml, 1: .spe
  bool procedureEnabled = false;
  QString procedureFile;
  bool sampleChangerEnabled = false;
  int readyPolarity = 0;    // 0: positive, 1: negative
  int advancePolarity = 0;  // 0: positive, 1: negative
  int advanceMode = 0;      // 0: auto, 1: manual
  const bool sampleChangerAvailable;
  const bool syncJobs;

 public slots:
  void ContinueClicked();
  void CancelClicked();
  void StateChanged(bool);
  void TimeChanged(int value);
  void NCyclesChanged(int value);
  void SCModeChanged(int index);
  void ReadyPolChanged(int index);
  void AdvancePolChanged(int index);
  void EnableSampleChanger(bool checked);
  void EnableProcedure(bool checked);
  void FormatChanged(int index);

 private:
  void applyMode(int mode);
  std::unique_ptr<Ui::jobs_config> ui_;
};
