// Plain text: an optional "$MEAS_TIME:" header, then counts.
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <cmath>

#include "SpectrumFiles.h"

namespace harlin {

ParseResult parseTxt(const QByteArray& bytes, SpectrumFileData* out) {
  // A text spectrum is UTF-8 text; anything else is some other file.
  if (bytes.contains('\0'))
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds binary data"));
  QTextCodec::ConverterState state;
  const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
  if (state.invalidChars > 0)
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file is not UTF-8 text"));
  QString text = normaliseLineEnds(decoded);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

  SpectrumFileData d;
  int pos = 0;
  if (text.left(11).trimmed() == QLatin1String("$MEAS_TIME:")) {
    pos = 11;
    // The two times, wherever the separators put them.
    static const QRegularExpression sep(QStringLiteral("[ \\t,;\\n]+"));
    double t[2] = {0.0, 0.0};
    bool ok = true;
    for (double& v : t) {
      const QRegularExpressionMatch m = sep.match(text, pos, QRegularExpression::NormalMatch,
                                                  QRegularExpression::AnchoredMatchOption);
      if (m.hasMatch()) pos = m.capturedEnd();
      int end = pos;
      while (end < text.size() && !QStringLiteral(" \t,;\n").contains(text.at(end))) ++end;
      ok = ok && parseDouble(text.mid(pos, end - pos), &v);
      pos = end;
    }
    if (ok && t[0] > 0 && t[1] > 0 && t[0] <= t[1]) {
      d.hasTimes = true;
      d.liveTime = t[0];
      d.realTime = t[1];
    }
  }

  static const QRegularExpression split(QStringLiteral("[ \\t,;\\n]"));
  const QStringList pieces = text.mid(pos).split(split, Qt::SkipEmptyParts);
  std::vector<uint32_t> counts;
  for (const QString& p : pieces) {
    double v = 0.0;
    if (!parseDouble(p, &v)) continue;  // words of a heading
    const double r = std::round(v);     // halves away from zero
    if (r < 0.0)
      return ParseResult::fail(-301, QStringLiteral("Text spectrum: negative count %1 in channel %2")
                                         .arg(p.left(20))
                                         .arg(counts.size()));
    if (r > 4294967295.0)
      return ParseResult::fail(-301, QStringLiteral("Text spectrum: count %1 in channel %2 exceeds 32 bits")
                                         .arg(p.left(20))
                                         .arg(counts.size()));
    if (counts.size() >= static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(-301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));
    counts.push_back(static_cast<uint32_t>(r));
  }
  if (counts.empty()) return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds no counts"));
  d.hasCounts = d.hasWindow = true;
  d.firstChannel = 0;
  d.lastChannel = static_cast<int>(counts.size()) - 1;
  d.counts = std::move(counts);
  *out = std::move(d);
  return ParseResult::ok();
}

QByteArray writeTxt(const SpectrumExportData& d) {
  QString o;
  o.reserve(static_cast<int>(d.counts.size()) * 8 + 64);
  if (d.hasSpectrum && d.liveTime > 0 && d.realTime > 0 && d.liveTime < d.realTime)
    o += QStringLiteral("$MEAS_TIME: %1 %2\n").arg(formatG(d.liveTime), formatG(d.realTime));
  for (uint32_t c : d.counts) {
    o += QString::number(c);
    o += QLatin1Char('\n');
  }
  return o.toUtf8();
}

}  // namespace harlin
