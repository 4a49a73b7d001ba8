// The simulated autoset searches: the fine DC offset, the trigger threshold
// and the pole zero of a channel, searched from the channel's own input in
// virtual time (see varnmca_sim.h for what each search needs and finds).
#include "sim_model.h"

#include <algorithm>
#include <cmath>

namespace vsim {

namespace {

enum { kDco = 0, kThr = 1, kTau = 2 };
enum { kIdle = 0, kRunning = 1, kFound = 2, kStopped = 3, kFailed = 4 };

// The device refines its estimates four times a second and analyses at
// most this many pulses a second.
constexpr double kStepSeconds = 0.25;
constexpr double kPulsesPerSecond = 2000;
// Relative spread of the decay time measured on one pulse.
constexpr double kPulseSpread = 0.05;
// Pulses after which the pole-zero grade is 63 % of the way to 100.
constexpr double kGradePulses = 1500;
constexpr double kTauFoundPulses = 20000;
constexpr double kThrFoundPulses = 400;
// Searches on pulses give up after this long with fewer than kMinPulses.
constexpr double kGiveUpSeconds = 5;
constexpr double kMinPulses = 50;
// No search reports a value found sooner than this.
constexpr double kMinSearchSeconds = 2;
constexpr double kLowRate = 10, kHighRate = 300000;

double gaussian(double sigma)
{
    return std::normal_distribution<double>(0.0, sigma)(world().rng);
}

Param flag(const char* codename, const char* name, std::function<double()> live)
{
    Param p;
    p.codename = codename;
    p.name = name;
    p.type = kList;
    p.list = {{0, "FALSE", "False"}, {1, "TRUE", "True"}};
    p.min = 0;
    p.max = 1;
    p.flags = kFlagWhileRunning | kFlagReadable;
    p.live = std::move(live);
    return p;
}

Param reading(const char* codename, const char* name, double min, double max, std::function<double()> live)
{
    Param p;
    p.codename = codename;
    p.name = name;
    p.type = kRange;
    p.min = min;
    p.max = max;
    p.flags = kFlagWhileRunning | kFlagReadable;
    p.live = std::move(live);
    return p;
}

const char* const kKinds[3] = {"DCO", "THR", "TAU"};
const char* const kSettings[3] = {"PARAM_CH_FINE_DCOFFSET", "PARAM_CH_THRESHOLD", "PARAM_CH_TRAP_POLEZERO"};

double fullScaleKeV(const Channel& c)
{
    return 12000.0 / (c.p("PARAM_CH_ENERGY_COARSE_GAIN")->value * c.p("PARAM_CH_ENERGY_FINE_GAIN")->value);
}

double highestLineKeV(const Channel& c)
{
    double e = 0;
    for (const auto& l : c.lines)
        if (l.rate > 0)
            e = std::max(e, l.energyKeV);
    return e;
}

// Rate of the input pulses, whatever the settings of the spectrum.
double inputRate(const Channel& c)
{
    double r = c.response.backgroundRate > 0 ? c.response.backgroundRate : 0;
    for (const auto& l : c.lines)
        if (l.rate > 0 && l.energyKeV > 0)
            r += l.rate;
    return r;
}

double grade(double pulses)
{
    return std::floor(100.0 * (1.0 - std::exp(-pulses / kGradePulses)));
}

// One refinement of the searches that run on the channel.
void refine(Channel& c)
{
    const double rate = inputRate(c);
    const double pulses = double(std::poisson_distribution<int64_t>(std::min(rate, kPulsesPerSecond) * kStepSeconds)(world().rng));
    for (int k = 0; k < 3; ++k) {
        if (c.autosetState[k] != kRunning)
            continue;
        const double elapsed = world().now - c.autosetStarted[k];
        Param* setting = c.p(kSettings[k]);
        if (k == kDco) {
            // The baseline is there without any pulse: the estimate averages
            // down on the offset that puts it at its target, which the
            // range may not reach.
            const double steps = std::max(1.0, elapsed / kStepSeconds);
            const double estimate = c.autosetTruth.dcOffsetPercent + gaussian(0.5 / std::sqrt(steps));
            // Reported to the register's hundredth of a percent.
            c.autosetValue[k] = std::round(std::min(setting->max, std::max(setting->min, estimate)) * 100) / 100;
            if (c.autosetTruth.dcOffsetPercent < setting->min || c.autosetTruth.dcOffsetPercent > setting->max) {
                if (elapsed >= kMinSearchSeconds / 2)
                    c.autosetState[k] = kFailed;
            } else if (elapsed >= kMinSearchSeconds) {
                c.autosetState[k] = kFound;
            }
            continue;
        }
        c.autosetPulses[k] += pulses;
        const double n = c.autosetPulses[k];
        if (n < kMinPulses) {
            if (elapsed >= kGiveUpSeconds)
                c.autosetState[k] = kFailed;
            continue;
        }
        if (k == kThr) {
            // Five times the noise, found on the edge of the trigger rate.
            const double truth = std::ceil(5 * c.autosetTruth.noiseLsb);
            c.autosetValue[k] = std::max(0.0, std::round(truth + gaussian(c.autosetTruth.noiseLsb / std::sqrt(n))));
            if (n >= kThrFoundPulses && elapsed >= kMinSearchSeconds)
                c.autosetState[k] = kFound;
        } else {
            // The mean of n single-pulse decay times, reported in whole ns.
            c.autosetValue[k] = std::round(c.pulseDecayNs * (1.0 + gaussian(kPulseSpread / std::sqrt(n))));
            c.autosetGrade = grade(n);
            if (n >= kTauFoundPulses && elapsed >= kMinSearchSeconds)
                c.autosetState[k] = kFound;
        }
    }
}

Channel* searching(const Device& d)
{
    if (d.channels.empty())
        return nullptr;
    size_t i = size_t(std::max(0, d.autosetChannel));
    return d.channels[std::min(i, d.channels.size() - 1)].get();
}

// The readings of a channel's searches, as the channel and as its board show them.
void addReadings(Node& n, std::function<Channel*()> of)
{
    for (int k = 0; k < 3; ++k) {
        const std::string base = std::string("PARAM_AUTOSET_") + kKinds[k];
        auto is = [of, k](int32_t s) {
            return [of, k, s] {
                Channel* c = of();
                return c && c->autosetState[k] == s ? 1.0 : 0.0;
            };
        };
        const std::pair<const char*, int32_t> flags[3] = {{"_FOUND", kFound}, {"_FAILURE", kFailed}, {"_STOPPED", kStopped}};
        for (const auto& f : flags) {
            const std::string code = base + f.first;
            if (Param* p = n.param(code))
                p->live = is(f.second);
            else
                n.add(flag(code.c_str(), "Autoset flag", is(f.second)));
        }
        const std::string value = base + "_VALUE";
        auto current = [of, k] {
            Channel* c = of();
            return c ? c->autosetValue[k] : 0.0;
        };
        if (Param* p = n.param(value))
            p->live = current;
        else
            n.add(reading(value.c_str(), "Autoset value", -1e9, 1e9, current));
    }
    auto lowStats = [of] {
        Channel* c = of();
        return c && c->autosetState[kThr] == kRunning && inputRate(*c) < kLowRate ? 1.0 : 0.0;
    };
    auto low = [of] {
        Channel* c = of();
        return c && inputRate(*c) < kLowRate ? 1.0 : 0.0;
    };
    auto high = [of] {
        Channel* c = of();
        return c && inputRate(*c) > kHighRate ? 1.0 : 0.0;
    };
    auto over = [of] {
        Channel* c = of();
        return c && highestLineKeV(*c) > fullScaleKeV(*c) ? 1.0 : 0.0;
    };
    auto under = [of] {
        Channel* c = of();
        const double e = c ? highestLineKeV(*c) : 0;
        return c && e > 0 && e < 0.05 * fullScaleKeV(*c) ? 1.0 : 0.0;
    };
    const std::pair<const char*, std::function<double()>> warnings[5] = {
        {"PARAM_AUTOSET_THR_LOWSTATS", lowStats}, {"PARAM_AUTOSET_INPUT_LOWRATE", low},
        {"PARAM_AUTOSET_INPUT_HIGHRATE", high},   {"PARAM_AUTOSET_INPUT_OVRANGE", over},
        {"PARAM_AUTOSET_INPUT_UNRANGE", under}};
    for (const auto& w : warnings) {
        if (Param* p = n.param(w.first))
            p->live = w.second;
        else
            n.add(flag(w.first, "Autoset warning", w.second));
    }
}

}  // namespace

void attachAutoset(Channel& c)
{
    Channel* cp = &c;
    addReadings(*c.node, [cp] { return cp; });
    if (Param* g = c.node->param("PARAM_AUTOSET_TAU_RELIABILITY"))
        g->live = [cp] { return cp->autosetGrade; };
}

void attachBoardAutoset(Device& d)
{
    Device* dp = &d;
    addReadings(*d.board, [dp] { return searching(*dp); });
    if (!d.config.noAutosetReliability) {
        Param g = reading("PARAM_AUTOSET_TAU_RELIABILITY", "Decay time reliability", 0, 100, [dp] {
            Channel* c = searching(*dp);
            return c ? c->autosetGrade : 0.0;
        });
        g.unit = "%";
        d.board->add(g);
    }
}

void startAutosetSearch(Channel& c, int32_t k)
{
    c.device->autosetChannel = c.index;
    c.autosetState[k] = kRunning;
    c.autosetStarted[k] = world().now;
    c.autosetPulses[k] = 0;
    // Until it has measured anything the search stands on the present setting.
    c.autosetValue[k] = c.p(kSettings[k])->value;
    if (k == kTau)
        c.autosetGrade = 0;
    c.autosetClock = world().now;
}

void stopAutosetSearch(Channel& c, int32_t k)
{
    if (c.autosetState[k] == kRunning)
        c.autosetState[k] = kStopped;
}

void stepAutoset(Channel& c)
{
    bool any = false;
    for (int32_t s : c.autosetState)
        any = any || s == kRunning;
    if (!any) {
        c.autosetClock = world().now;
        return;
    }
    while (c.autosetClock + kStepSeconds <= world().now + 1e-12) {
        c.autosetClock += kStepSeconds;
        const double now = world().now;
        world().now = c.autosetClock;
        refine(c);
        world().now = now;
    }
}

int32_t setAutosetTruth(uint32_t serial, int32_t channel, const VARN_SIM_AutosetTruth& truth)
{
    if (!(truth.decayNs > 0) || !(truth.noiseLsb >= 0) || !std::isfinite(truth.dcOffsetPercent))
        return VARN_MCA_ERR_OUT_OF_RANGE;
    for (auto& d : world().devices) {
        if (d->config.serial != serial)
            continue;
        if (channel < 0 || size_t(channel) >= d->channels.size())
            return VARN_MCA_ERR_NOT_FOUND;
        Channel& c = *d->channels[size_t(channel)];
        c.autosetTruth = truth;
        // One decay for the pulses and the pole-zero search.
        c.pulseDecayNs = truth.decayNs;
        return VARN_MCA_OK;
    }
    return VARN_MCA_ERR_NOT_FOUND;
}

}  // namespace vsim

int32_t VARN_SIM_SetAutosetTruth(uint32_t serial, int32_t channel, const VARN_SIM_AutosetTruth* truth)
{
    if (!truth)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    return vsim::locked([&] { return vsim::setAutosetTruth(serial, channel, *truth); });
}
