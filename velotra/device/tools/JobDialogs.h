// The two dialogs the job driver shows around each run: the run's progress
// (VARNJobs), which closes itself when the run's acquisition stops, and the
// wait for the sample changer (sample_changer_wait), which advances the
// changer and closes once the next sample is ready.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "Monitor.h"

namespace Ui {
class VARNJobs;
class sample_changer_wait;
}  // namespace Ui

namespace VARN {

class Channel;

class VARNJobs : public QDialog {
  Q_OBJECT
 public:
  // Throws VARNMCAException when the channel has no PARAM_CH_ACQ_RUN.
  VARNJobs(Channel* channel, const QString& fileName, const QString& summary, bool syncJobs,
           const QString& otherFileName, QWidget* parent);
  ~VARNJobs() override;
  Ui::VARNJobs* form() const { return ui_.get(); }

  bool aborted = false;
  VARNMonitor monitor;

 public slots:
  int exec() override;
  void StopClicked();
  void AbortClicked();
  void StatusChanged(const QString& status);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void startMonitoring();
  std::unique_ptr<Ui::VARNJobs> ui_;
  Channel* channel_;
  bool finished_ = false;  // a button or the end of the run closed it
};

class sample_changer_wait : public QDialog {
  Q_OBJECT
 public:
  // Throws VARNMCAException "Invalid channel handler." for a null channel.
  sample_changer_wait(Channel* channel, int advanceMode, int readyPolarity, QWidget* parent);
  ~sample_changer_wait() override;
  Ui::sample_changer_wait* form() const { return ui_.get(); }

  static std::string GetStatusPos(double statusCode);
  static std::string GetStatusNeg(double statusCode);

  int advanceMode;
  int readyPolarity;
  int readyCount = 0;
  VARNMonitor monitor;

 public slots:
  // Device failures (a missing ready input, a refused advance) are told in
  // a box and end the run Rejected, as an abort of the jobs.
  int exec() override;
  void AdvanceManually();
  void CheckStatus(const QString& value);
  void OkClicked();
  void CancelClicked();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void prepareMonitoring();
  void advance();
  std::unique_ptr<Ui::sample_changer_wait> ui_;
  Channel* channel_;
  // Set once a poll after the advance has seen the changer busy: only a
  // ready that follows it is the next sample.
  bool sawBusy_ = false;
  bool advanced_ = false;
};

}  // namespace VARN
