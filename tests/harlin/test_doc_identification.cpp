// The document's identification run: which searches run over which lines,
// how each peak's window is formed, how the matrix, tentative and structural
// results are read back into the peaks and labelled, and the identification
// of an energy calibration's points. Every expected value is worked out from
// the line and peak energies (closeness 100 (1 - |E - Ev| / E); confidence
// 100 S / W with weight 5 for a key line, 1 otherwise).
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "JNID.h"
#include "JNUC.h"
#include "doc_inspector.h"
#include "gx.h"

using I = CGammaDocInspector;

namespace {

constexpr double kKeVPerChannel = 0.5;
constexpr int kTag = 7;

QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void spit(const QString& path, const std::string& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
}

double closeness(double peak, double line) { return 100.0 * (1.0 - std::fabs(peak - line) / peak); }

// The lines of the runs below, built through JNUC.
struct Library {
  CNUC* nuc = nullptr;
  std::map<std::string, int> line;

  Library() {
    JNUCAddNUC(&nuc);
    struct Element { int z; const char* symbol; };
    for (const Element& e :
         {Element{11, "Na"}, Element{19, "K"}, Element{26, "Fe"}, Element{27, "Co"}, Element{45, "Rh"},
          Element{51, "Sb"}, Element{53, "I"}, Element{54, "Xe"}, Element{55, "Cs"},
          Element{56, "Ba"}, Element{63, "Eu"}, Element{81, "Tl"}, Element{82, "Pb"}, Element{89, "Ac"},
          Element{90, "Th"}, Element{92, "U"}})
      JNUCAddElement(nuc, e.z, e.symbol, e.symbol, nullptr);
    struct Decay { int z, a, mode; double hl; const char* text; };
    for (const Decay& d :
         {Decay{11, 22, 3, 8.2e7, "2.6 Y 1"}, Decay{19, 40, 1, 3.9e16, "1.248E+9 Y 3"},
          Decay{26, 59, 1, 3.8e6, "44.5 D 1"}, Decay{27, 60, 1, 1.66e8, "5.27 Y 1"},
          Decay{51, 125, 1, 8.7e7, "2.76 Y 1"}, Decay{54, 133, 1, 4.5e5, "5.25 D 1"},
          Decay{55, 137, 1, 9.5e8, "30.08 Y 9"}, Decay{56, 133, 3, 3.3e8, "10.55 Y 1"},
          Decay{63, 152, 3, 4.27e8, "13.517 Y 14"},
          Decay{89, 228, 1, 2.2e4, "6.15 H 2"}, Decay{90, 228, 5, 6.0e7, "1.9 Y 1"},
          Decay{53, 131, 1, 6.9e5, "8.0252 D 6"}, Decay{81, 208, 1, 183.2, "3.053 M 4"},
          Decay{82, 212, 1, 3.83e4, "10.64 H 1"}, Decay{92, 235, 5, 2.2e16, "7.04E+8 Y 1"},
          Decay{45, 106, 1, 30.07, "30.07 S 35"}}) {
      JNUCAddNuclide(nuc, d.z, d.a, 0, 0, 0, 0, 0, nullptr);
      JNUCAddDecayMode(nuc, d.z, d.a, d.mode, 0, 100, 0, 0, d.hl, 0, d.text, "", nullptr);
    }
    struct Line { const char* name; int z, a, mode, type; double e, i; bool key; };
    const Line lines[] = {
        {"Na22_511", 11, 22, 3, 8, 510.999, 180.7, false},
        {"Na22_1275", 11, 22, 3, 1, 1274.537, 99.94, true},
        {"K40_1461", 19, 40, 1, 1, 1460.82, 10.66, true},
        {"Fe59_143", 26, 59, 1, 1, 142.651, 1.02, false},
        {"Fe59_192", 26, 59, 1, 1, 192.349, 3.08, false},
        {"Fe59_1099", 26, 59, 1, 1, 1099.245, 56.5, true},
        {"Fe59_1292", 26, 59, 1, 1, 1291.59, 43.2, true},
        {"Co60_1173", 27, 60, 1, 1, 1173.228, 99.85, true},
        {"Co60_1332", 27, 60, 1, 1, 1332.492, 99.98, true},
        {"Sb125_600", 51, 125, 1, 1, 600.0, 17.8, true},
        {"Sb125_662", 51, 125, 1, 1, 661.7, 1.0, false},
        {"Xe133_81", 54, 133, 1, 1, 80.9979, 36.9, true},
        {"Cs137_KA2", 55, 137, 1, 3, 31.817, 1.99, false},
        {"Cs137_662", 55, 137, 1, 1, 661.657, 85.1, true},
        {"Ba133_81", 56, 133, 3, 1, 80.9979, 32.95, true},
        {"Ba133_356", 56, 133, 3, 1, 356.0129, 62.05, true},
        {"Eu152_122", 63, 152, 3, 1, 121.7817, 28.53, true},
        {"Eu152_344", 63, 152, 3, 1, 344.2785, 26.59, true},
        {"Eu152_964", 63, 152, 3, 1, 964.057, 14.51, true},
        {"Eu152_1408", 63, 152, 3, 1, 1408.013, 20.87, true},
        {"Ac228_338", 89, 228, 1, 1, 338.32, 11.27, true},
        {"Ac228_911", 89, 228, 1, 1, 911.204, 25.8, true},
        {"Ac228_965", 89, 228, 1, 1, 964.766, 4.99, false},
        {"Ac228_969", 89, 228, 1, 1, 968.971, 15.8, true},
        {"Ac228_1459", 89, 228, 1, 1, 1459.138, 0.83, false},
        {"Th228_84", 90, 228, 5, 1, 84.373, 1.22, true},
        {"I131_80", 53, 131, 1, 1, 80.185, 2.62, false},
        {"I131_284", 53, 131, 1, 1, 284.305, 6.12, false},
        {"I131_364", 53, 131, 1, 1, 364.49, 81.5, true},
        {"I131_637", 53, 131, 1, 1, 636.989, 7.16, true},
        {"Tl208_233", 81, 208, 1, 1, 233.36, 0.307, false},
        {"Tl208_511", 81, 208, 1, 1, 510.77, 22.6, false},
        {"Tl208_583", 81, 208, 1, 1, 583.187, 85.0, false},
        {"Tl208_928", 81, 208, 1, 1, 927.6, 0.125, false},
        {"Tl208_2615", 81, 208, 1, 1, 2614.511, 99.754, true},
        {"Pb212_239", 82, 212, 1, 1, 238.632, 43.6, true},
        {"Pb212_300", 82, 212, 1, 1, 300.087, 3.18, true},
        {"U235_144", 92, 235, 5, 1, 143.767, 10.96, true},
        {"U235_186", 92, 235, 5, 1, 185.715, 57.0, true},
        {"Rh106_512", 45, 106, 1, 1, 511.8605, 20.4, true},
        {"Rh106_622", 45, 106, 1, 1, 621.93, 9.93, false},
    };
    for (const Line& l : lines) {
      int id = 0;
      JNUCAddRadiation(nuc, l.z, l.a, l.mode, 0, l.type, l.e, 0.0, l.i, 0.0, 0.0, 0.0, l.key, &id);
      line[l.name] = id;
    }
    JNUCSearchFlagAdd(nuc, kTag, "Lab", "lines of the laboratory");
    const int tag[] = {kTag, 0};
    JNUCSetRadiationFlags(nuc, line["Co60_1332"], tag);
  }
  ~Library() { JNUCDelNUC(&nuc); }
};

// A document at 0.5 keV per channel with peaks placed where a search would
// have put them; its spectrum is empty, so every peak is offered with area 0.
class Identification : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(doc.hdNUKsetMainNukeLib(lib.nuc), 0);
    std::vector<uint32_t> counts(8192, 0);
    doc.hdSetDocSpectrum(counts.data(), 8192);
    JCALenSetCalCoeff(I::enCal(doc), 0, 0, kKeVPerChannel, 0, 0, 0);
    I::setCalibrated(doc, true, false);
  }
  void TearDown() override { I::rois(doc).clear(); }  // no Fennal objects behind them

  void Peaks(const std::vector<double>& energies) {
    I::peaks(doc).clear();
    for (double e : energies) {
      stPeak p;
      p.centroid = {e / kKeVPerChannel, 0.0};
      p.id = peakIdFromCentroid(p.centroid.value);
      I::peaks(doc).push_back(p);
    }
  }
  void Use(const std::vector<const char*>& names) {
    I::library(doc).clear();
    for (const char* n : names) ASSERT_EQ(doc.hdAddNucLibRadiation(lib.line[n]), 0);
  }
  stPeak& Peak(size_t i) { return I::peaks(doc)[i]; }
  // Peaks of one region as its fit left them (area 0 and no uncertainty is
  // a failed fit).
  struct Fitted {
    double energy, area, unc;
  };
  void FittedPeaks(const std::vector<Fitted>& fits) {
    I::rois(doc).clear();
    stARoi roi;
    roi.roiHandle = &roiHandle;
    roi.backgroundTotal = {1000, 0};
    I::rois(doc).push_back(roi);
    std::vector<double> energies;
    for (const Fitted& f : fits) energies.push_back(f.energy);
    Peaks(energies);
    for (size_t i = 0; i < fits.size(); ++i) {
      Peak(i).roiHandle = &roiHandle;
      Peak(i).fit.centroid = {fits[i].energy / kKeVPerChannel, 0.01};
      Peak(i).fit.area = {fits[i].area, fits[i].unc};
    }
  }
  // A matrix search of the document's library in windows of keV.
  // The energy shift a document found at an energy, and the lines it rests on.
  struct Shift {
    double shift = 0, unc = 0, low = 0, high = 0;
    int lines = 0;
    bool recalibrate = false;
  };
  static Shift ShiftOf(const CGammaDoc& d, double at) {
    Shift s;
    EXPECT_EQ(d.hdNIDgetEnergyShift(at, &s.shift, &s.unc, &s.lines, &s.low, &s.high, &s.recalibrate), 0);
    return s;
  }
  void SearchByMatrix(double windowKeV, int threshold, int corrections) {
    ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_MATRIX, GX_NID_WINDOW_KEV, windowKeV, threshold,
                                   GX_NID_SEARCH_LIBRARY, corrections),
              0);
    ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  }
  // The names the first peaks were given, in their order.
  void ExpectGiven(const std::vector<const char*>& expected) {
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(Given(i), expected[i]) << Peak(i).centroid.value * kKeVPerChannel;
  }
  // The name of the line a peak was given, "-" when it has none.
  std::string Given(size_t i) {
    if (!Peak(i).identified) return "-";
    for (const auto& [name, key] : lib.line)
      if (key == Peak(i).library.radiationKey) return name;
    return "?";
  }

  Library lib;
  CGammaDoc doc;
  int roiHandle = 0;
};

TEST_F(Identification, TentativeTieGoesToThePeakReadLater) {
  // 600 keV lies 100 keV above one peak and 150 keV below the other: both
  // closenesses are 80 %.
  ASSERT_EQ(closeness(500.0, 600.0), closeness(750.0, 600.0));
  Use({"Sb125_600"});
  Peaks({500.0, 750.0});
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 160.0, 0, GX_NID_SEARCH_LIBRARY, 0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  EXPECT_EQ(Given(0), "-");
  EXPECT_EQ(Given(1), "Sb125_600");
  EXPECT_EQ(Peak(1).library.lineScore, closeness(750.0, 600.0));
  EXPECT_EQ(Peak(1).library.nuclideConfidence, 0.0);
  ASSERT_EQ(Peak(0).candidates.size(), 1u);  // the loser keeps its candidates
  EXPECT_EQ(Peak(0).candidates[0].radiationKey, lib.line["Sb125_600"]);
}

// Window methods 1 (a fraction of the energy) and 2 (a multiple of the FWHM,
// from the calibration or from a single-peak ROI): a line matches when it
// lies within the window of the peak. The calibration gives no uncertainty:
// it takes 0.1 keV + 0.01 % of the energy (0.233 keV at 1331 keV).
TEST_F(Identification, WindowMethods) {
  Use({"Cs137_662", "Co60_1332"});
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(2.0, 0, 0, 0, 0, 0), 0);  // 2 channels: 1 keV everywhere
  static int handles[2];
  auto roi = [&](int type, double fwhmChannels) {
    stARoi r;
    r.roiHandle = &handles[I::rois(doc).size()];
    r.roiType = type;
    r.fwhm = {fwhmChannels, 0.0};
    I::rois(doc).push_back(r);
    return r.roiHandle;
  };
  struct Row {
    const char* what;
    int method;
    double value;
    unsigned flags;
    int roiType;  // 0: the peak has no ROI
    double peak;
    const char* expected;
  } const rows[] = {
      // 0.166 + 0.001 x 661.0 = 0.827 keV > 0.657 keV
      {"relative, inside", GX_NID_WINDOW_RELATIVE, 0.001, 0, 0, 661.0, "Cs137_662"},
      // 0.233 + 0.001 x 1330.0 = 1.563 keV < 2.492 keV
      {"relative, outside", GX_NID_WINDOW_RELATIVE, 0.001, 0, 0, 1330.0, "-"},
      // 0.233 + 1 x 1 keV < 1.492 keV
      {"FWHM of the calibration", GX_NID_WINDOW_FWHM, 1.0, 0, 1, 1331.0, "-"},
      // the ROI's 4 channels give 2.233 keV > 1.492 keV
      {"FWHM of a single-peak ROI", GX_NID_WINDOW_FWHM, 1.0, GX_NID_FWHM_FROM_ROIS, 1, 1331.0, "Co60_1332"},
      // a ROI of two peaks does not give its FWHM
      {"ROI of another type", GX_NID_WINDOW_FWHM, 1.0, GX_NID_FWHM_FROM_ROIS, 2, 1331.0, "-"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    I::rois(doc).clear();
    Peaks({r.peak});
    if (r.roiType) Peak(0).roiHandle = roi(r.roiType, 4.0);
    doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, r.method, r.value, 0, GX_NID_SEARCH_LIBRARY | r.flags, 0);
    ASSERT_EQ(doc.hdNIDdoSearch(), 0);
    EXPECT_EQ(Given(0), r.expected);
  }
}

// A line cannot show where the spectrum ends before it, nor within a FWHM
// (here 1 keV) of a stronger line of its own nuclide; a line of no number's
// energy or intensity neither shows nor hides anything that way.
TEST_F(Identification, LinesThatCannotShowApart) {
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(2.0, 0, 0, 0, 0, 0), 0);  // 2 channels: 1 keV everywhere
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Line {
    int key, z;
    double energy, intensity;
  };
  const std::vector<Line> lines = {
      {1, 27, 100.0, 50},    // the strongest
      {2, 27, 100.9, 10},    // 0.9 keV from 1
      {3, 27, 101.5, 5},     // 0.6 keV from 2, 1.5 from 1
      {4, 27, 101.0, 49},    // exactly 1 keV from 1
      {5, 27, 102.2, 30},    // 1.2 keV from 4, nothing stronger nearer
      {6, 27, 103.0, 20},    // 0.8 keV from 5
      {7, 27, 103.0, 20},    // 6's twin: equal lines hide neither
      {8, 27, 104.1, 25},    // 1.1 keV from 6 and 7, which are weaker anyway
      {9, 27, 100.2, nan},   // no intensity: nothing is stronger than it
      {10, 27, nan, 1},      // no energy
      {11, 27, 5000.0, 90},  // beyond the spectrum's 4096 keV
      {12, 55, 100.5, 1},    // another nuclide's line beside 1
      {13, 27, 98.95, 40},   // 1.05 keV below 1
      {14, 27, 99.05, 45},   // 0.95 keV below 1, 0.1 above 13
  };
  std::vector<cLibRadiation> list;
  for (const Line& l : lines) {
    cLibRadiation r;
    r.key = l.key;
    r.z = l.z;
    r.at = 2 * l.z + 1;
    r.energy = {l.energy, 0.0};
    r.intensity = {l.intensity, 0.0};
    list.push_back(r);
  }
  EXPECT_EQ(I::unseenLines(doc, list), (std::vector<int>{2, 3, 4, 6, 7, 11, 13, 14}));
}

// The backup library and the tag search reach only the peaks left
// unidentified; the structural search explains the rest as artefacts of
// identified lines and of lines outside the analysed range.
TEST_F(Identification, LaterSearchesTakeWhatIsLeft) {
  for (const char* n : {"Sb125_662", "Co60_1173"}) I::backup(doc).emplace_back(lib.nuc, lib.line[n]);
  Use({"Cs137_662"});
  Peaks({661.7, 1173.3, 1332.5});
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 0,
                       GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_BACKUPLIB | GX_NID_SEARCH_TAGS, 0);
  const int tags[] = {kTag};
  doc.hdNIDsetNIDtags(tags, 1);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  // 661.7 keV goes to Cs-137 and is not offered again to the backup library,
  // whose 661.700 keV line would be closer.
  EXPECT_EQ(Given(0), "Cs137_662");
  EXPECT_EQ(Given(1), "Co60_1173");  // from the backup library
  EXPECT_EQ(Given(2), "Co60_1332");  // from the tag
  EXPECT_EQ(Peak(2).library.label, QStringLiteral("Co-60 [1332.49]"));
  // The backup library alone takes 661.7 keV with its closer line.
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 0, GX_NID_SEARCH_BACKUPLIB, 0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  EXPECT_EQ(Given(0), "Sb125_662");

  // Structural: the single escape of 1332.492 keV lies at 821.492 keV and its
  // backscatter peak at 1332.492 - 1332.492 (1 - 1 / (1 + 2 1332.492 / 510.9989)).
  const double backscatter = 1332.492 / (1.0 + 2.0 * 1332.492 / 510.9989);
  for (int method : {GX_NID_METHOD_TENTATIVE, GX_NID_METHOD_MATRIX}) {
    SCOPED_TRACE(method);
    I::backup(doc).clear();
    Use({"Co60_1173", "Co60_1332"});
    Peaks({backscatter + 0.3, 821.5, 1173.2, 1332.5});
    doc.hdNIDsetSettings(method, GX_NID_WINDOW_KEV, 1.0, 50, GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL, 0);
    doc.hdSetPMRegion(0, 8191);
    ASSERT_EQ(doc.hdNIDdoSearch(), 0);
    EXPECT_EQ(Given(1), "Co60_1332");
    EXPECT_EQ(Peak(1).library.radiationType, 12);
    EXPECT_NEAR(Peak(1).library.lineScore, 100.0 * (1.0 - 0.008 / 821.492), 1e-9);
    // The tentative reader takes the artefact's energy with the first match.
    if (method == GX_NID_METHOD_TENTATIVE) {
      EXPECT_NEAR(Peak(1).library.energy.value, 821.492, 1e-9);
    }
    // A stored label goes after the artefact's name.
    EXPECT_EQ(Peak(1).library.label, QStringLiteral("SE [Co-60 [1332.49]]"));
    EXPECT_EQ(Given(0), "Co60_1332");
    EXPECT_EQ(Peak(0).library.radiationType, 10);
  }
  // Without the 1332 keV peak, 1332.492 keV lies outside the analysed range
  // (0 to 1000 keV) and still explains the 821.5 keV peak.
  Peaks({821.5});
  doc.hdSetPMRegion(0, 2000);
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 0,
                       GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL, 0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  EXPECT_EQ(Given(0), "Co60_1332");
  EXPECT_EQ(Peak(0).library.radiationType, 12);
}

// The x-ray escape a structural search explains is the crystal's: Cs-137's
// 661.657 keV line less germanium's K-alpha (9.8758 keV, the two lines
// weighed by their intensities 57.58 and 29.65) for an HPGe detector; for
// NaI iodine's 28.5 keV puts it 18.6 keV lower, outside the peak's window.
TEST_F(Identification, EscapeLabelsFollowTheCrystal) {
  const double kAlphaGe = (57.58 * 9.8864 + 29.65 * 9.8553) / (57.58 + 29.65);
  for (const int type : {15, 1}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(doc.hdSetDetectorType(type, false), 0);
    Use({"Cs137_662"});
    Peaks({661.66, 661.657 - kAlphaGe});
    doc.hdSetPMRegion(0, 8191);
    doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 0.5, 0,
                         GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL, 0);
    ASSERT_EQ(doc.hdNIDdoSearch(), 0);
    EXPECT_EQ(Given(0), "Cs137_662");
    if (type == 15) {
      EXPECT_EQ(Given(1), "Cs137_662");
      EXPECT_EQ(Peak(1).library.radiationType, 11);
    } else {
      EXPECT_EQ(Given(1), "-");
    }
  }
}

TEST_F(Identification, LabelsByKindAndStoredLabel) {
  Use({"Na22_511", "Cs137_KA2", "Cs137_662"});
  // An empty label is made from the kind's pattern; a stored one below kind 8
  // is taken as it stands.
  for (cLibRadiation& r : I::library(doc))
    if (r.type != 3) r.label.clear();
  I::library(doc)[0].label = QStringLiteral("my K-alpha 2");
  const double backscatter = 661.657 / (1.0 + 2.0 * 661.657 / 510.9989);
  Peaks({31.8, backscatter, 511.0, 661.6});
  doc.hdSetPMRegion(0, 8191);
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 0.5, 0,
                       GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL, 0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  EXPECT_EQ(Peak(0).library.label, QStringLiteral("my K-alpha 2"));
  EXPECT_EQ(Peak(1).library.label, QStringLiteral("Backscatter [Cs-137, 661.66]"));
  EXPECT_EQ(Peak(2).library.label, QStringLiteral("Annihilation"));
  EXPECT_EQ(Peak(3).library.label, QStringLiteral("Cs-137 [661.66]"));
}

// The matrix reader labels a line as the document's list holds it, and a
// line of the backup list alone as that list does; a look-up after the
// search reads the lists as they are then.
TEST_F(Identification, MatrixLabelsComeFromTheFirstListThatHoldsTheLine) {
  Use({"Cs137_662"});
  I::library(doc)[0].label = QStringLiteral("Cs of the document");
  I::library(doc)[0].isAnalytical = true;
  for (const char* n : {"Cs137_662", "Co60_1332"})
    I::backup(doc).emplace_back(lib.nuc, lib.line[n]);
  I::backup(doc)[0].label = QStringLiteral("Cs of the backup");
  I::backup(doc)[0].isAnalytical = false;
  I::backup(doc)[1].label = QStringLiteral("Co of the backup");
  Peaks({661.66, 1332.49});
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_MATRIX, GX_NID_WINDOW_KEV, 1.0, 50,
                                 GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_BACKUPLIB, 0),
            0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  ExpectGiven({"Cs137_662", "Co60_1332"});
  EXPECT_EQ(Peak(0).library.label, QStringLiteral("Cs of the document"));
  EXPECT_TRUE(Peak(0).library.analytical);
  EXPECT_EQ(Peak(1).library.label, QStringLiteral("Co of the backup"));
  I::backup(doc).clear();
  cLibRadiation line;
  EXPECT_EQ(doc.hdGetNucLibRadiationRadKey(lib.line["Co60_1332"], &line), -104);
  EXPECT_EQ(doc.hdGetNucLibRadiationRadKey(lib.line["Cs137_662"], &line), 0);
  EXPECT_EQ(line.label, QStringLiteral("Cs of the document"));
}

// A fitted peak is named where its fit puts it, not where the search did,
// and only when it stands out of its continuum: its area above the decision
// threshold k(5 %) sqrt(B + u(B)^2) of its ROI's continuum (1.6449 sqrt(2000)
// = 73.6 counts for B = 2000) and its uncertainty not above the area.
TEST_F(Identification, FittedPeaksAreNamedByTheirFitAndOnlyWhenTheyStandOut) {
  Use({"Cs137_662", "K40_1461", "Co60_1332"});
  Peaks({655.0, 1460.7, 1332.4, 1332.6});
  auto fit = [&](size_t i, double energy, double area, double unc) {
    Peak(i).fit.centroid = {energy / kKeVPerChannel, 0.01};
    Peak(i).fit.area = {area, unc};
  };
  fit(0, 661.66, 1000, 40);  // the search put it 6.7 keV low
  fit(1, 1460.8, 30, 40);    // more uncertain than large
  fit(2, 1332.5, 60, 10);    // below the threshold of its ROI: 60 < 73.6
  fit(3, 1332.5, 80, 10);    // above it
  int handle[2] = {0, 0};
  stARoi roi;
  roi.roiHandle = &handle[0];
  roi.backgroundTotal = {2000, 0};
  I::rois(doc).push_back(roi);
  Peak(2).roiHandle = Peak(3).roiHandle = &handle[0];
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 0, GX_NID_SEARCH_LIBRARY,
                       0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  EXPECT_EQ(Given(0), "Cs137_662");
  EXPECT_EQ(Peak(0).library.lineScore, closeness(661.66, 661.657));
  EXPECT_EQ(Given(1), "-");
  EXPECT_EQ(Given(2), "-");
  EXPECT_EQ(Given(3), "Co60_1332");
  bool significant = true;
  ASSERT_EQ(doc.hdPeakGetIsSignificant(Peak(2).centroid.value, &significant), 0);
  EXPECT_FALSE(significant);
  ASSERT_EQ(doc.hdPeakGetIsSignificant(Peak(3).centroid.value, &significant), 0);
  EXPECT_TRUE(significant);
}

// A multiplet whose fit could not share its counts out (3000 +- 5000) says
// nothing of a peak of it: where it stands three FWHM (12 channels here)
// clear of every other peak, the 5000 counts the spectrum holds within its
// width over a flat continuum of 100 a channel name it; 8 channels from a
// neighbour they are the neighbour's as much as its own.
TEST_F(Identification, AnUnsharedMultipletsPeakCountsWithWhatTheSpectrumHoldsWhereItStandsClear) {
  std::vector<uint32_t> counts(8192, 100);
  const double at = 661.66 / kKeVPerChannel, sigma = 4.0 / 2.35482;
  for (int c = int(at) - 20; c <= int(at) + 20; ++c)
    counts[size_t(c)] += uint32_t(std::lround(
        5000.0 / (sigma * 2.50662827463) * std::exp(-0.5 * std::pow((c + 0.5 - at) / sigma, 2))));
  doc.hdSetDocSpectrum(counts.data(), 8192);
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0), 0);
  Use({"Cs137_662"});
  for (const double neighbour : {700.0, 665.66}) {
    SCOPED_TRACE(neighbour);
    FittedPeaks({{661.66, 3000, 5000}, {neighbour, 2000, 50}});
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(1.0, 50, 0));
    EXPECT_EQ(Given(0), neighbour == 700.0 ? "Cs137_662" : "-");
  }
}

// A key line beyond the spectrum's end can never show: Fe-59's 1291.6 keV
// line (43.2 %), which its 1099.2 keV peak of 20000 counts (56.5 %) puts
// at 20000 x 43.2 / 56.5 x (1291.6 / 1099.2)^-0.9 = 13200 counts, far
// above its detection limit, vetoes Fe-59 in a spectrum of 8192 channels
// (4096 keV) and not in one of 2400 channels, which ends at 1200 keV.
TEST_F(Identification, KeyLinesBeyondTheSpectrumDoNotVeto) {
  Use({"Fe59_1099", "Fe59_1292"});
  int handle = 0;
  struct Row {
    const char* what;
    size_t channels;
    const char* expected;
  } const rows[] = {
      {"4096 keV", 8192, "-"},
      {"1200 keV", 2400, "Fe59_1099"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint32_t> flat(r.channels, 500);
    doc.hdSetDocSpectrum(flat.data(), int(r.channels));
    ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(doc.hdSetPMSigmaCoeff(4.0), 0);
    I::rois(doc).clear();
    stARoi roi;
    roi.roiHandle = &handle;
    roi.backgroundTotal = {1000, 0};
    I::rois(doc).push_back(roi);
    Peaks({1099.25});
    Peak(0).roiHandle = &handle;
    Peak(0).fit.centroid = {1099.25 / kKeVPerChannel, 0.01};
    Peak(0).fit.area = {20000, 200};
    ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_MATRIX, GX_NID_WINDOW_KEV, 1.0, 50,
                                   GX_NID_SEARCH_LIBRARY, GX_NID_CORR_YIELD),
              0);
    ASSERT_EQ(doc.hdNIDdoSearch(), 0);
    EXPECT_EQ(Given(0), r.expected);
  }
}

// In a scintillator's wide windows the lines of several nuclides lie in one
// peak. A weak line (below 1 %, or below a tenth of its nuclide's strongest
// key line) never takes a peak from a strong line of another nuclide; of
// two strong lines about as close, the nuclide that shows more of its strong
// lines takes it: Ba-133's 356 keV peak, 3.3 keV high as a CsI calibration
// may put it, is Ba-133's and not I-131's 364.49 keV (whose 637 keV key line
// has only 7.16 % against 81.5 % and lies in Cs-137's peak), and Tl-208's
// 0.3 % line at 233.4 keV does not take Pb-212's peak.
TEST_F(Identification, SourcesNameTheirOwnPeaksAndWeakLinesGiveWay) {
  // Every peak 500 counts over a flat continuum; a FWHM of 20 keV puts
  // Pb-212's 300 keV line far below its detection limit.
  std::vector<uint32_t> flat(8192, 500);
  doc.hdSetDocSpectrum(flat.data(), 8192);
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(40.0, 0, 0, 0, 0, 0), 0);
  struct Row {
    const char* what;
    std::vector<const char*> library;
    std::vector<double> peaks;
    std::vector<const char*> expected;
  } const rows[] = {
      {"CsI: Ba-133 and Cs-137 against I-131",
       {"Ba133_81", "Ba133_356", "I131_80", "I131_284", "I131_364", "I131_637", "Cs137_662"},
       {76.5, 359.3, 653.4},
       {"Ba133_81", "Ba133_356", "Cs137_662"}},
      {"NaI: a thorium source",
       {"Tl208_233", "Tl208_583", "Tl208_2615", "Pb212_239", "Pb212_300"},
       {238.6, 583.2, 2614.5},
       {"Pb212_239", "Tl208_583", "Tl208_2615"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Use(r.library);
    Peaks(r.peaks);
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(20.0, 75, GX_NID_CORR_YIELD));
    ExpectGiven(r.expected);
  }
}

// A 511 keV peak is the annihilation line's unless the nuclide line that
// takes it explains all of it: Tl-208's 510.77 keV line (22.6 %) is expected
// from its 2614.5 keV key line (99.754 %, 1000 +- 32 counts) with 1000 x
// 22.6 / 99.754 x (2614.511 / 510.77)^0.9 = 985 +- 31 counts (an efficiency
// that falls as E^-0.9). A peak of 1000 +- 32 counts is Tl-208's; one of
// 3000 +- 55 holds 2015 counts more, 37 uncertainties, and is the
// annihilation's, as is a 511 keV peak that no nuclide's line takes, or the
// key line of a nuclide whose other lines show no peak: Rh-106's 511.86 keV
// line (20.4 %, its 621.9 keV line of 9.93 % missing) is named by the matrix
// search and still leaves the peak to the annihilation.
TEST_F(Identification, TheAnnihilationPeakIsNamedSoUnlessALineExplainsAllOfIt) {
  std::vector<uint32_t> flat(8192, 500);
  doc.hdSetDocSpectrum(flat.data(), 8192);
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0), 0);
  Use({"Na22_511", "Na22_1275", "Tl208_511", "Tl208_2615", "Rh106_512", "Rh106_622"});
  struct Row {
    const char* what;
    std::vector<Fitted> fits;
    std::vector<const char*> expected;
  } const rows[] = {
      {"Tl-208's line explains the peak", {{510.85, 1000, 32}, {2614.5, 1000, 32}}, {"Tl208_511", "Tl208_2615"}},
      {"a peak three times larger", {{510.95, 3000, 55}, {2614.5, 1000, 32}}, {"Na22_511", "Tl208_2615"}},
      {"no nuclide's line takes it", {{510.95, 3000, 55}}, {"Na22_511"}},
      {"a one-line nuclide's key line takes it", {{511.6, 3000, 55}}, {"Na22_511"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FittedPeaks(r.fits);
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(1.0, 50, 0));
    ExpectGiven(r.expected);
    EXPECT_EQ(Peak(0).library.radiationType, std::string(r.expected[0]) == "Na22_511" ? 8 : 1);
  }
}

// Below its discriminator a detector records nothing, and a line there says
// nothing of its nuclide: with the spectrum starting at 1000 keV, Tl-208's
// 583.2 keV line (85.0 %) does not refuse its 2614.5 keV peak (99.754 %,
// 5000 +- 71 counts), which would put 5000 x 85.0 / 99.754 x (583.187 /
// 2614.511)^-0.9 = 16,450 counts at 583.2 keV. Where the spectrum holds its
// flat continuum there and no peak, the empty place refuses it.
TEST_F(Identification, ALineBelowTheDiscriminatorNeitherShowsNorRefusesItsNuclide) {
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0), 0);
  Use({"Tl208_583", "Tl208_2615"});
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "the spectrum starts at 1000 keV" : "the spectrum holds its continuum at 583 keV");
    std::vector<uint32_t> flat(8192, 500);
    if (cut) std::fill(flat.begin(), flat.begin() + std::ptrdiff_t(1000.0 / kKeVPerChannel), 0u);
    doc.hdSetDocSpectrum(flat.data(), 8192);
    FittedPeaks({{2614.5, 5000, 71}});
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(1.0, 50, GX_NID_CORR_YIELD));
    ExpectGiven({cut ? "Tl208_2615" : "-"});
  }
}

// A line's place read where no peak was found, 1000 keV (channel 2000,
// FWHM 8 channels, counts within 1.25 FWHM: channels 1990-2010), on a
// continuum falling from 2000 counts a channel there, with a peak 3 FWHM
// below that covers its lower side to 1.5 FWHM of it (1964-1988). That
// side is read 4-8 FWHM out (1936-1963, mean channel 1949.5), the upper
// one as far (2032-2064, mean 2048). Exponential, 2000 exp(-(ch - 2000) /
// 500): levels 2213 and 1817, their logarithms' line gives 2000.3 a
// channel at the place. Linear, 2000 - 2 (ch - 2000): levels 2101 and
// 1904, 1997.6. So the place holds its line's counts within their
// uncertainty (about 240): none, or 5000 of a line the search missed, of
// which 99.68 % lie within 1.25 FWHM (2.944 sigma), 4984. The plain mean
// of the far lower side and the near upper one (levels 2213 and 1914
// exponential) took 63 counts a channel more, 1329 under the place: 5.6
// standard deviations below what it holds.
TEST_F(Identification, ALinesPlaceIsReadOverTheContinuumWhereItsSidesPutIt) {
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(8.0, 0, 0, 0, 0, 0), 0);
  Peaks({988.0});
  const double sigma = 8.0 / 2.35482;
  const auto gauss = [&](int ch, double at, double area) {
    return area / (sigma * std::sqrt(2.0 * M_PI)) * std::exp(-0.5 * std::pow((ch - at) / sigma, 2));
  };
  struct Case {
    const char* continuum;
    double line;
  };
  for (const Case& k : {Case{"exponential", 0}, Case{"exponential", 5000}, Case{"linear", 0}, Case{"linear", 5000}}) {
    SCOPED_TRACE(std::string(k.continuum) + ", line of " + std::to_string(int(k.line)));
    std::vector<uint32_t> counts(8192, 0);
    for (int ch = 0; ch < 8192; ++ch) {
      const double d = ch - 2000.0;
      const double back = k.continuum[0] == 'e' ? 2000.0 * std::exp(-d / 500.0) : std::max(0.0, 2000.0 - 2.0 * d);
      counts[size_t(ch)] = uint32_t(std::lround(back + gauss(ch, 1976.0, 5000.0) + gauss(ch, 2000.0, k.line)));
    }
    doc.hdSetDocSpectrum(counts.data(), 8192);
    I::Shown s;
    ASSERT_TRUE(I::shownAt(doc, 1000.0, &s));
    const double held = 0.99676 * k.line;
    EXPECT_NEAR(s.net, held, s.netUnc);
    EXPECT_GT(s.netUnc, 150.0);
    EXPECT_LT(s.netUnc, 280.0);
    // Both sides read far out, neither is a step's level under the line.
    EXPECT_NEAR(s.atMost, held, s.atMostUnc);
  }
  // A step at the place (a Compton edge): 1000 counts a channel below
  // channel 2000, 500 from it. The sides are read 1.5-4 FWHM out, and the
  // most the place holds is over the lower side's level: 10 x 1000 +
  // 11 x 500 - 21 x 500 = 5000.
  Peaks({});
  std::vector<uint32_t> step(8192, 500);
  std::fill(step.begin(), step.begin() + 2000, 1000u);
  doc.hdSetDocSpectrum(step.data(), 8192);
  I::Shown s;
  ASSERT_TRUE(I::shownAt(doc, 1000.0, &s));
  EXPECT_NEAR(s.atMost, 5000.0, 1e-6) << s.net << " " << s.netUnc << " " << s.atMostUnc;
}

// A calibration a little off is measured on the spectrum's strong lines
// before the windows are applied, the stored calibration left as it is.
// Five peaks of 10000 +- 100 counts at Pb-212's 238.6, Tl-208's 583.2 and
// 2614.5, Cs-137's 661.7 and K-40's 1460.8 keV lines, FWHM 2 keV, windows
// of 1 keV. Each peak's position is known to 2 / 2.355 / sqrt(10000) keV
// from its counts and 3 % of its FWHM from its fit: 0.0606 keV, so five
// that agree give the shift to 0.0606 / sqrt(5) = 0.0271 keV at their mean
// energy (1112.36 keV, all 0.6 keV high). With the gain 1 per mille high
// the shift is 0.001 E of the line, 2.6145 keV at 2614.5 keV (seen at
// 2617.13), more than the window: the calibration must be redone, and the
// names still hold. Two lines, or four that agree on no offset and gain
// (+1.5, -1.5, -0.3 and +3 keV), measure nothing.
TEST_F(Identification, AnEnergyShiftIsMeasuredBeforeTheWindows) {
  std::vector<uint32_t> flat(8192, 500);
  doc.hdSetDocSpectrum(flat.data(), 8192);
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(doc.hdSetPMSigmaCoeff(4.0), 0);
  Use({"Pb212_239", "Tl208_583", "Tl208_2615", "Cs137_662", "K40_1461"});
  const std::vector<double> lines = {238.632, 583.187, 661.657, 1460.82, 2614.511};
  const std::vector<const char*> all = {"Pb212_239", "Tl208_583", "Cs137_662", "K40_1461", "Tl208_2615"};
  struct Row {
    const char* what;
    std::vector<double> seen;  // the peaks' energies, keV
    bool found;
    double at, shift, unc;  // the shift at an energy and its uncertainty
    bool recalibrate;
    std::vector<const char*> expected;
  } const rows[] = {
      {"0.6 keV high", {239.232, 583.787, 662.257, 1461.42, 2615.111}, true, 1112.3614, 0.6, 0.0271,
       false, all},
      {"gain 1 per mille high",
       {238.632 * 1.001, 583.187 * 1.001, 661.657 * 1.001, 1460.82 * 1.001, 2614.511 * 1.001},
       true, 2614.511 * 1.001, 2.6145, -1, true, all},
      {"two lines", {1462.32, 2616.011}, false, 1461.0, 0, 0, false, {"-", "-"}},
      {"four lines that disagree", {240.132, 581.687, 1460.52, 2617.511}, false, 1461.0, 0, 0, false,
       {"-", "-", "K40_1461", "-"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<Fitted> fits;
    for (double e : r.seen) fits.push_back({e, 10000, 100});
    FittedPeaks(fits);
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(1.0, 50, 0));
    ExpectGiven(r.expected);
    double shift = -1, unc = -1, low = 0, high = 0;
    int used = -1;
    bool recalibrate = !r.recalibrate;
    ASSERT_EQ(doc.hdNIDgetEnergyShift(r.at, &shift, &unc, &used, &low, &high, &recalibrate), 0);
    EXPECT_EQ(used, r.found ? int(r.seen.size()) : 0);
    EXPECT_NEAR(shift, r.shift, 1e-3);
    if (r.unc >= 0) {
      EXPECT_NEAR(unc, r.unc, 1e-4);
    }
    EXPECT_EQ(recalibrate, r.recalibrate);
    if (r.found) {
      EXPECT_DOUBLE_EQ(low, r.seen.front());
      EXPECT_DOUBLE_EQ(high, r.seen.back());
    }
    // The stored calibration and the peaks stay where they were.
    double c0 = -1, u0 = -1, c1 = -1, u1 = -1, c2 = -1, u2 = -1;
    JCALenGetCalCoeff(I::enCal(doc), &c0, &u0, &c1, &u1, &c2, &u2);
    EXPECT_EQ(c0, 0.0);
    EXPECT_EQ(c1, kKeVPerChannel);
    EXPECT_EQ(c2, 0.0);
    for (size_t i = 0; i < r.seen.size(); ++i)
      EXPECT_DOUBLE_EQ(Peak(i).centroid.value, r.seen[i] / kKeVPerChannel);
  }
}

// A scintillator's scale counts a line where its nuclide's other strong
// lines show where the scale puts them. Eu-152 and Cs-137 with the gain 2 %
// high, FWHM 20 keV, over 100 counts a channel: peaks of 1000 +- 120 counts
// at 1.02 times 121.78, 344.28 and 661.66 keV, and one of 300 +- 100 (not
// strong) at 1.02 x 1408.01 keV. No peak lies at 1.02 x 964.06 keV; the
// 344 keV peak gives that line 1000 x 14.51 / 26.59 x (964.06 / 344.28)^-0.9
// = 216 counts (216 / 1.5 = 144 at the least the shape allows), which over
// the continuum's 101 channels within 1.25 FWHM, taken from 100 channels
// either side, are known to sqrt(101 x 100 + 101^2 x 100 / 200) = 123: no
// strong peak, so its place does not refuse the scale. Four lines agree,
// the weak peak as the partner of the 344 keV line: the shift at 1436.17
// keV is 0.02 x 1408.01 = 28.16 keV. With twenty times the counts in the
// peaks the 964 keV line would make a peak of 2885 counts at the least, 23
// uncertainties: its empty place refuses every Eu-152 line, and no scale is
// measured. A weak peak at 1.02 x 1460.82 keV, K-40's line, is no partner
// of a strong peak's line: three lines are too few for a scintillator.
TEST_F(Identification, AScintillatorsScaleNeedsAPartnersPeakOnlyWhereItWouldStandOut) {
  std::vector<uint32_t> flat(8192, 100);
  doc.hdSetDocSpectrum(flat.data(), 8192);
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(40.0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(doc.hdSetPMSigmaCoeff(40.0), 0);
  Use({"Eu152_122", "Eu152_344", "Eu152_964", "Eu152_1408", "Cs137_662", "K40_1461"});
  struct Row {
    const char* what;
    double area, unc;  // of the three strong peaks
    Fitted weak;       // the fourth peak, at its line's energy
    int lines;
  } const rows[] = {
      {"few counts", 1000, 120, {1408.013, 300, 100}, 4},
      {"twenty times the counts", 20000, 540, {1408.013, 6000, 450}, 0},
      {"a weak peak of no partner", 1000, 120, {1460.82, 300, 100}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<Fitted> fits;
    for (double e : {121.7817, 344.2785, 661.657}) fits.push_back({1.02 * e, r.area, r.unc});
    fits.push_back({1.02 * r.weak.energy, r.weak.area, r.weak.unc});
    FittedPeaks(fits);
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(10.0, 50, 0));
    const Shift found = ShiftOf(doc, 1.02 * 1408.013);
    EXPECT_EQ(found.lines, r.lines);
    EXPECT_NEAR(found.shift, r.lines ? 0.02 * 1408.013 : 0.0, 1e-3);
  }
}

// Of few counts a scintillator's peak may be missed by the search where its
// place still holds it: a partner's place free of found peaks that holds a
// strong peak's counts over the continuum agrees as a line, and their
// centroid measures the scale. The three strong peaks above (1000 +- 120
// counts at 1.02 x 121.78, 344.28 and 661.66 keV), FWHM 20 keV over 100
// counts a channel, and 3000 counts in the spectrum as a Gaussian at 1.02 x
// 1408.01 keV with no peak found there: within 1.25 FWHM (101 channels)
// they are known to sqrt(10100 + 3000 + 101^2 x 100 / 200) = 135, 22
// uncertainties, so four lines agree and the shift at 1436.17 keV is 0.02 x
// 1408.01 = 28.16 keV (their centroid sampled on whole channels within 0.05
// keV). A weak peak of no partner 30 keV above the place (K-40's line)
// reaches it: its flank would show there for any scale, three lines are
// too few.
TEST_F(Identification, AScintillatorsScaleCountsAPartnersPlaceThatHoldsItsCounts) {
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(40.0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(doc.hdSetPMSigmaCoeff(40.0), 0);
  Use({"Eu152_122", "Eu152_344", "Eu152_964", "Eu152_1408", "Cs137_662", "K40_1461"});
  std::vector<uint32_t> counts(8192, 100);
  const double at = 1.02 * 1408.013 / kKeVPerChannel, sigma = 40.0 / 2.35482004503;
  for (int ch = int(at - 8 * sigma); ch <= int(at + 8 * sigma); ++ch)
    counts[size_t(ch)] += uint32_t(std::lround(3000.0 * std::exp(-0.5 * std::pow((ch - at) / sigma, 2)) /
                                               (sigma * 2.50662827463)));
  doc.hdSetDocSpectrum(counts.data(), 8192);
  struct Row {
    const char* what;
    std::vector<Fitted> fits;
    int lines;
  } const rows[] = {
      {"three strong peaks and the place",
       {{1.02 * 121.7817, 1000, 120}, {1.02 * 344.2785, 1000, 120}, {1.02 * 661.657, 1000, 120}}, 4},
      {"a peak beside the place",
       {{1.02 * 121.7817, 1000, 120},
        {1.02 * 344.2785, 1000, 120},
        {1.02 * 661.657, 1000, 120},
        {1.02 * 1408.013 + 30.0, 300, 100}},
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FittedPeaks(r.fits);
    ASSERT_NO_FATAL_FAILURE(SearchByMatrix(10.0, 50, 0));
    const Shift found = ShiftOf(doc, 1.02 * 1408.013);
    EXPECT_EQ(found.lines, r.lines);
    EXPECT_NEAR(found.shift, r.lines ? 0.02 * 1408.013 : 0.0, 0.05);
  }
}

// The shift found is the document's: a whole document written with it reads
// back with the same figures; a model carries none and reading one keeps the
// document's; an older document without it, or one whose shift is damaged,
// reads as none (a checked read refuses the damaged one, naming it); and a
// document without a shift written over a file leaves none there.
TEST_F(Identification, TheEnergyShiftFoundIsKeptInTheDocument) {
  std::vector<uint32_t> flat(8192, 500);
  doc.hdSetDocSpectrum(flat.data(), 8192);
  ASSERT_EQ(doc.hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(doc.hdSetPMSigmaCoeff(4.0), 0);
  Use({"Pb212_239", "Tl208_583", "Tl208_2615", "Cs137_662", "K40_1461"});
  std::vector<Fitted> fits;
  for (double e : {238.632, 583.187, 661.657, 1460.82, 2614.511})
    fits.push_back({e * 1.001, 10000, 100});
  FittedPeaks(fits);
  ASSERT_NO_FATAL_FAILURE(SearchByMatrix(1.0, 50, 0));
  const auto expectSame = [&](const CGammaDoc& d) {
    for (double at : {238.632, 1460.82, 2614.511}) {
      const Shift a = ShiftOf(doc, at), b = ShiftOf(d, at);
      EXPECT_NEAR(b.shift, a.shift, 1e-6) << at;
      EXPECT_NEAR(b.unc, a.unc, 1e-6 * a.unc) << at;
      EXPECT_EQ(b.lines, a.lines);
      EXPECT_DOUBLE_EQ(b.low, a.low);
      EXPECT_DOUBLE_EQ(b.high, a.high);
      EXPECT_EQ(b.recalibrate, a.recalibrate);
    }
  };
  ASSERT_EQ(ShiftOf(doc, 2614.511).lines, 5);
  ASSERT_GT(ShiftOf(doc, 2614.511).unc, 0);
  ASSERT_TRUE(ShiftOf(doc, 2614.511).recalibrate);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("shifted.gxml"));
  ASSERT_EQ(doc.hdWriteGXML(file, GXML_DOCUMENT, false), 0);
  CGammaDoc reopened;
  ASSERT_EQ(reopened.hdReadGXML(file, GXML_DOCUMENT, false, false), 0);
  expectSame(reopened);

  const QString model = dir.filePath(QStringLiteral("shifted.gmod"));
  ASSERT_EQ(doc.hdWriteGXML(model, GXML_WRITE_MODEL, false), 0);
  EXPECT_FALSE(slurp(model).contains("ENERGYSHIFT"));
  ASSERT_EQ(reopened.hdReadGXML(model, GXML_READ_MODEL, false, false), 0);
  expectSame(reopened);

  const std::string text = slurp(file).toStdString();
  const size_t from = text.find("<ENERGYSHIFT>"), to = text.find("</ENERGYSHIFT>");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string damaged = text;
  const size_t offset = damaged.find("<OFFSET>", from);
  const size_t space = damaged.find(' ', offset);
  damaged.replace(space + 1, damaged.find("</OFFSET>", space) - space - 1, "-1");
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"older, without a shift", text.substr(0, from) + text.substr(to + 14)},
      {"a negative uncertainty", damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString older = dir.filePath(QStringLiteral("older.gxml"));
    spit(older, c.text);
    CGammaDoc d;
    ASSERT_EQ(d.hdReadGXML(file, GXML_DOCUMENT, false, false), 0);
    ASSERT_EQ(d.hdReadGXML(older, GXML_DOCUMENT, false, false), 0);
    EXPECT_EQ(ShiftOf(d, 1460.82).lines, 0);
    EXPECT_EQ(ShiftOf(d, 1460.82).shift, 0.0);
    // The rest of the identification's element is read as before.
    bool done = false;
    double window = 0;
    ASSERT_EQ(d.hdNIDgetIsDone(&done), 0);
    ASSERT_EQ(d.hdNIDgetSettings(nullptr, nullptr, &window, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(window, 1.0);
  }
  CGammaDoc checked;
  EXPECT_EQ(checked.hdReadGXML(dir.filePath(QStringLiteral("older.gxml")), GXML_DOCUMENT, false,
                               false, true),
            -303);
  QString message;
  checked.hdGetLastMessage(&message);
  EXPECT_TRUE(message.contains(QStringLiteral("the energy shift is -1")) &&
              message.contains(QStringLiteral("ANALYSIS/NID/ENERGYSHIFT/OFFSET")))
      << message.toStdString();

  ASSERT_EQ(doc.hdNIDclear(), 0);
  ASSERT_EQ(doc.hdWriteGXML(file, GXML_DOCUMENT & ~GXML_NEW_FILE, false), 0);
  EXPECT_FALSE(slurp(file).contains("ENERGYSHIFT"));
}

// The members a run is built of, used on their own.
TEST_F(Identification, BackupAndStructuralSearchMembers) {
  EXPECT_EQ(doc.hdNIDdoBackupSearch(), -102);  // no identification object
  EXPECT_EQ(doc.hdNIDdoTentStructSearch(), -102);
  CNID* h = nullptr;
  ASSERT_EQ(JNIDAddNID(lib.nuc, &h), 0);
  I::nid(doc) = h;
  Peaks({1460.7});
  doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 3.0, 0, 0, 0);
  QMap<int, int> map;
  ASSERT_EQ(doc.hdNIDprepare(map), 0);
  // The whole nuclear library, not the document's (empty) one: K-40 is nearer
  // than Ac-228's 1459.138 keV.
  ASSERT_EQ(doc.hdNIDdoBackupSearch(), 0);
  ASSERT_EQ(doc.hdNIDparseTentresults(map), 0);
  EXPECT_EQ(Given(0), "K40_1461");
  EXPECT_EQ(Peak(0).candidates.size(), 2u);
  ASSERT_EQ(doc.hdNIDclear(), 0);
  EXPECT_EQ(I::nid(doc), nullptr);
}

// The points of an energy calibration are identified from their own energies
// and widths; a point keeps what it was given by hand, and of two points on
// one line the closer keeps it.
TEST_F(Identification, CalibrationPoints) {
  auto point = [](double channel, double energy, double fwhm) {
    stCalibrationPoint p;
    p.channel = {channel, 0.0};
    p.energy = {energy, 0.05};
    p.fwhmEnergy = {fwhm, 0.0};
    return p;
  };
  std::vector<stCalibrationPoint> points = {
      point(1323.2, 661.6, 1.2),
      point(1323.8, 661.9, 1.2),
      point(2665.0, 1332.5, 1.8),
      // Not a channel at all: no counts are read for it.
      point(std::numeric_limits<double>::quiet_NaN(), 1332.4, 1.8),
      point(1e300, 1173.3, 1.8),
  };
  points[2].library.radiationKey = lib.line["Co60_1332"];
  points[2].library.radiationType = 1;
  points[2].library.manual = true;
  points[2].library.label = QStringLiteral("by hand");
  const std::vector<int> keys = {lib.line["Cs137_662"], lib.line["Co60_1173"], lib.line["Co60_1332"]};
  ASSERT_EQ(doc.hdNIDdoSearchFromEnergyCalibration(1.0, keys, &points), 0);

  EXPECT_TRUE(points[0].libraryAssigned);
  EXPECT_EQ(points[0].libraryKey, lib.line["Cs137_662"]);
  EXPECT_EQ(points[0].library.lineScore, closeness(661.6, 661.657));
  EXPECT_EQ(points[0].library.nuclideConfidence, 0.0);
  EXPECT_EQ(points[0].library.label, QStringLiteral("Cs-137 [661.66]"));
  EXPECT_EQ(points[0].energy.value, 661.657);  // the library's energy
  EXPECT_NEAR(points[0].library.intensity.value, 85.1, 1e-12);
  EXPECT_FALSE(points[1].libraryAssigned);  // 0.243 keV off against 0.057 keV
  EXPECT_EQ(points[2].library.label, QStringLiteral("by hand"));
  EXPECT_FALSE(points[3].libraryAssigned);  // its line belongs to the point set by hand
  EXPECT_TRUE(points[4].libraryAssigned);
  EXPECT_EQ(points[4].libraryKey, lib.line["Co60_1173"]);

  std::vector<stCalibrationPoint> none;
  EXPECT_EQ(doc.hdNIDdoSearchFromEnergyCalibration(1.0, keys, nullptr), -102);
  CGammaDoc bare;
  EXPECT_EQ(bare.hdNIDdoSearchFromEnergyCalibration(1.0, keys, &none), -102);  // no nuclear library
}

}  // namespace

namespace {

// A peak's candidates stay ranked as each is added: larger score times
// confidence first, then larger intensity, one of equal rank after those
// already there; a line of a key and kind already listed is not added again,
// and a list read in out of order is put in order.
TEST(Candidates, StayRankedAsTheyAreAdded) {
  struct C {
    int key;
    double score, confidence, intensity;
    int type;
  };
  const auto rec = [](const C& c) {
    stNucLib r;
    r.radiationKey = c.key;
    r.radiationType = c.type;
    r.lineScore = c.score;
    r.nuclideConfidence = c.confidence;
    r.intensity = {c.intensity, 0.0};
    return r;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<C> list;
    C added;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"between", {{1, 100, 50, 1, 0}, {2, 100, 20, 1, 0}}, {3, 100, 30, 1, 0}, {1, 3, 2}},
      {"after equals", {{1, 60, 50, 5, 0}, {2, 50, 60, 5, 0}}, {3, 30, 100, 5, 0}, {1, 2, 3}},
      {"by intensity", {{1, 100, 30, 10, 0}, {2, 100, 30, 2, 0}}, {3, 100, 30, 5, 0}, {1, 3, 2}},
      {"listed", {{1, 100, 50, 1, 0}, {2, 100, 20, 1, 0}}, {2, 100, 90, 1, 0}, {1, 2}},
      {"other kind", {{1, 100, 50, 1, 0}, {2, 100, 20, 1, 0}}, {2, 100, 90, 1, 12}, {2, 1, 2}},
      {"no weight", {{1, 100, 50, 1, 0}}, {3, 0, 90, 100, 0}, {1, 3}},
      {"read out of order",
       {{2, 100, 20, 1, 0}, {1, 100, 50, 1, 0}},
       {3, 100, 30, 1, 0},
       {1, 3, 2}},
      {"intensity no number",
       {{1, 100, 30, nan, 0}, {2, 100, 50, 1, 0}},
       {3, 100, 40, 1, 0},
       {2, 3, 1}},
  };
  for (const Case& c : cases) {
    std::vector<stNucLib> list;
    for (const C& e : c.list) list.push_back(rec(e));
    I::insertCandidate(&list, rec(c.added));
    std::vector<int> keys;
    for (const stNucLib& r : list) keys.push_back(r.radiationKey);
    EXPECT_EQ(keys, c.keys) << c.what;
  }
  // Added one by one, five lines end in rank whatever their order.
  std::vector<stNucLib> list;
  for (const C& e : std::vector<C>{{4, 100, 10, 1, 0},
                                   {5, 100, 40, 3, 0},
                                   {6, 100, 40, 7, 0},
                                   {7, 100, 90, 1, 0},
                                   {8, 100, 40, 3, 0}})
    I::insertCandidate(&list, rec(e));
  std::vector<int> keys;
  for (const stNucLib& r : list) keys.push_back(r.radiationKey);
  EXPECT_EQ(keys, (std::vector<int>{7, 6, 5, 8, 4}));
}

// A lead-shielded HPGe background with Co-60 and Cs-137 against the built-in
// library: the lead K x-rays (from the Tl-208 decays and the fluorescence of
// the shielding) and the bismuth K x-rays of Pb-212 and Pb-214 are named by
// the decays that emit them, not by Am-243's 74.66 keV or Th-228's 84.37 keV
// line.
TEST(BuiltInLibrary, LeadAndBismuthXraysAreNamedByTheirEmitters) {
  CNUC* nuc = nullptr;
  ASSERT_EQ(JNUCAddNUC(&nuc), 0);
  ASSERT_EQ(JNUCLoadXML(nuc, "velotra/resources/nukeLib.xml"), 0);
  CGammaDoc doc;
  ASSERT_EQ(doc.hdNUKsetMainNukeLib(nuc), 0);
  std::vector<uint32_t> counts(8192, 0);
  doc.hdSetDocSpectrum(counts.data(), 8192);
  JCALenSetCalCoeff(I::enCal(doc), 0, 0, kKeVPerChannel, 0, 0, 0);
  I::setCalibrated(doc, true, false);
  for (int key = 1; key < 2000; ++key) doc.hdAddNucLibRadiation(key);
  int lines = 0;
  doc.hdGetNucLines(&lines);
  ASSERT_GT(lines, 500);

  const std::vector<double> xrays = {72.80, 74.97, 77.11, 84.60, 87.30};
  std::vector<double> peaks = xrays;
  for (double e : {186.18, 238.66, 241.97, 295.25, 338.29, 351.95, 583.21, 609.28, 661.66, 727.36, 860.53,
                   911.17, 968.94, 1120.25, 1173.25, 1332.47, 1460.85, 1764.45, 2614.48})
    peaks.push_back(e);
  for (double e : peaks) {
    stPeak p;
    p.centroid = {e / kKeVPerChannel, 0.0};
    p.id = peakIdFromCentroid(p.centroid.value);
    I::peaks(doc).push_back(p);
  }
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_MATRIX, GX_NID_WINDOW_KEV, 0.4, 50, GX_NID_SEARCH_LIBRARY,
                                 GX_NID_CORR_YIELD),
            0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  for (size_t i = 0; i < xrays.size(); ++i) {
    const stPeak& p = I::peaks(doc)[i];
    SCOPED_TRACE(xrays[i]);
    ASSERT_TRUE(p.identified);
    QString name = QStringLiteral("%s-%a");
    ASSERT_EQ(doc.hdGetNucLibLabelFormatted(p.library.radiationKey, p.library.radiationType, &name), 0);
    EXPECT_TRUE(name == QLatin1String("Tl-208") || name == QLatin1String("Pb-212") ||
                name == QLatin1String("Pb-214"))
        << name.toStdString();
    EXPECT_GE(p.library.radiationType, 2);  // a K x-ray line
    EXPECT_LE(p.library.radiationType, 6);
  }
  I::peaks(doc).clear();
  JNUCDelNUC(&nuc);
}

}  // namespace
