// Nuclide identification: a list of peaks matched against the radiation lines
// of a borrowed Tessik database, by the matrix (candidate nuclides with a
// confidence), structural (artefacts of given lines) or tentative (lines in
// each peak's window) search.
#pragma once

#include "CWeighedNuclide.h"
#include "JNID.h"

#include <memory>
#include <vector>

class CNUC;
class CCalEn;

class CNID {
 public:
  static constexpr int kMaxPeaks = 256;
  static constexpr int kMaxMatches = 1024;
  static constexpr int kMaxFlagLines = 102400;

  // Match kinds beyond the line subtypes 0-8.
  enum MatchKind {
    kComptonEdge = 9,
    kBackScatter = 10,
    kXRayEscapeK = 11,
    kSingleEscape = 12,
    kSumPeak = 13,
    kDoubleEscape = 14,
  };

  CNID();
  virtual ~CNID();
  CNID(const CNID&) = delete;
  CNID& operator=(const CNID&) = delete;

  int SetNUC(CNUC* database);
  int SetCalen(void* calibration);
  int SetDetectorMainElement(const char* symbol);

  int ClearPeaks();
  int GetNrOfPeaks(int* count) const;
  int AddPeak(double energy, double window, double area, double areaUnc, double channel,
              int* index);
  int GetPeak(int i, double* energy, double* window, double* area, double* areaUnc,
              double* channel) const;

  int SetOptions(unsigned options, double confidenceThreshold, double decayTime);
  int GetOptions(unsigned* options) const;
  // Key lines the next matrix searches do not require (see JNIDSetOptionalKeyLines).
  int SetOptionalKeyLines(const int* radIds, int count);
  // Lines the next matrix searches leave out of the confidence (see JNIDSetUnseenLines).
  int SetUnseenLines(const int* radIds, int count);

  int Search(int method);
  int Search(int method, int* keys, int count);
  int Search(int method, int* keys, int count, int* flags, int mode);

  int SearchMatrix(int* keys, int count);
  int SearchStructural(int* keys, int count);
  int SearchTentative(int* keys, int count);

  int GetNrRadiationsMatched(int peak, int* count) const;
  int GetMatchedRadiationKey(int peak, int j, int* RadId, double* value, int* kind, double*,
                             double*) const;
  int GetFirstMatchRadiationKey(int peak, int* RadId, double* value, int* kind, double* energy,
                                double* energyUnc);
  int GetNrNuclidesMatched(int* count) const;
  int GetMatchedNuclide(int i, int* nuclideKey, int* metastableState, double* confidence,
                        int* lines, int* matchedLines) const;
  int GetMatchedNuclideRadiation(int i, int j, int* RadId, int* Subtype, int* peakIndex,
                                 double* score, double* Ev, double* Ee, double* RadIntv,
                                 double* RadInte, bool* Keyline) const;

  // The candidates of the last matrix search, best first.
  const std::vector<std::unique_ptr<CWeighedNuclide>>& Nuclides() const { return nuclides; }

 private:
  int ArtefactEnergy(int kind, double e, double u, double* out, double* outUnc) const;

  CNUC* nuc = nullptr;
  CCalEn* calen = nullptr;
  double peakEnergy[kMaxPeaks];
  double peakWindow[kMaxPeaks];
  double peakArea[kMaxPeaks];
  double peakAreaUnc[kMaxPeaks];
  double peakChannel[kMaxPeaks];
  int peakCount = 0;
  char detectorMainElement[4];
  unsigned options = 0;
  double confidenceThreshold = 0.0;
  double decayTime = 0.0;
  std::vector<int> optionalKeyLines;  // ascending RadIds
  std::vector<int> unseenLines;       // ascending RadIds
  // The matches of each peak from the last search, grown to what the search
  // found (at most kMaxMatches): a run sizes nothing for matches it never has.
  struct Match {
    int key;     // RadId
    int kind;    // the line's subtype 0-8, or an artefact kind 9-14
    double value;  // closeness in percent
  };
  std::vector<Match> matches[kMaxPeaks];
  std::vector<std::unique_ptr<CWeighedNuclide>> nuclides;
  // RadIds handed back by the database: one peak's lines, one state's lines.
  int foundLines[kMaxMatches];
  int stateLines[kMaxMatches];
};
