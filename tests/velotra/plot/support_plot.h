// A real document for the plot tests, built through gx: 4096 channels on a
// flat continuum with Gaussian peaks, 0.5 keV per channel, live time 900 s,
// and a plot bound to it, shown offscreen at a fixed size.
#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "SpectrumPlotWidget.h"

class QMenu;

class PlotDocument {
 public:
  explicit PlotDocument(bool calibrated = true);
  ~PlotDocument();
  PlotDocument(const PlotDocument&) = delete;
  PlotDocument& operator=(const PlotDocument&) = delete;

  void* h = nullptr;
  struct Line {
    double channel, area;
  };
  void setSpectrum(const std::vector<Line>& lines, double continuum = 20.0, int channels = 4096);
  void setCounts(const std::vector<uint32_t>& counts);
  void* addRoi(int first, int last, bool manual = false);
  double addPeak(void* roi, double channel, peakType type = peakAutoInRoi);
  // The ROI fitted as the view's fit leaves it: the continuum under it and
  // a fit that takes `share` of the counts above it, so the residuals show.
  void fitRoi(void* roi, double share = 0.9);
  double continuum = 20.0;
};

// A file of tests/velotra/plot/data.
QString plotData(const QString& name);
// Where a picture of the plot is saved to be looked at: screens/ in the build folder.
QString screenPath(const QString& name);

// Every right the plot checks: 4, 16, 19, 20.
UserRights plotRights();

// A plot of the document, 800 x 500, shown and drawn once so that the
// plotting library knows its pixel layout.
std::unique_ptr<SpectrumPlotWidget> makePlot(PlotDocument* d, const UserRights& rights = plotRights());

// Pixel of an x value and a y value of graph 0.
QPoint pixelOf(SpectrumPlotWidget* p, double x, double y);
// A point inside the data area at the given x value, a third from the top.
QPoint dataPoint(SpectrumPlotWidget* p, double x);
// A point on the x axis strip below the data area at the given x value.
QPoint xAxisPoint(SpectrumPlotWidget* p, double x);
// A wheel event built by hand, sent to the plot.
void sendWheel(SpectrumPlotWidget* p, const QPoint& pos, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier);
// A mouse move with buttons held, sent to the plot (QTest's moves carry none).
void sendMove(SpectrumPlotWidget* p, const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
// Runs f on the standard menu a right click at pos opens, while it is open;
// the menu is closed after.
void withMenu(SpectrumPlotWidget* p, const QPoint& pos, const std::function<void(QMenu*)>& f);
