// The blocks the quantification sections share: the settings as read from
// the document, the report unit and normalisation, the settings rows, the
// nuclide results and the group header rows.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "CNuclideResults.h"
#include "HarlinRecords.h"
#include "ResultSections.h"

namespace reports {

struct QuantSettings {
  // Detection limits.
  bool calcMda = false, iso11929 = false, includeLibrary = false, externalLibrary = false;
  int mdaMethod = 0;
  double alpha = 5.0, beta = 5.0, gamma = 5.0;
  QString externalFile;
  int mdaReport = 1, mdaNorm = 0, mdaUnit = 0, mdaDecimals = 3;
  // Activities.
  stActivitySettings activity;
  bool calcMass = false;
  int massUnit = 0;
};
QuantSettings readQuantSettings(void* doc);

// The unit text of the report, the normalisation text and the factor that
// turns becquerels into the report unit.
struct ReportUnit {
  QString normalisation;
  QString unit;
  double f = 1.0;
};
// A mass or volume of 0 (or one that cannot be read) gives f = 0, so every
// normalised value shows as "--", and the normalisation text says why; an
// area normalisation has no area to divide by and keeps the values and the
// unit as they are.
ReportUnit reportUnit(void* doc, int normalisation, int activityUnit, int decimals, int massUnit);

// Texts of the settings rows.
QString reportingMethodText(int report);
QString weightingText(const stActivitySettings& s, bool boldNote);
QString activityReferenceText(void* doc, const stActivitySettings& s);
QString mdaMethodText(int method);
QString decisionErrorsCell(double alpha, double beta, int decimals, const QString& open);

// Reporting methods 1 and 2 list one row per nuclide.
inline bool perNuclide(int report) { return report == 1 || report == 2; }

int nuclideResultCount(const ReportContext& c);
bool nuclideResult(const ReportContext& c, int index, CNuclideResults* out);

// The "#E6E6E6" rows that open the groups of unidentified library lines,
// external-library lines and peaks without a library line.
class GroupHeaders {
 public:
  explicit GroupHeaders(int columns) : columns_(columns) {}
  void forLine(QStringList* rows, const CNuclideResults& r);
  void forNuclide(QStringList* rows, const CNuclideResults& r);

 private:
  void open(QStringList* rows, const QString& title) const;
  int columns_;
  int library_ = 0, external_ = 0;
  bool peaklessShown_ = false;
};

// Legend lines explaining warning codes once each.
class WarningLegend {
 public:
  void explain(int code);
  const QStringList& lines() const { return lines_; }

 private:
  QSet<int> explained_;
  QStringList lines_;
};

// The label of a line: its peak's label, the kind of radiation for other
// lines than gamma, "&gamma;" when the nuclide has no activity, then the
// warning marks.
QString lineLabel(void* doc, const stNuclideLineResults& line, bool kindSuffix, bool gammaLabel,
                  const QString& gammaPattern, const QString& marks);
// " [kind]" after the nuclide of a line that is not gamma.
QString nuclideCell(void* doc, const CNuclideResults& r, const stNuclideLineResults& line);
// Reference energy and intensity: "value &plusmn; k·u" or empty.
void referenceTexts(const stNuclideLineResults& line, double k, int decimals, QString* energy,
                    QString* intensity);

}  // namespace reports
