// The nodes of the model's active channel that the panel is bound to, and
// what the rooms and pages read of them.
#pragma once

namespace VARN {

class Board;
class Channel;
class HVChannel;
class HVRange;
class MCS_Spectrum;
class ParametrizedBase;
class ROI;
class Spectrum;

struct ActiveNodes {
  Board* board = nullptr;
  Channel* channel = nullptr;
  HVChannel* hv[2] = {nullptr, nullptr};
  HVRange* range[2] = {nullptr, nullptr};
  Spectrum* spectrum = nullptr;
  ROI* roi = nullptr;
  MCS_Spectrum* mcs = nullptr;

  // HV channel 0 or 1; null for others and where the board has none.
  ParametrizedBase* hvNode(int hv) const;
  // The range the HV channel has active now, as the device tells it.
  ParametrizedBase* hvRangeNode(int hv) const;
  // The device's thresholds count in the ADC's full resolution, the
  // spectrum in its own channels.
  double spectrumChannelToAdc(double channel) const;
  double adcToSpectrumChannel(double threshold) const;
};

}  // namespace VARN
