// Partial files written by the view read back into a fresh view with
// exactly their sections; a bad file leaves the view as it was and says so.
// Files of the wrong kind, without their root or section, or with values
// out of their range are refused by the check every load passes.
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <vector>

#include "PartialFileCheck.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {
// The result is empty both for a file that cannot be opened and for one that holds nothing, so a
// caller that needs content has to test for it, as writtenWithTheirSections does.
QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Limits are kept as plain values so that regions from two different documents can be compared;
// the vector comparison in readBackIntoAFreshView relies on this operator.
struct Roi {
  int first, last;
  bool operator==(const Roi& o) const { return first == o.first && last == o.last; }
};
// Each index is first turned into a handle and the handle into its limits. An index for which
// either call returns nonzero is skipped, so the list can be shorter than the count the document
// reports.
std::vector<Roi> rois(void* doc) {
  std::vector<Roi> out;
  int n = 0;
  gxROIGetNoOfRois(doc, &n);
  for (int i = 0; i < n; ++i) {
    void* roi = nullptr;
    Roi r{0, 0};
    if (gxROIGetHandlerFromIndex(doc, i, &roi) == 0 && gxROIGetLimits(doc, roi, &r.first, &r.last) == 0)
      out.push_back(r);
  }
  return out;
}

// A section is looked at only if it is named here, so a name added to an expected list in
// writtenWithTheirSections_data needs an entry here too, or its row would pass without testing it.
const char* const kSections[] = {"DATETIME", "MEASUREMENT", "EXPSETUP", "SPECTRUM", "BACKGROUND", "ROIS",
                                 "DEVICE", "PEAKS", "CALIBRATION", "ANALYSIS", "DETECTOR"};
}  // namespace

class PartialFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void writtenWithTheirSections_data();
  void writtenWithTheirSections();
  void readBackIntoAFreshView();
  void badFilesLeaveTheViewAsItWas_data();
  void badFilesLeaveTheViewAsItWas();
  void radiationLibraryFileBuildsPeaks();
  void refusedFilesLeaveTheDocumentAlone_data();
  void refusedFilesLeaveTheDocumentAlone();
  void aBatchChecksAFileAgainOnceItChanges();

 private:
  // Holds the four files initTestCase writes and the damaged copies made from them. QTemporaryDir
  // deletes the folder when the test object goes.
  QTemporaryDir dir_;
  // Stays loaded after initTestCase as the reference that the fresh views are compared with, so no
  // test may change it.
  View source_;
};

// Qt Test runs this once before the other slots and skips them if it fails, so they can count on
// the four files and on source_ being filled.
void PartialFilesTest::initTestCase() {
  source_ = makeView();
  QVERIFY(source_->openFile(demoSpectrum()));
  calibrateDemoFwhm(source_->gxHandle);
  QVERIFY(source_->peakSearch() && source_->peakMarking());
  // Without at least one region the later comparisons of region lists would hold between two empty
  // lists and show nothing.
  QVERIFY(!rois(source_->gxHandle).empty());
  // The same flags, true, false, false, are used wherever this file is loaded again; the
  // efficiency cases further down load with false, false, true instead.
  source_->saveCalibrationFile(dir_.filePath("c.gcal"), true, false, false);
  source_->saveModelFile(dir_.filePath("m.gmod"));
  source_->saveRoiFile(dir_.filePath("r.groi"));
  source_->saveFullTemplate(dir_.filePath("t.gxml"));
}

void PartialFilesTest::writtenWithTheirSections_data() {
  QTest::addColumn<QString>("file");
  // Names the sections a file must hold; every other name in kSections must then be absent from
  // it.
  QTest::addColumn<QStringList>("present");
  QTest::newRow(".gcal") << "c.gcal" << QStringList{"CALIBRATION"};
  QTest::newRow(".gmod") << "m.gmod" << QStringList{"BACKGROUND", "ANALYSIS", "DETECTOR"};
  QTest::newRow(".groi") << "r.groi" << QStringList{"ROIS", "PEAKS"};
  QTest::newRow("template") << "t.gxml"
                            << QStringList{"DATETIME", "MEASUREMENT", "EXPSETUP", "SPECTRUM", "BACKGROUND", "ROIS",
                                           "DEVICE", "PEAKS", "CALIBRATION", "ANALYSIS", "DETECTOR"};
}

void PartialFilesTest::writtenWithTheirSections() {
  QFETCH(QString, file);
  QFETCH(QStringList, present);
  const QByteArray text = slurp(dir_.filePath(file));
  QVERIFY(!text.isEmpty());
  // The equality works both ways: a .gcal file fails if CALIBRATION is missing and also if ROIS
  // turns up. The newline and single tab in front of the tag limit the match to elements at that
  // depth, so a nested element of the same name does not count. The closing bracket is left out,
  // so a tag with attributes still matches.
  for (const char* s : kSections)
    QVERIFY2(text.contains(QByteArray("\n\t<") + s) == present.contains(QLatin1String(s)), s);
}

void PartialFilesTest::readBackIntoAFreshView() {
  double c[6], d[6];
  // These are the reference values for the calibration and the template blocks. Only the even
  // places are compared later, and of those the template block checks just c[2].
  QCOMPARE(gxCALEnGetCoeff(source_->gxHandle, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]), 0);
  {
    View v = makeView();
    QVERIFY(v->openFile(demoSpectrum()));
    // The view has opened the same demo spectrum as source_, so its calibration is first
    // overwritten with 1 and 2. A match afterwards then has to come from the file.
    QVERIFY(gxCALEnSetCoeff(v->gxHandle, 1, 0, 2, 0, 0, 0) == 0);
    v->loadCalibrationFile(dir_.filePath("c.gcal"), true, false, false);
    QCOMPARE(gxCALEnGetCoeff(v->gxHandle, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]), 0);
    // The bound is relative, with a tiny absolute part for a coefficient of 0, where the relative
    // part vanishes. For a coefficient of 0.5 it allows a difference of about 5e-7.
    for (int i = 0; i < 6; i += 2) QVERIFY(std::abs(d[i] - c[i]) <= 1e-6 * std::abs(c[i]) + 1e-12);
    QVERIFY(rois(v->gxHandle).empty());  // nothing but the calibration
    // A load that succeeds leaves the document marked as changed; the tests of bad files check for
    // the opposite.
    QVERIFY(!v->isDocSaved());
    QCOMPARE(v->lastReportCode(), 5);
  }
  {
    View v = makeView();
    QVERIFY(v->openFile(demoSpectrum()));
    QVERIFY(gxBKGSetBackgroundType(v->gxHandle, 1) == 0);
    // A spy records only signals emitted after it is made, so it has to exist before the load.
    QSignalSpy log(v.get(), &TovrinSplitWidget::sendLogBookFileInsertToMW);
    v->loadModelFile(dir_.filePath("m.gmod"), false, true, false);
    int type = -1, ours = -1;
    QCOMPARE(gxBKGGetBackgroundType(v->gxHandle, &type), 0);
    QCOMPARE(gxBKGGetBackgroundType(source_->gxHandle, &ours), 0);
    QCOMPARE(type, ours);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.first().at(2).toString(),
             dir_.filePath("m.gmod"));  // the entry names the file loaded
    QVERIFY(rois(v->gxHandle).empty());
  }
  {
    View v = makeView();
    QVERIFY(v->openFile(demoSpectrum()));
    calibrateDemoFwhm(v->gxHandle);
    v->loadRoiFile(dir_.filePath("r.groi"));
    // The vectors are compared element by element, so the number of regions, their limits and
    // their order must all agree.
    QVERIFY(rois(v->gxHandle) == rois(source_->gxHandle));
    QCOMPARE(v->lastReportCode(), 14);
  }
  {
    // The template brings every setting but not the spectrum.
    View v = makeView();
    // This view opens no file, so the calibration and regions found later come from the template.
    // The flat spectrum of 7 counts in each of 8192 channels is easy to recognise: if the template
    // brought its own spectrum, the size or channel 100 would give it away.
    std::vector<uint32_t> counts(8192, 7);
    QCOMPARE(gxSPCSetSpectrum(v->gxHandle, counts.data(), int(counts.size())), 0);
    v->applyFullTemplate(dir_.filePath("t.gxml"));
    std::vector<uint32_t> after;
    QCOMPARE(gxSPCGetSpectrum(v->gxHandle, &after), 0);
    QCOMPARE(after.size(), counts.size());
    QCOMPARE(after[100], 7u);
    QCOMPARE(gxCALEnGetCoeff(v->gxHandle, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]), 0);
    // There is no absolute part here, so the check needs a positive c[2]; a negative one would
    // make the bound negative and no value could meet it.
    QVERIFY(std::abs(d[2] - c[2]) <= 1e-6 * c[2]);
    // Only the number of regions is compared for the template; the .groi block above compares
    // their limits.
    QCOMPARE(rois(v->gxHandle).size(), rois(source_->gxHandle).size());
  }
}

void PartialFilesTest::badFilesLeaveTheViewAsItWas_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow(".gcal") << "gcal";
  QTest::newRow(".gmod") << "gmod";
  QTest::newRow(".groi") << "groi";
  QTest::newRow("template") << "gxml";
}

void PartialFilesTest::badFilesLeaveTheViewAsItWas() {
  QFETCH(QString, kind);
  // A truncated copy of a good file.
  const QString good = dir_.filePath(kind == "gcal" ? "c.gcal" : kind == "gmod" ? "m.gmod" : kind == "groi" ? "r.groi" : "t.gxml");
  // The suffix stays that of the good file, so the copy differs from it in content and base name
  // only.
  const QString bad = dir_.filePath("bad." + kind);
  QByteArray bytes = slurp(good);
  QFile f(bad);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // Half the bytes, rounded down, cuts off the closing root tag at the end of the file, so the
  // copy is no longer well-formed.
  f.write(bytes.left(bytes.size() / 2));
  // Closing flushes the buffered bytes to disk; the view opens the file by its path and could
  // otherwise find less than was written.
  f.close();

  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  double before[6], after[6];
  gxCALEnGetCoeff(v->gxHandle, &before[0], &before[1], &before[2], &before[3], &before[4], &before[5]);
  // Forgets the messages shown so far, so that one found after the load was caused by the load.
  answers().clearAsked();
  if (kind == "gcal") v->loadCalibrationFile(bad, true, false, false);
  if (kind == "gmod") v->loadModelFile(bad, true, true, true);
  if (kind == "groi") v->loadRoiFile(bad);
  if (kind == "gxml") v->applyFullTemplate(bad);
  QVERIFY(!answers().asked().isEmpty());  // the user is told
  QVERIFY(v->isDocSaved());
  QVERIFY(rois(v->gxHandle).empty());
  gxCALEnGetCoeff(v->gxHandle, &after[0], &after[1], &after[2], &after[3], &after[4], &after[5]);
  // QCOMPARE allows doubles only a very small relative difference, much tighter than the 1e-6 used
  // for a good file, since here nothing should have been written at all.
  for (int i = 0; i < 6; ++i) QCOMPARE(after[i], before[i]);
}

void PartialFilesTest::radiationLibraryFileBuildsPeaks() {
  // A .grad holding the Cs-137 line: loading it as ROIs puts a peak there and
  // leaves the document's library holding each key once.
  View lib = makeView();
  std::vector<stALibRadiation> lines;
  int n = 0;
  QCOMPARE(gxNUKGetRadiationsFromZA(lib->gxHandle, 55, 137, &lines, &n), 0);
  int key = 0;
  // The loop does not stop at a hit, so the last line of type 1 within 0.1 keV of 661.657 gives
  // the key. A key still at 0 means that none was found, which the next check catches.
  for (const stALibRadiation& r : lines)
    if (r.type == 1 && std::abs(r.energy.value - 661.657) < 0.1) key = r.radKey;
  QVERIFY(key != 0);
  QCOMPARE(gxNUKAddNucLibRadiationRadKey(lib->gxHandle, key), 0);
  const QString grad = dir_.filePath("cs.grad");
  QCOMPARE(gxWriteGXML(lib->gxHandle, grad, 0x40004000), 0);

  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  calibrateDemoFwhm(v->gxHandle);
  // The document already holds the key before the file brings it a second time. The count of 1
  // after the load shows that the duplicate was not added.
  QCOMPARE(gxNUKAddNucLibRadiationRadKey(v->gxHandle, key), 0);
  v->loadRoiFile(grad);
  int count = 0;
  QCOMPARE(gxNUKGetNucLines(v->gxHandle, &count), 0);
  QCOMPARE(count, 1);
  const auto rows = peakRows(v->gxHandle);
  QCOMPARE(int(rows.size()), 1);
  QVERIFY(rows[0].nuclide.contains("Cs-137"));
  QVERIFY(std::abs(rows[0].energy - 661.66) < 1.0);
}

namespace {

// The same text with one replacement made, which must apply.
QByteArray mutated(const QByteArray& text, const QString& pattern, const QString& replacement) {
  QString t = QString::fromUtf8(text);
  const QRegularExpression re(pattern);
  // qFatal ends the whole program. A pattern that no longer fits its file would otherwise leave
  // the text unaltered, and the row would test a good file instead of a faulty one.
  if (!re.match(t).hasMatch()) qFatal("no match for %s", qPrintable(pattern));
  // Every match is replaced, not just the first, so a pattern for a tag that occurs several times
  // alters all of them. \1 in the replacement puts back what the first group captured.
  t.replace(re, replacement);
  return t.toUtf8();
}

// What a load may change of a document, in one line.
QString fingerprint(void* doc) {
  // The starting zeros keep the line the same from call to call even if a getter fails and writes
  // nothing.
  double c[6] = {};
  gxCALEnGetCoeff(doc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  double sensitivity = 0;
  gxPSGetSensitivity(doc, &sensitivity);
  int lines = 0, groups = 0;
  gxNUKGetNucLines(doc, &lines);
  gxCALEffGetNoOfGroups(doc, &groups);
  // Doubles are printed with six significant digits, so a smaller change does not show. Regions,
  // lines and efficiency groups enter by their number only: a region that merely moved would leave
  // the line the same.
  return QStringLiteral("%1 %2 %3 | %4 | rois %5 | lines %6 | eff %7")
      .arg(c[0])
      .arg(c[2])
      .arg(c[4])
      .arg(sensitivity)
      .arg(rois(doc).size())
      .arg(lines)
      .arg(groups);
}

}  // namespace

// Each kind of file with each fault: the check names the fault, and the
// window's load tells the user, logs it and changes nothing.
void PartialFilesTest::refusedFilesLeaveTheDocumentAlone_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("source");  // the good file the fault is made in
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("replacement");
  QTest::addColumn<QString>("reason");  // empty: the file is taken
  const QString gcal = projectFile("velotra/resources/demo/demo.gcal"),
                geff = projectFile("velotra/resources/demo/demo.geff"),
                gmod = projectFile("velotra/resources/demo/demo.gmod"),
                grad = projectFile("velotra/resources/demo/demo.grad"),
                groi = dir_.filePath("r.groi"), tmpl = dir_.filePath("t.gxml");
  // This pattern is a marker: the test compares it with "^" and then copies the source file byte
  // for byte, without calling mutated.
  const QString any = QStringLiteral("^");
  const QList<QPair<QString, QString>> kinds = {{"calibration", gcal}, {"efficiency", geff},
                                                {"model", gmod},       {"rois", groi},
                                                {"library", grad},     {"template", tmpl}};
  // Each of the six kinds gets three rows, one good file and two broken ones, which makes 18 rows
  // before the special cases.
  for (const auto& k : kinds) {
    const QByteArray tag = k.first.toLatin1();
    QTest::newRow(tag + ": as written") << k.first << k.second << any << ""
                                        << "";
    // The pattern spans the whole text, line breaks included, so nothing is left of the file.
    QTest::newRow(tag + ": empty") << k.first << k.second << "^[\\s\\S]*$"
                                   << ""
                                   << "the file is empty";
    // The optional slash makes the pattern take away both the opening and the closing tag, while
    // the sections between them stay.
    QTest::newRow(tag + ": no root") << k.first << k.second << "</?TOVRIN>"
                                     << ""
                                     << "no document root";
  }
  // A detector kind's width in keV alone is a calibration file; its widths
  // are checked all the same.
  const QString width = projectFile("velotra/resources/procedures/hpge.gcal");
  QTest::newRow("calibration: a width in keV alone") << "calibration" << width << any << ""
                                                     << "";
  // [^<]* stops at the next tag, so the element keeps its closing tag and only its content
  // changes. The many patterns of this form below work the same way.
  QTest::newRow("calibration: a negative width in keV")
      << "calibration" << width << "<COEFFKEV>[^<]*"
      << "<COEFFKEV>-5 0 0"
      << "width of -5 keV";
  // Another kind's file in its place: the section it must hold is missing.
  QTest::newRow("calibration: a library file") << "calibration" << grad << any << ""
                                               << "no CALIBRATION section";
  QTest::newRow("library: a calibration file") << "library" << gcal << any << ""
                                               << "no RADLINES section";
  QTest::newRow("efficiency: a model file") << "efficiency" << gmod << any << ""
                                            << "no EFFICIENCY section";
  QTest::newRow("model: an efficiency file") << "model" << geff << any << ""
                                             << "no ANALYSIS section";
  QTest::newRow("rois: a calibration file") << "rois" << gcal << any << ""
                                            << "no ROIS section";
  QTest::newRow("template: a ROIs file") << "template" << groi << any << ""
                                         << "no ANALYSIS section";
  // Values out of their range.
  QTest::newRow("calibration: NaN offset") << "calibration" << gcal << "<COEFFICIENTS>\\S+"
                                           << "<COEFFICIENTS>nan"
                                           << "offset of an energy calibration coefficient is nan";
  // 1e308 is still a finite double, so a test for nan or infinity would let it through; it is
  // refused for the energies it leads to. The message has it as 1e+308, a number printed anew,
  // whereas other rows expect 1e308 as spelled in the file.
  QTest::newRow("calibration: 1e308 offset") << "calibration" << gcal << "<COEFFICIENTS>\\S+"
                                             << "<COEFFICIENTS>1e308"
                                             << "whose offset of 1e+308 keV";
  // The group keeps the first coefficient and only the second is replaced. At channel 0 the slope
  // is that second coefficient alone, so the message shows -0.3 unchanged.
  QTest::newRow("calibration: falling energies")
      << "calibration" << gcal << "<COEFFICIENTS>(\\S+) \\S+"
      << "<COEFFICIENTS>\\1 -0.3"
      << "slope of -0.3 keV per channel at channel 0";
  QTest::newRow("calibration: negative widths") << "calibration" << gcal << "<COEFFCHAN>[^<]*"
                                                << "<COEFFCHAN>-100 0 0"
                                                << "width of -100 channels";
  QTest::newRow("efficiency: NaN coefficient") << "efficiency" << geff << "<COEFFICIENTS>\\S+"
                                               << "<COEFFICIENTS>nan"
                                               << "efficiency curve coefficient is nan";
  QTest::newRow("efficiency: 1e308 coefficient") << "efficiency" << geff << "<COEFFICIENTS>\\S+"
                                                 << "<COEFFICIENTS>1e308"
                                                 << "which give no efficiency at";
  QTest::newRow("model: NaN sensitivity") << "model" << gmod << "<SENSITIVIY>[^<]*"
                                          << "<SENSITIVIY>nan"
                                          << "sensitivity is nan";
  QTest::newRow("model: -1 sensitivity") << "model" << gmod << "<SENSITIVIY>[^<]*"
                                         << "<SENSITIVIY>-1"
                                         << "sensitivity is -1";
  QTest::newRow("model: negative window") << "model" << gmod << "<DELVALUE>[^<]*"
                                          << "<DELVALUE>-1"
                                          << "identification window is -1";
  QTest::newRow("model: confidence above 100") << "model" << gmod << "<CONFIDENCE_THRESHOLD>[^<]*"
                                               << "<CONFIDENCE_THRESHOLD>1e308"
                                               << "confidence is 1e308";
  QTest::newRow("rois: NaN limit") << "rois" << groi << "<LCHANNEL>[^<]*"
                                   << "<LCHANNEL>nan"
                                   << "first channel is nan";
  // Only the last channels are set to 0; the first channels keep their values and so end up above
  // them.
  QTest::newRow("rois: limits in the wrong order") << "rois" << groi << "<RCHANNEL>[^<]*"
                                                   << "<RCHANNEL>0"
                                                   << "channel limits";
  QTest::newRow("library: NaN correction") << "library" << grad << "<CORR_SELFABS>\\S+"
                                           << "<CORR_SELFABS>nan"
                                           << "self-absorption correction is nan";
  QTest::newRow("library: negative correction") << "library" << grad << "<CORR_TCS>\\S+"
                                                << "<CORR_TCS>-1"
                                                << "coincidence summing correction is -1";
  // The whole list of keys shrinks to one number while RADANALYTICAL keeps its 109, so the file is
  // refused for lists of unequal length before the unknown key matters.
  QTest::newRow("library: no known line") << "library" << grad << "<RADKEYS>[^<]*"
                                          << "<RADKEYS>999999"
                                          << "RADLINES/RADANALYTICAL holds 109 numbers, not 1";
  // \S+ takes only the first key, so the list keeps its length and the key itself is what gets
  // refused. Compare the row above, where the length gives the fault.
  QTest::newRow("library: one unknown line") << "library" << grad << "<RADKEYS>\\S+"
                                             << "<RADKEYS>999999"
                                             << "999999 of its radiation line 1 names no line";
  QTest::newRow("template: NaN sensitivity") << "template" << tmpl << "<SENSITIVIY>[^<]*"
                                             << "<SENSITIVIY>nan"
                                             << "sensitivity is nan";
  QTest::newRow("template: NaN calibration") << "template" << tmpl << "<COEFFICIENTS>\\S+"
                                             << "<COEFFICIENTS>nan"
                                             << "coefficient is nan";
  // What the issue of file ranges saw: every number denormal or no number,
  // an infinite uncertainty, huge factors, lists one short, fields missing.
  const QString everyNumber = QStringLiteral("-?[0-9.]+E[+-][0-9]+");
  // The pattern matches only numbers with a capital E exponent and its sign, such as 1.5E-03;
  // plain ones stay. 1e-320 lies below the smallest normal double, about 2.2e-308, yet is greater
  // than 0, so a test for a positive value alone would accept it.
  QTest::newRow("efficiency: every number 1e-320")
      << "efficiency" << geff << everyNumber << "1e-320"
      << "density of an efficiency group's sample is 1e-320, not a density";
  QTest::newRow("efficiency: every number 1e") << "efficiency" << geff << everyNumber << "1e"
                                               << "is 1e, not a number";
  QTest::newRow("efficiency: an infinite uncertainty")
      << "efficiency" << geff << "<COEFFSTD>\\S+"
      << "<COEFFSTD>inf"
      << "efficiency curve coefficient's uncertainty is inf";
  // Takes the last number and the space before it from each point, which turns seven numbers into
  // six. Taking two would give five, a length the message names as allowed.
  QTest::newRow("efficiency: a point one short") << "efficiency" << geff << " \\S+</POINT>"
                                                 << "</POINT>"
                                                 << "holds 6 numbers, not 5 or 7";
  QTest::newRow("efficiency: no coefficients")
      << "efficiency" << geff << "<COEFFICIENTS>.*</COEFFICIENTS>"
      << ""
      << "coefficient is missing";
  QTest::newRow("model: a denormal sensitivity") << "model" << gmod << "<SENSITIVIY>[^<]*"
                                                 << "<SENSITIVIY>1e-320"
                                                 << "sensitivity is 1e-320, not a number above 0";
  QTest::newRow("model: a filter width that is no whole number")
      << "model" << gmod << "<FILTERWIDTH>[^<]*"
      << "<FILTERWIDTH>4.5"
      << "filter width is 4.5";
  QTest::newRow("model: no detection-limit probability")
      << "model" << gmod << "<ERROR2>[^<]*</ERROR2>"
      << ""
      << "second detection-limit probability is missing";
  QTest::newRow("library: 1e308 correction") << "library" << grad << "<CORR_SELFABS>\\S+"
                                             << "<CORR_SELFABS>1e308"
                                             << "self-absorption correction is 1e308";
  // The pattern needs the list to end in 1; dropping that entry leaves 108 of 109 numbers, while
  // the other lists keep their length.
  QTest::newRow("library: a list one short") << "library" << grad << " 1</CORR_TCS>"
                                             << "</CORR_TCS>"
                                             << "RADLINES/CORR_TCS holds 108 numbers, not 109";
  QTest::newRow("calibration: a denormal uncertainty")
      << "calibration" << gcal << "<COEFFSTD>\\S+"
      << "<COEFFSTD>1e-320"
      << "is 1e-320, not 0 or a finite positive number (a denormal";
  // The first coefficient is put back and the second dropped with its space, so two of three
  // remain.
  QTest::newRow("calibration: coefficients one short")
      << "calibration" << gcal << "<COEFFICIENTS>(\\S+) \\S+ "
      << "<COEFFICIENTS>\\1 "
      << "CALIBRATION/ENERGY/COEFFICIENTS holds 2 numbers, not 3";
  QTest::newRow("rois: no last channel") << "rois" << groi << "<RCHANNEL>[^<]*</RCHANNEL>"
                                         << ""
                                         << "last channel is missing";
  // Numbers in range that make nothing, as the window loads them.
  QTest::newRow("efficiency: a first coefficient of -30")
      << "efficiency" << geff << "<COEFFICIENTS>\\S+"
      << "<COEFFICIENTS>-30"
      << "coefficients are -30 -0.968673 0.00126249, which give";
  // The greedy group runs from PEAKLIMITS across line breaks to the last LIMITS tag in the file
  // and is put back by \1, so only the content of that one tag changes.
  QTest::newRow("model: a peak region of no channel")
      << "model" << gmod << "<PEAKLIMITS>([\\s\\S]*)<LIMITS>[^<]*"
      << "<PEAKLIMITS>\\1<LIMITS>0 0"
      << "region's channels are 0 0, which span no channel";
  QTest::newRow("model: no yield correction flag")
      << "model" << gmod << "<CORR_YIELD>[^<]*</CORR_YIELD>"
      << ""
      << "the yield correction flag is missing (ANALYSIS/NID/CORR_YIELD)";
  QTest::newRow("template: a 1e308 identification window")
      << "template" << tmpl << "<DELVALUE>[^<]*"
      << "<DELVALUE>1e308"
      << "identification window is 1e308";
}

void PartialFilesTest::refusedFilesLeaveTheDocumentAlone() {
  QFETCH(QString, kind);
  QFETCH(QString, source);
  QFETCH(QString, pattern);
  QFETCH(QString, replacement);
  QFETCH(QString, reason);
  // Looking up a name that is not in a constant QMap gives a default value without any error. A
  // new kind therefore needs an entry in both maps and a load call further down.
  const QMap<QString, PartialFile> kinds = {{"calibration", PartialFile::Calibration},
                                            {"efficiency", PartialFile::Efficiency},
                                            {"model", PartialFile::Model},
                                            {"rois", PartialFile::Rois},
                                            {"library", PartialFile::RadiationLibrary},
                                            {"template", PartialFile::FullTemplate}};
  const QMap<QString, QString> suffixes = {{"calibration", "gcal"}, {"efficiency", "geff"},
                                           {"model", "gmod"},       {"rois", "groi"},
                                           {"library", "grad"},     {"template", "gxml"}};
  const QString file = dir_.filePath(QStringLiteral("case.") + suffixes[kind]);
  {
    // Rows of the same kind reuse one file name, so the earlier content is dropped first. The
    // block closes the file before the check reads it.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(pattern == "^" ? slurp(source) : mutated(slurp(source), pattern, replacement));
  }
  QString why;
  const bool taken = checkPartialFile(file, kinds[kind], nuclearLibrary(), &why);
  // A row with an empty reason expects the file to be taken. Every text contains the empty string,
  // so the next check judges refused files only.
  QCOMPARE(taken, reason.isEmpty());
  QVERIFY2(why.contains(reason), qPrintable(why));
  // The rest concerns refusals: the window is given the same file and must leave its document as
  // it was.
  if (taken) return;

  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  calibrateDemoFwhm(v->gxHandle);
  // Taken after the spectrum and the width calibration are in place, so that any later difference
  // comes from the load under test.
  const QString before = fingerprint(v->gxHandle);
  QSignalSpy log(v.get(), &TovrinSplitWidget::sendLogBookFileInsertToMW);
  answers().clearAsked();
  if (kind == "calibration") v->loadCalibrationFile(file, true, false, false);
  // Efficiency files go through the same call as energy calibrations and differ only in the flags;
  // likewise rois and library files share loadRoiFile.
  if (kind == "efficiency") v->loadCalibrationFile(file, false, false, true);
  if (kind == "model") v->loadModelFile(file, true, true, true);
  if (kind == "rois" || kind == "library") v->loadRoiFile(file);
  if (kind == "template") v->applyFullTemplate(file);
  QCOMPARE(fingerprint(v->gxHandle), before);
  QVERIFY(v->isDocSaved());
  QVERIFY(!answers().asked().isEmpty());
  QVERIFY2(answers().asked().last().text.contains(file) ||
               answers().asked().last().text.contains(reason),
           qPrintable(answers().asked().last().text));
  // Checked before the entry is read, since taking the last element of an empty list is not
  // allowed.
  QVERIFY(log.count() >= 1);
  QCOMPARE(log.last().at(2).toString(), file);  // the refusal names the refused file
}

// A batch remembers the files that passed; an edit between two spectra, or
// the same file checked for another kind, is judged anew.
void PartialFilesTest::aBatchChecksAFileAgainOnceItChanges() {
  const QByteArray good = slurp(projectFile("velotra/resources/demo/demo.gcal"));
  const QString file = dir_.filePath(QStringLiteral("batch.gcal"));
  // True only if the file opened and took every byte. The file object closes when the lambda
  // returns, so the next check reads the finished content.
  const auto write = [&](const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  };
  // The old message is cleared first, so that text left from an earlier refusal cannot satisfy a
  // later look at why.
  const auto check = [&](PartialFile kind, QString* why) {
    why->clear();
    return checkPartialFile(file, kind, nuclearLibrary(), why);
  };
  const QByteArray bad = mutated(good, "<COEFFICIENTS>\\S+", "<COEFFICIENTS>nan");
  QString why;
  {
    // The memo is never handed to the check; its lifetime alone marks the batch. It needs a name,
    // because an unnamed object would be destroyed at the end of its own statement.
    const PartialFileCheckMemo batch;
    QVERIFY(write(good));
    QVERIFY2(check(PartialFile::Calibration, &why), qPrintable(why));
    // The second look at an unchanged file must give the same answer as the first.
    QVERIFY2(check(PartialFile::Calibration, &why), qPrintable(why));
    QVERIFY(write(bad));
    QVERIFY(!check(PartialFile::Calibration, &why));
    QVERIFY2(why.contains("nan"), qPrintable(why));
    QVERIFY(write(good));
    QVERIFY2(check(PartialFile::Calibration, &why), qPrintable(why));
    // The file has just passed as a calibration and has not changed since, so this refusal shows
    // that a remembered pass counts only for the kind it was given for.
    QVERIFY(!check(PartialFile::RadiationLibrary, &why));
    QVERIFY2(why.contains("no RADLINES section"), qPrintable(why));
  }
  // The memo is gone here, and the check must refuse the bad file without a batch as well.
  QVERIFY(write(bad));
  QVERIFY(!check(PartialFile::Calibration, &why));
}

QTEST_MAIN(PartialFilesTest)
#include "test_partial_files.moc"
