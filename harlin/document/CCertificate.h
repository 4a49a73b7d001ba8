// Certificate of a reference source: header texts, reference date and the
// certified lines, with the decay of a certified activity.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "HarlinAdminRecords.h"
#include "HarlinExport.h"

class HARLIN_EXPORT CCertificate {
 public:
  CCertificate();
  ~CCertificate() = default;

  void clear();
  void setLine(const stCertificateLine& line);
  // Out-of-range indices are clamped to the first or the last line; the
  // caller refuses a certificate without lines before asking.
  stCertificateLine getLine(int index) const;
  static stDataHolder calcActivityDecay(stDataHolder activity, stDataHolder halfLife, double elapsed);

  QString id;
  QString name;
  QString comments;
  QString spare;
  QDateTime referenceDate;
  std::vector<stCertificateLine> lines;
};
