#include "DevicePanel.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMetaMethod>
#include <QSet>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "AcquisitionControl.h"
#include "AdvancedPage.h"
#include "Board.h"
#include "BoardCommands.h"
#include "BoardConfigurations.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DeviceLogFile.h"
#include "DocumentBinding.h"
#include "EnergyFilterPage.h"
#include "FlagGuard.h"
#include "FormTables.h"
#include "GateInhibitPage.h"
#include "HVChannel.h"
#include "HvPage.h"
#include "InputPage.h"
#include "ListsBox.h"
#include "McsPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "OutputPage.h"
#include "PanelRights.h"
#include "PanelValues.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RegistersPage.h"
#include "RunControlPage.h"
#include "SettingsFiles.h"
#include "Spectra.h"
#include "VelotraFileIo.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

using panel::tr;

void PanelClock::sleepMs(int ms) { QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 0)); }

void PanelClock::later(int ms, QObject* context, std::function<void()> call) {
  QTimer::singleShot(ms > 0 ? ms : 0, context, std::move(call));
}

namespace {

PanelClock realClock;

// The log level from the first line of ~/.velotralog; the log of the last
// run is kept beside the new one rather than truncated. Both stay readable
// by the user's account alone: they name devices and folders.
std::unique_ptr<DeviceLogFile> openHomeLog() {
  const QString home = QDir::homePath();
  std::string levelText, error;
  if (velotra::readRegularFile(
          QFile::encodeName(home + QStringLiteral("/.velotralog")).toStdString(), 4096, &levelText,
          &error)) {
    const QByteArray first = QByteArray::fromStdString(levelText).split('\n').value(0);
    logger().setLevel(Logger::levelFromName(first.trimmed().toStdString(), logger().level()));
  }
  const QString logPath = home + QStringLiteral("/VelotraLog.txt");
  const QFileInfo last(logPath);
  if (last.isFile() && !last.isSymLink()) {
    const QString kept = logPath + QStringLiteral(".1");
    QFile::remove(kept);
    if (QFile::rename(logPath, kept))
      QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner);
  }
  auto file = std::make_unique<DeviceLogFile>();
  if (!file->open(QFile::encodeName(logPath).toStdString(), &error)) return nullptr;
  logger().addFileStream(file.get());
  return file;
}

template <class Page, class... Args>
Page* addPage(QTabWidget* tabs, std::vector<SettingsPage*>& all, Args&... args) {
  auto* page = new Page(args...);
  tabs->addTab(page, page->windowTitle());
  all.push_back(page);
  return page;
}

// The widgets under root in the order a single form would have made them:
// each before its children, a tab widget's tab bar before its pages.
void inFormOrder(QWidget* root, QList<QWidget*>& out) {
  out << root;
  if (auto* tabs = qobject_cast<QTabWidget*>(root)) {
    inFormOrder(tabs->tabBar(), out);
    for (int i = 0; i < tabs->count(); ++i) inFormOrder(tabs->widget(i), out);
    return;
  }
  for (QObject* child : root->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) inFormOrder(w, out);
}

// Whether a write must stop the board's acquisitions first.
bool needsPause(const ModelParameter* p) {
  return p && (!p->isSettableWhileAcquiring() || p->getType() == kTypeDataParameter);
}

}  // namespace

DeviceControlDockWidget::DeviceControlDockWidget(QDockWidget* dock, Ui_DeviceControlDockWidget* ui,
                                                 stDevice* device)
    : QObject(dock), dock_(dock), ui_(ui), clock_(&realClock), relay_(this) {
  logFile_ = openHomeLog();
  logger().debug("creating DeviceControlDockWidget");

  // The rooms before the pages, which may ask them from the start.
  rooms_.binding = std::make_unique<DocumentBinding>(*this, device);
  rooms_.rights = std::make_unique<PanelRights>(*this);
  rooms_.supervision = std::make_unique<BoardSupervision>(*this);
  rooms_.settingsFiles = std::make_unique<SettingsFiles>(*this);
  rooms_.configurations = std::make_unique<BoardConfigurations>(*this);
  rooms_.acquisition = std::make_unique<AcquisitionControl>(*this);

  // The pages are made after the frame: without this, Tab would reach the
  // row below the pages before the pages themselves.
  QTabWidget* tabs = ui_->tabWidget_Settings;
  Pages& p = pages_;
  p.hv = addPage<HvPage>(tabs, p.all, *this);
  p.input = addPage<InputPage>(tabs, p.all, *this);
  p.filter = addPage<EnergyFilterPage>(tabs, p.all, *this);
  p.coincidence = addPage<CoincidencePage>(tabs, p.all, *this);
  addPage<GateInhibitPage>(tabs, p.all);
  p.run = addPage<RunControlPage>(tabs, p.all, *this);
  p.output = addPage<OutputPage>(tabs, p.all, *this);
  p.mcs = addPage<McsPage>(tabs, p.all, *this);
  p.custom = addPage<CustomParamsPage>(tabs, p.all, *this);
  p.registers = addPage<RegistersPage>(tabs, p.all, *this);
  p.advanced = addPage<AdvancedPage>(tabs, p.all, *this);
  tabs->setCurrentIndex(0);
  // The frame measured itself without the pages: its widgets ask again.
  for (QWidget* w = tabs; w && w != dock_; w = w->parentWidget()) w->updateGeometry();
  QList<QWidget*> order;
  inFormOrder(ui_->dockWidgetContents, order);
  QWidget* previous = nullptr;
  for (QWidget* w : order) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }

  // What a page asks of another: the input page's external inhibit drives
  // the coincidence page's GPIO and back, its preamplifier the energy
  // filter page's ADC channels; the spectrum's size the presets' ROI; the
  // MCS mode locks the presets and reads the SCA window.
  connect(p.input, &InputPage::externalInhibitSwitched, p.coincidence,
          &CoincidencePage::setExternalInhibit);
  connect(p.input, &InputPage::externalInhibitLengthChanged, p.coincidence,
          &CoincidencePage::setExternalInhibitLength);
  connect(p.input, &InputPage::adcChannelsChosen, p.filter, &EnergyFilterPage::setAdcChannelsIndex);
  connect(p.coincidence, &CoincidencePage::gpioInhibitChanged, p.input,
          &InputPage::showExternalInhibit);
  PresetsBox* presets = p.run->presets();
  connect(p.filter, &EnergyFilterPage::spectrumChannelsChanged, presets,
          &PresetsBox::followSpectrumChannels);
  connect(p.mcs, &McsPage::presetsEnabled, presets, &PresetsBox::setEnabled);
  connect(p.mcs, &McsPage::presetsCleared, presets, &PresetsBox::DisableAllPresets);
  p.mcs->scaWindow = [filter = p.filter](int* lower, int* upper) {
    filter->shownScaWindow(lower, upper);
  };
  connect(p.filter, &EnergyFilterPage::xAxisChanged, this, &DeviceControlDockWidget::UpdateXAxis);
  connect(p.mcs, &McsPage::xAxisChanged, this, &DeviceControlDockWidget::UpdateXAxis);

  p.registers->showIfAllowed();
  // The custom register parameters kept from the last run; they reach the
  // board only once a device is active.
  p.custom->loadHomeFile();

  init();
}

DeviceControlDockWidget::~DeviceControlDockWidget() {
  logger().debug("destroying DeviceControlDockWidget");
  if (logFile_) logger().removeFileStream(logFile_.get());
}

QWidget* DeviceControlDockWidget::parentWidget() const { return dock_; }

void DeviceControlDockWidget::setClock(PanelClock* clock) { clock_ = clock ? clock : &realClock; }

bool DeviceControlDockWidget::appliesToAllChannels() const {
  return ui_->checkBox_ApplyAll->isChecked();
}

// A change made here on a bound widget must reach the device through its
// binding, also while the user's own change is still being written.
void DeviceControlDockWidget::throughControls(const std::function<void()>& change) {
  FlagGuard open(inEvent_, false);
  change();
}

// ------------------------------------------------------------- maps, wiring

// Every row of the wiring table must connect: a row that does not is a
// control that silently does nothing, so it is logged and kept for the
// form's check.
void DeviceControlDockWidget::connectSignals() {
  static const QSet<QString> generic = {QStringLiteral("boolChanged"), QStringLiteral("intChanged"),
                                        QStringLiteral("doubleChanged")};
  wiringFaults_.clear();
  auto fault = [this](const FormWiring& w, const char* why) {
    wiringFaults_ << QStringLiteral("%1.%2 -> %3: %4")
                         .arg(QLatin1String(w.widget), QLatin1String(w.signal),
                              QLatin1String(w.slot), QLatin1String(why));
    logger().error("connectSignals: %s.%s -> %s: %s", w.widget, w.signal, w.slot, why);
  };
  // The rooms and the pages take the slots; each slot name is one's own.
  std::vector<const QObject*> receivers = {rooms_.supervision.get(), rooms_.configurations.get(),
                                           rooms_.settingsFiles.get(), pages_.run->presets(),
                                           pages_.output->lists()};
  for (const SettingsPage* page : pages_.all) receivers.push_back(page);
  for (size_t i = 0; i < kFormWiringCount; ++i) {
    const FormWiring& w = kFormWiring[i];
    QWidget* widget = dock_->findChild<QWidget*>(QLatin1String(w.widget));
    if (!widget) {
      fault(w, "no such widget");
      continue;
    }
    if (generic.contains(QLatin1String(w.slot))) {
      if (!relay_.connectControl(widget)) fault(w, "a widget of no known kind");
      continue;
    }
    // A slot by its name: the widget's signal of that name whose leading
    // arguments the slot takes.
    const QObject* receiver = nullptr;
    QMetaMethod slot;
    for (const QObject* r : receivers) {
      const QMetaObject* m = r->metaObject();
      for (int k = m->methodOffset(); k < m->methodCount() && !receiver; ++k)
        if (m->method(k).methodType() == QMetaMethod::Slot &&
            m->method(k).name() == QByteArray(w.slot)) {
          receiver = r;
          slot = m->method(k);
        }
      if (receiver) break;
    }
    if (!receiver) {
      fault(w, "no such slot");
      continue;
    }
    const QMetaObject* wm = widget->metaObject();
    bool connected = false;
    for (int s = 0; s < wm->methodCount() && !connected; ++s) {
      const QMetaMethod sig = wm->method(s);
      if (sig.methodType() != QMetaMethod::Signal || sig.name() != QByteArray(w.signal)) continue;
      if (sig.parameterCount() < slot.parameterCount()) continue;
      bool fits = true;
      for (int a = 0; a < slot.parameterCount(); ++a)
        fits = fits && sig.parameterType(a) == slot.parameterType(a);
      if (fits) connected = bool(QObject::connect(widget, sig, receiver, slot));
    }
    if (!connected) fault(w, "no signal that fits the slot");
  }
}

void DeviceControlDockWidget::initControlMaps() {
  for (size_t i = 0; i < kFormBindingCount; ++i) {
    const FormBinding& b = kFormBindings[i];
    QWidget* widget = dock_->findChild<QWidget*>(QLatin1String(b.widget));
    if (!widget) continue;
    if (*b.map) addControl(QLatin1String(b.map), QLatin1String(b.codename), widget);
    if (*b.valueCodename) setControlCodename(widget, QLatin1String(b.valueCodename));
  }
}

void DeviceControlDockWidget::updateActiveParametrized() {
  Channel* ch = Model::instance().activeChannel();
  ActiveNodes& n = nodes_;
  n = ActiveNodes();
  n.board = ch ? ch->getBoard() : nullptr;
  n.channel = ch;
  if (!ch || !n.board) return;
  const auto& hvs = n.board->hvChannels();
  for (int i = 0; i < 2; ++i) {
    if (size_t(i) >= hvs.size()) {
      logger().error("HV channel %d not accessible: no such channel [ERR %d]", i, -5);
      continue;
    }
    n.hv[i] = hvs[size_t(i)].get();
    try {
      n.range[i] = n.hv[i]->getActiveRange();
    } catch (const VARNMCAException& e) {
      logger().error("HV range of HV channel %d not accessible: %s [ERR %d]", i,
                     e.message().c_str(), e.code());
    }
  }
  n.spectrum = ch->spectrum();
  n.roi = n.spectrum ? n.spectrum->roi(0) : nullptr;
  if (n.spectrum && !n.roi) logger().error("Active ROI not accessible: no ROI [ERR %d]", -5);
  n.mcs = ch->mcsSpectrum();

  // The real-time preset is the slow measurement time on some channels.
  PresetsBox* presets = pages_.run->presets();
  if (ch->getParameter(PARAM_CH_MEASUREMENT_TIME_SLOW)) {
    addControl(QStringLiteral("CHANNEL_MAP"), PARAM_CH_MEASUREMENT_TIME_SLOW,
               presets->realTimeBox());
    presets->setRealTimeTitle(tr("Measurement time slow"));
  } else {
    addControl(QStringLiteral("CHANNEL_MAP"), PARAM_CH_STOP_MODE_REALTIME, presets->realTimeBox());
    presets->setRealTimeTitle(tr("Stop mode real time"));
  }

  setMapParametrized(QStringLiteral("CHANNEL_MAP"), ch);
  setMapParametrized(QStringLiteral("BOARD_MAP"), n.board);
  const char* hvMaps[2] = {"HVCH0_MAP", "HVCH1_MAP"};
  const char* rangeMaps[2] = {"HVRNG0_MAP", "HVRNG1_MAP"};
  for (int i = 0; i < 2; ++i)
    if (n.hv[i]) setMapParametrized(QLatin1String(hvMaps[i]), n.hv[i]);
  for (int i = 0; i < 2; ++i)
    if (n.range[i]) setMapParametrized(QLatin1String(rangeMaps[i]), n.range[i]);
  if (n.spectrum) setMapParametrized(QStringLiteral("SPECTRUM_MAP"), n.spectrum);
  if (n.roi) setMapParametrized(QStringLiteral("ROI_MAP"), n.roi);
  if (n.mcs) setMapParametrized(QStringLiteral("MCS_SPECTRUM_MAP"), n.mcs);
}

void DeviceControlDockWidget::nodesRetiring(const std::vector<ModelItem*>& nodes) {
  ParametrizedControllerBase::nodesRetiring(nodes);
  for (ModelItem* n : nodes)
    if (n == nodes_.channel || n == nodes_.board || n == lastChannel_) {
      lastChannel_ = nullptr;
      updateActiveParametrized();
      break;
    }
}

void DeviceControlDockWidget::onActiveChannelChange(Channel* channel) {
  DocumentBinding& b = binding();
  try {
    if (channel != lastChannel_ && refilling) {
      lastChannel_ = channel;
      if (b.record()) b.record()->customSettings.clear();
    }
    ParametrizedControllerBase::onActiveChannelChange(channel);
    b.updateChannelDocuments();
    for (SettingsPage* page : pages_.all) page->channelChanged(channel);
    if (channel && b.record()) {
      b.FillTovrinParamsMap();
      b.UpdateTovrinReusedParams();
      b.pushRecord("onActiveChannelChange");
    }
  } catch (const VARNMCAException& e) {
    logger().error("onActiveChannelChange: %s [ERR %d]", e.message().c_str(), e.code());
  }
  refilling = false;
}

void DeviceControlDockWidget::updateGUI() {
  for (SettingsPage* page : pages_.all) page->beforeRefresh();
  ParametrizedControllerBase::updateGUI();
  QString title = QStringLiteral("N/A");
  if (nodes_.channel && nodes_.board)
    title =
        QStringLiteral("Settings [%1/%2 - Ch %3]")
            .arg(QString::fromStdString(nodes_.board->info().modelName))
            .arg(nodes_.board->info().serial)
            .arg(nodes_.channel->getIndex()) +
        // No one is to take a simulation's counts for a detector's.
        (nodes_.board->info().simulated ? tr(" - simulated board, no real detector") : QString());
  ui_->groupBox_ChSettings->setTitle(title);
  supervision().fillConnectedChannelsList();
  supervision().setupMonitor();
  // The pages' own refresh after the bound widgets' one, in the order of
  // their tabs: the MCS page's, after the run-control page's, locks the
  // presets the start modes may have enabled.
  for (SettingsPage* page : pages_.all) page->refresh();
  if (nodes_.channel) supervision().CheckInputStatus();
}

void DeviceControlDockWidget::onParameterChange(ModelParameter* parameter) {
  if (parameter && parameter->getCodename() == MODEL_PARAM_CH_ACQUISITION_STARTED &&
      nodes_.channel) {
    try {
      acquisition().acquisitionChanged(parameter);
    } catch (const VARNMCAException& e) {
      logger().error("onParameterChange: %s [ERR %d]", e.message().c_str(), e.code());
    }
  }
  ParametrizedControllerBase::onParameterChange(parameter);
  for (SettingsPage* page : pages_.all) page->parameterChanged(parameter);
}

// ------------------------------------------------------------- the write

void DeviceControlDockWidget::genericEvent(QWidget* sender, ModelParameter* parameter) {
  if (!parameter) {
    logger().info("genericEvent: event from null parameter ignored.");
    return;
  }
  if (inEvent_) return;
  // Refused changes go back to what the device holds.
  auto restore = [&]() {
    FlagGuard gui(updatingGUI);
    try {
      updateControlFromParameter(QString::fromStdString(parameter->getCodename()), parameter,
                                 sender);
    } catch (const VARNMCAException&) {
    }
  };
  if (!rights().requireControlRight(sender) || !binding().mayWriteDocument()) {
    restore();
    return;
  }
  FlagGuard event(inEvent_);
  std::vector<uint8_t> paused;
  Board* board = parameter->getOwner() ? parameter->getOwner()->board() : nullptr;
  try {
    for (SettingsPage* page : pages_.all) page->beforeWrite(parameter);
    if (needsPause(parameter) && board) HandleBoardAcqRun(board, paused, 1);
    bool adjusted = false;
    for (SettingsPage* page : pages_.all)
      if (!adjusted) adjusted = page->writeAdjusted(sender, parameter);
    if (!adjusted)
      setParameterFromControlValue(QString::fromStdString(parameter->getCodename()), parameter,
                                   sender);
    if (appliesToAllChannels()) ApplyParamToAllChannels(parameter, nodes_.channel, dock_);
    try {
      for (SettingsPage* page : pages_.all) page->afterWrite(parameter);
    } catch (const VARNMCAException& e) {
      // The setting itself was written; what follows from it could not be.
      logger().error("after writing %s: %s [ERR %d]", parameter->getCodename().c_str(),
                     e.message().c_str(), e.code());
      if (!supervision().silentAfterLoss(e))
        prompts().critical(parentWidget(), tr("Device settings"),
                           tr("An error occurred updating the settings: %1 [ERR %2]")
                               .arg(QString::fromStdString(e.message()))
                               .arg(e.code()));
    }
    binding().UpdateTovrinParamsMap(parameter);
  } catch (const VARNMCAException& e) {
    logger().error("genericEvent: %s [ERR %d]", e.message().c_str(), e.code());
    if (!supervision().silentAfterLoss(e))
      prompts().critical(parentWidget(), tr("Device settings"),
                         tr("An error occurred setting %1: %2 [ERR %3]")
                             .arg(QString::fromStdString(parameter->getCodename()),
                                  QString::fromStdString(e.message()))
                             .arg(e.code()));
    restore();
  }
  try {
    if (board) HandleBoardAcqRun(board, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("genericEvent: restart failed: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

}  // namespace VARN
