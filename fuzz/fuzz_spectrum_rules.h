// What every spectrum reader promises of what it accepts, checked on every
// input a target tries: a refusal says why; an accepted file holds 1 to
// 32768 channels, times that are none or usable (finite, normal, positive,
// at most 1e9 s, the live time not above the real time beyond a format's
// rounding), a start only where it could be read, and finite coefficients.
#pragma once

#include <cmath>
#include <cstdlib>

#include "SpectrumFiles.h"

inline bool usableSeconds(double t) { return std::isnormal(t) && t > 0 && t <= harlin::kMaxFileSeconds; }

inline void checkSpectrumRules(const harlin::ParseResult& r, const harlin::SpectrumFileData& d) {
  if (r.code != 0) {
    if (r.message.isEmpty()) std::abort();
    return;
  }
  if (d.hasCounts && (d.counts.empty() || d.counts.size() > static_cast<size_t>(harlin::kMaxFileChannels)))
    std::abort();
  if (d.hasTimes && !(d.liveTime == 0 && d.realTime == 0)) {
    if (!usableSeconds(d.liveTime)) std::abort();
    // 1e-3 of the real time: the coarsest rounding a format's times have.
    if (!usableSeconds(d.realTime) || d.liveTime > d.realTime * (1 + 1e-3)) std::abort();
  }
  if (d.hasStart && !d.start.isValid()) std::abort();
  if (d.hasEnergyCalibration && !(std::isfinite(d.energy[0]) && std::isfinite(d.energy[1]) && std::isfinite(d.energy[2])))
    std::abort();
}
