// The regions the marking builds and the fit of dense spectra: regions that
// split where the continuum comes back between two peaks and join where an
// end window lies on a neighbour's flank, and generated germanium spectra of
// hundreds of peaks, at the detector's width and at twice it, analysed as
// the bundled germanium procedure does, every found peak fitted or given
// its reason and the areas against what the generator put in.
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "AnalysisChain.h"
#include "DenseSpectra.h"
#include "RoiFitting.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<PeakRegion>)

namespace {

// Noise-free counts: Gaussians (FWHM in channels) on a flat continuum.
std::vector<double> gaussians(int n, double continuum,
                              const std::vector<std::pair<double, double>>& peaks, double fwhm) {
  std::vector<double> c(size_t(n), continuum);
  const double sigma = fwhm / 2.35482004503;
  for (int k = 0; k < n; ++k)
    for (const auto& [centroid, height] : peaks)
      c[size_t(k)] += height * std::exp(-0.5 * std::pow((k - centroid) / sigma, 2));
  return c;
}

QString describe(const std::vector<PeakRegion>& regions) {
  QStringList s;
  for (const PeakRegion& g : regions)
    s << QStringLiteral("%1-%2 (%3+%4)").arg(g.first).arg(g.last).arg(g.firstPeak).arg(g.peaks);
  return s.join(QStringLiteral(", "));
}

struct Fitted {
  FitSummary summary;
  int found = 0;
  // The generated peaks at least 1.5 FWHM from their neighbours (which the
  // search must find), how many of them were fitted, and how many of those
  // lie in a region whose ends are on the continuum (the area test's).
  int resolved = 0, resolvedFitted = 0, onContinuum = 0;
  double meanPull = 0, sdPull = 0, meanRatio = 0;
  int givenUpBesideFitted = 0;
};

// A view of the counts with the bundled germanium calibration and model.
View germaniumView(std::vector<uint32_t>& counts) {
  View view = makeView();
  void* doc = view->gxHandle;
  if (gxSPCSetSpectrum(doc, counts.data(), int(counts.size())) != 0 ||
      gxSPCSetAcqTimes(doc, 3600, 3600) != 0 ||
      gxCALEnSetCoeff(doc, 0, 0, densespectra::kKeVPerChannel, 0, 0, 0) != 0 ||
      gxReadGXML(doc, projectFile(QStringLiteral("velotra/resources/procedures/hpge.gcal")),
                 GXML_CALIBRATION) != 0 ||
      gxReadGXML(doc, projectFile(QStringLiteral("velotra/resources/procedures/hpge.gmod")),
                 GXML_BACKGROUND | GXML_ANALYSIS) != 0)
    qFatal("setting up the document");
  return view;
}

// Analyses a generated spectrum as the silent run does, and matches the
// fitted peaks to the truth.
Fitted analysed(int channels, int peaks, double widthFactor, unsigned seed = 11) {
  densespectra::Spectrum s = densespectra::make(channels, peaks, widthFactor, seed);
  View view = germaniumView(s.counts);
  void* doc = view->gxHandle;
  Fitted f;
  if (!view->peakSearch() || gxPSGetNoFoundPeaks(doc, &f.found) != 0 || !view->peakMarking() ||
      !view->fitAllRois())
    qFatal("the analysis failed");
  f.summary = summariseFit(doc);
  // The peaks given up unconverged where their ROI's fit fitted others.
  const std::vector<PeakRow> all = peakRows(doc);
  for (const PeakRow& r : all) {
    bool unconverged = false;
    void* roi = nullptr;
    if (r.area > 0 || gxPEAKGetFitUnconverged(doc, r.centroid, &unconverged) != 0 || !unconverged ||
        gxPEAKGetRoiHandler(doc, r.centroid, &roi) != 0)
      continue;
    for (const PeakRow& o : all) {
      void* other = nullptr;
      if (o.area > 0 && gxPEAKGetRoiHandler(doc, o.centroid, &other) == 0 && other == roi) {
        ++f.givenUpBesideFitted;
        break;
      }
    }
  }
  const std::vector<PeakRow> rows = peakRows(doc);
  std::vector<double> pulls, ratios;
  for (size_t k = 0; k < s.truth.size(); ++k) {
    const densespectra::Peak& t = s.truth[k];
    const double before = k > 0 ? t.centroid - s.truth[k - 1].centroid : 1e9;
    const double after = k + 1 < s.truth.size() ? s.truth[k + 1].centroid - t.centroid : 1e9;
    if (std::min(before, after) < 1.5 * t.fwhm) continue;
    ++f.resolved;
    const PeakRow* best = nullptr;
    for (const PeakRow& r : rows)
      if (r.area > 0 && r.areaUnc > 0 &&
          (!best || std::fabs(r.centroid - t.centroid) < std::fabs(best->centroid - t.centroid)))
        best = &r;
    if (!best || std::fabs(best->centroid - t.centroid) > 0.25 * t.fwhm) continue;
    ++f.resolvedFitted;
    // A region whose end windows (the 3 channels beside it) lie on a
    // neighbour's flank takes that for its continuum: where the peaks
    // never leave room for the continuum, the areas come out low.
    void* roi = nullptr;
    int first = 0, last = 0;
    if (gxPEAKGetRoiHandler(doc, best->centroid, &roi) != 0 || !roi ||
        gxROIGetLimits(doc, roi, &first, &last) != 0)
      continue;
    const auto onLevel = [&](int k0) {
      double sum = 0, level = 0;
      for (int k = k0; k < k0 + 3; ++k) {
        sum += s.counts[size_t(std::clamp(k, 0, channels - 1))];
        level += densespectra::continuum(k, channels);
      }
      return sum <= level + 3.0 * std::sqrt(level);
    };
    if (!onLevel(first - 3) || !onLevel(last + 1)) continue;
    ++f.onContinuum;
    pulls.push_back((best->area - t.area) / best->areaUnc);
    ratios.push_back(best->area / t.area);
  }
  for (double p : pulls) f.meanPull += p / pulls.size();
  for (double p : pulls) f.sdPull += std::pow(p - f.meanPull, 2) / pulls.size();
  f.sdPull = std::sqrt(f.sdPull);
  for (double r : ratios) f.meanRatio += r / ratios.size();
  qInfo(
      "%d channels, %d peaks of %.0f x germanium width: %d found, %d fitted (%s); %d of the "
      "%d resolved generated peaks fitted; in regions whose ends are on the continuum %d, area "
      "pulls mean %+.2f sd %.2f, mean ratio %.4f",
      channels, peaks, widthFactor, f.found, f.summary.fitted,
      qPrintable(fitSummaryText(f.summary)), f.resolvedFitted, f.resolved, f.onContinuum,
      f.meanPull, f.sdPull, f.meanRatio);
  return f;
}

// Everything a fit of the ROIs leaves in the document, numbers as their
// bits: each peak's results and curve, each ROI's outcome, the fitted
// spectrum and what the document's analysis holds of its last fit.
QStringList fitState(void* doc) {
  QStringList s;
  const auto bits = [](double v) { return QString::asprintf("%a", v); };
  const auto pair = [&](const stDataHolder& d) { return bits(d.value) + '~' + bits(d.uncertainty); };
  int n = 0;
  gxPEAKGetNumber(doc, &n);
  std::vector<stDataHolder> centroids(size_t(std::max(n, 0)));
  gxPEAKGetCentroidsN(doc, centroids.data(), n, &n);
  for (const stDataHolder& c : centroids) {
    stFitResults f;
    bool unconverged = false;
    gxPEAKGetFitResults(doc, c.value, &f);
    gxPEAKGetFitUnconverged(doc, c.value, &unconverged);
    QString line = QStringLiteral("peak %1 %2 %3 %4 %5 %6 %7 %8 u%9:")
                       .arg(pair(c), pair(f.centroid), pair(f.energy), pair(f.area),
                            pair(f.areaUncorrected), pair(f.fwhm), pair(f.continuum),
                            pair(f.height))
                       .arg(unconverged);
    for (size_t k = 0; k < f.curveChannels.size(); ++k)
      line += QStringLiteral(" %1=%2").arg(f.curveChannels[k]).arg(bits(f.curveValues[k]));
    s << line;
  }
  int rois = 0;
  gxROIGetNoOfRois(doc, &rois);
  std::vector<void*> handles(size_t(std::max(rois, 0)));
  gxROIGetHandlersN(doc, handles.data(), rois, &rois);
  for (void* roi : handles) {
    bool fitted = false, refused = false;
    double chi2 = -1;
    gxROIGetIsFitted(doc, roi, &fitted);
    gxROIGetFitRefused(doc, roi, &refused);
    gxROIGetFittedChi2(doc, roi, &chi2);
    s << QStringLiteral("roi %1 %2 %3").arg(fitted).arg(refused).arg(bits(chi2));
  }
  std::vector<double> spectrum;
  gxDOCGetFitSpct(doc, &spectrum);
  QString fit = QStringLiteral("fitted spectrum");
  for (double v : spectrum) fit += ' ' + bits(v);
  s << fit;
  int first = 0, last = 0, peaks = 0;
  double chi2 = 0;
  bool refused = false;
  gxPFGetFitLimits(doc, &first, &last);
  gxPFGetPeakFitGenResults(doc, &peaks, &chi2);
  gxPFGetFitRefused(doc, &refused);
  s << QStringLiteral("last fit %1-%2 %3 %4 %5").arg(first).arg(last).arg(peaks).arg(bits(chi2)).arg(refused);
  for (int k = 0; k < peaks; ++k) {
    double v[6] = {};
    gxPFGetPeakFitResults(doc, k, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    s << QStringLiteral("last fit peak %1 %2 %3").arg(bits(v[0]), bits(v[2]), bits(v[4]));
  }
  return s;
}

}  // namespace

class DenseSpectraTest : public QObject {
  Q_OBJECT
 private slots:
  void regionsFollowTheSpectrum_data() {
    QTest::addColumn<std::vector<double>>("counts");
    QTest::addColumn<std::vector<PeakRegion>>("proposed");
    QTest::addColumn<std::vector<double>>("positions");
    QTest::addColumn<double>("fwhm");
    QTest::addColumn<QString>("regions");
    // FWHM 5: limits of 4 standard deviations reach 8.5 channels.
    const double f = 5.0;
    QTest::newRow("a valley down to the continuum splits")
        << gaussians(400, 20, {{100, 1000}, {125, 800}, {150, 900}}, f)
        << std::vector<PeakRegion>{{91, 159, 0, 3}} << std::vector<double>{100, 125, 150} << f
        << QStringLiteral("91-113 (0+1), 113-137 (1+1), 137-159 (2+1)");
    QTest::newRow("overlapping peaks stay together")
        << gaussians(400, 20, {{100, 1000}, {106, 800}}, f)
        << std::vector<PeakRegion>{{91, 115, 0, 2}} << std::vector<double>{100, 106} << f
        << QStringLiteral("91-115 (0+2)");
    // A peak the search did not take lies between the two regions, under
    // the end windows of both.
    QTest::newRow("touching regions on an unfound peak join")
        << gaussians(400, 20, {{100, 1000}, {113, 300}, {126, 900}}, f)
        << std::vector<PeakRegion>{{91, 108, 0, 1}, {118, 135, 1, 1}}
        << std::vector<double>{100, 126} << f << QStringLiteral("91-135 (0+2)");
    QTest::newRow("touching regions on the continuum stay apart")
        << gaussians(400, 20, {{100, 1000}, {120, 900}}, f)
        << std::vector<PeakRegion>{{91, 109, 0, 1}, {111, 129, 1, 1}}
        << std::vector<double>{100, 120} << f << QStringLiteral("91-109 (0+1), 111-129 (1+1)");
    QTest::newRow("without a width the proposal stands")
        << gaussians(400, 20, {{100, 1000}, {125, 800}, {150, 900}}, f)
        << std::vector<PeakRegion>{{91, 159, 0, 3}} << std::vector<double>{100, 125, 150} << 0.0
        << QStringLiteral("91-159 (0+3)");
  }
  void regionsFollowTheSpectrum() {
    QFETCH(std::vector<double>, counts);
    QFETCH(std::vector<PeakRegion>, proposed);
    QFETCH(std::vector<double>, positions);
    QFETCH(double, fwhm);
    QFETCH(QString, regions);
    const auto fwhmAt = [fwhm](double) { return fwhm; };
    QCOMPARE(describe(regionsFollowingTheSpectrum(counts, proposed, positions, fwhmAt, 3, 4.0)),
             regions);
  }

  // A ROI whose fit converged and was refused by the check, and one whose
  // fit never got that far, each under its own reason; the reason goes with
  // a change of the ROI's peaks and follows each refit.
  void unfittedPeaksTellWhyTheirFitFailed() {
    // Flat counts of 100 (FWHM about 3.3 channels here). In 1000-1040 a real
    // peak at 1028 shares the ROI with one held at 1012 over a dip, whose
    // height can only fit below zero; 2000-2030 holds no counts at all;
    // 3000-3030 a real peak.
    const double fwhm = densespectra::fwhmChannels(1012, 1.0);
    std::vector<double> shape = gaussians(4096, 100, {{1012, -60}, {1028, 2000}, {3015, 2000}},
                                          fwhm);
    std::vector<uint32_t> counts(shape.size());
    for (size_t k = 0; k < shape.size(); ++k)
      counts[k] = k >= 1980 && k <= 2050 ? 0 : uint32_t(std::lround(shape[k]));
    View view = germaniumView(counts);
    void* doc = view->gxHandle;
    QCOMPARE(gxPMSetRegion(doc, 0, 4095), 0);
    const auto roiOf = [&](int first, int last, std::vector<double> peaks) {
      void* roi = nullptr;
      if (gxROIAdd(doc, first, last, 3, int(peaks.size()), 1, false, &roi, nullptr) != 0 || !roi)
        qFatal("adding a ROI");
      for (double x : peaks) gxPEAKAdd(doc, {x, 0.0}, peakAutoInRoi, roi);
      return roi;
    };
    const auto holdAt = [&](double x) {
      QCOMPARE(gxPEAKSetFitPosition(doc, x, false), 0);
      QCOMPARE(gxPEAKSetFitFwhm(doc, x, false), 0);
    };
    void* mixed = roiOf(1000, 1040, {1012, 1028});
    holdAt(1012);
    roiOf(2000, 2030, {2015});
    roiOf(3000, 3030, {3015});
    const auto refit = [&](void* roi) {
      std::vector<double> buffer(4096, 0.0);
      return fitRoiOf(doc, roi, buffer);
    };
    const QString notConverged = QStringLiteral("%1 whose ROI fit did not converge");
    const QString notUsable =
        QStringLiteral("%1 whose fitted height, position or width was not usable");

    QVERIFY(fitAllRoisOf(doc, nullptr));
    QCOMPARE(fitSummaryText(summariseFit(doc)),
             QStringLiteral("1 of 4 peaks fitted; not fitted: ") + notConverged.arg(1) +
                 QStringLiteral(", ") + notUsable.arg(2));
    // A refused fit keeps no chi-square, which the report would show.
    double chi2 = -1;
    QCOMPARE(gxROIGetFittedChi2(doc, mixed, &chi2), 0);
    QCOMPARE(chi2, 0.0);

    // Without the held peak the old refusal says nothing; the refit fits.
    QCOMPARE(gxPEAKRemove(doc, 1012), 0);
    QCOMPARE(fitSummaryText(summariseFit(doc)),
             QStringLiteral("1 of 3 peaks fitted; not fitted: ") + notConverged.arg(2));
    QVERIFY(refit(mixed));
    QCOMPARE(fitSummaryText(summariseFit(doc)),
             QStringLiteral("2 of 3 peaks fitted; not fitted: ") + notConverged.arg(1));

    // Held again, the refit is refused again and its peaks say so.
    gxPEAKAdd(doc, {1012, 0.0}, peakAutoInRoi, mixed);
    holdAt(1012);
    QVERIFY(!refit(mixed));
    QCOMPARE(fitSummaryText(summariseFit(doc)),
             QStringLiteral("1 of 4 peaks fitted; not fitted: ") + notConverged.arg(1) +
                 QStringLiteral(", ") + notUsable.arg(2));
  }

  // A long multiplet's piece whose fit converges only without one of its
  // peaks: that peak did not converge, though other peaks of its ROI have
  // results, and the summary says so.
  void aPeakAPieceGivesUpDidNotConverge() {
    const Fitted f = analysed(4096, 400, 2.0, 3);
    QCOMPARE(f.givenUpBesideFitted, 1);
    QCOMPARE(f.summary.noResult, 1);
    QCOMPARE(f.summary.rejected + f.summary.noResult, f.summary.notFitted());
  }

  // The ROIs fitted on several threads leave the document as one thread
  // does, to the bit: a dense spectrum whose long multiplets are split and
  // give a peak up unconverged, and ROIs whose fit is refused, finds no
  // counts, or fits.
  void severalThreadsFitAsOne_data() {
    QTest::addColumn<bool>("dense");
    QTest::newRow("dense, 4k, 400 peaks twice as wide") << true;
    QTest::newRow("refused, empty and fitted ROIs") << false;
  }
  void severalThreadsFitAsOne() {
    QFETCH(bool, dense);
    std::vector<uint32_t> counts;
    if (dense) {
      counts = densespectra::make(4096, 400, 2.0, 3).counts;
    } else {
      // As in unfittedPeaksTellWhyTheirFitFailed, with more fitted ROIs.
      const double fwhm = densespectra::fwhmChannels(1012, 1.0);
      const std::vector<double> shape =
          gaussians(4096, 100,
                    {{1012, -60}, {1028, 2000}, {3015, 2000}, {500, 900}, {1500, 3000},
                     {2500, 700}, {3505, 1500}, {3516, 1200}},
                    fwhm);
      for (size_t k = 0; k < shape.size(); ++k)
        counts.push_back(k >= 1980 && k <= 2050 ? 0 : uint32_t(std::lround(shape[k])));
    }
    const auto fittedWith = [&](int threads, RoiFitCount* count) {
      std::vector<uint32_t> own = counts;
      View view = germaniumView(own);
      void* doc = view->gxHandle;
      if (dense) {
        if (!view->peakSearch() || !view->peakMarking()) qFatal("the analysis failed");
      } else {
        if (gxPMSetRegion(doc, 0, 4095) != 0) qFatal("setting the region");
        const auto roiOf = [&](int first, int last, std::vector<double> peaks) {
          void* roi = nullptr;
          if (gxROIAdd(doc, first, last, 3, int(peaks.size()), 1, false, &roi, nullptr) != 0)
            qFatal("adding a ROI");
          for (double x : peaks) gxPEAKAdd(doc, {x, 0.0}, peakAutoInRoi, roi);
        };
        roiOf(480, 520, {500});
        roiOf(1000, 1040, {1012, 1028});
        if (gxPEAKSetFitPosition(doc, 1012, false) != 0 || gxPEAKSetFitFwhm(doc, 1012, false) != 0)
          qFatal("holding a peak");
        roiOf(1480, 1520, {1500});
        roiOf(2000, 2030, {2015});
        roiOf(2480, 2520, {2500});
        roiOf(3000, 3030, {3015});
        roiOf(3490, 3530, {3505, 3516});
      }
      // A second fit starts from what the first left.
      if (!fitAllRoisOf(doc, nullptr, threads) || !fitAllRoisOf(doc, count, threads))
        qFatal("the fit failed");
      return std::make_pair(fitState(doc), summariseFit(doc));
    };
    RoiFitCount one, several;
    const auto [alone, aloneSummary] = fittedWith(1, &one);
    const auto [shared, sharedSummary] = fittedWith(4, &several);
    QCOMPARE(several.rois, one.rois);
    QCOMPARE(several.fitted, one.fitted);
    QCOMPARE(shared.size(), alone.size());
    for (int k = 0; k < alone.size(); ++k) QCOMPARE(shared[k], alone[k]);
    // The paths the fixture is for were taken.
    QVERIFY(aloneSummary.fitted > 0);
    QVERIFY(aloneSummary.noResult > 0);
    QVERIFY2(one.rois > 2, qPrintable(QString::number(one.rois)));
    if (!dense) {
      QCOMPARE(aloneSummary.rejected, 2);
      QCOMPARE(alone.filter(QStringLiteral("last fit 3490-3530 2 ")).size(), 1);
    }
  }

  // Spectra beyond what one fit takes at once: at twice the detector's width
  // the measured widths replace the germanium kind's and the limits chain
  // the peaks into regions of a hundred and more.
  void denseSpectraHaveEveryFoundPeakFitted_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("peaks");
    QTest::addColumn<double>("width");
    QTest::newRow("4k, 200 peaks") << 4096 << 200 << 1.0;
    QTest::newRow("4k, 200 peaks twice as wide") << 4096 << 200 << 2.0;
    QTest::newRow("8k, 400 peaks") << 8192 << 400 << 1.0;
    QTest::newRow("8k, 400 peaks twice as wide") << 8192 << 400 << 2.0;
  }
  void denseSpectraHaveEveryFoundPeakFitted() {
    QFETCH(int, channels);
    QFETCH(int, peaks);
    QFETCH(double, width);
    const Fitted f = analysed(channels, peaks, width);
    QCOMPARE(f.summary.peaks, f.found);
    QCOMPARE(f.summary.withoutRoi, 0);
    QVERIFY2(f.summary.fitted >= 0.97 * f.found, qPrintable(fitSummaryText(f.summary)));
    QVERIFY2(f.resolvedFitted >= 0.98 * f.resolved, qPrintable(QString::number(f.resolvedFitted)));
    QVERIFY2(f.onContinuum >= 0.2 * f.resolved, qPrintable(QString::number(f.onContinuum)));
    QVERIFY2(std::fabs(f.meanPull) < 0.3, qPrintable(QString::number(f.meanPull)));
    QVERIFY2(f.sdPull > 0.7 && f.sdPull < 1.4, qPrintable(QString::number(f.sdPull)));
    QVERIFY2(std::fabs(f.meanRatio - 1.0) < 0.01, qPrintable(QString::number(f.meanRatio)));
  }
};

QTEST_MAIN(DenseSpectraTest)
#include "test_dense_spectra.moc"
