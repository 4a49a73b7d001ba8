// Acquisitions as the panel sees them: the start and stop of each channel
// (the controls locked during a run, the settings kept at a start, the
// stop's presets checked), the start modes (software single or
// synchronised, SYNC from a master board, an external signal on the GPIO
// input), and the spectrum files of the panel: the text spectrum straight
// from the device and the per-run document of an externally started run.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QDateTime;

namespace VARN {

class Board;
class Channel;
class DeviceControlDockWidget;
class ModelParameter;
struct ActiveNodes;

class AcquisitionControl : public QObject {
  Q_OBJECT
 public:
  explicit AcquisitionControl(DeviceControlDockWidget& panel);

  // Automatic job runs: the readers ask nothing while jobsActive is set,
  // and no stop preset is handled while jobsRunning is.
  bool jobsActive = false;
  bool jobsRunning = false;

  // The bookkeeping of one channel's start or stop (the model's
  // MODEL_PARAM_CH_ACQUISITION_STARTED event).
  void acquisitionChanged(ModelParameter* started);
  // After a stop: the pages' check of what stopped it.
  void HandleAcqPresets();
  bool SetHwStartMode(Channel* channel, const QString& mode);
  // The record's start-mode flag from the channel's start mode.
  void updateStartModeFlag();

  // The folder of the per-run and full spectrum saves.
  static QString spectrumFolder();
  // The per-run file name, from the board's name, serial and the channel.
  static QString runFileName(const QString& deviceName, int32_t serial, int channel,
                             const QDateTime& when);
  // The text spectrum of the active channel; false after a failure, which
  // was told in a box.
  bool saveSpe(const QString& filename);
  void SaveRunSpeGXML();
  // The active channel's counts were cleared for a new measurement: its
  // document begins a new one.
  void restartMeasurement();
  // Before a question about a run's end: the active channel's document
  // shows the run's final figures.
  void showFinalFigures();

 public slots:
  void SaveSpeFile(QString filename);
  void BrowseDirSpe();

 private:
  // The armed notice of an external start, once the user has started.
  void documentBusyChanged();
  void setIdleControls(bool idle);
  void rewriteLastConfiguration(Board* board);
  bool writeSpeFile(const QString& filename);

  DeviceControlDockWidget& panel_;
  const ActiveNodes& at_;
  bool documentAcquiring_ = false;
  bool presetsHandled_ = false;
};

}  // namespace VARN
