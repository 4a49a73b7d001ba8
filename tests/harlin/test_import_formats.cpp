// The spectrum file parsers against the real files of other vendors and
// against hand-made cases. Expected values of the binary files are decoded
// here from the published layouts; those of the text files were read with a
// separate script and written down.
#include <gtest/gtest.h>

#include "VelotraTestData.h"

#include <QFile>
#include <QTextStream>
#include <QTimeZone>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

#include "HarlinNow.h"
#include "SpectrumFiles.h"

using namespace harlin;

namespace {

QString dataDir() { return velotra_test::spectraDir() + QLatin1Char('/'); }

QByteArray readAll(const QString& name) {
  QFile f(dataDir() + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

uint64_t total(const SpectrumCounts& c) { return std::accumulate(c.begin(), c.end(), uint64_t{0}); }

uint16_t le16(const QByteArray& b, int o) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[o]) | (static_cast<unsigned char>(b[o + 1]) << 8));
}
uint32_t le32(const QByteArray& b, int o) { return le16(b, o) | (static_cast<uint32_t>(le16(b, o + 2)) << 16); }
uint64_t le64(const QByteArray& b, int o) { return le32(b, o) | (static_cast<uint64_t>(le32(b, o + 4)) << 32); }

QByteArray le(uint64_t v, int width) {
  QByteArray b;
  for (int i = 0; i < width; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  return b;
}

void put(QByteArray* b, int offset, const QByteArray& v) {
  if (b->size() < offset + v.size()) b->append(QByteArray(offset + v.size() - b->size(), '\0'));
  b->replace(offset, v.size(), v);
}

}  // namespace

// ---------------------------------------------------------------- real files

struct SpeCase {
  const char* file;
  int channels;
  uint64_t total;
  double live, real;
  QDateTime start;
  bool calibrated;
  double c0, c1, c2;
};

TEST(RealFiles, SpeFilesImportWithTheirCountsTimesDatesAndCalibrations) {
  VELOTRA_REQUIRE_SPECTRA();
  const SpeCase cases[] = {
      {"1110C NAA cave pottery.Spe", 16384, 304706, 16543, 16557,
       QDateTime(QDate(2017, 4, 25), QTime(12, 54, 27)), true, -3.508700E-002, 1.828039E-001, -6.866130E-010},
      {"SGM102432.spe", 4094, 166239, 300, 300, QDateTime(QDate(2018, 7, 11), QTime(0, 0, 0)), false, 0, 0, 0},
      {"nai_detector.spe", 1001, 398163, 3600, 3600, QDateTime(QDate(2018, 3, 26), QTime(0, 0, 0)), false, 0, 0, 0},
      // Its calibration is all zeros: none is made up.
      {"digibase_5min_30_1.spe", 1024, 892301, 296, 300, QDateTime(QDate(2018, 2, 9), QTime(10, 3, 36)), false, 0, 0,
       0},
  };
  for (const SpeCase& c : cases) {
    SCOPED_TRACE(c.file);
    SpectrumFileData d;
    const ParseResult r = parseSpe(readAll(QString::fromLatin1(c.file)), &d);
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    ASSERT_TRUE(d.hasCounts);
    EXPECT_EQ(d.counts.size(), static_cast<size_t>(c.channels));
    EXPECT_EQ(d.firstChannel, 0);
    EXPECT_EQ(d.lastChannel, c.channels - 1);
    EXPECT_EQ(total(d.counts), c.total);
    EXPECT_TRUE(d.hasTimes);
    EXPECT_EQ(d.liveTime, c.live);
    EXPECT_EQ(d.realTime, c.real);
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(d.stop, c.start.addSecs(static_cast<qint64>(c.real)));
    EXPECT_EQ(d.hasEnergyCalibration, c.calibrated);
    if (c.calibrated) {
      EXPECT_DOUBLE_EQ(d.energy[0], c.c0);
      EXPECT_DOUBLE_EQ(d.energy[1], c.c1);
      EXPECT_DOUBLE_EQ(d.energy[2], c.c2);
    }
  }
}

TEST(RealFiles, ChnAgreesWithItsHeaderAndWithTheSpeOfTheSameMeasurement) {
  VELOTRA_REQUIRE_SPECTRA();
  const QByteArray raw = readAll(QStringLiteral("1110C NAA cave pottery.CHN"));
  ASSERT_GE(raw.size(), 32);
  SpectrumFileData chn;
  const ParseResult r = parseChn(raw, &chn);
  ASSERT_EQ(r.code, 0) << r.message.toStdString();

  // Header decoded by hand.
  const int n = le16(raw, 30);
  EXPECT_EQ(n, 16384);
  ASSERT_EQ(chn.counts.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(chn.counts[static_cast<size_t>(i)], le32(raw, 32 + 4 * i)) << i;
  EXPECT_EQ(chn.realTime, static_cast<int32_t>(le32(raw, 8)) / 50.0);
  EXPECT_EQ(chn.liveTime, static_cast<int32_t>(le32(raw, 12)) / 50.0);
  EXPECT_EQ(raw.mid(16, 7), QByteArray("25Apr17"));
  EXPECT_EQ(chn.start, QDateTime(QDate(2017, 4, 25), QTime(12, 54, 27)));
  EXPECT_EQ(static_cast<int16_t>(le16(raw, 32 + 4 * n)), -102);
  float c1;
  const uint32_t bits = le32(raw, 32 + 4 * n + 8);
  std::memcpy(&c1, &bits, 4);
  EXPECT_EQ(chn.energy[1], static_cast<double>(c1));

  // The SPE of the same measurement: counts, times and start agree exactly,
  // the calibration to single precision.
  SpectrumFileData spe;
  ASSERT_EQ(parseSpe(readAll(QStringLiteral("1110C NAA cave pottery.Spe")), &spe).code, 0);
  EXPECT_EQ(spe.counts, chn.counts);
  EXPECT_EQ(spe.liveTime, chn.liveTime);
  EXPECT_EQ(spe.realTime, chn.realTime);
  EXPECT_EQ(spe.start, chn.start);
  EXPECT_EQ(spe.stop, chn.stop);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(spe.energy[i], chn.energy[i], 1e-7 * std::fabs(spe.energy[i]) + 1e-15);
}

TEST(RealFiles, CnfAgreesWithItsBlocksDecodedByHand) {
  VELOTRA_REQUIRE_SPECTRA();
  const QByteArray raw = readAll(QStringLiteral("2025-11-11_17-43-19-121196.cnf"));
  ASSERT_GT(raw.size(), 512);
  uint32_t P = 0, D = 0;
  for (int k = 0; le32(raw, 112 + 48 * k) != 0; ++k) {
    if (le32(raw, 112 + 48 * k) == 0x12000) P = le32(raw, 122 + 48 * k);
    if (le32(raw, 112 + 48 * k) == 0x12005) D = le32(raw, 122 + 48 * k);
  }
  ASSERT_TRUE(P && D);
  const int n = 256 * static_cast<unsigned char>(raw[P + 186]);
  EXPECT_EQ(n, 4096);
  const uint32_t T = P + le16(raw, P + 36);
  // This file was saved without times and start: the fields are zeros.
  EXPECT_EQ(le64(raw, T + 49) | le64(raw, T + 57) | le64(raw, T + 65), 0u);

  SpectrumFileData d;
  const ParseResult r = parseCnf(raw, &d);
  ASSERT_EQ(r.code, 0) << r.message.toStdString();
  ASSERT_EQ(d.counts.size(), static_cast<size_t>(n));
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(d.counts[static_cast<size_t>(i)], le32(raw, D + 512 + 4 * i));
    sum += le32(raw, D + 512 + 4 * i);
  }
  EXPECT_EQ(total(d.counts), sum);
  EXPECT_EQ(sum, 31320u);
  EXPECT_EQ(d.lastChannel, 4095);
  EXPECT_TRUE(d.hasTimes);
  EXPECT_EQ(d.liveTime, 0.0);
  EXPECT_EQ(d.realTime, 0.0);
  EXPECT_FALSE(d.hasStart);
  // PDP-11 words of 0, 4 * 0.5, 0 at the calibration record.
  const uint32_t A = P + le16(raw, P + 34);
  EXPECT_EQ(le16(raw, A + 120), 0x4000);
  ASSERT_TRUE(d.hasEnergyCalibration);
  EXPECT_EQ(d.energy[0], 0.0);
  EXPECT_EQ(d.energy[1], 0.5);
  EXPECT_EQ(d.energy[2], 0.0);
}

TEST(RealFiles, N42of2011ImportsItsMeasurementAndCalibration) {
  VELOTRA_REQUIRE_SPECTRA();
  SpectrumFileData d;
  const ParseResult r = parseN42(readAll(QStringLiteral("Mn56_DetX_Shielded.n42")), &d);
  ASSERT_EQ(r.code, 0) << r.message.toStdString();
  EXPECT_EQ(d.counts.size(), 16384u);
  EXPECT_EQ(total(d.counts), 698514u);
  EXPECT_EQ(d.counts[0], 0u);
  EXPECT_EQ(d.counts[36], 2u);  // "0 36 2": 36 zeros, then 2
  EXPECT_DOUBLE_EQ(d.liveTime, 1800.0);
  EXPECT_DOUBLE_EQ(d.realTime, 1824.650024);
  EXPECT_EQ(d.start, QDateTime(QDate(2013, 12, 26), QTime(21, 15, 0), Qt::UTC));
  EXPECT_EQ(d.stop, d.start.addSecs(1824));
  // Its coefficients -0.32 + 0.4888 ch, kept with its seven deviation pairs,
  // which the document applies to them.
  ASSERT_TRUE(d.hasEnergyCalibration);
  EXPECT_EQ(d.energy[0], -0.319999993);
  EXPECT_EQ(d.energy[1], 0.488827497);
  EXPECT_EQ(d.energy[2], 0.0);
  EXPECT_EQ(d.deviationEnergies, (std::vector<double>{60, 356, 583, 662, 1173, 1332, 2614}));
  EXPECT_EQ(d.deviationOffsets, (std::vector<double>{0, -0.589999974, -0.75, -0.550000012,
                                                     0.0700000003, -0.0799999982, 0}));
  EXPECT_TRUE(d.notes.isEmpty()) << d.notes.join(QLatin1Char(' ')).toStdString();
}

// ---------------------------------------------------------------- SPE rules

TEST(Spe, SectionsInAnyOrderWithEveryLineEnd) {
  const QByteArray body =
      "$DATA:\n0 3\n1 2\n3 4\njunk line\n$MEAS_TIM:\n100 120.7\n$SPEC_ID:\nSample 7\n$DATE_MEA:\n03/15/2024 "
      "12:00:00\n$SPEC_CAL:\n0.5 0.25 0\n";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    QByteArray b = body;
    b.replace("\n", end);
    SpectrumFileData d;
    ASSERT_EQ(parseSpe(b, &d).code, 0) << end;
    EXPECT_EQ(d.counts, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(d.sampleId, QStringLiteral("Sample 7"));
    EXPECT_EQ(d.liveTime, 100.0);
    EXPECT_EQ(d.realTime, 120.7);
    EXPECT_EQ(d.start, QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0)));
    EXPECT_EQ(d.stop, QDateTime(QDate(2024, 3, 15), QTime(12, 2, 0)));
    EXPECT_EQ(d.energy[1], 0.25);
  }
}

// Counts as files lay them out, in columns padded with spaces, and every
// other way values may stand: each is read, or the file refused, alike.
TEST(Spe, CountsHoweverTheyStand) {
  const struct {
    const char* data;
    std::vector<uint32_t> counts;  // empty: refused, saying `said`
    const char* said;
  } cases[] = {
      {"0 3\n     0\n   536\r\n\t629\n  663", {0, 536, 629, 663}, nullptr},
      {"0 2\n 1\n\n   \n 2\r\r 3\n", {1, 2, 3}, nullptr},
      {"0 1\n123456789\n4294967295\n", {123456789u, 4294967295u}, nullptr},
      // Runs of spaces shorter and longer than eight, and one to the end.
      {"0 4\n       7\n        8\n         9\n                10\n                 11\n", {7, 8, 9, 10, 11}, nullptr},
      {"0 1\n 1\n                 ", {}, "ends after 1 of 2 counts"},
      {"0 2\n1\u00A02\v3\n", {1, 2, 3}, nullptr},  // a no-break space
      {"0 2\n 1\n$MEAS_TIM:\n 2 3\n", {}, "ends after 1 of 3 counts"},
      {"0 1\n 1\n  $2\n", {}, "count \"$2\" of channel 1"},
      {"0 1\n 1 2x\n", {}, "count \"2x\" of channel 1"},
      {"0 1\n 1 12345678901\n", {}, "count \"12345678901\" of channel 1"},
  };
  for (const auto& c : cases) {
    SpectrumFileData d;
    const ParseResult r = parseSpe(QByteArray("$DATA:\n") + c.data, &d);
    if (c.said) {
      EXPECT_EQ(r.code, -301) << c.data;
      EXPECT_TRUE(r.message.contains(QLatin1String(c.said))) << r.message.toStdString();
      continue;
    }
    ASSERT_EQ(r.code, 0) << c.data << r.message.toStdString();
    EXPECT_EQ(d.counts, c.counts) << c.data;
  }
}

TEST(Spe, KeywordWithTrailingSpaceIsNotASection) {
  SpectrumFileData d;
  ASSERT_EQ(parseSpe("$SPEC_ID: \nx\n$DATA:\n0 1\n5 6\n", &d).code, 0);
  EXPECT_FALSE(d.hasSampleId);
}

TEST(Spe, DeviceSections) {
  SpectrumFileData d;
  ASSERT_EQ(parseSpe("$DEVICE_ID:\nMCA-8 SN123\n$ACQ_SETTINGS:\n4 10 20\n$HRDW_PARAMS:\npha 800.5 1 2 3 4 5 6 7 8 9 "
                     "10 11\n$DATA:\n0 1\n5 6\n",
                     &d)
                .code,
            0);
  EXPECT_EQ(d.deviceName, QStringLiteral("MCA-8"));
  EXPECT_EQ(d.deviceSerial, QStringLiteral("SN123"));
  EXPECT_EQ(d.acquisitionMode, 4);
  EXPECT_EQ(d.presetValue, 20.0f);  // both consumed, the second kept
  EXPECT_EQ(d.mcaMode, 1);          // only "PHA" exactly is mode 0
  EXPECT_EQ(d.highVoltage, 800.5f);
  EXPECT_EQ(d.hardware[0], 1);
  EXPECT_EQ(d.hardware[10], 11);
  ASSERT_EQ(parseSpe("$HRDW_PARAMS:\nPHA 1\n$DATA:\n0 1\n5 6\n", &d).code, 0);
  EXPECT_EQ(d.mcaMode, 0);
}

TEST(Spe, WindowAboveZeroKeepsEveryCountOnItsChannel) {
  SpectrumFileData d;
  ASSERT_EQ(parseSpe("$DATA:\n2 5\n10 20 30 40\n", &d).code, 0);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{0, 0, 10, 20, 30, 40}));
  EXPECT_EQ(d.firstChannel, 2);
  EXPECT_EQ(d.lastChannel, 5);
}

TEST(Spe, CalibrationFromTheMcaSoftwareSections) {
  SpectrumFileData d;
  ASSERT_EQ(parseSpe("$ENER_FIT:\n1.5 0.5\n$DATA:\n0 1\n1 1\n", &d).code, 0);
  EXPECT_TRUE(d.hasEnergyCalibration);
  EXPECT_EQ(d.energy[0], 1.5);
  EXPECT_EQ(d.energy[1], 0.5);
  // "$SPEC_CAL:" wins over the others.
  ASSERT_EQ(parseSpe("$MCA_CAL:\n2\n3 4\n$SPEC_CAL:\n1 2 3\n$DATA:\n0 1\n1 1\n", &d).code, 0);
  EXPECT_EQ(d.energy[2], 3.0);
  ASSERT_EQ(parseSpe("$MCA_CAL:\n2\n3 4\n$DATA:\n0 1\n1 1\n", &d).code, 0);
  EXPECT_EQ(d.energy[0], 3.0);
  EXPECT_EQ(d.energy[2], 0.0);
}

// A calibration from any of the three sections that is damaged, falls or
// is a denormal is refused, naming the section and the value; one that
// rises over the spectrum's 8 channels is taken.
TEST(Spe, DamagedCalibrationsAreRefused) {
  const struct {
    const char* section;
    const char* said;  // nullptr: taken
  } cases[] = {
      {"$MCA_CAL:\n2\n5 -0.5\n", "$MCA_CAL: the energy calibration 5 -0.5 0 does not rise with the channel: "
                                "its slope at channel 0 is -0.5 keV per channel"},
      {"$ENER_FIT:\n1 0\n", "$ENER_FIT: the energy calibration 1 0 0 does not rise"},
      // 0.5 - 2 * 0.1 * 7 = -0.9 at the last channel; 0.5 - 2 * 0.01 * 7 =
      // 0.36 still rises.
      {"$MCA_CAL:\n3\n0 0.5 -0.1\n", "its slope at channel 7 is -0.9 keV per channel"},
      {"$MCA_CAL:\n3\n0 0.5 -0.01\n", nullptr},
      {"$SPEC_CAL:\n0 0.5 -0.1\n", "$SPEC_CAL: the energy calibration 0 0.5 -0.1 does not rise"},
      {"$ENER_FIT:\n1e-320 0.5\n", "$ENER_FIT: energy calibration coefficient 1"},
      {"$MCA_CAL:\n2\n1 1e-400\n", "$MCA_CAL: energy calibration coefficient 2 \"1e-400\" is a number too close to 0"},
      {"$SPEC_CAL:\nx 0.5 0\n", "$SPEC_CAL: energy calibration coefficient 1 \"x\" is not a number"},
  };
  for (const auto& c : cases) {
    SpectrumFileData d;
    const ParseResult r = parseSpe(QByteArray(c.section) + "$DATA:\n0 7\n1 2 3 4 5 6 7 8\n", &d);
    if (!c.said) {
      EXPECT_EQ(r.code, 0) << c.section << r.message.toStdString();
      EXPECT_EQ(d.energy[2], -0.01);
      continue;
    }
    EXPECT_EQ(r.code, -301) << c.section;
    EXPECT_TRUE(r.message.contains(QLatin1String(c.said))) << r.message.toStdString();
  }
}

TEST(Spe, BrokenFilesAreRefused) {
  const char* bad[] = {
      "",                                      // empty
      "$SPEC_ID:\nno data\n",                  // no $DATA:
      "$DATA:\n",                              // no range
      "$DATA:\n0 9\n1 2 3\n",                  // truncated counts
      "$DATA:\n0 32768\n1\n",                  // more than 32768 channels
      "$DATA:\n0 1\n1 4294967296\n",           // count beyond 32 bits
      "$DATA:\n0 1\n1 -2\n",                   // negative count
      "$DATA:\n5 5\n1 2 3\n",                  // a range of no channels
      "$DATA:\n-1 100\n1 2 3\n",
  };
  for (const char* b : bad) {
    SpectrumFileData d;
    EXPECT_EQ(parseSpe(QByteArray(b), &d).code, -301) << b;
  }
  SpectrumFileData d;
  EXPECT_EQ(parseSpe("$MEAS_TIM:\n-1 5\n$DATA:\n0 1\n1 1\n", &d).code, -13);
  // Times that are there but no numbers are damaged, not missing.
  EXPECT_EQ(parseSpe("$MEAS_TIM:\nnan 5\n$DATA:\n0 1\n1 1\n", &d).code, -13);
  EXPECT_EQ(parseSpe("$MEAS_TIM:\n100\n$DATA:\n0 1\n1 1\n", &d).code, -13);
}

TEST(Spe, ExportLayout) {
  SpectrumExportData e;
  e.sampleId = QStringLiteral("S1");
  e.start = QDateTime(QDate(2024, 3, 15), QTime(11, 58, 0));
  e.liveTime = 100;
  e.realTime = 120.7;
  e.energy[0] = 0.5;
  e.energy[1] = -0.25;
  e.energy[2] = 0;
  e.counts.resize(1001);
  for (size_t i = 0; i < e.counts.size(); ++i) e.counts[i] = static_cast<uint32_t>(i);
  const QString text = QString::fromUtf8(writeSpe(e));
  QStringList lines = text.split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 10);
  EXPECT_EQ(lines[0], QStringLiteral("$SPEC_ID:"));
  EXPECT_EQ(lines[3], QStringLiteral("03-15-2024  11:58:00"));
  EXPECT_EQ(lines[5], QStringLiteral(" 100           120.7"));
  // The minus sign takes the column before the digits of the second field.
  EXPECT_EQ(lines[7], QStringLiteral(" 0.5") + QString(10, QLatin1Char(' ')) + QStringLiteral("-0.25") +
                          QString(10, QLatin1Char(' ')) + QStringLiteral("0"));
  EXPECT_EQ(lines[9], QStringLiteral(" 0             1000"));
  // 1001 channels: 126 count lines, the last with one padded count.
  EXPECT_EQ(lines.size(), 10 + 126 + 1);
  EXPECT_EQ(lines[10], QStringLiteral(" 0             1             2             3             4             5     "
                                      "        6             7 "));
  EXPECT_EQ(lines[135], QStringLiteral(" 1000           "));
}

TEST(Spe, ExportThenParseRestoresEverything) {
  SpectrumExportData e;
  e.sampleId = QStringLiteral("round trip");
  e.start = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
  e.liveTime = 1234.56789;
  e.realTime = 2345.6789;
  e.energy[0] = -1.23456789;
  e.energy[1] = 0.3333333;
  e.energy[2] = -2.5e-7;
  // Counts an analyser can have recorded in that live time, the widest count
  // among them.
  std::mt19937 gen(7);
  e.counts.resize(32768);
  for (uint32_t& c : e.counts) c = gen() % 100000;
  e.counts[9] = 4294967295u;
  SpectrumFileData d;
  ASSERT_EQ(parseSpe(writeSpe(e), &d).code, 0);
  EXPECT_EQ(d.counts, e.counts);
  EXPECT_EQ(d.sampleId, e.sampleId);
  EXPECT_EQ(d.start, e.start);
  EXPECT_DOUBLE_EQ(d.liveTime, 1234.57);
  EXPECT_DOUBLE_EQ(d.realTime, 2345.68);
  EXPECT_DOUBLE_EQ(d.energy[0], -1.23457);
  EXPECT_DOUBLE_EQ(d.energy[1], 0.333333);
  EXPECT_DOUBLE_EQ(d.energy[2], -2.5e-7);
}

// A sample's name the file cannot hold as it is still comes back on its own
// line, with the counts after it.
TEST(Spe, ExportedSampleNamesStayOnTheirLine) {
  const struct {
    QString id, read;
  } cases[] = {
      {QStringLiteral("A\nB"), QStringLiteral("A B")},
      {QStringLiteral("A\r\n$DATA:\n0 0\r9"), QStringLiteral("A $DATA: 0 0 9")},
      {QStringLiteral("$DATA:"), QStringLiteral(" $DATA:")},
      {QStringLiteral("A") + QChar(0) + QStringLiteral("B"), QStringLiteral("AB")},
  };
  for (const auto& t : cases) {
    SpectrumExportData e;
    e.sampleId = t.id;
    e.counts = {5, 6, 7};
    SpectrumFileData d;
    ASSERT_EQ(parseSpe(writeSpe(e), &d).code, 0) << t.read.toStdString();
    EXPECT_EQ(d.sampleId, t.read);
    EXPECT_EQ(d.counts, e.counts) << t.read.toStdString();
  }
}

// ---------------------------------------------------------------- GetBlock

TEST(GetBlockHelper, FindsWholeLinesOnlyAndLeavesTheStreamAfterThem) {
  QString text = QStringLiteral("a\r\n$X:  \n$X:\r\nnext\n");
  QTextStream s(&text);
  EXPECT_TRUE(GetBlock(s, "$X:"));
  EXPECT_EQ(s.readLine(), QStringLiteral("next"));
  EXPECT_FALSE(GetBlock(s, "$X:"));
  s.seek(0);
  EXPECT_FALSE(GetBlock(s, "$x:"));
}

// ---------------------------------------------------------------- text

TEST(Txt, SeparatorsRoundingAndHeader) {
  SpectrumFileData d;
  ASSERT_EQ(parseTxt("1,2;3\t4 5\n6\n", &d).code, 0);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(d.lastChannel, 5);
  ASSERT_EQ(parseTxt("counts\r\n2.5 3.5 2.4\r\n", &d).code, 0);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{3, 4, 2}));
  ASSERT_EQ(d.notes.size(), 1);
  EXPECT_TRUE(d.notes[0].contains(QStringLiteral("3 counts that were not whole"))) << d.notes[0].toStdString();
  ASSERT_EQ(parseTxt("$MEAS_TIME: 100 100\r7\r8\r", &d).code, 0);
  EXPECT_TRUE(d.hasTimes);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{7, 8}));
  // Damaged times are refused, never taken for counts or for no times.
  // A live time alone on the header's line would take the first count for
  // the real time.
  for (const char* h :
       {"$MEAS_TIME: 0 100\n7\n", "$MEAS_TIME: 200 100\n7\n", "$MEAS_TIME: 1e 100\n7\n",
        "$MEAS_TIME: 100\n5000\n7\n", "$MEAS_TIME:\n100\r120\n7\n"})
    EXPECT_EQ(parseTxt(h, &d).code, -13) << h;
  ASSERT_EQ(parseTxt("$MEAS_TIME:\n100 120\n7\n", &d).code, 0);  // both on the next line
  EXPECT_EQ(d.realTime, 120);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{7}));
  ASSERT_EQ(parseTxt("1234567890 \n5\n", &d).code, 0);  // 11 characters, no keyword: data
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{1234567890u, 5}));
}

// A list of counts one to a line, the way most are written, read alike
// wherever a line holds something else.
TEST(Txt, CountsOneToALine) {
  const struct {
    const char* text;
    std::vector<uint32_t> counts;  // empty: refused, saying `said`
    const char* said;
  } cases[] = {
      {"5\n6\r\n7\n\n 8\n9", {5, 6, 7, 8, 9}, nullptr},
      {"5\n6\n7.5\n8\n", {5, 6, 8, 8}, nullptr},
      {"5\n6\n1234567890\n7\n", {5, 6, 1234567890u, 7}, nullptr},
      {"5\n6\n7 8\n9\n", {}, "line 3 holds 2 values, the lines of values before it 1"},
      {"5\n\n6\n7\n8 9\n", {}, "line 5 holds 2 values, the lines of values before it 1"},
      // A word among the counts would move every count after it.
      {"5\n6\r\nn/a\n8\n", {}, "line 3: \"n/a\" is not a number"},
      {"5\n6\n8\nEND\n", {}, "line 4: \"END\" is not a number"},
      {"2.5 3.5 2.4\r\nchannel counts\r\n", {}, "line 2: \"channel\" is not a number"},
  };
  for (const auto& c : cases) {
    SpectrumFileData d;
    const ParseResult r = parseTxt(QByteArray(c.text), &d);
    if (c.said) {
      EXPECT_EQ(r.code, -301) << c.text;
      EXPECT_TRUE(r.message.contains(QLatin1String(c.said))) << r.message.toStdString();
      continue;
    }
    ASSERT_EQ(r.code, 0) << c.text << r.message.toStdString();
    EXPECT_EQ(d.counts, c.counts) << c.text;
    EXPECT_EQ(d.lastChannel, int(c.counts.size()) - 1) << c.text;
  }
}

// A decimal is read whole wherever its whole part or fraction ends: a
// count is the value rounded, halves away from zero.
TEST(Txt, DecimalsOfEveryLength) {
  const struct {
    const char* text;
    uint32_t count;
  } cases[] = {
      {"7.", 7},
      {"00000000.50", 1},
      {"8.4999999999999", 8},
      {"8.5000000000000", 9},
      {"0.4999999999999999", 0},   // 16 digits after the point
      {"0.49999999999999994", 0},  // 17: more than 53 bits
      {"2.50000000000000001", 3},  // more digits than the short way reads
      {"123456789.5", 123456790},  // the longest whole part read as a count
      {"1234567890.5", 1234567891},
      {"4294967294.5000000001", 4294967295u},
  };
  for (const auto& c : cases) {
    SpectrumFileData d;
    ASSERT_EQ(parseTxt(QByteArray(c.text) + " 4\n", &d).code, 0) << c.text;
    EXPECT_EQ(d.counts, (std::vector<uint32_t>{c.count, 4})) << c.text;
  }
}

TEST(Txt, BadValuesAreRefused) {
  const char* bad[] = {"", "words only\n", "1 -2 3\n", "1 4294967296\n", "1 -0.6\n", "1 -0.4\n"};
  for (const char* b : bad) {
    SpectrumFileData d;
    EXPECT_EQ(parseTxt(QByteArray(b), &d).code, -301) << b;
  }
  SpectrumFileData d;
  ASSERT_EQ(parseTxt("1 -0 4294967295\n", &d).code, 0);  // the largest count
  EXPECT_EQ(d.counts[2], 4294967295u);
  EXPECT_EQ(parseTxt(QByteArray("1 2\0 3", 6), &d).code, -301);
  EXPECT_EQ(parseTxt(QByteArray("1 \xff\xfe 3"), &d).code, -301);
  EXPECT_EQ(parseTxt(QByteArray(32769 * 2, '1').replace("11", "1\n"), &d).code, -301);
  ASSERT_EQ(parseTxt(QByteArray(32768 * 2, '1').replace("11", "1\n"), &d).code, 0);
  EXPECT_EQ(d.counts, std::vector<uint32_t>(32768, 1));
  // A refused count names its channel; a heading is no channel.
  for (const char* b : {"counts\n5\n6\n-3\n7\n", "5 6 4294967296.2 8\n"}) {
    const ParseResult r = parseTxt(QByteArray(b), &d);
    EXPECT_EQ(r.code, -301) << b;
    EXPECT_TRUE(r.message.contains(QStringLiteral("in channel 2"))) << r.message.toStdString();
  }
}

// Columns as other programs write them: the last one is the counts; a first
// column of channel numbers places them, a column of energies gives the
// calibration. The energies below are E = 2 + 0.5 ch + 0.001 ch^2 keV at
// ch = 0 .. 5 (2, 2.501, 3.004, 3.509, 4.016, 4.525), so the fit must give
// exactly those three coefficients.
TEST(Txt, ColumnTables) {
  struct Case {
    const char* text;
    std::vector<uint32_t> counts;
    int first;
    bool calibrated;
    double energy[3];
  } cases[] = {
      {"Energy, Data\n2, 4\n2.501, 0\n3.004, 7\n3.509, 1\n4.016, 2\n4.525, 9\n",
       {4, 0, 7, 1, 2, 9},
       0,
       true,
       {2, 0.5, 0.001}},
      // Two points give a line.
      {"0.578332, 10\n1.156664, 20\n", {10, 20}, 0, true, {0.578332, 0.578332, 0}},
      // Energies of 15 digits keep every one of them.
      {"1234.56789012345, 1\n1235.56789012346, 2\n",
       {1, 2},
       0,
       true,
       {1234.56789012345, 1.00000000001, 0}},
      {"Channel;Counts\r\n1;5\r\n2;7\r\n3;9\r\n", {0, 5, 7, 9}, 1, false, {0, 0, 0}},
      {"0\t5\n1\t6\n", {5, 6}, 0, false, {0, 0, 0}},
      // Channel, energy, counts; the middle column is the energy.
      {"ch keV counts\n0 2 3\n1 2.501 4\n2 3.004 5\n3 3.509 6\n",
       {3, 4, 5, 6},
       0,
       true,
       {2, 0.5, 0.001}},
      // Decimal commas between semicolons.
      {"Energy;Counts\n2;4\n2,501;0\n3,004;7\n3,509;1\n4,016;2\n4,525;9\n",
       {4, 0, 7, 1, 2, 9},
       0,
       true,
       {2, 0.5, 0.001}},
      // Counts wrapped over lines, the last one shorter; long rows whose
      // columns do not rise are counts too.
      {"1 2\n3\n", {1, 2, 3}, 0, false, {0, 0, 0}},
      {"9 7 8 6\n3 2 4 1\n", {9, 7, 8, 6, 3, 2, 4, 1}, 0, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SpectrumFileData d;
    ASSERT_EQ(parseTxt(QByteArray(c.text), &d).code, 0) << c.text;
    EXPECT_EQ(d.counts, c.counts) << c.text;
    EXPECT_EQ(d.firstChannel, c.first) << c.text;
    EXPECT_EQ(d.lastChannel, int(c.counts.size()) - 1) << c.text;
    EXPECT_EQ(d.hasEnergyCalibration, c.calibrated) << c.text;
    for (int i = 0; c.calibrated && i < 3; ++i)
      EXPECT_NEAR(d.energy[i], c.energy[i], 1e-9) << c.text << i;
  }
  // Columns that make no one spectrum are refused with the reason, as the
  // counts column keeps the checks of a count.
  const struct {
    const char* text;
    const char* reason;
  } refused[] = {
      {"1 5\n2 -3\n", "channel 2"},
      {"5 1\n3 2\n4 3\n", "column 1 of 2 is neither"},
      {"0 1 9 5\n1 2 8 6\n2 3 7 7\n", "a table of 4 columns"},
      {"0 5\n1 6 7\n2 7\n", "line 2 holds 3 values, the lines of values before it 2"},
      {"0 2 5\n1 1 6\n", "column 2 of 3 is neither"},
      // So far up that x + 1 == x: no channel numbers, and no energies.
      {"1E45 1\n1E45 2\n", "column 1 of 2 is neither"},
      // Decimal commas between tabs or spaces: the commas split the values,
      // and the refusal says what would have them read.
      {"0\t1,5\t7\n1\t2,0\t8\n2\t2,5\t9\n",
       "a table of 4 columns holds more than the channel, energy and counts of one spectrum (1 "
       "rising, as "
       "channels or energies do, and 3 of counts"},
      {"1,5 7\n2,0 8\n2,5 9\n",
       "column 1 of 3 is neither channel numbers nor rising energies (if its commas"},
  };
  for (const auto& c : refused) {
    SpectrumFileData d;
    const ParseResult r = parseTxt(c.text, &d);
    EXPECT_EQ(r.code, -301) << c.text;
    EXPECT_TRUE(r.message.contains(QLatin1String(c.reason))) << r.message.toStdString();
    // Only where a comma stands between digits.
    EXPECT_EQ(r.message.contains(QLatin1String("decimal commas")), QByteArray(c.text).contains(','))
        << r.message.toStdString();
  }
}

// A table of channel, energy and counts over many rows, its values in every
// form a row may hold them, its rows apart by every line end: the energies
// are E = 2 + 0.5 ch + 0.001 ch^2 keV, exact in three decimals, so the fit
// must give those three coefficients, and every count is read as written.
TEST(Txt, TableRowsOfEveryForm) {
  const uint32_t kCounts[] = {0, 7, 42, 999, 65536, 1234567, 12345678, 123456789, 4294967295u, 31};
  const struct {
    const char* separator;
    const char* lineEnd;
    const char* odd;  // one row's count as written, for 31
  } cases[] = {
      {", ", "\n", "31"},      {";", "\r\n", "0000031"}, {"\t", "\r", "31 "},
      {" ", "\n", "+31"},      {",  ", "\n", "3.1e1"},   {"; ", "\n\n", "31.0000000000000000001"},
      {", ", "\n", "31.4999"}, {", ", " \n", "30.5"},
  };
  for (const auto& c : cases) {
    QByteArray text = "Channel, Energy, Counts\n";
    for (int ch = 0; ch < 40; ++ch) {
      const int milli = 2000 + 500 * ch + ch * ch;  // E in eV
      const uint32_t n = kCounts[ch % 10];
      text += QByteArray::number(ch) + c.separator + QByteArray::number(milli / 1000) + '.' +
              QByteArray::number(milli % 1000).rightJustified(3, '0') + c.separator +
              (n == 31 && ch == 19 ? QByteArray(c.odd) : QByteArray::number(n));
      if (ch < 39) text += c.lineEnd;  // the last row ends the text
    }
    SpectrumFileData d;
    const ParseResult r = parseTxt(text, &d);
    ASSERT_EQ(r.code, 0) << c.odd << r.message.toStdString();
    ASSERT_EQ(d.counts.size(), 40u) << c.odd;
    for (int ch = 0; ch < 40; ++ch)
      EXPECT_EQ(d.counts[ch], kCounts[ch % 10]) << c.odd << " channel " << ch;
    EXPECT_EQ(d.firstChannel, 0);
    ASSERT_TRUE(d.hasEnergyCalibration) << c.odd;
    const double energy[3] = {2, 0.5, 0.001};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.energy[i], energy[i], 1e-9) << c.odd << i;
  }
  // Energies of eight and eleven decimals over rows keep every digit: E =
  // 1234.5 + slope ch.
  for (const auto& e : {std::make_pair(8, 1.00000001), std::make_pair(11, 1.00000000001)}) {
    QByteArray longer;
    for (int ch = 0; ch < 12; ++ch)
      longer += QByteArray::number(1234.5 + e.second * ch, 'f', e.first) + ", " +
                QByteArray::number(ch + 1) + "\n";
    SpectrumFileData d;
    ASSERT_EQ(parseTxt(longer, &d).code, 0) << e.first;
    EXPECT_EQ(d.counts.size(), 12u);
    EXPECT_EQ(d.counts[11], 12u);
    EXPECT_NEAR(d.energy[0], 1234.5, 1e-9) << e.first;
    EXPECT_NEAR(d.energy[1], e.second, 1e-12) << e.first;
  }
  SpectrumFileData d;
  // A fraction of more digits than are read together is read the general way.
  ASSERT_EQ(parseTxt("0, 0.5, 5\n1, 0.75, 0.000000000000000000000\n2, 1.0, 7\n", &d).code, 0);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{5, 0, 7}));
  // A row of another length within such a table is named, wherever the rows
  // before it were read.
  const ParseResult r = parseTxt("0 0.5 5\n1 0.75 6\n2 1.0 7\n3 1.25 8 9\n4 1.5 9\n", &d);
  EXPECT_EQ(r.code, -301);
  EXPECT_TRUE(
      r.message.contains(QLatin1String("line 4 holds 4 values, the lines of values before it 3")))
      << r.message.toStdString();
}

// Tables of whole numbers only, long enough to be read a row at a time: a
// channel and its count, with or without a heading, the channels from 3 on;
// a heading of four names over whole numbers; rows of two whose last one is
// shorter, which are counts in their order, channels and all.
TEST(Txt, WholeNumberTablesOverManyRows) {
  const uint32_t kCounts[] = {0, 7, 42, 999, 65536, 1234567, 12345678, 123456789, 4294967295u, 31};
  std::vector<uint32_t> counts(3, 0);
  QByteArray pairs, fours = "Channel, Energy, Counts, Error\n", uneven;
  std::vector<uint32_t> inOrder;
  for (uint32_t ch = 3; ch < 43; ++ch) {
    const uint32_t n = kCounts[ch % 10];
    counts.push_back(n);
    pairs += QByteArray::number(ch) + ',' + QByteArray::number(n) + '\n';
    fours += QByteArray::number(ch) + ", " + QByteArray::number(10 * ch) + ", " +
             QByteArray::number(n) + ", 3\r\n";
    uneven += QByteArray::number(ch) + ' ' + QByteArray::number(n % 1000) + '\n';
    inOrder.insert(inOrder.end(), {ch, n % 1000});
  }
  uneven += "5\n";
  inOrder.push_back(5);
  for (const QByteArray& text : {pairs, "Channel,Counts\n" + pairs, fours}) {
    SpectrumFileData d;
    const ParseResult r = parseTxt(text, &d);
    ASSERT_EQ(r.code, 0) << text.left(40).toStdString() << r.message.toStdString();
    EXPECT_EQ(d.counts, counts) << text.left(40).toStdString();
    EXPECT_EQ(d.firstChannel, 3);
  }
  SpectrumFileData d;
  ASSERT_EQ(parseTxt(uneven, &d).code, 0);
  EXPECT_EQ(d.counts, inOrder);
}

// The header's lines read as the fields they name, with their units and in
// their forms, or refused with the line; the values read by their shape.
TEST(Txt, HeaderFieldsAndShapes) {
  const QDateTime noon(QDate(2024, 3, 15), QTime(12, 0));
  const struct {
    const char* text;
    int code;
    const char* said;  // in the refusal or the note; nullptr for neither
    std::vector<uint32_t> counts;
    double live, real;
    QDateTime start;
    double energy[3];
    int first = 0;
  } cases[] = {
      // Minutes by the key's brackets, seconds after the value; a date and a
      // time apart; a line of dashes.
      {"Live time (min): 1.5\nReal time: 100 s\nDate: 2024-03-15\nTime: 12:00:00\n--------\n4\n5\n",
       0,
       nullptr,
       {4, 5},
       90,
       100,
       noon,
       {}},
      {"Calibration (MeV): 0.001, 0.002\nChannels: 3\n1\n2\n3\n",
       0,
       nullptr,
       {1, 2, 3},
       0,
       0,
       {},
       {1, 2, 0}},
      {"Channels: 4\n1\n2\n3\n",
       -301,
       "line 1: the header gives 4 channels, the file holds 3",
       {},
       0,
       0,
       {},
       {}},
      {"Live time: 1\nLive time: 2\nReal time: 3\n1\n",
       -13,
       "line 2: Live time is given a second time (line 1)",
       {},
       0,
       0,
       {},
       {}},
      {"Live time (d): 1\nReal time: 3\n1\n",
       -13,
       "line 1: Live time (d): the unit \"d\" is not one of a time",
       {},
       0,
       0,
       {},
       {}},
      {"Live time: 100\n5\n",
       -13,
       "line 1: the header gives a live time (Live time) but no real time",
       {},
       0,
       0,
       {},
       {}},
      {"Real time: 100\n5\n",
       0,
       "line 1: the header gives a real time (Real time) but no live time",
       {5},
       0,
       0,
       {},
       {}},
      {"Calibration: 0.5 x\n5\n",
       -301,
       "line 1: Calibration \"0.5 x\" is not the two or three coefficients",
       {},
       0,
       0,
       {},
       {}},
      {"Start: 31.02.2024\n5\n",
       0,
       "line 1: the start \"31.02.2024\" is not a date and time",
       {5},
       0,
       0,
       {},
       {}},
      {"$SPEC_ID:\nA sample\n$DATA:\n0 1\n5 6\n",
       -301,
       "line 1: \"$SPEC_ID:\" opens a section of an SPE file",
       {},
       0,
       0,
       {},
       {}},
      // Energies in MeV by the heading's unit, 1 and 2 keV at channels 0 and
      // 1; a second column of energies is no spectrum's counts.
      {"Energy (MeV);Counts;Energy\n0,001;5;1\n0,002;6;2\n",
       0,
       nullptr,
       {5, 6},
       0,
       0,
       {},
       {1, 1, 0}},
      // Rows led by the channel of their first count, from channel 100.
      {"100 1 2 3\n103 4 5 6\n106 7\n", 0, nullptr, {1, 2, 3, 4, 5, 6, 7}, 0, 0, {}, {}, 100},
      {"Channel,Counts\n0,5\n2,6\n",
       -301,
       "line 3: the column \"Channel\" holds 2 where the channel numbers",
       {},
       0,
       0,
       {},
       {}},
      {"Channel,Energy,Counts\n0,2,5\n1,1,6\n",
       -301,
       "line 3: the energies of the column \"Energy\" do not rise",
       {},
       0,
       0,
       {},
       {}},
      {"Energy,Error\n1,5\n2,6\n",
       -301,
       "line 1: the heading names no column of counts among its 2",
       {},
       0,
       0,
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SpectrumFileData d;
    const ParseResult r = parseTxt(QByteArray(c.text), &d);
    ASSERT_EQ(r.code, c.code) << r.message.toStdString();
    const QString told = r.code != 0 ? r.message : d.notes.join(QLatin1Char(' '));
    if (c.said)
      EXPECT_TRUE(told.contains(QString::fromUtf8(c.said))) << told.toStdString();
    else
      EXPECT_TRUE(told.isEmpty()) << told.toStdString();
    if (r.code != 0) continue;
    const std::vector<uint32_t> counts(d.counts.begin() + c.first, d.counts.end());
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(d.firstChannel, c.first);
    EXPECT_EQ(d.liveTime, c.live);
    EXPECT_EQ(d.realTime, c.real);
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(d.hasEnergyCalibration, c.energy[1] != 0);
    for (int i = 0; i < 3 && d.hasEnergyCalibration; ++i)
      EXPECT_NEAR(d.energy[i], c.energy[i], 1e-12) << i;
  }
}

TEST(Txt, ExportThenParse) {
  SpectrumExportData e;
  e.liveTime = 999.1234567;
  e.realTime = 1000.5;
  e.counts = {0, 1, 4294967295u, 7};
  const QByteArray b = writeTxt(e);
  EXPECT_TRUE(b.startsWith("$MEAS_TIME: 999.123 1000.5\n0\n1\n"));
  SpectrumFileData d;
  ASSERT_EQ(parseTxt(b, &d).code, 0);
  EXPECT_EQ(d.counts, e.counts);
  EXPECT_DOUBLE_EQ(d.liveTime, 999.123);
  e.liveTime = e.realTime;
  EXPECT_FALSE(writeTxt(e).startsWith("$MEAS"));
}

// ---------------------------------------------------------------- CHN

namespace {
QByteArray chnFile(int first, int n, bool trailer, int16_t tag = -102) {
  QByteArray b(32, '\0');
  put(&b, 0, le(0xFFFF, 2));
  put(&b, 6, "05");
  put(&b, 8, le(6000, 4));
  put(&b, 12, le(5000, 4));
  put(&b, 16, "15MAR241");
  put(&b, 24, "0930");
  put(&b, 28, le(static_cast<uint64_t>(first), 2));
  put(&b, 30, le(static_cast<uint64_t>(n), 2));
  for (int i = 0; i < n; ++i) b.append(le(static_cast<uint64_t>(i + 1), 4));
  if (trailer) {
    b.append(le(static_cast<uint16_t>(tag), 2));
    b.append(le(0, 2));
    float c[3] = {0.5f, 0.25f, 0.0f};
    for (float f : c) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      b.append(le(bits, 4));
    }
  }
  return b;
}
}  // namespace

TEST(Chn, HeaderFieldsCountsAndTrailer) {
  SpectrumFileData d;
  ASSERT_EQ(parseChn(chnFile(100, 1024, true), &d).code, 0);
  EXPECT_EQ(d.realTime, 120.0);
  EXPECT_EQ(d.liveTime, 100.0);
  EXPECT_EQ(d.start, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));
  EXPECT_EQ(d.stop, d.start.addSecs(120));
  EXPECT_EQ(d.firstChannel, 100);
  EXPECT_EQ(d.lastChannel, 1123);
  EXPECT_EQ(d.counts.size(), 1024u);
  EXPECT_EQ(d.counts[0], 1u);
  EXPECT_TRUE(d.hasEnergyCalibration);
  EXPECT_EQ(d.energy[0], 0.5);
  EXPECT_EQ(d.energy[1], 0.25);

  QByteArray b = chnFile(0, 4, true, -101);
  ASSERT_EQ(parseChn(b, &d).code, 0);
  EXPECT_FALSE(d.hasEnergyCalibration);
  b[23] = '0';
  ASSERT_EQ(parseChn(b, &d).code, 0);
  EXPECT_EQ(d.start.date().year(), 1924);
}

TEST(Chn, BrokenFilesAreRefused) {
  QByteArray wrongType = chnFile(0, 4, false);
  wrongType[0] = 0;
  QByteArray tooMany = chnFile(0, 0, false);
  put(&tooMany, 30, le(32769, 2));
  tooMany.append(QByteArray(4 * 32769, '\0'));
  QByteArray beyond = chnFile(30000, 4000, false);
  const QByteArray cases[] = {QByteArray(), chnFile(0, 16, false).left(31), chnFile(0, 16, false).left(32 + 4 * 15 + 3),
                              wrongType, tooMany, beyond};
  for (const QByteArray& b : cases) {
    SpectrumFileData d;
    const ParseResult r = parseChn(b, &d);
    EXPECT_EQ(r.code, -301) << b.size();
    EXPECT_FALSE(r.message.isEmpty());
  }
}

// The counts are signed: one of -5 is refused, not read as 4294967291.
QByteArray chnWithCount(int channel, int32_t count) {
  QByteArray b = chnFile(100, 16, false);
  put(&b, 32 + 4 * channel, le(static_cast<uint32_t>(count), 4));
  return b;
}

TEST(Chn, NegativeCountsAreRefused) {
  SpectrumFileData d;
  const ParseResult r = parseChn(chnWithCount(7, -5), &d);
  EXPECT_EQ(r.code, -301);
  EXPECT_TRUE(r.message.contains(QLatin1String("channel 107 holds the count -5")))
      << r.message.toStdString();
  EXPECT_EQ(parseChn(chnWithCount(15, INT32_MIN), &d).code, -301);
}

// A file read into the counts' own memory and parsed there gives what its
// bytes give parsed from an array; the memory left, parsed or refused,
// reads zero past the counts and once given back.
TEST(Chn, ReadInPlaceAsFromABuffer) {
  QByteArray junk = chnFile(0, 1100, true);
  junk.append(QByteArray(3000, '\xAB'));
  QByteArray wrongType = chnFile(0, 4, false);
  wrongType[0] = 0;
  const QByteArray cases[] = {chnFile(100, 1024, true),
                              chnFile(0, 4, true, -101),
                              chnFile(0, 16, false),
                              junk,
                              chnFile(0, 16, false).left(31),
                              chnFile(0, 16, false).left(32 + 4 * 15 + 3),
                              wrongType,
                              chnFile(30000, 4000, false),
                              chnWithCount(3, -5)};
  for (const QByteArray& b : cases) {
    SpectrumFileData fromArray, inPlace;
    const ParseResult expected = parseChn(b, &fromArray);
    ParseResult r;
    {
      SpectrumCounts room;
      char* const at = room.roomForBytes(static_cast<size_t>(b.size()) + 1);
      ASSERT_NE(at, nullptr);
      std::memcpy(at, b.constData(), static_cast<size_t>(b.size()));
      r = parseChn(QByteArray::fromRawData(at, b.size()), &inPlace, &room);
      EXPECT_TRUE(room.empty());
    }
    EXPECT_EQ(r.code, expected.code) << b.size();
    EXPECT_EQ(r.message, expected.message);
    EXPECT_EQ(inPlace.counts, fromArray.counts);
    EXPECT_EQ(inPlace.start, fromArray.start);
    EXPECT_EQ(inPlace.stop, fromArray.stop);
    EXPECT_EQ(inPlace.liveTime, fromArray.liveTime);
    EXPECT_EQ(inPlace.lastChannel, fromArray.lastChannel);
    EXPECT_EQ(inPlace.hasEnergyCalibration, fromArray.hasEnergyCalibration);
    EXPECT_EQ(inPlace.energy[1], fromArray.energy[1]);
    CSpectrum taken;
    taken.TakeCounts(std::move(inPlace.counts));
    uint32_t past = 0;
    for (int ch = taken.channelCount; ch < CSpectrum::kCapacity; ++ch) past |= taken.counts[ch];
    EXPECT_EQ(past, 0u) << b.size();
  }
  CSpectrum next;
  uint32_t any = 0;
  for (int ch = 0; ch < CSpectrum::kCapacity; ++ch) any |= next.counts[ch];
  EXPECT_EQ(any, 0u);

  // No room for more than a spectrum's memory, nor beside counts.
  SpectrumCounts room;
  EXPECT_EQ(room.roomForBytes(4 * 32768 + 1), nullptr);
  room.push_back(1);
  EXPECT_EQ(room.roomForBytes(64), nullptr);
}

// ---------------------------------------------------------------- CNF

namespace {
QByteArray pdp11(float v) {
  uint32_t bits;
  const float f = v * 4.0f;
  std::memcpy(&bits, &f, 4);
  return le(bits >> 16, 2) + le(bits & 0xFFFF, 2);
}

// Directory at 112, parameters at 1024 (calibration record at +200, time
// record at +400), sample at 2048, data at 4096 with 16 * 256 channels.
QByteArray cnfFile(uint64_t startRaw, bool withData = true) {
  QByteArray b(4096 + 512 + 4 * 4096, '\0');
  put(&b, 112, le(0x12000, 4));
  put(&b, 122, le(1024, 4));
  put(&b, 160, le(0x12001, 4));
  put(&b, 170, le(2048, 4));
  if (withData) {
    put(&b, 208, le(0x12005, 4));
    put(&b, 218, le(4096, 4));
  }
  put(&b, 1024 + 34, le(200, 2));
  put(&b, 1024 + 36, le(400, 2));
  put(&b, 1024 + 186, le(16, 1));
  put(&b, 1024 + 200 + 116, pdp11(0.5f) + pdp11(0.25f) + pdp11(0.0f));
  put(&b, 1024 + 400 + 49, le(startRaw, 8));
  put(&b, 1024 + 400 + 57, le(~uint64_t{1200000000}, 8));
  put(&b, 1024 + 400 + 65, le(~uint64_t{1000000000}, 8));
  put(&b, 2048 + 112, QByteArray("Title \xc3\xa9") + '\0');
  for (int i = 0; i < 4096; ++i) put(&b, 4096 + 512 + 4 * i, le(static_cast<uint64_t>(i % 7), 4));
  return b;
}
}  // namespace

TEST(Cnf, FieldsOfAHandMadeFile) {
  SpectrumFileData d;
  ASSERT_EQ(parseCnf(cnfFile(10000000ULL * 3506716800ULL), &d).code, 0);
  EXPECT_EQ(d.sampleId, QStringLiteral("Title \u00e9"));
  EXPECT_EQ(d.energy[0], 0.5);
  EXPECT_EQ(d.energy[1], 0.25);
  EXPECT_DOUBLE_EQ(d.liveTime, 100.0);
  EXPECT_DOUBLE_EQ(d.realTime, 120.0);
  EXPECT_EQ(d.start, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(d.stop, d.start.addSecs(120));
  EXPECT_EQ(d.counts.size(), 4096u);
  EXPECT_EQ(d.lastChannel, 4095);
  EXPECT_EQ(d.counts[13], 6u);
}

// A file whose directory names no spectral data block holds no spectrum,
// however sound its parameters: refused with the reason, no counts read.
TEST(Cnf, AFileWithoutASpectralDataBlockIsRefused) {
  SpectrumFileData d;
  const ParseResult r = parseCnf(cnfFile(0, false), &d);
  EXPECT_EQ(r.code, -301);
  EXPECT_EQ(r.message, QStringLiteral("CNF: the file holds no spectral data block"));
  EXPECT_FALSE(d.hasCounts);
  EXPECT_EQ(d.counts.size(), 0u);
}

TEST(Cnf, StartAfter2038KeepsItsSixtyFourBits) {
  // A start that late has not come yet: its refusal names it as read.
  const QDateTime when(QDate(2100, 6, 1), QTime(12, 0, 0), Qt::UTC);
  const uint64_t raw = 10000000ULL * static_cast<uint64_t>(when.toSecsSinceEpoch() + 3506716800LL);
  SpectrumFileData d;
  const ParseResult r = parseCnf(cnfFile(raw), &d);
  EXPECT_EQ(r.code, -13);
  EXPECT_TRUE(r.message.contains(when.toLocalTime().toString(Qt::ISODate)))
      << r.message.toStdString();
}

TEST(Cnf, OffsetsBeyondTheFileAreRefused) {
  const QByteArray good = cnfFile(0);
  auto with = [&](int offset, const QByteArray& v) {
    QByteArray b = good;
    b.replace(offset, v.size(), v);
    return b;
  };
  struct Case {
    QByteArray bytes;
    int code;
  } cases[] = {
      {QByteArray(), -301},
      {good.left(100), -301},
      {good.left(4096 + 512 + 100), 6},                   // cut inside the counts
      {with(122, le(0xFFFFFF00u, 4)), -301},              // parameter block far away
      {with(1024 + 34, le(0xFFFF, 2)).left(8000), -301},  // calibration record beyond the end
      {with(1024 + 36, le(0xFFFF, 2)).left(8000), -301},  // time record beyond the end
      {with(170, le(0xFFFFFFF0u, 4)), -301},              // sample block beyond the end
      {with(1024 + 186, le(255, 1)), -301},               // 65280 channels
  };
  for (const Case& c : cases) {
    SpectrumFileData d;
    EXPECT_EQ(parseCnf(c.bytes, &d).code, c.code) << c.bytes.size();
  }
  // A directory with no end marker that runs off the file.
  QByteArray dir(112 + 48 * 3, '\0');
  for (int k = 0; k < 3; ++k) put(&dir, 112 + 48 * k, le(0x12003, 4));
  SpectrumFileData d;
  EXPECT_EQ(parseCnf(dir, &d).code, -301);
}

// ---------------------------------------------------------------- N42

// Durations in the ISO 8601 form, read exactly; every other text is none,
// however much of it looks like one.
TEST(N42, Durations) {
  const QString huge = QStringLiteral("PT") + QString(400, QLatin1Char('9')) + QStringLiteral("S");
  const double none = -1.0;
  const struct {
    QString text;
    double seconds;
  } cases[] = {
      {QStringLiteral("PT300S"), 300.0},      {QStringLiteral("PT1H30M"), 5400.0},
      {QStringLiteral("PT12.5S"), 12.5},      {QStringLiteral("PT12,5S"), 12.5},
      {QStringLiteral("P1DT2H"), 26 * 3600.0}, {QStringLiteral("P2D"), 2 * 86400.0},
      {QStringLiteral(" \n PT1M0.25S\t"), 60.25}, {QStringLiteral("PT0S"), 0.0},
      {huge, std::numeric_limits<double>::infinity()},
      {QStringLiteral("300"), none},          {QStringLiteral("PT5"), none},
      {QStringLiteral("PT-1S"), none},        {QStringLiteral("-PT1S"), none},
      {QStringLiteral("PT+1S"), none},        {QStringLiteral("PT1e-320S"), none},
      {QStringLiteral("PT1E3S"), none},       {QStringLiteral("PT1.5.5S"), none},
      {QStringLiteral("PT2 3S"), none},       {QStringLiteral("P1Y"), none},
      {QStringLiteral("P1M"), none},          {QStringLiteral("P1W"), none},
      {QStringLiteral("PT1X"), none},         {QStringLiteral("PT"), none},
      {QStringLiteral("P"), none},            {QStringLiteral("PT1S1M"), none},
      {QStringLiteral("PT1.5M3S"), none},     {QStringLiteral("P1DT"), none},
      {QStringLiteral("PT1H1H"), none},       {QStringLiteral("pt5s"), none},
      {QStringLiteral("PT.5S"), none},        {QStringLiteral("PT5.S"), none},
  };
  // The user's locale does not change the decimal point of a file.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    double v = -1.0;
    QString why;
    EXPECT_EQ(parseN42Duration(c.text, &v, &why), c.seconds != none) << why.toStdString();
    if (c.seconds != none) EXPECT_EQ(v, c.seconds);
    else EXPECT_FALSE(why.isEmpty());
  }
  std::setlocale(LC_NUMERIC, old.c_str());
  if (!comma) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed: read in the C locale only";
}

TEST(N42, OlderEdition) {
  const QByteArray xml =
      "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<N42InstrumentData><Measurement><Spectrum>"
      "<RealTime>PT120S</RealTime><LiveTime>PT100S</LiveTime><StartTime>2020-05-06T07:08:09</StartTime>"
      "<Calibration Type=\"Energy\" EnergyUnits=\"eV\"><Equation Model=\"Polynomial\">"
      "<Coefficients>10 2000 0</Coefficients></Equation></Calibration>"
      "<Calibration Type=\"FWHM\" FWHMUnits=\"Channels\"><Equation Model=\"Polynomial\">"
      "<Coefficients>1 0.5 0.001</Coefficients></Equation></Calibration>"
      "<ChannelData Compression=\"CountedZeroes\">5 0 3 7\r\n1 0\r\n2</ChannelData>"
      "</Spectrum></Measurement></N42InstrumentData><RadInstrumentData/>";
  SpectrumFileData d;
  ASSERT_EQ(parseN42(xml, &d).code, 0);
  // A 0 and its number of zeros may stand on two lines.
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{5, 0, 0, 0, 7, 1, 0, 0}));
  EXPECT_EQ(d.liveTime, 100.0);
  EXPECT_EQ(d.realTime, 120.0);
  EXPECT_EQ(d.start, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
  EXPECT_NEAR(d.energy[0], 0.01, 1e-9);
  EXPECT_NEAR(d.energy[1], 2.0, 1e-9);
  ASSERT_TRUE(d.hasFwhmChannelCoefficients);
  EXPECT_NEAR(d.fwhm[1], 0.5, 1e-9);

  QByteArray plain = xml;
  plain.replace(" Compression=\"CountedZeroes\"", "");
  ASSERT_EQ(parseN42(plain, &d).code, 0);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{5, 0, 3, 7, 1, 0, 2}));

  QByteArray twoCoeff = xml;
  twoCoeff.replace("10 2000 0", "10 2000");
  ASSERT_EQ(parseN42(twoCoeff, &d).code, 0);
  EXPECT_NEAR(d.energy[1], 2.0, 1e-9);
  EXPECT_EQ(d.energy[2], 0.0);

  QByteArray badCoeff = xml;
  badCoeff.replace("10 2000 0", "10  2000 0");
  EXPECT_EQ(parseN42(badCoeff, &d).code, -301);

  QByteArray noData = xml;
  noData.replace("ChannelData", "Other");
  EXPECT_EQ(parseN42(noData, &d).code, -101);
  QByteArray lastZero = xml;
  lastZero.replace("1 0\r\n2", "1 0");
  EXPECT_EQ(parseN42(lastZero, &d).code, -301);
  EXPECT_EQ(parseN42("<N42InstrumentData><Measurement/></N42InstrumentData>", &d).code, -101);
}

// Start times as instruments write them: the plain form and those only
// Qt's ISO reader takes (24:00, a zone, a fraction, a space, single digits
// through the second form); a date or time that does not exist gives no
// start. The stop is the start and the real time of 120 s.
TEST(N42, StartTimeForms) {
  const QDateTime none;
  const struct {
    const char* text;
    QDateTime start, stop;
  } cases[] = {
      {"2020-05-06T07:08:09", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)),
       QDateTime(QDate(2020, 5, 6), QTime(7, 10, 9))},
      {"1999-12-31T23:59:59", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
       QDateTime(QDate(2000, 1, 1), QTime(0, 1, 59))},
      {"2024-02-29T00:00:00", QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0)),
       QDateTime(QDate(2024, 2, 29), QTime(0, 2, 0))},
      {"2020-05-06T24:00:00", QDateTime(QDate(2020, 5, 7), QTime(0, 0, 0)),
       QDateTime(QDate(2020, 5, 7), QTime(0, 2, 0))},
      {"2020-05-06T07:08:09Z", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC),
       QDateTime(QDate(2020, 5, 6), QTime(7, 10, 9), Qt::UTC)},
      {"2020-05-06T07:08:09+02:00", QDateTime(QDate(2020, 5, 6), QTime(5, 8, 9), Qt::UTC),
       QDateTime(QDate(2020, 5, 6), QTime(5, 10, 9), Qt::UTC)},
      {"2020-05-06T07:08:09.250", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9, 250)),
       QDateTime(QDate(2020, 5, 6), QTime(7, 10, 9, 250))},
      {"2020-05-06 07:08:09", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)),
       QDateTime(QDate(2020, 5, 6), QTime(7, 10, 9))},
      {"2020-5-6T07:08:09", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)),
       QDateTime(QDate(2020, 5, 6), QTime(7, 10, 9))},
      {"2023-02-29T07:08:09", none, none},
      {"2023-02-29T07:08:09Z", none, none},
      {"2020-13-06T07:08:09", none, none},
      {"0000-05-06T07:08:09", none, none},
      {"2020-05-06T07:60:09", none, none},
      {"2020-05-06T07:08:60", none, none},
      {"2020-05-06T25:08:09", none, none},
      {"2020-05-06T07:08:0x", none, none},
      // The schema's dateTime collapses the white space around it.
      {" 2020-05-06T07:08:09\n ", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)),
       QDateTime(QDate(2020, 5, 6), QTime(7, 10, 9))},
      {"\t2020-05-06T07:08:09+02:00 ", QDateTime(QDate(2020, 5, 6), QTime(5, 8, 9), Qt::UTC),
       QDateTime(QDate(2020, 5, 6), QTime(5, 10, 9), Qt::UTC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QByteArray xml = QByteArray("<N42InstrumentData><Measurement><Spectrum><RealTime>PT120S</RealTime>"
                                      "<LiveTime>PT100S</LiveTime><StartTime>") +
                           c.text + "</StartTime><ChannelData>1 2</ChannelData></Spectrum></Measurement>"
                                    "</N42InstrumentData>";
    SpectrumFileData d;
    ASSERT_EQ(parseN42(xml, &d).code, 0);
    EXPECT_EQ(d.hasStart, c.start.isValid());
    EXPECT_EQ(d.hasStop, c.start.isValid());
    if (!c.start.isValid()) continue;
    // Equal instants, and local times where the file names no zone.
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(d.stop, c.stop);
    EXPECT_EQ(d.start.timeSpec() == Qt::LocalTime, c.start.timeSpec() == Qt::LocalTime);
    // The forms read digit by digit come out as Qt's own reader makes them.
    const QDateTime qt = QDateTime::fromString(QString::fromLatin1(c.text).trimmed(), Qt::ISODate);
    if (qt.isValid()) {
      EXPECT_EQ(d.start.timeSpec(), qt.timeSpec());
      EXPECT_EQ(d.start, qt);
    }
  }
}

TEST(N42, Edition2011References) {
  const QByteArray xml =
      "<RadInstrumentData><EnergyCalibration id=\"a\"><CoefficientValues>1 2 3</CoefficientValues>"
      "</EnergyCalibration><EnergyCalibration id=\"b\"><CoefficientValues>4 5 6</CoefficientValues>"
      "</EnergyCalibration><FWHMCalibration id=\"f\"><EnergyValues>100 200</EnergyValues>"
      "<FWHMValues>1 2 3</FWHMValues></FWHMCalibration><RadMeasurement>"
      "<Spectrum energyCalibrationReference=\"b\" FWHMCalibrationReference=\"f\">"
      "<LiveTimeDuration>PT10S</LiveTimeDuration><ChannelData>1 2\t3 4</ChannelData></Spectrum>"
      "<RealTimeDuration>PT12S</RealTimeDuration></RadMeasurement></RadInstrumentData>";
  SpectrumFileData d;
  ASSERT_EQ(parseN42(xml, &d).code, 0);
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{1, 2, 3, 4}));  // a tab separates as a space does
  EXPECT_EQ(d.liveTime, 10.0);
  EXPECT_EQ(d.realTime, 12.0);
  EXPECT_EQ(d.energy[0], 4.0);
  EXPECT_EQ(d.fwhmEnergies.size(), 2u);
  EXPECT_EQ(d.fwhmValues.size(), 2u);
  QByteArray unknown = xml;
  unknown.replace("energyCalibrationReference=\"b\"", "energyCalibrationReference=\"zz\"");
  ASSERT_EQ(parseN42(unknown, &d).code, 0);
  EXPECT_EQ(d.energy[0], 1.0);
}

// The document keeps a quadratic. Coefficients of a quadratic with zero
// terms after it, or of a line, are taken as they are, with the deviation
// pairs the document applies to them; a higher degree is fitted over the
// spectrum's channels and the largest difference noted. For
// 1 + 0.5 ch + 0.001 ch^3 over the five channels 0 .. 4 the least-squares
// quadratic is 1.0012 + 0.4914 ch + 0.006 ch^2 (ch^3 less its projection,
// 6 ch^2 - 8.6 ch + 1.2, leaves the residuals -1.2, 2.4, 0, -2.4, 1.2
// thousandths), largest 0.0024 keV.
TEST(N42, Edition2011CalibrationsOfEveryDegree) {
  struct Case {
    const char* values;
    bool calibrated;
    double c[3];
    const char* note;
    const char* pairs = "";  // EnergyValues and EnergyDeviationValues
  } cases[] = {
      {"0.578 0.374 2.99e-07 0 0", true, {0.578, 0.374, 2.99e-07}, nullptr},
      {"1 0.5 0 0", true, {1, 0.5, 0}, nullptr},
      {"1\t0.5\n2e-7", true, {1, 0.5, 2e-7}, nullptr},
      {"1 0.5", true, {1, 0.5, 0}, nullptr},
      {"1 0.5 0 0.001", true, {1.0012, 0.4914, 0.006}, "by up to 0.0024 keV"},
      {"1 0", false, {0, 0, 0}, "not read"},
      {"1", false, {0, 0, 0}, "not read"},
      // E = ch with its pairs kept as they are.
      {"0 1",
       true,
       {0, 1, 0},
       nullptr,
       "<EnergyValues>0.5 2.5</EnergyValues><EnergyDeviationValues>0 1</EnergyDeviationValues>"},
      // 4 ch - ch^2 turns within the channels, with or without pairs.
      {"0 4 -1",
       false,
       {},
       "does not rise over the channels",
       "<EnergyValues>0 10</EnergyValues><EnergyDeviationValues>1 1</EnergyDeviationValues>"},
      {"0 4 -1", false, {}, "does not rise over the channels"},
      // Pairs whose corrected energies fall (0.5 + 0 keV, then 1.5 - 2).
      {"0 1",
       false,
       {},
       "corrected energies that do not rise",
       "<EnergyValues>0.5 1.5</EnergyValues><EnergyDeviationValues>0 -2</EnergyDeviationValues>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const QByteArray xml = QByteArray("<RadInstrumentData><EnergyCalibration id=\"e\"><CoefficientValues>") +
                           c.values + "</CoefficientValues>" + c.pairs +
                           "</EnergyCalibration><RadMeasurement><StartDateTime>"
                           "2020-01-01T00:00:00</StartDateTime><Spectrum energyCalibrationReference=\"e\">"
                           "<ChannelData>1 2 3 4 5</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>";
    SpectrumFileData d;
    ASSERT_EQ(parseN42(xml, &d).code, 0);
    EXPECT_EQ(d.hasEnergyCalibration, c.calibrated);
    for (int i = 0; c.calibrated && i < 3; ++i) EXPECT_NEAR(d.energy[i], c.c[i], 1e-12) << i;
    EXPECT_EQ(d.deviationEnergies,
              (c.calibrated && *c.pairs ? std::vector<double>{0.5, 2.5} : std::vector<double>{}));
    EXPECT_EQ(d.deviationOffsets,
              (c.calibrated && *c.pairs ? std::vector<double>{0, 1} : std::vector<double>{}));
    EXPECT_EQ(d.notes.size(), c.note ? 1 : 0);
    if (c.note && !d.notes.isEmpty()) {
      EXPECT_TRUE(d.notes[0].contains(QLatin1String(c.note))) << d.notes[0].toStdString();
    }
  }
  // A reference that names no calibration takes the first one.
  SpectrumFileData d;
  ASSERT_EQ(parseN42("<RadInstrumentData><EnergyCalibration><CoefficientValues>0.578 0.374 2.99e-07 0 0"
                     "</CoefficientValues></EnergyCalibration><RadMeasurement><Spectrum energyCalibrationReference="
                     "\"x\"><ChannelData>1</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>",
                     &d)
                .code,
            0);
  EXPECT_EQ(d.energy[0], 0.578);
  EXPECT_EQ(d.energy[1], 0.374);
  EXPECT_EQ(d.energy[2], 2.99e-07);
}

// Counts as the schema writes them, numbers of any form between white space
// of any kind: eight digits, more than eight, leading zeros, fractions and
// exponents (rounded, halves away from zero), the largest count. A piece
// that is no number, a negative count and one beyond 32 bits are refused.
TEST(N42, CountsOfEveryForm) {
  auto counts = [](const char* text, bool counted = false) {
    SpectrumFileData d;
    const ParseResult r = parseN42(QByteArray("<RadInstrumentData><RadMeasurement><Spectrum><ChannelData") +
                                       (counted ? " compressionCode=\"CountedZeroes\">" : ">") + text +
                                       "</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>",
                                   &d);
    return r.code == 0 ? std::vector<uint32_t>(d.counts.begin(), d.counts.end()) : std::vector<uint32_t>{0xDEAD};
  };
  const std::vector<uint32_t> refused{0xDEAD};
  EXPECT_EQ(counts("12345678 123456789 7\n00000001 4294967295\t99\r\n"),
            (std::vector<uint32_t>{12345678u, 123456789u, 7u, 1u, 4294967295u, 99u}));
  EXPECT_EQ(counts("12.0 1.2E1 10.000002 2.5 3.49999 -0 0.4 1e0"), (std::vector<uint32_t>{12, 12, 10, 3, 3, 0, 0, 1}));
  EXPECT_EQ(counts("5 0.0 2 7", true), (std::vector<uint32_t>{5, 0, 0, 7}));
  EXPECT_EQ(counts("5 0 2.0e0 7", true), (std::vector<uint32_t>{5, 0, 0, 7}));
  // The same pairs with eight bytes and more after them, where the counts'
  // own loop reads plain ones.
  EXPECT_EQ(counts("5 0 2 7 0 1 8 9 10 11 12", true), (std::vector<uint32_t>{5, 0, 0, 7, 0, 8, 9, 10, 11, 12}));
  EXPECT_EQ(counts("5 0 2.0e0 7 0 0 8 9 10 11", true), (std::vector<uint32_t>{5, 0, 0, 7, 8, 9, 10, 11}));
  EXPECT_EQ(counts("1 0 32767         ", true).size(), 32768u);
  for (const char* bad : {"5 0 2.5 7 8 9 10 11", "5 0 -1 7 8 9 10 11", "1 0 32768 1 2 3 4 5 6", "0 32768 1 2 3 4 5 6"})
    EXPECT_EQ(counts(bad, true), refused) << bad;
  for (const char* bad : {"1 1x 2", "1 -1 2", "1 -0.4", "5 4294967295.5", "5 18446744073709551616", "1 nan", "1 INF",
                          "1 0x10", " \n\t "})
    EXPECT_EQ(counts(bad), refused) << bad;
  for (const char* bad : {"5 0 2.5 7", "5 0 -1 7", "5 0"}) EXPECT_EQ(counts(bad, true), refused) << bad;
}

// What a refusal or a note says of a value: not a number, or a number out
// of reach (as the range table names a denormal), one count or several, a
// compression by its name, a calibration of one coefficient.
TEST(N42, MessagesSayWhatTheValueIs) {
  const auto read = [](const char* attributes, const char* counts, SpectrumFileData* d) {
    return parseN42(QByteArray("<RadInstrumentData><RadMeasurement><Spectrum><ChannelData") + attributes + ">" +
                        counts + "</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>",
                    d);
  };
  const struct {
    const char* attributes;
    const char* counts;
    int code;
    const char* said;  // in the refusal, or in the note
  } cases[] = {
      {"", "1 1e-400 2", -301, "\"1e-400\" (channel 1) is a number too close to 0 to compute with"},
      {"", "1 1e400 2", -301, "\"1e400\" (channel 1) is a number too large to compute with"},
      {"", "1 1x 2", -301, "\"1x\" (channel 1) is not a number"},
      {" compressionCode=\"Zip\"", "1 2", -301, "compressionCode=\"Zip\" is a compression that is not read"},
      {" Compression=\"gzip\"", "1 2", -301, "Compression=\"gzip\" is a compression that is not read"},
      {" compressionCode=\"None\"", "1 2.5", 0, "N42: 1 count that was not a whole number was rounded"},
      {"", "1.5 2.5", 0, "N42: 2 counts that were not whole numbers were rounded"},
  };
  for (const auto& c : cases) {
    SpectrumFileData d;
    const ParseResult r = read(c.attributes, c.counts, &d);
    EXPECT_EQ(r.code, c.code) << c.counts << " " << r.message.toStdString();
    const QString said = c.code ? r.message : d.notes.join(QLatin1Char('|'));
    EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
  }
  // The older edition's calibration of one coefficient is said not to be read.
  SpectrumFileData d;
  ASSERT_EQ(parseN42("<N42InstrumentData><Measurement><Spectrum><Calibration Type=\"Energy\"><Equation "
                     "Model=\"Polynomial\"><Coefficients>0.5</Coefficients></Equation></Calibration><ChannelData>3 1 "
                     "4</ChannelData></Spectrum></Measurement></N42InstrumentData>",
                     &d)
                .code,
            0);
  EXPECT_FALSE(d.hasEnergyCalibration);
  EXPECT_TRUE(d.notes.contains(QStringLiteral("N42: the energy calibration has one coefficient, not the two or "
                                              "more of a polynomial that rises: it is not read")))
      << d.notes.join(QLatin1Char('|')).toStdString();
}

TEST(N42, BrokenFilesAreRefused) {
  QByteArray deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  QByteArray many = "<RadInstrumentData><RadMeasurement><Spectrum><ChannelData compressionCode=\"CountedZeroes\">"
                    "0 32768 1</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>";
  QByteArray big = "<RadInstrumentData><RadMeasurement><Spectrum><ChannelData>4294967296</ChannelData>"
                   "</Spectrum></RadMeasurement></RadInstrumentData>";
  const QByteArray cases[] = {QByteArray(), "<RadInstrumentData><RadMeasurement>", "<<<>>>", deep, many, big};
  for (const QByteArray& b : cases) {
    SpectrumFileData d;
    EXPECT_EQ(parseN42(b, &d).code, -301) << b.left(60).toStdString();
  }
}

// Plain documents are read where they lie; every other one goes to the full
// XML parser. Both must read every document alike: the same refusals, the
// same data. The full parser writes its terminators into the text, so an
// unchanged text shows the plain reading was taken.
namespace {

struct Reading {
  ParseResult result;
  SpectrumFileData data;
  bool textUnchanged = false;
};

Reading readBoth(const QByteArray& bytes, bool full) {
  Reading r;
  std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const std::string before = text;
  r.result = full ? parseN42WithFullParser(&text, &r.data) : parseN42InPlace(&text, &r.data);
  r.textUnchanged = text == before;
  return r;
}

void expectSameReading(const QByteArray& bytes) {
  const Reading plain = readBoth(bytes, false), full = readBoth(bytes, true);
  ASSERT_EQ(plain.result.code, full.result.code) << plain.result.message.toStdString() << " | "
                                                 << full.result.message.toStdString();
  if (plain.result.code != 0) return;
  const SpectrumFileData &a = plain.data, &b = full.data;
  EXPECT_EQ(a.hasCounts, b.hasCounts);
  EXPECT_EQ(a.counts, b.counts);
  EXPECT_EQ(a.firstChannel, b.firstChannel);
  EXPECT_EQ(a.lastChannel, b.lastChannel);
  EXPECT_EQ(a.hasTimes, b.hasTimes);
  EXPECT_EQ(a.liveTime, b.liveTime);
  EXPECT_EQ(a.realTime, b.realTime);
  EXPECT_EQ(a.hasStart, b.hasStart);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.hasStop, b.hasStop);
  EXPECT_EQ(a.stop, b.stop);
  EXPECT_EQ(a.hasEnergyCalibration, b.hasEnergyCalibration);
  EXPECT_EQ(a.hasCalibrationDate, b.hasCalibrationDate);
  EXPECT_EQ(a.calibrationDate, b.calibrationDate);
  EXPECT_EQ(a.hasFwhmChannelCoefficients, b.hasFwhmChannelCoefficients);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.energy[i], b.energy[i]);
    EXPECT_EQ(a.fwhm[i], b.fwhm[i]);
  }
  EXPECT_EQ(a.fwhmEnergies, b.fwhmEnergies);
  EXPECT_EQ(a.fwhmValues, b.fwhmValues);
}

QByteArray portalFixture() {
  QFile f(QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/portal_2006.n42"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(N42, PlainDocumentsReadAsTheFullParserReadsThem) {
  const QByteArray portal = portalFixture();
  ASSERT_FALSE(portal.isEmpty());
  const QByteArray edition2011 =
      "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- before the root -->\n<RadInstrumentData a = 'x' b=\"y\">"
      "<EnergyCalibration id='c1'><CoefficientValues> 0.5 0.25 0 </CoefficientValues></EnergyCalibration>"
      "<FWHMCalibration id=\"f1\"><EnergyValues>100 200</EnergyValues><FWHMValues>1.5 2</FWHMValues>"
      "</FWHMCalibration><RadMeasurement>\n  <RealTimeDuration>PT61.5S</RealTimeDuration>"
      "<StartDateTime>2013-12-26T21:15:00Z</StartDateTime><Empty/><Spaced >  </Spaced >"
      "<Spectrum energyCalibrationReference=\"c1\" FWHMCalibrationReference='f1'><Remark/>"
      "<LiveTimeDuration>\n <Unit/>PT60S</LiveTimeDuration>"
      "<ChannelData compressionCode=\"CountedZeroes\">\n 0 3 7 8 0 2\n 9\n</ChannelData></Spectrum>"
      "</RadMeasurement></RadInstrumentData>\n";
  // A keyword after a byte-order mark is still the keyword, as it was when
  // it was decoded first.
  QByteArray marked = portal;
  marked.replace("Compression=\"CountedZeroes\">0 2 10", "Compression=\"\xEF\xBB\xBF" "CountedZeroes\">0 2 10");
  ASSERT_NE(marked, portal);
  SpectrumFileData m;
  ASSERT_EQ(parseN42(marked, &m).code, 0);
  EXPECT_EQ(m.counts.size(), 16384u);
  // An entity in a text the readers do not take keeps the reading plain.
  QByteArray remark = edition2011;
  remark.replace("<Remark/>", "<Remark>&quot;x&quot; &lt;</Remark>");
  // A value that holds "/>" in an element passed over on the way to the
  // spectrum: its tag does not end there.
  QByteArray slash = portal;
  slash.replace("Detector=\"N1\"", "Detector=\"N1/>\"");
  ASSERT_NE(slash, portal);
  std::vector<QByteArray> documents = {portal, edition2011, remark, slash};
  const QByteArray mn56 = readAll(QStringLiteral("Mn56_DetX_Shielded.n42"));
  if (!mn56.isEmpty()) documents.push_back(mn56);
  for (const QByteArray& doc : documents) {
    SCOPED_TRACE(doc.left(80).toStdString());
    expectSameReading(doc);
    EXPECT_TRUE(readBoth(doc, false).textUnchanged);
  }
  // What the plain reading leaves to the full parser.
  QByteArray inside = portal;
  inside.replace("<InstrumentType>", "<!-- a note --><InstrumentType>");
  QByteArray reference = edition2011;
  reference.replace("<Remark/>", "<Remark>&#48;</Remark>");
  QByteArray entity = edition2011;
  entity.replace("PT60S", "PT6&amp;0S");
  QByteArray unmatched = portal;
  unmatched.replace("</InstrumentType>", "</Instrument>");
  for (const QByteArray& doc : {inside, reference, entity, unmatched}) {
    SCOPED_TRACE(doc.left(80).toStdString());
    expectSameReading(doc);
    EXPECT_FALSE(readBoth(doc, false).textUnchanged);
  }

  // Cut anywhere, or with one byte changed, a document reads alike both ways.
  std::mt19937 rng(4242);
  const char bytes[] = "<>/=\"' \n&?!-aZ0";
  int plainTaken = 0, cases = 0;
  for (const QByteArray& doc : {portal, edition2011}) {
    for (int n = 0; n < doc.size(); n += 3) {
      SCOPED_TRACE(n);
      expectSameReading(doc.left(n));
      ++cases;
    }
    for (int i = 0; i < 1500; ++i) {
      QByteArray changed = doc;
      const int at = static_cast<int>(rng() % static_cast<unsigned>(doc.size()));
      changed[at] = bytes[rng() % (sizeof bytes - 1)];
      SCOPED_TRACE(changed.toStdString());
      expectSameReading(changed);
      plainTaken += readBoth(changed, false).textUnchanged;
      ++cases;
    }
  }
  // Most changed documents are still plain, so both readings were compared.
  EXPECT_GT(plainTaken, 1000) << cases;
}

// The nesting limit holds alike for plain documents, whose walk counts the
// levels, and for the rest, whose tags are counted before parsing. The count
// takes a '<' in a comment, and a '<' or '>' in an attribute's value, as the
// start of a tag, as it always did.
TEST(N42, NestingIsRefusedAtTheSameDepthOnEitherPath) {
  const auto document = [](const QByteArray& before, const QByteArray& inside) {
    return before + "<RadInstrumentData><Remark>" + inside +
           "</Remark><RadMeasurement><Spectrum><ChannelData>1 2 3</ChannelData></Spectrum></RadMeasurement>"
           "</RadInstrumentData>";
  };
  const auto nested = [](int levels) {
    QByteArray open, close;
    for (int i = 0; i < levels; ++i) open += "<a>", close += "</a>";
    return open + close;
  };
  const auto siblings = [](const char* tag, int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i) b += tag;
    return b;
  };
  const struct {
    const char* what;
    QByteArray bytes;
    bool refused;
  } cases[] = {
      // The root and its Remark are two levels.
      {"200 levels", document("", nested(198)), false},
      {"201 levels", document("", nested(199)), true},
      {"300 elements side by side", document("", siblings("<a x='y'/>", 300)), false},
      {"'>' in 300 values", document("", siblings("<a x=\">\"/>", 300)), true},
      {"'<' in 300 values", document("", siblings("<a x='<'/>", 300)), true},
      {"'<' in a comment", document("<!--" + siblings("<b", 300) + "-->", ""), true},
      {"'<' in an instruction", document("<?x " + siblings("<b", 300) + "?>", ""), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectSameReading(c.bytes);
    SpectrumFileData d;
    const ParseResult r = parseN42(c.bytes, &d);
    if (c.refused) {
      EXPECT_EQ(r.code, -301);
      EXPECT_EQ(r.message, QStringLiteral("N42: elements nested too deeply"));
    } else {
      EXPECT_EQ(r.code, 0) << r.message.toStdString();
      EXPECT_EQ(d.counts, std::vector<uint32_t>({1, 2, 3}));
    }
  }
}

// ---------------------------------------------------------------- random bytes

TEST(AllFormats, RandomBytesNeverCrashAndAreRefused) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 200; ++round) {
    QByteArray b(static_cast<int>(64 + gen() % 5000), '\0');
    for (char& c : b) c = static_cast<char>(gen());
    SpectrumFileData d;
    EXPECT_NE(parseSpe(b, &d).code, 0);
    EXPECT_NE(parseTxt(b, &d).code, 0);
    EXPECT_NE(parseN42(b, &d).code, 0);
    parseChn(b, &d);  // may happen to be valid; must not crash
    parseCnf(b, &d);
  }
}

// ---------------------------------------------------------------- encodings

TEST(EncodedText, ByteOrderMarks) {
  EXPECT_EQ(decodeTextBytes(std::string("\xFF\xFE" "A\0\xE9\0", 6)), "A\xC3\xA9");
  EXPECT_EQ(decodeTextBytes(std::string("\xFE\xFF\0A\0\xE9", 6)), "A\xC3\xA9");
  EXPECT_EQ(decodeTextBytes("\xEF\xBB\xBFhello"), "hello");
  EXPECT_EQ(decodeTextBytes("plain"), "plain");
  EXPECT_EQ(decodeTextBytes(std::string("\xFF\xFE" "A\0\0\0B\0", 8)), "A");
  // A surrogate pair: U+1F600.
  EXPECT_EQ(decodeTextBytes(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)), "\xF0\x9F\x98\x80");
}

// ---------------------------------------------------------------- dates

// The C library's clock read backwards, and a stop so many seconds after a
// start, against the zones' published changes: Berlin and New York go
// forward and back an hour, Lord Howe half an hour, Apia skipped
// 30 December 2011 (-10:00 to +14:00, daylight saving on both sides), and
// Moscow went back from +4 to +3 on 26 October 2014, standard time on both
// sides, so that its hour from 01:00 passed twice alike.
TEST(Dates, ClockTimesAgainstTheZonesChanges) {
  const QByteArray oldTz = qgetenv("TZ");
  const auto utc = [](int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
  };
  const auto wall = [](int y, int mo, int d, int h, int mi) {
    return wallOf(QDate(y, mo, d), QTime(h, mi));
  };
  struct Instant {
    const char* zone;
    qint64 wall;
    bool daylight;
    qint64 at;  // -1: no single instant
  };
  const Instant instants[] = {
      {"Europe/Berlin", wall(2024, 3, 31, 1, 59), false, utc(2024, 3, 31, 0, 59)},
      {"Europe/Berlin", wall(2024, 3, 31, 2, 30), false, -1},
      {"Europe/Berlin", wall(2024, 3, 31, 2, 30), true, -1},
      {"Europe/Berlin", wall(2024, 3, 31, 3, 0), true, utc(2024, 3, 31, 1, 0)},
      {"Europe/Berlin", wall(2024, 10, 27, 2, 30), true, utc(2024, 10, 27, 0, 30)},
      {"Europe/Berlin", wall(2024, 10, 27, 2, 30), false, utc(2024, 10, 27, 1, 30)},
      {"Europe/Berlin", wall(2024, 7, 1, 12, 0), false, -1},
      {"America/New_York", wall(2024, 3, 10, 2, 30), false, -1},
      {"America/New_York", wall(2024, 11, 3, 1, 30), true, utc(2024, 11, 3, 5, 30)},
      {"America/New_York", wall(2024, 11, 3, 1, 30), false, utc(2024, 11, 3, 6, 30)},
      {"Australia/Lord_Howe", wall(2024, 4, 7, 1, 45), true, utc(2024, 4, 6, 14, 45)},
      {"Australia/Lord_Howe", wall(2024, 4, 7, 1, 45), false, utc(2024, 4, 6, 15, 15)},
      {"Australia/Lord_Howe", wall(2024, 10, 6, 2, 15), false, -1},
      {"Australia/Lord_Howe", wall(2024, 10, 6, 2, 30), true, utc(2024, 10, 5, 15, 30)},
      {"Pacific/Apia", wall(2011, 12, 29, 12, 0), true, utc(2011, 12, 29, 22, 0)},
      {"Pacific/Apia", wall(2011, 12, 30, 12, 0), true, -1},
      {"Pacific/Apia", wall(2011, 12, 31, 12, 0), true, utc(2011, 12, 30, 22, 0)},
      {"Europe/Moscow", wall(2014, 10, 26, 0, 30), false, utc(2014, 10, 25, 20, 30)},
      {"Europe/Moscow", wall(2014, 10, 26, 1, 30), false, -1},
      {"Europe/Moscow", wall(2014, 10, 26, 2, 30), false, utc(2014, 10, 25, 23, 30)},
      // Before 1970 and after 2037 Qt has rules of its own.
      {"Europe/Berlin", wall(1969, 7, 1, 12, 0), false, -1},
      {"Europe/Berlin", wall(2038, 7, 1, 12, 0), true, -1},
  };
  struct Stop {
    const char* zone;
    QDateTime start;
    qint64 seconds;
    qint64 at;
    QTime clock;
    bool daylight;
  };
  const auto local = [](int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
  };
  const Stop stops[] = {
      {"Europe/Berlin", local(2024, 10, 27, 1, 30), 3600, utc(2024, 10, 27, 0, 30), QTime(2, 30),
       true},
      {"Europe/Berlin", local(2024, 10, 27, 1, 30), 7200, utc(2024, 10, 27, 1, 30), QTime(2, 30),
       false},
      {"Europe/Berlin", local(2024, 3, 31, 1, 30), 1800, utc(2024, 3, 31, 1, 0), QTime(3, 0), true},
      {"America/New_York", local(2024, 11, 3, 0, 30), 7200, utc(2024, 11, 3, 6, 30), QTime(1, 30),
       false},
      {"Australia/Lord_Howe", local(2024, 4, 7, 1, 0), 3600, utc(2024, 4, 6, 15, 0), QTime(1, 30),
       false},
      {"Australia/Lord_Howe", local(2024, 10, 6, 1, 50), 900, utc(2024, 10, 5, 15, 35),
       QTime(2, 35), true},
      {"Pacific/Apia", local(2011, 12, 29, 23, 0), 7200, utc(2011, 12, 30, 11, 0), QTime(1, 0),
       true},
  };
  int checked = 0;
  for (const Instant& c : instants) {
    if (!QTimeZone(c.zone).isValid()) continue;
    qputenv("TZ", c.zone);
    tzset();
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.wall) +
                 (c.daylight ? " daylight" : ""));
    qint64 at = -1;
    EXPECT_EQ(cInstantOf(c.wall, c.daylight, &at), c.at >= 0);
    if (c.at >= 0) {
      EXPECT_EQ(at, c.at);
    }
    ++checked;
  }
  for (const Stop& c : stops) {
    if (!QTimeZone(c.zone).isValid()) continue;
    qputenv("TZ", c.zone);
    tzset();
    const QDateTime start(c.start.date(), c.start.time(), Qt::LocalTime);
    SCOPED_TRACE(std::string(c.zone) + " " + start.toString(Qt::ISODate).toStdString());
    const QDateTime stop = secondsLater(start, c.seconds);
    EXPECT_EQ(stop.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(stop.toMSecsSinceEpoch(), c.at);
    EXPECT_EQ(stop.time(), c.clock);
    EXPECT_EQ(stop.isDaylightTime(), c.daylight);
    ++checked;
  }
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
  EXPECT_GT(checked, 0);
}

// Local times as Qt makes them, around the clock changes of zones that move
// by an hour, by half an hour and by a whole day: a start and its real time
// as Qt's sum of seconds gives the stop, and an instant (the time a new
// document notes) as Qt's conversion gives its local time, in every part a
// reader of the document sees: date, time, offset, daylight saving, validity.
TEST(Dates, LocalTimesAsQtMakesThem) {
  const QByteArray oldTz = qgetenv("TZ");
  // Moscow went back an hour in 2014 with no daylight saving on either side.
  const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                         "Pacific/Apia",  "Europe/Moscow",    "Asia/Kolkata"};
  const qint64 spans[] = {0,    1,    59,   1799,  1800,  3599,   3600,
                          3601, 5400, 7200, 86399, 86400, 604800, 31622400};
  const qint64 aroundChange[] = {-90000, -7200, -3601, -3600, -1800, -1,
                                 0,      1,     1800,  3599,  3600,  7200};
  const auto expectSame = [](const QDateTime& got, const QDateTime& expected) {
    ASSERT_EQ(got.isValid(), expected.isValid());
    EXPECT_EQ(got.timeSpec(), expected.timeSpec());
    if (!expected.isValid()) return;
    EXPECT_EQ(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    EXPECT_EQ(got.toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
    EXPECT_EQ(got.offsetFromUtc(), expected.offsetFromUtc());
    EXPECT_EQ(got.isDaylightTime(), expected.isDaylightTime());
  };
  int compared = 0;
  for (const char* zone : zones) {
    const QTimeZone tz(zone);
    if (!tz.isValid()) {
      std::printf("time zone %s is not installed: skipped\n", zone);
      continue;
    }
    SCOPED_TRACE(zone);
    qputenv("TZ", zone);
    tzset();
    const auto changes = tz.transitions(QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC),
                                        QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC));
    ASSERT_FALSE(changes.isEmpty() && std::strcmp(zone, "Asia/Kolkata") != 0);
    std::vector<QDateTime> starts = {QDateTime(QDate(2012, 7, 1), QTime(12, 0), Qt::LocalTime)};
    std::vector<qint64> instants = {-1, -1001, -86400000 * 200LL + 123, 1341144000000};
    for (const auto& change : changes)
      for (const qint64 d : aroundChange) {
        // The clock's times on either side of the change, as a file writes
        // them: some exist twice, some not at all.
        const QDateTime wall = change.atUtc.addSecs(change.offsetFromUtc + d);
        starts.emplace_back(wall.date(), wall.time(), Qt::LocalTime);
        instants.push_back(change.atUtc.toMSecsSinceEpoch() + 1000 * d + 250);
      }
    for (const QDateTime& start : starts)
      for (const qint64 s : spans) {
        SCOPED_TRACE(start.toString(Qt::ISODate).toStdString() + " + " + std::to_string(s));
        expectSame(secondsLater(start, s), start.addSecs(s));
        ++compared;
      }
    for (const qint64 ms : instants) {
      SCOPED_TRACE(ms);
      expectSame(localTimeAt(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime));
      ++compared;
    }
  }
  if (oldTz.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
  EXPECT_GT(compared, 0);
}
