/*
 * Shows the device's time-difference spectrum live and writes the user's changes back to the
 * board. The constructor binds the parameters of channels 0 and 1, fills the widgets, connects the
 * signals and only then starts counting; a timer then calls Replot to fetch and draw the counts.
 * Changes to bins, step, delays and window go through setter, which pauses board and refresh
 * around the write, while updating_ stops a value echoed into its spin box from being written
 * again. nBins_, halfRange_ and refChannel_ must follow the parameters, since Replot places bins
 * and window by them. finish switches the spectrum off again.
 */
#include "TimeDifferencePlot.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <algorithm>
#include <cmath>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Prompts.h"
#include "Spectra.h"
#include "ui_TimeDifferencePlot.h"
#include "varnmca.h"

namespace VARN {

namespace {

constexpr int kRefreshMs = 1000;
constexpr int kScaleSwitchMs = 500;
// A bin this close to a window edge counts as on it: the bin times and the
// window come through different unit conversions.
constexpr double kEdgeTolerance = 1e-9;

const QString kMicro = QStringLiteral(" [") + QChar(0x03BC) + QStringLiteral("s]");

QString withArgs(const char* text, const VARNMCAException& e) {
  return QString::fromLatin1(text).arg(QString::fromStdString(e.message())).arg(e.code());
}

// Throws instead of returning null, so the parameters bound in the constructor can be used later
// without a null check once the dialog has opened.
ModelParameter* need(ParametrizedBase* node, const char* codename) {
  ModelParameter* p = node->getParameter(codename);
  if (!p) throw VARNMCAException::formatted(-1, "%s lacks %s.", node->getName().c_str(), codename);
  return p;
}

// The number of bins the counts buffer can hold.
int clampedBins(double n) {
  const int room = std::max(0, DTSPECTRUM_MAXLEN);
  // Written as a negation so that NaN gives 0 too. The comparison with room is made in double
  // before the cast, so a huge value such as 1e12 gives room and never overflows the int.
  if (!(n > 0)) return 0;
  return n >= room ? room : int(n);
}

}  // namespace

varn_DeltaTPlot::varn_DeltaTPlot(Board* board, int refChannel, bool* windowChanged,
                                 bool* delayChanged, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::varn_DeltaTPlot>()),
      board_(board),
      windowChangedFlag_(windowChanged),
      delayChangedFlags_(delayChanged) {
  ui_->setupUi(this);
  // As a member the timer is destroyed before the QDialog base deletes its children, and it leaves
  // the child list then, so the parent link causes no second delete.
  refreshTimer_.setParent(this);
  refChannel_ = refChannel;
  otherChannel_ = refChannel == 0 ? 1 : 0;
  try {
    // Checked before front() and the channel indexes below, which need one spectrum and two
    // channels to exist.
    if (!board_ || board_->dtSpectra().empty() || board_->channels().size() < 2)
      throw VARNMCAException("The board has no time-difference spectrum of two channels.",
                             std::string(), -1);
    dtSpectrum_ = board_->dtSpectra().front().get();
    nBinsParam_ = need(dtSpectrum_, PARAM_DT_SPECTRUM_NBINS);
    stepParam_ = need(dtSpectrum_, PARAM_DT_SPECTRUM_STEP);
    refParam_ = need(dtSpectrum_, DATA_PARAM_DTSPECTRUM_REFCH);
    enableParam_ = need(dtSpectrum_, DATA_PARAM_DTSPECTRUM_ENABLE);
    QComboBox* modes[2] = {ui_->comboBox_mode_ch0, ui_->comboBox_mode_ch1};
    for (int c = 0; c < 2; ++c) {
      channels_[c] = board_->channels()[size_t(c)].get();
      delay_[c] = need(channels_[c], PARAM_CH_TRIGGER_DELAY);
      window_[c] = need(channels_[c], PARAM_CH_COINCWIN_LEN);
      mode_[c] = need(channels_[c], PARAM_CH_COINC_NEIGHTRG_MODE);
      const ParameterValue& current = mode_[c]->getValue();
      int selected = -1;
      for (const auto& v : mode_[c]->getValues()) {
        // Taken before addItem, so count() is the index the matching item is about to get. With no
        // match, selected stays -1 and the box shows no choice.
        if (*v == current) selected = modes[c]->count();
        modes[c]->addItem(QString::fromStdString(v->toStringWithFormatter()),
                          QString::fromStdString(v->codename));
      }
      modes[c]->setCurrentIndex(selected);
    }
    // The reference must be one of the two channels the plot binds.
    if (refChannel_ != 0 && refChannel_ != 1)
      throw VARNMCAException::formatted(-1, "Reference channel %d is not channel 0 or 1.",
                                        refChannel_);
    refParam_->setValue(double(refChannel_));
    // The value read back wins over the one asked for: if 1 was written and the device answers 0,
    // the plot goes on with channel 0 as reference and channel 1 as the other.
    const int readBack = int(refParam_->getValue().number);
    for (int c = 0; c < 2; ++c)
      ui_->comboBox_refch->addItem(QString::fromStdString(channels_[c]->getName()), c);
    ui_->comboBox_refch->setCurrentIndex(readBack == 1 ? 1 : 0);
    if (readBack == 0 || readBack == 1) {
      refChannel_ = readBack;
      otherChannel_ = readBack == 0 ? 1 : 0;
    }
    ModelParameter* running = board_->getParameter(PARAM_ACQRUNNING);
    // Read before the plot starts or stops the board itself, because finish uses it to restore the
    // run state.
    wasAcquiring_ = running && running->getValue().number != 0;
    loadSettings();
    setupPlot();
  } catch (const VARNMCAException& e) {
    reportOpening(e);
    return;
  }

  // Connected only after loadSettings has filled the widgets; earlier, each setValue there would
  // call a slot that stops and restarts the board.
  connect(ui_->spinBox_nbins, qOverload<int>(&QSpinBox::valueChanged), this,
          &varn_DeltaTPlot::NBinsChanged);
  connect(ui_->spinBox_step_T, qOverload<int>(&QSpinBox::valueChanged), this,
          &varn_DeltaTPlot::StepChanged);
  connect(ui_->doubleSpinBox_delay_ch0, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &varn_DeltaTPlot::DelayChanged_ch0);
  connect(ui_->doubleSpinBox_delay_ch1, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &varn_DeltaTPlot::DelayChanged_ch1);
  connect(ui_->doubleSpinBox_coinc_win, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &varn_DeltaTPlot::WindowChanged);
  connect(ui_->comboBox_refch, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &varn_DeltaTPlot::RefChChanged);
  connect(ui_->pushButton_clear, &QPushButton::clicked, this, &varn_DeltaTPlot::Clear);
  connect(&refreshTimer_, &QTimer::timeout, this, &varn_DeltaTPlot::Replot);
  connect(ui_->pushButton_apply, &QPushButton::clicked, this, &varn_DeltaTPlot::OkClicked);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this, &varn_DeltaTPlot::CancelClicked);
  QCustomPlot* p = plot();
  connect(p, &QCustomPlot::mousePress, this, &varn_DeltaTPlot::onMousePress);
  connect(p, &QCustomPlot::mouseMove, this, &varn_DeltaTPlot::onMouseMove);
  connect(p, &QCustomPlot::mouseRelease, this, &varn_DeltaTPlot::onMouseRelease);
  connect(p, &QCustomPlot::mouseDoubleClick, this, &varn_DeltaTPlot::onMouseDoubleClick);
  connect(p->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &varn_DeltaTPlot::onXRangeChanged);
  connect(ui_->checkBox_autoscale, &QCheckBox::stateChanged, this,
          &varn_DeltaTPlot::AutoScaleChanged);
  connect(ui_->checkBox_logscale, &QCheckBox::stateChanged, this,
          &varn_DeltaTPlot::LogScaleChanged);

  try {
    // The order matters: the spectrum is enabled and emptied before the run starts, so the first
    // refresh shows only counts of this session.
    enableParam_->setValue(1.0);
    dtSpectrum_->clear();
    board_->HandleAcqRunStatus("TRUE");
  } catch (const VARNMCAException& e) {
    reportOpening(e);
    return;
  }
  refreshTimer_.start(kRefreshMs);
  logger().log(kLevelDebug, "DT Spectrum plot started.");
}

// Defaulted here, where the ui header is included, because unique_ptr needs the complete Ui class
// to delete it.
varn_DeltaTPlot::~varn_DeltaTPlot() = default;

QCustomPlot* varn_DeltaTPlot::plot() const { return ui_->widget_DTPlot; }

int varn_DeltaTPlot::exec() {
  if (failed_) {
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void varn_DeltaTPlot::reportOpening(const VARNMCAException& e) {
  failed_ = true;
  // Marks the device side as already closed, so a later finish sends no further commands.
  // enableParam_ can still be null below when the failure came before it was bound, and a second
  // failure is dropped since the first is the one told.
  finished_ = true;
  logger().log(kLevelError, "Error opening DT spectrum plot: " + e.fullText());
  // Whatever was switched on before the failure goes back off.
  try {
    if (enableParam_) enableParam_->setValue(0.0);
    if (board_ && !wasAcquiring_) board_->HandleAcqRunStatus("FALSE");
  } catch (const VARNMCAException&) {
  }
  prompts().critical(parentWidget(), tr("DT spectrum"),
                     withArgs("An error occurred opening the DT spectrum plot: %1 [ERR %2]", e));
}

// A channel with rise time 5, flat top 1 and peaking 80 allows 5 + 1 * 80 / 100 = 5.8; if the
// other allows 4.8, the result is 4.8. The first channel sets limit outright, as a minimum taken
// against the starting 0 would stay 0. A parameter that is not there counts as 0.
double varn_DeltaTPlot::maxCoincidenceWindow() const {
  double limit = 0;
  for (int c = 0; c < 2; ++c) {
    auto value = [this, c](const char* codename) {
      const ModelParameter* p = channels_[c] ? channels_[c]->getParameter(codename) : nullptr;
      return p ? p->currentValue().number : 0.0;
    };
    const double w = value(PARAM_CH_TRAP_TRISE) +
                     value(PARAM_CH_TRAP_TFLAT) * value(PARAM_CH_TRAP_PEAKING) / 100.0;
    limit = c == 0 ? w : std::min(limit, w);
  }
  return limit;
}

// Meant to run once for each dialog: the unit is appended to the labels' present text, so a second
// call would show it twice. The plot items do not exist yet, so nothing here may draw.
void varn_DeltaTPlot::loadSettings() {
  updating_ = false;
  ui_->label_4->setText(ui_->label_4->text() + kMicro);
  ui_->label_5->setText(ui_->label_5->text() + kMicro);
  ui_->label_6->setText(ui_->label_6->text() + kMicro);

  const double step = stepParam_->getValue().number;
  ui_->spinBox_step_T->setMaximum(int(stepParam_->getMaximum()));
  ui_->spinBox_step_T->setMinimum(int(stepParam_->getMinimum()));
  ui_->spinBox_step_T->setValue(int(step));
  // An increment below 1 would become 0 as an int and leave the arrows of the box without effect,
  // hence the floor of 1.
  ui_->spinBox_step_T->setSingleStep(std::max(1, int(stepParam_->getIncrement())));

  QDoubleSpinBox* delays[2] = {ui_->doubleSpinBox_delay_ch0, ui_->doubleSpinBox_delay_ch1};
  for (int c = 0; c < 2; ++c) {
    delays[c]->setMinimum(0);
    delays[c]->setMaximum(delay_[0]->getMaximum());
    delays[c]->setSingleStep(delay_[0]->getIncrement());
    delays[c]->setValue(delay_[c]->getValue().number);
  }

  const double limit = maxCoincidenceWindow();
  ui_->label_coinc_win->setText(QStringLiteral("(maximum allowed value %1 ").arg(limit, 0, 'g', 6) +
                                QChar(0x03BC) + QStringLiteral("s)"));
  QDoubleSpinBox* w = ui_->doubleSpinBox_coinc_win;
  w->setMaximum(limit);
  w->setSingleStep(window_[0]->getIncrement());
  w->setMinimum(window_[0]->getMinimum());
  w->setValue(window_[0]->getValue().number);
  // The spin box has already forced channel 0's window into its minimum and limit, and that value
  // is written to both channels. From here on they share one window, which is why Replot may read
  // window_[0] alone.
  for (ModelParameter* p : window_) p->setValue(w->value());

  // The counts buffer holds DTSPECTRUM_MAXLEN bins: more are never asked.
  nBins_ = clampedBins(nBinsParam_->getValue().number);
  // clampedBins(1e12) is simply the room of the buffer, so the box stops at the smaller of that
  // and the parameter's own maximum.
  ui_->spinBox_nbins->setMaximum(std::min(int(nBinsParam_->getMaximum()), clampedBins(1e12)));
  ui_->spinBox_nbins->setMinimum(int(nBinsParam_->getMinimum()));
  ui_->spinBox_nbins->setValue(nBins_);
  // Half the span in microseconds, the step being in thousandths of one: 1000 bins of step 8 give
  // 500 * 8 / 1000 = 4, an axis from -4 to 4. The integer division makes 1001 bins give the same
  // 4.
  halfRange_ = (nBins_ / 2) * step / 1000.0;
}

void varn_DeltaTPlot::setupPlot() {
  QCustomPlot* p = plot();
  zoomed_ = false;
  // The plot takes ownership of the items and the graph created on it, so the raw pointers kept
  // here are never deleted by this class.
  windowRect_ = new QCPItemRect(p);
  windowRect_->setPen(Qt::NoPen);
  windowRect_->setBrush(QBrush(QColor(QStringLiteral("#43d6f7"))));
  // Plot coordinates tie the rectangle to the axes, so it moves and scales with them when the
  // range changes.
  windowRect_->topLeft->setType(QCPItemPosition::ptPlotCoords);
  windowRect_->bottomRight->setType(QCPItemPosition::ptPlotCoords);
  windowRect_->setVisible(true);
  centreLine_ = new QCPItemLine(p);
  centreLine_->setPen(QPen(QColor(QStringLiteral("#f75c48"))));
  centreLine_->setHead(QCPLineEnding(QCPLineEnding::esBar, 10, 10));
  centreLine_->setSelectable(false);
  centreLine_->setSelected(false);

  rubberBand_ = new QRubberBand(QRubberBand::Rectangle, p);
  QPalette palette = rubberBand_->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setBrush(g, QPalette::Highlight, QBrush(QColor(QStringLiteral("#dff6e4"))));
  rubberBand_->setPalette(palette);

  // Only zooming by wheel is switched on; range dragging stays off, which leaves mouse drags to
  // the rubber band.
  p->setInteractions(QCP::iRangeZoom);
  p->setBackground(QBrush(QColor(QStringLiteral("#c7f4fc"))));
  p->xAxis->grid()->setZeroLinePen(Qt::NoPen);
  p->yAxis->setLabel(tr("Events"));
  p->xAxis->setLabel(tr("Time difference") + kMicro);
  p->yAxis->setScaleType(QCPAxis::stLinear);
  // Kept so that LogScaleChanged can put it back; the shared pointer keeps it alive while the axis
  // uses the logarithmic one.
  linearTicker_ = p->yAxis->ticker();

  dtGraph_ = p->addGraph();
  dtGraph_->setPen(QPen(Qt::blue));
  dtGraph_->setLineStyle(QCPGraph::lsStepCenter);
  dtGraph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 3));
  p->replot();
}

// ---------------------------------------------------------------- setters

void varn_DeltaTPlot::report(const Failure& failure, const VARNMCAException& e) {
  logger().log(kLevelError, withArgs(failure.log, e).toStdString());
  prompts().critical(this, tr(failure.title), withArgs(failure.text, e));
}

// A guarded call returns at once while updating_ is set, which is how the echo of a read-back
// value is ignored. The refresh stops first and the spectrum is cleared after the restart, so the
// old setting's counts do not linger. write may throw between setting and resetting updating_;
// wasUpdating puts the flag back, or later guarded changes would be ignored. write runs before
// setter returns, so it may capture locals by reference.
template <typename Write>
void varn_DeltaTPlot::setter(const Failure& failure, bool guarded, Write write) {
  if (guarded && updating_) return;
  const bool wasUpdating = updating_;
  try {
    refreshTimer_.stop();
    board_->HandleAcqRunStatus("FALSE");
    write();
    board_->HandleAcqRunStatus("TRUE");
    dtSpectrum_->clear();
    restartRefresh();
  } catch (const VARNMCAException& e) {
    updating_ = wasUpdating;
    report(failure, e);
  }
}

void varn_DeltaTPlot::restartRefresh() {
  // Empties the curve at once; otherwise the old one would stand until the next tick, a full
  // kRefreshMs later.
  dtGraph_->data()->clear();
  plot()->replot();
  refreshTimer_.start(kRefreshMs);
}

void varn_DeltaTPlot::NBinsChanged(int val) {
  static const Failure f{"Error setting new DTSpectrum channels: %1 [ERR %2]", "DT spectrum bins",
                         "An error occurred setting new number of bins: %1 [ERR %2]"};
  // Not guarded, so it runs even while updating_ is set. halfRange_ is recomputed with nBins_, or
  // Replot would shift the zero of the time axis.
  setter(f, false, [&] {
    nBinsParam_->setValue(double(val));
    nBins_ = clampedBins(val);
    halfRange_ = (nBins_ / 2) * stepParam_->currentValue().number / 1000.0;
  });
}

void varn_DeltaTPlot::StepChanged(int val) {
  static const Failure f{"Error setting new DTSpectrum step: %1 [ERR %2]", "DT spectrum step",
                         "An error occurred setting new DT step: %1 [ERR %2]"};
  setter(f, true, [&] {
    stepParam_->setValue(double(val));
    // With 1000 bins, going from step 8 to 16 widens the half range from 4 to 8 microseconds.
    halfRange_ = val * (nBins_ / 2) / 1000.0;
  });
}

void varn_DeltaTPlot::delayChanged(int c, double val) {
  static const Failure f{"Error setting new delay for DTSpectrum: %1 [ERR %2]",
                         "DT spectrum Ch Delay",
                         "An error occurred setting new delay for DTSpectrum: %1 [ERR %2]"};
  QDoubleSpinBox* box = c == 0 ? ui_->doubleSpinBox_delay_ch0 : ui_->doubleSpinBox_delay_ch1;
  setter(f, true, [&] {
    delay_[c]->setValue(val);
    updating_ = true;
    // Shows what the parameter holds after the write, which may differ from val. setValue signals
    // a change and calls this slot again, and updating_ makes that inner call return. The caller's
    // flag is set only after both write and read-back succeeded.
    box->setValue(delay_[c]->getValue().number);
    updating_ = false;
    if (delayChangedFlags_) delayChangedFlags_[c] = true;
  });
}

void varn_DeltaTPlot::DelayChanged_ch0(double val) { delayChanged(0, val); }
void varn_DeltaTPlot::DelayChanged_ch1(double val) { delayChanged(1, val); }

void varn_DeltaTPlot::WindowChanged(double val) {
  static const Failure f{
      "Error setting new coincidence window for DTSpectrum: %1 [ERR %2]",
      "DT spectrum Ch Coincidence window",
      "An error occurred setting new coincidence window for DTSpectrum: %1 [ERR %2]"};
  setter(f, true, [&] {
    // One box drives both channels, so their windows stay equal; the value echoed is channel 0's.
    window_[0]->setValue(val);
    window_[1]->setValue(val);
    updating_ = true;
    ui_->doubleSpinBox_coinc_win->setValue(window_[0]->getValue().number);
    updating_ = false;
    if (windowChangedFlag_) *windowChangedFlag_ = true;
  });
}

void varn_DeltaTPlot::RefChChanged(int ch) {
  static const Failure f{
      "Error setting new reference channel for DTSpectrum: %1 [ERR %2]", "DT spectrum Reference Ch",
      "An error occurred setting new reference channel for DTSpectrum: %1 [ERR %2]"};
  // Does its own stop, write and restart instead of calling setter. refChannel_ and otherChannel_
  // change only after the write succeeded, so a refused change leaves Replot subtracting the
  // delays in the order that still applies.
  if (updating_) return;
  try {
    board_->HandleAcqRunStatus("FALSE");
    refreshTimer_.stop();
    updating_ = true;
    refParam_->setValue(double(ch));
    updating_ = false;
    refChannel_ = ch;
    otherChannel_ = ch == 0 ? 1 : 0;
    board_->HandleAcqRunStatus("TRUE");
    dtSpectrum_->clear();
    restartRefresh();
  } catch (const VARNMCAException& e) {
    updating_ = false;
    report(f, e);
  }
}

void varn_DeltaTPlot::modeChanged(int c, int mode) {
  static const Failure f0{"Error setting new coincidence mode: %1 [ERR %2]", "coincidence mode",
                          "An error occurred setting new coincidence mode: %1 [ERR %2]"};
  static const Failure f1{"Error setting new coincidence mode for DTSpectrum: %1 [ERR %2]",
                          "coincidence mode",
                          "An error occurred setting new coincidence mode: %1 [ERR %2]"};
  setter(c == 0 ? f0 : f1, true, [&] { mode_[c]->setValue(double(mode)); });
}

void varn_DeltaTPlot::CModeChanged_ch0(int mode) { modeChanged(0, mode); }
void varn_DeltaTPlot::CModeChanged_ch1(int mode) { modeChanged(1, mode); }

void varn_DeltaTPlot::Clear() {
  try {
    // The device is emptied first: if that fails, the curve stays, as the counts are still there.
    // Neither the run nor the timer is interrupted.
    dtSpectrum_->clear();
  } catch (const VARNMCAException& e) {
    static const Failure f{"Error clearing DT spectrum: %1 [ERR %2]", "DT spectrum",
                           "An error occurred clearing the DT spectrum: %1 [ERR %2]"};
    report(f, e);
    return;
  }
  dtGraph_->data()->clear();
  plot()->replot();
}

// ---------------------------------------------------------------- refresh

void varn_DeltaTPlot::Replot() {
  // Sized for the longest spectrum whatever nBins_ is, and only the first n entries are used; n
  // can exceed neither.
  std::vector<uint64_t> counts(size_t(std::max(0, DTSPECTRUM_MAXLEN)), 0);
  const int n = std::min(nBins_, int(counts.size()));
  QVector<double> time(n), count(n);
  const double w = window_[0]->currentValue().number;
  const double dr = delay_[refChannel_]->currentValue().number;
  const double dOther = delay_[otherChannel_]->currentValue().number;
  if (const int32_t rc =
          VARN_MCA_GetData(dtSpectrum_->getHandle(), VARN_MCA_DATA_DTSPECTRUM, 1, counts.data())) {
    // Logged without a message box, since this runs on every tick and would raise one each time.
    // The timer goes on, so the next tick tries again.
    logger().log(kLevelError,
                 QStringLiteral("Error getting DT spectrum data:  [ERR %1]").arg(rc).toStdString());
    return;
  }
  double step = 0;
  try {
    step = stepParam_->getValue().number;
  } catch (const VARNMCAException& e) {
    logger().log(kLevelError, "Error getting DT spectrum step: " + e.fullText());
    return;
  }
  // The window around the difference of the delays: with dOther 3, dr 1 and w 0.5 it runs from 1.5
  // to 2.5.
  const double high = dOther - dr + w, low = dOther - dr - w;
  double yMax = 0;
  for (int g = 0; g < n; ++g) {
    // With 1000 bins of step 8, halfRange_ is 4: bin 0 lies at -4, bin 500 at 0 and bin 501 at
    // 0.008 microseconds.
    time[g] = (g * step - halfRange_ * 1000.0) / 1000.0;
    count[g] = double(counts[size_t(g)]);
    // Bins outside the window are drawn as zero and so do not count towards yMax, which keeps the
    // height fitted to the bins inside it.
    if (time[g] > high + kEdgeTolerance || time[g] < low - kEdgeTolerance) count[g] = 0;
    yMax = std::max(yMax, count[g]);
  }
  QCustomPlot* p = plot();
  if (autoScale_) {
    // A margin of ten bins on either side of the window, 0.08 microseconds for step 8. Autoscale
    // takes precedence over a zoom; without either, the full span is shown.
    const double m = 10 * step / 1000.0;
    p->xAxis->setRange(low - m, high + m);
  } else if (!zoomed_) {
    p->xAxis->setRange(-halfRange_, halfRange_);
  }
  // The extra 100 keeps the range from collapsing to nothing while the spectrum is empty.
  p->yAxis->setRange(0, yMax + 100);
  // true tells the graph that the keys are already sorted, which holds because time rises with g;
  // otherwise it would sort them on each refresh.
  dtGraph_->setData(time, count, true);
  const double wc = ui_->doubleSpinBox_coinc_win->value();
  const double l = -wc - dr + dOther;
  windowRect_->topLeft->setCoords(l, yMax + 100);
  windowRect_->bottomRight->setCoords(l + 2 * wc, 0);
  windowRect_->setVisible(true);
  centreLine_->start->setCoords(l + wc, 0);
  centreLine_->end->setCoords(l + wc, yMax + 100);
  p->replot();
}

// ---------------------------------------------------------------- zoom

void varn_DeltaTPlot::onMousePress(QMouseEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return;
  // Set at the press and not at the release, so that a refresh during the drag does not put the
  // full range back.
  zoomed_ = true;
  rubberOrigin_ = event->pos();
  rubberBand_->setGeometry(QRect(rubberOrigin_, QSize()));
  rubberBand_->show();
}

void varn_DeltaTPlot::onMouseMove(QMouseEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier) || !rubberBand_->isVisible()) return;
  // normalized() swaps the corners when the drag goes left or up, so the rectangle keeps a
  // positive size.
  rubberBand_->setGeometry(QRect(rubberOrigin_, event->pos()).normalized());
}

void varn_DeltaTPlot::onMouseRelease(QMouseEvent*) {
  // The visible band, not the Ctrl key, marks a zoom in progress, so letting go of Ctrl first
  // still completes it.
  if (!rubberBand_->isVisible()) return;
  const QRect r = rubberBand_->geometry();
  QCustomPlot* p = plot();
  p->xAxis->setRange(p->xAxis->pixelToCoord(r.left()), p->xAxis->pixelToCoord(r.right()));
  // Pixels count downwards, so the bottom of the band gives the lower value. Both ends are
  // converted before setRange changes the scale they are read from.
  p->yAxis->setRange(p->yAxis->pixelToCoord(r.bottom()), p->yAxis->pixelToCoord(r.top()));
  rubberBand_->hide();
  p->replot();
}

// Only drops the flag; the next refresh puts the range back.
void varn_DeltaTPlot::onMouseDoubleClick(QMouseEvent*) { zoomed_ = false; }

void varn_DeltaTPlot::onXRangeChanged(const QCPRange& range) {
  QCPRange r = range;
  if (r.lower < -halfRange_) r.lower = -halfRange_;
  if (r.upper > halfRange_) r.upper = halfRange_;
  // With halfRange_ 4, a range of -5 to 3 becomes -4 to 3. setRange signals again, and the second
  // pass finds nothing to cut and ends there.
  if (r.lower != range.lower || r.upper != range.upper) plot()->xAxis->setRange(r);
}

void varn_DeltaTPlot::AutoScaleChanged(int state) { autoScale_ = state != 0; }

void varn_DeltaTPlot::LogScaleChanged(int state) {
  logScale_ = state != 0;
  refreshTimer_.stop();
  // The switch waits half a second without holding the event loop.
  QTimer::singleShot(kScaleSwitchMs, this, [this] {
    // The dialog may have been closed during the wait, and the timer must not start again then.
    // logScale_ is read now, not when the box was clicked, so after two quick clicks both calls
    // apply the last state.
    if (finished_) return;
    QCPAxis* y = plot()->yAxis;
    if (logScale_) {
      y->setScaleType(QCPAxis::stLogarithmic);
      // The scale type alone does not move the ticks, so the ticker is changed with it.
      y->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    } else {
      y->setScaleType(QCPAxis::stLinear);
      y->setTicker(linearTicker_);
    }
    refreshTimer_.start(kRefreshMs);
  });
}

// ---------------------------------------------------------------- closing

void varn_DeltaTPlot::finish(bool accepted) {
  if (!finished_) {
    // Set before the device calls, so a second call only ends the dialog. A failure in them is
    // told but does not keep the dialog open.
    finished_ = true;
    refreshTimer_.stop();
    try {
      enableParam_->setValue(0.0);
      // The board goes back to the run state it had before the plot.
      board_->HandleAcqRunStatus(wasAcquiring_ ? "TRUE" : "FALSE");
    } catch (const VARNMCAException& e) {
      logger().log(kLevelError, "Error closing DT spectrum plot: " + e.fullText());
      prompts().critical(
          this, tr("DT spectrum"),
          withArgs("An error occurred closing the DT spectrum plot: %1 [ERR %2]", e));
    }
  }
  // The base versions are named outright: a plain reject() would call the override below, which
  // leads back here.
  if (accepted)
    QDialog::accept();
  else
    QDialog::reject();
}

void varn_DeltaTPlot::OkClicked() { finish(true); }

void varn_DeltaTPlot::CancelClicked() { finish(false); }

void varn_DeltaTPlot::reject() { finish(false); }

void varn_DeltaTPlot::closeEvent(QCloseEvent* event) {
  // QDialog's own closeEvent is not called, as finish has already done the rejecting.
  CancelClicked();
  event->accept();
}

}  // namespace VARN
