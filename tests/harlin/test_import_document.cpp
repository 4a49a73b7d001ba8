// The document's spectrum imports: real files reach the document through
// its members, and every refused file leaves the document as it was.
#include <gtest/gtest.h>

#include "VelotraTestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <numeric>
#include <random>

#include "CGammaDoc.h"
#include "ChildProcess.h"
#include "gx.h"

#include <sys/stat.h>

// Runs the document's spectrum readers on real files and on small ones written for the case, then
// checks the result through the document's getters and, for members without a getter used here,
// through the inspector. import() picks the reader for a Format, so one table of cases can cover
// several formats. state() gathers what the document holds into a State; the refusal tests take
// one before and one after an import and expect them equal. The fixture supplies a temporary
// directory, write() to put bytes there and fill() to give a document known contents first.
struct CGammaDocInspector {
  static QString sampleId(const CGammaDoc& d) {
    QString s;
    d.m_sample.bGetID(&s);
    return s;
  }
  static QDateTime start(const CGammaDoc& d) { return d.m_measurement.startDate; }
  static QDateTime stop(const CGammaDoc& d) { return d.m_measurement.stopDate; }
  static const stDevice& device(const CGammaDoc& d) { return d.m_device; }
  static double totalCounts(const CGammaDoc& d) { return d.m_totalCounts; }
  static double regionCounts(const CGammaDoc& d) { return d.m_regionCounts; }
};
using I = CGammaDocInspector;

namespace {

QString dataDir() { return velotra_test::spectraDir() + QLatin1Char('/'); }

// Everything an import may change, to compare before and after.
struct State {
  std::vector<uint32_t> counts;
  // The -1 values, here and in the times, are no real result, so a getter that writes nothing
  // shows up.
  int first = -1, last = -1;
  double live = -1, real = -1;
  // The three energy coefficients stand at the even indices and their uncertainties at the odd
  // ones, in the argument order of hdGetDocEnCalibCoeff.
  double c[6] = {0, 0, 0, 0, 0, 0};
  QString sample, file;
  QDateTime start, stop;
  int deviceChannels = 0;
  QString deviceName;
  // Doubles are compared exactly, since a document that was left alone must return the very same
  // values. A field added to State guards nothing until it is both filled in state() and compared
  // here.
  bool operator==(const State& o) const {
    return counts == o.counts && first == o.first && last == o.last && live == o.live && real == o.real &&
           std::equal(c, c + 6, o.c) && sample == o.sample && file == o.file && start == o.start &&
           stop == o.stop && deviceChannels == o.deviceChannels && deviceName == o.deviceName;
  }
};

// The getters' return codes are not looked at: where one writes nothing, the field keeps State's
// initial value.
State state(const CGammaDoc& d) {
  State s;
  d.hdGetDocSpectrum(&s.counts);
  d.hdGetMinMaxChannels(&s.first, &s.last);
  d.hdGetElapsedTimes(&s.live, &s.real);
  d.hdGetDocEnCalibCoeff(&s.c[0], &s.c[1], &s.c[2], &s.c[3], &s.c[4], &s.c[5]);
  d.hdDocGetFileName(&s.file);
  s.sample = I::sampleId(d);
  s.start = I::start(d);
  s.stop = I::stop(d);
  s.deviceChannels = I::device(d).numberOfChannels;
  s.deviceName = I::device(d).name;
  return s;
}

// The 64-bit start value sets the type in which accumulate adds; a plain 0 would make it an int,
// whatever the type of the counts.
uint64_t total(const std::vector<uint32_t>& c) { return std::accumulate(c.begin(), c.end(), uint64_t{0}); }

enum Format { kSpe, kTxt, kChn, kCnf, kN42 };

// The CHN reader takes a char path, so the name goes through the local 8-bit encoding; the
// temporary byte array lives until the call returns. A new Format needs its own case, because
// falling out of the switch gives 0, the code the tests read as success.
int import(CGammaDoc& d, Format f, const QString& path) {
  switch (f) {
    case kSpe: return d.hdImportSPE(path);
    case kTxt: return d.hdImportTXT(path);
    case kChn: return d.hdImportCHN(path.toLocal8Bit().constData());
    case kCnf: return d.hdImportCNF(path);
    case kN42: return d.hdImportN42(path);
  }
  return 0;
}

class Imports : public ::testing::Test {
 protected:
  // Each test gets its own fixture object and so its own directory, which is removed with its
  // files when the test ends.
  QTemporaryDir dir;
  // WriteOnly truncates, so writing the same name again replaces the earlier bytes. The QFile is
  // destroyed on return, which flushes and closes it before the caller hands the path to a reader.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString p = dir.filePath(name);
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return p;
  }
  // A document that already holds a spectrum, times, calibration and texts.
  void fill(CGammaDoc& d) {
    // ASSERT_EQ needs a function that returns void, and a failure leaves only fill(), not the
    // calling test. The file gives 8 channels with 36 counts, live time 10, real time 12 and
    // coefficients 1, 2 and 0.5, so that a partly applied import has something visible to
    // overwrite.
    ASSERT_EQ(d.hdImportSPE(write(QStringLiteral("base.spe"),
                                  "$SPEC_ID:\nbase\n$DEVICE_ID:\nbox 1\n$MEAS_TIM:\n10 12\n$DATE_MEA:\n01/02/2020 "
                                  "03:04:05\n$SPEC_CAL:\n1 2 0.5\n$DATA:\n0 7\n1 2 3 4 5 6 7 8\n")),
              0);
  }
};

}  // namespace

TEST_F(Imports, RealFilesReachTheDocument) {
  VELOTRA_REQUIRE_SPECTRA();
  // An invalid start means that the file holds none. Where calibrated is false, c1 is not used and
  // the fresh document's own coefficient is expected instead.
  struct Case {
    Format format;
    const char* file;
    int channels;
    uint64_t total;
    double live, real;
    QDateTime start;
    bool calibrated;
    double c1;
  } cases[] = {
      {kSpe, "1110C NAA cave pottery.Spe", 16384, 304706, 16543, 16557,
       QDateTime(QDate(2017, 4, 25), QTime(12, 54, 27)), true, 1.828039E-001},
      {kChn, "1110C NAA cave pottery.CHN", 16384, 304706, 16543, 16557,
       QDateTime(QDate(2017, 4, 25), QTime(12, 54, 27)), true, 1.828039E-001},
      {kSpe, "SGM102432.spe", 4094, 166239, 300, 300, QDateTime(QDate(2018, 7, 11), QTime(0, 0, 0)),
       false, 0},
      {kSpe, "nai_detector.spe", 1001, 398163, 3600, 3600,
       QDateTime(QDate(2018, 3, 26), QTime(0, 0, 0)), false, 0},
      {kSpe, "digibase_5min_30_1.spe", 1024, 892301, 296, 300,
       QDateTime(QDate(2018, 2, 9), QTime(10, 3, 36)), false, 0},
      {kCnf, "2025-11-11_17-43-19-121196.cnf", 4096, 31320, 0, 0, QDateTime(), true, 0.5},
      {kN42, "Mn56_DetX_Shielded.n42", 16384, 698514, 1800, 1824.650024,
       QDateTime(QDate(2013, 12, 26), QTime(21, 15, 0), Qt::UTC), true, 0.488827497},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CGammaDoc d;
    double b0, bu0, b1, bu1, b2, bu2;
    // Taken before the import, because b1 is what a file without a usable calibration must leave
    // in place.
    d.hdGetDocEnCalibCoeff(&b0, &bu0, &b1, &bu1, &b2, &bu2);
    ASSERT_EQ(import(d, c.format, dataDir() + QString::fromLatin1(c.file)), 0);
    std::vector<uint32_t> counts;
    ASSERT_EQ(d.hdGetDocSpectrum(&counts), 0);
    EXPECT_EQ(counts.size(), static_cast<size_t>(c.channels));
    EXPECT_EQ(total(counts), c.total);
    int n = 0, first = -1, last = -1;
    d.hdGetNoOfChns(&n);
    EXPECT_EQ(n, c.channels);
    d.hdGetMinMaxChannels(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, c.channels - 1);
    double live = -1, real = -1;
    d.hdGetElapsedTimes(&live, &real);
    EXPECT_DOUBLE_EQ(live, c.live);
    EXPECT_DOUBLE_EQ(real, c.real);
    if (c.start.isValid()) {
      EXPECT_EQ(I::start(d), c.start);
      // The stop is the start plus the whole seconds of the real time. For the N42 file
      // 1824.650024 is cut to 1824 s, so 21:15:00 gives 21:45:24 UTC.
      EXPECT_EQ(I::stop(d), c.start.addSecs(static_cast<qint64>(c.real)));
    } else {
      // The file holds no start: it is unknown, not the time of the import,
      // and the user is told.
      EXPECT_FALSE(I::start(d).isValid());
      EXPECT_FALSE(I::stop(d).isValid());
      QString note;
      d.hdGetLastMessage(&note);
      EXPECT_TRUE(note.contains(QStringLiteral("the start is unknown"))) << note.toStdString();
    }
    double c0, u0, c1, u1, c2, u2;
    d.hdGetDocEnCalibCoeff(&c0, &u0, &c1, &u1, &c2, &u2);
    // A file without a calibration (or with one of zeros) keeps the document's.
    EXPECT_NEAR(c1, c.calibrated ? c.c1 : b1, 1e-7);
  }
  // At channel 1024 the N42 file's polynomial gives -0.319999993 + 1024 *
  // 0.488827497 = 500.239357 keV, which its pairs at 356 keV (-0.59) and
  // 583 keV (-0.75) correct by -0.59 - 0.16 * 144.239357 / 227 = -0.691667
  // keV: 499.547690 keV, and back.
  CGammaDoc d;
  ASSERT_EQ(import(d, kN42, dataDir() + QStringLiteral("Mn56_DetX_Shielded.n42")), 0);
  double e = 0, ch = 0;
  ASSERT_EQ(d.hdGetEnFromChannel(1024, 0, &e, nullptr), 0);
  EXPECT_NEAR(e, 499.547690, 1e-5);
  // The way back must undo the deviation correction as well. Solving the polynomial alone for
  // 499.547690 keV would give about channel 1022.59, far outside the tolerance.
  ASSERT_EQ(d.hdGetChannelFromEnergy(499.547690, &ch), 0);
  EXPECT_NEAR(ch, 1024, 1e-4);
}

TEST_F(Imports, TheSpeAndChnOfOneMeasurementGiveTheSameDocument) {
  VELOTRA_REQUIRE_SPECTRA();
  CGammaDoc a, b;
  ASSERT_EQ(a.hdImportSPE(dataDir() + QStringLiteral("1110C NAA cave pottery.Spe")), 0);
  ASSERT_EQ(b.hdImportCHN((dataDir() + QStringLiteral("1110C NAA cave pottery.CHN")).toLocal8Bit().constData()), 0);
  // The fields are compared one by one rather than with ==, which would also compare the file
  // names, and the two documents come from different paths.
  State sa = state(a), sb = state(b);
  EXPECT_EQ(sa.counts, sb.counts);
  EXPECT_EQ(sa.live, sb.live);
  EXPECT_EQ(sa.real, sb.real);
  EXPECT_EQ(sa.start, sb.start);
  EXPECT_EQ(sa.stop, sb.stop);
  // Steps of two visit the coefficients and skip their uncertainties. The tolerance is relative,
  // to allow for the different rounding of a decimal text and a binary file; the 1e-15 keeps it
  // above zero when a coefficient is 0.
  for (int i = 0; i < 6; i += 2) EXPECT_NEAR(sa.c[i], sb.c[i], 1e-7 * std::fabs(sa.c[i]) + 1e-15);
}

TEST_F(Imports, SpeSetsDeviceRecordFileNameAndCalibratedMark) {
  CGammaDoc d;
  const QString p = write(QStringLiteral("dev.spe"),
                          "$DEVICE_ID:\nMCA SN9\n$SPEC_CAL:\n0.5 0.25 0\n$DATA:\n0 3\n1 2 3 4\n");
  ASSERT_EQ(d.hdImportSPE(p), 0);
  // The one line "MCA SN9" is expected in two fields, split at its space into name and serial
  // number.
  EXPECT_EQ(I::device(d).name, QStringLiteral("MCA"));
  EXPECT_EQ(I::device(d).serialNumber, QStringLiteral("SN9"));
  EXPECT_EQ(I::device(d).settingsFileName, p);
  EXPECT_EQ(I::device(d).numberOfChannels, 4);
  QString name;
  d.hdDocGetFileName(&name);
  EXPECT_EQ(name, p);
  bool calibrated = false;
  d.hdIsDocEnCalibrated(&calibrated, nullptr);
  EXPECT_TRUE(calibrated);
}

TEST_F(Imports, SpeWindowAboveZeroKeepsCountsOnTheirChannels) {
  CGammaDoc d;
  // The range 2 to 5 gives four counts. Channels 0 and 1 are filled with zeros so that an index in
  // the vector is the channel number, which makes six entries, while the window still starts at 2.
  ASSERT_EQ(d.hdImportSPE(write(QStringLiteral("w.spe"), "$DATA:\n2 5\n10 20 30 40\n")), 0);
  std::vector<uint32_t> counts;
  d.hdGetDocSpectrum(&counts);
  EXPECT_EQ(counts, (std::vector<uint32_t>{0, 0, 10, 20, 30, 40}));
  int first = 0, last = 0;
  d.hdGetMinMaxChannels(&first, &last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);
}

TEST_F(Imports, AnImportAfterASmallerSpectrumTakesItsWholeWindow) {
  VELOTRA_REQUIRE_SPECTRA();
  CGammaDoc d;
  // The first file has 1001 channels and leaves a window that ends at 1000. The second has 4094,
  // so a window limited to the earlier size would not reach 4093.
  ASSERT_EQ(d.hdImportSPE(dataDir() + QStringLiteral("nai_detector.spe")), 0);
  ASSERT_EQ(d.hdImportSPE(dataDir() + QStringLiteral("SGM102432.spe")), 0);
  int first = -1, last = -1;
  d.hdGetMinMaxChannels(&first, &last);
  EXPECT_EQ(last, 4093);
}

TEST_F(Imports, RefusedFilesLeaveTheDocumentUnchanged) {
  VELOTRA_REQUIRE_SPECTRA();
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 gen(99);
  QByteArray random(4096, '\0');
  for (char& c : random) c = static_cast<char>(gen());

  QFile chnFile(dataDir() + QStringLiteral("1110C NAA cave pottery.CHN"));
  ASSERT_TRUE(chnFile.open(QIODevice::ReadOnly));
  const QByteArray chn = chnFile.readAll();
  // The first 32 bytes are the CHN header, whose last two hold the number of channels. Setting
  // both to 0xFF claims 65535 channels, and four bytes for each are appended, so the file is not
  // short of data and its size alone must refuse it.
  QByteArray chnOversized = chn.left(32);
  chnOversized[30] = static_cast<char>(0xFF);
  chnOversized[31] = static_cast<char>(0xFF);
  chnOversized.append(QByteArray(4 * 65535, '\1'));
  QByteArray chnEmpty = chn.left(32);  // no channels at all
  chnEmpty[30] = chnEmpty[31] = '\0';
  QFile cnfFile(dataDir() + QStringLiteral("2025-11-11_17-43-19-121196.cnf"));
  ASSERT_TRUE(cnfFile.open(QIODevice::ReadOnly));
  const QByteArray cnf = cnfFile.readAll();
  QByteArray cnfOversized = cnf;
  cnfOversized[18944 + 186] = static_cast<char>(0xFF);
  cnfOversized.append(QByteArray(4 * 65280, '\1'));
  QFile n42File(dataDir() + QStringLiteral("Mn56_DetX_Shielded.n42"));
  ASSERT_TRUE(n42File.open(QIODevice::ReadOnly));
  const QByteArray n42 = n42File.readAll();
  QByteArray n42Oversized = n42;
  // In CountedZeroes a 0 is followed by the length of its run, so this stretches a run of zeros to
  // 40000 channels or more while the XML stays well formed. If the text were not found, replace()
  // would change nothing and the file would import with 0, failing its case.
  n42Oversized.replace("<ChannelData compressionCode=\"CountedZeroes\">0 36",
                       "<ChannelData compressionCode=\"CountedZeroes\">0 40000");
  // The range 0 to 40000 names 40001 channels and exactly that many counts follow, so the file
  // agrees with itself and only its size is at fault.
  QByteArray speOversized = "$DATA:\n0 40000\n" + QByteArray("1\n").repeated(40001);

  // The exact code is part of each case: -13 for the negative live time, -301 for the others. The
  // text of 32769 lines lies one above 32768 channels.
  struct Case {
    Format format;
    QByteArray bytes;
    int code;
  } cases[] = {
      {kSpe, QByteArray(), -301},
      {kSpe, "$DATA:\n0 99\n1 2 3\n", -301},
      {kSpe, speOversized, -301},
      {kSpe, random, -301},
      {kSpe, "$MEAS_TIM:\n-5 1\n$DATA:\n0 1\n1 1\n", -13},
      {kTxt, QByteArray(), -301},
      {kTxt, "1 2 -3\n", -301},
      {kTxt, "1 99999999999\n", -301},
      {kTxt, QByteArray("7\n").repeated(32769), -301},
      {kTxt, random, -301},
      {kChn, QByteArray(), -301},
      {kChn, chn.left(1000), -301},
      {kChn, chnOversized, -301},
      {kChn, chnEmpty, -301},
      {kChn, random, -301},
      {kCnf, QByteArray(), -301},
      {kCnf, cnf.left(20000), -301},  // cut inside the parameter block
      {kCnf, cnf.left(1000), -301},
      {kCnf, cnfOversized, -301},
      {kCnf, random, -301},
      {kN42, QByteArray(), -301},
      {kN42, n42.left(n42.size() / 2), -301},
      {kN42, n42Oversized, -301},
      {kN42, random, -301},
  };
  int index = 0;
  for (const Case& c : cases) {
    // The cases have no names, so the trace gives the row's position in the table, counted from 0.
    SCOPED_TRACE(index++);
    // Each case starts from a new, filled document, so a change left by one refused file cannot
    // hide or cause a difference in the next.
    CGammaDoc d;
    fill(d);
    const State before = state(d);
    // The name "bad" has no suffix and is reused for each case; the reader is chosen by the
    // Format, not by the name.
    EXPECT_EQ(import(d, c.format, write(QStringLiteral("bad"), c.bytes)), c.code);
    EXPECT_TRUE(state(d) == before);
  }
  CGammaDoc d;
  fill(d);
  const State before = state(d);
  // One document serves all five readers, so a change made by any of them would still show in the
  // comparison after the loop, unless a later one undid it.
  for (Format f : {kSpe, kTxt, kChn, kCnf, kN42}) EXPECT_EQ(import(d, f, dir.filePath(QStringLiteral("missing"))), -301);
  EXPECT_TRUE(state(d) == before);
}

TEST_F(Imports, N42FwhmPairsAreFittedThroughTheEnergyCalibration) {
  const QByteArray xml =
      "<RadInstrumentData><EnergyCalibration id=\"e\"><CoefficientValues>0 0.5 0</CoefficientValues>"
      "</EnergyCalibration><FWHMCalibration id=\"f\"><EnergyValues>100 400 900 1600</EnergyValues>"
      "<FWHMValues>1 2 3 4</FWHMValues></FWHMCalibration><RadMeasurement><RealTimeDuration>PT20S"
      "</RealTimeDuration><Spectrum energyCalibrationReference=\"e\" FWHMCalibrationReference=\"f\">"
      "<LiveTimeDuration>PT10S</LiveTimeDuration><ChannelData>1 2 3</ChannelData></Spectrum>"
      "</RadMeasurement></RadInstrumentData>";
  CGammaDoc d;
  ASSERT_EQ(d.hdImportN42(write(QStringLiteral("f.n42"), xml)), 0);
  // FWHM = 0.1 * sqrt(E) keV, so in channels of 0.5 keV it is 0.2 * sqrt(E)
  // = 0.2 * sqrt(0.5 * ch): the channel fit must reproduce that.
  double fwhm = 0, unc = 0;
  // With 0.5 keV a channel, the pairs at 100, 400, 900 and 1600 keV become channels 200, 800, 1800
  // and 3200 with widths of 2, 4, 6 and 8 channels. Channel 800 is thus the second pair and must
  // give about 4. The spectrum itself has three channels, so the fit cannot depend on its counts.
  ASSERT_EQ(d.hdGetDocFwhmValue(800.0, 0.0, &fwhm, &unc), 0);
  EXPECT_NEAR(fwhm, 0.2 * std::sqrt(400.0), 0.05);
  bool done = false;
  d.hdIsDoFwhmCalibrated(&done, nullptr);
  EXPECT_TRUE(done);
}

// A portal's file of the 2006 edition keeps one spectrum per detector under
// DetectorData: the first gamma detector's (after a neutron detector) is
// read, with the start and real time of its block, since it states neither.
TEST_F(Imports, N42PortalFileOfSeveralDetectorsReadsTheFirstGammaSpectrum) {
  QFile fixture(QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/portal_2006.n42"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray portal = fixture.readAll();
  CGammaDoc d;
  ASSERT_EQ(d.hdImportN42(fixture.fileName()), 0);
  std::vector<uint32_t> counts;
  ASSERT_EQ(d.hdGetDocSpectrum(&counts), 0);
  ASSERT_EQ(counts.size(), 16384u);
  EXPECT_EQ(counts[2], 10u);
  EXPECT_EQ(counts[5], 40u);
  EXPECT_EQ(counts[16381], 0u);
  EXPECT_EQ(counts[16382], 7u);
  EXPECT_EQ(counts[16383], 8u);
  double live = 0, real = 0;
  ASSERT_EQ(d.hdGetElapsedTimes(&live, &real), 0);
  EXPECT_EQ(live, 60.0);
  EXPECT_EQ(real, 61.5);
  EXPECT_EQ(I::start(d), QDateTime(QDate(2006, 10, 11), QTime(12, 13, 14)));
  // The real time of 61.5 s counts as 61 whole seconds here: 12:13:14 becomes 12:14:15.
  EXPECT_EQ(I::stop(d), QDateTime(QDate(2006, 10, 11), QTime(12, 14, 15)));
  double c[6] = {};
  ASSERT_EQ(d.hdGetDocEnCalibCoeff(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]), 0);
  EXPECT_DOUBLE_EQ(c[0], 0.5);
  EXPECT_DOUBLE_EQ(c[2], 0.25);

  // No gamma detector with a spectrum: refused as before.
  QByteArray neutronOnly = portal;
  // replace() changes every occurrence, so no detector marked as gamma remains. The file can still
  // be read, hence -101 for a missing spectrum rather than -301.
  neutronOnly.replace("DetectorType=\"Gamma\"", "DetectorType=\"Neutron\"");
  EXPECT_EQ(d.hdImportN42(write(QStringLiteral("n.n42"), neutronOnly)), -101);
}

// A file is found by its whole name, whatever its characters; a name that
// cannot be spelt for the system (a zero character, a lone surrogate) is
// refused rather than opening another file, such as the one its first part
// names.
TEST_F(Imports, N42NamesOfEveryKindReachTheirFile) {
  QFile fixture(QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/portal_2006.n42"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray portal = fixture.readAll();
  // In the first name, "#" would begin a fragment if the path were treated as a URL. The second
  // mixes characters within Latin-1 with one outside it, which a conversion to Latin-1 would lose.
  for (const QString& name : {QStringLiteral("plain ~#!.n42"), QStringLiteral("Pr\u00fcfung \u00bd \u4e2d.n42")}) {
    SCOPED_TRACE(name.toStdString());
    CGammaDoc d;
    ASSERT_EQ(d.hdImportN42(write(name, portal)), 0);
    int n = 0;
    ASSERT_EQ(d.hdGetNoOfChns(&n), 0);
    EXPECT_EQ(n, 16384);
  }
  // The file "a" holds a spectrum that imports well. A reader that ended the name at the zero
  // character would open it and return 0, so the expected -301 tells the two apart.
  const QString first = write(QStringLiteral("a"), portal);
  QString lone = first;
  // 0xD800 is the first half of a surrogate pair; without its second half it has no UTF-8 form.
  lone.append(QChar(0xD800));
  for (const QString& name : {first + QChar(0) + QStringLiteral("b.n42"), lone}) {
    CGammaDoc d;
    fill(d);
    const State before = state(d);
    EXPECT_EQ(d.hdImportN42(name), -301);
    EXPECT_TRUE(state(d) == before);
    QString message;
    d.hdGetLastMessage(&message);
    EXPECT_TRUE(message.contains(QLatin1String("not valid UTF-8"))) << message.toStdString();
  }
}

// The sums of a spectrum read from a file, whose counts lie far apart among
// zeros: channel 2000 holds 5, 5001 holds 7 and 5002 holds 9. The peak
// region 1990 .. 5001 (its last channel included for new counts) holds 12.
TEST_F(Imports, CountsOfAFileGiveTheDocumentsSums) {
  QByteArray text;
  for (int ch = 0; ch < 5003; ++ch) text += ch == 2000 ? "5\n" : ch == 5001 ? "7\n" : ch == 5002 ? "9\n" : "0\n";
  // Both files describe the same 5003 channels. In the N42 form 2000 zeros fill channels 0 to
  // 1999, 5 lands on 2000, 3000 zeros fill 2001 to 5000, and 7 and 9 land on 5001 and 5002.
  const struct {
    const char* name;
    QByteArray bytes;
    bool n42;
  } files[] = {
      {"sparse.n42",
       "<RadInstrumentData><RadMeasurement><Spectrum><ChannelData compressionCode=\"CountedZeroes\">"
       "0 2000 5 0 3000 7 9</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>",
       true},
      {"sparse.txt", text, false},
  };
  for (const auto& f : files) {
    CGammaDoc d;
    fill(d);
    // The region is set while the document still holds the 8 channels of fill(), so its sum must
    // come from the imported counts: 5 + 7 = 12, with the 9 at channel 5002 just outside.
    ASSERT_EQ(d.hdSetPMRegion(1990, 5001), 0);
    const QString path = write(QString::fromLatin1(f.name), f.bytes);
    ASSERT_EQ(f.n42 ? d.hdImportN42(path) : d.hdImportTXT(path), 0) << f.name;
    int n = 0;
    ASSERT_EQ(d.hdGetNoOfChns(&n), 0);
    EXPECT_EQ(n, 5003) << f.name;
    EXPECT_EQ(I::totalCounts(d), 21.0) << f.name;
    EXPECT_EQ(I::regionCounts(d), 12.0) << f.name;
    std::vector<uint32_t> counts;
    ASSERT_EQ(d.hdGetDocSpectrum(&counts), 0);
    // These three channels alone make up the total of 21, so no count was moved to another
    // channel.
    EXPECT_EQ(counts[2000] + counts[5001] + counts[5002], 21u) << f.name;
  }
}

// A table of energies and counts calibrates the document it is read into;
// E = 10 + 2 ch keV at the three channels.
TEST_F(Imports, TextTableOfEnergiesCalibratesTheDocument) {
  CGammaDoc d;
  fill(d);
  ASSERT_EQ(d.hdImportTXT(write(QStringLiteral("t.txt"), "Energy, Data\n10, 5\n12, 6\n14, 7\n")),
            0);
  const State s = state(d);
  EXPECT_EQ(s.counts, (std::vector<uint32_t>{5, 6, 7}));
  // fill() left coefficients 1, 2 and 0.5. The table's slope is 2 as well, so it is the change to
  // 10 here and to 0 in the quadratic term that shows the calibration was replaced.
  EXPECT_NEAR(s.c[0], 10, 1e-9);
  EXPECT_NEAR(s.c[2], 2, 1e-9);
  EXPECT_NEAR(s.c[4], 0, 1e-9);
  bool calibrated = false;
  d.hdIsDocEnCalibrated(&calibrated, nullptr);
  EXPECT_TRUE(calibrated);
}

TEST_F(Imports, EncodedTextReader) {
  CGammaDoc d;
  // FF FE marks little-endian UTF-16, and E9 00 is one character that becomes the two bytes C3 A9
  // in UTF-8. The length 6 is given because the text contains zeros, at which a length taken from
  // the string would stop. The literal is split so that the A is not read as another digit of the
  // hex escape.
  EXPECT_EQ(d.readEncodedFile(write(QStringLiteral("le.txt"), QByteArray("\xFF\xFE" "A\0\xE9\0", 6))
                                  .toLocal8Bit()
                                  .constData()),
            "A\xC3\xA9");
  // This reader returns text and no code, so a file that does not exist shows only as an empty
  // string.
  EXPECT_EQ(d.readEncodedFile(dir.filePath(QStringLiteral("none")).toLocal8Bit().constData()), "");
}

// Only regular files are read: a folder, an endless device and a FIFO that
// no one writes are refused at once with -301 and the reason, every reader
// alike, and the document is unchanged. Each read runs in a child process
// with a timeout, so a reader that waits or fills memory fails the test
// instead of hanging the suite.
TEST_F(Imports, EveryReaderRefusesWhatIsNotARegularFile) {
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  // Opening a FIFO for reading normally blocks until some process opens it for writing, which
  // nothing here does.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = dir.filePath(QStringLiteral("folder.gxml"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // The lambdas bring readers with different parameters and results to one form that returns -301
  // for a refusal. The merging writer's -302 is mapped to it, and so is the empty text of
  // readEncodedFile; any other result of these two becomes 0, which fails the check of the exit
  // code.
  struct Reader {
    const char* name;
    std::function<int(CGammaDoc&, const QString&)> read;
  } readers[] = {
      {"SPE", [](CGammaDoc& d, const QString& p) { return d.hdImportSPE(p); }},
      {"text", [](CGammaDoc& d, const QString& p) { return d.hdImportTXT(p); }},
      {"CHN", [](CGammaDoc& d, const QString& p) { return d.hdImportCHN(p.toLocal8Bit().constData()); }},
      {"CNF", [](CGammaDoc& d, const QString& p) { return d.hdImportCNF(p); }},
      {"N42", [](CGammaDoc& d, const QString& p) { return d.hdImportN42(p); }},
      {"ZXML", [](CGammaDoc& d, const QString& p) { return d.hdImportZXML(p); }},
      {"GXML", [](CGammaDoc& d, const QString& p) { return d.hdReadGXML(p, GXML_DOCUMENT, false, false); }},
      // The merging writer reads the file it merges into (and refuses with
      // its own code).
      {"GXML merge",
       [](CGammaDoc& d, const QString& p) { return d.hdWriteGXML(p, GXML_SPECTRUM, false) == -302 ? -301 : 0; }},
      {"encoded text",
       [](CGammaDoc& d, const QString& p) { return d.readEncodedFile(p.toLocal8Bit().constData()).empty() ? -301 : 0; }},
  };
  for (const QString& path : {folder, QStringLiteral("/dev/zero"), fifo}) {
    for (const Reader& r : readers) {
      SCOPED_TRACE(path.toStdString() + " " + r.name);
      const velotra_test::ChildResult child = velotra_test::runInChild(
          [&] {
            // The document is built inside the child, so nothing a reader does to it reaches the
            // next case.
            CGammaDoc d;
            fill(d);
            const State before = state(d);
            const int rc = r.read(d, path);
            QString message;
            // Checks made in the child are reported through its exit code: 1 stands for a message
            // without the path or a changed document, and otherwise the reader's own code is
            // passed on.
            gxGetLastMessage(&d, &message);
            // The reason names the file; nothing of the document changed.
            if (!message.contains(path) || !(state(d) == before)) return 1;
            return rc;
          },
          20);
      ASSERT_TRUE(child.finished) << "the reader did not return";
      // An exit status keeps only the low eight bits, so -301 arrives as 211, which differs from
      // both 0 and 1.
      EXPECT_EQ(child.exitCode, -301 & 0xFF);
    }
  }
}
