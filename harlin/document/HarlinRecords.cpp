#include "HarlinRecords.h"

#include <cmath>
#include <new>
#include <utility>

// QString's move assignment swaps, which would hand the target's old text to
// the source. Moves are therefore built from the move constructor (which
// leaves QString and std::vector empty) and the source is cleared explicitly.
namespace {
template <class T>
void moveAssign(T* self, T&& other) {
  if (self == &other) return;
  self->~T();
  new (self) T(std::move(other));
}

void clearNucLib(stNucLib& n) {
  n.halfLifeText = QString();
  n.label = QString();
  n.extraCodes.clear();
  n.extraCodes.shrink_to_fit();
}
}  // namespace

peakType peakTypeFromInt(int value) {
  if (value < 0 || value > 7) return peakManual;
  return static_cast<peakType>(value);
}

int peakIdFromCentroid(double centroid) {
  if (!std::isfinite(centroid)) return 0;
  if (centroid >= 2147483647.0) return 2147483647;
  if (centroid <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(std::trunc(centroid));
}

stNucLib::stNucLib(stNucLib&& o) noexcept
    : radiationKey(o.radiationKey),
      radiationType(o.radiationType),
      energy(o.energy),
      intensity(o.intensity),
      halfLife(o.halfLife),
      halfLifeText(std::move(o.halfLifeText)),
      label(std::move(o.label)),
      lineScore(o.lineScore),
      nuclideConfidence(o.nuclideConfidence),
      matchedLines(o.matchedLines),
      analytical(o.analytical),
      manual(o.manual),
      selfAbsorption(o.selfAbsorption),
      coincidenceSumming(o.coincidenceSumming),
      extraCodes(std::move(o.extraCodes)) {
  clearNucLib(o);
}

stNucLib& stNucLib::operator=(stNucLib&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}

double stNucLib::weight() const {
  if (lineScore > 0.0 && nuclideConfidence > 0.0) return lineScore * nuclideConfidence;
  return 0.0;
}

bool stNucLib::operator<(const stNucLib& o) const {
  const double a = weight();
  const double b = o.weight();
  if (a != b) return a > b;
  return intensity.value > o.intensity.value;
}

stPeak::stPeak(stPeak&& o) noexcept
    : roiHandle(o.roiHandle),
      id(o.id),
      leftChannel(o.leftChannel),
      rightChannel(o.rightChannel),
      width(o.width),
      centroid(o.centroid),
      searchPosition(o.searchPosition),
      significance(o.significance),
      fit(std::move(o.fit)),
      library(std::move(o.library)),
      candidates(std::move(o.candidates)),
      activity(o.activity),
      mass(o.mass),
      mda(o.mda),
      type(o.type),
      label(std::move(o.label)),
      fromManualRoi(o.fromManualRoi),
      multiplet(o.multiplet),
      used(o.used),
      fitPosition(o.fitPosition),
      fitFwhm(o.fitFwhm),
      identified(o.identified),
      quantified(o.quantified),
      massComputed(o.massComputed),
      mdaComputed(o.mdaComputed),
      identificationInput(o.identificationInput),
      fitUnconverged(o.fitUnconverged) {
  o.fit.curveChannels.clear();
  o.fit.curveValues.clear();
  o.candidates.clear();
  o.label = QString();
}

stPeak& stPeak::operator=(stPeak&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}

stARoi::stARoi(stARoi&& o) noexcept
    : roiHandle(o.roiHandle),
      id(o.id),
      manual(o.manual),
      fitted(o.fitted),
      fitChi2(o.fitChi2),
      fitRefused(o.fitRefused),
      roiType(o.roiType),
      backgroundMethod(o.backgroundMethod),
      averagedChannels(o.averagedChannels),
      label(std::move(o.label)),
      backgroundHandle(o.backgroundHandle),
      leftChannel(o.leftChannel),
      rightChannel(o.rightChannel),
      maxChannel(o.maxChannel),
      centroid(o.centroid),
      fwhm(o.fwhm),
      fwhmPercent(o.fwhmPercent),
      fwtm(o.fwtm),
      fwtmPercent(o.fwtmPercent),
      gaussRatio(o.gaussRatio),
      integral(o.integral),
      maxCounts(o.maxCounts),
      backgroundTotal(o.backgroundTotal),
      netArea(o.netArea) {
  o.label = QString();
}

stARoi& stARoi::operator=(stARoi&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}

stCalibrationPoint::stCalibrationPoint(stCalibrationPoint&& o) noexcept
    : peakId(o.peakId),
      spareFlag(o.spareFlag),
      energyUse(o.energyUse),
      channel(o.channel),
      energy(o.energy),
      energyWeight(o.energyWeight),
      fwhmUse(o.fwhmUse),
      fwhmSecondFlag(o.fwhmSecondFlag),
      fwhmChannels(o.fwhmChannels),
      fwhmEnergy(o.fwhmEnergy),
      fwhmWeight(o.fwhmWeight),
      libraryAssigned(o.libraryAssigned),
      libraryKey(o.libraryKey),
      radiationType(o.radiationType),
      label(std::move(o.label)),
      fileName(std::move(o.fileName)),
      library(std::move(o.library)) {
  o.label = QString();
  o.fileName = QString();
}

stCalibrationPoint& stCalibrationPoint::operator=(stCalibrationPoint&& o) noexcept {
  moveAssign(this, std::move(o));
  return *this;
}
