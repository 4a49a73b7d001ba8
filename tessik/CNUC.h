#pragma once
// The in-memory nuclear database: elements, nuclides, decay modes and radiation
// lines filed under their keys, with search flags, searches, the XML file and
// the NUDAT import.
#include "NucEntities.h"

#include <cmath>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Strips trailing white space in place and returns the first non-blank character.
char* trimwhitespace(char* text);

class CNUC {
public:
    // Energies sort ascending with NaN after every number, so a NaN energy
    // cannot break the ordering of the energy index.
    struct EnergyLess {
        bool operator()(double a, double b) const
        {
            if (std::isnan(a)) return false;
            if (std::isnan(b)) return true;
            return a < b;
        }
    };

    struct stSearchFlag {
        int ID = 0;
        char TAG[32] = {};
        char DESCR[256] = {};
    };

    struct stDecayData {
        int A = 0;
        int Z = 0;
        char symbol[16] = {};
        double levelEnergy = 0.0;
        double levelEnergyUnc = 0.0;
        char JPi[12] = {};
        int decayMode = 0;
        char hlStr[32] = {};
        double hlv = 0.0;
        double hle = 0.0;
        int daughterZ = 0;
        int daughterA = 0;
        int radType = 0;
        int Subtype = 0;
        double Ev = 0.0;
        double Ee = 0.0;
        double RadIntv = 0.0;
        double RadInte = 0.0;
        double Dosev = 0.0;
        double Dosee = 0.0;
        int MetaStable = 0;
        // Strict ordering: Z, A, level energy, energy, subtype (NaN after numbers).
        static bool compare(const stDecayData* a, const stDecayData* b);
    };

    struct stNucWallet {
        int A = 0;
        int Z = 0;
        char symbol[16] = {};
        double levelEnergy = 0.0;
        char JPi[16] = {};
        double MassExcv = 0.0;
        double MassExce = 0.0;
        char halfLifeText[32] = {};
        double halfLifeNumber = 0.0;
        double Abundancyv = 0.0;
        double Abundancye = 0.0;
        int decayMode = 0;
        double branching = 0.0;
        int stable = 0;
    };

    using ElementMap = std::map<uint32_t, std::unique_ptr<CElement>>;
    using NuclideMap = std::map<uint32_t, std::unique_ptr<CNuclide>>;
    using DecayMap = std::map<uint32_t, std::unique_ptr<CDecay>>;
    using RadIdMap = std::map<int, std::unique_ptr<CRadiation>>;
    using RadKeyMap = std::multimap<uint32_t, CRadiation*>;
    using RadEnergyMap = std::multimap<double, CRadiation*, EnergyLess>;

    CNUC();
    virtual ~CNUC();
    CNUC(const CNUC&) = delete;
    CNUC& operator=(const CNUC&) = delete;

    // Texts of the database.
    int SetVersion(const char* text);
    int SetDate(const char* text);
    int SetNUDATVersion(const char* text);
    int SetNUDATDate(const char* text);
    int GetVersion(char* dest);
    int GetDate(char* dest);
    int GetNUDATVersion(char* dest);
    int GetNUDATDate(char* dest);
    int FileIsOpenXml(int* open);

    static int GetElementSymbol(int Z, char* symbol, char* name);
    static int GetElementNumber(const char* symbol, int* Z);

    // Key resolution: any key or RadId to the key of a level.
    int GetElementKey(int keyOrRadId) const;
    int GetNuclideKey(int keyOrRadId) const;
    int GetDecayModeKey(int keyOrRadId) const;
    int GetMetaStableNuclideKey(int keyOrRadId) const;

    static bool IsElementKey(int key);
    static bool IsNuclideKey(int key);
    static bool IsDecayModeKey(int key);

    // Elements.
    int AddElement(int Z, const char* symbol, const char* name, int* key);
    int SetElement(int key, const int* Z, const char* symbol, const char* name);
    int GetElement(int key, int* Z, char* symbol, char* name);
    int GetElement(int key, CElement** element);
    int SetElementFlags(int key, const int* list);
    int GetElementFlags(int key, int* list);
    int DelElement(int key);

    // Nuclides.
    int AddNuclide(int Z, int A, int NucType, double Abundancyv, double Abundancye, double MassExcv,
                   double MassExce, int* key);
    int SetNuclide(int key, const int* Z, const int* A, const int* NucType, const double* Abundancyv,
                   const double* Abundancye, const double* MassExcv, const double* MassExce);
    int GetNuclide(int key, int* Z, int* A, int* NucType, double* Abundancyv, double* Abundancye,
                   double* MassExcv, double* MassExce);
    int GetNuclide(int key, CNuclide** nuclide);
    int GetNuclide(int key, CNuclide** nuclide, int* metaStable);
    int SetNuclideFlags(int key, const int* list);
    int GetNuclideFlags(int key, int* list);
    int DelNuclide(int key);

    // Decay modes.
    int AddDecayMode(int Z, int A, int decayMode, int MetaStable, double Branching, int daughterZ,
                     int daughterA, double hlv, double hle, const char* hlStr, const char* JPi, int* key);
    int SetDecayMode(int key, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                     const double* Branching, const int* daughterZ, const int* daughterA, const double* hlv,
                     const double* hle, const char* hlStr, const char* JPi);
    int GetDecayMode(int key, int* Z, int* A, int* decayMode, int* MetaStable, double* Branching,
                     int* daughterZ, int* daughterA, double* hlv, double* hle, char* hlStr, char* JPi);
    int GetDecayMode(int key, CDecay** decay);
    int SetDecayModeFlags(int key, const int* list);
    int GetDecayModeFlags(int key, int* list);
    int DelDecayMode(int key);

    // Radiation lines (by RadId).
    int AddRadiation(int Z, int A, int decayMode, int MetaStable, int Subtype, double Ev, double Ee,
                     double RadIntv, double RadInte, double Dosev, double Dosee, bool Keyline, int* radId);
    int SetRadiation(int radId, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                     const int* Subtype, const double* Ev, const double* Ee, const double* RadIntv,
                     const double* RadInte, const double* Dosev, const double* Dosee, const bool* Keyline);
    int GetRadiation(int radId, int* Z, int* A, int* decayMode, int* MetaStable, int* Subtype, double* Ev,
                     double* Ee, double* RadIntv, double* RadInte, double* Dosev, double* Dosee, bool* Keyline);
    int GetRadiation(int radId, CRadiation** radiation);
    int SetRadiationKeyline(int radId, bool keyline);
    int GetRadiationKeyline(int radId, bool* keyline);
    int SetRadiationFlags(int radId, const int* list);
    int GetRadiationFlags(int radId, int* list);
    int DelRadiation(int radIdOrKey);

    // Search flags.
    int SearchFlagAdd(int ID, const char* tag, const char* descr);
    int SearchFlagDel(int ID);
    int SearchFlagDel(const char* tag);
    int SearchFlagClear();
    int SearchFlagGetNrOfFlags(int* count);
    int SearchFlagSet(int index, const int* ID, const char* tag, const char* descr);
    int SearchFlagSet(int ID, const char* tag, const char* descr);
    int SearchFlagGet(int index, int* ID, char* tag, char* descr);
    int SearchFlagGet(int ID, char* tag, char* descr);

    // Searches; see the method numbers in CNUCSearch.cpp.
    int SearchELM(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
    int SearchNUC(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
    int SearchDEC(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
    int SearchRAD(const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);

    int FilterElement(const int* keys, int keyCount);
    int FilterNuclide(const int* keys, int keyCount);
    int FilterDecayMode(const int* keys, int keyCount);
    int FilterRadiation(const int* radIds, int count);

    // What a line and its decay must hold for an analysis to use them; the
    // library file is refused otherwise, and the NUDAT import leaves out what
    // would not pass (a line without a yield, a level without a half-life).
    static constexpr double kHighestLineEnergy = 2e4;          // keV
    static constexpr double kHighestYield = 100.0;             // photons per 100 decays
    static constexpr double kHighestAnnihilationYield = 200.0; // two photons of each positron
    static bool LineUsable(double energy, double yield, int subtype);
    static bool HalfLifeUsable(double seconds);

    // XML file.
    int OpenXML(const char* path);
    int SaveXML(const char* path, const int* list, int count);
    int CloseXML();
    // Why the last OpenXML refused its file; empty after a load.
    const char* GetLoadError() const { return loadError.c_str(); }

    // NUDAT import.
    int OpenNUDAT(const char* decayPath, const char* walletPath);
    static int LoadDecayLine(const char* line, stDecayData* rec);
    static int LoadWalletLine(const char* line, stNucWallet* rec);
    static int GetWalletData(stNucWallet** wallets, int count, const stDecayData* rec, double* abundance,
                             double* abundanceUnc, double* massExcess, double* massExcessUnc, double* branching);
    static int GetValueAndUnc(char* value, const char* unc, double* valueOut, double* uncOut);
    static int GetHalflifeFromString(const char* text, double* seconds, double* uncSeconds);
    static int GetDaughterNuclide(const char* text, int* Z, int* A);
    static int GetDecayMode(const char* text, int* mode);
    static int GetRadType(const char* text);
    static int GetRadSubType(const char* text);
    static void TrimSpinBrackets(char* text);
    static void removechar(char* text, char c);
    static void removechars(char* text, const char* chars);

    // Read-only views for callers that walk the store.
    const ElementMap& Elements() const { return elementMap; }
    const NuclideMap& Nuclides() const { return nuclideMap; }
    const DecayMap& Decays() const { return decayMap; }
    const RadIdMap& RadiationsById() const { return radiationById; }
    const RadKeyMap& RadiationsByKey() const { return radiationByKey; }
    const RadEnergyMap& RadiationsByEnergy() const { return radiationByEnergy; }
    int GetLastIndex() const { return LastIndex; }

    // The lines of a list of RadIds indexed as the store indexes its own. An
    // analysis searches one long list (a document's library) once per peak
    // and candidate, so the last long list's indices are kept until the list
    // or the store's lines change.
    // Each index is an array sorted as the store's map of it (a RadId once,
    // the first in the list; keys and energies as listed among equals): a
    // search walks it in place.
    struct ListedLines {
        std::vector<int> keys;
        uint64_t generation = 0;
        std::vector<std::pair<int, const CRadiation*>> byId;
        std::vector<std::pair<uint32_t, const CRadiation*>> byKey;
        std::vector<std::pair<double, const CRadiation*>> byEnergy;
    };
    static void IndexLines(const CNUC& store, const int* keys, int count, ListedLines& out);
    std::shared_ptr<const ListedLines> LinesOf(const int* keys, int count) const;
    const char* GetFilePath() const { return filePath; }

private:
    CElement* FindElement(int key) const;
    CNuclide* FindNuclide(int key) const;
    CDecay* FindDecay(int key) const;
    CRadiation* FindRadiation(int radId) const;
    // Keep radiationAt in step with radiationById. Only making room can
    // throw: a line is indexed once it is filed, and its entry cleared
    // before it is unfiled.
    void MakeIndexRoom(int radId);
    void IndexRadiation(int radId, CRadiation* r) noexcept;
    void UnindexRemovedRadiations() noexcept;
    void UnfileRadiation(CRadiation* r);
    void FileRadiation(std::unique_ptr<CRadiation> r);
    // Files the lines of a load, in file order, into the three indexes; a
    // RadId filed already, or met before in the list, discards its line.
    void FileRadiations(std::vector<std::unique_ptr<CRadiation>>& lines);
    // A record whose key changes takes its children along: the decay modes of
    // a nuclide and the lines of a decay mode are filed under the new key.
    bool DecaysCanMove(uint32_t nuclideKey, int Z, int N) const;
    void MoveNuclideChildren(uint32_t nuclideKey, int Z, int N);
    void MoveDecayLines(uint32_t decayKey, int Z, int N, int mode, int meta);
    void ClearAll();

    char filePath[4096];
    ElementMap elementMap;
    NuclideMap nuclideMap;
    DecayMap decayMap;
    RadIdMap radiationById;
    // The lines of radiationById whose RadId is below kIndexedIds, at their
    // RadId: an analysis looks lines up by RadId thousands of times a
    // spectrum, and a look-up in the tree of every line misses the cache at
    // each step.
    static constexpr int kIndexedIds = 1 << 20;
    std::vector<CRadiation*> radiationAt;
    RadKeyMap radiationByKey;
    RadEnergyMap radiationByEnergy;
    int LastIndex;
    // Counts every change of the lines' indices; a kept list of another count is stale.
    uint64_t linesGeneration = 0;
    mutable std::mutex listedMutex;
    mutable std::shared_ptr<const ListedLines> listed;
    int fileIsOpen;
    std::vector<std::unique_ptr<stSearchFlag>> searchFlags;
    char Version[256];
    char Date[256];
    char NUDAT_Version[256];
    char NUDAT_Date[256];
    std::string loadError;

};
