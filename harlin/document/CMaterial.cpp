/*
 * Turns a composition text into element mass fractions and atom counts. calculateComposition
 * splits the text into lines, reads a formula and a percentage from each, and lets decodeFormula
 * add that line's share to arrays indexed by atomic number. Only when all lines have been accepted
 * are composition_ and compound_ replaced, so a refused text leaves the previous material in
 * place.
 */
#include "CMaterial.h"
#include "VelotraImportPath.h"

#include <QByteArray>

#include "elements.h"


namespace {
// Highest atomic number taken; it is also an index, so kElementSlots must stay above it.
constexpr int kLastZ = 104;

// The lines between any CR and LF, empty ones left out. By hand: a regular
// expression is compiled on its first use, which costs a new process more
// than the rest of an import.
VELOTRA_IMPORT_PATH QStringList splitLines(const QString& text) {
  QStringList lines;
  const int n = text.size();
  int start = 0;
  // Runs one step past the end so that a last line without a line break is added too. In a CR LF
  // pair the LF finds an empty run, which is skipped.
  for (int i = 0; i <= n; ++i) {
    if (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) continue;
    if (i > start) lines.append(text.mid(start, i - start));
    start = i + 1;
  }
  return lines;
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isCountChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
}  // namespace

bool CMaterial::setName(const QString& name) {
  name_ = name;
  return true;
}

void CMaterial::setDensity(double density) {
  density_ = density;
  // Tells a density deliberately set to 0 from one that was never set.
  densitySet_ = true;
}

bool CMaterial::setComment(const QString& comment) {
  comment_ = comment;
  return true;
}

bool CMaterial::parseElementalComposition(const std::string& text) { return decodeChemicalNotation(text); }

// Adds one formula, scaled by fraction, to the caller's arrays, which must be zeroed before the
// first call. H2O weighs about 2.016 + 15.999, so with fraction 1 hydrogen gets about 0.112 and
// oxygen 0.888. Atom counts are added unscaled, here 2 and 1. Reading stops at the first space.
bool CMaterial::decodeFormula(const QString& formula, double fraction, double* massFractions, double* atomCounts) {
  if (!massFractions || !atomCounts) return false;
  const QByteArray bytes = formula.toUtf8();
  double weights[kElementSlots] = {};
  double counts[kElementSlots] = {};
  double total = 0.0;

  int i = 0;
  const int n = bytes.size();
  while (i < n && bytes[i] != ' ') {
    // A one-letter symbol keeps the blank in second place; a lower-case letter replaces it, so NaI
    // is read as "Na" and "I ".
    char symbol[3] = {bytes[i], ' ', '\0'};
    ++i;
    if (i < n && isLower(bytes[i])) symbol[1] = bytes[i++];
    const int start = i;
    while (i < n && isCountChar(bytes[i])) ++i;
    // Only the known symbol gets the count; an unknown one (a bracket, a
    // stray digit, a non-ASCII byte) is skipped with whatever follows it.
    const int z = getAtomicNumber(symbol);
    if (z < 1 || z > kLastZ) continue;
    double count = 1.0;
    if (i > start) {
      bool ok = false;
      const double v = bytes.mid(start, i - start).toDouble(&ok);
      // Digits that do not form a number, such as 1.2.3, leave the count at 1.
      if (ok) count = v;
    }
    const double w = getAtomicWeight(z) * count;
    weights[z] += w;
    total += w;
    counts[z] += count;
  }
  // Without a recognised element of positive weight there is nothing to divide by, and the arrays
  // are still untouched.
  if (!(total > 0.0)) return false;
  for (int z = 0; z <= kLastZ; ++z) {
    if (weights[z] > 0.0) {
      massFractions[z] += fraction * weights[z] / total;
      atomCounts[z] += counts[z];
    }
  }
  return true;
}

VELOTRA_IMPORT_PATH bool CMaterial::calculateComposition(const QString& text) {
  const QStringList lines = splitLines(text);
  const int n = lines.size();
  double massFractions[kElementSlots] = {};
  double atomCounts[kElementSlots] = {};
  QString out;

  for (QString line : lines) {
    const QStringList parts = line.split(QLatin1Char(' '));
    const QString formula = parts.value(0);
    bool valid = false;
    double percent = 0.0;
    if (parts.size() > 1) {
      QString p = parts[1];
      p.remove(QLatin1Char('%'));
      percent = p.trimmed().toDouble(&valid);
    }
    double fraction = 1.0;
    // With several lines each needs a nonzero percentage, and 90% becomes the fraction 0.9. A
    // single line is the whole material whatever it says: "H2O 50%" is stored as "H2O 100%" with
    // fraction 1.
    if (n > 1) {
      if (!valid || percent == 0.0) return false;
      fraction = percent * 0.01;
    } else if (!(valid && percent == 100.0)) {
      line = formula + QStringLiteral(" 100%");
    }
    if (!decodeFormula(formula, fraction, massFractions, atomCounts)) return false;
    if (!line.endsWith(QLatin1Char('%'))) line += QLatin1Char('%');
    out += line + QLatin1Char('\n');
  }

  composition_ = out.trimmed();
  compound_.lines = splitLines(composition_);
  compound_.elements.clear();
  for (int z = 0; z <= kLastZ; ++z) {
    if (massFractions[z] > 0.0) compound_.elements.push_back(stElement{z, massFractions[z], atomCounts[z]});
  }
  return true;
}
