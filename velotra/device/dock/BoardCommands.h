// Commands on the board and its channels that the panel's rooms and pages
// share and that need nothing of the panel's state: pausing a board's runs
// around a change, the other channel of a pair, the words of a channel's
// device record, the FPGA registers, and carrying one value to other
// channels.
#pragma once

#include <cstdint>
#include <vector>

class QWidget;

namespace VARN {

class Board;
class Channel;
class ModelParameter;
class ParametrizedBase;

// Board pause around changes that the device refuses while acquiring:
// action 1 stops and remembers, 2 restarts what 1 stopped, 4 stops all.
void HandleBoardAcqRun(Board* board, std::vector<uint8_t>& flags, int action);
// The board's other channel on a two-channel board, else null.
Channel* otherChannel(const Channel* channel);
// Record words by index (the record is 13 signed 32-bit words).
void setRecordWords(Channel* channel, int word, int32_t value);
// The board's FPGA registers, read and written under a mask; false with
// the device's code in *rc when refused or without a board.
bool writeRegisterMasked(Board* board, uint32_t address, uint32_t value, uint32_t mask,
                         int32_t* rc);
bool readRegisterValue(Board* board, uint32_t address, uint32_t* value, int32_t* rc);
// The source's value onto the target node's parameter of the same name;
// false (a failure told in a box) when nothing was set.
bool SetSingleParameter(ModelParameter* source, ParametrizedBase* target, QWidget* parent);
// Every other connected channel takes the value onto its own node of the
// same kind.
void ApplyParamToAllChannels(ModelParameter* parameter, Channel* active, QWidget* parent);

}  // namespace VARN
