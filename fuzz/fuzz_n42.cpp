// libFuzzer target of the N42 parser: any bytes give a result, never a crash;
// the plain reading and the full XML parser read them alike, and what they
// accept obeys the readers' rules.
#include <QByteArray>
#include <cstdlib>
#include <string>

#include "fuzz_spectrum_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string a = bytes, b = bytes;
  harlin::SpectrumFileData plain, full;
  const harlin::ParseResult ra = harlin::parseN42InPlace(&a, &plain);
  const harlin::ParseResult rb = harlin::parseN42WithFullParser(&b, &full);
  if (ra.code != rb.code) std::abort();
  checkSpectrumRules(ra, plain);
  if (ra.code == 0 &&
      (plain.counts != full.counts || plain.liveTime != full.liveTime || plain.realTime != full.realTime ||
       plain.hasTimes != full.hasTimes || plain.hasStart != full.hasStart || plain.start != full.start ||
       plain.stop != full.stop || plain.hasEnergyCalibration != full.hasEnergyCalibration ||
       plain.energy[0] != full.energy[0] || plain.energy[1] != full.energy[1] || plain.energy[2] != full.energy[2] ||
       plain.fwhmEnergies != full.fwhmEnergies || plain.fwhmValues != full.fwhmValues || plain.notes != full.notes))
    std::abort();
  return 0;
}
