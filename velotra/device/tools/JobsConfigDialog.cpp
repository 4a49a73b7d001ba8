/*
 * Collects the choices for a series of runs into public fields, one small slot per control, and
 * leaves their use to whoever opened the dialog. applyMode is the centre: it sets the explanation
 * text, decides which controls can be used and stores batchMode, and it runs once in the
 * constructor and again when the radio buttons change. The sample changer can be enabled only in
 * mode 2 and only when one is available. The fields are meaningful after the dialog was accepted.
 */
#include "JobsConfigDialog.h"

#include <QDir>

#include "Prompts.h"
#include "ui_jobs_config.h"

jobs_config::jobs_config(QWidget* parent, bool changer, bool sync)
    : QDialog(parent),
      sampleChangerAvailable(changer),
      syncJobs(sync),
      ui_(std::make_unique<Ui::jobs_config>()) {
  ui_->setupUi(this);
  // Run before the signals are connected, so the first setup reaches none of the slots. It reads
  // syncJobs and sampleChangerAvailable, which the initialiser list has already set.
  applyMode(1);
  connect(ui_->pushButton_continue, &QPushButton::clicked, this, &jobs_config::ContinueClicked);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this, &jobs_config::CancelClicked);
  // toggled comes when this button goes on and when it goes off, so connecting one of the two
  // radio buttons covers both directions. StateChanged then looks at the buttons themselves and
  // ignores the argument.
  connect(ui_->radioButton_one_cycle, &QRadioButton::toggled, this, &jobs_config::StateChanged);
  connect(ui_->spinBox_time, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &jobs_config::TimeChanged);
  connect(ui_->spinBox_NCycles, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &jobs_config::NCyclesChanged);
  connect(ui_->comboBox_advance_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &jobs_config::SCModeChanged);
  connect(ui_->comboBox_SReady_pol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &jobs_config::ReadyPolChanged);
  connect(ui_->comboBox_SAdv_pol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &jobs_config::AdvancePolChanged);
  // clicked is emitted for the user's clicks, not for setChecked. Code that unticks one of these
  // group boxes must therefore clear the matching flag itself, as applyMode and EnableProcedure
  // do.
  connect(ui_->groupBox_SChanger, &QGroupBox::clicked, this, &jobs_config::EnableSampleChanger);
  connect(ui_->groupBox_procedure, &QGroupBox::clicked, this, &jobs_config::EnableProcedure);
  connect(ui_->comboBox_save_format, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &jobs_config::FormatChanged);
  ui_->groupBox_SChanger->setEnabled(false);
}

jobs_config::~jobs_config() = default;

void jobs_config::applyMode(int mode) {
  QString text = mode == 1 ? tr("Start batch measurements loading a new configuration file for "
                                "every run. The number of runs is "
                                "given by the total number of configuration files in the selected "
                                "folder, while the duration of "
                                "a single run is loaded from the configuration file.")
                           : tr("Load a predefined configuration file and start batch "
                                "measurements. The number of runs is set "
                                "by the user, while the duration of a single run is loaded from "
                                "the configuration file.");
  if (syncJobs) {
    text +=
        tr("<br><br><b><font color='red'>Configuration files for Ch0 and Ch1 must have the same "
           "preset "
           "acquisititon time for sync Jobs.</font></b>");
    text +=
        tr("<br><br><b><font color='red'>If Lists will be enabled in Jobs, make sure that "
           "'Increment Filename "
           "Number' is set.</font></b>");
  }
  ui_->textEdit->setHtml(text);
  const bool multi = mode == 2;
  ui_->spinBox_NCycles->setEnabled(multi);
  ui_->label->setEnabled(multi);
  if (multi) {
    ui_->groupBox_SChanger->setEnabled(sampleChangerAvailable);
  } else {
    ui_->groupBox_SChanger->setEnabled(false);
    ui_->groupBox_SChanger->setChecked(false);
    // Cleared by hand because the setChecked above does not call EnableSampleChanger. Without it,
    // going back to mode 1 would leave the changer enabled behind a disabled box.
    sampleChangerEnabled = false;
  }
  batchMode = mode;
}

void jobs_config::ContinueClicked() { accept(); }
void jobs_config::CancelClicked() { reject(); }

void jobs_config::StateChanged(bool) {
  if (ui_->radioButton_one_cycle->isChecked())
    applyMode(1);
  else if (ui_->radioButton_multi_cycle->isChecked())
    applyMode(2);
}

void jobs_config::TimeChanged(int value) { waitTime = value; }
void jobs_config::NCyclesChanged(int value) { nCycles = value; }
void jobs_config::SCModeChanged(int index) { advanceMode = index; }
void jobs_config::ReadyPolChanged(int index) { readyPolarity = index; }
void jobs_config::AdvancePolChanged(int index) { advancePolarity = index; }
void jobs_config::EnableSampleChanger(bool checked) { sampleChangerEnabled = checked; }
void jobs_config::FormatChanged(int index) { outputFormat = index; }

void jobs_config::EnableProcedure(bool checked) {
  if (!checked) {
    // Only the flag and the shown path are cleared; procedureFile keeps the last chosen path.
    // Readers must test procedureEnabled before they use the file.
    procedureEnabled = false;
    ui_->lineEdit_proc_file->clear();
    return;
  }
  // A dialog opened on a missing folder shows its parent, with a file of
  // the folder's name typed in; the folder is made first.
  const QString folder = QDir::homePath() + QStringLiteral("/Velotra/Procedures");
  QDir().mkpath(folder);
  const QString path =
      prompts().openFileName(this, tr("Load config file"), folder, tr("PROC files (*.gpro)"));
  if (path.isEmpty()) {
    // A cancelled choice unticks the box again, since the click had already ticked it.
    ui_->groupBox_procedure->setChecked(false);
    procedureEnabled = false;
    return;
  }
  ui_->lineEdit_proc_file->setText(path);
  procedureEnabled = true;
  procedureFile = path;
}
