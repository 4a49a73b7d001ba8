// Searches by key, range and flag at the four levels, and the filters that cut
// the store down to listed records.
//
// Method 51 (nuclide type) reads argument 1 as an int bit mask at the nuclide,
// decay and radiation levels alike: a record matches when the NucType of its
// nuclide has a bit in common with the mask.
// Method 190 (radiation subtype) reads argument 1 as an int subtype number and
// the optional argument 2 as an int upper bound: a line matches when its
// Subtype equals argument 1, or lies in [argument 1, argument 2] when given.
#include "CNUC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace {

// The order of these values matters: MethodAt compares levels with >=, so a deeper level has to
// stay numerically greater than the ones above it.
enum Level { LvElement, LvNuclide, LvDecay, LvRadiation };
enum class Order { Id, Key, Energy, Nearest };

// Wraps the caller's array. push does no bounds check, so every walk tests full() before it
// pushes; a zero or negative capacity counts as full from the start.
struct Output {
    int* results;
    int capacity;
    int n = 0;
    bool full() const { return n >= capacity; }
    void push(int v) { results[n++] = v; }
};

// Methods accumulate with depth: a level accepts its own set and the sets of the levels above it.
// Method 50, for example, is refused at the element level but works on nuclides, decays and lines.
// A new method needs an entry here, a case in BuildPlan and, where it applies, a place in
// NeedsArg1 and NeedsArg2.
bool MethodAt(int method, Level lv)
{
    static const std::set<int> e = {10, 20, 30, 31};
    static const std::set<int> n = {40, 50, 51, 60, 70, 80, 90, 91, 99};
    static const std::set<int> d = {100, 110, 120, 121, 130, 140, 150, 160, 170, 180, 181, 189};
    static const std::set<int> r = {190, 200, 201, 210, 220, 230, 240, 250, 251, 252, 259};
    if (e.count(method)) return true;
    if (lv >= LvNuclide && n.count(method)) return true;
    if (lv >= LvDecay && d.count(method)) return true;
    return lv == LvRadiation && r.count(method);
}

// Methods whose first argument must be given.
bool NeedsArg1(int m) { return m != 10 && m != 20; }
// Methods whose second argument must be given.
bool NeedsArg2(int m)
{
    switch (m) {
    case 40: case 50: case 60: case 70: case 80: case 90: case 110: case 120: case 130: case 140:
    case 170: case 180: case 200: case 201: case 210: case 220: case 230: case 240: case 250:
        return true;
    default:
        return false;
    }
}

// A flag array ends at its first 0 or after NUC_FLAGS_SIZE entries, whichever comes first, so a
// completely filled array needs no terminator.
bool HasFlag(const int* flags, int id)
{
    for (int i = 0; i < NUC_FLAGS_SIZE && flags[i] != 0; ++i)
        if (flags[i] == id) return true;
    return false;
}

// Mode 1 asks for all listed flags, mode 2 for at least one; another mode matches nothing. With
// record flags {3, 5} and list {3, 7}, mode 1 gives false and mode 2 gives true. An empty list
// matches in mode 1 only.
bool FlagTest(const int* flags, const int* list, int mode)
{
    if (list[0] == 0) return mode == 1;
    bool result = mode == 1;
    for (int i = 0; i < NUC_FLAGS_SIZE && list[i] != 0; ++i) {
        bool found = HasFlag(flags, list[i]);
        if (mode == 1) result = result && found;
        else if (mode == 2) result = result || found;
    }
    return result;
}

// Both ends are included. A NaN value or bound fails the comparisons, so it never matches.
bool InRange(double v, double lo, double hi) { return lo <= v && v <= hi; }

// These helpers unpack one key, whose top bit is masked off here. For 0x9B213012 they give Z 27, N
// 33, mode 3, metastable digit 0 and subtype 18. Masking a key to its top 8, 16 or 24 bits yields
// the key of its element, nuclide or decay.
int ZOf(uint32_t k) { return int((k >> 24) & 0x7F); }
int NOf(uint32_t k) { return int((k >> 16) & 0xFF); }
int ModeOf(uint32_t k) { return int((k >> 12) & 0xF); }
int MetaOf(uint32_t k) { return int((k >> 8) & 0xF); }
int SubOf(uint32_t k) { return int(k & 0xFF); }

// Lets WalkLines treat the store's owning pointers and the raw pointers of a listed index alike.
template <class P> const CRadiation* Ptr(const P& p) { return &*p; }

// The first entry of an index above or at a key, or above an energy: the
// store's maps answer themselves, a list's sorted arrays by a search.
template <class Map>
auto KeyFrom(const Map& m, uint32_t lo) {
  return m.lower_bound(lo);
}
template <class Map>
auto EnergyAbove(const Map& m, double lo) {
  return m.upper_bound(lo);
}
// As a non-template, this overload wins over the generic one for a vector of this type. The vector
// must already be sorted by key, which IndexLines sees to.
auto KeyFrom(const std::vector<std::pair<uint32_t, const CRadiation*>>& v, uint32_t lo) {
  return std::lower_bound(
      v.begin(), v.end(), lo,
      [](const std::pair<uint32_t, const CRadiation*>& e, uint32_t k) { return e.first < k; });
}
auto EnergyAbove(const std::vector<std::pair<double, const CRadiation*>>& v, double lo) {
  return std::upper_bound(v.begin(), v.end(), lo,
                          [](double e, const std::pair<double, const CRadiation*>& x) {
                            // This has to be the same ordering that IndexLines sorts byEnergy
                            // with, otherwise the binary search is not valid. Note that
                            // upper_bound passes the searched value first and the element second,
                            // the reverse of lower_bound.
                            return CNUC::EnergyLess()(e, x.first);
                          });
}

} // namespace

namespace tessik_search {

// One search: the criterion of a method over a key (and the line at the
// radiation level), with the key range and walk order it implies.
struct Plan {
    // The second parameter is null at the three upper levels, so a test that reads the line may
    // only belong to a method MethodAt allows at the radiation level alone.
    std::function<bool(uint32_t, const CRadiation*)> test;
    // The default range spans all keys with the top bit set. Keys are compared as unsigned
    // numbers; the same keys are negative once returned as int.
    uint32_t lo = 0x80000000u, hi = 0xFFFFFFFFu;
    Order order = Order::Key;
    double eLo = 0, eHi = 0, centre = 0;
};

} // namespace tessik_search

using tessik_search::Plan;

// Turns a method number and its untyped arguments into a Plan. RunSearch must have checked the
// required arguments for null first, since the cases dereference them freely. The test outlives
// this call, so it captures bounds, text and lists by value and refers only to the store. Returns
// false for a method without a case.
static bool BuildPlan(const CNUC& s, Level lv, int m, const void* a1, const void* a2, Plan& p)
{
    const int* i1 = static_cast<const int*>(a1);
    const int* i2 = static_cast<const int*>(a2);
    const double* d1 = static_cast<const double*>(a1);
    const double* d2 = static_cast<const double*>(a2);
    const char* t1 = static_cast<const char*>(a1);
    p.order = lv == LvRadiation ? Order::Id : Order::Key;

    // These three lookups mask the key down to the ancestor they need, so one test serves the
    // level itself and the levels below it. They return null when the store has no such record,
    // which the tests treat as no match.
    auto element = [&s](uint32_t k) -> const CElement* {
        auto it = s.Elements().find(k & 0xFF000000u);
        return it == s.Elements().end() ? nullptr : it->second.get();
    };
    auto nuclide = [&s](uint32_t k) -> const CNuclide* {
        auto it = s.Nuclides().find(k & 0xFFFF0000u);
        return it == s.Nuclides().end() ? nullptr : it->second.get();
    };
    auto decay = [&s](uint32_t k) -> const CDecay* {
        auto it = s.Decays().find(k & 0xFFFFFF00u);
        return it == s.Decays().end() ? nullptr : it->second.get();
    };
    // The bounds are read now, while the caller's arguments are at hand. For a decay or a line,
    // the value tested is that of its parent nuclide.
    auto nucRange = [&](double CNuclide::*f) {
        double lo = *d1, hi = *d2;
        p.test = [=](uint32_t k, const CRadiation*) {
            const CNuclide* n = nuclide(k);
            return n && InRange(n->*f, lo, hi);
        };
    };
    auto decRange = [&](double CDecay::*f) {
        double lo = *d1, hi = *d2;
        p.test = [=](uint32_t k, const CRadiation*) {
            const CDecay* d = decay(k);
            return d && InRange(d->*f, lo, hi);
        };
    };
    auto radRange = [&](double CRadiation::*f) {
        double lo = *d1, hi = *d2;
        p.test = [=](uint32_t, const CRadiation* r) { return InRange(r->*f, lo, hi); };
    };
    // Switching to key order is essential at the radiation level: the walk by id ignores lo and hi
    // and would return every line. It also means that these searches list lines by key instead of
    // by id.
    auto keyRange = [&](uint32_t lo, uint32_t hi) {
        p.lo = lo;
        p.hi = hi;
        p.order = Order::Key;
        p.test = [](uint32_t, const CRadiation*) { return true; };
    };
    std::vector<int> list;
    int mode = 1;
    if (m == 31 || m == 91 || m == 181 || m == 251) {
        // Copies the flags with a closing 0, so the test holds its own list and FlagTest finds an
        // end even when the caller filled all NUC_FLAGS_SIZE entries.
        for (int i = 0; i < NUC_FLAGS_SIZE && i1[i] != 0; ++i) list.push_back(i1[i]);
        list.push_back(0);
        if (i2) mode = *i2;
        p.order = Order::Key;
    }

    switch (m) {
    case 10:
        p.test = [](uint32_t, const CRadiation*) { return true; };
        break;
    case 20: {
        uint32_t zf = i1 ? uint32_t(*i1 & 0x7F) : 0, zt = i2 ? uint32_t(*i2 & 0x7F) : 127;
        // The upper bound fills the 24 bits below Z, so everything under the last element is
        // included. Z 26 to 27 gives 0x9A000000 to 0x9BFFFFFF.
        keyRange(0x80000000u | zf << 24, 0x80FFFFFFu | zt << 24);
        if (zf > zt) p.test = [](uint32_t, const CRadiation*) { return false; };
        break;
    }
    case 30: {
        uint32_t z = uint32_t(CElement::GetElement(t1));
        keyRange(0x80000000u | z << 24, 0x80FFFFFFu | z << 24);
        break;
    }
    case 31:
        p.test = [=](uint32_t k, const CRadiation*) { const CElement* e = element(k); return e && FlagTest(e->Flags, list.data(), mode); };
        break;
    case 40: {
        int lo = *i1, hi = *i2;
        p.test = [=](uint32_t k, const CRadiation*) { return lo <= NOf(k) && NOf(k) <= hi; };
        break;
    }
    case 50: {
        int lo = *i1, hi = *i2;
        // Keys hold N rather than the mass number, so the mass is computed as Z + N: 27 + 33 gives
        // 60.
        p.test = [=](uint32_t k, const CRadiation*) { int a = ZOf(k) + NOf(k); return lo <= a && a <= hi; };
        break;
    }
    case 51: {
        int mask = *i1;
        p.test = [=](uint32_t k, const CRadiation*) { const CNuclide* n = nuclide(k); return n && (n->NucType & mask) != 0; };
        break;
    }
    case 60: nucRange(&CNuclide::Abundancyv); break;
    case 70: nucRange(&CNuclide::Abundancye); break;
    case 80: nucRange(&CNuclide::MassExcv); break;
    case 90: nucRange(&CNuclide::MassExce); break;
    case 91:
        p.test = [=](uint32_t k, const CRadiation*) { const CNuclide* n = nuclide(k); return n && FlagTest(n->Flags, list.data(), mode); };
        break;
    case 99: {
        // Takes the element's key as the start and covers all keys that share its top byte.
        // Methods 189 and 259 do the same one and two levels further down, with 16 and 8 free
        // bits.
        uint32_t e = uint32_t(s.GetElementKey(*i1));
        keyRange(e, e | 0x00FFFFFFu);
        break;
    }
    case 100: {
        int v = *i1;
        p.test = [=](uint32_t k, const CRadiation*) { return ModeOf(k) == v; };
        break;
    }
    case 110: {
        int lo = *i1, hi = *i2;
        p.test = [=](uint32_t k, const CRadiation*) { return lo <= MetaOf(k) && MetaOf(k) <= hi; };
        break;
    }
    case 120: case 130: {
        int lo = *i1, hi = *i2;
        bool z = m == 120;
        p.test = [=](uint32_t k, const CRadiation*) {
            const CDecay* d = decay(k);
            if (!d) return false;
            int v = z ? d->daughterZ : d->daughterA;
            return lo <= v && v <= hi;
        };
        break;
    }
    case 121: {
        int z = CElement::GetElement(t1);
        p.test = [=](uint32_t k, const CRadiation*) { const CDecay* d = decay(k); return d && d->daughterZ == z; };
        break;
    }
    case 140: decRange(&CDecay::Branching); break;
    case 150: case 160: {
        // The text is copied and compared as a whole, so case and spacing must match exactly; a
        // prefix is not enough.
        std::string text(t1);
        bool jpi = m == 150;
        p.test = [=](uint32_t k, const CRadiation*) {
            const CDecay* d = decay(k);
            return d && text == (jpi ? d->JPi : d->hlStr);
        };
        break;
    }
    case 170: decRange(&CDecay::hlv); break;
    case 180: decRange(&CDecay::hle); break;
    case 181:
        p.test = [=](uint32_t k, const CRadiation*) { const CDecay* d = decay(k); return d && FlagTest(d->Flags, list.data(), mode); };
        break;
    case 189: {
        uint32_t n = uint32_t(s.GetNuclideKey(*i1));
        keyRange(n, n | 0x0000FFFFu);
        break;
    }
    case 190: {
        int lo = *i1, hi = i2 ? *i2 : *i1;
        p.test = [=](uint32_t k, const CRadiation*) { return lo <= SubOf(k) && SubOf(k) <= hi; };
        break;
    }
    case 200:
        // The window is applied by the energy walks in WalkLines, which do not call the test.
        p.order = Order::Energy;
        p.eLo = *d1;
        p.eHi = *d2;
        p.test = [](uint32_t, const CRadiation*) { return true; };
        break;
    case 201:
        p.order = Order::Nearest;
        p.centre = *d1;
        // The second argument is a distance to either side: 661 and 2 give a window from 659 to
        // 663, with 659 itself left out and 663 included.
        p.eLo = *d1 - *d2;
        p.eHi = *d1 + *d2;
        p.test = [](uint32_t, const CRadiation*) { return true; };
        break;
    case 210: radRange(&CRadiation::Ee); break;
    case 220: radRange(&CRadiation::RadIntv); break;
    case 230: radRange(&CRadiation::RadInte); break;
    case 240: radRange(&CRadiation::Dosev); break;
    case 250: radRange(&CRadiation::Dosee); break;
    case 251:
        p.test = [=](uint32_t, const CRadiation* r) { return FlagTest(r->Flags, list.data(), mode); };
        break;
    case 252: {
        // This argument is read as a single byte, unlike the int arguments of the other methods;
        // any nonzero value asks for key lines.
        bool want = *static_cast<const unsigned char*>(a1) != 0;
        p.order = Order::Key;
        p.test = [=](uint32_t, const CRadiation* r) { return r->Keyline == want; };
        break;
    }
    case 259: {
        uint32_t d = uint32_t(s.GetDecayModeKey(*i1));
        keyRange(d, d | 0xFFu);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Walks a key-ordered map of one of the first three levels.
template <class Map>
static void WalkLevel(const Map& m, const Plan& p, Output& out)
{
    // Starts at the first key in range and stops past the last, so a narrow range does not visit
    // the whole map. Only the key is used, which is why RunSearch can also pass its map of listed
    // keys.
    for (auto it = m.lower_bound(p.lo); it != m.end() && it->first <= p.hi && !out.full(); ++it)
        if (p.test(it->first, nullptr)) out.push(int(it->first));
}

template <class ById, class ByKey, class ByEnergy>
static void WalkLines(const ById& byId, const ByKey& byKey, const ByEnergy& byEnergy, const Plan& p, Output& out)
{
    switch (p.order) {
    case Order::Id:
        for (auto it = byId.begin(); it != byId.end() && !out.full(); ++it) {
            const CRadiation* r = Ptr(it->second);
            if (p.test(uint32_t(r->GetKey()), r)) out.push(r->RadId);
        }
        break;
    case Order::Key:
      for (auto it = KeyFrom(byKey, p.lo); it != byKey.end() && it->first <= p.hi && !out.full();
           ++it)
        if (p.test(it->first, it->second)) out.push(it->second->RadId);
      break;
    case Order::Energy:
        // Half-open window: a line exactly at the lower edge is out.
        for (auto it = EnergyAbove(byEnergy, p.eLo);
             it != byEnergy.end() && it->first <= p.eHi && !out.full(); ++it)
          out.push(it->second->RadId);
        break;
    case Order::Nearest: {
        // All hits are collected before the capacity applies, because the nearest line may come
        // late in energy order. With centre 100, distance 10, capacity 1 and lines at 95 and 101,
        // the result is the line at 101; stopping early would have returned 95.
        std::vector<std::pair<double, int>> hits;
        for (auto it = EnergyAbove(byEnergy, p.eLo); it != byEnergy.end() && it->first <= p.eHi;
             ++it)
          hits.emplace_back(std::fabs(it->first - p.centre), it->second->RadId);
        // The stable sort leaves lines at equal distance in the order of the energy index.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
        for (size_t i = 0; i < hits.size() && !out.full(); ++i) out.push(hits[i].second);
        break;
    }
    }
}

constexpr int kKeptListMin = 64;

// Builds for a list of line ids the same three orders the store keeps for all lines. Ids that the
// store lacks are skipped. The entries point at the store's records without owning them, so the
// index is usable only while those records exist.
void CNUC::IndexLines(const CNUC& s, const int* keys, int count, ListedLines& out)
{
    out.keys.assign(keys, keys + count);
    // LinesOf compares this number with the store's, so an index built before a filter ran is not
    // used again.
    out.generation = s.linesGeneration;
    for (int i = 0; i < count; ++i) {
        auto it = s.RadiationsById().find(keys[i]);
        if (it == s.RadiationsById().end()) continue;
        const CRadiation* r = it->second.get();
        out.byId.emplace_back(r->RadId, r);
        out.byKey.emplace_back(uint32_t(r->GetKey()), r);
        out.byEnergy.emplace_back(r->Ev, r);
    }
    const auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(out.byId.begin(), out.byId.end(), byFirst);
    out.byId.erase(std::unique(out.byId.begin(), out.byId.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   out.byId.end());
    std::stable_sort(out.byKey.begin(), out.byKey.end(), byFirst);
    std::stable_sort(out.byEnergy.begin(), out.byEnergy.end(),
                     [](const auto& a, const auto& b) { return EnergyLess()(a.first, b.first); });
}

// Keeps the index of the last long list, so repeated searches over the same ids skip the sorting.
// The ids must agree in number and order. The returned shared pointer keeps the index alive if
// another call replaces the kept one meanwhile.
std::shared_ptr<const CNUC::ListedLines> CNUC::LinesOf(const int* keys, int count) const
{
    std::lock_guard<std::mutex> lock(listedMutex);
    // The sizes are compared before std::equal runs, since it reads as many kept keys as the
    // caller passed.
    if (listed && listed->generation == linesGeneration && listed->keys.size() == size_t(count) &&
        std::equal(keys, keys + count, listed->keys.begin()))
        return listed;
    auto fresh = std::make_shared<ListedLines>();
    IndexLines(*this, keys, count, *fresh);
    listed = fresh;
    return listed;
}

// Common path of the four searches: check the arguments, build the plan, then walk either the
// whole level or the listed entries. Null keys mean the whole level, whereas a list with no known
// entry finds nothing.
static int RunSearch(const CNUC& s, Level lv, const int* keys, int keyCount, int* results, int capacity,
                     int* count, int method, const void* a1, const void* a2)
{
    if (!results) return -102;
    if (lv == LvDecay && !count) return -102;
    // A method that does not apply at this level is not reported as an error: the status is 0, and
    // neither results nor count is written.
    if (!MethodAt(method, lv)) return 0;
    if ((NeedsArg1(method) && !a1) || (NeedsArg2(method) && !a2)) return -14;
    Plan plan;
    if (!BuildPlan(s, lv, method, a1, a2, plan)) return 0;
    Output out{results, capacity};

    if (lv != LvRadiation) {
        if (!keys) {
            if (lv == LvElement) WalkLevel(s.Elements(), plan, out);
            else if (lv == LvNuclide) WalkLevel(s.Nuclides(), plan, out);
            else WalkLevel(s.Decays(), plan, out);
        } else {
            // Gather every match first and write afterwards: a caller may
            // pass one array as both its keys and its results.
            std::map<uint32_t, bool> work;
            // Listed keys are first converted to keys of this level, and those not in the store
            // are dropped. The map merges duplicates and sorts, so results come in key order, not
            // in the order of the list.
            for (int i = 0; i < keyCount; ++i) {
                uint32_t k;
                bool found;
                if (lv == LvElement) {
                    k = uint32_t(s.GetElementKey(keys[i]));
                    found = s.Elements().count(k) != 0;
                } else if (lv == LvNuclide) {
                    k = uint32_t(s.GetNuclideKey(keys[i]));
                    found = s.Nuclides().count(k) != 0;
                } else {
                    k = uint32_t(s.GetDecayModeKey(keys[i]));
                    found = s.Decays().count(k) != 0;
                }
                if (found) work.emplace(k, true);
            }
            WalkLevel(work, plan, out);
        }
    } else if (!keys) {
        // The whole level is walked in place: nothing is copied per call.
        WalkLines(s.RadiationsById(), s.RadiationsByKey(), s.RadiationsByEnergy(), plan, out);
    } else {
        // A short list (a nuclide's own lines) costs less to index than to
        // compare with the kept one.
        if (keyCount >= kKeptListMin) {
            const std::shared_ptr<const CNUC::ListedLines> lines = s.LinesOf(keys, keyCount);
            WalkLines(lines->byId, lines->byKey, lines->byEnergy, plan, out);
        } else {
            CNUC::ListedLines lines;
            // The index is complete before the first result is written, so here too the caller may
            // pass one array as both keys and results.
            CNUC::IndexLines(s, keys, keyCount, lines);
            WalkLines(lines.byId, lines.byKey, lines.byEnergy, plan, out);
        }
    }
    // This is the number of entries written, not of all matches; a count equal to the capacity may
    // mean that more exist.
    if (count) *count = out.n;
    return 0;
}

// The int after each argument is ignored, so nothing checks the argument's type or size: the
// caller must pass what the method reads.
int CNUC::SearchELM(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                    const void* arg1, int, const void* arg2, int)
{
    return RunSearch(*this, LvElement, keys, keyCount, results, capacity, count, method, arg1, arg2);
}

int CNUC::SearchNUC(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                    const void* arg1, int, const void* arg2, int)
{
    return RunSearch(*this, LvNuclide, keys, keyCount, results, capacity, count, method, arg1, arg2);
}

// Unlike the other three searches, this one requires count and returns -102 without it.
int CNUC::SearchDEC(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                    const void* arg1, int, const void* arg2, int)
{
    return RunSearch(*this, LvDecay, keys, keyCount, results, capacity, count, method, arg1, arg2);
}

int CNUC::SearchRAD(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                    const void* arg1, int, const void* arg2, int)
{
    return RunSearch(*this, LvRadiation, keys, keyCount, results, capacity, count, method, arg1, arg2);
}

// ---- filters -----------------------------------------------------------------

namespace {

// Keys and line ids that survive a filter. Being sets, they absorb overlapping entries, such as a
// nuclide listed twice.
struct Keep {
    std::set<uint32_t> e, n, d;
    std::set<int> r;
};

} // namespace

// The lines of a decay differ from its key only in the low byte, so they form one run in the key
// index: 0x9B213000 owns the keys up to 0x9B2130FF.
static void KeepDecayLines(const CNUC& s, uint32_t dk, Keep& keep)
{
    keep.d.insert(dk);
    const auto& byKey = s.RadiationsByKey();
    for (auto it = byKey.lower_bound(dk); it != byKey.end() && it->first <= (dk | 0xFFu); ++it)
        keep.r.insert(it->second->RadId);
}

static void KeepNuclideTree(const CNUC& s, uint32_t nk, Keep& keep)
{
    keep.n.insert(nk);
    const auto& decs = s.Decays();
    for (auto it = decs.lower_bound(nk); it != decs.end() && it->first <= (nk | 0xFFFFu); ++it)
        KeepDecayLines(s, it->first, keep);
}

// Keeps the records above a key so that a surviving entry still has its element and nuclide.
// Siblings are not added: they go unless they are listed themselves.
static void KeepParents(const CNUC& s, uint32_t key, Keep& keep)
{
    if (s.Elements().count(key & 0xFF000000u)) keep.e.insert(key & 0xFF000000u);
    if (s.Nuclides().count(key & 0xFFFF0000u)) keep.n.insert(key & 0xFFFF0000u);
}

// Gathers what to keep for each listed entry, then swaps in the kept records;
// nothing changes until every new index is built.
static int ApplyFilter(CNUC& s, const int* keys, int keyCount, int kind, CNUC::ElementMap& em, CNUC::NuclideMap& nm,
                       CNUC::DecayMap& dm, CNUC::RadIdMap& rm, CNUC::RadKeyMap& km, CNUC::RadEnergyMap& xm, int& last)
{
    Keep keep;
    // Entries the store lacks are skipped. A null or empty list therefore keeps nothing and
    // empties the whole store.
    for (int i = 0; keys && i < keyCount; ++i) {
        int key = keys[i];
        if (kind == 0) {
            uint32_t ek = uint32_t(s.GetElementKey(key));
            if (!em.count(ek)) continue;
            keep.e.insert(ek);
            for (auto it = nm.lower_bound(ek); it != nm.end() && it->first <= (ek | 0x00FFFFFFu); ++it)
                KeepNuclideTree(s, it->first, keep);
        } else if (kind == 1) {
            uint32_t nk = uint32_t(s.GetNuclideKey(key));
            if (!nm.count(nk)) continue;
            KeepParents(s, nk, keep);
            KeepNuclideTree(s, nk, keep);
        } else if (kind == 2) {
            uint32_t dk = uint32_t(s.GetDecayModeKey(key));
            if (!dm.count(dk)) continue;
            KeepParents(s, dk, keep);
            KeepDecayLines(s, dk, keep);
        } else {
            auto it = rm.find(key);
            if (it == rm.end()) continue;
            uint32_t rk = uint32_t(it->second->GetKey());
            KeepParents(s, rk, keep);
            if (dm.count(rk & 0xFFFFFF00u)) keep.d.insert(rk & 0xFFFFFF00u);
            keep.r.insert(key);
        }
    }

    CNUC::RadKeyMap newKey;
    CNUC::RadEnergyMap newEnergy;
    // The source is already in order, so inserting at the end avoids a search for each entry.
    for (auto& [k, r] : km)
        if (keep.r.count(r->RadId)) newKey.emplace_hint(newKey.end(), k, r);
    for (auto& [e, r] : xm)
        if (keep.r.count(r->RadId)) newEnergy.emplace_hint(newEnergy.end(), e, r);

    // From here on nothing allocates: nodes move between maps.
    auto cut = [](auto& m, const auto& kept) {
        std::remove_reference_t<decltype(m)> out;
        for (auto it = m.begin(); it != m.end();) {
            // extract invalidates the iterator of the moved node, so the next position is taken
            // first.
            auto next = std::next(it);
            if (kept.count(it->first)) out.insert(m.extract(it));
            it = next;
        }
        // After the swap, out holds the dropped records, which are destroyed when the lambda
        // returns.
        m.swap(out);
    };
    cut(em, keep.e);
    cut(nm, keep.n);
    cut(dm, keep.d);
    // The key and energy indexes hold plain pointers to lines, so they are replaced before cut(rm,
    // keep.r) destroys the dropped ones.
    km.swap(newKey);
    xm.swap(newEnergy);
    cut(rm, keep.r);
    // The highest id still present, or 1 when no line is left.
    last = rm.empty() ? 1 : std::max(1, rm.rbegin()->first);
    return 0;
}

// Keeps the listed elements with all nuclides, decays and lines below them. Like the other
// filters, it raises linesGeneration first, so that no kept index with pointers to dropped lines
// is used afterwards.
int CNUC::FilterElement(const int* keys, int keyCount)
{
    ++linesGeneration;
    const int status = ApplyFilter(*this, keys, keyCount, 0, elementMap, nuclideMap, decayMap, radiationById,
                                   radiationByKey, radiationByEnergy, LastIndex);
    UnindexRemovedRadiations();
    return status;
}

// Keeps the listed nuclides with everything below them, plus their elements.
int CNUC::FilterNuclide(const int* keys, int keyCount)
{
    ++linesGeneration;
    const int status = ApplyFilter(*this, keys, keyCount, 1, elementMap, nuclideMap, decayMap, radiationById,
                                   radiationByKey, radiationByEnergy, LastIndex);
    UnindexRemovedRadiations();
    return status;
}

// Keeps the listed decays with their lines and parents; other decays of the same nuclide are
// dropped.
int CNUC::FilterDecayMode(const int* keys, int keyCount)
{
    ++linesGeneration;
    const int status = ApplyFilter(*this, keys, keyCount, 2, elementMap, nuclideMap, decayMap, radiationById,
                                   radiationByKey, radiationByEnergy, LastIndex);
    UnindexRemovedRadiations();
    return status;
}

// Keeps only the listed lines and the decay, nuclide and element above each, so a decay may be
// left with part of its lines.
int CNUC::FilterRadiation(const int* radIds, int count)
{
    ++linesGeneration;
    const int status = ApplyFilter(*this, radIds, count, 3, elementMap, nuclideMap, decayMap, radiationById,
                                   radiationByKey, radiationByEnergy, LastIndex);
    UnindexRemovedRadiations();
    return status;
}
