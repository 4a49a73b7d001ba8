/*
 * Gives each test one simulated device and a throwaway home directory. SetUp resets the simulator,
 * adds the device and hooks five callbacks that append to the shared list fired, which firedCount
 * tallies by id. Handles obtained through open are kept until TearDown closes them, unhooks the
 * callbacks and deletes the directory.
 */
#include "support_sarvok.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sarvoktest {

std::vector<Fired> fired;

int firedCount(int id)
{
    int n = 0;
    for (const Fired& f : fired)
        n += f.id == id;
    return n;
}

namespace {
// The callback receives only the device handle, so the id is fixed as a template argument, one
// function per slot.
template <int Id>
void record(DeviceHandle* d)
{
    fired.push_back({Id, d});
}
}  // namespace

// Each serial maps to its own block of four addresses and takes the third: 100 gives 172.24.1.146.
std::string addressOf(uint32_t s)
{
    return "172." + std::to_string(24 + s / 16384) + "." + std::to_string((s / 64) % 256) + "." +
           std::to_string((s % 64) * 4 + 2);
}

void SarvokTest::SetUp()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/sarvok-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    setenv("HOME", home.c_str(), 1);
    unsetenv("HOMEDRIVE");
    unsetenv("HOMEPATH");
    VARN_SIM_Reset(42);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = kSerial;
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    fired.clear();
    SetCallback(0, record<0>);
    SetCallback(1, record<1>);
    SetCallback(2, record<2>);
    SetCallback(3, record<3>);
    SetCallback(4, record<4>);
}

void SarvokTest::TearDown()
{
    for (DeviceHandle* d : opened)
        CloseDevice(d);
    for (unsigned i = 0; i < 5; ++i)
        SetCallback(i, nullptr);
    // Passing an error code keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

DeviceHandle* SarvokTest::open()
{
    DeviceHandle* d = nullptr;
    EXPECT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), int(kSerial) + 1000, &d, 2000), 0);
    if (d)
        opened.push_back(d);
    return d;
}

std::string SarvokTest::readFile(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void SarvokTest::writeFile(const std::string& path, const std::string& text) const
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

VARN_MCA_HANDLE SarvokTest::channelParam(DeviceHandle* d, const char* codename) const
{
    return VARN_MCA_GetChildHandleByName(VARN_MCA_HANDLE(d->channelHandle), VARN_MCA_KIND_PARAMETER, codename);
}

double SarvokTest::value(VARN_MCA_HANDLE p) const
{
    double v = -1;
    EXPECT_EQ(VARN_MCA_GetData(p, VARN_MCA_DATA_PARAMVALUE, 1, &v), 0);
    return v;
}

void SarvokTest::setValue(VARN_MCA_HANDLE p, double v) const
{
    EXPECT_EQ(VARN_MCA_SetData(p, VARN_MCA_DATA_PARAMVALUE, 1, v), 0);
}

}  // namespace sarvoktest
