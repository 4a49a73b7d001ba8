// Carrying settings from one channel to another: one value, every common
// parameter of two nodes, the Copy group of the panel, the coincidence
// settings for both channels and the sample changer of the job runs.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "FormTables.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "Spectra.h"
#include "UserRights.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

namespace {

// Copies settings between channels parameter by parameter, matching source and target by codename.
// CopySettings() is the main path: it stops the boards involved, hands four pairs of nodes to
// SetParams(), refreshes the panel when the active channel was the target, and restarts the
// boards. SetParams() skips what may not be written and counts what failed instead of stopping, so
// a copy can end partly done; nothing is rolled back. SetSingleParameter() and
// ConfigureSampleChanger() write one or two values and show device errors themselves.
QString errorText(const VARNMCAException& e) {
  return QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code());
}

// The state of a channel, not a setting: never carried over.
bool isRunState(const std::string& codename) {
  // Carrying these over would write the source's running and connection state onto the target.
  return codename == PARAM_CH_ACQ_RUN || codename == MODEL_PARAM_CH_CONNECTED;
}

// The node's parameters in their device order, so that a copy writes them
// the same way every time.
std::vector<ModelParameter*> inOrder(const ParametrizedBase* node) {
  std::vector<ModelParameter*> out;
  for (const auto& entry : node->parameters()) out.push_back(entry.second.get());
  std::sort(out.begin(), out.end(), [](const ModelParameter* a, const ModelParameter* b) {
    // Index first, codename to break a tie: (3, B), (3, A), (1, C) come out as C, A, B. Without
    // the tie-break the order of equal indexes would be left to the sort.
    return a->getIndex() != b->getIndex() ? a->getIndex() < b->getIndex()
                                          : a->getCodename() < b->getCodename();
  });
  return out;
}

// The selector lists the other connected channels by name.
Channel* connectedChannelNamed(const QString& name) {
  // The first match over all boards wins, and ownership stays with its board. Callers must handle
  // null.
  const std::string wanted = name.toStdString();
  for (Board* b : Model::instance().boards())
    for (const auto& c : b->channels())
      if (c->isConnected() && c->getName() == wanted) return c.get();
  return nullptr;
}

}  // namespace

// A copied value may not give a user what the control of the same setting
// refuses him; the bound controls tell which right a codename needs.
bool DeviceControlDockWidget::mayCopyParameter(const ModelParameter* target) const {
  // The loop does not stop at the first match: a codename bound to several controls needs the
  // right of each one. A codename with no bound control, or whose controls carry no right, may be
  // copied.
  const std::string& code = target->getCodename();
  for (size_t i = 0; i < kFormBindingCount; ++i) {
    const FormBinding& b = kFormBindings[i];
    if (code != b.codename) continue;
    const QWidget* w = dock_->findChild<QWidget*>(QLatin1String(b.widget));
    const int right = w ? rightForControl(w) : -1;
    if (right < 0) continue;
    // DetectorHv also covers rights 47 and 48: a user holding just DetectorHv passes for 47 but
    // not for 46.
    const bool held =
        userSession().hasRight(static_cast<UserAction>(right)) ||
        ((right == 47 || right == 48) && userSession().hasRight(UserAction::DetectorHv));
    if (!held) return false;
  }
  return true;
}

bool DeviceControlDockWidget::SetSingleParameter(ModelParameter* s, ParametrizedBase* node) {
  if (!s || !node) return false;
  ModelParameter* t = node->getParameter(s->getCodename());
  if (!t || s->getKind() == TEXT) return false;
  try {
    // Read now: the source's last reading may be stale, or none at all.
    const ParameterValue v = s->getValue();
    if (s->getKind() == RANGE) {
      t->setValue(v.number);
    } else if (s->getKind() == LIST) {
      // A list parameter of the hardware takes the codename; a model or data parameter takes the
      // number, unless the source's value type is text only.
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
    prompts().critical(parentWidget(), panel::tr("Config."),
                       panel::tr("An error occurred setting parameter: %1").arg(errorText(e)));
    return false;
  }
  return true;
}

// Returns how many parameters failed. A null node gives 0, so a pair that one channel lacks passes
// as nothing to copy.
int DeviceControlDockWidget::SetParams(ParametrizedBase* a, ParametrizedBase* b,
                                       QString* firstError) {
  if (!a || !b) return 0;
  int failures = 0;
  for (ModelParameter* p : inOrder(a)) {
    ModelParameter* t = b->getParameter(p->getCodename());
    if (!t || t->getKind() == TEXT || t->getKind() == UNSET || !t->isWriteable() ||
        isRunState(t->getCodename()) || !mayCopyParameter(t))
      continue;
    try {
      const ParameterValue v = p->getValue();
      // The target decides the form of the write here, both kind and value type, whereas
      // SetSingleParameter() goes by the source's kind.
      if (t->getKind() == RANGE) {
        t->setValue(v.number);
      } else {
        const bool data = t->getType() == kTypeDataParameter || t->getType() == kTypeModelParameter;
        if (!data || t->getValueTypeMask() == kValueText)
          t->setValue(v.codename);
        else
          t->setValue(v.number);
      }
    } catch (const VARNMCAException& e) {
      logger().error("SetParams: An error occurred setting parameter %s. %s [ERR %d]",
                     t->getCodename().c_str(), e.message().c_str(), e.code());
      // Kept if already filled, so across several calls with the same string the user sees the
      // earliest error.
      if (firstError && firstError->isEmpty()) *firstError = errorText(e);
      ++failures;
    }
  }
  return failures;
}

void DeviceControlDockWidget::CopySettings() {
  if (!channel_ || !board_) return;
  Channel* other = connectedChannelNamed(ui_->comboBox_ch->currentText());
  if (!other || other == channel_) {
    prompts().critical(parentWidget(), panel::tr("Channel settings"),
                       panel::tr("The selected channel is not connected: nothing was copied."));
    return;
  }
  const bool from = ui_->radioButton_from->isChecked();
  if (!ui_->radioButton_to->isChecked() && !from) return;
  // Only a copy into the active channel ends in pushRecord(), so the other direction does not ask
  // whether the document may be written.
  if (from && !mayWriteDocument()) return;

  FlagGuard params(updatingParameters), gui(updatingGUI);
  const double waveforms = waveformsValue();
  // Both boards stop while their channels change, the active one and the
  // other channel's when that is another board.
  std::vector<Board*> boards{board_};
  if (other->getBoard() != board_) boards.push_back(other->getBoard());
  std::vector<std::vector<uint8_t>> paused(boards.size());
  QString firstError;
  int failures = 0;
  auto note = [&](const VARNMCAException& e) {
    if (firstError.isEmpty()) firstError = errorText(e);
    ++failures;
  };
  try {
    // The first board that does not stop ends this loop and makes failures 1, which skips the
    // copy; the restart below still runs for all boards.
    for (size_t i = 0; i < boards.size(); ++i) HandleBoardAcqRun(boards[i], paused[i], 1);
  } catch (const VARNMCAException& e) {
    logger().error("CopySettings: acquisition not stopped: %s [ERR %d]", e.message().c_str(),
                   e.code());
    note(e);
  }
  if (failures == 0) {
    Spectrum* otherSpectrum = other->spectrum();
    // Left is the other channel's node, right the active one's; from picks the direction for all
    // four. A missing spectrum yields null entries, which SetParams() ignores.
    ParametrizedBase* pairs[4][2] = {{other, channel_},
                                     {otherSpectrum, spectrum_},
                                     {otherSpectrum ? otherSpectrum->roi(0) : nullptr, roi_},
                                     {other->mcsSpectrum(), mcs_}};
    for (auto& pair : pairs) {
      ParametrizedBase* source = from ? pair[0] : pair[1];
      ParametrizedBase* target = from ? pair[1] : pair[0];
      failures += SetParams(source, target, &firstError);
    }
    if (from) {
      restoreWaveforms(waveforms);
      // The values are already on the device, so a failed refresh is logged and not counted as a
      // copy failure.
      try {
        updateGUI();
        updatingGUI = true;
        presets()->refreshStopPresets();
        UpdateTovrinReusedParams();
        FillTovrinParamsMap();
      } catch (const VARNMCAException& e) {
        logger().error("CopySettings: panel not refreshed: %s [ERR %d]", e.message().c_str(),
                       e.code());
      }
      pushRecord("CopySettings");
    }
  }
  // One try per board, so a board that fails to restart does not keep the next one stopped.
  for (size_t i = 0; i < boards.size(); ++i) try {
      HandleBoardAcqRun(boards[i], paused[i], 2);
    } catch (const VARNMCAException& e) {
      logger().error("CopySettings: acquisition not restarted: %s [ERR %d]", e.message().c_str(),
                     e.code());
      note(e);
    }
  if (failures)
    prompts().critical(
        parentWidget(), panel::tr("Config."),
        panel::tr("An error occurred copying configuration: %1\n(%2 settings not copied, "
                  "see log for details.)")
            .arg(firstError)
            .arg(failures));
  else
    prompts().information(parentWidget(), panel::tr("Channel settings"),
                          panel::tr("Settings successfully copied\n"));
}

void DeviceControlDockWidget::ConfigureSampleChanger(Channel* c, int32_t advancePolarity,
                                                     int32_t readyPolarity) {
  if (!c) return;
  // Follows the parameter being written so that the handler can name the one that failed. A
  // failure on the first leaves the second unwritten, and a parameter the channel lacks is passed
  // over.
  const char* code = PARAM_CH_SAMPLE_ADV_POLARITY;
  try {
    if (ModelParameter* p = c->getParameter(code)) p->setValue(double(advancePolarity));
    code = PARAM_CH_SAMPLE_READY_POLARITY;
    if (ModelParameter* p = c->getParameter(code)) p->setValue(double(readyPolarity));
  } catch (const VARNMCAException& e) {
    logger().error("ConfigureSampleChanger: An error occurred setting parameter: %s %s [ERR %d]",
                   code, e.message().c_str(), e.code());
    prompts().critical(
        parentWidget(), panel::tr("SC"),
        panel::tr("An error occurred configuring sample changer (see log for details.)"));
  }
}

}  // namespace VARN
