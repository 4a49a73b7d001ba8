// Setting the document's detector type: the defaults of the energy and FWHM
// calibrations follow the type, a calibration the document holds is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CGammaDoc.h"

namespace {

struct Doc {
  CGammaDoc doc;
  Doc() {
    std::vector<uint32_t> counts(16384, 0);
    doc.hdSetDocSpectrum(counts.data(), 16384);
  }
  double energy(double channel) {
    double e = 0, u = 0;
    doc.hdGetEnFromChannel(channel, 0.0, &e, &u);
    return e;
  }
  double fwhm(double channel) {
    double f = 0, u = 0;
    doc.hdGetDocFwhmValue(channel, 0.0, &f, &u);
    return f;
  }
};

TEST(DetectorType, ResetGivesDefaultsOnlyToAnUncalibratedDocument) {
  // The energy calibration of a 16k HPGe file: K-40 at channel 7991.
  const double c0 = -0.035087, c1 = 0.1828039, c2 = -6.86613e-10;
  const double k40 = c0 + 7991 * (c1 + 7991 * c2);
  struct Row {
    bool calibrated, reset;
    double energyAt7991;  // keV
  } const rows[] = {
      {true, true, k40},  // kept: the file's calibration survives the reset
      {true, false, k40},
      {false, true, 0.25 * 7991},  // HPGe default slope
      {false, false, 2.0 * 7991},  // the NaI default the document was made with
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "calibrated " << r.calibrated << " reset " << r.reset);
    Doc d;
    if (r.calibrated) {
      ASSERT_EQ(d.doc.hdSetDocEnCalibCoeff(c0, 0, c1, 0, c2, 0), 0);
    }
    ASSERT_EQ(d.doc.hdSetDetectorType(15, r.reset), 0);
    EXPECT_NEAR(d.energy(7991), r.energyAt7991, 1e-9);
    bool calibrated = !r.calibrated;
    d.doc.hdIsDocEnCalibrated(&calibrated, nullptr);
    EXPECT_EQ(calibrated, r.calibrated);
    int type = 0;
    d.doc.hdGetDetectorType(&type);
    EXPECT_EQ(type, 15);
  }
}

TEST(DetectorType, WidthsFollowTheTypeUntilTheFwhmIsCalibrated) {
  Doc d;
  EXPECT_NEAR(d.fwhm(1332), 1.5 * std::sqrt(1332.0), 1e-9);  // NaI, the type of a new document
  struct Row {
    int type;
    double sqrtCoeff;
  } const rows[] = {{15, 0.25}, {5, 3.0}, {2, 1.0}, {1, 1.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    ASSERT_EQ(d.doc.hdSetDetectorType(r.type, false), 0);
    EXPECT_NEAR(d.fwhm(1332), r.sqrtCoeff * std::sqrt(1332.0), 1e-9);  // 9.12 channels for HPGe
  }
  // A FWHM calibration belongs to the spectrum: the type no longer changes it.
  ASSERT_EQ(d.doc.hdSetDocFwhmCalibCoeff(2.7, 0, 0.088, 0, 1.06e-4, 0), 0);
  const double calibrated = 2.7 + 0.088 * std::sqrt(1332.0) + 1.06e-4 * 1332.0;
  ASSERT_EQ(d.doc.hdSetDetectorType(15, true), 0);
  EXPECT_NEAR(d.fwhm(1332), calibrated, 1e-9);
}

}  // namespace
