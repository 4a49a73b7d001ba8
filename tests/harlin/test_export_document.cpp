// The document's SPE and text exports: round trips through the imports and
// a failed export that keeps the old file.
#include <gtest/gtest.h>

#include "VelotraTestData.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>
#include <QDir>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

#include "CGammaDoc.h"
#include "CNUC.h"
#include "ChildProcess.h"
#include "Sarvok.h"
#include "nukes_fixture.h"

// Reaches the sample id and the start time, which the round trips compare but set without going
// through the document's own methods.
struct CGammaDocInspector {
  static void setSample(CGammaDoc& d, const QString& id) { d.m_sample.bSetID(id); }
  static QString sample(const CGammaDoc& d) {
    QString s;
    d.m_sample.bGetID(&s);
    return s;
  }
  static QDateTime& start(CGammaDoc& d) { return d.m_measurement.startDate; }
};
using I = CGammaDocInspector;

namespace {

// Gives each test a temporary folder of its own, removed with the fixture, and the same 32768
// counts. A test calls fill on the document it exports and leaves the importing one empty, so
// whatever is right there came through the file.
class Exports : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::vector<uint32_t> counts;
  void SetUp() override {
    // The seed is fixed and the standard defines this generator's sequence, so the counts are the
    // same in each run.
    std::mt19937 gen(3);
    counts.resize(32768);
    for (uint32_t& c : counts) c = gen() % 100000;
    // The largest 32-bit count, which would not survive a writer or reader that went through a
    // signed 32-bit integer.
    counts[5] = 4294967295u;
  }
  void fill(CGammaDoc& d) {
    ASSERT_EQ(d.hdSetDocSpectrum(counts.data(), static_cast<int>(counts.size())), 0);
    ASSERT_EQ(d.hdSetMinMaxChannels(0, 32767), 0);
    // More digits than the files keep, so the round trips also pin the rounding: 1234.567891 comes
    // back as 1234.57.
    ASSERT_EQ(d.hdSetElapsedTimes(1234.567891, 1300.123456), 0);
    ASSERT_EQ(d.hdSetDocEnCalibCoeff(-0.123456789, 0.01, 0.5123456789, 0.001, -1.23456789e-7, 0), 0);
    // The id has a letter outside ASCII, so it returns intact only if writer and reader agree on
    // the encoding.
    I::setSample(d, QStringLiteral("Probe \u00e9 7"));
    I::start(d) = QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9));
  }
};

}  // namespace

TEST_F(Exports, SpeRoundTripRestoresCountsTimesCalibrationSampleAndStart) {
  CGammaDoc a, b;
  fill(a);
  const QString p = dir.filePath(QStringLiteral("out.spe"));
  ASSERT_EQ(a.hdExportSPE(p), 0);
  ASSERT_EQ(b.hdImportSPE(p), 0);
  std::vector<uint32_t> back;
  b.hdGetDocSpectrum(&back);
  EXPECT_EQ(back, counts);
  double live, real;
  b.hdGetElapsedTimes(&live, &real);
  EXPECT_DOUBLE_EQ(live, 1234.57);  // six significant digits
  EXPECT_DOUBLE_EQ(real, 1300.12);
  double c0, u0, c1, u1, c2, u2;
  b.hdGetDocEnCalibCoeff(&c0, &u0, &c1, &u1, &c2, &u2);
  // The six digits count from the first one that is not zero. The quadratic term of -1.23456789e-7
  // therefore keeps its size, where a fixed six decimals would have turned it into zero.
  EXPECT_DOUBLE_EQ(c0, -0.123457);
  EXPECT_DOUBLE_EQ(c1, 0.512346);
  EXPECT_DOUBLE_EQ(c2, -1.23457e-7);
  EXPECT_EQ(I::sample(b), QStringLiteral("Probe \u00e9 7"));
  EXPECT_EQ(I::start(b), QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)));
  int first, last;
  b.hdGetMinMaxChannels(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 32767);
}

// The expected values are those of the first import, so this checks that export and import undo
// each other on a measured file, not that the import reads it correctly.
TEST_F(Exports, SpeRoundTripOfARealFile) {
  VELOTRA_REQUIRE_SPECTRA();
  CGammaDoc a, b;
  ASSERT_EQ(a.hdImportSPE(velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.Spe"))), 0);
  const QString p = dir.filePath(QStringLiteral("again.spe"));
  ASSERT_EQ(a.hdExportSPE(p), 0);
  ASSERT_EQ(b.hdImportSPE(p), 0);
  std::vector<uint32_t> x, y;
  a.hdGetDocSpectrum(&x);
  b.hdGetDocSpectrum(&y);
  EXPECT_EQ(x, y);
  EXPECT_EQ(I::start(a), I::start(b));
}

TEST_F(Exports, TextRoundTripRestoresCountsAndTimes) {
  CGammaDoc a, b;
  fill(a);
  const QString p = dir.filePath(QStringLiteral("out.txt"));
  ASSERT_EQ(a.hdExportTXT(p), 0);
  ASSERT_EQ(b.hdImportTXT(p), 0);
  std::vector<uint32_t> back;
  b.hdGetDocSpectrum(&back);
  EXPECT_EQ(back, counts);
  double live, real;
  b.hdGetElapsedTimes(&live, &real);
  EXPECT_DOUBLE_EQ(live, 1234.57);
  EXPECT_DOUBLE_EQ(real, 1300.12);
}

TEST_F(Exports, AFailedExportKeepsTheOldFile) {
  CGammaDoc a;
  fill(a);
  const QString p = dir.filePath(QStringLiteral("old.spe"));
  {
    // The block closes the file, so its bytes are on disk before the size limit applies.
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
  }
  // Files may grow to 4 KiB only, which binds the superuser too: the
  // export's writing fails halfway.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored the write returns an error instead, which the export can report.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
  // without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are kept and checked only after the limit and the handler are restored: an
  // assertion that returned from here would leave both in force for the tests that follow. With
  // 32768 counts either export needs far more than 4096 bytes.
  const int spe = a.hdExportSPE(p);
  const int txt = a.hdExportTXT(p);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(spe, -302);
  EXPECT_EQ(txt, -302);
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old contents"));
  // The old file must be the only one in the folder, so a temporary file left by either export
  // fails the test.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.spe")});
}

// A spectrum that came without a calibration leaves with the zeros that
// every import reads as none, not with the document's default.
TEST_F(Exports, AnUncalibratedSpectrumLeavesWithoutACalibration) {
  const QString plain = dir.filePath(QStringLiteral("plain.spe"));
  {
    // Times and four counts for channels 0 to 3, with no calibration block.
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("$MEAS_TIM:\n100 110\n$DATA:\n0 3\n5 6 7 8\n");
  }
  CGammaDoc a;
  ASSERT_EQ(a.hdImportSPE(plain), 0);
  const QString spe = dir.filePath(QStringLiteral("out.spe")), zxml = dir.filePath(QStringLiteral("out.zxml"));
  ASSERT_EQ(a.hdExportSPE(spe), 0);
  ASSERT_EQ(a.hdExportZXML(zxml), 0);
  QFile f(spe);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("$SPEC_CAL:\n 0             0             0\n"));
  QFile z(zxml);
  ASSERT_TRUE(z.open(QIODevice::ReadOnly));
  EXPECT_TRUE(z.readAll().contains("<Gain>\n\t\t\t\t<Initial>0.00000E+00</Initial>"));
  // Read back, neither file calibrates a document; each keeps its own.
  for (const QString& p : {spe, zxml}) {
    CGammaDoc b;
    // The document has a calibration of its own, 1 + 3 ch, before the import. If the zeros in the
    // file were taken as coefficients, c0 and c1 would come back as 0.
    ASSERT_EQ(b.hdSetDocEnCalibCoeff(1.0, 0, 3.0, 0, 0, 0), 0);
    ASSERT_EQ(p.endsWith(QLatin1String("spe")) ? b.hdImportSPE(p) : b.hdImportZXML(p), 0);
    double c0, u0, c1, u1, c2, u2;
    b.hdGetDocEnCalibCoeff(&c0, &u0, &c1, &u1, &c2, &u2);
    EXPECT_EQ(c0, 1.0) << p.toStdString();
    EXPECT_EQ(c1, 3.0) << p.toStdString();
  }
}

// Bytes that were not UTF-8 reach a QString as replacement characters, and
// a lone surrogate has no spelling at all: writing either would make a file
// of another name, so every writer refuses and says why.
TEST_F(Exports, ANameThatIsNotUtf8IsRefused) {
  CGammaDoc a;
  fill(a);
  QString lone = dir.filePath(QStringLiteral("x"));
  // D800 is the first half of a surrogate pair and nothing follows it, so the name cannot be
  // encoded.
  lone.append(QChar(0xD800));
  // The bytes ff and fe do not occur in UTF-8, so fromUtf8 puts a replacement character in place
  // of each.
  const QString names[] = {QString::fromUtf8(dir.path().toUtf8() + "/\xff\xfe.spe"), lone};
  for (const QString& name : names) {
    EXPECT_EQ(a.hdExportSPE(name), -302);
    EXPECT_EQ(a.hdExportTXT(name), -302);
    EXPECT_EQ(a.hdExportZXML(name), -302);
    EXPECT_EQ(a.hdWriteGXML(name, GXML_DOCUMENT, false), -302);
    QString message;
    a.hdGetLastMessage(&message);
    EXPECT_TRUE(message.contains(QLatin1String("not valid UTF-8"))) << message.toStdString();
  }
  // No file may appear under any name, including one spelled with the replacement characters.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(Exports, AnUnwritablePathIsRefused) {
  CGammaDoc a;
  fill(a);
  EXPECT_EQ(a.hdExportSPE(dir.filePath(QStringLiteral("no/such/folder/x.spe"))), -302);
  EXPECT_EQ(a.hdExportTXT(dir.path()), -302);  // a folder
}

namespace {

// A file that cannot be opened gives a marker instead of an empty array, so a missing file is not
// mistaken for an empty one in a comparison.
QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole file. It is closed on return, so the bytes are there for the writer that
// comes next.
void spit(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// About a hundred channels and one of everything a partial file holds.
void smallDocument(CGammaDoc& d, const NukesFixture& nukes) {
  // Every channel holds 50 counts except those ending in 5, which hold 950: channel 15 is such a
  // spike and lies inside the ROI added below.
  std::vector<uint32_t> counts(100);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint32_t>(50 + (i % 10 == 5) * 900);
  ASSERT_EQ(d.hdSetDocSpectrum(counts.data(), 100), 0);
  ASSERT_EQ(d.hdSetElapsedTimes(100.0, 110.0), 0);
  ASSERT_EQ(d.hdSetDocEnCalibCoeff(0.5, 0.01, 2.0, 0.001, 0.0, 0.0), 0);
  void* roi = nullptr;
  ASSERT_EQ(d.hdRoiAdd(10, 30, 2, 0, 1, false, &roi, nullptr), 0);
  // Needs the handle hdRoiAdd has just filled in, so the ROI comes first.
  ASSERT_EQ(d.hdPeakAdd({15.25, 0.1}, peakInRoiKeep, roi), 0);
  stEfficiency e;
  e.points.resize(2);
  ASSERT_EQ(d.hdEffAddGroup(e), 0);
  ASSERT_EQ(d.hdSetDocEffCalibrated(true, QStringLiteral("e.geff")), 0);
  ASSERT_EQ(d.hdCertSetData("C-1", "source", "", "2020-01-01T00:00:00"), 0);
  stCertificateLine line;
  line.nuclide = QStringLiteral("Cs-137");
  ASSERT_EQ(d.hdCertAddLine(line), 0);
  // The library is set before the radiation line is added, as the line's key belongs to that
  // library.
  ASSERT_EQ(d.hdNUKsetMainNukeLib(nukes.nuc), 0);
  ASSERT_EQ(d.hdAddNucLibRadiation(nukes.line.at("Cs137_662")), 0);
  stProcedureData proc;
  proc.id = QStringLiteral("P-1");
  ASSERT_EQ(d.hdProcSetData(proc), 0);
  stQAQC qa;
  qa.id = QStringLiteral("QA-1");
  ASSERT_EQ(d.hdQAQCSetData(qa), 0);
}

}  // namespace

// Every writer of the system under a file-size limit of half what it writes
// (the limit binds the superuser too): each reports the failure, the old
// file stays byte for byte and no temporary file is left. Small files are
// what matters: a buffered write only fails when it is flushed.
TEST(Writers, AFailedWriteIsReportedAndKeepsTheOldFile) {
  QTemporaryDir dir;
  // Declared before the document and so destroyed after it, because the document is handed a
  // pointer to this library.
  NukesFixture nukes;
  CGammaDoc d;
  smallDocument(d, nukes);
  CNUC* nuc = nukes.nuc;
  // Well-formed XML of a single element, for the row that writes two parts into a file that can
  // already be parsed.
  const QByteArray oldGxml = "<?xml version=\"1.0\"?>\n<TOVRIN>\n\t<OTHER>keep</OTHER>\n</TOVRIN>\n";
  struct Row {
    const char* name;
    std::function<int(const QString&)> write;
    int failure;
    QByteArray old;
  };
  // Mask and flag are copied into the returned function, which outlives this call; the document is
  // held by reference and lives for the whole test.
  auto gxml = [&](GxmlMask mask, bool qa) { return [&d, mask, qa](const QString& p) { return d.hdWriteGXML(p, mask, qa); }; };
  const Row rows[] = {
      {"document.gxml", gxml(GXML_DOCUMENT, false), -302, "old contents"},
      {"merged.gxml", gxml(GXML_SPECTRUM | GXML_CALIBRATION, false), -302, oldGxml},
      {"k.gcal", gxml(GXML_WRITE_CALIBRATION, false), -302, "old contents"},
      {"k.geff", gxml(GXML_WRITE_EFFICIENCY, false), -302, "old contents"},
      {"k.gmod", gxml(GXML_WRITE_MODEL, false), -302, "old contents"},
      {"k.groi", gxml(GXML_WRITE_ROIS, false), -302, "old contents"},
      {"k.gref", gxml(GXML_WRITE_CERTIFICATE, false), -302, "old contents"},
      {"k.grad", gxml(GXML_WRITE_RADLINES, false), -302, "old contents"},
      {"k.gpro", gxml(GXML_WRITE_PROCEDURE, false), -302, "old contents"},
      {"k.gqa", gxml(GXML_WRITE_QA, true), -302, "old contents"},
      {"k.txt", [&](const QString& p) { return d.hdExportTXT(p); }, -302, "old contents"},
      {"k.spe", [&](const QString& p) { return d.hdExportSPE(p); }, -302, "old contents"},
      {"k.zxml", [&](const QString& p) { return d.hdExportZXML(p); }, -302, "old contents"},
      {"nukeLib.xml", [&](const QString& p) { return nuc->SaveXML(QFile::encodeName(p).constData(), nullptr, 0); },
       -301, "old contents"},
      // The device discovery list: FindDevices finds none when it cannot
      // keep the list.
      {".Dfound", [](const QString&) { return FindDevices(0); }, 0, "0 1 old\n"},
  };
  // Each row runs twice from the same old contents: once freely to learn the size of the output,
  // then in a child process that may write only half of it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // This writer ignores the path it is given and keeps its list in the home folder, so the
    // target and the listings move there.
    const bool home = std::strcmp(r.name, ".Dfound") == 0;
    const QString folder = home ? QDir::homePath() : dir.path();
    const QString target = QDir(folder).filePath(QString::fromLatin1(r.name));
    // What the writer makes without a limit.
    spit(target, r.old);
    const int made = r.write(target);
    if (home) ASSERT_GT(made, 0);  // the devices found
    else ASSERT_EQ(made, 0);
    const qint64 size = QFileInfo(target).size();
    // Keeps half the size at one byte or more.
    ASSERT_GT(size, 1);
    // Taken after the free run, with hidden files included, so that a temporary file whose name
    // starts with a dot shows up too.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    // The free run has replaced the old contents. They are put back because the output may depend
    // on them and because they are what must survive.
    spit(target, r.old);
    // The limit is set in the child only, so nothing has to be restored here before the files are
    // read.
    const velotra_test::ChildResult child = velotra_test::runInChild([&] { return r.write(target); }, 60, size / 2);
    ASSERT_TRUE(child.finished);
    // An exit status keeps only the low eight bits: -302 arrives as 210 and -301 as 211.
    EXPECT_EQ(child.exitCode, r.failure & 0xFF);
    EXPECT_EQ(slurp(target), r.old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
  }
}
