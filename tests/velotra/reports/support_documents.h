// Real documents for the section tests, built through the gx API: a tiny
// nuclear library made with JNUC, a synthetic spectrum with Gaussian peaks
// and the calibrations, ROIs, peaks, fits and assignments each test needs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "CNuclideResults.h"
#include "HarlinRecords.h"
#include "ResultSections.h"

class CNUC;

// Radiation keys of the fixture library.
struct FixtureLibrary {
  FixtureLibrary();
  ~FixtureLibrary();
  FixtureLibrary(const FixtureLibrary&) = delete;
  FixtureLibrary& operator=(const FixtureLibrary&) = delete;

  CNUC* nuc = nullptr;
  int cs662 = 0, csKa1 = 0, co1173 = 0, co1332 = 0, am60 = 0, k1460 = 0;
};
FixtureLibrary& fixtureLibrary();

extern const QString kScript;  // "<script>alert(1)</script>"

class TestDocument {
 public:
  // A 4096-channel document on the fixture library, calibrated with
  // 0.5 keV per channel (no coefficient uncertainty) and a FWHM of 2.6
  // channels, live 900 s and real 1000 s.
  TestDocument();
  ~TestDocument();
  TestDocument(const TestDocument&) = delete;
  TestDocument& operator=(const TestDocument&) = delete;

  void* h = nullptr;

  reports::ReportContext context(double k = 1.0) const;

  // Counts: a flat continuum and Gaussian peaks of the calibration's width.
  struct Line {
    double channel, area;
  };
  void setSpectrum(const std::vector<Line>& lines, double continuum = 20.0);
  void* addRoi(int first, int last, bool manual = false);
  // A peak in the ROI; returns its centroid (the document's key).
  double addPeak(void* roi, double channel, double uncertainty = 0.02,
                 peakType type = peakAutoInRoi);
  // Fit results as a fit leaves them, with energy 0.5 keV per channel.
  void addFit(double channel, double area, double areaU, double fwhm = 2.6,
              double continuum = 200.0);
  // Assigns the peak to a library radiation (identified).
  void identify(double channel, int radiationKey, const QString& label, bool analytical = true);
  void addLibraryLine(int radiationKey, const QString& label = QString(),
                      double selfAbsorption = 1.0, double tcs = 1.0, bool analytical = true);
  // A constant efficiency (fraction), calibrated.
  void setEfficiency(double efficiency);
};

// One fitted, identified and quantified Cs-137 peak at 661.70 keV (10000
// counts) with its library line and an efficiency of 2 %: enough for the
// quantification sections to show their tables.
void makeQuantified(TestDocument* d);

// Every section of this document has something to show: the calibrations
// with points and file names, automatic, manual and multiplet ROIs, fitted
// and identified peaks, library lines, and a quantification with detection
// limits after ISO 11929. Texts that end up in the report carry markup.
void buildRichDocument(TestDocument* d);

// Nuclide results handed to the sections in place of the document's.
struct ResultsSeam {
  std::vector<CNuclideResults> results;
  void install(reports::ReportContext* c) const;
};

stNuclideLineResults lineResult(int radiationKey, double energy, double intensity, double activity,
                                double activityU, double mda = 0.0, int peakId = -1);
CNuclideResults nuclideResult(const QString& label, bool identified, double activity,
                              double activityU, double mda = 0.0);

// Every builder with its usual arguments, by name.
struct NamedSection {
  const char* name;
  std::function<QString(const reports::ReportContext&)> build;
  bool inWholeReport;  // false for the combined sections and the variants
};
const std::vector<NamedSection>& allSections();

// The sections of the whole report in order, each once, joined.
QString allSectionsText(const reports::ReportContext& c);

// The settings the report tests analyse a real spectrum with: search and
// marking settings that find its lines, a FWHM calibration, a few lines of
// the built-in library as the document's radiations and a tentative
// identification against them. The analysis itself is the program's
// (analyseOf).
void setUpAnalysis(void* h);
