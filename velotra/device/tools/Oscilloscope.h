// The signal inspector: the waveform viewer of one device channel (the
// board's four trace probes as an oscilloscope plot, refreshed every 300 ms,
// with the channel settings that shape them) and the dock that holds it.
//
// The viewer is a hidden dock widget bound to the device model; the dock
// "MCA Signal inspector" owns the form, decides whether the viewer may open
// (and warns first while the board acquires, in MCS mode or in synchronous
// start mode) and tells the main window of its START, STOP and closing.
//
// Opening puts the board in waveform mode, which the device does not combine
// with list mode or stop presets: the viewer holds running channels stopped
// while it switches, turns list mode and presets off, and on closing gives
// each channel it touched back what it had (list mode, presets, trigger
// sources) and restarts what it stopped.
#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QRubberBand>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Controller.h"
#include "DocumentState.h"
#include "Sarvok.h"
#include "varnmca.h"

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLineEdit;

namespace VARN {
struct OscilloscopeForm;
}  // namespace VARN

class QCPAbstractItem;
class QCPGraph;
class QCPItemLine;
class QCPItemTracer;
class QCPRange;
class QCustomPlot;
class custom_dialog;
class QMouseEvent;

namespace VARN {

class Board;
class Channel;
class ModelParameter;
class MonOut;
class Spectrum;
class Trace;

// A vertical cursor riding on one curve: a line over the value range and a
// tracer on the curve. Its items belong to the plot.
class VCursor {
 public:
  VCursor(QCustomPlot* plot, double x, QCPGraph* curve);
  virtual ~VCursor() = default;
  void setPosition(double x, double low, double high);
  void setPens(const QPen& pen, const QPen& selected);
  double key() const;
  double value() const;
  void removeFrom(QCustomPlot* plot);
  bool isSelected() const;
  void setSelected(bool selected);
  void syncTracerSelection();
  QCPItemLine* line() const { return line_; }

 private:
  QCPItemLine* line_ = nullptr;
  QCPItemTracer* tracer_ = nullptr;
};

// The device record's words the viewer uses.
struct InspectorRecord {
  static int32_t& startNotice(DeviceHandle* r) { return r->clearEnabled; }
  static int32_t& suspended(DeviceHandle* r) { return r->stopPending; }
  static int32_t held(const DeviceHandle* r) { return r->clearToggle; }
  static int32_t& boardStart(DeviceHandle* r) { return r->boardLevel; }
  static int32_t& skip(DeviceHandle* r) { return r->skipStartStop; }
  static int32_t mcs(const DeviceHandle* r) { return r->mcsMode; }
};

class digitalOscilloscope : public QDockWidget, public ParametrizedControllerBase {
  Q_OBJECT
 public:
  // The form stays the caller's.
  digitalOscilloscope(QWidget* parent, OscilloscopeForm* form);
  ~digitalOscilloscope() override;

  void connectSignals() override;
  void initControlMaps() override;
  void updateActiveParametrized() override;
  void onActiveChannelChange(Channel* channel) override;
  void onParameterChange(ModelParameter* parameter) override;
  void updateGUI() override;
  void updateParameters() override;
  void genericEvent(QWidget* sender, ModelParameter* parameter) override;
  void nodesRetiring(const std::vector<ModelItem*>& nodes) override;

  // Opening and closing on the active channel, run by the dock. Closing
  // ends the runs the viewer began on channels it found idle.
  void openViewer();
  void closeViewer();
  // The last closing ended the run the opening's START began.
  bool endedOpeningRun() const { return endedOpeningRun_; }

  // Suspension of the board's acquisitions: mode 1 stops the running
  // channels (state 1 for each it stopped), 2 restarts them directly, 3
  // through the Start button.
  void HandleAcquisitionRun(Board* board, std::vector<uint8_t>& state, int mode);
  void SetCustomPreTrigger(const std::string& codename);
  void CheckInputStatus();
  void resetPlotView();
  void updateProbeScale();
  uint32_t toEnergyUnits(double channels) const;
  uint32_t fromEnergyUnits(double units) const;
  void setMonOutChannel(int index);
  void DisablePresets();
  void ResetTriggerSettings();

  // The active document the viewer writes through; may be null.
  void setActiveDocument(velotra::ActiveDocument* document) { activeDocument_ = document; }
  // The right and the document's busy state, asked before every change of
  // the device; a refusal is told.
  bool mayChangeDevice();

  OscilloscopeForm* form() const { return ui; }
  QCustomPlot* plot() const;
  QCPGraph* curve(int i) const { return curves_[i]; }
  Channel* channel() const { return channel_; }
  Board* board() const { return board_; }
  bool isRefreshing() const { return refreshTimer.isActive(); }
  VCursor* cursor(int i) const { return cursors_[i].get(); }
  const QString& dumpFileName() const { return dumpFile_; }
  int32_t dumpSamples() const { return dumpSamples_; }

  bool open = false;
  bool warningShown = false;
  custom_dialog* warnings[3] = {nullptr, nullptr, nullptr};  // kinds 0, 7, 9
  QTimer refreshTimer;
  double timeMaximum = 20.0;
  double valueMaximum = 16384.0;
  double valueMinimum = -16384.0;

 public slots:
  void onMouseMove(QMouseEvent* event);
  void onMouseRelease(QMouseEvent* event);
  void onMousePress(QMouseEvent* event);
  void onMouseDoubleClick(QMouseEvent* event);
  void onTWidgetTopLevelChanged(bool floating);
  void Start_Oscilloscope();
  void Stop_Oscilloscope();
  void on_pushButton_Single_clicked();
  void New_Plot();
  void ElementClicked(QCPAbstractItem* item, QMouseEvent* event);
  void onXRangeChanged(const QCPRange& range);
  void onYRangeChanged(const QCPRange& range);
  void New_Cursor1(int state);
  void New_Cursor2(int state);
  void showCursorPositions();
  void Enable_AutoTrigger(int state);
  void on_DCO_Slider_valueChanged(int value);
  void EnableAutoSave(int state);
  void EnableAutoReplot(int state);

 private:
  struct Touched {
    std::map<std::string, double> triggers, presets;
    bool listWasOn = false;
    bool started = false;  // the viewer began its run from idle
  };
  // What a channel had before the viewer changed it, kept once per opening.
  Touched& touched(Channel* channel);
  void rememberTriggers(Channel* channel);
  void listModeOff(Channel* channel);
  void stopRunsItBegan();
  void newCursor(int index, int state);
  void saveFromPlot();
  void appendWaveformDump(int32_t n, const int16_t* a1, const int16_t* a2, const uint8_t* d1,
                          const uint8_t* d2);
  void endDump(const QString& why);
  double recordLengthUs() const;
  std::string comboCodename(QComboBox* box) const;
  void critical(const QString& title, const QString& text);
  void moveSelectedCursors(double t);
  void startRefresh();
  void buttonsForRun(bool running);

  OscilloscopeForm* ui;
  ControlSignalRelay relay_;
  QPointer<QDockWidget> outerDock_;
  Board* board_ = nullptr;
  Channel* channel_ = nullptr;
  Spectrum* spectrum_ = nullptr;
  Trace* traces_[4] = {nullptr, nullptr, nullptr, nullptr};
  MonOut* monOut_ = nullptr;
  QCPGraph* curves_[4] = {nullptr, nullptr, nullptr, nullptr};
  std::unique_ptr<VCursor> cursors_[2];
  bool singleShot_ = false;
  QString dumpFile_ = QStringLiteral("waves.bin");
  int32_t dumpSamples_ = -1;  // n of the dump's header; -1 while none is open
  QRubberBand* rubberBand_ = nullptr;
  QPoint rubberOrigin_;
  std::map<Channel*, Touched> touched_;
  Channel* openedOn_ = nullptr;  // compared, never followed
  bool endedOpeningRun_ = false;
  QPointer<velotra::ActiveDocument> activeDocument_;
};

}  // namespace VARN

// The dock "MCA Signal inspector": owns the form and the viewer, binds the
// viewer to the active view's channel and opens it when shown.
class digitalOscilloscope : public QDockWidget {
  Q_OBJECT
 public:
  explicit digitalOscilloscope(QWidget* parent = nullptr);
  ~digitalOscilloscope() override;

  // Binds the record's channel as the active channel; false, with a box,
  // when its handle is not a channel's.
  bool setDevice(DeviceHandle* record);
  void setEnabledForUser(bool enabled) { enabledForUser_ = enabled; }
  bool isEnabledForUser() const { return enabledForUser_; }
  void setActiveDocument(velotra::ActiveDocument* document);

  VARN::digitalOscilloscope* viewer() const { return viewer_; }
  VARN::OscilloscopeForm* form() const { return form_.get(); }

  // Floating, a window the window manager frames, with minimise, maximise
  // and close buttons.
  static Qt::WindowFlags floatingFlags();
  // Shown floating, it is that window every time.
  void setVisible(bool visible) override;

 signals:
  void closing(bool bYes);
  void startAcquisition();
  void stopAcquisition();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void onStart();
  void onStop();

  std::unique_ptr<VARN::OscilloscopeForm> form_;
  VARN::digitalOscilloscope* viewer_ = nullptr;
  VARN_MCA_HANDLE bound_ = 0;
  bool enabledForUser_ = false;
  bool startForwarded_ = false;  // the opening's START went to the window
};
