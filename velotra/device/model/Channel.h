// One input channel of a board: its energy and MCS spectra, the program's
// own settings of the channel (connection and acquisition state, autoset
// modes, preamplifier type, start mode, list mode and file naming), start
// and stop, the three autosets and what the channel supports.
#pragma once

#include <memory>
#include <string>

#include "Parametrized.h"

namespace VARN {

class Board;
class MCS_Spectrum;
class Spectrum;

// Autoset kinds.
enum AutosetKind : int32_t {
  kAutosetNone = 0,
  kAutosetDCOffset = 1,
  kAutosetThreshold = 2,
  kAutosetPoleZero = 3
};

class Channel : public ParametrizedBase {
 public:
  Channel(VARN_MCA_HANDLE handle, Board* board, int32_t index);
  ~Channel() override;

  Board* getBoard() const;
  Spectrum* spectrum() const { return spectrum_.get(); }
  MCS_Spectrum* mcsSpectrum() const { return mcs_.get(); }
  // 0: PARAM_CH_STOP_MODE_REALTIME; 1: PARAM_CH_MEASUREMENT_TIME_SLOW in its
  // place; -1: neither.
  int32_t realTimeStopKind() const { return realTimeStopKind_; }

  bool isConnected() const;
  // Starts ("TRUE") or stops the channel; false when it already was.
  bool HandleAcqRunStatus(const std::string& valueCodename);
  int32_t getRunningAutoset() const;
  void startAutoset(int32_t kind);
  void stopAutoset();
  void startAutosetAll();
  void stopAutosetAll();

  bool hasSampleChanger() const;
  bool hasCoincidence() const;
  bool hasWaveforms() const;
  bool hasFrontPanelGates() const;
  bool hasBaselineCorrection() const;
  bool hasListKeepFlags() const;

 protected:
  void createModelParameters() override;

 private:
  std::unique_ptr<Spectrum> spectrum_;
  std::unique_ptr<MCS_Spectrum> mcs_;
  int32_t realTimeStopKind_ = -1;
};

// "File ASCII", "File binary", "Memory" for 0, 1 and 2 (the number taken
// toward zero), else "Unknown".
std::string listSaveModeText(double mode);

}  // namespace VARN
