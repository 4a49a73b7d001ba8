// Helpers shared by the simulator tests.
#ifndef VARNMCA_TEST_SUPPORT_SIM_H
#define VARNMCA_TEST_SUPPORT_SIM_H

#include "varnmca.h"
#include "varnmca_sim.h"

#include <string>

namespace simtest {

// Resets the simulator to one default device (serial 4711) with the given
// seed, opens it and returns the board handle.
VARN_MCA_HANDLE openDefault(uint64_t seed = 1, uint32_t serial = 4711);
VARN_MCA_HANDLE param(VARN_MCA_HANDLE node, const char* codename);
double get(VARN_MCA_HANDLE node, const char* codename);
int32_t set(VARN_MCA_HANDLE node, const char* codename, double value);
std::string addressOf(uint32_t serial);

}  // namespace simtest

#endif
