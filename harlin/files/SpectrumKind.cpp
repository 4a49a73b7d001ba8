// What a file holds, told by its first bytes, for the refusal of a file
// whose name says it is another kind: "this file is a CHN spectrum, named
// .spe". Only refusals look: an import that reads pays nothing for it.
#include <cstring>

#include "SpectrumFiles.h"

namespace harlin {
namespace {

struct Kind {
  const char* name;    // "a CHN spectrum"
  const char* suffix;  // the name it is read under, or nullptr for none
};

bool startsWith(const char* b, size_t n, const char* magic, size_t m) {
  return n >= m && std::memcmp(b, magic, m) == 0;
}

// The root element's name of XML text, or nothing: the declaration,
// comments and a document type before it passed over.
std::string xmlRoot(const char* p, const char* e) {
  for (;;) {
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (e - p < 2 || *p != '<') return {};
    if (p[1] == '?' || p[1] == '!') {
      const char* const close = p[1] == '?'                                      ? "?>"
                                : (e - p >= 4 && std::memcmp(p, "<!--", 4) == 0) ? "-->"
                                                                                 : ">";
      const size_t m = std::strlen(close);
      const char* q = p + 2;
      while (q + m <= e && std::memcmp(q, close, m) != 0) ++q;
      if (q + m > e) return {};
      p = q + m;
      continue;
    }
    const char* const name = ++p;
    while (p < e && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '>' && *p != '/' &&
           *p != '\0')
      ++p;
    return std::string(name, p);
  }
}

// Lines of numbers and separators only, most of the lines seen: a text or
// CSV table, a heading or a few header lines before it allowed. The last
// line of the window may be cut and is not judged.
bool isNumberTable(const char* p, const char* e) {
  int numbers = 0, others = 0;
  while (p < e) {
    const char* end = p;
    while (end < e && *end != '\n' && *end != '\r') ++end;
    if (end == e) break;
    bool digit = false, number = true;
    for (const char* q = p; q < end && number; ++q) {
      if (*q >= '0' && *q <= '9')
        digit = true;
      else if (*q == '\0' || !std::strchr("+-.eE,; \t", *q))
        number = false;
    }
    if (end > p) ++(number && digit ? numbers : others);
    p = end + 1;
  }
  return numbers >= 4 && numbers >= 2 * others;
}

Kind kindOf(const QByteArray& bytes) {
  const char* const b = bytes.constData();
  const size_t n = static_cast<size_t>(bytes.size());
  if (startsWith(b, n, "\x89PNG\r\n\x1a\n", 8)) return {"a PNG image", nullptr};
  if (startsWith(b, n, "\xFF\xD8\xFF", 3)) return {"a JPEG image", nullptr};
  if (startsWith(b, n, "%PDF-", 5)) return {"a PDF document", nullptr};
  if (startsWith(b, n, "PK\x03\x04", 4)) return {"a ZIP archive", nullptr};
  if (startsWith(b, n, "\x1f\x8b", 2)) return {"a gzip archive", nullptr};
  const auto u16 = [b](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]) |
                                 (static_cast<unsigned char>(b[at + 1]) << 8));
  };
  // CHN: file type -1, then as many counts as its header says.
  if (n >= 32 && u16(0) == 0xFFFF && u16(30) > 0 && n >= 32 + 4 * static_cast<size_t>(u16(30)))
    return {"a CHN spectrum", "chn"};
  // CNF: a block directory whose first entry is one of the 0x120nn blocks.
  if (n >= 116 && u16(114) == 0x0001 && (u16(112) & 0xFF00) == 0x2000)
    return {"a CNF spectrum", "cnf"};
  // The text kinds, in UTF-8 or UTF-16, by their first lines.
  const QByteArray text = utf8Text(bytes.left(8192));
  const char* p = skipMark(text.constData(), text.constData() + text.size());
  const char* const e = text.constData() + text.size();
  const std::string root = xmlRoot(p, e);
  if (root == "N42InstrumentData" || root == "RadInstrumentData") return {"an N42 spectrum", "n42"};
  if (root == "Drovix") return {"a ZXML spectrum", "zxml"};
  if (root == "TOVRIN") return {"a GXML document", "gxml"};
  if (!root.empty()) return {"an XML file of another kind", nullptr};
  while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  for (const char* keyword : {"$SPEC_ID:", "$SPEC_REM:", "$DATE_MEA:", "$MEAS_TIM:", "$DATA:"})
    if (startsWith(p, static_cast<size_t>(e - p), keyword, std::strlen(keyword)))
      return {"an SPE spectrum", "spe"};
  if (isNumberTable(p, e)) return {"a text table of numbers", "txt"};
  return {nullptr, nullptr};
}

}  // namespace

QString kindRefusal(const QByteArray& bytes, const char* readerSuffix, const QString& suffix) {
  const Kind k = kindOf(bytes);
  if (!k.name || (k.suffix && std::strcmp(k.suffix, readerSuffix) == 0)) return QString();
  const QString named =
      suffix.isEmpty() ? QStringLiteral("without a suffix") : QStringLiteral("named .") + suffix;
  return k.suffix ? QStringLiteral("this file is %1, %2: it is read under a name that ends in .%3")
                        .arg(QLatin1String(k.name), named, QLatin1String(k.suffix))
                  : QStringLiteral("this file is %1, %2: it is not a spectrum")
                        .arg(QLatin1String(k.name), named);
}

}  // namespace harlin
