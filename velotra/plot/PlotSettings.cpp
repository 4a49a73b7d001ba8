// The plot's looks and modes from the preferences, read anew at each call.
#include "IconsColours.h"
#include "QBalloonTip.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
// The key is looked up under the group the caller has open in s, so one short key such as
// line/color serves a different preference in each block below.
QColor colourOf(VelotraSettings& s, const QString& key, const QColor& fallback) {
  return storedColour(s.value(key), fallback);
}

// A stored type number the preferences do not offer reads as the default.
int offeredType(VelotraSettings& s, const QString& key, int high, int fallback) {
  // A missing key yields the fallback and converts cleanly, while text that is no number leaves ok
  // false. With high 5 and fallback 3, a stored 5 is kept, and 6, -1 or abc give 3, so the callers
  // cast only numbers from the offered range to an enum.
  bool ok = false;
  const int n = s.value(key, fallback).toInt(&ok);
  return ok && n >= 0 && n <= high ? n : fallback;
}

// markers/... and line/... of one curve group.
void applyCurveStyle(CGrapher& g, VelotraSettings& s, int curve, int graph, int markerType, int markerSize,
                     const QColor& markerColour, int lineType, int lineSize, const QColor& lineColour) {
  g.setMarkerAttribute(
      CGrapher::enMarkerType(offeredType(s, QStringLiteral("markers/type"), 9, markerType)),
      colourOf(s, QStringLiteral("markers/color"), markerColour),
      s.value(QStringLiteral("markers/size"), markerSize).toInt(), curve, graph);
  g.setLineAttribute(CGrapher::enLineType(offeredType(s, QStringLiteral("line/type"), 5, lineType)),
                     colourOf(s, QStringLiteral("line/color"), lineColour),
                     s.value(QStringLiteral("line/size"), lineSize).toInt(), curve, graph);
}

void applyFrame(CGrapher& g, VelotraSettings& s, int graph) {
  g.setFontSize(s.value(QStringLiteral("fontsize"), 12).toInt(), graph);
  g.setFrame(s.value(QStringLiteral("framedplot"), false).toBool(), graph);
  g.setBackground(colourOf(s, QStringLiteral("backcolor1"), QColor(0, 85, 255)),
                  colourOf(s, QStringLiteral("backcolor2"), QColor(255, 255, 255)), graph);
}
}  // namespace

// Sets the axes up directly instead of through changeXAxisUnit and setYAxisUnit, because those
// also convert the visible range, and setYAxisUnit updates the plot for a document. The remaining
// looks and modes come from applySettings at the end.
void SpectrumPlotWidget::readInitialSettings() {
  CGrapher& g = *plotGrapher;
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  // Any x unit but 1 is channels: the conversions know only these two.
  // Energy where a document is calibrated unless the user chose channels;
  // the axis starts in channels, as a plot without a document is, and
  // each document shows what it can (updatePlot).
  preferredXUnit = s.value(QStringLiteral("xScale"), 1).toInt() == 1 ? 1 : 0;
  xUnit = 0;
  g.setXaxisType(CGrapher::XA_Fixed, 0);
  g.setXAxisTitle(QObject::tr("Channel"), 0);
  g.setXAxisFixPrecsion(0, 0);
  g.setXAxisDataFactor(1, 0);
  yUnit = s.value(QStringLiteral("yScale"), 0).toInt() == 1 ? 1 : 0;
  if (yUnit == 0) {
    g.setYaxisType(CGrapher::YA_Fixed, 0);
    g.setYAxisTitle(QObject::tr("Counts"), 0);
    g.setYAxisFixPrecsion(0, 0);
  } else {
    g.setYaxisType(CGrapher::YA_Scientific, 0);
    g.setYAxisTitle(QObject::tr("Counts/sec"), 0);
    g.setYAxisFixPrecsion(1, 0);
  }
  g.setBox(false, 1);
  g.setAxisTitles(QString(), tr("Residuals"), 1);
  // Graph 1 carries the residuals and follows the x axis of graph 0. That is why the zoom code
  // sets x ranges on graph 0 and gives graph 1 a y range alone.
  g.setFollowXAxis(0, 1);
  g.setXAxisCrossing(true, 1);
  g.setXScaleTicks(0, 1);
  g.setYScaleTicks(s.value(QStringLiteral("residuals/noticks"), 5).toInt(), 1);
  g.setGraphArea(0, 1, 0, 0.25, 1);
  s.endGroup();
  // True leaves out the unit block: the units are already set above, and that block would update
  // the plot for a document.
  applySettings(true);
}

// With skipUnits false the units are switched and the plot is updated for the current document
// before the curve styles are applied; the replot at the end then shows the new styles.
void SpectrumPlotWidget::applySettings(bool skipUnits) {
  CGrapher& g = *plotGrapher;
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  applyFrame(g, s, 0);
  scaleType = offeredType(s, QStringLiteral("scaleType"), 2, 0);
  g.setYScaleType(CGrapher::enScaleType(scaleType), 0);
  if (!skipUnits) {
    // The preference as it is: a document that cannot show energy shows
    // channels without making channels the preference of the next ones.
    preferredXUnit = s.value(QStringLiteral("xScale"), 1).toInt() == 1 ? 1 : 0;
    // Taken while the group is still open, as the calls below come after endGroup. The number goes
    // on unaltered: setYAxisUnit switches on 0 or 1 and keeps the current unit for any other.
    const int y = s.value(QStringLiteral("yScale"), 0).toInt();
    s.endGroup();
    changeXAxisUnit(document, shownXUnit(document, preferredXUnit));
    updatePlot(document);
    setYAxisUnit(document, y);
  } else {
    s.endGroup();
  }

  s.beginGroup(QStringLiteral("preferences/spectrumplot/cursors"));
  const int type = s.value(QStringLiteral("type"), 0).toInt();
  roiSelectionMode = s.value(QStringLiteral("ROIselectionMode"), 0).toInt();
  // With 1, finishZoom answers a drag too small for a zoom by going back to the full spectrum.
  zoomMode = s.value(QStringLiteral("zoomMode"), 0).toInt();
  s.endGroup();
  setupCursors(type);
  // The status bar shows it while the pointer is over the plot.
  setStatusTip(gestureHelp().replace(QLatin1Char('\n'), QStringLiteral("; ")));

  s.beginGroup(QStringLiteral("preferences/spectrumplot/spectrum"));
  g.setXGrids(s.value(QStringLiteral("plot/xgrid"), false).toBool(), 0);
  g.setYGrids(s.value(QStringLiteral("plot/ygrid"), false).toBool(), 0);
  // The numbers are the defaults for a missing type or size, here marker type 0 of size 1 and line
  // type 3 of size 1. applyCurveStyle reads the same keys for each curve, so the curve's own group
  // must be open when it is called.
  applyCurveStyle(g, s, ckSpectrum, 0, 0, 1, Qt::black, 3, 1, Qt::black);
  s.endGroup();
  s.beginGroup(QStringLiteral("preferences/spectrumplot/fit"));
  applyCurveStyle(g, s, ckFit, 0, 0, 1, Qt::red, 1, 2, Qt::red);
  s.endGroup();
  s.beginGroup(QStringLiteral("preferences/spectrumplot/fit/peak"));
  applyCurveStyle(g, s, ckFitPeaks, 0, 0, 1, Qt::red, 2, 2, Qt::red);
  s.endGroup();
  s.beginGroup(QStringLiteral("preferences/spectrumplot/continuum"));
  applyCurveStyle(g, s, ckContinuum, 0, 0, 1, Qt::black, 4, 2, QColor(128, 0, 128));
  s.endGroup();
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  applyFrame(g, s, 1);
  s.endGroup();

  s.beginGroup(QStringLiteral("preferences/spectrumplot/residuals"));
  // A fresh settings object with the full path, because s has the residuals group open and would
  // look beneath it. The residuals thus share the spectrum's x grid preference.
  g.setXGrids(VelotraSettings().value(QStringLiteral("preferences/spectrumplot/spectrum/plot/xgrid"), false).toBool(),
              1);
  applyCurveStyle(g, s, 0, 1, 5, 2, Qt::black, 0, 2, Qt::black);
  const QColor lineColour = colourOf(s, QStringLiteral("hline/color"), QColor(0, 0, 255));
  // The preferences offer 1 to 20; anything else (or no number) is brought there.
  bool isNumber = false;
  double value = s.value(QStringLiteral("hline/value"), 3.0).toDouble(&isNumber);
  // The comparison with itself fails just for NaN, which can pass as a number and which qBound
  // cannot order, so it is replaced first. A stored 0.2 then becomes 1, 50 becomes 20, and text
  // that is no number becomes 3.
  if (!isNumber || !(value == value)) value = 3.0;
  value = qBound(1.0, value, 20.0);
  const auto lineType = CGrapher::enLineType(offeredType(s, QStringLiteral("hline/type"), 2, 2));
  // The first call creates the pair, the lower line as index 0 and the upper as index 1; later
  // calls restyle them by index, so repeated calls do not pile up lines. The y range is set only
  // along with the new lines, which leaves a range from setResidualRange alone afterwards.
  if (g.numHorizontalLines(1) == 0) {
    g.setHorizontalLine(-value, lineColour, lineType, 1);
    g.setHorizontalLine(value, lineColour, lineType, 1);
    g.setYScale(-value, value, 1);
  } else {
    g.setHorizontalLine(0, -value, lineColour, lineType, 1);
    g.setHorizontalLine(1, value, lineColour, lineType, 1);
  }
  // In MCS mode the preference is not read, and setResidualsGraph gets the value residualsShown
  // already had.
  if (!mcsMode) residualsShown = s.value(QStringLiteral("show"), true).toBool();
  s.endGroup();
  setResidualsGraph(residualsShown);

  s.beginGroup(QStringLiteral("preferences/model/roi"));
  int w = s.value(QStringLiteral("line/size"), 2).toInt();
  const QColor singlet = colourOf(s, QStringLiteral("singletcolor"), QColor(0, 0, 255));
  g.setMarkerAttribute(CGrapher::MT_None, singlet, 1, ckSingletRois, 0);
  g.setLineAttribute(CGrapher::LT_FilledHistogram, singlet, w, ckSingletRois, 0);
  const QColor manual = colourOf(s, QStringLiteral("manuallyaddedcolor"), QColor(255, 255, 0));
  for (int curve : {int(ckManualRois), int(ckMarking)}) {
    g.setLineAttribute(CGrapher::LT_FilledHistogram, manual, w, curve, 0);
    g.setMarkerAttribute(CGrapher::MT_None, Qt::blue, 1, curve, 0);
  }
  w = s.value(QStringLiteral("line/size"), 2).toInt();
  g.setMarkerAttribute(CGrapher::MT_None, Qt::blue, 1, ckSingletRois, 0);
  g.setLineAttribute(CGrapher::LT_FilledHistogram, colourOf(s, QStringLiteral("singletcolor"), QColor(0, 0, 255)), w,
                     ckSingletRois, 0);
  w = s.value(QStringLiteral("line/size"), 2).toInt();
  g.setMarkerAttribute(CGrapher::MT_None, Qt::darkYellow, 1, ckMultipletRois, 0);
  g.setLineAttribute(CGrapher::LT_FilledHistogram, colourOf(s, QStringLiteral("multipletcolor"), QColor(204, 204, 0)),
                     w, ckMultipletRois, 0);
  s.endGroup();

  s.beginGroup(QStringLiteral("preferences/model/peak"));
  const QColor peak = colourOf(s, QStringLiteral("color"), QColor(0, 0, 0));
  // The plotting library draws a peak marker as a marker (a line from the
  // axis up to the count), not as a line style of its own.
  for (int curve : {int(ckPeaksAuto), int(ckPeaksManual)}) {
    g.setLineAttribute(CGrapher::LT_None, peak, 0, curve, 0);
    g.setMarkerAttribute(CGrapher::MT_LineFromBottom, peak, s.value(QStringLiteral("line/size"), 2).toInt(), curve,
                         0);
  }
  s.endGroup();

  s.beginGroup(QStringLiteral("preferences/nuclearLibrary"));
  g.setMarkerAttribute(CGrapher::MT_FullLine,
                       colourOf(s, QStringLiteral("nuclearLibraryIndicatorColor"), QColor(0, 100, 0)), 6,
                       ckRadiations, 0);
  g.setLineAttribute(CGrapher::LT_None, Qt::white, 0, ckRadiations, 0);
  g.setMarkerLabel(CGrapher::ML_Text, ckRadiations, 0);
  g.setHighLightColor(colourOf(s, QStringLiteral("nuclearLibraryHighLighColor"), QColor(255, 255, 0)), ckRadiations,
                      0);
  s.endGroup();

  s.beginGroup(QStringLiteral("preferences/program"));
  // The preference names the standard menu, so its value is inverted: with nothing stored,
  // usePieMenu is false.
  usePieMenu = !s.value(QStringLiteral("usestandardcontextmenu"), true).toBool();
  reportUncFactor = s.value(QStringLiteral("reportuncfactor"), 1.0).toDouble();
  s.endGroup();
  // A tip not made yet takes the colours when it is made.
  if (balloonTip) balloonTip->applyColors();
  g.replot(-1);
  update();
}
