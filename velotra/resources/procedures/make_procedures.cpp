// Makes the bundled procedures for real work: one for germanium detectors and
// one for scintillators (NaI, LaBr3, CsI). Each names, relative to itself, a
// width of its detector kind in keV (the channel form follows the spectrum's
// own energy calibration), an analysis model whose peak search takes its
// filter from that width, a radiation library of the natural series, K-40,
// fallout and the common check sources, and a report template with the fit
// and identification tables. They name no efficiency: they identify and
// measure peaks; activities need an efficiency of the user's own.
//
//   velotra_make_procedures <folder> <nukeLib.xml>
//
// writes hpge.gpro, hpge.gcal, hpge.gmod, hpge.grad, scintillator.gpro,
// scintillator.gcal, scintillator.gmod, scintillator.grad and report.grep.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <vector>

#include "GxmlMask.h"
#include "LaboratoryModel.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"

namespace {

bool fail(const char* what, int code) {
  std::fprintf(stderr, "velotra_make_procedures: %s failed (%d)\n", what, code);
  return false;
}

struct Document {
  void* h = nullptr;
  Document() { gxAddHarlin(&h); }
  ~Document() { gxDelHarlin(&h); }
};

bool writeText(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    return fail("writing a text file", -1);
  return true;
}

struct Kind {
  const char* name;   // file stem
  const char* title;  // procedure name
  // FWHM = offset + s sqrt(E) + l E (keV): a coaxial germanium detector of
  // about 1.85 keV at 1332 keV and 0.9 keV at 122 keV; a NaI(Tl) crystal of
  // 7 % at 662 keV. A crystal whose peaks are much narrower or wider (CsI,
  // LaBr3, a small or a worn NaI) has the analysis take the widths of its
  // own peaks.
  double offset, sqrtTerm, linear;
  LaboratoryModel model;
};

const Kind kKinds[] = {
    {"hpge", "HPGe identification", 0.49, 0.0373, 0.0, kGermaniumModel},
    {"scintillator", "Scintillator identification", 0.0, 1.79, 0.0, kScintillatorModel},
};

// The width in keV alone, as a file of the calibration kind: a calibration
// that names no energy leaves the spectrum's own in place.
bool writeWidth(const Kind& k, const QString& file) {
  const QByteArray text = QStringLiteral(
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<TOVRIN>\n"
                              "\t<CALIBRATION>\n"
                              "\t\t<FWHM>\n"
                              "\t\t\t<COEFFKEV>%1 %2 %3</COEFFKEV>\n"
                              "\t\t</FWHM>\n"
                              "\t</CALIBRATION>\n"
                              "</TOVRIN>\n")
                              .arg(k.offset, 0, 'E', 17)
                              .arg(k.sqrtTerm, 0, 'E', 17)
                              .arg(k.linear, 0, 'E', 17)
                              .toUtf8();
  return writeText(file, text);
}

bool writeModel(const Kind& k, const QString& file) {
  Document doc;
  if (!doc.h) return fail("creating a document", -1);
  if (!applyLaboratoryModel(doc.h, k.model)) return fail("setting the model", -1);
  const int status = gxWriteGXML(doc.h, file, GXML_WRITE_MODEL);
  return status == 0 || fail("writing the model", status);
}

struct Nuclide {
  int z, a;
  bool germanium, scintillator;  // in which library
  int state = 0;                 // the metastable state whose lines it takes
};

// The natural series (U-238 with its daughters, U-235 with Th-231, Th-232
// with its daughters, Ra-226), K-40 and the cosmogenic Be-7; fallout; the
// check and calibration sources a laboratory uses; for germanium also the
// activation products of neutron activation analysis and of a neutron
// field, Sc-46 and Mn-56, whose peaks would otherwise stand unnamed in the
// spectra they are measured in. Th-228 is left out: its one line at 84.4
// keV lies among the lead K-beta x-rays of every shielded detector, and it
// is measured through its daughters. A scintillator's library leaves out
// the fallout nuclides of a reactor accident other than caesium and iodine
// and the activation products; which of the others a spectrum shows, the
// identification's model of the whole spectrum decides.
const Nuclide kNuclides[] = {
    {90, 234, true, true},  {91, 234, true, true, 1}, {88, 226, true, true},  {82, 214, true, true},
    {83, 214, true, true},  {82, 210, true, false}, {92, 235, true, true},  {90, 231, true, true},
    {89, 228, true, true},  {88, 224, true, true},  {82, 212, true, true},  {83, 212, true, true},
    {81, 208, true, true},  {19, 40, true, true},   {4, 7, true, false},    {55, 137, true, true},
    {55, 134, true, true},  {53, 131, true, true},  {53, 132, true, false}, {52, 132, true, false},
    {44, 103, true, false}, {45, 106, true, false}, {58, 144, true, false}, {40, 95, true, false},
    {41, 95, true, false},  {51, 125, true, false}, {56, 140, true, false}, {57, 140, true, false},
    {95, 241, true, true},  {63, 154, true, true},  {63, 155, true, false}, {27, 57, true, true},
    {27, 60, true, true},   {11, 22, true, true},   {25, 54, true, true},   {56, 133, true, true},
    {63, 152, true, true},  {48, 109, true, true},  {39, 88, true, true},   {38, 85, true, true},
    {83, 207, true, true},  {67, 166, true, true, 1},  {30, 65, true, true},   {21, 46, true, false},
    {25, 56, true, false},
};

// Every line the built-in library holds for them (so that a nuclide's
// confidence weighs all it emits); the gamma lines are the ones an
// activity may be computed from. The x-rays explain the peaks of the x-ray
// region beside the shield's; they neither show nor refuse a nuclide.
bool writeLibrary(void* library, bool germanium, const QString& file) {
  Document doc;
  if (!doc.h || gxNUKsetMainNukeLib(doc.h, library) != 0) return fail("borrowing the library", -1);
  for (const Nuclide& n : kNuclides) {
    if (!(germanium ? n.germanium : n.scintillator)) continue;
    std::vector<stALibRadiation> lines;
    int count = 0;
    if (gxNUKGetRadiationsFromZA(doc.h, n.z, n.a, &lines, &count) != 0 || count == 0)
      return fail("finding a nuclide of the library", n.z * 1000 + n.a);
    int taken = 0;
    for (const stALibRadiation& r : lines) {
      // The lines of the state the table names: a check source's isomer
      // is not its short-lived ground state.
      if (((r.decayKey >> 8) & 0xF) != n.state) continue;
      ++taken;
      cLibRadiation line(library, r.radKey);
      line.bSetIsAnalytical(r.type == 1);
      if (gxNUKAddNucLibRadiation(doc.h, &line) != 0) return fail("adding a line", r.radKey);
    }
    if (taken == 0) return fail("finding a nuclide's state in the library", n.z * 1000 + n.a);
  }
  const int status = gxWriteGXML(doc.h, file, GXML_WRITE_RADLINES);
  return status == 0 || fail("writing the library", status);
}

bool writeReportTemplate(const QString& file) {
  const char* const lines[] = {
      "<h1>Gamma spectrum: peaks and nuclides</h1>",
      "_TABDATE",
      "_TABSHORTSAMPLE",
      "_TABMEASUREMENT",
      "_TABSPECPLOT:LOG",
      "<h2>Calibrations</h2>",
      "_TABCALENFWHM",
      "<h2>Fitted peaks</h2>",
      "_TABFIT",
      "<h2>Nuclide identification</h2>",
      "_TABNIDALL",
      "<h2>Activities</h2>",
      "<p>Activities need an efficiency calibration; this procedure names none.</p>",
      "_TABQUANTIFY",
      "_TABPROCEDURE",
  };
  QByteArray bytes;
  for (const char* line : lines) bytes += QByteArray(line) + '\n';
  return writeText(file, bytes);
}

bool writeProcedure(const Kind& k, const QString& file) {
  Document doc;
  if (!doc.h) return fail("creating a document", -1);
  stProcedureData p;
  p.id = QString::fromLatin1(k.title);
  p.operatorName = QStringLiteral("Velotra");
  p.fullTemplate = false;
  p.energyCalibrationFile = QString::fromLatin1(k.name) + QStringLiteral(".gcal");
  p.modelFile = QString::fromLatin1(k.name) + QStringLiteral(".gmod");
  p.libraryFile = QString::fromLatin1(k.name) + QStringLiteral(".grad");
  p.includeReport = true;
  p.reportTemplate = QStringLiteral("report.grep");
  p.reportOption2 = true;  // save the report page
  p.fileName = QString::fromLatin1(k.name) + QStringLiteral(".gpro");
  p.sampleDate = QDateTime();  // the run gives the sample's date
  if (gxPROCSetData(doc.h, p) != 0) return fail("setting the procedure", -1);
  const int status = gxWriteGXML(doc.h, file, GXML_WRITE_PROCEDURE);
  return status == 0 || fail("writing the procedure", status);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: velotra_make_procedures <folder> <nukeLib.xml>\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
    fail("making the folder", -1);
    return 1;
  }
  cNukeLib library;
  if (!library.openNukeLib(QString::fromLocal8Bit(argv[2]))) {
    fail("reading the nuclear data library", -1);
    return 1;
  }
  const auto at = [&dir](const QString& name) { return dir.absoluteFilePath(name); };
  for (const Kind& k : kKinds) {
    const QString stem = QString::fromLatin1(k.name);
    if (!writeWidth(k, at(stem + QStringLiteral(".gcal"))) ||
        !writeModel(k, at(stem + QStringLiteral(".gmod"))) ||
        !writeLibrary(library.getNukeLibHandler(), k.model.detectorType == 15,
                      at(stem + QStringLiteral(".grad"))) ||
        !writeProcedure(k, at(stem + QStringLiteral(".gpro"))))
      return 1;
  }
  if (!writeReportTemplate(at(QStringLiteral("report.grep")))) return 1;
  return 0;
}
