// IAEA SPE: sections opened by keyword lines such as "$DATA:".
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "SpectrumFiles.h"

namespace harlin {
namespace {

// Whitespace-separated values after a keyword line, across lines, up to the
// next section line.
class TokenReader {
 public:
  explicit TokenReader(QTextStream& s) : stream_(s) {}
  bool next(QString* out) {
    while (pos_ >= tokens_.size()) {
      if (ended_ || stream_.atEnd()) return false;
      const QString line = stream_.readLine();
      if (line.startsWith(QLatin1Char('$'))) {
        ended_ = true;
        return false;
      }
      tokens_.clear();
      pos_ = 0;
      const int n = line.size();
      for (int i = 0; i < n;) {
        while (i < n && line.at(i).isSpace()) ++i;
        const int start = i;
        while (i < n && !line.at(i).isSpace()) ++i;
        if (i > start) tokens_.append(line.mid(start, i - start));
      }
    }
    *out = tokens_.at(pos_++);
    return true;
  }
  bool nextDouble(double* v) {
    QString t;
    return next(&t) && parseDouble(t, v);
  }
  bool nextInt(int* v) {
    QString t;
    return next(&t) && parseInt(t, v);
  }

 private:
  QTextStream& stream_;
  QStringList tokens_;
  int pos_ = 0;
  bool ended_ = false;
};

bool seekBlock(QTextStream& s, const char* keyword) {
  s.seek(0);
  return GetBlock(s, keyword);
}

bool allZero(const double* c, int n) {
  for (int i = 0; i < n; ++i)
    if (c[i] != 0.0) return false;
  return true;
}

}  // namespace

ParseResult parseSpe(const QByteArray& bytes, SpectrumFileData* out) {
  SpectrumFileData d;
  QString text = normaliseLineEnds(QString::fromUtf8(bytes));
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QTextStream s(&text, QIODevice::ReadOnly);

  if (seekBlock(s, "$SPEC_ID:")) {
    d.hasSampleId = true;
    d.sampleId = s.atEnd() ? QString() : s.readLine();
  }

  if (seekBlock(s, "$MEAS_TIM:")) {
    TokenReader r(s);
    double live = 0.0, real = 0.0;
    if (r.nextDouble(&live) && r.nextDouble(&real)) {
      if (live < 0.0 || real < 0.0)
        return ParseResult::fail(-13, QStringLiteral("SPE: negative live or real time"));
      d.hasTimes = true;
      d.liveTime = live;
      d.realTime = real;
    }
  }

  // The files at hand (written by the MCA software of the same measurement
  // as a CHN file) state the start of the measurement here.
  if (seekBlock(s, "$DATE_MEA:")) {
    QString line;
    while (!s.atEnd() && (line = s.readLine()).trimmed().isEmpty()) {
    }
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d+)\\D(\\d+)\\D(\\d+)(?:\\s+(\\d+)\\D(\\d+)\\D(\\d+))?"));
    const QRegularExpressionMatch m = re.match(line);
    if (m.hasMatch()) {
      const QDate date(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
      const QTime time = m.captured(4).isEmpty()
                             ? QTime(0, 0, 0)
                             : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
      const QDateTime start(date, time, Qt::LocalTime);
      if (start.isValid()) {
        d.hasStart = d.hasStop = true;
        d.start = start;
        d.stop = start.addSecs(d.hasTimes ? wholeSeconds(d.realTime) : 0);
      }
    }
  }

  if (seekBlock(s, "$DEVICE_ID:")) {
    TokenReader r(s);
    d.hasDeviceId = true;
    r.next(&d.deviceName);
    r.next(&d.deviceSerial);
  }

  if (seekBlock(s, "$ACQ_SETTINGS:")) {
    TokenReader r(s);
    int mode = 0;
    if (r.nextInt(&mode)) {
      d.hasAcquisition = true;
      d.acquisitionMode = mode;
      double preset = 0.0;
      if (mode & 2) {
        if (r.nextDouble(&preset)) d.hasPreset = true;
      } else if (mode & 4) {
        // Two presets; the document keeps one: the second.
        double first = 0.0;
        if (r.nextDouble(&first) && r.nextDouble(&preset)) d.hasPreset = true;
      }
      if (d.hasPreset && std::fabs(preset) <= std::numeric_limits<float>::max())
        d.presetValue = static_cast<float>(preset);
      else
        d.hasPreset = false;
    }
  }

  if (seekBlock(s, "$HRDW_PARAMS:")) {
    TokenReader r(s);
    QString word;
    if (r.next(&word)) {
      d.hasHardware = true;
      d.mcaMode = word == QLatin1String("PHA") ? 0 : 1;
      double hv = 0.0;
      if (r.nextDouble(&hv) && std::fabs(hv) <= std::numeric_limits<float>::max())
        d.highVoltage = static_cast<float>(hv);
      for (int& v : d.hardware) r.nextInt(&v);
    }
  }

  // The energy calibration: "$SPEC_CAL:" first, else the MCA software's own
  // "$MCA_CAL:" (a count, then that many coefficients) or "$ENER_FIT:"
  // (offset and slope). A calibration of zeros means there is none.
  double cal[3] = {0.0, 0.0, 0.0};
  bool calFound = false;
  if (seekBlock(s, "$SPEC_CAL:")) {
    TokenReader r(s);
    calFound = r.nextDouble(&cal[0]) && r.nextDouble(&cal[1]) && r.nextDouble(&cal[2]);
  }
  if (!calFound && seekBlock(s, "$MCA_CAL:")) {
    TokenReader r(s);
    int n = 0;
    if (r.nextInt(&n) && n >= 1 && n <= 3) {
      calFound = true;
      for (int i = 0; i < n && calFound; ++i) calFound = r.nextDouble(&cal[i]);
      for (int i = n; i < 3; ++i) cal[i] = 0.0;
    }
  }
  if (!calFound && seekBlock(s, "$ENER_FIT:")) {
    TokenReader r(s);
    cal[2] = 0.0;
    calFound = r.nextDouble(&cal[0]) && r.nextDouble(&cal[1]);
  }
  if (calFound && !allZero(cal, 3)) {
    d.hasEnergyCalibration = true;
    for (int i = 0; i < 3; ++i) d.energy[i] = cal[i];
  }

  if (!seekBlock(s, "$DATA:")) return ParseResult::fail(-301, QStringLiteral("SPE: no $DATA: section"));
  {
    TokenReader r(s);
    int first = 0, last = 0;
    if (!r.nextInt(&first) || !r.nextInt(&last))
      return ParseResult::fail(-301, QStringLiteral("SPE: $DATA: has no channel range"));
    if (first >= 0 && first < last && last >= 1) {
      if (last >= kMaxFileChannels)
        return ParseResult::fail(-301, QStringLiteral("SPE: more than %1 channels").arg(kMaxFileChannels));
      // The counts belong to channels first .. last; the channels below the
      // window hold nothing.
      d.counts.assign(static_cast<size_t>(last) + 1, 0u);
      for (int ch = first; ch <= last; ++ch) {
        QString t;
        if (!r.next(&t))
          return ParseResult::fail(
              -301, QStringLiteral("SPE: $DATA: ends after %1 of %2 counts").arg(ch - first).arg(last - first + 1));
        bool ok = false;
        const qulonglong v = t.toULongLong(&ok);
        if (!ok || v > std::numeric_limits<uint32_t>::max())
          return ParseResult::fail(-301, QStringLiteral("SPE: count \"%1\" of channel %2 is not a 32-bit count")
                                             .arg(t.left(20))
                                             .arg(ch));
        d.counts[static_cast<size_t>(ch)] = static_cast<uint32_t>(v);
      }
      d.hasCounts = d.hasWindow = true;
      d.firstChannel = first;
      d.lastChannel = last;
      d.hasDeviceChannels = true;
      d.deviceChannels = last - first + 1;
    }
  }
  *out = std::move(d);
  return ParseResult::ok();
}

namespace {
QString padded(const QString& v) { return v.leftJustified(14, QLatin1Char(' '), true); }
}  // namespace

QByteArray writeSpe(const SpectrumExportData& d) {
  QString o;
  o.reserve(static_cast<int>(d.counts.size()) * 16 + 512);
  o += QStringLiteral("$SPEC_ID:\n") + d.sampleId + QLatin1Char('\n');
  o += QStringLiteral("$DATE_MEA:\n") + d.start.toString(QStringLiteral("MM-dd-yyyy  HH:mm:ss")) + QLatin1Char('\n');
  const double live = d.hasSpectrum ? d.liveTime : 0.0;
  const double real = d.hasSpectrum ? d.realTime : 0.0;
  o += QStringLiteral("$MEAS_TIM:\n ") + padded(formatG(live)) + formatG(real) + QLatin1Char('\n');

  QString a = padded(formatG(d.energy[0]));
  QString b = padded(formatG(d.energy[1]));
  const QString c = formatG(d.energy[2]);
  if (d.energy[0] >= 0) a.prepend(QLatin1Char(' '));
  else a.append(QLatin1Char(' '));
  if (d.energy[1] < 0) {
    a.chop(1);
    b.append(QLatin1Char(' '));
  }
  if (d.energy[2] < 0) b.chop(1);
  o += QStringLiteral("$SPEC_CAL:\n") + a + b + c + QLatin1Char('\n');

  // The header states the channels of the counts that follow: all of them.
  const int n = static_cast<int>(d.counts.size());
  o += QStringLiteral("$DATA:\n ") + padded(QString::number(0)) + QString::number(n > 0 ? n - 1 : 0) +
       QLatin1Char('\n');
  for (int i = 0; i < n; i += 8) {
    o += QLatin1Char(' ');
    const int end = std::min(n, i + 8);
    for (int k = i; k < end; ++k) {
      const QString v = QString::number(d.counts[static_cast<size_t>(k)]);
      o += (k - i == 7) ? v : padded(v);
    }
    o += QStringLiteral(" \n");
  }
  return o.toUtf8();
}

}  // namespace harlin
