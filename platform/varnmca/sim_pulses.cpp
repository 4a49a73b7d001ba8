// Pulses of the waveform read: one record of the channel's record length,
// triggered at its pre-trigger, shaped by the probes of the board's traces
// (see varnmca_sim.h).
#include "sim_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vsim {

namespace {

// Numbers as the monitor output's list has them.
std::vector<ListValue> pulseDigitalProbes() {
  return {{18, "DPROBE_TRIGGER_ACCEPT", "Trigger Accept"},
          {16, "DPROBE_PEAK_RUN", "Peak Run"},
          {23, "DPROBE_PEAK_READY", "Peak Ready"},
          {19, "DPROBE_BASELINE_FREEZE", "Baseline Freeze"}};
}

// Falls back when the channel has no such parameter, so a board that lacks one still yields a
// complete record.
double value(const Channel& c, const char* codename, double fallback) {
  const Param* p = c.p(codename);
  return p ? p->read() : fallback;
}

// A configured period of 0 would make samples() divide by zero, so 4000 ps is used in its place.
uint64_t periodPs(const Channel& c) {
  const uint64_t p = c.device->config.samplePeriodPs;
  return p ? p : 4000;
}

// Middle of the ADC range, moved by the offset in percent. With 14 bits an offset of 10 gives
// 16384 * 0.6 = 9830.4 counts, and -50 gives 0.
double baselineOf(const Channel& c) {
  const double full = std::ldexp(1.0, std::max(1, c.device->config.adcBits));
  return full * (0.5 + value(c, "PARAM_CH_FINE_DCOFFSET", 0) / 100.0);
}

// A pulse needs both something to detect, a line or some background, and a trigger: the self
// trigger, taken as on when the parameter is absent, or an automatic one with a timeout above 0.
bool triggered(const Channel& c) {
  const bool source = !c.lines.empty() || c.response.backgroundRate > 0;
  return source && (value(c, "PARAM_CH_SELF_TRG_ENABLE", 1) != 0 ||
                    value(c, "PARAM_CH_AUTO_TRG_TIMEOUT", 0) > 0);
}

// Samples of a time in ns, to whole samples.
int32_t samples(double ns, uint64_t period) {
  // Written as a negated comparison so that NaN also gives 0.
  if (!(ns > 0)) return 0;
  // Rounds to whole picoseconds first and then divides, dropping the remainder: 1000 ns at 10000
  // ps is 1000000 / 10000 = 100 samples.
  return int32_t(std::llround(ns * 1000.0) / int64_t(period));
}

// The trapezoid of v (baseline taken off) with rise k and rise + flat l
// samples, pole-zero corrected by m = a / (1 - a), a = exp(-T / tau): with
// tau the pulse's own decay the top is flat at the pulse height.
std::vector<double> trapezoid(const std::vector<double>& v, int32_t k, int32_t l, double poleZeroNs,
                              double periodNs) {
  const size_t n = v.size();
  std::vector<double> out(n, 0.0);
  if (k <= 0) return out;
  const double a = poleZeroNs > 0 ? std::exp(-periodNs / poleZeroNs) : 0.0;
  const double m = a / (1.0 - a);
  auto at = [&](long i) { return i >= 0 ? v[size_t(i)] : 0.0; };
  double p = 0, s = 0;
  for (size_t i = 0; i < n; ++i) {
    const long j = long(i);
    const double d = at(j) - at(j - k) - at(j - l) + at(j - k - l);
    // For a pulse h * a^i, p + m * d stays at h * (m + 1) over the first k samples, so s climbs to
    // k * h * (m + 1) and the division below brings the top to h. From k to l the terms cancel and
    // the top stays flat; from l on it falls back over k samples.
    p += d;
    s += p + m * d;
    out[i] = s / (double(k) * (m + 1.0));
  }
  return out;
}

int16_t clamp16(double x) {
  return static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, x))));
}

std::string probeOf(const Channel& c, int32_t trace) {
  const Node* t = c.device->board->child(VARN_MCA_KIND_TRACE, trace);
  const Param* p = t ? t->param("PARAM_VTRACE_PROBE") : nullptr;
  const ListValue* e = p ? p->entryFor(p->value) : nullptr;
  return e ? e->codename : std::string();
}

}  // namespace

// Gives the board its digital traces 2 and 3, which start on probes 18 and 16. The live readers
// set afterwards keep a raw Channel pointer, so a channel must keep its address as long as its
// parameters are read.
void addPulseNodes(Device& d, Node& board) {
  for (int32_t i = 2; i < 4; ++i) {
    auto t = std::make_unique<Node>();
    t->kind = VARN_MCA_KIND_TRACE;
    t->index = i;
    t->parent = &board;
    t->device = &d;
    t->path = "TRACE" + std::to_string(i);
    t->state = &d;
    Param p;
    p.codename = "PARAM_VTRACE_PROBE";
    p.name = "Probe";
    p.type = kList;
    p.list = pulseDigitalProbes();
    p.min = 16;
    p.max = 23;
    p.value = i == 2 ? 18 : 16;
    t->add(p);
    board.children.push_back(std::move(t));
  }
  for (auto& cp : d.channels) {
    Channel* c = cp.get();
    if (Param* ovv = c->p("PARAM_CH_INPUT_OVV"))
      ovv->live = [c] {
        const double full = std::ldexp(1.0, std::max(1, c->device->config.adcBits));
        // At 14 bits and offset 0 the baseline is 8192, so a triggering channel reads over range
        // from a pulse height of 8192 up.
        return inputOutOfRange(*c, true) || (triggered(*c) && baselineOf(*c) + c->pulseHeight >= full)
                   ? 1.0
                   : 0.0;
      };
    if (Param* unv = c->p("PARAM_CH_INPUT_UNV"))
      unv->live = [c] { return inputOutOfRange(*c, false) || baselineOf(*c) < 0 ? 1.0 : 0.0; };
  }
}

// Writes the first n entries of each buffer at most, so the buffers need room for WAVEFORM_MAXLEN
// entries and the caller sets the rest. A null buffer is skipped.
void fillPulseWaveforms(Channel& c, int16_t* a1, int16_t* a2, uint8_t* d1, uint8_t* d2) {
  const uint64_t period = periodPs(c);
  const double periodNs = double(period) / 1000.0;
  const int32_t n =
      std::min<int32_t>(WAVEFORM_MAXLEN, samples(value(c, "PARAM_CH_RECLEN", 20000), period));
  const int32_t t0 = std::min(n, samples(value(c, "PARAM_CH_PRETRG", 1000), period));
  const double base = baselineOf(c);
  const bool pulse = triggered(c);

  // Noise comes from the world's shared generator: a given seed repeats it, and each waveform read
  // shifts the draws that follow.
  std::normal_distribution<double> noise(0.0, 2.0);
  std::vector<double> signal(size_t(std::max(n, 0)), 0.0);  // above the baseline
  const int32_t rise = 4;
  for (int32_t i = 0; i < n; ++i) {
    double x = 0;
    if (pulse && i >= t0) {
      const double since = double(i - t0);
      // The edge climbs in quarters: 0.25 at t0, 0.5, 0.75, and full height from the fourth sample
      // on.
      const double edge = std::min(1.0, (since + 1.0) / rise);
      x = c.pulseHeight * edge * std::exp(-since * periodNs / c.pulseDecayNs);
    }
    signal[size_t(i)] = x + noise(world().rng);
  }
  const int32_t k = std::max(1, samples(value(c, "PARAM_CH_TRAP_TRISE", 4000), period));
  const int32_t l = k + samples(value(c, "PARAM_CH_TRAP_TFLAT", 800), period);
  const double poleZero = value(c, "PARAM_CH_TRAP_POLEZERO", 50000);

  auto analog = [&](const std::string& probe, int16_t* out) {
    if (!out || n <= 0) return;
    std::vector<double> y;
    // Passing the same number for k and l leaves no flat top, which makes the triangles. The fast
    // one is fixed at 8 samples, whatever the trapezoid parameters say.
    if (probe == "VPROBE_TRAPEZOID" || probe == "VPROBE_TRAPCORRECTED")
      y = trapezoid(signal, k, l, poleZero, periodNs);
    else if (probe == "VPROBE_FAST_TRIANGLE")
      y = trapezoid(signal, 8, 8, poleZero, periodNs);
    else if (probe == "VPROBE_SLOW_TRIANGLE")
      y = trapezoid(signal, k, k, poleZero, periodNs);
    if (!y.empty()) {
      // The device sends the filters at twice their height.
      for (int32_t i = 0; i < n; ++i) out[i] = clamp16(2.0 * y[size_t(i)]);
    } else if (probe == "VPROBE_BASELINE") {
      for (int32_t i = 0; i < n; ++i) out[i] = clamp16(2.0 * base);
    } else {
      for (int32_t i = 0; i < n; ++i) out[i] = clamp16(base + signal[size_t(i)]);
    }
  };
  // Sets ones and clears nothing, so the buffer must arrive zeroed. An unknown probe keeps the
  // empty range 0 to 0.
  auto digital = [&](const std::string& probe, uint8_t* out) {
    if (!out || !pulse) return;
    int32_t from = 0, to = 0;
    if (probe == "DPROBE_TRIGGER_ACCEPT") {
      from = t0;
      to = t0 + k;
    } else if (probe == "DPROBE_PEAK_RUN") {
      from = t0 + k;
      to = t0 + l;
    } else if (probe == "DPROBE_PEAK_READY") {
      from = t0 + l;
      to = t0 + l + 5;
    } else if (probe == "DPROBE_BASELINE_FREEZE") {
      from = t0;
      to = t0 + k + l;
    }
    for (int32_t i = std::max(0, from); i < std::min(n, to); ++i) out[i] = 1;
  };
  analog(probeOf(c, 0), a1);
  analog(probeOf(c, 1), a2);
  digital(probeOf(c, 2), d1);
  digital(probeOf(c, 3), d2);
}

}  // namespace vsim

using namespace vsim;

int32_t VARN_SIM_SetPulseShape(uint32_t serial, int32_t channel, double decayNs, double height) {
  std::lock_guard<std::recursive_mutex> g(libraryLock());
  if (!(decayNs > 0) || !std::isfinite(decayNs) || !std::isfinite(height))
    return VARN_MCA_ERR_OUT_OF_RANGE;
  for (auto& d : world().devices)
    if (d->config.serial == serial) {
      if (channel < 0 || size_t(channel) >= d->channels.size()) return VARN_MCA_ERR_NOT_FOUND;
      Channel& c = *d->channels[size_t(channel)];
      c.pulseDecayNs = decayNs;
      // The autoset search is given the same decay, so both agree on the pulse.
      c.autosetTruth.decayNs = decayNs;
      c.pulseHeight = height;
      return VARN_MCA_OK;
    }
  return VARN_MCA_ERR_NOT_FOUND;
}
