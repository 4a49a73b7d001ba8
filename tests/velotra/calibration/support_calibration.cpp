/*
 * Builds what the calibration tests run on: one nuclear library, documents attached to it, a
 * reference least-squares solver and a substitute for the window that answers the calibration
 * dialog. Every document starts in newDocument, which ties it to the shared library, so the line
 * keys held by library() apply to each of them. A spectrum file is then read, searched and fitted,
 * while calibratedDocument gets a synthetic spectrum and fixed coefficients. The solver calls no
 * gx function, so its results can be compared with those of a document.
 */
#include "support_calibration.h"

#include <QDateTime>
#include <cmath>
#include <stdexcept>

#include "../../harlin/gx_chain.h"
#include "EnergyCalibrationDialog.h"
#include "FwhmCoefficients.h"
#include "JNUC.h"
#include "gx.h"

namespace caltest {

namespace {
// Turns a non-zero return code into an exception that names the step, so a broken fixture stops
// the test at its cause.
void check(int rc, const char* what) {
  if (rc != 0) throw std::runtime_error(std::string("fixture library: ") + what);
}
}  // namespace

Library::Library() {
  check(JNUCAddNUC(&nuc), "library");
  check(JNUCAddElement(nuc, 19, "K", "Potassium", nullptr), "K");
  check(JNUCAddElement(nuc, 27, "Co", "Cobalt", nullptr), "Co");
  check(JNUCAddElement(nuc, 55, "Cs", "Caesium", nullptr), "Cs");
  check(JNUCAddElement(nuc, 63, "Eu", "Europium", nullptr), "Eu");
  struct Dec {
    int z, a;
    double hl;
    const char* text;
  };
  // The half-life is given twice, in seconds and as text in years, and the two must agree: 5.2714
  // years of about 3.156e7 s are 1.6634e8 s.
  for (const Dec& d : {Dec{19, 40, 3.938e16, "1.248E9 Y"}, Dec{27, 60, 1.6634e8, "5.2714 Y"},
                       Dec{55, 137, 9.4925e8, "30.08 Y"}, Dec{63, 152, 4.2718e8, "13.537 Y"}}) {
    JNUCAddNuclide(nuc, d.z, d.a, 0, 0.0, 0.0, 0.0, 0.0, nullptr);
    check(JNUCAddDecayMode(nuc, d.z, d.a, 1, 0, 100.0, 0, 0, d.hl, 0.0, d.text, "", nullptr), "decay");
  }
  struct Rad {
    int* key;
    int z, a, type;
    double e, i;
  };
  // Each entry carries the address of a member, which goes to the call as its last argument, so
  // the new key is stored in this Library for the tests to use.
  for (const Rad& r : {Rad{&k1460, 19, 40, 1, 1460.822, 10.66}, Rad{&co1173, 27, 60, 1, 1173.228, 99.85},
                       Rad{&co1332, 27, 60, 1, 1332.492, 99.98}, Rad{&cs662, 55, 137, 1, 661.657, 85.1},
                       Rad{&csKa, 55, 137, 2, 32.194, 3.64}})
    check(JNUCAddRadiation(nuc, r.z, r.a, 1, 0, r.type, r.e, 0.003, r.i, 0.1, 0.0, 0.0, 0, r.key), "radiation");
  // 21 lines: intensities 0.1, 0.2, 0.3, 0.4 (below 0.5 %) and 1 .. 30 %.
  const double intensities[21] = {0.1, 0.2, 0.3, 0.4, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 30};
  for (int i = 0; i < 21; ++i) {
    int key = 0;
    // The energies are evenly spaced, from 100 for i = 0 to 1300 for i = 20. Since keys are
    // appended in the same order, eu[4] is the line at 340 with intensity 1 %.
    check(JNUCAddRadiation(nuc, 63, 152, 1, 0, 1, 100.0 + 60.0 * i, 0.01, intensities[i], 0.01, 0.0, 0.0, 0, &key),
          "Eu");
    eu.push_back(key);
  }
  check(JNUCSearchFlagAdd(nuc, 5, "Calib", "Calibration lines"), "tag");
  const int tag[2] = {5, 0};
  // csKa and the Eu lines stay without the tag, so a selection by tag differs from the full list.
  for (int key : {cs662, co1173, co1332, k1460}) check(JNUCSetRadiationFlags(nuc, key, tag), "tagging");
}

Library::~Library() { JNUCDelNUC(&nuc); }

// The library is built at the first call and lives until the program ends. If its constructor
// throws, the next call tries again.
Library& library() {
  static Library l;
  return l;
}

void* newDocument() {
  void* h = nullptr;
  if (gxAddHarlin(&h) != 0) return nullptr;
  gxNUKsetMainNukeLib(h, library().nuc);
  return h;
}

// The ending of the name alone, in either case, selects the reader. rc starts at -1, so an unknown
// ending takes the same path as a failed import.
void* spectrumDocument(const QString& path) {
  void* h = newDocument();
  int rc = -1;
  if (path.endsWith(QLatin1String(".spe"), Qt::CaseInsensitive)) rc = gxSPCImportSPE(h, path);
  else if (path.endsWith(QLatin1String(".cnf"), Qt::CaseInsensitive)) rc = gxSPCImportCNF(h, path);
  else if (path.endsWith(QLatin1String(".n42"), Qt::CaseInsensitive)) rc = gxSPCImportN42(h, path);
  else if (path.endsWith(QLatin1String(".chn"), Qt::CaseInsensitive)) rc = gxSPCImportCHN(h, path.toLocal8Bit().constData());
  int first = 0, last = 0;
  if (rc != 0 || gxSPCGetMinMaxChannels(h, &first, &last) != 0) {
    // The document is deleted here because the caller gets null and would have no handle to free.
    gxDelHarlin(&h);
    return nullptr;
  }
  gxchain::SearchSettings s;
  // Leaves out 20 channels at both ends of the spectrum: a range of 0 to 4095 is searched from 20
  // to 4075.
  s.first = first + 20;
  s.last = last - 20;
  gxchain::SearchAndRegions(h, s);
  // A spectrum with few strong lines is searched again more keenly.
  int peaks = 0;
  if (gxPEAKGetNumber(h, &peaks) == 0 && peaks < 8) {
    // The first pass is cleared before the second, or its regions and peaks would stay beside the
    // new ones. Seven peaks trigger this, eight do not. The channel limits in s are kept.
    gxROIDeleteAll(h);
    gxPEAKRemoveAll(h);
    s.sensitivity = 2.0;
    gxchain::SearchAndRegions(h, s);
  }
  // Fitting comes last because the second search may have replaced all regions and peaks.
  gxchain::FitAll(h, 0);
  return h;
}

// VELOTRA_PROJECT_ROOT has to be a string literal, as it is joined to the rest of the path at
// compile time.
void* demoDocument() { return spectrumDocument(QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/demo.spe")); }

// Accepts null. The handle is passed by value, so the caller's own pointer is not cleared and must
// not be used afterwards.
void freeDocument(void* h) {
  if (h) gxDelHarlin(&h);
}

// Sums the weighted normal matrix and right-hand side, then reduces the matrix to the identity.
// All rows need the same length, y and sigma one entry per row, and every sigma must be non-zero.
// The points must determine all coefficients, as a zero pivot would be divided by. Without rows
// the result is empty and chi2 is 0.
NormalFit normalEquations(const std::vector<std::vector<long double>>& rows,
                          const std::vector<long double>& y,
                          const std::vector<long double>& sigma) {
  const size_t m = rows.empty() ? 0 : rows.front().size();
  std::vector<std::vector<long double>> a(m, std::vector<long double>(2 * m, 0.0L));
  std::vector<long double> b(m, 0.0L);
  for (size_t i = 0; i < rows.size(); ++i) {
    // A point counts with the inverse square of its uncertainty: sigma 0.5 gives weight 4, sigma 2
    // gives 0.25.
    const long double w = 1.0L / (sigma[i] * sigma[i]);
    for (size_t r = 0; r < m; ++r) {
      b[r] += w * rows[i][r] * y[i];
      for (size_t c = 0; c < m; ++c) a[r][c] += w * rows[i][r] * rows[i][c];
    }
  }
  // Gauss-Jordan with the identity beside: solution and inverse together.
  for (size_t r = 0; r < m; ++r) a[r][m + r] = 1.0L;
  for (size_t p = 0; p < m; ++p) {
    // Takes the largest remaining entry of the column as pivot, to limit rounding errors. The swap
    // covers the identity half and b as well, so all three stay in step.
    size_t best = p;
    for (size_t r = p + 1; r < m; ++r)
      if (std::fabs(a[r][p]) > std::fabs(a[best][p])) best = r;
    std::swap(a[p], a[best]);
    std::swap(b[p], b[best]);
    // A copy is needed: the loop sets a[p][p] itself to 1, and b[p] still has to be divided by the
    // old value.
    const long double d = a[p][p];
    for (long double& v : a[p]) v /= d;
    b[p] /= d;
    // Clears the column above and below the pivot, so no back substitution follows. q is a copy
    // because a[r][p] becomes 0 during the loop.
    for (size_t r = 0; r < m; ++r) {
      if (r == p) continue;
      const long double q = a[r][p];
      for (size_t c = 0; c < 2 * m; ++c) a[r][c] -= q * a[p][c];
      b[r] -= q * b[p];
    }
  }
  // The left half is now the identity, so b holds the solution and the right half the inverse.
  NormalFit out;
  out.c = b;
  out.inverse.assign(m, std::vector<long double>(m, 0.0L));
  for (size_t r = 0; r < m; ++r)
    for (size_t c = 0; c < m; ++c) out.inverse[r][c] = a[r][m + c];
  for (size_t i = 0; i < rows.size(); ++i) {
    long double f = 0;
    for (size_t k = 0; k < m; ++k) f += out.c[k] * rows[i][k];
    // Residuals are in units of sigma: y = 10, f = 9 and sigma = 0.5 add 4 to chi2.
    const long double r = (y[i] - f) / sigma[i];
    out.chi2 += r * r;
  }
  return out;
}

Fit leastSquares(const std::vector<long double>& x, const std::vector<long double>& y,
                 const std::vector<long double>& sigma, bool weighted, const bool basis[3]) {
  // Only the free terms take part; a fixed term stays 0.
  std::vector<int> free;
  // Maps solver columns to powers of x. With basis {true, false, true} free is {0, 2}, so the
  // solver's second coefficient ends up in out.c[2].
  for (int k = 0; k < 3; ++k)
    if (basis[k]) free.push_back(k);
  std::vector<std::vector<long double>> rows;
  std::vector<long double> s;
  for (size_t i = 0; i < x.size(); ++i) {
    std::vector<long double> row;
    for (int k : free) row.push_back(k == 0 ? 1.0L : k == 1 ? x[i] : x[i] * x[i]);
    rows.push_back(row);
    s.push_back(weighted && sigma[i] > 0 ? sigma[i] : 1.0L);
  }
  const NormalFit n = normalEquations(rows, y, s);
  Fit out;
  for (size_t r = 0; r < free.size(); ++r) out.c[free[r]] = n.c[r];
  // The divisor is n - 3 even when terms are fixed, and at least 1: five points give 2, three or
  // fewer give 1. The cast comes before the subtraction because size_t would wrap below zero.
  out.chi2red = n.chi2 / std::max<long double>(1, static_cast<long double>(x.size()) - 3);
  for (size_t r = 0; r < free.size(); ++r) {
    const long double v = n.inverse[r][r] * out.chi2red;
    out.u[free[r]] = v > 0 ? std::sqrt(v) : 0;
  }
  return out;
}

// The handlers capture this but are bound to the dialog's lifetime, so this object must stay at
// its address for as long as the dialog can emit.
MainWindowStandIn::MainWindowStandIn(EnergyCalibrationDialog* dialog) {
  QObject::connect(dialog, &EnergyCalibrationDialog::updateEnergyCalibration, dialog,
                   [this](stDataHolder o, stDataHolder s, stDataHolder q, bool toAll, bool manual) {
                     for (int i = 0; i < windows.size(); ++i) {
                       if (!toAll && i != active) continue;
                       void* h = windows[i].first;
                       // A document that refuses the coefficients is skipped without a log entry,
                       // and the loop goes on with the others.
                       if (gxCALEnSetCoeff(h, o.value, o.uncertainty, s.value, s.uncertainty, q.value,
                                           q.uncertainty) != 0)
                         continue;
                       // Manual coefficients are written too, but leave the calibration time and
                       // the log untouched.
                       if (!manual) {
                         gxCALSetDateTime(h, QDateTime::currentDateTime());
                         log << QStringLiteral("energy %1").arg(i);
                       }
                     }
                   });
  QObject::connect(dialog, &EnergyCalibrationDialog::updateFwhmCalib, dialog,
                   [this](stDataHolder a, stDataHolder b, stDataHolder c, stDataHolder d, stDataHolder e,
                          stDataHolder f, bool toAll) {
                     for (int i = 0; i < windows.size(); ++i) {
                       if (!toAll && i != active) continue;
                       void* h = windows[i].first;
                       const stDataHolder set[3] = {a, b, c};
                       // The first three values are the channel set, the last three the energy
                       // set. The second write is tried only if the first succeeds, and the log
                       // entry needs both.
                       if (writeFwhmChannelSet(h, set) != 0 ||
                           gxCALFwhmEnSetCoeff(h, d.value, d.uncertainty, e.value, e.uncertainty, f.value,
                                               f.uncertainty) != 0)
                         continue;
                       log << QStringLiteral("fwhm %1").arg(i);
                     }
                   });
  QObject::connect(dialog, &EnergyCalibrationDialog::getWindowsList, dialog,
                   [this, dialog](bool rois) { dialog->setWindowsList(windows, rois); });
  QObject::connect(dialog, &EnergyCalibrationDialog::sendLogBookInsertToMW, dialog,
                   [this](int code, QString text) { log << QStringLiteral("log %1 %2").arg(code).arg(text); });
  QObject::connect(dialog, &EnergyCalibrationDialog::addNUKLine, dialog,
                   [this](double, double, QString&, double) { ++markers; });
  // Resetting to 0 makes markers the number of lines added since the last removal.
  QObject::connect(dialog, &EnergyCalibrationDialog::removeNUKLines, dialog, [this] { markers = 0; });
}

}  // namespace caltest

#include <QTableWidget>

namespace caltest {

// With the default slope of 0.5, channel 1000 lies at 500 and the last channel, 4095, at 2047.5.
void* calibratedDocument(double offset, double slope, double quad) {
  void* h = newDocument();
  std::vector<uint32_t> counts(4096, 100);
  gxSPCSetSpectrum(h, counts.data(), static_cast<int>(counts.size()));
  gxSPCSetMinMaxChannels(h, 0, 4095);
  gxCALEnSetCoeff(h, offset, 0, slope, 0, quad, 0);
  return h;
}

// The cell must already have an item. Setting its text makes the table emit its change signals,
// through which an edit becomes known.
void type(EnergyCalibrationDialog* d, int row, int column, const QString& text) {
  QTableWidget* t = d->table();
  t->setCurrentCell(row, column);
  t->item(row, column)->setText(text);
}

void addPoint(EnergyCalibrationDialog* d, double channel, double energy, double energyUnc, bool use) {
  // The row is taken once, before typing, because the entries may change the number of points. It
  // is the next free row only while points fill the table from the top.
  const int row = static_cast<int>(d->calibrationPoints().size());
  // Numbers are typed in the default locale: where the comma is the decimal sign, 661.657 is
  // entered as 661,657.
  const QLocale loc;
  type(d, row, EnergyCalibrationDialog::ColChannel, loc.toString(channel, 'g', 12));
  type(d, row, EnergyCalibrationDialog::ColEnergy, loc.toString(energy, 'g', 12));
  type(d, row, EnergyCalibrationDialog::ColEnergyUnc, loc.toString(energyUnc, 'g', 12));
  if (use) d->table()->item(row, EnergyCalibrationDialog::ColUse)->setCheckState(Qt::Checked);
}

}  // namespace caltest
