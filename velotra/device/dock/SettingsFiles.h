// Settings files of the active channel: the text (.config) and XML (.xml)
// settings files, the device settings of documents (.gxml), the board's own
// configuration text (.cnfg), the Save/Load file commands, and the entries
// of a file or of a document's settings map applied to the device. A file
// is read whole and checked before anything of it is applied; each page
// takes the entries that are its own and adds its part to a saved file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace VARN {

class DeviceControlDockWidget;
class ModelParameter;
class ParametrizedBase;
struct ActiveNodes;
struct SettingsEntry;
struct SettingsLoad;

class SettingsFiles : public QObject {
  Q_OBJECT
 public:
  explicit SettingsFiles(DeviceControlDockWidget& panel);

  // ~/Velotra/Configurations, made when missing: the settings and job
  // dialogs open there.
  static QString configurationsFolder();

  // Reads a settings file of the format the filter names and applies it;
  // false when nothing was applied (refused file, question cancelled).
  bool LoadParametersFromFile(const QString& path, const QString& format, bool applyHv);
  bool CheckGxmlFile(const QString& path);
  bool ProcFileHasAcqPresets(const QString& filename);
  // Writes the settings in the format the filter names; false, reported,
  // when nothing was written.
  bool saveSettingsTo(const QString& path, const QString& filter);
  bool SaveXMLSettingsFile(const QString& filename);
  bool saveTextSettingsFile(const QString& filename);
  bool saveConfigText(const QString& filename);

  // The parameter an old-format document key stands for; null for other
  // keys and for nodes the channel lacks.
  ModelParameter* ParameterForOldKey(const QString& key) const;
  void SetParamFromTovrinReused(const QString& key, const QString& value);
  // Applies one entry to the first node that knows the codename; false
  // when neither does.
  bool SetParamFromMap(const QString& codename, const QString& value, ParametrizedBase* node,
                       ParametrizedBase* node1);
  // One entry of a document's settings map.
  void ApplySettingsEntry(const QString& key, const QString& value, SettingsLoad& load);
  // A load changes only what the user could change through the panel;
  // what it leaves is logged and told once, at the end of the load.
  bool mayLoadParameter(const ModelParameter* p, const QString& codename);
  // What else a load left, named once; true the first time.
  bool noteSkipped(const QString& what);
  // True when a file load gathers the refusal for its summary.
  bool noteLoadRefusal(const QString& what);

 public slots:
  void SaveSettingsFile();
  void LoadSettings();
  void LoadSettingsCustomFile(const QString& path, const QString& selectedFormat);

 private:
  bool readSettingsEntries(const QString& path, const QString& format, bool applyHv,
                           std::vector<SettingsEntry>* entries);
  bool checkEntryNumbers(const QString& path, const std::vector<SettingsEntry>& entries,
                         bool applyHv);
  // The whole file read and checked (the channel question asked): false,
  // told, when it is refused and nothing of it is to be applied.
  bool readSettingsFile(const QString& path, const QString& format,
                        std::vector<SettingsEntry>* entries);
  // Applies what was read; the entries the device refused, each named with
  // its reason.
  QStringList applySettingsFile(const std::vector<SettingsEntry>& entries, bool applyHv);
  void applySettingsEntries(const std::vector<SettingsEntry>& entries, SettingsLoad& load);
  void endOfLoad(SettingsLoad& load);
  void refuseSettingsFile(const QString& path, const QString& why);
  static QString refusedSummary(const QString& path, const QStringList& refused);

  DeviceControlDockWidget& panel_;
  const ActiveNodes& at_;
  bool gatherRefusals_ = false;
  QStringList loadRefusals_;
  QStringList loadSkipped_;
};

}  // namespace VARN
