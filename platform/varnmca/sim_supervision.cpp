// The input range of a simulated channel: the DC offset moves the signal's
// baseline, and near either end of the ADC's range the pulses no longer fit.
#include "sim_model.h"

namespace vsim {

namespace {

// Percent of full scale (the DC offset's unit) beyond which the input
// reads over or under range.
constexpr double kRangeEdge = 45.0;

}  // namespace

bool inputOutOfRange(const Channel& c, bool over)
{
    const Param* offset = c.node ? c.node->param("PARAM_CH_FINE_DCOFFSET") : nullptr;
    if (!offset)
        return false;
    return over ? offset->value >= kRangeEdge : offset->value <= -kRangeEdge;
}

}  // namespace vsim
