// The document side of the panel's binding: the bound document and its
// owner, the document's device record, and the channel documents.
#include "DocumentBinding.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "AcquisitionControl.h"
#include "ActiveNodes.h"
#include "Board.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceFineGain.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentState.h"
#include "HVChannel.h"
#include "HarlinAdminRecords.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Spectra.h"
#include "gx.h"

namespace VARN {

namespace {

// Truncates toward zero: 3.9 gives 3 and -3.9 gives -3. The range checks come before the cast
// because casting a double that does not fit into an int is undefined; 1e12 gives 2147483647.
// Infinities and NaN give 0, not a limit.
int truncInt(double x) {
  if (!std::isfinite(x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(x);
}

// Halves round up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int nearestInt(double x) { return truncInt(std::floor(x + 0.5)); }

QString number(double x) { return QStringLiteral("%1").arg(x); }

}  // namespace

// Runs while the panel is still being constructed, so it only keeps the panel and its nodes and
// asks the other rooms nothing. The record may be null; the methods that write it check for that.
DocumentBinding::DocumentBinding(DeviceControlDockWidget& panel, stDevice* record)
    : QObject(&panel), panel_(panel), at_(panel.nodes()), record_(record) {
  // These parameters have no entry in the custom settings map: FillTovrinParamsMap skips them and
  // Update_Tovrin_ReusedPar stores them in fields of the record. A codename added here also needs
  // a key in OldKeyFromCodename and a branch there, or its value reaches neither place. The three
  // calibration codenames have no key and set no field.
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
}

void DocumentBinding::setActiveDocument(velotra::ActiveDocument* active) {
  // The handlers below are lambdas, which Qt cannot recognise as duplicates; without this, setting
  // the same object twice would emit each signal twice, and a former one would still reach the
  // binding.
  if (active_) disconnect(active_, nullptr, this, nullptr);
  active_ = active;
  if (!active) return;
  // A document that is no longer the active one is no longer ours to write.
  connect(active, &velotra::ActiveDocument::activeChanged, this,
          [this](velotra::DocumentState* state) {
            // With document A bound, a switch to B clears the binding, and returning to A does not
            // restore it here. From then on pushRecord does nothing until a document is bound
            // again.
            if (document_ && (!state || state->handle() != document_)) document_ = nullptr;
            emit activeChanged();
          });
  connect(active, &velotra::ActiveDocument::changed, this, [this](velotra::DocumentChanges what) {
    if (what & velotra::DocumentChange::Busy) emit busyChanged();
  });
}

// Null when there is no owner to follow, no current document, no bound document, or when the
// current one is another than the bound one. The two checks below take null as nobody to ask and
// allow the write.
velotra::DocumentState* DocumentBinding::boundState() const {
  if (!active_ || !active_->current() || !document_) return nullptr;
  return active_->current()->handle() == document_ ? active_->current() : nullptr;
}

// A running acquisition owns the document's device record but leaves the
// device itself to the user; anything else that holds the document (a fit)
// refuses the change altogether.
bool DocumentBinding::mayWriteDocument() {
  velotra::DocumentState* state = boundState();
  // This answers for the device only. During an acquisition an edit passes here, while pushRecord
  // still asks documentTakesRecord before it touches the document's record.
  if (!state || state->busy() == velotra::DocumentState::Busy::Acquiring) return true;
  return state->requireChange(panel_.parentWidget(), velotra::DocumentChange::Device);
}

// The check for hand-overs of the record: unlike mayWriteDocument it makes no exception for a
// running acquisition and passes no parent widget.
bool DocumentBinding::documentTakesRecord() const {
  velotra::DocumentState* state = boundState();
  return !state || state->mayChange(velotra::DocumentChange::Device);
}

QString DocumentBinding::OldKeyFromCodename(const QString& codename) {
  static const QHash<QString, QString> keys = {
      {PARAM_CH_ENERGY_COARSE_GAIN, QStringLiteral("COARSEGAIN")},
      {PARAM_CH_ENERGY_FINE_GAIN, QStringLiteral("FINEGAIN")},
      {PARAM_CH_TRAP_TRISE, QStringLiteral("RISETIME")},
      {PARAM_CH_TRAP_TFLAT, QStringLiteral("FLATTOP")},
      {PARAM_CH_THRESHOLD, QStringLiteral("THRESHOLD")},
      {PARAM_CH_POLARITY, QStringLiteral("INPUTPOLARITY")},
      {PARAM_CH_PEAK_HOLDOFF, QStringLiteral("PURGUARD")},
      {PARAM_CH_TRG_HOLDOFF, QStringLiteral("TRPGUARD")},
      {PARAM_CH_TRAP_POLEZERO, QStringLiteral("DIGITALPZ")},
      {PARAM_ENERGY_SPECTRUM_NBINS, QStringLiteral("NOCHANNELS")},
      {PARAM_ENERGY_SPECTRUM_LLD, QStringLiteral("PHALLD")},
      {PARAM_ENERGY_SPECTRUM_ULD, QStringLiteral("PHAULD")},
      {MODEL_PARAM_CH_MCA_MODE, QStringLiteral("MCAMODE")},
      {PARAM_MCS_CHANNELS, QStringLiteral("MCSNOCHANNELS")},
      {PARAM_MCS_DWELL_TIME, QStringLiteral("MCSDWELL")},
      {PARAM_CH_SCA_LLD, QStringLiteral("MCSLLD")},
      {PARAM_CH_SCA_ULD, QStringLiteral("MCSULD")},
      {PARAM_MCS_PRESET_PASSES, QStringLiteral("MCSNOSWEEPS")},
  };
  // An unlisted codename gives an empty key, which matches no branch in Update_Tovrin_ReusedPar.
  return keys.value(codename);
}

// Both supplies of a board use the same codenames, so the supply's index goes into the key to keep
// their values apart: HVCH becomes HVCH1 for the supply with index 1. A range takes the index of
// the supply it belongs to, not its own.
QString DocumentBinding::ParamsMapKey(const ModelParameter* p) {
  if (!p) return QString();
  QString key = QString::fromStdString(p->getCodename());
  ParametrizedBase* owner = p->getOwner();
  if (!owner) return key;
  if (owner->getType() == kTypeHVChannel)
    key.replace(QStringLiteral("HVCH"), QStringLiteral("HVCH%1").arg(owner->getIndex()));
  else if (owner->getType() == kTypeHVRange)
    if (auto* range = dynamic_cast<HVRange*>(owner))
      key.replace(QStringLiteral("HVRANGE"),
                  QStringLiteral("HVRANGE%1").arg(range->hvChannel()->getIndex()));
  return key;
}

QString DocumentBinding::ParamsMapValue(ModelParameter* p) {
  if (!p) return QString();
  const ParameterValue& v = p->currentValue();
  const bool hardware = p->getType() == kTypeHardwareParameter;
  // A parameter that is not a range is stored by the codename of its chosen value when it is a
  // hardware parameter, as text when its type mask is 2, and as a plain number otherwise.
  if (p->getKind() != RANGE) {
    if (hardware) return QString::fromStdString(v.codename);
    if (p->getValueTypeMask() == 2) return QString::fromStdString(v.toString());
    return number(v.number);
  }
  // Hardware ranges carry their unit after a space: 2.5 with the symbol us becomes "2.5 us".
  if (hardware)
    return number(v.number) + QLatin1Char(' ') + QString::fromStdString(p->numberUnit().symbol());
  return number(v.number);
}

// Changes the record alone; the document sees nothing until pushRecord runs.
void DocumentBinding::Update_Tovrin_ReusedPar(ModelParameter* p) {
  if (!p || !record_) return;
  logger().debug("Update_Tovrin_ReusedPar %s", p->getCodename().c_str());
  const QString key = OldKeyFromCodename(QString::fromStdString(p->getCodename()));
  // This asks the device on each call, whatever the parameter, so a pass over all reused codenames
  // repeats the reading for every parameter found.
  record_->highVoltage = monitoredHighVoltage();
  const double x = p->currentValue().number;
  const double period = at_.board ? at_.board->info().samplePeriod : 0.0;
  // Times are stored in samples; without a clock there is no sample to count.
  auto samples = [&](const char* what) {
    // Written as a negation so that a NaN period is caught along with zero and negative ones.
    if (!(period > 0)) {
      logger().warning("Update_Tovrin_ReusedPar: no sample period for %s", what);
      return 0;
    }
    // The factor 1e6 brings the period to the unit of x: with a period of 1e-8 and x = 5, 5 / 0.01
    // = 500 samples. Rounding rather than truncating keeps a quotient just under a whole number
    // from losing a sample.
    return nearestInt(x / (period * 1e6));
  };
  stDevice& r = *record_;
  if (key == QLatin1String("COARSEGAIN")) {
    // The record holds the gain as a power of two: 8 is stored as 3 and 1 as 0. A gain between two
    // powers drops to the lower one when above 1, so 10 also gives 3. Zero and below have no
    // logarithm and are stored as 0.
    r.coarseGain = x > 0 ? truncInt(std::log2(x)) : 0;
    if (!(x > 0)) logger().warning("Update_Tovrin_ReusedPar: coarse gain %g", x);
  } else if (key == QLatin1String("FINEGAIN")) {
    r.fineGain = fineGainToRecord(x);
  } else if (key == QLatin1String("RISETIME")) {
    r.riseTime = samples("RISETIME");
  } else if (key == QLatin1String("FLATTOP")) {
    r.flatTop = samples("FLATTOP");
  } else if (key == QLatin1String("THRESHOLD")) {
    r.threshold = truncInt(x);
  } else if (key == QLatin1String("INPUTPOLARITY")) {
    // The record's polarity runs opposite to the device's: 0 is stored as 1, any other whole value
    // as 0.
    r.inputPolarity = truncInt(x) == 0 ? 1 : 0;
  } else if (key == QLatin1String("PURGUARD")) {
    r.pileUpGuard = samples("PURGUARD");
  } else if (key == QLatin1String("TRPGUARD")) {
    r.trapezoidGuard = samples("TRPGUARD");
  } else if (key == QLatin1String("DIGITALPZ")) {
    r.digitalPoleZero = samples("DIGITALPZ");
  } else if (key == QLatin1String("NOCHANNELS")) {
    // A new size opens both pairs of limits to the full spectrum: 8192 channels give 0 to 8191.
    // This overwrites limits stored before, so a discriminator value has to be stored after the
    // size to survive.
    const int n = truncInt(x);
    r.numberOfChannels = n;
    r.adcLowerLevel = r.phaLowerLevel = 0;
    r.adcUpperLevel = r.phaUpperLevel = n - 1;
  } else if (key == QLatin1String("PHALLD")) {
    r.phaLowerLevel = r.adcLowerLevel = truncInt(x);
  } else if (key == QLatin1String("PHAULD")) {
    r.adcUpperLevel = r.phaUpperLevel = truncInt(x);
  } else if (key == QLatin1String("MCAMODE")) {
    r.mcaMode = truncInt(x) != 0 ? 1 : 0;
  } else if (key == QLatin1String("MCSNOCHANNELS")) {
    r.mcsNumberOfChannels = truncInt(x);
  } else if (key == QLatin1String("MCSDWELL")) {
    r.mcsDwellTime = float(x);
  } else if (key == QLatin1String("MCSULD")) {
    // The record keeps the SCA limits in spectrum channels, as the MCS
    // switch and the reports do; the device holds them on the ADC scale.
    r.mcsUpperLevel = truncInt(at_.adcToSpectrumChannel(x));
  } else if (key == QLatin1String("MCSLLD")) {
    r.mcsLowerLevel = truncInt(at_.adcToSpectrumChannel(x));
  } else if (key == QLatin1String("MCSNOSWEEPS")) {
    // Despite its name, loadedFlag holds a count here: the number of preset passes.
    r.loadedFlag = truncInt(x);
  }
  logger().debug("Update_Tovrin_ReusedPar ok");
}

void DocumentBinding::UpdateTovrinReusedParams() {
  logger().debug("UpdateTovrinReusedParams");
  // The first exception ends the whole pass: codenames not yet reached keep their former fields.
  // It is reported and goes no further, so onActiveChannelChange still hands the record over
  // afterwards.
  try {
    for (const QString& code : reusedCodenames_) {
      ModelParameter* p = nullptr;
      // The codename's text picks the node to ask. The search is not tied to the start of the
      // name, so one with something in front of PARAM_CH_ matches too.
      if (code.contains(QLatin1String("PARAM_CH_")) && at_.channel)
        p = at_.channel->getParameter(code.toStdString());
      else if (code.contains(QLatin1String("PARAM_ENERGY_")) && at_.spectrum)
        p = at_.spectrum->getParameter(code.toStdString());
      // The MCS fields too: left at 0 they would be written back as 0 by
      // the next load of a document.
      else if (code.contains(QLatin1String("PARAM_MCS_")) && at_.mcs)
        p = at_.mcs->getParameter(code.toStdString());
      // A node without the parameter leaves the record's field as it was.
      if (p) Update_Tovrin_ReusedPar(p);
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred updating settings: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(), QStringLiteral("Lists"),
                       QStringLiteral("An error occurred updating settings: %1 [ERR %2].")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  logger().debug("UpdateTovrinReusedParams ok");
}

// The monitored voltage of HV channel 0's active range as the device reads
// it now: neither the field's text nor the last value the monitor cached,
// which may be from before a ramp or a switch-off. 0 without a supply.
float DocumentBinding::monitoredHighVoltage() {
  // The range is null without a supply, and also when updateActiveParametrized could not read the
  // active range.
  ModelParameter* vmon = at_.range[0] ? at_.range[0]->getParameter(PARAM_HVRANGE_VMON) : nullptr;
  if (!vmon) return 0.0f;
  try {
    const double v = vmon->getValue().number;
    return std::isfinite(v) ? float(v) : 0.0f;
  } catch (const VARNMCAException& e) {
    // A failed reading must not stop the hand-over of the record, so it ends as 0. A stored 0
    // therefore does not prove that the supply is off.
    logger().warning("monitoredHighVoltage: %s [ERR %d]", e.message().c_str(), e.code());
    return 0.0f;
  }
}

// Every hand-over of the record carries the high voltage of that moment.
// While a counts preset is on, the discriminator fields the document and
// its reports read as that preset's ROI hold the ROI: the spectrum's own
// limits, which the reused codenames put there too, would show 0-8191 for
// a preset on 1700-1900.
void DocumentBinding::pushRecord(const char* who) {
  // When refused, the record keeps its values, and the next hand-over that is allowed carries
  // them.
  if (!document_ || !record_ || !documentTakesRecord()) return;
  record_->highVoltage = monitoredHighVoltage();
  // Only this bit counts, whatever others are set: mode 5 passes, mode 3 does not.
  if ((record_->acquisitionMode & 4) && at_.roi) {
    ModelParameter* low = at_.roi->getParameter(PARAM_ROI_LOW);
    ModelParameter* high = at_.roi->getParameter(PARAM_ROI_HIGH);
    // Both ends or neither, so that the pair cannot mix an ROI end with a spectrum limit. The adc
    // limits are left alone and keep the spectrum's own values.
    if (low && high) {
      record_->phaLowerLevel = truncInt(low->currentValue().number);
      record_->phaUpperLevel = truncInt(high->currentValue().number);
    }
  }
  const int rc = gxDEVSetDevice(document_, *record_);
  // After a success the record is read back, so that the panel goes on with what the document now
  // holds. After an error the panel's own values stay.
  if (rc == 0)
    gxDEVGetDevice(document_, record_);
  else
    logger().warning("%s: gxDEVSetDevice error %d", who, rc);
}

void DocumentBinding::UpdateTovrinParamsMap(ModelParameter* p) {
  if (!p || !record_) return;
  const QString code = QString::fromStdString(p->getCodename());
  if (reusedCodenames_.contains(code)) {
    Update_Tovrin_ReusedPar(p);
  } else {
    const QString key = ParamsMapKey(p);
    if (key.isEmpty()) {
      logger().warning("FillParamsMap: param %s key is empty.", p->getCodename().c_str());
      // Leaves without a hand-over, since nothing in the record changed.
      return;
    }
    // Only keys already in the map are updated; new ones come from FillTovrinParamsMap. A
    // parameter that it left out, such as a read-only one, is not added here.
    if (record_->customSettings.contains(key)) record_->customSettings[key] = ParamsMapValue(p);
  }
  pushRecord("UpdateTovrinParamsMap");
}

// Adds and overwrites entries but removes none. Keys of a former channel go only because
// onActiveChannelChange clears the map before it comes here with a new channel.
void DocumentBinding::FillTovrinParamsMap() {
  if (!record_) return;
  logger().debug("FillTovrinParamsMap");
  QMap<QString, QString>& map = record_->customSettings;
  map[QStringLiteral("CUSTOM_SETTINGS_VER")] = QStringLiteral("2.0.0");
  map[QStringLiteral("CUSTOM_PARAM_CH_INDEX")] =
      QString::number(at_.channel ? at_.channel->getIndex() : 0);
  for (const auto& bound : panel_.boundParametrized) {
    ParametrizedBase* node = bound.first;
    for (const auto& entry : node->parameters()) {
      ModelParameter* p = entry.second.get();
      // Parameters that cannot be written are no settings to keep, and the reused ones have their
      // fields in the record.
      if (!p->isWriteable() || reusedCodenames_.contains(QString::fromStdString(p->getCodename())))
        continue;
      const QString key = ParamsMapKey(p);
      if (key.isEmpty()) {
        logger().warning("FillParamsMap: param %s key is empty.", p->getCodename().c_str());
        continue;
      }
      map[key] = ParamsMapValue(p);
    }
  }
  logger().debug("FillTovrinParamsMap ok");
}

// A watched entry is open only while its state still reports the same handle. An unwatched one has
// no state to ask and counts as open as long as it holds a handle.
bool DocumentBinding::ChannelDocument::isOpen() const {
  return handle && (!watched || (state && state->handle() == handle));
}

// Each document sits at its own channel's index, so that the first one
// bound never stands in for channel 0 when it belongs to channel 1.
void DocumentBinding::updateChannelDocuments() {
  // The jobs switch channels for their loads while the first channel's
  // document stays bound: nothing is recorded meanwhile.
  if (panel_.acquisition().jobsActive || !document_ || !at_.channel || !at_.board) return;
  // The board's position in the model's list is the outer index of channelDocuments_, the
  // channel's index the inner one; channelDocument expects the same two numbers.
  const std::vector<Board*> boards = Model::instance().boards();
  const auto at = std::find(boards.begin(), boards.end(), at_.board);
  const int index = at_.channel->getIndex();
  const size_t channels = at_.board->channels().size();
  if (at == boards.end() || index < 0 || size_t(index) >= channels) return;
  velotra::DocumentState* state = boundState();
  // With an owner to follow, a document it does not show us is not taken.
  if (active_ && !state) return;
  const size_t b = size_t(at - boards.begin());
  if (channelDocuments_.size() <= b) channelDocuments_.resize(b + 1);
  std::vector<ChannelDocument>& entry = channelDocuments_[b];
  if (entry.size() < channels) entry.resize(channels);
  // Closed entries are emptied before the two checks below, or they would keep their slot occupied
  // and could pass for the bound document if its handle has the same value.
  for (ChannelDocument& e : entry)
    if (e.handle && !e.isOpen()) e = ChannelDocument();
  // A document keeps the channel it was first taken for: bound at channel 0 and still bound after
  // a switch to channel 1, it stays at 0 and slot 1 stays empty.
  for (const ChannelDocument& e : entry)
    if (e.handle == document_) return;
  ChannelDocument& slot = entry[size_t(index)];
  // An open document is not displaced by a later one on the same channel.
  if (slot.handle) return;
  slot.handle = document_;
  slot.state = state;
  slot.watched = state != nullptr;
  if (state)
    connect(state, &velotra::DocumentState::closing, this,
            [this, state]() { dropChannelDocument(state); });
}

void DocumentBinding::dropChannelDocument(velotra::DocumentState* state) {
  // Every board is searched, since a document is kept from appearing twice only within one board's
  // list. The state is just compared by address, not used, which suits a call made while it is
  // closing.
  for (std::vector<ChannelDocument>& entry : channelDocuments_)
    for (ChannelDocument& e : entry)
      if (e.watched && e.state == state) e = ChannelDocument();
}

void* DocumentBinding::channelDocument(int board, int channel) const {
  if (board < 0 || size_t(board) >= channelDocuments_.size()) return nullptr;
  const std::vector<ChannelDocument>& entry = channelDocuments_[size_t(board)];
  if (channel < 0 || size_t(channel) >= entry.size()) return nullptr;
  const ChannelDocument& e = entry[size_t(channel)];
  return e.isOpen() ? e.handle : nullptr;
}

// One element per channel slot, with null for an empty or closed one, so that the position remains
// the channel's index: a document at channel 1 alone gives null, then its handle. An unknown board
// gives an empty list.
QList<void*> DocumentBinding::channelDocuments(int board) const {
  QList<void*> out;
  if (board >= 0 && size_t(board) < channelDocuments_.size())
    for (size_t c = 0; c < channelDocuments_[size_t(board)].size(); ++c)
      out << channelDocument(board, int(c));
  return out;
}

}  // namespace VARN
