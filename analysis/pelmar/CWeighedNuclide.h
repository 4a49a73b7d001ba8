// One candidate nuclide (one metastable state) of a matrix identification:
// its library lines, the peaks they were matched to, and the confidence.
#pragma once

#include <cstddef>
#include <vector>

class CWeighedNuclide {
 public:
  struct stEnergyLine {
    int RadId = 0;
    int Subtype = 0;
    double Ev = 0.0;
    double Ee = 0.0;
    double RadIntv = 0.0;
    double RadInte = 0.0;
    bool Keyline = false;
    bool matched = false;
    int peakIndex = 0;
    double peakEnergy = 0.0;
    double peakArea = 0.0;
    double peakAreaUnc = 0.0;
    double score = 0.0;
  };

  CWeighedNuclide(int Z, int A, int metastableState, int nuclideKey, double halfLife);
  virtual ~CWeighedNuclide();
  CWeighedNuclide(const CWeighedNuclide&) = delete;
  CWeighedNuclide& operator=(const CWeighedNuclide&) = delete;

  // A line without a peak; -100 when an entry of this RadId exists.
  int AddEnergyLine(int RadId, int Subtype, double Ev, double Ee, double RadIntv, double RadInte,
                    bool Keyline);
  // A line without a peak of a RadId the candidate holds no entry of yet:
  // a new candidate takes its state's lines, each once, without looking.
  void AddNewEnergyLine(int RadId, int Subtype, double Ev, double Ee, double RadIntv,
                        double RadInte, bool Keyline);
  void ReserveEnergyLines(size_t n) { lines.reserve(n); }
  // A line matched to a peak: completes the first peakless entry of the RadId
  // or appends a further entry.
  int AddEnergyLine(int RadId, int Subtype, double Ev, double Ee, double RadIntv, double RadInte,
                    bool Keyline, int peakIndex, double peakEnergy, double peakArea,
                    double peakAreaUnc);

  int SetOptions(unsigned options, double confidenceThreshold, double decayTime);
  int GetOptions(unsigned* options) const;
  // Key lines (RadIds, ascending) that this spectrum does not require: they
  // count as ordinary lines in the confidence.
  void SetOptionalKeyLines(const std::vector<int>& radIds) { optionalKeyLines = radIds; }
  // Lines (RadIds, ascending) that this spectrum cannot show at all: an
  // entry of one that has no peak takes no part in the confidence.
  void SetUnseenLines(const std::vector<int>& radIds) { unseenLines = radIds; }

  int RemoveMultiAssigned();
  int SortRadiations();
  int CalcCorrelation() { return CalcCorrelation(optionalKeyLines, unseenLines); }
  // The entries' scores alone, as a weighing leaves them: the sort orders
  // the entries of one line by them before the candidate is weighed. Both
  // take lists (RadIds, ascending) the caller holds for all its candidates,
  // in place of the candidate's own.
  void ScoreLines(const std::vector<int>& unseen);
  int CalcCorrelation(const std::vector<int>& optional, const std::vector<int>& unseen);

  int GetNuclideKey() const { return nuclideKey; }
  int GetMetastableState() const { return metastableState; }
  double GetConfidence() const { return confidence; }
  bool GetIsFound() const { return isFound; }
  int GetNrEnergyLines() const { return static_cast<int>(lines.size()); }
  int GetNrMatchedEnergyLines() const { return matchedLines; }
  // The entries as GetEnergyLineData gives them one by one, in its order.
  const std::vector<stEnergyLine>& EnergyLines() const { return lines; }

  int GetEnergyLineData(int j, int* RadId, int* Subtype, int* peakIndex, double* score, double* Ev,
                        double* Ee, double* RadIntv, double* RadInte, bool* Keyline) const;
  int GetMatchedEnergyLineData(int n, int* RadId, int* peakIndex, double* score) const;

 private:
  int nuclideKey;
  int metastableState;
  double halfLife;
  unsigned options = 0;
  double confidenceThreshold = 0.0;
  double decayTime = 0.0;
  // Held in place: a candidate's lines are walked for every line added.
  std::vector<stEnergyLine> lines;
  std::vector<int> optionalKeyLines;
  std::vector<int> unseenLines;
  // The RadIds a weighing has met so far, kept for the next weighing.
  std::vector<int> seen;
  bool DecayedAway() const;
  int matchedLines = 0;
  double confidence = 0.0;
  bool isFound = false;
  double maxPeakArea;
  double maxIntensity;
};
