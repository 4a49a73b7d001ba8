// Load, save and energy-window searches on a synthetic library of 75,000
// lines, and load and save of the built-in library when it is present.
#include "CNUC.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Synthesise fills a CNUC in memory, which is either searched directly or saved once to a
// temporary XML file shared by the synthetic load and save benchmarks. LoadFile and SaveFile do
// the same work for any path and skip the run when the file is missing. The memory counters depend
// on the order of registration, since the process's peak never falls. The constant is reached
// exactly by 100 elements of 15 nuclides with 50 lines each.
constexpr int kLines = 75000;

// ru_maxrss is in kilobytes on Linux. It is a high-water mark, so a benchmark reports at least the
// peak of those run before it.
double PeakRssMB()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// The second field of statm is the number of resident pages: 25,600 pages of 4,096 bytes give 100
// MB. An unreadable file gives 0.
double ResidentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 1,500 nuclides with one decay mode each and 50 lines per decay.
void Synthesise(CNUC& nuc)
{
    // The fixed seed gives the same lines in each call, so the saved and the searched library have
    // equal contents.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> energy(10.0, 3000.0), intensity(0.001, 100.0);
    int lines = 0;
    for (int z = 1; z <= 100 && lines < kLines; ++z) {
        nuc.AddElement(z, CElement::m_aszElements[z], CElement::m_aszElementsFull[z], nullptr);
        for (int k = 0; k < 15 && lines < kLines; ++k) {
            int a = 2 * z + k;
            nuc.AddNuclide(z, a, 0, 0.0, 0.0, -50.0 + k, 0.001, nullptr);
            // The pair 1 + k % 8 and k % 2 is repeated in AddRadiation below and must stay the
            // same there, so that the lines name the decay mode added here; k = 9 gives 2 and 1.
            nuc.AddDecayMode(z, a, 1 + k % 8, k % 2, 100.0, z + 1, a, 1e6 * (k + 1), 1e3, "11.6 D 3", "1/2+",
                             nullptr);
            for (int l = 0; l < 50 && lines < kLines; ++l, ++lines)
                nuc.AddRadiation(z, a, 1 + k % 8, k % 2, 1 + l % 8, energy(rng), 0.01, intensity(rng), 0.1, 0, 0,
                                 l == 0, nullptr);
        }
    }
    nuc.SearchFlagAdd(1, "DetRes", "Radiation usually used for detector certification ");
}

struct Synthetic {
    std::string path;
    Synthetic()
    {
        // The process id in the name keeps benchmarks running at the same time from sharing a
        // file.
        path = (std::filesystem::temp_directory_path() / ("tessik_bench_" + std::to_string(::getpid()) + ".xml"))
                   .string();
        // Written by a child process, so the peak memory of this one is that of the loads.
        pid_t child = fork();
        // _exit ends the child without running static destructors or flushing stdio buffers copied
        // from the parent.
        if (child == 0) {
            CNUC nuc;
            Synthesise(nuc);
            _exit(nuc.SaveXML(path.c_str(), nullptr, 0) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    ~Synthetic() { std::remove(path.c_str()); }
};

const std::string& SyntheticPath()
{
    // The file is written on the first call and removed when the process ends; later calls only
    // return the path.
    static Synthetic s;
    return s.path;
}

std::string BuiltInPath()
{
    const char* root = std::getenv("VELOTRA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/velotra/resources/nukeLib.xml";
}

void LoadFile(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no file " + path).c_str());
        return;
    }
    // Taken before the library object exists, so the difference after the loop covers what the
    // loaded library keeps resident.
    double before = ResidentMB();
    CNUC nuc;
    for (auto _ : state) {
        if (nuc.OpenXML(path.c_str()) != 0) state.SkipWithError("load failed");
    }
    state.counters["resident_MB"] = ResidentMB() - before;
    state.counters["lines"] = double(nuc.RadiationsById().size());
    // This counter uses 1,000,000 bytes to the MB, the memory counters 1,048,576.
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void SaveFile(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no file " + path).c_str());
        return;
    }
    CNUC nuc;
    nuc.OpenXML(path.c_str());
    // The copy is written beside the source under another name, so the source stays intact for
    // later runs; its directory must be writable.
    std::string out = path + ".out" + std::to_string(::getpid());
    for (auto _ : state) {
        if (nuc.SaveXML(out.c_str(), nullptr, 0) != 0) state.SkipWithError("save failed");
    }
    std::remove(out.c_str());
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_LoadSynthetic(benchmark::State& state) { LoadFile(state, SyntheticPath()); }
// Loads after the first: the file is in the page cache and the allocator warm.
void BM_LoadSyntheticWarm(benchmark::State& state) { LoadFile(state, SyntheticPath()); }
void BM_SaveSynthetic(benchmark::State& state) { SaveFile(state, SyntheticPath()); }
void BM_LoadBuiltIn(benchmark::State& state) { LoadFile(state, BuiltInPath()); }
void BM_SaveBuiltIn(benchmark::State& state) { SaveFile(state, BuiltInPath()); }

// Energy windows of the given width (in units of 0.1 keV) at random centres.
void BM_SearchEnergyWindow(benchmark::State& state)
{
    static CNUC nuc;
    // The comma expression fills the static library once, for all argument sets and for the
    // repeated calls the benchmark library makes to settle the iteration count.
    static bool filled = (Synthesise(nuc), true);
    (void)filled;
    const int method = int(state.range(0));
    const double half = double(state.range(1)) / 20.0;
    std::mt19937 rng(11);
    // With the widest half width, 200 / 20 = 10 keV, the windows still lie within the 10 to 3000
    // keV that the lines cover.
    std::uniform_real_distribution<double> centre(20.0, 2990.0);
    // At about 25 lines per keV, a 2 keV window finds some 50 lines and a 20 keV window some 500,
    // so 1024 places leave room.
    std::vector<int> results(1024);
    long found = 0;
    for (auto _ : state) {
        double c = centre(rng), lo = c - half, hi = c + half;
        int n = 0;
        // Method 200 takes the two limits and 201 the centre and half width, so both describe the
        // same window.
        if (method == 200) nuc.SearchRAD(nullptr, 0, results.data(), 1024, &n, 200, &lo, 8, &hi, 8);
        else nuc.SearchRAD(nullptr, 0, results.data(), 1024, &n, 201, &c, 8, &half, 8);
        found += n;
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits_per_query"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

} // namespace

// One iteration, registered first, so that its peak memory is that of a single load.
BENCHMARK(BM_LoadSynthetic)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadSyntheticWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBuiltIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBuiltIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEnergyWindow)->Args({200, 20})->Args({200, 200})->Args({201, 20})->Args({201, 200});
