// Identification of a Co-60 + Cs-137 + natural background HPGe spectrum
// against the built-in nuclear library.
//
// Laboratory settings: matrix search over the whole library, options
// 1 | CORR_YIELD (one line per peak, lines weighted by their emission
// intensity), no decay correction (decay time 0), threshold 50 %, and a
// search window of half a FWHM around each peak with the FWHM of a coaxial
// HPGe detector, FWHM(E) = sqrt(0.64 + 0.0019 E) keV (0.93 keV at 122 keV,
// 1.78 keV at 1332 keV). The Pb K x-rays of the shielding and the 511 keV
// annihilation peak are not part of the peak list given to the identification.
#include "CNID.h"
#include "CNUC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

struct Peak {
  double energy, area;
};

// Centroids as fitted (a few tens of eV off the library energies) and net areas;
// Pb-212 300.09 keV and Bi-212 1620.5 keV are their second key lines (their
// first ones lie beside Pb-214 242.0 and Eu-154 723.3 keV).
const Peak kPeaks[] = {
    {186.18, 5200},   {238.66, 21000}, {241.97, 3900},   {295.25, 8800},  {300.10, 1500},
    {338.29, 4100},   {351.95, 15600}, {463.02, 1500},   {583.21, 10200}, {609.28, 14800},
    {661.66, 52000},  {727.36, 1900},  {768.33, 1350},   {794.92, 1150},  {860.53, 1400},
    {911.17, 5600},   {934.09, 760},   {964.80, 1000},   {968.94, 3300},  {1120.25, 3000},
    {1173.25, 24000}, {1238.08, 1050}, {1332.47, 21500}, {1377.63, 640},  {1460.85, 6100},
    {1620.52, 300},   {1729.57, 400},  {1764.45, 2100},  {1847.38, 270},  {2204.17, 560},
    {2614.48, 4300},
};

double Fwhm(double e) { return std::sqrt(0.64 + 0.0019 * e); }

std::string Name(CNUC& nuc, int key, int meta) {
  int Z = 0, A = 0;
  nuc.GetNuclide(key, &Z, &A, nullptr, nullptr, nullptr, nullptr, nullptr);
  char symbol[8] = {};
  CElement::GetElement(Z, symbol);
  return std::string(symbol) + "-" + std::to_string(A) + (meta ? "m" : "");
}

TEST(BuiltInLibrary, BackgroundWithCo60AndCs137) {
  CNUC nuc;
  ASSERT_EQ(nuc.OpenXML("velotra/resources/nukeLib.xml"), 0);
  auto nid = std::make_unique<CNID>();
  ASSERT_EQ(nid->SetNUC(&nuc), 0);
  for (const Peak& p : kPeaks)
    ASSERT_EQ(nid->AddPeak(p.energy, 0.5 * Fwhm(p.energy), p.area, std::sqrt(p.area), 0, nullptr), 0);
  ASSERT_EQ(nid->SetOptions(NID_ONE_LINE_PER_PEAK | NID_CORR_YIELD, 50.0, 0.0), 0);
  ASSERT_EQ(nid->Search(NID_METHOD_MATRIX), 0);

  const std::set<std::string> expected = {
      "Co-60", "Cs-137", "K-40",
      "Ra-226", "Pb-214", "Bi-214",                     // Ra-226 and its daughters
      "Ac-228", "Pb-212", "Bi-212", "Tl-208",           // Th-232 daughters
  };
  int n = 0;
  nid->GetNrNuclidesMatched(&n);
  std::set<std::string> identified;
  std::map<std::string, double> confidence;
  bool foundPart = true;  // identified candidates come first
  for (int i = 0; i < n; ++i) {
    int key = 0, meta = 0, lines = 0, matched = 0;
    double conf = 0;
    ASSERT_EQ(nid->GetMatchedNuclide(i, &key, &meta, &conf, &lines, &matched), 0);
    const std::string name = Name(nuc, key, meta);
    confidence[name] = conf;
    const bool found = nid->Nuclides()[i]->GetIsFound();
    EXPECT_EQ(found, conf > 50.0) << name;
    if (found) {
      EXPECT_TRUE(foundPart) << name << " ranks below a candidate that is not identified";
      identified.insert(name);
    } else {
      foundPart = false;
    }
    // A candidate with a key line that has no peak is never identified.
    bool keyAbsent = false;
    for (int j = 0; j < lines; ++j) {
      int peak = 0;
      bool keyline = false;
      ASSERT_EQ(nid->GetMatchedNuclideRadiation(i, j, nullptr, nullptr, &peak, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, &keyline),
                0);
      if (keyline && peak < 0) keyAbsent = true;
    }
    if (keyAbsent) {
      EXPECT_FALSE(found) << name;
      EXPECT_EQ(conf, 0.0) << name;
    }
  }
  EXPECT_EQ(identified, expected);

  // Cs-137: key line 661.657 keV (85.1 %, weight 5) matched 3 eV off; its five
  // K x-rays (1.99 + 3.64 + 0.348 + 0.672 + 0.213 %) have no peak.
  const double e = 1 - 0.003 / 661.66;
  EXPECT_NEAR(confidence["Cs-137"], 100 * e * 425.5 / (425.5 + 6.863), 1e-6);
  // Co-60: both key lines, 0.022 and 0.022 keV off.
  EXPECT_NEAR(confidence["Co-60"],
              100 * ((1 - 0.022 / 1173.25) * 99.85 + (1 - 0.022 / 1332.47) * 99.9826) /
                  (99.85 + 99.9826),
              1e-6);
  // U-235 shares the 186 keV peak with Ra-226, but its key lines at 143.8 and
  // 205.3 keV are absent.
  ASSERT_TRUE(confidence.count("U-235"));
  EXPECT_EQ(confidence["U-235"], 0.0);
}

}  // namespace
