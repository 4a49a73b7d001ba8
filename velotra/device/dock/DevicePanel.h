// The device panel: the container of the device settings form for the
// model's active channel. It holds the binding (the active channel and its
// nodes), builds the pages into the frame's tabs, binds every control to its
// parameter and writes each edit, telling the pages before and after; what
// the panel does across pages lives in rooms of its own (the document and
// its device record, the user's rights, the board's supervision, settings
// files, configurations in the board, acquisitions), which it owns and
// hands to the pages.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "ActiveNodes.h"
#include "Controller.h"

class QDockWidget;
class QWidget;
class Ui_DeviceControlDockWidget;
struct stDevice;

namespace VARN {

class AcquisitionControl;
class AdvancedPage;
class BoardConfigurations;
class BoardSupervision;
class CoincidencePage;
class CustomParamsPage;
class DeviceLogFile;
class DocumentBinding;
class EnergyFilterPage;
class HvPage;
class InputPage;
class McsPage;
class OutputPage;
class PanelRights;
class RegistersPage;
class RunControlPage;
class SettingsFiles;
class SettingsPage;

// Time for the panel's waits, so that tests run them in virtual time.
class PanelClock {
 public:
  virtual ~PanelClock() = default;
  virtual void sleepMs(int ms);
  // List mode and MCS: runs the call after ms without holding the event
  // loop (a single-shot timer on the context).
  virtual void later(int ms, QObject* context, std::function<void()> call);
};

class DeviceControlDockWidget : public QObject, public ParametrizedControllerBase {
  Q_OBJECT
 public:
  DeviceControlDockWidget(QDockWidget* dock, Ui_DeviceControlDockWidget* ui, stDevice* device);
  ~DeviceControlDockWidget() override;

  // ParametrizedControllerBase
  void connectSignals() override;
  // The rows of the wiring table that did not connect, each with the reason.
  const QStringList& wiringFaults() const { return wiringFaults_; }
  void initControlMaps() override;
  void updateActiveParametrized() override;
  void onActiveChannelChange(Channel* channel) override;
  void updateGUI() override;
  void onParameterChange(ModelParameter* parameter) override;
  void genericEvent(QWidget* sender, ModelParameter* parameter) override;
  void nodesRetiring(const std::vector<ModelItem*>& nodes) override;

  // The binding: the active channel's nodes.
  const ActiveNodes& nodes() const { return nodes_; }
  Channel* activeChannel() const { return nodes_.channel; }
  Board* activeBoard() const { return nodes_.board; }
  HVChannel* hvChannel(int i) const { return i == 0 || i == 1 ? nodes_.hv[i] : nullptr; }
  HVRange* hvRange(int i) const { return i == 0 || i == 1 ? nodes_.range[i] : nullptr; }
  Ui_DeviceControlDockWidget* form() const { return ui_; }
  QWidget* parentWidget() const;
  PanelClock* clock() const { return clock_; }
  void setClock(PanelClock* clock);
  // Whether "apply to all channels" is ticked.
  bool appliesToAllChannels() const;
  // Runs widget changes whose bindings must write, inside a change.
  void throughControls(const std::function<void()>& change);
  // Set while the panel binds its controls to another channel or range:
  // the controls' changes then are the panel's own.
  bool refilling = true;

  // The rooms.
  DocumentBinding& binding() const { return *rooms_.binding; }
  PanelRights& rights() const { return *rooms_.rights; }
  BoardSupervision& supervision() const { return *rooms_.supervision; }
  SettingsFiles& settingsFiles() const { return *rooms_.settingsFiles; }
  BoardConfigurations& configurations() const { return *rooms_.configurations; }
  AcquisitionControl& acquisition() const { return *rooms_.acquisition; }

  // The settings pages, in the order of their tabs.
  const std::vector<SettingsPage*>& pages() const { return pages_.all; }
  HvPage* hvPage() const { return pages_.hv; }
  InputPage* inputPage() const { return pages_.input; }
  EnergyFilterPage* energyFilterPage() const { return pages_.filter; }
  CoincidencePage* coincidencePage() const { return pages_.coincidence; }
  RunControlPage* runControlPage() const { return pages_.run; }
  OutputPage* outputPage() const { return pages_.output; }
  McsPage* mcsPage() const { return pages_.mcs; }
  CustomParamsPage* customParamsPage() const { return pages_.custom; }
  RegistersPage* registersPage() const { return pages_.registers; }
  AdvancedPage* advancedPage() const { return pages_.advanced; }

 signals:
  void setSampleID(QString sampleId);
  void LoadProcedure(QString file);
  void UpdateXAxis();

 private:
  // The record's settings map holds every bound node's parameters.
  friend class DocumentBinding;

  struct Pages {
    std::vector<SettingsPage*> all;
    HvPage* hv = nullptr;
    InputPage* input = nullptr;
    EnergyFilterPage* filter = nullptr;
    CoincidencePage* coincidence = nullptr;
    RunControlPage* run = nullptr;
    OutputPage* output = nullptr;
    McsPage* mcs = nullptr;
    CustomParamsPage* custom = nullptr;
    RegistersPage* registers = nullptr;
    AdvancedPage* advanced = nullptr;
  };
  struct Rooms {
    std::unique_ptr<DocumentBinding> binding;
    std::unique_ptr<PanelRights> rights;
    std::unique_ptr<BoardSupervision> supervision;
    std::unique_ptr<SettingsFiles> settingsFiles;
    std::unique_ptr<BoardConfigurations> configurations;
    std::unique_ptr<AcquisitionControl> acquisition;
  };

  QDockWidget* dock_;
  Ui_DeviceControlDockWidget* ui_;
  ActiveNodes nodes_;
  Channel* lastChannel_ = nullptr;
  bool inEvent_ = false;
  PanelClock* clock_;
  ControlSignalRelay relay_;
  std::unique_ptr<DeviceLogFile> logFile_;
  QStringList wiringFaults_;
  Pages pages_;
  Rooms rooms_;
};

}  // namespace VARN
