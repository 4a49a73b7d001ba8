// What a spectrum's times, counts and dates mean together, judged alike by
// every reader: counts the live time cannot have recorded, a dead time past
// correction, a start that has not come yet, a stop before the start. Each
// is refused with the file, the field and its value; the times a document
// keeps are written so that it reads back what its report gave.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>

#include "CGammaDoc.h"
#include "SpectrumFiles.h"

namespace {

constexpr int kChannels = 1024;
constexpr uint32_t kPerChannel = 1000;  // 1,024,000 counts

// One measurement as a file would state it.
struct Measurement {
  double live = 3600.0;
  double real = 3601.5;
  QDateTime start = QDateTime(QDate(2024, 5, 14), QTime(9, 30, 0));
  QDateTime stop;  // stated on its own only by GXML
};

QString counts(QChar separator) {
  QString s;
  for (int i = 0; i < kChannels; ++i) s += QString::number(kPerChannel) + separator;
  return s;
}

// Decimal digits only, as an ISO 8601 duration must be written.
QString decimal(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.320f", v);
  QString s = QString::fromLatin1(buf);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

QString g(double v) { return QString::number(v, 'g', 17); }

QByteArray le(uint64_t v, int width) {
  QByteArray b;
  for (int i = 0; i < width; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  return b;
}

// A reader, what it can state and the names its refusals give the fields.
struct Format {
  const char* name;
  const char* suffix;
  const char *live, *real, *start, *stop;  // null: the format cannot state it
  // The file's bytes; empty where the measurement cannot be written in it.
  std::function<QByteArray(const Measurement&)> write;
  std::function<int(CGammaDoc&, const QString&)> read;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> all = {
      {"SPE", "spe", "$MEAS_TIM: live time", "$MEAS_TIM: real time", "$DATE_MEA:", nullptr,
       [](const Measurement& m) {
         return (QStringLiteral("$SPEC_ID:\nx\n$DATE_MEA:\n") +
                 m.start.toString(QStringLiteral("MM-dd-yyyy  HH:mm:ss")) +
                 QStringLiteral("\n$MEAS_TIM:\n") + g(m.live) + QLatin1Char(' ') + g(m.real) +
                 QStringLiteral("\n$DATA:\n0 %1\n").arg(kChannels - 1) + counts(QLatin1Char(' ')) +
                 QLatin1Char('\n'))
             .toUtf8();
       },
       [](CGammaDoc& d, const QString& p) { return d.hdImportSPE(p); }},
      {"TXT", "txt", "live time", "real time", nullptr, nullptr,
       [](const Measurement& m) {
         return (QStringLiteral("$MEAS_TIME: ") + g(m.live) + QLatin1Char(' ') + g(m.real) +
                 QLatin1Char('\n') + counts(QLatin1Char('\n')))
             .toUtf8();
       },
       [](CGammaDoc& d, const QString& p) { return d.hdImportTXT(p); }},
      {"CHN", "chn", "live time", "real time", "start", nullptr,
       [](const Measurement& m) {
         // Whole ticks of 20 ms in 31 bits, a year of 19xx or 20xx.
         const double liveTicks = m.live * 50, realTicks = m.real * 50;
         const int year = m.start.date().year();
         if (liveTicks != std::floor(liveTicks) || realTicks != std::floor(realTicks) ||
             liveTicks < 1 || realTicks > INT32_MAX || year < 1900 || year > 2099)
           return QByteArray();
         QByteArray b =
             le(0xFFFF, 2) + le(0, 4) + m.start.toString(QStringLiteral("ss")).toLatin1();
         b += le(static_cast<uint64_t>(realTicks), 4) + le(static_cast<uint64_t>(liveTicks), 4);
         const QDate day = m.start.date();
         b += QStringLiteral("%1%2%3%4")
                  .arg(day.day(), 2, 10, QLatin1Char('0'))
                  .arg(QLatin1String("JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC")
                           .mid(3 * (day.month() - 1), 3))
                  .arg(day.year() % 100, 2, 10, QLatin1Char('0'))
                  .arg(day.year() >= 2000 ? 1 : 0)
                  .toLatin1();
         b += m.start.toString(QStringLiteral("HHmm")).toLatin1() + le(0, 2) + le(kChannels, 2);
         for (int i = 0; i < kChannels; ++i) b += le(kPerChannel, 4);
         return b;
       },
       [](CGammaDoc& d, const QString& p) {
         return d.hdImportCHN(QFile::encodeName(p).constData());
       }},
      {"N42", "n42", "LiveTimeDuration", "RealTimeDuration", "StartDateTime", nullptr,
       [](const Measurement& m) {
         return (QStringLiteral("<RadInstrumentData><RadMeasurement><StartDateTime>") +
                 m.start.toString(Qt::ISODate) +
                 QStringLiteral("</StartDateTime><RealTimeDuration>PT") + decimal(m.real) +
                 QStringLiteral("S</RealTimeDuration><Spectrum><LiveTimeDuration>PT") +
                 decimal(m.live) + QStringLiteral("S</LiveTimeDuration><ChannelData>") +
                 counts(QLatin1Char(' ')) +
                 QStringLiteral("</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>"))
             .toUtf8();
       },
       [](CGammaDoc& d, const QString& p) { return d.hdImportN42(p); }},
      {"ZXML", "zxml", "LiveTime", "RealTime", "MeasurementStartDate", nullptr,
       [](const Measurement& m) {
         return (QStringLiteral("<Drovix><SpectralData><Content FirstChan=\"0\" LastChan=\"%1\">")
                     .arg(kChannels - 1) +
                 counts(QLatin1Char(' ')) + QStringLiteral("</Content><LiveTime>") + g(m.live) +
                 QStringLiteral("</LiveTime><RealTime>") + g(m.real) +
                 QStringLiteral("</RealTime><MeasurementStartDate>") +
                 m.start.toString(QStringLiteral("d M yyyy")) +
                 QStringLiteral("</MeasurementStartDate><MeasurementStartTime>") +
                 m.start.toString(QStringLiteral("H m s")) +
                 QStringLiteral("</MeasurementStartTime></SpectralData></Drovix>"))
             .toUtf8();
       },
       [](CGammaDoc& d, const QString& p) { return d.hdImportZXML(p); }},
      {"GXML", "gxml", "SPECTRUM/ELT", "SPECTRUM/ERT", "MEASUREMENT/START", "MEASUREMENT/STOP",
       [](const Measurement& m) {
         const QDateTime stop =
             m.stop.isValid() ? m.stop : m.start.addSecs(static_cast<qint64>(m.real));
         return (QStringLiteral("<TOVRIN><MEASUREMENT><START>") + m.start.toString(Qt::ISODate) +
                 QStringLiteral("</START><STOP>") + stop.toString(Qt::ISODate) +
                 QStringLiteral("</STOP></MEASUREMENT><SPECTRUM><ELT>") + g(m.live) +
                 QStringLiteral("</ELT><ERT>") + g(m.real) +
                 QStringLiteral("</ERT><CHNNLSTART>0</CHNNLSTART><CHNNLEND>%1</CHNNLEND><DATA>")
                     .arg(kChannels - 1) +
                 counts(QLatin1Char(' ')) + QStringLiteral("</DATA></SPECTRUM></TOVRIN>"))
             .toUtf8();
       },
       [](CGammaDoc& d, const QString& p) {
         return d.hdReadGXML(p, GXML_DOCUMENT, false, false, false);
       }},
  };
  return all;
}

enum Field { kLive, kReal, kStart, kStop };

const char* fieldOf(const Format& f, Field which) {
  switch (which) {
    case kLive: return f.live;
    case kReal: return f.real;
    case kStart: return f.start;
    case kStop: return f.stop;
  }
  return nullptr;
}

struct Case {
  const char* what;
  Measurement m;
  std::vector<Field> fields;  // named by the refusal; empty: accepted
  std::vector<const char*> texts;
};

Measurement with(double live, double real) {
  Measurement m;
  m.live = live;
  m.real = real;
  return m;
}

Measurement startingAt(const QDateTime& start, const QDateTime& stop = QDateTime()) {
  Measurement m;
  m.start = start;
  m.stop = stop;
  return m;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a measurement that was possible", Measurement(), {}, {}},
      // 1,024,000 counts in these live times are 1e306, 1e9 and 5e7 counts
      // per second.
      {"1e-300 s with counts", with(1e-300, 1e-300), {kLive}, {"1e-300 s", "counts per second"}},
      {"0.001 s with counts",
       with(0.001, 0.001),
       {kLive},
       {"0.001 s", "1.024e+09 counts per second"}},
      {"one tick of 20 ms with counts",
       with(0.02, 0.02),
       {kLive},
       {"0.02 s", "5.12e+07 counts per second"}},
      // 1 - 3600 / 1e9 = 99.99964 %; 1 - 16543 / 42940800 = 99.96147 %
      // (497 days, the most a CHN file holds).
      {"live 3600 s against real 1e9 s",
       with(3600, 1e9),
       {kLive, kReal},
       {"3600 s", "1e+09 s", "99.9996 %"}},
      {"live 16543 s against real 497 days",
       with(16543, 42940800),
       {kLive, kReal},
       {"16543 s", "4.29408e+07 s", "99.9615 %"}},
      {"a start in 2099",
       startingAt(QDateTime(QDate(2099, 5, 14), QTime(9, 30, 0))),
       {kStart},
       {"2099-05-14T09:30:00", "after"}},
      {"a start before 1900",
       startingAt(QDateTime(QDate(1899, 12, 31), QTime(23, 0, 0))),
       {kStart},
       {"1899-12-31T23:00:00", "before 1900"}},
      {"a stop before the start",
       startingAt(QDateTime(QDate(2024, 5, 14), QTime(10, 30, 0)),
                  QDateTime(QDate(2024, 5, 14), QTime(9, 30, 0))),
       {kStop, kStart},
       {"2024-05-14T09:30:00", "2024-05-14T10:30:00", "before the start"}},
  };
  return all;
}

// Whether the format can state the case: its times, its start, its stop.
bool states(const Format& f, const Case& c, const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  for (Field which : c.fields)
    if (!fieldOf(f, which)) return false;
  if (c.m.stop.isValid() && !f.stop) return false;
  return true;
}

}  // namespace

TEST(SpectrumMeaning, EveryReaderRefusesTheSameImpossibleMeasurements) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int judged = 0;
  for (const Format& f : formats()) {
    for (const Case& c : cases()) {
      const QByteArray bytes = f.write(c.m);
      if (!states(f, c, bytes)) continue;
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      const QString path = dir.filePath(QStringLiteral("m.") + QLatin1String(f.suffix));
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(bytes);
      out.close();
      CGammaDoc d;
      const int code = f.read(d, path);
      QString message;
      d.hdGetLastMessage(&message);
      ++judged;
      if (c.fields.empty()) {
        EXPECT_EQ(code, 0) << message.toStdString();
        continue;
      }
      EXPECT_NE(code, 0);
      EXPECT_TRUE(message.startsWith(path)) << message.toStdString();
      for (Field which : c.fields)
        EXPECT_TRUE(message.contains(QLatin1String(fieldOf(f, which)))) << message.toStdString();
      for (const char* t : c.texts)
        EXPECT_TRUE(message.contains(QLatin1String(t))) << message.toStdString();
      // Nothing of the file reached the document.
      double live = -1, real = -1;
      d.hdGetElapsedTimes(&live, &real);
      EXPECT_EQ(live, 0.0);
      EXPECT_EQ(real, 0.0);
    }
  }
  // Every format judged the possible measurement and at least two others.
  EXPECT_GE(judged, 6 * 3);
}

// Times the rules accept, written into a document and read back: the same
// numbers, so that the report made before the save and the document opened
// again never disagree. "%lf" wrote 1e-7 s as 0.000000, a time none.
TEST(SpectrumMeaning, ADocumentKeepsItsTimesToTheLastDigit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::pair<double, double> times[] = {
      {1e-7, 1.5e-7}, {1800.0, 1824.650024414}, {3600.0, 3601.546947159}, {1e9, 1e9}};
  for (const auto& [live, real] : times) {
    SCOPED_TRACE(g(live).toStdString() + " " + g(real).toStdString());
    CGammaDoc a, b;
    const uint32_t none[4] = {0, 0, 0, 0};
    ASSERT_EQ(a.hdSetDocSpectrum(none, 4), 0);
    ASSERT_EQ(a.hdSetElapsedTimes(live, real), 0);
    const QString path = dir.filePath(QStringLiteral("t.gxml"));
    ASSERT_EQ(a.hdWriteGXML(path, GXML_DOCUMENT, false), 0);
    ASSERT_EQ(b.hdReadGXML(path, GXML_DOCUMENT, false, false, false), 0);
    double l = -1, r = -1;
    b.hdGetElapsedTimes(&l, &r);
    EXPECT_EQ(l, live);
    EXPECT_EQ(r, real);
  }
}

// A start may lead the clock that reads it by a day, whatever the zone of
// its local time: an hour beyond refuses it, an hour within does not.
TEST(SpectrumMeaning, AStartLeadsTheClockByADayAtMost) {
  const QDateTime now(QDate(2024, 5, 14), QTime(12, 0, 0));
  for (const auto& [lead, refused] : {std::pair<qint64, bool>{23 * 3600, false},
                                      {25 * 3600, true},
                                      {-40 * 365 * 86400LL, false},
                                      {30 * 86400, true}}) {
    harlin::SpectrumFacts f;
    f.start = now.addSecs(lead);
    const harlin::ParseResult r = harlin::checkSpectrumMeaning("SPE", f, now.toMSecsSinceEpoch());
    EXPECT_EQ(r.code != 0, refused) << lead << ": " << r.message.toStdString();
  }
}
