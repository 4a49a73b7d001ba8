/*
 * Plots a channel's digitised waveforms in a dock and lets its trigger, skim, probe and offset
 * settings be edited meanwhile. The outer dock's showEvent decides whether a warning comes first;
 * openViewer then suspends the board, turns waveforms on and starts the channel, and refreshTimer
 * drives New_Plot. Edits of most controls pass through genericEvent, which suspends and resumes
 * acquisitions around the write. touched_ keeps what the channels had before the inspector changed
 * them, and closeViewer writes it back. Flags in the device records link these steps, so the order
 * of stop, write and restart matters.
 */
#include "Oscilloscope.h"
#include "OscilloscopeForm.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <cmath>
#include <utility>
#include <qcustomplot.h>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DocumentState.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Spectra.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "WaveformMath.h"
#include "varnmca.h"

namespace VARN {

namespace {

// rememberTriggers and ResetTriggerSettings both walk this list, so a trigger added here is saved
// and put back without further code. The values return to the device in this order.
const char* const kTriggerOrder[] = {PARAM_CH_AUTO_TRG_TIMEOUT,     PARAM_CH_SELF_TRG_ENABLE,
                                     PARAM_CH_GPIO_TRG_ENABLE,      PARAM_CH_INHIBIT_TRG_ENABLE,
                                     PARAM_CH_NEIGHBOUR_TRG_ENABLE, PARAM_CH_UNDERSAT_TRG_ENABLE,
                                     PARAM_CH_OVERSAT_TRG_ENABLE};
// DisablePresets saves these and sets them to zero. closeViewer does not walk this list; it writes
// back the codes it finds saved for a channel.
const char* const kPresets[] = {PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_REALTIME,
                                PARAM_CH_STOP_MODE_COUNTS_IN_ROI, PARAM_CH_STOP_MODE_TOTAL_COUNTS};
// The order is a1, a2, d1, d2, the one curves_ uses, so one index finds a trace's colour, curve,
// label and box.
const char* const kColours[] = {"blue", "red", "green", "magenta"};

QString micro() { return QString(QChar(956)) + QStringLiteral("s"); }

// The text must hold %1 for the message and %2 for the code.
QString fill(const QString& text, const VARNMCAException& e) {
  return text.arg(QString::fromStdString(e.message())).arg(e.code());
}

void logError(const char* prefix, const VARNMCAException& e) {
  logger().log(kLevelError,
               std::string(prefix) + " " + e.message() + " [ERR " + std::to_string(e.code()) + "]");
}

// A time parameter's number in ns or us, by the unit it is shown in.
double timeIn(const ModelParameter* p, double number, int targetExponent) {
  const Unit u = p->numberUnit();
  if (u.dimension() != "s") return number;
  // The difference of the exponents is the power of ten to apply: 2 shown in us (exponent -6) with
  // a target of -9 becomes 2 * 10^3 = 2000 ns. A parameter that is not a time has already been
  // returned unchanged.
  return number * std::pow(10.0, u.exponent() - targetExponent);
}

// Gives a pointer that needs no null test: a missing node and a missing parameter both throw. Code
// that can do without the parameter calls getParameter instead and tests the result.
ModelParameter* need(ParametrizedBase* node, const char* codename) {
  ModelParameter* p = node ? node->getParameter(codename) : nullptr;
  if (!p) throw VARNMCAException::formatted(-1, "Parameter %s not found.", codename);
  return p;
}

// One flag per channel and a last one for the board as a whole, the layout HandleAcquisitionRun
// works with. A board of 8 channels gives 9 flags, with the board's at index 8.
std::vector<uint8_t> zeroedState(const Board* board) {
  return std::vector<uint8_t>(board ? board->channels().size() + 1 : 1, 0);
}

}  // namespace

// ------------------------------------------------------------------ cursor

VCursor::VCursor(QCustomPlot* plot, double, QCPGraph* curve) {
  // The plot owns the items created on it, so the cursor only borrows these two pointers. The
  // position argument is not used here; the caller must place the cursor with setPosition.
  line_ = new QCPItemLine(plot);
  line_->setSelectable(true);
  line_->setSelected(false);
  QCPLineEnding end(QCPLineEnding::esSquare, 10, 10);
  line_->setHead(end);
  tracer_ = new QCPItemTracer(plot);
  tracer_->setStyle(QCPItemTracer::tsCircle);
  tracer_->setGraph(curve);
  tracer_->setSelectable(true);
  tracer_->setSelected(false);
}

// Line and tracer must move together: key() reads the tracer, while ElementClicked recognises a
// cursor by its line.
void VCursor::setPosition(double x, double low, double high) {
  line_->start->setCoords(x, low);
  line_->end->setCoords(x, high);
  tracer_->setGraphKey(x);
}

void VCursor::setPens(const QPen& pen, const QPen& selected) {
  line_->setPen(pen);
  line_->setSelectedPen(selected);
  tracer_->setPen(pen);
  tracer_->setSelectedPen(selected);
}

double VCursor::key() const { return tracer_->graphKey(); }
double VCursor::value() const { return tracer_->position->value(); }

// removeItem deletes the item, so the pointers are cleared and the cursor must not be used
// afterwards. newCursor destroys it right after this call.
void VCursor::removeFrom(QCustomPlot* plot) {
  plot->removeItem(tracer_);
  plot->removeItem(line_);
  tracer_ = nullptr;
  line_ = nullptr;
}

bool VCursor::isSelected() const { return line_->selected() || tracer_->selected(); }

void VCursor::setSelected(bool selected) {
  line_->setSelected(selected);
  tracer_->setSelected(selected);
}

void VCursor::syncTracerSelection() { tracer_->setSelected(line_->selected()); }

// ------------------------------------------------------------------ viewer

digitalOscilloscope::digitalOscilloscope(QWidget* parent, OscilloscopeForm* form)
    : QDockWidget(parent), ui(form), relay_(this) {
  setObjectName(QStringLiteral("digitalOscilloscopeWidget"));
  logger().debug("creating digitalOscilloscopeWidget");
  QCustomPlot* p = ui->widget_Plot;
  p->setInteraction(QCP::iRangeZoom, true);
  rubberBand_ = new QRubberBand(QRubberBand::Rectangle, p);

  // Listed in trace order, not by number: label_8 goes with d1 and label_7 with d2.
  QLabel* labels[] = {ui->label_5, ui->label_6, ui->label_8, ui->label_7};
  QComboBox* combos[] = {ui->comboBox_a1, ui->comboBox_a2, ui->comboBox_d1, ui->comboBox_d2};
  for (int i = 0; i < 4; ++i) {
    labels[i]->setStyleSheet(QStringLiteral("QLabel { color : %1; }").arg(kColours[i]));
    combos[i]->setStyleSheet(QStringLiteral("color:%1").arg(kColours[i]));
    curves_[i] = p->addGraph();
    curves_[i]->setPen(QPen(QColor(QLatin1String(kColours[i]))));
  }
  ui->lineEdit_warning->setStyleSheet(QStringLiteral("color:red"));
  p->xAxis->grid()->setZeroLinePen(Qt::NoPen);
  p->xAxis->setRange(0, 20);
  p->xAxis->setLabel(QStringLiteral("Time [") + micro() + QStringLiteral("]"));
  p->yAxis->setRange(-16384, 16384);
  p->yAxis->setLabel(tr("ADC channels"));
  const QString suffix = QStringLiteral(" [") + micro() + QStringLiteral("]");
  ui->label->setText(ui->label->text() + suffix);
  ui->label_3->setText(ui->label_3->text() + suffix);
  ui->comboBox_a2->setCurrentIndex(-1);
  ui->comboBox_d2->setCurrentIndex(-1);

  init();
  refreshTimer.setParent(this);
  connect(&refreshTimer, &QTimer::timeout, this, &digitalOscilloscope::New_Plot);
  hide();
}

digitalOscilloscope::~digitalOscilloscope() {
  refreshTimer.stop();
  // The outer dock creates these dialogs and stores them in warnings, but they are deleted here
  // together with the viewer, so the dock must not delete them too.
  for (custom_dialog*& w : warnings) {
    delete w;
    w = nullptr;
  }
}

QCustomPlot* digitalOscilloscope::plot() const { return ui->widget_Plot; }

void digitalOscilloscope::connectSignals() {
  QCustomPlot* p = ui->widget_Plot;
  connect(p, &QCustomPlot::mouseMove, this, &digitalOscilloscope::onMouseMove);
  connect(p, &QCustomPlot::mouseRelease, this, &digitalOscilloscope::onMouseRelease);
  connect(p, &QCustomPlot::mousePress, this, &digitalOscilloscope::onMousePress);
  connect(p, &QCustomPlot::mouseDoubleClick, this, &digitalOscilloscope::onMouseDoubleClick);
  connect(p->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
          &digitalOscilloscope::onXRangeChanged);
  connect(p->yAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
          &digitalOscilloscope::onYRangeChanged);
  connect(ui->pushButton_Start, &QPushButton::clicked, this,
          &digitalOscilloscope::Start_Oscilloscope);
  connect(ui->pushButton_Stop, &QPushButton::clicked, this,
          &digitalOscilloscope::Stop_Oscilloscope);
  connect(ui->pushButton_Single, &QPushButton::clicked, this,
          &digitalOscilloscope::on_pushButton_Single_clicked);
  connect(ui->checkBox_c1, &QCheckBox::stateChanged, this, &digitalOscilloscope::New_Cursor1);
  connect(ui->checkBox_c2, &QCheckBox::stateChanged, this, &digitalOscilloscope::New_Cursor2);
  // These controls share the relay instead of having a slot each. The automatic trigger and the
  // offset slider are connected separately below, because their slots do more than hand a value
  // over: one turns a tick into a timeout, the other also adjusts the plot.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->comboBox_PreTrg, ui->comboBox_a1, ui->comboBox_a2, ui->comboBox_d1, ui->comboBox_d2,
           ui->comboBox_MONOUT, ui->spinBox_reclen, ui->spinBox_ESkimL, ui->spinBox_ESkimU,
           ui->checkBox_SelfTrig, ui->checkBox_NeighTrig, ui->checkBox_GPIOTrig,
           ui->checkBox_UnsatTrig, ui->checkBox_OvsatTrig, ui->checkBox_InhTrig,
           ui->groupBox_MONOUT, ui->groupBox_ESkim})
    relay_.connectControl(w);
  connect(ui->checkBox_AutoTrig, &QCheckBox::stateChanged, this,
          &digitalOscilloscope::Enable_AutoTrigger);
  connect(ui->DCO_Slider, &QSlider::valueChanged, this,
          &digitalOscilloscope::on_DCO_Slider_valueChanged);
  connect(ui->checkBox_autosave, &QCheckBox::stateChanged, this,
          &digitalOscilloscope::EnableAutoSave);
  connect(ui->checkBox_replot, &QCheckBox::stateChanged, this,
          &digitalOscilloscope::EnableAutoReplot);
}

void digitalOscilloscope::initControlMaps() {
  // Ties each control to a parameter name inside a named map; updateActiveParametrized later says
  // which node a map stands for. The record length is missing here because its map depends on the
  // channel, and onActiveChannelChange adds it.
  const QString ch = QStringLiteral("CHANNEL_MAP");
  addControl(ch, PARAM_CH_FINE_DCOFFSET, ui->DCO_Slider);
  addControl(ch, PARAM_CH_SELF_TRG_ENABLE, ui->checkBox_SelfTrig);
  addControl(ch, PARAM_CH_NEIGHBOUR_TRG_ENABLE, ui->checkBox_NeighTrig);
  addControl(ch, PARAM_CH_GPIO_TRG_ENABLE, ui->checkBox_GPIOTrig);
  addControl(ch, PARAM_CH_UNDERSAT_TRG_ENABLE, ui->checkBox_UnsatTrig);
  addControl(ch, PARAM_CH_OVERSAT_TRG_ENABLE, ui->checkBox_OvsatTrig);
  addControl(ch, PARAM_CH_INHIBIT_TRG_ENABLE, ui->checkBox_InhTrig);
  addControl(ch, PARAM_CH_ESKIM_ENABLE, ui->groupBox_ESkim);
  addControl(ch, PARAM_CH_ESKIM_LLD, ui->spinBox_ESkimL);
  addControl(ch, PARAM_CH_ESKIM_ULD, ui->spinBox_ESkimU);
  addControl(ch, MODEL_PARAM_CH_PRETRG_CUSTOM, ui->comboBox_PreTrg);
  addControl(QStringLiteral("A1_TRACE_MAP"), PARAM_VTRACE_PROBE, ui->comboBox_a1);
  addControl(QStringLiteral("A2_TRACE_MAP"), PARAM_VTRACE_PROBE, ui->comboBox_a2);
  addControl(QStringLiteral("D1_TRACE_MAP"), PARAM_VTRACE_PROBE, ui->comboBox_d1);
  addControl(QStringLiteral("D2_TRACE_MAP"), PARAM_VTRACE_PROBE, ui->comboBox_d2);
  addControl(QStringLiteral("MONOUT_MAP"), PARAM_MONOUT_PROBE, ui->comboBox_MONOUT);
  addControl(QStringLiteral("MONOUT_MAP"), PARAM_MONOUT_ENABLE, ui->groupBox_MONOUT);
}

void digitalOscilloscope::updateActiveParametrized() {
  logger().debug("updateActiveParametrized digitalOscilloscope");
  if (!channel_) return;
  ui->groupBox_MONOUT->setEnabled(true);
  board_ = channel_->getBoard();
  // A board may have fewer than four traces. The missing ones become null here, and the loop below
  // binds a map only where there is a trace.
  for (int i = 0; i < 4; ++i)
    traces_[i] = size_t(i) < board_->traces().size() ? board_->traces()[size_t(i)].get() : nullptr;
  monOut_ = board_->monOuts().empty() ? nullptr : board_->monOuts().front().get();
  if (!monOut_) ui->groupBox_MONOUT->setEnabled(false);
  spectrum_ = channel_->spectrum();
  setMapParametrized(QStringLiteral("BOARD_MAP"), board_);
  setMapParametrized(QStringLiteral("CHANNEL_MAP"), channel_);
  const char* maps[] = {"A1_TRACE_MAP", "A2_TRACE_MAP", "D1_TRACE_MAP", "D2_TRACE_MAP"};
  for (int i = 0; i < 4; ++i)
    if (traces_[i]) setMapParametrized(QLatin1String(maps[i]), traces_[i]);
  if (monOut_) setMapParametrized(QStringLiteral("MONOUT_MAP"), monOut_);
  logger().debug("Parametrized updated.");
}

void digitalOscilloscope::onActiveChannelChange(Channel* channel) {
  logger().debug("onActiveChannelChange digitalOscilloscope");
  // Stopped first, so that no tick plots while the channel, the board and the maps are being
  // exchanged. Further down it starts again only if the new channel is running and automatic
  // replot is on.
  refreshTimer.stop();
  if (channel != channel_) {
    channel_ = channel;
    board_ = channel ? channel->getBoard() : nullptr;
    ui->checkBox_NeighTrig->setEnabled(board_ && board_->channels().size() >= 2);
    if (open && channel_ && mayChangeDevice()) {
      // With the viewer open, the newly chosen channel joins those to be restored at closing. Its
      // triggers are recorded before the controls can change them, and its presets are cleared so
      // that they do not end the run being watched.
      rememberTriggers(channel_);
      DisablePresets();
    }
  }
  if (!channel_) {
    spectrum_ = nullptr;
    monOut_ = nullptr;
    for (Trace*& t : traces_) t = nullptr;
    ParametrizedControllerBase::onActiveChannelChange(channel);
    return;
  }
  // Both bindings are dropped before one is added, so the spin box never stays tied to two
  // parameters. A channel with waveforms of its own has its own record length; otherwise the
  // board's applies. recordLengthUs makes the same choice.
  controlMaps[QStringLiteral("CHANNEL_MAP")].remove(QLatin1String(PARAM_CH_RECLEN));
  controlMaps[QStringLiteral("BOARD_MAP")].remove(QLatin1String(PARAM_RECLEN));
  if (channel_->hasWaveforms())
    addControl(QStringLiteral("CHANNEL_MAP"), PARAM_CH_RECLEN, ui->spinBox_reclen);
  else
    addControl(QStringLiteral("BOARD_MAP"), PARAM_RECLEN, ui->spinBox_reclen);

  DeviceHandle* rec = Model::instance().getDeviceRecord(channel_);
  bool sync = false;
  try {
    if (ModelParameter* mode = channel_->getParameter(PARAM_CH_STARTMODE))
      sync = mode->getValue().codename == "START_MODE_SYNC";
  } catch (const VARNMCAException& e) {
    logError("onActiveChannelChange: An error occurred reading the start mode: ", e);
  }
  // Marks a channel whose start is synchronised. The dock's showEvent reads this mark and shows
  // the third warning instead of opening the viewer.
  if (rec) InspectorRecord::skip(rec) = sync ? 1 : 0;
  if (sync && open) {
    if (warnings[2]) warnings[2]->show();
    // Lowered before closeViewer, so that onParameterChange ignores the run notices that arrive
    // while it works. closeViewer itself does not look at the flag.
    open = false;
    closeViewer();
  }
  try {
    ParametrizedControllerBase::onActiveChannelChange(channel);
  } catch (const VARNMCAException& e) {
    logError("onActiveChannelChange: An error occurred refreshing the controls: ", e);
  }
  if (!open || sync || !mayChangeDevice()) return;
  try {
    const std::string waves = need(board_, PARAM_WAVEFORMS)->getValue().codename;
    // Read before the suspensions below, which would make a running channel look stopped. The
    // buttons and the refresh follow this earlier value.
    const std::string run = need(channel_, PARAM_CH_ACQ_RUN)->getValue().codename;
    timeMaximum = recordLengthUs();
    ui->widget_Plot->xAxis->setRange(0, timeMaximum);
    if (waves == "FALSE") {
      std::vector<uint8_t> state = zeroedState(board_);
      HandleAcquisitionRun(board_, state, 1);
      // Caught on its own, so that a refused write still reaches the restart below and the
      // suspended channels do not stay stopped.
      try {
        need(board_, PARAM_WAVEFORMS)->setValue("TRUE");
      } catch (const VARNMCAException& e) {
        logError("open Signal inspector: An error occurred enabling waveforms: ", e);
        critical(tr("Start"), fill(tr("An error occurred enabling waveforms: %1 [ERR %2]"), e));
      }
      HandleAcquisitionRun(board_, state, 2);
    }
    buttonsForRun(run == "TRUE");
    if (run == "TRUE" && ui->checkBox_replot->isChecked()) startRefresh();
    std::vector<uint8_t> state = zeroedState(board_);
    HandleAcquisitionRun(board_, state, 1);
    listModeOff(channel_);
    HandleAcquisitionRun(board_, state, 2);
  } catch (const VARNMCAException& e) {
    logError("onActiveChannelChange: An error occurred: ", e);
    critical(tr("Signal inspector"),
             fill(tr("An error occurred changing the channel: %1 [ERR %2]"), e));
  }
  logger().debug("Settings updated after active channel changed.");
}

void digitalOscilloscope::onParameterChange(ModelParameter* parameter) {
  if (!parameter) return;
  const std::string& code = parameter->getCodename();
  logger().log(kLevelDebug, " DigitalOscilloscope onParameterchange " + code);
  // The skim limits are counted in bins, so a new number of bins opens them to the whole spectrum.
  // With 4096 bins they become 0 and 4095, the upper one converted to device units before it is
  // written. Both guards are up meanwhile, so that the changes of the spin boxes are not taken for
  // the user's.
  if (code == PARAM_ENERGY_SPECTRUM_NBINS && spectrum_ && parameter->getOwner() == spectrum_) {
    const bool savedGui = updatingGUI, savedParams = updatingParameters;
    updatingGUI = updatingParameters = true;
    try {
      const int m = int(parameter->getValue().number) - 1;
      ui->spinBox_ESkimL->setMaximum(m);
      ui->spinBox_ESkimL->setValue(0);
      need(channel_, PARAM_CH_ESKIM_LLD)->setValue(0.0);
      ui->spinBox_ESkimU->setMaximum(m);
      ui->spinBox_ESkimU->setValue(m);
      need(channel_, PARAM_CH_ESKIM_ULD)->setValue(double(toEnergyUnits(m)));
    } catch (const VARNMCAException& e) {
      logError("onParameterchange: An error occurred setting energy skim: ", e);
      critical(tr("SI"), tr("An error occurred setting parameter (see log for details.)"));
    }
    // The earlier values come back, not plain false, because a caller may have raised the guards
    // already.
    updatingGUI = savedGui;
    updatingParameters = savedParams;
  }
  if (code == MODEL_PARAM_CH_ACQUISITION_STARTED && open && parameter->getOwner() == channel_) {
    const bool running = parameter->currentValue().codename == MODEL_VALUE_TRUE;
    buttonsForRun(running);
    // While a single plot is being taken, a run notice must not switch on the continuous refresh,
    // hence the test of singleShot_.
    if (running && ui->checkBox_replot->isChecked() && !singleShot_)
      startRefresh();
    else if (!running)
      refreshTimer.stop();
    // Overrides buttonsForRun, which leaves Single enabled for a channel at rest. When a run ends
    // it goes off, as it does in Stop_Oscilloscope.
    if (!running) ui->pushButton_Single->setEnabled(false);
  }
  try {
    ParametrizedControllerBase::onParameterChange(parameter);
  } catch (const VARNMCAException& e) {
    logError("onParameterchange: An error occurred refreshing a control: ", e);
  }
  logger().debug("DigitalOscilloscope Parameter changed");
}

void digitalOscilloscope::updateGUI() {
  logger().debug("DigitalOscilloscope updateGUI");
  ui->groupBox_SignalInspector->setTitle(channel_ ? QString::fromStdString(channel_->getName())
                                                  : QStringLiteral("N/A"));
  try {
    ParametrizedControllerBase::updateGUI();
    const bool saved = updatingGUI;
    updatingGUI = true;
    if (channel_ && spectrum_) {
      const double nbins = need(spectrum_, PARAM_ENERGY_SPECTRUM_NBINS)->getValue().number;
      // Spectrum channels count from 0, so 4096 bins give a top of 4095, and no bins give 0
      // instead of -1. The maximum must be set before the value, since a spin box cuts a value to
      // its present range.
      const int top = std::max(0, int(nbins) - 1);
      ui->spinBox_ESkimL->setMaximum(top);
      ui->spinBox_ESkimL->setValue(
          int(fromEnergyUnits(need(channel_, PARAM_CH_ESKIM_LLD)->getValue().number)));
      ui->spinBox_ESkimU->setMaximum(top);
      ui->spinBox_ESkimU->setValue(
          int(fromEnergyUnits(need(channel_, PARAM_CH_ESKIM_ULD)->getValue().number)));
      if (ModelParameter* autoTrg = channel_->getParameter(PARAM_CH_AUTO_TRG_TIMEOUT)) {
        // The tick only mirrors the device, where a timeout above zero means on. The blocker keeps
        // it from reaching Enable_AutoTrigger as a change to write.
        QSignalBlocker block(ui->checkBox_AutoTrig);
        ui->checkBox_AutoTrig->setChecked(autoTrg->getValue().number > 0);
      }
    }
    updatingGUI = saved;
  } catch (const VARNMCAException& e) {
    logError("updateGUI: An error occurred reading the settings: ", e);
  }
  resetPlotView();
  updateProbeScale();
  ui->spinBox_reclen->setSingleStep(10);
  logger().debug("DigitalOscilloscope updateGUI ok");
}

void digitalOscilloscope::updateParameters() {
  // The pre-trigger is worked out from the chosen entry and the record length together, so it goes
  // through SetCustomPreTrigger and is not copied from the box. A closed viewer writes nothing.
  if (open && board_) SetCustomPreTrigger(comboCodename(ui->comboBox_PreTrg));
}

// Asks for the user's right first and looks at the document second. Without a document, or with
// one that is idle or acquiring, the change is allowed; in other busy states requireChange
// decides. openViewer, genericEvent and the slots of the automatic trigger and the offset call
// this before they write.
bool digitalOscilloscope::mayChangeDevice() {
  if (!requireRight(UserAction::DigitalOscilloscope, this)) return false;
  velotra::DocumentState* state = activeDocument_ ? activeDocument_->current() : nullptr;
  if (!state) return true;
  // An acquisition is what the inspector suspends; anything else that holds
  // the document (a fit, a procedure, a QA run) keeps it from changing.
  const auto busy = state->busy();
  if (busy == velotra::DocumentState::Busy::Idle || busy == velotra::DocumentState::Busy::Acquiring)
    return true;
  return state->requireChange(this, velotra::DocumentChange::Device);
}

// Handles one edit of a control: check the permission, stop the refresh, suspend the board's
// acquisitions, write in the way the control needs, then resume both. The inner try covers the
// write alone, so a refused value still leads to the restart; the outer one covers suspending and
// restarting.
void digitalOscilloscope::genericEvent(QWidget* sender, ModelParameter* parameter) {
  if (!sender || !parameter) return;
  const std::string code = parameter->getCodename();
  const bool skim = sender == ui->spinBox_ESkimL || sender == ui->spinBox_ESkimU;
  // Puts the control on what the device holds (after a refused or failed
  // change); the skim boxes show spectrum channels, not device units.
  auto showDeviceValue = [&] {
    const bool saved = updatingGUI;
    updatingGUI = true;
    try {
      if (skim)
        static_cast<QSpinBox*>(sender)->setValue(
            int(fromEnergyUnits(parameter->getValue().number)));
      else
        updateControlFromParameter(QString::fromStdString(code), parameter, sender);
    } catch (const VARNMCAException&) {
    }
    updatingGUI = saved;
  };
  // The controller logs a write the device refuses and goes on; reading
  // back keeps the control from showing a value the device does not hold.
  auto write = [&] {
    setParameterFromControlValue(QString::fromStdString(code), parameter, sender);
    showDeviceValue();
  };
  if (!mayChangeDevice()) {
    // The widget already shows the value that was refused, so it is set back to the device's.
    showDeviceValue();
    return;
  }
  const bool savedParams = updatingParameters;
  updatingParameters = true;
  const bool wasRunning = refreshTimer.isActive();
  refreshTimer.stop();
  logger().log(kLevelDebug, " DigitalOscilloscope genericEvent from param " + code);
  std::vector<uint8_t> state = zeroedState(board_);
  try {
    HandleAcquisitionRun(board_, state, 1);
    try {
      if (auto* group = qobject_cast<QGroupBox*>(sender)) {
        // The output is pointed at the active channel before the group is enabled, so it does not
        // come on for another channel.
        if (group == ui->groupBox_MONOUT && group->isChecked() && channel_)
          setMonOutChannel(channel_->getIndex());
        write();
      } else if (sender == ui->comboBox_PreTrg) {
        // This box holds a codename and not a time, so it takes the way through
        // SetCustomPreTrigger. The curves are then cleared, since they were recorded with the old
        // pre-trigger.
        updateParameters();
        resetPlotView();
      } else if (qobject_cast<QComboBox*>(sender)) {
        write();
        updateProbeScale();
      } else if (skim) {
        // The box counts spectrum channels while the parameter is in device units. The value is
        // therefore converted here, where write() would hand over the control's own number.
        parameter->setValue(double(toEnergyUnits(static_cast<QSpinBox*>(sender)->value())));
      } else {
        write();
        if (sender == ui->spinBox_reclen) resetPlotView();
      }
    } catch (const VARNMCAException& e) {
      logError("Signal inspector generic event: An error occurred setting parameter: ", e);
      showDeviceValue();
    }
    HandleAcquisitionRun(board_, state, 2);
  } catch (const VARNMCAException& e) {
    logError("Signal inspector generic event: An error occurred suspending acquisitions: ", e);
    critical(tr("Signal inspector"),
             fill(tr("An error occurred restarting the acquisition: %1 [ERR %2]"), e));
  }
  if (wasRunning) startRefresh();
  updatingParameters = savedParams;
  logger().debug("genericEvent digitalOscilloscope ok");
}

void digitalOscilloscope::nodesRetiring(const std::vector<ModelItem*>& nodes) {
  auto within = [&](const ModelItem* item) {
    for (ModelItem* n : nodes)
      if (item && item->isWithin(n)) return true;
    return false;
  };
  // touched_ is keyed by channel pointer and closeViewer calls through these keys, so the entries
  // of retiring channels must go now. A retiring board takes its channels along, because isWithin
  // tests containment. erase returns the next iterator, which keeps the loop valid.
  for (auto it = touched_.begin(); it != touched_.end();)
    it = within(it->first) ? touched_.erase(it) : std::next(it);
  if (within(openedOn_)) openedOn_ = nullptr;
  if (within(channel_) || within(board_)) {
    refreshTimer.stop();
    channel_ = nullptr;
    board_ = nullptr;
    spectrum_ = nullptr;
    monOut_ = nullptr;
    for (Trace*& t : traces_) t = nullptr;
  }
  ParametrizedControllerBase::nodesRetiring(nodes);
}

// ------------------------------------------------------ suspension, opening

void digitalOscilloscope::HandleAcquisitionRun(Board* board, std::vector<uint8_t>& state,
                                               int mode) {
  // Mode 1 suspends and notes in state what it stopped. Mode 2 restarts just that. Mode 3 starts
  // the active channel whether it ran or not, and the others if they were stopped. The vector
  // filled by mode 1 must be passed on to the closing call. With channels 0 and 2 running out of
  // three, mode 1 leaves 1, 0, 1 for the channels, and mode 2 starts 0 and 2 again.
  logger().debug("DigitalOscilloscope HandleAcquisitionRun");
  if (!board) return;
  Model& model = Model::instance();
  const auto& channels = board->channels();
  if (state.size() < channels.size() + 1) state.resize(channels.size() + 1, 0);
  // Taken after the resize, which may move the vector's storage and would leave an earlier
  // reference dangling.
  uint8_t& boardStopped = state[channels.size()];
  bool anyRestarted = false;
  for (size_t i = 0; i < channels.size(); ++i) {
    Channel* ch = channels[i].get();
    if (!ch->isConnected()) continue;
    DeviceHandle* rec = model.getDeviceRecord(ch);
    // A record that now stands for another handle is passed over, since its flags would not be
    // this channel's.
    if (!rec || Model::deviceRecordHandle(rec) != ch->getHandle()) continue;
    if (mode == 1) {
      // A channel that an outer call has suspended is left alone and its entry stays 0, so the
      // inner restart does not start it too early. The flag goes up before the stop and comes down
      // again when there was nothing to stop.
      if (InspectorRecord::suspended(rec) == 0) {
        InspectorRecord::suspended(rec) = 1;
        state[i] = ch->HandleAcqRunStatus("FALSE") ? 1 : 0;
        if (!state[i]) InspectorRecord::suspended(rec) = 0;
      }
    } else if (mode == 2) {
      if (!state[i]) continue;
      // The start notice and the skip mark are lowered just for the length of the start. skip gets
      // its earlier value back, because onActiveChannelChange set it from the channel's start
      // mode.
      InspectorRecord::startNotice(rec) = 0;
      const int32_t skip = InspectorRecord::skip(rec);
      InspectorRecord::skip(rec) = 0;
      int rc = 0;
      if (ch == model.activeChannel())
        rc = StartAcquisition(rec);
      else
        ch->HandleAcqRunStatus("TRUE");
      InspectorRecord::skip(rec) = skip;
      InspectorRecord::startNotice(rec) = 1;
      InspectorRecord::suspended(rec) = 0;
      anyRestarted = true;
      // Thrown only after the flags are back in place, so a failed start does not leave the notice
      // switched off for this channel.
      if (rc) throw VARNMCAException("Can't restart the acquisition.", std::string(), rc);
    } else {
      InspectorRecord::startNotice(rec) = 0;
      if (ch == model.activeChannel()) {
        const int32_t skip = InspectorRecord::skip(rec);
        InspectorRecord::skip(rec) = 0;
        // Emitting the signal runs the slots of the Start button even while the button is
        // disabled, those of the viewer and of the dock alike. suspended is not cleared in this
        // branch, because Start_Oscilloscope reads it to tell a resumed run from a new one.
        emit ui->pushButton_Start->clicked();
        InspectorRecord::skip(rec) = skip;
        anyRestarted = true;
      } else if (state[i]) {
        // A board that runs already (the active channel's Start above) is
        // not started again: the channel then starts by itself.
        if (!InspectorRecord::boardStart(rec) || !board->HandleAcqRunStatus("TRUE"))
          ch->HandleAcqRunStatus("TRUE");
        InspectorRecord::suspended(rec) = 0;
        anyRestarted = true;
      }
      InspectorRecord::startNotice(rec) = 1;
    }
  }
  // The board is stopped whole; when it ran for channels no view holds, it
  // is started again as a whole.
  if (mode == 1)
    boardStopped = board->HandleAcqRunStatus("FALSE") ? 1 : 0;
  else if (boardStopped && !anyRestarted)
    board->HandleAcqRunStatus("TRUE");
  logger().debug("DigitalOscilloscope HandleAcquisitionRun ok");
}

void digitalOscilloscope::SetCustomPreTrigger(const std::string& codename) {
  if (!channel_) return;
  try {
    ModelParameter* pre = need(channel_, PARAM_CH_PRETRG);
    const double maximumNs = timeIn(pre, pre->getMaximum(), -9);
    double ns = 0;
    // When customPreTriggerNs returns false, the device keeps the pre-trigger it has.
    if (!customPreTriggerNs(codename, maximumNs, recordLengthUs(), &ns)) return;
    // Converting 1.0 gives the nanoseconds in one of the parameter's units. For a parameter in us
    // that is 1000, so 2500 ns are written as 2.5.
    pre->setValue(ns / timeIn(pre, 1.0, -9));
  } catch (const VARNMCAException& e) {
    logError("PreTrg Changed: An error occurred setting pre trigger: ", e);
    critical(tr("Pre-trg"), fill(tr("An error occurred setting pre-trigger: %1 [ERR %2]"), e));
  }
}

double digitalOscilloscope::recordLengthUs() const {
  // Without a channel the present length of the time axis stands in. Otherwise the result is in
  // us, the unit of that axis, whatever unit the parameter is shown in.
  if (!channel_) return timeMaximum;
  ModelParameter* p =
      channel_->hasWaveforms() ? need(channel_, PARAM_CH_RECLEN) : need(board_, PARAM_RECLEN);
  return timeIn(p, p->getValue().number, -6);
}

uint32_t digitalOscilloscope::toEnergyUnits(double channels) const {
  double nbins = 0;
  if (spectrum_)
    if (ModelParameter* p = spectrum_->getParameter(PARAM_ENERGY_SPECTRUM_NBINS))
      nbins = p->currentValue().number;
  // The VARN:: prefix is needed: inside this class the plain name finds the member function and
  // not the free one. Without a spectrum the shift is computed for zero bins.
  return VARN::toEnergyUnits(channels, energySkimShift(board_ ? board_->info().field20 : 0, nbins));
}

uint32_t digitalOscilloscope::fromEnergyUnits(double units) const {
  double nbins = 0;
  if (spectrum_)
    if (ModelParameter* p = spectrum_->getParameter(PARAM_ENERGY_SPECTRUM_NBINS))
      nbins = p->currentValue().number;
  return VARN::fromEnergyUnits(units, energySkimShift(board_ ? board_->info().field20 : 0, nbins));
}

void digitalOscilloscope::setMonOutChannel(int index) {
  if (monOut_) need(monOut_, PARAM_MONOUT_OUTCH)->setValue(double(index));
}

digitalOscilloscope::Touched& digitalOscilloscope::touched(Channel* channel) {
  // The lookup creates a missing entry, and being in touched_ is what makes closeViewer and
  // ResetTriggerSettings work on a channel. Call it only for a channel whose settings are being
  // recorded or changed.
  return touched_[channel];
}

void digitalOscilloscope::rememberTriggers(Channel* channel) {
  Touched& t = touched(channel);
  for (const char* code : kTriggerOrder) {
    // The first reading is kept. When the user leaves a channel and comes back, the device may
    // already hold values set in the inspector. A reading that fails leaves its code out, and
    // ResetTriggerSettings then uses a default.
    if (t.triggers.count(code)) continue;
    try {
      if (ModelParameter* p = channel->getParameter(code)) t.triggers[code] = p->getValue().number;
    } catch (const VARNMCAException& e) {
      logError("open Signal inspector: An error occurred reading trigger settings: ", e);
    }
  }
}

void digitalOscilloscope::listModeOff(Channel* channel) {
  try {
    ModelParameter* list = channel->getParameter(DATA_PARAM_LIST_ENABLE);
    if (list && list->getValue().number != 0) {
      list->setValue(0.0);
      // Noted only after the write went through, so closing turns lists back on just where they
      // were turned off here. Both callers have asked for the board's acquisitions to be suspended
      // before this call.
      touched(channel).listWasOn = true;
    }
  } catch (const VARNMCAException& e) {
    logError("open Signal inspector: An error occurred disabling lists: ", e);
    critical(tr("Pre Amp"), tr("An error occurred disabling lists (see log for details.)"));
  }
}

void digitalOscilloscope::DisablePresets() {
  // A channel without the real-time stop mode is taken as having no presets to clear.
  if (!channel_ || !channel_->getParameter(PARAM_CH_STOP_MODE_REALTIME)) return;
  Touched& t = touched(channel_);
  try {
    for (const char* code : kPresets) {
      ModelParameter* p = channel_->getParameter(code);
      if (!p) continue;
      // Saved once, before the first zero is written. A preset of 60 is kept as 60 and set to 0;
      // on a second visit the device reads 0, but the test leaves the 60 in place.
      if (!t.presets.count(code)) t.presets[code] = p->getValue().number;
      p->setValue(0.0);
    }
  } catch (const VARNMCAException& e) {
    logError("Presets: An error occurred disabling presets: ", e);
    critical(tr("Start"), fill(tr("An error occurred disabling stop presets: %1 [ERR %2]"), e));
  }
}

void digitalOscilloscope::openViewer() {
  if (open || !channel_ || !board_) return;
  // A refusal returns with open still false, which the dock's showEvent takes as the sign to close
  // itself again.
  if (!mayChangeDevice()) return;
  logger().debug("showEvent digitalOscilloscope");
  // Each session starts without saved settings, since old ones would be written over newer values
  // at closing. The triggers are then read before anything on the channel is changed.
  touched_.clear();
  openedOn_ = channel_;
  rememberTriggers(channel_);
  // Filled by mode 1 and used twice further down: to see whether this channel was running, and by
  // mode 3 for the restart. It must not be reset in between.
  std::vector<uint8_t> state = zeroedState(board_);
  try {
    HandleAcquisitionRun(board_, state, 1);
  } catch (const VARNMCAException& e) {
    logError("open Signal inspector: An error occurred stopping the acquisition: ", e);
    critical(tr("Start"), fill(tr("An error occurred stopping the acquisition: %1 [ERR %2]"), e));
  }
  logger().debug("showEvent digitalOscilloscope: HandleAcquisitionRun OK");
  listModeOff(channel_);
  try {
    need(board_, PARAM_WAVEFORMS)->setValue("TRUE");
    logger().debug("showEvent digitalOscilloscope: WaveForms enabled");
    const bool saved = updatingGUI;
    // The pre-trigger for this entry has just been written, so the guard keeps the change of the
    // box from being handled as the user's edit.
    updatingGUI = true;
    logger().debug("showEvent digitalOscilloscope: SetCustomPreTrigger");
    SetCustomPreTrigger(MODEL_VALUE_PRETRG_MEDIUM);
    ui->comboBox_PreTrg->setCurrentIndex(1);
    updatingGUI = saved;
    logger().debug("showEvent digitalOscilloscope: SetCustomPreTrigger ok");
  } catch (const VARNMCAException& e) {
    logError("open Signal inspector: An error occurred enabling waveforms: ", e);
    critical(tr("Start"), fill(tr("An error occurred enabling waveforms: %1 [ERR %2]"), e));
  }
  // A channel that ran, or one in MCS mode, was warned that its spectrum
  // goes; an idle one keeps its counts unless the user agrees to lose them.
  const auto& channels = board_->channels();
  size_t index = 0;
  while (index < channels.size() && channels[index].get() != channel_) ++index;
  const bool wasRunning = index < channels.size() && state[index];
  // Fetched once here, because the MCS flag it carries decides both whether the spectrum is
  // cleared without asking and which warning dialog has its answer reset.
  DeviceHandle* rec = Model::instance().getDeviceRecord(channel_);
  const bool mcs = rec && InspectorRecord::mcs(rec);
  try {
    bool clear = wasRunning || mcs;
    // The question names what goes: the channel's counts, and the document
    // that shows them.
    velotra::DocumentState* shown = activeDocument_ ? activeDocument_->current() : nullptr;
    const uint64_t counts = spectrum_ ? spectrum_->info().getTotalCounts() : 0;
    if (!clear && counts > 0)
      clear = prompts().question(
                  this, tr("Signal inspector"),
                  tr("Opening the signal inspector clears the spectrum of %1: the %2 counts of "
                     "the document \"%3\". A measurement saved into a file stays in that file; "
                     "the counts that follow make a new, unsaved document.\n\nClear it now?")
                      .arg(QString::fromStdString(channel_->getName()))
                      .arg(counts)
                      .arg(shown ? shown->title() : tr("without a name"))) == QMessageBox::Yes;
    if (clear && spectrum_) {
      spectrum_->clear();
      // Its document begins a new measurement.
      if (shown) shown->restartMeasurement();
    }
  } catch (const VARNMCAException& e) {
    logError("open Signal inspector: An error occurred clearing the spectrum: ", e);
    critical(tr("Start"), fill(tr("An error occurred clearing the spectrum: %1 [ERR %2]"), e));
  }
  // The presets must be zero before mode 3 starts the run, or a limit left over from before could
  // end it.
  DisablePresets();
  logger().debug("showEvent digitalOscilloscope: DisablePresets OK");
  try {
    HandleAcquisitionRun(board_, state, 3);
  } catch (const VARNMCAException& e) {
    logError("open Signal inspector: An error occurred restarting the acquisition: ", e);
    critical(tr("Start"), fill(tr("An error occurred restarting the acquisition: %1 [ERR %2]"), e));
  }
  logger().debug("showEvent digitalOscilloscope: HandleAcquisitionRun 2 OK");
  logger().debug("12 custom handle is %p", static_cast<void*>(rec));
  custom_dialog* applying = mcs ? warnings[1] : warnings[0];
  if (applying) applying->answer = false;
  // Raised only now. While mode 3 runs, open is still false, so the dock's onStart lets the
  // emitted Start click through and forwards it; once the viewer is open, that slot ignores the
  // button.
  open = true;
  warningShown = false;
  logger().debug("showEvent digitalOscilloscope ok");
}

void digitalOscilloscope::closeViewer() {
  logger().debug("closeEvent digitalOscilloscope");
  refreshTimer.stop();
  // Before the suspension below, which would start them again.
  stopRunsItBegan();
  // All boards of the model are visited, not just the active one, since the user may have changed
  // channels while the viewer was open. A board is worked on if its waveforms are on or one of its
  // channels was touched, so lists and presets also return where the waveforms are off already.
  for (Board* board : Model::instance().boards()) {
    bool waves = false;
    try {
      if (ModelParameter* p = board->getParameter(PARAM_WAVEFORMS))
        waves = p->getValue().codename != "FALSE";
    } catch (const VARNMCAException& e) {
      logError("closeEvent: An error occurred reading waveforms: ", e);
    }
    bool mine = false;
    for (const auto& entry : touched_) mine = mine || entry.first->getBoard() == board;
    if (!waves && !mine) continue;
    std::vector<uint8_t> state = zeroedState(board);
    try {
      HandleAcquisitionRun(board, state, 1);
      // A failed write ends the restoring for this board, but the restart below still follows.
      try {
        if (waves) need(board, PARAM_WAVEFORMS)->setValue("FALSE");
        // Each channel gets back the list mode and presets it had.
        for (const auto& [ch, t] : touched_) {
          if (ch->getBoard() != board) continue;
          if (t.listWasOn) need(ch, DATA_PARAM_LIST_ENABLE)->setValue(1.0);
          for (const auto& [code, value] : t.presets) need(ch, code.c_str())->setValue(value);
        }
      } catch (const VARNMCAException& e) {
        const QString text = fill(tr("An error occurred disabling waveforms: %1 [ERR %2]"), e);
        logger().log(kLevelError, text.toStdString());
        critical(tr("Close"), text);
      }
      HandleAcquisitionRun(board, state, 2);
    } catch (const VARNMCAException& e) {
      const QString text = fill(tr("An error occurred restarting the acquisition: %1 [ERR %2]"), e);
      logger().log(kLevelError, text.toStdString());
      critical(tr("Close"), text);
    }
  }
  // Must come before touched_ is emptied, because it reads the saved trigger values from there.
  ResetTriggerSettings();
  // The dock keeps the size it was left at: shrunk here, it opened again
  // cramped and scrolled.
  touched_.clear();
  openedOn_ = nullptr;
  open = false;
  logger().debug("closeEvent digitalOscilloscope ok");
}

void digitalOscilloscope::stopRunsItBegan() {
  // Reset at each closing; the dock's closeEvent reads it afterwards to decide whether the view
  // has to be told to stop as well.
  endedOpeningRun_ = false;
  for (const auto& [ch, t] : touched_) {
    if (!t.started) continue;
    try {
      ModelParameter* run = ch->getParameter(PARAM_CH_ACQ_RUN);
      // A run that ended by itself or through Stop is passed over, and for the channel the viewer
      // was opened on this leaves endedOpeningRun_ false.
      if (!run || run->getValue().number == 0) continue;
      ch->HandleAcqRunStatus("FALSE");
      if (ch == openedOn_) endedOpeningRun_ = true;
    } catch (const VARNMCAException& e) {
      const QString text = fill(tr("An error occurred stopping the acquisition: %1 [ERR %2]"), e);
      logger().log(kLevelError, text.toStdString());
      critical(tr("Close"), text);
    }
  }
}

void digitalOscilloscope::ResetTriggerSettings() {
  logger().debug("ResetTriggerSettings");
  {
    // Without the blocker, unticking would call Enable_AutoTrigger and write 0 to the active
    // channel. The timeouts are written below from the saved values instead.
    QSignalBlocker block(ui->checkBox_AutoTrig);
    ui->checkBox_AutoTrig->setChecked(false);
  }
  // Only the channels the inspector worked on, each back to what it had.
  for (const auto& [ch, t] : touched_) {
    try {
      for (const char* code : kTriggerOrder) {
        ModelParameter* p = ch->getParameter(code);
        if (!p) continue;
        const auto kept = t.triggers.find(code);
        // Used for a trigger whose value could not be read at opening: the self trigger goes on
        // and the others go to 0. A saved value, even 0, takes precedence.
        const double fallback = std::string(code) == PARAM_CH_SELF_TRG_ENABLE ? 1.0 : 0.0;
        p->setValue(kept != t.triggers.end() ? kept->second : fallback);
      }
    } catch (const VARNMCAException& e) {
      const QString text = fill(tr("An error occurred resetting trigger settings: %1 [ERR %2]"), e);
      logger().log(kLevelError, text.toStdString());
      critical(tr("Close"), text);
    }
  }
  logger().debug("ResetTriggerSettings ok");
}

// ------------------------------------------------------------- refresh tick

void digitalOscilloscope::New_Plot() {
  // One tick checks the run, fetches the samples, maps them onto the curves and then updates
  // cursors, dump and input warning. The timer and the Single button both come here, and this
  // guard also covers the time after closing and after the channel has been retired.
  if (!open || !channel_ || !board_) return;
  logger().debug("New_Plot");
  DeviceHandle* rec = Model::instance().getDeviceRecord(channel_);
  const double period = board_->info().samplePeriod;
  double run = 0;
  try {
    run = need(channel_, PARAM_CH_ACQ_RUN)->getValue().number;
  } catch (const VARNMCAException& e) {
    logError("Newplot: An error occurred reading status: ", e);
    refreshTimer.stop();
    critical(tr("Start"), fill(tr("An error occurred reading acq status: %1 [ERR %2]"), e));
    return;
  }
  if (run == 0) {
    // While the record is held, the buttons and the timer are left as they are, and the next tick
    // looks again. Without that mark, a stopped run ends the refreshing.
    if (rec && InspectorRecord::held(rec)) return;
    ui->pushButton_Start->setEnabled(true);
    ui->pushButton_Stop->setEnabled(false);
    ui->pushButton_Single->setEnabled(!ui->checkBox_replot->isChecked());
    refreshTimer.stop();
    return;
  }
  // The buffers take the longest record the library can give, while n below limits how much of
  // them is plotted and dumped.
  const size_t len = size_t(std::max<int32_t>(WAVEFORM_MAXLEN, 0));
  std::vector<int16_t> a1(len, 0), a2(len, 0);
  std::vector<uint8_t> d1(len, 0), d2(len, 0);
  const int32_t rc = VARN_MCA_GetData(channel_->getHandle(), VARN_MCA_DATA_WAVEFORMS, 15, a1.data(),
                                      a2.data(), d1.data(), d2.data());
  if (rc != 0) {
    logger().log(kLevelError,
                 "Newplot: An error occurred getting waveforms:  [ERR " + std::to_string(rc) + "]");
    // The timer stops before the box is shown, so that further ticks do not put up the same error
    // again while it waits for an answer.
    refreshTimer.stop();
    critical(tr("waveforms"), tr("Error getting waveforms.\n"));
    return;
  }
  const int32_t n = waveformSampleCount(timeMaximum, period, WAVEFORM_MAXLEN);
  const QCPRange range = ui->widget_Plot->yAxis->range();
  PlotTraces traces;
  mapTraces(n, period, a1.data(), a2.data(), d1.data(), d2.data(),
            a1ProbeHalved(comboCodename(ui->comboBox_a1)),
            a2ProbeHalved(comboCodename(ui->comboBox_a2)), range.lower, range.upper, traces);
  // The last argument tells QCustomPlot that the times are already in ascending order, so it does
  // not sort them. mapTraces has to deliver them that way.
  curves_[0]->setData(traces.time, traces.a1, true);
  curves_[1]->setData(traces.time, traces.a2, true);
  curves_[2]->setData(traces.time, traces.d1, true);
  curves_[3]->setData(traces.time, traces.d2, true);
  showCursorPositions();
  ui->widget_Plot->replot();
  // The dump receives the samples as they were fetched, whereas saveFromPlot writes the mapped
  // values that the curves hold.
  if (ui->checkBox_autosave->isChecked())
    appendWaveformDump(n, a1.data(), a2.data(), d1.data(), d2.data());
  CheckInputStatus();
}

void digitalOscilloscope::CheckInputStatus() {
  logger().debug("DigitalOscilloscope CheckInputStatus");
  if (!channel_) return;
  try {
    ModelParameter* over = channel_->getParameter(PARAM_CH_INPUT_OVV);
    ModelParameter* under = channel_->getParameter(PARAM_CH_INPUT_UNV);
    // Over range wins when both are reported, and a parameter the channel lacks counts as no
    // warning. A failure is only logged, because this runs after each plotted tick and a box would
    // keep coming back.
    if (over && over->getValue().codename == "TRUE")
      ui->lineEdit_warning->setText(tr("Warning: Input over range"));
    else if (under && under->getValue().codename == "TRUE")
      ui->lineEdit_warning->setText(tr("Warning: Input under range"));
    else
      ui->lineEdit_warning->clear();
    logger().debug("DigitalOscilloscope CheckInputStatus ok");
  } catch (const VARNMCAException& e) {
    logError("checkinputstatus error: ", e);
  }
}

// ------------------------------------------------------------------ buttons

void digitalOscilloscope::buttonsForRun(bool running) {
  ui->pushButton_Start->setEnabled(!running);
  ui->pushButton_Stop->setEnabled(running);
  // During a run Single is offered only with automatic replot off, since with it on the timer does
  // the plotting.
  ui->pushButton_Single->setEnabled(running ? !ui->checkBox_replot->isChecked() : true);
}

void digitalOscilloscope::startRefresh() {
  // Starting an active QTimer begins its 300 ms anew, so repeated calls would push the next tick
  // back; a running timer is left alone.
  if (!refreshTimer.isActive()) refreshTimer.start(300);
}

void digitalOscilloscope::Start_Oscilloscope() {
  ui->pushButton_Start->setEnabled(false);
  ui->pushButton_Single->setEnabled(!ui->checkBox_replot->isChecked());
  ui->pushButton_Stop->setEnabled(true);
  if (!channel_) return;
  try {
    // A channel that is already running is just plotted; it is neither started again nor marked as
    // the viewer's own run.
    if (need(channel_, PARAM_CH_ACQ_RUN)->getValue().number == 0) {
      DeviceHandle* rec = Model::instance().getDeviceRecord(channel_);
      // A run the viewer only suspended stays the user's; one it begins on
      // an idle channel is its own, and ends when it closes.
      const bool resumed = rec && InspectorRecord::suspended(rec);
      channel_->HandleAcqRunStatus("TRUE");
      // Cleared only after resumed was taken from it. The started mark set below is what
      // stopRunsItBegan looks for at closing.
      if (rec) InspectorRecord::suspended(rec) = 0;
      if (!resumed) touched(channel_).started = true;
    }
  } catch (const VARNMCAException& e) {
    logError("Plot: An error occurred starting acquisition: ", e);
    // Takes back the button states set at the top, which assumed that the start would succeed.
    buttonsForRun(false);
    return;
  }
  if (ui->checkBox_replot->isChecked() && !singleShot_) startRefresh();
}

void digitalOscilloscope::Stop_Oscilloscope() {
  ui->pushButton_Stop->setEnabled(false);
  ui->pushButton_Start->setEnabled(true);
  ui->pushButton_Single->setEnabled(false);
  // The started mark in touched_ stays set after a stop; stopRunsItBegan asks the device again at
  // closing and passes over a channel at rest.
  refreshTimer.stop();
  if (!channel_) return;
  try {
    channel_->HandleAcqRunStatus("FALSE");
  } catch (const VARNMCAException& e) {
    logError("Plot: An error occurred stopping acquisition: ", e);
    critical(tr("Stop"), fill(tr("An error occurred stopping the acquisition: %1 [ERR %2]"), e));
  }
}

void digitalOscilloscope::on_pushButton_Single_clicked() {
  // Raised around the one plot so that a run notice arriving during it does not start the timer in
  // onParameterChange.
  singleShot_ = true;
  New_Plot();
  singleShot_ = false;
}

void digitalOscilloscope::EnableAutoReplot(int state) {
  if (state) {
    // Started even if no run is going: for a channel at rest the first tick of an open viewer
    // stops the timer again, unless its record is held.
    refreshTimer.start(300);
    ui->pushButton_Single->setEnabled(false);
  } else {
    refreshTimer.stop();
    ui->pushButton_Single->setEnabled(true);
  }
}

void digitalOscilloscope::Enable_AutoTrigger(int state) {
  if (updatingGUI || !channel_ || !mayChangeDevice()) return;
  try {
    // The trigger is a timeout in the parameter's own unit: 300 switches it on, 0 off. updateGUI
    // applies the rule backwards and ticks the box for a timeout above 0.
    need(channel_, PARAM_CH_AUTO_TRG_TIMEOUT)->setValue(state ? 300.0 : 0.0);
  } catch (const VARNMCAException& e) {
    logError("Enable_AutoTrigger: An error occurred enabling autotrigger: ", e);
    critical(tr("Auto trigger"), fill(tr("Error managing autotrigger: %1 [ERR %2]"), e));
  }
}

void digitalOscilloscope::on_DCO_Slider_valueChanged(int value) {
  // The controller's own refresh of the slider is no change of the user's.
  if (updatingGUI || !channel_ || !mayChangeDevice()) return;
  QCPAxis* y = ui->widget_Plot->yAxis;
  if (int(y->range().lower) != 0) {
    onYRangeChanged(QCPRange(0, y->range().upper));
    ui->DCO_Slider->setMinimum(0);
    ui->label_ini_slider->setText(QStringLiteral("%1 %").arg(0.0, 0, 'g'));
  }
  try {
    need(channel_, PARAM_CH_FINE_DCOFFSET)->setValue(double(value));
  } catch (const VARNMCAException& e) {
    logError("DCO Changed: An error occurred setting DC offset: ", e);
    critical(tr("DCO"), tr("An error occurred setting DC offset (see log for details.)"));
  }
}

// ---------------------------------------------------------------- plot view

void digitalOscilloscope::updateProbeScale() {
  // Only stores the lower limit for the two probes. The axis itself is not moved here;
  // onYRangeChanged and resetPlotView use the new limit when they next run.
  valueMinimum = probeScaleMinimum(comboCodename(ui->comboBox_a1), comboCodename(ui->comboBox_a2));
}

void digitalOscilloscope::onXRangeChanged(const QCPRange& range) {
  // Cuts the range to the record. With timeMaximum 20, a zoom to -5..25 becomes 0..20, and 30..40
  // leaves nothing valid, so the whole record is shown. setRange emits rangeChanged and comes back
  // here once more, where the range already fits and the comparison below ends the exchange.
  QCPRange r = range;
  if (r.lower < 0) r.lower = 0;
  if (r.upper > timeMaximum) r.upper = timeMaximum;
  if (r.lower >= r.upper) r = QCPRange(0, timeMaximum);
  if (r != ui->widget_Plot->xAxis->range()) ui->widget_Plot->xAxis->setRange(r);
}

void digitalOscilloscope::onYRangeChanged(const QCPRange& range) {
  // Limits the range in the same way as the time axis, ending by the same comparison once the
  // range fits.
  QCPRange r = range;
  if (r.lower < valueMinimum) r.lower = valueMinimum;
  if (r.upper > valueMaximum) r.upper = valueMaximum;
  if (r.lower >= r.upper) r = QCPRange(valueMinimum, valueMaximum);
  if (r != ui->widget_Plot->yAxis->range()) ui->widget_Plot->yAxis->setRange(r);
  // The cursor lines are drawn between fixed heights, so they are stretched to the new upper edge.
  // Their place on the time axis stays the same.
  for (auto& c : cursors_)
    if (c) c->setPosition(c->key(), valueMinimum, r.upper);
}

void digitalOscilloscope::resetPlotView() {
  QCustomPlot* p = ui->widget_Plot;
  // Set before the axis, because onXRangeChanged cuts the range to timeMaximum. A record length of
  // 0 would leave no range at all, so 20 is used instead.
  timeMaximum = ui->spinBox_reclen->value();
  if (!(timeMaximum > 0)) timeMaximum = 20.0;
  // Keeps the left edge of a zoom while it still lies inside the record: an edge at 5 survives a
  // length of 10 but goes to 0 for a length of 4.
  const double lower = p->xAxis->range().lower < timeMaximum ? p->xAxis->range().lower : 0.0;
  p->xAxis->setRange(lower, timeMaximum);
  p->yAxis->setRange(valueMinimum, valueMaximum);
  // Unticking removes the cursors through newCursor, and this happens before the samples their
  // tracers follow are cleared.
  ui->checkBox_c1->setChecked(false);
  ui->checkBox_c2->setChecked(false);
  for (QCPGraph* c : curves_) c->data()->clear();
  p->replot();
}

void digitalOscilloscope::onMouseDoubleClick(QMouseEvent*) {
  const bool wasRunning = refreshTimer.isActive();
  refreshTimer.stop();
  QCustomPlot* p = ui->widget_Plot;
  timeMaximum = ui->spinBox_reclen->value();
  if (!(timeMaximum > 0)) timeMaximum = 20.0;
  p->xAxis->setRange(0, timeMaximum);
  valueMaximum = 16384.0;
  // Asks for the full range and leaves the cutting to onYRangeChanged: with a valueMinimum of 0
  // the axis ends up at 0..16384.
  p->yAxis->setRange(-16384, 16384);
  p->replot();
  if (wasRunning) refreshTimer.start(300);
}

void digitalOscilloscope::onTWidgetTopLevelChanged(bool floating) {
  // The dock is learnt from the signal's sender on the first call and kept. A direct call before
  // that finds no sender and does nothing.
  if (!outerDock_) outerDock_ = qobject_cast<QDockWidget*>(sender());
  if (!outerDock_) return;
  if (floating) {
    // Changing window flags hides a widget, which is why show() follows at the end. The size limit
    // set for the docked state is lifted as well, so the floating window can be enlarged.
    outerDock_->setWindowFlags(::digitalOscilloscope::floatingFlags());
    outerDock_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    outerDock_->setMaximumSize(800, 600);
  }
  outerDock_->show();
}

// ----------------------------------------------------------------- cursors

void digitalOscilloscope::New_Cursor1(int state) { newCursor(0, state); }
void digitalOscilloscope::New_Cursor2(int state) { newCursor(1, state); }

void digitalOscilloscope::newCursor(int index, int state) {
  QCustomPlot* p = ui->widget_Plot;
  QComboBox* combo = index == 0 ? ui->comboBox_cursor1 : ui->comboBox_cursor2;
  QLineEdit* x = index == 0 ? ui->lineEdit_x1 : ui->lineEdit_x2;
  QLineEdit* y = index == 0 ? ui->lineEdit_y1 : ui->lineEdit_y2;
  if (state) {
    if (!cursors_[index]) {
      const QCPRange t = p->xAxis->range();
      const double at = t.lower + (t.upper - t.lower) * 0.5;
      // A box without a selection gives -1, which is taken as the first curve. Larger indices are
      // held at the last one.
      QCPGraph* curve = curves_[std::max(0, std::min(3, combo->currentIndex()))];
      cursors_[index] = std::make_unique<VCursor>(p, at, curve);
      cursors_[index]->setPens(QPen(Qt::black), QPen(Qt::yellow));
      const double high = p->yAxis->range().upper;
      cursors_[index]->setPosition(at, valueMinimum, high);
      // The tracer stays on the curve it was created with, so the choice is locked until the
      // cursor is removed.
      combo->setEnabled(false);
      if (cursors_[index]->value() < 1) {
        QVector<double> values;
        values.reserve(curve->data()->size());
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
          values.append(it->value);
        cursors_[index]->setPosition(findCursorStart(values, t.lower, t.upper), valueMinimum, high);
      }
    }
  } else {
    if (cursors_[index]) {
      // The plot owns the line and the tracer, so they must be taken off it before the cursor
      // object goes; destroying the cursor alone would leave them on the plot.
      cursors_[index]->removeFrom(p);
      cursors_[index].reset();
    }
    x->clear();
    y->clear();
    ui->lineEdit_Dx->clear();
    ui->lineEdit_Dy->clear();
    combo->setEnabled(true);
  }
  // With the timer running, the next tick redraws anyway.
  if (!refreshTimer.isActive()) p->replot();
}

void digitalOscilloscope::showCursorPositions() {
  QLineEdit* xs[] = {ui->lineEdit_x1, ui->lineEdit_x2};
  QLineEdit* ys[] = {ui->lineEdit_y1, ui->lineEdit_y2};
  for (int i = 0; i < 2; ++i)
    if (cursors_[i]) {
      xs[i]->setText(QString::number(cursors_[i]->key(), 'f', 2));
      ys[i]->setText(QString::number(cursors_[i]->value(), 'f', 2));
    }
  // The distances need both cursors and are shown without a sign. With only one they are left as
  // they are; newCursor clears them when a cursor is removed.
  if (cursors_[0] && cursors_[1]) {
    ui->lineEdit_Dx->setText(
        QString::number(std::abs(cursors_[1]->key() - cursors_[0]->key()), 'f', 2));
    ui->lineEdit_Dy->setText(
        QString::number(std::abs(cursors_[1]->value() - cursors_[0]->value()), 'f', 2));
  }
}

// A click on a cursor's line toggles it and the tracers then follow their lines; a click on
// something else deselects the cursors. Press and release both come here for a drag: the press
// selects, moving carries the cursor along, and the release toggles it off again.
void digitalOscilloscope::ElementClicked(QCPAbstractItem* item, QMouseEvent*) {
  bool onLine = false;
  for (auto& c : cursors_)
    if (c && item && item == c->line()) {
      c->line()->setSelected(!c->line()->selected());
      onLine = true;
    }
  if (onLine) {
    for (auto& c : cursors_)
      if (c) c->syncTracerSelection();
  } else {
    for (auto& c : cursors_)
      if (c && c->isSelected()) c->setSelected(false);
  }
  if (!refreshTimer.isActive()) {
    showCursorPositions();
    ui->widget_Plot->replot();
  }
}

void digitalOscilloscope::moveSelectedCursors(double t) {
  for (auto& c : cursors_)
    if (c && c->isSelected())
      c->setPosition(t, valueMinimum, ui->widget_Plot->yAxis->range().upper);
}

void digitalOscilloscope::onMousePress(QMouseEvent* event) {
  QCustomPlot* p = ui->widget_Plot;
  // Saving is offered only while the plot stands still, so what is written is what the user sees.
  if (!refreshTimer.isActive() && event->button() == Qt::RightButton) {
    saveFromPlot();
    return;
  }
  if (event->modifiers() & Qt::ControlModifier) {
    // With Control held, the press begins a zoom rectangle and returns, so a cursor under the
    // pointer is not picked up.
    rubberOrigin_ = event->pos();
    rubberBand_->setGeometry(QRect(rubberOrigin_, QSize()));
    rubberBand_->show();
    return;
  }
  const double t = p->xAxis->pixelToCoord(event->pos().x());
  const int ticks = std::max(1, p->xAxis->ticker()->tickCount());
  // A cursor is caught within a tenth of the upper limit divided by the tick count: with an upper
  // limit of 20 and 5 ticks that is 20 / 50 = 0.4 us. The count is at least 1, which avoids a
  // division by zero.
  const double tolerance = p->xAxis->range().upper / (10.0 * ticks);
  for (auto& c : cursors_)
    if (c && std::abs(t - c->key()) <= tolerance) ElementClicked(c->line(), event);
}

void digitalOscilloscope::onMouseMove(QMouseEvent* event) {
  QCustomPlot* p = ui->widget_Plot;
  moveSelectedCursors(p->xAxis->pixelToCoord(event->pos().x()));
  if (!refreshTimer.isActive()) {
    showCursorPositions();
    p->replot();
  }
  // normalized() allows dragging up or to the left, where the width or height would otherwise be
  // negative.
  if ((event->modifiers() & Qt::ControlModifier) && rubberBand_->isVisible())
    rubberBand_->setGeometry(QRect(rubberOrigin_, event->pos()).normalized());
}

void digitalOscilloscope::onMouseRelease(QMouseEvent* event) {
  QCustomPlot* p = ui->widget_Plot;
  const double t = p->xAxis->pixelToCoord(event->pos().x());
  for (auto& c : cursors_)
    if (c && c->isSelected()) {
      // The cursor takes its final place first; the ElementClicked that follows deselects it, so
      // it no longer follows the pointer.
      c->setPosition(t, valueMinimum, p->yAxis->range().upper);
      ElementClicked(c->line(), event);
    }
  if (rubberBand_->isVisible()) {
    const QRect r = rubberBand_->geometry();
    p->xAxis->setRange(p->xAxis->pixelToCoord(r.left()), p->xAxis->pixelToCoord(r.right()));
    // Pixel rows grow downwards, so the bottom edge of the rectangle gives the lower value. Both
    // new ranges still pass through the range slots, which cut them to the limits.
    p->yAxis->setRange(p->yAxis->pixelToCoord(r.bottom()), p->yAxis->pixelToCoord(r.top()));
    rubberBand_->hide();
    p->replot();
  }
  if (!refreshTimer.isActive()) {
    showCursorPositions();
    p->replot();
  }
}

// ----------------------------------------------------------- saving, dump

void digitalOscilloscope::saveFromPlot() {
  bool ok = false;
  const QStringList modes{tr("save waveforms image"), tr("save waveforms data")};
  const QString mode =
      prompts().item(this, tr("Save data"), tr("Select save mode: "), modes, 0, false, &ok);
  if (!ok || mode.isEmpty()) return;
  QCustomPlot* p = ui->widget_Plot;
  if (mode == modes[0]) {
    QString filter;
    const QString name = prompts().saveFileName(
        this, tr("Save image"), QString(),
        tr("JPG image (*.jpg);;BMP image (*.bmp);;PNG image (*.png)"), &filter);
    if (name.isEmpty()) return;
    // By the chosen filter; without one, by the name's extension.
    const QString pick = filter.isEmpty() ? name.section(QLatin1Char('.'), -1).toLower() : filter;
    const char* format = pick.contains(QLatin1String("bmp"))   ? "BMP"
                         : pick.contains(QLatin1String("png")) ? "PNG"
                                                               : "JPG";
    QImage image = p->toPixmap(p->width(), p->height(), 1.0).toImage();
    if (qstrcmp(format, "BMP") != 0) {
      // Image formats store dots per metre: 96 dpi is 96 / 0.0254, rounded to 3780.
      const int dpm = int(std::lround(96 / 0.0254));
      image.setDotsPerMeterX(dpm);
      image.setDotsPerMeterY(dpm);
    }
    // The picture is encoded in memory first, and replaceFile is called only if that worked, so a
    // failed encoding does not touch an existing file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    if (!image.save(&buffer, format) ||
        !velotra::replaceFile(name.toStdString(), bytes.constData(), size_t(bytes.size()), &error))
      critical(
          tr("Save image"),
          tr("The image could not be saved to %1.\n%2").arg(name, QString::fromStdString(error)));
    return;
  }
  const QString name =
      prompts().saveFileName(this, tr("Save data"), QString(), tr("TXT file (*.txt)"));
  if (name.isEmpty()) return;
  const QStringList files = waveformTextFileNames(name);
  // A file that fails does not stop the others; the names are gathered and told in one message at
  // the end.
  QStringList failed;
  for (int i = 0; i < 4; ++i) {
    QVector<double> t, v;
    for (auto it = curves_[i]->data()->constBegin(); it != curves_[i]->data()->constEnd(); ++it) {
      t.append(it->key);
      v.append(it->value);
    }
    const QByteArray text = waveformText(t, v);
    std::string error;
    if (!velotra::replaceFile(files[i].toStdString(), text.constData(), size_t(text.size()),
                              &error))
      failed << files[i] + QStringLiteral(": ") + QString::fromStdString(error);
  }
  if (!failed.isEmpty())
    critical(tr("Save data"), tr("These files could not be written:\n%1").arg(failed.join('\n')));
}

void digitalOscilloscope::EnableAutoSave(int state) {
  if (!state) {
    // -1 means that no dump is going on, and appendWaveformDump then returns at once.
    dumpSamples_ = -1;
    return;
  }
  const bool wasRunning = refreshTimer.isActive();
  // No tick may write to the dump while the name is being chosen and the header is not there yet.
  refreshTimer.stop();
  const QString name =
      prompts().saveFileName(this, tr("Raw waveforms file"), QString(), tr("Binary file (*.bin)"));
  if (name.isEmpty()) {
    // No file, no dump: the box goes back off.
    QSignalBlocker block(ui->checkBox_autosave);
    ui->checkBox_autosave->setChecked(false);
    dumpSamples_ = -1;
  } else {
    dumpFile_ = name;
    // The sample count goes into the header and, once the file exists, into dumpSamples_.
    // appendWaveformDump compares each record with it, because the header describes one length for
    // the whole file.
    const int32_t n =
        waveformSampleCount(timeMaximum, board_ ? board_->info().samplePeriod : 0, WAVEFORM_MAXLEN);
    const QByteArray header = waveformDumpHeader(n);
    std::string error;
    // The file begins as the header alone, replacing whatever had that name. The dump counts as
    // started only when this has worked.
    if (velotra::replaceFile(name.toStdString(), header.constData(), size_t(header.size()),
                             &error)) {
      dumpSamples_ = n;
    } else {
      dumpSamples_ = -1;
      QSignalBlocker block(ui->checkBox_autosave);
      ui->checkBox_autosave->setChecked(false);
      critical(
          tr("Raw waveforms file"),
          tr("The file %1 could not be created.\n%2").arg(name, QString::fromStdString(error)));
    }
  }
  if (wasRunning) refreshTimer.start(300);
}

void digitalOscilloscope::appendWaveformDump(int32_t n, const int16_t* a1, const int16_t* a2,
                                             const uint8_t* d1, const uint8_t* d2) {
  if (dumpSamples_ < 0) return;
  // Records of another length than the header's could not be read back.
  if (n != dumpSamples_) {
    endDump(tr("The record length changed: the waveform dump %1 ends here.").arg(dumpFile_));
    return;
  }
  const QByteArray record = waveformDumpRecord(n, a1, a2, d1, d2);
  // The dump grows by one record a tick; it is appended to, not rewritten.
  QFile file(dumpFile_);
  // A short write counts as a failure too, since a partial record would put the later ones out of
  // step.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(record) != record.size())
    endDump(tr("The waveform dump %1 could not be written: %2").arg(dumpFile_, file.errorString()));
}

void digitalOscilloscope::endDump(const QString& why) {
  // Ended before the message is shown: ticks that arrive while it is open find the dump off and
  // the box unticked, and neither append nor warn again.
  dumpSamples_ = -1;
  {
    QSignalBlocker block(ui->checkBox_autosave);
    ui->checkBox_autosave->setChecked(false);
  }
  logger().log(kLevelWarning, why.toStdString());
  prompts().warning(this, tr("Raw waveforms file"), why);
}

std::string digitalOscilloscope::comboCodename(QComboBox* box) const {
  // Works with the data stored in the entry, not its visible text, which may be translated. A box
  // without a selection gives an empty codename.
  return box->currentData().toString().toStdString();
}

void digitalOscilloscope::critical(const QString& title, const QString& text) {
  prompts().critical(this, title, text);
}

}  // namespace VARN

// -------------------------------------------------------------------- dock

digitalOscilloscope::digitalOscilloscope(QWidget* parent)
    : QDockWidget(parent), form_(std::make_unique<VARN::OscilloscopeForm>()) {
  form_->setupUi(this);
  viewer_ = new VARN::digitalOscilloscope(this, form_.get());
  // The order fixes the meaning of the index used elsewhere: 0 for a running acquisition, 1 for
  // MCS mode, 2 for a synchronised start.
  const int kinds[] = {custom_dialog::InspectorWhileAcquiring, custom_dialog::InspectorInMcs,
                       custom_dialog::InspectorInSync};
  for (int i = 0; i < 3; ++i) {
    viewer_->warnings[i] = new custom_dialog(nullptr, this, kinds[i]);
    viewer_->warnings[i]->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  viewer_->open = false;
  viewer_->warningShown = false;
  // The Start button has this slot besides the viewer's own. onStart forwards the click to the
  // rest of the program only while the viewer is not open.
  connect(form_->pushButton_Start, &QPushButton::clicked, this, &digitalOscilloscope::onStart);
  connect(form_->pushButton_Stop, &QPushButton::clicked, this, &digitalOscilloscope::onStop);
  connect(this, &QDockWidget::topLevelChanged, viewer_,
          &VARN::digitalOscilloscope::onTWidgetTopLevelChanged);
  setWindowTitle(tr("MCA Signal inspector"));
}

digitalOscilloscope::~digitalOscilloscope() {
  // The viewer uses the form: it goes first.
  delete viewer_;
}

Qt::WindowFlags digitalOscilloscope::floatingFlags() {
  return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
}

// Made floating again while it floats (as each opening from the window's
// action does), a dock takes back Qt's frameless tool window: shown so, it
// came up without a frame. Set while hidden, the flags cost nothing.
void digitalOscilloscope::setVisible(bool visible) {
  if (visible && isFloating() && windowType() != Qt::Window) {
    // New flags move the window by where its old frame stood: the place
    // asked for is its content's.
    const QRect kept = geometry();
    setWindowFlags(floatingFlags());
    setGeometry(kept);
  }
  QDockWidget::setVisible(visible);
}

void digitalOscilloscope::setActiveDocument(velotra::ActiveDocument* document) {
  viewer_->setActiveDocument(document);
}

bool digitalOscilloscope::setDevice(DeviceHandle* record) {
  if (!record) return false;
  const VARN_MCA_HANDLE handle = VARN::Model::deviceRecordHandle(record);
  // Binding the same handle again succeeds without activating the channel a second time. A handle
  // of 0 does not take this shortcut and goes through the lookup.
  if (handle == bound_ && handle != 0) return true;
  // The cast refuses a handle that belongs to something other than a channel, which ends in the
  // same error as an unknown one.
  if (auto* channel = dynamic_cast<VARN::Channel*>(VARN::MCALibHandled::lookup(handle))) {
    VARN::Model& model = VARN::Model::instance();
    model.setActiveChannel(channel);
    model.getDeviceRecordState(record);
    // Remembered only after the channel has been made active, so a failed attempt can be repeated
    // with the same handle.
    bound_ = handle;
    return true;
  }
  prompts().critical(this, tr("Set device handle"), tr("Error getting active device handle."));
  return false;
}

void digitalOscilloscope::showEvent(QShowEvent* event) {
  QDockWidget::showEvent(event);
  // The event also comes when an open dock is merely shown again, for instance after a change
  // between docked and floating. The viewer then goes on as it is.
  if (viewer_->open) return;
  emit closing(true);
  DeviceHandle* rec =
      viewer_->channel() ? VARN::Model::instance().getDeviceRecord(viewer_->channel()) : nullptr;
  const bool mcs = rec && VARN::InspectorRecord::mcs(rec);
  custom_dialog* picked = viewer_->warnings[mcs ? 1 : 0];
  auto openNow = [this] {
    // The flag must be down, or closeEvent would skip closeViewer. The close after a refusal is
    // queued because the dock is still inside its own show event.
    viewer_->warningShown = false;
    viewer_->openViewer();
    // A refused opening (right, busy document) leaves the dock closed.
    if (!viewer_->open) QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
  };
  if (picked->proceed || !picked->askAgain) {
    // The permission is used up by this one opening, so a later one is judged afresh.
    picked->proceed = false;
    openNow();
    return;
  }
  if (rec && VARN::InspectorRecord::skip(rec)) {
    // While a warning is up the viewer stays closed, and this flag records that the dock is
    // waiting for an answer.
    viewer_->warningShown = true;
    viewer_->warnings[2]->show();
    emit closing(true);
    return;
  }
  if (mcs) {
    viewer_->warningShown = true;
    picked->show();
    return;
  }
  double running = 0;
  try {
    // The board is asked, not the channel, because opening suspends the whole board. A missing
    // parameter or a failed reading counts as idle, and the viewer then opens without a warning.
    if (VARN::Board* board = viewer_->board())
      if (VARN::ModelParameter* p = board->getParameter(VARN::PARAM_ACQRUNNING))
        running = p->getValue().number;
  } catch (const VARN::VARNMCAException&) {
    running = 0;
  }
  if (running == 0) {
    openNow();
  } else {
    viewer_->warningShown = true;
    picked->show();
  }
}

void digitalOscilloscope::closeEvent(QCloseEvent* event) {
  if (viewer_->open) {
    if (!viewer_->warningShown) {
      // Lowered before closeViewer for the same reason as at a change of channel: notices from the
      // runs it stops must not move the buttons or the timer. Setting it first also keeps a second
      // close event from restoring the settings again.
      viewer_->open = false;
      viewer_->closeViewer();
      viewer_->warnings[1]->hide();
      viewer_->warnings[0]->hide();
      // The view's run the opening began ends with the channel's.
      if (std::exchange(startForwarded_, false) && viewer_->endedOpeningRun())
        emit stopAcquisition();
    }
    emit closing(true);
  }
  QDockWidget::closeEvent(event);
}

void digitalOscilloscope::onStart() {
  // An open viewer starts the channel itself in Start_Oscilloscope. The click that openViewer
  // causes does pass, since the viewer does not count as open until it is done.
  if (viewer_->open) return;
  DeviceHandle* rec =
      viewer_->channel() ? VARN::Model::instance().getDeviceRecord(viewer_->channel()) : nullptr;
  // The notice is off just while the start is forwarded and is switched on again right after the
  // signal returns.
  if (rec) VARN::InspectorRecord::startNotice(rec) = 0;
  emit startAcquisition();
  startForwarded_ = true;
  if (rec) VARN::InspectorRecord::startNotice(rec) = 1;
}

void digitalOscilloscope::onStop() {
  // Forgets the forwarded start, so closing later does not send a second stop for a run the user
  // has already ended.
  startForwarded_ = false;
  emit stopAcquisition();
}
