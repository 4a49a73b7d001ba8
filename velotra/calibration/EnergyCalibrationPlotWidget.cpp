/*
 * Turns calibration numbers into curves on the shared grapher_ and turns mouse actions on them
 * into signals. The constructor styles the graphs once; after that the point and fit setters clear
 * their curve, refill it and rescale the y axis. Fits are sampled over the x range the graph has
 * at that moment, so setScalesFromDocument has to run before the fit setters, and a later change
 * of range needs the fits set again. The residual graph appears with setResiduals and goes away
 * with clearEnergyFit. Removing a point is merely announced through dataPointRemoved; the curve
 * stays as it is until new points are pushed in.
 */
#include "EnergyCalibrationPlotWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "IconsColours.h"
#include "gx.h"

namespace {

// Tells sampled curves from measured points and residuals; showLineMarker passes the answer on to
// showMarker.
bool isFitCurve(int curve) {
  return curve == EnergyCalibrationPlotWidget::EnergyFit || curve == EnergyCalibrationPlotWidget::FwhmChannelFit ||
         curve == EnergyCalibrationPlotWidget::FwhmEnergyFit;
}

}  // namespace

EnergyCalibrationPlotWidget::EnergyCalibrationPlotWidget(QWidget* parent)
    : CalibrationPlotBase(parent) {
  setupEnergyGraphs();
  setupFwhmGraphs();
}

void EnergyCalibrationPlotWidget::setupEnergyGraphs() {
  const CalibrationPlotLook l = CalibrationPlotLook::read(QStringLiteral("energy"));
  CGrapher* g = grapher_;
  g->setGraphArea(0, 1, 0, 1, 0);
  applyGraphLook(g, l, 0);
  g->setXAxisTitle(QObject::tr("Channel"), 0);
  g->setYAxisTitle(QObject::tr("Energy [keV]"), 0);
  g->setXAxisFixPrecsion(0, 0);
  g->setYAxisFixPrecsion(1, 0);
  g->setScale(0.1, 1024, 0.1, 1000, 0);
  g->setMarkerAttribute(CGrapher::MT_Cross, Qt::blue, 6, 0, 0);
  g->setLineAttribute(CGrapher::LT_Dotted, Qt::blue, 1, 0, 0);
  g->setMarkerAttribute(markerOf(l.markerType), l.markerColor, l.markerSize, EnergyPoints, 0);
  // Points get a marker and no line, since joining them would look like a fit. The fit gets the
  // reverse, because its samples lie so close together that markers would hide the line.
  g->setLineAttribute(CGrapher::LT_None, l.lineColor, l.lineSize, EnergyPoints, 0);
  g->setMarkerAttribute(CGrapher::MT_None, Qt::red, l.markerSize, EnergyFit, 0);
  g->setLineAttribute(lineOf(l.lineType), l.lineColor, l.lineSize, EnergyFit, 0);
  g->enableTracer(false, CGrapher::MT_Arrow, CGrapher::ML_Text, EnergyFit, 0, 0);
  g->setTracerColour(l.lineColor, 0, 0);

  setupResidualGraph(g, l, QStringLiteral(" "), QObject::tr("Rel Diff [%]"));
  g->setMarkerAttribute(markerOf(l.markerType), l.markerColor, l.markerSize, Residuals, 1);
  g->setLineAttribute(CGrapher::LT_None, Qt::red, 1, Residuals, 1);
  g->enableTracer(false, CGrapher::MT_FullLine, CGrapher::ML_Text, Residuals, 0, 1);
  g->setTracerColour(l.markerColor, 0, 1);
}

void EnergyCalibrationPlotWidget::setupFwhmGraphs() {
  const CalibrationPlotLook l = CalibrationPlotLook::read(QStringLiteral("fwhm"));
  CGrapher* g = grapher_;
  // The two FWHM graphs differ just in these values, so one loop can style both and they cannot
  // drift apart. The points and fit members hold Curve keys and graph holds the grapher's index.
  struct Setup {
    int graph;
    double bottom;
    QString x, y;
    int xDecimals;
    double xMax, yMax;
    int points, fit;
    QColor fitMarker;
  };
  const Setup setups[] = {
      {2, 0.5, QObject::tr("Channel"), QObject::tr("FWHM [channels]"), 0, 1024, 1000, FwhmChannelPoints,
       FwhmChannelFit, Qt::red},
      {3, 0.0, QObject::tr("Energy [keV]"), QObject::tr("FWHM [keV]"), 1, 1000, 100, FwhmEnergyPoints, FwhmEnergyFit,
       Qt::black},
  };
  for (const Setup& s : setups) {
    g->setGraphArea(0, 1, s.bottom, 0.5, s.graph);
    applyGraphLook(g, l, s.graph);
    g->setXAxisTitle(s.x, s.graph);
    g->setYAxisTitle(s.y, s.graph);
    g->setXAxisFixPrecsion(s.xDecimals, s.graph);
    g->setYAxisFixPrecsion(1, s.graph);
    g->setScale(0.1, s.xMax, 0.1, s.yMax, s.graph);
    g->setMarkerAttribute(CGrapher::MT_Plus, Qt::blue, 6, 0, s.graph);
    g->setLineAttribute(CGrapher::LT_None, Qt::blue, 1, 0, s.graph);
    g->setMarkerAttribute(markerOf(l.markerType), l.markerColor, l.markerSize, s.points, s.graph);
    g->setLineAttribute(CGrapher::LT_None, Qt::black, 1, s.points, s.graph);
    g->setMarkerAttribute(CGrapher::MT_None, s.fitMarker, 1, s.fit, s.graph);
    g->setLineAttribute(lineOf(l.lineType), l.lineColor, l.lineSize, s.fit, s.graph);
    g->enableTracer(false, CGrapher::MT_Arrow, CGrapher::ML_Text, s.fit, 0, s.graph);
    g->setTracerColour(l.lineColor, 0, s.graph);
  }
}

// Replaces the whole curve: points with energyUse off are left out, and an empty vector leaves the
// curve empty. The y axis follows the data, while the x range stays as it was set.
void EnergyCalibrationPlotWidget::setEnergyPoints(const std::vector<stCalibrationPoint>& points) {
  grapher_->clearCurve(EnergyPoints, 0);
  for (const stCalibrationPoint& p : points) {
    if (!p.energyUse) continue;
    grapher_->addCurveData(p.channel.value, p.energy.value, 0.0, p.channel.uncertainty, p.energy.uncertainty,
                           EnergyPoints, 0);
  }
  grapher_->setYScaleAuto(0);
  update();
}

// The curve key selects both the graph and the pair of values plotted: FwhmChannelPoints goes to
// graph 2 in channels, FwhmEnergyPoints to graph 3 in keV. Other keys are ignored, so a fit curve
// cannot be overwritten with points.
void EnergyCalibrationPlotWidget::setFwhmPoints(const std::vector<stCalibrationPoint>& points, int curve) {
  if (curve != FwhmChannelPoints && curve != FwhmEnergyPoints) return;
  const int graph = curve == FwhmChannelPoints ? 2 : 3;
  grapher_->clearCurve(curve, graph);
  for (const stCalibrationPoint& p : points) {
    if (!p.fwhmUse) continue;
    if (curve == FwhmChannelPoints)
      grapher_->addCurveData(p.channel.value, p.fwhmChannels.value, 0.0, p.channel.uncertainty,
                             p.fwhmChannels.uncertainty, curve, graph);
    else
      grapher_->addCurveData(p.energy.value, p.fwhmEnergy.value, 0.0, p.energy.uncertainty,
                             p.fwhmEnergy.uncertainty, curve, graph);
  }
  grapher_->setYScaleAuto(graph);
  update();
}

void EnergyCalibrationPlotWidget::clearEnergyPoints() {
  grapher_->clearCurve(EnergyPoints, 0);
  update();
}

void EnergyCalibrationPlotWidget::clearFwhmPoints() {
  grapher_->clearCurve(FwhmChannelPoints, 2);
  grapher_->clearCurve(FwhmEnergyPoints, 3);
  update();
}

// A fixed number of samples whatever the span: a step derived from the
// spectrum's width could be negative (a falling calibration) or tiny.
std::vector<double> EnergyCalibrationPlotWidget::sampleAbscissae(double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  std::vector<double> xs;
  // An infinite or NaN limit gives an empty list, so the callers' loops add nothing and the curve
  // stays cleared.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return xs;
  xs.reserve(kCurveSamples + 1);
  // Both ends are included, which makes kCurveSamples + 1 values: a range of 0 to 1024 gives 0, 1,
  // 2 and so on up to 1024.
  for (int i = 0; i <= kCurveSamples; ++i) xs.push_back(lo + (hi - lo) * i / kCurveSamples);
  return xs;
}

// The two channel arguments are not used, as the sampled range comes from the graph's x scale.
// With slope and quad both zero there is no curve to draw and the old one is removed. Otherwise
// the polynomial goes to the other overload: offset 1, slope 0.5 and quad 0 put channel 100 at 51
// keV.
void EnergyCalibrationPlotWidget::setEnergyFit(double, double, double offset, double slope, double quad) {
  if (slope == 0.0 && quad == 0.0) {
    grapher_->clearCurve(EnergyFit, 0);
    return;
  }
  setEnergyFit([=](double x) { return offset + slope * x + quad * x * x; });
}

void EnergyCalibrationPlotWidget::setEnergyFit(const std::function<double(double)>& energyAt) {
  grapher_->clearCurve(EnergyFit, 0);
  for (double x : sampleAbscissae(grapher_->xScaleMin(0), grapher_->xScaleMax(0))) {
    if (x < 0) continue;
    const double y = energyAt(x);
    // Negative energies are dropped, and so is NaN, because it fails this comparison too. The
    // curve may therefore start later than the axis does.
    if (y >= 0) grapher_->addCurveData(x, y, EnergyFit, 0);
  }
  grapher_->setYScaleAuto(0);
  update();
}

// Samples the document's FWHM calibration over the x range of the graph that belongs to the curve;
// the two unnamed bounds play no part. Keys other than the two FWHM fits are ignored.
void EnergyCalibrationPlotWidget::setFwhmFit(void* document, double, double, int curve) {
  if (curve != FwhmChannelFit && curve != FwhmEnergyFit) return;
  const int graph = curve == FwhmChannelFit ? 2 : 3;
  grapher_->clearCurve(curve, graph);
  double lo = grapher_->xScaleMin(graph);
  const double hi = grapher_->xScaleMax(graph);
  // Starting at zero spends the samples on energies that can be drawn. With a range of -50 to
  // 1000, 49 of the 1025 samples would otherwise be negative and skipped below.
  if (curve == FwhmEnergyFit && lo < 0) lo = 0;
  for (double x : sampleAbscissae(lo, hi)) {
    if (x < 0) continue;
    double fwhm = 0;
    // A sample whose query fails is left out and the rest are still drawn.
    if (gxCALFwhmGetFwhmValue(document, x, 0.0, &fwhm, nullptr) == 0 && fwhm >= 0)
      grapher_->addCurveData(x, fwhm, curve, graph);
  }
  grapher_->setYScaleAuto(graph);
  update();
}

void EnergyCalibrationPlotWidget::setEnergyGraphHidden(bool hidden) {
  grapher_->setHidden(hidden, 0);
  update();
}

void EnergyCalibrationPlotWidget::setFwhmGraphsHidden(bool hidden) {
  grapher_->setHidden(hidden, 2);
  grapher_->setHidden(hidden, 3);
  update();
}

void EnergyCalibrationPlotWidget::setResiduals(const std::vector<std::pair<double, double>>& residuals) {
  grapher_->clearCurve(Residuals, 1);
  // Half height of the axis, which is kept symmetric so that zero stays in the middle. This value
  // stands when there are no residuals.
  double d = 20.0;
  if (!residuals.empty()) {
    double lo = residuals.front().second, hi = lo;
    for (const auto& r : residuals) {
      grapher_->addCurveData(r.first, r.second, Residuals, 1);
      lo = std::min(lo, r.second);
      hi = std::max(hi, r.second);
    }
    // The margin is taken from the absolute value so that it widens outwards for either sign.
    // Residuals from -2 to 5 become -2.2 to 5.5, and the axis runs from -5.5 to 5.5. The half
    // height is held between 0.1 and 20, so a residual beyond 20 is added to the curve but lies
    // outside the axis.
    lo -= 0.1 * std::fabs(lo);
    hi += 0.1 * std::fabs(hi);
    d = std::min(20.0, std::max(0.1, std::max(std::fabs(lo), std::fabs(hi))));
  }
  grapher_->setYScale(-d, d, 1);
  setResidualsHidden(false);
}

// Residuals are measured against the fit, so they are cleared and their graph hidden together with
// it.
void EnergyCalibrationPlotWidget::clearEnergyFit() {
  grapher_->clearCurve(EnergyFit, 0);
  grapher_->clearCurve(Residuals, 1);
  grapher_->setHidden(true, 1);
  update();
}

void EnergyCalibrationPlotWidget::clearFwhmFits() {
  grapher_->clearCurve(FwhmChannelFit, 2);
  grapher_->clearCurve(FwhmEnergyFit, 3);
  update();
}

void EnergyCalibrationPlotWidget::clearAll() {
  clearEnergyPoints();
  clearEnergyFit();
  clearFwhmPoints();
  clearFwhmFits();
}

void EnergyCalibrationPlotWidget::setScalesFromDocument(void* document) {
  int first = 0, last = 0;
  double e0 = 0, e1 = 0;
  // All three queries come before the first scale change, so a failure leaves every axis
  // untouched.
  if (gxSPCGetMinMaxChannels(document, &first, &last) != 0 || gxCALEnGetEnOfChn(document, first, &e0) != 0 ||
      gxCALEnGetEnOfChn(document, last, &e1) != 0)
    return;
  // Channels are the x axis of graphs 0 and 2, energies the y axis of graph 0 and the x axis of
  // graph 3. The y axes of the FWHM graphs are left to their setters.
  grapher_->setScale(first, last, e0, e1, 0);
  grapher_->setXScale(first, last, 2);
  grapher_->setXScale(e0, e1, 3);
}

void EnergyCalibrationPlotWidget::showLineMarker(bool show, double x, const QString& label, int curve, int graph) {
  showMarker(show, x, label, curve, graph, isFitCurve(curve));
}

void EnergyCalibrationPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const int px = qRound(event->localPos().x());
  const int py = qRound(event->localPos().y());
  int graph = 0;
  // Graph 2 is tried when graph 0 is hidden, and -1 means that neither is showing. Graph 3 is the
  // fallback when the cursor is not inside the graph chosen here.
  if (grapher_->isHidden(0)) graph = grapher_->isHidden(2) ? -1 : 2;
  if (graph < 0 || !grapher_->inDataArea(px, py, graph)) {
    if (grapher_->isHidden(3) || !grapher_->inDataArea(px, py, 3)) return;
    graph = 3;
  }
  int curve = -1;
  double x = 0, y = 0;
  // A data point must be found for the signal to go out, but the value sent is the cursor's own x
  // position, not that of the point.
  if (!grapher_->locateDataPoint(px, py, graph, curve, x, y)) return;
  double mx = 0, my = 0;
  grapher_->inDataArea(px, py, mx, my, graph);
  emit mouseMoveInPlot(graph, mx);
}

QMenu* EnergyCalibrationPlotWidget::buildContextMenu(const QPoint& pos) {
  const QString icons = toolbarIconFolder();
  auto* menu = new QMenu(this);
  int index = -1, distance = 0;
  double x = 0, y = 0;
  if (grapher_->locateDataPointFromCurve(pos.x(), pos.y(), 0, EnergyPoints, index, x, y, distance) &&
      distance < 10) {
    // The heading shows the channel truncated, so 511.9 reads 511, while the signal below carries
    // the full values.
    QAction* head = menu->addAction(QStringLiteral("[ch=%1, En=%2 keV]")
                                        .arg(static_cast<long long>(std::trunc(x)))
                                        .arg(y, 0, 'f', 2));
    head->setEnabled(false);
    menu->addSeparator();
    QAction* remove = menu->addAction(QIcon(icons + QStringLiteral("Delete.png")), tr("Remove data point"));
    // x and y are captured by value because these locals are gone by the time the entry is chosen.
    connect(remove, &QAction::triggered, this, [this, x, y] { emit dataPointRemoved(x, y); });
    menu->addSeparator();
  }
  addExportAction(menu);
  return menu;
}

void EnergyCalibrationPlotWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildContextMenu(mapFromGlobal(QCursor::pos()));
  // exec blocks until the menu closes, and a chosen action has fired by then, so the menu can be
  // deleted straight after.
  menu->exec(QCursor::pos());
  delete menu;
  event->accept();
}
