// The spectra summing tool: adds the counts of several GXML documents
// channel by channel into a copy of a template document, with a run log
// file by file.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
namespace Ui {
class ToolSumSpectra;
}

class ToolSumSpectra : public QDialog {
  Q_OBJECT
 public:
  ToolSumSpectra(QWidget* parent, void* nukeLibHandle);
  ~ToolSumSpectra() override;

  // Energies of the same channel that differ by more than this (keV) in a
  // summed file and the template are reported in the run log.
  static constexpr double kCalibrationTolerance = 0.5;

  bool isRunning() const { return running; }
  // Runs between two files of a run (tests close the dialog there).
  void setBetweenFilesHook(std::function<void(int)> hook) { betweenFiles = std::move(hook); }

 signals:
  void openOutputFile(QString strFilename);

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void initWidgets();
  void updateFilesList();
  void addFiles();
  void showFilesContextMenu(const QPoint& position);
  void browseFileName();
  void onFileNameChanged();
  void checkTemplateFile();
  void sumSpectra();
  bool writeOutput(const std::vector<uint32_t>& sums, double live, double real, QString* why);
  void appendLog(const QString& html);
  void freeDocument();

  std::unique_ptr<Ui::ToolSumSpectra> ui;
  QPushButton* executeButton = nullptr;
  void* scratchDocument = nullptr;
  void* nukeLibHandle = nullptr;
  QString templateFilePath;
  QString outputFilePath;
  int templateDetectorType = -1;
  int templateChannelCount = 0;
  // Energies of the template's first, middle and last channel (when it has
  // an energy calibration).
  std::vector<double> templateEnergies;
  bool running = false;
  std::function<void(int)> betweenFiles;
};
