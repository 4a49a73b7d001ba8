// The time-difference spectrum of a board: while it is enabled and both of
// the board's first two channels run, coincident pairs land at the
// difference of the two channels' trigger delays, seen from the reference
// channel, over a flat background of chance pairs.
#include "sim_model.h"

#include <algorithm>
#include <cmath>

namespace vsim {

namespace {

// Timing jitter of a coincident pair (one sigma), ns.
constexpr double kPairJitterNs = 2.0;
// Share of the recorded pairs that are true coincidences.
constexpr double kTrueShare = 0.75;

double valueOf(const Node& n, const char* codename, double otherwise)
{
    const Param* p = n.param(codename);
    return p ? p->value : otherwise;
}

}  // namespace

void advanceDtSpectrum(Device& d, double seconds)
{
    if (!d.dt || !d.dt->enable || d.channels.size() < 2 || !d.channels[0]->running ||
        !d.channels[1]->running)
        return;
    DtSpectrum& t = *d.dt;
    const long bins = std::min<long>(std::lround(valueOf(*t.node, "PARAM_DT_SPECTRUM_NBINS", 0)),
                                     long(t.counts.size()));
    const double step = valueOf(*t.node, "PARAM_DT_SPECTRUM_STEP", 0);
    if (bins <= 0 || !(step > 0))
        return;
    const size_t ref = t.refChannel == 1 ? 1 : 0, other = 1 - ref;
    const double centre = valueOf(*d.channels[other]->node, "PARAM_CH_TRIGGER_DELAY", 0) -
                          valueOf(*d.channels[ref]->node, "PARAM_CH_TRIGGER_DELAY", 0);
    // Bin g holds the time -half + g * step.
    const double half = std::floor(double(bins) / 2) * step;
    const double rate = 0.01 * std::min(d.channels[0]->inputRate, d.channels[1]->inputRate);
    if (!(rate * seconds > 0))
        return;
    std::mt19937_64& rng = world().rng;
    const uint64_t k = std::min<uint64_t>(std::poisson_distribution<uint64_t>(rate * seconds)(rng), 100000);
    std::normal_distribution<double> pair(centre, kPairJitterNs);
    std::uniform_real_distribution<double> chance(-half, -half + double(bins) * step);
    std::uniform_real_distribution<double> share(0, 1);
    for (uint64_t e = 0; e < k; ++e) {
        const double ns = share(rng) < kTrueShare ? pair(rng) : chance(rng);
        const double g = std::round((ns + half) / step);
        if (g >= 0 && g < double(bins))
            ++t.counts[size_t(g)];
        ++t.entries;
    }
}

int32_t setDtCounts(Device& d, const uint64_t* counts, int32_t n)
{
    if (!d.dt)
        return VARN_MCA_ERR_NOT_FOUND;
    if (n < 0 || n > int32_t(d.dt->counts.size()) || (n > 0 && !counts))
        return VARN_MCA_ERR_OUT_OF_RANGE;
    std::fill(d.dt->counts.begin(), d.dt->counts.end(), 0);
    std::copy(counts, counts + n, d.dt->counts.begin());
    return VARN_MCA_OK;
}

}  // namespace vsim
