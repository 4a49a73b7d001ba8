// What every settings page hears of the panel and its rooms: the writes of
// its settings, the panel's refreshes, the runs, loads and saves of
// settings. A page reacts to what concerns its own controls and leaves the
// rest; the panel and its rooms call each page in the order of the tabs and
// never reach into a page for what it does.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

namespace VARN {

class Channel;
class ModelParameter;
class ParametrizedBase;
struct SettingsEntry;

// One load of a settings file or of a document's settings map, as it goes.
struct SettingsLoad {
  bool applyHv = false;
  // Per HV channel: its range differs from the file's, so the range's
  // entries are passed over.
  bool rangeMismatch[2] = {false, false};
  // The file brought custom register parameters.
  bool customLoaded = false;
  // Warnings told once the load is done: title and text.
  std::vector<std::pair<QString, QString>> warnings;
};

// What a page adds to a saved settings file.
struct SettingsSections {
  // Each HV channel's node with its active range.
  std::vector<std::pair<ParametrizedBase*, ParametrizedBase*>> hv;
  // The custom register parameters: key and value.
  std::vector<std::pair<QString, QString>> custom;
};

// How the device's settings were replaced as a whole.
enum class SettingsReplaced {
  FileLoaded,           // a settings file was applied
  JobFileLoaded,        // a job run's settings file was applied
  ConfigurationLoaded,  // a configuration stored in the board
  DefaultsLoaded,       // the factory configuration
  Copied,               // from another channel
};

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // A write of the user's change to the parameter: before it; in its place
  // where the page writes a control's value its own way (true when it
  // did); and what follows from it.
  virtual void beforeWrite(ModelParameter*) {}
  virtual bool writeAdjusted(QWidget* /*sender*/, ModelParameter*) { return false; }
  virtual void afterWrite(ModelParameter*) {}
  // The panel's refresh: before the bound widgets' own, and after it.
  virtual void beforeRefresh() {}
  virtual void refresh() {}
  // The model's events: another active channel, a changed parameter.
  virtual void channelChanged(Channel*) {}
  virtual void parameterChanged(ModelParameter*) {}
  // The user's device rights, as they are now.
  virtual void applyUserRights(const QList<int>&) {}
  // The other connected channels were listed anew.
  virtual void otherChannelsListed() {}
  // Whether the page, shown, wants the panel's monitor running; it may
  // add what it watches to the monitor first.
  virtual bool watchWhileShown() { return false; }

  // Runs: the controls that change only between runs; a run of the
  // channel began or ended; after the active channel's stop, the check of
  // what stopped it, and once the view has taken the stop.
  virtual void setAcquisitionIdle(bool) {}
  virtual void acquisitionChanged(Channel*, bool /*started*/) {}
  virtual void checkStopPresets() {}
  virtual void stopTaken() {}

  // Loads and saves of settings: an entry the page takes (true) with the
  // load's state, the end of a load, what the page adds to a saved file,
  // whether the board's configuration text may be replaced now, and the
  // settings replaced as a whole (inside the panel's refresh, and after).
  virtual bool applySettingsEntry(const SettingsEntry&, SettingsLoad&) { return false; }
  virtual void settingsLoadEnded(SettingsLoad&) {}
  virtual void addSettingsSections(SettingsSections&) const {}
  virtual bool mayReplaceConfigText() { return true; }
  virtual void settingsReplaced(SettingsReplaced) {}
  virtual void afterSettingsReplaced(SettingsReplaced) {}
};

}  // namespace VARN
