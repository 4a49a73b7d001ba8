// Text helpers shared by the spectrum file formats.
#include <charconv>
#include <cmath>
#include <cstring>

#include "SpectrumFiles.h"

namespace harlin {

bool GetBlock(QTextStream& stream, const char* keyword) {
  const QString key = QString::fromLatin1(keyword);
  while (!stream.atEnd()) {
    QString line = stream.readLine();
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line == key) return true;
  }
  return false;
}

QString normaliseLineEnds(const QString& text) {
  if (!text.contains(QLatin1Char('\r'))) return text;
  QString out;
  out.reserve(text.size());
  const int n = text.size();
  for (int i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      out.append(QLatin1Char('\n'));
      if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      out.append(c);
    }
  }
  return out;
}

bool parseDouble(const QString& text, double* out) {
  const QByteArray b = text.trimmed().toLatin1();
  if (b.isEmpty()) return false;
  const char* first = b.constData();
  const char* last = first + b.size();
  if (*first == '+') ++first;  // from_chars does not take a plus sign
  // Only plain decimal numbers: from_chars would also take "inf" and "nan".
  for (const char* p = first; p < last; ++p) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  double v = 0.0;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parseInt(const QString& text, int* out) {
  const QByteArray b = text.trimmed().toLatin1();
  if (b.isEmpty()) return false;
  const char* first = b.constData();
  const char* last = first + b.size();
  if (*first == '+') ++first;
  int v = 0;
  const auto r = std::from_chars(first, last, v, 10);
  if (r.ec != std::errc() || r.ptr != last) return false;
  *out = v;
  return true;
}

qint64 wholeSeconds(double seconds) {
  // About 285 million years: beyond that no QDateTime exists anyway.
  if (!(std::fabs(seconds) < 9.0e15)) return 0;
  return static_cast<qint64>(std::trunc(seconds));
}

QString formatG(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  if (r.ec != std::errc()) return QStringLiteral("0");
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

namespace {
void appendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf16ToUtf8(const std::string& bytes, size_t from, bool bigEndian) {
  std::string out;
  const size_t units = (bytes.size() - from) / 2;
  std::vector<uint16_t> u;
  u.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const auto a = static_cast<unsigned char>(bytes[from + 2 * i]);
    const auto b = static_cast<unsigned char>(bytes[from + 2 * i + 1]);
    const uint16_t unit = bigEndian ? static_cast<uint16_t>((a << 8) | b) : static_cast<uint16_t>((b << 8) | a);
    if (unit == 0) break;
    u.push_back(unit);
  }
  out.reserve(u.size() * 2);
  for (size_t i = 0; i < u.size(); ++i) {
    const uint32_t w = u[i];
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      appendUtf8(&out, 0x10000 + ((w - 0xD800) << 10) + (u[i + 1] - 0xDC00));
      ++i;
    } else if (w >= 0xD800 && w <= 0xDFFF) {
      appendUtf8(&out, 0xFFFD);  // unpaired surrogate
    } else {
      appendUtf8(&out, w);
    }
  }
  return out;
}
}  // namespace

std::string decodeTextBytes(const std::string& bytes) {
  if (bytes.size() >= 2) {
    const auto b1 = static_cast<unsigned char>(bytes[0]);
    const auto b2 = static_cast<unsigned char>(bytes[1]);
    if (b1 == 0xFF && b2 == 0xFE) return utf16ToUtf8(bytes, 2, false);
    if (b1 == 0xFE && b2 == 0xFF) return utf16ToUtf8(bytes, 2, true);
    if (bytes.size() >= 3 && b1 == 0xEF && b2 == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
      return bytes.substr(3);
  }
  return bytes;
}

}  // namespace harlin
