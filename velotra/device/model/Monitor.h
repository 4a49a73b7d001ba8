// Polling of device parameters on a timer. Each tick refreshes the widgets
// bound through the control maps, runs the (condition, action) watches and
// advances the progress bars. A watched channel that went away stops the
// monitor silently; a device error stops it and posts a box (after the
// tick returns), and a lost link is told once for all monitors that share
// one flag.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <vector>

#include "Controller.h"

namespace VARN {

class ModelParameter;

class VARNMonitor : public QObject, public ParametrizedControllerBase {
  Q_OBJECT
 public:
  using Condition = std::function<bool(ModelParameter*)>;
  using Action = std::function<void(QObject*)>;

  explicit VARNMonitor(QObject* parent = nullptr);
  ~VARNMonitor() override;

  void addCallback(Condition condition, Action action);
  void addParameter(ModelParameter* parameter);
  void addWidget(QObject* widget);
  void addProgressBar(QProgressBar* bar);
  // Stops the timer and forgets the maps and watches; the progress bars,
  // the tick count and the period stay.
  void stop();
  // Stores the period; a running monitor restarts with it, from tick 0, and
  // ticks at once.
  void setPeriod(double milliseconds);
  // Starts the timer at the period, from tick 0, and ticks once.
  void start();
  bool isChannelLost() const;
  bool isRunning() const { return timer.isActive(); }

  void connectSignals() override {}
  void initControlMaps() override {}
  void updateActiveParametrized() override {}
  void genericEvent(QWidget*, ModelParameter*) override {}
  void nodesRetiring(const std::vector<ModelItem*>& nodes) override;

  QTimer timer;
  double period = 1000.0;
  int tickCount = 0;
  // The owner's flag: whether the user has been told the link is lost.
  bool* lostFlag = nullptr;

 public slots:
  void Update();

 private:
  std::vector<std::pair<Condition, Action>> callbacks_;
  std::vector<ModelParameter*> parameters_;
  std::vector<QPointer<QObject>> widgets_;
  std::vector<QPointer<QProgressBar>> progressBars_;
  // A watched node left the tree: the next tick stops, as for a lost channel.
  bool nodeGone_ = false;
};

}  // namespace VARN
