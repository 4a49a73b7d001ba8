/*
 * Checks the value semantics of the record structs that the analysis and its administration pass
 * around: the defaults they start with, how peaks and library lines compare and sort, and that
 * copies share nothing with their source. Moves are tested from two sides. Named fields show that
 * the source ends up empty, and a comparison of raw bytes shows that no field is left behind,
 * including ones no test names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"

namespace {

TEST(RecordDefaults, AnalysisRecords) {
  const stPeak p;
  EXPECT_EQ(p.roiHandle, nullptr);
  EXPECT_EQ(p.id, 0);
  EXPECT_TRUE(p.used);
  EXPECT_TRUE(p.fitPosition);
  EXPECT_TRUE(p.fitFwhm);
  EXPECT_TRUE(p.identificationInput);
  EXPECT_FALSE(p.fromManualRoi || p.multiplet || p.identified || p.quantified || p.massComputed ||
               p.mdaComputed);
  EXPECT_DOUBLE_EQ(p.library.selfAbsorption, 1.0);
  EXPECT_DOUBLE_EQ(p.library.coincidenceSumming, 1.0);
  EXPECT_FALSE(p.fit.isPresent());
  EXPECT_TRUE(p.fit.curveChannels.empty() && p.fit.curveValues.empty() && p.candidates.empty());

  const stCalibrationPoint c;
  EXPECT_DOUBLE_EQ(c.energyWeight, 1.0);
  EXPECT_DOUBLE_EQ(c.fwhmWeight, 1.0);
  EXPECT_FALSE(c.energyUse);
  EXPECT_FALSE(c.fwhmUse);
  EXPECT_TRUE(c.spareFlag);
  EXPECT_FALSE(c.libraryAssigned);

  const stNucLib n;
  EXPECT_EQ(n.radiationKey, 0);
  EXPECT_FALSE(n.analytical || n.manual);
  EXPECT_TRUE(n.label.isEmpty() && n.halfLifeText.isEmpty());

  const stARoi r;
  EXPECT_EQ(r.roiHandle, nullptr);
  EXPECT_EQ(r.backgroundHandle, nullptr);
  EXPECT_FALSE(r.fitted);
  EXPECT_EQ(r.integral, 0);

  const stEfficiency e;
  // The coefficients have their full size from the start, whereas the covariance has no rows until
  // it is assigned.
  EXPECT_EQ(e.coefficients.size(), 10u);
  EXPECT_EQ(e.covariance.nrows(), 0);

  const stMDAISO11929 iso;
  EXPECT_EQ(iso.reportCode, 0);
  const stNuclideLineResults line;
  // 0 would not do as a mark for no peak, because a centroid below channel 1 truncates to the id
  // 0.
  EXPECT_EQ(line.peakId, -1);
}

TEST(RecordDefaults, AdministrativeRecords) {
  // The default reference date is the moment of construction, which cannot be predicted, so it is
  // bracketed by a clock reading on either side.
  const QDateTime before = QDateTime::currentDateTime();
  const stCertificateLine line;
  const stProcedureData proc;
  const QDateTime after = QDateTime::currentDateTime();
  EXPECT_GE(line.referenceDate, before);
  EXPECT_LE(line.referenceDate, after);

  EXPECT_TRUE(proc.timePresetOn);
  EXPECT_DOUBLE_EQ(proc.timePresetValue, 0.1);
  EXPECT_FALSE(proc.countsPresetOn);
  EXPECT_EQ(proc.countsPresetParam1, 1);
  EXPECT_EQ(proc.countsPresetParam2, 0);
  EXPECT_EQ(proc.countsPresetParam3, 100);
  EXPECT_EQ(proc.countsPresetIndex, -1);
  EXPECT_TRUE(proc.fullTemplate);
  EXPECT_TRUE(proc.fileNameOption1);
  EXPECT_FALSE(proc.fileNameOption2 || proc.fileNameOption3 || proc.fileNameOption4);

  const stQAQC qa;
  EXPECT_EQ(qa.userId, -1);
  EXPECT_TRUE(qa.user.isEmpty());
  EXPECT_FALSE(qa.referenceSet);
}

TEST(PeakType, IntegersOutsideTheRangeBecomeManual) {
  // -1 and 8 are the nearest integers outside the valid 0 to 7, which the next loop shows to map
  // onto themselves.
  for (int v : {-1, 8, 255}) EXPECT_EQ(peakTypeFromInt(v), peakManual) << v;
  for (int v = 0; v <= 7; ++v) EXPECT_EQ(static_cast<int>(peakTypeFromInt(v)), v);
}

TEST(PeakId, CentroidsTruncateTowardZero) {
  EXPECT_EQ(peakIdFromCentroid(100.2), 100);
  EXPECT_EQ(peakIdFromCentroid(100.9), 100);
  // Here truncation and rounding down part: floor would give -1.
  EXPECT_EQ(peakIdFromCentroid(-0.5), 0);
  stPeak a, b;
  a.id = peakIdFromCentroid(100.2);
  b.id = peakIdFromCentroid(100.9);
  // Peaks compare by id, so two centroids within one channel are the same peak. Neither may be
  // less than the other, or sorting would contradict equality.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b || b < a);
}

// Less means better, so an ascending sort puts the best candidate first: here strong, weak,
// intense, noConfidence.
TEST(NucLibOrder, WeightThenIntensity) {
  stNucLib strong, weak, noConfidence, intense;
  strong.lineScore = 0.9;
  strong.nuclideConfidence = 0.9;
  weak.lineScore = 0.5;
  weak.nuclideConfidence = 0.5;
  noConfidence.lineScore = 1.0;  // confidence 0: weight 0
  noConfidence.intensity.value = 10.0;
  intense.intensity.value = 50.0;
  EXPECT_TRUE(strong < weak);
  EXPECT_FALSE(weak < strong);
  // Intensity only breaks ties: 50 does not help a line of weight 0 against one with any weight.
  EXPECT_TRUE(weak < intense);
  EXPECT_TRUE(intense < noConfidence);  // both weight 0: larger intensity first
  // Equality looks past the text, so another label is still the same line, while another radiation
  // type is not.
  stNucLib sameLine = weak;
  sameLine.label = QStringLiteral("other");
  EXPECT_TRUE(sameLine == weak);
  sameLine.radiationType = 3;
  EXPECT_FALSE(sameLine == weak);
}

// Fills strings and vectors in the peak itself and in its nested fit and library records, so that
// a copy or move that misses one level shows.
stPeak filledPeak() {
  stPeak p;
  p.id = 7;
  p.label = QStringLiteral("PM [662]");
  p.fit.curveChannels = {1, 2, 3};
  p.fit.curveValues = {4.0, 5.0, 6.0};
  p.library.label = QStringLiteral("Cs-137");
  p.library.halfLifeText = QStringLiteral("30.1 y");
  p.library.extraCodes = {9};
  p.candidates.resize(2);
  return p;
}

TEST(RecordCopies, AreIndependent) {
  stFitResults f;
  f.curveChannels = {10, 11};
  f.curveValues = {1.5, 2.5};
  stFitResults g = f;
  g.curveChannels[0] = 99;
  g.curveValues.push_back(3.5);
  EXPECT_EQ(f.curveChannels[0], 10);
  EXPECT_EQ(f.curveValues.size(), 2u);

  stEfficiency e;
  e.covariance.assign(2, 2, 1.0);
  stEfficiency copy = e;
  // A covariance that shared its storage would change the original here as well.
  copy.covariance[0][0] = 5.0;
  EXPECT_DOUBLE_EQ(e.covariance[0][0], 1.0);

  stPeak p = filledPeak();
  stPeak q;
  q = p;
  q.fit.curveValues[0] = -1.0;
  q.library.extraCodes.clear();
  EXPECT_DOUBLE_EQ(p.fit.curveValues[0], 4.0);
  EXPECT_EQ(p.library.extraCodes.size(), 1u);
}

TEST(RecordMoves, LeaveTheSourceEmpty) {
  stNucLib n;
  n.label = QStringLiteral("Co-60");
  n.halfLifeText = QStringLiteral("5.27 y");
  n.extraCodes = {1, 2};
  stNucLib target;
  // The target holds text of its own beforehand, because a move done by swapping would pass it to
  // the source instead of leaving the source empty.
  target.label = QStringLiteral("old target text");
  target = std::move(n);
  EXPECT_EQ(target.label, QStringLiteral("Co-60"));
  EXPECT_TRUE(n.label.isEmpty());          // not the target's old text
  EXPECT_TRUE(n.halfLifeText.isEmpty());
  EXPECT_TRUE(n.extraCodes.empty());

  stPeak p = filledPeak();
  stPeak moved(std::move(p));
  EXPECT_EQ(moved.fit.curveValues.size(), 3u);
  EXPECT_EQ(moved.candidates.size(), 2u);
  EXPECT_TRUE(p.label.isEmpty() && p.fit.curveChannels.empty() && p.fit.curveValues.empty() &&
              p.candidates.empty() && p.library.label.isEmpty());

  stPeak other = filledPeak();
  stPeak assigned;
  assigned.label = QStringLiteral("x");
  assigned = std::move(other);
  EXPECT_EQ(assigned.label, QStringLiteral("PM [662]"));
  EXPECT_TRUE(other.label.isEmpty() && other.fit.curveValues.empty());

  stARoi r;
  r.label = QStringLiteral("ROI-1");
  stARoi s;
  s.label = QStringLiteral("ROI-9");
  s = std::move(r);
  EXPECT_EQ(s.label, QStringLiteral("ROI-1"));
  EXPECT_TRUE(r.label.isEmpty());

  stCalibrationPoint c;
  c.label = QStringLiteral("662");
  c.fileName = QStringLiteral("a.gxml");
  c.library.label = QStringLiteral("Cs-137");
  stCalibrationPoint d;
  d.fileName = QStringLiteral("b.gxml");
  d = std::move(c);
  EXPECT_EQ(d.fileName, QStringLiteral("a.gxml"));
  EXPECT_TRUE(c.label.isEmpty() && c.fileName.isEmpty() && c.library.label.isEmpty());

  // Self-move keeps the record usable.
  stPeak self = filledPeak();
  // Moving through a reference avoids the warning compilers give for a literal self-move. Only the
  // id is checked afterwards; the test makes no promise about the strings and vectors.
  stPeak& alias = self;
  self = std::move(alias);
  EXPECT_EQ(self.id, 7);
}

// A record moved from a source whose bytes are all `fill`, into memory
// whose bytes were all `before`, by construction or by assignment to a new
// record. 0x00 and 0x01 are values of every field type of these records (a
// pointer so made is only copied by the moves of QString and std::vector,
// never followed). Neither record is ever destroyed.
template <class T>
std::vector<unsigned char> movedBytes(unsigned char fill, unsigned char before, bool assign) {
  alignas(T) unsigned char source[sizeof(T)];
  alignas(T) unsigned char target[sizeof(T)];
  std::memset(source, fill, sizeof(T));
  std::memset(target, before, sizeof(T));
  T& from = *std::launder(reinterpret_cast<T*>(source));
  // The new record first receives its defaults and is then assigned to, so a field the assignment
  // forgets keeps its default instead of the fill.
  if (assign)
    *new (target) T() = std::move(from);
  else
    new (target) T(std::move(from));
  return std::vector<unsigned char>(target, target + sizeof(T));
}

// The bytes of the record's fields that a move leaves other than the source
// had them: each field's default differs from one of the two fills, so a
// field the move leaves out, and so gives its default, shows. The bytes a
// move construction leaves as the memory had them, whatever it was, are
// padding.
template <class T>
void expectEveryFieldMoves(const char* record) {
  // One fill is not enough: a forgotten int with default 0 goes unnoticed under 0x00 but shows
  // under 0x01, and a forgotten bool with default true the other way round.
  for (const unsigned char fill : {0x00, 0x01}) {
    // The two constructions differ only in what the memory held before, so a byte that differs
    // between them was never written.
    const std::vector<unsigned char> low = movedBytes<T>(fill, 0x00, false),
                                     high = movedBytes<T>(fill, 0xFF, false),
                                     assigned = movedBytes<T>(fill, 0x00, true);
    std::vector<size_t> constructed, assignedWrong;
    for (size_t i = 0; i < sizeof(T); ++i) {
      if (low[i] != high[i]) continue;
      if (low[i] != fill) constructed.push_back(i);
      if (assigned[i] != fill) assignedWrong.push_back(i);
    }
    // The lists hold byte offsets within the record, so a failure prints where the forgotten field
    // lies.
    EXPECT_EQ(constructed, std::vector<size_t>())
        << record << " move construction, bytes " << int(fill);
    EXPECT_EQ(assignedWrong, std::vector<size_t>())
        << record << " move assignment, bytes " << int(fill);
  }
}

// A field added to one of these structs but not to its moves fails here without a new test. A
// further record type has to be listed by hand.
TEST(RecordMoves, HandEveryFieldToTheTarget) {
  expectEveryFieldMoves<stNucLib>("stNucLib");
  expectEveryFieldMoves<stPeak>("stPeak");
  expectEveryFieldMoves<stARoi>("stARoi");
  expectEveryFieldMoves<stCalibrationPoint>("stCalibrationPoint");
}

}  // namespace
