// Every search method at every level over one small store, the energy
// windows, chaining, buffers and the filters.
#include "CNUC.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The three helpers build the packed keys the store is searched by, and each further argument
// names a deeper level. Records are given by mass number A while MakeNuclideKey takes the neutron
// count, hence A - Z: Co-60 goes in as 27 and 33. The mode comes before the metastable number, the
// order AddDecayMode and AddRadiation use too.
int E(int Z) { return MakeNuclideKey(Z); }
int Nk(int Z, int A) { return MakeNuclideKey(Z, A - Z); }
int Dk(int Z, int A, int mode, int meta) { return MakeNuclideKey(Z, A - Z, mode, meta); }

// H-1, Co-57, Co-60, Cs-137 and Ba-137 with four decay modes and nine lines (RadId 1-9).
void Fill(CNUC& s)
{
    // Flag lists end with 0, so 0 cannot serve as a flag ID. Co alone gets two flags among the
    // elements, which is what lets a search tell "all of these" from "one of these".
    int f3[] = {3, 0}, f35[] = {3, 5, 0}, f5[] = {5, 0}, f1[] = {1, 0}, f2[] = {2, 0}, f4[] = {4, 0},
        f45[] = {4, 5, 0}, f6[] = {6, 0}, f67[] = {6, 7, 0};
    s.AddElement(1, "H", "Hydrogen", nullptr);
    s.AddElement(27, "Co", "Cobalt", nullptr);
    s.AddElement(55, "Cs", "Caesium", nullptr);
    s.AddElement(56, "Ba", "Barium", nullptr);
    s.SetElementFlags(E(1), f3);
    s.SetElementFlags(E(27), f35);
    s.SetElementFlags(E(55), f5);
    // The third number is tested as a bit mask by method 51: H-1 holds 1 and Ba-137 holds 3, so
    // asking for 1 finds both and asking for 2 finds Ba-137 only.
    s.AddNuclide(1, 1, 1, 99.9885, 0.007, 7.289, 0.0001, nullptr);
    s.AddNuclide(27, 57, 0, 0, 0, -59.34, 0.0005, nullptr);
    s.AddNuclide(27, 60, 0, 0, 0, -61.65, 0.0004, nullptr);
    s.AddNuclide(55, 137, 0, 0, 0, -86.55, 0.0003, nullptr);
    s.AddNuclide(56, 137, 3, 11.232, 0.024, -87.72, 0.0003, nullptr);
    s.SetNuclideFlags(Nk(1, 1), f1);
    s.SetNuclideFlags(Nk(27, 60), f2);
    s.SetNuclideFlags(Nk(55, 137), f2);
    // The daughters Fe (26) and Ni (28) are given by number only and have no element record in
    // this store, yet the table below expects the symbol "Fe" to find the Co-57 lines by their
    // daughter.
    s.AddDecayMode(27, 57, 3, 0, 100, 26, 57, 2.35e7, 5e3, "271.74 D 6", "7/2-", nullptr);
    s.AddDecayMode(27, 60, 1, 0, 100, 28, 60, 1.66e8, 1.7e4, "5.2714 Y 5", "5+", nullptr);
    s.AddDecayMode(55, 137, 1, 0, 94.7, 56, 137, 9.49e8, 3e6, "30.08 Y 9", "7/2+", nullptr);
    s.AddDecayMode(56, 137, 8, 1, 100, 56, 137, 153.12, 0.06, "2.552 M 1", "11/2-", nullptr);
    s.SetDecayModeFlags(Dk(27, 57, 3, 0), f4);
    s.SetDecayModeFlags(Dk(27, 60, 1, 0), f45);
    s.SetDecayModeFlags(Dk(56, 137, 8, 1), f5);
    // RadIds are handed out in the order of these calls, and the flag calls below and the expected
    // lists rely on them. Inserting or moving a line renumbers the ones after it.
    s.AddRadiation(27, 57, 3, 0, 1, 122.06065, 0.00012, 85.6, 1.7, 0, 0, true, nullptr);     // 1
    s.AddRadiation(27, 57, 3, 0, 1, 136.47356, 0.00029, 10.68, 0.08, 0, 0, false, nullptr);  // 2
    s.AddRadiation(27, 57, 3, 0, 2, 6.40384, 0, 33.2, 0.5, 0, 0, false, nullptr);            // 3
    s.AddRadiation(27, 60, 1, 0, 1, 1173.228, 0.003, 99.85, 0.03, 0, 0, true, nullptr);      // 4
    s.AddRadiation(27, 60, 1, 0, 1, 1332.492, 0.004, 99.9826, 0.0006, 0, 0, true, nullptr);  // 5
    s.AddRadiation(56, 137, 8, 1, 1, 661.657, 0.003, 85.1, 0.2, 0.5, 0.01, true, nullptr);   // 6
    s.AddRadiation(56, 137, 8, 1, 4, 36.4, 0, 1.0, 0.1, 0, 0, false, nullptr);               // 7
    // 662.0 is added before 661.0, so for this decay mode RadId order and energy order differ.
    // Both lie close to the 661.657 line of Ba-137 to put records on the window edges.
    s.AddRadiation(55, 137, 1, 0, 1, 662.0, 0, 0.01, 0.005, 0, 0, false, nullptr);           // 8
    s.AddRadiation(55, 137, 1, 0, 1, 661.0, 0, 0.02, 0.005, 0, 0, false, nullptr);           // 9
    s.SetRadiationFlags(1, f6);
    s.SetRadiationFlags(4, f67);
    s.SetRadiationFlags(5, f6);
}

enum Lv { ELM, NUC, DEC, RAD };
// Kind says what the two untyped search arguments point at. IntOne, Text and Byte leave the second
// one null, and None leaves both null.
enum Kind { None, Ints, IntOne, Dbls, Text, List, Byte };

// One search and its expected result. The bounds live in the row itself because Search passes
// their addresses, so the row has to stay alive during the call.
struct Row {
    Lv lv;
    int method;
    Kind kind;
    int i1, i2;
    double d1, d2;
    const char* text;
    std::vector<int> list; // flag IDs, then the mode in `i2` (0: null mode)
    std::vector<int> expect;
};

// The level picks one of four methods with the same signature. The argument sizes are 4 for each
// kind, doubles and text included, while the direct calls further down pass 8 for doubles; the
// rows therefore expect the method number, not the size, to decide how an argument is read.
int Run(CNUC& s, Lv lv, const int* keys, int nkeys, int* res, int cap, int* count, int m, const void* a1,
        const void* a2)
{
    switch (lv) {
    case ELM: return s.SearchELM(keys, nkeys, res, cap, count, m, a1, 4, a2, 4);
    case NUC: return s.SearchNUC(keys, nkeys, res, cap, count, m, a1, 4, a2, 4);
    case DEC: return s.SearchDEC(keys, nkeys, res, cap, count, m, a1, 4, a2, 4);
    default: return s.SearchRAD(keys, nkeys, res, cap, count, m, a1, 4, a2, 4);
    }
}

std::vector<int> Search(CNUC& s, const Row& r)
{
    const void *a1 = nullptr, *a2 = nullptr;
    // The terminator goes on a copy, so the table can list plain IDs. An empty list becomes a lone
    // 0, which is expected to filter nothing out: method 31 then returns all four elements.
    std::vector<int> list = r.list;
    list.push_back(0);
    // The byte is declared outside the switch because its address must still be valid when Run is
    // called.
    unsigned char byte = static_cast<unsigned char>(r.i1);
    switch (r.kind) {
    case None: break;
    case Ints: a1 = &r.i1; a2 = &r.i2; break;
    case IntOne: a1 = &r.i1; break;
    case Dbls: a1 = &r.d1; a2 = &r.d2; break;
    case Text: a1 = r.text; break;
    case List: a1 = list.data(); a2 = r.i2 ? &r.i2 : nullptr; break;
    case Byte: a1 = &byte; break;
    }
    std::vector<int> res(64, 0);
    // The negative start value shows whether a search wrote the count. If it did not, the result
    // is cut to an empty list instead of -7 turning into a huge size.
    int count = -7;
    EXPECT_EQ(Run(s, r.lv, nullptr, 0, res.data(), 64, &count, r.method, a1, a2), 0);
    res.resize(size_t(count < 0 ? 0 : count));
    return res;
}

Row I(Lv lv, int m, int a, int b, std::vector<int> e) { return {lv, m, Ints, a, b, 0, 0, nullptr, {}, e}; }
Row I1(Lv lv, int m, int a, std::vector<int> e) { return {lv, m, IntOne, a, 0, 0, 0, nullptr, {}, e}; }
Row D(Lv lv, int m, double a, double b, std::vector<int> e) { return {lv, m, Dbls, 0, 0, a, b, nullptr, {}, e}; }
Row T(Lv lv, int m, const char* t, std::vector<int> e) { return {lv, m, Text, 0, 0, 0, 0, t, {}, e}; }
Row L(Lv lv, int m, std::vector<int> ids, int mode, std::vector<int> e) { return {lv, m, List, 0, mode, 0, 0, nullptr, ids, e}; }
Row A(Lv lv, int m, std::vector<int> e) { return {lv, m, None, 0, 0, 0, 0, nullptr, {}, e}; }

// Every RadId up to a few past the last one finds its line by look-up
// exactly while the store holds it, and finds that line.
void ExpectLookUpsMatchTheStore(CNUC& s, const char* after)
{
    // Ids start at 1, so 0 must fail as well as the ids past the end. Comparing the pointer with
    // the one held in the map catches a look-up that still returns a record the store has replaced
    // or dropped.
    for (int id = 0; id <= s.GetLastIndex() + 3; ++id) {
        CRadiation* r = nullptr;
        const auto held = s.RadiationsById().find(id);
        if (held == s.RadiationsById().end()) {
            EXPECT_EQ(s.GetRadiation(id, &r), -102) << "RadId " << id << " after " << after;
        } else {
            EXPECT_EQ(s.GetRadiation(id, &r), 0) << "RadId " << id << " after " << after;
            EXPECT_EQ(r, held->second.get()) << "RadId " << id << " after " << after;
        }
    }
}

} // namespace

// Expected lists are compared in order, not as sets. Most methods here give key order: lines of Cs
// and Ba by element number come out as 8, 9, 6, 7. Some line methods go by RadId, as number 120
// does with 6, 7, 8, 9. Method 200 goes by energy and 201 by distance from the centre.
TEST(Search, EveryMethodAtEveryLevel)
{
    CNUC s;
    Fill(s);
    const int eH = E(1), eCo = E(27), eCs = E(55), eBa = E(56);
    const int h1 = Nk(1, 1), co57 = Nk(27, 57), co60 = Nk(27, 60), cs137 = Nk(55, 137), ba137 = Nk(56, 137);
    // Methods 99, 189 and 259 take a key or RadId that may belong to another level and climb from
    // there. Method 99 with RadId 4 goes from the Co-60 line up to cobalt, and so returns both
    // cobalt nuclides.
    const int d1 = Dk(27, 57, 3, 0), d2 = Dk(27, 60, 1, 0), d3 = Dk(55, 137, 1, 0), d4 = Dk(56, 137, 8, 1);
    // Ranges other than the energy windows include both ends: 0.0003 to 0.0004 finds records at
    // either value, and 0.0005 to 0.0005 is an exact match. A reversed range such as 56 to 27 is
    // empty, not an error. For flags, mode 1 wants each listed ID and mode 2 at least one: {4, 5}
    // on decay modes gives only d2 in mode 1, but d1, d2 and d4 in mode 2. Mode 3 finds nothing.
    // Symbols match in either case.
    const std::vector<Row> rows = {
        // elements
        A(ELM, 10, {eH, eCo, eCs, eBa}),
        A(ELM, 20, {eH, eCo, eCs, eBa}),
        I(ELM, 20, 27, 55, {eCo, eCs}),
        I(ELM, 20, 56, 27, {}),
        T(ELM, 30, "co", {eCo}),
        T(ELM, 30, "Xx", {}),
        L(ELM, 31, {3}, 2, {eH, eCo}),
        L(ELM, 31, {3, 5}, 1, {eCo}),
        L(ELM, 31, {3, 5}, 0, {eCo}), // null mode is mode 1
        L(ELM, 31, {}, 1, {eH, eCo, eCs, eBa}),
        L(ELM, 31, {3}, 3, {}),
        // nuclides
        A(NUC, 10, {h1, co57, co60, cs137, ba137}),
        I(NUC, 20, 27, 27, {co57, co60}),
        T(NUC, 30, "CS", {cs137}),
        L(NUC, 31, {5}, 1, {co57, co60, cs137}),
        I(NUC, 40, 30, 33, {co57, co60}),
        I(NUC, 50, 137, 137, {cs137, ba137}),
        I1(NUC, 51, 1, {h1, ba137}),
        I1(NUC, 51, 2, {ba137}),
        D(NUC, 60, 10, 100, {h1, ba137}),
        D(NUC, 70, 0.01, 0.03, {ba137}),
        D(NUC, 80, -62, -59, {co57, co60}),
        D(NUC, 90, 0.0003, 0.0004, {co60, cs137, ba137}),
        L(NUC, 91, {2}, 1, {co60, cs137}),
        I1(NUC, 99, 4, {co57, co60}),
        // decay modes
        A(DEC, 10, {d1, d2, d3, d4}),
        I(DEC, 20, 55, 127, {d3, d4}),
        T(DEC, 30, "Co", {d1, d2}),
        L(DEC, 31, {3}, 2, {d1, d2}),
        I(DEC, 40, 81, 82, {d3, d4}),
        I(DEC, 50, 57, 60, {d1, d2}),
        I1(DEC, 51, 2, {d4}),
        D(DEC, 60, 10, 12, {d4}),
        D(DEC, 70, 0, 0.01, {d1, d2, d3}),
        D(DEC, 80, -87.8, -86, {d3, d4}),
        D(DEC, 90, 0.0005, 0.0005, {d1}),
        L(DEC, 91, {2}, 1, {d2, d3}),
        I1(DEC, 99, eCs, {d3}),
        I1(DEC, 100, 1, {d2, d3}),
        I(DEC, 110, 1, 1, {d4}),
        I(DEC, 120, 26, 28, {d1, d2}),
        T(DEC, 121, "ba", {d3, d4}),
        I(DEC, 130, 137, 137, {d3, d4}),
        D(DEC, 140, 90, 99, {d3}),
        T(DEC, 150, "5+", {d2}),
        T(DEC, 160, "30.08 Y 9", {d3}),
        D(DEC, 170, 1e8, 1e9, {d2, d3}),
        D(DEC, 180, 0, 1, {d4}),
        L(DEC, 181, {4}, 1, {d1, d2}),
        L(DEC, 181, {4, 5}, 1, {d2}),
        L(DEC, 181, {4, 5}, 2, {d1, d2, d4}),
        I1(DEC, 189, 6, {d4}),
        // radiation lines
        A(RAD, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
        I(RAD, 20, 55, 56, {8, 9, 6, 7}),
        T(RAD, 30, "co", {1, 2, 3, 4, 5}),
        L(RAD, 31, {5}, 1, {1, 2, 3, 4, 5, 8, 9}),
        I(RAD, 40, 81, 81, {6, 7}),
        I(RAD, 50, 60, 60, {4, 5}),
        I1(RAD, 51, 3, {6, 7}),
        D(RAD, 60, 11, 12, {6, 7}),
        D(RAD, 70, 0.02, 0.03, {6, 7}),
        D(RAD, 80, -61.7, -61.6, {4, 5}),
        D(RAD, 90, 0.0005, 0.0005, {1, 2, 3}),
        L(RAD, 91, {2}, 1, {4, 5, 8, 9}),
        I1(RAD, 99, eBa, {6, 7}),
        I1(RAD, 100, 8, {6, 7}),
        I(RAD, 110, 0, 0, {1, 2, 3, 4, 5, 8, 9}),
        I(RAD, 120, 56, 56, {6, 7, 8, 9}),
        T(RAD, 121, "Fe", {1, 2, 3}),
        I(RAD, 130, 60, 60, {4, 5}),
        D(RAD, 140, 94, 95, {8, 9}),
        T(RAD, 150, "11/2-", {6, 7}),
        T(RAD, 160, "271.74 D 6", {1, 2, 3}),
        D(RAD, 170, 100, 200, {6, 7}),
        D(RAD, 180, 1e4, 2e4, {4, 5}),
        L(RAD, 181, {5}, 1, {4, 5, 6, 7}),
        I1(RAD, 189, co57, {1, 2, 3}),
        I1(RAD, 190, 1, {1, 2, 4, 5, 6, 8, 9}),
        I(RAD, 190, 2, 6, {3, 7}),
        D(RAD, 200, 661.0, 662.0, {6, 8}),      // 662.0 in, 661.0 out
        D(RAD, 201, 662.0, 1.0, {8, 6}),        // nearest first; 661.0 is on the open edge
        D(RAD, 201, 661.5, 0.5, {6, 8}),
        D(RAD, 210, 0.0001, 0.0003, {1, 2}),
        D(RAD, 220, 99, 100, {4, 5}),
        D(RAD, 230, 0, 0.05, {4, 5, 8, 9}),
        D(RAD, 240, 0.4, 0.6, {6}),
        D(RAD, 250, 0.01, 0.01, {6}),
        L(RAD, 251, {6}, 0, {1, 4, 5}),
        L(RAD, 251, {6, 7}, 1, {4}),
        L(RAD, 251, {6, 7}, 2, {1, 4, 5}),
        {RAD, 252, Byte, 1, 0, 0, 0, nullptr, {}, {1, 4, 5, 6}},
        {RAD, 252, Byte, 0, 0, 0, 0, nullptr, {}, {2, 3, 8, 9, 7}},
        I1(RAD, 259, 4, {4, 5}),
        I1(RAD, 259, 999, {}), // unknown RadId names no range
    };
    // All rows run on the one store, so a search that changed it would show up as failures in
    // later rows.
    for (const Row& r : rows) {
        std::vector<int> got = Search(s, r);
        EXPECT_EQ(got, r.expect) << "level " << r.lv << " method " << r.method;
    }
}

TEST(Search, NearestFirstInAHalfOpenWindow)
{
    CNUC s;
    std::vector<double> energies = {95.0, 101.0, 98.0, 104.5, 105.0, 100.0 - 4.0, 100.0 + 4.0};
    // The store has no element, nuclide or decay mode at this point, so this also checks that a
    // line can be added without its parents. The lines get RadIds 1 to 7 in the order of the list.
    for (double e : energies) ASSERT_EQ(s.AddRadiation(1, 3, 1, 0, 1, e, 0, 1, 0, 0, 0, false, nullptr), 0);
    double c = 100, w = 5;
    int res[16], n = 0;
    ASSERT_EQ(s.SearchRAD(nullptr, 0, res, 16, &n, 201, &c, 8, &w, 8), 0);
    // 101 (1), 98 (2), then 96 and 104 at 4 in energy order, 104.5, 105; 95 is out.
    std::vector<int> got(res, res + n);
    EXPECT_EQ(got, (std::vector<int>{2, 3, 6, 7, 4, 5}));
    // A short buffer must be filled after ordering by distance. Cutting the matches in energy
    // order would leave 96 and 98, RadIds 6 and 3, instead of the two nearest.
    ASSERT_EQ(s.SearchRAD(nullptr, 0, res, 2, &n, 201, &c, 8, &w, 8), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(res[0], 2);
    EXPECT_EQ(res[1], 3);
}

TEST(Search, BuffersArgumentsAndUnknownMethods)
{
    CNUC s;
    Fill(s);
    int res[8] = {}, n = -7;
    // A null key array means the whole store, whatever the key count says.
    EXPECT_EQ(s.SearchRAD(nullptr, 0, res, 2, &n, 10, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, 2); // 9 matches, a full buffer is no error
    EXPECT_EQ(s.SearchRAD(nullptr, 0, res, 0, &n, 10, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, 0);
    // Having nowhere to write is an error when the capacity is not zero. A missing count pointer
    // is an error for decay modes but not for nuclides, where the results are still written.
    EXPECT_EQ(s.SearchRAD(nullptr, 0, nullptr, 8, &n, 10, nullptr, 0, nullptr, 0), -102);
    EXPECT_EQ(s.SearchDEC(nullptr, 0, res, 8, nullptr, 10, nullptr, 0, nullptr, 0), -102);
    EXPECT_EQ(s.SearchNUC(nullptr, 0, res, 8, nullptr, 10, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(res[0], Nk(1, 1));
    n = -7;
    // A method number the level does not know returns 0 like a success. The only sign is that the
    // count keeps its old value, so a caller has to set it beforehand.
    EXPECT_EQ(s.SearchELM(nullptr, 0, res, 8, &n, 40, nullptr, 0, nullptr, 0), 0); // not an element method
    EXPECT_EQ(s.SearchRAD(nullptr, 0, res, 8, &n, 11, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, -7);
    int lo = 1;
    double dlo = 1;
    // A range that needs both bounds fails with -14 if the second is missing, and a text or flag
    // search fails the same way without its argument. The count stays untouched on these errors as
    // well.
    EXPECT_EQ(s.SearchNUC(nullptr, 0, res, 8, &n, 40, &lo, 4, nullptr, 0), -14);
    EXPECT_EQ(s.SearchRAD(nullptr, 0, res, 8, &n, 200, &dlo, 8, nullptr, 0), -14);
    EXPECT_EQ(s.SearchRAD(nullptr, 0, res, 8, &n, 30, nullptr, 0, nullptr, 0), -14);
    EXPECT_EQ(s.SearchRAD(nullptr, 0, res, 8, &n, 251, nullptr, 0, nullptr, 0), -14);
    EXPECT_EQ(n, -7);
    // Keys that name nothing give an empty result; so does a non-positive count.
    int none[] = {555, int(MakeNuclideKey(99, 1))};
    EXPECT_EQ(s.SearchNUC(none, 2, res, 8, &n, 10, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.SearchRAD(none, 0, res, 8, &n, 10, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, 0);
    // Keys at a lower level resolve to the searched level, each record once.
    int lines[] = {4, 5, 1, int(Dk(27, 60, 1, 0))};
    EXPECT_EQ(s.SearchNUC(lines, 4, res, 8, &n, 10, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(res[0], Nk(27, 57));
    EXPECT_EQ(res[1], Nk(27, 60));
}

TEST(Search, ChainingInPlaceAndRepeatedIds)
{
    CNUC s;
    Fill(s);
    int res[16], n = 0;
    double lo = 100, hi = 1400, ilo = 50, ihi = 100;
    ASSERT_EQ(s.SearchRAD(nullptr, 0, res, 16, &n, 200, &lo, 8, &hi, 8), 0);
    EXPECT_EQ(n, 7); // 122, 136, 661, 661.657, 662, 1173, 1332
    int res2[16], n2 = 0;
    ASSERT_EQ(s.SearchRAD(res, n, res2, 16, &n2, 220, &ilo, 8, &ihi, 8), 0);
    EXPECT_EQ(std::vector<int>(res2, res2 + n2), (std::vector<int>{1, 4, 5, 6}));

    // Results written over the keys array: the working set is built first.
    int ids[40];
    for (int i = 0; i < 40; ++i) ids[i] = 9 - i % 9;
    int zero = 0;
    ASSERT_EQ(s.SearchRAD(ids, 40, ids, 40, &n, 110, &zero, 4, &zero, 4), 0);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{1, 2, 3, 4, 5, 8, 9}));

    // A RadId listed twice: once in RadId order, twice in key and energy order.
    int twice[] = {4, 4, 5};
    ASSERT_EQ(s.SearchRAD(twice, 3, res, 16, &n, 10, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(s.SearchRAD(twice, 3, res, 16, &n, 20, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(std::vector<int>(res, res + n), (std::vector<int>{4, 4, 5}));
    ASSERT_EQ(s.SearchRAD(twice, 3, res, 16, &n, 200, &lo, 8, &hi, 8), 0);
    EXPECT_EQ(std::vector<int>(res, res + n), (std::vector<int>{4, 4, 5}));
    // Naming an id twice affects only the result list. The store must still hold its nine lines.
    EXPECT_EQ(s.RadiationsById().size(), 9u);
}

// A long list of RadIds (a document's library) searched again and again:
// every search sees the store's lines as they are at that moment, whatever
// changed since the list was last searched.
TEST(Search, ALongListSeesEveryChangeOfTheStore)
{
    CNUC s;
    s.AddElement(27, "Co", "Cobalt", nullptr);
    s.AddNuclide(27, 60, 0, 0, 0, 0, 0, nullptr);
    s.AddDecayMode(27, 60, 1, 0, 100, 28, 60, 1, 0, "1 S", "5+", nullptr);
    // RadIds 1-100 at 10, 20, ... 1000 keV; the list also names 101, not yet
    // there. The nearest comes first, and of equal distance the lower energy.
    for (int i = 1; i <= 100; ++i)
        s.AddRadiation(27, 60, 1, 0, 1, 10.0 * i, 0, 1, 0, 0, 0, false, nullptr);
    std::vector<int> list;
    for (int i = 1; i <= 101; ++i) list.push_back(i);
    // The window runs from above 497 up to 503, so of the starting lines only RadId 50 at 500 keV
    // falls in it. The buffer of 200 is larger than the list, so no match is cut off.
    auto near500 = [&](const std::vector<int>& keys) {
        std::vector<int> res(200, 0);
        int n = 0;
        const double centre = 500, half = 3;
        EXPECT_EQ(s.SearchRAD(keys.data(), int(keys.size()), res.data(), 200, &n, 201, &centre, 8, &half, 8), 0);
        res.resize(size_t(n));
        return res;
    };
    const double moved = 501, away = 2000;
    // Only the first two ids are passed to the filter below. By then 50 has been deleted and 51
    // moved to 2000 keV, and 101 is dropped because it is not among the two, so the window ends up
    // empty.
    const int keep[] = {50, 51, 101};
    const struct {
        const char* change;
        std::function<void()> apply;
        std::vector<int> expect;
    } rows[] = {
        {"none", [] {}, {50}},
        {"a line moved into the window", [&] { s.SetRadiation(51, nullptr, nullptr, nullptr, nullptr, nullptr, &moved, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, {50, 51}},
        {"a listed line added", [&] { s.AddRadiation(27, 60, 1, 0, 1, 499, 0, 1, 0, 0, 0, false, nullptr); }, {50, 101, 51}},
        {"a line deleted", [&] { s.DelRadiation(50); }, {101, 51}},
        {"a line moved out", [&] { s.SetRadiation(51, nullptr, nullptr, nullptr, nullptr, nullptr, &away, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, {101}},
        {"the store filtered", [&] { s.FilterRadiation(keep, 2); }, {}},
    };
    for (const auto& row : rows) {
        // The change is applied between two searches of the same unchanged list, so a result or
        // order remembered from the previous search would give the wrong answer here.
        row.apply();
        EXPECT_EQ(near500(list), row.expect) << row.change;
        ExpectLookUpsMatchTheStore(s, row.change);
    }
    // Another list of the same length is not taken for the kept one.
    int added = 0;
    s.AddRadiation(27, 60, 1, 0, 1, 500, 0, 1, 0, 0, 0, false, &added);
    ASSERT_EQ(near500(list), std::vector<int>{added});
    std::vector<int> other = list;
    // RadId 1 was removed by the filter, so putting it in place of the new id leaves the list with
    // no line in the window. Length and all other entries stay equal, so only a comparison of the
    // contents can tell the two lists apart.
    other[size_t(added - 1)] = 1;
    EXPECT_EQ(near500(other), std::vector<int>{});
    other[size_t(added - 1)] = added;
    EXPECT_EQ(near500(other), std::vector<int>{added});
    // The results written over the long list itself.
    int n = 0;
    const double centre = 500, half = 3;
    // Input and output are the same array, so the ids must have been read before the first result
    // is written.
    ASSERT_EQ(s.SearchRAD(other.data(), int(other.size()), other.data(), int(other.size()), &n, 201, &centre, 8, &half, 8), 0);
    EXPECT_EQ(std::vector<int>(other.begin(), other.begin() + n), std::vector<int>{added});
}

// Lines of one energy come out of a long list in the list's order, as the
// store gives its own in the order they were added.
TEST(Search, EqualEnergiesOfAListKeepItsOrder) {
  CNUC s;
  s.AddElement(27, "Co", "Cobalt", nullptr);
  s.AddNuclide(27, 60, 0, 0, 0, 0, 0, nullptr);
  s.AddDecayMode(27, 60, 1, 0, 100, 28, 60, 1, 0, "1 S", "5+", nullptr);
  // The remainder spreads 70 lines over seven energies, ten on each. Those at 101 keV have RadIds
  // 1, 8, 15, ... 64.
  for (int i = 1; i <= 70; ++i)
    s.AddRadiation(27, 60, 1, 0, 1, 100.0 + i % 7, 0, 1, 0, 0, 0, false, nullptr);
  std::vector<int> list;
  // The list runs backwards so that its order is the reverse of the order of adding. An ordering
  // that fell back on RadIds for equal energies would return 1 first and 64 last.
  for (int i = 70; i >= 1; --i) list.push_back(i);
  const std::vector<int> at101 = {64, 57, 50, 43, 36, 29, 22, 15, 8, 1};
  std::vector<int> res(100, 0);
  int n = 0;
  const double lo = 100.5, hi = 101.5, centre = 101, half = 0.5;
  ASSERT_EQ(s.SearchRAD(list.data(), 70, res.data(), 100, &n, 200, &lo, 8, &hi, 8), 0);
  EXPECT_EQ(std::vector<int>(res.begin(), res.begin() + n), at101);
  // All ten lines are at distance 0 from the centre, so the distance cannot order them and the
  // list's order has to decide here too.
  ASSERT_EQ(s.SearchRAD(list.data(), 70, res.data(), 100, &n, 201, &centre, 8, &half, 8), 0);
  EXPECT_EQ(std::vector<int>(res.begin(), res.begin() + n), at101);
  // By RadId whatever the list's order.
  ASSERT_EQ(s.SearchRAD(list.data(), 70, res.data(), 100, &n, 10, nullptr, 0, nullptr, 0), 0);
  ASSERT_EQ(n, 70);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(res[size_t(i)], i + 1);
}

TEST(Filters, KeepListedRecordsWithParentsAndChildren)
{
    {
        CNUC s;
        Fill(s);
        // Keeping Co-60 keeps its element above and its decay mode and two lines below, but not
        // Co-57, which shares the element. The three line indexes are counted separately because
        // each must lose the same records. The last index falls to 5, the highest RadId left.
        int k = Nk(27, 60);
        ASSERT_EQ(s.FilterNuclide(&k, 1), 0);
        EXPECT_EQ(s.Elements().size(), 1u);
        EXPECT_EQ(s.Nuclides().size(), 1u);
        EXPECT_EQ(s.Decays().size(), 1u);
        EXPECT_EQ(s.RadiationsById().size(), 2u);
        EXPECT_EQ(s.RadiationsByKey().size(), 2u);
        EXPECT_EQ(s.RadiationsByEnergy().size(), 2u);
        EXPECT_EQ(s.GetLastIndex(), 5);
        ExpectLookUpsMatchTheStore(s, "a nuclide filter");
    }
    {
        CNUC s;
        Fill(s);
        int k = E(27);
        ASSERT_EQ(s.FilterElement(&k, 1), 0);
        EXPECT_EQ(s.Nuclides().size(), 2u);
        EXPECT_EQ(s.RadiationsById().size(), 5u);
        ExpectLookUpsMatchTheStore(s, "an element filter");
    }
    {
        CNUC s;
        Fill(s);
        int ids[] = {6, 555};
        ASSERT_EQ(s.FilterRadiation(ids, 2), 0);
        EXPECT_EQ(s.Elements().begin()->first, uint32_t(E(56)));
        EXPECT_EQ(s.Decays().size(), 1u);
        EXPECT_EQ(s.RadiationsById().size(), 1u);
        EXPECT_EQ(s.GetLastIndex(), 6);
        ExpectLookUpsMatchTheStore(s, "a line filter");
    }
    {
        CNUC s;
        Fill(s);
        int k = 8; // a RadId resolves to its decay mode
        ASSERT_EQ(s.FilterDecayMode(&k, 1), 0);
        EXPECT_EQ(s.Nuclides().begin()->first, uint32_t(Nk(55, 137)));
        EXPECT_EQ(s.RadiationsById().size(), 2u);
        EXPECT_EQ(s.GetLastIndex(), 9);
        ExpectLookUpsMatchTheStore(s, "a decay filter");
    }
    {
        CNUC s;
        Fill(s);
        // The flag definition is added first to show that a filter which empties the store of
        // records leaves the flag list alone.
        s.SearchFlagAdd(1, "a", "b");
        // A null list with count 0 keeps nothing, the opposite of a search, where null keys mean
        // the whole store. The last index of the emptied store is expected to be 1, not 0.
        ASSERT_EQ(s.FilterNuclide(nullptr, 0), 0);
        EXPECT_TRUE(s.Elements().empty());
        EXPECT_TRUE(s.RadiationsById().empty());
        EXPECT_EQ(s.GetLastIndex(), 1);
        ExpectLookUpsMatchTheStore(s, "an empty filter");
        int n = 0;
        s.SearchFlagGetNrOfFlags(&n);
        EXPECT_EQ(n, 1);
    }
}
