/*
 * Holds the name tables of the nuclear records and turns texts into table indexes and back. A text
 * is first normalised to upper case without outer blanks, then compared with the table from the
 * front, and the index found is the number stored in the record. The reverse direction copies the
 * table entry for a number. Both fall back to index 0 instead of reporting an error. The same
 * numbers go into the bit fields of the keys that the GetKey methods build, so the order of the
 * table entries is part of the key format.
 */
#include "NucEntities.h"

#include <cctype>
#include <cstring>

// One list feeds three parallel tables, so symbol, upper-case symbol and full name share an index,
// and that index is the atomic number: "Nn" is 0, "H" is 1, "Og" is 118. The closing "None" entry
// has index 119. Inserting or moving an entry renumbers the elements behind it.
#define ELEMENT_SYMBOLS(X)                                                                         \
    X("Nn", "NN", "Neutron") X("H", "H", "Hydrogen") X("He", "HE", "Helium")                       \
    X("Li", "LI", "Lithium") X("Be", "BE", "Beryllium") X("B", "B", "Boron")                       \
    X("C", "C", "Carbon") X("N", "N", "Nitrogen") X("O", "O", "Oxygen")                            \
    X("F", "F", "Fluorine") X("Ne", "NE", "Neon") X("Na", "NA", "Sodium")                          \
    X("Mg", "MG", "Magnesium") X("Al", "AL", "Aluminium") X("Si", "SI", "Silicon")                 \
    X("P", "P", "Phosphorus") X("S", "S", "Sulfur") X("Cl", "CL", "Chlorine")                      \
    X("Ar", "AR", "Argon") X("K", "K", "Potassium") X("Ca", "CA", "Calcium")                       \
    X("Sc", "SC", "Scandium") X("Ti", "TI", "Titanium") X("V", "V", "Vanadium")                    \
    X("Cr", "CR", "Chromium") X("Mn", "MN", "Manganese") X("Fe", "FE", "Iron")                     \
    X("Co", "CO", "Cobalt") X("Ni", "NI", "Nickel") X("Cu", "CU", "Copper")                        \
    X("Zn", "ZN", "Zinc") X("Ga", "GA", "Gallium") X("Ge", "GE", "Germanium")                      \
    X("As", "AS", "Arsenic") X("Se", "SE", "Selenium") X("Br", "BR", "Bromine")                    \
    X("Kr", "KR", "Krypton") X("Rb", "RB", "Rubidium") X("Sr", "SR", "Strontium")                  \
    X("Y", "Y", "Yttrium") X("Zr", "ZR", "Zirconium") X("Nb", "NB", "Niobium")                     \
    X("Mo", "MO", "Molybdenum") X("Tc", "TC", "Technetium") X("Ru", "RU", "Ruthenium")             \
    X("Rh", "RH", "Rhodium") X("Pd", "PD", "Palladium") X("Ag", "AG", "Silver")                    \
    X("Cd", "CD", "Cadmium") X("In", "IN", "Indium") X("Sn", "SN", "Tin")                          \
    X("Sb", "SB", "Antimony") X("Te", "TE", "Tellurium") X("I", "I", "Iodine")                     \
    X("Xe", "XE", "Xenon") X("Cs", "CS", "Caesium") X("Ba", "BA", "Barium")                        \
    X("La", "LA", "Lanthanum") X("Ce", "CE", "Cerium") X("Pr", "PR", "Praseodymium")               \
    X("Nd", "ND", "Neodymium") X("Pm", "PM", "Promethium") X("Sm", "SM", "Samarium")               \
    X("Eu", "EU", "Europium") X("Gd", "GD", "Gadolinium") X("Tb", "TB", "Terbium")                 \
    X("Dy", "DY", "Dysprosium") X("Ho", "HO", "Holmium") X("Er", "ER", "Erbium")                   \
    X("Tm", "TM", "Thulium") X("Yb", "YB", "Ytterbium") X("Lu", "LU", "Lutetium")                  \
    X("Hf", "HF", "Hafnium") X("Ta", "TA", "Tantalum") X("W", "W", "Tungsten")                     \
    X("Re", "RE", "Rhenium") X("Os", "OS", "Osmium") X("Ir", "IR", "Iridium")                      \
    X("Pt", "PT", "Platinum") X("Au", "AU", "Gold") X("Hg", "HG", "Mercury")                       \
    X("Tl", "TL", "Thallium") X("Pb", "PB", "Lead") X("Bi", "BI", "Bismuth")                       \
    X("Po", "PO", "Polonium") X("At", "AT", "Astatine") X("Rn", "RN", "Radon")                     \
    X("Fr", "FR", "Francium") X("Ra", "RA", "Radium") X("Ac", "AC", "Actinium")                    \
    X("Th", "TH", "Thorium") X("Pa", "PA", "Protactinium") X("U", "U", "Uranium")                  \
    X("Np", "NP", "Neptunium") X("Pu", "PU", "Plutonium") X("Am", "AM", "Americium")               \
    X("Cm", "CM", "Curium") X("Bk", "BK", "Berkelium") X("Cf", "CF", "Californium")                \
    X("Es", "ES", "Einsteinium") X("Fm", "FM", "Fermium") X("Md", "MD", "Mendelevium")             \
    X("No", "NO", "Nobelium") X("Lr", "LR", "Lawrencium") X("Rf", "RF", "Rutherfordium")           \
    X("Db", "DB", "Dubnium") X("Sg", "SG", "Seaborgium") X("Bh", "BH", "Bohrium")                  \
    X("Hs", "HS", "Hassium") X("Mt", "MT", "Meitnerium") X("Ds", "DS", "Darmstadtium")             \
    X("Rg", "RG", "Roentgenium") X("Cn", "CN", "Copernicium") X("Nh", "NH", "Nihonium")            \
    X("Fl", "FL", "Flerovium") X("Mc", "MC", "Moscovium") X("Lv", "LV", "Livermorium")             \
    X("Ts", "TS", "Tennessine") X("Og", "OG", "Oganesson") X("None", "None", "None")

// Each of these keeps one of the three texts of an entry and adds the comma, so expanding the list
// with it yields a complete array initialiser.
#define PICK_SYMBOL(s, u, n) s,
#define PICK_UPPER(s, u, n) u,
#define PICK_NAME(s, u, n) n,

// The list must give exactly 120 entries. More would not compile, while fewer would leave null
// pointers at the end for strcmp or strcpy to read.
const char* const CElement::m_aszElements[120] = {ELEMENT_SYMBOLS(PICK_SYMBOL)};
const char* const CElement::m_aszElementsUpr[120] = {ELEMENT_SYMBOLS(PICK_UPPER)};
const char* const CElement::m_aszElementsFull[120] = {ELEMENT_SYMBOLS(PICK_NAME)};

// The index is the decay mode number, for example "A" is 5, and a key has four bits for it, hence
// at most 16 modes. The lookups below use only the first 9 slots, so a new mode also needs a
// higher count in both GetDecayMode functions.
const char* const CDecay::m_aszDecayMode[16] = {"", "BM", "BP", "EC", "BMN", "A", "BPP", "ECP", "IT",
                                                "", "", "", "", "", "", ""};
// The index is the radiation subtype: "XR KA1" is 2 and "ANNIHIL." is 8. As with the decay modes,
// the lookups stop after 9 entries.
const char* const CRadiation::m_aszRadType[16] = {"-1", "", "XR KA1", "XR KA2", "XR KB1", "XR KB2",
                                                  "XR KB3", "XR L", "ANNIHIL.", "", "", "", "", "", "", ""};

namespace {

// Upper-cased copy of at most 31 characters, blanks cut at both ends.
void Normalise(const char* text, char (&work)[32])
{
    // Set before the null check so that a null text leaves an empty string and not an undefined
    // buffer.
    work[0] = 0;
    if (!text) return;
    size_t n = 0;
    // The limit counts leading blanks too, as they are cut only afterwards. The cast to unsigned
    // char is needed because toupper and isspace are undefined for negative char values.
    while (n < 31 && text[n]) {
        work[n] = char(std::toupper(static_cast<unsigned char>(text[n])));
        ++n;
    }
    work[n] = 0;
    while (n > 0 && std::isspace(static_cast<unsigned char>(work[n - 1]))) work[--n] = 0;
    size_t s = 0;
    while (work[s] && std::isspace(static_cast<unsigned char>(work[s]))) ++s;
    // The regions overlap, so memmove is required, and the extra 1 carries the ending zero along.
    // For " cs " the tail cut leaves n at 3, s is 1, and 3 bytes move to give "CS".
    if (s) std::memmove(work, work + s, n - s + 1);
}

// The table must be in upper case, since the text is compared after upper-casing.
int Lookup(const char* text, const char* const* table, int count)
{
    char work[32];
    Normalise(text, work);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(work, table[i]) == 0) return i;
    // An unknown text gives the same result as a match at index 0. Among the elements, 0 can thus
    // mean "Nn" or no match.
    return 0;
}

// An index outside 0 to used-1 selects entry 0. The destination has no size, so it must hold the
// longest entry: 14 bytes for "Rutherfordium", 9 for "ANNIHIL.".
void Copy(const char* const* table, int used, int i, char* dest)
{
    if (!dest) return;
    if (i < 0 || i >= used) i = 0;
    std::strcpy(dest, table[i]);
}

} // namespace

// The zeroed Flags array is a valid empty list, because a list ends at its first 0.
CElement::CElement() : Z(0), Symbol{}, name{}, Flags{} {}
CElement::~CElement() = default;
// Only Z is filled in, so Z 1 gives 0x81000000, which is also the key of a nuclide with Z 1 and N
// 0. The level of a record cannot be told from the key alone.
NuclideKey CElement::GetKey() const { return MakeNuclideKey(Z); }

// The count of 119 leaves out the closing "None" entry, while the two getters below accept its
// index 119.
int CElement::GetElement(const char* symbol) { return Lookup(symbol, m_aszElementsUpr, 119); }
void CElement::GetElement(int Z, char* dest) { Copy(m_aszElements, 120, Z, dest); }
void CElement::GetElementFull(int Z, char* dest) { Copy(m_aszElementsFull, 120, Z, dest); }

// NucType starts at 2, which differs from the 0 and 1 that BuildStore assigns.
CNuclide::CNuclide()
    : Z(0), N(0), NucType(2), Abundancyv(0.0), Abundancye(0.0), MassExcv(0.0), MassExce(0.0), Flags{}
{
}
CNuclide::~CNuclide() = default;
NuclideKey CNuclide::GetKey() const { return MakeNuclideKey(Z, N); }

CDecay::CDecay()
    : Z(0), N(0), decayMode(0), MetaStable(0), JPi{}, hlv(0.0), hle(0.0), hlStr{}, Branching(1.0),
      daughterZ(0), daughterA(0), Flags{}
{
}
CDecay::~CDecay() = default;
// Z 55, N 82, mode 1 and MetaStable 0 give 0xB7521000. Mode and state are masked to four bits, so
// 16 would wrap to 0.
NuclideKey CDecay::GetKey() const { return MakeNuclideKey(Z, N, decayMode, MetaStable); }

int CDecay::GetDecayMode(const char* text) { return Lookup(text, m_aszDecayMode, 9); }
void CDecay::GetDecayMode(int mode, char* dest) { Copy(m_aszDecayMode, 9, mode, dest); }

CRadiation::CRadiation()
    : Z(0), N(0), decayMode(0), MetaStable(0), Subtype(0), RadId(0), Ev(0.0), Ee(0.0), RadIntv(0.0),
      RadInte(0.0), Keyline(false), Dosev(0.0), Dosee(0.0), Flags{}
{
}
CRadiation::~CRadiation() = default;
// Energy and RadId are not in the key, so lines of one decay with the same subtype share it; RadId
// is what tells them apart.
NuclideKey CRadiation::GetKey() const { return MakeNuclideKey(Z, N, decayMode, MetaStable, Subtype); }

int CRadiation::GetRadType(const char* text) { return Lookup(text, m_aszRadType, 9); }
void CRadiation::GetRadType(int subtype, char* dest) { Copy(m_aszRadType, 9, subtype, dest); }
