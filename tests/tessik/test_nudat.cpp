// NUDAT import: the text conversions and an import of hand-written lines in
// the files' column layout.
#include "CNUC.h"
#include "support_tessik.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Column widths in file order. The first 13 add up to 124, the offset of the energy column, which
// MoreLinesThanTheOldFixedArrays uses as a number: a change here must be made there too.
const std::vector<int> kDecay = {4, 8, 4, 4, 12, 6, 11, 9, 15, 19, 9, 10, 13, 11, 11, 11, 11, 11, 11, 13, 10};
const std::vector<int> kWallet = {4, 8, 4, 4, 9, 15, 11, 6, 26, 26, 11, 9, 9, 12};

// Builds a line of fixed columns by padding each value with blanks; values missing at the end
// become blank columns. A value that is too wide fails the check and is then cut, so the columns
// after it keep their places.
std::string Cols(const std::vector<int>& widths, const std::vector<std::string>& values)
{
    std::string line;
    for (size_t i = 0; i < widths.size(); ++i) {
        std::string v = i < values.size() ? values[i] : "";
        EXPECT_LE(v.size(), size_t(widths[i])) << v;
        v.resize(size_t(widths[i]), ' ');
        line += v;
    }
    return line;
}

// A decay line: A, symbol, Z, level, JPi, mode, half-life, daughter, type, label, E, dE, I, dI.
std::string DecayLine(const std::string& A, const std::string& sym, const std::string& Z, const std::string& level,
                      const std::string& jpi, const std::string& mode, const std::string& hl,
                      const std::string& daughter, const std::string& type, const std::string& label,
                      const std::string& e, const std::string& de, const std::string& i, const std::string& di)
{
    return Cols(kDecay, {A, sym, Z, "", level, "", jpi, mode, hl, "", daughter, type, label, e, de, "", "", i, di,
                         "", ""});
}

std::string WalletLine(const std::string& A, const std::string& sym, const std::string& Z, const std::string& jpi,
                       const std::string& mex, const std::string& dmex, const std::string& hl,
                       const std::string& ab, const std::string& dab, const std::string& mode, const std::string& br)
{
    // The fifth column is 0 in every line made here, so the two Ba-137 lines below differ by their
    // spin and the values after it, not by this column.
    return Cols(kWallet, {A, sym, Z, "", "0", jpi, mex, dmex, hl, "", ab, dab, mode, br});
}

} // namespace

// The number after the unit is the uncertainty in the last digits of the value: "53.22 D 6" is
// 53.22 * 86400 = 4598208 s with 0.06 * 86400 = 5184 s. A year counts 365 days, or 31536000 s.
TEST(Nudat, HalfLifeTexts)
{
    struct Case {
        const char* text;
        double s, u;
    } cases[] = {
        {"53.22 D 6", 4598208.0, 5184.0},
        {"119.1 MS 12", 0.1191, 0.0012},
        {"2.0E+5 Y", 6.3072e12, 0.0},
        {"**************", 0.0, 0.0},
        {"5 FS 2", 0.0, 0.0},
        {"", 0.0, 0.0},
        {"30.08 y 9", 30.08 * 31536000.0, 0.09 * 31536000.0},
        {"1.5 US 3", 1.5e-6, 0.3e-6},
        {"12 H", 43200.0, 0.0},
    };
    for (const Case& c : cases) {
        // Both start at -1 so that the zeros expected for unreadable texts must be written by the
        // call, which returns 0 for those texts too.
        double s = -1, u = -1;
        ASSERT_EQ(CNUC::GetHalflifeFromString(c.text, &s, &u), 0);
        EXPECT_DOUBLE_EQ(s, c.s) << c.text;
        // The tolerance is relative for uncertainties above 1 and a fixed 1e-12 below that.
        EXPECT_NEAR(u, c.u, 1e-12 * std::max(1.0, c.u)) << c.text;
    }
}

// The uncertainty takes the place value of the last digit: 53.22 with "6" gives 0.06, and in
// 7.17E+5 the last digit is worth 1000, so "24" gives 24000. Of "+3-2" the first number counts,
// and a value that cannot be read becomes 0.
TEST(Nudat, ValuesWithUncertaintyInLastDigits)
{
    struct Case {
        const char* v;
        const char* u;
        double value, unc;
    } cases[] = {
        {"53.22", "6", 53.22, 0.06}, {"7.17E+5", "24", 7.17e5, 24000.0}, {"125", "40", 125, 40},
        {"1.0", "+3-2", 1.0, 0.3},   {".5", "1", 0.5, 1.0},               {"125.", "4", 125, 4},
        {"661.657", "", 661.657, 0}, {"x", "3", 0, 3},
    };
    for (const Case& c : cases) {
        char buf[32];
        // Copied to a buffer because GetValueAndUnc changes its first argument; a string literal
        // must not be written to.
        std::strcpy(buf, c.v);
        double v = -1, u = -1;
        ASSERT_EQ(CNUC::GetValueAndUnc(buf, c.u, &v, &u), 0);
        EXPECT_DOUBLE_EQ(v, c.value) << c.v;
        EXPECT_NEAR(u, c.unc, 1e-12 * std::max(1.0, c.unc)) << c.v << " " << c.u;
    }
    char buf[32] = "  7.17e+5 ";
    // The outputs may be null. What remains visible is the clean-up in place: outer blanks go and
    // the exponent letter becomes a capital.
    CNUC::GetValueAndUnc(buf, "1", nullptr, nullptr);
    EXPECT_STREQ(buf, "7.17E+5");
}

TEST(Nudat, TextConversions)
{
    char t[32];
    // The cases in turn: brackets are dropped, text before the spin is dropped, a colon is read as
    // a slash, and brackets around a part go while the sign behind them stays.
    for (auto [in, out] : {std::pair{"(3/2-)", "3/2-"}, {"GE 1/2-", "1/2-"}, {"1:4-", "1/4-"}, {"(1,2)+", "1,2+"}}) {
        std::strcpy(t, in);
        CNUC::TrimSpinBrackets(t);
        EXPECT_STREQ(t, out);
    }
    int mode = -1;
    EXPECT_EQ(CNUC::GetDecayMode("B-N", &mode), 0);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(CNUC::GetDecayMode("IT", &mode), 0);
    EXPECT_EQ(mode, 8);
    EXPECT_EQ(CNUC::GetDecayMode("it", &mode), -999); // case matters here
    // An unknown mode overwrites the earlier 8 with 0, so the output does not keep a stale value
    // after the error.
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(CNUC::GetRadType("G"), 5);
    EXPECT_EQ(CNUC::GetRadType("BM"), 1);
    // An unknown type is answered with 0 and not with an error code; as with the decay mode, case
    // matters.
    EXPECT_EQ(CNUC::GetRadType("g"), 0);
    EXPECT_EQ(CNUC::GetRadSubType("XR kb3"), 6);
    EXPECT_EQ(CNUC::GetRadSubType("Annihil."), 8);
    EXPECT_EQ(CNUC::GetRadSubType("XR KA1"), 1);
    int Z = -1, A = -1;
    // A daughter is written as mass number and then symbol in capitals: "8LI" is A = 8 and Z = 3.
    CNUC::GetDaughterNuclide("8LI", &Z, &A);
    EXPECT_EQ(Z, 3);
    EXPECT_EQ(A, 8);
    CNUC::GetDaughterNuclide("137BA", &Z, &A);
    EXPECT_EQ(Z, 56);
    CNUC::GetDaughterNuclide("X", &Z, &A);
    // A text without a mass number sets both outputs to 0, so the 56 and 137 of the call before do
    // not remain.
    EXPECT_EQ(Z, 0);
    EXPECT_EQ(A, 0);
    std::strcpy(t, "~<12.5?>=");
    CNUC::removechars(t, "~<>=?");
    EXPECT_STREQ(t, "12.5");
    CNUC::removechar(t, '.');
    EXPECT_STREQ(t, "125");
    char w[] = "  abc \t ";
    EXPECT_STREQ(trimwhitespace(w), "abc");
}

TEST(Nudat, DecayLineColumns)
{
    CNUC::stDecayData d;
    std::string line = DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "G", "", "1173.228", "3",
                                 "99.85", "3");
    ASSERT_EQ(CNUC::LoadDecayLine(line.c_str(), &d), 0);
    EXPECT_EQ(d.A, 60);
    EXPECT_EQ(d.Z, 27);
    EXPECT_STREQ(d.symbol, "CO");
    EXPECT_STREQ(d.JPi, "5+");
    EXPECT_EQ(d.decayMode, 1);
    EXPECT_STREQ(d.hlStr, "5.2714 Y 5");
    EXPECT_DOUBLE_EQ(d.hlv, 5.2714 * 31536000.0);
    EXPECT_EQ(d.daughterZ, 28);
    EXPECT_EQ(d.daughterA, 60);
    EXPECT_EQ(d.radType, 5);
    // A gamma line without a label has subtype 1, not 0.
    EXPECT_EQ(d.Subtype, 1);
    EXPECT_DOUBLE_EQ(d.Ev, 1173.228);
    // 1173.228 with "3" in the uncertainty column means 0.003, by the same last-digit rule as in
    // GetValueAndUnc; the yield 99.85 with "3" gives 0.03.
    EXPECT_NEAR(d.Ee, 0.003, 1e-15);
    EXPECT_NEAR(d.RadInte, 0.03, 1e-15);
    EXPECT_EQ(d.levelEnergy, 0.0);
    // Level energies are rounded to group the lines of a level.
    struct { const char* col; double level; } levels[] = {{"142.7", 150.0}, {"70", 71.0}, {"1234.5", 1300.0},
                                                           {"1234.5+X", 1300.5}, {"1234.5 +X", 1300.5}};
    // The level goes up to the next multiple of a step that grows with the energy: 70 to 71 in
    // steps of 1, 142.7 to 150 in steps of 10, 1234.5 to 1300 in steps of 100. "+X" adds 0.5,
    // which keeps such a level apart from the plain one of the same energy.
    for (auto& l : levels) {
        line = DecayLine("99", "TC", "43", l.col, "", "IT", "", "", "G", "", "1", "", "1", "");
        ASSERT_EQ(CNUC::LoadDecayLine(line.c_str(), &d), 0);
        EXPECT_DOUBLE_EQ(d.levelEnergy, l.level) << l.col;
    }
    // The text keeps to the column widths of 4 and 8, so the mass number 0 is what stands out
    // here. Unusable lines give -999, a null output -102.
    EXPECT_EQ(CNUC::LoadDecayLine("0   CO      27", &d), -999);
    EXPECT_EQ(CNUC::LoadDecayLine("", &d), -999);
    EXPECT_EQ(CNUC::LoadDecayLine(line.c_str(), nullptr), -102);
}

TEST(Nudat, ImportOfHandWrittenFiles)
{
    TempDir dir;
    // The lines stand unsorted: Co-57 comes last here and still gets id 1, because ids are given
    // out after sorting.
    std::vector<std::string> decay = {
        "header line of the decay file",
        DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "G", "", "1332.492", "4", "99.9826", "6"),
        DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "G", "", "1173.228", "3", "99.85", "3"),
        DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "BM", "", "317.88", "10", "99.88", "3"),
        DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "G", "XR ka1", "7.478", "", "0.0045", ""),
        DecayLine("99", "TC", "43", "0", "9/2+", "B-", "2.111E+5 Y 12", "99RU", "G", "", "89.5", "", "6.5E-4", ""),
        DecayLine("99", "TC", "43", "142.6836", "(1/2-)", "IT", "6.0072 H 9", "99TC", "G", "", "140.511", "1",
                  "89", "4"),
        DecayLine("137", "BA", "56", "661.659", "11/2-", "IT", "2.552 M 1", "137BA", "G", "", "661.657", "3",
                  "90.07", "20"),
        DecayLine("180", "HF", "72", "1234.5", "", "IT", "5.5 H 1", "180HF", "G", "", "332.3", "", "94", ""),
        DecayLine("180", "HF", "72", "1234.5+X", "", "IT", "1 S", "180HF", "G", "", "57.5", "", "50", ""),
        DecayLine("252", "CF", "98", "0", "0+", "SF", "2.645 Y 8", "", "G", "", "43.4", "", "0.015", ""),
        DecayLine("0", "XX", "1", "0", "", "B-", "", "", "G", "", "10", "", "1", ""),
        // A line without a yield and a level without a half-life: an analysis
        // could use neither, and a library holding them would not read back.
        DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "G", "", "826.10", "3", "", ""),
        DecayLine("180", "HF", "72", "2000", "", "IT", "", "180HF", "G", "", "500.0", "", "20", ""),
        // A line longer than 255 characters still reads its columns.
        DecayLine("137", "CS", "55", "0", "7/2+", "B-", "30.08 Y 9", "137BA", "G", "XR kb1", "36.304", "", "1.06",
                  "4") + std::string(300, ' ') + "trailing",
        // The last line has no line end.
        DecayLine("57", "CO", "27", "0", "7/2-", "EC", "271.74 D 6", "57FE", "G", "", "122.06065", "12", "85.60",
                  "17"),
    };
    std::string decayText;
    // The decay lines end in CR LF and the wallet lines in LF alone, so the import has to cope
    // with both.
    for (size_t i = 0; i < decay.size(); ++i) decayText += decay[i] + (i + 1 < decay.size() ? "\r\n" : "");
    std::vector<std::string> wallet = {
        "header line of the wallet file",
        WalletLine("60", "CO", "27", "5+", "-61.6478", "5", "5.2714 Y", "", "", "B-", "100"),
        WalletLine("60", "NI", "28", "0+", "-64.4721", "5", "STABLE", "26.223%", "8", "", ""),
        WalletLine("59", "CO", "27", "7/2-", "-62.2288", "5", "STABLE", "100%", "", "", ""),
        WalletLine("137", "BA", "56", "3/2+", "-87.7217", "4", "STABLE", "11.232%", "24", "", ""),
        WalletLine("137", "BA", "56", "11/2-", "-87.0626", "4", "2.552 M", "", "", "IT", "100"),
        WalletLine("137", "CS", "55", "7/2+", "-86.5459", "4", "30.08 Y", "", "", "B-", "~94.70"),
        WalletLine("99", "TC", "43", "(1/2-)", "-87.18", "1", "6.0072 H", "", "", "IT", ">99.99"),
    };
    std::string walletText;
    for (auto& w : wallet) walletText += w + "\n";
    std::string dp = dir.file("decay.txt"), wp = dir.file("wallet.txt");
    WriteAll(dp, decayText);
    WriteAll(wp, walletText);

    CNUC nuc;
    // An entry from before the import, so that the count of 1 flag at the end shows the list was
    // replaced and not added to.
    nuc.SearchFlagAdd(7, "old", "replaced by the import");
    // A missing decay file stops the import with -301 before any element is stored.
    EXPECT_EQ(nuc.OpenNUDAT(dir.file("missing.txt").c_str(), wp.c_str()), -301);
    EXPECT_TRUE(nuc.Elements().empty());
    ASSERT_EQ(nuc.OpenNUDAT(dp.c_str(), wp.c_str()), 0);

    // 10 gamma and x-ray lines: the beta line, the A = 0 line, the SF line, the
    // line without a yield and the line of a level without a half-life are
    // not imported.
    EXPECT_EQ(nuc.RadiationsById().size(), 10u);
    // Ids run from 1 without gaps: 15 data lines less the 5 left out make 10, so lines that are
    // left out use up no id.
    EXPECT_EQ(nuc.GetLastIndex(), 10);
    // 252 - 98 = 154 neutrons. The SF line leaves neither a decay nor a nuclide record behind.
    EXPECT_EQ(nuc.Decays().count(uint32_t(MakeNuclideKey(98, 154))), 0u);
    EXPECT_EQ(nuc.Nuclides().count(uint32_t(MakeNuclideKey(98, 154))), 0u);

    // Sorted by Z, A and energy: Co-57 first, then the Co-60 x-ray and the 1173 keV line.
    int key = MakeNuclideKey(27, 33, 1, 0);
    CDecay* d = nullptr;
    ASSERT_EQ(nuc.GetDecayMode(key, &d), 0);
    // The decay line has no branching filled in; the 100 comes from the wallet line of Co-60.
    EXPECT_EQ(d->Branching, 100.0);
    EXPECT_DOUBLE_EQ(d->hlv, 5.2714 * 31536000.0);
    // The wallet line gives no uncertainty for this half-life, so it comes from the decay line:
    // "5.2714 Y 5" means 0.0005 years.
    EXPECT_NEAR(d->hle, 5e-4 * 31536000.0, 1e-6);
    EXPECT_EQ(d->daughterZ, 28);
    EXPECT_STREQ(d->JPi, "5+");
    CRadiation* r = nullptr;
    ASSERT_EQ(nuc.GetRadiation(1, &r), 0);
    EXPECT_DOUBLE_EQ(r->Ev, 122.06065);
    EXPECT_NEAR(r->Ee, 0.00012, 1e-15);
    ASSERT_EQ(nuc.GetRadiation(2, &r), 0);
    // GetRadSubType answers 1 for "XR KA1", while the imported line holds 2; 1 is the subtype of a
    // gamma line without a label.
    EXPECT_EQ(r->Subtype, 2);
    EXPECT_DOUBLE_EQ(r->Ev, 7.478);
    ASSERT_EQ(nuc.GetRadiation(3, &r), 0);
    EXPECT_DOUBLE_EQ(r->Ev, 1173.228);
    EXPECT_NEAR(r->RadInte, 0.03, 1e-12);
    EXPECT_FALSE(r->Keyline);
    CNuclide* n = nullptr;
    // The same key, with its decay mode and state, also finds the nuclide and the element: these
    // lookups need just the parts of the key that concern them.
    ASSERT_EQ(nuc.GetNuclide(key, &n), 0);
    EXPECT_EQ(n->NucType, 0);
    EXPECT_DOUBLE_EQ(n->MassExcv, -61.6478);
    EXPECT_NEAR(n->MassExce, 5e-4, 1e-15);
    CElement* e = nullptr;
    ASSERT_EQ(nuc.GetElement(key, &e), 0);
    EXPECT_STREQ(e->Symbol, "CO");
    EXPECT_STREQ(e->name, "Cobalt");

    // Tc-99: ground state 0, the 142.7 keV level 1; branching found through the spin.
    EXPECT_EQ(nuc.Decays().count(uint32_t(MakeNuclideKey(43, 56, 1, 0))), 1u);
    ASSERT_EQ(nuc.GetDecayMode(MakeNuclideKey(43, 56, 8, 1), &d), 0);
    // The wallet writes the spin as "(1/2-)" and the branching as ">99.99"; the sign in front is
    // dropped and the number kept.
    EXPECT_EQ(d->Branching, 99.99);
    EXPECT_STREQ(d->JPi, "1/2-");
    EXPECT_DOUBLE_EQ(d->hlv, 6.0072 * 3600);
    // Ba-137m: its only lines come from a level above 0, so state 1.
    ASSERT_EQ(nuc.GetDecayMode(MakeNuclideKey(56, 81, 8, 1), &d), 0);
    // The wallet has two lines for Ba-137, and the 100 stands in the 11/2- one, whose spin is that
    // of the decaying level.
    EXPECT_EQ(d->Branching, 100.0);
    // Hf-180: the "+X" level sorts after the plain one and gets the next number.
    EXPECT_EQ(nuc.Decays().count(uint32_t(MakeNuclideKey(72, 108, 8, 1))), 1u);
    // The levels are grouped as 1300 and 1300.5, so the two lines belong to states 1 and 2 and do
    // not merge.
    EXPECT_EQ(nuc.Decays().count(uint32_t(MakeNuclideKey(72, 108, 8, 2))), 1u);
    // Cs-137: branching with "~" removed; the x-ray of a long line.
    ASSERT_EQ(nuc.GetDecayMode(MakeNuclideKey(55, 82, 1, 0), &d), 0);
    EXPECT_EQ(d->Branching, 94.70);
    int found[4], count = 0;
    // Searches by subtype, passed as an int of 4 bytes with no second value. The Cs-137 line
    // labelled "XR kb1" is the one match, and its yield shows that the columns were read correctly
    // despite the long tail of the line.
    int sub = 4;
    ASSERT_EQ(nuc.SearchRAD(nullptr, 0, found, 4, &count, 190, &sub, 4, nullptr, 0), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(nuc.GetRadiation(found[0], &r), 0);
    EXPECT_DOUBLE_EQ(r->RadIntv, 1.06);
    EXPECT_NEAR(r->RadInte, 0.04, 1e-12);

    // Stable nuclides: without decay lines NucType 1 and flag 1; Ba-137 keeps its decay-data record.
    ASSERT_EQ(nuc.GetNuclide(MakeNuclideKey(28, 32), &n), 0);
    EXPECT_EQ(n->NucType, 1);
    EXPECT_EQ(n->Flags[0], 1);
    EXPECT_EQ(n->Flags[1], 0);
    EXPECT_DOUBLE_EQ(n->Abundancyv, 26.223);
    // "26.223%" with "8" gives 0.008: the percent sign does not count as a digit when the place of
    // the last digit is found.
    EXPECT_NEAR(n->Abundancye, 0.008, 1e-15);
    ASSERT_EQ(nuc.GetNuclide(MakeNuclideKey(27, 32), &n), 0);
    EXPECT_EQ(n->Abundancyv, 100.0);
    ASSERT_EQ(nuc.GetNuclide(MakeNuclideKey(56, 81), &n), 0);
    EXPECT_EQ(n->NucType, 0);
    EXPECT_EQ(n->Flags[0], 0);
    EXPECT_EQ(n->Abundancyv, 0.0); // the wallet walk stopped at the 11/2- level, whose abundance is empty
    // A key made from Z alone names the element. Nickel has no decay line of its own, yet its
    // element record must be there.
    EXPECT_TRUE(nuc.Elements().count(uint32_t(MakeNuclideKey(28))));

    int flags = 0, id = 0;
    char tag[32], descr[256];
    nuc.SearchFlagGetNrOfFlags(&flags);
    ASSERT_EQ(flags, 1);
    nuc.SearchFlagGet(0, &id, tag, descr);
    // The id matches the 1 found in Flags[0] of Ni-60 above; that is how a nuclide points to its
    // flag.
    EXPECT_EQ(id, 1);
    EXPECT_STREQ(tag, "STABLE");
    EXPECT_STREQ(descr, "Stable nuclides");

    // Everything imported survives a save and a reload.
    std::string xml = dir.file("nudat.xml");
    ASSERT_EQ(nuc.SaveXML(xml.c_str(), nullptr, 0), 0);
    CNUC back;
    ASSERT_EQ(back.OpenXML(xml.c_str()), 0) << back.GetLoadError();
    EXPECT_EQ(back.RadiationsById().size(), nuc.RadiationsById().size());
    EXPECT_EQ(back.Decays().size(), nuc.Decays().size());
    EXPECT_EQ(back.Nuclides().size(), nuc.Nuclides().size());
    std::string again = dir.file("again.xml");
    ASSERT_EQ(back.SaveXML(again.c_str(), nullptr, 0), 0);
    // Comparing the two files byte by byte also finds changed values, such as a rounded energy,
    // which equal record counts would not show.
    EXPECT_EQ(ReadAll(again), ReadAll(xml));
}

TEST(Nudat, RandomLinesNeverCrashTheReaders)
{
    // The seed is fixed, so a failing round comes back the same on the next run.
    std::mt19937 rng(99);
    const char alphabet[] = " 0123456789.E+-%~<>*()/:GBMSDYHXRkal";
    const std::string good = DecayLine("60", "CO", "27", "1234.5+X", "(5+)", "B-", "5.2714 Y 5", "60NI", "G",
                                       "XR ka1", "1173.228", "3", "99.85", "3");
    for (int round = 0; round < 3000; ++round) {
        std::string t = good;
        // Odd rounds use up to 599 characters drawn from the alphabet, even rounds a good line
        // with up to 6 bytes changed. A changed byte may be zero, which ends the text early for
        // the readers.
        if (round % 2) {
            t.resize(rng() % 600);
            // The size includes the closing zero of the array; the -1 leaves it out of the draw.
            for (char& c : t) c = alphabet[rng() % (sizeof alphabet - 1)];
        } else {
            for (int e = 0; e < 6; ++e) t[rng() % t.size()] = char(rng());
        }
        CNUC::stDecayData d;
        CNUC::stNucWallet w;
        // The return codes are ignored, since a damaged line may be read or refused. In both cases
        // the texts in d and w must end inside their arrays, which is what the two checks at the
        // end of the round look at.
        CNUC::LoadDecayLine(t.c_str(), &d);
        CNUC::LoadWalletLine(t.c_str(), &w);
        double s = 0, u = 0;
        CNUC::GetHalflifeFromString(t.c_str(), &s, &u);
        ASSERT_LT(std::strlen(d.hlStr), sizeof d.hlStr);
        ASSERT_LT(std::strlen(w.JPi), sizeof w.JPi);
    }
}

TEST(Nudat, MoreLinesThanTheOldFixedArrays)
{
    TempDir dir;
    std::string text = "header\n";
    const int lines = 105000;
    const std::string line = DecayLine("60", "CO", "27", "0", "5+", "B-", "5.2714 Y 5", "60NI", "G", "", "", "", "1", "");
    for (int i = 0; i < lines; ++i) {
        // Each line gets its own energy, from 10 to 1059.99. to_string writes six decimals, so the
        // longest, "1059.990000", has 11 characters and just fills the column; more lines or
        // larger steps could spill into the next one.
        std::string l = line, e = std::to_string(10 + i * 0.01);
        // Replaces as many characters as it puts in, so the line keeps its length and the yield
        // stays in its column.
        l.replace(124, e.size(), e); // the energy column starts at position 125
        text += l + "\n";
    }
    std::string dp = dir.file("big.txt"), wp = dir.file("w.txt");
    WriteAll(dp, text);
    // A wallet file with nothing but its header is accepted: the import then rests on the decay
    // lines alone and still keeps every one of them.
    WriteAll(wp, "header\n");
    CNUC nuc;
    ASSERT_EQ(nuc.OpenNUDAT(dp.c_str(), wp.c_str()), 0);
    EXPECT_EQ(nuc.RadiationsById().size(), size_t(lines));
    EXPECT_EQ(nuc.GetLastIndex(), lines);
}
