// What the numbers of a kept file mean together: each rule on small files
// at its limits (worked out by hand below), the checked read refusing
// before the document changes, and the calibrations of the real spectra
// taken (the shipped files are read in test_gxml_ranges).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "GxmlMask.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "gxml_io.h"
#include "gxml_meanings.h"
#include "gxml_ranges.h"

using gxml::RangeRefusal;

namespace {

// The meanings of a file's text for a document of that many channels, the
// efficiency read into a document of its own as the checked read does.
bool takes(std::string text, int channels, RangeRefusal* why, GxmlMask mask = 0xFFFFFFFFu) {
  XmlDoc xml;
  xml.parse<0>(&text[0]);
  XmlNode* root = xml.first_node("TOVRIN");
  CGammaDoc probe;
  GxmlIo::Ctx c{probe, &xml, root, GXML_EFFICIENCY, false, QStringLiteral("geff"), QString(), false, {}};
  GxmlIo::readEfficiency(c);
  gxml::MeaningInput in;
  in.root = root;
  in.channels = channels;
  in.efficiency = &probe;
  return gxml::checkSectionMeanings(in, mask, why);
}

std::string wrap(const std::string& body) { return "<TOVRIN>" + body + "</TOVRIN>"; }

std::string energy(const std::string& coefficients, const std::string& std = std::string()) {
  return wrap("<CALIBRATION><ENERGY><COEFFICIENTS>" + coefficients + "</COEFFICIENTS>" +
              (std.empty() ? "" : "<COEFFSTD>" + std + "</COEFFSTD>") +
              "</ENERGY></CALIBRATION>");
}

std::string fwhm(const std::string& field, const std::string& values) {
  return wrap("<CALIBRATION><FWHM><" + field + ">" + values + "</" + field +
              "></FWHM></CALIBRATION>");
}

// A straight line in log-log: ln eff = a0 + a1 ln E, so that it gives
// exactly 0.02 at 661.657 keV with a1 = -1, a0 = ln 0.02 + ln 661.657.
const double kA0 = std::log(0.02) + std::log(661.657);

// u0: the uncertainty of a0, or none.
std::string efficiency(double a0, double a1, const std::string& points, double u0 = 0) {
  char c[128], u[128];
  std::snprintf(c, sizeof c, "%.17g %.17g 0 0 0 0 0 0 0 0", a0, a1);
  std::snprintf(u, sizeof u, "<COEFFSTD>%.17g 0 0 0 0 0 0 0 0 0</COEFFSTD>", u0);
  return wrap("<EFFICIENCY><GROUP><MODEL>0</MODEL><NUMPARAM>2</NUMPARAM><POINTS>" + points +
              "</POINTS><COEFFICIENTS>" + c + "</COEFFICIENTS>" + (u0 > 0 ? u : "") +
              "</GROUP></EFFICIENCY>");
}

std::string point(double e, double eff, double u) {
  char p[160];
  std::snprintf(p, sizeof p, "<POINT>%.17g 0 %.17g %.17g 1</POINT>", e, eff, u);
  return p;
}

struct Case {
  const char* label;
  std::string text;
  int channels;
  bool taken;
  const char* where;   // the field a refusal names
  const char* value;   // and a part of its value
};

}  // namespace

// Each rule at its limits; the numbers are worked out in the comments.
TEST(GxmlMeanings, EachRuleAtItsLimits) {
  const double e1332 = 0.02 * 661.657 / 1332.492;  // the line of a1 = -1 at 1332.492 keV
  const Case cases[] = {
      // The pottery spectrum's own calibration over its 16384 channels:
      // slope 0.1828 - 2 * 6.866e-10 * 16383 = 0.18278 keV per channel.
      {"a real falling quadratic term", energy("-0.035087 0.1828039 -6.86613e-10"), 16384, true, "",
       ""},
      // Slope 0.7 - 2e-5 * 4095 = 0.6181 at the last channel of 4096 ...
      {"a quadratic term over a short spectrum", energy("-10 0.7 -1e-5"), 4096, true, "", ""},
      // ... but 0.7 - 2e-5 * 32767 = 0.045 over 32768, and 0.7 - 2e-5 *
      // 65535 = -0.61 over 65536: the energies fall.
      {"the same over a long one", energy("-10 0.7 -1e-5"), 65536, false,
       "CALIBRATION/ENERGY/COEFFICIENTS", "-10 0.7 -1e-05"},
      {"no slope", energy("0 0 0"), 8192, false, "CALIBRATION/ENERGY/COEFFICIENTS", "0"},
      {"a slope no detector has", energy("0 1e-5 0"), 8192, false,
       "CALIBRATION/ENERGY/COEFFICIENTS", "1e-05"},
      {"the least slope", energy("0 1e-4 0"), 8192, true, "", ""},
      // 2 + 200 * 8191 keV = 1.6 GeV at the last channel; 2.5 * 8191 =
      // 20477.5 keV is past 20 MeV, 2.4 * 8191 = 19658.4 keV is not.
      {"energies beyond any gamma line", energy("2 200 0"), 8192, false,
       "CALIBRATION/ENERGY/COEFFICIENTS", "200"},
      {"a top just past 20 MeV", energy("0 2.5 0"), 8192, false, "CALIBRATION/ENERGY/COEFFICIENTS",
       "2.5"},
      {"a top just below 20 MeV", energy("0 2.4 0"), 8192, true, "", ""},
      // The offset is channel 0's energy: 1000 keV at most either way.
      {"an offset of 1e5 keV", energy("1e5 0.3 0"), 8192, false, "CALIBRATION/ENERGY/COEFFICIENTS",
       "100000"},
      {"an offset of -1001 keV", energy("-1001 0.3 0"), 8192, false,
       "CALIBRATION/ENERGY/COEFFICIENTS", "-1001"},
      {"an offset of 1000 keV", energy("1000 0.3 0"), 8192, true, "", ""},
      // -1000 + 0.1 * 8191 = -180.9 keV at the last channel.
      {"every energy below 0", energy("-1000 0.1 0"), 8192, false,
       "CALIBRATION/ENERGY/COEFFICIENTS", "-1000"},
      // The uncertainty at channel 8191 of 0 ± 0.3 keV per channel is
      // 2457 keV, more than a tenth of the 2457 keV range; 0.003 gives 24.6.
      {"an uncertainty as large as the slope", energy("0 0.3 0", "0 0.3 0"), 8192, false,
       "CALIBRATION/ENERGY/COEFFSTD", "0.3"},
      {"an uncertainty of the slope's hundredth", energy("0 0.3 0", "0.1 0.003 0"), 8192, true, "",
       ""},
      {"huge uncertainties", energy("0 0.3 0", "1e308 1e308 1e308"), 8192, false,
       "CALIBRATION/ENERGY/COEFFSTD", "1e+308"},
      // Widths in channels: c0, linear, square-root term. 1.765 + 1.48e-4 x
      // + 0.0477 sqrt(x) is 5.18 channels at channel 3637 (the demo's).
      {"the demo's widths", fwhm("COEFFCHAN", "1.765 1.48e-4 0.0477"), 8192, true, "", ""},
      // 1 - x / 256: zero at channel 256, the first judged of 8192, and
      // negative above.
      {"widths that fall below 0", fwhm("COEFFCHAN", "1 -0.00390625 0"), 8192, false,
       "CALIBRATION/FWHM/COEFFCHAN", "-0.00390625"},
      // 0.3 x passes a quarter of 8192 channels (2048) above channel 6827.
      {"widths wider than a quarter of the spectrum", fwhm("COEFFCHAN", "0 0.3 0"), 8192, false,
       "CALIBRATION/FWHM/COEFFCHAN", "0.3"},
      {"widths of zero", fwhm("COEFFCHAN", "0 0 0"), 8192, false, "CALIBRATION/FWHM/COEFFCHAN",
       "0"},
      // A peak is at least 0.8 channels wide.
      {"widths of half a channel", fwhm("COEFFCHAN", "0.5 0 0"), 8192, false,
       "CALIBRATION/FWHM/COEFFCHAN", "0.5"},
      {"widths of 0.85 channels", fwhm("COEFFCHAN", "0.85 0 0"), 8192, true, "", ""},
      // In keV beside 0.5 keV per channel: 0.8 channels are 0.4 keV.
      {"widths in keV below 0.8 channels",
       wrap("<CALIBRATION><ENERGY><COEFFICIENTS>0 0.5 0</COEFFICIENTS></ENERGY><FWHM><COEFFKEV>"
            "0.35 0 0</COEFFKEV></FWHM></CALIBRATION>"),
       8192, false, "CALIBRATION/FWHM/COEFFKEV", "0.35"},
      {"widths in keV of 0.9 channels",
       wrap("<CALIBRATION><ENERGY><COEFFICIENTS>0 0.5 0</COEFFICIENTS></ENERGY><FWHM><COEFFKEV>"
            "0.45 0 0</COEFFKEV></FWHM></CALIBRATION>"),
       8192, true, "", ""},
      // Without energies, 0.1 keV: below what any detector resolves.
      {"widths in keV of 0.05 keV", fwhm("COEFFKEV", "0.05 0 0"), 8192, false,
       "CALIBRATION/FWHM/COEFFKEV", "0.05"},
      // In keV: c0, square-root term, linear term; 1.79 sqrt(E) of a
      // scintillator is 98 keV at 3000 keV, below 745 (a quarter of 20 to
      // 3000 keV).
      {"a scintillator's width in keV", fwhm("COEFFKEV", "0 1.79 0"), 8192, true, "", ""},
      {"a negative width in keV", fwhm("COEFFKEV", "-5 0 0"), 8192, false,
       "CALIBRATION/FWHM/COEFFKEV", "-5"},
      {"huge width uncertainties", fwhm("COEFFCHANSTD", "1e308 0 0"), 8192, false,
       "CALIBRATION/FWHM/COEFFCHANSTD", "1e+308"},
      // The efficiency line through both points.
      {"a curve through its points",
       efficiency(kA0, -1, point(661.657, 0.02, 0) + point(1332.492, e1332, 0)), 8192, true, "",
       ""},
      // Points without uncertainty allow 25%: a curve 1.2 times its point
      // passes, 1.3 times and the 1.78 times of a damaged first
      // coefficient do not ...
      {"a curve 1.2 times its point", efficiency(kA0 + std::log(1.2), -1, point(661.657, 0.02, 0)),
       8192, true, "", ""},
      {"a curve 1.3 times its point", efficiency(kA0 + std::log(1.3), -1, point(661.657, 0.02, 0)),
       8192, false, "EFFICIENCY/GROUP 1/COEFFICIENTS", "-1"},
      {"a curve 1.78 times its point",
       efficiency(kA0 + std::log(1.78), -1, point(661.657, 0.02, 0)), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "-1"},
      // ... points with one allow 3 of it: 0.042 - 0.02 = 0.022 is within 3
      // * 0.008 = 0.024, and 1.1 * 0.02 - 0.02 = 0.002 is not within 3 *
      // 0.0005 = 0.0015.
      {"a curve within 3 uncertainties of its point",
       efficiency(kA0 + std::log(2.1), -1, point(661.657, 0.02, 0.008)), 8192, true, "", ""},
      {"a curve 4 uncertainties off its point",
       efficiency(kA0 + std::log(1.1), -1, point(661.657, 0.02, 0.0005)), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "-1"},
      // An uncertainty of 1 in ln eff makes the curve's own as large as the
      // curve (0.024 at 1.2 times the point); counted only up to the
      // point's 0.0005, 3 * 0.0005 * sqrt 2 = 0.0021 still refuses 1.2 *
      // 0.02 - 0.02 = 0.004 ...
      {"a curve off its point, its own uncertainty huge",
       efficiency(kA0 + std::log(1.2), -1, point(661.657, 0.02, 0.0005), 1), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "-1"},
      // ... and takes 1.05 * 0.02 - 0.02 = 0.001.
      {"a curve near its point, its own uncertainty huge",
       efficiency(kA0 + std::log(1.05), -1, point(661.657, 0.02, 0.0005), 1), 8192, true, "", ""},
      // No detector: an efficiency of 1e-9 all over, through its point; 2e-8
      // is one.
      {"an efficiency of 1e-9", efficiency(std::log(1e-9), 0, point(661.657, 1e-9, 0)), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "-20.7233"},
      {"an efficiency of 2e-8", efficiency(std::log(2e-8), 0, point(661.657, 2e-8, 0)), 8192, true,
       "", ""},
      // ln eff = -30 - ln E: 1.4e-16 at 661.657 keV, 3.5e15 times below.
      {"a first coefficient of -30", efficiency(-30, -1, point(661.657, 0.02, 0)), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "-30"},
      // ln eff = 2 ln E: 4.4e5 at 661.657 keV.
      {"an efficiency above 1", efficiency(0, 2, point(661.657, 0.02, 0)), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "2"},
      // Without points the curve is judged from 122 to 1332 keV: e^8 / E
      // is 24 at 122 keV; e^-18 / E is 1.2e-10 at 122 keV.
      {"a curve without points", efficiency(kA0, -1, ""), 8192, true, "", ""},
      {"a curve without points above 1", efficiency(8, -1, ""), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "8"},
      {"a curve without points below 1e-8", efficiency(-18, -1, ""), 8192, false,
       "EFFICIENCY/GROUP 1/COEFFICIENTS", "-18"},
      // Peak regions span channels and meet the spectrum.
      {"a region of channels",
       wrap("<ANALYSIS><PEAKLIMITS><LIMITS>0 32767</LIMITS></PEAKLIMITS></ANALYSIS>"), 8192, true,
       "", ""},
      {"a region of no channel",
       wrap("<ANALYSIS><PEAKLIMITS><LIMITS>0 0</LIMITS></PEAKLIMITS></ANALYSIS>"), 8192, false,
       "ANALYSIS/PEAKLIMITS/LIMITS", "0 0"},
      {"a region of one channel",
       wrap("<ANALYSIS><PEAKLIMITS><LIMITS>0 1</LIMITS></PEAKLIMITS></ANALYSIS>"), 8192, false,
       "ANALYSIS/PEAKLIMITS/LIMITS", "0 1"},
      // Limits past the end are read as 8191: 8185 to it are 6 channels,
      // 8181 to it are 10.
      {"a region of 6 channels at the spectrum's end",
       wrap("<ANALYSIS><PEAKLIMITS><LIMITS>8185 9000</LIMITS></PEAKLIMITS></ANALYSIS>"), 8192,
       false, "ANALYSIS/PEAKLIMITS/LIMITS", "8185 9000"},
      {"a region of 10 channels at the spectrum's end",
       wrap("<ANALYSIS><PEAKLIMITS><LIMITS>8181 9000</LIMITS></PEAKLIMITS></ANALYSIS>"), 8192, true,
       "", ""},
      {"a search region beyond the spectrum",
       wrap("<ANALYSIS><PEAKSEARCH><LIMITS>9000 9999</LIMITS></PEAKSEARCH></ANALYSIS>"), 8192,
       false, "ANALYSIS/PEAKSEARCH/LIMITS", "9000 9999"},
      // A library's line once.
      {"a key listed twice", wrap("<RADLINES><RADKEYS>101 202 101</RADKEYS></RADLINES>"), 8192,
       false, "RADLINES/RADKEYS, number 3", "101"},
      // A procedure.
      {"an acquisition without end",
       wrap("<PROCEDURE><PROC_ACQ><ACQUIRE>1</ACQUIRE><TIMEPRESET>1 0 0</TIMEPRESET>"
            "</PROC_ACQ></PROCEDURE>"),
       8192, false, "PROCEDURE/PROC_ACQ/TIMEPRESET", "1 0 0"},
      {"a preset of a procedure that does not acquire",
       wrap("<PROCEDURE><PROC_ACQ><ACQUIRE>0</ACQUIRE><TIMEPRESET>1 0 0</TIMEPRESET>"
            "</PROC_ACQ></PROCEDURE>"),
       8192, true, "", ""},
      {"a mass known worse than not at all",
       wrap("<PROCEDURE><PROC_SAMPLE><MASS>2 3</MASS></PROC_SAMPLE></PROCEDURE>"), 8192, false,
       "PROCEDURE/PROC_SAMPLE/MASS", "2 3"},
  };
  for (const Case& c : cases) {
    RangeRefusal why;
    const bool taken = takes(c.text, c.channels, &why);
    EXPECT_EQ(taken, c.taken) << c.label << ": " << why.text();
    if (taken || c.taken) continue;
    EXPECT_EQ(why.where, c.where) << c.label << ": " << why.text();
    EXPECT_NE(why.value.find(c.value), std::string::npos) << c.label << ": " << why.text();
  }
}

// The checked read of a damaged efficiency file: -303 with the file, the
// field and the value, and the document's efficiency as it was.
TEST(GxmlMeanings, ACheckedReadRefusesBeforeTheDocumentChanges) {
  QFile demo(QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/demo.geff"));
  ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
  QByteArray text = demo.readAll();
  const int at = text.indexOf("<COEFFICIENTS>") + 14;
  // ln 1.78 = 0.5766 added to the first coefficient: 1.78 times the curve;
  // the first point without its uncertainty, held to a share of its value.
  text.replace(at, text.indexOf(' ', at) - at, "2.902556");
  text.replace("1.999891E-02 1.043065E-04", "1.999891E-02 0.000000E+00");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("damaged.geff"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(text);
  out.close();

  void* doc = nullptr;
  ASSERT_EQ(gxAddHarlin(&doc), 0);
  ASSERT_EQ(gxReadGXML(doc, demo.fileName(), GXML_READ_EFFICIENCY), 0);
  double before = 0, after = 0, u = 0;
  ASSERT_EQ(gxCALEffGetEffOfEn(doc, 661.657, 0, &before, &u), 0);
  EXPECT_EQ(gxReadGXMLChecked(doc, path, GXML_READ_EFFICIENCY), -303);
  QString message;
  gxGetLastMessage(doc, &message);
  for (const QString& part : {path, QStringLiteral("EFFICIENCY/GROUP 1/COEFFICIENTS"),
                              QStringLiteral("2.90256 -0.968673 0.00126249"),
                              QStringLiteral("far from the 0.0199989 of its point 1: 78%")})
    EXPECT_TRUE(message.contains(part)) << message.toStdString();
  ASSERT_EQ(gxCALEffGetEffOfEn(doc, 661.657, 0, &after, &u), 0);
  EXPECT_EQ(after, before);
  // The file as it was is taken.
  EXPECT_EQ(gxReadGXMLChecked(doc, demo.fileName(), GXML_READ_EFFICIENCY), 0);
  gxDelHarlin(&doc);
}

// Each real spectrum's own energy calibration, with the width its kind of
// detector is given by the bundled procedures, is taken over its channels.
TEST(RealFiles, TheirCalibrationsAreTaken) {
  VELOTRA_REQUIRE_SPECTRA();
  const struct {
    const char* file;
    int (*import)(void*, const QString&);
    const char* width;  // the bundled procedure's, in keV
  } spectra[] = {
      {"1110C NAA cave pottery.Spe", [](void* h, const QString& f) { return gxSPCImportSPE(h, f); },
       "0.49 0.0373 0"},
      {"1110C NAA cave pottery.CHN",
       [](void* h, const QString& f) { return gxSPCImportCHN(h, f.toLocal8Bit().constData()); },
       "0.49 0.0373 0"},
      {"2025-11-11_17-43-19-121196.cnf",
       [](void* h, const QString& f) { return gxSPCImportCNF(h, f); }, "0.49 0.0373 0"},
      {"Mn56_DetX_Shielded.n42", [](void* h, const QString& f) { return gxSPCImportN42(h, f); },
       "0.49 0.0373 0"},
  };
  QTemporaryDir dir;
  for (const auto& s : spectra) {
    SCOPED_TRACE(s.file);
    void* doc = nullptr;
    ASSERT_EQ(gxAddHarlin(&doc), 0);
    ASSERT_EQ(s.import(doc, velotra_test::spectraFile(QLatin1String(s.file))), 0);
    double c[6] = {};
    ASSERT_EQ(gxCALEnGetCoeff(doc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]), 0);
    ASSERT_GT(c[2], 0) << "the file holds a calibration";
    char line[512];
    std::snprintf(line, sizeof line,
                  "<TOVRIN><CALIBRATION><ENERGY><COEFFICIENTS>%.17g %.17g %.17g</COEFFICIENTS>"
                  "<COEFFSTD>%.17g %.17g %.17g</COEFFSTD></ENERGY><FWHM><COEFFKEV>%s</COEFFKEV>"
                  "</FWHM></CALIBRATION></TOVRIN>",
                  c[0], c[2], c[4], c[1], c[3], c[5], s.width);
    const QString gcal = dir.filePath(QStringLiteral("own.gcal"));
    QFile f(gcal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(line);
    f.close();
    EXPECT_EQ(gxReadGXMLChecked(doc, gcal, GXML_READ_CALIBRATION), 0);
    QString message;
    gxGetLastMessage(doc, &message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    gxDelHarlin(&doc);
  }
  // The NaI background as the README's example calibrates it, over its 1001
  // channels, with the scintillators' width.
  RangeRefusal why;
  EXPECT_TRUE(takes(energy("-42.43 2.0651 0") , 1001, &why)) << why.text();
  EXPECT_TRUE(takes(fwhm("COEFFKEV", "0 1.79 0"), 1001, &why)) << why.text();
}
