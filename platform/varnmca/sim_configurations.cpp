// Stored configurations of the simulated devices: what a load may ask of
// the device model in use.
#include "sim_model.h"

namespace vsim {

// Some models keep no HV settings with their configurations; they refuse a
// load that asks for them, and take the same load without the HV flag.
int32_t checkConfigurationLoad(const Device& d, bool withHv)
{
    if (withHv && d.config.noHvReload)
        return VARN_MCA_ERR_NOT_PERMITTED;
    return VARN_MCA_OK;
}

}  // namespace vsim
