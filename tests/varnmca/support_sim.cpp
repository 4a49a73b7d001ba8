/*
 * Puts the simulator into a known state with one opened board and wraps access to parameters by
 * codename. Failed checks in openDefault and get are non-fatal, so a test goes on with whatever
 * was returned, while set hands its error code back for the caller to judge.
 */
#include "support_sim.h"

#include <gtest/gtest.h>

namespace simtest {

std::string addressOf(uint32_t s)
{
    // Four addresses per serial: 4711 gives 24, then 4711 / 64 = 73, then 39 * 4 + 2 = 158.
    return "172." + std::to_string(24 + s / 16384) + "." + std::to_string((s / 64) % 256) + "." +
           std::to_string((s % 64) * 4 + 2);
}

VARN_MCA_HANDLE openDefault(uint64_t seed, uint32_t serial)
{
    VARN_SIM_Reset(seed);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = serial;
    EXPECT_EQ(VARN_SIM_AddDevice(&c), 0);
    int32_t err = 99, index = -1;
    std::string path = "eth://" + addressOf(serial);
    VARN_MCA_HANDLE b = VARN_MCA_OpenDevice(path.c_str(), &err, &index);
    EXPECT_EQ(err, 0);
    EXPECT_NE(b, 0u);
    return b;
}

VARN_MCA_HANDLE param(VARN_MCA_HANDLE node, const char* codename)
{
    return VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename);
}

double get(VARN_MCA_HANDLE node, const char* codename)
{
    double v = -12345;
    EXPECT_EQ(VARN_MCA_GetData(param(node, codename), VARN_MCA_DATA_PARAMVALUE, 1, &v), 0) << codename;
    return v;
}

int32_t set(VARN_MCA_HANDLE node, const char* codename, double value)
{
    return VARN_MCA_SetData(param(node, codename), VARN_MCA_DATA_PARAMVALUE, 1, value);
}

}  // namespace simtest
