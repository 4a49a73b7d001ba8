// The detector database and the materials list as files: what a record
// looks like on disk (golden files written by hand from the layout), that
// the document library reads it back, and that a file holding records we
// cannot read is never rewritten.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "CDetector.h"
#include "DataFiles.h"
#include "gx.h"
#include "support_editors.h"

using editors::DetectorRecord;

namespace {

// Holds the same values as kGoldenDetector, so the two must be changed together. The comment text
// has a less-than sign, an ampersand and a line break to exercise escaping. cryostatModel stays
// unset, and the golden file accordingly has no CRYOSTATMODEL element.
DetectorRecord hpge() {
  DetectorRecord r;
  r.type = 15;
  r.name = QStringLiteral("HPGe-1");
  r.crystal = QStringLiteral("Ge");
  r.model = QStringLiteral("GC2018");
  r.serial = QStringLiteral("SN-42");
  r.manufacturer = QStringLiteral("Maker Co");
  r.comments = QStringLiteral("a<b & c\nsecond line");
  r.biasVoltage = 3500;
  r.date = QDate(2024, 3, 5);
  r.referenceDocument = QStringLiteral("/data/cert.pdf");
  r.resolutionPoints = {QPointF(47, 1.3), QPointF(54, 1.65)};
  return r;
}

// Compared byte for byte, so indentation, element order and number format all count: the point
// (47, 1.3) appears as 47 1.300000E+00, with a whole-number key and six decimals in exponent form.
// The line break inside COMMENTS stays a plain line break.
const char* const kGoldenDetector =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<TOVRIN>\n"
    "    <DETECTOR>\n"
    "        <TYPE>15</TYPE>\n"
    "        <NAME>HPGe-1</NAME>\n"
    "        <CRYSTALNAME>Ge</CRYSTALNAME>\n"
    "        <MODEL>GC2018</MODEL>\n"
    "        <SN>SN-42</SN>\n"
    "        <MANUFACTURER>Maker Co</MANUFACTURER>\n"
    "        <COMMENTS>a&lt;b &amp; c\nsecond line</COMMENTS>\n"
    "        <BIAS_VOLTAGE>3500</BIAS_VOLTAGE>\n"
    "        <DATE>2024-03-05</DATE>\n"
    "        <REFDOC>/data/cert.pdf</REFDOC>\n"
    "        <RES_POINTS>\n"
    "            <RES_POINT>47 1.300000E+00</RES_POINT>\n"
    "            <RES_POINT>54 1.650000E+00</RES_POINT>\n"
    "        </RES_POINTS>\n"
    "    </DETECTOR>\n"
    "</TOVRIN>\n";

// The editor's one component per line becomes a single line joined with plus signs: SiO2 60% and
// Al2O3 40% on two lines are stored as SiO2 60% + Al2O3 40%.
const char* const kGoldenMaterials =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<TOVRIN>\n"
    "    <MATERIAL NAME=\"Soil\">\n"
    "        <COMPOSITION>SiO2 60% + Al2O3 40%</COMPOSITION>\n"
    "    </MATERIAL>\n"
    "</TOVRIN>\n";

// Runs the merge in memory, without a file, so that a test can feed one result into the next
// merge. ok may be left null when the caller does not need the outcome.
QByteArray merged(const QByteArray& in, const DetectorRecord& r, bool* ok = nullptr,
                  QString* error = nullptr) {
  QByteArray out;
  const bool done = editors::mergeDetectorRecord(in, r, &out, error);
  if (ok) *ok = done;
  return out;
}

}  // namespace

class DataFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void detectorRecordMatchesTheLayoutAndReadsBack();
  void materialRecordMatchesTheLayoutAndReadsBack();
  void recordsAreUpdatedInPlace();
  void filesWeCannotReadAreLeftAlone();
};

// Goes full circle: the editors' writer produces the file, its bytes are held against the golden
// text, and then the document library loads the same file and must give back the values checked
// below.
void DataFilesTest::detectorRecordMatchesTheLayoutAndReadsBack() {
  edtest::Library library;
  QVERIFY(library.ok());
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tovrin_detectors.gdat"));
  QString error;
  // A missing file and an empty one both start a new file.
  QVERIFY2(editors::writeDetectorRecord(path, hpge(), &error), qPrintable(error));
  QCOMPARE(QString::fromUtf8(edtest::readAll(path)), QString::fromUtf8(kGoldenDetector));
  // Four bytes of blanks and line breaks count as an empty file, so the result must be the same
  // golden bytes as from a missing one.
  QVERIFY(edtest::writeAll(path, "\n  \n"));
  QVERIFY(editors::writeDetectorRecord(path, hpge(), &error));
  QCOMPARE(edtest::readAll(path), QByteArray(kGoldenDetector));

  edtest::Document doc(library);
  // The read below asks for the named detector, so the document must carry the name before
  // gxReadGXML runs.
  QVERIFY(gxDETSetDetectorName(doc, QStringLiteral("HPGe-1")) == 0);
  QCOMPARE(gxReadGXML(doc, path, GXML_READ_NAMED_DETECTOR), 0);
  int type = 0;
  QString name, crystal, serial, model, maker, comments;
  QCOMPARE(gxDETGetDetectorData(doc, &type, &name, &crystal, &serial, &model, &maker, &comments),
           0);
  QCOMPARE(type, 15);
  QCOMPARE(name, QStringLiteral("HPGe-1"));
  QCOMPARE(serial, QStringLiteral("SN-42"));
  QCOMPARE(model, QStringLiteral("GC2018"));
  QCOMPARE(maker, QStringLiteral("Maker Co"));
  QCOMPARE(comments, QStringLiteral("a<b & c\nsecond line"));
  CDetector::detCert cert;
  QCOMPARE(gxDETGetDetectorCertificate(doc, &cert), 0);
  QCOMPARE(cert.biasVoltage, 3500.0);
  QCOMPARE(cert.date, QDate(2024, 3, 5));
  QCOMPARE(cert.referenceDocument, QStringLiteral("/data/cert.pdf"));
  QCOMPARE(cert.resolutionPoints.size(), size_t(2));
  QCOMPARE(cert.resolutionPoints[0], QPointF(47, 1.3));
  QCOMPARE(cert.resolutionPoints[1], QPointF(54, 1.65));
}

void DataFilesTest::materialRecordMatchesTheLayoutAndReadsBack() {
  edtest::Library library;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tovrin_materials.gdat"));
  QString error;
  QVERIFY(editors::writeMaterialRecord(path, QStringLiteral("Soil"),
                                       QStringLiteral("SiO2 60%\nAl2O3 40%"), &error));
  QCOMPARE(edtest::readAll(path), QByteArray(kGoldenMaterials));
  // The same name again updates the record; a new one goes at the end.
  QVERIFY(editors::writeMaterialRecord(path, QStringLiteral("Soil"),
                                       QStringLiteral("SiO2 50%\nAl2O3 50%"), &error));
  QVERIFY(editors::writeMaterialRecord(path, QStringLiteral("Water"), QStringLiteral("H2O 100%"),
                                       &error));
  const QByteArray twice = edtest::readAll(path);
  // The blank after MATERIAL limits the count to opening tags. Soil was written twice and Water
  // once, which must leave two records, not three.
  QCOMPARE(twice.count("<MATERIAL "), 2);
  QVERIFY(twice.indexOf("SiO2 50% + Al2O3 50%") < twice.indexOf("NAME=\"Water\""));

  edtest::Document doc(library);
  // As with the detector, the name goes in first; reading the materials then supplies the
  // composition that belongs to it.
  QCOMPARE(gxSAMSetSampleMaterial(doc, QStringLiteral("Soil")), 0);
  QCOMPARE(gxReadGXML(doc, path, GXML_READ_MATERIALS), 0);
  QString composition;
  QCOMPARE(gxSAMGetSampleComposition(doc, &composition), 0);
  // The stored plus sign is turned back into a line break, and the 50% values show that the
  // update, not the first write, was read.
  QCOMPARE(composition, QStringLiteral("SiO2 50%\nAl2O3 50%"));
}

void DataFilesTest::recordsAreUpdatedInPlace() {
  // Two saves leave one record in its place; fields and children the writer
  // does not know stay where they were; the points are replaced at the end.
  const QByteArray existing =
      "<?xml version=\"1.0\"?>\n<TOVRIN>\n <!-- hand-edited -->\n "
      "<DETECTOR><NAME>Other</NAME></DETECTOR>\n"
      " <DETECTOR><TYPE>1</TYPE><NAME>  HPGe-1 </NAME><WARRANTY>2030</WARRANTY>"
      "<CRYOSTATMODEL>Big</CRYOSTATMODEL><RES_POINTS><RES_POINT>9 9.0</RES_POINT></RES_POINTS>"
      "<NOTES>keep me</NOTES></DETECTOR>\n <OTHER/>\n</TOVRIN>\n";
  bool ok = false;
  QByteArray once = merged(existing, hpge(), &ok);
  QVERIFY(ok);
  const QByteArray twice = merged(once, hpge(), &ok);
  // The first merge may change the layout of a hand-written file, so the second result is compared
  // with the first result, not with the input.
  QCOMPARE(twice, once);
  QCOMPARE(once.count("<DETECTOR>"), 2);
  QCOMPARE(once.count("<?xml"), 1);
  // The input's declaration uses double quotes and names no encoding; it is replaced by the
  // writer's own form, not kept beside it.
  QVERIFY(once.startsWith("<?xml version='1.0' encoding='utf-8'?>\n"));
  QVERIFY(once.contains("<!-- hand-edited -->"));
  QVERIFY(once.contains("<OTHER/>"));
  // The name with blanks was this record: it now holds the trimmed name.
  QVERIFY(once.contains("<NAME>HPGe-1</NAME>"));
  QVERIFY(!once.contains("  HPGe-1 "));
  const int warranty = once.indexOf("<WARRANTY>"), notes = once.indexOf("<NOTES>");
  // Missing fields go after the field they follow; the unknown one keeps its
  // place among those that were there.
  QVERIFY(once.indexOf("<BIAS_VOLTAGE>") < warranty && warranty < once.indexOf("<CRYOSTATMODEL>"));
  QVERIFY(once.indexOf("<NAME>HPGe-1</NAME>") < once.indexOf("<CRYSTALNAME>"));
  QVERIFY(once.contains("<CRYOSTATMODEL>Big</CRYOSTATMODEL>"));  // an empty model leaves it
  QVERIFY(!once.contains("9 9.0"));
  // RES_POINTS stood before NOTES in the input. The new list is written after REFDOC at the end of
  // the record, so NOTES, which stays in place, now comes before DATE and the list.
  QVERIFY(notes < once.indexOf("<DATE>") &&
          once.indexOf("<REFDOC>") < once.indexOf("<RES_POINTS>"));
  QVERIFY(once.indexOf("<OTHER/>") > once.indexOf("</RES_POINTS>"));

  // A new name is appended; a detector without points gets an empty list.
  DetectorRecord bare = hpge();
  bare.name = QStringLiteral("hpge-1");  // case counts
  bare.resolutionPoints.clear();
  bare.cryostatModel = QStringLiteral("Small");
  const QByteArray three = merged(once, bare, &ok);
  QCOMPARE(three.count("<DETECTOR>"), 3);
  QVERIFY(three.lastIndexOf("<NAME>hpge-1</NAME>") > three.indexOf("<OTHER/>"));
  // The indentation in the searched text is part of the check: CRYOSTATMODEL must stand directly
  // before DATE, each on its own line.
  QVERIFY(three.contains("<CRYOSTATMODEL>Small</CRYOSTATMODEL>\n        <DATE>"));
  QVERIFY(three.contains("<RES_POINTS/>"));
}

void DataFilesTest::filesWeCannotReadAreLeftAlone() {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Three kinds of bad input: a file cut off inside a closing tag, bytes that are no XML at all,
  // and well-formed XML whose root is not TOVRIN. The last one does hold a DETECTOR element, so
  // the root name alone must decide.
  const Case cases[] = {
      {"truncated", "<?xml version='1.0'?>\n<TOVRIN>\n    <DETECTOR>\n        <NAME>A</NA"},
      {"not xml", "\x01\x02 binary \xff"},
      {"other root", "<SPECTRUM><DETECTOR/></SPECTRUM>"}};
  for (const Case& c : cases) {
    const QString detectors = dir.filePath(QStringLiteral("%1.gdat").arg(QLatin1String(c.name)));
    const QString materials = dir.filePath(QStringLiteral("%1-m.gdat").arg(QLatin1String(c.name)));
    QVERIFY(edtest::writeAll(detectors, c.bytes));
    QVERIFY(edtest::writeAll(materials, c.bytes));
    QString error;
    QVERIFY2(!editors::writeDetectorRecord(detectors, hpge(), &error), c.name);
    QVERIFY2(!error.isEmpty(), c.name);
    // Cleared so that the message checked next must come from the materials writer.
    error.clear();
    QVERIFY2(!editors::writeMaterialRecord(materials, QStringLiteral("Soil"),
                                           QStringLiteral("C 100%"), &error),
             c.name);
    QVERIFY2(!error.isEmpty(), c.name);
    QCOMPARE(edtest::readAll(detectors), c.bytes);
    QCOMPARE(edtest::readAll(materials), c.bytes);
  }

  // A folder that takes no file: the message, and the old file as it was.
  const QString folder = dir.filePath(QStringLiteral("locked"));
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/tovrin_detectors.gdat");
  QString error;
  // The record has to be written while the folder still takes files, since the blocked part needs
  // an old file to compare with afterwards.
  QVERIFY(editors::writeDetectorRecord(path, hpge(), &error));
  const QByteArray before = edtest::readAll(path);
  DetectorRecord changed = hpge();
  changed.model = QStringLiteral("changed");
  {
    // The inner scope lifts the block before the checks, and before the temporary folder is
    // removed.
    edtest::WriteBlocker blocked(folder);
    QVERIFY(!editors::writeDetectorRecord(path, changed, &error));
    QVERIFY(!editors::writeMaterialRecord(folder + QStringLiteral("/m.gdat"), QStringLiteral("X"),
                                          QStringLiteral("C 100%"), &error));
  }
  QVERIFY(!error.isEmpty());
  QCOMPARE(edtest::readAll(path), before);
  QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/m.gdat")));
  // Hidden files are listed too, so a temporary file left behind by a failed write would raise the
  // count above one.
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_MAIN(DataFilesTest)
#include "test_data_files.moc"
