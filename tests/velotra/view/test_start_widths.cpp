// Peak widths measured from a spectrum without a FWHM calibration, against
// Gaussians of known width (FWHM = 2 sqrt(2 ln 2) sigma) on a sloping
// continuum, with and without counting noise, and on the demo spectrum,
// whose generator made its peaks FWHM^2 = 0.8 + 0.0021 E (keV) wide.
#include <QtTest>
#include <cmath>
#include <random>
#include <vector>

#include "StartWidths.h"
#include "gx.h"
#include "support_view.h"

namespace {

// The widths the spectra below are made with, in channels.
double trueFwhm(double channel) { return 1.2 + 0.06 * std::sqrt(channel); }

const std::vector<double> kPeaks = {300, 700, 1200, 1900, 2600, 3300, 3900};

// Expected counts: a continuum falling from 400 to 100 over 4096 channels
// and a Gaussian of the true width at each peak, 40 times the continuum's
// noise high at least.
std::vector<double> spectrum(double height) {
  std::vector<double> c(4096);
  for (size_t k = 0; k < c.size(); ++k) {
    const double x = double(k);
    double y = 400.0 - 300.0 * x / 4096.0;
    for (double p : kPeaks) {
      const double sigma = trueFwhm(p) / (2.0 * std::sqrt(2.0 * std::log(2.0)));
      y += height * std::exp(-0.5 * (x - p) * (x - p) / (sigma * sigma));
    }
    c[k] = y;
  }
  return c;
}

std::vector<double> withNoise(const std::vector<double>& expected, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<double> c(expected.size());
  for (size_t k = 0; k < c.size(); ++k) c[k] = std::poisson_distribution<int>(expected[k])(random);
  return c;
}

}  // namespace

class StartWidthsTest : public QObject {
  Q_OBJECT
 private slots:
  // Each peak's width within 4 % of the true one without noise, 12 % with.
  void widthsOfSinglePeaks() {
    const std::vector<double> exact = spectrum(2000);
    const std::vector<double> noisy = withNoise(exact, 7);
    for (double p : kPeaks) {
      const double w = measuredPeakFwhm(exact, p), n = measuredPeakFwhm(noisy, p);
      QVERIFY2(std::abs(w / trueFwhm(p) - 1) < 0.04,
               qPrintable(QStringLiteral("%1: %2").arg(p).arg(w)));
      QVERIFY2(std::abs(n / trueFwhm(p) - 1) < 0.12,
               qPrintable(QStringLiteral("%1: %2").arg(p).arg(n)));
    }
  }

  // What cannot be measured gives 0: a peak under five standard deviations
  // of its continuum, one at the spectrum's end, a centroid outside it.
  void unmeasurablePeaks() {
    const std::vector<double> weak = spectrum(60);
    QCOMPARE(measuredPeakFwhm(weak, 3300), 0.0);
    QCOMPARE(measuredPeakFwhm(spectrum(2000), 4095), 0.0);
    QCOMPARE(measuredPeakFwhm(spectrum(2000), -3), 0.0);
    QCOMPARE(measuredPeakFwhm(spectrum(2000), std::nan("")), 0.0);
  }

  // The model through the widths: within 5 % of the true law at any
  // channel, with noise; two peaks are too few for a model.
  void modelThroughTheWidths() {
    const StartWidthModel m = startWidthModel(withNoise(spectrum(2000), 11), kPeaks);
    QVERIFY(m.ok);
    QCOMPARE(m.peaks, int(kPeaks.size()));
    for (double x : {300.0, 1000.0, 2500.0, 4000.0})
      QVERIFY2(std::abs((m.offset + m.sqrtTerm * std::sqrt(x)) / trueFwhm(x) - 1) < 0.05,
               qPrintable(QString::number(x)));
    QVERIFY(!startWidthModel(spectrum(2000), {1900, 3300}).ok);
    QVERIFY(!startWidthModel(spectrum(40), kPeaks).ok);
    QVERIFY(!startWidthModel(spectrum(2000), {}).ok);
  }

  // Few counts: ten narrow fluctuations a third of the true width, 300
  // counts high, outnumber the seven clear peaks, which hold far more
  // counts; the model is still the clear peaks' law within 5 %.
  void fluctuationsOutnumberingThePeaks() {
    std::vector<double> c = spectrum(2000);
    std::vector<double> centroids = kPeaks;
    for (int i = 0; i < 10; ++i) {
      const double at = 450.0 + 350.0 * i;
      const double sigma = trueFwhm(at) / 3.0 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
      for (size_t k = 0; k < c.size(); ++k)
        c[k] += 300.0 * std::exp(-0.5 * (double(k) - at) * (double(k) - at) / (sigma * sigma));
      centroids.push_back(at);
    }
    const StartWidthModel m = startWidthModel(c, centroids);
    QVERIFY(m.ok);
    for (double x : {300.0, 1000.0, 2500.0, 4000.0})
      QVERIFY2(std::abs((m.offset + m.sqrtTerm * std::sqrt(x)) / trueFwhm(x) - 1) < 0.05,
               qPrintable(QStringLiteral("%1: %2").arg(x).arg(m.offset + m.sqrtTerm * std::sqrt(x))));
  }

  // One broad blend of lines 1.8 times the true width holds three quarters
  // of the counts (twelve times a clear peak's height): the model is still
  // the seven clear peaks' law within 5 %.
  void oneStrongBlendAmongThePeaks() {
    std::vector<double> c = spectrum(2000);
    std::vector<double> centroids = kPeaks;
    const double at = 1500.0, sigma = 1.8 * trueFwhm(at) / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    for (size_t k = 0; k < c.size(); ++k)
      c[k] += 24000.0 * std::exp(-0.5 * (double(k) - at) * (double(k) - at) / (sigma * sigma));
    centroids.push_back(at);
    const StartWidthModel m = startWidthModel(c, centroids);
    QVERIFY(m.ok);
    QCOMPARE(m.peaks, int(kPeaks.size()));
    for (double x : {300.0, 1000.0, 2500.0, 4000.0})
      QVERIFY2(std::abs((m.offset + m.sqrtTerm * std::sqrt(x)) / trueFwhm(x) - 1) < 0.05,
               qPrintable(QStringLiteral("%1: %2").arg(x).arg(m.offset + m.sqrtTerm * std::sqrt(x))));
  }

  // One clear peak and two faint ones of 0.6 times its width, which few
  // counts' noise makes look narrow (10 times less high): no three widths
  // agree on a law, and the model is the clear peak's, weighed as the law
  // is, not the plain median's, a faint one's.
  void oneClearPeakAndTwoFaintNarrowOnes() {
    const double clear = 1200.0;
    std::vector<double> c(4096);
    for (size_t k = 0; k < c.size(); ++k) {
      const double x = double(k);
      double y = 400.0 - 300.0 * x / 4096.0;
      const auto add = [&](double at, double fwhm, double height) {
        const double sigma = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
        y += height * std::exp(-0.5 * (x - at) * (x - at) / (sigma * sigma));
      };
      add(clear, trueFwhm(clear), 2000.0);
      for (double at : {2600.0, 3300.0}) add(at, 0.6 * trueFwhm(at), 200.0);
      c[k] = y;
    }
    const StartWidthModel m = startWidthModel(c, {clear, 2600.0, 3300.0});
    QVERIFY(m.ok);
    const double w = m.offset + m.sqrtTerm * std::sqrt(clear);
    QVERIFY2(std::abs(w / trueFwhm(clear) - 1) < 0.05, qPrintable(QString::number(w)));
  }

  // The demo spectrum under the default NaI detector: after the search its
  // widths are the generator's (1.480 keV at 661.657 keV, 1.901 keV at
  // 1332.492 keV, to 10 %), the calibration still not done; a document with
  // a FWHM calibration keeps it.
  void theDemoTakesItsOwnWidths() {
    viewtest::View v = viewtest::makeView();
    QVERIFY(v->openFile(viewtest::demoSpectrum()));
    double before = 0, unc = 0;
    const double keVPerChannel = 3000.0 / 8192;
    QCOMPARE(gxCALFwhmGetFwhmValue(v->gxHandle, 661.657 / keVPerChannel - 0.5, 0, &before, &unc),
             0);
    QVERIFY(before * keVPerChannel > 5);  // the NaI default
    QVERIFY(v->peakSearch());
    for (const auto& line : {std::make_pair(661.657, 1.480), std::make_pair(1332.492, 1.901)}) {
      double w = 0;
      QCOMPARE(gxCALFwhmGetFwhmValue(v->gxHandle, line.first / keVPerChannel - 0.5, 0, &w, &unc),
               0);
      QVERIFY2(std::abs(w * keVPerChannel / line.second - 1) < 0.10,
               qPrintable(QString::number(w * keVPerChannel)));
    }
    bool done = true;
    QCOMPARE(gxCALFwhmIsDone(v->gxHandle, &done, nullptr), 0);
    QVERIFY(!done);

    viewtest::View calibrated = viewtest::makeView();
    QVERIFY(calibrated->openFile(viewtest::demoSpectrum()));
    QCOMPARE(gxCALFwhmSetCoeff(calibrated->gxHandle, 2.0, 0, 0.1, 0, 0, 0), 0);
    QVERIFY(calibrated->peakSearch());
    double c0 = 0, c1 = 0, c2 = 0;
    QCOMPARE(gxCALFwhmGetCoeff(calibrated->gxHandle, &c0, nullptr, &c1, nullptr, &c2, nullptr), 0);
    QCOMPARE(c0, 2.0);
    QCOMPARE(c1, 0.1);
  }
};

QTEST_MAIN(StartWidthsTest)
#include "test_start_widths.moc"
