/*
 * Tests the detector record and the XML database it reads. The record tests cover defaults, the
 * type taken from the settings, and the crystal data that follow from a type. The database tests
 * write a small file into a temporary folder, point a detector at it and then ask for the lists or
 * call updateDetector. Setting the location comes first, because those calls read the file found
 * there.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CDetector.h"
#include "VelotraSettings.h"

namespace {

// The temporary folder goes away with the fixture, so each test starts without a database file.
class DetectorDatabase : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Replaces the file of any earlier call. The file is closed when f goes out of scope, so the
  // content is on disk before the path is used.
  QString write(const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("detectorData.xml"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path;
  }
};

TEST(DetectorRecord, Defaults) {
  const CDetector d;
  EXPECT_EQ(d.getDetType(), 1);
  EXPECT_EQ(d.getDetID(), -1);
  EXPECT_EQ(d.getDetectorLibLocation(), QStringLiteral("/../Common/detectorData.xml"));
  EXPECT_TRUE(d.getCrystal().isEmpty());  // not derived from the type
  EXPECT_TRUE(d.getDetName().isEmpty() && d.getSerialNumber().isEmpty() && d.getDatabaseKey().isEmpty());
  const CDetector::detCert c = d.getCertificate();
  EXPECT_TRUE(c.date.isNull());
  EXPECT_EQ(c.biasVoltage, 0.0);
  EXPECT_TRUE(c.resolutionPoints.empty());
  // Starting at 1 makes values that were never written show up: the sum would be 3 instead of 0.
  double q = 1, s = 1, o = 1;
  d.getDetectorDefaultEcalibration(q, s, o);
  EXPECT_EQ(q + s + o, 0.0);
  EXPECT_EQ(d.getDetectorGeometry().getShape(), nullptr);

  // The stored default is resolved against the program's folder only when opened.
  const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
  // cleanPath folds the "/../", so the file is expected in a Common folder next to the program's
  // own folder.
  EXPECT_EQ(d.resolvedDatabasePath(), QDir::cleanPath(programDir + QStringLiteral("/../Common/detectorData.xml")));
}

TEST(DetectorRecord, TypeFromTheSettings) {
  {
    // The block writes the value and ends this settings object before a detector is constructed,
    // since the type is taken at construction.
    VelotraSettings s;
    s.setValue(QStringLiteral("preferences/model/defaultDetector"), 15);
    s.sync();
  }
  const CDetector d;
  EXPECT_EQ(d.getDetType(), 15);
  VelotraSettings s;
  // The key is spelt in another case than when it was written. Removal must work all the same, or
  // the last detector would still report 15.
  s.remove(QStringLiteral("preferences/model/defaultdetector"));
  s.sync();
  EXPECT_EQ(CDetector().getDetType(), 1);
}

// Types without a table entry, here 16, 0 and -3, are kept as set but give empty texts. The main
// element of NaI is "I " with a trailing blank.
TEST(DetectorRecord, TypeTable) {
  struct Case {
    int type;
    const char* composition;
    const char* mainElement;
  } cases[] = {{15, "HPGe 100%", "Ge"}, {1, "NaI(Tl) 100%", "I "}, {16, "", ""}, {0, "", ""}, {-3, "", ""},
               {6, "BGO 100%", "Bi"}, {14, "Si(Li) 100%", "Si"}};
  for (const Case& c : cases) {
    CDetector d;
    d.setDetType(c.type);
    EXPECT_EQ(d.getDetType(), c.type);
    EXPECT_EQ(d.getMainElement(), QString::fromLatin1(c.mainElement)) << c.type;
    EXPECT_EQ(d.getCrystal(), QString::fromLatin1(c.composition)) << c.type;
  }
  CDetector typed(CDetector::detLaBr3);
  EXPECT_EQ(typed.getCrystal(), QStringLiteral("LaBr3 100%"));
  // Unlike the default constructor, the one taking a type leaves the database location empty.
  EXPECT_TRUE(typed.getDetectorLibLocation().isEmpty());

  CDetector cyl;
  cyl.setCylindricalDetector(2, 1);
  const CGeometry g = cyl.getDetectorGeometry();
  // Without a shape there is no volume to ask for, so the test stops here.
  ASSERT_NE(g.getShape(), nullptr);
  // Radius 2 and height 1 give pi * 2 * 2 * 1.
  EXPECT_NEAR(g.getVolume(), 4 * 3.141592653589793, 1e-12);
  EXPECT_EQ(g.getXYZrelToDetector().x, 0.0);
}

// The Default entry stands before the first DET and is left out, while Other comes after it and
// counts. Element and attribute names match in any case, and a byte order mark or a comment ahead
// of the root does no harm.
TEST_F(DetectorDatabase, ListsRunFromTheFirstDetToTheLastChild) {
  CDetector d;
  d.setDetectorLibLocation(write(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- detectors -->\n"
      "<Detectors>\n"
      "  <Default short=\"def\" name=\"Default detector\"/>\n"
      "  <DET SHORT=\"NaI3\" name=\"NaI 3x3\"/>\n"
      "  <det short=\"Ge40\" Name=\"HPGe 40 %\"/>\n"
      "  <Other short=\"other\"/>\n"
      "</Detectors>\n"));
  EXPECT_EQ(d.getAvailabledetectorsShort(),
            (QStringList{QStringLiteral("NaI3"), QStringLiteral("Ge40"), QStringLiteral("other")}));
  // Other has no name, so this list is shorter than the one of short names and the two cannot be
  // paired by index.
  EXPECT_EQ(d.getAvailabledetectorsLong(), (QStringList{QStringLiteral("NaI 3x3"), QStringLiteral("HPGe 40 %")}));
}

// The values come from the Default element even though a DET stands before it.
TEST_F(DetectorDatabase, UpdateReadsTheDefaultEntry) {
  CDetector d;
  d.setDetectorLibLocation(write(
      "<Detectors>"
      "<DET short=\"a\"/>"
      "<Default Name=\"Standard NaI\" Comp=\"NaI\">"
      "<Calib><E Quad=\"1.5e-7\" Slope=\"0.75\" Offset=\"-2.5\"/>"
      "<FWHM Quad=\"0.001\" Slope=\"2\" Offset=\"3\"/>"
      "<Erange Start=\"20\" End=\"3000.5\"/></Calib>"
      "</Default></Detectors>"));
  d.updateDetector();
  EXPECT_EQ(d.getDetName(), QStringLiteral("Standard NaI"));
  double q, s, o;
  d.getDetectorDefaultEcalibration(q, s, o);
  EXPECT_DOUBLE_EQ(q, 1.5e-7);
  EXPECT_DOUBLE_EQ(s, 0.75);
  EXPECT_DOUBLE_EQ(o, -2.5);
  d.getDetectorDefaultFWHMcalibration(q, s, o);
  EXPECT_DOUBLE_EQ(q, 0.001);
  EXPECT_DOUBLE_EQ(o, 3.0);
  double start, end;
  d.getDetectorErange(start, end);
  EXPECT_DOUBLE_EQ(start, 20.0);
  EXPECT_DOUBLE_EQ(end, 3000.5);
}

// Covers a tag left open, a root without its end, plain text, a foreign root element and an empty
// file.
TEST_F(DetectorDatabase, BadFilesGiveEmptyResults) {
  const QByteArray bad[] = {
      "<Detectors><DET short=\"a\"><unclosed></Detectors>",
      "<Detectors><DET short=\"a\"/>",
      "not xml at all",
      "<Other><DET short=\"a\"/></Other>",
      "",
  };
  for (const QByteArray& content : bad) {
    CDetector d;
    d.setDetectorLibLocation(write(content));
    EXPECT_TRUE(d.getAvailabledetectorsShort().isEmpty()) << content.constData();
    EXPECT_TRUE(d.getAvailabledetectorsLong().isEmpty()) << content.constData();
    // The name is set first to show that a failed update leaves the record alone.
    d.setDetName(QStringLiteral("kept"));
    d.updateDetector();
    EXPECT_EQ(d.getDetName(), QStringLiteral("kept"));
  }
  CDetector missing;
  missing.setDetectorLibLocation(dir.filePath(QStringLiteral("absent.xml")));
  EXPECT_TRUE(missing.getAvailabledetectorsShort().isEmpty());
  rapidxml::xml_document<char>* none = nullptr;
  // A file that cannot be opened is reported by a code, not by an exception.
  EXPECT_EQ(missing.openDetector(none), -999);
}

}  // namespace
