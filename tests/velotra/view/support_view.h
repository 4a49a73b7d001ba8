// What the view's tests share: the built-in nuclear data library loaded
// once, scripted prompts, views made the way the main window makes them,
// and the demo spectrum with the lines its generator put in.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "Prompts.h"
#include "TovrinSplitWidget.h"

class ReportTemplate;

namespace viewtest {

// The program's built-in library (velotra/resources/nukeLib.xml).
void* nuclearLibrary();
ReportTemplate* reportTemplate();
// Installed for the whole test program; nothing ever waits for a person.
ScriptedPrompts& answers();

struct ViewDeleter {
  void operator()(TovrinSplitWidget* v) const;
};
using View = std::unique_ptr<TovrinSplitWidget, ViewDeleter>;
View makeView();

QString demoSpectrum();
QString projectFile(const QString& relative);

// A source line of the demo spectrum and the net area its generator gave it.
struct DemoLine {
  double energyKeV;
  double netArea;
};
std::vector<DemoLine> demoSourceLines();
// The demo file holds only an energy calibration; this gives its document
// the FWHM calibration of the generator's response, FWHM^2 = 0.8 + 0.0021 E
// (keV), as c0 + c1 sqrt(x) + c2 x in channels through three points.
void calibrateDemoFwhm(void* doc);

// Peaks of a document: centroid, energy, net area and its uncertainty, and
// the line it was named by (its label and kind; 0 when it is not named).
struct PeakRow {
  double centroid = 0, energy = 0, area = 0, areaUnc = 0;
  QString label, nuclide;
  int radiationType = 0;
};
std::vector<PeakRow> peakRows(void* doc);

}  // namespace viewtest
