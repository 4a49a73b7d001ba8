// One acquisition tick of the document view through Sarvok: status, then
// the spectrum of 32768 channels with its times.
#include "Sarvok.h"
#include "varnmca.h"
#include "varnmca_sim.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Resets the simulator, adds one default device, opens it through Sarvok and lets 60 simulated
// seconds pass, so that tick starts from a running acquisition with the same history in each run.
// tick then polls the status and reads the spectrum in its loop, and closes the device at the end.
// A failed open returns null, which tick reports as an error.
DeviceHandle* openRunning()
{
    VARN_SIM_Reset(1);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    VARN_SIM_AddDevice(&c);
    DeviceHandle* d = nullptr;
    uint32_t s = c.serial;
    // The address is derived from the serial: 64 serials share one third number, and each takes a
    // step of four in the last. Serial 100 gives 24, 1 and 36 * 4 + 2 = 146 for the last three
    // numbers.
    std::string address = "172." + std::to_string(24 + s / 16384) + "." + std::to_string((s / 64) % 256) + "." +
                          std::to_string((s % 64) * 4 + 2);
    if (OpenDeviceEx(address.c_str(), int(s) + 1000, &d, 2000) != 0)
        return nullptr;
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(VARN_MCA_HANDLE(d->channelHandle), VARN_MCA_KIND_SPECTRUM, 0);
    // The channel count is set before the acquisition starts, and must agree with
    // SARVOK_SPECTRUM_MAXBINS, which tick checks at the end.
    VARN_MCA_SetData(VARN_MCA_GetChildHandleByName(spec, VARN_MCA_KIND_PARAMETER, "PARAM_ENERGY_SPECTRUM_NBINS"),
                     VARN_MCA_DATA_PARAMVALUE, 1, 32768.0);
    StartAcquisition(d);
    VARN_SIM_AdvanceTime(60);
    return d;
}

void tick(benchmark::State& state, bool advance)
{
    DeviceHandle* d = openRunning();
    if (!d) {
        state.SkipWithError("open failed");
        return;
    }
    // ReadSpectrum is given no buffer length, so the buffer has room for the largest spectrum.
    std::vector<uint32_t> counts(SARVOK_SPECTRUM_MAXBINS);
    int status = 0, bins = 0;
    float real = 0, live = 0;
    for (auto _ : state) {
        // The advance lies inside the timed region, so the variant with simulation includes its
        // cost.
        if (advance)
            VARN_SIM_AdvanceTime(0.5);  // the view's 500 ms timer
        GetAcquisitionStatus(d, &status);
        ReadSpectrum(d, counts.data(), &bins, &real, &live);
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
    }
    // Only the values of the last tick are checked.
    if (bins != SARVOK_SPECTRUM_MAXBINS || status != 1)
        state.SkipWithError("unexpected spectrum");
    CloseDevice(d);
}

void BM_AcquisitionTick(benchmark::State& state)
{
    tick(state, false);
}

// The same with half a second of simulated acquisition before each tick.
void BM_AcquisitionTickWithSimulation(benchmark::State& state)
{
    tick(state, true);
}

BENCHMARK(BM_AcquisitionTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcquisitionTickWithSimulation)->Unit(benchmark::kMicrosecond);

}  // namespace
