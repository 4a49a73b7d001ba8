#include "support_view.h"

#include <QTest>
#include <cmath>

#include "ReportTemplate.h"
#include "cNukeLib.h"
#include "gx.h"

namespace viewtest {

void* nuclearLibrary() {
  static cNukeLib* library = [] {
    auto* l = new cNukeLib;
    // A failed load aborts the whole run, so callers need no null check.
    if (!l->openNukeLib(projectFile(QStringLiteral("velotra/resources/nukeLib.xml"))))
      qFatal("the built-in nuclear data library did not load");
    return l;
  }();
  return library->getNukeLibHandler();
}

ReportTemplate* reportTemplate() {
  static ReportTemplate* t = new ReportTemplate;
  return t;
}

ScriptedPrompts& answers() {
  static ScriptedPrompts* p = [] {
    auto* s = new ScriptedPrompts;
    Prompts::install(s);
    return s;
  }();
  return *p;
}

void ViewDeleter::operator()(TovrinSplitWidget* v) const { delete v; }

View makeView() {
  // Installs the scripted prompts before the view exists.
  answers();
  return View(new TovrinSplitWidget(reportTemplate(), nuclearLibrary(), nullptr));
}

QString projectFile(const QString& relative) {
  return QStringLiteral(VELOTRA_PROJECT_ROOT "/") + relative;
}

QString demoSpectrum() { return projectFile(QStringLiteral("velotra/resources/demo/demo.spe")); }

std::vector<DemoLine> demoSourceLines() {
  // The generator's lines (photons interacting per second) and its response:
  // a share 1 / (1 + (E / 250 keV)^1.1) of them lands in the photopeak, over
  // one hour of live time.
  const struct {
    double e, rate;
  } lines[] = {{661.657, 40.0}, {1173.228, 18.0}, {1332.492, 18.0}, {1460.820, 4.0}};
  std::vector<DemoLine> out;
  for (const auto& l : lines) {
    // At 661.657 keV the share is about 0.255, so 40 photons per second over 3600 s give about
    // 36,800 counts.
    const double share = 1.0 / (1.0 + std::pow(l.e / 250.0, 1.1));
    out.push_back({l.e, l.rate * share * 3600.0});
  }
  return out;
}

// Solves for the curve a + b sqrt(x) + c x that passes exactly through the widths at three
// channels. At channel 1000 (366.4 keV) the width is 1.253 keV, or 3.42 channels.
void calibrateDemoFwhm(void* doc) {
  const double k = 3000.0 / 8192;
  const double xs[3] = {1000, 3600, 7000};
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    const double e = (xs[i] + 0.5) * k;
    m[i][0] = 1;
    m[i][1] = std::sqrt(xs[i]);
    m[i][2] = xs[i];
    m[i][3] = std::sqrt(0.8 + 0.0021 * e) / k;
  }
  // Gauss elimination of the 3 x 3 system.
  for (int c = 0; c < 3; ++c)
    for (int r = c + 1; r < 3; ++r) {
      // No row swaps are needed: the three channels are distinct and positive, so no pivot is
      // zero.
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
    }
  double coeff[3];
  for (int r = 2; r >= 0; --r) {
    double v = m[r][3];
    for (int j = r + 1; j < 3; ++j) v -= m[r][j] * coeff[j];
    coeff[r] = v / m[r][r];
  }
  // QCOMPARE returns from this function on failure, so the calibration is marked done only after
  // its coefficients were accepted.
  QCOMPARE(gxCALFwhmSetCoeff(doc, coeff[0], 0, coeff[1], 0, coeff[2], 0), 0);
  QCOMPARE(gxCALFwhmSetDone(doc, true), 0);
}

std::vector<PeakRow> peakRows(void* doc) {
  std::vector<PeakRow> rows;
  int n = 0;
  if (gxPEAKGetNumber(doc, &n) != 0 || n <= 0) return rows;
  std::vector<stDataHolder> c(static_cast<size_t>(n));
  int count = 0;
  gxPEAKGetCentroidsN(doc, c.data(), n, &count);
  for (int i = 0; i < count && i < n; ++i) {
    PeakRow r;
    r.centroid = c[size_t(i)].value;
    stFitResults fit;
    gxPEAKGetFitResults(doc, r.centroid, &fit);
    r.energy = fit.energy.value;
    // An energy of zero counts as absent and is replaced by the energy calibration's value at the
    // centroid.
    if (r.energy == 0) gxCALEnGetEnOfChn(doc, r.centroid, &r.energy);
    r.area = fit.area.value;
    r.areaUnc = fit.area.uncertainty;
    gxPEAKGetLabel(doc, r.centroid, &r.label);
    bool has = false;
    stNucLib lib;
    if (gxPEAKGetNucLibData(doc, r.centroid, &has, &lib) == 0 && has) {
      r.nuclide = lib.label;
      r.radiationType = lib.radiationType;
    }
    rows.push_back(r);
  }
  return rows;
}

}  // namespace viewtest
