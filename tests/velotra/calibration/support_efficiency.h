// For the efficiency calibration and certificate tests: documents with a
// certificate and fitted, identified peaks; efficiency tables written from
// points; and the library's efficiency fit worked independently in long
// double from the normal equations.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <vector>

#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"

namespace efftest {

// The widget of that object name below `parent`; a missing one ends the test
// program, since every later step would fail for it.
template <class T>
T* child(QObject* parent, const char* name) {
  T* w = parent->findChild<T*>(QLatin1String(name));
  if (!w) qFatal("no widget %s", name);
  return w;
}

struct Point {
  double energy = 0;
  double efficiency = 0;
  double uncertainty = 0;
};

// A smooth HPGe-like curve: ln eps = sum a_k ln^k E.
double curve(const std::vector<double>& a, double energy);
// Points on the curve at the energies, with a relative uncertainty and a
// fixed pattern of deviations of the given relative size (0: on the curve).
std::vector<Point> curvePoints(const std::vector<double>& a, const std::vector<double>& energies,
                               double relUnc, double deviation);
// "energy 0 efficiency uncertainty" lines of a ".txt" table.
QString writeTextTable(const QString& path, const std::vector<Point>& points);

// One curve as the document fits it: ln eps on powers 0..degree of ln E,
// sigma = u/eps when weighted, the covariance scaled by chi2 / max(1, n -
// degree - 1).
struct Curve {
  std::vector<long double> a, u;
  std::vector<std::vector<long double>> cov;
  long double chi2 = 0;  // unreduced
  int n = 0;
};
Curve fitCurve(const std::vector<Point>& points, int degree, bool weighted);

// A whole calibration: one curve, or two meeting at the point with index
// `crossIndex` (which both sets hold).
struct Calibration {
  bool dual = false;
  Curve low, high;
  double crossEnergy = 0;
  long double chi2 = 0;                                  // as the document reports it
  std::vector<long double> coefficients, uncertainties;  // ten slots
};
Calibration fitSingle(const std::vector<Point>& points, int degree, bool weighted);
Calibration fitDual(const std::vector<Point>& points, int lowDegree, int highDegree, int crossIndex,
                    bool weighted);
long double efficiency(const Calibration& c, double energy);
// The uncertainty the document gives: coefficient terms, covariance terms
// and the energy term.
long double efficiencyUncertainty(const Calibration& c, double energy, double energyUnc);

// A document with a certificate and fitted, identified peaks.
struct CertificateLine {
  int key = 0;
  QString nuclide, halfLifeText;
  double energy = 0, intensity = 0, intensityUnc = 0;
  stDataHolder activity, halfLife;
  QDateTime reference;
};
struct Peak {
  double channel = 0;
  int key = 0;
  stDataHolder area;
  bool analytical = true;
};
struct Setup {
  int detectorType = 1;
  QString detectorName = QStringLiteral("HPGe-1"), crystal = QStringLiteral("Ge"),
          serial = QStringLiteral("SN-42");
  int sampleType = 1;
  double density = 1.0, distance = 10.0;
};
// 0.5 keV per channel; `live` seconds from `start`.
void* certificateDocument(const QDateTime& start, double live,
                          const std::vector<CertificateLine>& lines, const std::vector<Peak>& peaks,
                          const Setup& setup = Setup());

}  // namespace efftest
