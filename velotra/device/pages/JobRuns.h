// Automatic jobs of the run-control page: the plan a series of runs
// follows, the summary page the job dialog shows before each run, and the
// runs themselves, one after the other, each loaded from its settings file,
// started, watched in the job dialog, stopped, logged and saved.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace VARN {

class DeviceControlDockWidget;
class RunControlPage;

struct JobPlan {
  int planKind = 1;  // 1: one configuration file per run from a folder; 2: one file for all runs
  int runs = 0;
  bool bothChannels = false;  // synchronised runs on the active and the other channel
  int boardIndex = 0;         // of the active board among the model's boards
  int activeChannel = 0;      // index of the active channel within its board
  int otherChannel = 1;       // the other channel of a two-channel plan
  int savedStartMode = 0;     // comboBox_SMode's index when the jobs began
  bool hasSampleChanger = false;
  QString workingFolder;  // output folder, no trailing "/"
  // Folder plan: bare names inside folders A and B (which end in "/");
  // single-file plan: one full path each and empty folders.
  QStringList filesA, filesB;
  QString folderA, folderB;
  QString formatA, formatB;  // single-file plan: the file dialog's filter of each
  QString channelTag;        // "ch" when both channels are used
  int wait = 5;              // seconds between runs
  bool sampleChangerEnabled = false;
  int sampleChangerMode = 0, readyPolarity = 0, advancePolarity = 0;
  bool procedureEnabled = false;
  QString procedureFile;
  int outputFormat = 0;  // 0 GXML document, 1 SPE file, else nothing saved
};

// The home data folder: the user's home folder + "/Velotra".
QString jobsHomeFolder();

// The job dialog's page: the planned runs with their configuration files
// and the stop presets those files hold, the current run in bold, and a
// warning where the device would overwrite its own list files.
QString BuildJobsSummary(const QString& folderA, const QStringList& filesA, int currentRun,
                         int planKind, int runs, bool procedureDrivesAcquisition,
                         const QString& procedureFile, bool bothChannels, const QString& folderB,
                         const QStringList& filesB);

// The preset lines of one configuration file, each followed by "<br>",
// and whether any of them is a stop preset (the list-file warning is not).
QString JobPresetLines(const QString& path, bool* anyPreset);

class JobRuns : public QObject {
  Q_OBJECT
 public:
  JobRuns(DeviceControlDockWidget& panel, RunControlPage& page);
  ~JobRuns() override;

  // Gathers the plan from the user; false when refused or cancelled.
  bool PlanJobs(JobPlan* plan);
  // The last plan made by StartJobs, or null.
  const JobPlan* jobPlan() const { return jobPlan_.get(); }
  // Output names and the job log line of a run; the name is empty for an
  // output format that saves nothing.
  static QString jobOutputBase(const JobPlan& plan, int run);
  static QString jobOutputName(const JobPlan& plan, int run, bool channelB);
  static QString jobLogLine(int run, const QDateTime& when, const std::vector<uint32_t>& registers,
                            const QString& base);

 public slots:
  void StartJobs(bool checked);
  void cancel_wait();

 private:
  // A series keeps its state and runs each step.
  class JobSeries;
  void runJobs(const JobPlan& plan);
  bool loadJobFile(const QString& path, const QString& format, void* document);
  void finishJobs(const JobSeries& series, bool wasGui);

  DeviceControlDockWidget& panel_;
  RunControlPage& page_;
  std::shared_ptr<const JobPlan> jobPlan_;
  bool waitCancelled_ = false;
};

}  // namespace VARN
