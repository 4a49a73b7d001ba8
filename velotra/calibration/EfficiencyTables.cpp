#include "EfficiencyTables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <cmath>
#include <string>

#include "VelotraFileIo.h"

namespace {

// Far above any real table; a larger file is not a table.
constexpr std::size_t kMaxTableBytes = 32u << 20;

QString tr(const char* text) {
  return QCoreApplication::translate("EfficiencyCalibrationDialog", text);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A number in C notation; false for anything else, also for inf and nan.
bool toNumber(const QByteArray& token, double* value) {
  bool ok = false;
  const double v = QLocale::c().toDouble(token, &ok);
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The next whitespace-separated token from *pos on; empty at the end.
QByteArray nextToken(const QByteArray& bytes, int* pos) {
  int i = *pos;
  while (i < bytes.size() && isSpace(bytes[i])) ++i;
  const int start = i;
  while (i < bytes.size() && !isSpace(bytes[i])) ++i;
  *pos = i;
  return bytes.mid(start, i - start);
}

// Lines ended by CR LF, LF or CR.
QList<QByteArray> splitLines(const QByteArray& bytes) {
  QList<QByteArray> lines;
  int start = 0;
  for (int i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    lines.append(bytes.mid(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.append(bytes.mid(start));
  return lines;
}

// "key = number" with exactly one "="; false when the number does not convert.
bool valueAfterEquals(const QByteArray& line, double* value) {
  const QList<QByteArray> parts = line.split('=');
  return parts.size() == 2 && toNumber(parts[1].trimmed(), value);
}

}  // namespace

EfficiencyTable parseCanberraTable(const QByteArray& bytes) {
  EfficiencyTable t;
  static const QByteArray grams("Source_grams:");
  static const QByteArray marker("keV_eff_%err_effw_%cnvrg(i)_%cnvrg(i-1)_pntsN:");
  int at = bytes.indexOf(grams);
  if (at >= 0) {
    int pos = at + grams.size();
    double g = 0;
    if (toNumber(nextToken(bytes, &pos), &g) && g > 0) t.sourceGrams = g;
  }
  int block = 0;
  for (at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at)) {
    ++block;
    int pos = at + marker.size();
    double v[3] = {0, 0, 0};
    for (double& x : v) {
      if (!toNumber(nextToken(bytes, &pos), &x)) {
        t.points.clear();
        t.error = tr("block %1 has no readable energy, efficiency and uncertainty").arg(block);
        return t;
      }
    }
    EfficiencyTablePoint p;
    p.energy = v[0];
    p.efficiency = v[1];
    p.efficiencyUncertainty = v[1] * v[2] * 0.01;
    t.points.push_back(p);
    at = pos;
  }
  return t;
}

EfficiencyTable parseTextTable(const QByteArray& bytes) {
  EfficiencyTable t;
  for (const QByteArray& line : splitLines(bytes)) {
    if (line.startsWith('#')) continue;
    double v[4] = {0, 0, 0, 0};
    int pos = 0;
    for (double& x : v)
      if (!toNumber(nextToken(line, &pos), &x)) break;
    if (!(v[0] > 0 && v[2] > 0)) continue;
    t.points.push_back({v[0], v[1], v[2], v[3]});
  }
  if (t.points.empty()) t.error = tr("no line gives a positive energy and efficiency");
  return t;
}

EfficiencyTable parsePensoraTable(const QByteArray& bytes) {
  EfficiencyTable t;
  std::vector<double> energies, efficiencies, uncertainties;
  for (const QByteArray& line : splitLines(bytes)) {
    if (line.contains("Crystal (Det)     mat")) {
      const QList<QByteArray> parts = line.split(':');
      if (parts.size() == 2) {
        t.crystal = QString::fromUtf8(parts[1]).trimmed();
        t.hasCrystal = true;
      }
      continue;
    }
    double v = 0;
    if (line.contains("Photon Energy   [MeV]")) {
      if (valueAfterEquals(line, &v)) energies.push_back(v);
    } else if (line.contains("Abs. Phot. Effic. (E)")) {
      if (valueAfterEquals(line, &v)) efficiencies.push_back(v);
    } else if (line.contains("Abs. Phot. Effic. Unc.")) {
      if (valueAfterEquals(line, &v)) uncertainties.push_back(v);
    }
  }
  const std::size_t n =
      std::min(energies.size(), std::min(efficiencies.size(), uncertainties.size()));
  for (std::size_t i = 0; i < n; ++i) {
    EfficiencyTablePoint p;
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
