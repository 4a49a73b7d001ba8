/*
 * Provides efficiency test data and a second, independent calculation to compare a document's
 * results with. Points made from a known curve can be written as a table or passed to fitSingle or
 * fitDual, whose Calibration then feeds efficiency and efficiencyUncertainty. All curves are
 * polynomials of ln E that yield ln of the efficiency, so energies and efficiencies must be above
 * 0. The fits use the solver of the calibration fixtures. Separately, certificateDocument fills a
 * document with a certificate and with peaks whose results are entered directly.
 */
#include "support_efficiency.h"

#include <QByteArray>
#include <cmath>
#include <stdexcept>

#include "VelotraFileIo.h"
#include "gx.h"
#include "support_calibration.h"

namespace efftest {

namespace {
void check(int rc, const char* what) {
  if (rc != 0) throw std::runtime_error(std::string("efficiency fixture: ") + what);
}
}  // namespace

// Raises ln E by one power per coefficient. For a = {0, -1} the curve is 1/E, so energy 100 gives
// 0.01.
double curve(const std::vector<double>& a, double energy) {
  const double l = std::log(energy);
  double p = 0, power = 1;
  for (double c : a) {
    p += c * power;
    power *= l;
  }
  return std::exp(p);
}

std::vector<Point> curvePoints(const std::vector<double>& a, const std::vector<double>& energies,
                               double relUnc, double deviation) {
  // Fixed factors keep the scatter identical in each run; they repeat after 12 points. With
  // deviation 0.02 the second point is multiplied by 1 - 0.012 = 0.988.
  static const double pattern[] = {1, -0.6, 0.3, -1, 0.8, -0.2, 0.5, -0.9, 0.1, 0.7, -0.4, 0.9};
  std::vector<Point> out;
  for (size_t i = 0; i < energies.size(); ++i) {
    const double e = curve(a, energies[i]) * (1 + deviation * pattern[i % 12]);
    // The relative uncertainty cycles through 1, 1.25 and 1.5 times relUnc. Unequal weights are
    // needed for a weighted fit to differ from an unweighted one.
    out.push_back({energies[i], e, e * relUnc * (1 + 0.25 * (i % 3))});
  }
  return out;
}

QString writeTextTable(const QString& path, const std::vector<Point>& points) {
  QByteArray text("# energy  dE  efficiency  dEff\n");
  // 17 significant digits let a double be read back unchanged, so the table adds no rounding to a
  // comparison. QByteArray::number writes a decimal point in any locale.
  for (const Point& p : points)
    text += QByteArray::number(p.energy, 'g', 17) + " 0 " +
            QByteArray::number(p.efficiency, 'g', 17) + ' ' +
            QByteArray::number(p.uncertainty, 'g', 17) + '\n';
  std::string error;
  if (!velotra::replaceFile(path.toStdString(), text.constData(), static_cast<size_t>(text.size()),
                            &error))
    throw std::runtime_error(error);
  return path;
}

Curve fitCurve(const std::vector<Point>& points, int degree, bool weighted) {
  std::vector<std::vector<long double>> rows;
  std::vector<long double> y, s;
  for (const Point& p : points) {
    const long double l = std::log(static_cast<long double>(p.energy));
    std::vector<long double> row;
    long double power = 1;
    for (int k = 0; k <= degree; ++k, power *= l) row.push_back(power);
    rows.push_back(row);
    y.push_back(std::log(static_cast<long double>(p.efficiency)));
    // The fit is made in ln eps, where an uncertainty u becomes u/eps: 0.001 on 0.02 gives 0.05.
    // Points without an uncertainty get 1, which avoids a division by zero.
    s.push_back(weighted && p.uncertainty > 0
                    ? static_cast<long double>(p.uncertainty) / p.efficiency
                    : 1.0L);
  }
  const caltest::NormalFit n = caltest::normalEquations(rows, y, s);
  Curve c;
  c.n = static_cast<int>(points.size());
  c.chi2 = n.chi2;
  c.a = n.c;
  // Six points and degree 3 leave 2 degrees of freedom. With just degree + 1 points the difference
  // is 0 and the divisor stays 1. Only the covariance is scaled; c.chi2 remains the plain sum.
  const long double scale = n.chi2 / std::max(1, c.n - degree - 1);
  c.cov = n.inverse;
  for (auto& row : c.cov)
    for (long double& v : row) v *= scale;
  for (int k = 0; k <= degree; ++k) c.u.push_back(c.cov[k][k] > 0 ? std::sqrt(c.cov[k][k]) : 0);
  return c;
}

// The single curve is stored in high, which curveAt returns whenever dual is false; low stays
// empty. Needs more than degree + 1 points, since the divisor of chi2 has no lower limit here, and
// a degree of at most 9 for the ten slots.
Calibration fitSingle(const std::vector<Point>& points, int degree, bool weighted) {
  Calibration c;
  c.high = fitCurve(points, degree, weighted);
  c.chi2 = c.high.chi2 / (static_cast<long double>(points.size()) - (degree + 1));
  c.coefficients.assign(10, 0);
  c.uncertainties.assign(10, 0);
  for (int k = 0; k <= degree; ++k) {
    c.coefficients[k] = c.high.a[k];
    c.uncertainties[k] = c.high.u[k];
  }
  return c;
}

// Points must be in ascending energy, because the split goes by index but the later choice of
// curve by energy. With ten points and crossIndex 4, low is fitted to points 0 to 4 and high to
// points 4 to 9.
Calibration fitDual(const std::vector<Point>& points, int lowDegree, int highDegree, int crossIndex,
                    bool weighted) {
  Calibration c;
  c.dual = true;
  c.crossEnergy = points[static_cast<size_t>(crossIndex)].energy;
  c.low = fitCurve(std::vector<Point>(points.begin(), points.begin() + crossIndex + 1), lowDegree,
                   weighted);
  c.high =
      fitCurve(std::vector<Point>(points.begin() + crossIndex, points.end()), highDegree, weighted);
  // The shared point counts once here, though it adds to both sums. Ten points with degrees 2 and
  // 3 leave 10 - 7 = 3.
  c.chi2 = (c.low.chi2 + c.high.chi2) /
           (static_cast<long double>(points.size()) - (lowDegree + highDegree + 2));
  c.coefficients.assign(10, 0);
  c.uncertainties.assign(10, 0);
  // The low curve owns slots 0 to 4 and the high curve 5 to 9, so neither degree may exceed 4.
  for (int k = 0; k <= lowDegree; ++k) {
    c.coefficients[k] = c.low.a[k];
    c.uncertainties[k] = c.low.u[k];
  }
  for (int k = 0; k <= highDegree; ++k) {
    c.coefficients[5 + k] = c.high.a[k];
    c.uncertainties[5 + k] = c.high.u[k];
  }
  return c;
}

namespace {
// The crossing energy itself belongs to the high curve. The result refers into c and is valid only
// as long as c is.
const Curve& curveAt(const Calibration& c, double energy) {
  return c.dual && energy < c.crossEnergy ? c.low : c.high;
}
}  // namespace

long double efficiency(const Calibration& c, double energy) {
  const Curve& k = curveAt(c, energy);
  const long double l = std::log(static_cast<long double>(energy));
  long double p = 0, power = 1;
  for (long double a : k.a) {
    p += a * power;
    power *= l;
  }
  return std::exp(p);
}

// Adds up the variance of ln eps and multiplies its root by the efficiency, which turns the
// relative value into an absolute one.
long double efficiencyUncertainty(const Calibration& c, double energy, double energyUnc) {
  const Curve& k = curveAt(c, energy);
  const long double l = std::log(static_cast<long double>(energy));
  const size_t terms = k.a.size();
  long double d = 0, var = 0;
  // Slope of ln eps against ln E; the constant term drops out, hence the start at 1. With slope
  // -1, an energy of 500 with uncertainty 1 contributes (1/500)² = 4e-6, or 0.2 %.
  for (size_t i = 1; i < terms; ++i) d += i * k.a[i] * std::pow(l, static_cast<long double>(i - 1));
  var = std::pow(energyUnc / energy * d, 2);
  for (size_t i = 0; i < terms; ++i)
    var += std::pow(std::pow(l, static_cast<long double>(i)) * k.u[i], 2);
  // Visits each pair of different coefficients once, so the covariance is doubled. Negative terms
  // can cancel the rest, which is why the root is taken only above 0.
  for (size_t i = 1; i < terms; ++i)
    for (size_t j = 0; j < i; ++j)
      var += 2 * k.cov[i][j] * std::pow(l, static_cast<long double>(i + j));
  return var > 0 ? efficiency(c, energy) * std::sqrt(var) : 0;
}

// The spectrum is flat, so the peaks exist only as the results entered below. A peak and a
// certificate line belong together through the same key.
void* certificateDocument(const QDateTime& start, double live,
                          const std::vector<CertificateLine>& lines, const std::vector<Peak>& peaks,
                          const Setup& setup) {
  void* h = caltest::newDocument();
  std::vector<uint32_t> counts(4096, 10);
  check(gxSPCSetSpectrum(h, counts.data(), 4096), "spectrum");
  check(gxSPCSetMinMaxChannels(h, 0, 4095), "window");
  check(gxSPCSetAcqTimes(h, live, live), "times");
  // The slope of 0.5 is repeated in the peak energies below; the two must be changed together.
  check(gxCALEnSetCoeff(h, 0, 0, 0.5, 0, 0, 0), "energy");
  check(gxMESSetStart(h, start), "start");
  check(gxDETSetDetectorData(h, setup.detectorType, setup.detectorName, setup.crystal, setup.serial,
                             QString(), QString(), QString()),
        "detector");
  check(gxSAMSetSampleType(h, setup.sampleType), "sample type");
  check(gxSAMSetSampleDensity(h, setup.density, 0), "density");
  check(gxEXPSetupSet(h, QString(), QString(), QString(), setup.distance), "distance");
  // Named arrays keep the text buffers alive during the call.
  QByteArray id("REF-1"), name("Mixed source"), comments(""),
      date(start.toString(Qt::ISODate).toUtf8());
  check(gxCERTSetData(h, id.data(), name.data(), comments.data(), date.data()), "certificate");
  for (const CertificateLine& l : lines) {
    stCertificateLine c;
    c.libraryKey = l.key;
    c.radiationType = 1;
    c.nuclide = l.nuclide;
    c.halfLifeText = l.halfLifeText;
    c.energy = {l.energy, 0.01};
    c.intensity = {l.intensity, l.intensityUnc};
    c.activity = l.activity;
    c.halfLife = l.halfLife;
    c.referenceDate = l.reference;
    check(gxCERTAddLine(h, c), "certificate line");
  }
  for (const Peak& p : peaks) {
    void* roi = nullptr;
    // The fraction is cut off for the region limits only: channel 1323.3 gives a region from 1315
    // to 1331, while the peak keeps 1323.3.
    const int c = static_cast<int>(p.channel);
    check(gxROIAdd(h, c - 8, c + 8, 3, 1, 1, false, &roi, nullptr), "roi");
    check(gxPEAKAdd(h, {p.channel, 0.02}, peakAutoInRoi, roi), "peak");
    stFitResults r;
    r.centroid = {p.channel, 0.02};
    r.energy = {0.5 * p.channel, 0.01};
    r.area = p.area;
    r.fwhm = {3, 0.02};
    // Fit results and assignment are addressed by the channel, so both calls pass the very value
    // the peak was added with, and only after it exists.
    check(gxPEAKAddFitResults(h, p.channel, r), "fit");
    stNucLib lib;
    lib.radiationKey = p.key;
    lib.radiationType = 1;
    lib.analytical = p.analytical;
    lib.label = QStringLiteral("line %1").arg(p.key);
    check(gxPEAKAddNucLibData(h, p.channel, lib), "assignment");
  }
  return h;
}

}  // namespace efftest
