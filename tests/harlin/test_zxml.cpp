// ZXML export and import: round trip, hand-made files, refused files that
// leave the document unchanged, and a failed export that keeps the old file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <random>
#include <sys/resource.h>

#include "CGammaDoc.h"
#include "SpectrumFiles.h"

namespace {

class Zxml : public ::testing::Test {
 protected:
  QTemporaryDir dir;

  QString write(const QString& name, const QByteArray& text) {
    const QString p = dir.filePath(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return p;
  }
  static std::vector<uint32_t> counts(const CGammaDoc& d) {
    std::vector<uint32_t> c;
    d.hdGetDocSpectrum(&c);
    return c;
  }
  static QByteArray wrap(const QByteArray& inner) { return "<?xml version=\"1.0\"?>\n<Drovix>" + inner + "</Drovix>\n"; }
};

// The counts as the reader took them one at a time, before it wrote them
// into the spectrum's own memory: what it must still read from a Content
// text. The refusal's text, or nothing for counts read.
std::string referenceCounts(const std::string& text, int last, std::vector<uint32_t>* out) {
  const auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; };
  out->clear();
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    if (separator(*p)) {
      ++p;
      continue;
    }
    if (out->size() >= 32768) return "more than 32768 channels";
    const char* stop = p;
    while (stop < end && !separator(*stop)) ++stop;
    const std::string piece(p, stop);
    double v = 0;
    uint32_t count = 0;
    bool rounded = false;
    if (!harlin::parseDouble(p, stop, &v))
      return "count \"" + piece.substr(0, 20) + "\" of channel " + std::to_string(out->size()) + " " +
             harlin::whyNoNumber(p, stop).toStdString();
    if (!harlin::countOf(v, &count, &rounded))
      return "count \"" + piece.substr(0, 20) + "\" of channel " + std::to_string(out->size()) +
             " lies outside 0 .. 4294967295";
    out->push_back(count);
    p = stop;
  }
  if (static_cast<long long>(last) + 1 > 32768) return "more than 32768 channels";
  if (out->size() < static_cast<std::size_t>(last) + 1)
    return "Content holds " + std::to_string(out->size()) + " counts, not the " + std::to_string(last + 1) +
           " of channels 0 to LastChan " + std::to_string(last);
  return std::string();
}

}  // namespace

TEST_F(Zxml, ExportThenImportRestoresWhatTheFileHolds) {
  CGammaDoc a, b;
  std::vector<uint32_t> c(32768);
  std::mt19937 gen(7);
  for (uint32_t& v : c) v = gen() % 100000;
  c[3] = 4294967295u;
  ASSERT_EQ(a.hdSetDocSpectrum(c.data(), 32768), 0);
  ASSERT_EQ(a.hdSetMinMaxChannels(0, 32767), 0);
  ASSERT_EQ(a.hdSetElapsedTimes(1234.56789, 1300.1234), 0);
  ASSERT_EQ(a.hdSetDocEnCalibCoeff(-0.123456789, 0.0123456, 0.5123456789, 0.00123456, -1e-7, 0), 0);
  a.hdSetSampleID(QStringLiteral("Probe \u00e9 <7> & \"x\""));
  a.hdSetSampleOperator(QStringLiteral("Ann"));
  a.hdMeasSetComments(QStringLiteral("two words"));
  a.hdMeasSetStartDate(QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)));
  a.hdSetDetectorName(QStringLiteral("HPGe 1"));
  a.hdSetDetectorCrystal("Ge 100%");
  a.hdSetPMRegion(20, 8000);

  // A comma locale must not leak into the file.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const QString p = dir.filePath(QStringLiteral("out.zxml"));
  ASSERT_EQ(a.hdExportZXML(p), 0);
  if (old) std::setlocale(LC_NUMERIC, "C");
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Drovix>\n\t<SpectralData>\n"));
  EXPECT_TRUE(text.contains("\t\t<LiveTime>1234.568</LiveTime>\n"));
  EXPECT_TRUE(text.contains("<Fitted>5.12346E-01</Fitted>"));

  ASSERT_EQ(b.hdImportZXML(p), 0);
  EXPECT_EQ(counts(b), c);
  double live, real;
  b.hdGetElapsedTimes(&live, &real);
  EXPECT_DOUBLE_EQ(live, 1234.568);
  EXPECT_DOUBLE_EQ(real, 1300.123);
  double k[6];
  ASSERT_EQ(b.hdGetDocEnCalibCoeff(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]), 0);
  EXPECT_DOUBLE_EQ(k[0], -1.23457e-1);
  EXPECT_DOUBLE_EQ(k[1], 1.23456e-2);
  EXPECT_DOUBLE_EQ(k[2], 5.12346e-1);
  EXPECT_DOUBLE_EQ(k[3], 1.23456e-3);
  EXPECT_EQ(k[4], 0.0);
  QString s;
  b.hdGetSampleID(&s);
  EXPECT_EQ(s, QStringLiteral("Probe \u00e9 <7> & \"x\""));
  b.hdGetSampleOperator(&s);
  EXPECT_EQ(s, QStringLiteral("Ann"));
  b.hdMeasGetComments(&s);
  EXPECT_EQ(s, QStringLiteral("two words"));
  b.hdGetDetectorName(&s);
  EXPECT_EQ(s, QStringLiteral("HPGe 1"));
  char crystal[16];
  b.hdGetDetectorCrystal(crystal, sizeof crystal);
  EXPECT_STREQ(crystal, "Ge 100%");
  QDateTime start;
  b.hdMeasGetStartDate(&start);
  EXPECT_EQ(start, QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)));
  int first, last;
  b.hdGetPMRegion(&first, &last);
  EXPECT_EQ(first, 20);
  EXPECT_EQ(last, 8000);
}

// The reader makes a NUL of "&#;" in a text: the document then written, as
// ZXML or as GXML, must read again with that text.
TEST_F(Zxml, ATextHoldingANulIsWrittenSoThatItReadsAgain) {
  const QString in = write(QStringLiteral("nul.zxml"),
                           wrap("<SpectralData><Content FirstChan=\"0\" LastChan=\"1\">3 4</Content>"
                                "<SampleID>A&#;B &#0;C</SampleID></SpectralData>"));
  CGammaDoc a;
  ASSERT_EQ(a.hdImportZXML(in), 0);
  const QString held = QStringLiteral("A") + QChar(0) + QStringLiteral("B ") + QChar(0) + QStringLiteral("C");
  QString s;
  a.hdGetSampleID(&s);
  ASSERT_EQ(s, held);
  const QString zxml = dir.filePath(QStringLiteral("again.zxml")), gxml = dir.filePath(QStringLiteral("again.gxml"));
  ASSERT_EQ(a.hdExportZXML(zxml), 0);
  ASSERT_EQ(a.hdWriteGXML(gxml, 0xFFFFFFFFu, false), 0);
  CGammaDoc b, c;
  ASSERT_EQ(b.hdImportZXML(zxml), 0);
  ASSERT_EQ(c.hdReadGXML(gxml, 0xFFFFFFFFu, false, false), 0);
  for (const CGammaDoc* d : {&b, &c}) {
    d->hdGetSampleID(&s);
    EXPECT_EQ(s, held);
    EXPECT_EQ(counts(*d), (std::vector<uint32_t>{3, 4}));
  }
}

TEST_F(Zxml, ContentWindowCalibrationAndLibraryPeaks) {
  struct Case {
    const char* content;
    std::vector<uint32_t> expected;
    const char* note = nullptr;  // in the import's message
  } cases[] = {
      {"<Content FirstChan=\"0\" LastChan=\"3\">1,2 3\t4</Content>", {1, 2, 3, 4}},
      {"<Content FirstChan=\"0\" LastChan=\"0x3\">1 2 3 4</Content>", {1, 2, 3, 4}},
      // Counts that are not whole are rounded, halves away from zero, as
      // every reader rounds them; plain digits of every length too.
      {"<Content FirstChan=\"0\" LastChan=\"0\">2.9</Content>", {3},
       "ZXML: 1 count that was not a whole number was rounded"},
      {"<Content FirstChan=\"0\" LastChan=\"0\">007 3.4 1e3 4294967295 2.5 999999999 1000000000 0</Content>",
       {7, 3, 1000, 4294967295u, 3, 999999999, 1000000000, 0}, "ZXML: 2 counts that were not whole numbers"},
      // Counts run from channel 0 whatever the window.
      {"<Content FirstChan=\"2\" LastChan=\"3\">1 2 3 4 5</Content>", {1, 2, 3, 4, 5}},
  };
  for (const Case& t : cases) {
    CGammaDoc d;
    const QString p =
        write(QStringLiteral("c.zxml"),
              wrap(QByteArray("<SpectralData>") + t.content +
                   "<LiveTime>1000</LiveTime><RealTime>1012.5</RealTime>"
                   "<MeasurementStartDate>31 12 2020</MeasurementStartDate>"
                   "<MeasurementStartTime>23 59 50</MeasurementStartTime></SpectralData>"));
    ASSERT_EQ(d.hdImportZXML(p), 0) << t.content;
    EXPECT_EQ(counts(d), t.expected) << t.content;
    QString message;
    d.hdGetLastMessage(&message);
    if (t.note) {
      EXPECT_TRUE(message.contains(QLatin1String(t.note))) << message.toStdString();
    }
    double live, real;
    d.hdGetElapsedTimes(&live, &real);
    EXPECT_EQ(live, 1000.0);
    EXPECT_EQ(real, 1012.5);
    QDateTime stop;
    d.hdMeasGetStopDate(&stop);
    EXPECT_EQ(stop, QDateTime(QDate(2021, 1, 1), QTime(0, 16, 42)));
  }

  // Initial only: zero uncertainties; Fitted wins over Initial. Two groups
  // with three energies add three library peaks; a Peak without Energy none.
  CGammaDoc d;
  const std::vector<uint32_t> c(4096, 1);
  QByteArray ones;
  for (int i = 0; i < 4096; ++i) ones += "1 ";
  const QString p = write(
      QStringLiteral("m.zxml"),
      wrap("<SpectralData><Content FirstChan=\"0\" LastChan=\"4095\">" + ones + "</Content></SpectralData><Model><Calibration><Zero><Initial>1</Initial></Zero>"
           "<Gain><Initial>9</Initial><Fitted>0.5</Fitted><StandardDeviation>0.01</StandardDeviation></Gain>"
           "</Calibration><XrayLines>"
           "<LineGroup><Peak><Energy>51</Energy><Label>Pb Ka</Label></Peak><Peak><Label>none</Label></Peak></LineGroup>"
           "<LineGroup><Peak><Energy>101</Energy></Peak><Peak><Energy>201</Energy></Peak></LineGroup>"
           "</XrayLines></Model>"));
  ASSERT_EQ(d.hdImportZXML(p), 0);
  double k[6];
  d.hdGetDocEnCalibCoeff(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]);
  EXPECT_EQ(k[0], 1.0);
  EXPECT_EQ(k[1], 0.0);
  EXPECT_EQ(k[2], 0.5);
  EXPECT_EQ(k[3], 0.01);
  EXPECT_EQ(counts(d), c);
  std::vector<QString> labels;
  int n = 0;
  ASSERT_EQ(d.hdPeakGetLabelArray(&labels, &n), 0);
  ASSERT_EQ(n, 3);
  QString label;
  ASSERT_EQ(d.hdPeakGetLabel(100.0, &label), 0);  // (51 - 1) / 0.5
  EXPECT_EQ(label, QStringLiteral("Pb Ka"));
  peakType type;
  ASSERT_EQ(d.hdPeakGetType(400.0, &type), 0);
  EXPECT_EQ(type, peakLibrary);
}

// The counts are read as the plain reader above reads them, whatever the
// text holds: counts of every length and form, separators in runs, more or
// fewer counts than LastChan names, spectra past a page of counts.
TEST_F(Zxml, CountsReadAsThePlainReaderReadsThem) {
  const char* const pieces[] = {"0", "7", "007", "65535", "999999999", "1000000000", "4294967295", "4294967296",
                                "12345678901", "2.5", "3.49", "1e3", "-0", "-1", "+5", ".5", "5.", "0x10",
                                "nan", "inf", "x", "12a", "\xc3\xa9", "1e-320"};
  const char* const separators[] = {" ", ",", "\t", "\n", "\r\n", "  ", " ,\t"};
  std::mt19937 gen(75);
  const auto pick = [&gen](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
  for (int round = 0; round < 300; ++round) {
    // Mostly plain counts, so that a file is often read to its end.
    const std::size_t n = round % 50 == 0 ? 2500 + pick(200) : pick(40);
    const bool plain = round % 3 != 0;
    std::string text = pick(2) ? " " : "";
    for (std::size_t i = 0; i < n; ++i) {
      if (plain) text += std::to_string(gen() % (pick(4) == 0 ? 1000000000u : 100000u));
      else text += pieces[pick(sizeof pieces / sizeof *pieces)];
      if (i + 1 < n || pick(2)) text += separators[pick(sizeof separators / sizeof *separators)];
    }
    const int lasts[] = {static_cast<int>(n) - 1, static_cast<int>(n) / 2, static_cast<int>(n) + 1, 40000};
    const int last = std::max(0, lasts[pick(4)]);
    std::vector<uint32_t> expected;
    const std::string refusal = referenceCounts(text, last, &expected);
    CGammaDoc d;
    const QString p = write(QStringLiteral("r.zxml"),
                            wrap("<SpectralData><Content FirstChan=\"0\" LastChan=\"" + QByteArray::number(last) +
                                 "\">" + QByteArray::fromStdString(text) + "</Content></SpectralData>"));
    const std::string where = "round " + std::to_string(round) + ": " + text.substr(0, 80);
    if (refusal.empty()) {
      ASSERT_EQ(d.hdImportZXML(p), 0) << where;
      EXPECT_EQ(counts(d), expected) << where;
    } else {
      ASSERT_EQ(d.hdImportZXML(p), -301) << where;
      QString message;
      d.hdGetLastMessage(&message);
      EXPECT_TRUE(message.endsWith(QString::fromStdString(": " + refusal))) << where << "\n" << message.toStdString();
    }
  }
}

// A gain of 5e-10 keV per channel puts the library lines at billions of
// channels: the file is read, and lines outside the spectrum add no peak.
// A document that is used again takes a file without a window as the whole
// spectrum, not the window of the file before, which may lie past the new
// counts: its export must import again.
TEST_F(Zxml, AFileWithoutAWindowShowsTheWholeSpectrumInADocumentUsedBefore) {
  CGammaDoc d;
  const QString windowed = write(QStringLiteral("w.zxml"),
                                 wrap("<SpectralData><Content FirstChan=\"1\" LastChan=\"8\">1 2 3 4 5 6 7 8 9</Content>"
                                      "</SpectralData>"));
  ASSERT_EQ(d.hdImportZXML(windowed), 0);
  int first = -1, last = -1;
  d.hdGetMinMaxChannels(&first, &last);
  ASSERT_EQ(first, 1);
  ASSERT_EQ(last, 8);
  for (const char* attributes : {"FirstChan=\"0\"", "FirstChan=\"0\" LastChan=\"0\"", ""}) {
    SCOPED_TRACE(attributes);
    const QString plain = write(QStringLiteral("p.zxml"), wrap(QByteArray("<SpectralData><Content ") + attributes +
                                                          ">7 6 5 4 3 2 1 0</Content></SpectralData>"));
    ASSERT_EQ(d.hdImportZXML(windowed), 0);
    ASSERT_EQ(d.hdImportZXML(plain), 0);
    EXPECT_EQ(counts(d), std::vector<uint32_t>({7, 6, 5, 4, 3, 2, 1, 0}));
    d.hdGetMinMaxChannels(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 7);
    const QString out = dir.filePath(QStringLiteral("out.zxml"));
    QFile::remove(out);
    ASSERT_EQ(d.hdExportZXML(out), 0);
    CGammaDoc again;
    EXPECT_EQ(again.hdImportZXML(out), 0);
    EXPECT_EQ(counts(again), counts(d));
  }
}

TEST_F(Zxml, LibraryLinesFarOutsideTheSpectrumAddNoPeak) {
  CGammaDoc d;
  const QString p = write(
      QStringLiteral("g.zxml"),
      wrap("<SpectralData><Content FirstChan=\"0\" LastChan=\"7\">0 3 17 42 40 15 2 1</Content>"
           "<LiveTime>299.5</LiveTime><RealTime>300</RealTime></SpectralData>"
           "<Model><Calibration><Zero><Fitted>-2.3457E-01</Fitted></Zero>"
           "<Gain><Fitted>5.12346E-10</Fitted></Gain></Calibration><XrayLines>"
           "<LineGroup><Peak><Energy>4.04</Energy><Label>Cu Ka</Label></Peak>"
           "<Peak><Energy>8.9</Energy></Peak><Peak><Energy>-3</Energy></Peak></LineGroup>"
           "</XrayLines></Model>"));
  ASSERT_EQ(d.hdImportZXML(p), 0);
  EXPECT_EQ(counts(d), (std::vector<uint32_t>{0, 3, 17, 42, 40, 15, 2, 1}));
  int n = -1;
  ASSERT_EQ(d.hdPeakGetNumber(&n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(d.hdRoiGetNumber(&n), 0);
  EXPECT_EQ(n, 0);
}

TEST_F(Zxml, RefusedFilesLeaveTheDocumentUnchanged) {
  const QByteArray big = [] {
    QByteArray b("<SpectralData><Content FirstChan=\"0\" LastChan=\"0\">");
    for (int i = 0; i < 32769; ++i) b += "1 ";
    return wrap(b + "</Content></SpectralData>");
  }();
  const QByteArray good = wrap(
      "<SpectralData><Content FirstChan=\"0\" LastChan=\"3\">1 2 3 4</Content><LiveTime>5</LiveTime>"
      "<RealTime>6</RealTime><SampleID>new</SampleID></SpectralData><Model><Calibration><Zero><Initial>1</Initial>"
      "</Zero></Calibration></Model>");
  const QByteArray files[] = {
      "",
      "\xff\xfe\x00\x01 random",
      "<Other><SpectralData/></Other>",
      good.left(good.size() / 2),
      QByteArray(good).replace("</Content>", "</Contents>"),
      QByteArray(good).replace("LastChan=\"3\"", "LastChan=\"-5\""),
      QByteArray(good).replace("LastChan=\"3\"", "LastChan=\"40000\""),
      QByteArray(good).replace("1 2 3 4", "1 -2 3 4"),
      QByteArray(good).replace("1 2 3 4", "1 x 3 4"),
      QByteArray(good).replace("1 2 3 4", "1 5e9 3 4"),
      QByteArray(good).replace("1 2 3 4", "1 2x 3 4"),
      // Channels the file does not hold, or none at all.
      QByteArray(good).replace("1 2 3 4", "1 2"),
      QByteArray(good).replace("FirstChan=\"0\" LastChan=\"3\"", "FirstChan=\"1\" LastChan=\"0\""),
      wrap("<Model><Calibration><Zero><Initial>1</Initial></Zero></Calibration></Model>"),
      // Times that are damaged or do not fit: live above real, a denormal.
      QByteArray(good).replace("<LiveTime>5</LiveTime>", "<LiveTime>7</LiveTime>"),
      QByteArray(good).replace("<LiveTime>5</LiveTime>", "<LiveTime>1e-320</LiveTime>"),
      QByteArray(good).replace("<LiveTime>5</LiveTime>", "<LiveTime>5s</LiveTime>"),
      QByteArray(good).replace("<Initial>1</Initial>", "<Initial>nan</Initial>"),
      big,
      QByteArray(200, '<').replace(0, 0, "<Drovix>").append(QByteArray(1000, 'a')),
      "<Drovix>" + QByteArray(100, 'x').replace('x', "<a>") + "</Drovix>",
  };
  CGammaDoc d;
  std::vector<uint32_t> c = {9, 8, 7};
  ASSERT_EQ(d.hdSetDocSpectrum(c.data(), 3), 0);
  ASSERT_EQ(d.hdSetDocEnCalibCoeff(2, 0, 3, 0, 0, 0), 0);
  d.hdSetSampleID(QStringLiteral("old"));
  for (const QByteArray& bytes : files) {
    const QString p = write(QStringLiteral("bad.zxml"), bytes);
    EXPECT_EQ(d.hdImportZXML(p), -301) << bytes.left(80).toStdString();
    EXPECT_EQ(counts(d), c);
    double k[6];
    d.hdGetDocEnCalibCoeff(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]);
    EXPECT_EQ(k[0], 2.0);
    QString s;
    d.hdGetSampleID(&s);
    EXPECT_EQ(s, QStringLiteral("old"));
  }
  EXPECT_EQ(d.hdImportZXML(dir.filePath(QStringLiteral("missing.zxml"))), -301);
  // What a refusal says of a count: a number out of reach is one, as the
  // other readers say.
  const struct {
    const char* counts;
    const char* said;
  } told[] = {{"1 1e-400 3 4", "count \"1e-400\" of channel 1 is a number too close to 0"},
              {"1 1e400 3 4", "count \"1e400\" of channel 1 is a number too large"},
              {"1 x 3 4", "count \"x\" of channel 1 is not a number"}};
  for (const auto& t : told) {
    EXPECT_EQ(d.hdImportZXML(write(QStringLiteral("bad.zxml"), QByteArray(good).replace("1 2 3 4", t.counts))),
              -301);
    QString message;
    d.hdGetLastMessage(&message);
    EXPECT_TRUE(message.contains(QLatin1String(t.said))) << message.toStdString();
  }
}

// The start as the file gives it: a date alone, or with an empty time, is
// midnight; a date or time that does not read leaves the start unknown, and
// the import says so. The stop is the start and the real time.
TEST_F(Zxml, StartDateAndTimeForms) {
  const struct {
    const char* fields;
    QDateTime start;  // invalid: unknown
  } cases[] = {
      {"<MeasurementStartDate>5 3 2021</MeasurementStartDate><MeasurementStartTime>7 8 "
       "9</MeasurementStartTime>",
       QDateTime(QDate(2021, 3, 5), QTime(7, 8, 9))},
      {"<MeasurementStartDate> 05  03 2021 </MeasurementStartDate>",
       QDateTime(QDate(2021, 3, 5), QTime(0, 0))},
      {"<MeasurementStartDate>5 3 "
       "2021</MeasurementStartDate><MeasurementStartTime></MeasurementStartTime>",
       QDateTime(QDate(2021, 3, 5), QTime(0, 0))},
      {"<MeasurementStartDate>5 3 2021</MeasurementStartDate><MeasurementStartTime>25 0 "
       "0</MeasurementStartTime>",
       QDateTime()},
      {"<MeasurementStartDate>5 3 2021</MeasurementStartDate><MeasurementStartTime>  "
       "</MeasurementStartTime>",
       QDateTime(QDate(2021, 3, 5), QTime(0, 0))},
      {"<MeasurementStartDate>5 3 2021</MeasurementStartDate><MeasurementStartTime>7 "
       "8</MeasurementStartTime>",
       QDateTime()},
      {"<MeasurementStartDate>30 2 2021</MeasurementStartDate><MeasurementStartTime>7 8 "
       "9</MeasurementStartTime>",
       QDateTime()},
      // The export's own forms at their edges, and leading zeros beside them.
      {"<MeasurementStartDate>29 2 2024</MeasurementStartDate><MeasurementStartTime>23 59 "
       "59</MeasurementStartTime>",
       QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))},
      {"<MeasurementStartDate>29 2 2023</MeasurementStartDate><MeasurementStartTime>0 0 "
       "0</MeasurementStartTime>",
       QDateTime()},
      {"<MeasurementStartDate>1 1 2000</MeasurementStartDate><MeasurementStartTime>0 0 "
       "0</MeasurementStartTime>",
       QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
      {"<MeasurementStartDate>31 12 1999</MeasurementStartDate><MeasurementStartTime>07 08 "
       "09</MeasurementStartTime>",
       QDateTime(QDate(1999, 12, 31), QTime(7, 8, 9))},
      {"<MeasurementStartDate>5 3 2021</MeasurementStartDate><MeasurementStartTime>23 60 "
       "0</MeasurementStartTime>",
       QDateTime()},
      {"<MeasurementStartDate>0 3 2021</MeasurementStartDate>", QDateTime()},
      {"<MeasurementStartDate>5 3 2021 1</MeasurementStartDate>", QDateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    CGammaDoc d;
    const QString p =
        write(QStringLiteral("s.zxml"),
              wrap(QByteArray("<SpectralData><Content FirstChan=\"0\" LastChan=\"1\">1 2</Content>"
                              "<LiveTime>3500</LiveTime><RealTime>3600</RealTime>") +
                   c.fields + "</SpectralData>"));
    ASSERT_EQ(d.hdImportZXML(p), 0);
    QDateTime start, stop;
    d.hdMeasGetStartDate(&start);
    d.hdMeasGetStopDate(&stop);
    QString message;
    d.hdGetLastMessage(&message);
    if (c.start.isValid()) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(stop, c.start.addSecs(3600));
      EXPECT_FALSE(message.contains(QLatin1String("is not a date and time")))
          << message.toStdString();
    } else {
      EXPECT_TRUE(message.contains(QLatin1String("is not a date and time: the start is unknown")))
          << message.toStdString();
    }
  }
}

TEST_F(Zxml, FailedExportKeepsTheOldFile) {
  CGammaDoc d;
  std::vector<uint32_t> c(32768, 123456);
  ASSERT_EQ(d.hdSetDocSpectrum(c.data(), 32768), 0);
  EXPECT_EQ(d.hdExportZXML(dir.filePath(QStringLiteral("no/such/folder/x.zxml"))), -302);
  // A folder where the file should be stays with what it holds.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken.zxml/inner")));
  EXPECT_EQ(d.hdExportZXML(dir.filePath(QStringLiteral("taken.zxml"))), -302);
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken.zxml/inner"))).isDir());

  // Files may grow to 4 KiB only, which binds the superuser too: the write
  // fails halfway and the old file must survive whole.
  const QString old = write(QStringLiteral("old.zxml"), "old contents");
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int r = d.hdExportZXML(old);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, -302);
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old contents"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.zxml")});
}
