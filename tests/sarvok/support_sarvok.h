// Fixture for the Sarvok tests: a temporary home folder, a fresh simulated
// network with one device and a recorder on the five callbacks.
#ifndef SARVOK_TEST_SUPPORT_H
#define SARVOK_TEST_SUPPORT_H

#include "Sarvok.h"
#include "varnmca.h"
#include "varnmca_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sarvoktest {

struct Fired {
    int id;
    DeviceHandle* record;
};

// Every callback as it fired, in order.
extern std::vector<Fired> fired;
int firedCount(int id);

constexpr uint32_t kSerial = 4711;
std::string addressOf(uint32_t serial);

class SarvokTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the default device through Sarvok by its address.
    DeviceHandle* open();
    std::string readFile(const std::string& path) const;
    void writeFile(const std::string& path, const std::string& text) const;
    VARN_MCA_HANDLE channelParam(DeviceHandle* d, const char* codename) const;
    double value(VARN_MCA_HANDLE p) const;
    void setValue(VARN_MCA_HANDLE p, double v) const;

    std::string home;
    std::vector<DeviceHandle*> opened;
};

}  // namespace sarvoktest

#endif
