/*
 * Holds a nuclear data library in memory: elements, nuclides, decay modes and radiation lines,
 * each level in its own map under a packed 32-bit key that begins with the fields of its parent.
 * Calls take either such a key, negative when seen as an int, or the id of a line, which is first
 * resolved to the key of the wanted level. Children are found by scanning a key range, so
 * re-keying or deleting a parent carries them along. Lines are owned by radiationById; the key,
 * energy and direct-access indexes hold bare pointers and must change together with it.
 */
#include "CNUC.h"

#include "NucText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

using tessik::CopyText;

namespace {

// Z takes bits 24 to 30, N bits 16 to 23, the decay mode bits 12 to 15, the metastable state bits
// 8 to 11 and the subtype bits 0 to 7; bit 31 marks a key. Z 55, N 82, mode 1, state 0 and subtype
// 2 give 0xB7521002, of which this mask leaves 0xB7000000.
constexpr uint32_t kElementMask = 0xFF000000u;
constexpr uint32_t kNuclideMask = 0xFFFF0000u;
constexpr uint32_t kDecayMask = 0xFFFFFF00u;
// Drops the decay mode but keeps the metastable state, so different decays of one state give the
// same value.
constexpr uint32_t kMetaNuclideMask = 0xFFFF0F00u;

// The key cannot hold values outside these widths; records with such values
// would be filed under a key that names another record, so they are refused.
bool FitsKey(int Z, int N, int mode = 0, int meta = 0, int subtype = 0)
{
    // Z stops at 127 because bit 31 is taken by the key mark. Callers pass N as A - Z, so a mass
    // number below Z arrives as a negative N and is refused here.
    return Z >= 0 && Z <= 127 && N >= 0 && N <= 255 && mode >= 0 && mode <= 15 && meta >= 0 && meta <= 15 &&
           subtype >= 0 && subtype <= 255;
}

// Takes a list that ends in 0. At most NUC_FLAGS_SIZE - 1 entries are stored and the rest is
// zero-filled, so the stored array keeps a closing 0 and a longer list is cut. A null list changes
// nothing; a list that starts with 0 clears the flags.
void SetFlagList(int* flags, const int* list)
{
    if (!list) return;
    int n = 0;
    while (n < NUC_FLAGS_SIZE - 1 && list[n] != 0) {
        flags[n] = list[n];
        ++n;
    }
    for (; n < NUC_FLAGS_SIZE; ++n) flags[n] = 0;
}

// Writes only the flags before the first 0, so the caller's array needs room for up to
// NUC_FLAGS_SIZE entries.
void GetFlagList(const int* flags, int* list)
{
    if (!list) return;
    for (int n = 0; n < NUC_FLAGS_SIZE && flags[n] != 0; ++n) list[n] = flags[n];
}

// Returns a borrowed pointer, or null when the key is absent. The map keeps ownership; re-keying
// moves only the map node, so a record keeps its address until it is deleted.
template <class Map>
typename Map::mapped_type::element_type* Find(const Map& m, int key)
{
    auto it = m.find(uint32_t(key));
    return it == m.end() ? nullptr : it->second.get();
}

} // namespace

// Cuts trailing blanks in place and returns a pointer into the same buffer, past the leading ones.
// For two spaces, "Cs" and a newline, the result is text + 2 with length 2. The returned pointer
// must not be freed in place of text. The casts are needed because isspace is undefined for
// negative char values.
char* trimwhitespace(char* text)
{
    if (!text) return text;
    char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    size_t n = std::strlen(p);
    while (n > 0 && std::isspace(static_cast<unsigned char>(p[n - 1]))) p[--n] = 0;
    return p;
}

CNUC::CNUC()
    : filePath{}, LastIndex(0), fileIsOpen(0), Version{}, Date{}, NUDAT_Version{}, NUDAT_Date{}
{
}

CNUC::~CNUC() { ClearAll(); }

// Empties the library and the search flags but leaves filePath and the version and date texts as
// they were. Record pointers handed out earlier are dead after this call.
void CNUC::ClearAll()
{
    // Counts changes to the line indexes. It goes up here instead of back to 0, so a value
    // remembered from before the clear does not match the new state.
    ++linesGeneration;
    radiationByKey.clear();
    radiationByEnergy.clear();
    radiationById.clear();
    radiationAt.clear();
    decayMap.clear();
    nuclideMap.clear();
    elementMap.clear();
    searchFlags.clear();
    LastIndex = 0;
    fileIsOpen = 0;
}

// ---- texts -----------------------------------------------------------------

int CNUC::SetVersion(const char* t) { if (t) CopyText(Version, sizeof Version, t); return 0; }
// In these setters a null text keeps the stored one.
int CNUC::SetDate(const char* t) { if (t) CopyText(Date, sizeof Date, t); return 0; }
int CNUC::SetNUDATVersion(const char* t) { if (t) CopyText(NUDAT_Version, sizeof NUDAT_Version, t); return 0; }
int CNUC::SetNUDATDate(const char* t) { if (t) CopyText(NUDAT_Date, sizeof NUDAT_Date, t); return 0; }
// The getters copy with a fixed limit of 256, so the caller's buffer must hold 256 bytes.
int CNUC::GetVersion(char* d) { if (d) CopyText(d, 256, Version); return 0; }
int CNUC::GetDate(char* d) { if (d) CopyText(d, 256, Date); return 0; }
int CNUC::GetNUDATVersion(char* d) { if (d) CopyText(d, 256, NUDAT_Version); return 0; }
int CNUC::GetNUDATDate(char* d) { if (d) CopyText(d, 256, NUDAT_Date); return 0; }

int CNUC::FileIsOpenXml(int* open)
{
    if (open) *open = fileIsOpen;
    return 0;
}

int CNUC::GetElementSymbol(int Z, char* symbol, char* name)
{
    if (symbol) CElement::GetElement(Z, symbol);
    if (name) CElement::GetElementFull(Z, name);
    return 0;
}

// A null symbol gives Z 0; the return value is 0 in either case.
int CNUC::GetElementNumber(const char* symbol, int* Z)
{
    if (Z) *Z = symbol ? CElement::GetElement(symbol) : 0;
    return 0;
}

// ---- key resolution --------------------------------------------------------

CRadiation* CNUC::FindRadiation(int radId) const
{
    // Ids from 0 to kIndexedIds - 1 are answered from the vector alone, with no fallback to the
    // map. A line missing from radiationAt is therefore not found even though radiationById owns
    // it, which is why both must be kept in step.
    if (radId >= 0 && radId < kIndexedIds)
        return size_t(radId) < radiationAt.size() ? radiationAt[size_t(radId)] : nullptr;
    auto it = radiationById.find(radId);
    return it == radiationById.end() ? nullptr : it->second.get();
}

// Growing the vector can throw, so it is kept apart from IndexRadiation, which cannot. Id 9 on an
// empty vector gives ten null slots; ids outside the indexed range need no room.
void CNUC::MakeIndexRoom(int radId)
{
    if (radId >= 0 && radId < kIndexedIds && size_t(radId) >= radiationAt.size())
        radiationAt.resize(size_t(radId) + 1, nullptr);
}

// An id without a slot is skipped silently, as large ids are served by the map. A null r takes the
// line out of the index.
void CNUC::IndexRadiation(int radId, CRadiation* r) noexcept
{
    if (radId >= 0 && size_t(radId) < radiationAt.size()) radiationAt[size_t(radId)] = r;
}

// Brings the vector back in step after lines were erased from radiationById. It compares ids only
// and does not follow the stored pointers, which may already point at destroyed lines.
void CNUC::UnindexRemovedRadiations() noexcept
{
    for (size_t id = 0; id < radiationAt.size(); ++id)
        if (radiationAt[id] && !radiationById.count(int(id))) radiationAt[id] = nullptr;
}

// A negative k is a key and is cut down to its element. Otherwise k is tried as a line id and the
// key is built from that line's fields. A number that names no line lacks bit 31 after masking, so
// it matches no filed key and the lookup that follows fails.
int CNUC::GetElementKey(int k) const
{
    if (k < 0) return int(uint32_t(k) & kElementMask);
    if (const CRadiation* r = FindRadiation(k)) return MakeNuclideKey(r->Z);
    return int(uint32_t(k) & kElementMask);
}

int CNUC::GetNuclideKey(int k) const
{
    if (k < 0) return int(uint32_t(k) & kNuclideMask);
    if (const CRadiation* r = FindRadiation(k)) return MakeNuclideKey(r->Z, r->N);
    return int(uint32_t(k) & kNuclideMask);
}

// Also turns the key of a line into that of its decay: 0xB7521002 becomes 0xB7521000.
int CNUC::GetDecayModeKey(int k) const
{
    if (k < 0) return int(uint32_t(k) & kDecayMask);
    if (const CRadiation* r = FindRadiation(k)) return MakeNuclideKey(r->Z, r->N, r->decayMode, r->MetaStable);
    return int(uint32_t(k) & kDecayMask);
}

int CNUC::GetMetaStableNuclideKey(int k) const
{
    if (k < 0) return int(uint32_t(k) & kMetaNuclideMask);
    if (const CRadiation* r = FindRadiation(k)) return MakeNuclideKey(r->Z, r->N, 0, r->MetaStable);
    return int(uint32_t(k) & kDecayMask);
}

// A key of a level has bit 31 set and every lower field 0.
bool CNUC::IsElementKey(int key) { return key < 0 && (uint32_t(key) & 0x00FFFFFFu) == 0; }
// The three tests nest: an element key passes all of them, so a caller that wants the level must
// test for the element first. A nuclide with N 0 has the same number as its element, for example
// 0x81000000 for Z 1; separate maps keep the two records apart.
bool CNUC::IsNuclideKey(int key) { return key < 0 && (uint32_t(key) & 0x0000FFFFu) == 0; }
bool CNUC::IsDecayModeKey(int key) { return key < 0 && (uint32_t(key) & 0x000000FFu) == 0; }

CElement* CNUC::FindElement(int key) const { return Find(elementMap, GetElementKey(key)); }
CNuclide* CNUC::FindNuclide(int key) const { return Find(nuclideMap, GetNuclideKey(key)); }
CDecay* CNUC::FindDecay(int key) const { return Find(decayMap, GetDecayModeKey(key)); }

// ---- elements ----------------------------------------------------------------

int CNUC::AddElement(int Z, const char* symbol, const char* name, int* key)
{
    if (!symbol || !name || !FitsKey(Z, 0)) return -102;
    // For elements, nuclides, decays and lines, -100 means that the key or id cannot be taken and
    // -102 that an argument is unusable or the record is not there.
    if (elementMap.count(uint32_t(MakeNuclideKey(Z)))) return -100;
    auto e = std::make_unique<CElement>();
    e->Z = Z;
    CopyText(e->Symbol, sizeof e->Symbol, symbol);
    CopyText(e->name, sizeof e->name, name);
    uint32_t k = uint32_t(e->GetKey());
    if (elementMap.count(k)) return -100;
    elementMap.emplace(k, std::move(e));
    if (key) *key = int(k);
    return 0;
}

// A null argument leaves its field as it is. A new Z gives the element a new key and takes its
// nuclides, their decays and the lines of those along.
int CNUC::SetElement(int key, const int* Z, const char* symbol, const char* name)
{
    CElement* e = FindElement(key);
    if (!e) return -102;
    if (Z && *Z != e->Z) {
        if (!FitsKey(*Z, 0)) return -102;
        uint32_t ek = uint32_t(e->GetKey());
        uint32_t nk = uint32_t(MakeNuclideKey(*Z));
        if (elementMap.count(nk)) return -100;
        // The nuclides go with their element; one already filed under a new
        // key refuses the change before anything moves.
        std::vector<uint32_t> nuclides;
        // For Z 55 the range runs from 0xB7000000 to 0xB7FFFFFF, which covers the nuclides of this
        // element and no others. The keys are collected first because re-keying during the walk
        // would disturb the iterator.
        for (auto n = nuclideMap.lower_bound(ek); n != nuclideMap.end() && n->first <= (ek | 0x00FFFFFFu); ++n) {
            if (nuclideMap.count(uint32_t(MakeNuclideKey(*Z, n->second->N))) ||
                !DecaysCanMove(n->first, *Z, n->second->N))
                return -100;
            nuclides.push_back(n->first);
        }
        // A map key cannot be changed in place, so the node is taken out, renamed and put back. e
        // stays valid meanwhile, since the node owns the record through a pointer.
        auto node = elementMap.extract(ek);
        e->Z = *Z;
        node.key() = nk;
        elementMap.insert(std::move(node));
        for (uint32_t k : nuclides) {
            auto n = nuclideMap.extract(k);
            n.mapped()->Z = *Z;
            n.key() = uint32_t(n.mapped()->GetKey());
            int N = n.mapped()->N;
            nuclideMap.insert(std::move(n));
            // k is still the old key: the decays stay filed under it until this call moves them.
            MoveNuclideChildren(k, *Z, N);
        }
    }
    if (symbol) CopyText(e->Symbol, sizeof e->Symbol, symbol);
    if (name) CopyText(e->name, sizeof e->name, name);
    return 0;
}

// The text copies are bounded by the size of the record's field, not of the caller's buffer, so
// each buffer must be as large as that field. The same holds for the texts from GetDecayMode and
// SearchFlagGet.
int CNUC::GetElement(int key, int* Z, char* symbol, char* name)
{
    CElement* e = FindElement(key);
    if (!e) return -102;
    if (Z) *Z = e->Z;
    if (symbol) {
        CopyText(symbol, sizeof e->Symbol, e->Symbol);
        // Lowers the second letter in the returned copy only: a stored "CS" is handed out as "Cs".
        if (symbol[0] && symbol[1]) symbol[1] = char(std::tolower(static_cast<unsigned char>(symbol[1])));
    }
    if (name) CopyText(name, sizeof e->name, e->name);
    return 0;
}

// Hands out the library's own record, not a copy. Changing Z through the pointer would leave the
// element filed under its old key; SetElement does both.
int CNUC::GetElement(int key, CElement** element)
{
    CElement* e = FindElement(key);
    if (!e) return -102;
    if (element) *element = e;
    return 0;
}

int CNUC::SetElementFlags(int key, const int* list)
{
    CElement* e = FindElement(key);
    if (!e) return -102;
    SetFlagList(e->Flags, list);
    return 0;
}

int CNUC::GetElementFlags(int key, int* list)
{
    CElement* e = FindElement(key);
    if (!e) return -102;
    GetFlagList(e->Flags, list);
    return 0;
}

int CNUC::DelElement(int key)
{
    // Resolved once, before anything is erased: if key is the id of a line, that line may itself
    // go with the children.
    uint32_t k = uint32_t(GetElementKey(key));
    auto it = elementMap.find(k);
    if (it == elementMap.end()) return -102;
    elementMap.erase(it);
    // Collected first because DelNuclide erases from the map being walked.
    std::vector<uint32_t> children;
    for (auto n = nuclideMap.lower_bound(k); n != nuclideMap.end() && n->first <= (k | 0x00FFFFFFu); ++n)
        children.push_back(n->first);
    for (uint32_t c : children) DelNuclide(int(c));
    return 0;
}

// ---- nuclides ----------------------------------------------------------------

int CNUC::AddNuclide(int Z, int A, int NucType, double Abundancyv, double Abundancye, double MassExcv,
                     double MassExce, int* key)
{
    // The element is not looked up, so a nuclide can be added before its element; the shared Z in
    // the key is the only link.
    if (!FitsKey(Z, A - Z)) return -102;
    if (nuclideMap.count(uint32_t(MakeNuclideKey(Z, A - Z)))) return -100;
    auto n = std::make_unique<CNuclide>();
    n->Z = Z;
    n->N = A - Z;
    n->NucType = NucType;
    n->Abundancyv = Abundancyv;
    n->Abundancye = Abundancye;
    n->MassExcv = MassExcv;
    n->MassExce = MassExce;
    uint32_t k = uint32_t(n->GetKey());
    if (nuclideMap.count(k)) return -100;
    nuclideMap.emplace(k, std::move(n));
    if (key) *key = int(k);
    return 0;
}

int CNUC::SetNuclide(int key, const int* Z, const int* A, const int* NucType, const double* Abundancyv,
                     const double* Abundancye, const double* MassExcv, const double* MassExce)
{
    CNuclide* n = FindNuclide(key);
    if (!n) return -102;
    int nz = Z ? *Z : n->Z;
    // A is read against the new Z. From Z 55 and N 82, passing only Z 56 keeps N 82, so the mass
    // number becomes 138; passing only A 134 gives N 79.
    int nn = A ? *A - nz : n->N;
    if (nz != n->Z || nn != n->N) {
        if (!FitsKey(nz, nn)) return -102;
        uint32_t ok = uint32_t(n->GetKey());
        uint32_t nk = uint32_t(MakeNuclideKey(nz, nn));
        // Both checks come before the first change, so a refusal leaves the nuclide, its decays
        // and its lines untouched.
        if (nuclideMap.count(nk) || !DecaysCanMove(ok, nz, nn)) return -100;
        auto node = nuclideMap.extract(ok);
        n->Z = nz;
        n->N = nn;
        node.key() = nk;
        nuclideMap.insert(std::move(node));
        MoveNuclideChildren(ok, nz, nn);
    }
    if (NucType) n->NucType = *NucType;
    if (Abundancyv) n->Abundancyv = *Abundancyv;
    if (Abundancye) n->Abundancye = *Abundancye;
    if (MassExcv) n->MassExcv = *MassExcv;
    if (MassExce) n->MassExce = *MassExce;
    return 0;
}

int CNUC::GetNuclide(int key, int* Z, int* A, int* NucType, double* Abundancyv, double* Abundancye,
                     double* MassExcv, double* MassExce)
{
    CNuclide* n = FindNuclide(key);
    if (!n) return -102;
    if (Z) *Z = n->Z;
    if (A) *A = n->N + n->Z;
    if (NucType) *NucType = n->NucType;
    if (Abundancyv) *Abundancyv = n->Abundancyv;
    if (Abundancye) *Abundancye = n->Abundancye;
    if (MassExcv) *MassExcv = n->MassExcv;
    if (MassExce) *MassExce = n->MassExce;
    return 0;
}

int CNUC::GetNuclide(int key, CNuclide** nuclide)
{
    CNuclide* n = FindNuclide(key);
    if (!n) return -102;
    if (nuclide) *nuclide = n;
    return 0;
}

int CNUC::GetNuclide(int key, CNuclide** nuclide, int* metaStable)
{
    // Written even when the nuclide is then not found. A line id gives the state of that line, a
    // key gives its bits 8 to 11.
    if (metaStable) *metaStable = int((uint32_t(GetDecayModeKey(key)) >> 8) & 0xF);
    return GetNuclide(key, nuclide);
}

int CNUC::SetNuclideFlags(int key, const int* list)
{
    CNuclide* n = FindNuclide(key);
    if (!n) return -102;
    SetFlagList(n->Flags, list);
    return 0;
}

int CNUC::GetNuclideFlags(int key, int* list)
{
    CNuclide* n = FindNuclide(key);
    if (!n) return -102;
    GetFlagList(n->Flags, list);
    return 0;
}

int CNUC::DelNuclide(int key)
{
    uint32_t k = uint32_t(GetNuclideKey(key));
    auto it = nuclideMap.find(k);
    if (it == nuclideMap.end()) return -102;
    nuclideMap.erase(it);
    // The record is already gone, but its key is enough: k to k | 0xFFFF spans every mode and
    // state. DelDecayMode then removes the lines of each decay.
    std::vector<uint32_t> children;
    for (auto d = decayMap.lower_bound(k); d != decayMap.end() && d->first <= (k | 0x0000FFFFu); ++d)
        children.push_back(d->first);
    for (uint32_t c : children) DelDecayMode(int(c));
    return 0;
}

// ---- decay modes ---------------------------------------------------------------

int CNUC::AddDecayMode(int Z, int A, int decayMode, int MetaStable, double Branching, int daughterZ,
                       int daughterA, double hlv, double hle, const char* hlStr, const char* JPi, int* key)
{
    // Null texts are refused here, while SetDecayMode takes them as "keep": a new record has no
    // earlier text. The parent nuclide is not looked up.
    if (!hlStr || !JPi || !FitsKey(Z, A - Z, decayMode, MetaStable)) return -102;
    if (decayMap.count(uint32_t(MakeNuclideKey(Z, A - Z, decayMode, MetaStable)))) return -100;
    auto d = std::make_unique<CDecay>();
    d->Z = Z;
    d->N = A - Z;
    d->decayMode = decayMode;
    d->MetaStable = MetaStable;
    d->Branching = Branching;
    d->daughterZ = daughterZ;
    d->daughterA = daughterA;
    d->hlv = hlv;
    d->hle = hle;
    CopyText(d->hlStr, sizeof d->hlStr, hlStr);
    CopyText(d->JPi, sizeof d->JPi, JPi);
    uint32_t k = uint32_t(d->GetKey());
    if (decayMap.count(k)) return -100;
    decayMap.emplace(k, std::move(d));
    if (key) *key = int(k);
    return 0;
}

int CNUC::SetDecayMode(int key, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                       const double* Branching, const int* daughterZ, const int* daughterA, const double* hlv,
                       const double* hle, const char* hlStr, const char* JPi)
{
    CDecay* d = FindDecay(key);
    if (!d) return -102;
    int nz = Z ? *Z : d->Z;
    int nn = A ? *A - nz : d->N;
    int nm = decayMode ? *decayMode : d->decayMode;
    int ns = MetaStable ? *MetaStable : d->MetaStable;
    // These four fields make up the key. The others are in no index and are written in place
    // further down.
    if (nz != d->Z || nn != d->N || nm != d->decayMode || ns != d->MetaStable) {
        if (!FitsKey(nz, nn, nm, ns)) return -102;
        uint32_t nk = uint32_t(MakeNuclideKey(nz, nn, nm, ns));
        if (decayMap.count(nk)) return -100;
        uint32_t ok = uint32_t(d->GetKey());
        auto node = decayMap.extract(ok);
        d->Z = nz;
        d->N = nn;
        d->decayMode = nm;
        d->MetaStable = ns;
        node.key() = nk;
        decayMap.insert(std::move(node));
        // Takes the old key, under which the lines are still filed, and the new fields they are to
        // carry.
        MoveDecayLines(ok, nz, nn, nm, ns);
    }
    if (Branching) d->Branching = *Branching;
    if (daughterZ) d->daughterZ = *daughterZ;
    if (daughterA) d->daughterA = *daughterA;
    if (hlv) d->hlv = *hlv;
    if (hle) d->hle = *hle;
    if (hlStr) CopyText(d->hlStr, sizeof d->hlStr, hlStr);
    if (JPi) CopyText(d->JPi, sizeof d->JPi, JPi);
    return 0;
}

int CNUC::GetDecayMode(int key, int* Z, int* A, int* decayMode, int* MetaStable, double* Branching,
                       int* daughterZ, int* daughterA, double* hlv, double* hle, char* hlStr, char* JPi)
{
    CDecay* d = FindDecay(key);
    if (!d) return -102;
    if (Z) *Z = d->Z;
    if (A) *A = d->N + d->Z;
    if (decayMode) *decayMode = d->decayMode;
    if (MetaStable) *MetaStable = d->MetaStable;
    if (Branching) *Branching = d->Branching;
    if (daughterZ) *daughterZ = d->daughterZ;
    if (daughterA) *daughterA = d->daughterA;
    if (hlv) *hlv = d->hlv;
    if (hle) *hle = d->hle;
    if (hlStr) CopyText(hlStr, sizeof d->hlStr, d->hlStr);
    if (JPi) CopyText(JPi, sizeof d->JPi, d->JPi);
    return 0;
}

int CNUC::GetDecayMode(int key, CDecay** decay)
{
    CDecay* d = FindDecay(key);
    if (!d) return -102;
    if (decay) *decay = d;
    return 0;
}

int CNUC::SetDecayModeFlags(int key, const int* list)
{
    CDecay* d = FindDecay(key);
    if (!d) return -102;
    SetFlagList(d->Flags, list);
    return 0;
}

int CNUC::GetDecayModeFlags(int key, int* list)
{
    CDecay* d = FindDecay(key);
    if (!d) return -102;
    GetFlagList(d->Flags, list);
    return 0;
}

int CNUC::DelDecayMode(int key)
{
    uint32_t k = uint32_t(GetDecayModeKey(key));
    auto it = decayMap.find(k);
    if (it == decayMap.end()) return -102;
    decayMap.erase(it);
    // Line ids are kept instead of iterators, since DelRadiation erases from radiationByKey. The
    // range k to k | 0xFF takes in every subtype of the decay.
    std::vector<int> lines;
    for (auto r = radiationByKey.lower_bound(k); r != radiationByKey.end() && r->first <= (k | 0xFFu); ++r)
        lines.push_back(r->second->RadId);
    for (int id : lines) DelRadiation(id);
    return 0;
}

// ---- moving children with their parent ------------------------------------------

bool CNUC::DecaysCanMove(uint32_t nuclideKey, int Z, int N) const
{
    // Tests every decay of the nuclide against the key it would get. Callers ask only when Z or N
    // changes, so the old and new ranges do not overlap and a hit is a decay outside the moving
    // group. One hit refuses the whole move.
    for (auto d = decayMap.lower_bound(nuclideKey); d != decayMap.end() && d->first <= (nuclideKey | 0x0000FFFFu); ++d)
        if (decayMap.count(uint32_t(MakeNuclideKey(Z, N, d->second->decayMode, d->second->MetaStable)))) return false;
    return true;
}

// DecaysCanMove must have passed first: a node inserted under a taken key is handed back and
// destroyed, and the decay with it. The old keys are collected before the map is changed.
void CNUC::MoveNuclideChildren(uint32_t nuclideKey, int Z, int N)
{
    std::vector<uint32_t> decays;
    for (auto d = decayMap.lower_bound(nuclideKey); d != decayMap.end() && d->first <= (nuclideKey | 0x0000FFFFu); ++d)
        decays.push_back(d->first);
    for (uint32_t k : decays) {
        auto node = decayMap.extract(k);
        CDecay* d = node.mapped().get();
        d->Z = Z;
        d->N = N;
        node.key() = uint32_t(d->GetKey());
        decayMap.insert(std::move(node));
        MoveDecayLines(k, Z, N, d->decayMode, d->MetaStable);
    }
}

// The energy and id indexes stay as they are, because neither Ev nor RadId changes. The subtype
// stays too: moved from Z 55 to 56, line key 0xB7521002 becomes 0xB8521002.
void CNUC::MoveDecayLines(uint32_t decayKey, int Z, int N, int mode, int meta)
{
    ++linesGeneration;
    // Lines sharing a key keep their order: they are filed again in it.
    std::vector<CRadiation*> lines;
    for (auto r = radiationByKey.lower_bound(decayKey); r != radiationByKey.end() && r->first <= (decayKey | 0xFFu);) {
        lines.push_back(r->second);
        r = radiationByKey.erase(r);
    }
    for (CRadiation* r : lines) {
        r->Z = Z;
        r->N = N;
        r->decayMode = mode;
        r->MetaStable = meta;
        radiationByKey.emplace(uint32_t(r->GetKey()), r);
    }
}

// ---- radiation lines -----------------------------------------------------------

void CNUC::FileRadiation(std::unique_ptr<CRadiation> r)
{
    // The caller must make sure that the RadId is not filed yet, since p is used after ownership
    // has passed to radiationById.
    ++linesGeneration;
    CRadiation* p = r.get();
    // A line filed again is out of the index until it is filed.
    IndexRadiation(p->RadId, nullptr);
    // Done before the line enters any map, because it can throw; the last step then only has to
    // write a slot.
    MakeIndexRoom(p->RadId);
    auto idIt = radiationById.emplace(p->RadId, std::move(r)).first;
    // If an insertion fails, the earlier ones are undone in reverse order and the line is
    // destroyed with its entry in radiationById. No index is left pointing at a line without an
    // owner.
    try {
        auto keyIt = radiationByKey.emplace(uint32_t(p->GetKey()), p);
        try {
            radiationByEnergy.emplace(p->Ev, p);
        } catch (...) {
            radiationByKey.erase(keyIt);
            throw;
        }
    } catch (...) {
        radiationById.erase(idIt);
        throw;
    }
    IndexRadiation(idIt->first, idIt->second.get());
}

// Takes over a batch of lines, none of them null, and leaves the vector empty. A line whose RadId
// is already filed, or repeats one in the batch, is dropped without an error. LastIndex is not
// changed here.
void CNUC::FileRadiations(std::vector<std::unique_ptr<CRadiation>>& lines)
{
    ++linesGeneration;
    // Each index is filled from a sorted run, every line with a hint at the
    // end of the map: one step per line instead of a search.
    const size_t n = lines.size();
    std::vector<uint32_t> byId(n);
    std::iota(byId.begin(), byId.end(), 0u);
    std::stable_sort(byId.begin(), byId.end(),
                     [&](uint32_t a, uint32_t b) { return lines[a]->RadId < lines[b]->RadId; });
    // Of equal RadIds the first in the file stays.
    std::vector<bool> keep(n, false);
    for (size_t k = 0; k < n; ++k) {
        const int id = lines[byId[k]]->RadId;
        keep[byId[k]] = !(k > 0 && lines[byId[k - 1]]->RadId == id) && !radiationById.count(id);
    }
    // Bare pointers are taken now because the moves into radiationById leave the entries of lines
    // null.
    std::vector<CRadiation*> inFile;
    inFile.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) inFile.push_back(lines[i].get());
    // The owning index first: whatever fails later, every line has its owner.
    for (uint32_t i : byId)
        if (keep[i]) MakeIndexRoom(lines[i]->RadId);
    for (uint32_t i : byId)
        if (keep[i]) radiationById.emplace_hint(radiationById.end(), lines[i]->RadId, std::move(lines[i]));
    // Only null entries and the dropped duplicates remain, and the duplicates are destroyed here.
    lines.clear();
    for (CRadiation* r : inFile) IndexRadiation(r->RadId, r);

    // Lines of equal key, or of equal energy, stay in file order.
    std::vector<std::pair<uint32_t, CRadiation*>> keys;
    keys.reserve(inFile.size());
    for (CRadiation* r : inFile) keys.emplace_back(uint32_t(r->GetKey()), r);
    // Compares the key alone; bringing the pointer into the comparison would lose the file order
    // of equal keys.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& k : keys) radiationByKey.emplace_hint(radiationByKey.end(), k.first, k.second);
    std::vector<std::pair<double, CRadiation*>> energies;
    energies.reserve(inFile.size());
    for (CRadiation* r : inFile) energies.emplace_back(r->Ev, r);
    std::stable_sort(energies.begin(), energies.end(),
                     [](const auto& a, const auto& b) { return EnergyLess()(a.first, b.first); });
    for (const auto& e : energies) radiationByEnergy.emplace_hint(radiationByEnergy.end(), e.first, e.second);
}

// Takes the line out of the key and energy indexes only; radiationById and radiationAt are left to
// the caller. It must run while the key fields and Ev still hold the values the line was filed
// under, since it searches with them.
void CNUC::UnfileRadiation(CRadiation* r)
{
    ++linesGeneration;
    auto kr = radiationByKey.equal_range(uint32_t(r->GetKey()));
    for (auto it = kr.first; it != kr.second;) {
        // Several lines may share a key, so the pointer decides which entry goes.
        if (it->second == r) it = radiationByKey.erase(it);
        else ++it;
    }
    auto er = radiationByEnergy.equal_range(r->Ev);
    for (auto it = er.first; it != er.second;) {
        if (it->second == r) it = radiationByEnergy.erase(it);
        else ++it;
    }
}

int CNUC::AddRadiation(int Z, int A, int decayMode, int MetaStable, int Subtype, double Ev, double Ee,
                       double RadIntv, double RadInte, double Dosev, double Dosee, bool Keyline, int* radId)
{
    if (!FitsKey(Z, A - Z, decayMode, MetaStable, Subtype)) return -102;
    // Stops before the increment below, which would overflow.
    if (LastIndex == INT32_MAX) return -100;
    // The counter stays advanced even when the id is refused, so the next call tries the following
    // number.
    int id = ++LastIndex;
    if (id == -1 || radiationById.count(id)) return -100;
    auto r = std::make_unique<CRadiation>();
    r->Z = Z;
    r->N = A - Z;
    r->decayMode = decayMode;
    r->MetaStable = MetaStable;
    r->Subtype = Subtype;
    r->RadId = id;
    r->Ev = Ev;
    r->Ee = Ee;
    r->RadIntv = RadIntv;
    r->RadInte = RadInte;
    r->Dosev = Dosev;
    r->Dosee = Dosee;
    r->Keyline = Keyline;
    FileRadiation(std::move(r));
    if (radId) *radId = id;
    return 0;
}

int CNUC::SetRadiation(int radId, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                       const int* Subtype, const double* Ev, const double* Ee, const double* RadIntv,
                       const double* RadInte, const double* Dosev, const double* Dosee, const bool* Keyline)
{
    CRadiation* r = FindRadiation(radId);
    if (!r) return -102;
    int nz = Z ? *Z : r->Z;
    int nn = A ? *A - nz : r->N;
    int nm = decayMode ? *decayMode : r->decayMode;
    int ns = MetaStable ? *MetaStable : r->MetaStable;
    int nt = Subtype ? *Subtype : r->Subtype;
    if (!FitsKey(nz, nn, nm, ns, nt)) return -102;
    // Only a changed key field or energy touches the indexes. Two NaN energies count as equal; a
    // plain comparison would call them different and re-file the line on every call.
    bool refile = nz != r->Z || nn != r->N || nm != r->decayMode || ns != r->MetaStable || nt != r->Subtype ||
                  (Ev && !(*Ev == r->Ev || (std::isnan(*Ev) && std::isnan(r->Ev))));
    if (refile) {
        // Re-file under the new key and energy so the three indexes stay one set.
        auto node = radiationById.extract(radId);
        // The extracted node keeps the line alive while it is in no map. Un-filing comes before
        // the new values are set because it searches with the old ones.
        UnfileRadiation(r);
        r->Z = nz;
        r->N = nn;
        r->decayMode = nm;
        r->MetaStable = ns;
        r->Subtype = nt;
        if (Ev) r->Ev = *Ev;
        std::unique_ptr<CRadiation> owned = std::move(node.mapped());
        // The line keeps its RadId and its address but goes behind any lines that already have the
        // same key.
        FileRadiation(std::move(owned));
    }
    // These fields are in no index, so they are written in place and linesGeneration stays as it
    // is.
    if (Ee) r->Ee = *Ee;
    if (RadIntv) r->RadIntv = *RadIntv;
    if (RadInte) r->RadInte = *RadInte;
    if (Dosev) r->Dosev = *Dosev;
    if (Dosee) r->Dosee = *Dosee;
    if (Keyline) r->Keyline = *Keyline;
    return 0;
}

int CNUC::GetRadiation(int radId, int* Z, int* A, int* decayMode, int* MetaStable, int* Subtype, double* Ev,
                       double* Ee, double* RadIntv, double* RadInte, double* Dosev, double* Dosee, bool* Keyline)
{
    CRadiation* r = FindRadiation(radId);
    if (!r) return -102;
    if (Z) *Z = r->Z;
    if (A) *A = r->N + r->Z;
    if (decayMode) *decayMode = r->decayMode;
    if (MetaStable) *MetaStable = r->MetaStable;
    if (Subtype) *Subtype = r->Subtype;
    if (Ev) *Ev = r->Ev;
    if (Ee) *Ee = r->Ee;
    if (RadIntv) *RadIntv = r->RadIntv;
    if (RadInte) *RadInte = r->RadInte;
    if (Dosev) *Dosev = r->Dosev;
    if (Dosee) *Dosee = r->Dosee;
    if (Keyline) *Keyline = r->Keyline;
    return 0;
}

int CNUC::GetRadiation(int radId, CRadiation** radiation)
{
    CRadiation* r = FindRadiation(radId);
    if (!r) return -102;
    if (radiation) *radiation = r;
    return 0;
}

int CNUC::SetRadiationKeyline(int radId, bool keyline)
{
    CRadiation* r = FindRadiation(radId);
    if (!r) return -102;
    r->Keyline = keyline;
    return 0;
}

// A null output is refused with -102 here, while GetRadiation just skips it.
int CNUC::GetRadiationKeyline(int radId, bool* keyline)
{
    CRadiation* r = FindRadiation(radId);
    if (!r || !keyline) return -102;
    *keyline = r->Keyline;
    return 0;
}

int CNUC::SetRadiationFlags(int radId, const int* list)
{
    CRadiation* r = FindRadiation(radId);
    if (!r) return -102;
    SetFlagList(r->Flags, list);
    return 0;
}

int CNUC::GetRadiationFlags(int radId, int* list)
{
    CRadiation* r = FindRadiation(radId);
    if (!r) return -102;
    GetFlagList(r->Flags, list);
    return 0;
}

// A negative argument is a full line key, subtype included, and removes every line filed under
// exactly that key; it returns 0 even when there is none. A non-negative argument is a line id,
// and an unknown one gives -102.
int CNUC::DelRadiation(int radIdOrKey)
{
    if (radIdOrKey < 0) {
        // The ids are collected first because each nested call erases from the range being walked.
        std::vector<int> ids;
        auto range = radiationByKey.equal_range(uint32_t(radIdOrKey));
        for (auto it = range.first; it != range.second; ++it) ids.push_back(it->second->RadId);
        for (int id : ids) DelRadiation(id);
        return 0;
    }
    auto it = radiationById.find(radIdOrKey);
    if (it == radiationById.end()) return -102;
    // The line is destroyed by the erase at the end, so the indexes that point at it must let go
    // first.
    UnfileRadiation(it->second.get());
    IndexRadiation(it->first, nullptr);
    radiationById.erase(it);
    return 0;
}

// ---- search flags --------------------------------------------------------------

int CNUC::SearchFlagAdd(int ID, const char* tag, const char* descr)
{
    // ID 0 and an ID already in the list are both refused with -12. Tags are not compared, so two
    // flags may carry the same one.
    if (ID == 0) return -12;
    for (const auto& f : searchFlags)
        if (f->ID == ID) return -12;
    auto f = std::make_unique<stSearchFlag>();
    f->ID = ID;
    CopyText(f->TAG, sizeof f->TAG, tag);
    CopyText(f->DESCR, sizeof f->DESCR, descr);
    searchFlags.push_back(std::move(f));
    // Sorting by ID means that an add can shift the positions of flags already there: adding 5 to
    // 3 and 8 moves 8 from index 1 to 2. Positions kept by a caller are stale after an add.
    std::stable_sort(searchFlags.begin(), searchFlags.end(),
                     [](const std::unique_ptr<stSearchFlag>& a, const std::unique_ptr<stSearchFlag>& b) {
                         return a->ID < b->ID;
                     });
    return 0;
}

// Returns 0 whether or not a flag had this ID. The loop must stop after the erase, which
// invalidates the iterator.
int CNUC::SearchFlagDel(int ID)
{
    for (auto it = searchFlags.begin(); it != searchFlags.end(); ++it)
        if ((*it)->ID == ID) {
            searchFlags.erase(it);
            break;
        }
    return 0;
}

// The tag must match exactly, case included, and only the first flag that carries it is removed.
int CNUC::SearchFlagDel(const char* tag)
{
    if (!tag) return 0;
    for (auto it = searchFlags.begin(); it != searchFlags.end(); ++it)
        if (std::strcmp((*it)->TAG, tag) == 0) {
            searchFlags.erase(it);
            break;
        }
    return 0;
}

int CNUC::SearchFlagClear()
{
    searchFlags.clear();
    return 0;
}

int CNUC::SearchFlagGetNrOfFlags(int* count)
{
    if (count) *count = int(searchFlags.size());
    return 0;
}

// Addresses a flag by its position, and a position outside the list gives -999. The overload
// without a separate index goes by ID and returns 0 even when no flag has it.
int CNUC::SearchFlagSet(int index, const int* ID, const char* tag, const char* descr)
{
    if (index < 0 || size_t(index) >= searchFlags.size()) return -999;
    stSearchFlag& f = *searchFlags[size_t(index)];
    if (ID) f.ID = *ID;
    if (tag) CopyText(f.TAG, sizeof f.TAG, tag);
    if (descr) CopyText(f.DESCR, sizeof f.DESCR, descr);
    return 0;
}

int CNUC::SearchFlagSet(int ID, const char* tag, const char* descr)
{
    for (auto& f : searchFlags)
        if (f->ID == ID) {
            if (tag) CopyText(f->TAG, sizeof f->TAG, tag);
            if (descr) CopyText(f->DESCR, sizeof f->DESCR, descr);
            break;
        }
    return 0;
}

// Positions run from 0 to the count from SearchFlagGetNrOfFlags minus 1. Outputs passed as null
// are skipped.
int CNUC::SearchFlagGet(int index, int* ID, char* tag, char* descr)
{
    if (index < 0 || size_t(index) >= searchFlags.size()) return -999;
    const stSearchFlag& f = *searchFlags[size_t(index)];
    if (ID) *ID = f.ID;
    if (tag) CopyText(tag, sizeof f.TAG, f.TAG);
    if (descr) CopyText(descr, sizeof f.DESCR, f.DESCR);
    return 0;
}

// For an unknown ID the buffers are left untouched and the result is still 0, so a caller that
// must tell the difference has to preset them.
int CNUC::SearchFlagGet(int ID, char* tag, char* descr)
{
    for (const auto& f : searchFlags)
        if (f->ID == ID) {
            if (tag) CopyText(tag, sizeof f->TAG, f->TAG);
            if (descr) CopyText(descr, sizeof f->DESCR, f->DESCR);
            break;
        }
    return 0;
}
