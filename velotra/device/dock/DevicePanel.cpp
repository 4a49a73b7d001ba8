#include "DevicePanel.h"
#include "PanelValues.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMetaMethod>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "AdvancedPage.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DeviceLogFile.h"
#include "DocumentState.h"
#include "EnergyFilterPage.h"
#include "FlagGuard.h"
#include "FormTables.h"
#include "GateInhibitPage.h"
#include "HVChannel.h"
#include "HarlinAdminRecords.h"
#include "HvPage.h"
#include "InputPage.h"
#include "ListsBox.h"
#include "McsPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "OutputPage.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RegistersPage.h"
#include "RunControlPage.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "VelotraFileIo.h"
#include "ui_DeviceControlDock.h"
#include "varnmca.h"

namespace VARN {

using panel::tr;

void PanelClock::sleepMs(int ms) { QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 0)); }

void PanelClock::later(int ms, QObject* context, std::function<void()> call) {
  QTimer::singleShot(ms > 0 ? ms : 0, context, std::move(call));
}

bool DeviceControlDockWidget::appliesToAllChannels() const {
  return ui_->checkBox_ApplyAll->isChecked();
}

void DeviceControlDockWidget::mirrorExternalInhibit(bool enable) {
  coincPage_->setExternalInhibit(enable);
}

void DeviceControlDockWidget::mirrorExternalInhibitLength(double length) {
  coincPage_->setExternalInhibitLength(length);
}

ListsBox* DeviceControlDockWidget::listsBox() const { return outputPage_->lists(); }

void DeviceControlDockWidget::setAdcChannelsIndex(int index) {
  filterPage_->setAdcChannelsIndex(index);
}

void DeviceControlDockWidget::shownScaWindow(int* lower, int* upper) const {
  filterPage_->shownScaWindow(lower, upper);
}

void DeviceControlDockWidget::setPresetsEnabled(bool enabled) { presets()->setEnabled(enabled); }

DeviceControlDockWidget::DeviceControlDockWidget(QDockWidget* dock, Ui_DeviceControlDockWidget* ui,
                                                 stDevice* device)
    : QObject(dock), dock_(dock), ui_(ui), record_(device), relay_(this) {
  // The log level from the first line of ~/.velotralog; the log of the last
  // run is kept beside the new one rather than truncated. Both stay
  // readable by the user's account alone: they name devices and folders.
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
  logFile_ = std::make_unique<DeviceLogFile>();
  if (logFile_->open(QFile::encodeName(logPath).toStdString(), &error))
    logger().addFileStream(logFile_.get());
  else
    logFile_.reset();
  logger().debug("creating DeviceControlDockWidget");

  const char* const reused[] = {PARAM_CH_ENERGY_COARSE_GAIN,
                                PARAM_CH_ENERGY_FINE_GAIN,
                                PARAM_CH_TRAP_TRISE,
                                PARAM_CH_THRESHOLD,
                                PARAM_CH_POLARITY,
                                PARAM_CH_PEAK_HOLDOFF,
                                PARAM_CH_TRG_HOLDOFF,
                                PARAM_CH_TRAP_TFLAT,
                                PARAM_CH_TRAP_POLEZERO,
                                PARAM_ENERGY_SPECTRUM_CAL_OFFSET,
                                PARAM_ENERGY_SPECTRUM_CAL_SLOPE,
                                PARAM_ENERGY_SPECTRUM_CAL_QTERM,
                                PARAM_ENERGY_SPECTRUM_NBINS,
                                PARAM_ENERGY_SPECTRUM_LLD,
                                PARAM_ENERGY_SPECTRUM_ULD,
                                MODEL_PARAM_CH_MCA_MODE,
                                PARAM_MCS_CHANNELS,
                                PARAM_MCS_DWELL_TIME,
                                PARAM_CH_SCA_LLD,
                                PARAM_CH_SCA_ULD,
                                PARAM_MCS_PRESET_PASSES};
  for (const char* c : reused) reusedCodenames_ << QLatin1String(c);

  addPages();
  // The form's run-time touches.

  initSupervision();

  // The custom register parameters kept from the last run; they reach the
  // board only once a device is active.
  customPage_->loadHomeFile();

  init();
}

namespace {

template <class Page, class... Args>
Page* addPage(QTabWidget* tabs, Args&... args) {
  auto* page = new Page(args...);
  tabs->addTab(page, page->windowTitle());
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

}  // namespace

// The pages are made after the frame: without this, Tab would reach the
// row below the pages before the pages themselves.
void DeviceControlDockWidget::addPages() {
  QTabWidget* tabs = ui_->tabWidget_Settings;
  hvPage_ = addPage<HvPage>(tabs, *this);
  inputPage_ = addPage<InputPage>(tabs, *this);
  filterPage_ = addPage<EnergyFilterPage>(tabs, *this);
  coincPage_ = addPage<CoincidencePage>(tabs, *this);
  gatePage_ = addPage<GateInhibitPage>(tabs);
  runPage_ = addPage<RunControlPage>(tabs, *this);
  outputPage_ = addPage<OutputPage>(tabs, *this);
  mcsPage_ = addPage<McsPage>(tabs, *this);
  customPage_ = addPage<CustomParamsPage>(tabs, *this);
  registersPage_ = addPage<RegistersPage>(tabs, *this);
  advancedPage_ = addPage<AdvancedPage>(tabs, *this);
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
}

DeviceControlDockWidget::~DeviceControlDockWidget() {
  logger().debug("destroying DeviceControlDockWidget");
  if (logFile_) logger().removeFileStream(logFile_.get());
}

QWidget* DeviceControlDockWidget::parentWidget() const { return dock_; }

bool DeviceControlDockWidget::writeRegisterMasked(uint32_t address, uint32_t value, uint32_t mask,
                                                  int32_t* rc) {
  *rc = VARN_MCA_ERR_INVALID_ARGUMENT;
  if (!board_) return false;
  *rc = VARN_MCA_SendCommand(board_->getHandle(), VARN_MCA_CMD_REG_WRITE,
                             VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS) |
                                 VARN_MCA_FIELD(VARN_MCA_REG_VALUE) |
                                 VARN_MCA_FIELD(VARN_MCA_REG_MASK),
                             0, address, value, mask);
  return *rc == VARN_MCA_OK;
}

bool DeviceControlDockWidget::readRegisterValue(uint32_t address, uint32_t* value, int32_t* rc) {
  *rc = VARN_MCA_ERR_INVALID_ARGUMENT;
  if (!board_) return false;
  *rc = VARN_MCA_SendCommand(board_->getHandle(), VARN_MCA_CMD_REG_READ,
                             VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                             VARN_MCA_FIELD(VARN_MCA_REG_VALUE), address, value);
  return *rc == VARN_MCA_OK;
}

void DeviceControlDockWidget::setDocument(void* handle) { document_ = handle; }

void DeviceControlDockWidget::setActiveDocument(velotra::ActiveDocument* active) {
  if (active_) disconnect(active_, nullptr, this, nullptr);
  active_ = active;
  if (!active) return;
  // A document that is no longer the active one is no longer ours to write.
  connect(active, &velotra::ActiveDocument::activeChanged, this,
          [this](velotra::DocumentState* state) {
            if (document_ && (!state || state->handle() != document_)) document_ = nullptr;
            documentAcquiring_ =
                boundState() && boundState()->busy() == velotra::DocumentState::Busy::Acquiring;
          });
  connect(active, &velotra::ActiveDocument::changed, this, [this](velotra::DocumentChanges what) {
    if (what & velotra::DocumentChange::Busy) documentBusyChanged();
  });
}

velotra::DocumentState* DeviceControlDockWidget::boundState() const {
  if (!active_ || !active_->current() || !document_) return nullptr;
  return active_->current()->handle() == document_ ? active_->current() : nullptr;
}

// A running acquisition owns the document's device record but leaves the
// device itself to the user; anything else that holds the document (a fit)
// refuses the change altogether.
bool DeviceControlDockWidget::mayWriteDocument() {
  velotra::DocumentState* state = boundState();
  if (!state || state->busy() == velotra::DocumentState::Busy::Acquiring) return true;
  return state->requireChange(parentWidget(), velotra::DocumentChange::Device);
}

bool DeviceControlDockWidget::documentTakesRecord() const {
  velotra::DocumentState* state = boundState();
  return !state || state->mayChange(velotra::DocumentChange::Device);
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
  // The panel and its pages take the slots; each slot name is one's own.
  const QObject* receivers[] = {this,           hvPage_,       coincPage_,  mcsPage_,   customPage_,
                                registersPage_, advancedPage_, filterPage_, inputPage_, runPage_,
                                presets(),      outputPage_,   listsBox()};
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
  board_ = ch ? ch->getBoard() : nullptr;
  channel_ = ch;
  hv0_ = hv1_ = nullptr;
  rng0_ = rng1_ = nullptr;
  spectrum_ = nullptr;
  roi_ = nullptr;
  mcs_ = nullptr;
  if (!ch || !board_) return;
  const auto& hvs = board_->hvChannels();
  HVChannel** hv[2] = {&hv0_, &hv1_};
  HVRange** rng[2] = {&rng0_, &rng1_};
  for (int i = 0; i < 2; ++i) {
    if (size_t(i) >= hvs.size()) {
      logger().error("HV channel %d not accessible: no such channel [ERR %d]", i, -5);
      continue;
    }
    *hv[i] = hvs[size_t(i)].get();
    try {
      *rng[i] = (*hv[i])->getActiveRange();
    } catch (const VARNMCAException& e) {
      logger().error("HV range of HV channel %d not accessible: %s [ERR %d]", i,
                     e.message().c_str(), e.code());
    }
  }
  spectrum_ = ch->spectrum();
  roi_ = spectrum_ ? spectrum_->roi(0) : nullptr;
  if (spectrum_ && !roi_) logger().error("Active ROI not accessible: no ROI [ERR %d]", -5);
  mcs_ = ch->mcsSpectrum();

  // The real-time preset is the slow measurement time on some channels.
  if (ch->getParameter(PARAM_CH_MEASUREMENT_TIME_SLOW)) {
    addControl(QStringLiteral("CHANNEL_MAP"), PARAM_CH_MEASUREMENT_TIME_SLOW,
               presets()->realTimeBox());
    presets()->setRealTimeTitle(tr("Measurement time slow"));
  } else {
    addControl(QStringLiteral("CHANNEL_MAP"), PARAM_CH_STOP_MODE_REALTIME,
               presets()->realTimeBox());
    presets()->setRealTimeTitle(tr("Stop mode real time"));
  }

  setMapParametrized(QStringLiteral("CHANNEL_MAP"), ch);
  setMapParametrized(QStringLiteral("BOARD_MAP"), board_);
  if (hv0_) setMapParametrized(QStringLiteral("HVCH0_MAP"), hv0_);
  if (hv1_) setMapParametrized(QStringLiteral("HVCH1_MAP"), hv1_);
  if (rng0_) setMapParametrized(QStringLiteral("HVRNG0_MAP"), rng0_);
  if (rng1_) setMapParametrized(QStringLiteral("HVRNG1_MAP"), rng1_);
  if (spectrum_) setMapParametrized(QStringLiteral("SPECTRUM_MAP"), spectrum_);
  if (roi_) setMapParametrized(QStringLiteral("ROI_MAP"), roi_);
  if (mcs_) setMapParametrized(QStringLiteral("MCS_SPECTRUM_MAP"), mcs_);
  fillPostSetCodes();
}

void DeviceControlDockWidget::nodesRetiring(const std::vector<ModelItem*>& nodes) {
  ParametrizedControllerBase::nodesRetiring(nodes);
  forgetPostSetCodes(nodes);
  for (ModelItem* n : nodes)
    if (n == channel_ || n == board_ || n == lastChannel_) {
      lastChannel_ = nullptr;
      updateActiveParametrized();
      break;
    }
}

void DeviceControlDockWidget::onActiveChannelChange(Channel* channel) {
  try {
    if (channel != lastChannel_ && refilling) {
      lastChannel_ = channel;
      if (record_) record_->customSettings.clear();
    }
    ParametrizedControllerBase::onActiveChannelChange(channel);
    updateChannelDocuments();
    listsBox()->UpdateListsSaveMode();
    if (channel) {
      runPage_->UpdateStartModeControls();
      outputPage_->setupSampleIDMonitor();
      outputPage_->UpdateSampleID();
      presets()->UpdateAcqStopMode(true);
    }
    if (channel && record_) {
      FillTovrinParamsMap();
      UpdateTovrinReusedParams();
      pushRecord("onActiveChannelChange");
    }
  } catch (const VARNMCAException& e) {
    logger().error("onActiveChannelChange: %s [ERR %d]", e.message().c_str(), e.code());
  }
  refilling = false;
}

void DeviceControlDockWidget::updateGUI() {
  listsBox()->fillOutputFilePaths();
  ParametrizedControllerBase::updateGUI();
  listsBox()->ListsSizeModeChanged();
  QString title = QStringLiteral("N/A");
  if (channel_ && board_)
    title = QStringLiteral("Settings [%1/%2 - Ch %3]")
                .arg(QString::fromStdString(board_->info().modelName))
                .arg(board_->info().serial)
                .arg(channel_->getIndex());
  ui_->groupBox_ChSettings->setTitle(title);
  inputPage_->setSliderFromFineGain();
  refreshSettingsPages();
  hvPage_->updateHVControls();
  hvPage_->fillHVTexts();
  customPage_->applyCustomParamsOnce();
  runPage_->refreshAcquisitionControls();
  // Last: MCS mode locks the presets the start modes may have enabled.
  mcsPage_->UpdateMCSMODE();
}

// A refresh may enable what the HV page keeps locked.
void DeviceControlDockWidget::onParameterChange(ModelParameter* parameter) {
  if (parameter && parameter->getCodename() == MODEL_PARAM_CH_ACQUISITION_STARTED && channel_) {
    try {
      acquisitionChanged(parameter);
    } catch (const VARNMCAException& e) {
      logger().error("onParameterChange: %s [ERR %d]", e.message().c_str(), e.code());
    }
  }
  ParametrizedControllerBase::onParameterChange(parameter);
  // The bound refresh shows the discriminators' ADC value as it stands.
  if (parameter && parameter->getOwner() == channel_ &&
      (parameter->getCodename() == PARAM_CH_SCA_LLD ||
       parameter->getCodename() == PARAM_CH_SCA_ULD))
    filterPage_->showScaDiscriminators();
  inputPage_->keepPreampChoices(parameter);
  hvPage_->updateHVControls();
  if (parameter && parameter->getCodename() == MODEL_PARAM_CH_ACQUISITION_STARTED) {
    auto* ch = dynamic_cast<Channel*>(parameter->getOwner());
    const bool started = parameter->currentValue().codename == MODEL_VALUE_TRUE;
    listsBox()->listsAcquisitionChanged(ch, started);
  }
}

// ------------------------------------------------------------- the write

bool DeviceControlDockWidget::needsPause(const ModelParameter* p) const {
  return p && (!p->isSettableWhileAcquiring() || p->getType() == kTypeDataParameter);
}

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
  if (!requireControlRight(sender) || !mayWriteDocument()) {
    restore();
    return;
  }
  FlagGuard event(inEvent_);
  std::vector<uint8_t> paused;
  Board* board = parameter->getOwner() ? parameter->getOwner()->board() : nullptr;
  try {
    const double previousCoarseGain = activeCoarseGain();
    if (needsPause(parameter) && board) HandleBoardAcqRun(board, paused, 1);
    if (!writeAdjusted(sender, parameter))
      setParameterFromControlValue(QString::fromStdString(parameter->getCodename()), parameter,
                                   sender);
    if (ui_->checkBox_ApplyAll->isChecked()) ApplyParamToAllChannels(parameter);
    const int code = postSetCode(parameter);
    if (code >= 0) PostSetSettings(code, previousCoarseGain);
    UpdateTovrinParamsMap(parameter);
    if (filterPage_->isScaDiscriminator(sender)) filterPage_->resetSCACounters();
  } catch (const VARNMCAException& e) {
    logger().error("genericEvent: %s [ERR %d]", e.message().c_str(), e.code());
    if (!silentAfterLoss(e))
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

// The paused channels stay "acquiring" for whoever polls the adapter (the
// held-running word of their record), and a restart must not clear the
// counts taken before the pause (the clear-enabled word). A failed command
// puts both words back for its channel, the other channels are still
// handled, and the first failure is thrown once the board is done.
void DeviceControlDockWidget::HandleBoardAcqRun(Board* board, std::vector<uint8_t>& flags,
                                                int action) {
  if (!board || (action != 1 && action != 2 && action != 4)) return;
  const auto& channels = board->channels();
  if (flags.size() < channels.size()) flags.resize(channels.size(), 0);
  std::unique_ptr<VARNMCAException> failure;
  for (size_t i = 0; i < channels.size(); ++i) {
    Channel* c = channels[i].get();
    if (!c->isConnected()) continue;
    DeviceHandle* record = Model::instance().getDeviceRecord(c);
    try {
      if (action == 4) {
        c->sendCommand(VARN_MCA_CMD_STOP, 0, 0);
      } else if (action == 1) {
        if (record) record->stopPending = 1;
        const bool stopped = c->HandleAcqRunStatus(FALSE);
        flags[i] = stopped ? 1 : 0;
        if (!stopped && record) record->stopPending = 0;
      } else if (flags[i]) {
        if (record) record->clearEnabled = 0;
        c->HandleAcqRunStatus(TRUE);
        if (record) {
          record->clearEnabled = 1;
          record->stopPending = 0;
        }
      }
    } catch (const VARNMCAException& e) {
      if (record) {
        record->clearEnabled = 1;
        record->stopPending = 0;
      }
      if (action == 1) flags[i] = 0;
      if (!failure) failure = std::make_unique<VARNMCAException>(e);
    }
  }
  if (failure) throw *failure;
}

// Every other connected channel takes the value onto its own node of the
// same kind; a local list file keeps its own name in the active channel's
// folder, so that channels never write into one file.
void DeviceControlDockWidget::ApplyParamToAllChannels(ModelParameter* p) {
  if (!p || !p->getOwner() || !channel_) return;
  ParametrizedBase* owner = p->getOwner();
  const bool listFile =
      owner == channel_ && p->getCodename() == MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL;
  for (Board* b : Model::instance().boards())
    for (const auto& c : b->channels()) {
      if (c.get() == channel_ || !c->isConnected()) continue;
      if (listFile) {
        ModelParameter* own = c->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
        if (!own) continue;
        QStringList parts = QString::fromStdString(p->currentValue().toString()).split('/');
        parts.removeLast();
        QString folder;
        for (const QString& part : parts) folder += part + QLatin1Char('/');
        const QString file =
            QString::fromStdString(own->currentValue().toString()).split('/').last();
        try {
          own->setValue((folder + file).toStdString());
        } catch (const VARNMCAException& e) {
          logger().error("ApplyParamToAllChannels: %s [ERR %d]", e.message().c_str(), e.code());
        }
        continue;
      }
      ParametrizedBase* target = nullptr;
      switch (owner->getType()) {
        case kTypeChannel: target = c.get(); break;
        case kTypeSpectrum: target = c->spectrum(); break;
        case kTypeBoard: target = b; break;
        case kTypeROI: target = c->spectrum() ? c->spectrum()->roi(0) : nullptr; break;
        case kTypeMCSSpectrum: target = c->mcsSpectrum(); break;
        default: break;
      }
      if (target) SetSingleParameter(p, target);
    }
}

// ------------------------------------------------------------- small pages

void DeviceControlDockWidget::showDeviceInfo() {
  if (!board_ || !channel_) {
    logger().warning("showDeviceInfo: Active board or active channel is nullptr.");
    return;
  }
  const DeviceHandle* record = Model::instance().getDeviceRecord(channel_);
  const bool byAddress = record && record->openedByAddress;
  prompts().information(nullptr, tr("Device information"), deviceInfoText(*board_, byAddress));
}

QString DeviceControlDockWidget::deviceInfoText(const Board& board, bool byAddress) {
  const BoardInfo& i = board.info();
  QString text = tr("Device Name : %1 \nSerial Number: %2\n")
                     .arg(QString::fromStdString(i.modelName))
                     .arg(i.serial);
  // A board reached by its network address (connection type 14).
  if (byAddress) text += tr("IP Address : %1 \n").arg(QString::fromStdString(board.address()));
  text += tr("Input Channels: %2\nHV Channels: %3\n")
              .arg(board.channels().size())
              .arg(board.hvChannels().size());
  int n = 0;
  for (const auto& hv : board.hvChannels())
    text += tr("HV Channel %1 polarity: %2\n").arg(n++).arg(QString::fromStdString(hv->polarity()));
  text += tr("FPGA AMC Firmware rel: %1\n").arg(QString::fromStdString(i.secondVersion.text));
  text += cpuServerLine(i.serverVersion);
  return text;
}

QString DeviceControlDockWidget::cpuServerLine(const VersionRecord& v) {
  return tr("CPU Server rel: %1.%2 Build %3\n")
      .arg(v.major)
      .arg(v.minor)
      .arg(QStringLiteral("%1-%2-%3").arg(v.year).arg(v.month).arg(v.day));
}

// Register writes and configuration texts change settings behind the
// model's back: the next page change shows them.
void DeviceControlDockWidget::currentTabChanged(int) {
  if (registersWritten_) {
    registersWritten_ = false;
    try {
      updateGUI();
    } catch (const VARNMCAException& e) {
      logger().error("currentTabChanged: %s [ERR %d]", e.message().c_str(), e.code());
    }
  }
  setupMonitor();
}

void DeviceControlDockWidget::logError(const char* where, const char* what) {
  logger().error("%s: %s", where, what);
}

}  // namespace VARN

// ------------------------------------------------------- channel documents

namespace VARN {

bool DeviceControlDockWidget::ChannelDocument::isOpen() const {
  return handle && (!watched || (state && state->handle() == handle));
}

// Each document sits at its own channel's index, so that the first one
// bound never stands in for channel 0 when it belongs to channel 1.
void DeviceControlDockWidget::updateChannelDocuments() {
  // The jobs switch channels for their loads while the first channel's
  // document stays bound: nothing is recorded meanwhile.
  if (jobsActive_ || !document_ || !channel_ || !board_) return;
  const std::vector<Board*> boards = Model::instance().boards();
  const auto at = std::find(boards.begin(), boards.end(), board_);
  const int index = channel_->getIndex();
  const size_t channels = board_->channels().size();
  if (at == boards.end() || index < 0 || size_t(index) >= channels) return;
  velotra::DocumentState* state = boundState();
  // With an owner to follow, a document it does not show us is not taken.
  if (active_ && !state) return;
  const size_t b = size_t(at - boards.begin());
  if (channelDocuments_.size() <= b) channelDocuments_.resize(b + 1);
  std::vector<ChannelDocument>& entry = channelDocuments_[b];
  if (entry.size() < channels) entry.resize(channels);
  for (ChannelDocument& e : entry)
    if (e.handle && !e.isOpen()) e = ChannelDocument();
  for (const ChannelDocument& e : entry)
    if (e.handle == document_) return;
  ChannelDocument& slot = entry[size_t(index)];
  if (slot.handle) return;
  slot.handle = document_;
  slot.state = state;
  slot.watched = state != nullptr;
  if (state)
    connect(state, &velotra::DocumentState::closing, this,
            [this, state]() { dropChannelDocument(state); });
}

void DeviceControlDockWidget::dropChannelDocument(velotra::DocumentState* state) {
  for (std::vector<ChannelDocument>& entry : channelDocuments_)
    for (ChannelDocument& e : entry)
      if (e.watched && e.state == state) e = ChannelDocument();
}

void* DeviceControlDockWidget::channelDocument(int board, int channel) const {
  if (board < 0 || size_t(board) >= channelDocuments_.size()) return nullptr;
  const std::vector<ChannelDocument>& entry = channelDocuments_[size_t(board)];
  if (channel < 0 || size_t(channel) >= entry.size()) return nullptr;
  const ChannelDocument& e = entry[size_t(channel)];
  return e.isOpen() ? e.handle : nullptr;
}

QList<void*> DeviceControlDockWidget::channelDocuments(int board) const {
  QList<void*> out;
  if (board >= 0 && size_t(board) < channelDocuments_.size())
    for (size_t c = 0; c < channelDocuments_[size_t(board)].size(); ++c)
      out << channelDocument(board, int(c));
  return out;
}

}  // namespace VARN
