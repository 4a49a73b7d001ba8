// The generated spectrum and CHN file of the import benchmarks.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace importbench {

// A falling continuum with a peak every 200 channels, the shape of a real
// HPGe spectrum as far as the digits of the counts go.
inline std::vector<uint32_t> spectrum(int channels) {
  std::vector<uint32_t> c(static_cast<std::size_t>(channels));
  for (int i = 0; i < channels; ++i) {
    const int d = i % 200 - 100;
    c[static_cast<std::size_t>(i)] =
        static_cast<uint32_t>(20000.0 / (1.0 + i / 300.0) + 5 + 60000.0 / (1.0 + 0.1 * d * d) + (i * 7919) % 13);
  }
  return c;
}

inline QByteArray chnBytes(const std::vector<uint32_t>& counts) {
  QByteArray b(32, '\0');
  auto put16 = [&](int at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v & 0xFFFF));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
  };
  put16(0, 0xFFFF);
  std::memcpy(b.data() + 6, "05", 2);
  put32(8, 360500);
  put32(12, 360000);
  std::memcpy(b.data() + 16, "15MAR241", 8);
  std::memcpy(b.data() + 24, "0930", 4);
  put16(30, static_cast<uint16_t>(counts.size()));
  for (uint32_t v : counts) {
    const char w[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    b.append(w, 4);
  }
  const char trailer[16] = {static_cast<char>(0x9A), static_cast<char>(0xFF), 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0x3F, 0, 0, 0, 0};
  b.append(trailer, 16);
  return b;
}

// An N42 file of one spectrum, its counts 16 to a line, with an energy
// calibration, a start and the times.
inline QByteArray n42Bytes(const std::vector<uint32_t>& counts) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RadInstrumentData>\n"
      "<EnergyCalibration id=\"ec\"><CoefficientValues>0.1 0.5 1e-8</CoefficientValues></EnergyCalibration>\n"
      "<RadMeasurement id=\"m\"><StartDateTime>2024-03-15T09:30:05</StartDateTime>"
      "<RealTimeDuration>PT3610S</RealTimeDuration>\n"
      "<Spectrum id=\"s\" energyCalibrationReference=\"ec\"><LiveTimeDuration>PT3600S</LiveTimeDuration>\n"
      "<ChannelData>";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    s += std::to_string(counts[i]);
    s += (i % 16 == 15) ? '\n' : ' ';
  }
  s += "</ChannelData></Spectrum></RadMeasurement></RadInstrumentData>\n";
  return QByteArray(s.data(), static_cast<int>(s.size()));
}

}  // namespace importbench
