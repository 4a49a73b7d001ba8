/*
 * Draws the calibration points and the fitted curve in graph 0 of the inherited grapher, and the
 * residuals in graph 1. A file's points go on a curve numbered by a carrier constant plus the file
 * key, while the carrier curve itself gathers the included points of the whole set for the
 * tracers. setPoints sets the efficiency scale and setEfficiencyCurve then widens it, so the
 * points have to be set first. The labels and energies kept by setPoints are what the context menu
 * later looks up by curve and index. The user's choices leave as signals, apart from the crossover
 * colour, which is stored here.
 */
#include "EfficiencyCalibrationPlotWidget.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "IconsColours.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {

const QString kGroup = QStringLiteral("efficiency");
const QString kCrossoverColourKey =
    QStringLiteral("preferences/calibrationplots/efficiency/crossoverLineColor");

// The defaults go in and the stored settings come back over them. setupGraphs, setPoints and
// setResiduals call this afresh instead of keeping a copy.
CalibrationPlotLook look() {
  CalibrationPlotLook d;
  d.lineColor = Qt::black;
  // Beside the points table and the fit's controls the plot is small: 8
  // points, the other calibration plots' size, is too small to read here.
  d.fontSize = 10;
  return CalibrationPlotLook::read(kGroup, d);
}

}  // namespace

EfficiencyCalibrationPlotWidget::EfficiencyCalibrationPlotWidget(QWidget* parent)
    : CalibrationPlotBase(parent) {
  setupGraphs();
}

void EfficiencyCalibrationPlotWidget::setupGraphs() {
  const CalibrationPlotLook l = look();
  CGrapher* g = grapher_;
  g->setGraphArea(0, 1, 0, 1, 0);
  applyGraphLook(g, l, 0);
  g->setXAxisTitle(QObject::tr("Energy [keV]"), 0);
  g->setXAxisFixPrecsion(1, 0);
  g->setYAxisTitle(QObject::tr("Efficiency [%]"), 0);
  g->setYScaleTicks(5, 0);
  g->setMarkerAttribute(CGrapher::MT_Cross, Qt::blue, 6, 0, 0);
  g->setLineAttribute(CGrapher::LT_Dotted, Qt::blue, 1, 0, 0);
  // The carrier curve is drawn transparent and without a line: it is there so that one tracer can
  // run over the points of several files.
  g->setMarkerAttribute(CGrapher::MT_Dot, Qt::transparent, 1, PointsCarrier, 0);
  g->setLineAttribute(CGrapher::LT_None, l.lineColor, l.lineSize, PointsCarrier, 0);
  g->setMarkerAttribute(CGrapher::MT_None, Qt::red, 0, EfficiencyCurve, 0);
  g->setLineAttribute(lineOf(l.lineType), l.lineColor, l.lineSize, EfficiencyCurve, 0);
  // enableTracer resets the colour, so each colour follows its tracer.
  g->enableTracer(false, CGrapher::MT_Arrow, CGrapher::ML_Text, EfficiencyCurve, LineTracer, 0);
  g->setTracerColour(l.lineColor, LineTracer, 0);
  g->enableTracer(false, CGrapher::MT_FullLine, CGrapher::ML_Text, PointsCarrier, CrossoverTracer,
                  0);
  VelotraSettings s;
  // chooseCrossoverColour writes this key; until it has done so the marker is dark red.
  g->setTracerColour(s.value(kCrossoverColourKey, QColor(Qt::darkRed)).value<QColor>(),
                     CrossoverTracer, 0);
  g->setTracerLabel(tr("crossover point"), CrossoverTracer, 0);

  setupResidualGraph(g, l, QString(), QObject::tr("Residuals"));
  g->setMarkerAttribute(CGrapher::MT_Dot, Qt::transparent, 1, ResidualsCarrier, 1);
  g->setLineAttribute(CGrapher::LT_None, Qt::red, 1, ResidualsCarrier, 1);
  // Tracer 0 of this graph is the one setLogScale moves back to markedEnergy.
  g->enableTracer(false, CGrapher::MT_FullLine, CGrapher::ML_NoText, ResidualsCarrier, 0, 1);
  g->setTracerColour(s.value(QStringLiteral("preferences/spectrumplot/residuals/markers/color"),
                             QColor(0, 0, 0, 255))
                         .value<QColor>(),
                     0, 1);
}

// Reverse lookup by the exact path, so the map has to hold file names spelled as in the points. If
// two keys share a path, the lowest key wins. The 0 for no match puts the point on the carrier
// curve itself.
int EfficiencyCalibrationPlotWidget::fileKeyOf(const stEfficiencyPoint& p,
                                               const QMap<int, QString>& paths) {
  return paths.key(p.fileName, 0);
}

void EfficiencyCalibrationPlotWidget::setPoints(const std::vector<stEfficiencyPoint>& points,
                                                const QMap<int, QColor>& colours,
                                                const QMap<int, QString>& paths) {
  CGrapher* g = grapher_;
  g->clearCurve(PointsCarrier, 0);
  g->clearCurve(EfficiencyCurve, 0);
  // The keys are the curve numbers filled by the previous call, so curves of files that have since
  // left the paths are emptied too.
  for (int key : pointLabels.keys()) g->clearCurve(key, 0);
  if (points.empty()) return;
  const CalibrationPlotLook l = look();
  for (auto it = paths.constBegin(); it != paths.constEnd(); ++it) {
    // A file with key 12000 gets curve 12010 here and curve 12020 in the residual graph.
    const int curve = PointsCarrier + it.key();
    g->clearCurve(curve, 0);
    g->setMarkerAttribute(markerOf(l.markerType), colours.value(it.key()), l.markerSize, curve, 0);
    g->setLineAttribute(CGrapher::LT_None, l.lineColor, l.lineSize, curve, 0);
  }
  g->setLineAttribute(CGrapher::LT_None, l.lineColor, l.lineSize, PointsCarrier, 0);
  pointLabels.clear();
  plottedEnergies.clear();
  // The bounds start crossed over. If no point is included they stay so, and the test on hi and lo
  // below leaves the y scale alone.
  double lo = 1e30, hi = -1e30;
  for (const stEfficiencyPoint& p : points) {
    if (!p.include) continue;
    // Efficiencies are stored as fractions and plotted in per cent: 0.0123 becomes 1.23.
    const double e = 100.0 * p.efficiency.value, de = 100.0 * p.efficiency.uncertainty;
    const int curve = PointsCarrier + fileKeyOf(p, paths);
    g->addCurveData(p.energy.value, e, 0.0, p.energy.uncertainty, de, curve, 0);
    // Labels are appended in the same order as the curve data, so that the index the grapher
    // returns for a point also finds its label in buildContextMenu.
    pointLabels[curve].append(p.label);
    plottedEnergies.append(p.energy.value);
    g->addCurveData(p.energy.value, e, PointsCarrier, 0);
    lo = std::min(lo, e - de);
    hi = std::max(hi, e + de);
  }
  g->setXScaleAuto(0);
  // Leaves 5 per cent of room: bounds of 0.5 and 2 give a scale from 0.475 to 2.1. The floor stays
  // above zero because a logarithmic axis cannot show zero, and the top stops at 102.
  if (hi >= lo) g->setYScale(std::max(1e-30, 0.95 * lo), std::min(102.0, 1.05 * hi), 0);
  update();
}

// Samples the fit every 5 keV from 10 per cent below low to at most 5 keV above high: 100 and 200
// give 90, 95 and so on up to 205. An empty or reversed range leaves the old curve in place.
void EfficiencyCalibrationPlotWidget::setEfficiencyCurve(void* document, double low, double high) {
  if (low >= high) return;
  CGrapher* g = grapher_;
  g->clearCurve(EfficiencyCurve, 0);
  double smallest = 1e300, largest = -1e300;
  bool sampled = false;
  for (double e = 0.9 * low; e <= high + 5.0; e += 5.0) {
    if (e <= 0) continue;
    double eff = 0;
    // A non-zero return means no value for this energy. The range test is negated so that a NaN,
    // which fails both comparisons, is skipped as well.
    if (gxCALEffGetEffOfEn(document, e, 0.0, &eff, nullptr) != 0 || !(eff > 1e-30 && eff < 1000))
      continue;
    g->addCurveData(e, 100.0 * eff, EfficiencyCurve, 0);
    smallest = std::min(smallest, 100.0 * eff);
    largest = std::max(largest, 100.0 * eff);
    sampled = true;
  }
  // The scale left by setPoints is only widened, so the points stay in view. With nothing sampled
  // it keeps its range, apart from clamping the lower end to a positive value.
  const double yMin = g->yScaleMin(0), yMax = g->yScaleMax(0);
  if (sampled)
    g->setYScale(std::max(1e-30, std::min(smallest, yMin)), std::max(1.05 * largest, yMax), 0);
  else
    g->setYScale(std::min(1e30, std::max(1e-30, yMin)), yMax, 0);
  update();
}

// Residuals are plotted as stored, without the factor 100 that setPoints applies to efficiencies.
// Showing the residual graph is the last step, undoing what clearFit hid.
void EfficiencyCalibrationPlotWidget::setResiduals(const std::vector<stEfficiencyPoint>& points,
                                                   const QMap<int, QColor>& colours,
                                                   const QMap<int, QString>& paths) {
  CGrapher* g = grapher_;
  g->clearCurve(ResidualsCarrier, 1);
  for (int curve : residualCurves) g->clearCurve(curve, 1);
  residualCurves.clear();
  if (points.empty()) return;
  const CalibrationPlotLook l = look();
  for (auto it = paths.constBegin(); it != paths.constEnd(); ++it) {
    const int curve = ResidualsCarrier + it.key();
    residualCurves.append(curve);
    g->setMarkerAttribute(markerOf(l.markerType), colours.value(it.key()), l.markerSize, curve, 1);
    g->setLineAttribute(CGrapher::LT_None, Qt::red, 1, curve, 1);
  }
  double lo = 1e13, hi = -1e13;
  for (const stEfficiencyPoint& p : points) {
    const double d = p.residual;
    // A residual of exactly zero is left out, since the relative uncertainty below divides by it.
    if (!p.include || d == 0.0) continue;
    const double f = p.fittedEfficiency.value;
    const double t = f > 0 ? p.fittedEfficiency.uncertainty / f : p.fittedEfficiency.uncertainty;
    // The relative uncertainties of fit and residual add in quadrature. A fit of 0.02 ± 0.0006
    // gives 0.03, a residual of 0.004 ± 0.00016 gives 0.04; together that is 0.05, and the error
    // bar is 0.05 * 0.004 = 0.0002.
    const double u = std::sqrt(t * t + std::pow(p.residualUncertainty / d, 2));
    const double r = d, m = std::fabs(u * r);
    if (r + m >= 100 || r - m <= -100) continue;
    g->addCurveData(p.energy.value, r, 0.0, p.energy.uncertainty, m, ResidualsCarrier, 1);
    // Without paths fileKeyOf returns 0, and the point would land on the carrier curve a second
    // time.
    if (!paths.isEmpty())
      g->addCurveData(p.energy.value, r, 0.0, p.energy.uncertainty, m,
                      ResidualsCarrier + fileKeyOf(p, paths), 1);
    lo = std::min(lo, r - m);
    hi = std::max(hi, r + m);
  }
  // The margin goes outwards whatever the sign: -0.04 becomes -0.046 and 0.01 becomes 0.0085. The
  // larger magnitude then serves both ends, which keeps zero in the middle of the axis.
  lo -= 0.15 * std::fabs(lo);
  hi += 0.15 * std::fabs(hi);
  const double c = std::max(std::fabs(lo), std::fabs(hi));
  // Below 0.02 the axis stops shrinking, so that tiny residuals are not blown up to full height;
  // at the other end it stops at 100.
  if (c > 0.02) {
    g->setYAxisFixPrecsion(c >= 100 ? 0 : -1, 1);
    g->setYScale(c >= 100 ? -100 : -c, c >= 100 ? 100 : c, 1);
  } else {
    g->setYAxisFixPrecsion(-1, 1);
    g->setYScale(-0.02, 0.02, 1);
  }
  setResidualsHidden(false);
}

void EfficiencyCalibrationPlotWidget::clearPoints() {
  grapher_->clearCurve(0, 0);
  grapher_->clearCurve(PointsCarrier, 0);
  grapher_->clearCurve(EfficiencyCurve, 0);
  for (int key : pointLabels.keys()) grapher_->clearCurve(key, 0);
  // Zero stands for no marker placed: setCrossoverPoint and the dialog's fillCrossoverList both
  // test the crossover energy against it.
  markedEnergy = 0;
  crossoverEnergy = 0;
  update();
}

void EfficiencyCalibrationPlotWidget::clearFit() {
  grapher_->clearCurve(EfficiencyCurve, 0);
  grapher_->clearCurve(ResidualsCarrier, 1);
  for (int curve : residualCurves) grapher_->clearCurve(curve, 1);
  setResidualsHidden(true);
}

void EfficiencyCalibrationPlotWidget::clearAll() {
  clearPoints();
  clearFit();
}

// The y axis of the residual graph stays linear, because residuals can be negative.
void EfficiencyCalibrationPlotWidget::setLogScale(bool on) {
  const CGrapher::enScaleType t = on ? CGrapher::ST_Log : CGrapher::ST_Linear;
  grapher_->setXScaleType(t, 0);
  grapher_->setYScaleType(t, 0);
  grapher_->setXScaleType(t, 1);
  // This repaint comes before the energies are turned into pixel columns; the one at the end shows
  // the tracers at their new places.
  repaint();
  // Pixel columns change with the scale type.
  grapher_->updateTracer(grapher_->DC2WCx(markedEnergy, 1), 0, 1);
  if (crossoverShown)
    grapher_->updateTracer(grapher_->DC2WCx(crossoverEnergy, 0), CrossoverTracer, 0);
  repaint();
}

void EfficiencyCalibrationPlotWidget::setCrossoverShown(bool shown) {
  crossoverShown = shown;
  grapher_->setTracerState(shown, CrossoverTracer, 0);
}

// While the marker is off the energy is dropped, not remembered, so it has to be given again after
// setCrossoverShown(true).
void EfficiencyCalibrationPlotWidget::setCrossoverPoint(double energy) {
  grapher_->setTracerState(crossoverShown, CrossoverTracer, 0);
  if (!crossoverShown) return;
  grapher_->updateTracer(grapher_->DC2WCx(energy, 0), CrossoverTracer, 0);
  // The first placement after construction or clearPoints is painted at once; later moves wait for
  // the normal update.
  if (crossoverEnergy == 0.0) repaint();
  crossoverEnergy = energy;
  update();
}

void EfficiencyCalibrationPlotWidget::showLineMarker(bool show, double energy, const QString& label,
                                                     int curve) {
  // The energy is kept only when showMarker reports success, since setLogScale later puts the
  // residual tracer back at this value.
  if (showMarker(show, energy, label, curve, 0, curve == EfficiencyCurve)) markedEnergy = energy;
}

void EfficiencyCalibrationPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const int px = qRound(event->localPos().x());
  const int py = qRound(event->localPos().y());
  if (grapher_->isHidden(0) || !grapher_->inDataArea(px, py, 0)) return;
  int curve = -1;
  double x = 0, y = 0;
  if (!grapher_->locateDataPoint(px, py, 0, curve, x, y)) return;
  double mx = 0, my = 0;
  grapher_->inDataArea(px, py, mx, my, 0);
  // What is sent is the energy under the pointer, not that of the located point; the point only
  // decides whether anything is sent.
  emit mouseMoveInPlot(mx);
}

QMenu* EfficiencyCalibrationPlotWidget::buildContextMenu(const QPoint& pos) {
  if (!grapher_->inDataArea(pos.x(), pos.y(), 0)) return nullptr;
  const QString icons = toolbarIconFolder();
  auto* menu = new QMenu(this);
  int curve = -1, index = -1;
  double energy = 0, efficiency = 0;
  // The first curve in key order with a point at a distance of 9 or less is taken, even if a later
  // curve has a nearer one.
  for (auto it = pointLabels.constBegin(); it != pointLabels.constEnd(); ++it) {
    int i = -1, distance = 0;
    double x = 0, y = 0;
    if (grapher_->locateDataPointFromCurve(pos.x(), pos.y(), 0, it.key(), i, x, y, distance) &&
        distance <= 9) {
      curve = it.key();
      index = i;
      energy = x;
      efficiency = y;
      break;
    }
  }
  if (curve >= 0) {
    // Efficiencies under 1 per cent switch to E-notation, so 0.45 reads 4.50E-01.
    QString title = QStringLiteral("[En = %1 keV, Eff = %2 %]")
                        .arg(energy, 0, 'f', 2)
                        .arg(efficiency, 0, efficiency < 1 ? 'E' : 'f', 2);
    const QVector<QString>& labels = pointLabels[curve];
    if (index >= 0 && index < labels.size())
      title = labels[index].section(QLatin1Char(' '), 0, 0) + ' ' + title;
    QAction* head = menu->addAction(QIcon(icons + QStringLiteral("Nuclear.png")), title);
    head->setEnabled(false);
    menu->addSeparator();
    QAction* exclude =
        menu->addAction(QIcon(icons + QStringLiteral("Exclude.png")), tr("Exclude data point"));
    connect(exclude, &QAction::triggered, this, [this, curve, index] {
      // The coordinates are read when the action fires, so the curve must not be refilled while
      // the menu is open. The efficiency goes out in per cent.
      emit dataPointRemoved(grapher_->xData(index, curve, 0), grapher_->yData(index, curve, 0));
    });
    QList<double> sorted = plottedEnergies;
    std::sort(sorted.begin(), sorted.end());
    const int p = sorted.indexOf(energy);
    // At least two points must lie on either side of a crossover: of seven energies, positions 2,
    // 3 and 4 qualify. fillCrossoverList trims its list by the same rule, and the two have to
    // agree.
    if (crossoverShown && p >= 2 && p <= sorted.size() - 3) {
      menu->addSeparator();
      QAction* cross = menu->addAction(QIcon(icons + QStringLiteral("Target.png")), QString());
      cross->setCheckable(true);
      cross->setData(energy);
      QFont f = cross->font();
      if (energy == crossoverEnergy) {
        cross->setText(tr("Currently the crossover point"));
        cross->setChecked(true);
        f.setWeight(75);
        cross->setEnabled(false);
      } else {
        cross->setText(tr("Set as crossover point"));
        cross->setChecked(false);
        f.setWeight(50);
        connect(cross, &QAction::triggered, this,
                [this, energy] { emit setAsCrossoverPoint(energy); });
      }
      cross->setFont(f);
    }
  }
  if (crossoverShown) {
    int i = -1, distance = 0;
    double x = 0, y = 0;
    // The distance is not tested here; the colour entry depends on the carrier point found being
    // the crossover itself.
    if (grapher_->locateDataPointFromCurve(pos.x(), pos.y(), 0, PointsCarrier, i, x, y, distance) &&
        x == crossoverEnergy) {
      QPixmap swatch(100, 100);
      swatch.fill(grapher_->getTracerColour(CrossoverTracer, 0));
      QAction* colour = menu->addAction(QIcon(swatch), tr("Set crossover line color"));
      connect(colour, &QAction::triggered, this,
              &EfficiencyCalibrationPlotWidget::chooseCrossoverColour);
    }
  }
  if (!menu->isEmpty()) menu->addSeparator();
  addExportAction(menu);
  return menu;
}

void EfficiencyCalibrationPlotWidget::chooseCrossoverColour() {
  QColorDialog dialog(grapher_->getTracerColour(CrossoverTracer, 0), this);
  dialog.setWindowTitle(tr("Select color"));
  dialog.setOption(QColorDialog::ShowAlphaChannel);
  if (prompts().exec(&dialog) != QDialog::Accepted || !dialog.selectedColor().isValid()) return;
  VelotraSettings s;
  // Stored as well as applied, so that the next widget's setupGraphs starts with it.
  s.setValue(kCrossoverColourKey, dialog.selectedColor());
  grapher_->setTracerColour(dialog.selectedColor(), CrossoverTracer, 0);
}

void EfficiencyCalibrationPlotWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildContextMenu(event->pos());
  if (menu) menu->exec(event->globalPos());
  // The menu has this widget as parent and would otherwise live as long as it does. Deleting the
  // null of a position outside the data area does nothing.
  delete menu;
  event->accept();
}
