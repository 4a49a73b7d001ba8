// The built-in nuclear library: it loads, its keys are consistent, the
// well-known lines carry their evaluated values, and regenerating it from the
// data tables gives the committed file byte for byte.
#include "CNUC.h"
#include "NukeTables.h"
#include "elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Both paths are relative, so the tests must be started from the folder that holds velotra and
// tessik.
const char* const kLibrary = "velotra/resources/nukeLib.xml";
const char* const kTables = "tessik/data/nukedata";

constexpr double kMinute = 60.0;
constexpr double kDay = 86400.0;
constexpr double kYear = 365.2422 * kDay;

// Binary mode keeps line ends as they are, which a byte-for-byte comparison needs. A file that
// can't be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scratch folder removed with the fixture.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // The process id keeps parallel test runs apart, and the object's address keeps two live
        // TempDirs of one process apart.
        path = fs::temp_directory_path() / ("nukedata_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal through ec instead of throwing from the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The library is loaded once for the whole suite and shared through static members. The tests only
// read it; one that changed the store would affect those that run after it.
class Library : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        store = new CNUC;
        // The status is only kept here. SetUp asserts it before each test, so after a failed load
        // no test body runs on a half-filled store.
        loadResult = store->OpenXML(kLibrary);
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }
    void SetUp() override { ASSERT_EQ(loadResult, 0) << "cannot load " << kLibrary; }

    // The line of nuclide Z, A (metastable state meta) closest to the energy.
    static const CRadiation* FindLine(int Z, int A, int meta, double energy)
    {
        // Walks the energy index from energy - 1 to energy + 1 keV, both ends included, and keeps
        // the closest line of the wanted level. For 1332.492 that is 1331.492 to 1333.492. The
        // result is null if the window holds no such line, and the store keeps ownership of it.
        const CRadiation* best = nullptr;
        for (auto it = store->RadiationsByEnergy().lower_bound(energy - 1.0);
             it != store->RadiationsByEnergy().end() && it->first <= energy + 1.0; ++it) {
            const CRadiation* r = it->second;
            // Radiations store the neutron number, so A is converted first: Co-60 is Z 27, N 33.
            if (r->Z != Z || r->N != A - Z || r->MetaStable != meta) continue;
            if (!best || std::fabs(r->Ev - energy) < std::fabs(best->Ev - energy)) best = r;
        }
        return best;
    }

    static CNUC* store;
    static int loadResult;
};

CNUC* Library::store = nullptr;
// Starts as a failure, so SetUp passes only after OpenXML has returned 0.
int Library::loadResult = -1;

TEST_F(Library, RootTextsAndSearchFlags)
{
    char text[256];
    store->GetVersion(text);
    EXPECT_STREQ(text, "0.5.95");
    store->GetDate(text);
    EXPECT_STREQ(text, "10/12/2018");
    store->GetNUDATVersion(text);
    EXPECT_STREQ(text, "1.0");
    store->GetNUDATDate(text);
    EXPECT_STREQ(text, "2011");

    struct Flag {
        int id;
        const char* tag;
        const char* descr;
    } const expected[] = {
        {1, "DetRes", "Radiation usually used for detector certification "},
        {2, "U238series", "U238 natural decay chain"},
        {3, "U235series", "U235 natural decay chain"},
        {4, "Th232series", "Th232 natural decay chain"},
        {5, "Calib", "Most used radiations for energy and shape calibrations"},
    };
    int count = 0;
    // The count is asserted before the loop because it also bounds the index into expected.
    store->SearchFlagGetNrOfFlags(&count);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        int id = 0;
        char tag[32], descr[256];
        // Flags are fetched by position from 0, while their ids start at 1: position 4 gives id 5.
        ASSERT_EQ(store->SearchFlagGet(i, &id, tag, descr), 0);
        EXPECT_EQ(id, expected[i].id);
        EXPECT_STREQ(tag, expected[i].tag);
        EXPECT_STREQ(descr, expected[i].descr);
    }
}

TEST_F(Library, CountsAndEveryKeyConsistent)
{
    // All elements, each under its own key with the name from Tessik's table.
    ASSERT_EQ(store->Elements().size(), 118u);
    // The map runs in key order with Z in the top byte, so a counter that matches e->Z at each
    // step proves that Z runs from 1 to 118 without a gap.
    int z = 0;
    for (auto& [key, e] : store->Elements()) {
        EXPECT_EQ(++z, e->Z);
        EXPECT_EQ(key, uint32_t(e->GetKey()));
        EXPECT_EQ(key, uint32_t(MakeNuclideKey(e->Z)));
        EXPECT_STREQ(e->name, CElement::m_aszElementsFull[e->Z]);
        EXPECT_STREQ(e->Symbol, CElement::m_aszElements[e->Z]);
    }

    // Collects the decaying levels. The masks used below cut a key down to its parent: 0xFF000000
    // leaves the element, 0xFFFF0000 the nuclide, 0xFFFFFF00 the decay, and 0xFFFF0F00 the nuclide
    // with its metastable state but without the decay mode.
    std::set<uint32_t> radionuclides;
    for (auto& [key, n] : store->Nuclides()) {
        EXPECT_EQ(key, uint32_t(n->GetKey()));
        EXPECT_EQ(key, uint32_t(MakeNuclideKey(n->Z, n->N)));
        EXPECT_TRUE(store->Elements().count(key & 0xFF000000u)) << "nuclide without element";
        EXPECT_TRUE(n->NucType == 0 || n->NucType == 1);
    }
    for (auto& [key, d] : store->Decays()) {
        EXPECT_EQ(key, uint32_t(d->GetKey()));
        EXPECT_EQ(key, uint32_t(MakeNuclideKey(d->Z, d->N, d->decayMode, d->MetaStable)));
        ASSERT_TRUE(store->Nuclides().count(key & 0xFFFF0000u)) << "decay without nuclide";
        // A nuclide with a decay must have NucType 0; K-40 is such a case, while H-1 has 1.
        EXPECT_EQ(store->Nuclides().at(key & 0xFFFF0000u)->NucType, 0);
        EXPECT_GE(d->decayMode, 1);
        EXPECT_LE(d->decayMode, 8);
        EXPECT_GT(d->hlv, 0.0);
        EXPECT_GT(d->Branching, 0.0);
        EXPECT_LE(d->Branching, 100.0);
        // With the mode bits masked out, a level that decays in several ways is counted once.
        radionuclides.insert(key & 0xFFFF0F00u);
    }
    EXPECT_GE(radionuclides.size(), 150u);

    // Ids are unique map keys between 1 and lastIndex, and there are lastIndex of them, so
    // together these checks prove that the ids have no gap.
    int lastIndex = store->GetLastIndex();
    EXPECT_EQ(size_t(lastIndex), store->RadiationsById().size());
    // Lines of the same decay and subtype, such as the two Co-60 gamma lines, have equal keys. The
    // sizes agree only if this index keeps such duplicates.
    EXPECT_EQ(store->RadiationsByKey().size(), store->RadiationsById().size());
    EXPECT_EQ(store->RadiationsByEnergy().size(), store->RadiationsById().size());
    for (auto& [id, r] : store->RadiationsById()) {
        EXPECT_EQ(id, r->RadId);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, lastIndex);
        uint32_t key = uint32_t(r->GetKey());
        EXPECT_EQ(key, uint32_t(MakeNuclideKey(r->Z, r->N, r->decayMode, r->MetaStable, r->Subtype)));
        EXPECT_TRUE(store->Decays().count(key & 0xFFFFFF00u)) << "line " << id << " without decay";
        EXPECT_GE(r->Subtype, 1);
        EXPECT_LE(r->Subtype, 8);
        EXPECT_GT(r->Ev, 0.0);
        EXPECT_GT(r->RadIntv, 0.0);
        // The uncertainties must be smaller than the values they belong to, which also catches
        // swapped columns.
        EXPECT_LT(r->Ee, r->Ev);
        EXPECT_LT(r->RadInte, r->RadIntv);
    }
}

TEST_F(Library, BranchingsAndAbundancesAddUp)
{
    // Per decaying level, the listed modes never exceed 100 %.
    std::map<uint32_t, double> branching;
    // Sums over the decay modes of one level; the metastable state stays in the key, so an isomer
    // and its ground state are added up separately.
    for (auto& [key, d] : store->Decays()) branching[key & 0xFFFF0F00u] += d->Branching;
    // The 1e-9 only absorbs rounding from adding decimal fractions.
    for (auto& [level, sum] : branching) EXPECT_LE(sum, 100.0 + 1e-9) << std::hex << level;

    // Per element, the natural isotopic composition adds up to 100 %.
    std::map<int, double> abundance;
    // Nuclides without an abundance are skipped so that an element with no natural isotopes gets
    // no entry; its sum of 0 would fail the 100 % check.
    for (auto& [key, n] : store->Nuclides())
        if (n->Abundancyv > 0.0) abundance[n->Z] += n->Abundancyv;
    // Without a minimum size the loop below would pass on an empty map.
    EXPECT_GE(abundance.size(), 80u);
    for (auto& [Z, sum] : abundance) EXPECT_NEAR(sum, 100.0, 0.02) << "Z " << Z;

    // MakeNuclideKey takes the neutron number second, so H-1 is (1, 0) and K-40 is (19, 21).
    const CNuclide* h1 = store->Nuclides().at(uint32_t(MakeNuclideKey(1, 0))).get();
    EXPECT_DOUBLE_EQ(h1->Abundancyv, 99.9885);
    EXPECT_EQ(h1->NucType, 1);
    const CNuclide* k40 = store->Nuclides().at(uint32_t(MakeNuclideKey(19, 21))).get();
    EXPECT_DOUBLE_EQ(k40->Abundancyv, 0.0117);
    EXPECT_EQ(k40->NucType, 0);
}

TEST_F(Library, WellKnownLinesHaveEvaluatedValues)
{
    // Energies are in keV, intensities in percent and half-lives in seconds. Tc-99m is the one
    // case with metastable state 1; with 0 the search would look at the ground state of Tc-99.
    struct Case {
        const char* name;
        int Z, A, meta;
        double energy, intensity, halfLife;
    } const cases[] = {
        {"Am-241", 95, 241, 0, 59.5409, 35.9, 432.6 * kYear},
        {"Cs-137", 55, 137, 0, 661.657, 85.10, 30.08 * kYear},
        {"Co-60", 27, 60, 0, 1173.228, 99.85, 1925.28 * kDay},
        {"Co-60", 27, 60, 0, 1332.492, 99.9826, 1925.28 * kDay},
        {"K-40", 19, 40, 0, 1460.820, 10.66, 1.248e9 * kYear},
        {"Eu-152", 63, 152, 0, 121.7817, 28.53, 13.517 * kYear},
        {"Eu-152", 63, 152, 0, 344.2785, 26.59, 13.517 * kYear},
        {"Ba-133", 56, 133, 0, 356.0129, 62.05, 10.551 * kYear},
        {"Pb-214", 82, 214, 0, 351.932, 35.60, 26.8 * kMinute},
        {"Bi-214", 83, 214, 0, 609.312, 45.49, 19.9 * kMinute},
        {"Tl-208", 81, 208, 0, 2614.511, 99.754, 3.053 * kMinute},
        {"Tc-99m", 43, 99, 1, 140.511, 88.5, 6.0067 * 3600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.energy));
        // The 1 keV window only picks the candidate; the check of 5e-5 keV below decides whether
        // its energy is right.
        const CRadiation* r = FindLine(c.Z, c.A, c.meta, c.energy);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->Ev, c.energy, 5e-5);
        EXPECT_NEAR(r->RadIntv, c.intensity, 1e-6);
        EXPECT_TRUE(r->Keyline);
        CDecay* d = nullptr;
        // GetDecayMode is called here with a line's RadId and further down with a nuclide key that
        // includes the decay mode.
        ASSERT_EQ(store->GetDecayMode(r->RadId, &d), 0);
        // The tolerance is relative because the half-lives run from minutes to 1e9 years. For
        // Cs-137, about 9.49e8 s, it allows about 0.95 s.
        EXPECT_NEAR(d->hlv, c.halfLife, c.halfLife * 1e-9);
    }

    // Both Co-60 lines are calibration and detector-certification lines.
    int flags[255] = {};
    ASSERT_EQ(store->GetRadiationFlags(FindLine(27, 60, 0, 1332.492)->RadId, flags), 0);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 5);
    EXPECT_EQ(flags[2], 0);

    // The half-life text keeps the evaluation's own notation.
    CDecay* cs = nullptr;
    ASSERT_EQ(store->GetDecayMode(MakeNuclideKey(55, 82, 1), &cs), 0);
    EXPECT_STREQ(cs->hlStr, "30.08 Y 9");
    CDecay* k40 = nullptr;
    // Mode 3 selects one of K-40's decays. It lowers Z from 19 to 18 and leaves A at 40, as the
    // daughter checks below confirm.
    ASSERT_EQ(store->GetDecayMode(MakeNuclideKey(19, 21, 3), &k40), 0);
    EXPECT_STREQ(k40->hlStr, "1.248E+9 Y 3");
    EXPECT_DOUBLE_EQ(k40->Branching, 10.72);
    EXPECT_EQ(k40->daughterZ, 18);
    EXPECT_EQ(k40->daughterA, 40);
}

TEST_F(Library, SeriesMembersCarryTheirFlag)
{
    // Holds mass numbers as commonly written; the key is built with A - Z, for example 238 - 92 =
    // 146 neutrons for U-238.
    struct Member {
        int Z, A, flag;
    } const members[] = {
        {92, 238, 2}, {88, 226, 2}, {82, 214, 2}, {83, 214, 2}, {82, 210, 2},
        {92, 235, 3}, {88, 223, 3}, {82, 211, 3},
        {90, 232, 4}, {89, 228, 4}, {82, 212, 4}, {81, 208, 4},
    };
    for (const Member& m : members) {
        int flags[255] = {};
        ASSERT_EQ(store->GetNuclideFlags(MakeNuclideKey(m.Z, m.A - m.Z), flags), 0) << m.Z << " " << m.A;
        EXPECT_EQ(flags[0], m.flag) << m.Z << " " << m.A;
    }
    // Every line of a series member carries the series flag too.
    for (auto& [id, r] : store->RadiationsById()) {
        // Z 81 with 127 neutrons is Tl-208, whose lines must carry flag 4.
        if (r->Z != 81 || r->N != 127) continue;
        bool has = false;
        // The list ends at the first 0 or after 255 entries; the index is tested first so that a
        // full list isn't read past its end.
        for (int i = 0; i < 255 && r->Flags[i]; ++i) has |= r->Flags[i] == 4;
        EXPECT_TRUE(has) << "Tl-208 line " << r->Ev;
    }
    // Every radionuclide that has lines has at least one key line.
    std::map<uint32_t, bool> keyed;
    // A new map entry starts as false and turns true with the first key line. The mask drops decay
    // mode and subtype, so one key line is enough for a level with several modes.
    for (auto& [id, r] : store->RadiationsById()) keyed[uint32_t(r->GetKey()) & 0xFFFF0F00u] |= r->Keyline;
    for (auto& [level, any] : keyed) EXPECT_TRUE(any) << std::hex << level;
}

// Key lines: the most intense gamma line above 40 keV and, where a common
// nuclide has a line of 1 % or more within 3 % (2 keV at least) of it, the
// next most intense one too (when it has a twentieth of the first's
// intensity). The cases are worked out by hand from the published lines.
TEST_F(Library, KeyLinesAreThoseALaboratoryRequires) {
  // The expected energies are listed in ascending order because the energies found are sorted
  // before they are compared.
  struct Case {
    const char* name;
    int Z, A;
    std::vector<double> keys;
  } const cases[] = {
      {"Eu-152", 63, 152, {121.7817, 344.2785}},  // Co-57 122.06
      {"Sc-46", 21, 46, {889.277, 1120.545}},     // Bi-214 1120.29
      {"Am-243", 95, 243, {43.53, 74.66}},        // the lead K x-rays near 74.8
      {"Co-60", 27, 60, {1173.228, 1332.492}},    // Eu-152 1299.1 within 40 keV
      {"Bi-214", 83, 214, {609.312, 1764.494}},   // Cs-134 604.7
      {"Cs-134", 55, 134, {604.721, 795.864}},    // Bi-214 609.3
      {"Sb-124", 51, 124, {602.726, 1690.971}},   // Cs-134 604.7
      {"Co-56", 27, 56, {846.770, 1238.288}},     // Mn-54 834.8
      {"Bi-207", 83, 207, {569.698, 1063.656}},   // Cs-134 569.3
      {"I-131", 53, 131, {364.490, 636.989}},     // Ba-133 356.0
      {"Ba-133", 56, 133, {80.9979, 356.0129}},   // Pb-214 351.9
      {"Pb-214", 82, 214, {295.224, 351.932}},    // Ba-133 356.0
      {"Ac-228", 89, 228, {911.204, 968.971}},    // Bi-214 934.1
      {"U-235", 92, 235, {143.767, 185.720}},     // Ra-226 186.2
      {"Ra-226", 88, 226, {186.211}},             // shared, but no second gamma line
      {"Cs-137", 55, 137, {661.657}},             // Bi-214 665.5, no second gamma line
      {"K-40", 19, 40, {1460.820}},               // nothing within 44 keV
      {"Tl-208", 81, 208, {2614.511}},
      {"Am-241", 95, 241, {59.5409}},  // 26.3 keV lies below 40 keV
  };
  for (const Case& c : cases) {
    std::vector<double> keys;
    // Ground states only: an isomer has the same Z and N, and its key lines would otherwise be
    // counted here as well.
    for (auto& [id, r] : store->RadiationsById())
      if (r->Z == c.Z && r->N == c.A - c.Z && r->MetaStable == 0 && r->Keyline)
        keys.push_back(r->Ev);
    std::sort(keys.begin(), keys.end());
    // The sizes must agree before the loop, which indexes both lists by the same i.
    ASSERT_EQ(keys.size(), c.keys.size()) << c.name;
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], c.keys[i], 1e-4) << c.name;
  }
}

// The same rule over every nuclide of the library, so that a line added to
// the tables gets its key flag by the rule (FORMAT.md).
TEST_F(Library, EveryKeyFlagFollowsTheRule) {
  // The pairs are Z and A, unlike Level below, which holds Z and N; the lookup therefore adds Z
  // and N first.
  const std::set<std::pair<int, int>> common = {
      {19, 40},  {55, 137}, {55, 134}, {53, 131}, {53, 132}, {52, 132}, {44, 103},
      {45, 106}, {58, 144}, {40, 95},  {41, 95},  {51, 125}, {56, 140}, {57, 140},
      {63, 154}, {63, 155}, {95, 241}, {27, 57},  {27, 60},  {11, 22},  {25, 54},
      {56, 133}, {63, 152}, {48, 109}, {39, 88},  {38, 85},  {4, 7}};
  using Level = std::tuple<int, int, int>;  // Z, N, metastable state
  std::map<Level, std::vector<const CRadiation*>> byNuclide;
  for (auto& [id, r] : store->RadiationsById())
    byNuclide[{r->Z, r->N, r->MetaStable}].push_back(r.get());
  // The natural series a nuclide belongs to (flags 2 to 4), 0 for none.
  auto series = [](const CRadiation* r) {
    // Flags outside 2 to 4, such as 5 for calibration lines, are passed over, so their place in
    // the list doesn't matter.
    for (int i = 0; i < 255 && r->Flags[i]; ++i)
      if (r->Flags[i] >= 2 && r->Flags[i] <= 4) return r->Flags[i];
    return 0;
  };
  // Lines that may disturb another nuclide's key line: those of the natural series and of the
  // nuclides in common, from 1 % intensity. X-rays count too. The list must be complete before the
  // next loop, since each nuclide is compared with the lines of the others.
  std::vector<const CRadiation*> commonLines;
  for (auto& [level, lines] : byNuclide)
    for (const CRadiation* r : lines)
      if ((series(r) || common.count({r->Z, r->Z + r->N})) && r->RadIntv >= 1.0)
        commonLines.push_back(r);

  // Rebuilds the set of key lines for each level from energies and intensities alone, without
  // looking at the stored flags, and compares the two at the end.
  for (auto& [level, lines] : byNuclide) {
    std::vector<const CRadiation*> gammas, above;
    for (const CRadiation* r : lines)
      if (r->Subtype == 1) gammas.push_back(r);
    for (const CRadiation* r : gammas)
      if (r->Ev > 40.0) above.push_back(r);
    auto moreIntense = [](const CRadiation* a, const CRadiation* b) {
      return a->RadIntv > b->RadIntv;
    };
    std::sort(above.begin(), above.end(), moreIntense);
    // A nuclide without gamma lines falls back to its other lines, x-rays included.
    std::vector<const CRadiation*> all = gammas.empty() ? lines : gammas;
    std::sort(all.begin(), all.end(), moreIntense);
    // If no gamma line lies above 40 keV, the most intense of the remaining choice is taken, so
    // each nuclide with lines gets a first key line.
    const CRadiation* first = above.empty() ? all.front() : above.front();
    std::set<const CRadiation*> keys = {first};
    // For Co-60 the first line is 1332.492 keV, which gives 39.97 keV; the Eu-152 line at 1299.1
    // is 33.4 keV away and counts as shared. Below 66.7 keV the 2 keV minimum takes over.
    const double near = std::max(2.0, 0.03 * first->Ev);
    bool shared = false;
    for (const CRadiation* c : commonLines) {
      const bool same = c->Z == first->Z && c->N == first->N && c->MetaStable == first->MetaStable;
      // Members of one natural series don't disturb each other: Pb-214 and Bi-214 both carry flag
      // 2. The test for a nonzero series is needed, or two nuclides outside the series would both
      // give 0 and seem related.
      const bool sameSeries = series(first) && series(c) == series(first);
      shared |= !same && !sameSeries && std::fabs(c->Ev - first->Ev) <= near;
    }
    // Co-60's second line has 99.85 % against a limit of 5.0 % and is added. Ra-226 is shared with
    // U-235 (186.211 and 185.720 keV) but has no second gamma line above 40 keV, so it keeps one.
    if (shared && above.size() > 1 && above[1]->RadIntv >= 0.05 * first->RadIntv)
      keys.insert(above[1]);
    // Compares in both directions: a flag the rule doesn't give fails just like one that is
    // missing.
    for (const CRadiation* r : lines)
      EXPECT_EQ(r->Keyline, keys.count(r) == 1)
          << "Z " << r->Z << " A " << r->Z + r->N << " line " << r->Ev << " keV";
  }
}

// K x-rays are those of the element a decay leaves, at the energies of the
// element tables that also give the escape peaks: the K-alpha pair, weighted
// by its intensities, lies at the tables' mean K-alpha energy, and every
// K-beta line between it and the K edge.
TEST_F(Library, KXraysAreThoseOfTheElementTheDecayLeaves)
{
    // Subtype 2 fills e1 and i1, subtype 3 fills e2 and i2, and subtypes 4 to 6 go to beta. The
    // zeros stay when a line is missing, which the intensity checks below then catch.
    struct Pair {
        double e1 = 0, i1 = 0, e2 = 0, i2 = 0;
        std::vector<double> beta;
    };
    std::map<uint32_t, Pair> byDecay;
    for (auto& [id, r] : store->RadiationsById()) {
        if (r->Subtype < 2 || r->Subtype > 6) continue;
        EXPECT_FALSE(r->Keyline) << "x-ray line " << id;
        // Grouped by decay and not by nuclide, because two decay modes of one nuclide can leave
        // different elements.
        Pair& p = byDecay[uint32_t(r->GetKey()) & 0xFFFFFF00u];
        if (r->Subtype == 2) {
            p.e1 = r->Ev;
            p.i1 = r->RadIntv;
        } else if (r->Subtype == 3) {
            p.e2 = r->Ev;
            p.i2 = r->RadIntv;
        } else {
            p.beta.push_back(r->Ev);
        }
    }
    std::set<std::string> emitters;
    for (auto& [key, p] : byDecay) {
        CDecay* d = nullptr;
        ASSERT_EQ(store->GetDecayMode(int(key), &d), 0);
        // The x-rays come from the daughter's shell, so Cs-137 (Z 55) is compared with the values
        // for barium, Z 56.
        const int z = d->daughterZ;
        SCOPED_TRACE(testing::Message() << "decay " << std::hex << key << std::dec << " to Z " << z);
        // Both K-alpha lines must be present; this also keeps the divisor of the weighted mean
        // above 0.
        ASSERT_GT(p.i1, 0.0);
        ASSERT_GT(p.i2, 0.0);
        EXPECT_GT(p.e1, p.e2);
        // An intensity-weighted mean: with i1 twice i2 it lies a third of the way from e1 down to
        // e2.
        EXPECT_NEAR((p.e1 * p.i1 + p.e2 * p.i2) / (p.i1 + p.i2), getXrayKAlphaLine(z), 0.01);
        for (double e : p.beta) {
            EXPECT_GT(e, p.e1);
            EXPECT_LT(e, getXrayEdgeK(z));
        }
        // Written as Z-A, so Pb-212 becomes 82-212, the form used in the list below.
        emitters.insert(std::to_string(d->Z) + "-" + std::to_string(d->Z + d->N));
    }
    // Among them the emitters of a natural background: Pb-212 and Pb-214 (Bi
    // x-rays), Tl-208 (Pb), Bi-214 (Po).
    for (const char* n : {"82-212", "82-214", "81-208", "83-214", "55-137", "56-133"})
        EXPECT_TRUE(emitters.count(n)) << n;
}

// Checks two separate paths to the same bytes: tables to store to file, and committed file to
// store to file. The first fails when tables and library drift apart, the second when loading or
// saving loses something.
TEST(LibraryFile, RegeneratesByteForByteAndRoundTrips)
{
    const std::string committed = ReadAll(kLibrary);
    // ReadAll gives an empty string for a missing file, so without this check two unreadable files
    // would compare as equal.
    ASSERT_FALSE(committed.empty());
    TempDir tmp;

    CNUC built;
    std::string error;
    ASSERT_TRUE(nukegen::BuildStore(kTables, built, &error)) << error;
    const fs::path regenerated = tmp.path / "regenerated.xml";
    ASSERT_EQ(built.SaveXML(regenerated.c_str(), nullptr, 0), 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(ReadAll(regenerated) == committed)
        << "velotra/resources/nukeLib.xml is not what nukegen makes of tessik/data/nukedata; run nukegen";

    // A fresh store, so that nothing from the one built out of the tables can hide a loss in
    // loading.
    CNUC loaded;
    ASSERT_EQ(loaded.OpenXML(kLibrary), 0);
    const fs::path resaved = tmp.path / "resaved.xml";
    ASSERT_EQ(loaded.SaveXML(resaved.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(ReadAll(resaved) == committed) << "load and save changes the library";
}

TEST(LibraryTables, MalformedTablesAreRefusedWithTheirLine)
{
    // Each row is well formed except for one fault. The 1173.228 keV row, for example, is refused
    // because the table already has that Co-60 line.
    struct Case {
        const char* file;
        const char* append;
        const char* message;
    } const cases[] = {
        {"lines.txt", "Xx-1 BM G 100 - 1 - 0 -\n", "lines.txt:"},
        {"lines.txt", "Co-60 EC G 100 - 1 - 0 -\n", "no decay Co-60 EC"},
        {"lines.txt", "Co-60 BM G 100 - 1 - 0 Nonsense\n", "unknown flag"},
        {"lines.txt", "Co-60 BM G 1173.228 - 1 - 0 -\n", "listed twice"},
        {"decays.txt", "Co-60 BM 100 Ni-60 5.27 q 0 5+ -\n", "unknown half-life unit"},
        {"decays.txt", "Co-61 XY 100 Ni-61 1.65 h 0 - -\n", "unknown decay mode"},
        {"abundances.txt", "Fe-56 91.754\n", "fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.append);
        TempDir tmp;
        // Works on a new copy for each case, so the real tables stay unchanged and the bad row of
        // one case can't cause the error of the next.
        for (auto& f : fs::directory_iterator(kTables)) fs::copy(f.path(), tmp.path / f.path().filename());
        // The temporary stream is closed at the end of this statement, so the row is on disk
        // before BuildStore reads the table.
        std::ofstream(tmp.path / c.file, std::ios::app) << c.append;
        CNUC store;
        std::string error;
        EXPECT_FALSE(nukegen::BuildStore(tmp.path.string(), store, &error));
        // The error must name the changed file as well as the reason, so a refusal for some other
        // cause doesn't pass.
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
