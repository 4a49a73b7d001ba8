/*
 * Arranges radiation records in place with std::sort, each order being a comparison that falls
 * back on a second value when the first ties. The menu sort picks its comparison by key, and the
 * lookup sorts work on the library's own record type. Both kinds meet in one proximity template,
 * so the list and the lookups rank distance alike. Nothing is kept between calls.
 */
#include "RadiationOrderings.h"

#include <algorithm>
#include <cmath>

#include "cNukeLib.h"

namespace {
// The label up to its first space: the nuclide, "Co-60" of "Co-60 [1332.49]".
QString nuclideText(const stNucLib& r) { return r.label.split(QLatin1Char(' ')).first(); }

// Equal distances on either side of e fall to the stronger line: for e = 100, energies 99 and 101
// are both 1 away, so the higher intensity comes first. Energies must not be NaN, which would
// break the strict ordering std::sort relies on.
template <class T>
bool nearer(const T& a, const T& b, double e) {
  const double da = std::abs(a.energy.value - e), db = std::abs(b.energy.value - e);
  if (da != db) return da < db;
  return a.intensity.value > b.intensity.value;
}
}  // namespace

void sortRadiationEntries(QList<stNucLib>& entries, int key, double lookupEnergy) {
  using R = stNucLib;
  switch (key) {
    case 0:
      std::sort(entries.begin(), entries.end(), [](const R& a, const R& b) {
        // A label without a space counts whole, and an empty one gives an empty name, which sorts
        // first.
        const QString na = nuclideText(a), nb = nuclideText(b);
        if (na == nb) return a.energy.value < b.energy.value;
        // Code units, no locale: "-" before digits before capitals.
        return QString::compare(na, nb, Qt::CaseSensitive) < 0;
      });
      break;
    case 1:
      std::sort(entries.begin(), entries.end(), [](const R& a, const R& b) {
        if (a.energy.value != b.energy.value) return a.energy.value < b.energy.value;
        return a.intensity.value > b.intensity.value;
      });
      break;
    case 2:
      std::sort(entries.begin(), entries.end(), [](const R& a, const R& b) {
        if (a.intensity.value != b.intensity.value) return a.intensity.value > b.intensity.value;
        return a.energy.value < b.energy.value;
      });
      break;
    case 3:
      std::sort(entries.begin(), entries.end(), [](const R& a, const R& b) {
        if (a.halfLife.value != b.halfLife.value) return a.halfLife.value > b.halfLife.value;
        return a.energy.value < b.energy.value;
      });
      break;
    case 4:
      std::sort(entries.begin(), entries.end(), [lookupEnergy](const R& a, const R& b) { return nearer(a, b, lookupEnergy); });
      break;
    case 5:
      std::sort(entries.begin(), entries.end(), [](const R& a, const R& b) {
        // Tagged means extraCodes is not empty. Two untagged entries compare as equal, so their
        // order among themselves is undefined; only tagged ones are ordered by energy.
        const bool ta = !a.extraCodes.empty(), tb = !b.extraCodes.empty();
        if (ta != tb) return ta;
        return ta && a.energy.value < b.energy.value;
      });
      break;
    default:
      break;
  }
}

void sortNuclideLookup(std::vector<stALibRadiation>& records) {
  std::sort(records.begin(), records.end(), [](const stALibRadiation& a, const stALibRadiation& b) {
    if (a.intensity.value != b.intensity.value) return a.intensity.value > b.intensity.value;
    return a.hlInSec.value > b.hlInSec.value;
  });
}

void sortByProximity(std::vector<stALibRadiation>& records, double energy) {
  std::sort(records.begin(), records.end(),
            [energy](const stALibRadiation& a, const stALibRadiation& b) { return nearer(a, b, energy); });
}
