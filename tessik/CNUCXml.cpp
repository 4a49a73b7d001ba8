// The nuclear database XML file: root Nuclear_database with EL, IS, DEC and RAD
// levels and the search flags.
#include "CNUC.h"

#include "NucText.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include "VelotraFileIo.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

using tessik::CopyText;
using tessik::FormatDouble;
using tessik::FormatInt;
using tessik::ReadDouble;
using tessik::ReadInt;

namespace {

using Node = rapidxml::xml_node<char>;
using Doc = rapidxml::xml_document<char>;

// Far beyond any library: the full NUDAT import is about 16 MB.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

// RapidXml descends recursively; a file nested deeper than any library file
// could ever be is refused before it can exhaust the stack. The scan follows
// tags, quoted attribute values, comments, CDATA and processing instructions
// the way the parser reads them.
bool NestingTooDeep(const char* text, size_t size)
{
    // Gives the index just after the next end mark, or size when the mark is missing, which ends
    // the scan; the parser then judges the broken text.
    auto skipPast = [&](size_t i, const char* end) {
        const char* hit = std::strstr(text + i, end);
        return hit ? size_t(hit - text) + std::strlen(end) : size;
    };
    long depth = 0;
    size_t i = 0;
    while (i < size && text[i]) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // The comment and CDATA tests have to come before the plain "<!" test. Otherwise a '>'
        // inside a comment such as <!-- a > <b> --> would end the skip, and the <b> would be
        // counted as a tag.
        if (std::strncmp(text + i, "<!--", 4) == 0) i = skipPast(i + 4, "-->");
        else if (std::strncmp(text + i, "<![CDATA[", 9) == 0) i = skipPast(i + 9, "]]>");
        else if (text[i + 1] == '?') i = skipPast(i + 2, "?>");
        else if (text[i + 1] == '!') i = skipPast(i + 2, ">");
        else if (text[i + 1] == '/') {
            // A stray end tag must not push the depth below zero, or the same number of real
            // levels could then open uncounted.
            if (depth > 0) --depth;
            i = skipPast(i + 2, ">");
        } else {
            // A start tag: quoted values may hold '>' and "/>".
            char quote = 0;
            size_t j = i + 1;
            for (; j < size && text[j]; ++j) {
                if (quote) {
                    if (text[j] == quote) quote = 0;
                } else if (text[j] == '"' || text[j] == '\'') {
                    quote = text[j];
                } else if (text[j] == '>') {
                    break;
                }
            }
            // An element closed in its own tag, like <a/>, opens no level. In <a b="x/"> the
            // character before '>' is the quote, so that one counts as opened. A tag cut off by
            // the end of the text counts as opened too.
            bool empty = j < size && text[j] == '>' && text[j - 1] == '/';
            if (!empty && ++depth > 256) return true;
            i = j + 1;
        }
    }
    return false;
}

// Returns null for a missing attribute, otherwise a pointer into the parsed text. It is valid only
// while both the document and its text buffer live, so values to be kept have to be copied.
const char* Attr(const Node* n, const char* name)
{
    auto* a = n->first_attribute(name);
    return a ? a->value() : nullptr;
}

// A value's number, or the default when it has none.
int IntOf(const char* text, int def)
{
    // The default is set again after a failed read, so the result does not depend on what ReadInt
    // leaves in v. Attr may deliver a null text here, which therefore has to count as no number.
    int v = def;
    if (!ReadInt(text, &v)) v = def;
    return v;
}

// A missing or unreadable number becomes 0.0 and cannot be told from a real zero afterwards. Where
// the difference matters, the refusal checks look at the text itself.
double DoubleOf(const char* text)
{
    double v = 0.0;
    if (!ReadDouble(text, &v)) v = 0.0;
    return v;
}

int AttrInt(const Node* n, const char* name, int def) { return IntOf(Attr(n, name), def); }
double AttrDouble(const Node* n, const char* name) { return DoubleOf(Attr(n, name)); }

// The attributes of a RAD element, found in one pass over them.
struct RadAttrs {
    // A field stays null when the element lacks that attribute, which lets LineRefusal tell an
    // uncertainty left out from one that is wrong. The pointers lead into the parsed text and are
    // not owned.
    const char* radId = nullptr;
    const char* subtype = nullptr;
    const char* ev = nullptr;
    const char* ee = nullptr;
    const char* radIntv = nullptr;
    const char* radInte = nullptr;
    const char* dosev = nullptr;
    const char* dosee = nullptr;
    const char* keyline = nullptr;
    const char* flags = nullptr;

    explicit RadAttrs(const Node* n)
    {
        // Pairs each attribute name with the member that takes its value. A new attribute needs a
        // member and a row here, and names without a row are ignored.
        const struct {
            const char* name;
            const char* RadAttrs::*field;
        } names[] = {{"RadId", &RadAttrs::radId},     {"Subtype", &RadAttrs::subtype}, {"Ev", &RadAttrs::ev},
                     {"Ee", &RadAttrs::ee},           {"RadIntv", &RadAttrs::radIntv}, {"RadInte", &RadAttrs::radInte},
                     {"Dosev", &RadAttrs::dosev},     {"Dosee", &RadAttrs::dosee},     {"Keyline", &RadAttrs::keyline},
                     {"Flags", &RadAttrs::flags}};
        for (auto* a = n->first_attribute(); a; a = a->next_attribute())
            for (const auto& f : names)
                // The first attribute of a name counts, as first_attribute finds it.
                if (!(this->*f.field) && std::strlen(f.name) == a->name_size() &&
                    std::memcmp(f.name, a->name(), a->name_size()) == 0) {
                    // The lengths were compared first, so "Ev" cannot match a longer name that
                    // begins the same way, and memcmp stays inside both names.
                    this->*f.field = a->value();
                    break;
                }
    }
};

// Reads blank-separated numbers and fills the rest of the array with zeros. With room enough, "3 x
// 5 0 7" gives 3, 5 and then zeros: x is skipped as no number, and the 0 hides the 7. A null text
// gives an empty list.
void ReadFlags(const char* text, int* flags)
{
    int n = 0;
    const char* p = text;
    // The limit of NUC_FLAGS_SIZE - 1 keeps the last slot at 0, so a full list still has its end
    // mark. Further numbers in the text are dropped.
    while (p && *p && n < NUC_FLAGS_SIZE - 1) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        std::string piece(start, p);
        int v = 0;
        if (!ReadInt(piece.c_str(), &v)) continue;
        if (v == 0) break; // a 0 ends a flag list
        flags[n++] = v;
    }
    for (; n < NUC_FLAGS_SIZE; ++n) flags[n] = 0;
}

// The inverse of ReadFlags: the list 3, 5, 0 becomes "3 5 " with a trailing blank, which ReadFlags
// skips. An empty list gives an empty text.
std::string FlagsText(const int* flags)
{
    std::string s;
    for (int i = 0; i < NUC_FLAGS_SIZE && flags[i] != 0; ++i) {
        s += FormatInt(flags[i]);
        s += ' ';
    }
    return s;
}

// Splits the text at its first underscore: "Ba_137" gives the number of Ba and 137. Without an
// underscore the whole text is taken as the symbol and the mass stays 0, as it does when the part
// after the underscore is no number.
void ReadDaughter(const char* text, int* Z, int* A)
{
    *Z = 0;
    *A = 0;
    if (!text || !*text) return;
    const char* us = std::strchr(text, '_');
    std::string sym = us ? std::string(text, us) : std::string(text);
    *Z = CElement::GetElement(sym.c_str());
    int a = 0;
    if (us && ReadInt(us + 1, &a)) *A = a;
}

// ---- what the numbers an analysis takes from the file must be ----

constexpr double kHighestLineEnergy = CNUC::kHighestLineEnergy;
// These repeat the bounds of CNUC so that the file check and LineUsable judge by the same numbers.
// The messages in LineRefusal spell the bounds out as text, so a changed bound needs its message
// changed with it.
constexpr double kHighestYield = CNUC::kHighestYield;
constexpr double kHighestAnnihilationYield = CNUC::kHighestAnnihilationYield;
// The half-life in seconds and its text agree to their rounding and the
// length of a year (365 or 365.2422 days).
constexpr double kHalfLifeAgreement = 0.01;

// Builds the name used in refusal messages: Z 43, N 56 and meta 1 give "Tc-99m", meta 2 would give
// "Tc-99m2", and meta 0 adds nothing.
std::string NuclideName(int Z, int N, int meta)
{
    char symbol[16] = {0};
    CElement::GetElement(Z, symbol);
    std::string s = std::string(symbol) + "-" + std::to_string(Z + N);
    if (meta == 1) s += "m";
    else if (meta > 1) s += "m" + std::to_string(meta);
    return s;
}

// Quotes a file value for a message. A null gives the bare word missing, which keeps it apart from
// an empty attribute, shown as two quotes. Text beyond 40 characters is cut so that a damaged file
// cannot swell the message.
std::string Shown(const char* text)
{
    if (!text) return "missing";
    std::string t(text);
    if (t.size() > 40) t = t.substr(0, 40) + "...";
    return "\"" + t + "\"";
}

// "<where>: <field> is <text>, not <what>"; empty when the value passes.
std::string Refused(const std::string& where, const char* field, const char* text, const char* what)
{
    return where + ": " + field + " is " + Shown(text) + ", not " + what;
}

// A number of the file: the attribute's text as a finite value within
// [lo, hi] (above lo when loOpen).
bool Within(const char* text, double lo, double hi, bool loOpen)
{
    double v = 0.0;
    // Infinity has to be refused here, because a caller passing HUGE_VAL as hi would let it
    // through the comparison below.
    if (!ReadDouble(text, &v) || !std::isfinite(v)) return false;
    return v <= hi && (loOpen ? v > lo : v >= lo);
}

// Why a decay whose lines an analysis uses is refused, or empty.
std::string DecayRefusal(const Node* dec, const CDecay& d, const std::string& name)
{
    // The decay mode is read again from the element so that the message shows the file's own text.
    const std::string where = name + " (decay " + (Attr(dec, "decayMode") ? Attr(dec, "decayMode") : "") + ")";
    if (!Within(Attr(dec, "hlv"), 0.0, HUGE_VAL, true))
        return Refused(where, "the half-life hlv", Attr(dec, "hlv"), "a finite number of seconds above 0");
    // The uncertainty may be left out, and 0 is allowed, while the half-life itself has to be
    // present and above 0.
    if (Attr(dec, "hle") && !Within(Attr(dec, "hle"), 0.0, HUGE_VAL, false))
        return Refused(where, "the half-life's uncertainty hle", Attr(dec, "hle"), "a finite number of seconds from 0");
    // The half-life as its text gives it, where the text names one.
    double stated = 0.0;
    // Reads the text already copied into d, so hlStr must be filled before this function is
    // called. When the text yields no half-life, stated stays 0 and the comparison is skipped.
    CNUC::GetHalflifeFromString(d.hlStr, &stated, nullptr);
    // The tolerance is relative to the stated value: for a text meaning 600 s it is 6 s, so an hlv
    // of 605 passes and 607 is refused. A 365-day year differs from a 365.2422-day year by only
    // about 0.07 %.
    if (stated > 0.0 && std::fabs(d.hlv - stated) > kHalfLifeAgreement * stated)
        return where + ": the half-life hlv " + Shown(Attr(dec, "hlv")) + " s disagrees with its text hlStr " +
               Shown(d.hlStr) + " (" + FormatDouble(stated) + " s)";
    return std::string();
}

// Checks the texts rather than the converted numbers, since DoubleOf would already have turned an
// unreadable value into 0. The first failing value decides the message, and an empty result means
// the line may be filed.
std::string LineRefusal(const RadAttrs& a, int subtype, const std::string& decay)
{
    const std::string where = decay + ", line " + (a.ev ? a.ev : "") + " keV";
    if (!Within(a.ev, 0.0, kHighestLineEnergy, true))
        return Refused(where, "the energy Ev", a.ev, "an energy above 0 and up to 20000 keV");
    // An uncertainty left out is not given, as the reader reads it.
    if (a.ee && !Within(a.ee, 0.0, kHighestLineEnergy, false))
        return Refused(where, "the energy's uncertainty Ee", a.ee, "an energy from 0 to 20000 keV");
    // The subtype matters only for the yield bound. A line at 511 keV without the annihilation
    // subtype is held to the lower bound.
    const bool annihilation = subtype == CRadiation::GetRadType("ANNIHIL.");
    if (!Within(a.radIntv, 0.0, annihilation ? kHighestAnnihilationYield : kHighestYield, true))
        return Refused(where, "the yield RadIntv", a.radIntv,
                       annihilation ? "a yield above 0 and up to 200 % (two photons of each positron)"
                                    : "a yield above 0 and up to 100 % (photons per 100 decays)");
    // The uncertainty shares the yield's upper bound, but unlike the yield it may be 0 or absent.
    if (a.radInte && !Within(a.radInte, 0.0, annihilation ? kHighestAnnihilationYield : kHighestYield, false))
        return Refused(where, "the yield's uncertainty RadInte", a.radInte, "a percentage from 0 to the yield's bound");
    return std::string();
}

} // namespace

// Applies to numbers the same limits that LineRefusal applies to file text, leaving out the
// uncertainties. The two have to stay in step, or a line could pass one way in and fail the other.
bool CNUC::LineUsable(double energy, double yield, int subtype)
{
    const double highest = subtype == CRadiation::GetRadType("ANNIHIL.") ? kHighestAnnihilationYield : kHighestYield;
    return std::isfinite(energy) && energy > 0.0 && energy <= kHighestLineEnergy && std::isfinite(yield) &&
           yield > 0.0 && yield <= highest;
}

// The same condition DecayRefusal sets for hlv. The finite test is needed because an infinite
// half-life would pass the comparison with 0.
bool CNUC::HalfLifeUsable(double seconds) { return std::isfinite(seconds) && seconds > 0.0; }

// OpenXML reads the file whole into memory, so closing means emptying the store. Nothing is
// written back here; unsaved changes need SaveXML first.
int CNUC::CloseXML()
{
    ClearAll();
    return 0;
}

// Reads, parses and checks the file, then files its records from element down to radiation line.
// The result is 0 with the store filled, or -301 with the store emptied and the reason in
// loadError. Whatever was loaded before is gone in either case.
int CNUC::OpenXML(const char* pathArg)
{
    ClearAll();
    // The caller may pass filePath itself; keep a copy before it is cleared.
    const std::string path = pathArg ? pathArg : "";
    // A failed load forgets the path, so a later save without a path cannot
    // write the empty store over the file that failed to load.
    filePath[0] = 0;
    loadError.clear();
    // Records are filed while the tree is still being walked, so a refusal has to take them out
    // again. The reason is set after ClearAll, so nothing ClearAll resets can wipe it.
    const auto refuse = [this](const std::string& why) {
        ClearAll();
        loadError = why;
        return -301;
    };
    // A path as long as the buffer leaves no room for the ending zero. Cut to fit, it would name
    // another file for a later save.
    if (!pathArg || path.size() >= sizeof filePath) return refuse("the path is too long");
    try {
        // A regular file of bounded size only; the string ends in a zero.
        std::string text;
        if (!velotra::readRegularFile(path, kMaxFileBytes, &text, nullptr))
            return refuse("not a regular file that can be read, of at most 256 MB");
        // Has to run before parsing, both because the parser is what recurses and because it
        // rewrites the text in place.
        if (NestingTooDeep(text.c_str(), text.size())) return refuse("elements nested too deeply");

        // An xml_document carries its first memory pool inside itself, tens of kilobytes by
        // default, so it is put on the heap rather than the stack.
        auto doc = std::make_unique<Doc>();
        // RapidXml parses in place: it writes ending zeros and decoded entities into text, and the
        // nodes point into it. The string must therefore stay unchanged and outlive every use of
        // the tree.
        doc->parse<0>(&text[0]);
        Node* root = doc->first_node("Nuclear_database");
        if (!root) return refuse("no Nuclear_database element");
        if (const char* t = Attr(root, "Version")) CopyText(Version, sizeof Version, t);
        if (const char* t = Attr(root, "Date")) CopyText(Date, sizeof Date, t);
        if (const char* t = Attr(root, "NUDAT_Version")) CopyText(NUDAT_Version, sizeof NUDAT_Version, t);
        if (const char* t = Attr(root, "NUDAT_Date")) CopyText(NUDAT_Date, sizeof NUDAT_Date, t);
        // Read before any line, because lines without an id are numbered upwards from it.
        LastIndex = AttrInt(root, "LastIndex", 0);

        // The lines are filed once the whole file is read, in one sorted pass
        // per index; a RAD element is a line or two of text.
        std::vector<std::unique_ptr<CRadiation>> lines;
        // Only a guess to avoid regrowth: 16,000,000 bytes reserve room for 100,000 lines. A file
        // with more lines still loads.
        lines.reserve(text.size() / 160);

        for (Node* el = root->first_node("EL"); el; el = el->next_sibling()) {
            if (el->type() != rapidxml::node_element) continue;
            int Z = 0;
            // An element without a usable Z is passed over together with all its nuclides, and the
            // load goes on. Only bad numbers of decays with lines, and of the lines, refuse the
            // whole file.
            if (!ReadInt(Attr(el, "Z"), &Z) || Z < 0 || Z > 127) continue;
            auto e = std::make_unique<CElement>();
            e->Z = Z;
            if (const char* s = Attr(el, "Symbol")) CopyText(e->Symbol, sizeof e->Symbol, s);
            else CElement::GetElement(Z, e->Symbol);
            CElement::GetElementFull(Z, e->name);
            ReadFlags(Attr(el, "Flags"), e->Flags);
            // std::move is only a cast here; the pointer is taken inside emplace, after the key
            // has been computed, so the order of the arguments does not matter. Below this line e
            // is empty and the loop uses the local Z instead.
            elementMap.emplace(uint32_t(e->GetKey()), std::move(e));

            for (Node* is = el->first_node("IS"); is; is = is->next_sibling()) {
                if (is->type() != rapidxml::node_element) continue;
                int N = AttrInt(is, "N", 0);
                // The range masks in SaveXML leave a nuclide eight bits of the key, which is what
                // 0 to 255 fills.
                if (N < 0 || N > 255) continue;
                auto nu = std::make_unique<CNuclide>();
                nu->Z = Z;
                nu->N = N;
                // Unreadable abundances and mass values quietly become 0 and do not stop the load.
                nu->Abundancyv = AttrDouble(is, "Abundancyv");
                nu->Abundancye = AttrDouble(is, "Abundancye");
                nu->MassExcv = AttrDouble(is, "MassExcv");
                nu->MassExce = AttrDouble(is, "MassExce");
                nu->NucType = AttrInt(is, "NucType", 0);
                ReadFlags(Attr(is, "Flags"), nu->Flags);
                nuclideMap.emplace(uint32_t(nu->GetKey()), std::move(nu));

                for (Node* dec = is->first_node("DEC"); dec; dec = dec->next_sibling()) {
                    if (dec->type() != rapidxml::node_element) continue;
                    const char* modeText = Attr(dec, "decayMode");
                    int mode = modeText ? CDecay::GetDecayMode(modeText) : 0;
                    int meta = AttrInt(dec, "MetaStable", 0);
                    // An unknown mode or a metastable number outside 0 to 15 drops this decay and
                    // its lines without refusing the file.
                    if (mode == 0 || meta < 0 || meta > 15) continue;
                    auto d = std::make_unique<CDecay>();
                    d->Z = Z;
                    d->N = N;
                    d->decayMode = mode;
                    d->MetaStable = meta;
                    CopyText(d->JPi, sizeof d->JPi, Attr(dec, "JPi"));
                    // The attribute is spelled this way in the file format, and SaveXML writes the
                    // same spelling. Changing one side alone would lose the daughters.
                    ReadDaughter(Attr(dec, "Daugther"), &d->daughterZ, &d->daughterA);
                    d->Branching = AttrDouble(dec, "Branching");
                    d->hlv = AttrDouble(dec, "hlv");
                    d->hle = AttrDouble(dec, "hle");
                    CopyText(d->hlStr, sizeof d->hlStr, Attr(dec, "hlStr"));
                    ReadFlags(Attr(dec, "Flags"), d->Flags);
                    // The numbers of a decay whose lines an analysis takes.
                    const std::string name = NuclideName(Z, N, meta);
                    // A decay without lines is not checked, so an entry with no half-life, such as
                    // hlv 0, still loads.
                    if (dec->first_node("RAD")) {
                        // Must come before d is moved into decayMap below, and after hlStr has
                        // been copied into it.
                        const std::string why = DecayRefusal(dec, *d, name);
                        if (!why.empty()) return refuse(why);
                    }
                    const std::string decayName =
                        name + " (decay " + (modeText ? modeText : "") + ")";
                    decayMap.emplace(uint32_t(d->GetKey()), std::move(d));

                    for (Node* rad = dec->first_node("RAD"); rad; rad = rad->next_sibling()) {
                        if (rad->type() != rapidxml::node_element) continue;
                        RadAttrs a(rad);
                        int id = IntOf(a.radId, 0);
                        // A missing, unreadable or zero id gets the next free number: with
                        // LastIndex 500 the line becomes 501. At INT_MAX there is no next number,
                        // so the line is skipped instead of overflowing.
                        if (id == 0) {
                            if (LastIndex == INT_MAX) continue;
                            id = ++LastIndex;
                        }
                        double ev = DoubleOf(a.ev);
                        int subtype = a.subtype ? CRadiation::GetRadType(a.subtype) : 0;
                        // Negative ids are dropped before the line is checked, so such a line
                        // cannot refuse the file.
                        if (id <= 0) continue;
                        const std::string why = LineRefusal(a, subtype, decayName);
                        // One bad line refuses everything read so far, so an analysis never works
                        // on a library with that line silently left out.
                        if (!why.empty()) return refuse(why);
                        auto r = std::make_unique<CRadiation>();
                        r->Z = Z;
                        r->N = N;
                        r->decayMode = mode;
                        r->MetaStable = meta;
                        r->Subtype = subtype;
                        r->RadId = id;
                        r->Ev = ev;
                        r->Ee = DoubleOf(a.ee);
                        r->RadIntv = DoubleOf(a.radIntv);
                        r->RadInte = DoubleOf(a.radInte);
                        r->Dosev = DoubleOf(a.dosev);
                        r->Dosee = DoubleOf(a.dosee);
                        r->Keyline = IntOf(a.keyline, 0) != 0;
                        ReadFlags(a.flags, r->Flags);
                        // Keeps LastIndex at the highest id seen: after 500, a line numbered 812
                        // raises it to 812 and the next unnumbered line becomes 813.
                        if (id > LastIndex) LastIndex = id;
                        lines.push_back(std::move(r));
                    }
                }
            }
        }

        FileRadiations(lines);

        if (Node* sfs = root->first_node("SEARCHFLAGS")) {
            for (Node* sf = sfs->first_node("SEARCHFLAG"); sf; sf = sf->next_sibling()) {
                if (sf->type() != rapidxml::node_element) continue;
                int id = AttrInt(sf, "ID", 0);
                // An ID of 0, also the result of a missing or unreadable one, marks no flag and is
                // skipped.
                if (id == 0) continue;
                auto f = std::make_unique<stSearchFlag>();
                f->ID = id;
                CopyText(f->TAG, sizeof f->TAG, Attr(sf, "TAG"));
                CopyText(f->DESCR, sizeof f->DESCR, Attr(sf, "DESCR"));
                searchFlags.push_back(std::move(f));
            }
            // Puts the flags in ascending ID order; being stable, the sort leaves flags of equal
            // ID in file order.
            std::stable_sort(searchFlags.begin(), searchFlags.end(),
                             [](const std::unique_ptr<stSearchFlag>& a, const std::unique_ptr<stSearchFlag>& b) {
                                 return a->ID < b->ID;
                             });
        }
    } catch (const rapidxml::parse_error& e) {
        // parse_error derives from std::exception, so it has to be caught first or its message
        // would be lost to the general handler below.
        return refuse(std::string("not well-formed XML (") + e.what() + ")");
    } catch (const std::exception&) {
        return refuse("the file cannot be read");
    }
    // Set only once everything has been read, so a later SaveXML without a path writes back to
    // this file.
    CopyText(filePath, sizeof filePath, path.c_str());
    fileIsOpen = 1;
    return 0;
}

// Collects the records to write in maps ordered by key, builds the XML tree from them, prints it
// to a string and only then replaces the file. A null list writes the whole store, and count is
// then not used. Every failure returns -301.
int CNUC::SaveXML(const char* path, const int* list, int count)
{
    if (path) {
        if (std::strlen(path) >= sizeof filePath) return -301;
        // A given path is remembered, so later saves without one go to the same place.
        CopyText(filePath, sizeof filePath, path);
    }
    if (!filePath[0]) return -301;
    try {
        // What to write, by key; a list selects records and the parents named by its entries.
        std::map<uint32_t, const CElement*> els;
        std::map<uint32_t, const CNuclide*> nucs;
        std::map<uint32_t, const CDecay*> decs;
        // A multimap, because all lines of one decay share that decay's key.
        std::multimap<uint32_t, const CRadiation*> rads;
        if (!list) {
            // The source is walked in key order, so each entry belongs at the end and the hint
            // spares a search.
            for (auto& e : elementMap) els.emplace_hint(els.end(), e.first, e.second.get());
            for (auto& n : nuclideMap) nucs.emplace_hint(nucs.end(), n.first, n.second.get());
            for (auto& d : decayMap) decs.emplace_hint(decs.end(), d.first, d.second.get());
            for (auto& r : radiationByKey) rads.emplace_hint(rads.end(), r.first, r.second);
        } else {
            std::set<int> ids;
            // Each entry is tried as an element, nuclide and decay key and as a RadId, so one list
            // can mix them. Repeated entries are absorbed by the maps and the set.
            for (int i = 0; i < count; ++i) {
                int entry = list[i];
                if (CElement* e = FindElement(entry)) els.emplace(uint32_t(e->GetKey()), e);
                if (CNuclide* n = FindNuclide(entry)) nucs.emplace(uint32_t(n->GetKey()), n);
                if (CDecay* d = FindDecay(entry)) decs.emplace(uint32_t(d->GetKey()), d);
                if (entry >= 0 && FindRadiation(entry)) ids.insert(entry);
            }
            // The selected lines are picked by walking the index instead of the list, which keeps
            // them in key order and lines of equal key in index order.
            for (auto& r : radiationByKey)
                if (ids.count(r.second->RadId)) rads.emplace_hint(rads.end(), r.first, r.second);
        }

        auto doc = std::make_unique<Doc>();
        // RapidXml nodes store pointers, not copies. The copy in the document's pool lets
        // temporaries such as the result of FormatInt go, and the extra byte takes the ending zero
        // by which RapidXml measures the value.
        auto str = [&](const std::string& s) { return doc->allocate_string(s.c_str(), s.size() + 1); };
        auto attr = [&](Node* n, const char* name, const std::string& value) {
            n->append_attribute(doc->allocate_attribute(name, str(value)));
        };

        Node* decl = doc->allocate_node(rapidxml::node_declaration);
        attr(decl, "version", "1.0");
        attr(decl, "encoding", "utf-8");
        doc->append_node(decl);

        Node* root = doc->allocate_node(rapidxml::node_element, "Nuclear_database");
        doc->append_node(root);
        attr(root, "Version", Version);
        attr(root, "Date", Date);
        attr(root, "NUDAT_Version", NUDAT_Version);
        attr(root, "NUDAT_Date", NUDAT_Date);
        attr(root, "LastIndex", FormatInt(LastIndex));

        // One scratch buffer for all the names looked up below. Each lookup overwrites the last,
        // which works because attr copies the text at once.
        char text[300];
        for (auto& [ek, e] : els) {
            Node* el = doc->allocate_node(rapidxml::node_element, "EL");
            root->append_node(el);
            attr(el, "Z", FormatInt(e->Z));
            attr(el, "Symbol", e->Symbol);
            attr(el, "Flags", FlagsText(e->Flags));
            // The keys nest, so the nuclides of an element form one range: for the key 0x37000000
            // it runs up to 0x37FFFFFF. The loops below narrow it to the low 16 bits for decays
            // and the low 8 bits for lines. A record is written only below a parent that was
            // selected too.
            for (auto n = nucs.lower_bound(ek); n != nucs.end() && n->first <= (ek | 0x00FFFFFFu); ++n) {
                const CNuclide* nu = n->second;
                Node* is = doc->allocate_node(rapidxml::node_element, "IS");
                el->append_node(is);
                attr(is, "N", FormatInt(nu->N));
                attr(is, "Abundancyv", FormatDouble(nu->Abundancyv));
                attr(is, "Abundancye", FormatDouble(nu->Abundancye));
                attr(is, "MassExcv", FormatDouble(nu->MassExcv));
                attr(is, "MassExce", FormatDouble(nu->MassExce));
                attr(is, "NucType", FormatInt(nu->NucType));
                attr(is, "Flags", FlagsText(nu->Flags));
                uint32_t nk = n->first;
                for (auto d = decs.lower_bound(nk); d != decs.end() && d->first <= (nk | 0x0000FFFFu); ++d) {
                    const CDecay* de = d->second;
                    Node* dec = doc->allocate_node(rapidxml::node_element, "DEC");
                    is->append_node(dec);
                    CDecay::GetDecayMode(de->decayMode, text);
                    attr(dec, "decayMode", text);
                    attr(dec, "MetaStable", FormatInt(de->MetaStable));
                    attr(dec, "JPi", de->JPi);
                    CElement::GetElement(de->daughterZ, text);
                    // Written with blanks, as in "Ba _ 137". ReadDaughter cuts at the underscore,
                    // so the blanks stay in both pieces it passes on.
                    attr(dec, "Daugther", std::string(text) + " _ " + FormatInt(de->daughterA));
                    attr(dec, "Branching", FormatDouble(de->Branching));
                    attr(dec, "hlv", FormatDouble(de->hlv));
                    attr(dec, "hle", FormatDouble(de->hle));
                    attr(dec, "hlStr", de->hlStr);
                    attr(dec, "Flags", FlagsText(de->Flags));
                    uint32_t dk = d->first;
                    for (auto r = rads.lower_bound(dk); r != rads.end() && r->first <= (dk | 0xFFu); ++r) {
                        const CRadiation* ra = r->second;
                        Node* rad = doc->allocate_node(rapidxml::node_element, "RAD");
                        dec->append_node(rad);
                        attr(rad, "RadId", FormatInt(ra->RadId));
                        CRadiation::GetRadType(ra->Subtype, text);
                        attr(rad, "Subtype", text);
                        attr(rad, "Ev", FormatDouble(ra->Ev));
                        attr(rad, "Ee", FormatDouble(ra->Ee));
                        attr(rad, "RadIntv", FormatDouble(ra->RadIntv));
                        attr(rad, "RadInte", FormatDouble(ra->RadInte));
                        attr(rad, "Dosev", FormatDouble(ra->Dosev));
                        attr(rad, "Dosee", FormatDouble(ra->Dosee));
                        attr(rad, "Keyline", ra->Keyline ? "1" : "0");
                        attr(rad, "Flags", FlagsText(ra->Flags));
                    }
                }
            }
        }

        Node* sfs = doc->allocate_node(rapidxml::node_element, "SEARCHFLAGS");
        root->append_node(sfs);
        // The search flags are written in full even when a list limits the records.
        for (auto& f : searchFlags) {
            Node* sf = doc->allocate_node(rapidxml::node_element, "SEARCHFLAG");
            sfs->append_node(sf);
            attr(sf, "ID", FormatInt(f->ID));
            attr(sf, "TAG", f->TAG);
            attr(sf, "DESCR", f->DESCR);
        }

        std::string out;
        rapidxml::print(std::back_inserter(out), *doc, 0);
        // The file is touched only now, with the whole text ready, so running out of memory while
        // building the tree leaves the old file as it was.
        if (!velotra::replaceFile(filePath, out.data(), out.size(), nullptr)) return -301;
    } catch (const std::exception&) {
        return -301;
    }
    return 0;
}
