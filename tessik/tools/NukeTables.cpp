/*
 * Builds a nuclear data store from four white-space separated text tables: elements, abundances,
 * decays and radiation lines. Reader splits the tables into rows, the small parsers check single
 * fields, and BuildStore cross-checks the rows and files them in the store. Later tables lean on
 * earlier ones: element symbols resolve nuclide names, and a radiation line must name a decay
 * already read. The first bad row ends the run with a message that gives file and line.
 */
#include "NukeTables.h"

#include "CNUC.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace nukegen {

const char* const kVersion = "0.5.95";
const char* const kDate = "10/12/2018";
const char* const kNudatVersion = "1.0";
const char* const kNudatDate = "2011";

namespace {

// The id must not be 0, because SetFlags hands the store lists that end with a 0.
struct FlagDef {
    int id;
    const char* tag;
    const char* descr;
};

// The library's search flags; the tables refer to them by tag.
const FlagDef kFlags[] = {
    {1, "DetRes", "Radiation usually used for detector certification "},
    {2, "U238series", "U238 natural decay chain"},
    {3, "U235series", "U235 natural decay chain"},
    {4, "Th232series", "Th232 natural decay chain"},
    {5, "Calib", "Most used radiations for energy and shape calibrations"},
};

// Line types of lines.txt and the subtype texts of the store.
const std::pair<const char*, const char*> kLineTypes[] = {
    {"G", ""},          {"KA1", "XR KA1"}, {"KA2", "XR KA2"}, {"KB1", "XR KB1"},
    {"KB2", "XR KB2"},  {"KB3", "XR KB3"}, {"XL", "XR L"},    {"ANN", "ANNIHIL."},
};

// The year used for half-lives is 365.2422 days, or 31556926.08 seconds. Changing either constant
// shifts the stored seconds of the half-lives given in "y".
constexpr double kSecondsPerDay = 86400.0;
constexpr double kDaysPerYear = 365.2422;

// Keeps the line number of the file with the fields, so checks made long after loading can still
// name the place.
struct Row {
    int line = 0;
    std::vector<std::string> f;
};

struct Nuclide {
    int Z = 0;
    int A = 0;
    int meta = 0;
};

struct Decay {
    Nuclide nuc;
    int mode = 0;
    std::vector<int> flags;
};

// Remembers the current file name for messages. Load sets it, so after several loads it names the
// last one, and SetFile must be called before checking rows of another table.
class Reader {
public:
    Reader(const std::string& dir, std::string* error) : dir_(dir), error_(error) {}

    bool Load(const std::string& name, size_t columns, std::vector<Row>* rows)
    {
        file_ = name;
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        if (!in) return Fail(0, "cannot be read");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Any of CR LF, LF and CR ends a line.
        std::string cur;
        int lineNo = 0;
        // Ends one line. The number also counts blank and comment lines, so it agrees with a text
        // editor. Fields are split at white space and can be neither empty nor hold blanks, which
        // is why the tables write "-" where a value is absent.
        auto flush = [&]() -> bool {
            ++lineNo;
            std::istringstream ls(cur);
            Row r;
            r.line = lineNo;
            std::string tok;
            while (ls >> tok) r.f.push_back(tok);
            cur.clear();
            if (r.f.empty() || r.f[0][0] == '#') return true;
            if (r.f.size() != columns)
                return Fail(lineNo, "has " + std::to_string(r.f.size()) + " fields, expected " +
                                        std::to_string(columns));
            rows->push_back(std::move(r));
            return true;
        };
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r' || c == '\n') {
                // Skips the LF of a CR LF pair, which would otherwise count as a second, empty
                // line and push up the line numbers.
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                if (!flush()) return false;
            } else {
                cur += c == '\t' ? ' ' : c;
            }
        }
        // Takes in a last line that has no line end.
        if (!cur.empty() && !flush()) return false;
        return true;
    }

    bool Fail(int line, const std::string& what)
    {
        if (error_) {
            *error_ = file_;
            if (line > 0) *error_ += ":" + std::to_string(line);
            *error_ += ": " + what;
        }
        return false;
    }

    void SetFile(const std::string& name) { file_ = name; }

private:
    std::string dir_;
    std::string file_;
    std::string* error_;
};

// The whole text must be a number. from_chars takes no leading plus, so one is skipped first, and
// it does accept "inf" and "nan", which the finite check turns away.
bool ParseDouble(const std::string& s, double* out)
{
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(*out);
}

// Accepts no plus sign and no trailing characters; "137m" fails, so ParseNuclide must remove the
// "m" beforehand.
bool ParseInt(const std::string& s, int* out)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// An uncertainty: a non-negative number, or "-" for none.
bool ParseUnc(const std::string& s, double* out)
{
    if (s == "-") {
        *out = 0.0;
        return true;
    }
    return ParseDouble(s, out) && *out >= 0.0;
}

// "Symbol-A" with an optional "m" for the first isomer.
bool ParseNuclide(const std::string& s, const std::map<std::string, int>& symbols, Nuclide* n)
{
    // "Ba-137m" splits into "Ba" and "137m"; the "m" sets meta to 1, and 137 becomes A. The symbol
    // must match the map exactly, upper and lower case included.
    size_t dash = s.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    auto it = symbols.find(s.substr(0, dash));
    if (it == symbols.end()) return false;
    std::string mass = s.substr(dash + 1);
    n->meta = 0;
    if (!mass.empty() && mass.back() == 'm') {
        n->meta = 1;
        mass.pop_back();
    }
    if (!ParseInt(mass, &n->A)) return false;
    n->Z = it->second;
    // The difference A - Z has to fit the eight bits that a key has for N, and it must not be
    // negative. Ba-137 gives 81.
    return n->A >= n->Z && n->A - n->Z <= 255 && n->A > 0;
}

// Turns a comma-separated tag list into ids, sorted and without duplicates, as Union needs them.
// "-" gives an empty list, and an unknown tag fails the whole field.
bool ParseFlags(const std::string& s, std::vector<int>* ids)
{
    ids->clear();
    if (s == "-") return true;
    std::stringstream ss(s);
    std::string tag;
    while (std::getline(ss, tag, ',')) {
        const FlagDef* def = nullptr;
        for (const FlagDef& f : kFlags)
            if (tag == f.tag) def = &f;
        if (!def) return false;
        ids->push_back(def->id);
    }
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    return true;
}

// Both inputs must be sorted, as set_union demands, and the result is sorted again, so it can be
// fed back in. {1,5} and {2,5} give {1,2,5}.
std::vector<int> Union(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> u;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(u));
    return u;
}

// Works on a copy so that the ending 0 does not get into the caller's list. An empty list counts
// as success without calling the store.
int SetFlags(CNUC& store, int key, const std::vector<int>& ids, int level)
{
    if (ids.empty()) return 0;
    std::vector<int> list(ids);
    list.push_back(0);
    switch (level) {
    case 1: return store.SetNuclideFlags(key, list.data());
    case 2: return store.SetDecayModeFlags(key, list.data());
    default: return store.SetRadiationFlags(key, list.data());
    }
}

// The half-life text as value, unit and uncertainty in the last digits of the
// value, "30.08 Y 9" or "1.248E+9 Y 3".
std::string HalfLifeText(const std::string& value, const std::string& unit, double unc)
{
    std::string mant = value;
    std::string expo;
    int x = 0;
    size_t epos = value.find_first_of("eE");
    if (epos != std::string::npos) {
        mant = value.substr(0, epos);
        // ParseInt refuses a plus sign, so it is stepped over here. BuildStore has already passed
        // the value through ParseDouble, so digits do follow the "e".
        ParseInt(value.substr(epos + 1)[0] == '+' ? value.substr(epos + 2) : value.substr(epos + 1), &x);
        expo = std::string("E") + (x < 0 ? "-" : "+") + std::to_string(std::abs(x));
    }
    size_t dot = mant.find('.');
    int decimals = dot == std::string::npos ? 0 : int(mant.size() - dot - 1);
    std::string u = unit;
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string text = mant + expo + " " + u;
    if (unc > 0.0) {
        // Scales the uncertainty to units of the last written digit. For "30.08" and 0.09 this is
        // 0.09 times 100, or 9; for "1.248E+9" and 3e6 it is 3e6 / 1e9 times 1000, or 3. Rounding
        // absorbs the small errors of the floating-point steps.
        long long digits = std::llround(unc / std::pow(10.0, x) * std::pow(10.0, decimals));
        text += " " + std::to_string(digits);
    }
    return text;
}

} // namespace

// Units are compared exactly, so "m" is minutes and "ms" milliseconds, and upper case is refused.
// The conversion is a plain factor and therefore serves the uncertainty as well as the value:
// 30.08 y becomes about 9.492e8 s. An unknown unit leaves *seconds unchanged.
bool HalfLifeSeconds(double value, const std::string& unit, double* seconds)
{
    static const std::pair<const char*, double> units[] = {
        {"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0},
        {"d", kSecondsPerDay}, {"y", kDaysPerYear * kSecondsPerDay},
    };
    for (auto& u : units) {
        if (unit == u.first) {
            *seconds = value * u.second;
            return true;
        }
    }
    return false;
}

// The tables are all loaded before the store is touched, so an unreadable file or a wrong field
// count changes nothing in it. A failure found later returns false with the records added so far
// still in the store.
bool BuildStore(const std::string& dir, CNUC& store, std::string* error)
{
    Reader rd(dir, error);
    std::vector<Row> elements, abundances, decays, lines;
    if (!rd.Load("elements.txt", 2, &elements) || !rd.Load("abundances.txt", 3, &abundances) ||
        !rd.Load("decays.txt", 9, &decays) || !rd.Load("lines.txt", 9, &lines))
        return false;

    store.SetVersion(kVersion);
    store.SetDate(kDate);
    store.SetNUDATVersion(kNudatVersion);
    store.SetNUDATDate(kNudatDate);
    for (const FlagDef& f : kFlags) store.SearchFlagAdd(f.id, f.tag, f.descr);

    // Elements: every Z from 1 to 118 once, with the symbol Tessik knows for it.
    rd.SetFile("elements.txt");
    std::map<std::string, int> symbols;
    for (const Row& r : elements) {
        int Z = 0;
        // The size of the map plus 1 is the next Z expected, which rules out gaps, repeats and a
        // different order.
        if (!ParseInt(r.f[0], &Z) || Z != int(symbols.size()) + 1) return rd.Fail(r.line, "Z out of sequence");
        // Four characters and the ending zero fill CElement's Symbol. GetElement ignores case, but
        // the map keeps the spelling of the file, so the other tables must write the symbol in
        // just that way.
        if (r.f[1].size() > 4 || CElement::GetElement(r.f[1].c_str()) != Z)
            return rd.Fail(r.line, "symbol " + r.f[1] + " is not that of Z " + r.f[0]);
        if (store.AddElement(Z, r.f[1].c_str(), CElement::m_aszElementsFull[Z], nullptr) != 0)
            return rd.Fail(r.line, "element not added");
        symbols[r.f[1]] = Z;
    }
    if (symbols.size() != 118) return rd.Fail(0, "does not list all 118 elements");

    rd.SetFile("abundances.txt");
    std::map<std::pair<int, int>, std::pair<double, double>> abundance;
    for (const Row& r : abundances) {
        Nuclide n;
        double v = 0.0, u = 0.0;
        if (!ParseNuclide(r.f[0], symbols, &n) || n.meta) return rd.Fail(r.line, "bad nuclide " + r.f[0]);
        if (!ParseDouble(r.f[1], &v) || v <= 0.0 || v > 100.0 || !ParseUnc(r.f[2], &u))
            return rd.Fail(r.line, "bad abundance");
        // emplace does not overwrite, so a false second member reveals a repeated nuclide.
        if (!abundance.emplace(std::make_pair(n.Z, n.A), std::make_pair(v, u)).second)
            return rd.Fail(r.line, "nuclide listed twice");
    }

    // Decays: read all first, so each nuclide is filed once with its type and flags.
    rd.SetFile("decays.txt");
    struct DecayRow {
        const Row* row;
        Decay d;
        double branching, hlv, hle;
        Nuclide daughter;
        std::string hlStr;
    };
    std::vector<DecayRow> decayRows;
    // Maps nuclide, state and mode to a position in decayRows. Positions stay valid while the
    // vector grows, which pointers to its elements would not.
    std::map<std::tuple<int, int, int, int>, size_t> decayIndex;
    // The key has no state, so the flags of a ground state and its isomer are merged into one list
    // for the nuclide.
    std::map<std::pair<int, int>, std::vector<int>> nuclideFlags;
    for (const Row& r : decays) {
        DecayRow dr;
        dr.row = &r;
        double hl = 0.0, hlu = 0.0;
        if (!ParseNuclide(r.f[0], symbols, &dr.d.nuc)) return rd.Fail(r.line, "bad nuclide " + r.f[0]);
        dr.d.mode = CDecay::GetDecayMode(r.f[1].c_str());
        if (dr.d.mode == 0 || r.f[1] == "-") return rd.Fail(r.line, "unknown decay mode " + r.f[1]);
        if (!ParseDouble(r.f[2], &dr.branching) || dr.branching <= 0.0 || dr.branching > 100.0)
            return rd.Fail(r.line, "bad branching");
        if (!ParseNuclide(r.f[3], symbols, &dr.daughter) || dr.daughter.meta)
            return rd.Fail(r.line, "bad daughter " + r.f[3]);
        if (!ParseDouble(r.f[4], &hl) || hl <= 0.0 || !ParseUnc(r.f[6], &hlu))
            return rd.Fail(r.line, "bad half-life");
        if (!HalfLifeSeconds(hl, r.f[5], &dr.hlv) || !HalfLifeSeconds(hlu, r.f[5], &dr.hle))
            return rd.Fail(r.line, "unknown half-life unit " + r.f[5]);
        // CDecay's JPi has 12 bytes, one of them for the ending zero.
        if (r.f[7].size() > 11) return rd.Fail(r.line, "J-pi longer than 11 characters");
        if (!ParseFlags(r.f[8], &dr.d.flags)) return rd.Fail(r.line, "unknown flag in " + r.f[8]);
        dr.hlStr = HalfLifeText(r.f[4], r.f[5], hlu);
        auto key = std::make_tuple(dr.d.nuc.Z, dr.d.nuc.A, dr.d.nuc.meta, dr.d.mode);
        if (!decayIndex.emplace(key, decayRows.size()).second) return rd.Fail(r.line, "decay listed twice");
        auto& nf = nuclideFlags[{dr.d.nuc.Z, dr.d.nuc.A}];
        nf = Union(nf, dr.d.flags);
        // Must come last: the index above recorded the size before this push as the row's
        // position, and dr is moved from here on.
        decayRows.push_back(std::move(dr));
    }

    // Nuclides: radionuclides (type 0) and the stable ones of the abundance table (type 1).
    std::set<std::pair<int, int>> nuclides;
    // Joins the nuclides of both tables, each once, ordered by Z and then A. A daughter found in
    // neither table gets no nuclide record of its own.
    for (auto& a : abundance) nuclides.insert(a.first);
    for (auto& f : nuclideFlags) nuclides.insert(f.first);
    for (auto& za : nuclides) {
        bool radio = nuclideFlags.count(za) > 0;
        auto ab = abundance.find(za);
        double v = ab == abundance.end() ? 0.0 : ab->second.first;
        double u = ab == abundance.end() ? 0.0 : ab->second.second;
        int key = 0;
        // A nuclide in both tables becomes type 0 but keeps its abundance; one with decays only is
        // filed with abundance 0.
        if (store.AddNuclide(za.first, za.second, radio ? 0 : 1, v, u, 0.0, 0.0, &key) != 0 ||
            SetFlags(store, key, radio ? nuclideFlags[za] : std::vector<int>(), 1) != 0) {
            rd.SetFile("abundances.txt");
            return rd.Fail(0, "nuclide Z " + std::to_string(za.first) + " A " + std::to_string(za.second) +
                                  " not added");
        }
    }

    rd.SetFile("decays.txt");
    for (DecayRow& dr : decayRows) {
        const Row& r = *dr.row;
        std::string jpi = r.f[7] == "-" ? std::string() : r.f[7];
        int key = 0;
        if (store.AddDecayMode(dr.d.nuc.Z, dr.d.nuc.A, dr.d.mode, dr.d.nuc.meta, dr.branching, dr.daughter.Z,
                               dr.daughter.A, dr.hlv, dr.hle, dr.hlStr.c_str(), jpi.c_str(), &key) != 0 ||
            SetFlags(store, key, dr.d.flags, 2) != 0)
            return rd.Fail(r.line, "decay not added");
    }

    rd.SetFile("lines.txt");
    // Lines count as the same when nuclide, state, mode and parsed energy agree, so "661.7" and
    // "661.70" collide. The line type is not compared.
    std::set<std::tuple<int, int, int, int, double>> seen;
    for (const Row& r : lines) {
        Nuclide n;
        if (!ParseNuclide(r.f[0], symbols, &n)) return rd.Fail(r.line, "bad nuclide " + r.f[0]);
        int mode = CDecay::GetDecayMode(r.f[1].c_str());
        auto di = decayIndex.find(std::make_tuple(n.Z, n.A, n.meta, mode));
        if (mode == 0 || di == decayIndex.end())
            return rd.Fail(r.line, "no decay " + r.f[0] + " " + r.f[1] + " in decays.txt");
        const Decay& d = decayRows[di->second].d;
        const char* subtypeText = nullptr;
        for (auto& t : kLineTypes)
            if (r.f[2] == t.first) subtypeText = t.second;
        if (!subtypeText) return rd.Fail(r.line, "unknown line type " + r.f[2]);
        // Goes by way of the store's own text, so the subtype number comes from the table in
        // CRadiation: "KA1" becomes "XR KA1" and then 2.
        int subtype = CRadiation::GetRadType(subtypeText);
        double e = 0.0, de = 0.0, in = 0.0, din = 0.0;
        if (!ParseDouble(r.f[3], &e) || e <= 0.0 || !ParseUnc(r.f[4], &de)) return rd.Fail(r.line, "bad energy");
        if (!ParseDouble(r.f[5], &in) || in <= 0.0 || !ParseUnc(r.f[6], &din))
            return rd.Fail(r.line, "bad intensity");
        if (r.f[7] != "0" && r.f[7] != "1") return rd.Fail(r.line, "key must be 0 or 1");
        std::vector<int> own;
        if (!ParseFlags(r.f[8], &own)) return rd.Fail(r.line, "unknown flag in " + r.f[8]);
        if (!seen.emplace(n.Z, n.A, n.meta, mode, e).second) return rd.Fail(r.line, "line listed twice");
        int radId = 0;
        // The store returns the radId needed to attach flags. A line gets the flags of its decay
        // together with its own, so a decay with {2} and a line with {5} give {2,5}. Both dose
        // fields are filed as 0.
        if (store.AddRadiation(n.Z, n.A, mode, n.meta, subtype, e, de, in, din, 0.0, 0.0, r.f[7] == "1",
                               &radId) != 0 ||
            SetFlags(store, radId, Union(d.flags, own), 3) != 0)
            return rd.Fail(r.line, "line not added");
    }
    return true;
}

} // namespace nukegen
