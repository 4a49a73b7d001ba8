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
#include <sys/resource.h>

#include "CGammaDoc.h"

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

class Exports : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::vector<uint32_t> counts;
  void SetUp() override {
    std::mt19937 gen(3);
    counts.resize(32768);
    for (uint32_t& c : counts) c = gen() % 100000;
    counts[5] = 4294967295u;
  }
  void fill(CGammaDoc& d) {
    ASSERT_EQ(d.hdSetDocSpectrum(counts.data(), static_cast<int>(counts.size())), 0);
    ASSERT_EQ(d.hdSetMinMaxChannels(0, 32767), 0);
    ASSERT_EQ(d.hdSetElapsedTimes(1234.567891, 1300.123456), 0);
    ASSERT_EQ(d.hdSetDocEnCalibCoeff(-0.123456789, 0.01, 0.5123456789, 0.001, -1.23456789e-7, 0), 0);
    I::setSample(d, QStringLiteral("Probe \u00e9 7"));
    I::start(d) = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9));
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
  EXPECT_DOUBLE_EQ(c0, -0.123457);
  EXPECT_DOUBLE_EQ(c1, 0.512346);
  EXPECT_DOUBLE_EQ(c2, -1.23457e-7);
  EXPECT_EQ(I::sample(b), QStringLiteral("Probe \u00e9 7"));
  EXPECT_EQ(I::start(b), QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
  int first, last;
  b.hdGetMinMaxChannels(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 32767);
}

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
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
  }
  // Files may grow to 4 KiB only, which binds the superuser too: the
  // export's writing fails halfway.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int spe = a.hdExportSPE(p);
  const int txt = a.hdExportTXT(p);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(spe, -302);
  EXPECT_EQ(txt, -302);
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old contents"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.spe")});
}

TEST_F(Exports, AnUnwritablePathIsRefused) {
  CGammaDoc a;
  fill(a);
  EXPECT_EQ(a.hdExportSPE(dir.filePath(QStringLiteral("no/such/folder/x.spe"))), -302);
  EXPECT_EQ(a.hdExportTXT(dir.path()), -302);  // a folder
}
