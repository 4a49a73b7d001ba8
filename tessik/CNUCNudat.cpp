// Import of the NUDAT decay-radiation and wallet-card fixed-width text files.
//
// Lines are read whole whatever their length and held in growing arrays, so
// neither a long line nor a large file is cut or overruns a buffer. Decay lines
// whose decay mode is not in the table are not imported: the XML file cannot
// hold decay mode 0, so such lines would otherwise vanish at the next save.
#include "CNUC.h"

#include "NucText.h"
#include "VelotraFileIo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using tessik::CopyText;
using tessik::ReadDouble;
using tessik::ReadInt;

namespace {

// Far beyond the NUDAT files: the whole decay-radiation table is about 30 MB.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

// Splits a file at CR LF, LF or CR; a last line without a line end counts too.
bool ReadLines(const char* path, std::vector<std::string>& lines)
{
    // A regular file of bounded size only.
    std::string text;
    // Reads the whole file before splitting, so a failed read leaves the caller's list as it was.
    // Lines are appended; the list is not emptied first.
    if (!path || !velotra::readRegularFile(path, kMaxFileBytes, &text, nullptr)) return false;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty
            // line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // Text that ends with a line end leaves nothing in cur, so no extra empty line is added after
    // it.
    if (!cur.empty()) lines.push_back(cur);
    return true;
}

std::string Strip(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Fixed-width columns of a stripped line; a short line leaves the rest empty.
class Columns {
public:
    // Cuts the line by position, counting from its first non-blank character because the line is
    // stripped first. Each width moves the start of the next column, so columns nobody reads must
    // still be in the list. One entry is pushed per width, even past the end of the line.
    Columns(const char* line, std::initializer_list<int> widths) : line_(Strip(line ? line : ""))
    {
        size_t pos = 0;
        for (int w : widths) {
            cols_.push_back(pos < line_.size() ? line_.substr(pos, size_t(w)) : std::string());
            pos += size_t(w);
        }
    }
    // Columns are numbered from 1 and not range checked: col must lie between 1 and the number of
    // widths given.
    const std::string& raw(int col) const { return cols_[size_t(col - 1)]; }
    std::string strip(int col) const { return Strip(cols_[size_t(col - 1)]); }

private:
    std::string line_;
    std::vector<std::string> cols_;
};

// GetValueAndUnc trims and upper-cases its text in place, so it gets a writable, zero-terminated
// copy here.
void ValueAndUnc(std::string value, const std::string& unc, double* v, double* u)
{
    std::vector<char> buf(value.begin(), value.end());
    buf.push_back(0);
    CNUC::GetValueAndUnc(buf.data(), unc.c_str(), v, u);
}

// Decimals of a mantissa and the exponent of a number text, for uncertainties
// given in units of the last digit.
double LastDigitScale(const std::string& upper)
{
    // Looks for a capital E only, so the caller must upper-case the text first. "1.25E3" has
    // exponent 3 and two decimals: 1000 / 100 gives 10, the worth of one unit in the last digit.
    size_t epos = upper.find('E');
    double x = 0;
    std::string mant = upper;
    if (epos != std::string::npos) {
        if (!ReadDouble(upper.c_str() + epos + 1, &x)) x = 0;
        mant = upper.substr(0, epos);
    }
    int d = 0;
    size_t dot = mant.find('.');
    if (mant.size() >= 2 && mant[0] != '.' && dot != std::string::npos && dot + 1 < mant.size())
        d = int(mant.size() - dot - 1);
    return std::pow(10.0, x) / std::pow(10.0, d);
}

// Orders as CNUC::EnergyLess does. Two NaNs come out as equal, which keeps the ordering strict
// enough for a sort.
bool Less(double a, double b)
{
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

} // namespace

// Compacts in place: the write position never passes the read position, so no second buffer is
// needed.
void CNUC::removechar(char* text, char c)
{
    if (!text) return;
    char* w = text;
    for (char* r = text; *r; ++r)
        if (*r != c) *w++ = *r;
    *w = 0;
}

// Works like removechar for a set of characters. The loop stops at the terminator, so strchr is
// never asked for the zero that it would find in any set.
void CNUC::removechars(char* text, const char* chars)
{
    if (!text || !chars) return;
    char* w = text;
    for (char* r = text; *r; ++r)
        if (!std::strchr(chars, *r)) *w++ = *r;
    *w = 0;
}

// Brackets go first so that the two spellings below are compared bare: "(1:4-)" becomes "1:4-" and
// then "1/4-". Neither replacement is longer than the text it overwrites, so it fits the caller's
// buffer.
void CNUC::TrimSpinBrackets(char* text)
{
    if (!text) return;
    removechars(text, "()");
    if (std::strcmp(text, "1:4-") == 0) std::strcpy(text, "1/4-");
    else if (std::strcmp(text, "GE 1/2-") == 0) std::strcpy(text, "1/2-");
}

// The mode is the place in the table counted from 1, so "B-" is 1 and "IT" is 8; reordering the
// names would change the stored numbers. The match is exact, and unknown or null text gives mode 0
// and -999.
int CNUC::GetDecayMode(const char* text, int* mode)
{
    static const char* const names[] = {"B-", "B+", "EC", "B-N", "A", "B+P", "ECP", "IT"};
    for (int i = 0; text && i < 8; ++i)
        if (std::strcmp(text, names[i]) == 0) {
            if (mode) *mode = i + 1;
            return 0;
        }
    if (mode) *mode = 0;
    return -999;
}

// Numbers the names from 1, with 0 for anything else. "G" gives 5, the one type OpenNUDAT imports.
int CNUC::GetRadType(const char* text)
{
    static const char* const names[] = {"BM", "BP", "A", "E", "G"};
    for (int i = 0; text && i < 5; ++i)
        if (std::strcmp(text, names[i]) == 0) return i + 1;
    return 0;
}

// Table entries start at 2, from "XR ka1" to "Annihil." at 8, because 1 stands for every text not
// listed.
int CNUC::GetRadSubType(const char* text)
{
    static const char* const names[] = {"XR ka1", "XR ka2", "XR kb1", "XR kb2", "XR kb3", "XR l", "Annihil."};
    for (int i = 0; text && i < 7; ++i)
        if (std::strcmp(text, names[i]) == 0) return i + 2;
    return 1;
}

// Changes the value text itself, so it must be writable. A number that cannot be read counts as 0
// and the call still returns 0; only a null value fails.
int CNUC::GetValueAndUnc(char* value, const char* unc, double* valueOut, double* uncOut)
{
    if (!value) return -999;
    char* p = trimwhitespace(value);
    // The trimmed text overlaps its destination, hence memmove; the extra byte carries the
    // terminator.
    if (p != value) std::memmove(value, p, std::strlen(p) + 1);
    for (char* c = value; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    double v = 0, u = 0;
    if (!ReadDouble(value, &v)) v = 0;
    if (!ReadDouble(unc, &u)) u = 0;
    if (valueOut) *valueOut = v;
    // The uncertainty is given in units of the value's last digit: "1.25E3" with "4" means 4 * 10
    // = 40.
    if (uncOut) *uncOut = u * LastDigitScale(value);
    return 0;
}

// Expects number, unit and an optional uncertainty in last digits, separated by blanks. "6.01 H 2"
// gives 6.01 * 3600 = 21636 s and 2 * 0.01 * 3600 = 72 s. Fewer than two words, as in "STABLE",
// leave both results 0, and the return value is 0 either way.
int CNUC::GetHalflifeFromString(const char* text, double* seconds, double* uncSeconds)
{
    double v = 0, u = 0;
    std::string t = text ? text : "";
    std::vector<std::string> tok;
    for (size_t i = 0; i < t.size();) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        size_t s = i;
        while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        if (i > s) tok.push_back(t.substr(s, i - s));
    }
    if (!t.empty() && t != "**************" && tok.size() >= 2) {
        std::string num = tok[0], unit = tok[1];
        for (char& c : num) c = char(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : unit) c = char(std::toupper(static_cast<unsigned char>(c)));
        double digits = 0;
        if (tok.size() < 3 || !ReadDouble(tok[2].c_str(), &digits)) digits = 0;
        if (!ReadDouble(num.c_str(), &v)) v = 0;
        u = digits * LastDigitScale(num);
        static const std::pair<const char*, double> units[] = {{"NS", 1e-9}, {"US", 1e-6}, {"MS", 1e-3},
                                                               {"S", 1.0},   {"M", 60.0},  {"H", 3600.0},
                                                               {"D", 86400.0}, {"Y", 31536000.0}};
        // Stays 0 for a unit not in the table, which turns both results to 0 instead of passing on
        // a number in the wrong unit. A year counts as 365 days.
        double factor = 0;
        for (auto& [name, f] : units)
            if (unit == name) factor = f;
        v *= factor;
        u *= factor;
    }
    if (seconds) *seconds = v;
    if (uncSeconds) *uncSeconds = u;
    return 0;
}

// Reads a mass number followed by an element symbol, with or without blanks between them, as in
// "99TC". Without a leading number both results are 0.
int CNUC::GetDaughterNuclide(const char* text, int* Z, int* A)
{
    int a = 0, z = 0;
    const char* end = text;
    if (ReadInt(text, &a, &end)) {
        while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
        const char* s = end;
        while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
        z = CElement::GetElement(std::string(s, end).c_str());
    } else {
        a = 0;
    }
    if (A) *A = a;
    if (Z) *Z = z;
    return 0;
}

// OpenNUDAT numbers the levels in one pass over this order, so a nuclide's lines must lie together
// with level energies ascending. Each energy is tested both ways, so that equal values, or two
// NaNs, fall through to the next criterion.
bool CNUC::stDecayData::compare(const stDecayData* a, const stDecayData* b)
{
    if (a->Z != b->Z) return a->Z < b->Z;
    if (a->A != b->A) return a->A < b->A;
    if (Less(a->levelEnergy, b->levelEnergy)) return true;
    if (Less(b->levelEnergy, a->levelEnergy)) return false;
    if (Less(a->Ev, b->Ev)) return true;
    if (Less(b->Ev, a->Ev)) return false;
    return a->Subtype < b->Subtype;
}

// Fills a record from one line of the decay table. Only a null record or a missing or zero mass
// number is refused; other fields that cannot be read fall back to zero or their default code, and
// the caller decides whether the record is of use.
int CNUC::LoadDecayLine(const char* line, stDecayData* rec)
{
    if (!rec) return -102;
    Columns c(line, {4, 8, 4, 4, 12, 6, 11, 9, 15, 19, 9, 10, 13, 11, 11, 11, 11, 11, 11, 13, 10});
    *rec = stDecayData();
    int A = 0;
    if (!ReadInt(c.raw(1).c_str(), &A) || A == 0) return -999;
    rec->A = A;
    CopyText(rec->symbol, sizeof rec->symbol, c.strip(2).c_str());
    if (!ReadInt(c.raw(3).c_str(), &rec->Z)) rec->Z = 0;

    double v = 0;
    const char* end = nullptr;
    bool hasText = false;
    if (ReadDouble(c.raw(5).c_str(), &v, &end)) {
        while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
        // Remembers text that follows the number, as in "0.0+X".
        hasText = *end != 0;
    } else {
        v = 0;
    }
    double lv = 0;
    // Zero is kept out because its logarithm is infinite. Others are coarsened to two significant
    // digits, so close energies count as one level: for 142.68 the scale is 0.1, 14.268 + 0.5 goes
    // up to 15, and the result is 150, as it is for 143.1.
    if (v != 0 && std::isfinite(v)) {
        double s = std::pow(10.0, 2.0 - std::ceil(std::log10(std::fabs(v))));
        lv = std::ceil(v * s + 0.5) / s;
    }
    // Sets a level with trailing text apart from the plain one of the same number: "0.0+X" becomes
    // 0.5 and is no longer taken for the ground state.
    if (hasText) lv += 0.5;
    rec->levelEnergy = lv;
    // Only the uncertainty is wanted here; the level energy was worked out above.
    ValueAndUnc(c.raw(5), c.raw(6), nullptr, &rec->levelEnergyUnc);

    std::string jpi = c.strip(7);
    std::vector<char> jb(jpi.begin(), jpi.end());
    jb.push_back(0);
    TrimSpinBrackets(jb.data());
    CopyText(rec->JPi, sizeof rec->JPi, jb.data());

    // The return code can be ignored: an unknown mode leaves 0, which OpenNUDAT filters out.
    GetDecayMode(c.strip(8).c_str(), &rec->decayMode);
    std::string hl = c.strip(9);
    CopyText(rec->hlStr, sizeof rec->hlStr, hl.c_str());
    // Parses the full column text, not the copy in the fixed-size hlStr.
    GetHalflifeFromString(hl.c_str(), &rec->hlv, &rec->hle);
    GetDaughterNuclide(c.strip(11).c_str(), &rec->daughterZ, &rec->daughterA);
    rec->radType = GetRadType(c.strip(12).c_str());
    rec->Subtype = GetRadSubType(c.strip(13).c_str());
    ValueAndUnc(c.strip(14), c.strip(15), &rec->Ev, &rec->Ee);
    ValueAndUnc(c.strip(18), c.strip(19), &rec->RadIntv, &rec->RadInte);
    ValueAndUnc(c.raw(20), c.raw(21), &rec->Dosev, &rec->Dosee);
    return 0;
}

// Accepts any line once it has a record to fill: numbers that cannot be read become 0, so a blank
// line yields a record with Z and A of 0.
int CNUC::LoadWalletLine(const char* line, stNucWallet* rec)
{
    if (!rec) return -102;
    Columns c(line, {4, 8, 4, 4, 9, 15, 11, 6, 26, 26, 11, 9, 9, 12});
    *rec = stNucWallet();
    if (!ReadInt(c.raw(1).c_str(), &rec->A)) rec->A = 0;
    CopyText(rec->symbol, sizeof rec->symbol, c.strip(2).c_str());
    if (!ReadInt(c.raw(3).c_str(), &rec->Z)) rec->Z = 0;
    if (!ReadDouble(c.raw(5).c_str(), &rec->levelEnergy)) rec->levelEnergy = 0;
    std::string jpi = c.strip(6);
    std::vector<char> jb(jpi.begin(), jpi.end());
    jb.push_back(0);
    TrimSpinBrackets(jb.data());
    CopyText(rec->JPi, sizeof rec->JPi, jb.data());
    ValueAndUnc(c.strip(7), c.strip(8), &rec->MassExcv, &rec->MassExce);
    std::string hl = c.strip(9);
    CopyText(rec->halfLifeText, sizeof rec->halfLifeText, hl.c_str());
    // OpenNUDAT's second pass files the nuclides marked here, which need not appear in the decay
    // table.
    rec->stable = hl == "STABLE" ? 1 : 0;
    if (!ReadDouble(c.raw(10).c_str(), &rec->halfLifeNumber)) rec->halfLifeNumber = 0;
    std::string ab = c.raw(11);
    // The percent sign must go before the uncertainty is scaled, as it would count as a decimal:
    // "24.13" with "7" gives 0.07, while "24.13%" would give 0.007.
    ab.erase(std::remove(ab.begin(), ab.end(), '%'), ab.end());
    ValueAndUnc(Strip(ab), c.strip(12), &rec->Abundancyv, &rec->Abundancye);
    GetDecayMode(c.strip(13).c_str(), &rec->decayMode);
    std::string br = c.raw(14);
    // Drops marks for limits and estimates, so "<0.1" is read as 0.1. The test of ch is there
    // because strchr also finds the terminator.
    br.erase(std::remove_if(br.begin(), br.end(), [](char ch) { return std::strchr("~<>=?", ch) && ch; }), br.end());
    if (!ReadDouble(Strip(br).c_str(), &rec->branching)) rec->branching = 0;
    return 0;
}

// Looks for the wallet record of the same nuclide, spin and decay mode. The first full match ends
// the search and is the only source of the branching. Without one, abundance and mass excess come
// from the nuclide's last record and the branching stays 0; with no record of the nuclide, all are
// 0.
int CNUC::GetWalletData(stNucWallet** wallets, int count, const stDecayData* rec, double* abundance,
                        double* abundanceUnc, double* massExcess, double* massExcessUnc, double* branching)
{
    double ab = 0, abe = 0, me = 0, mee = 0, br = 0;
    static const char kAnySpin[] = "**********";
    for (int i = 0; rec && wallets && i < count; ++i) {
        const stNucWallet* w = wallets[i];
        if (!w || w->Z != rec->Z || w->A != rec->A) continue;
        ab = w->Abundancyv;
        abe = w->Abundancye;
        me = w->MassExcv;
        mee = w->MassExce;
        // The decay line's spin need only occur within the wallet's text, so an empty spin matches
        // any record, as does the text of ten asterisks.
        bool spin = std::strstr(w->JPi, rec->JPi) != nullptr || std::strcmp(rec->JPi, kAnySpin) == 0;
        if (spin && w->decayMode == rec->decayMode) {
            br = w->branching;
            break;
        }
    }
    if (abundance) *abundance = ab;
    if (abundanceUnc) *abundanceUnc = abe;
    if (massExcess) *massExcess = me;
    if (massExcessUnc) *massExcessUnc = mee;
    if (branching) *branching = br;
    return 0;
}

// Adds to what the store already holds; records are not cleared first. Both files are read and
// parsed before the first record is filed, so an unreadable file changes nothing, but records
// filed before an exception stay.
int CNUC::OpenNUDAT(const char* decayPath, const char* walletPath)
{
    if (!decayPath || !walletPath) return -301;
    try {
        std::vector<std::string> decayLines, walletLines;
        if (!ReadLines(decayPath, decayLines) || !ReadLines(walletPath, walletLines)) return -301;

        std::vector<stDecayData> decays;
        // Starts at 1 to skip the heading line; the wallet file is treated alike.
        for (size_t i = 1; i < decayLines.size(); ++i) {
            stDecayData d;
            if (LoadDecayLine(decayLines[i].c_str(), &d) != 0 || d.radType != 5 || d.decayMode == 0) continue;
            decays.push_back(d);
        }
        std::vector<stDecayData*> sorted;
        sorted.reserve(decays.size());
        // Pointers are taken only once decays is complete, since a growing vector would move its
        // elements and leave them dangling.
        for (auto& d : decays) sorted.push_back(&d);
        // A stable sort keeps lines that compare equal in file order.
        std::stable_sort(sorted.begin(), sorted.end(), stDecayData::compare);

        int level = 0, lastZ = -1, lastA = -1;
        double highest = 0.0;
        for (stDecayData* d : sorted) {
            if (d->Z != lastZ || d->A != lastA) {
                level = 0;
                highest = 0.0;
                lastZ = d->Z;
                lastA = d->A;
            }
            // Each rise in level energy within a nuclide starts a new level, and equal energies
            // share one: 0, 0, 150, 230 give 0, 0, 1, 2. As highest starts at 0, a nuclide whose
            // lowest line lies above 0 begins at level 1.
            if (d->levelEnergy > highest) {
                ++level;
                highest = d->levelEnergy;
            }
            d->MetaStable = level;
        }

        // Sized once and never grown, because byNuclide keeps pointers into it. The test for an
        // empty file stops the unsigned subtraction from wrapping round.
        std::vector<stNucWallet> wallets(walletLines.empty() ? 0 : walletLines.size() - 1);
        for (size_t i = 1; i < walletLines.size(); ++i) LoadWalletLine(walletLines[i].c_str(), &wallets[i - 1]);
        // Only the records of one nuclide matter to a lookup; keep them in file order.
        std::map<std::pair<int, int>, std::vector<stNucWallet*>> byNuclide;
        for (auto& w : wallets) byNuclide[{w.Z, w.A}].push_back(&w);

        char name[32];
        // Files from parent to child: element, nuclide, decay mode, line. The calls repeat for
        // every line of the same parent, and their return codes are not checked.
        for (stDecayData* d : sorted) {
            CElement::GetElementFull(d->Z, name);
            AddElement(d->Z, d->symbol, name, nullptr);
            // These stay 0 for a nuclide that the wallet file does not have.
            double ab = 0, abe = 0, me = 0, mee = 0, br = 0;
            auto it = byNuclide.find({d->Z, d->A});
            if (it != byNuclide.end())
                GetWalletData(it->second.data(), int(it->second.size()), d, &ab, &abe, &me, &mee, &br);
            AddNuclide(d->Z, d->A, 0, ab, abe, me, mee, nullptr);
            AddDecayMode(d->Z, d->A, d->decayMode, d->MetaStable, br, d->daughterZ, d->daughterA, d->hlv, d->hle,
                         d->hlStr, d->JPi, nullptr);
            // A line without a yield, or of a level without a half-life, is
            // of no use to an analysis, and the library file it would be saved
            // in could not be read back.
            if (LineUsable(d->Ev, d->RadIntv, d->Subtype) && HalfLifeUsable(d->hlv))
                AddRadiation(d->Z, d->A, d->decayMode, d->MetaStable, d->Subtype, d->Ev, d->Ee, d->RadIntv,
                             d->RadInte, d->Dosev, d->Dosee, false, nullptr);
        }
        // The 1 is the ID under which the STABLE flag is registered below; the two must stay the
        // same.
        static const int stableFlag[] = {1, 0};
        for (auto& w : wallets) {
            if (!w.stable) continue;
            CElement::GetElementFull(w.Z, name);
            AddElement(w.Z, w.symbol, name, nullptr);
            int key = 0;
            // The key is used only if the call succeeded; otherwise no flag is set.
            if (AddNuclide(w.Z, w.A, 1, w.Abundancyv, w.Abundancye, w.MassExcv, w.MassExce, &key) == 0)
                SetNuclideFlags(key, stableFlag);
        }
        // Clearing first leaves STABLE as the only flag defined after an import, also when the
        // import is run again.
        SearchFlagClear();
        SearchFlagAdd(1, "STABLE", "Stable nuclides");
    } catch (const std::exception&) {
        return -301;
    }
    return 0;
}
