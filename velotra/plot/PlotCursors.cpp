// The main cursor and the extra cursors that mark sum, escape, backscatter
// and Compton positions of the cursor energy, and the radiation markers of
// curve 105.
#include <QCoreApplication>
#include <cmath>

#include "IconsColours.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
using CursorFunction = int (*)(void*, double, double, double*, double*);
// One row per extra cursor. The row of index i must stand at place i - 1 of the table, because
// placeExtraCursors reaches it by position and not by a search. Tracer 0 is the main cursor and
// has no row.
struct ExtraCursor {
  int index;
  const char* name;  // key of enabledCursors, in English
  const char* label;
  // Takes the document and the cursor energy in MeV and writes the energy of the related position,
  // also in MeV. A result other than 0 means that there is no position to show.
  CursorFunction compute;
};
// clang-format off
const ExtraCursor kCursors[] = {
    {1, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "Sum (2x)"), "Sum ", gxCALEnGetSum2Peak},
    {2, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "Sum (3x)"), "Sum3 ", gxCALEnGetSum3Peak},
    {3, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "Single escape"), "SE ", gxCALEnGetEscape1},
    {4, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "Double escape"), "DE", gxCALEnGetEscape2},
    {5, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "Backscatter"), "Bsc ", gxCALEnGetBackScatterPeak},
    {6, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "Compton edge"), "Comp ", gxCALEnGetComptonEdge},
    {7, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "X-ray escape (K-lines)"), "XescK ", gxCALEnGetxRayEscapeK},
    {8, QT_TRANSLATE_NOOP("SpectrumPlotWidget", "X-ray escape (L-lines)"), "XescL ", gxCALEnGetxRayEscapeL},
};
// clang-format on

// A stored name in the current language or in English: choices saved under
// another language are still found.
const ExtraCursor* cursorNamed(const QString& name) {
  for (const ExtraCursor& c : kCursors)
    if (name == QLatin1String(c.name) || name == QCoreApplication::translate("SpectrumPlotWidget", c.name))
      return &c;
  // An unknown name gives null, which setupCursors skips, so a stale entry in the settings does no
  // more than that.
  return nullptr;
}

// Types 0 and 3 share one marker. This lets setupCursors store 3 for a requested 0 and later be
// called with the stored type without a change in the picture.
CGrapher::enMarkerType cursorMarker(int type) {
  switch (type) {
    case 0:
    case 3: return CGrapher::MT_LineFromBottom;
    case 1: return CGrapher::MT_Circle;
    case 2: return CGrapher::MT_Arrow;
    case 4: return CGrapher::MT_LineFromTop;
    case 5: return CGrapher::MT_FullLine;
    default: return CGrapher::MT_None;
  }
}
}  // namespace

// Reads the settings, works out which tracers are on, then configures every tracer in
// tracerStates. It can be called again after a setting has changed; toggleMultipleCursors does so.
void SpectrumPlotWidget::setupCursors(int type) {
  tracingEnabled = true;
  mainCursorType = type;
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/spectrumplot/cursors"));
  const QColor colour = storedColour(s.value(QStringLiteral("color")), QColor(255, 0, 0));
  const QVariantMap enabled = s.value(QStringLiteral("enabledCursors")).toMap();
  plotGrapher->setROIMarkerCurve(ckMarking, 0);
  const bool multiple = s.value(QStringLiteral("usemultiplecursors"), true).toBool();
  const double angle = s.value(QStringLiteral("angle"), 0.0).toDouble();
  s.endGroup();
  for (auto it = enabled.begin(); it != enabled.end(); ++it) {
    const ExtraCursor* c = cursorNamed(it.key());
    // With multiple cursors switched off, each named extra cursor is stored as off, whatever its
    // own choice. The choices in the settings are not touched, so they return with the switch. An
    // index that no stored name refers to keeps its state.
    if (c) tracerStates[c->index] = it.value().toBool() && multiple;
  }
  // Set after the loop so that the main cursor is on whatever the settings hold.
  tracerStates[0] = true;
  const CGrapher::enMarkerType marker = cursorMarker(type);
  if (type == 0) mainCursorType = 3;
  bool anyExtra = false;
  // Needed before the second loop, since the style of tracer 0 depends on whether another tracer
  // is on.
  for (auto it = tracerStates.begin(); it != tracerStates.end(); ++it)
    if (it.key() != 0 && it.value()) anyExtra = true;
  for (auto it = tracerStates.begin(); it != tracerStates.end(); ++it) {
    const int index = it.key();
    // The main cursor is highlighted only when extra ones are shown beside it. The extra ones
    // carry a text that tells them apart. The flags are combined as an int and cast back to the
    // enum in the call below.
    const int style = index == 0 ? (anyExtra ? CGrapher::ML_Highlighted | CGrapher::ML_XY : CGrapher::ML_XY)
                                 : CGrapher::ML_Text | CGrapher::ML_XY;
    plotGrapher->enableTracer(it.value(), marker, CGrapher::enMarkerLabel(style), ckSpectrum, index, 0);
    QString label;
    // Tracer 0 matches no row, so its label stays empty.
    for (const ExtraCursor& c : kCursors)
      if (c.index == index) label = QLatin1String(c.label);
    plotGrapher->setTracerLabel(QStringLiteral("\\color{%1}{%2}").arg(colour.name(), label), index, 0);
    plotGrapher->setTracerColour(colour, index, 0);
    plotGrapher->setTracerRotationAngle(angle, 0);
  }
  plotGrapher->setIsNotNew();
  update();
}

void SpectrumPlotWidget::toggleMultipleCursors() {
  const QString key = QStringLiteral("preferences/spectrumplot/cursors/usemultiplecursors");
  const bool v = VelotraSettings().value(key, true).toBool();
  emit multipleCursorsToggled(!v);
  // The new value has to be stored before setupCursors runs, because that method reads it back
  // from the settings rather than taking it as an argument.
  VelotraSettings().setValue(key, !v);
  setupCursors(mainCursorType);
}

void SpectrumPlotWidget::enableTracing(bool state) {
  tracingEnabled = state;
  trackCursor(nullptr);
}

void SpectrumPlotWidget::enableTracing() { enableTracing(true); }

// x is the main cursor's position in axis units. Each enabled extra cursor is worked out from its
// energy, which needs a finished energy calibration even when the axis shows channels; without one
// nothing is moved.
void SpectrumPlotWidget::placeExtraCursors(double x) {
  if (!document) return;
  bool done = false;
  if (gxCALEnIsDone(document, &done, nullptr) != 0 || !done) return;
  // The calibration functions work in MeV and the axis in keV. A cursor at 661.7 keV goes in as
  // 0.6617; if a function answers 1.3234, the tracer belongs at 1323.4 keV, or at the channel of
  // that energy.
  const double e = xUnit == 1 ? x / 1000.0 : energyDCFromChn(document, x) / 1000.0;
  for (auto it = tracerStates.begin(); it != tracerStates.end(); ++it) {
    // Skips the main cursor and keeps the index into kCursors within its eight rows.
    if (it.key() < 1 || it.key() > 8 || !it.value()) continue;
    double r = 0;
    if (kCursors[it.key() - 1].compute(document, e, 0.0, &r, nullptr) != 0) continue;
    double rx = r * 1000.0;
    if (xUnit == 0) rx = chnFromEnergyDC(document, rx);
    // updateTracer takes the converted coordinate, not the axis value, hence the call to DC2WCx.
    plotGrapher->updateTracer(plotGrapher->DC2WCx(rx, 0), it.key(), 0);
  }
}

// Three fixed steps instead of a continuous scale. The bounds are exclusive: 0.75 gives 50, and
// 0.25 gives 30.
int SpectrumPlotWidget::markerLevel(double intensity) {
  if (intensity > 0.75) return 100;
  if (intensity > 0.25) return 50;
  return 30;
}

QString SpectrumPlotWidget::markerText(const QString& label, const QColor& colour) const {
  return QStringLiteral("\\color{%1}{%2}").arg(colour.name(), label);
}

namespace {
QColor indicatorColour() {
  return storedColour(VelotraSettings().value(QStringLiteral(
                          "preferences/nuclearLibrary/nuclearLibraryIndicatorColor")),
                      QColor(0, 100, 0));
}
}  // namespace

// The energy is in MeV. The result is the new marker's place in markers, or -1 when it lies
// outside the visible x range. A place is good only until markers is cleared or an earlier entry
// is removed.
int SpectrumPlotWidget::addRadiationMarker(double energy, const QString& label, double intensity) {
  double x = energy * 1000.0;
  if (xUnit == 0) x = chnFromEnergyDC(document, x);
  CGrapher& g = *plotGrapher;
  // Written as a negated test so that a position that is no number is turned away too.
  if (!(x > g.xScaleMin(0) && x < g.xScaleMax(0))) return -1;
  g.addCurveData(x, g.yScaleMax(0) - 3, ckRadiations, 0);
  g.setCustomLabel(x, markerText(label, indicatorColour()), ckRadiations, 0);
  g.setIntensityOfMaker(x, markerLevel(intensity), ckRadiations, 0);
  // The entry keeps the energy in MeV and the plain label, not the axis position or the coloured
  // text. Later searches therefore work the same whichever unit the axis shows.
  markers.push_back({energy, label, double(markerLevel(intensity)), false});
  g.replot(-1);
  update();
  return markers.size() - 1;
}

void SpectrumPlotWidget::highlightRadiationMarker(double energy, const QString& label, bool on) {
  double x = energy * 1000.0;
  if (xUnit == 0) x = chnFromEnergyDC(document, x);
  CGrapher& g = *plotGrapher;
  if (x >= g.xScaleMin(0) && x <= g.xScaleMax(0)) {
    QString text = label;
    const bool found = g.highLightMarker(x, text, on, ckRadiations, 0);
    // A marker that is not there yet is added with full intensity and then highlighted. Switching
    // off never adds one. The bounds above include the edges and those of addRadiationMarker do
    // not, so the result has to be checked.
    if (!found && on && addRadiationMarker(energy, label, 1.0) >= 0) {
      // Set back to the label so that the second call starts from the same text as the first.
      text = label;
      g.highLightMarker(x, text, on, ckRadiations, 0);
    }
    // Energies are compared exactly, so the caller must pass the same value the marker was added
    // with. Every entry that matches gets the new state.
    for (Marker& m : markers)
      if (m.energy == energy && m.label == label) m.highlighted = on;
  }
  g.replot(-1);
  update();
}

void SpectrumPlotWidget::removeRadiationMarker(double energy, const QString& label) {
  double x = energy * 1000.0;
  if (xUnit == 0) x = chnFromEnergyDC(document, x);
  CGrapher& g = *plotGrapher;
  if (!(x > g.xScaleMin(0) && x < g.xScaleMax(0))) return;
  QString text = label;
  // The point and the list entry go only if the graph had the label, which keeps the three in
  // step. Of several equal entries one is removed per call.
  if (g.removeCurveLabel(x, text, ckRadiations, 0)) {
    g.removeCurvePoint(x, ckRadiations, 0);
    for (int i = 0; i < markers.size(); ++i)
      if (markers[i].energy == energy && markers[i].label == label) {
        markers.remove(i);
        break;
      }
  }
  g.replot(-1);
  update();
}

// Curve and list are emptied together, as each point drawn by the methods above has its entry in
// markers.
void SpectrumPlotWidget::clearRadiationMarkers() {
  plotGrapher->clearCurve(ckRadiations, 0);
  markers.clear();
  plotGrapher->replot(-1);
  update();
}

// Replaces all markers at once. Labels and levels are collected and set in one call each, and the
// graph is redrawn once after the loop, unlike repeated calls of addRadiationMarker.
void SpectrumPlotWidget::setRadiationMarkers(const QVector<double>& energies, const QVector<QString>& labels,
                                             const QVector<double>& intensities) {
  clearRadiationMarkers();
  CGrapher& g = *plotGrapher;
  const double a = g.xScaleMin(0), b = g.xScaleMax(0), top = g.yScaleMax(0) - 3;
  const QColor colour = indicatorColour();
  QVector<QString> texts;
  QVector<int> levels;
  // Lists of different lengths are cut to the shortest, so no index runs past an end.
  const int n = std::min({energies.size(), labels.size(), intensities.size()});
  for (int i = 0; i < n; ++i) {
    double x = energies[i] * 1000.0;
    if (xUnit == 0) x = chnFromEnergyDC(document, x);
    if (x < a || x > b) continue;
    g.addCurveData(x, top, ckRadiations, 0);
    // Texts and levels are gathered only for points that were added, so that they pair with the
    // points by position. If the second of three energies is out of view, two points get two
    // texts.
    texts << markerText(labels[i], colour);
    levels << markerLevel(intensities[i]);
    markers.push_back({energies[i], labels[i], double(levels.last()), false});
  }
  g.setCustomLabels(texts, ckRadiations, 0);
  g.setIntensityOfMaker(levels, ckRadiations, 0);
  g.setMarkerLabelRotationAngle(-90, ckRadiations, 0);
  g.replot(-1);
  update();
}

// The first number is not used; the marker is placed by dEnergy, in MeV. The returned index is
// dropped, so the caller does not learn whether the energy was in view.
void SpectrumPlotWidget::addSmartMarkerFromEnCal(double, double dEnergy, QString& strLabel, double dIntensity) {
  addRadiationMarker(dEnergy, strLabel, dIntensity);
}
