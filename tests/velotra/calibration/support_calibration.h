// Real documents, a small nuclear library and a stand-in for the main
// window's side of the calibration dialog, for the dialog's tests.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

#include "HarlinRecords.h"

class CNUC;
class EnergyCalibrationDialog;

namespace caltest {

// Cs-137, Co-60, K-40 and a Eu-152 with 21 lines (intensities 0.1 % to
// 30 %); tag 5 "Calib" on the Cs, Co and K lines.
struct Library {
  Library();
  ~Library();
  CNUC* nuc = nullptr;
  int cs662 = 0, csKa = 0, co1173 = 0, co1332 = 0, k1460 = 0;
  std::vector<int> eu;
};
Library& library();

// An empty document on the fixture library; freed by the caller.
void* newDocument();
// The demo spectrum, searched, delimited and fitted through gx.
void* demoDocument();
// A spectrum file of the shared folder, read and analysed the same way
// (null when it cannot be read).
void* spectrumDocument(const QString& path);
void freeDocument(void* h);

// Weighted least squares in long double from the normal equations: each
// row holds the basis functions at one point, sigma its uncertainty. The
// inverse of the normal matrix and the unreduced chi-square come with it.
struct NormalFit {
  std::vector<long double> c;
  std::vector<std::vector<long double>> inverse;
  long double chi2 = 0;
};
NormalFit normalEquations(const std::vector<std::vector<long double>>& rows,
                          const std::vector<long double>& y, const std::vector<long double>& sigma);

// Least squares of E = c0 + c1 x + c2 x² on the points, in long double
// from the normal equations, with the document's definitions: σ the
// uncertainty when weighting and it is above 0, else 1; the covariance
// scaled by χ²/(n − 3).
struct Fit {
  long double c[3] = {0, 0, 0};
  long double u[3] = {0, 0, 0};
  long double chi2red = 0;
};
Fit leastSquares(const std::vector<long double>& x, const std::vector<long double>& y,
                 const std::vector<long double>& sigma, bool weighted, const bool basis[3]);

// What the main window does with the dialog's signals, over a list of
// documents of which one is active.
struct MainWindowStandIn {
  explicit MainWindowStandIn(EnergyCalibrationDialog* dialog);
  QList<QPair<void*, QString>> windows;
  int active = 0;
  QStringList log;
  int markers = 0;
  void* activeDocument() const { return windows.value(active).first; }
};

}  // namespace caltest

namespace caltest {
// A 4096-channel document on the fixture library with a flat spectrum and
// the energy calibration offset + slope·ch + quad·ch² (no uncertainties).
void* calibratedDocument(double offset = 0.0, double slope = 0.5, double quad = 0.0);
// Types text into a cell as an editor commit does.
void type(EnergyCalibrationDialog* d, int row, int column, const QString& text);
// Types channel and energy into the next free row and ticks its Use box.
void addPoint(EnergyCalibrationDialog* d, double channel, double energy, double energyUnc = 0.1, bool use = true);
}  // namespace caltest
