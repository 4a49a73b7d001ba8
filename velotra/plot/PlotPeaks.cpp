// Peak markers and their labels, the refresh of the default labels, and the
// label highlight the peak dock drives.
#include <QColor>
#include <algorithm>
#include <cmath>

#include "IconsColours.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
bool isAutoPeak(peakType t) { return t == peakAutoInRoi || t == peakSearch; }

// Only the labels the document made itself follow the calibration: "PA ["
// and "PM [" at the start. A user's label that merely contains the letters
// stays as it is.
bool isDefaultLabel(const QString& label) {
  return label.startsWith(QLatin1String("PA [")) || label.startsWith(QLatin1String("PM ["));
}
// Where labels crowd, the plot keeps those of identified peaks, then those
// of the most significant; every peak label comes before a radiation
// marker's (rank 0).
double labelRank(void* h, double centroid, bool identified) {
  double significance = 0;
  if (gxPEAKGetSignificance(h, centroid, &significance) != 0 || !std::isfinite(significance) ||
      significance < 0)
    significance = 0;
  return 1.0 + (identified ? 1e9 : 0.0) + std::min(significance, 1e8);
}
}  // namespace

void SpectrumPlotWidget::addPeaks(void* h) {
  // The peaks are the fitting thread's until the fit is over.
  if (!h || fitRunning) return;
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/model"));
  const QColor colour = storedColour(s.value(QStringLiteral("peak/color")), QColor(0, 0, 0));
  const QColor colourNotId =
      storedColour(s.value(QStringLiteral("peak/colorNotID")), QColor(0, 0, 0));
  const QString prefix = s.value(QStringLiteral("peak/notIDprefix"), tr("not ID")).toString();
  const double angle = s.value(QStringLiteral("peak/labelangle"), 0).toDouble();
  s.endGroup();

  CGrapher& g = *plotGrapher;
  g.clearCurve(ckPeaksAuto, 0);
  g.clearCurve(ckLabelsAuto, 0);
  for (int curve : {int(ckLabelsAuto), int(ckLabelsManual)}) {
    g.setLineAttribute(CGrapher::LT_None, Qt::white, 0, curve, 0);
    g.setMarkerAttribute(CGrapher::MT_LineFromBottom, colour, 1, curve, 0);
    g.setMarkerLabel(CGrapher::ML_Text, curve, 0);
  }
  g.setMarkerLabelRotationAngle(-angle, ckLabelsAuto, 0);
  g.clearCurve(ckPeaksManual, 0);
  g.clearCurve(ckLabelsManual, 0);

  int nPeaks = 0;
  if (gxPEAKGetNumber(h, &nPeaks) != 0 || nPeaks <= 0) return;
  const std::vector<uint32_t>& counts = countsOf(h);
  if (counts.empty()) return;
  const int n = int(counts.size());
  const double d = yDivisor(h);
  QVector<double> y(n, -1.0);
  QVector<QString> autoLabels, manualLabels;
  QVector<double> autoRanks, manualRanks;
  bool nidDone = false;
  if (gxNIDgetIsdone(h, &nidDone) != 0) nidDone = false;
  // Named once for all the peaks.
  const QString colourName = colour.name(), colourNotIdName = colourNotId.name();
  for (const stDataHolder& p : peakCentroids(h)) {
    const double c = p.value;
    const double xc = xOfChannel(h, c);
    const int k = int(c);
    if (k > 0 && k < n) y[k] = counts[size_t(k)] / d;
    QString label;
    if (gxPEAKGetLabel(h, c, &label) != 0) label.clear();
    if (isDefaultLabel(label) && !fitRunning) {
      double e = 0;
      const int rc = mcsMode ? gxDEVGetMcsTimeFromChannel(h, c, &e) : gxCALEnGetEnOfChn(h, c, &e);
      if (rc != 0 || !std::isfinite(e)) e = 0;
      label = label.left(3) + QStringLiteral("[%1]").arg(e, 0, 'f', 2);
      gxPEAKSetLabel(h, c, label);
    }
    bool identified = false;
    stNucLib line;
    if (gxPEAKGetNucLibData(h, c, &identified, &line) != 0) identified = false;
    QString text;
    if (identified)
      text = QStringLiteral("\\color{%1}{%2}").arg(colourName, line.label);
    else if (!nidDone)
      text = QStringLiteral("\\color{%1}{%2}").arg(colourName, label);
    else
      text = QStringLiteral("\\color{%1}{%2 - %3}").arg(colourNotIdName, prefix, label);
    if (!nidLabelsShown && identified) text.clear();
    peakType type = peakManual;
    if (gxPEAKGetType(h, c, &type) != 0) type = peakManual;
    const int curve = isAutoPeak(type) ? ckLabelsAuto : ckLabelsManual;
    (isAutoPeak(type) ? autoLabels : manualLabels) << text;
    (isAutoPeak(type) ? autoRanks : manualRanks) << labelRank(h, c, identified);
    g.addLinkedCurveData(xc, curve, ckSpectrum, 0);
  }
  // Both curves share the one pair of arrays, and the x with the spectrum's.
  const QVector<double>& x = channelPositions(h, n);
  g.setCurveData(x, y, ckPeaksAuto, 0);
  g.setCustomLabels(autoLabels, ckLabelsAuto, 0);
  g.setCustomLabelPriorities(autoRanks, ckLabelsAuto, 0);
  g.setMarkerLabelRotationAngle(-angle, ckLabelsAuto, 0);
  g.setCurveData(x, y, ckPeaksManual, 0);
  g.setCustomLabels(manualLabels, ckLabelsManual, 0);
  g.setCustomLabelPriorities(manualRanks, ckLabelsManual, 0);
  g.setMarkerLabelRotationAngle(-angle, ckLabelsManual, 0);
  g.replot(-1);
  update();
}

void SpectrumPlotWidget::highlightPeakLabel(bool state, double xPos) {
  if (!document) return;
  QString label;
  peakType type = peakNone;
  if (gxPEAKGetLabel(document, xPos, &label) != 0 || gxPEAKGetType(document, xPos, &type) != 0) return;
  const double x = xOfChannel(document, xPos);
  if (!hasFocus() && (x < plotGrapher->xScaleMin(0) || x > plotGrapher->xScaleMax(0))) moveCursorTo(x);
  plotGrapher->highLightLabel(state, x, QString(), isAutoPeak(type) ? ckLabelsAuto : ckLabelsManual, 0);
  highlightedCentroid = state ? xPos : 0;
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::clearHighlightedLabels() {
  plotGrapher->highLightLabelClear(ckLabelsAuto, 0);
  plotGrapher->highLightLabelClear(ckLabelsManual, 0);
  highlightedCentroid = 0;
  plotGrapher->replot(-1);
  update();
}
