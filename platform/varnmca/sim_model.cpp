/*
 * Builds a simulated spectroscopy device as a tree of nodes with named parameters, and moves its
 * physics forward in simulated time. buildDevice makes the board and hangs the channels, HV
 * channels and other parts under it; a parameter may carry onSet, which acts on a write, or live,
 * which computes its present value. advanceAll is the clock: a channel refreshes its bin weights
 * if a setting made them stale, then draws Poisson counts until the step or a preset ends.
 * snapshot and applySnapshot turn settings into key and value pairs and back, and the
 * configuration text rests on them. Random draws and the time now are shared through world().
 */
#include "sim_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>

namespace vsim {

namespace {

// Electron rest energy in keV. Twice this value is the threshold for pair production, and one or
// two times it is what an escape peak lies below its line.
constexpr double kElectronKeV = 510.999;

// The exponent gives the power of ten of the unit, so a value of 4000 with "s" and -9 means 4 us.
// The start value is taken as given and not tested against min and max.
Param rangeParam(const char* codename, const char* name, double min, double max, double incr,
                 double value, const char* unit = "ADIMENSIONAL", int32_t exponent = 0)
{
    Param p;
    p.codename = codename;
    p.name = name;
    p.unit = unit;
    p.exponent = exponent;
    p.type = kRange;
    p.min = min;
    p.max = max;
    p.incr = incr;
    p.value = value;
    return p;
}

// min and max are read from the first and last entries, so a list must be given in ascending order
// of number. check() ignores these bounds for lists and looks the value up instead. An empty list
// leaves both bounds as they were.
Param listParam(const char* codename, const char* name, std::vector<ListValue> list, double value)
{
    Param p;
    p.codename = codename;
    p.name = name;
    p.type = kList;
    p.list = std::move(list);
    p.value = value;
    if (!p.list.empty()) {
        p.min = p.list.front().number;
        p.max = p.list.back().number;
    }
    return p;
}

std::vector<ListValue> boolList()
{
    return {{0, "FALSE", "False"}, {1, "TRUE", "True"}};
}

std::vector<ListValue> polarityList()
{
    return {{0, "POLARITY_POSITIVE", "Positive"}, {1, "POLARITY_NEGATIVE", "Negative"}};
}

std::vector<ListValue> levelList()
{
    return {{0, "LEVEL_NIM", "NIM"}, {1, "LEVEL_TTL", "TTL"}};
}

std::vector<ListValue> coincidenceModes()
{
    return {{0, "TRG_MODE_COINC", "Coincidence"}, {1, "TRG_MODE_ANTICOINC", "Anticoincidence"}};
}

// Probe names as the maker's firmware labels them; the analog ones run on
// traces, the digital ones too on the monitor output.
std::vector<ListValue> analogProbes()
{
    return {{0, "VPROBE_INPUT", "Input"},          {1, "VPROBE_TRAPEZOID", "Trapezoid"},
            {2, "VPROBE_TRAPCORRECTED", "Trap. Corrected"}, {3, "VPROBE_BASELINE", "Baseline"},
            {4, "VPROBE_FAST_TRIANGLE", "Fast Triangle"}, {5, "VPROBE_SLOW_TRIANGLE", "Slow Triangle"}};
}

std::vector<ListValue> digitalProbes()
{
    static const char* names[] = {"Peak Run",    "TRG Validation Win.", "Trigger Accept", "Baseline Freeze",
                                  "ACQ Veto",    "Inhibit Flag",        "EXT TRG",        "Peak Ready",
                                  "Gate Inhibit", "Armed ST",           "Test Wave"};
    // The codename is made from the display name: small letters become capitals, spaces and dots
    // become underscores, so "Peak Run" gives DPROBE_PEAK_RUN.
    std::vector<ListValue> out;
    // Numbers run from 16 to 26, clear of the analog probes at 0 to 5. The monitor output joins
    // both lists, and a lookup by number returns the first match, so the two ranges must not meet.
    double n = 16;
    for (const char* name : names) {
        std::string code = "DPROBE_";
        for (const char* c = name; *c; ++c)
            code += (*c >= 'a' && *c <= 'z') ? char(*c - 32) : (*c == ' ' || *c == '.') ? '_' : *c;
        out.push_back({n++, code, name});
    }
    return out;
}

// Leaves out the writeable flag, which makes check() refuse a write and keeps the parameter out of
// snapshots.
Param readOnly(Param p)
{
    p.flags = kFlagWhileRunning | kFlagReadable;
    return p;
}

// The parent owns the new node; the returned pointer stays valid when more children are added,
// because the node itself lives on the heap. The board has an empty path, so its children start
// their paths with their own name, as in "CH0", and deeper ones add to it, as in "CH0/SPEC0/ROI1".
// state is an untyped pointer to the object behind the node, which must outlive it.
Node* newChild(Node& parent, int32_t kind, int32_t index, const std::string& pathPart, void* state)
{
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->index = index;
    n->parent = &parent;
    n->device = parent.device;
    n->path = parent.path.empty() ? pathPart : parent.path + "/" + pathPart;
    n->state = state;
    Node* raw = n.get();
    parent.children.push_back(std::move(n));
    return raw;
}

std::string indexed(const char* prefix, int32_t i)
{
    return std::string(prefix) + std::to_string(i);
}

double uniform(double a, double b)
{
    return std::uniform_real_distribution<double>(a, b)(world().rng);
}

// The negated test also catches NaN. The standard distribution needs a mean above zero, so an
// empty or switched-off rate is answered here with no counts.
uint64_t poisson(double mean)
{
    if (!(mean > 0))
        return 0;
    return std::poisson_distribution<uint64_t>(mean)(world().rng);
}

// Waiting time in seconds to the next event at the given rate per second. The rate must be above
// zero; callers see to that before they draw.
double exponential(double rate)
{
    return std::exponential_distribution<double>(rate)(world().rng);
}

// Peak width in keV from a quadratic in energy under a square root. The floor of 1e-6 keeps the
// width above zero when the coefficients give nothing or a negative number, since addGaussian
// divides by it.
double fwhmAt(const VARN_SIM_Response& r, double e)
{
    double v = r.fwhmA + r.fwhmB * e + r.fwhmC * e * e;
    return v > 1e-12 ? std::sqrt(v) : 1e-6;
}

// Adds weight w spread as a Gaussian of centre e and FWHM f over the bins.
void addGaussian(std::vector<double>& wt, double keVPerBin, double e, double f, double w)
{
    if (w <= 0)
        return;
    // FWHM is 2 sqrt(2 ln 2), about 2.3548, times sigma.
    double sigma = f / 2.354820045;
    int n = static_cast<int>(wt.size());
    // Beyond 8 sigma the rest of the peak is negligible, so only the bins near it are visited.
    // Whatever falls outside the spectrum is dropped and not piled up in the edge bins; a peak
    // wholly above full scale leaves an empty loop.
    double lo = (e - 8 * sigma) / keVPerBin, hi = (e + 8 * sigma) / keVPerBin;
    int b0 = std::max(0, static_cast<int>(std::floor(lo)));
    int b1 = std::min(n - 1, static_cast<int>(std::ceil(hi)));
    double k = 1.0 / (sigma * std::sqrt(2.0));
    for (int b = b0; b <= b1; ++b) {
        double a = b * keVPerBin, c = (b + 1) * keVPerBin;
        // Integrates the Gaussian over the bin instead of sampling its centre, so a peak narrower
        // than one bin still adds its full weight.
        wt[b] += w * 0.5 * (std::erf((c - e) * k) - std::erf((a - e) * k));
    }
}

// Compton continuum from 0 to the edge, density rising as 1 + 2u^2.
void addContinuum(std::vector<double>& wt, double keVPerBin, double edge, double w)
{
    if (w <= 0 || edge <= 0)
        return;
    // Share of the continuum below the fraction u of the edge, scaled so that cum(1) is 1. For
    // example cum(0.5) is (0.5 + 0.0833) / 1.6667 = 0.35: 35 % of the weight lies in the lower
    // half. Differences of it over the bins therefore add up to w when the edge lies inside the
    // spectrum.
    auto cum = [](double u) { return (u + 2 * u * u * u / 3) / (5.0 / 3.0); };
    int n = static_cast<int>(wt.size());
    for (int b = 0; b < n; ++b) {
        double a = b * keVPerBin / edge, c = (b + 1) * keVPerBin / edge;
        if (a >= 1)
            break;
        wt[b] += w * (cum(std::min(c, 1.0)) - cum(a));
    }
}

}  // namespace

// The one shared state: the devices, the time now and the random generator. It is built at the
// first call. Since draws come from one generator, adding or reordering a draw changes the results
// that follow for the same seed.
World& world()
{
    static World w;
    return w;
}

// Compares with a small tolerance, as the number may have gone through arithmetic or text. Returns
// null for a number that is not in the list.
const ListValue* Param::entryFor(double v) const
{
    for (const auto& e : list)
        if (std::fabs(e.number - v) < 1e-9)
            return &e;
    return nullptr;
}

const ListValue* Param::entryNamed(const std::string& c) const
{
    for (const auto& e : list)
        if (e.codename == c)
            return &e;
    return nullptr;
}

// Judges a write without carrying it out. Permission comes before range, so a read-only parameter
// answers NOT_PERMITTED whatever the value. The step incr is not tested: a value between steps
// passes, and rounding is left to quantised().
int32_t Param::check(double v, bool acquiring) const
{
    if (!(flags & kFlagWriteable))
        return VARN_MCA_ERR_NOT_PERMITTED;
    if (acquiring && !(flags & kFlagWhileRunning))
        return VARN_MCA_ERR_NOT_PERMITTED;
    // NaN compares false with both bounds and would otherwise pass the range test below.
    if (!std::isfinite(v))
        return VARN_MCA_ERR_OUT_OF_RANGE;
    if (type == kList)
        return entryFor(v) ? VARN_MCA_OK : VARN_MCA_ERR_OUT_OF_RANGE;
    if (v < min || v > max)
        return VARN_MCA_ERR_OUT_OF_RANGE;
    return VARN_MCA_OK;
}

// Returns null when the node has no such codename. Much of the code here dereferences the result
// directly, so a codename read by the physics must be added on the path that builds the node,
// whatever the device options.
Param* Node::param(const std::string& codename) const
{
    for (const auto& p : params)
        if (p->codename == codename)
            return p.get();
    return nullptr;
}

// Matches kind and index together, since children of different kinds sit in one list and their
// indices each start at 0.
Node* Node::child(int32_t k, int32_t i) const
{
    for (const auto& c : children)
        if (c->kind == k && c->index == i)
            return c.get();
    return nullptr;
}

int32_t Node::childCount(int32_t k) const
{
    int32_t n = 0;
    for (const auto& c : children)
        n += c->kind == k;
    return n;
}

// Each parameter gets its own heap object, so the returned reference, and pointers kept from it
// such as nbins, lld or realPreset, stay valid as the list grows. The owner is set here, not by
// the caller.
Param& Node::add(Param p)
{
    auto q = std::make_unique<Param>(std::move(p));
    q->owner = this;
    params.push_back(std::move(q));
    return *params.back();
}

// Sums both limits inclusively, clamped to the present bins. An unknown ROI, an empty spectrum or
// a low limit above the high one gives 0.
uint64_t Spectrum::roiCounts(size_t roi) const
{
    if (roi >= rois.size() || counts.empty())
        return 0;
    long lo = std::lround(rois[roi].low->value), hi = std::lround(rois[roi].high->value);
    lo = std::max(0L, lo);
    hi = std::min(static_cast<long>(counts.size()) - 1, hi);
    uint64_t s = 0;
    for (long b = lo; b <= hi; ++b)
        s += counts[b];
    return s;
}

bool Device::anyRunning() const
{
    for (const auto& c : channels)
        if (c->running)
            return true;
    return false;
}

// Spreads the serial over the last three numbers so that two serials never give the same text: the
// last steps by 4 through 64 places, the third takes 256 values, and the second moves on every 64
// * 256 = 16384 serials. Serial 130 gives 130 / 64 = 2 for the third and (130 % 64) * 4 + 2 = 10
// for the last.
std::string deriveAddress(uint32_t s)
{
    return "172." + std::to_string(24 + s / 16384) + "." + std::to_string((s / 64) % 256) + "." +
           std::to_string((s % 64) * 4 + 2);
}

void defaultSource(std::vector<VARN_SIM_Line>& lines)
{
    // Interacting photon rates of a small check source set at a few cm.
    lines = {{661.657, 1200.0}, {1173.228, 800.0}, {1332.492, 760.0}, {1460.82, 40.0}};
}

// Only marks the weights as stale. The work is done by rebuildShape at the next advance or
// waveform, so several settings changed in a row cost one rebuild. Until then weight, cdf,
// weightSum and inputRate still describe the old settings.
void invalidateShape(Channel& c)
{
    c.shapeDirty = true;
}

// Needs the spectrum's node and nbins to be set already. A new ROI spans the whole spectrum as it
// is now binned, from 0 to nbins - 1.
Roi& addRoi(Spectrum& s, int32_t i)
{
    Node* n = newChild(*s.node, VARN_MCA_KIND_ROI, i, indexed("ROI", i), &s);
    double last = s.nbins->value - 1;
    Roi r;
    r.node = n;
    r.low = &n->add(rangeParam("PARAM_ROI_LOW", "ROI low", 0, last, 1, 0));
    r.high = &n->add(rangeParam("PARAM_ROI_HIGH", "ROI high", 0, last, 1, last));
    s.rois.push_back(r);
    return s.rois.back();
}

namespace {

// Counts of the energy spectrum inside the SCA window.
uint64_t scaWindowCounts(const Channel& c)
{
    // The window limits run up to maxBins - 1 whatever the bin count in use, hence the clamp: with
    // 8192 bins a ULD of 16383 counts up to bin 8191. The sum is taken from the stored spectrum,
    // so clearing the spectrum also sets the SCA counts to 0.
    const Spectrum& s = *c.spectrum;
    long lo = std::max(0L, std::lround(c.p("PARAM_CH_SCA_LLD")->value));
    long hi = std::min(long(s.counts.size()) - 1, std::lround(c.p("PARAM_CH_SCA_ULD")->value));
    uint64_t n = 0;
    for (long b = lo; b <= hi; ++b)
        n += s.counts[size_t(b)];
    return n;
}

// Gives the channel its spectrum node, level and ROI settings. The lambdas keep a raw pointer to
// the Spectrum; it stays good after the move into c.spectrum, as only the owning pointer moves.
// The ROIs come last because addRoi reads nbins.
void buildSpectrum(Channel& c)
{
    auto s = std::make_unique<Spectrum>();
    s->channel = &c;
    Node* n = newChild(*c.node, VARN_MCA_KIND_SPECTRUM, 0, "SPEC0", s.get());
    s->node = n;
    std::vector<ListValue> bins;
    for (int32_t b = 1024; b <= c.device->config.maxBins; b *= 2)
        bins.push_back({double(b), "NBINS_" + std::to_string(b), std::to_string(b)});
    Param nb = listParam("PARAM_ENERGY_SPECTRUM_NBINS", "Number of bins", bins, 8192);
    // A device with fewer than 8192 bins starts at the largest count it offers, so that the value
    // is always one of the list.
    if (!nb.entryFor(8192))
        nb.value = bins.back().number;
    nb.flags = kFlagReadable | kFlagWriteable;  // not while acquiring
    Spectrum* sp = s.get();
    // A new bin count discards the counts and brings the ROI and level limits within it. Going
    // from 8192 to 1024 bins pulls a high limit of 8191 down to 1023; going back raises the bound
    // to 8191 but leaves the limit at 1023. The limits are written directly, without their own
    // onSet, so the shape has to be invalidated here.
    nb.onSet = [sp](double v) {
        sp->counts.assign(static_cast<size_t>(v), 0);
        sp->total = 0;
        for (auto& r : sp->rois) {
            r.low->max = r.high->max = v - 1;
            r.low->value = std::min(r.low->value, v - 1);
            r.high->value = std::min(r.high->value, v - 1);
        }
        sp->uld->max = v - 1;
        sp->lld->max = v - 1;
        sp->uld->value = std::min(sp->uld->value, v - 1);
        sp->lld->value = std::min(sp->lld->value, v - 1);
        invalidateShape(*sp->channel);
        return VARN_MCA_OK;
    };
    s->nbins = &n->add(nb);
    double last = double(c.device->config.maxBins) - 1;
    s->lld = &n->add(rangeParam("PARAM_ENERGY_SPECTRUM_LLD", "LLD", 0, last, 1, 0));
    s->uld = &n->add(rangeParam("PARAM_ENERGY_SPECTRUM_ULD", "ULD", 0, last, 1, s->nbins->value - 1));
    // Replaces the bound of maxBins - 1 by that of the bin count in use, the same state that the
    // bin count's onSet keeps up later.
    s->lld->max = s->uld->max = s->nbins->value - 1;
    auto dirty = [&c](double) {
        invalidateShape(c);
        return VARN_MCA_OK;
    };
    s->lld->onSet = dirty;
    s->uld->onSet = dirty;
    n->add(rangeParam("PARAM_ENERGY_SPECTRUM_CAL_OFFSET", "Calibration offset", -1e6, 1e6, 1e-6, 0));
    n->add(rangeParam("PARAM_ENERGY_SPECTRUM_CAL_SLOPE", "Calibration slope", -1e6, 1e6, 1e-9, 1));
    n->add(rangeParam("PARAM_ENERGY_SPECTRUM_CAL_QTERM", "Calibration quadratic term", -1e6, 1e6, 1e-12, 0));
    Param gs = readOnly(listParam("PARAM_ENERGY_SPECTRUM_GSTAB_STATUS", "Stabiliser status",
                                  {{0, "GSTAB_OFF", "Off"}, {1, "GSTAB_LOCKED", "Locked"}}, 0));
    gs.live = [sp] { return sp->gainStabiliser ? 1.0 : 0.0; };
    n->add(gs);
    n->add(rangeParam("PARAM_ENERGY_SPECTRUM_GSTAB_ROIL", "Stabiliser ROI low", 0, last, 1, 0));
    n->add(rangeParam("PARAM_ENERGY_SPECTRUM_GSTAB_ROIH", "Stabiliser ROI high", 0, last, 1, 0));
    n->add(rangeParam("PARAM_ENERGY_SPECTRUM_GSTAB_TIME", "Stabiliser time", 1, 3600, 1, 60, "s", 0));
    s->counts.assign(static_cast<size_t>(s->nbins->value), 0);
    c.spectrum = std::move(s);
    for (int32_t i = 0; i < c.device->config.rois; ++i)
        addRoi(*c.spectrum, i);
}

// The node's state is the Channel, not the Mcs, which is a plain member of it. The counts are
// sized by hand at the end to match the default of 1024 channels, since adding a parameter does
// not call its onSet.
void buildMcs(Channel& c)
{
    Node* n = newChild(*c.node, VARN_MCA_KIND_MCS, 0, "MCS0", &c);
    c.mcs.node = n;
    n->add(listParam("PARAM_MCS_SW_DWELL_ENABLE", "SW dwell enable", boolList(), 0));
    n->add(listParam("PARAM_MCS_HW_DWELL_ENABLE", "HW dwell enable", boolList(), 0));
    n->add(listParam("PARAM_MCS_SW_SWEEP_ENABLE", "SW sweep enable", boolList(), 0));
    n->add(listParam("PARAM_MCS_HW_SWEEP_ENABLE", "HW sweep enable", boolList(), 0));
    n->add(listParam("PARAM_MCS_HW_SWEEP_POLARITY", "HW sweep polarity", polarityList(), 0));
    n->add(listParam("PARAM_MCS_HW_DWELL_POLARITY", "HW dwell polarity", polarityList(), 0));
    n->add(listParam("PARAM_MCS_MODE", "MCS input",
                     {{0, "MCS_ON_ICR", "Input rate"}, {1, "MCS_ON_EXT_SIGNAL", "External signal"},
                      {2, "MCS_ON_SCA", "SCA"}},
                     0));
    n->add(rangeParam("PARAM_MCS_DWELL_TIME", "Dwell time", 0, 1e9, 1, 1e6, "s", -6));
    Param ch = rangeParam("PARAM_MCS_CHANNELS", "MCS channels", 0, c.device->config.maxBins, 1, 1024);
    // Not writeable while acquiring, so the sweep never sees its counts resized under it.
    ch.flags = kFlagReadable | kFlagWriteable;
    Channel* cp = &c;
    // The position goes back to 0 because the old one may lie past the new end. A length of 0 is
    // allowed; advanceMcs then does nothing.
    ch.onSet = [cp](double v) {
        cp->mcs.counts.assign(static_cast<size_t>(v), 0);
        cp->mcs.current = 0;
        return VARN_MCA_OK;
    };
    n->add(ch);
    n->add(listParam("PARAM_MCS_SWEEP_SIGNAL", "Sweep signal", boolList(), 0));
    n->add(rangeParam("PARAM_MCS_PRESET_PASSES", "Preset passes", 0, 1e6, 1, 1));
    n->add(listParam("PARAM_MCS_ACQ_MODE", "Acquisition mode",
                     {{0, "MCS_REPLACE", "Replace"}, {1, "MCS_SUM", "Sum"},
                      {2, "MCS_REPLACE_AND_SUM", "Replace and sum"}},
                     1));
    Param cur = readOnly(rangeParam("PARAM_MCS_CURRENT_CHANNEL", "Current channel", 0, 1e9, 1, 0));
    cur.live = [cp] { return double(cp->mcs.current); };
    n->add(cur);
    c.mcs.counts.assign(1024, 0);
}

// Lays out the settings of one channel; options that a device lacks are left out rather than shown
// as disabled. The live functions reach through cp to the spectrum, which is built only at the
// end, so none of them may be called before this function returns.
void buildChannel(Device& d, int32_t i)
{
    auto c = std::make_unique<Channel>();
    c->device = &d;
    c->index = i;
    Channel* cp = c.get();
    Node* n = newChild(*d.board, VARN_MCA_KIND_CHANNEL, i, indexed("CH", i), cp);
    c->node = n;
    defaultSource(c->lines);
    VARN_SIM_DefaultResponse(&c->response);
    auto dirty = [cp](double) {
        invalidateShape(*cp);
        return VARN_MCA_OK;
    };
    n->add(listParam("PARAM_CH_ENABLED", "Enabled", boolList(), 1));
    n->add(listParam("PARAM_CH_POLARITY", "Polarity", polarityList(), 0));
    std::vector<ListValue> gains;
    for (int g = 1; g <= 64; g *= 2)
        gains.push_back({double(g), "GAIN_X" + std::to_string(g), "x" + std::to_string(g)});
    Param cg = listParam("PARAM_CH_ENERGY_COARSE_GAIN", "Coarse gain", gains, 4);
    cg.onSet = dirty;
    n->add(cg);
    // A 12-bit register: steps of 1/4096.
    Param fg = rangeParam("PARAM_CH_ENERGY_FINE_GAIN", "Fine gain", 1.0, 2.0, 1.0 / 4096, 1.0);
    // The register step; quantised() rounds a written gain to it, so the value read back can
    // differ slightly from the one written.
    fg.quantum = 1.0 / 4096;
    fg.onSet = dirty;
    n->add(fg);
    n->add(listParam("PARAM_CH_IN_COUPLING", "Input coupling",
                     {{0, "IN_COUPLING_DC", "DC"}, {1, "IN_COUPLING_AC", "AC"}}, 0));
    n->add(rangeParam("PARAM_CH_FINE_DCOFFSET", "DC offset", -50, 50, 0.01, 0, "%", 0));
    n->add(rangeParam("PARAM_CH_TRAP_POLEZERO", "Decay time", 0, 1e6, 8, 50000, "s", -9));
    n->add(rangeParam("PARAM_CH_THRESHOLD", "Threshold", 0, 16383, 1, 100));
    n->add(rangeParam("PARAM_CH_TTF_DELAY", "Fast filter delay", 0, 1e4, 8, 200, "s", -9));
    n->add(rangeParam("PARAM_CH_TRAP_TRISE", "Rise time", 0, 2e4, 8, 4000, "s", -9));
    n->add(rangeParam("PARAM_CH_TRAP_TFLAT", "Flat top", 0, 1e4, 8, 800, "s", -9));
    n->add(rangeParam("PARAM_CH_TRAP_PEAKING", "Peaking", 0, 100, 1, 50, "%", 0));
    n->add(rangeParam("PARAM_CH_PEAK_HOLDOFF", "Peak holdoff", 0, 1e5, 8, 1000, "s", -9));
    n->add(rangeParam("PARAM_CH_TRG_HOLDOFF", "Trigger holdoff", 0, 1e5, 8, 0, "s", -9));
    std::vector<ListValue> means = {{0, "BLINE_NSMEAN_FIXED", "Fixed"}};
    for (int k = 16; k <= 16384; k *= 4)
        means.push_back({double(k), "BLINE_NSMEAN_" + std::to_string(k), std::to_string(k) + " samples"});
    n->add(listParam("PARAM_CH_BLINE_NSMEAN", "Baseline mean", means, 1024));
    n->add(rangeParam("PARAM_CH_PRETRG", "Pre-trigger", 0, 1e5, 8, 1000, "s", -9));
    n->add(rangeParam("PARAM_CH_RECLEN", "Record length", 0, 1e6, 8, 20000, "s", -9));
    std::vector<ListValue> gpio = {{0, "GPIO_OFF", "Off"}, {1, "GPIO_TRIGGER", "Trigger"},
                                   {2, "GPIO_GATE", "Gate"}, {3, "GPIO_SCA", "SCA"}};
    n->add(listParam("PARAM_CH_FP_GPIO_FUNC", "Front panel GPIO", gpio, 0));
    n->add(listParam("PARAM_CH_BP_GPIO_FUNC", "Back panel GPIO", gpio, 0));
    n->add(listParam("PARAM_CH_GPIO_INHIBIT_ENABLE", "GPIO inhibit", boolList(), 0));
    n->add(rangeParam("PARAM_CH_GPIO_INHIBIT_LEN", "GPIO inhibit length", 0, 1e6, 8, 1000, "s", -9));
    n->add(rangeParam("PARAM_CH_ADC_INHIBIT_LEN", "ADC inhibit length", 0, 1e6, 8, 0, "s", -9));
    n->add(rangeParam("PARAM_CH_TRIGGER_DELAY", "Trigger delay", 0, 1e4, 8, 0, "s", -9));
    n->add(rangeParam("PARAM_CH_AUTO_TRG_TIMEOUT", "Automatic trigger timeout", 0, 1e4, 1, 0, "s", -3));
    n->add(listParam("PARAM_CH_SCA_ENABLE", "SCA enable", boolList(), 0));
    n->add(rangeParam("PARAM_CH_SCA_LLD", "SCA LLD", 0, d.config.maxBins - 1, 1, 0));
    n->add(rangeParam("PARAM_CH_SCA_ULD", "SCA ULD", 0, d.config.maxBins - 1, 1, d.config.maxBins - 1));
    // Counts in the SCA window so far, and their rate over the run's real time.
    Param scaCounts = readOnly(rangeParam("PARAM_CH_SCA_COUNTS", "SCA counts", 0, 1e18, 1, 0));
    // Evaluated at each read, so switching the SCA on shows the counts gathered so far at once;
    // with the SCA off it reads 0.
    scaCounts.live = [cp] { return cp->p("PARAM_CH_SCA_ENABLE")->value != 0 ? double(scaWindowCounts(*cp)) : 0.0; };
    n->add(scaCounts);
    Param scaRate = readOnly(rangeParam("PARAM_CH_SCA_RATE", "SCA rate", 0, 1e18, 1, 0, "cps"));
    scaRate.live = [cp] {
        const Spectrum& s = *cp->spectrum;
        // Without real time there is no rate to form; the negated test avoids a division by zero
        // on a cleared spectrum.
        if (cp->p("PARAM_CH_SCA_ENABLE")->value == 0 || !(s.realNs > 0))
            return 0.0;
        return std::round(double(scaWindowCounts(*cp)) / (s.realNs * 1e-9));
    };
    n->add(scaRate);
    n->add(listParam("PARAM_CH_SCA_OUT_POLARITY", "SCA output polarity", polarityList(), 0));
    std::vector<ListValue> starts = {{0, "START_MODE_SW", "Software"}};
    // Only the entry is left out on a device without the external clock; GPIO modes keep the
    // numbers 2 and 3, so a stored start mode means the same on every model.
    if (d.config.hasExtClock)
        starts.push_back({1, "START_MODE_SYNC", "SYNC"});
    starts.push_back({2, "START_MODE_GPIO_ON_LEVEL", "GPIO on level"});
    starts.push_back({3, "START_MODE_GPIO_ON_TRG", "GPIO on trigger"});
    n->add(listParam("PARAM_CH_STARTMODE", "Start mode", starts, 0));
    n->add(listParam("PARAM_CH_START_SIN_POLARITY", "Start input polarity", polarityList(), 0));
    // Presets: 0 switches a preset off.
    n->add(rangeParam("PARAM_CH_STOP_MODE_LIVETIME", "Live time preset", 0, 1e16, 1, 0, "s", -9));
    // The real time preset goes under another codename on these devices. realPreset remembers
    // which one was added, so that advanceChannel need not know the name.
    if (d.config.measurementTime) {
        c->realPreset = &n->add(rangeParam("PARAM_CH_MEASUREMENT_TIME_SLOW", "Measurement time slow", 0, 1e16, 1, 0, "s", -9));
        n->add(rangeParam("PARAM_CH_MEASUREMENT_TIME_FAST", "Measurement time fast", 0, 1e16, 1, 0, "s", -9));
    } else {
        c->realPreset = &n->add(rangeParam("PARAM_CH_STOP_MODE_REALTIME", "Real time preset", 0, 1e16, 1, 0, "s", -9));
    }
    n->add(rangeParam("PARAM_CH_STOP_MODE_TOTAL_COUNTS", "Total counts preset", 0, 1e15, 1, 0));
    n->add(rangeParam("PARAM_CH_STOP_MODE_COUNTS_IN_ROI", "Counts in ROI preset", 0, 1e15, 1, 0));
    Param run = listParam("PARAM_CH_ACQ_RUN", "Acquiring", boolList(), 0);
    // Having live set also keeps this switch out of snapshots, so loading a configuration cannot
    // start or stop a run.
    run.live = [cp] { return cp->running ? 1.0 : 0.0; };
    run.onSet = [cp](double v) {
        v != 0 ? startChannel(*cp) : stopChannel(*cp);
        return VARN_MCA_OK;
    };
    n->add(run);
    // Input count rate: what reached the detector per second of the run so
    // far, before dead time, in whole counts per second as a rate meter shows it.
    Param icr = readOnly(rangeParam("PARAM_CH_ICR_COUNTS", "Input count rate", 0, 1e18, 1, 0, "cps"));
    icr.live = [cp] {
        const Spectrum& s = *cp->spectrum;
        return s.realNs > 0 ? std::round(s.inputCounts / (s.realNs * 1e-9)) : 0.0;
    };
    n->add(icr);
    // The ready input as the board reads it: low while the changer moves,
    // high once the next sample is in place, both seen through the ready
    // polarity (a negative input is active low).
    Param ready = readOnly(listParam("PARAM_CH_SAMPLE_READY", "Sample ready", boolList(), 1));
    ready.live = [cp] {
        // A negative sampleReadyAt means that no change is under way; otherwise the sample is in
        // place once the simulated time reaches it.
        const bool inPlace = cp->sampleReadyAt < 0 || world().now >= cp->sampleReadyAt;
        const Param* pol = cp->node ? cp->node->param("PARAM_CH_SAMPLE_READY_POLARITY") : nullptr;
        const bool negative = pol && pol->value != 0;
        // Works as an exclusive or. In place reads 1 with positive polarity and 0 with negative;
        // while moving it is the reverse.
        return inPlace != negative ? 1.0 : 0.0;
    };
    n->add(ready);
    n->add(listParam("PARAM_CH_SCHGR_LEVEL", "Sample changer level", levelList(), 1));
    n->add(listParam("PARAM_CH_SAMPLE_READY_POLARITY", "Sample ready polarity", polarityList(), 0));
    n->add(listParam("PARAM_CH_SAMPLE_ADV_POLARITY", "Sample advance polarity", polarityList(), 0));
    static const char* gates[3][3] = {{"PARAM_CH_FP_GATE_ENABLE", "PARAM_CH_FP_GATE_LEVEL", "Gate"},
                                      {"PARAM_CH_FP_INHIBIT_ENABLE", "PARAM_CH_FP_INHIBIT_LEVEL", "Inhibit"},
                                      {"PARAM_CH_FP_TRP_ENABLE", "PARAM_CH_FP_TRP_LEVEL", "TRP"}};
    for (const auto& g : gates) {
        n->add(listParam(g[0], (std::string("Front panel ") + g[2]).c_str(), boolList(), 0));
        n->add(listParam(g[1], (std::string("Front panel ") + g[2] + " level").c_str(), levelList(), 1));
    }
    if (d.config.channels >= 2) {
        n->add(rangeParam("PARAM_CH_COINCWIN_LEN", "Coincidence window", 0, 1e4, 8, 200, "s", -9));
        n->add(listParam("PARAM_CH_COINC_NEIGHTRG_ENABLE", "Neighbour coincidence", boolList(), 0));
        n->add(listParam("PARAM_CH_COINC_NEIGHTRG_MODE", "Neighbour coincidence mode", coincidenceModes(), 0));
        n->add(listParam("PARAM_CH_COINC_TRGEXT_ENABLE", "External coincidence", boolList(), 0));
        n->add(listParam("PARAM_CH_COINC_TRGEXT_MODE", "External coincidence mode", coincidenceModes(), 0));
    }
    n->add(listParam("PARAM_CH_SELF_TRG_ENABLE", "Self trigger", boolList(), 1));
    static const char* triggers[][2] = {{"PARAM_CH_NEIGHBOUR_TRG_ENABLE", "Neighbour trigger"},
                                        {"PARAM_CH_GPIO_TRG_ENABLE", "GPIO trigger"},
                                        {"PARAM_CH_UNDERSAT_TRG_ENABLE", "Under-saturation trigger"},
                                        {"PARAM_CH_OVERSAT_TRG_ENABLE", "Over-saturation trigger"},
                                        {"PARAM_CH_INHIBIT_TRG_ENABLE", "Inhibit trigger"},
                                        {"PARAM_CH_SLOW_TRIG_ENABLE", "Slow trigger"},
                                        {"PARAM_CH_LFR_ENABLE", "Low-frequency rejection"},
                                        {"PARAM_CH_UNR_INHIBIT_ENABLE", "Under-range inhibit"},
                                        {"PARAM_CH_OVR_INHIBIT_ENABLE", "Over-range inhibit"}};
    for (const auto& t : triggers)
        n->add(listParam(t[0], t[1], boolList(), 0));
    n->add(listParam("PARAM_CH_ESKIM_ENABLE", "Energy skim", boolList(), 0));
    n->add(rangeParam("PARAM_CH_ESKIM_LLD", "Skim LLD", 0, 65535, 1, 0));
    n->add(rangeParam("PARAM_CH_ESKIM_ULD", "Skim ULD", 0, 65535, 1, 65535));
    n->add(rangeParam("PARAM_CH_TRAP_BLINE_CORR", "Baseline correction", -1000, 1000, 1, 0));
    n->add(listParam("PARAM_CH_TRAP_BLINE_CORR_EN", "Baseline correction enable", boolList(), 0));
    n->add(listParam("PARAM_CH_TRAP_BLINE_CORR_AUTO", "Baseline correction automatic", boolList(), 0));
    Param ovv = readOnly(listParam("PARAM_CH_INPUT_OVV", "Input over range", boolList(), 0));
    ovv.live = [cp] { return inputOutOfRange(*cp, true) ? 1.0 : 0.0; };
    n->add(ovv);
    Param unv = readOnly(listParam("PARAM_CH_INPUT_UNV", "Input under range", boolList(), 0));
    unv.live = [cp] { return inputOutOfRange(*cp, false) ? 1.0 : 0.0; };
    n->add(unv);
    n->add(readOnly(rangeParam("PARAM_CH_FGAIN_TEMP", "Board temperature", -50, 150, 0.1, 38.5, "C", 0)));
    static const char* kinds[3] = {"DCO", "THR", "TAU"};
    for (int k = 0; k < 3; ++k) {
        std::string base = std::string("PARAM_AUTOSET_") + kinds[k];
        // Makes a live function that is 1 while search k is in state s: 1 is running, 2 found, 3
        // stopped. k and s are captured by value because the functions outlive the loop.
        auto state = [cp, k](int32_t s) { return [cp, k, s] { return cp->autosetState[k] == s ? 1.0 : 0.0; }; };
        Param r = readOnly(listParam((base + "_RUNNING").c_str(), "Autoset running", boolList(), 0));
        r.live = state(1);
        n->add(r);
        Param f = readOnly(listParam((base + "_FOUND").c_str(), "Autoset found", boolList(), 0));
        f.live = state(2);
        n->add(f);
        n->add(readOnly(listParam((base + "_FAILURE").c_str(), "Autoset failure", boolList(), 0)));
        Param s = readOnly(listParam((base + "_STOPPED").c_str(), "Autoset stopped", boolList(), 0));
        s.live = state(3);
        n->add(s);
        n->add(readOnly(rangeParam((base + "_VALUE").c_str(), "Autoset value", -1e9, 1e9, 1, 0)));
    }
    n->add(readOnly(listParam("PARAM_AUTOSET_THR_LOWSTATS", "Threshold search low statistics", boolList(), 0)));
    n->add(readOnly(rangeParam("PARAM_AUTOSET_TAU_RELIABILITY", "Decay time reliability", 0, 100, 1, 100, "%", 0)));
    Param low = readOnly(listParam("PARAM_AUTOSET_INPUT_LOWRATE", "Input rate low", boolList(), 0));
    low.live = [cp] { return cp->inputRate < 10 ? 1.0 : 0.0; };
    n->add(low);
    n->add(readOnly(listParam("PARAM_AUTOSET_INPUT_HIGHRATE", "Input rate high", boolList(), 0)));
    n->add(readOnly(listParam("PARAM_AUTOSET_INPUT_OVRANGE", "Input over range", boolList(), 0)));
    n->add(readOnly(listParam("PARAM_AUTOSET_INPUT_UNRANGE", "Input under range", boolList(), 0)));
    attachAutoset(*cp);
    // c is null after this move, so the calls below go through cp. The Channel itself does not
    // move, which keeps the pointers in the lambdas valid.
    d.channels.push_back(std::move(c));
    buildSpectrum(*cp);
    buildMcs(*cp);
}

void buildHv(Device& d, int32_t i)
{
    auto h = std::make_unique<HvChannel>();
    h->device = &d;
    HvChannel* hp = h.get();
    Node* n = newChild(*d.board, VARN_MCA_KIND_HVCHANNEL, i, indexed("HV", i), hp);
    h->node = n;
    Param st = readOnly(rangeParam("PARAM_HVCH_STATUS", "Status", 0, 65535, 1, 0));
    // Joins the state bits that advanceHv rewrites at each step with the fault bits, which are
    // held apart so that a step does not wipe them.
    st.live = [hp] { return double(uint32_t(hp->status) | hp->fault); };
    n->add(st);
    n->add(listParam("PARAM_HVCH_INH_LOGIC", "Inhibit logic",
                     {{0, "INHIBIT_HIGH", "Active high"}, {1, "INHIBIT_LOW", "Active low"}}, 0));
    n->add(listParam("PARAM_HVCH_POLARITY", "Polarity", polarityList(), 0));
    // The value codenames are the range names, so that the active range is
    // found by its name.
    Param ar = listParam("PARAM_HVCH_ACTIVE_RANGE", "Active range",
                         {{0, hvRangeName(0), hvRangeDescription(0)}, {1, hvRangeName(1), hvRangeDescription(1)}}, 0);
    ar.onSet = [hp](double) { return hp->on ? VARN_MCA_ERR_NOT_PERMITTED : VARN_MCA_OK; };
    n->add(ar);
    // Full voltage of each range in V, by range index: the order must match hvRangeName and
    // hvRangeDescription.
    static const double vmax[2] = {5000, 1500};
    for (int r = 0; r < 2; ++r) {
        Node* rn = newChild(*n, VARN_MCA_KIND_HVRANGE, r, indexed("R", r), hp);
        rn->add(rangeParam("PARAM_HVRANGE_VSET", "Voltage set", 0, vmax[r], 0.1, 0, "V", 0));
        rn->add(rangeParam("PARAM_HVRANGE_ISET", "Current limit", 0, r == 0 ? 300 : 1000, 0.1, 100, "A", -6));
        rn->add(rangeParam("PARAM_HVRANGE_RAMPUP", "Ramp up", 1, 500, 1, 50, "V/s", 0));
        rn->add(rangeParam("PARAM_HVRANGE_RAMPDOWN", "Ramp down", 1, 500, 1, 100, "V/s", 0));
        Param vm = readOnly(rangeParam("PARAM_HVRANGE_VMON", "Voltage", 0, vmax[r], 0.1, 0, "V", 0));
        Param im = readOnly(rangeParam("PARAM_HVRANGE_IMON", "Current", 0, 1000, 0.01, 0, "A", -6));
        int idx = r;
        // The channel has one measured voltage, shown under the active range only; the other range
        // reads 0. The range parameter is looked up at each read, so a change of range shows at
        // once.
        auto active = [hp, idx] {
            const Param* a = hp->node->param("PARAM_HVCH_ACTIVE_RANGE");
            return std::lround(a->value) == idx;
        };
        vm.live = [hp, active] { return active() ? hp->vmon : 0.0; };
        // The monitor is in uA: 3000 V across 1 GOhm is 3 uA, hence the division by 1000.
        im.live = [hp, active] { return active() ? hp->vmon / 1000.0 : 0.0; };  // 1 GOhm load
        rn->add(vm);
        rn->add(im);
        rn->add(readOnly(rangeParam("PARAM_HVRANGE_VMAX", "Maximum voltage", 0, vmax[r], 0.1, vmax[r], "V", 0)));
    }
    d.hv.push_back(std::move(h));
}

}  // namespace

// The lowest bit of r picks the entry, which keeps the index inside the two names.
const char* hvRangeName(int32_t r)
{
    static const char* names[2] = {"HVRANGE_5KV", "HVRANGE_1K5V"};
    return names[r & 1];
}

// Rounds to the grid that starts at min, then clamps, as rounding may step past a bound. A fine
// gain of 1.3 is 0.3 * 4096 = 1228.8 steps, becomes 1229 and reads back as about 1.30005. A
// parameter without a quantum is returned unchanged.
double quantised(const Param& p, double v)
{
    if (!(p.quantum > 0))
        return v;
    double q = p.min + std::round((v - p.min) / p.quantum) * p.quantum;
    return std::min(p.max, std::max(p.min, q));
}

const char* hvRangeDescription(int32_t r)
{
    static const char* d[2] = {"5 kV 300 uA", "1.5 kV 1 mA"};
    return d[r & 1];
}

// The configuration is copied first, since the builders read it from the device. The nodes and
// lambdas point at the Device object, which stays put when the owning pointer is returned.
std::unique_ptr<Device> buildDevice(const VARN_SIM_DeviceConfig& cfg)
{
    auto d = std::make_unique<Device>();
    d->config = cfg;
    d->address = cfg.address[0] ? std::string(cfg.address) : deriveAddress(cfg.serial);
    d->listings.push_back(d->address);
    if (d->config.port <= 0)
        d->config.port = 56342;
    // Blanks in the model become underscores, so the device name has no spaces or tabs.
    d->name = std::string(cfg.model) + "_" + std::to_string(cfg.serial);
    for (auto& ch : d->name)
        if (ch == ' ' || ch == '\t')
            ch = '_';
    d->board = std::make_unique<Node>();
    d->board->kind = VARN_MCA_KIND_BOARD;
    d->board->device = d.get();
    d->board->state = d.get();
    Device* dp = d.get();
    Node& b = *d->board;
    Param acq = listParam("PARAM_ACQRUNNING", "Acquisition running", boolList(), 0);
    acq.live = [dp] { return dp->anyRunning() ? 1.0 : 0.0; };
    // Starts or stops the channels one after another at the same simulated time; channels already
    // in the wanted state are left alone by startChannel and stopChannel.
    acq.onSet = [dp](double v) {
        for (auto& c : dp->channels)
            v != 0 ? startChannel(*c) : stopChannel(*c);
        return VARN_MCA_OK;
    };
    b.add(acq);
    b.add(listParam("PARAM_WAVEFORMS", "Waveforms", boolList(), 0));
    b.add(rangeParam("PARAM_RECLEN", "Record length", 0, 1e6, 8, 20000, "s", -9));
    b.add(rangeParam("PARAM_START_DELAY", "Start delay", 0, 1e6, 8, 0, "s", -9));
    b.add(readOnly(rangeParam("PARAM_CONFIG_FILE_FORMAT", "Configuration format", 0, 2, 1,
                              cfg.configFileFormat)));
    if (cfg.hasExtClock)
        b.add(listParam("PARAM_DT_EXT_CLOCK", "External clock", boolList(), 0));
    for (int32_t i = 0; i < cfg.channels; ++i)
        buildChannel(*d, i);
    // The board shows whether an autoset runs on any of its channels: one
    // search at a time per board.
    static const char* running[3] = {"PARAM_AUTOSET_DCO_RUNNING", "PARAM_AUTOSET_THR_RUNNING",
                                     "PARAM_AUTOSET_TAU_RUNNING"};
    for (int k = 0; k < 3; ++k) {
        Param r = readOnly(listParam(running[k], "Autoset running", boolList(), 0));
        r.live = [dp, k] {
            for (const auto& c : dp->channels)
                if (c->autosetState[k] == 1)
                    return 1.0;
            return 0.0;
        };
        b.add(r);
    }
    attachBoardAutoset(*d);
    for (int32_t i = 0; i < cfg.hvChannels; ++i)
        buildHv(*d, i);
    for (int32_t i = 0; i < 2; ++i) {
        Node* t = newChild(b, VARN_MCA_KIND_TRACE, i, indexed("TRACE", i), dp);
        t->add(listParam("PARAM_VTRACE_PROBE", "Probe", analogProbes(), i));
    }
    addPulseNodes(*d, b);
    if (!cfg.noMonOut) {
        Node* m = newChild(b, VARN_MCA_KIND_MONOUT, 0, "MONOUT0", dp);
        // One output can show either kind of probe, so both lists are joined, analog first, which
        // keeps the numbers ascending as listParam needs.
        std::vector<ListValue> all = analogProbes();
        for (const ListValue& v : digitalProbes())
            all.push_back(v);
        m->add(listParam("PARAM_MONOUT_PROBE", "Probe", all, 0));
        m->add(listParam("PARAM_MONOUT_ENABLE", "Enable", boolList(), 0));
        m->add(rangeParam("PARAM_MONOUT_OUTCH", "Output channel", 0, std::max(0, cfg.channels - 1), 1, 0));
    }
    if (cfg.hasDtSpectrum) {
        d->dt = std::make_unique<DtSpectrum>();
        Node* t = newChild(b, VARN_MCA_KIND_DTSPECTRUM, 0, "DT0", d->dt.get());
        d->dt->node = t;
        t->add(rangeParam("PARAM_DT_SPECTRUM_STEP", "Bin width", 1, 1000, 1, 10, "s", -9));
        t->add(rangeParam("PARAM_DT_SPECTRUM_NBINS", "Bins", 16, DTSPECTRUM_MAXLEN, 1, 1024));
        // Sized for the longest spectrum at once, independent of the bin count in the settings.
        d->dt->counts.assign(static_cast<size_t>(DTSPECTRUM_MAXLEN), 0);
    }
    // Device clock starts at the host's wall clock.
    d->clockOffset = static_cast<double>(std::time(nullptr)) - world().now;
    // Taken once the tree is complete, because settings added later would be missing from the
    // snapshot. The power-on state starts as a copy of this default.
    d->configurations.push_back({"__default", snapshot(*d, true)});
    d->powerOn = d->configurations.front().second;
    d->textEntries = defaultTextEntries(*d);
    return d;
}

// ---------------------------------------------------------------- physics

namespace {

// Counters stop at the 32-bit maximum instead of wrapping to small numbers; callers add in 64 bits
// first so that the overflow can be seen.
uint32_t saturated(uint64_t v)
{
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}

// Turns lines, response and gain into the expected rate of each bin, in counts per second before
// dead time, and into the running sum that drawBin uses. Must have run before weightSum, cdf or
// inputRate are relied on.
void rebuildShape(Channel& c)
{
    Spectrum& s = *c.spectrum;
    size_t n = s.counts.size();
    c.weight.assign(n, 0.0);
    double coarse = c.p("PARAM_CH_ENERGY_COARSE_GAIN")->value;
    double fine = c.p("PARAM_CH_ENERGY_FINE_GAIN")->value;
    // Gain shrinks the energy range: coarse 4 and fine 1 give 3000 keV, which over 8192 bins is
    // about 0.366 keV a bin and puts the 661.657 keV line in bin 1806.
    double fullScale = 12000.0 / (coarse * fine);
    double k = fullScale / double(n);
    const VARN_SIM_Response& r = c.response;
    // Sums everything that hits the detector, whether or not it is recorded, because events
    // outside the spectrum or the levels still cost dead time.
    double input = 0;
    for (const auto& l : c.lines) {
        if (l.rate <= 0 || l.energyKeV <= 0)
            continue;
        input += l.rate;
        double e = l.energyKeV;
        // Share of the line in its full energy peak: near 1 far below the knee, one half at the
        // knee, falling above it for a positive slope. A knee of 0 puts the whole line in the
        // peak.
        double pf = r.peakKnee > 0 ? 1.0 / (1.0 + std::pow(e / r.peakKnee, r.peakSlope)) : 1.0;
        addGaussian(c.weight, k, e, fwhmAt(r, e), l.rate * pf);
        if (!r.continuum)
            continue;
        double rest = l.rate * (1 - pf);
        // Pair production starts at 1022 keV and grows from nothing: the
        // escape share grows with it, as ((E - 1022) / E)^2, so that an
        // escape just above the threshold (that of 1173 keV lands on 662 keV)
        // is as small as a germanium crystal makes it.
        double pair = e > 2 * kElectronKeV ? (e - 2 * kElectronKeV) / e : 0;
        // At 1460.82 keV pair is 438.822 / 1460.82 = 0.300, so its square lets 9 % of the escape
        // fraction through; at 1173.228 keV it is under 2 %. The second escape peak gets half of
        // this, so 1.5 times esc leaves the continuum below.
        double esc = rest * r.escapeFraction * pair * pair;
        if (esc > 0) {
            addGaussian(c.weight, k, e - kElectronKeV, fwhmAt(r, e - kElectronKeV), esc);
            addGaussian(c.weight, k, e - 2 * kElectronKeV, fwhmAt(r, e - 2 * kElectronKeV), esc / 2);
        }
        // Energy left to a photon scattered straight back, by the Compton formula. For 661.657 keV
        // it is about 184 keV, and the rest, about 477 keV, is the Compton edge used for the
        // continuum.
        double ebs = e / (1 + 2 * e / kElectronKeV);
        double bs = rest * r.backscatterFraction;
        addGaussian(c.weight, k, ebs, 3 * fwhmAt(r, ebs), bs);
        // What remains after backscatter and both escape peaks, so that the parts of a line add up
        // to its rate. If the fractions use up more than there is, addContinuum adds nothing.
        addContinuum(c.weight, k, e - ebs, rest - bs - 1.5 * esc);
    }
    if (r.backgroundRate > 0) {
        // Background is flat: the same rate in each bin, whatever the gain.
        input += r.backgroundRate;
        double per = r.backgroundRate / double(n);
        for (auto& w : c.weight)
            w += per;
    }
    // The levels cut the recorded rate only. They come after the input sum, so raising the LLD
    // does not lower the dead time.
    long lo = std::lround(s.lld->value), hi = std::lround(s.uld->value);
    for (long b = 0; b < long(n); ++b)
        if (b < lo || b > hi)
            c.weight[b] = 0;
    // Running sum of the weights; its last entry equals weightSum, the range that drawBin draws
    // from.
    c.cdf.assign(n, 0.0);
    double acc = 0;
    for (size_t b = 0; b < n; ++b) {
        acc += c.weight[b];
        c.cdf[b] = acc;
    }
    c.weightSum = acc;
    c.inputRate = input;
    c.shapeDirty = false;
}

// Picks a bin with probability proportional to its weight. With weights 0, 3, 1 the sums are 0, 3,
// 4: a draw of 0 gives bin 1 and a draw of 3 gives bin 2. upper_bound takes the first sum above
// the draw, which passes over bins without weight; the min covers a draw that rounds up to the
// very end.
size_t drawBin(const Channel& c)
{
    double u = uniform(0, c.weightSum);
    size_t b = std::upper_bound(c.cdf.begin(), c.cdf.end(), u) - c.cdf.begin();
    return std::min(b, c.cdf.size() - 1);
}

// Bin limits, both inclusive. The defaults form an empty window, so without a ROI no bin is
// inside.
struct RoiWindow {
    long lo = 0, hi = -1;
    bool in(size_t b) const { return long(b) >= lo && long(b) <= hi; }
};

// The counts preset looks at the first ROI only. The limits are not clamped here; loops over bins
// must do so.
RoiWindow roiWindow(const Spectrum& s)
{
    RoiWindow w;
    if (s.rois.empty())
        return w;
    w.lo = std::lround(s.rois[0].low->value);
    w.hi = std::lround(s.rois[0].high->value);
    return w;
}

// Stores times in ps, from ns, and the bin as energy, limited to 16 bits. Once the list is full,
// new events are dropped and the old ones kept. A maxEvents of 0 means the general maximum.
void recordListEvent(Channel& c, double timeNs, size_t bin)
{
    Lists& l = c.lists;
    size_t cap = l.maxEvents ? std::min<size_t>(l.maxEvents, LISTS_DATA_MAXLEN) : size_t(LISTS_DATA_MAXLEN);
    if (!l.enable || l.events.size() >= cap)
        return;
    l.events.push_back({static_cast<uint64_t>(timeNs * 1000.0), static_cast<uint16_t>(std::min<size_t>(bin, 65535)), 0});
}

// Adds counts for dt seconds of recorded rate; returns the counts added in
// the ROI window.
uint64_t bulkCounts(Channel& c, double dt, const RoiWindow& roi)
{
    Spectrum& s = *c.spectrum;
    // Share of the time the channel is live, for a fixed dead time per recorded event. An input of
    // 100000 per second with 10000 ns gives 1 / (1 + 1) = 0.5. The same formula is used in addTime
    // and advanceChannel; the three must agree or presets miss their mark.
    double f = 1.0 / (1.0 + c.inputRate * c.response.deadTimeNs * 1e-9);
    double lambda = f * c.weightSum * dt;
    uint64_t inRoi = 0;
    if (lambda <= 0)
        return 0;
    size_t n = s.counts.size();
    uint64_t added = 0;
    // Few expected events are drawn one by one; many are drawn as one Poisson number per bin. Both
    // have the same statistics, and the choice only saves work: with 8192 bins the change comes at
    // 1024 expected events.
    if (lambda < double(n) / 8) {
        uint64_t events = poisson(lambda);
        for (uint64_t e = 0; e < events; ++e) {
            size_t b = drawBin(c);
            s.counts[b] = saturated(uint64_t(s.counts[b]) + 1);
            inRoi += roi.in(b);
            // Event times start at the real time reached so far, so bulkCounts has to run before
            // addTime for the same step. Within a step they are not in time order.
            recordListEvent(c, s.realNs + uniform(0, dt * 1e9), b);
        }
        added = events;
    } else {
        for (size_t b = 0; b < n; ++b) {
            if (c.weight[b] <= 0)
                continue;
            uint64_t k = poisson(f * c.weight[b] * dt);
            s.counts[b] = saturated(s.counts[b] + k);  // a full bin stays full
            added += k;
            if (roi.in(b))
                inRoi += k;
        }
        if (c.lists.enable) {
            // These events are drawn separately from the counts above, so list and spectrum agree
            // in distribution here and not event by event. The limit keeps a long step from
            // drawing more than a list can hold.
            uint64_t m = std::min<uint64_t>(added, LISTS_DATA_MAXLEN);
            for (uint64_t e = 0; e < m; ++e)
                recordListEvent(c, s.realNs + uniform(0, dt * 1e9), drawBin(c));
        }
    }
    s.total += added;
    return inRoi;
}

// Live time is the real time times the live share. Input counts are the expected number, not a
// random draw, so the input rate reads steady.
void addTime(Channel& c, double dt)
{
    Spectrum& s = *c.spectrum;
    double f = 1.0 / (1.0 + c.inputRate * c.response.deadTimeNs * 1e-9);
    s.realNs += dt * 1e9;
    s.liveNs += f * dt * 1e9;
    s.inputCounts += c.inputRate * dt;
}

void advanceMcs(Channel& c, double dt)
{
    Mcs& m = c.mcs;
    Node* n = m.node;
    bool dwell = n->param("PARAM_MCS_SW_DWELL_ENABLE")->value != 0 || n->param("PARAM_MCS_HW_DWELL_ENABLE")->value != 0;
    // Status 1 is a sweep under way, set by startChannel when a dwell is enabled. A dwell enabled
    // in the middle of a run thus waits for the next start.
    if (!dwell || m.status != 1 || m.counts.empty())
        return;
    const double dwellUs = n->param("PARAM_MCS_DWELL_TIME")->value;
    if (dwellUs <= 0)
        return;  // a dwell of 0 is MCS switched off
    const double passesWanted = n->param("PARAM_MCS_PRESET_PASSES")->value;
    const bool replace = n->param("PARAM_MCS_ACQ_MODE")->value == 0;
    double rate = c.inputRate;
    double mode = n->param("PARAM_MCS_MODE")->value;
    if (mode == 1) {
        rate = 0;  // nothing is wired to the external input
    } else if (mode == 2) {
        // Recorded counts inside the SCA window.
        long lo = std::lround(c.p("PARAM_CH_SCA_LLD")->value), hi = std::lround(c.p("PARAM_CH_SCA_ULD")->value);
        double f = 1.0 / (1.0 + c.inputRate * c.response.deadTimeNs * 1e-9), w = 0;
        for (long b = std::max(0L, lo); b <= std::min(long(c.weight.size()) - 1, hi); ++b)
            w += c.weight[size_t(b)];
        rate = f * w;
    }
    // Expected counts in one dwell, the dwell time being in us: 2800 per second over 1e6 us gives
    // 2800.
    const double perDwell = rate * dwellUs * 1e-6;
    const size_t bins = m.counts.size();
    // Time short of a full dwell is carried over, so short steps add up to whole dwells.
    m.dwellElapsedUs += dt * 1e6;
    while (m.dwellElapsedUs >= dwellUs && m.status == 1) {
        // A long step takes its whole passes at once (sums of Poisson
        // counts are Poisson), leaving the last one to the dwell loop, so
        // that a long pause of the host costs no more than one pass.
        double dwells = std::floor(m.dwellElapsedUs / dwellUs);
        if (m.current == 0 && dwells >= 2.0 * double(bins)) {
            // Keeps back one pass for the single dwells. With 1024 channels and 5000 dwells due,
            // floor(4.88) - 1 = 3 passes go at once and 1928 dwells remain, too few to come here
            // again. With a preset, the last wanted pass is also kept back, so that the end of the
            // sweep is always handled below.
            double passes = std::floor(dwells / double(bins)) - 1;
            if (passesWanted > 0)
                passes = std::min(passes, passesWanted - double(m.passes) - 1);
            if (passes >= 1) {
                // In replace mode each pass overwrites the one before, so a single draw stands for
                // the last of them; in sum mode the mean covers the passes together.
                for (auto& v : m.counts)
                    v = replace ? saturated(poisson(perDwell)) : saturated(v + poisson(perDwell * passes));
                m.passes += uint32_t(passes);
                m.dwellElapsedUs -= passes * double(bins) * dwellUs;
                continue;
            }
        }
        m.dwellElapsedUs -= dwellUs;
        uint64_t k = poisson(perDwell);
        m.counts[m.current] = replace ? saturated(k) : saturated(m.counts[m.current] + k);
        if (++m.current >= bins) {
            m.current = 0;
            ++m.passes;
            if (passesWanted > 0 && m.passes >= passesWanted) {
                m.status = 2;
                m.current = uint32_t(bins - 1);  // an ended sweep rests on its last channel
            }
        }
    }
}

void finishAutoset(Channel& c)
{
    stepAutoset(c);
}

// Advances one channel by dt seconds, cutting the step wherever a preset could be reached. Each
// turn of the loop works out the distance to the presets anew, takes the largest piece that cannot
// pass one, and moves counts, time and MCS together by the same piece.
void advanceChannel(Channel& c, double dt)
{
    if (c.shapeDirty)
        rebuildShape(c);
    finishAutoset(c);
    Spectrum& s = *c.spectrum;
    const double inf = std::numeric_limits<double>::infinity();
    // A run that ends inside the step ends at its own moment (stop time).
    const double start = world().now, whole = dt;
    // stopChannel stamps the stop time from world().now, so the clock is set to the part of the
    // step already used. dt must be reduced before this is called. advanceAll puts the clock right
    // again afterwards.
    auto stopHere = [&] {
        world().now = start + (whole - dt);
        stopChannel(c);
    };
    while (c.running && dt > 0) {
        double f = 1.0 / (1.0 + c.inputRate * c.response.deadTimeNs * 1e-9);
        double L = c.p("PARAM_CH_STOP_MODE_LIVETIME")->value;
        double R = c.realPreset->value;
        double T = c.p("PARAM_CH_STOP_MODE_TOTAL_COUNTS")->value;
        double C = c.p("PARAM_CH_STOP_MODE_COUNTS_IN_ROI")->value;
        RoiWindow roi = roiWindow(s);
        uint64_t roiNow = (C > 0) ? s.roiCounts(0) : 0;
        // Counts still missing for each preset. A preset already met, as when a finished run is
        // started again without clearing, stops the run before it gathers more time.
        double remT = T > 0 ? T - double(s.total) : inf;
        double remC = C > 0 ? C - double(roiNow) : inf;
        if (remT <= 0 || remC <= 0) {
            stopHere();
            break;
        }
        double step = dt;
        int limit = 0;  // 1 live, 2 real
        if (L > 0) {
            // Converts missing live time into real time. With 1 s of live time missing and a live
            // share of 0.5, the run needs 2 s more.
            double need = (L - s.liveNs) / (f * 1e9);
            if (need <= 0) {
                stopHere();
                break;
            }
            if (need <= step) {
                step = need;
                limit = 1;
            }
        }
        if (R > 0) {
            double need = (R - s.realNs) / 1e9;
            if (need <= 0) {
                stopHere();
                break;
            }
            if (need <= step) {
                step = need;
                limit = 2;
            }
        }
        // Recorded rates over the whole spectrum and, in rr, inside the ROI. A preset whose rate
        // is 0 can never be reached and does not cut the step.
        double rs = f * c.weightSum;
        double rr = 0;
        if (C > 0 && roi.hi >= roi.lo) {
            long lo = std::max(0L, roi.lo), hi = std::min(long(c.weight.size()) - 1, roi.hi);
            for (long b = lo; b <= hi; ++b)
                rr += c.weight[b];
            rr *= f;
        }
        bool counted = (T > 0 && rs > 0) || (C > 0 && rr > 0);
        if (counted) {
            // Time for which a bulk draw is very unlikely to overshoot: the expected counts stay 6
            // standard deviations and 10 counts below the target. With 10000 counts missing, 10000
            // - 600 - 10 = 9390 are taken in bulk. From 54 missing counts down the result is
            // negative, and single events take over.
            double safe = inf;
            if (T > 0 && rs > 0)
                safe = std::min(safe, (remT - 6 * std::sqrt(remT) - 10) / rs);
            if (C > 0 && rr > 0)
                safe = std::min(safe, (remC - 6 * std::sqrt(remC) - 10) / rr);
            if (safe > 0 && safe < step) {
                bulkCounts(c, safe, roi);
                addTime(c, safe);
                advanceMcs(c, safe);
                dt -= safe;
                continue;
            }
            if (safe <= 0) {
                // Close to a counts preset: one event at a time so that the
                // run stops on the event that reaches it.
                double t = 0;
                bool reached = false;
                while (true) {
                    // Waiting times follow the rate of recorded events, which already includes
                    // dead time. A gap that passes the end of the step can be thrown away, because
                    // an exponential wait has no memory and may be drawn afresh next time.
                    double gap = exponential(rs);
                    if (t + gap > step)
                        break;
                    t += gap;
                    size_t b = drawBin(c);
                    s.counts[b] = saturated(uint64_t(s.counts[b]) + 1);
                    ++s.total;
                    recordListEvent(c, s.realNs + (t)*1e9, b);
                    if (T > 0 && double(s.total) >= T)
                        reached = true;
                    if (C > 0 && roi.in(b) && double(++roiNow) >= C)
                        reached = true;
                    if (reached)
                        break;
                }
                // The run lasts to the deciding event if the preset was reached, else for the
                // whole piece.
                double used = reached ? t : step;
                addTime(c, used);
                advanceMcs(c, used);
                dt -= used;
                if (reached) {
                    stopHere();
                    break;
                }
                if (limit) {
                    // Sets the time to the preset itself, so that rounding cannot leave it a
                    // fraction short and the run reads the exact time asked for.
                    if (limit == 1)
                        s.liveNs = L;
                    else
                        s.realNs = R;
                    stopHere();
                    break;
                }
                continue;
            }
        }
        bulkCounts(c, step, roi);
        addTime(c, step);
        advanceMcs(c, step);
        dt -= step;
        // The same exact ending for a time preset that was reached in a bulk step.
        if (limit) {
            if (limit == 1)
                s.liveNs = L;
            else
                s.realNs = R;
            stopHere();
            break;
        }
    }
}

// Moves the voltage in a straight line towards its target, stopping at it, so the result does not
// depend on how the time is cut up. The target is the set voltage of the active range, or 0 when
// switched off. At 50 V/s a step of 3 s adds at most 150 V.
void advanceHv(HvChannel& h, double dt)
{
    Node* n = h.node;
    long r = std::lround(n->param("PARAM_HVCH_ACTIVE_RANGE")->value);
    Node* rn = n->child(VARN_MCA_KIND_HVRANGE, int32_t(r));
    if (!rn)
        return;
    double target = h.on ? rn->param("PARAM_HVRANGE_VSET")->value : 0.0;
    double up = rn->param("PARAM_HVRANGE_RAMPUP")->value, down = rn->param("PARAM_HVRANGE_RAMPDOWN")->value;
    if (h.vmon < target)
        h.vmon = std::min(target, h.vmon + up * dt);
    else if (h.vmon > target)
        h.vmon = std::max(target, h.vmon - down * dt);
    // Taken after the move, so a ramp that ended in this step no longer shows. Bit 1 is on, 2
    // rising, 4 falling; a channel switched off but still under voltage shows 4 alone.
    int32_t st = 0;
    if (h.on)
        st |= 1;
    if (h.vmon < target)
        st |= 2;
    if (h.vmon > target)
        st |= 4;
    h.status = st;
}

}  // namespace

// Moves every device on by the same stretch of simulated time. Zero, negative or NaN steps do
// nothing.
void advanceAll(double seconds)
{
    World& w = world();
    if (!(seconds > 0))
        return;
    // Long steps are cut so that HV ramps and MCS dwells see a fine clock;
    // spectra take whole steps (their sampling is exact for any length).
    double t0 = w.now;
    for (auto& d : w.devices) {
        w.now = t0;
        for (auto& c : d->channels) {
            // A channel that stops early has moved the clock, so each one starts again from t0.
            w.now = t0;
            advanceChannel(*c, seconds);
            // Lets the autoset look again at the end of the step; advanceChannel has already
            // called it at the start.
            w.now = t0 + seconds;
            finishAutoset(*c);
        }
        w.now = t0;
        for (auto& h : d->hv)
            advanceHv(*h, seconds);
        advanceDtSpectrum(*d, seconds);
    }
    w.now = t0 + seconds;
}

// Does not clear the spectrum: a new run adds to the counts and times already there. The MCS
// position and passes do start over, while its counts stay. running is set before followSync, so a
// repeated call for this channel from there returns at once.
void startChannel(Channel& c)
{
    if (c.running)
        return;
    c.running = true;
    Spectrum& s = *c.spectrum;
    s.startTime = formatClock(c.device->clockOffset + world().now);
    s.stopTime.clear();
    Node* m = c.mcs.node;
    if (m->param("PARAM_MCS_SW_DWELL_ENABLE")->value != 0 || m->param("PARAM_MCS_HW_DWELL_ENABLE")->value != 0) {
        c.mcs.status = 1;
        c.mcs.passes = 0;
        c.mcs.current = 0;
        c.mcs.dwellElapsedUs = 0;
    }
    followSync(c, true);
}

// A channel that is not running keeps its stop time. The caller must have world().now at the
// moment of the stop.
void stopChannel(Channel& c)
{
    if (!c.running)
        return;
    c.running = false;
    c.spectrum->stopTime = formatClock(c.device->clockOffset + world().now);
    // An MCS sweep cut short goes back to idle, while one that finished keeps status 2 as a sign
    // of it.
    if (c.mcs.status == 1)
        c.mcs.status = 0;
    followSync(c, false);
}

// Clears the times together with the counts, so that rates and presets begin from nothing. A
// running channel goes on running, and its start and stop times are not touched.
void clearSpectrum(Spectrum& s)
{
    std::fill(s.counts.begin(), s.counts.end(), 0u);
    s.total = 0;
    s.realNs = s.liveNs = s.inputCounts = 0;
}

// A sweep in progress stays in progress and begins again at channel 0; only the finished state is
// taken back.
void clearMcs(Mcs& m)
{
    std::fill(m.counts.begin(), m.counts.end(), 0u);
    m.current = 0;
    m.passes = 0;
    m.dwellElapsedUs = 0;
    if (m.status == 2)
        m.status = 0;
}

// Makes up WAVEFORM_MAXLEN samples: pulses at random times, each decaying with the decay time
// setting and adding to those before it. a1 must be given, the others may be null. a1 has the
// baseline and noise, a2 the bare pulses, d2 the running state. d1 is written only where a pulse
// starts, so the caller must zero it beforehand.
void fillWaveforms(Channel& c, int16_t* a1, int16_t* a2, uint8_t* d1, uint8_t* d2)
{
    if (c.shapeDirty)
        rebuildShape(c);
    const double periodS = double(c.device->config.samplePeriodPs) * 1e-12;
    const double tauS = c.p("PARAM_CH_TRAP_POLEZERO")->value * 1e-9;
    std::normal_distribution<double> noise(0.0, 2.0);
    int n = WAVEFORM_MAXLEN;
    std::vector<double> v(n, 0.0);
    double rate = c.inputRate;
    double t = exponential(rate > 0 ? rate : 1e-9);
    while (rate > 0 && t < n * periodS) {
        int at = int(t / periodS);
        // Scales the bin to an 8192-bin spectrum and halves it, so the height does not depend on
        // the bin count: bin 1806 of 8192 gives 903, and bin 226 of 1024 gives 904.
        double amp = c.weightSum > 0 ? 4.0 * double(drawBin(c)) * 8192.0 / double(c.cdf.size()) / 8.0 : 0.0;
        for (int i = at; i < n; ++i)
            v[i] += amp * std::exp(-(i - at) * periodS / std::max(tauS, 1e-9));
        if (d1 && at < n)
            d1[at] = 1;
        t += exponential(rate);
    }
    for (int i = 0; i < n; ++i) {
        double x = 1000 + v[i] + noise(world().rng);
        a1[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, x)));
        if (a2)
            a2[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v[i])));
        if (d2)
            d2[i] = c.running ? 1 : 0;
    }
}

// ------------------------------------------------------ clock and configs

std::string formatClock(double epochSeconds)
{
    // Rounds down to whole seconds; the text is in UTC and carries no zone.
    std::time_t t = static_cast<std::time_t>(std::floor(epochSeconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The reverse of formatClock, read as UTC. On failure epochSeconds keeps its old value.
bool parseClock(const std::string& text, double& epochSeconds)
{
    int y, mo, d, h, mi, s;
    char tail;
    // The extra character catches text after the seconds: it would raise the count to 7, and only
    // exactly 6 fields are accepted.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    // Hours, minutes and seconds are also tested for negative numbers, since %2d accepts a sign. A
    // second of 60 is let through, and timegm carries it into the next minute.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0)
        return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    epochSeconds = static_cast<double>(timegm(&tm));
    return true;
}

namespace {

// Works on a node path as well as on a snapshot key, since both begin with the name of the top
// node.
bool isHvKey(const std::string& path)
{
    return path.rfind("HV", 0) == 0;
}

// Walks the tree and stores the writeable settings as "path:codename", with BOARD standing for the
// board's empty path. Parameters with a live function are states and not settings, so they are
// left out even when they can be written.
void collect(const Node& n, bool withHv, Snapshot& out)
{
    if (withHv || !isHvKey(n.path)) {
        for (const auto& p : n.params)
            if ((p->flags & kFlagWriteable) && !p->live)
                out[(n.path.empty() ? std::string("BOARD") : n.path) + ":" + p->codename] = p->value;
    }
    for (const auto& c : n.children)
        collect(*c, withHv, out);
}

// Finds the parameter for a key such as "CH0/SPEC0/ROI1:PARAM_ROI_LOW". Returns null if the colon,
// a node on the path or the codename is missing; owner, if given, is filled as soon as the node is
// found, even when the codename is not.
Param* findKey(Device& d, const std::string& key, Node** owner)
{
    size_t colon = key.find(':');
    if (colon == std::string::npos)
        return nullptr;
    std::string path = key.substr(0, colon), code = key.substr(colon + 1);
    Node* n = d.board.get();
    if (path != "BOARD") {
        size_t at = 0;
        // Goes down one path part at a time, comparing the full path of each child; a part without
        // a match ends the walk with null.
        while (n && at <= path.size()) {
            size_t slash = path.find('/', at);
            std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            Node* next = nullptr;
            for (auto& c : n->children)
                if (c->path == (n->path.empty() ? part : n->path + "/" + part))
                    next = c.get();
            n = next;
            if (slash == std::string::npos)
                break;
            at = slash + 1;
        }
    }
    if (!n)
        return nullptr;
    if (owner)
        *owner = n;
    return n->param(code);
}

}  // namespace

Snapshot snapshot(const Device& d, bool withHv)
{
    Snapshot s;
    collect(*d.board, withHv, s);
    return s;
}

// Works in two rounds: first every entry is looked up and checked, then the accepted ones are
// written. In strict mode the first bad entry returns from the first round, before anything has
// been changed; otherwise bad entries are passed over.
int32_t applySnapshot(Device& d, const Snapshot& s, bool withHv, bool strict)
{
    bool acquiring = d.anyRunning();
    std::vector<std::pair<Param*, double>> todo;
    for (const auto& kv : s) {
        if (!withHv && isHvKey(kv.first))
            continue;
        Param* p = findKey(d, kv.first, nullptr);
        if (!p) {
            if (strict)
                return VARN_MCA_ERR_NOT_FOUND;
            continue;
        }
        int32_t rc = p->check(kv.second, acquiring);
        if (rc) {
            if (strict)
                return rc;
            continue;
        }
        todo.push_back({p, kv.second});
    }
    // The bin count goes first: it resets the ROI and level bounds.
    std::stable_sort(todo.begin(), todo.end(), [](const auto& a, const auto& b) {
        // A true result sorts before a false one, which brings the bin counts to the front. The
        // stable sort leaves the others in the order of the snapshot.
        return (a.first->codename == "PARAM_ENERGY_SPECTRUM_NBINS") > (b.first->codename == "PARAM_ENERGY_SPECTRUM_NBINS");
    });
    for (auto& t : todo) {
        if (t.first->type == kRange && (t.second < t.first->min || t.second > t.first->max))
            continue;  // a bound moved with the bin count
        if (quantised(*t.first, t.second) == t.first->value)
            continue;  // unchanged: no consequences (a load keeps the spectrum)
        t.first->value = quantised(*t.first, t.second);
        if (t.first->onSet)
            t.first->onSet(t.first->value);
    }
    return VARN_MCA_OK;
}

// ---- the configuration text ----
// name=value lines, one a line: a comment and a marker first, the device's
// own entries from "FacilityCode" on, the number of ROIs, every writeable
// setting under its snapshot key ("CH1:PARAM_CH_TRAP_TRISE"), then "$END".

std::vector<std::pair<std::string, std::string>> defaultTextEntries(const Device& d)
{
    // These entries are kept as text and have no parameter behind them; loadConfigText may change
    // their values but adds no names to this list.
    return {{"FacilityCode", "SIM" + std::to_string(d.config.serial)},
            {"WorkingMode", "ATTENDED"},
            {"AcquisitionMode", "MCA"},
            {"FilesPath", "/data/"},
            {"DataFileExtension", ".spe"},
            {"MonthlyFolders", "false"},
            {"NTPstatus", "false"},
            {"eWD", "false"},
            {"iWD", "false"},
            {"WD_request", "host=localhost"},
            {"LogLevel", "1"},
            {"ListsBuffSize", "1024"},
            {"ListsFileFormat", "ASCII"},
            {"SaveLists", "FALSE"},
            {"KeepSaturated", "TRUE"},
            {"Ch_Measurement_Time", "0"},
            {"Counts_Thr_ROI", "0"},
            {"NROIs", std::to_string(d.config.rois)}};
}

std::string configText(const Device& d)
{
    std::string out = ";Configuration of " + d.name + "\n$BEGIN\nModel=" + d.config.model + "\n";
    for (const auto& e : d.textEntries)
        out += e.first + "=" + e.second + "\n";
    Snapshot s = snapshot(d, true);
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so saving and loading do not shift a setting. One place in the buffer is held back for the
    // terminating zero.
    char num[64];
    for (const auto& kv : s) {
        // Locale-independent: the host program may have set a decimal comma.
        auto r = std::to_chars(num, num + sizeof num - 1, kv.second);
        *r.ptr = '\0';
        out += kv.first + "=" + num + "\n";
    }
    out += "$END\n";
    return out;
}

// Reads the whole text before touching the device, so a line that cannot be read leaves it as it
// was. When a key is repeated, the last value counts.
int32_t loadConfigText(Device& d, const std::string& text)
{
    auto trim = [](std::string t) {
        while (!t.empty() && (t.back() == '\r' || t.back() == ' '))
            t.pop_back();
        size_t b = t.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : t.substr(b);
    };
    Snapshot s;
    // Changes go into a copy, which replaces the device's entries only after the settings have
    // been accepted.
    std::vector<std::pair<std::string, std::string>> entries = d.textEntries;
    std::istringstream in(text);
    std::string line;
    bool ended = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        // Ends the reading, so whatever follows is ignored.
        if (line.find("$END") != std::string::npos) {
            ended = true;
            break;
        }
        if (line[0] == '$')
            continue;
        // Splits at the first equals sign, so a value may contain more of them:
        // "WD_request=host=localhost" keeps "host=localhost".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return VARN_MCA_ERR_BAD_FORMAT;
        const std::string key = trim(line.substr(0, eq)), val = trim(line.substr(eq + 1));
        if (key.find(':') == std::string::npos) {
            // The device's own entries: known ones take the new value, the
            // model line is the device's and stays.
            for (auto& e : entries)
                if (e.first == key)
                    e.second = val;
            continue;
        }
        double v = 0;
        // The number must fill the whole value: "12abc" and "1,5" are both refused. The text nan
        // does parse, but check() then turns it down as not finite.
        auto r = std::from_chars(val.data(), val.data() + val.size(), v);
        if (val.empty() || r.ec != std::errc() || r.ptr != val.data() + val.size())
            return VARN_MCA_ERR_BAD_FORMAT;
        s[key] = v;
    }
    // A text without the end marker was cut short; loading a part of the settings would leave a
    // mixture.
    if (!ended)
        return VARN_MCA_ERR_BAD_FORMAT;
    // Strict, and with HV settings included: one unknown key or refused value fails the load as a
    // whole.
    const int32_t rc = applySnapshot(d, s, true, true);
    if (rc == VARN_MCA_OK)
        d.textEntries = entries;
    return rc;
}

}  // namespace vsim
