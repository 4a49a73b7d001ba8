// One source of efficiency points for the efficiency calibration dialog
// (the open document, a saved document, a stored efficiency group or an
// external table) and the dialog's ordered lists of them.
//
// Every source fits in a scratch document of its own, made with the source
// and freed with it; a source is moved, never copied, so exactly one record
// owns that document. The open document a source was read from is kept as
// `origin`: it is only read, never written, so trial fits, degree searches
// and saved files never touch the view's document.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "EfficiencyTables.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"

// One degree tried by the search for the best number of parameters.
struct FitCandidate {
  int degree = 0;
  double relativeUncertainty = 0.0;  // largest |u / a| over the coefficients considered
  double chi2 = 0.0;
  double r2Adjusted = 0.0;
};

// The degree the search picks: candidates ordered by relative uncertainty,
// the first max(3, number below 1) of them (at most all) considered, the
// smallest chi-square below 1e10 wins; -1 when none qualifies.
int chooseFitCandidate(std::vector<FitCandidate> candidates);

// The ten coefficients of a document's efficiency calibration (the first
// five and the second five, each with their uncertainties), read or set
// whatever their signs.
bool readEfficiencyCoefficients(void* document, std::vector<stDataHolder>* coefficients);
bool writeEfficiencyCoefficients(void* document, const std::vector<stDataHolder>& coefficients);

// N / (k I A t) with the relative variances of the five quantities added;
// a quantity that is not above 0 adds no variance. 0 when the product is
// not above 0.
stDataHolder calcPointEfficiency(stDataHolder counts, stDataHolder activity, stDataHolder time,
                                 stDataHolder intensity, stDataHolder factor);

struct stEfficiencySource : stEfficiency {
  bool fitValid = false;
  // Set while addFile runs a table reader: the reader then adds points only.
  bool reloading = false;
  int pointCount = 0;
  // The scratch document the source reads files into and fits in; owned.
  void* document = nullptr;
  // The open document the points came from, when they did; borrowed.
  void* origin = nullptr;
  // Parallel to the points made from peaks, in point order.
  std::vector<stFitResults> fitResults;
  std::vector<stCertificateLine> certificateLines;
  // Live time of the spectrum each point was measured in, parallel to the
  // points; 0 where it is not known (tables, stored groups).
  std::vector<double> liveTimes;

  stEfficiencySource();
  // A source of the open document: the document is only read.
  explicit stEfficiencySource(void* openDocument);
  ~stEfficiencySource();
  stEfficiencySource(stEfficiencySource&& other) noexcept;
  stEfficiencySource& operator=(stEfficiencySource&& other) noexcept;
  stEfficiencySource(const stEfficiencySource&) = delete;
  stEfficiencySource& operator=(const stEfficiencySource&) = delete;

  // ---- Setup ----
  // Same measuring setup (".gxml" sources) or same file (any other).
  bool operator==(const stEfficiencySource& other) const;
  bool operator<(const stEfficiencySource& other) const {
    return sampleDistance < other.sampleDistance;
  }
  // The document that identifies the source: its origin, else its own.
  void* identity() const { return origin ? origin : document; }
  bool differsByDocument(const stEfficiencySource& other) const {
    return identity() != other.identity();
  }
  bool completeSetupFromDocument(void* doc, QStringList* messages);
  bool isSameSetupAsDocument(void* doc, QStringList* messages) const;
  void rebuildSetupLabel();

  // ---- Points ----
  const stEfficiencyPoint* pointAt(int index) const;
  int countIncludedPoints() const;
  bool includedEnergyRange(double* lowest, double* highest) const;
  bool includedEnergyRangeAndDocument(void** doc, double* lowest, double* highest) const;
  double liveTimeOf(int index) const;
  bool hasPointFromFile(const QString& path) const;

  // ---- Points from a document's certificate and peaks ----
  bool loadFromDocumentData(void* doc, const QString& path, QStringList* messages);
  bool loadCertificatePoints(void* doc, const QString& path, QStringList* messages);
  void addPointFromPeak(void* doc, const QString& path, const stCertificateLine& line,
                        const stFitResults& results);

  // ---- Files ----
  bool readExternalFile(const QString& path, QStringList* messages);
  bool loadEfficiencyFile(const QString& path, QStringList* messages);
  bool loadGroupFromDocument(void* doc, QStringList* messages);
  bool appendEfficiencyFile(const QString& path, QStringList* messages);
  bool loadDocumentFile(const QString& path, QStringList* messages);
  bool loadFromDocument(void* doc, QStringList* messages);
  // A new source from a file; the messages are cleared first.
  bool loadFile(const QString& path, QStringList* messages);
  // Another file's points added to this source; the messages are cleared first.
  bool addFile(const QString& path, QStringList* messages);

  // ---- Fit ----
  void resetFit();
  void fit();
  void setFitResults(const std::vector<stDataHolder>& coefficients, double chi2Value,
                     double r2Value, double r2Adjusted, const NRmatrix<double>& main,
                     const NRmatrix<double>& low);
  stDataHolder efficiencyAt(double energy, double energyUncertainty) const;
  void updateFittedValues();
  // (main, low-energy) numbers of parameters; the caller sets both to -1.
  bool findBestParameterCount(std::pair<int, int>* counts);

 private:
  void appendPoint(const stEfficiencyPoint& p, double liveTime);
  void syncLiveTimes();
  // Adds the included points whose energy passes `keep`; false when an
  // addition fails or when not more than two were added.
  template <class Keep>
  bool addIncludedPoints(Keep keep, double* meanEnergy, int* added);
  // Degrees from `highest` down to 1: the one chooseFitCandidate picks, or
  // -1. A single curve's uncertainty counts its degree + 1 coefficients, a
  // dual curve's the five of its first set.
  int searchDegree(int highest, bool dual, double meanEnergy);
  void takeTable(const QString& path, const EfficiencyTable& table);
};

// The dialog's sources of one tab, kept in ascending sample-to-detector
// distance; the list owns them.
class EfficiencySourceList {
 public:
  // Takes the source unless one already listed has its document; a source
  // not taken is destroyed. True when it was taken.
  bool insertSorted(std::unique_ptr<stEfficiencySource> source);
  // Removes and destroys the listed source of the same document.
  void removeSource(const stEfficiencySource& source);
  int indexOf(const stEfficiencySource& source) const;
  bool holdsDocumentOf(const stEfficiencySource& source) const;
  void clear() { nodes.clear(); }
  int size() const { return static_cast<int>(nodes.size()); }
  bool isEmpty() const { return nodes.empty(); }
  stEfficiencySource* at(int index) const;

 private:
  std::vector<std::unique_ptr<stEfficiencySource>> nodes;
};
