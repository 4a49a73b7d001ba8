// Keys, text tables and the store's add, resolve, delete and flag operations.
#include "CNUC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the in-memory nuclide store through its packed 32-bit keys, its text tables and its
// add, resolve, delete, flag and setter calls. A record's key holds Z, N, decay mode, state and
// subtype under a set bit 31, while a radiation line also has a small positive RadId, and the
// calls tested here take either as one int. Lines are filed by key, by RadId and by energy, so a
// change or delete has to keep all three indexes in step. The Co-60 tests start from a freshly
// filled store. Status 0 is success, -100 a key already taken, and -102 a record not found or an
// argument refused.
int K(uint32_t v) { return int(v); }

// Co-60 with two gamma lines and one x-ray under beta-minus decay.
struct Co60Store : ::testing::Test {
    CNUC nuc;
    // Receive the RadIds of the two gammas and the x-ray. The gammas share one key, so only the
    // RadId tells them apart.
    int g1 = 0, g2 = 0, x = 0;
    // Runs before each test on a new store. ASSERT is used because a fatal failure here makes
    // gtest skip the test body, which would be meaningless on a half-filled store.
    void SetUp() override
    {
        ASSERT_EQ(nuc.AddElement(27, "Co", "Cobalt", nullptr), 0);
        // The call takes the mass number, but the key stores the neutron number: 60 - 27 = 33, or
        // 0x21, giving 0x9B210000.
        ASSERT_EQ(nuc.AddNuclide(27, 60, 0, 0, 0, -61.4, 0, nullptr), 0);
        ASSERT_EQ(nuc.AddDecayMode(27, 60, 1, 0, 100.0, 28, 60, 1.663e8, 1.7e4, "5.2714 Y 5", "5+", nullptr), 0);
        ASSERT_EQ(nuc.AddRadiation(27, 60, 1, 0, 1, 1173.228, 0.003, 99.85, 0.03, 0, 0, true, &g1), 0);
        ASSERT_EQ(nuc.AddRadiation(27, 60, 1, 0, 1, 1332.492, 0.004, 99.9826, 0.0006, 0, 0, true, &g2), 0);
        // Subtype 2 gives this line the key 0x9B211002, next to the gammas' 0x9B211001 under the
        // same decay.
        ASSERT_EQ(nuc.AddRadiation(27, 60, 1, 0, 2, 7.478, 0, 0.004, 0, 0, 0, false, &x), 0);
    }
};

} // namespace

TEST(NuclideKey, BitVectorsWorkedByHand)
{
    struct Case {
        int Z, N, mode, meta, sub;
        uint32_t key;
    } cases[] = {
        {27, 0, 0, 0, 0, 0x9B000000u},  // cobalt: bit 31 + 27 = 0x9B
        {27, 33, 0, 0, 0, 0x9B210000u}, // Co-60: N = 33 = 0x21
        {27, 33, 1, 0, 0, 0x9B211000u}, // its beta-minus decay
        {27, 33, 1, 0, 1, 0x9B211001u}, // a plain gamma line of it
        {43, 56, 8, 1, 1, 0xAB388101u}, // Tc-99m: Z 0x2B, N 0x38, IT 8, state 1, gamma
        {118, 177, 0, 0, 0, 0xF6B10000u},
        {0, 1, 0, 0, 0, 0x80010000u},   // the free neutron
        {127, 255, 15, 15, 255, 0xFFFFFFFFu},
        {128, 256, 16, 16, 256, 0x80000000u}, // each field keeps its low bits only
    };
    // Each row goes through MakeNuclideKey and through a record's own GetKey, so the two packings
    // cannot drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(MakeNuclideKey(c.Z, c.N, c.mode, c.meta, c.sub)), c.key) << c.Z << " " << c.N;
        CRadiation r;
        r.Z = c.Z;
        r.N = c.N;
        r.decayMode = c.mode;
        r.MetaStable = c.meta;
        r.Subtype = c.sub;
        EXPECT_EQ(uint32_t(r.GetKey()), c.key);
    }
    // A decay has no subtype, so the low byte stays 0: 0xAB is bit 31 plus Z 43, 0x38 is N 56,
    // then mode 8 and state 1.
    CDecay d;
    d.Z = 43;
    d.N = 56;
    d.decayMode = 8;
    d.MetaStable = 1;
    EXPECT_EQ(uint32_t(d.GetKey()), 0xAB388100u);
    CNuclide n;
    n.Z = 27;
    n.N = 33;
    EXPECT_EQ(uint32_t(n.GetKey()), 0x9B210000u);
    EXPECT_EQ(n.NucType, 2);
    CElement e;
    e.Z = 27;
    EXPECT_EQ(uint32_t(e.GetKey()), 0x9B000000u);
    EXPECT_EQ(CDecay().Branching, 1.0);
}

// Lookup ignores case and surrounding blanks. Text not in the table gives 0, so for decay modes
// and radiation types 0 means unknown.
TEST(TextTables, TextToNumber)
{
    EXPECT_EQ(CDecay::GetDecayMode("it"), 8);
    EXPECT_EQ(CDecay::GetDecayMode(" bm "), 1);
    EXPECT_EQ(CDecay::GetDecayMode("B-"), 0);
    EXPECT_EQ(CDecay::GetDecayMode("   "), 0);
    EXPECT_EQ(CRadiation::GetRadType("  xr ka1 "), 2);
    // Empty text is not unknown here: it stands for subtype 1, the plain gamma line, while "-1"
    // gives 0.
    EXPECT_EQ(CRadiation::GetRadType(""), 1);
    EXPECT_EQ(CRadiation::GetRadType("-1"), 0);
    EXPECT_EQ(CRadiation::GetRadType("annihil."), 8);
    EXPECT_EQ(CElement::GetElement("fE"), 26);
    EXPECT_EQ(CElement::GetElement("  FE\t"), 26);
    // 0 is both the neutron's Z and the answer for an unknown symbol such as "Xx", so a caller
    // cannot tell the two apart from the result.
    EXPECT_EQ(CElement::GetElement("Nn"), 0);
    EXPECT_EQ(CElement::GetElement("Xx"), 0);
    EXPECT_EQ(CElement::GetElement("None"), 0);
    EXPECT_EQ(CElement::GetElement("og"), 118);
    // Only the first 31 characters count: "IT" followed by 38 blanks still matches.
    std::string longText = "IT" + std::string(38, ' ');
    EXPECT_EQ(CDecay::GetDecayMode(longText.c_str()), 8);
    // The 31 blanks use up all the characters that count, so the "IT" behind them is not seen.
    std::string tooLong = std::string(31, ' ') + "IT";
    EXPECT_EQ(CDecay::GetDecayMode(tooLong.c_str()), 0);
    EXPECT_EQ(CDecay::GetDecayMode(nullptr), 0);
}

// A number outside a table still writes a text, and each table has its own: empty for decay modes,
// "-1" for radiation types, "Nn" for symbols and "None" for full names.
TEST(TextTables, NumberToText)
{
    char buf[32];
    CDecay::GetDecayMode(9, buf);
    EXPECT_STREQ(buf, "");
    CDecay::GetDecayMode(-1, buf);
    EXPECT_STREQ(buf, "");
    CDecay::GetDecayMode(7, buf);
    EXPECT_STREQ(buf, "ECP");
    CRadiation::GetRadType(9, buf);
    EXPECT_STREQ(buf, "-1");
    CRadiation::GetRadType(-3, buf);
    EXPECT_STREQ(buf, "-1");
    CRadiation::GetRadType(7, buf);
    EXPECT_STREQ(buf, "XR L");
    CElement::GetElement(120, buf);
    EXPECT_STREQ(buf, "Nn");
    CElement::GetElement(-1, buf);
    EXPECT_STREQ(buf, "Nn");
    CElement::GetElementFull(119, buf);
    EXPECT_STREQ(buf, "None");
    CElement::GetElementFull(104, buf);
    EXPECT_STREQ(buf, "Rutherfordium");
    struct { int Z; const char* sym; const char* name; } named[] = {
        {1, "H", "Hydrogen"}, {13, "Al", "Aluminium"}, {16, "S", "Sulfur"}, {55, "Cs", "Caesium"},
        {92, "U", "Uranium"}, {118, "Og", "Oganesson"}, {0, "Nn", "Neutron"}};
    for (auto& c : named) {
        CElement::GetElement(c.Z, buf);
        EXPECT_STREQ(buf, c.sym);
        CElement::GetElementFull(c.Z, buf);
        EXPECT_STREQ(buf, c.name);
        EXPECT_EQ(CElement::GetElement(c.sym), c.Z);
    }
    // Every symbol reads back to its own Z.
    for (int z = 1; z <= 118; ++z) EXPECT_EQ(CElement::GetElement(CElement::m_aszElements[z]), z) << z;
}

TEST_F(Co60Store, RadIdsAndSharedKeys)
{
    EXPECT_EQ(g1, 1);
    EXPECT_EQ(g2, 2);
    EXPECT_EQ(nuc.GetLastIndex(), 3);
    // Both gammas sit under one key, so the index by key must allow duplicates, whereas elements
    // and decay modes refuse a second record with -100.
    EXPECT_EQ(nuc.RadiationsByKey().count(0x9B211001u), 2u);
    EXPECT_EQ(nuc.RadiationsById().size(), 3u);
    EXPECT_EQ(nuc.RadiationsByEnergy().size(), 3u);
    EXPECT_EQ(nuc.AddElement(27, "Co", "Cobalt", nullptr), -100);
    EXPECT_EQ(nuc.Elements().size(), 1u);
    // The daughter, half-life and texts differ from the stored decay, yet it is refused: the key
    // alone decides what counts as a duplicate.
    EXPECT_EQ(nuc.AddDecayMode(27, 60, 1, 0, 1, 0, 0, 0, 0, "", "", nullptr), -100);
}

TEST_F(Co60Store, KeyResolution)
{
    int Z = 0;
    char sym[8], name[256];
    // A decay key, a radiation key, a RadId and a key whose lower fields match no record all lead
    // to cobalt. For a key only the Z bits matter, while a RadId has to be found first.
    for (int key : {K(0x9B211000u), K(0x9B211001u), g1, K(0x9B21FFFFu)}) {
        EXPECT_EQ(nuc.GetElement(key, &Z, sym, name), 0) << key;
        EXPECT_EQ(Z, 27);
        EXPECT_STREQ(sym, "Co");
        EXPECT_STREQ(name, "Cobalt");
    }
    EXPECT_EQ(nuc.GetElement(999, &Z, sym, name), -102);
    EXPECT_EQ(nuc.GetElementKey(999), 0); // bit 31 clear: names nothing
    EXPECT_EQ(nuc.GetRadiation(K(0x9B211001u), nullptr), -102);
    // The x-ray's key 0x9B211002 loses its subtype byte to give the decay key; clearing mode and
    // state as well gives the nuclide key.
    EXPECT_EQ(nuc.GetDecayModeKey(x), K(0x9B211000u));
    EXPECT_EQ(nuc.GetNuclideKey(x), K(0x9B210000u));
    // Keeps the state but drops mode and subtype. Technetium is not in this store, so the result
    // comes from the bits alone.
    EXPECT_EQ(nuc.GetMetaStableNuclideKey(K(0xAB388101u)), K(0xAB380100u));
    CDecay* d = nullptr;
    ASSERT_EQ(nuc.GetDecayMode(g2, &d), 0);
    EXPECT_EQ(d->daughterZ, 28);
    CNuclide* n = nullptr;
    int meta = -1;
    // The nuclide is filed without a state, so the lookup ignores state 1 and hands it back
    // through the last argument.
    EXPECT_EQ(nuc.GetNuclide(K(0x9B211100u), &n, &meta), 0); // state 1 of Co-60
    EXPECT_EQ(meta, 1);
    EXPECT_EQ(n->N, 33);
    meta = -1;
    EXPECT_EQ(nuc.GetNuclide(K(0xAB388100u), &n, &meta), -102);
    EXPECT_EQ(meta, 1); // written even when the lookup fails
    int A = 0;
    // Null output pointers are skipped, and the mass number is rebuilt as Z + N = 27 + 33.
    EXPECT_EQ(nuc.GetNuclide(g1, &Z, &A, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(A, 60);
    EXPECT_TRUE(CNUC::IsElementKey(K(0x9B000000u)));
    EXPECT_FALSE(CNUC::IsElementKey(K(0x9B210000u)));
    EXPECT_TRUE(CNUC::IsNuclideKey(K(0x9B210000u)));
    EXPECT_TRUE(CNUC::IsDecayModeKey(K(0x9B211000u)));
    EXPECT_FALSE(CNUC::IsDecayModeKey(K(0x9B211001u)));
    EXPECT_FALSE(CNUC::IsDecayModeKey(5));
}

TEST_F(Co60Store, DeleteCascades)
{
    // Deleting the radiation key of the two gammas removes both and leaves the x-ray.
    EXPECT_EQ(nuc.DelRadiation(K(0x9B211001u)), 0);
    EXPECT_EQ(nuc.RadiationsById().size(), 1u);
    EXPECT_EQ(nuc.RadiationsByEnergy().size(), 1u);
    EXPECT_EQ(nuc.DelRadiation(K(0x9B211001u)), 0); // no line left under it
    // Deleting by an unknown RadId fails, unlike deleting by a radiation key that has no lines
    // left, which returns 0.
    EXPECT_EQ(nuc.DelRadiation(g1), -102);
    // A decay mode whose nuclide record is missing survives the cascade from above.
    ASSERT_EQ(nuc.AddDecayMode(27, 57, 3, 0, 100, 26, 57, 1, 0, "", "", nullptr), 0);
    EXPECT_EQ(nuc.DelElement(K(0x9B000000u)), 0);
    EXPECT_TRUE(nuc.Elements().empty());
    EXPECT_TRUE(nuc.Nuclides().empty());
    // The survivor is the decay with N = 30. The cascade goes from element to nuclide to decay,
    // and no nuclide record leads to it.
    EXPECT_EQ(nuc.Decays().size(), 1u);
    EXPECT_TRUE(nuc.RadiationsById().empty());
    EXPECT_TRUE(nuc.RadiationsByKey().empty());
    EXPECT_EQ(nuc.DelElement(K(0x9B000000u)), -102);
}

TEST(Store, HydrogenAndNeutronKeysOverlap)
{
    CNUC nuc;
    ASSERT_EQ(nuc.AddElement(0, "Nn", "Neutron", nullptr), 0);
    ASSERT_EQ(nuc.AddNuclide(0, 1, 0, 0, 0, 8.07, 0, nullptr), 0);
    int hKey = 0, h1 = 0;
    ASSERT_EQ(nuc.AddElement(1, "H", "Hydrogen", &hKey), 0);
    ASSERT_EQ(nuc.AddNuclide(1, 1, 1, 99.9885, 0.007, 7.289, 0, &h1), 0);
    EXPECT_EQ(hKey, h1); // H-1 has N = 0: its key is the element key
    ASSERT_EQ(nuc.AddDecayMode(1, 1, 0, 0, 100, 0, 0, 0, 0, "", "", nullptr), 0); // mode 0 key = nuclide key
    ASSERT_EQ(nuc.AddRadiation(1, 1, 0, 0, 1, 1.0, 0, 1, 0, 0, 0, false, nullptr), 0);
    EXPECT_EQ(nuc.DelElement(0), -102); // 0 is an unknown RadId, not the neutron
    // The neutron's element key is bit 31 alone and its nuclide is 0x80010000. Hydrogen starts at
    // 0x81000000, so the cascade must stop before that.
    EXPECT_EQ(nuc.DelElement(K(0x80000000u)), 0); // the neutron
    EXPECT_EQ(nuc.Nuclides().size(), 1u);         // H-1 untouched
    EXPECT_EQ(nuc.DelNuclide(h1), 0);
    EXPECT_TRUE(nuc.Decays().empty());
    EXPECT_TRUE(nuc.RadiationsById().empty());
    // Element and nuclide share the number 0x81000000, but DelNuclide removes only the nuclide and
    // what hangs below it.
    EXPECT_EQ(nuc.Elements().size(), 1u);
}

TEST(Store, RefusesWhatTheKeyCannotHoldAndNullTexts)
{
    CNUC nuc;
    EXPECT_EQ(nuc.AddElement(1, nullptr, "Hydrogen", nullptr), -102);
    EXPECT_EQ(nuc.AddElement(1, "H", nullptr, nullptr), -102);
    EXPECT_EQ(nuc.AddDecayMode(1, 3, 1, 0, 100, 2, 3, 0, 0, nullptr, "", nullptr), -102);
    EXPECT_EQ(nuc.AddDecayMode(1, 3, 1, 0, 100, 2, 3, 0, 0, "", nullptr, nullptr), -102);
    // Z has seven bits, so 128 would wrap to 0 and land on the neutron's key. Refusing it prevents
    // a record being filed under a wrong key.
    EXPECT_EQ(nuc.AddElement(128, "X", "X", nullptr), -102);
    // N would be 299, beyond the 255 that eight bits hold.
    EXPECT_EQ(nuc.AddNuclide(1, 300, 0, 0, 0, 0, 0, nullptr), -102);
    EXPECT_EQ(nuc.AddNuclide(5, 3, 0, 0, 0, 0, 0, nullptr), -102); // A < Z
    EXPECT_EQ(nuc.AddDecayMode(1, 3, 16, 0, 100, 2, 3, 0, 0, "", "", nullptr), -102);
    EXPECT_EQ(nuc.AddRadiation(1, 3, 1, 16, 1, 5, 0, 0, 0, 0, 0, false, nullptr), -102);
    EXPECT_TRUE(nuc.Elements().empty());
    EXPECT_TRUE(nuc.Decays().empty());
    // Refused lines use up no RadId.
    EXPECT_EQ(nuc.GetLastIndex(), 0);
}

TEST_F(Co60Store, FlagLists)
{
    // Flag lists end at the first 0, so 0 cannot itself be a flag ID.
    int a[] = {5, 7, 0}, b[] = {9, 0};
    int out[255] = {};
    EXPECT_EQ(nuc.SetRadiationFlags(g1, a), 0);
    // Setting replaces the whole list: after {5, 7} and then {9}, only 9 is read back.
    EXPECT_EQ(nuc.SetRadiationFlags(g1, b), 0);
    EXPECT_EQ(nuc.GetRadiationFlags(g1, out), 0);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 0);
    // The RadId resolves upward to the Co-60 nuclide, whose flags are then read by its own key
    // below.
    EXPECT_EQ(nuc.SetNuclideFlags(g1, b), 0);
    EXPECT_EQ(nuc.SetNuclideFlags(g1, a), 0);
    int out2[255] = {};
    EXPECT_EQ(nuc.GetNuclideFlags(K(0x9B210000u), out2), 0);
    EXPECT_EQ(out2[0], 5);
    EXPECT_EQ(out2[1], 7);
    EXPECT_EQ(out2[2], 0);
    EXPECT_EQ(nuc.SetElementFlags(g1, nullptr), 0);
    EXPECT_EQ(nuc.GetDecayModeFlags(999, out2), -102);
    // A list of 300 IDs keeps 254 and stays terminated.
    int big[301];
    for (int i = 0; i < 300; ++i) big[i] = i + 1;
    big[300] = 0;
    ASSERT_EQ(nuc.SetDecayModeFlags(g1, big), 0);
    CDecay* d = nullptr;
    nuc.GetDecayMode(g1, &d);
    // Index 253 holds the 254th ID, and the last of the 255 slots stays 0 as the end mark.
    EXPECT_EQ(d->Flags[253], 254);
    EXPECT_EQ(d->Flags[254], 0);
}

TEST_F(Co60Store, SettersRefileRecords)
{
    double e = 1000.0;
    // Null arguments leave their fields alone, so only the energy changes. The line must move in
    // the energy index, or it would still be found at 1173.228.
    ASSERT_EQ(nuc.SetRadiation(g1, nullptr, nullptr, nullptr, nullptr, nullptr, &e, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nuc.RadiationsByEnergy().begin()->second->RadId, x);
    EXPECT_EQ(std::next(nuc.RadiationsByEnergy().begin())->first, 1000.0);
    EXPECT_EQ(nuc.RadiationsByEnergy().size(), 3u);
    int sub = 4;
    ASSERT_EQ(nuc.SetRadiation(g2, nullptr, nullptr, nullptr, nullptr, &sub, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nuc.RadiationsByKey().count(0x9B211004u), 1u);
    EXPECT_EQ(nuc.RadiationsByKey().count(0x9B211001u), 1u);
    int A = 59;
    // N becomes 59 - 27 = 32, or 0x20, so the nuclide moves to 0x9B200000 and its old key is free
    // for the next add.
    ASSERT_EQ(nuc.SetNuclide(g1, nullptr, &A, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nuc.Nuclides().begin()->first, 0x9B200000u);
    ASSERT_EQ(nuc.AddNuclide(27, 60, 0, 0, 0, 0, 0, nullptr), 0);
    // Moving back to A = 60 would hit the nuclide just added, so it is refused.
    EXPECT_EQ(nuc.SetNuclide(K(0x9B200000u), nullptr, &(A = 60), nullptr, nullptr, nullptr, nullptr, nullptr), -100);
    bool kl = true;
    EXPECT_EQ(nuc.SetRadiationKeyline(x, true), 0);
    EXPECT_EQ(nuc.GetRadiationKeyline(x, &kl), 0);
    EXPECT_TRUE(kl);
    EXPECT_EQ(nuc.GetRadiationKeyline(x, nullptr), -102);
}

// A record whose key changes takes its children along, so the cascade of
// deletes and the file still reach them; the lines keep their RadIds.
TEST_F(Co60Store, ChangedKeysTakeTheChildrenAlong)
{
    int A = 59;
    ASSERT_EQ(nuc.SetNuclide(K(0x9B210000u), nullptr, &A, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    CDecay* d = nullptr;
    ASSERT_EQ(nuc.GetDecayMode(K(0x9B201000u), &d), 0); // beta-minus of Co-59 now
    EXPECT_EQ(d->N, 32);
    int z = 0, a = 0, mode = 0;
    ASSERT_EQ(nuc.GetRadiation(g1, &z, &a, &mode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr), 0);
    EXPECT_EQ(a, 59);
    EXPECT_EQ(nuc.RadiationsByKey().count(0x9B201001u), 2u);
    EXPECT_EQ(nuc.RadiationsByKey().begin()->second->RadId, g1); // equal keys keep their order
    // No line is left at the old nuclide key or above it; all three now have N = 32.
    EXPECT_EQ(nuc.RadiationsByKey().lower_bound(0x9B210000u), nuc.RadiationsByKey().end());

    // Iron in place of cobalt: nuclide, decay and lines follow the element.
    int fe = 26;
    ASSERT_EQ(nuc.SetElement(K(0x9B000000u), &fe, "Fe", "Iron"), 0);
    ASSERT_EQ(nuc.GetRadiation(x, &z, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr), 0);
    EXPECT_EQ(z, 26);
    EXPECT_EQ(a, 58); // N stays 32
    EXPECT_EQ(nuc.Decays().begin()->first, uint32_t(MakeNuclideKey(26, 32, 1, 0)));

    // Electron capture in place of beta minus moves the lines to the new decay key.
    int ec = 3;
    ASSERT_EQ(nuc.SetDecayMode(K(MakeNuclideKey(26, 32, 1, 0)), nullptr, nullptr, &ec, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Only the two gammas have subtype 1; the x-ray moves along under subtype 2.
    EXPECT_EQ(nuc.RadiationsByKey().count(uint32_t(MakeNuclideKey(26, 32, 3, 0, 1))), 2u);

    // The delete cascade reaches every line again.
    ASSERT_EQ(nuc.DelElement(K(MakeNuclideKey(26))), 0);
    EXPECT_TRUE(nuc.Nuclides().empty());
    EXPECT_TRUE(nuc.Decays().empty());
    EXPECT_TRUE(nuc.RadiationsById().empty());
    EXPECT_TRUE(nuc.RadiationsByKey().empty());
    EXPECT_TRUE(nuc.RadiationsByEnergy().empty());
}

// A decay mode already filed where a child would move to refuses the change
// before anything moves.
TEST_F(Co60Store, AChildThatWouldCollideRefusesTheChange)
{
    // A decay of Co-59 without its nuclide record.
    ASSERT_EQ(nuc.AddDecayMode(27, 59, 1, 0, 100.0, 28, 59, 1.0, 0.0, "", "", nullptr), 0);
    int A = 59;
    // No nuclide holds N = 32, so the -100 comes from the child: Co-60's decay would move to
    // 0x9B201000, which the orphan decay already occupies.
    EXPECT_EQ(nuc.SetNuclide(K(0x9B210000u), nullptr, &A, nullptr, nullptr, nullptr, nullptr, nullptr), -100);
    int fe = 26;
    ASSERT_EQ(nuc.AddDecayMode(26, 59, 1, 0, 100.0, 27, 59, 1.0, 0.0, "", "", nullptr), 0); // N 33, as Co-60's
    EXPECT_EQ(nuc.SetElement(K(0x9B000000u), &fe, nullptr, nullptr), -100);
    // The nuclide, element and lines still have their old keys, so a refused change leaves nothing
    // half moved.
    EXPECT_EQ(nuc.Nuclides().begin()->first, 0x9B210000u);
    EXPECT_EQ(nuc.Elements().begin()->first, 0x9B000000u);
    EXPECT_EQ(nuc.RadiationsByKey().count(0x9B211001u), 2u);
}

TEST(Store, SearchFlagTable)
{
    CNUC nuc;
    // IDs are added as 3, 1, 2 but read back as 1, 2, 3, because adding keeps the table sorted by
    // ID.
    EXPECT_EQ(nuc.SearchFlagAdd(3, "C", "third"), 0);
    EXPECT_EQ(nuc.SearchFlagAdd(1, "A", "first"), 0);
    EXPECT_EQ(nuc.SearchFlagAdd(2, "B", nullptr), 0);
    // A duplicate ID and the ID 0 are both refused with -12.
    EXPECT_EQ(nuc.SearchFlagAdd(2, "B2", ""), -12);
    EXPECT_EQ(nuc.SearchFlagAdd(0, "Z", ""), -12);
    int n = 0, id = 0;
    char tag[32], descr[256];
    nuc.SearchFlagGetNrOfFlags(&n);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(nuc.SearchFlagGet(i, &id, tag, descr), 0);
        EXPECT_EQ(id, i + 1);
    }
    EXPECT_EQ(nuc.SearchFlagGet(-1, &id, tag, descr), -999);
    EXPECT_EQ(nuc.SearchFlagGet(3, &id, tag, descr), -999);
    EXPECT_EQ(nuc.SearchFlagSet(3, &id, "x", "y"), -999);
    // This overload takes a flag ID, while the one with an ID output takes a position. ID 2 is
    // "B"; position 2 would be "C".
    EXPECT_EQ(nuc.SearchFlagGet(2, tag, descr), 0);
    EXPECT_STREQ(tag, "B");
    EXPECT_STREQ(descr, "");
    std::string longTag(40, 't');
    EXPECT_EQ(nuc.SearchFlagAdd(9, longTag.c_str(), "d"), 0);
    nuc.SearchFlagGet(9, tag, descr);
    // The 40 characters are cut to 31, which with the terminator fills the 32-byte buffer.
    EXPECT_EQ(std::strlen(tag), 31u);
    EXPECT_EQ(nuc.SearchFlagDel("b"), 0); // case matters: nothing removed
    nuc.SearchFlagGetNrOfFlags(&n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(nuc.SearchFlagDel("B"), 0);
    EXPECT_EQ(nuc.SearchFlagDel(1), 0);
    // Deleting an ID that is not there still returns 0, so only the count shows whether anything
    // went.
    EXPECT_EQ(nuc.SearchFlagDel(77), 0);
    nuc.SearchFlagGetNrOfFlags(&n);
    EXPECT_EQ(n, 2);
    int newId = 50;
    // Position 0 holds ID 3 after the deletes. Its new ID 50 is larger than the 9 behind it, so a
    // changed ID can leave the table unsorted. Null texts keep the old ones.
    EXPECT_EQ(nuc.SearchFlagSet(0, &newId, nullptr, nullptr), 0); // stays at its position
    nuc.SearchFlagGet(0, &id, tag, descr);
    EXPECT_EQ(id, 50);
    EXPECT_STREQ(tag, "C");
    EXPECT_EQ(nuc.SearchFlagClear(), 0);
    nuc.SearchFlagGetNrOfFlags(&n);
    EXPECT_EQ(n, 0);
}
