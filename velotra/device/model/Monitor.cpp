/*
 * Polls parameters on a Qt timer and runs a tick at once on every start. The watches live in three
 * parallel lists, so the condition and action, the parameter and the widget of one watch must be
 * added at the same position. A tick first checks that the watched channels are still there, then
 * refreshes the bound widgets, runs the watches and moves the progress bars. Parameters are held
 * as plain pointers, so nodesRetiring has to be called before their nodes are destroyed.
 */
#include "Monitor.h"

#include <QCoreApplication>
#include <algorithm>

#include "Board.h"
#include "Channel.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "HVChannel.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Numbers.h"
#include "Spectra.h"

namespace VARN {

VARNMonitor::VARNMonitor(QObject* parent) : QObject(parent) {
  connect(&timer, &QTimer::timeout, this, &VARNMonitor::Update);
}

VARNMonitor::~VARNMonitor() { stop(); }

void VARNMonitor::addCallback(Condition condition, Action action) {
  if (!condition || !action)
    throw VARNMCAException("condition and execution callbacks cannot be NULL", std::string(), -1);
  callbacks_.emplace_back(std::move(condition), std::move(action));
}

void VARNMonitor::addParameter(ModelParameter* parameter) {
  if (!parameter) throw VARNMCAException("model param cannot be NULL", std::string(), -1);
  parameters_.push_back(parameter);
}

void VARNMonitor::addWidget(QObject* widget) {
  if (!widget) throw VARNMCAException("model param widget cannot be NULL", std::string(), -1);
  // Held through a QPointer, which turns null when the object is destroyed, so an action can be
  // handed a null widget.
  widgets_.emplace_back(widget);
}

void VARNMonitor::addProgressBar(QProgressBar* bar) {
  if (!bar) throw VARNMCAException("model param progressbar cannot be NULL", std::string(), -1);
  progressBars_.emplace_back(bar);
}

void VARNMonitor::stop() {
  clearControls();
  callbacks_.clear();
  parameters_.clear();
  widgets_.clear();
  // Cleared so that the monitor can be filled and started again.
  nodeGone_ = false;
  timer.stop();
}

void VARNMonitor::setPeriod(double milliseconds) {
  period = milliseconds;
  if (!timer.isActive()) return;
  timer.stop();
  timer.start(truncated<int>(period));
  tickCount = 0;
  Update();
}

void VARNMonitor::start() {
  timer.start(truncated<int>(period));
  tickCount = 0;
  // Runs after the timer has started, so that a stop() inside this first tick holds; in the other
  // order the timer would be started again behind it.
  Update();
}

void VARNMonitor::nodesRetiring(const std::vector<ModelItem*>& nodes) {
  // The watches and bindings on those nodes go now; the tick that follows
  // stops the monitor as it does for a lost channel.
  for (ModelParameter* p : parameters_)
    for (ModelItem* n : nodes)
      if (p->isWithin(n)) nodeGone_ = true;
  for (const auto& [node, map] : boundParametrized)
    for (ModelItem* n : nodes)
      if (node->isWithin(n)) nodeGone_ = true;
  // Done after the loops, which still walk the lists and maps cleared here. All watches go, not
  // just those on the retiring nodes, since the flag ends the whole monitor at the next tick.
  if (nodeGone_) {
    clearControls();
    callbacks_.clear();
    parameters_.clear();
    widgets_.clear();
  }
}

bool VARNMonitor::isChannelLost() const {
  if (nodeGone_) return true;
  for (ModelParameter* p : parameters_) {
    ParametrizedBase* owner = p->getOwner();
    if (!owner) continue;
    // The type decides whose connection counts: a channel's own, that of a spectrum's parent
    // channel, or the board's for high voltage nodes. Parameters of other owners are not checked.
    switch (owner->getType()) {
      case kTypeChannel:
        if (!static_cast<Channel*>(owner)->isConnected()) return true;
        break;
      case kTypeSpectrum:
        if (auto* c = dynamic_cast<Channel*>(owner->getParent()); c && !c->isConnected())
          return true;
        break;
      case kTypeHVChannel:
      case kTypeHVRange:
        if (Board* b = owner->board(); b && !b->isConnected()) return true;
        break;
      default: break;
    }
  }
  return false;
}

void VARNMonitor::Update() {
  try {
    if (isChannelLost()) stop();
    updateGUI();
    // An action may stop the monitor: the lists are looked at afresh each time.
    for (size_t i = 0; i < callbacks_.size() && i < parameters_.size() && i < widgets_.size();
         ++i) {
      // A copy, because an action that calls stop() clears callbacks_ and would destroy the
      // function while it runs.
      const auto watch = callbacks_[i];
      ModelParameter* p = parameters_[i];
      QObject* w = widgets_[i];
      if (watch.first(p)) watch.second(w);
    }
    ++tickCount;
    for (const auto& bar : progressBars_)
      if (bar) bar->setValue(tickCount);
  } catch (const VARNMCAException& e) {
    stop();
    QString text =
        QCoreApplication::translate(
            "VARNMonitor", "An error occurred updating monitor, monitoring stopped: %1 [ERR %2]")
            .arg(QString::fromStdString(e.message()))
            .arg(e.code());
    logger().log(kLevelError, text.toStdString());
    // These two codes mean a lost link. The first monitor to meet one raises the shared flag and
    // posts the box; later ones are logged and stay quiet. Without a flag, each monitor posts its
    // own.
    if (e.code() == -7 || e.code() == -8) {
      if (lostFlag && *lostFlag) return;
      text += QCoreApplication::translate(
          "VARNMonitor", "\nCommunication with Device lost. Restart Velotra and reconnect.");
      if (lostFlag) *lostFlag = true;
    }
    Model::instance().postCritical(QCoreApplication::translate("VARNMonitor", "Save"), text);
  }
}

}  // namespace VARN
