// Spectra as other instruments and programs write them, one small file per
// case under data/exchange: each reaches the document with the channels,
// total, times, start (or an unknown start) and calibration worked out by
// hand from the file, or is refused with the file, the field and the value.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <numeric>

#include "CGammaDoc.h"

struct CGammaDocInspector {
  static QDateTime start(const CGammaDoc& d) { return d.m_measurement.startDate; }
  static QDateTime stop(const CGammaDoc& d) { return d.m_measurement.stopDate; }
};
using I = CGammaDocInspector;

namespace {

QString fixture(const char* name) {
  return QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/exchange/") + QLatin1String(name);
}

int importFile(CGammaDoc& d, const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("spe")) return d.hdImportSPE(path);
  if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv")) return d.hdImportTXT(path);
  if (suffix == QLatin1String("n42")) return d.hdImportN42(path);
  if (suffix == QLatin1String("gxml")) return d.hdReadGXML(path, GXML_DOCUMENT, false, false);
  if (suffix == QLatin1String("zxml")) return d.hdImportZXML(path);
  if (suffix == QLatin1String("chn")) return d.hdImportCHN(QFile::encodeName(path).constData());
  if (suffix == QLatin1String("cnf")) return d.hdImportCNF(path);
  return -1;
}

QString lastMessage(const CGammaDoc& d) {
  QString m;
  d.hdGetLastMessage(&m);
  return m;
}

const QDateTime kUnknown;
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

struct Read {
  int channels;
  uint64_t total;
  double live, real;
  QDateTime start;
  bool calibrated;
  double c[3];
  const char* note;  // what the last message holds, or nullptr for none
};

struct Case {
  const char* file;
  int code;             // 0: read as below; else refused with this code
  const char* message;  // the refusal's field and value
  Read read;
};

}  // namespace

TEST(ExchangedFiles, ReadByHandOrRefusedWithTheirReason) {
  const Read none{};
  const Case cases[] = {
      // 10.000002, 3.5, 2.4999, 0.5 are rounded (halves away from zero) to
      // 10, 4, 2, 1; 1.2E1, 12.0, 7 and 1e0 are whole: 49 counts.
      {"n42_fractional_counts.n42",
       0,
       nullptr,
       {8,
        49,
        99.5,
        100,
        utc(2014, 1, 12, 15, 12, 28),
        true,
        {0, 0.5, 0},
        "4 counts that were not whole"}},
      {"n42_tab_separated.n42",
       0,
       nullptr,
       {5, 15, 9, 10, local(2020, 2, 3, 4, 5, 6), false, {}, nullptr}},
      {"n42_utf16.n42", 0, nullptr, {5, 15, 9, 10, local(2020, 2, 3, 4, 5, 6), false, {}, nullptr}},
      {"n42_negative_count.n42", -301, "ChannelData: count \"-2\" (channel 2) is negative", none},
      // E = ch, its deviation pairs kept beside the coefficients, which the
      // document applies to them.
      {"n42_deviation_pairs_linear.n42",
       0,
       nullptr,
       {5, 15, 9, 10, local(2020, 2, 3, 4, 5, 6), true, {0, 1, 0}, nullptr}},
      {"n42_deviation_pairs_dip.n42",
       0,
       nullptr,
       {5, 15, 9, 10, local(2020, 2, 3, 4, 5, 6), true, {0, 1, 0}, nullptr}},
      {"n42_live_without_real.n42", -13,
       "N42: the spectrum states a live time (LiveTimeDuration \"PT9S\") but no real time "
       "(RealTimeDuration)",
       none},
      {"n42_cut.n42", -301, "N42: not well-formed XML at line 9 (unexpected end of data)", none},
      {"n42_2006_other_detector.n42",
       0,
       nullptr,
       {6, 55, 19.5, 20, local(2006, 10, 11, 12, 13, 14), false, {}, nullptr}},
      {"n42_2006_calibration_reference.n42",
       0,
       nullptr,
       {5, 14, 58, 60, local(2007, 1, 2, 3, 4, 5), true, {1.5, 0.25, 0}, nullptr}},
      // 5, then 4 zeros, 3, then 2 zeros, 1.
      {"n42_2011_compression_attribute.n42",
       0,
       nullptr,
       {9, 9, 9, 10, local(2020, 2, 3, 4, 5, 6), false, {}, nullptr}},
      {"n42_no_spectrum.n42", -101, "no measurement holds a spectrum", none},
      {"n42_start_not_a_date.n42",
       0,
       nullptr,
       {3,
        6,
        9,
        10,
        kUnknown,
        false,
        {},
        "StartDateTime \"2020-02-30T04:05:06\" is not a date and time"}},
      {"n42_duration_sign.n42", -13,
       "RealTimeDuration \"PT-1S\" is not an ISO 8601 duration (a sign)", none},
      {"n42_duration_exponent.n42", -13,
       "LiveTimeDuration \"PT1e-320S\" is not an ISO 8601 duration (an exponent)", none},
      {"spe_am_pm.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2014, 1, 12, 15, 12, 28), true, {0.5, 0.25, 0}, nullptr}},
      // The start as the format's writers put it, each form with a fraction
      // of its seconds, kept to the millisecond.
      {"spe_start_fraction_zero.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2012, 9, 17, 13, 41, 7), true, {0.5, 0.25, 0}, nullptr}},
      {"spe_start_millis.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2012, 9, 17, 13, 41, 7, 982), true, {0.5, 0.25, 0}, nullptr}},
      {"spe_start_day_month_year.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2012, 9, 17, 13, 41, 7, 500), true, {0.5, 0.25, 0}, nullptr}},
      {"spe_start_year_first.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2012, 9, 17, 13, 41, 7, 250), true, {0.5, 0.25, 0}, nullptr}},
      {"spe_start_two_digit_year.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2012, 9, 17, 13, 41, 7, 982), true, {0.5, 0.25, 0}, nullptr}},
      {"spe_count_decimal.spe", -301,
       "SPE: $DATA: count \"0.0\" of channel 1 is written as a decimal number: SPE counts are "
       "whole numbers",
       none},
      // 1 + 2 + 3 + 4; the 5 and 6 after the range are said not to be read.
      {"spe_counts_beyond_range.spe",
       0,
       nullptr,
       {4,
        10,
        100,
        120,
        local(2012, 9, 17, 13, 41, 7),
        true,
        {0.5, 0.25, 0},
        "2 more values after the 4 counts of its channel range 0 to 3 are not read"}},
      {"chn_named.spe", -301,
       "this file is a CHN spectrum, named .spe: it is read under a name that ends in .chn", none},
      {"png_named.spe", -301, "this file is a PNG image, named .spe: it is not a spectrum", none},
      {"txt_named.spe", -301,
       "this file is a text table of numbers, named .spe: it is read under a name that ends in .txt",
       none},
      {"spe_utf16.spe",
       0,
       nullptr,
       {8, 36, 100, 120, local(2024, 3, 15, 0, 0, 0), true, {0.5, 0.25, 0}, nullptr}},
      {"spe_no_start.spe",
       0,
       nullptr,
       {8, 36, 100, 120, kUnknown, true, {0.5, 0.25, 0}, "the start is unknown"}},
      {"spe_live_denormal.spe", -13, "$MEAS_TIM: live time \"1e-320\" is not a time", none},
      {"spe_live_huge.spe", -13, "$MEAS_TIM: live time \"1e308\" is not a time", none},
      {"spe_real_zero.spe", -13, "$MEAS_TIM: real time \"0\" is not a time", none},
      {"spe_live_above_real.spe", -13,
       "the live time \"120\" ($MEAS_TIM: live time) exceeds the real time \"100\"", none},
      {"csv_many_columns.csv", -301,
       "a table of 3 spectra: its heading (line 1) names 3 columns of counts (\"Cs-137\", "
       "\"Co-60\", \"Am-241\") "
       "among its 6 columns",
       none},
      {"csv_24_sources.csv", -301,
       "a table of 24 spectra, one a row from line 2, each named in its first column (\"Am-241\") "
       "before 60 numbers "
       "(61 columns)",
       none},
      // The header's fields read as what they name, never as counts: 10 to
      // 80 are the eight channels, 360 counts.
      {"txt_numbered_header.txt",
       0,
       nullptr,
       {8,
        360,
        900,
        905.5,
        local(2024, 3, 15, 12, 0, 0),
        true,
        {0.5, 0.25, 0},
        "not read from the header: line 6 \"Detector: HPGe\""}},
      {"txt_missing_count.txt", -301, "line 5: \"n/a\" is not a number", none},
      // Ten counts a row after each row's first channel (0, 10, 20), the
      // last row three: 45 + 30 + 60 counts in 23 channels.
      {"txt_wrapped_offsets.txt", 0, nullptr, {23, 135, 0, 0, kUnknown, false, {}, nullptr}},
      // Energies 0.5 + 0.25 ch at channels 0 .. 3; the uncertainties are not
      // counts.
      {"csv_channel_energy_counts_error.csv",
       0,
       nullptr,
       {4,
        100,
        0,
        0,
        kUnknown,
        true,
        {0.5, 0.25, 0},
        "the column \"Error\" of the counts' uncertainties is not read"}},
      // Energies 1.5, 2, 2.5 keV at channels 0, 1, 2.
      {"csv_decimal_commas.csv", 0, nullptr, {3, 60, 0, 0, kUnknown, true, {1.5, 0.5, 0}, nullptr}},
      {"gxml_live_cut.gxml", -301, "SPECTRUM/ELT \"1e\" is not a number", none},
      {"gxml_count_not_a_number.gxml", -301, "SPECTRUM/DATA: \"nan\" (channel 1) is not a count",
       none},
  };
  double fresh[6];
  CGammaDoc().hdGetDocEnCalibCoeff(&fresh[0], &fresh[1], &fresh[2], &fresh[3], &fresh[4], &fresh[5]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = fixture(c.file);
    ASSERT_TRUE(QFileInfo(path).isFile());
    CGammaDoc d;
    const int code = importFile(d, path);
    const QString message = lastMessage(d);
    ASSERT_EQ(code, c.code) << message.toStdString();
    if (c.code != 0) {
      EXPECT_TRUE(message.startsWith(path + QStringLiteral(": "))) << message.toStdString();
      EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
      continue;
    }
    const Read& r = c.read;
    std::vector<uint32_t> counts;
    ASSERT_EQ(d.hdGetDocSpectrum(&counts), 0);
    EXPECT_EQ(static_cast<int>(counts.size()), r.channels);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), uint64_t{0}), r.total);
    double live = -1, real = -1;
    d.hdGetElapsedTimes(&live, &real);
    EXPECT_EQ(live, r.live);
    EXPECT_EQ(real, r.real);
    EXPECT_EQ(I::start(d), r.start);
    EXPECT_EQ(I::start(d).timeSpec(), r.start.timeSpec());
    if (r.start.isValid()) EXPECT_EQ(I::stop(d), r.start.addSecs(static_cast<qint64>(r.real)));
    else EXPECT_FALSE(I::stop(d).isValid());
    double k[6];
    d.hdGetDocEnCalibCoeff(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(k[2 * i], r.calibrated ? r.c[i] : fresh[2 * i], 1e-12) << i;
    if (r.note) EXPECT_TRUE(message.contains(QString::fromUtf8(r.note))) << message.toStdString();
    else EXPECT_TRUE(message.isEmpty()) << message.toStdString();
  }
}

// GXML documents read as an input: counts and times that are no numbers,
// or damaged, are refused with the field and the value as the SPE reader
// refuses them; a document of the writer's form reads.
TEST(ExchangedFiles, GxmlInputTimesAndCounts) {
  const struct {
    const char* live;  // nullptr: no ELT
    const char* real;
    const char* data;
    const char* message;  // nullptr: read
    const char* end = nullptr;           // CHNNLEND
    const char* coefficients = nullptr;  // of the energy calibration
  } cases[] = {
      {"3500.000000", "3600.000000", "1 2 3 4 ", nullptr},
      {nullptr, nullptr, "1 2 3 4 ", nullptr},  // no times at all
      // A live time alone, as a file that gave no real time is written.
      {"100.000000", "0.000000", "1 2", nullptr},
      {"3600.0000005", "3600.000000", "1 2", nullptr},  // the writer's rounding
      {"1e", "3600", "1 2", "SPECTRUM/ELT \"1e\" is not a number"},
      {"nan", "3600", "1 2", "SPECTRUM/ELT \"nan\" is not a number"},
      {"x", "3600", "1 2", "SPECTRUM/ELT \"x\" is not a number"},
      {"-1", "3600", "1 2", "SPECTRUM/ELT \"-1\" is not a time"},
      {"1e-320", "3600", "1 2", "SPECTRUM/ELT \"1e-320\" is not a time"},
      {"3700", "3600", "1 2",
       "the live time \"3700\" (SPECTRUM/ELT) exceeds the real time \"3600\""},
      {nullptr, "3600", "1 2", "SPECTRUM/ELT 0 s is not a time"},
      {"100", "-1", "1 2", "SPECTRUM/ERT \"-1\" is not a time"},
      {"100", "inf", "1 2", "SPECTRUM/ERT \"inf\" is not a number"},
      {"100", "1e308", "1 2", "SPECTRUM/ERT \"1e308\" is not a time"},
      {"1", "2", "1 inf 3", "SPECTRUM/DATA: \"inf\" (channel 1)"},
      {"1", "2", "1 2 -1", "SPECTRUM/DATA: \"-1\" (channel 2)"},
      {"1", "2", "abc", "SPECTRUM/DATA: \"abc\" (channel 0)"},
      {"1", "2", "1 2.5", "SPECTRUM/DATA: \"2.5\" (channel 1)"},
      {"1", "2", "4294967296", "SPECTRUM/DATA: \"4294967296\" (channel 0)"},
      // Counts cut off before the last channel the writer gave them.
      {"1", "2", "1 2 3", nullptr, "2"},
      {"1", "2", "1 2 3",
       "SPECTRUM/DATA holds 3 counts, fewer than the channels up to SPECTRUM/CHNNLEND 7", "7"},
      // Energy coefficients that give no energy.
      {"1", "2", "1 2 3", nullptr, nullptr, "0.5 0.25 0"},
      {"1", "2", "1 2 3",
       "CALIBRATION/ENERGY/COEFFICIENTS, number 1: \"nan\" is not a finite number", nullptr,
       "nan 0.25 0"},
      {"1", "2", "1 2 3",
       "CALIBRATION/ENERGY/COEFFICIENTS, number 3: \"1e-320\" is not a finite number", nullptr,
       "0.5 0.25 1e-320"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.live ? c.live : "-") + " " + (c.real ? c.real : "-") + " " + c.data +
                 " " + (c.end ? c.end : "-") + " " + (c.coefficients ? c.coefficients : "-"));
    QByteArray text = "<TOVRIN><MEASUREMENT><START>2024-05-14T09:30:00</START></MEASUREMENT><SPECTRUM>";
    if (c.live) text += QByteArray("<ELT>") + c.live + "</ELT>";
    if (c.real) text += QByteArray("<ERT>") + c.real + "</ERT>";
    if (c.end) text += QByteArray("<CHNNLSTART>0</CHNNLSTART><CHNNLEND>") + c.end + "</CHNNLEND>";
    text += QByteArray("<DATA>") + c.data + "</DATA></SPECTRUM>";
    if (c.coefficients)
      text += QByteArray("<CALIBRATION><ENERGY><COEFFICIENTS>") + c.coefficients +
              "</COEFFICIENTS></ENERGY></CALIBRATION>";
    text += "</TOVRIN>";
    const QString path = dir.filePath(QStringLiteral("in.gxml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    CGammaDoc d;
    const int code = d.hdReadGXML(path, GXML_DOCUMENT, false, false);
    const QString message = lastMessage(d);
    QDateTime start;
    d.hdMeasGetStartDate(&start);
    if (!c.message) {
      EXPECT_EQ(code, 0) << message.toStdString();
      EXPECT_EQ(start, QDateTime(QDate(2024, 5, 14), QTime(9, 30)));
      continue;
    }
    EXPECT_EQ(code, -301);
    EXPECT_TRUE(message.startsWith(path + QStringLiteral(": ")) && message.contains(QString::fromUtf8(c.message)))
        << message.toStdString();
    // Nothing of the file reached the document: not even its start.
    EXPECT_NE(start, QDateTime(QDate(2024, 5, 14), QTime(9, 30)));
  }
}

// A start the file did not hold stays unknown through every format that
// can hold a start: none is written, and the file reads back without one.
TEST(ExchangedFiles, AnUnknownStartIsWrittenAsNone) {
  CGammaDoc d;
  ASSERT_EQ(d.hdImportSPE(fixture("spe_no_start.spe")), 0);
  ASSERT_FALSE(I::start(d).isValid());
  QTemporaryDir dir;
  const struct {
    const char* name;
    const char* startTag;  // what would hold a start
  } files[] = {{"out.spe", "$DATE_MEA"}, {"out.zxml", "<MeasurementStartDate>"}, {"out.gxml", "<START>2"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = dir.filePath(QLatin1String(f.name));
    const QString suffix = QFileInfo(path).suffix();
    const int written = suffix == QLatin1String("spe")    ? d.hdExportSPE(path)
                        : suffix == QLatin1String("zxml") ? d.hdExportZXML(path)
                                                          : d.hdWriteGXML(path, GXML_DOCUMENT, false);
    ASSERT_EQ(written, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(f.startTag));
    CGammaDoc back;
    const int read = suffix == QLatin1String("spe")    ? back.hdImportSPE(path)
                     : suffix == QLatin1String("zxml") ? back.hdImportZXML(path)
                                                       : back.hdReadGXML(path, GXML_DOCUMENT, false, false);
    ASSERT_EQ(read, 0) << lastMessage(back).toStdString();
    EXPECT_FALSE(I::start(back).isValid());
    double live = 0, real = 0;
    back.hdGetElapsedTimes(&live, &real);
    EXPECT_EQ(live, 100);
    EXPECT_EQ(real, 120);
  }
}

// A start's milliseconds travel through every format that holds them: SPE
// and GXML write them where a start has them; ZXML's start is whole seconds
// ("h m s"), which its other readers take.
TEST(ExchangedFiles, MillisecondsOfAStartAreKeptWhereTheFormatHoldsThem) {
  CGammaDoc d;
  ASSERT_EQ(d.hdImportSPE(fixture("spe_start_millis.spe")), 0);
  ASSERT_EQ(I::start(d), local(2012, 9, 17, 13, 41, 7, 982));
  QTemporaryDir dir;
  const struct {
    const char* name;
    const char* written;  // the start as the file holds it
    int ms;               // read back
  } files[] = {{"out.spe", "09-17-2012  13:41:07.982\n", 982},
               {"out.gxml", "<START>2012-09-17T13:41:07.982</START>", 982},
               {"out.zxml", "<MeasurementStartTime>13 41 7</MeasurementStartTime>", 0}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = dir.filePath(QLatin1String(f.name));
    const QString suffix = QFileInfo(path).suffix();
    const int written = suffix == QLatin1String("spe") ? d.hdExportSPE(path)
                        : suffix == QLatin1String("zxml")
                            ? d.hdExportZXML(path)
                            : d.hdWriteGXML(path, GXML_DOCUMENT, false);
    ASSERT_EQ(written, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(f.written));
    CGammaDoc back;
    ASSERT_EQ(importFile(back, path), 0) << lastMessage(back).toStdString();
    EXPECT_EQ(I::start(back), local(2012, 9, 17, 13, 41, 7, f.ms));
    EXPECT_EQ(I::stop(back), local(2012, 9, 17, 13, 43, 7, f.ms));
  }
}

// Text files saved as UTF-16, with their byte-order mark or without it, in
// either byte order, read as the same file in UTF-8 does, whatever the
// format; a zero
// within the text is refused as it is in UTF-8, not taken for the file's
// end. A binary format that begins with the mark is said to be UTF-16.
TEST(ExchangedFiles, Utf16IsReadAsUtf8OrSaidToBeUtf16) {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
  };
  const auto utf16 = [](const QByteArray& utf8, bool bigEndian, bool mark = true) {
    QByteArray out(mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "");
    for (const QChar ch : QString::fromUtf8(utf8.constData(), utf8.size())) {
      const char hi = char(ch.unicode() >> 8), lo = char(ch.unicode() & 0xFF);
      out += bigEndian ? QByteArray(1, hi) + lo : QByteArray(1, lo) + hi;
    }
    return out;
  };
  const auto bytesOf = [](const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  };
  // A document and a ZXML file as this program writes them.
  CGammaDoc source;
  ASSERT_EQ(source.hdImportSPE(fixture("spe_am_pm.spe")), 0);
  const QString gxml = dir.filePath(QStringLiteral("doc.gxml")),
                zxml = dir.filePath(QStringLiteral("doc.zxml"));
  ASSERT_EQ(source.hdWriteGXML(gxml, GXML_DOCUMENT, false), 0);
  ASSERT_EQ(source.hdExportZXML(zxml), 0);
  const QString texts[] = {fixture("spe_am_pm.spe"), fixture("csv_decimal_commas.csv"),
                           fixture("n42_tab_separated.n42"), gxml, zxml};
  for (const QString& path : texts) {
    CGammaDoc plain;
    ASSERT_EQ(importFile(plain, path), 0) << path.toStdString();
    std::vector<uint32_t> expected;
    plain.hdGetDocSpectrum(&expected);
    double live = 0, real = 0;
    plain.hdGetElapsedTimes(&live, &real);
    for (int form = 0; form < 4; ++form) {
      const bool bigEndian = form & 1, mark = form < 2;
      const QString wide = write(QStringLiteral("wide.") + QFileInfo(path).suffix(),
                                 utf16(bytesOf(path), bigEndian, mark));
      SCOPED_TRACE(path.toStdString() + (bigEndian ? " big-endian" : " little-endian") +
                   (mark ? "" : " without a mark"));
      CGammaDoc d;
      ASSERT_EQ(importFile(d, wide), 0) << lastMessage(d).toStdString();
      std::vector<uint32_t> counts;
      d.hdGetDocSpectrum(&counts);
      EXPECT_EQ(counts, expected);
      double l = 0, r = 0;
      d.hdGetElapsedTimes(&l, &r);
      EXPECT_EQ(l, live);
      EXPECT_EQ(r, real);
    }
  }
  // Counts 1 to 4 with a zero between the second and third: in UTF-8 and
  // UTF-16 alike the file is refused; zeros that only pad the end are not
  // part of the text.
  const QByteArray counts("1\n2\n\0 3\n4\n", 10);
  for (const QByteArray& bytes : {counts, utf16(counts, false), utf16(counts, true),
                                  utf16(counts, false, false), utf16(counts, true, false)}) {
    CGammaDoc d;
    EXPECT_EQ(importFile(d, write(QStringLiteral("zero.txt"), bytes)), -301);
    EXPECT_TRUE(lastMessage(d).contains(QStringLiteral("binary data")))
        << lastMessage(d).toStdString();
  }
  {
    CGammaDoc d;
    ASSERT_EQ(importFile(d, write(QStringLiteral("padded.txt"),
                                  utf16("1\n2\n3\n", false) + QByteArray(6, 0))),
              0);
    std::vector<uint32_t> c;
    d.hdGetDocSpectrum(&c);
    EXPECT_EQ(c, (std::vector<uint32_t>{1, 2, 3}));
  }
  for (const char* name : {"text.chn", "text.cnf"}) {
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
      CGammaDoc d;
      EXPECT_EQ(importFile(d, write(QLatin1String(name), QByteArray(mark) + QByteArray(510, 'A'))),
                -301);
      EXPECT_TRUE(lastMessage(d).contains(QStringLiteral("UTF-16 is not supported")))
          << lastMessage(d).toStdString();
    }
  }
}
