/*
 * Turns the bytes of an efficiency table into points, all or nothing. The suffix picks one of
 * three parsers, which cut the bytes into tokens or lines and pass each number they use through
 * one range check, driven by a small description of the quantity. The first number refused empties
 * the points and leaves a reason naming the block, line or key. The parsers keep no state between
 * calls, so they can be run on bytes from anywhere.
 */
#include "EfficiencyTables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <cfloat>
#include <cmath>
#include <string>

#include "VelotraFileIo.h"

// The context has to match the one in the QT_TRANSLATE_NOOP entries below; otherwise their lookups
// find no translation and the English text is shown.
QString efficiency::tr(const char* text) {
  return QCoreApplication::translate("EfficiencyCalibrationDialog", text);
}

namespace {

// Far above any real table; a larger file is not a table.
constexpr std::size_t kMaxTableBytes = 32u << 20;

using efficiency::tr;

// Compares plain characters, so the locale plays no part and bytes above 127 simply count as text.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A number in C notation, whatever it is (inf and nan included); false for
// anything else.
bool toNumber(const QByteArray& token, double* value) {
  bool ok = false;
  const double v = QLocale::c().toDouble(token, &ok);
  if (ok) {
    *value = v;
    return true;
  }
  // Spellings of infinite and undefined values QLocale may not take: they
  // are numbers, refused for their range rather than taken for words.
  const QByteArray t = token.toLower();
  const bool negative = t.startsWith('-');
  // Drops one leading sign: "-INF" becomes "inf" with negative set, and so ends as -HUGE_VAL.
  const QByteArray word = t.mid(t.startsWith('-') || t.startsWith('+') ? 1 : 0);
  if (word == "nan") {
    *value = std::nan("");
    return true;
  }
  if (word == "inf" || word == "infinity") {
    *value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  return false;
}

// What a number of a table must be for its use: energies and efficiencies
// go into logarithms, uncertainties into weights.
struct Quantity {
  // name and expected hold the untranslated texts; refused() translates them when it builds a
  // message.
  const char* name;
  double lo, hi;
  // When true, lo itself is out of range: an energy of 0 is refused, while a percentage of 0
  // passes.
  bool loOpen;
  const char* expected;
};
const Quantity kEnergyKeV{
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "the energy"), 0, 1e6, true,
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "an energy above 0 and up to 1e6 keV")};
// The same upper limit as kEnergyKeV in the other unit. It is applied to the number as written,
// before parsePensoraTable converts it.
const Quantity kEnergyMeV{
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "the energy"), 0, 1e3, true,
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "an energy above 0 and up to 1000 MeV")};
const Quantity kEfficiency{
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "the efficiency"), 0, 1, true,
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "an efficiency above 0 and up to 1")};
const Quantity kUncertainty{
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "the uncertainty"), 0, DBL_MAX, false,
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "0 or a finite positive number")};
const Quantity kPercent{
    QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "the relative uncertainty in %"), 0, 1000,
    false, QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "a percentage from 0 to 1000")};
const Quantity kGrams{QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "the source mass"), 0, 1e9,
                      false,
                      QT_TRANSLATE_NOOP("EfficiencyCalibrationDialog", "a mass from 0 to 1e9 g")};

// Empty when the text is a number of that quantity; otherwise why not,
// naming the place (where), the quantity and the text.
QString refused(const QByteArray& token, const Quantity& q, const QString& where, double* value) {
  double v = 0;
  const QString head = where + QStringLiteral(": ") + tr(q.name) + QStringLiteral(" ");
  if (token.isEmpty()) return head + tr("is missing");
  if (!toNumber(token, &v)) return head + tr("is %1, not a number").arg(QString::fromUtf8(token));
  // Catches numbers too small for full precision, such as 1e-310. An exact 0 is not tiny and is
  // left to loOpen.
  const bool tiny = v != 0 && std::fabs(v) < DBL_MIN;
  // The isfinite test is needed for undefined values, since every comparison with them is false
  // and the range tests would let them through. *value is written only after all of these pass.
  if (!std::isfinite(v) || tiny || v < q.lo || v > q.hi || (q.loOpen && v == q.lo))
    return head + tr("is %1, not %2").arg(QString::fromUtf8(token), tr(q.expected));
  *value = v;
  return QString();
}

// The next whitespace-separated token from *pos on; empty at the end.
QByteArray nextToken(const QByteArray& bytes, int* pos) {
  int i = *pos;
  while (i < bytes.size() && isSpace(bytes[i])) ++i;
  // *pos ends just behind the token, and the next call skips the gap: " 12 3" read from 0 gives
  // "12" and leaves *pos at 3.
  const int start = i;
  while (i < bytes.size() && !isSpace(bytes[i])) ++i;
  *pos = i;
  return bytes.mid(start, i - start);
}

// Lines ended by CR LF, LF or CR.
QList<QByteArray> splitLines(const QByteArray& bytes) {
  // Empty lines are kept so that callers can count line numbers: "a", CR LF, CR LF, "b" gives "a",
  // "" and "b".
  QList<QByteArray> lines;
  int start = 0;
  for (int i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    lines.append(bytes.mid(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.append(bytes.mid(start));
  return lines;
}

// The text after the one "=" of "key = number"; empty without exactly one.
QByteArray valueAfterEquals(const QByteArray& line) {
  // "x = 1.5" gives "1.5", while "x = y = 1.5" has three parts and gives an empty text, which
  // refused() reports as missing.
  const QList<QByteArray> parts = line.split('=');
  return parts.size() == 2 ? parts[1].trimmed() : QByteArray();
}

}  // namespace

// Searches the bytes for fixed texts instead of going line by line. Without a marker the table
// comes back with no points and no error, so a caller has to check the points as well as ok().
EfficiencyTable parseCanberraTable(const QByteArray& bytes) {
  EfficiencyTable t;
  static const QByteArray grams("Source_grams:");
  static const QByteArray marker("keV_eff_%err_effw_%cnvrg(i)_%cnvrg(i-1)_pntsN:");
  const auto refuse = [&t](const QString& why) {
    t.points.clear();
    t.error = why;
    return t;
  };
  // Only the first occurrence counts, wherever it stands in the file.
  int at = bytes.indexOf(grams);
  if (at >= 0) {
    int pos = at + grams.size();
    double g = 0;
    const QString why = refused(nextToken(bytes, &pos), kGrams, QStringLiteral("Source_grams"), &g);
    if (!why.isEmpty()) return refuse(why);
    // 0 gives no mass.
    t.sourceGrams = g;
  }
  int block = 0;
  for (at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at)) {
    ++block;
    int pos = at + marker.size();
    const QString where = tr("block %1").arg(block);
    double v[3] = {0, 0, 0};
    const Quantity* q[3] = {&kEnergyKeV, &kEfficiency, &kPercent};
    for (int i = 0; i < 3; ++i) {
      // Line breaks are whitespace to nextToken, so the three numbers may stand on the lines after
      // the marker. At the end of the bytes the token is empty and the block is refused.
      const QString why = refused(nextToken(bytes, &pos), *q[i], where, &v[i]);
      if (!why.isEmpty()) return refuse(why);
    }
    EfficiencyTablePoint p;
    p.energy = v[0];
    p.efficiency = v[1];
    // From per cent to absolute: an efficiency of 0.02 with 5 per cent gives 0.001.
    p.efficiencyUncertainty = v[1] * v[2] * 0.01;
    t.points.push_back(p);
    // The next search starts behind the third number; whatever else the block holds is passed
    // over.
    at = pos;
  }
  return t;
}

EfficiencyTable parseTextTable(const QByteArray& bytes) {
  EfficiencyTable t;
  int number = 0;
  for (const QByteArray& line : splitLines(bytes)) {
    // Counted before any line is skipped, so the number in a message is the line's place in the
    // file.
    ++number;
    if (line.startsWith('#')) continue;
    QList<QByteArray> tokens;
    int pos = 0;
    for (QByteArray token = nextToken(line, &pos); !token.isEmpty(); token = nextToken(line, &pos))
      tokens << token;
    // Blank lines and lines of words (a heading) hold no point.
    double first = 0;
    // Only the first token decides. A line starting with "nan" counts as numbers and is refused
    // below, not skipped as a heading.
    if (tokens.isEmpty() || !toNumber(tokens[0], &first)) continue;
    const QString where = tr("line %1").arg(number);
    if (tokens.size() < 3 || tokens.size() > 4) {
      t.points.clear();
      t.error = where + QStringLiteral(": ") +
                tr("holds %1 numbers, not the energy, its uncertainty, the efficiency and "
                   "(optionally) its uncertainty")
                    .arg(tokens.size());
      return t;
    }
    // With three tokens the fourth value stays 0, which means no efficiency uncertainty.
    double v[4] = {0, 0, 0, 0};
    const Quantity* q[4] = {&kEnergyKeV, &kUncertainty, &kEfficiency, &kUncertainty};
    for (int i = 0; i < tokens.size(); ++i) {
      const QString why = refused(tokens[i], *q[i], where, &v[i]);
      if (!why.isEmpty()) {
        t.points.clear();
        t.error = why;
        return t;
      }
    }
    t.points.push_back({v[0], v[1], v[2], v[3]});
  }
  if (t.points.empty()) t.error = tr("no line gives a positive energy and efficiency");
  return t;
}

// Collects each kind of line in a list of its own, so the lines of one point need not be adjacent;
// only the order within each kind matters.
EfficiencyTable parsePensoraTable(const QByteArray& bytes) {
  EfficiencyTable t;
  std::vector<double> energies, efficiencies, uncertainties;
  int number = 0;
  const auto refuse = [&t](const QString& why) {
    t.points.clear();
    t.error = why;
    return t;
  };
  for (const QByteArray& line : splitLines(bytes)) {
    ++number;
    if (line.contains("Crystal (Det)     mat")) {
      // The name is taken only from a line with exactly one colon. If several lines qualify, the
      // last one wins.
      const QList<QByteArray> parts = line.split(':');
      if (parts.size() == 2) {
        t.crystal = QString::fromUtf8(parts[1]).trimmed();
        t.hasCrystal = true;
      }
      continue;
    }
    // q also tells whether the line matters: it stays null for lines with none of the three
    // labels, and those are skipped.
    const Quantity* q = nullptr;
    std::vector<double>* list = nullptr;
    if (line.contains("Photon Energy   [MeV]")) {
      q = &kEnergyMeV;
      list = &energies;
    } else if (line.contains("Abs. Phot. Effic. (E)")) {
      q = &kEfficiency;
      list = &efficiencies;
    } else if (line.contains("Abs. Phot. Effic. Unc.")) {
      q = &kUncertainty;
      list = &uncertainties;
    }
    if (!q) continue;
    double v = 0;
    const QString why = refused(valueAfterEquals(line), *q, tr("line %1").arg(number), &v);
    if (!why.isEmpty()) return refuse(why);
    list->push_back(v);
  }
  // Each point is made of the three lists' entries at one place.
  if (energies.size() != efficiencies.size() || energies.size() != uncertainties.size())
    return refuse(tr("the file holds %1 energies, %2 efficiencies and %3 uncertainties, not as "
                     "many of each")
                      .arg(energies.size())
                      .arg(efficiencies.size())
                      .arg(uncertainties.size()));
  // Using one index for three lists relies on the size check above. A file without any of these
  // lines passes it with 0 of each and gives an empty table without an error.
  for (std::size_t i = 0; i < energies.size(); ++i) {
    EfficiencyTablePoint p;
    // MeV to keV, the unit of the points: 1.5 becomes 1500. The uncertainty below is taken as
    // absolute, unlike the percentage of an ".ecc" file.
    p.energy = energies[i] * 1000.0;
    p.efficiency = efficiencies[i];
    p.efficiencyUncertainty = uncertainties[i];
    t.points.push_back(p);
  }
  return t;
}

EfficiencyTable readEfficiencyTable(const QString& path) {
  EfficiencyTable t;
  const QString suffix = QFileInfo(path).suffix().toLower();
  // Checked before the file is opened. The last return below relies on it, as only "dat" can be
  // left there, so a new suffix needs a change in both places.
  if (suffix != QLatin1String("ecc") && suffix != QLatin1String("txt") &&
      suffix != QLatin1String("dat")) {
    t.error = tr("unknown kind of efficiency table (.%1)").arg(suffix);
    return t;
  }
  std::string bytes, error;
  if (!velotra::readRegularFile(path.toStdString(), kMaxTableBytes, &bytes, &error)) {
    t.error = QString::fromStdString(error);
    return t;
  }
  const QByteArray data = QByteArray::fromStdString(bytes);
  if (suffix == QLatin1String("ecc")) return parseCanberraTable(data);
  if (suffix == QLatin1String("txt")) return parseTextTable(data);
  return parsePensoraTable(data);
}
