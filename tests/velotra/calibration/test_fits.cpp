// Calibrations built in the dialog from the ROIs of real spectra: the
// coefficients, uncertainties and reduced chi-square the dialog shows equal
// a least-squares fit worked here from the normal equations.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <cmath>

#include "EnergyCalibrationDialog.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_calibration.h"

using caltest::Fit;

namespace {

bool close(long double a, long double b, long double rel = 1e-9L) {
  return std::fabs(a - b) <= rel * std::max<long double>(std::fabs(b), 1e-300L);
}

QString describe(const char* what, int k, long double got, long double want) {
  return QStringLiteral("%1[%2]: dialog %3, by hand %4").arg(what).arg(k).arg(static_cast<double>(got), 0, 'g', 17).arg(
      static_cast<double>(want), 0, 'g', 17);
}

}  // namespace

class FitsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { UserSession::instance().applyUsersSupport(false); }
  void demoSpectrum();
  void realSpectra();

 private:
  void calibrateFrom(void* h, const QString& name);
};

// Fills the table from the document's ROIs, types perturbed energies with
// uncertainties into at least five rows, ticks them and checks every fit.
void FitsTest::calibrateFrom(void* h, const QString& name) {
  ScopedPrompts prompts;
  auto* d = new EnergyCalibrationDialog(h, nullptr);
  caltest::MainWindowStandIn mw(d);
  mw.windows = {{h, name}};
  d->setDocument(h, name, 1);
  d->fillAction(1)->trigger();
  QTableWidget* t = d->table();
  const std::vector<stCalibrationPoint>& pts = d->calibrationPoints();
  QVERIFY2(pts.size() >= 5, qPrintable(name + QStringLiteral(": too few ROI peaks")));

  // Every other point, at most 10, with distinct channels.
  std::vector<int> rows;
  for (size_t i = 0; i < pts.size() && rows.size() < 10; i += std::max<size_t>(1, pts.size() / 10))
    if (pts[i].channel.value > 1) rows.push_back(static_cast<int>(i));
  QVERIFY(rows.size() >= 5);
  const QLocale loc;
  std::vector<long double> x, y, sy;
  for (size_t k = 0; k < rows.size(); ++k) {
    const int r = rows[k];
    const double ch = pts[static_cast<size_t>(r)].channel.value;
    // A known quadratic with scatter of a few tenths of a keV.
    const double energy = 3.0 + 0.37 * ch + 2.0e-6 * ch * ch + 0.15 * (static_cast<int>(k * 7 % 5) - 2);
    const double unc = 0.1 + 0.05 * (k % 3);
    t->item(r, EnergyCalibrationDialog::ColEnergy)->setText(loc.toString(energy, 'f', 3));
    t->item(r, EnergyCalibrationDialog::ColEnergyUnc)->setText(loc.toString(unc, 'f', 3));
    t->item(r, EnergyCalibrationDialog::ColUse)->setCheckState(Qt::Checked);
    QTableWidgetItem* useFwhm = t->item(r, EnergyCalibrationDialog::ColUseFwhm);
    if (useFwhm->flags() & Qt::ItemIsEnabled) useFwhm->setCheckState(Qt::Checked);
  }
  // Read back what the table accepted: the typed texts at their precision.
  for (int r : rows) {
    const stCalibrationPoint& p = d->calibrationPoints()[static_cast<size_t>(r)];
    QVERIFY(p.energyUse);
    x.push_back(p.channel.value);
    y.push_back(p.energy.value);
    sy.push_back(p.energy.uncertainty);
  }
  QCOMPARE(d->countEnergyPoints(), static_cast<int>(rows.size()));

  const bool all[3] = {true, true, true};
  auto* weight = d->findChild<QCheckBox*>(QStringLiteral("checkBoxEnCalIncWeight"));
  for (bool weighted : {false, true}) {
    weight->setChecked(weighted);
    QVERIFY(d->isEnergyFitValid());
    const Fit f = caltest::leastSquares(x, y, sy, weighted, all);
    const stDataHolder* c = d->currentEnergyCoefficients();
    for (int k = 0; k < 3; ++k) {
      QVERIFY2(close(c[k].value, f.c[k]), qPrintable(name + describe(" value", k, c[k].value, f.c[k])));
      QVERIFY2(close(c[k].uncertainty, f.u[k]), qPrintable(name + describe(" unc", k, c[k].uncertainty, f.u[k])));
    }
    double chi2 = 0;
    QCOMPARE(gxCALEnGetChi2(h, &chi2), 0);
    QVERIFY2(close(chi2, f.chi2red), qPrintable(name + describe(" chi2", 0, chi2, f.chi2red)));
  }
  weight->setChecked(false);

  // FWHM: the channel form over √channel, the keV form over √energy.
  auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("tabgroupCal"));
  tabs->setCurrentIndex(1);
  std::vector<long double> tc, fc, sfc, te, fe, sfe;
  for (const stCalibrationPoint& p : d->calibrationPoints()) {
    if (!p.fwhmUse || !(p.fwhmChannels.value > 0)) continue;
    tc.push_back(std::sqrt(static_cast<long double>(p.channel.value)));
    fc.push_back(p.fwhmChannels.value);
    sfc.push_back(p.fwhmChannels.uncertainty);
    te.push_back(std::sqrt(static_cast<long double>(p.energy.value)));
    fe.push_back(p.fwhmEnergy.value);
    sfe.push_back(p.fwhmEnergy.uncertainty);
  }
  QVERIFY2(tc.size() >= 4, qPrintable(name + QStringLiteral(": fewer than four FWHM points")));
  auto* linear = d->findChild<QRadioButton*>(QStringLiteral("rbFwhmCalModelSqrtLinear"));
  auto* fwhmWeight = d->findChild<QCheckBox*>(QStringLiteral("checkBoxFwhmCalIncWeight"));
  for (bool withLinear : {false, true}) {
    if (withLinear) linear->setChecked(true);
    for (bool weighted : {false, true}) {
      fwhmWeight->setChecked(weighted);
      QVERIFY(d->isFwhmFitValid());
      const bool basis[3] = {true, true, withLinear};
      const Fit ch = caltest::leastSquares(tc, fc, sfc, weighted, basis);
      const Fit en = caltest::leastSquares(te, fe, sfe, weighted, basis);
      // Sets hold offset, linear, square root; the fit gave offset, √, linear.
      const int order[3] = {0, 2, 1};
      // The FWHM model is fitted iteratively and stops at a chi-square
      // tolerance of 0.001: that leaves about 1e-8 of the exact solution.
      const long double rel = 1e-7L;
      for (int k = 0; k < 3; ++k) {
        const stDataHolder& a = d->currentFwhmCoefficients()[order[k]];
        const stDataHolder& b = d->currentFwhmEnCoefficients()[order[k]];
        QVERIFY2(close(a.value, ch.c[k], rel), qPrintable(name + describe(" fwhm ch", k, a.value, ch.c[k])));
        QVERIFY2(close(b.value, en.c[k], rel), qPrintable(name + describe(" fwhm keV", k, b.value, en.c[k])));
        QVERIFY2(close(a.uncertainty, ch.u[k], rel), qPrintable(name + describe(" fwhm ch unc", k, a.uncertainty, ch.u[k])));
        QVERIFY2(close(b.uncertainty, en.u[k], rel), qPrintable(name + describe(" fwhm keV unc", k, b.uncertainty, en.u[k])));
      }
    }
  }
  d->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void FitsTest::demoSpectrum() {
  void* h = caltest::demoDocument();
  QVERIFY(h);
  calibrateFrom(h, QStringLiteral("demo.spe"));
  caltest::freeDocument(h);
}

void FitsTest::realSpectra() {
  VELOTRA_QREQUIRE_SPECTRA();
  const QStringList names = {QStringLiteral("1110C NAA cave pottery.Spe"), QStringLiteral("SGM102432.spe"),
                             QStringLiteral("2025-11-11_17-43-19-121196.cnf"), QStringLiteral("Mn56_DetX_Shielded.n42")};
  for (const QString& n : names) {
    void* h = caltest::spectrumDocument(velotra_test::spectraFile(n));
    QVERIFY2(h, qPrintable(n));
    calibrateFrom(h, n);
    caltest::freeDocument(h);
  }
}

QTEST_MAIN(FitsTest)
#include "test_fits.moc"
