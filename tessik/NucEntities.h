#pragma once
// The four levels of nuclear records and the key that names them.
#include <cstdint>

// Signed 32-bit key: bit 31 set, Z in 24-30, N in 16-23, decay mode in 12-15,
// metastable state in 8-11, radiation subtype in 0-7.
typedef int32_t NuclideKey;

// Longest flag list an entity holds, plus the terminating 0.
constexpr int NUC_FLAGS_SIZE = 255;

// Builds a key from its fields, each masked to its width.
inline NuclideKey MakeNuclideKey(int Z, int N = 0, int mode = 0, int meta = 0, int subtype = 0)
{
    uint32_t k = 0x80000000u | (uint32_t(Z & 0x7F) << 24) | (uint32_t(N & 0xFF) << 16) |
                 (uint32_t(mode & 0xF) << 12) | (uint32_t(meta & 0xF) << 8) | uint32_t(subtype & 0xFF);
    return NuclideKey(k);
}

class CElement {
public:
    CElement();
    virtual ~CElement();
    NuclideKey GetKey() const;

    static int GetElement(const char* symbol);
    static void GetElement(int Z, char* dest);
    static void GetElementFull(int Z, char* dest);

    static const char* const m_aszElements[120];
    static const char* const m_aszElementsUpr[120];
    static const char* const m_aszElementsFull[120];

    int Z;
    char Symbol[5];
    char name[256];
    int Flags[NUC_FLAGS_SIZE];
};

class CNuclide {
public:
    CNuclide();
    virtual ~CNuclide();
    NuclideKey GetKey() const;

    int Z;
    int N;
    int NucType;
    double Abundancyv;
    double Abundancye;
    double MassExcv;
    double MassExce;
    int Flags[NUC_FLAGS_SIZE];
};

class CDecay {
public:
    CDecay();
    virtual ~CDecay();
    NuclideKey GetKey() const;

    static int GetDecayMode(const char* text);
    static void GetDecayMode(int mode, char* dest);

    static const char* const m_aszDecayMode[16];

    int Z;
    int N;
    int decayMode;
    int MetaStable;
    char JPi[12];
    double hlv;
    double hle;
    char hlStr[256];
    double Branching;
    int daughterZ;
    int daughterA;
    int Flags[NUC_FLAGS_SIZE];
};

class CRadiation {
public:
    CRadiation();
    virtual ~CRadiation();
    NuclideKey GetKey() const;

    static int GetRadType(const char* text);
    static void GetRadType(int subtype, char* dest);

    static const char* const m_aszRadType[16];

    int Z;
    int N;
    int decayMode;
    int MetaStable;
    int Subtype;
    int RadId;
    double Ev;
    double Ee;
    double RadIntv;
    double RadInte;
    bool Keyline;
    double Dosev;
    double Dosee;
    int Flags[NUC_FLAGS_SIZE];
};
