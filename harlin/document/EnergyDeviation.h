// Deviation pairs of an energy calibration, as N42 files give them: at each
// energy of the calibration's polynomial an offset in keV, linear between
// the pairs and held beyond them, which the polynomial's energy is corrected
// by. The document keeps them with the coefficients they belong to and
// applies them wherever it turns channels into energies and back.
#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

namespace harlin {

struct EnergyDeviation {
  std::vector<double> energies;  // rising
  std::vector<double> offsets;   // keV, one per energy

  bool empty() const { return energies.empty(); }

  // The segment of e: pairs at or below it.
  size_t below(double e) const {
    return static_cast<size_t>(std::upper_bound(energies.begin(), energies.end(), e) -
                               energies.begin());
  }
  // The offset at the polynomial's energy e.
  double offsetAt(double e) const {
    const size_t k = below(e);
    if (k == 0) return offsets.front();
    if (k == energies.size()) return offsets.back();
    const double t = (e - energies[k - 1]) / (energies[k] - energies[k - 1]);
    return offsets[k - 1] + t * (offsets[k] - offsets[k - 1]);
  }
  // d offset / d e at e: 0 beyond the pairs.
  double slopeAt(double e) const {
    const size_t k = below(e);
    if (k == 0 || k == energies.size()) return 0.0;
    return (offsets[k] - offsets[k - 1]) / (energies[k] - energies[k - 1]);
  }
  double corrected(double e) const { return e + offsetAt(e); }
  // The polynomial's energy whose corrected energy is E (the corrected
  // energy rises, as valid() demands).
  double uncorrected(double E) const {
    const size_t n = energies.size();
    if (E <= energies.front() + offsets.front()) return E - offsets.front();
    if (E >= energies.back() + offsets.back()) return E - offsets.back();
    size_t k = 1;
    while (k < n && energies[k] + offsets[k] <= E) ++k;
    const double lo = energies[k - 1] + offsets[k - 1], hi = energies[k] + offsets[k];
    return energies[k - 1] + (E - lo) * (energies[k] - energies[k - 1]) / (hi - lo);
  }

  // Pairs the document can apply: as many energies as offsets, at least
  // one, every number finite, the energies rising and the corrected energy
  // rising with them. Empty with the reason otherwise.
  static QString whyNot(const std::vector<double>& e, const std::vector<double>& o) {
    if (e.size() != o.size())
      return QStringLiteral("%1 energies but %2 deviations").arg(e.size()).arg(o.size());
    if (e.empty()) return QStringLiteral("no pairs");
    for (size_t i = 0; i < e.size(); ++i)
      if (!std::isfinite(e[i]) || !std::isfinite(o[i]))
        return QStringLiteral("a number that is not finite");
    for (size_t i = 1; i < e.size(); ++i) {
      if (!(e[i] > e[i - 1]))
        return QStringLiteral("energies that do not rise (%1 after %2)").arg(e[i]).arg(e[i - 1]);
      if (!(e[i] + o[i] > e[i - 1] + o[i - 1]))
        return QStringLiteral(
                   "corrected energies that do not rise (%1 keV at %2 after %3 keV at %4)")
            .arg(e[i] + o[i])
            .arg(e[i])
            .arg(e[i - 1] + o[i - 1])
            .arg(e[i - 1]);
    }
    return QString();
  }
};

}  // namespace harlin
