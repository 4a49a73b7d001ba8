// The XML file: byte-exact round trip, reader defaults and refusals, failed
// loads and saves, and a bounded fuzz pass over the reader.
#include "CNUC.h"
#include "NucText.h"
#include "support_tessik.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>

namespace {

std::string Doc(const std::string& body, const std::string& rootAttrs = "LastIndex=\"10\"")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Nuclear_database " + rootAttrs + ">" + body +
           "</Nuclear_database>";
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

int Load(CNUC& nuc, const TempDir& dir, const std::string& text)
{
    std::string p = dir.file("in.xml");
    WriteAll(p, text);
    return nuc.OpenXML(p.c_str());
}

} // namespace

TEST(Xml, FixtureRoundTripsByteForByte)
{
    TempDir dir;
    std::string fixture = ReadAll(DataFile("small.xml"));
    ASSERT_FALSE(fixture.empty());
    CNUC nuc;
    ASSERT_EQ(nuc.OpenXML(DataFile("small.xml").c_str()), 0);
    int open = 0;
    nuc.FileIsOpenXml(&open);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(nuc.GetLastIndex(), 12);
    EXPECT_EQ(nuc.RadiationsById().size(), 4u);
    std::string out = dir.file("out.xml");
    ASSERT_EQ(nuc.SaveXML(out.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ReadAll(out), fixture);
    EXPECT_STREQ(nuc.GetFilePath(), out.c_str());
    ASSERT_EQ(nuc.OpenXML(nuc.GetFilePath()), 0); // reloading from the store's own path
    EXPECT_EQ(nuc.RadiationsById().size(), 4u);

    // And the store written and read again is the same store.
    CNUC again;
    ASSERT_EQ(again.OpenXML(out.c_str()), 0);
    CRadiation* r = nullptr;
    ASSERT_EQ(again.GetRadiation(4, &r), 0);
    EXPECT_EQ(r->Ev, 1332.492);
    EXPECT_EQ(r->RadInte, 6e-4);
    EXPECT_TRUE(r->Keyline);
    EXPECT_EQ(r->Flags[0], 5);
    CDecay* d = nullptr;
    ASSERT_EQ(again.GetDecayMode(3, &d), 0);
    EXPECT_EQ(d->daughterZ, 28);
    EXPECT_EQ(d->daughterA, 60);
    EXPECT_STREQ(d->hlStr, "5.2714 Y 5");
    EXPECT_EQ(d->Flags[1], 7);
    char tag[32], descr[256];
    again.SearchFlagGet(5, tag, descr);
    EXPECT_STREQ(descr, "Lines & <peaks> for \"calibration\"");
    again.SearchFlagGet(1, tag, descr);
    EXPECT_STREQ(descr, "Radiation usually used for detector certification ");
    char name[256];
    ASSERT_EQ(again.GetElement(3, nullptr, nullptr, name), 0);
    EXPECT_STREQ(name, "Cobalt");
}

TEST(Xml, StoreRoundTripsValuesNeedingMoreThanSevenDigits)
{
    TempDir dir;
    CNUC nuc;
    ASSERT_EQ(nuc.AddElement(92, "U", "Uranium", nullptr), 0);
    ASSERT_EQ(nuc.AddNuclide(92, 238, 0, 99.2742, 0.001, -1.0 / 3.0, 0, nullptr), 0);
    ASSERT_EQ(nuc.AddDecayMode(92, 238, 5, 0, 100, 90, 234, 1.4099519e17, 1e14, "4.468E+9 Y 3", "0+", nullptr), 0);
    int id = 0;
    ASSERT_EQ(nuc.AddRadiation(92, 238, 5, 0, 1, 49.55, 0.06, 0.064, 0.008, 1e-300, 5e-324, false, &id), 0);
    std::string p = dir.file("u.xml");
    ASSERT_EQ(nuc.SaveXML(p.c_str(), nullptr, 0), 0);
    CNUC back;
    ASSERT_EQ(back.OpenXML(p.c_str()), 0);
    CNuclide* n = nullptr;
    ASSERT_EQ(back.GetNuclide(id, &n), 0);
    EXPECT_EQ(n->MassExcv, -1.0 / 3.0);
    CRadiation* r = nullptr;
    ASSERT_EQ(back.GetRadiation(id, &r), 0);
    EXPECT_EQ(r->Dosev, 1e-300);
    EXPECT_EQ(r->Dosee, 5e-324);
    CDecay* d = nullptr;
    ASSERT_EQ(back.GetDecayMode(id, &d), 0);
    EXPECT_EQ(d->hlv, 1.4099519e17);
}

TEST(Xml, NumbersAreLocaleIndependent)
{
    EXPECT_EQ(tessik::FormatDouble(99.9885), "9.998850e+001");
    EXPECT_EQ(tessik::FormatDouble(-0.0035), "-3.500000e-003");
    EXPECT_EQ(tessik::FormatDouble(0.0), "0.000000e+000");
    EXPECT_EQ(tessik::FormatDouble(1.0 / 3.0), "3.333333333333333e-001");
    EXPECT_EQ(tessik::FormatDouble(1e300), "1.000000e+300");
    double v = 0;
    for (const char* t : {"9.998850e+001", "9.998850e+01", " 9.998850E+001", "99.9885"}) {
        ASSERT_TRUE(tessik::ReadDouble(t, &v)) << t;
        EXPECT_EQ(v, 99.9885) << t;
    }
    // Under a locale with a decimal comma, files are written and read the same.
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
    std::string old = std::setlocale(LC_ALL, nullptr);
    for (const char* l : locales)
        if (std::setlocale(LC_ALL, l)) break;
    EXPECT_EQ(tessik::FormatDouble(1173.228), "1.173228e+003");
    ASSERT_TRUE(tessik::ReadDouble("1.173228e+003", &v));
    EXPECT_EQ(v, 1173.228);
    std::setlocale(LC_ALL, old.c_str());
}

TEST(Xml, ReaderDefaultsAndDrops)
{
    TempDir dir;
    CNUC nuc;
    nuc.SetVersion("kept");
    // A decay with lines has a half-life, each line a yield: an analysis
    // computes with them.
    std::string body =
        "<EL Z=\"3\" Flags=\"3 7 \"><IS N=\"5\"><DEC decayMode=\"bm\" Daugther=\"be _ 8\" hlv=\"100\">"
        "<RAD Ev=\"12.5\" RadIntv=\"1\"/>"                       // no RadId: LastIndex + 1 = 11
        "<RAD RadId=\"5\" Ev=\"20\" Subtype=\"xr ka1\" RadIntv=\"1\"/>"
        "<RAD RadId=\"5\" Ev=\"30\" RadIntv=\"1\"/>"             // duplicate RadId: dropped
        "</DEC><DEC decayMode=\"X\"><RAD RadId=\"7\" Ev=\"1\"/></DEC>" // unknown mode: dropped with lines
        "<DEC decayMode=\"ec\" MetaStable=\"1\" Daugther=\"He\"/>"
        "</IS></EL>"
        "<EL Symbol=\"Zz\"><IS N=\"1\"/></EL>"     // no Z: nothing of it
        "<SEARCHFLAGS><SEARCHFLAG ID=\"5\"/><SEARCHFLAG ID=\"2\" TAG=\"b\"/><SEARCHFLAG ID=\"0\"/>"
        "<SEARCHFLAG ID=\"9\"/></SEARCHFLAGS>";
    ASSERT_EQ(Load(nuc, dir, Doc(body)), 0);
    char text[256];
    nuc.GetVersion(text);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(nuc.Elements().size(), 1u);
    EXPECT_EQ(nuc.Nuclides().size(), 1u);
    EXPECT_STREQ(nuc.Elements().begin()->second->Symbol, "Li");
    EXPECT_EQ(nuc.Elements().begin()->second->Flags[1], 7);
    EXPECT_EQ(nuc.Decays().size(), 2u);
    EXPECT_EQ(nuc.GetLastIndex(), 11);
    ASSERT_EQ(nuc.RadiationsById().size(), 2u);
    CRadiation* r = nullptr;
    ASSERT_EQ(nuc.GetRadiation(11, &r), 0);
    EXPECT_EQ(r->Ev, 12.5);
    EXPECT_EQ(r->Subtype, 0); // missing subtype
    ASSERT_EQ(nuc.GetRadiation(5, &r), 0);
    EXPECT_EQ(r->Ev, 20.0);
    EXPECT_EQ(r->Subtype, 2);
    CDecay* d = nullptr;
    ASSERT_EQ(nuc.GetDecayMode(5, &d), 0);
    EXPECT_EQ(d->daughterZ, 4);
    EXPECT_EQ(d->daughterA, 8);
    EXPECT_EQ(d->Branching, 0.0);
    ASSERT_EQ(nuc.GetDecayMode(int(MakeNuclideKey(3, 5, 3, 1)), &d), 0);
    EXPECT_EQ(d->daughterZ, 2);
    EXPECT_EQ(d->daughterA, 0);
    int ids[3], n = 0;
    nuc.SearchFlagGetNrOfFlags(&n);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) nuc.SearchFlagGet(i, &ids[i], nullptr, nullptr);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 5);
    EXPECT_EQ(ids[2], 9);
}

// Lines that share a key or an energy stay in file order in their indexes,
// and of a RadId given twice the first line stays, as if each line were
// filed as it is read.
TEST(Xml, IndexesKeepFileOrder)
{
    TempDir dir;
    CNUC nuc;
    ASSERT_EQ(Load(nuc, dir,
                   Doc("<EL Z=\"27\"><IS N=\"33\"><DEC decayMode=\"BM\" hlv=\"1e8\">"
                       "<RAD RadId=\"9\" Ev=\"100\" RadIntv=\"1\"/><RAD RadId=\"3\" Ev=\"100\" RadIntv=\"1\"/>"
                       "<RAD Ev=\"50\" RadIntv=\"1\"/>"  // takes RadId 11 from LastIndex 10
                       "<RAD RadId=\"11\" Ev=\"60\" RadIntv=\"1\"/>"  // 11 is taken: dropped
                       "<RAD RadId=\"7\" Ev=\"100\" Subtype=\"XR KA1\" RadIntv=\"1\"/>"
                       "</DEC></IS></EL>")),
              0);
    std::vector<int> byEnergy, byKey, byId;
    for (const auto& e : nuc.RadiationsByEnergy()) byEnergy.push_back(e.second->RadId);
    for (const auto& k : nuc.RadiationsByKey()) byKey.push_back(k.second->RadId);
    for (const auto& r : nuc.RadiationsById()) byId.push_back(r.first);
    EXPECT_EQ(byEnergy, (std::vector<int>{11, 9, 3, 7}));
    EXPECT_EQ(byKey, (std::vector<int>{9, 3, 11, 7}));
    EXPECT_EQ(byId, (std::vector<int>{3, 7, 9, 11}));
    EXPECT_EQ(nuc.RadiationsById().at(11)->Ev, 50.0);
    EXPECT_EQ(nuc.GetLastIndex(), 11);
}

TEST(Xml, FieldsTheKeyCannotHoldAreSkipped)
{
    TempDir dir;
    CNUC nuc;
    std::string body = "<EL Z=\"200\"><IS N=\"1\"/></EL><EL Z=\"-4\"/><EL Z=\"1\"><IS N=\"999\"/>"
                       "<IS N=\"1\"><DEC decayMode=\"IT\" MetaStable=\"16\"/></IS></EL>";
    ASSERT_EQ(Load(nuc, dir, Doc(body)), 0);
    EXPECT_EQ(nuc.Elements().size(), 1u);
    EXPECT_EQ(nuc.Nuclides().size(), 1u);
    EXPECT_TRUE(nuc.Decays().empty());
    int flags = -1;
    nuc.SearchFlagGetNrOfFlags(&flags);
    EXPECT_EQ(flags, 0); // no SEARCHFLAGS in the file
}

TEST(Xml, FailedLoadsGiveMinus301ClearTheStoreAndLeaveTheFile)
{
    TempDir dir;
    std::string good = ReadAll(DataFile("small.xml"));
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"malformed", Doc("<EL Z=\"1\"><IS N=\"0\"></EL>")},
        {"no root", "<?xml version=\"1.0\"?>\n<Other/>"},
        {"deeply nested", Doc(Repeat("<a>", 100000))},
        {"nested behind quotes", Doc(Repeat("<a x='/>/>'>", 100000))},
    };
    for (auto& c : cases) {
        CNUC nuc;
        ASSERT_EQ(nuc.OpenXML(DataFile("small.xml").c_str()), 0);
        std::string p = dir.file(std::string(c.name) + ".xml");
        WriteAll(p, c.text);
        struct stat before {};
        ::stat(p.c_str(), &before);
        EXPECT_EQ(nuc.OpenXML(p.c_str()), -301) << c.name;
        int open = 1;
        nuc.FileIsOpenXml(&open);
        EXPECT_EQ(open, 0);
        EXPECT_TRUE(nuc.Elements().empty()) << c.name;
        EXPECT_TRUE(nuc.RadiationsById().empty());
        EXPECT_EQ(nuc.GetLastIndex(), 0);
        int flags = -1;
        nuc.SearchFlagGetNrOfFlags(&flags);
        EXPECT_EQ(flags, 0);
        // A later save without a path has nowhere to go: the bad file is not overwritten.
        EXPECT_EQ(nuc.SaveXML(nullptr, nullptr, 0), -301);
        EXPECT_EQ(ReadAll(p), c.text) << c.name;
        struct stat after {};
        ::stat(p.c_str(), &after);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
        EXPECT_EQ(before.st_size, after.st_size);
    }
    CNUC nuc;
    EXPECT_EQ(nuc.OpenXML(dir.file("missing.xml").c_str()), -301);
    EXPECT_EQ(nuc.OpenXML(nullptr), -301);
}

// A yield, half-life or energy an analysis cannot compute with refuses the
// whole file, naming the nuclide, the field and the value as written.
TEST(Xml, NumbersAnAnalysisCannotUseAreRefused)
{
    TempDir dir;
    const std::string good = ReadAll(DataFile("small.xml"));
    const std::string yield = "RadIntv=\"9.985000e+001\"";  // Co-60, 1173.228 keV
    const std::string halfLife = "hlv=\"1.663475e+008\"";    // Co-60, "5.2714 Y 5"
    const std::string energy = "Ev=\"1.173228e+003\"";
    const std::string annihilation = "<RAD RadId=\"3\" Subtype=\"\"";
    struct Case {
        const std::string& field;
        std::string value;
        std::vector<std::string> named;  // empty: the file loads
    } cases[] = {
        {yield, "RadIntv=\"2.000000e+002\"", {"Co-60", "RadIntv", "\"2.000000e+002\"", "100 %"}},
        {yield, "RadIntv=\"1.066000e+002\"", {"Co-60", "RadIntv", "\"1.066000e+002\""}},
        {yield, "RadIntv=\"0\"", {"Co-60", "RadIntv", "\"0\""}},
        {yield, "RadIntv=\"-1\"", {"Co-60", "RadIntv", "\"-1\""}},
        {yield, "RadIntv=\"nan\"", {"Co-60", "RadIntv", "\"nan\""}},
        {yield, "RadIntv=\"1e-3\"", {}},
        {halfLife, "hlv=\"0\"", {"Co-60", "hlv", "\"0\""}},
        {halfLife, "hlv=\"-1\"", {"Co-60", "hlv", "\"-1\""}},
        {halfLife, "hlv=\"nan\"", {"Co-60", "hlv", "\"nan\""}},
        // Possible for some nuclide, not for the one its text gives 5.27 years.
        {halfLife, "hlv=\"1\"", {"Co-60", "hlv", "\"1\"", "hlStr", "\"5.2714 Y 5\""}},
        {halfLife, "hlv=\"1.662390e+008\"", {}},  // its text in years of 365 days
        {energy, "Ev=\"0\"", {"Co-60", "Ev", "\"0\""}},
        {energy, "Ev=\"-1173\"", {"Co-60", "Ev", "\"-1173\""}},
        {energy, "Ev=\"3e4\"", {"Co-60", "Ev", "\"3e4\""}},
        // Two photons of each positron: up to 200 %.
        {annihilation, "<RAD RadId=\"3\" Subtype=\"ANNIHIL.\" RadIntv=\"199.5\"", {}},
        {annihilation, "<RAD RadId=\"3\" Subtype=\"ANNIHIL.\" RadIntv=\"201\"", {"Co-60", "RadIntv", "\"201\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text = good;
        const size_t at = text.find(c.field);
        ASSERT_NE(at, std::string::npos);
        // An annihilation case's yield comes before the line's own, and the
        // first of a name counts.
        text.replace(at, c.field.size(), c.value);
        CNUC nuc;
        const int loaded = Load(nuc, dir, text);
        if (c.named.empty()) {
            EXPECT_EQ(loaded, 0) << nuc.GetLoadError();
            EXPECT_STREQ(nuc.GetLoadError(), "");
            continue;
        }
        EXPECT_EQ(loaded, -301);
        EXPECT_TRUE(nuc.RadiationsById().empty());
        for (const std::string& n : c.named)
            EXPECT_NE(std::string(nuc.GetLoadError()).find(n), std::string::npos) << nuc.GetLoadError();
    }
}

TEST(Xml, SaveIsAtomicAndReportsFailure)
{
    TempDir dir;
    CNUC nuc;
    ASSERT_EQ(nuc.OpenXML(DataFile("small.xml").c_str()), 0);
    // A folder that does not exist: -301, and nothing is left behind.
    std::string bad = dir.file("no/such/folder/lib.xml");
    EXPECT_EQ(nuc.SaveXML(bad.c_str(), nullptr, 0), -301);
    // A file in a folder that cannot be written keeps its content.
    std::string ro = dir.file("ro");
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    std::string target = ro + "/lib.xml";
    WriteAll(target, "old");
    ::chmod(ro.c_str(), 0555);
    if (::access(ro.c_str(), W_OK) != 0) { // root can write anyway
        EXPECT_EQ(nuc.SaveXML(target.c_str(), nullptr, 0), -301);
        EXPECT_EQ(ReadAll(target), "old");
    }
    ::chmod(ro.c_str(), 0755);
    // A rename that fails (the target is a folder) is reported and removes its temporary file.
    std::string folder = ro + "/lib.d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/keep").c_str(), 0755), 0);
    EXPECT_EQ(nuc.SaveXML(folder.c_str(), nullptr, 0), -301);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/keep"));
    std::filesystem::remove_all(folder);
    // A good save replaces the file whole and leaves no temporary file.
    ASSERT_EQ(nuc.SaveXML(target.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ReadAll(target), ReadAll(DataFile("small.xml")));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(ro)) (void)e, ++files;
    EXPECT_EQ(files, 1);
    // A save without a path goes to the last path.
    WriteAll(target, "x");
    EXPECT_EQ(nuc.SaveXML(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ReadAll(target), ReadAll(DataFile("small.xml")));
    std::string longPath(5000, 'a');
    EXPECT_EQ(nuc.SaveXML(longPath.c_str(), nullptr, 0), -301);
    EXPECT_STREQ(nuc.GetFilePath(), target.c_str());
}

TEST(Xml, SavingAListWritesItsRecordsInsideTheirParents)
{
    TempDir dir;
    CNUC nuc;
    ASSERT_EQ(nuc.OpenXML(DataFile("small.xml").c_str()), 0);
    ASSERT_EQ(nuc.AddNuclide(30, 65, 0, 0, 0, 0, 0, nullptr), 0); // no element record for zinc
    int list[] = {4, int(MakeNuclideKey(30, 35))};
    std::string p = dir.file("part.xml");
    ASSERT_EQ(nuc.SaveXML(p.c_str(), list, 2), 0);
    std::string text = ReadAll(p);
    EXPECT_NE(text.find("<EL Z=\"27\""), std::string::npos);
    EXPECT_EQ(text.find("<EL Z=\"1\""), std::string::npos);
    EXPECT_EQ(text.find("<EL Z=\"30\""), std::string::npos);
    EXPECT_EQ(text.find("N=\"35\""), std::string::npos);
    EXPECT_NE(text.find("RadId=\"4\""), std::string::npos);
    EXPECT_EQ(text.find("RadId=\"3\""), std::string::npos);
    EXPECT_NE(text.find("TAG=\"Calib\""), std::string::npos);
    CNUC back;
    ASSERT_EQ(back.OpenXML(p.c_str()), 0);
    EXPECT_EQ(back.RadiationsById().size(), 1u);
    EXPECT_EQ(back.Nuclides().size(), 1u);
}

TEST(Xml, ReaderAcceptsCrLfAndByteOrderMark)
{
    TempDir dir;
    std::string good = ReadAll(DataFile("small.xml"));
    std::string crlf;
    for (char c : good) {
        if (c == '\n') crlf += "\r\n";
        else crlf += c;
    }
    CNUC nuc;
    ASSERT_EQ(Load(nuc, dir, "\xEF\xBB\xBF" + crlf), 0);
    EXPECT_EQ(nuc.RadiationsById().size(), 4u);
    std::string cr;
    for (char c : good) cr += c == '\n' ? '\r' : c;
    ASSERT_EQ(Load(nuc, dir, cr), 0);
    EXPECT_EQ(nuc.RadiationsById().size(), 4u);
}

TEST(Xml, FuzzedFilesNeverCrashTheReader)
{
    TempDir dir;
    std::string good = ReadAll(DataFile("small.xml"));
    std::mt19937 rng(20240601);
    std::string p = dir.file("fuzz.xml");
    const char alphabet[] = "<>/=\"' &;#x0123456789.-+eEZNIdRAD_\r\n\t";
    for (int round = 0; round < 1500; ++round) {
        std::string t;
        if (round % 3 == 0) {
            t.resize(rng() % 400);
            for (char& c : t) c = char(rng());
        } else {
            t = good;
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits && !t.empty(); ++e) {
                size_t at = rng() % t.size();
                switch (rng() % 4) {
                case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
                case 1: t.erase(at, 1 + rng() % 20); break;
                case 2: t.insert(at, 1, char(rng())); break;
                default: t.resize(at); break;
                }
            }
        }
        WriteAll(p, t);
        CNUC nuc;
        int rc = nuc.OpenXML(p.c_str());
        ASSERT_TRUE(rc == 0 || rc == -301);
        if (rc == 0) {
            // Whatever was read must be consistent and write out again.
            for (auto& [id, r] : nuc.RadiationsById()) {
                ASSERT_EQ(id, r->RadId);
                ASSERT_LE(id, nuc.GetLastIndex());
            }
            ASSERT_EQ(nuc.RadiationsByKey().size(), nuc.RadiationsById().size());
            ASSERT_EQ(nuc.SaveXML(dir.file("fuzz_out.xml").c_str(), nullptr, 0), 0);
        }
    }
}

// Only regular files are read: a folder, an endless device and a FIFO that
// no one writes are refused at once, by the library file and by both NUDAT
// files. Each read runs in a child process with a timeout, so a reader that
// waits or fills memory fails instead of hanging the suite.
TEST(Xml, ReadersRefuseWhatIsNotARegularFile)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = DataFile("small.xml");
    WriteAll(dir.file("wallet.txt"), "header\n");
    const std::string wallet = dir.file("wallet.txt");
    for (const std::string& path : {dir.path(), std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        struct Reader {
            const char* name;
            std::function<int(CNUC&)> read;
        } readers[] = {
            {"library", [&](CNUC& n) { return n.OpenXML(path.c_str()); }},
            {"decay file", [&](CNUC& n) { return n.OpenNUDAT(path.c_str(), wallet.c_str()); }},
            {"wallet file", [&](CNUC& n) { return n.OpenNUDAT(wallet.c_str(), path.c_str()); }},
        };
        for (const Reader& r : readers) {
            SCOPED_TRACE(r.name);
            const velotra_test::ChildResult child = velotra_test::runInChild(
                [&] {
                    CNUC nuc;
                    return r.read(nuc) == -301 && nuc.Elements().empty() ? 0 : 1;
                },
                20);
            ASSERT_TRUE(child.finished) << "the reader did not return";
            EXPECT_EQ(child.exitCode, 0);
        }
    }
}
