// The acquisition side of a channel and a board: the energy spectrum with
// its information reader and its device ROIs, the MCS spectrum, the
// time-difference spectrum and the probe traces of the waveform viewer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Parametrized.h"

namespace VARN {

class Board;
class Channel;
class ROI;

// Reads single fields of an energy spectrum's information record; no
// caching, every call is one library read.
class SpectrumInfo {
 public:
  explicit SpectrumInfo(VARN_MCA_HANDLE handle) : handle_(handle) {}
  virtual ~SpectrumInfo() = default;
  // Nanoseconds; throw "Can't get spectrum infos." on a library failure.
  uint64_t getRealTime() const;
  uint64_t getLiveTime() const;
  uint64_t getTotalCounts() const;
  // Whether the device reports the field; never throw.
  bool hasGainStabilizer() const;
  bool hasSampleId() const;
  bool hasStartDateTime() const;

 private:
  VARN_MCA_HANDLE handle_;
};

class Spectrum : public ParametrizedBase {
 public:
  Spectrum(VARN_MCA_HANDLE handle, Channel* channel, int32_t index);
  ~Spectrum() override;

  const SpectrumInfo& info() const { return info_; }
  const std::vector<std::unique_ptr<ROI>>& rois() const { return rois_; }
  ROI* roi(size_t i) const { return i < rois_.size() ? rois_[i].get() : nullptr; }
  // The ROI count read at construction.
  int32_t initialRoiCount() const { return initialRois_; }

  void clear();
  void resetStabilizer();
  // The device's ROI count; 0 when it cannot be read.
  int32_t getNROIs() const;
  // Writes the ROI count and rebuilds the ROI nodes; a refused write
  // throws and changes nothing. The ROIs dropped are released once every
  // controller has let go of them.
  void setNROIs(int32_t count);

  // " 1k" ... " 32k" for the powers of two from 1024 to 32768, else the
  // whole number.
  static std::string formatBins(double bins);

 protected:
  void createModelParameters() override;

 private:
  void createROI(int32_t count);

  SpectrumInfo info_;
  int32_t initialRois_ = 0;
  std::vector<std::unique_ptr<ROI>> rois_;
};

class ROI : public ParametrizedBase {
 public:
  ROI(VARN_MCA_HANDLE handle, Spectrum* spectrum, int32_t index);
  // Counts between the ROI's limits; throws "Can't get ROI infos.".
  uint64_t getCounts() const;

 protected:
  void createModelParameters() override {}
};

class MCS_Spectrum : public ParametrizedBase {
 public:
  MCS_Spectrum(VARN_MCA_HANDLE handle, Channel* channel, int32_t index);
  Channel* channel() const { return channel_; }
  bool hasMCS() const;
  void sweepSW();

 protected:
  void createModelParameters() override {}

 private:
  Channel* channel_;
};

class DTSpectrumInfo {
 public:
  explicit DTSpectrumInfo(VARN_MCA_HANDLE handle) : handle_(handle) {}
  virtual ~DTSpectrumInfo() = default;
  // Throw "Can't get DT spectrum infos." on a library failure.
  uint64_t getNEntries() const;
  int32_t isEnabled() const;
  int32_t getReferenceChannel() const;

 private:
  VARN_MCA_HANDLE handle_;
};

class DTSpectrum : public ParametrizedBase {
 public:
  DTSpectrum(VARN_MCA_HANDLE handle, Board* board, int32_t index);
  const DTSpectrumInfo& info() const { return info_; }
  void clear();

 protected:
  void createModelParameters() override;

 private:
  DTSpectrumInfo info_;
};

class Trace : public ParametrizedBase {
 public:
  Trace(VARN_MCA_HANDLE handle, Board* board, int32_t index);
  // The display name of a library probe name; other texts unchanged.
  static std::string probeDisplayName(const std::string& name);

 protected:
  void createModelParameters() override {}
};

}  // namespace VARN
