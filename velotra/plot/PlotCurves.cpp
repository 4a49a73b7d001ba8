// The spectrum, the ROI areas, the fit, the continuum and the residuals, and
// the y ranges of the spectrum and residuals graphs.
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
// Fills channels in which a curve has nothing to show. Counts are never negative, so -1 cannot be
// confused with a real value, while 0 could.
constexpr double kGap = -1.0;

// The largest size of v[first..last - 1], the residuals being numbers
// (a residual is worked out only where its counts and fit are).
double largestSize(const double* v, int first, int last) {
  // i is shared by both loops: the vector loop moves it in steps of four and the plain loop
  // finishes from there. Ten values are taken as eight and two. An empty range gives 0, and
  // without SSE2 the plain loop does all the work.
  int i = first;
  double m = 0;
#ifdef __SSE2__
  // Negative zero has only the sign bit set. Clearing that bit with andnot gives the absolute
  // value of both numbers at once.
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
  for (; i + 4 <= last; i += 4) {
    // The packed maximum returns its second operand when one is no number, which would lose the
    // largest value so far. This is why the residuals must be numbers.
    a = _mm_max_pd(a, _mm_andnot_pd(sign, _mm_loadu_pd(v + i)));
    b = _mm_max_pd(b, _mm_andnot_pd(sign, _mm_loadu_pd(v + i + 2)));
  }
  a = _mm_max_pd(a, b);
  m = std::max(_mm_cvtsd_f64(a), _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)));
#endif
  for (; i < last; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}
}

// Gives the x position of each of n channels. The array is reused only while holdingPositions is
// set and document and length are the same. Axis unit and calibration are not compared, so they
// must not change while the positions are held. The reference points to the member, and a later
// call can change what it shows.
const QVector<double>& SpectrumPlotWidget::channelPositions(void* h, int n) {
  if (!holdingPositions || heldPositionsOf != h || heldPositions.size() != n) {
    // The curves keep the positions they were given; new ones get an array
    // of their own rather than a copy of the old to overwrite.
    if (heldPositions.isDetached())
      heldPositions.resize(n);
    else
      heldPositions = QVector<double>(n);
    double* x = heldPositions.data();
    double c0 = 0, c1 = 0, c2 = 0;
    // Deviation pairs correct the polynomial's energies: the document
    // works those out, channel by channel.
    std::vector<double> pairs, offsets;
    // The short cut needs an energy axis and a calibration without deviation pairs. The order of
    // the tests matters: pairs says something only after its query has succeeded. All other cases
    // ask for each channel singly.
    if (xUnit == 1 && !mcsMode && h && gxCALEnGetDeviationPairs(h, &pairs, &offsets) == 0 &&
        pairs.empty() && gxCALEnGetCoeff(h, &c0, nullptr, &c1, nullptr, &c2, nullptr) == 0) {
      // The energy calibration's polynomial, worked out as the document
      // works out a channel's energy, without a call into it per channel.
      int c = 0;
#ifdef __SSE2__
      // Two channels at a time, by the same operations in the same order:
      // the same bits. A value that is no finite number gives 0.
      const __m128d k0 = _mm_set1_pd(c0), k1 = _mm_set1_pd(c1), k2 = _mm_set1_pd(c2);
      const __m128d thousand = _mm_set1_pd(1000.0), two = _mm_set1_pd(2.0);
      // Any finite number has a size of at most this value. Infinity fails the comparison, and so
      // does a value that is no number.
      const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
      const __m128d sign = _mm_set1_pd(-0.0);
      // The arguments run from high to low, so channel 0 is in the low half and is stored first.
      __m128d ch = _mm_set_pd(1.0, 0.0);
      for (; c + 2 <= n; c += 2) {
        // The nested form c0 + ch * (c1 + ch * c2). With c0 = 0, c1 = 0.0005 and c2 = 0, channel
        // 1000 gives 0.5 MeV and is stored as 500 keV.
        const __m128d e = _mm_add_pd(k0, _mm_mul_pd(ch, _mm_add_pd(k1, _mm_mul_pd(ch, k2))));
        // The comparison yields all ones or all zeros per value, and the and below turns the
        // second case into 0.
        const __m128d finite = _mm_cmple_pd(_mm_andnot_pd(sign, e), largest);
        _mm_storeu_pd(x + c, _mm_and_pd(finite, _mm_mul_pd(e, thousand)));
        ch = _mm_add_pd(ch, two);
      }
#endif
      // Takes the last channel of an odd count, or all channels where SSE2 is missing. It has to
      // keep the formula and the order of operations of the loop above.
      for (; c < n; ++c) {
        const double ch = c;
        const double e = c0 + ch * (c1 + ch * c2);
        x[c] = std::isfinite(e) ? e * 1000.0 : 0.0;
      }
    } else {
      for (int c = 0; c < n; ++c) x[c] = xOfChannel(h, c);
    }
    heldPositionsOf = h;
  }
  return heldPositions;
}

// What counts are divided by for display: 1 for plain counts, the dwell time in MCS mode,
// otherwise the live time. Times that are 0 or unknown give 1, so the result is always positive
// and callers divide without a test. 600 counts with a live time of 300 are drawn as 2.
double SpectrumPlotWidget::yDivisor(void* h) const {
  if (yUnit == 0 || !h) return 1.0;
  if (mcsMode) {
    stDevice device;
    if (gxDEVGetDevice(h, &device) == 0 && device.mcsDwellTime > 0) return device.mcsDwellTime;
    return 1.0;
  }
  double live = 0, real = 0;
  if (gxSPCGetAcqTimes(h, &live, &real) == 0 && live > 0) return live;
  return 1.0;
}

void SpectrumPlotWidget::addSpectrum(void* h) {
  plotGrapher->clearCurve(ckSpectrum, 0);
  // This also empties the residuals curve, which addFittedPeaks fills. For the residuals to be
  // seen, addFittedPeaks has to run after this method.
  plotGrapher->clearCurve(0, 1);
  if (!h) return;
  const double d = yDivisor(h);
  const std::vector<uint32_t>& counts = countsOf(h);
  if (counts.empty()) return;
  const int n = int(counts.size());
  const QVector<double>& x = channelPositions(h, n);
  QVector<double> y(n);
  double* py = y.data();
  for (int c = 0; c < n; ++c)
    py[c] = d > 0 && d != 1 ? counts[size_t(c)] / d : double(counts[size_t(c)]);
  // One call rather than one point at a time: the same curve, without
  // 32768 separate appends on every acquisition tick.
  plotGrapher->setCurveData(x, y, ckSpectrum, 0);
  if (yAutoScale) {
    rescaleY(h);
    // Notes for which document the y range was last fitted here.
    yRescaledFor = h;
  }
}

// Draws single-peak ROIs and multiplets as two curves over the whole spectrum, with gaps outside
// the ROIs. The ROIs are first marked per channel and the curves then filled in one pass.
void SpectrumPlotWidget::addRois(void* h) {
  plotGrapher->clearCurve(ckSingletRois, 0);
  plotGrapher->clearCurve(ckMultipletRois, 0);
  if (!h) return;
  const double d = yDivisor(h);
  const std::vector<uint32_t>& counts = countsOf(h);
  if (counts.empty()) return;
  const int n = int(counts.size());
  std::vector<bool> singlet(counts.size()), multiplet(counts.size());
  int nRois = 0;
  if (gxROIGetNoOfRois(h, &nRois) != 0) return;
  for (void* roi : roiHandles(h)) {
    int first = 0, last = 0, type = 0;
    if (gxROIGetLimits(h, roi, &first, &last) != 0 || gxROIGetType(h, roi, &type) != 0) continue;
    // The limits are used as indexes below, so an ROI that does not lie wholly inside the spectrum
    // is left out.
    if (first < 0 || first >= n || last < first || last >= n) continue;
    std::vector<bool>& mask = type == 1 ? singlet : multiplet;
    if (type < 1) continue;
    // The last channel belongs to the ROI, and std::fill stops before its end, hence the + 1.
    std::fill(mask.begin() + first, mask.begin() + last + 1, true);
  }
  std::vector<double> x(counts.size()), ys(counts.size(), kGap), ym(counts.size(), kGap);
  for (int c = 0; c < n; ++c) {
    x[size_t(c)] = std::max(0.0, xOfChannel(h, c));
    const double v = counts[size_t(c)];
    // Where the two kinds overlap the singlet wins, so a channel is drawn in one curve at most.
    // Channels without counts stay gaps.
    if (singlet[size_t(c)] && v > 1e-10)
      ys[size_t(c)] = v / d;
    else if (multiplet[size_t(c)] && v > 1e-10)
      ym[size_t(c)] = v / d;
  }
  plotGrapher->setCurveData(x.data(), ys.data(), n, ckSingletRois, 0);
  plotGrapher->setCurveData(x.data(), ym.data(), n, ckMultipletRois, 0);
}

// Draws manual, single-peak and multiplet ROIs as three curves and rebuilds roiList. With no
// document it returns before clearing, so both the curves and the list stay as they were.
void SpectrumPlotWidget::addManualRois(void* h) {
  if (!h) return;
  CGrapher& g = *plotGrapher;
  g.clearCurve(ckManualRois, 0);
  g.clearCurve(ckSingletRois, 0);
  g.clearCurve(ckMultipletRois, 0);
  g.setLineAttribute(CGrapher::LT_None, Qt::white, 0, ckManualRoiMarker, 0);
  g.setMarkerAttribute(CGrapher::MT_LineFromBottom, Qt::red, 1, ckManualRoiMarker, 0);
  g.setMarkerLabel(CGrapher::ML_Text, ckManualRoiMarker, 0);
  const std::vector<uint32_t>& counts = countsOf(h);
  if (counts.empty()) return;
  const int n = int(counts.size());
  const double d = yDivisor(h);
  const std::vector<void*> rois = roiHandles(h);
  QVector<double> manual(n, kGap), singlet(n, kGap), multiplet(n, kGap);
  roiList.clear();
  roiList.reserve(rois.size());
  for (size_t i = 0; i < rois.size(); ++i) {
    bool isManual = false;
    int first = 0, last = 0, type = 0;
    QString label;
    if (gxROIGetIsManual(h, rois[i], &isManual) != 0 || gxROIGetLimits(h, rois[i], &first, &last) != 0 ||
        gxROIGetLabel(h, rois[i], &label) != 0 || gxROIGetType(h, rois[i], &type) != 0)
      continue;
    if (first >= 0 && first < last && last < n) {
      // The manual flag comes before the type: a manual multiplet goes to the manual curve. An ROI
      // that is not manual and has a type below 1 is not drawn.
      QVector<double>* target = isManual ? &manual : type == 1 ? &singlet : type > 1 ? &multiplet : nullptr;
      if (target) {
        double* t = target->data();
        for (int c = first; c <= last; ++c) t[c] = counts[size_t(c)] / d;
      }
    }
    // An ROI is listed even when its limits kept it from being drawn. roiIndex is its place among
    // the handles, not in roiList: if the second of three fails its queries, the list holds the
    // indexes 0 and 2.
    RoiEntry e;
    e.firstChannel = first;
    e.lastChannel = last;
    e.roiIndex = int(i);
    e.label = label;
    roiList.push_back(e);
  }
  // The three curves share one array of channel positions.
  const QVector<double>& x = channelPositions(h, n);
  g.setCurveData(x, manual, ckManualRois, 0);
  g.setCurveData(x, singlet, ckSingletRois, 0);
  g.setCurveData(x, multiplet, ckMultipletRois, 0);
}

// Draws the fit, its single peaks, the continuum and the residuals. The three fit curves are
// cleared first, so an early return or an exception does not leave the old ones standing.
// Exceptions are logged and go no further.
void SpectrumPlotWidget::addFittedPeaks(void* h) {
  CGrapher& g = *plotGrapher;
  g.clearCurve(ckFit, 0);
  g.clearCurve(ckFitPeaks, 0);
  g.clearCurve(ckContinuum, 0);
  int n = 0;
  if (!h || gxSPCGetNoChannels(h, &n) != 0 || n <= 0) return;
  try {
    const double d = yDivisor(h);
    // Filled by the document as they come: a spectrum's worth of zeros
    // written first would only be overwritten.
    std::vector<double> fit, cont;
    fit.reserve(size_t(n));
    cont.reserve(size_t(n));
    if (gxDOCGetFitSpct(h, &fit) != 0 || gxDOCGetFitCont(h, &cont) != 0) return;
    // Brings both arrays to exactly n values, whatever length the document gave, so that every
    // channel can be used as an index below. Missing channels count as 0.
    fit.resize(size_t(n), 0.0);
    cont.resize(size_t(n), 0.0);
    const auto positive = [](const std::vector<double>& v) {
      return std::any_of(v.begin(), v.end(), [](double a) { return a > 0; });
    };
    const bool fitted = positive(fit);
    // Without any positive fit or continuum there is nothing to draw. A continuum alone is enough
    // to go on, but then no total and no residuals are shown.
    if (!fitted && !positive(cont)) return;
    // One state per channel: 0 outside the ROIs, 1 for continuum only, 2 for continuum and fit.
    std::vector<int> mark(size_t(n), 0);
    QVector<double> contY(n, kGap), totalY(n, kGap);
    int nRois = 0;
    if (gxROIGetNoOfRois(h, &nRois) != 0) return;
    int regionFirst = 0, regionLast = 0;
    gxPMGetRegion(h, &regionFirst, &regionLast);
    std::vector<double> peaksX, peaksY;
    const QVector<double>& positions = channelPositions(h, n);
    for (void* roi : roiHandles(h)) {
      int first = 0, last = 0;
      if (gxROIGetLimits(h, roi, &first, &last) != 0) continue;
      if (first < 0 || first >= n || last < first || last >= n) continue;
      bool isFitted = false;
      gxROIGetIsFitted(h, roi, &isFitted);
      std::fill(mark.begin() + first, mark.begin() + last + 1, isFitted ? 2 : 1);
      int type = 0;
      // Single peaks are drawn only for ROIs wholly inside the region, whose last channel is not
      // part of it. The marks were set before this test, so the total fit and the continuum are
      // drawn outside the region too.
      if (first < regionFirst || first >= regionLast || last >= regionLast) continue;
      // Only multiplets get separate peak curves.
      if (gxROIGetType(h, roi, &type) != 0 || type <= 1) continue;
      for (const stDataHolder& p : roiPeaks(h, roi)) {
        stFitResults fr;
        if (gxPEAKGetFitResults(h, p.value, &fr) != 0) continue;
        // All peaks share one curve, so each is enclosed by two gap points that keep it apart from
        // the next. Three channels with values v1, v2, v3 become -1, v1, v2, v3, -1, the gap
        // points lying at the x of the first and the last channel.
        bool newSegment = true;
        double lastX = 0;
        const size_t m = std::min(fr.curveChannels.size(), fr.curveValues.size());
        for (size_t k = 0; k < m; ++k) {
          const int ch = fr.curveChannels[k];
          // The range first: a fit curve may run past the ROI or the spectrum.
          if (ch < 0 || ch >= n || ch < first || ch > last) continue;
          if (cont[size_t(ch)] <= 0) continue;
          mark[size_t(ch)] = 2;
          const double z = fr.curveValues[k] / d;
          // Cuts off the flat tails of the peak, measured on the scaled value before the continuum
          // is added.
          if (z <= 0.1) continue;
          const double xc = positions[ch];
          if (newSegment) {
            peaksX.push_back(xc);
            peaksY.push_back(kGap);
          }
          if (cont[size_t(ch)] / d > 0) {
            peaksX.push_back(xc);
            peaksY.push_back(z + cont[size_t(ch)] / d);
            lastX = xc;
          }
          newSegment = false;
        }
        if (!newSegment) {
          peaksX.push_back(lastX);
          peaksY.push_back(kGap);
        }
      }
    }
    if (!peaksX.empty()) {
      g.setCurveData(peaksX.data(), peaksY.data(), int(peaksX.size()), ckFitPeaks, 0);
    }
    std::vector<double> residuals;
    residuals.reserve(size_t(n));
    shownResiduals.clear();
    // The copy is taken before the residuals are padded to n, because getYResRange uses its size
    // to tell which channels have residuals. If the query fails, the copy stays empty and no range
    // is found for this document.
    if (gxDOCGetFitResiduals(h, &residuals) == 0) shownResiduals = residuals;
    shownResidualsOf = h;
    residuals.resize(size_t(n), 0.0);
    g.clearCurve(0, 1);
    // The fit and the continuum share one array of channel positions.
    const QVector<double>& x = positions;
    const double* px = x.constData();
    double* pc = contY.data();
    double* pt = totalY.data();
    // The residuals' points are handed over at once, not one by one.
    std::vector<double> residualX, residualY;
    // Fills the three curves in one pass. With a fit of 200, a continuum of 100 and a divisor of
    // 10, the continuum is drawn at 10 and the total at 30. A residual is added only where the
    // total is drawn, and it is not divided.
    for (int c = 0; c < n; ++c) {
      if (mark[size_t(c)] > 0 && cont[size_t(c)] > 1e-10) pc[c] = cont[size_t(c)] / d;
      if (mark[size_t(c)] == 2 && fitted) {
        const double p = fit[size_t(c)] / d;
        if (p > 1e-10) {
          pt[c] = p + (cont[size_t(c)] > 1e-10 ? cont[size_t(c)] / d : 0.0);
          residualX.push_back(px[c]);
          residualY.push_back(residuals[size_t(c)]);
        }
      }
    }
    if (!residualX.empty())
      g.setCurveData(residualX.data(), residualY.data(), int(residualX.size()), 0, 1);
    if (fitted) {
      g.setCurveData(x, totalY, ckFit, 0);
      int a = 0, b = 0;
      visibleChannels(&a, &b);
      double e = 0;
      // Reads shownResiduals and shownResidualsOf, so it has to come after they were set above.
      // The scale runs equally far to both sides of zero.
      getYResRange(h, a, b, &e);
      g.setYScale(-e, e, 1);
    }
    // Shown as the setting says; drawing leaves the setting as it is.
    setResidualsGraph(VelotraSettings()
                          .value(QStringLiteral("preferences/spectrumplot/residuals/show"), true)
                          .toBool());
    g.setCurveData(x, contY, ckContinuum, 0);
  } catch (const std::runtime_error& e) {
    std::cerr << "Runtime error was: " << e.what() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "Error was: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "An unknown error occurred." << '\n';
  }
}

// Shows or hides the residuals and remembers the choice, except in MCS mode. Code that must not
// touch the setting calls setResidualsGraph instead.
void SpectrumPlotWidget::showResidualsPlot(bool show) {
  setResidualsGraph(show);
  if (!mcsMode)
    VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/residuals/show"), show);
}

void SpectrumPlotWidget::setResidualsGraph(bool show) {
  CGrapher& g = *plotGrapher;
  if (show) {
    double x = 0, w = 0, y = 0, hgt = 0;
    g.graphArea(x, w, y, hgt, 1);
    // The spectrum gets the height that the residuals graph leaves. If that graph takes 0.25, the
    // spectrum starts at 0.25 and is 0.75 high.
    g.setGraphArea(0, 1, hgt, 1 - hgt, 0);
    g.setHidden(false, 1);
    residualsShown = true;
  } else {
    g.setGraphArea(0, 1, 0, 1, 0);
    g.setHidden(true, 1);
    residualsShown = false;
  }
  g.replot(-1);
  update();
}

void SpectrumPlotWidget::setMcsMode(bool mcs) {
  mcsMode = mcs;
  // mcsMode is already set here, so hiding the residuals is not stored and the user's choice
  // outlasts the MCS display.
  if (mcs) showResidualsPlot(false);
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::requestResidualsPlot(bool show) {
  if (!mcsMode) showResidualsPlot(show);
}

// Gives the half height of the residuals graph for a range of channels. For the document whose
// residuals are shown the kept copy is searched; any other document is asked for its extremes.
void SpectrumPlotWidget::getYResRange(void* h, int firstChan, int lastChan, double* extreme) {
  double size = 0;
  double e = 0;
  bool found = false;
  if (h && h == shownResidualsOf) {
    // As the document gives them: the channels first..last - 1.
    const std::vector<double>& r = shownResiduals;
    // A range that is empty or reaches past the kept residuals is not found, and the result is
    // then 0.
    found = 0 <= firstChan && firstChan < lastChan && lastChan < int(r.size());
    if (found) size = largestSize(r.data(), firstChan, lastChan);
  } else {
    double mn = 0, mx = 0;
    found = h && gxDOCGetFitResidualsMinMax(h, firstChan, lastChan, &mn, &mx) == 0;
    size = std::max(std::fabs(mx), std::fabs(mn));
  }
  if (found) {
    // The line the residual graph shows, as the settings gave it.
    CGrapher& g = *plotGrapher;
    const double line =
        g.numHorizontalLines(1) >= 2 ? std::fabs(g.horizontalLineYValue(1, 1)) : 3.0;
    // The range is never smaller than the line, which keeps the line in view, and never larger
    // than 30. With the line at 3, a largest residual of 1.8 gives 3, one of 7.2 gives 7.2 and one
    // of 55 gives 30.
    e = std::min(30.0, std::max(size, line));
  }
  if (extreme) *extreme = e;
}

// Works out the y range from the smallest and largest counts of the channels, with room above the
// highest. The divisor is applied after the lower bounds, so these are counts in either unit.
// Either result pointer may be null.
void SpectrumPlotWidget::getFullYRange(void* h, int firstChan, int lastChan, double* yMin, double* yMax) {
  double mn = 0, mx = 0;
  if (!h || gxSPCGetMinMax(h, firstChan, lastChan, &mn, &mx) != 0) mn = mx = 0;
  const double d = yDivisor(h);
  // The lower end stays above zero, as a logarithmic axis needs. An empty or unreadable spectrum
  // gives 0.8 to 10 before the room is added.
  const double lo = std::max(mn, 0.8) / d;
  const double m = std::max(mx, 10.0) / d;
  double hi = m;
  switch (scaleType) {
    case CGrapher::ST_Linear: hi = m * 1.1; break;
    // 1.21 is 1.1 squared, so the drawn height on a square root axis grows by the same tenth as on
    // a linear one.
    case CGrapher::ST_Sqrt: hi = m * 1.21; break;
    // Room on a logarithmic axis is a factor: 1000 becomes about 1884, while from 10000 on the
    // factor is about 12.6.
    case CGrapher::ST_Log: hi = m < 10000 ? m * std::pow(10.0, 0.275) : m * std::pow(10.0, 1.1); break;
    default: break;
  }
  if (yMin) *yMin = lo;
  if (yMax) *yMax = hi;
}

// Fits the y axis to the channels now in view, whatever yAutoScale says; rescaleYIfAuto is the
// variant that respects it.
void SpectrumPlotWidget::rescaleY(void* h) {
  int a = 0, b = 0;
  visibleChannels(&a, &b);
  double lo = 0, hi = 0;
  getFullYRange(h, a, b, &lo, &hi);
  plotGrapher->setYScale(lo, hi, 0);
  update();
}

void SpectrumPlotWidget::rescaleYIfAuto(void* h) {
  if (yAutoScale) rescaleY(h);
}
