/*
 * Wraps one CGrapher in a widget and keeps two graphs in it, graph 0 for the data and graph 1 for
 * the residuals. Preferences are read into a CalibrationPlotLook, which applyGraphLook and
 * setupResidualGraph hand to the grapher. After that, showMarker and setResidualsHidden change the
 * grapher's state and ask for a repaint, and paintEvent draws that state. setupResidualGraph has
 * to run before the residuals are first shown, because the height it gives graph 1 decides how the
 * widget is split.
 */
#include "CalibrationPlotBase.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "IconsColours.h"
#include "PlotImageExport.h"
#include "VelotraSettings.h"

namespace {
// A stored number the preferences do not offer reads as the default, as the
// preferences dialog shows it.
int offered(const QVariant& stored, int low, int high, int fallback) {
  // Text that is no number leaves ok false and falls back too. With a range of 1 to 9 and a
  // fallback of 5, a stored 12 gives 5, not 9.
  bool ok = false;
  const int n = stored.toInt(&ok);
  return ok && n >= low && n <= high ? n : fallback;
}
}  // namespace

CalibrationPlotLook CalibrationPlotLook::read(const QString& group, const CalibrationPlotLook& d) {
  CalibrationPlotLook l;
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/calibrationplots/") + group);
  l.framed = s.value(QStringLiteral("framedplot"), d.framed).toBool();
  // Sizes are pulled to the nearest limit instead of going back to the default: a stored 50
  // becomes 30, and text that is no number reads as 0 and becomes 2.
  l.fontSize = qBound(2, s.value(QStringLiteral("fontsize"), d.fontSize).toInt(), 30);
  l.markerType = offered(s.value(QStringLiteral("markers/type"), d.markerType), 1, 9, d.markerType);
  l.markerSize = qBound(1, s.value(QStringLiteral("markers/size"), d.markerSize).toInt(), 25);
  l.markerColor = storedColour(s.value(QStringLiteral("markers/color")), d.markerColor);
  l.lineType = offered(s.value(QStringLiteral("line/type"), d.lineType), 1, 2, d.lineType);
  l.lineSize = qBound(1, s.value(QStringLiteral("line/size"), d.lineSize).toInt(), 15);
  l.lineColor = storedColour(s.value(QStringLiteral("line/color")), d.lineColor);
  l.top = storedColour(s.value(QStringLiteral("plotbackcolortop")), d.top);
  l.bottom = storedColour(s.value(QStringLiteral("plotbackcolorbottom")), d.bottom);
  s.endGroup();
  return l;
}

CalibrationPlotLook CalibrationPlotLook::read(const QString& group) {
  return read(group, CalibrationPlotLook());
}

void applyGraphLook(CGrapher* g, const CalibrationPlotLook& l, int graph) {
  g->setXGrids(true, graph);
  g->setYGrids(true, graph);
  g->setFrame(l.framed, graph);
  g->setFontSize(l.fontSize, graph);
  g->setBackground(l.top, l.bottom, graph);
}

void setupResidualGraph(CGrapher* g, const CalibrationPlotLook& l, const QString& xTitle,
                        const QString& yTitle) {
  g->setGraphArea(0, 1, 0, 0.3, 1);
  applyGraphLook(g, l, 1);
  g->setBox(false, 1);
  g->setXAxisTitle(xTitle, 1);
  g->setXScaleTicks(0, 1);
  g->setXAxisCrossing(true, 1);
  g->setFollowXAxis(0, 1);
  g->setYAxisTitle(yTitle, 1);
  g->setYScaleTicks(5, 1);
  g->setYScale(-10, 10, 1);
  g->setMarkerAttribute(CGrapher::MT_Cross, Qt::blue, 6, 0, 1);
  g->setLineAttribute(CGrapher::LT_Dotted, Qt::blue, 1, 0, 1);
  g->setHidden(true, 1);
}

CalibrationPlotBase::CalibrationPlotBase(QWidget* parent)
    : QWidget(parent), grapher_(new CGrapher) {
  setMouseTracking(true);
}

CalibrationPlotBase::~CalibrationPlotBase() { delete grapher_; }

void CalibrationPlotBase::setResidualsHidden(bool hidden) {
  if (hidden) {
    grapher_->setGraphArea(0, 1, 0, 1, 0);
    grapher_->setHidden(true, 1);
  } else {
    // The split follows graph 1's own height: with 0.3 from setupResidualGraph, graph 0 starts at
    // 0.3 and takes the remaining 0.7.
    double l = 0, w = 0, b = 0, h = 0;
    grapher_->graphArea(l, w, b, h, 1);
    grapher_->setGraphArea(0, 1, h, 1 - h, 0);
    grapher_->setHidden(false, 1);
  }
  update();
}

bool CalibrationPlotBase::showMarker(bool show, double x, const QString& label, int curve,
                                     int graph, bool fitCurve) {
  // The old label and tracers go first, so a call with show false or with x off the scale just
  // removes the marker.
  grapher_->delCustomLabelsFromGraph(graph);
  grapher_->setTracerState(false, 0, graph);
  grapher_->setTracerState(false, 0, 1);
  // The scale may run from high to low, so its ends are put in order before x is compared.
  const double lo = std::min(grapher_->xScaleMin(graph), grapher_->xScaleMax(graph));
  const double hi = std::max(grapher_->xScaleMin(graph), grapher_->xScaleMax(graph));
  bool pointLabel = false;
  if (show && x >= lo && x <= hi) {
    if (fitCurve) {
      grapher_->updateTracer(grapher_->DC2WCx(x, graph), 0, graph);
      grapher_->setTracerLabel(label, 0, graph);
      grapher_->setTracerState(true, 0, graph);
    } else {
      grapher_->addCustomLabel(label, x, curve, graph);
      grapher_->highLightLabel(true, x, label, curve, graph);
      if (graph == 0) {
        grapher_->updateTracer(grapher_->DC2WCx(x, 1), 0, 1);
        grapher_->setTracerState(true, 0, 1);
      }
      pointLabel = true;
    }
  }
  update();
  return pointLabel;
}

void CalibrationPlotBase::addExportAction(QMenu* menu) {
  QAction* a = menu->addAction(QIcon(toolbarIconFolder() + QStringLiteral("SaveAs.png")),
                               tr("Export calibration plot"));
  connect(a, &QAction::triggered, this, [this] {
    // Read when the action is triggered, so a name set after the menu was built still counts. The
    // copy keeps imageName as it is, whatever the export does with name.
    QString name = imageName;
    exportPlotImage(name, grapher_, this);
  });
}

void CalibrationPlotBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  grapher_->draw(&p, width(), height());
}
