// The whole chain on measured spectra, through the gx API as the program
// drives it: import, search, regions, fits, identification against the
// built-in library and quantification. Checked against what is known of each
// measurement: its lines are found within a FWHM, the fitted areas agree with
// a net area computed here from the counts, the nuclides present are named,
// and every nuclide named has all its key lines among the peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "VelotraTestData.h"
#include "gx_chain.h"

namespace {

struct Line {
  double energy;  // keV
  bool isolated;  // no other line within a few FWHM: its net area is checked
  const char* matrix = nullptr;     // the nuclide the matrix method gives its peak
  const char* tentative = nullptr;  // the nuclide of its nearest library line; "" for none
};

struct Measurement {
  const char* name;
  const char* file;
  int detectorType;
  // Energy calibration: the file's own, or c0 + c1 ch found for it here.
  bool calibratedFile;
  double c0, c1;
  // FWHM in channels: the file's shape calibration, or the detector type's
  // default.
  bool shapeFromFile;
  gxchain::SearchSettings search;
  double window;  // in FWHM
  std::vector<Line> lines;
  std::set<std::string> named;  // by the matrix method
  std::set<std::string> wrong{};  // names the spectrum gives no ground for
};

// Activated pottery in a lead cave, 16384 channels, HPGe (the SPE and the
// CHN of one measurement): Eu-152, Cs-134, Sc-46, Co-60 and K-40.
Measurement Pottery(const char* file) {
  Measurement m{"HPGe pottery", file, 15, true, 0, 0, true, {}, 1.0, {}, {}};
  m.search.first = 50;
  m.search.last = 16330;
  m.lines = {
      {121.7817, true, "Eu-152"},  {244.6974, true, "Eu-152"},  {344.2785, true, "Eu-152"},
      {510.999, false},            {604.721, true, "Cs-134"},   {778.9045, true, "Eu-152"},
      {795.864, true, "Cs-134"},   {889.277, true, "Sc-46"},    {964.057, true, "Eu-152"},
      {1120.545, true, "Sc-46"},   {1173.228, true, "Co-60"},   {1332.492, true, "Co-60"},
      {1408.013, true, "Eu-152"},  {1460.820, true, "K-40"},    {2614.511, true},
  };
  m.named = {"Eu-152", "Cs-134", "Sc-46", "Co-60", "K-40"};
  // The 563.6 keV peak (about 390 counts) is Cs-134's 563.2 keV line: 8.3 %
  // beside 97.6 % at 604.7 keV (about 4,000 counts) gives 370. Nothing is
  // left for Sb-122's 564.2 keV line.
  m.wrong = {"Sb-122"};
  return m;
}

// Background in a NaI(Tl) detector, 1001 channels up to about 2 MeV; the
// calibration from the centroids of K-40 (channel 720.0) and of Bi-214's
// 1120.3 and 1764.5 keV lines (553.0, 872.4), fitted by least squares.
Measurement NaiBackground() {
  Measurement m{"NaI background", "nai_detector.spe", 1, false, 5.87, 2.0174, false, {}, 0.5, {}, {}};
  m.search.first = 15;
  m.search.last = 990;
  m.search.sensitivity = 3.0;
  m.search.filterWidth = 10;
  m.lines = {{609.312, false}, {911.204, false}, {1460.820, true, "K-40"}};
  m.named = {"K-40"};
  return m;
}

// Ba-133 and Cs-137 in a CsI detector, 4094 channels; the calibration from
// Cs-137 at channel 1090.65 and the Ba-133 356/384 keV doublet (359.5 keV by
// intensity) at 601.53. Ba-133's key lines at 81 and 303 keV are not
// resolved (the first lies on the threshold), so the matrix method cannot
// name it; its 356 keV line is the one nearest its peak.
Measurement CsiSources() {
  Measurement m{"CsI Ba-133 and Cs-137", "SGM102432.spe", 5, false, -12.06, 0.61772, false, {}, 0.5, {}, {}};
  m.search.first = 70;
  m.search.last = 4040;
  m.search.sensitivity = 3.0;
  m.search.filterWidth = 10;
  // Ba-133's 356 keV sits on a continuum of ~14500 counts in its region
  // and does not stand out of it: no method names it.
  m.lines = {{356.0129, false, nullptr, ""}, {661.657, true, "Cs-137", "Cs-137"}};
  m.named = {"Cs-137"};
  return m;
}

struct Found {
  double centroid, energy, fwhmKeV;
  stFitResults fit;
  bool identified;
  int key, kind;  // of the library assignment
  std::string label;
};

// A nuclide as the library keys it: Z, A and metastable state.
using Nuclide = std::tuple<int, int, int>;

class RealSpectrum : public ::testing::TestWithParam<Measurement> {
 protected:
  void SetUp() override {
    ASSERT_EQ(JNUCAddNUC(&nuc), 0);
    ASSERT_EQ(JNUCLoadXML(nuc, "velotra/resources/nukeLib.xml"), 0);
    ASSERT_EQ(gxAddHarlin(&h), 0);
  }
  void TearDown() override {
    gxDelHarlin(&h);
    JNUCDelNUC(&nuc);
  }

  void Load(const Measurement& m) {
    // The detector first, as the program does for a new document.
    ASSERT_EQ(gxDETSetDetectorType(h, m.detectorType, true), 0);
    const QString path = velotra_test::spectraFile(QString::fromUtf8(m.file));
    if (QString::fromUtf8(m.file).endsWith(QLatin1String(".CHN"))) {
      ASSERT_EQ(gxSPCImportCHN(h, path.toLocal8Bit().constData()), 0);
    } else {
      ASSERT_EQ(gxSPCImportSPE(h, path), 0);
    }
    if (!m.calibratedFile) {
      ASSERT_EQ(gxCALEnSetCoeff(h, m.c0, 0, m.c1, 0, 0, 0), 0);
    }
    bool calibrated = false;
    gxCALEnIsDone(h, &calibrated, nullptr);
    ASSERT_TRUE(calibrated);
    if (m.shapeFromFile) {
      // The pottery SPE's $SHAPE_CAL: FWHM = 4.714864 + 1.056482e-3 ch - 2.506160e-8 ch^2.
      for (int ch = 1000; ch <= 15000; ch += 2000)
        gxCALFwhmAddPoint(h, ch, 0, 4.714864 + 1.056482e-3 * ch - 2.50616e-8 * ch * ch, 0, 1);
      ASSERT_EQ(gxCALFwhmCalDo(h), 0);
    }
    int n = 0;
    ASSERT_EQ(gxSPCGetSpectrum(h, &counts), 0);
    gxSPCGetNoChannels(h, &n);
    ASSERT_GT(n, 0);
  }

  void Analyse(const Measurement& m) {
    ASSERT_EQ(gxchain::SearchAndRegions(h, m.search), 0);
    std::vector<int> failed;
    ASSERT_EQ(gxchain::FitAll(h, 0, &failed), 0);
    for (int first : failed) ADD_FAILURE() << "the fit of the ROI from channel " << first << " failed";
    ASSERT_EQ(gxchain::UseWholeLibrary(h, nuc), 0);
    // A rough HPGe-like efficiency, ln eff = 0.528 - 0.9 ln E, enough to quantify.
    ASSERT_EQ(gxCALEffSetCoeff(h, 0.528, -0.9, 0, 0, 0, 0.05, 0, 0, 0, 0), 0);
    ASSERT_EQ(gxCALEffSetCovMatrix(h, NRmatrix<double>(5, 5, 0.0)), 0);
    Identify(GX_NID_METHOD_MATRIX, m.window);
    ASSERT_EQ(gxDOCQuantify(h), 0);
  }

  void Identify(int method, double window) {
    ASSERT_EQ(gxNIDsetNIDsettings(h, method, GX_NID_WINDOW_FWHM, window, 50, GX_NID_SEARCH_LIBRARY,
                                  GX_NID_CORR_YIELD),
              0);
    ASSERT_EQ(gxNIDdoSearch(h), 0);
    peaks.clear();
    int n = 0;
    gxPEAKGetNumber(h, &n);
    std::vector<stDataHolder> centroids(static_cast<size_t>(n));
    if (n > 0) gxPEAKGetCentroidsN(h, centroids.data(), n, &n);
    for (const stDataHolder& c : centroids) {
      Found f{c.value, 0, 0, {}, false, 0, 0, {}};
      gxCALEnGetEnOfChn(h, c.value, &f.energy);
      gxPEAKGetFitResults(h, c.value, &f.fit);
      gxCALEnGetFwhmEnFromFwhmChan(h, c.value, 0, f.fit.fwhm.value, 0, &f.fwhmKeV, nullptr);
      stNucLib library;
      gxPEAKGetNucLibData(h, c.value, &f.identified, &library);
      f.key = library.radiationKey;
      f.kind = library.radiationType;
      f.label = library.label.toStdString();
      peaks.push_back(f);
    }
  }

  // The peak nearest a line, nullptr when there is none.
  const Found* Nearest(double energy) const {
    const Found* best = nullptr;
    for (const Found& f : peaks)
      if (!best || std::fabs(f.energy - energy) < std::fabs(best->energy - energy)) best = &f;
    return best;
  }

  Nuclide NuclideOf(int key) const {
    int z = 0, a = 0, meta = 0;
    JNUCGetRadiation(nuc, key, &z, &a, nullptr, &meta, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    return {z, a, meta};
  }
  std::string Name(const Nuclide& n) const {
    char symbol[16] = {}, name[256] = {};
    JNUCGetElementSymbol(nuc, std::get<0>(n), symbol, name);
    return QString::fromLatin1(symbol).trimmed().toStdString() + "-" + std::to_string(std::get<1>(n)) +
           (std::get<2>(n) ? "m" : "");
  }
  // The nuclide a peak was given, empty for none or for an artefact line.
  std::string NameOf(const Found& f) const {
    if (!f.identified || f.kind < 1 || f.kind > 7) return {};
    return Name(NuclideOf(f.key));
  }

  // Net area of a peak from the counts: the sum over +- 1.5 FWHM less a
  // straight continuum through two side windows of one FWHM each, corrected
  // for the part of a Gaussian beyond the window.
  void NetArea(double centroid, double fwhm, double* net, double* unc) const {
    const double sigma = fwhm / 2.35482004503;
    const int lo = static_cast<int>(std::floor(centroid - 1.5 * fwhm));
    const int hi = static_cast<int>(std::ceil(centroid + 1.5 * fwhm));
    const int side = std::max(3, static_cast<int>(std::lround(fwhm)));
    double gross = 0, left = 0, right = 0;
    for (int ch = lo; ch <= hi; ++ch) gross += counts[static_cast<size_t>(ch)];
    for (int k = 1; k <= side; ++k) {
      left += counts[static_cast<size_t>(lo - k)];
      right += counts[static_cast<size_t>(hi + k)];
    }
    const double ratio = (hi - lo + 1) / (2.0 * side);
    const double inside = 0.5 * (std::erf((hi + 0.5 - centroid) / (sigma * std::sqrt(2.0))) -
                                 std::erf((lo - 0.5 - centroid) / (sigma * std::sqrt(2.0))));
    *net = (gross - ratio * (left + right)) / inside;
    *unc = std::sqrt(gross + ratio * ratio * (left + right)) / inside;
  }

  CNUC* nuc = nullptr;
  void* h = nullptr;
  std::vector<uint32_t> counts;
  std::vector<Found> peaks;
};

TEST_P(RealSpectrum, LinesAreasAndNuclides) {
  VELOTRA_REQUIRE_SPECTRA();
  const Measurement& m = GetParam();
  Load(m);
  Analyse(m);
  ASSERT_FALSE(peaks.empty());

  for (const Line& line : m.lines) {
    SCOPED_TRACE(testing::Message() << line.energy << " keV");
    const Found* f = Nearest(line.energy);
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->fit.area.value, 0.0) << "no fit";
    EXPECT_LE(std::fabs(f->energy - line.energy), f->fwhmKeV) << "found at " << f->energy;
    if (line.isolated) {
      double net = 0, unc = 0;
      NetArea(f->fit.centroid.value, f->fit.fwhm.value, &net, &unc);
      const double combined = std::hypot(f->fit.area.uncertainty, unc);
      EXPECT_LE(std::fabs(f->fit.area.value - net), 3.0 * combined)
          << "fitted " << f->fit.area.value << " +- " << f->fit.area.uncertainty << ", net " << net << " +- "
          << unc;
    }
    if (line.matrix) {
      EXPECT_EQ(NameOf(*f), line.matrix);
    }
  }

  // Every nuclide named has each of its key lines within the window of a
  // peak, or the line could not have shown: its counts expected from the
  // nuclide's most intense key line in a peak (area times the intensity
  // ratio, on the E^-0.9 efficiency set above) are below the decision
  // threshold 1.645 sqrt(B) of the counts about it, or a peak within two
  // FWHM holds three times that much.
  std::set<std::string> named;
  std::set<Nuclide> nuclides;
  for (const Found& f : peaks) {
    if (NameOf(f).empty()) continue;
    named.insert(NameOf(f));
    nuclides.insert(NuclideOf(f.key));
  }
  for (const std::string& n : m.named) EXPECT_TRUE(named.count(n)) << n << " is not named";
  for (const std::string& n : m.wrong) EXPECT_FALSE(named.count(n)) << n << " is named";
  std::vector<int> keys(100000);
  int found = 0;
  double centre = 0.0, halfWidth = 1e4;
  JNUCSearchRAD(nuc, nullptr, 0, keys.data(), 100000, &found, 201, &centre, sizeof centre, &halfWidth,
                sizeof halfWidth);
  keys.resize(static_cast<size_t>(found));
  struct KeyLine {
    double energy, intensity;
    const Found* peak;  // within the window, or nullptr
    double fwhmKeV;
  };
  std::map<Nuclide, std::vector<KeyLine>> keyLines;
  for (int key : keys) {
    bool keyline = false;
    double ev = 0, intensity = 0;
    JNUCGetRadiation(nuc, key, nullptr, nullptr, nullptr, nullptr, nullptr, &ev, nullptr,
                     &intensity, nullptr, nullptr, nullptr, &keyline);
    if (!keyline || !nuclides.count(NuclideOf(key))) continue;
    const Found* f = Nearest(ev);
    double fwhm = 0, window = 0, channel = 0, fwhmKeV = 0;
    gxCALFwhmGetFwhmValue(h, f->centroid, 0, &fwhm, nullptr);
    gxCALEnGetFwhmEnFromFwhmChan(h, f->centroid, 0, fwhm, 0, &window, nullptr);
    gxCALEnGetChnFromEn(h, ev, &channel);
    gxCALFwhmGetFwhmValue(h, channel, 0, &fwhm, nullptr);
    gxCALEnGetFwhmEnFromFwhmChan(h, channel, 0, fwhm, 0, &fwhmKeV, nullptr);
    const bool in = std::fabs(f->energy - ev) <= m.window * window + 1e-9;
    keyLines[NuclideOf(key)].push_back({ev, intensity, in ? f : nullptr, fwhmKeV});
  }
  for (const auto& [nuclide, lines] : keyLines) {
    const KeyLine* reference = nullptr;
    for (const KeyLine& k : lines)
      if (k.peak && (!reference || k.intensity > reference->intensity)) reference = &k;
    for (const KeyLine& k : lines) {
      if (k.peak) continue;
      ASSERT_NE(reference, nullptr) << Name(nuclide) << " is named without any key line";
      const double expected = reference->peak->fit.area.value * k.intensity / reference->intensity *
                              std::pow(k.energy / reference->energy, -0.9);
      bool hidden = false;
      for (const Found& f : peaks)
        hidden = hidden || (std::fabs(f.energy - k.energy) <= 2.0 * k.fwhmKeV &&
                            f.fit.area.value >= 3.0 * expected);
      double lo = 0, hi = 0, b = 0;
      gxCALEnGetChnFromEn(h, k.energy - 1.5 * k.fwhmKeV, &lo);
      gxCALEnGetChnFromEn(h, k.energy + 1.5 * k.fwhmKeV, &hi);
      for (long ch = std::lround(lo); ch <= std::lround(hi) && ch < long(counts.size()); ++ch)
        if (ch >= 0) b += counts[static_cast<size_t>(ch)];
      EXPECT_TRUE(hidden || expected < 1.645 * std::sqrt(b))
          << Name(nuclide) << " is named without its key line at " << k.energy << " keV, "
          << expected << " counts expected from " << reference->energy
          << " keV over a background of " << b;
    }
  }

  // A peak identified as an artefact line has no activity of its own, and
  // every nuclide named has one, or its lines say why not: one that decays
  // too far over the count to correct (Tl-208 over a count of 100 of its
  // half-lives) is given none, as the report gives none.
  for (const Found& f : peaks) {
    if (!f.identified || f.kind < 8) continue;
    stDataHolder a;
    gxPEAKGetActivity(h, f.centroid, &a);
    EXPECT_EQ(a.value, 0.0) << f.label;
  }
  int results = 0;
  gxDOCQuantifyGetNumber(h, &results);
  std::set<std::string> quantified;
  for (int i = 0; i < results; ++i) {
    CNuclideResults r;
    ASSERT_EQ(gxDOCQuantifyGetNuclideResult(h, i, &r), 0);
    bool decayedTooFar = false;
    for (const stNuclideLineResults& line : r.lines)
      decayedTooFar =
          decayedTooFar || std::count(line.warningCodes.begin(), line.warningCodes.end(), -1) > 0;
    if (r.identified && (r.activity.value > 0) != decayedTooFar)
      quantified.insert(r.label.toStdString());
  }
  EXPECT_EQ(quantified, named);

  // The tentative method names each line by its nearest library line, but
  // only a peak whose fitted area is above the decision threshold of its
  // region's continuum, 1.645 sqrt(B + u(B)^2) for the default 5 %.
  Identify(GX_NID_METHOD_TENTATIVE, m.window);
  for (const Line& line : m.lines) {
    if (!line.tentative) continue;
    SCOPED_TRACE(testing::Message() << line.energy << " keV");
    const Found& f = *Nearest(line.energy);
    EXPECT_EQ(NameOf(f), line.tentative);
    void* roi = nullptr;
    ASSERT_EQ(gxPEAKGetRoiHandler(h, f.centroid, &roi), 0);
    int32_t gross = 0;
    double net = 0, netUnc = 0, back = 0, backUnc = 0;
    ASSERT_EQ(gxROIGetCountData(h, roi, &gross, &net, &netUnc, &back, &backUnc), 0);
    const double threshold = 1.6449 * std::sqrt(back + backUnc * backUnc);
    bool significant = true;
    ASSERT_EQ(gxPEAKGetIsSignificant(h, f.centroid, &significant), 0);
    EXPECT_EQ(significant, f.fit.area.value > threshold)
        << f.fit.area.value << " against " << threshold;
    EXPECT_EQ(significant, *line.tentative != '\0');
  }
}

std::string ParamName(const testing::TestParamInfo<Measurement>& info) {
  static const char* const names[] = {"HpgeSpe", "HpgeChn", "NaI", "CsI"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Measurements, RealSpectrum,
                         ::testing::Values(Pottery("1110C NAA cave pottery.Spe"),
                                           Pottery("1110C NAA cave pottery.CHN"), NaiBackground(), CsiSources()),
                         ParamName);

// After an import, choosing the HPGe detector keeps the file's energy
// calibration, and without a FWHM calibration the regions take HPGe widths:
// the peaks of the pottery spectrum stay in regions of their own.
TEST(RealSpectrumDetector, HpgeTypeAfterTheImport) {
  VELOTRA_REQUIRE_SPECTRA();
  void* h = nullptr;
  ASSERT_EQ(gxAddHarlin(&h), 0);
  ASSERT_EQ(gxSPCImportSPE(h, velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.Spe"))), 0);
  ASSERT_EQ(gxDETSetDetectorType(h, 15, true), 0);
  double e = 0;
  ASSERT_EQ(gxCALEnGetEnOfChn(h, 7991.0, &e), 0);
  // The file's calibration: -3.5087e-2 + 0.1828039 ch - 6.86613e-10 ch^2.
  EXPECT_NEAR(e, -3.5087e-2 + 7991 * (1.828039e-1 - 7991 * 6.86613e-10), 1e-9);
  gxchain::SearchSettings s;
  s.first = 50;
  s.last = 16330;
  ASSERT_EQ(gxchain::SearchAndRegions(h, s), 0);
  int peaks = 0, regions = 0;
  gxPEAKGetNumber(h, &peaks);
  gxROIGetNoOfRois(h, &regions);
  EXPECT_GE(peaks, 40);
  EXPECT_GE(regions, peaks * 3 / 4) << peaks << " peaks in " << regions << " regions";
  gxDelHarlin(&h);
}

}  // namespace
