// The simulator's register map: the registers that stand for the threshold
// and the HV set point, writes under a mask, refusals that change nothing,
// and the configuration format of each device.
#include "support_sim.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

int32_t writeReg(VARN_MCA_HANDLE b, uint32_t at, uint32_t value, uint32_t mask) {
  return VARN_MCA_SendCommand(b, VARN_MCA_CMD_REG_WRITE,
                              VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS) |
                                  VARN_MCA_FIELD(VARN_MCA_REG_VALUE) |
                                  VARN_MCA_FIELD(VARN_MCA_REG_MASK),
                              0, at, value, mask);
}

uint32_t readReg(VARN_MCA_HANDLE b, uint32_t at) {
  uint32_t v = 0xdeadbeef;
  EXPECT_EQ(VARN_MCA_SendCommand(b, VARN_MCA_CMD_REG_READ, VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                                 VARN_MCA_FIELD(VARN_MCA_REG_VALUE), at, &v),
            0);
  return v;
}

}  // namespace

TEST(Registers, MirrorTheThresholdAndTheHvSetPoint) {
  VARN_MCA_HANDLE b = openDefault();
  VARN_MCA_HANDLE ch1 = VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_CHANNEL, 1);
  VARN_MCA_HANDLE hv0 = VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_HVCHANNEL, 0);
  ASSERT_EQ(set(ch1, "PARAM_CH_THRESHOLD", 300), 0);
  EXPECT_EQ(readReg(b, VARN_SIM_REG_THRESHOLD(1)), 300u);
  // Bits 8-15 of 300 (0x012c) become 0x20: 0x202c = 8236.
  ASSERT_EQ(writeReg(b, VARN_SIM_REG_THRESHOLD(1), 0x2000, 0xff00), 0);
  EXPECT_EQ(get(ch1, "PARAM_CH_THRESHOLD"), 8236.0);
  // Out of the threshold's range (0 to 16383): refused, nothing changes.
  EXPECT_NE(writeReg(b, VARN_SIM_REG_THRESHOLD(1), 0xffff, 0xffff), 0);
  EXPECT_EQ(get(ch1, "PARAM_CH_THRESHOLD"), 8236.0);

  // The set point of the active range, in 0.1 V: 12345 is 1234.5 V.
  const double active = get(hv0, "PARAM_HVCH_ACTIVE_RANGE");
  VARN_MCA_HANDLE range = VARN_MCA_GetChildHandle(hv0, VARN_MCA_KIND_HVRANGE, int32_t(active));
  ASSERT_EQ(writeReg(b, VARN_SIM_REG_HV_VSET(0), 12345, 0xffffffff), 0);
  EXPECT_DOUBLE_EQ(get(range, "PARAM_HVRANGE_VSET"), 1234.5);
  ASSERT_EQ(set(range, "PARAM_HVRANGE_VSET", 700), 0);
  EXPECT_EQ(readReg(b, VARN_SIM_REG_HV_VSET(0)), 7000u);
  // Other addresses keep what was written.
  ASSERT_EQ(writeReg(b, 0x1f4, 0x1200, 0xff00), 0);
  EXPECT_EQ(readReg(b, 0x1f4), 0x1200u);
}

TEST(Registers, ConfigurationFormatPerDevice) {
  for (int32_t format : {0, 1, 2}) {
    VARN_SIM_Reset(1);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.configFileFormat = format;
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    int32_t err = 0, index = 0;
    VARN_MCA_HANDLE b = VARN_MCA_OpenDevice(("eth://" + addressOf(c.serial)).c_str(), &err, &index);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(get(b, "PARAM_CONFIG_FILE_FORMAT"), double(format));
    EXPECT_NE(set(b, "PARAM_CONFIG_FILE_FORMAT", 0), 0);  // read only
  }
  VARN_SIM_Reset(1);
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.configFileFormat = 3;
  EXPECT_NE(VARN_SIM_AddDevice(&c), 0);
}
