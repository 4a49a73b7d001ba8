// The time-difference plot: while the board acquires, shows the spectrum of
// time differences between coincident events of its channels 0 and 1 as the
// device counts it, and lets the user tune the delays, the window and the
// spectrum's bins. Apply keeps what was set (Accepted), Cancel or closing
// the window does not (Rejected); the caller puts the old values back.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QSharedPointer>
#include <QTimer>
#include <QVector>
#include <memory>
#include <vector>

#include "qcustomplot.h"

class QRubberBand;

namespace Ui {
class varn_DeltaTPlot;
}

namespace VARN {

class Board;
class Channel;
class DTSpectrum;
class ModelParameter;
class VARNMCAException;

class varn_DeltaTPlot : public QDialog {
  Q_OBJECT
 public:
  // delayChanged points to two flags (channel 0, channel 1); either pointer
  // may be null. A board without a time-difference spectrum or two
  // channels, or a device failure while opening, is told at once:
  // failedToOpen() is then true and exec returns Rejected unshown.
  varn_DeltaTPlot(Board* board, int refChannel, bool* windowChanged, bool* delayChanged,
                  QWidget* parent = nullptr);
  ~varn_DeltaTPlot() override;

  int exec() override;
  bool failedToOpen() const { return failed_; }

  Ui::varn_DeltaTPlot* form() const { return ui_.get(); }
  QCustomPlot* plot() const;
  QCPGraph* graph() const { return dtGraph_; }
  QCPItemRect* windowRect() const { return windowRect_; }
  QCPItemLine* centreLine() const { return centreLine_; }
  QTimer* refreshTimer() { return &refreshTimer_; }
  int refChannel() const { return refChannel_; }
  int otherChannel() const { return otherChannel_; }
  int bins() const { return nBins_; }
  double halfRange() const { return halfRange_; }
  bool zoomed() const { return zoomed_; }
  // The smaller of the two channels' rise time + flat top x peaking / 100,
  // in microseconds, from their last known values.
  double maxCoincidenceWindow() const;

 public slots:
  void NBinsChanged(int val);
  void StepChanged(int val);
  void DelayChanged_ch0(double val);
  void DelayChanged_ch1(double val);
  void WindowChanged(double val);
  void RefChChanged(int ch);
  void CModeChanged_ch0(int mode);
  void CModeChanged_ch1(int mode);
  void Clear();
  void Replot();
  void OkClicked();
  void CancelClicked();
  void onMousePress(QMouseEvent* event);
  void onMouseMove(QMouseEvent* event);
  void onMouseRelease(QMouseEvent* event);
  void onMouseDoubleClick(QMouseEvent* event);
  void onXRangeChanged(const QCPRange& range);
  void AutoScaleChanged(int state);
  void LogScaleChanged(int state);
  // Escape closes as Cancel does.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Failure {
    const char* log;
    const char* title;
    const char* text;
  };
  void loadSettings();
  void setupPlot();
  void delayChanged(int channel, double val);
  void modeChanged(int channel, int mode);
  // Stops the refresh and the board, runs write, then restarts both and
  // clears the spectrum; a device failure is logged and told, and leaves
  // the refresh stopped.
  template <typename Write>
  void setter(const Failure& failure, bool guarded, Write write);
  void report(const Failure& failure, const VARNMCAException& e);
  void reportOpening(const VARNMCAException& e);
  void finish(bool accepted);
  void restartRefresh();

  std::unique_ptr<Ui::varn_DeltaTPlot> ui_;
  Board* board_;
  DTSpectrum* dtSpectrum_ = nullptr;
  ModelParameter* nBinsParam_ = nullptr;
  ModelParameter* stepParam_ = nullptr;
  ModelParameter* refParam_ = nullptr;
  ModelParameter* enableParam_ = nullptr;
  Channel* channels_[2] = {nullptr, nullptr};
  ModelParameter* delay_[2] = {nullptr, nullptr};
  ModelParameter* window_[2] = {nullptr, nullptr};
  ModelParameter* mode_[2] = {nullptr, nullptr};
  int refChannel_ = 0;
  int otherChannel_ = 1;
  int nBins_ = 0;
  double halfRange_ = 0;
  bool updating_ = false;
  bool autoScale_ = false, logScale_ = false, zoomed_ = false;
  bool* windowChangedFlag_;
  bool* delayChangedFlags_;
  bool failed_ = false;
  bool finished_ = false;
  // Whether the board acquired before the dialog opened: closing leaves it so.
  bool wasAcquiring_ = false;
  QTimer refreshTimer_;
  QCPGraph* dtGraph_ = nullptr;
  QCPItemRect* windowRect_ = nullptr;
  QCPItemLine* centreLine_ = nullptr;
  QRubberBand* rubberBand_ = nullptr;
  QPoint rubberOrigin_;
  QSharedPointer<QCPAxisTicker> linearTicker_;
};

}  // namespace VARN
