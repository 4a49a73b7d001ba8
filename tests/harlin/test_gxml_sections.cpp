/*
 * Checks that a gamma document's sections survive being written to GXML and read back, and that
 * odd or hand-written input is read by fixed rules. Most tests take a document from fill or build
 * a small XML text with spit, run it through hdWriteGXML or hdReadGXML, then look at the file's
 * bytes and at the receiving document. The fixture supplies a temporary directory, a nuclear
 * library handle and a frozen write clock, without which byte comparisons would depend on the time
 * of the run. Documents need that handle before they read radiation lines, because the lines are
 * looked up in it by key.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "CGammaDoc.h"
#include "JNUC.h"
#include "gxml_kept_lists.h"
#include "nukes_fixture.h"

// Hands out references to the document's own members, so a test can plant state without going
// through the setters and can see lists directly. A change made through one of them is a change to
// the document itself.
struct CGammaDocInspector {
  static std::vector<cLibRadiation> &library(CGammaDoc &d) {
    return d.m_nucLib;
  }
  static std::vector<cLibRadiation> &backup(CGammaDoc &d) {
    return d.m_backupLib;
  }
  static std::vector<cLibRadiation> &external(CGammaDoc &d) {
    return d.m_mdaExternalLib;
  }
  static std::vector<CNuclideResults> &results(CGammaDoc &d) {
    return d.m_nuclideResults;
  }
  static QString &libraryId(CGammaDoc &d) { return d.m_nucLibId; }
  static double &error2(CGammaDoc &d) { return d.m_mdaError2; }
};
using I = CGammaDocInspector;

namespace {

QByteArray slurp(const QString &path) {
  QFile f(path);
  // An unopenable file yields a marker text, so a failed comparison prints something telling
  // instead of an empty array.
  if (!f.open(QIODevice::ReadOnly))
    return QByteArray("<missing>");
  return f.readAll();
}

// Replaces whatever the file held, since WriteOnly truncates; tests rely on that when they reuse
// one path. The QFile destructor closes and flushes, so the bytes are on disk when the caller goes
// on to read. ASSERT_TRUE needs a void function and, on failure, leaves only this helper.
void spit(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The two moments differ, so a stamp taken from the write clock cannot pass for a date that was
// stored in the document.
const QDateTime kFrozen(QDate(2026, 3, 4), QTime(5, 6, 7));
const QDateTime kWhen(QDate(2024, 6, 1), QTime(8, 30, 0));

int keyOf(const cLibRadiation &r) {
  // The getter answers through a pointer; starting at 0 gives a defined result even if it writes
  // nothing.
  int k = 0;
  r.bGetKey(&k);
  return k;
}

class GxmlSections : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The clock is set by a static call rather than on one document, so it governs each document
    // the test creates, including those built later.
    CGammaDoc::hdSetGxmlWriteClock(kFrozen);
  }
  // Puts a null time back, as the clock outlives the test. Googletest runs TearDown after a failed
  // assertion too, so the frozen time does not leak into the next test.
  void TearDown() override { CGammaDoc::hdSetGxmlWriteClock(QDateTime()); }
  QString path(const char *name) const {
    return dir.filePath(QString::fromLatin1(name));
  }

  // Library lines, certificate, procedure, QA, measurement, sample and
  // detector.
  void fill(CGammaDoc &d) {
    ASSERT_EQ(d.hdNUKsetMainNukeLib(f.nuc), 0);
    // The order of these names fixes the indices used below and in the tests: 0 is Cs-137, 1 and 2
    // are the two Co-60 lines.
    for (const char *n : {"Cs137_662", "Co60_1173", "Co60_1332"})
      ASSERT_EQ(d.hdAddNucLibRadiation(f.line[n]), 0);
    // Each line gets a different special case: an emptied label, correction factors other than 1,
    // and a label with a non-ASCII letter that shows whether the encoding survives. The analytical
    // flags alternate, so a shifted or constant flag list would be noticed.
    I::library(d)[0].bSetLabel(QString());
    I::library(d)[1].bSetCorrFactors(0.95, 1.0625);
    I::library(d)[0].bSetIsAnalytical(true);
    I::library(d)[1].bSetIsAnalytical(false);
    I::library(d)[2].bSetIsAnalytical(true);
    I::library(d)[2].bSetLabel(QStringLiteral("Kobalt ü"));
    I::libraryId(d) = QStringLiteral("LIB-1");

    ASSERT_EQ(
        d.hdCertSetData("C-9", "Mixed ü", "comment", "2020-01-01T00:00:00"), 0);
    // One record serves for both certificate lines; the second differs only in its cleared
    // half-life text.
    stCertificateLine l;
    l.libraryKey = f.line["Cs137_662"];
    l.radiationType = 1;
    l.nuclide = QStringLiteral("Cs-137");
    l.halfLifeText = QStringLiteral("y");
    l.halfLife = {30.08, 0.09};
    l.energy = {661.657, 0.003};
    l.intensity = {85.1, 0.2};
    l.activity = {1234.5, 12.5};
    l.type = 2;
    l.serialNumber = QStringLiteral("SN-1");
    l.referenceDocument = QStringLiteral("doc");
    l.referenceDate = kWhen;
    ASSERT_EQ(d.hdCertAddLine(l), 0);
    l.halfLifeText.clear();
    ASSERT_EQ(d.hdCertAddLine(l), 0);

    stProcedureData p;
    p.id = QStringLiteral("PROC-1");
    p.operatorName = QStringLiteral("Jürgen");
    p.sampleDate = kWhen;
    p.sampleMass = {1.5, 0.01};
    p.massUnit = 2;
    p.volumeUnit = 4;
    p.timePresetKind = 1;
    p.timePresetValue = 3600.5;
    p.countsPresetParam2 = 5;
    p.countsPresetParam3 = 50;
    p.countsPresetIndex = 2;
    p.roiFile = QStringLiteral("a.groi");
    // Needs the file name set just above: read back without one, this flag comes out false, as
    // RoisOnlyFromFileNeedsAFile shows.
    p.roiFileOnly = true;
    p.fileNameOption3 = true;
    p.custom = QStringLiteral("x");
    ASSERT_EQ(d.hdProcSetData(p), 0);

    stQAQC q;
    q.id = QStringLiteral("QA-1");
    q.description = QStringLiteral("daily");
    q.type = 3;
    q.recalibrate = true;
    q.recalibrationText = QStringLiteral("yes");
    q.interval = 7;
    q.user = QStringLiteral("anna");
    q.userId = 12;
    q.parameterToFollow = QStringLiteral("FWHM");
    q.showStatistics = true;
    // Seven digits on purpose, one more than the file keeps: 1234567 is written as 1.23457e+06 and
    // therefore returns as 1234570.
    q.referenceValue = 1234567;
    q.referenceSet = true;
    ASSERT_EQ(d.hdQAQCSetData(q), 0);

    d.hdMeasSetID(QStringLiteral("M-1"));
    d.hdMeasSetOpName(QStringLiteral("Ole"));
    d.hdMeasSetStartDate(kWhen);
    // Ten minutes after the start, so a stop date filled from the start date would fail the round
    // trip check.
    d.hdMeasSetStopDate(kWhen.addSecs(600));
    d.hdMeasSetTags({QStringLiteral("a"), QStringLiteral("b")});
    d.hdSetSampleID(QStringLiteral("S-1"));
    d.hdSetSampleDateTime(kWhen);
    d.hdSetSampleType(2);
    d.hdSetSampleMass(2.5, 0.1, 1);
    d.hdSetSampleVolume(1.0, 0.05, 4);
    d.hdSetSampleMaterial(QStringLiteral("Water"));
    d.hdSetSampleComposition(QStringLiteral("H2O 100"));
    d.hdSetDetectorData(1, QStringLiteral("HPGe-A"), QString(),
                        QStringLiteral("GC2018"), QStringLiteral("Maker"),
                        QStringLiteral("D-7"), QStringLiteral("c"));
    CDetector::detCert cert;
    cert.biasVoltage = 3500;
    cert.date = QDate(2019, 5, 6);
    cert.resolutionPoints = {{122, 0.9}, {1332, 1.8}};
    d.hdSetDetectorCertificate(cert);
  }

  QTemporaryDir dir;
  NukesFixture f;
};

// Goes from document a to the first file, into document b and out to the second file. Equal bytes
// alone would not reveal a field lost by the first write, since both files would lack it; that is
// why b's values are also checked one by one against what fill stored.
TEST_F(GxmlSections, WholeDocumentRoundTripIsByteIdentical) {
  CGammaDoc a;
  fill(a);
  const QString first = path("first.gxml"), second = path("second.gxml");
  ASSERT_EQ(a.hdWriteGXML(first, GXML_DOCUMENT, true), 0);
  CGammaDoc b;
  // Has to come before the read. Without a nuclear library the keys in the file cannot be resolved
  // and the radiation list would stay empty.
  ASSERT_EQ(b.hdNUKsetMainNukeLib(f.nuc), 0);
  ASSERT_EQ(b.hdReadGXML(first, GXML_DOCUMENT, true, false), 0);
  ASSERT_EQ(b.hdWriteGXML(second, GXML_DOCUMENT, true), 0);
  const QByteArray one = slurp(first);
  ASSERT_EQ(one, slurp(second));
  // The QA block follows DATETIME in a new file.
  EXPECT_TRUE(one.contains("</DATETIME>\n\t<QA ID=\"QA-1\">"));
  // Labels are joined by two underscores. The first label is blank but still takes its place, so
  // the element's text opens with a space and a separator and the later labels stay level with
  // their keys.
  EXPECT_TRUE(one.contains("<RADLABELS> __"));
  EXPECT_TRUE(one.contains("__Kobalt ü</RADLABELS>"));
  EXPECT_TRUE(one.contains("<RADANALYTICAL>1 0 1</RADANALYTICAL>"));
  EXPECT_TRUE(one.contains("<REFVALUE SET=\"1\">1.23457e+06</REFVALUE>"));
  EXPECT_TRUE(one.contains("<RES_POINT>1332 1.800000E+00</RES_POINT>"));

  ASSERT_EQ(I::library(b).size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const cLibRadiation &ra = I::library(a)[i], &rb = I::library(b)[i];
    EXPECT_EQ(keyOf(rb), keyOf(ra));
    QString la, lb;
    ra.bGetLabel(&la);
    rb.bGetLabel(&lb);
    EXPECT_EQ(lb, la.isEmpty() ? QStringLiteral(" ")
                               : la); // an empty label travels as one space
    // The two flags start out opposite, so getters that left them untouched would fail the
    // comparison instead of passing by chance.
    bool aa = false, ab = true;
    ra.bGetIsAnalytical(&aa);
    rb.bGetIsAnalytical(&ab);
    EXPECT_EQ(ab, aa);
  }
  double sa = 0, tcs = 0;
  I::library(b)[1].bGetCorrFactors(&sa, &tcs);
  EXPECT_DOUBLE_EQ(sa, 0.95);
  EXPECT_DOUBLE_EQ(tcs, 1.0625);
  EXPECT_EQ(I::libraryId(b), QStringLiteral("LIB-1"));

  stCertificateLine l0, l1;
  ASSERT_EQ(b.hdCertGetLine(0, &l0), 0);
  ASSERT_EQ(b.hdCertGetLine(1, &l1), 0);
  EXPECT_EQ(l0.nuclide, QStringLiteral("Cs-137"));
  EXPECT_EQ(l0.halfLifeText, QStringLiteral("y"));
  EXPECT_DOUBLE_EQ(l0.activity.value, 1234.5);
  EXPECT_EQ(l0.referenceDate, kWhen);
  EXPECT_EQ(l0.type, 2);
  // Shows that an empty text comes back empty and is not carried over from the line before, which
  // has "y".
  EXPECT_TRUE(l1.halfLifeText.isEmpty());

  stProcedureData p;
  ASSERT_EQ(b.hdProcGetData(&p), 0);
  EXPECT_EQ(p.operatorName, QStringLiteral("Jürgen"));
  EXPECT_EQ(p.massUnit, 2);
  EXPECT_EQ(p.volumeUnit, 4);
  EXPECT_EQ(p.timePresetKind, 1);
  EXPECT_DOUBLE_EQ(p.timePresetValue, 3600.5);
  EXPECT_EQ(p.countsPresetParam3, 50);
  EXPECT_EQ(p.countsPresetIndex, 2);
  EXPECT_TRUE(p.roiFileOnly);
  EXPECT_TRUE(p.fileNameOption3);
  EXPECT_EQ(p.sampleDate, kWhen);

  stQAQC q;
  ASSERT_EQ(b.hdQAQCGetData(&q), 0);
  EXPECT_EQ(q.userId, 12);
  EXPECT_EQ(q.user, QStringLiteral("anna"));
  EXPECT_TRUE(q.recalibrate && q.showStatistics && q.referenceSet);
  EXPECT_DOUBLE_EQ(q.referenceValue, 1234570.0); // six significant digits

  QStringList tags;
  b.hdMeasGetTags(&tags);
  EXPECT_EQ(tags, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  QDateTime stop;
  b.hdMeasGetStopDate(&stop);
  EXPECT_EQ(stop, kWhen.addSecs(600));
  double mv = 0, mu = 0;
  int unit = 0;
  b.hdGetSampleMass(&mv, &mu, &unit);
  EXPECT_DOUBLE_EQ(mv, 2.5);
  EXPECT_EQ(unit, 1);
  QString material;
  b.hdGetSampleMaterial(&material);
  EXPECT_EQ(material, QStringLiteral("Water"));
  int type = 0;
  QString name, crystal, model, maker, serial, comments;
  b.hdGetDetectorData(&type, &name, &crystal, &model, &maker, &serial,
                      &comments);
  EXPECT_EQ(name, QStringLiteral("HPGe-A"));
  EXPECT_EQ(serial, QStringLiteral("D-7"));
  CDetector::detCert cert;
  b.hdGetDetectorCertificate(&cert);
  EXPECT_EQ(cert.date, QDate(2019, 5, 6));
  ASSERT_EQ(cert.resolutionPoints.size(), 2u);
  EXPECT_DOUBLE_EQ(cert.resolutionPoints[1].y(), 1.8);
}

// A procedure's "ROIs only from file" holds only with a file named.
TEST_F(GxmlSections, RoisOnlyFromFileNeedsAFile) {
  const struct {
    const char *element;
    bool only;
  } cases[] = {{"<ROI_FILE ONLY=\"1\">a.groi</ROI_FILE>", true},
               {"<ROI_FILE ONLY=\"1\"/>", false},
               {"<ROI_FILE ONLY=\"1\"></ROI_FILE>", false},
               {"<ROI_FILE>a.groi</ROI_FILE>", false}};
  for (const auto &c : cases) {
    // The same path is rewritten for each case, and each case reads into a new document, so no
    // flag can linger from the one before.
    const QString file = path("only.gpro");
    spit(file, QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN>\n"
                          "<PROCEDURE PROC_ID=\"p\"><PROC_TEMPLATES FULL=\"0\">") +
                   c.element + "</PROC_TEMPLATES></PROCEDURE>\n</TOVRIN>\n");
    CGammaDoc d;
    ASSERT_EQ(d.hdReadGXML(file, GXML_READ_PROCEDURE, true, false), 0) << c.element;
    stProcedureData p;
    ASSERT_EQ(d.hdProcGetData(&p), 0);
    EXPECT_EQ(p.roiFileOnly, c.only) << c.element;
  }
}

// Writes the same full document once per kind, with a mask that selects part of it, and checks
// both sides: which sections the file contains, and what a new document holds after reading it.
TEST_F(GxmlSections, PartialKindsHoldOnlyTheirSections) {
  CGammaDoc a;
  fill(a);
  // One row per file kind. The qa flag goes to the write and to the read as their third argument,
  // and present names the sections expected in the file; the rest of the list below must be
  // absent.
  struct Kind {
    const char *file;
    GxmlMask write, read;
    bool qa;
    std::vector<const char *> present;
  };
  const std::vector<Kind> kinds = {
      {"k.grad", GXML_WRITE_RADLINES, GXML_READ_RADLINES, false, {"RADLINES"}},
      {"k.gref", GXML_WRITE_CERTIFICATE, GXML_READ_CERTIFICATE, false, {"CERTIFICATE"}},
      {"k.gpro", GXML_WRITE_PROCEDURE, GXML_READ_PROCEDURE, false, {"PROCEDURE"}},
      {"k.gqa",
       GXML_WRITE_QA,
       GXML_READ_QA,
       true,
       {"DATETIME", "QA", "EXPSETUP", "DEVICE", "DETECTOR", "SAMPLE"}},
  };
  const char *all[] = {"DATETIME", "QA",        "MEASUREMENT", "EXPSETUP",
                       "SPECTRUM", "DEVICE",    "PEAKS",       "CALIBRATION",
                       "ANALYSIS", "DETECTOR",  "SAMPLE",      "CERTIFICATE",
                       "RADLINES", "PROCEDURE", "NUCLIDES"};
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.file);
    ASSERT_EQ(a.hdWriteGXML(path(k.file), k.write, k.qa), 0);
    const QByteArray text = slurp(path(k.file));
    for (const char *s : all) {
      const bool want =
          std::find_if(k.present.begin(), k.present.end(), [&](const char *p) {
            // Compares the characters, as two equal literals need not share an address.
            return std::strcmp(p, s) == 0;
          }) != k.present.end();
      // The line break and single tab tie the match to a direct child of the root, so a SAMPLE
      // nested deeper does not count. The closing bracket or space after the name keeps a longer
      // element name with the same beginning from matching.
      EXPECT_EQ(text.contains(QByteArray("\n\t<") + s + ">") ||
                    text.contains(QByteArray("\n\t<") + s + " "),
                want)
          << s;
    }
    CGammaDoc b;
    ASSERT_EQ(b.hdNUKsetMainNukeLib(f.nuc), 0);
    ASSERT_EQ(b.hdReadGXML(path(k.file), k.read, k.qa, false), 0);
    bool cert = false, proc = false, qa = false;
    b.hdCertIsCertificate(&cert);
    b.hdProcIsProcedure(&proc);
    b.hdQAQCIsQA(&qa);
    EXPECT_EQ(cert, k.write == GXML_WRITE_CERTIFICATE);
    EXPECT_EQ(proc, k.write == GXML_WRITE_PROCEDURE);
    EXPECT_EQ(qa, k.qa);
    // Only the radiation line kind brings library lines along. The certificate also refers to
    // library keys, yet reading it must not add to this list.
    EXPECT_EQ(I::library(b).size(), k.write == GXML_WRITE_RADLINES ? 3u : 0u);
  }

  // A line without nuclide text is written as " " and named from the library on
  // reading.
  stCertificateLine l;
  // Starts from a complete line and clears only the nuclide text, so the library key is still
  // there to find the name by.
  ASSERT_EQ(a.hdCertGetLine(0, &l), 0);
  l.nuclide.clear();
  // Empties the list first, so index 0 after the read is the line without text.
  a.hdCertRemoveAllLines();
  ASSERT_EQ(a.hdCertAddLine(l), 0);
  ASSERT_EQ(a.hdWriteGXML(path("empty.gref"), GXML_WRITE_CERTIFICATE, false), 0);
  EXPECT_TRUE(slurp(path("empty.gref")).contains("<SOURCE_LINE NUC=\" \">"));
  CGammaDoc b;
  ASSERT_EQ(b.hdNUKsetMainNukeLib(f.nuc), 0);
  ASSERT_EQ(b.hdReadGXML(path("empty.gref"), GXML_READ_CERTIFICATE, false, false), 0);
  ASSERT_EQ(b.hdCertGetLine(0, &l), 0);
  EXPECT_EQ(l.nuclide, QStringLiteral("Cs-137"));
}

// Puts one of the file's three lines into the backup list beforehand, then reads the file twice.
// The count must be 3, the own line plus two new ones, and the own line must stay first with its
// label.
TEST_F(GxmlSections, BackupLibraryAddsOnlyMissingLinesAndKeepsTheName) {
  CGammaDoc a;
  fill(a);
  const QString lib = path("backup.gxml");
  ASSERT_EQ(a.hdWriteGXML(lib, GXML_WRITE_RADLINES, false), 0);

  CGammaDoc d;
  ASSERT_EQ(d.hdNUKsetMainNukeLib(f.nuc), 0);
  d.hdDocSetFileName(QStringLiteral("/data/mine.gxml"));
  cLibRadiation own;
  // Fills the record from the nuclear library by key, which gives it the same key as the matching
  // line in the file.
  ASSERT_TRUE(own.updateFromTessik(f.nuc, f.line["Co60_1332"]));
  own.bSetLabel(QStringLiteral("mine"));
  I::backup(d).push_back(own);
  ASSERT_EQ(d.hdNIDsetNIDbackupLib(lib), 0);
  ASSERT_EQ(d.hdNIDsetNIDbackupLib(lib), 0); // a second read adds nothing
  ASSERT_EQ(I::backup(d).size(), 3u);
  QString label;
  I::backup(d)[0].bGetLabel(&label);
  EXPECT_EQ(label, QStringLiteral("mine"));
  // A backup read must leave the document's working list and its file name alone; only the backup
  // list and the backup name change.
  EXPECT_TRUE(I::library(d).empty());
  QString backupName, docName;
  d.hdNIDgetNIDbackupLibName(&backupName);
  d.hdDocGetFileName(&docName);
  EXPECT_EQ(backupName, lib);
  EXPECT_EQ(docName, QStringLiteral("/data/mine.gxml"));

  // Bits 14 and 15 together fill only the document's list.
  CGammaDoc e;
  ASSERT_EQ(e.hdNUKsetMainNukeLib(f.nuc), 0);
  ASSERT_EQ(e.hdReadGXML(lib, GXML_RADLINES | GXML_RADLINES_BACKUP, false, false), 0);
  EXPECT_EQ(I::library(e).size(), 3u);
  EXPECT_TRUE(I::backup(e).empty());
  // The variable still holds the path fetched from d, so an empty result has to come from e.
  e.hdNIDgetNIDbackupLibName(&backupName);
  EXPECT_TRUE(backupName.isEmpty());
}

TEST_F(GxmlSections, ExternalLibraryAndHandAuthoredLists) {
  const QString lib = path("ext.grad");
  // Splits at single spaces into six positions: Cs, an empty part, Cs again, 0, 999999 and Co. The
  // flags, factors and labels in the file are matched by these positions, dropped keys included.
  // Cs at position 0 therefore gets label a, and Co at position 5 gets label f, factors 2 and 3
  // and flag 0, although it ends up second in the list.
  const QByteArray keys = QByteArray::number(f.line["Cs137_662"]) + "  " +
                          QByteArray::number(f.line["Cs137_662"]) +
                          " 0 999999 " +
                          QByteArray::number(f.line["Co60_1173"]);
  spit(lib, "<TOVRIN><RADLINES ID=\" X \"><RADKEYS>" + keys +
                "</RADKEYS><RADANALYTICAL>1 0 0 1 1 "
                "0</RADANALYTICAL><CORR_SELFABS>0.5 1 1 1 1 2</CORR_SELFABS>"
                "<CORR_TCS>0.25 1 1 1 1 "
                "3</CORR_TCS><RADLABELS>a__b__c__d__e__f</RADLABELS></"
                "RADLINES></TOVRIN>");
  CGammaDoc d;
  ASSERT_EQ(d.hdNUKsetMainNukeLib(f.nuc), 0);
  ASSERT_EQ(d.hdReadGXML(lib, GXML_RADLINES_EXTERNAL, false, false), 0);
  ASSERT_EQ(I::external(d).size(),
            2u); // empty part, duplicate, 0 and unknown key dropped
  EXPECT_TRUE(I::library(d).empty());
  // The file does carry an ID, but an external list does not give it to the document.
  EXPECT_TRUE(I::libraryId(d).isEmpty());
  QString label;
  I::external(d)[0].bGetLabel(&label);
  EXPECT_EQ(label, QStringLiteral("a"));
  I::external(d)[1].bGetLabel(&label);
  EXPECT_EQ(label, QStringLiteral("f"));
  double sa = 0, tcs = 0;
  I::external(d)[1].bGetCorrFactors(&sa, &tcs);
  EXPECT_EQ(sa, 2.0);
  EXPECT_EQ(tcs, 3.0);
  // Starts true because position 5 of the flags is 0, so the getter has to change it.
  bool analytical = true;
  I::external(d)[1].bGetIsAnalytical(&analytical);
  EXPECT_FALSE(analytical);

  // Without a nuclear library nothing is added, yet the list ID is still taken.
  CGammaDoc bare;
  ASSERT_EQ(bare.hdReadGXML(lib, GXML_READ_RADLINES, false, false), 0);
  EXPECT_TRUE(I::library(bare).empty());
  // The attribute is written with a space on either side; the ID is stored trimmed.
  EXPECT_EQ(I::libraryId(bare), QStringLiteral("X"));
}

// Lists read while kept must be what a fresh read gives: of the section's
// every text, into an empty list only, and only while the keeper lives.
TEST_F(GxmlSections, KeptListsAreThoseAFreshReadGives) {
  // The cases share one path on purpose: a list remembered by file name alone would be returned
  // for changed contents and fail.
  const QString lib = path("kept.grad");
  const QByteArray cs = QByteArray::number(f.line["Cs137_662"]);
  const QByteArray co = QByteArray::number(f.line["Co60_1173"]);
  // Builds a minimal file in which keys, labels and self-absorption factors can vary separately.
  // The flags and the other factors have two entries even when only one key is given; the surplus
  // has no key to belong to.
  const auto section = [&](const QByteArray &keys, const char *labels,
                           const char *selfAbs) {
    return "<TOVRIN><RADLINES><RADKEYS>" + keys +
           "</RADKEYS><RADANALYTICAL>1 0</RADANALYTICAL><CORR_SELFABS>" +
           selfAbs + "</CORR_SELFABS><CORR_TCS>1 1</CORR_TCS><RADLABELS>" +
           labels + "</RADLABELS></RADLINES></TOVRIN>";
  };
  // What a document's list holds, line by line.
  const auto lines = [](CGammaDoc &d) {
    QStringList out;
    for (const cLibRadiation &r : I::library(d)) {
      QString label;
      r.bGetLabel(&label);
      double sa = 0, tcs = 0;
      r.bGetCorrFactors(&sa, &tcs);
      out << QStringLiteral("%1 %2 %3 %4")
                 .arg(keyOf(r))
                 .arg(label)
                 .arg(sa)
                 .arg(r.energy.value, 0, 'f', 3);
    }
    return out;
  };
  // The list a read of the file gives a document, which holds the Co-60
  // line of its own first when withOwn.
  const auto readList = [&](bool withOwn) {
    CGammaDoc d;
    EXPECT_EQ(d.hdNUKsetMainNukeLib(f.nuc), 0);
    if (withOwn) {
      cLibRadiation own;
      EXPECT_TRUE(own.updateFromTessik(f.nuc, f.line["Co60_1173"]));
      own.bSetLabel(QStringLiteral("own"));
      I::library(d).push_back(own);
    }
    EXPECT_EQ(d.hdReadGXML(lib, GXML_READ_RADLINES, false, false), 0);
    return lines(d);
  };
  struct Case {
    const char *what;
    QByteArray bytes;
    bool withOwn;
  };
  // The order matters. The second case repeats the first exactly, the next three each change one
  // of the texts, and the last returns to the first bytes but with a line already in the list,
  // where the kept result would be wrong.
  const Case cases[] = {
      {"first read", section(cs + " " + co, "a__b", "0.5 1"), false},
      {"the same again", section(cs + " " + co, "a__b", "0.5 1"), false},
      {"other labels", section(cs + " " + co, "x__y", "0.5 1"), false},
      {"other factors", section(cs + " " + co, "x__y", "0.25 1"), false},
      {"other keys", section(cs, "x__y", "0.25 1"), false},
      {"into a list with a line", section(cs + " " + co, "a__b", "0.5 1"),
       true},
  };
  // Collected before a keeper exists, so these are the plain results the kept reads have to equal.
  std::vector<QStringList> fresh;
  for (const Case &k : cases) {
    spit(lib, k.bytes);
    fresh.push_back(readList(k.withOwn));
  }
  {
    // The block ends this keeper's life before the nuclear library is changed further down.
    const KeptRadiationLists keep;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      spit(lib, cases[i].bytes);
      EXPECT_EQ(readList(cases[i].withOwn), fresh[i]) << cases[i].what;
    }
  }
  // The file offers the same Co-60 key with label b. The document's own line wins, keeping its
  // place and its label.
  EXPECT_EQ(fresh[5].first(), QStringLiteral("%1 own 1 1173.228").arg(co.constData()));

  // A change of the nuclear library between two keepers is seen: the kept
  // lists went with the first.
  spit(lib, cases[0].bytes);
  const double moved = 1000.5;
  // Only the energy is passed, the other fields being null; the Co-60 line moves from 1173.228 to
  // 1000.5.
  ASSERT_EQ(JNUCSetRadiation(f.nuc, f.line["Co60_1173"], nullptr, nullptr,
                             nullptr, nullptr, nullptr, &moved, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  const KeptRadiationLists again;
  // Co-60 is the second of the file's two keys and so the last line; its text ends in the energy
  // with three decimals.
  EXPECT_TRUE(readList(false).last().endsWith(QStringLiteral(" 1000.500")));
}

// Results are planted directly, not computed, so the expected text follows from the numbers here.
// Entries count for the export only when marked analytical: of the two nuclides only the first
// appears, and of its two lines only one gives a RAD element.
TEST_F(GxmlSections, NuclideResultsExportAndPeaksReadClearsThem) {
  CGammaDoc d;
  I::error2(d) = 5.0;
  CNuclideResults r;
  r.analytical = true;
  r.label = QStringLiteral("Cs-137");
  r.warningCodes = {3, 17};
  r.iso11929.reportCode = 14;
  r.iso11929.activity = {2.0, 0.5};
  r.iso11929.mda = {0.3, 0.01};
  stNuclideLineResults line;
  line.analytical = true;
  line.radiationType = 0;
  line.iso11929.reportCode = 13; // best estimate 0: reported as zero
  line.iso11929.mda = {0.3, 0.01};
  stNuclideLineResults skipped;
  r.lines = {line, skipped};
  CNuclideResults hidden;
  hidden.label = QStringLiteral("hidden");
  I::results(d) = {r, hidden};
  const QString file = path("n.gxml");
  ASSERT_EQ(d.hdWriteGXML(file, GXML_NEW_FILE | GXML_NUCLIDES, false), 0);
  const QByteArray text = slurp(file);
  EXPECT_TRUE(text.contains("<WARNINGCODES>3 17</WARNINGCODES>"));
  // k = 1.644854 for e2 = 5 %: 0.5 * k.
  EXPECT_TRUE(text.contains("<REPORTEDVALUE>2.000000E+00 8.22426"));
  EXPECT_TRUE(text.contains(
      "<REPORTEDVALUE>0.000000E+00 0.000000E+00</REPORTEDVALUE>"));
  EXPECT_EQ(text.count("<RAD>"), 1);
  EXPECT_FALSE(text.contains("hidden"));

  // A normal read with the peaks bit starts the results afresh; a reference
  // read leaves them.
  ASSERT_EQ(d.hdReadGXML(file, GXML_PEAKS, false, true), 0);
  EXPECT_EQ(I::results(d).size(), 2u);
  ASSERT_EQ(d.hdReadGXML(file, GXML_PEAKS, false, false), 0);
  EXPECT_TRUE(I::results(d).empty());
}

TEST_F(GxmlSections, MetadataFormatCases) {
  const QString file = path("meta.gxml");
  spit(file,
       "<TOVRIN><MEASUREMENT><OPERATOR/><TAGS>a b  c </TAGS></MEASUREMENT>"
       "<DETECTOR><NAME>X</NAME></DETECTOR>"
       "<DETECTOR><NAME>HPGe-A</NAME><TYPE>2</TYPE><RES_POINTS><RES_POINT>0 "
       "1.5</RES_POINT>"
       "<RES_POINT>3 0</RES_POINT><RES_POINT>3 -1</RES_POINT><RES_POINT>3 "
       "1.5</RES_POINT></RES_POINTS></DETECTOR>"
       "<SAMPLE><MASS UNIT=\"7\">1 0.1</MASS><MATERIAL "
       "NAME=\"Soil\"><COMPOSITION>SiO2 60 + Al2O3 40"
       "</COMPOSITION></MATERIAL></SAMPLE>"
       "<QA><INTERVAL>-5</INTERVAL></QA>"
       "<PROCEDURE><PROC_SAMPLE><MASS UNIT=\"3\">1 -1</MASS></PROC_SAMPLE>"
       "<PROC_ACQ><TIMEPRESET>1 2 5</TIMEPRESET><COUNTSPRESET>1 4 10 10 1 "
       "-3</COUNTSPRESET></PROC_ACQ>"
       "</PROCEDURE></TOVRIN>");
  CGammaDoc d;
  // These values are set before the read to tell an empty element from an absent one: OPERATOR is
  // present but empty and clears the name, while the file has no measurement ID, so that one
  // stays.
  d.hdMeasSetOpName(QStringLiteral("someone"));
  d.hdMeasSetID(QStringLiteral("kept"));
  // The name decides which of the file's two DETECTOR elements is read; the comment is there to be
  // cleared.
  d.hdSetDetectorData(1, QStringLiteral("HPGe-A"), QString(), QString(),
                      QString(), QString(), QStringLiteral("c"));
  ASSERT_EQ(d.hdReadGXML(file, GXML_FULL | GXML_PROCEDURE | GXML_SAMPLE | GXML_DETECTOR | GXML_MEASUREMENT, true, false), 0);
  QString op, id;
  d.hdMeasGetOpName(&op);
  d.hdMeasGetID(&id);
  EXPECT_TRUE(op.isEmpty());
  EXPECT_EQ(id, QStringLiteral("kept"));
  QStringList tags;
  d.hdMeasGetTags(&tags);
  // The doubled and the trailing space in the file do not produce empty tags.
  EXPECT_EQ(tags, (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                               QStringLiteral("c")}));
  int type = 0;
  QString name, crystal, model, maker, serial, comments;
  d.hdGetDetectorData(&type, &name, &crystal, &model, &maker, &serial,
                      &comments);
  EXPECT_EQ(type, 2); // found by name, not the first DETECTOR
  EXPECT_TRUE(comments.isEmpty());
  CDetector::detCert cert;
  d.hdGetDetectorCertificate(&cert);
  // Of the four points only 3 1.5 remains: the others have a 0 for the first number, or a 0 or a
  // negative second one.
  ASSERT_EQ(cert.resolutionPoints.size(), 1u);
  EXPECT_EQ(cert.resolutionPoints[0], QPointF(3, 1.5));
  double mv = 0, mu = 0;
  int unit = -1;
  d.hdGetSampleMass(&mv, &mu, &unit);
  // The file's unit 7 comes back as 0. Starting at -1 proves that the getter supplied the value.
  EXPECT_EQ(unit, 0);
  QString composition;
  d.hdGetSampleComposition(&composition);
  EXPECT_TRUE(composition.contains(QStringLiteral("SiO2 60")) &&
              composition.contains(QStringLiteral("Al2O3 40")));
  stQAQC q;
  d.hdQAQCGetData(&q);
  // A negative interval becomes 0, and a user ID the file does not mention reads as -1.
  EXPECT_EQ(q.interval, 0);
  EXPECT_EQ(q.userId, -1);
  // An untouched record supplies the defaults, so the checks need not repeat their values.
  stProcedureData p, def;
  d.hdProcGetData(&p);
  // The uncertainty of -1 makes the reader drop the pair, mass included, while the unit attribute
  // is still taken on its own.
  EXPECT_EQ(p.sampleMass.value, def.sampleMass.value);
  EXPECT_EQ(p.massUnit, 3);
  // The text "1 2 5" is judged number by number: 1 switches the preset on, the kind 2 is refused
  // and stays at its default, and 5 is accepted as the value.
  EXPECT_EQ(p.timePresetKind, def.timePresetKind);
  EXPECT_TRUE(p.timePresetOn);
  EXPECT_EQ(p.timePresetValue, 5.0);
  // Here too the usable numbers, 4 and 10, are kept, while the third parameter and the index equal
  // the defaults.
  EXPECT_EQ(p.countsPresetParam1, 4);
  EXPECT_EQ(p.countsPresetParam2, 10);
  EXPECT_EQ(p.countsPresetParam3, def.countsPresetParam3);
  EXPECT_EQ(p.countsPresetIndex, def.countsPresetIndex);

  // The materials data file keeps one record per name.
  const QString data = path("materials.gdat");
  d.hdSetSampleMaterial(QStringLiteral("Soil"));
  d.hdSetSampleComposition(QStringLiteral("SiO2 100"));
  ASSERT_EQ(d.hdWriteGXML(data, GXML_NEW_FILE | GXML_SAMPLE, false), 0);
  // Same material name with a new composition, so the second write has to replace the first record
  // instead of adding one.
  d.hdSetSampleComposition(QStringLiteral("SiO2 50\nAl2O3 50"));
  ASSERT_EQ(d.hdWriteGXML(data, GXML_NEW_FILE | GXML_SAMPLE, false), 0);
  const QByteArray text = slurp(data);
  // The space after the name keeps longer element names out of the count.
  EXPECT_EQ(text.count("<MATERIAL "), 1);
  EXPECT_TRUE(text.contains("Al2O3 50") && !text.contains("SiO2 100"));
  EXPECT_FALSE(text.contains("\r"));
  // Although the sample bit is given, this kind of file holds material records and no sample
  // section.
  EXPECT_FALSE(text.contains("<SAMPLE"));
}

} // namespace

// The bytes of the library, certificate, procedure, QA, measurement, sample
// and detector sections as the writer made them before its number formatting
// was rewritten.
TEST_F(GxmlSections, WholeDocumentBytesMatchTheCommittedFile) {
  CGammaDoc a;
  fill(a);
  a.hdCalibSetDateTime(kWhen);  // a new document takes it from the clock
  const QString now = path("now.gxml");
  ASSERT_EQ(a.hdWriteGXML(now, GXML_DOCUMENT, true), 0);
  // The project root macro must be a string literal supplied by the build, since it is joined to
  // the path at compile time.
  const QString golden = QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/golden_sections.gxml");
  EXPECT_EQ(slurp(now), slurp(golden));
}
