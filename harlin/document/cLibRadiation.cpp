/*
 * Fills a document's copy of a library line and reads back the parts that need some work.
 * updateFromTessik reads the line by its key, then the line's decay, then its nuclide, and builds
 * the label last from what those reads gave. The published half-life is kept as text, and
 * bGetPublishHL parses it anew at each call into value, uncertainty and unit name.
 */
#include "cLibRadiation.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "JNUC.h"
#include "elements.h"

cLibRadiation::cLibRadiation(void* library, int radiationKey) { updateFromTessik(library, radiationKey); }

// Stops at the first read that fails, and the fields set up to there stay: after a failed decay
// read the new key, energy and intensity stand beside the former half-life and label.
bool cLibRadiation::updateFromTessik(void* library, int radiationKey) {
  if (!library || radiationKey <= 0) return false;
  CNUC* h = static_cast<CNUC*>(library);
  key = radiationKey;

  int zz = 0, aa = 0, mode = 0, meta = 0, sub = 0;
  double ev = 0, ee = 0, iv = 0, ie = 0;
  bool keyline = false;
  if (JNUCGetRadiation(h, key, &zz, &aa, &mode, &meta, &sub, &ev, &ee, &iv, &ie, nullptr, nullptr,
                       &keyline) != 0)
    return false;
  z = zz;
  at = aa;
  decayMode = mode;
  type = sub;
  energy = {ev, ee};
  intensity = {iv, ie};
  isKeyLine = keyline;

  double branch = 0, hlv = 0, hle = 0;
  int dz = 0, da = 0;
  char hlText[256] = {0};
  char jpi[256] = {0};
  // The line's decay and nuclide by their own keys: the line is not looked
  // up again for each.
  const int decayKey = MakeNuclideKey(zz, aa - zz, mode, meta);
  if (JNUCGetDecayMode(h, decayKey, nullptr, nullptr, &mode, nullptr, &branch, &dz, &da, &hlv, &hle,
                       hlText, jpi) != 0)
    return false;
  hlText[255] = '\0';
  // The line's own mode was needed to build decayKey; the decay read has since overwritten it, so
  // the decay's value is the one that stays.
  decayMode = mode;
  decayBranch = branch;
  decayProdZ = dz;
  decayProdAt = da;
  hlInSec = {hlv, hle};
  publishHL = QString::fromUtf8(hlText).trimmed();

  double abv = 0, abe = 0, mxv = 0, mxe = 0;
  if (JNUCGetNuclide(h, MakeNuclideKey(zz, aa - zz), nullptr, nullptr, nullptr, &abv, &abe, &mxv,
                     &mxe) != 0)
    return false;
  abundance = {abv, abe};
  massExc = {mxv, mxe};

  const char* symbol = getChemicalSymbol(z);
  // Symbol, mass number and energy in one string; a line of an isomer
  // carries its state's mark, as the label formatter writes it: without it
  // the name is another nuclide's.
  label = QString::fromLatin1(symbol ? symbol : "").trimmed();
  label += QLatin1Char('-');
  label += QString::number(at);
  label += QString::fromStdString(isomerMark(meta));
  label += QLatin1String(" [");
  // Symbol Cs, mass number 137, no isomer mark and an energy of 661.657 give "Cs-137 [661.66]".
  label += QString::number(energy.value, 'f', 2);
  label += QLatin1Char(']');
  return true;
}

bool cLibRadiation::bGetCorrFactors(double* selfAbsorption, double* tcs) const {
  if (!selfAbsorption && !tcs) return false;
  if (selfAbsorption) *selfAbsorption = corrSelfAbs;
  if (tcs) *tcs = corrTcs;
  return true;
}

namespace {
// Size of the last written decimal place of a number token: "30.08" gives
// 0.01, "432.6" 0.1, "12" 1 and "5.2E3" 100.
double lastPlaceOf(const QString& token) {
  int exponentAt = token.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
  const QString mantissa = exponentAt < 0 ? token : token.left(exponentAt);
  int exponent = 0;
  if (exponentAt >= 0) exponent = token.mid(exponentAt + 1).toInt();
  const int dot = mantissa.indexOf(QLatin1Char('.'));
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < mantissa.size() && mantissa.at(i).isDigit(); ++i) ++decimals;
  // "1.25E-3" has exponent -3 and two decimals, so its last place is 10^-5.
  return std::pow(10.0, exponent - decimals);
}
}  // namespace

// Not const, because the trimmed text is stored back. True says only that there is a text: value
// and uncertainty are written when it has at least three parts with numbers in the first and
// third, and otherwise keep what the caller put there.
bool cLibRadiation::bGetPublishHL(double* value, double* uncertainty, QString* unit) {
  publishHL = publishHL.trimmed();
  if (publishHL.isEmpty()) return false;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList parts = publishHL.split(blanks, Qt::SkipEmptyParts);

  if (parts.size() >= 3) {
    bool okValue = false, okUnc = false;
    const double v = parts.at(0).toDouble(&okValue);
    const double digits = parts.at(2).toDouble(&okUnc);
    if (okValue && okUnc) {
      // The uncertainty digits count in units of the value's last decimal.
      if (value) *value = v;
      // "30.08 Y 9" gives 9 * 0.01 = 0.09.
      if (uncertainty) *uncertainty = digits * lastPlaceOf(parts.at(0));
    }
  }
  if (unit) {
    // Codes are compared in upper case, so "ms" is milli-seconds and a lone "m" is minutes. A text
    // of one word has no code and ends as "unknown".
    const QString code = parts.size() >= 2 ? parts.at(1).toUpper() : QString();
    static const struct { const char* code; const char* name; } units[] = {
        {"PS", "pico-seconds"}, {"NS", "nano-seconds"}, {"US", "micro-seconds"},
        {"MS", "milli-seconds"}, {"S", "seconds"},       {"M", "minutes"},
        {"H", "hours"},          {"D", "days"},          {"Y", "years"}};
    QString name = QStringLiteral("unknown");
    for (const auto& u : units)
      if (code == QLatin1String(u.code)) name = QString::fromLatin1(u.name);
    *unit = name;
  }
  return true;
}
