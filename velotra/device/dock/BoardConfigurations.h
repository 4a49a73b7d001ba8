// Configurations kept in the board's own memory (list, save, load with or
// without the HV settings stored with them, delete, the reset to the
// factory configuration) and carrying settings from one channel to another
// (every common parameter of two nodes, the Copy group of the frame, the
// sample changer of the job runs).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class QByteArray;

namespace VARN {

class Channel;
class DeviceControlDockWidget;
class ParametrizedBase;
struct ActiveNodes;
enum class SettingsReplaced;

class BoardConfigurations : public QObject {
  Q_OBJECT
 public:
  explicit BoardConfigurations(DeviceControlDockWidget& panel);

  void SaveConfigDevice(const QString& name);
  void LoadConfigDevice(const QString& name);
  bool DeleteConfigDevice(const QString& name);
  QStringList GetDeviceConfigsList(int32_t* count);
  // Copies every common parameter of two nodes, the failures counted and
  // the first kept in *firstError.
  int SetParams(ParametrizedBase* source, ParametrizedBase* target, QString* firstError = nullptr);
  void ConfigureSampleChanger(Channel* channel, int32_t advancePolarity, int32_t readyPolarity);

 public slots:
  void SaveSettingsDevice();
  void LoadSettingsDevice();
  void DeleteSettingsDevice();
  void ResetToDefault();
  void CopySettings();

 private:
  enum class HvReload { Asked, HvOn, NotAllowed };
  bool boardAcquiring(const char* who);
  HvReload askHvReload(const QString& question, bool* reload);
  int32_t sendLoad(const QByteArray& name, bool reload, bool* hvNotReloaded);
  void refreshAfterLoad(SettingsReplaced how);
  void restoreWaveforms(double waveforms);
  double waveformsValue() const;

  DeviceControlDockWidget& panel_;
  const ActiveNodes& at_;
};

}  // namespace VARN
