// Commands on the board and its channels shared by the panel's rooms and
// pages, and the reads of the active nodes.
#include "BoardCommands.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>

#include "ActiveNodes.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "HVChannel.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "varnmca.h"

namespace VARN {

using panel::numberOf;

namespace {

QString commandError(const VARNMCAException& e) {
  return QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code());
}

// Record words by index; the record is 13 signed 32-bit words.
int32_t* recordWord(DeviceHandle* r, int word) {
  return r && word >= 0 && word < 13 ? reinterpret_cast<int32_t*>(r) + word : nullptr;
}

}  // namespace

// The paused channels stay "acquiring" for whoever polls the adapter (the
// held-running word of their record), and a restart must not clear the
// counts taken before the pause (the clear-enabled word). A failed command
// puts both words back for its channel, the other channels are still
// handled, and the first failure is thrown once the board is done.
void HandleBoardAcqRun(Board* board, std::vector<uint8_t>& flags, int action) {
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

Channel* otherChannel(const Channel* channel) {
  Board* b = channel ? channel->getBoard() : nullptr;
  if (!b || b->channels().size() != 2) return nullptr;
  return b->channels()[channel->getIndex() == 0 ? 1 : 0].get();
}

void setRecordWords(Channel* channel, int word, int32_t value) {
  if (int32_t* w = recordWord(Model::instance().getDeviceRecord(channel), word)) *w = value;
}

bool writeRegisterMasked(Board* board, uint32_t address, uint32_t value, uint32_t mask,
                         int32_t* rc) {
  *rc = VARN_MCA_ERR_INVALID_ARGUMENT;
  if (!board) return false;
  *rc = VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_REG_WRITE,
                             VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS) |
                                 VARN_MCA_FIELD(VARN_MCA_REG_VALUE) |
                                 VARN_MCA_FIELD(VARN_MCA_REG_MASK),
                             0, address, value, mask);
  return *rc == VARN_MCA_OK;
}

bool readRegisterValue(Board* board, uint32_t address, uint32_t* value, int32_t* rc) {
  *rc = VARN_MCA_ERR_INVALID_ARGUMENT;
  if (!board) return false;
  *rc = VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_REG_READ,
                             VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                             VARN_MCA_FIELD(VARN_MCA_REG_VALUE), address, value);
  return *rc == VARN_MCA_OK;
}

bool SetSingleParameter(ModelParameter* s, ParametrizedBase* node, QWidget* parent) {
  if (!s || !node) return false;
  ModelParameter* t = node->getParameter(s->getCodename());
  if (!t || s->getKind() == TEXT) return false;
  try {
    // Read now: the source's last reading may be stale, or none at all.
    const ParameterValue v = s->getValue();
    if (s->getKind() == RANGE) {
      t->setValue(v.number);
    } else if (s->getKind() == LIST) {
      const bool hardware =
          t->getType() != kTypeModelParameter && t->getType() != kTypeDataParameter;
      if (hardware || s->getValueTypeMask() == kValueText)
        t->setValue(v.codename);
      else
        t->setValue(v.number);
    } else {
      return false;
    }
  } catch (const VARNMCAException& e) {
    logger().error("SetSingleParameter: An error occurred setting parameter %s. %s [ERR %d]",
                   s->getCodename().c_str(), e.message().c_str(), e.code());
    prompts().critical(parent, panel::tr("Config."),
                       panel::tr("An error occurred setting parameter: %1").arg(commandError(e)));
    return false;
  }
  return true;
}

// Every other connected channel takes the value onto its own node of the
// same kind; a local list file keeps its own name in the active channel's
// folder, so that channels never write into one file.
void ApplyParamToAllChannels(ModelParameter* p, Channel* active, QWidget* parent) {
  if (!p || !p->getOwner() || !active) return;
  ParametrizedBase* owner = p->getOwner();
  const bool listFile = owner == active && p->getCodename() == MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL;
  for (Board* b : Model::instance().boards())
    for (const auto& c : b->channels()) {
      if (c.get() == active || !c->isConnected()) continue;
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
      if (target) SetSingleParameter(p, target, parent);
    }
}

// ------------------------------------------------------------- active nodes

// The device's thresholds count in the ADC's full resolution, the spectrum
// in its own channels: the two differ by a power of two. A spectrum finer
// than the ADC (a negative shift) is shifted the other way.
static uint32_t shiftBy(uint32_t x, int s) {
  if (s >= 32 || s <= -32) return 0;
  return s >= 0 ? uint32_t(uint64_t(x) << s) : x >> -s;
}

static int binShift(const Board* board, const Spectrum* spectrum) {
  const int bits = board ? board->info().field20 : 0;
  const double bins = numberOf(const_cast<Spectrum*>(spectrum), PARAM_ENERGY_SPECTRUM_NBINS);
  const int log2Bins = bins >= 1 ? int(std::log2(bins)) : 0;
  return bits - log2Bins;
}

static uint32_t low32(double x) {
  if (!std::isfinite(x)) return 0;
  return uint32_t(int64_t(std::trunc(x)) & 0xffffffff);
}

double ActiveNodes::spectrumChannelToAdc(double channel) const {
  return double(shiftBy(low32(channel), binShift(board, spectrum)));
}

double ActiveNodes::adcToSpectrumChannel(double threshold) const {
  return double(shiftBy(low32(threshold), -binShift(board, spectrum)));
}

ParametrizedBase* ActiveNodes::hvNode(int i) const { return i == 0 || i == 1 ? hv[i] : nullptr; }

ParametrizedBase* ActiveNodes::hvRangeNode(int i) const {
  HVChannel* h = i == 0 || i == 1 ? hv[i] : nullptr;
  if (!h) return nullptr;
  try {
    return h->getActiveRange();
  } catch (const VARNMCAException&) {
    return nullptr;
  }
}

}  // namespace VARN
