// The source record: construction, setup comparisons and the points made
// from a document's certificate and fitted peaks.
#include "EfficiencySource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "FileKinds.h"
#include "gx.h"

namespace {

using efficiency::tr;

// The -1 stands for a type that was not read. The callers take anything below 0 as missing, so 0
// coming from a document is a real type.
struct DetectorData {
  int type = -1;
  QString name, crystal, serial;
};

// The gx calls report success as 0, which these helpers turn into true. The last three outputs are
// not needed and are passed as null.
bool readDetector(void* doc, DetectorData* d) {
  return gxDETGetDetectorData(doc, &d->type, &d->name, &d->crystal, &d->serial, nullptr, nullptr,
                              nullptr) == 0;
}

bool readDensity(void* doc, double* density) {
  double unc = 0;
  return gxSAMGetSampleDensity(doc, density, &unc) == 0;
}

bool readDistance(void* doc, double* distance) {
  return gxEXPSetupGet(doc, nullptr, nullptr, nullptr, distance) == 0;
}

}  // namespace

// Example: 10000 ± 100 counts, activity 1000 ± 20, 100 s, intensity 0.5 and factor 1 give a
// product of 50000 and an efficiency of 0.2. The relative variances 0.0001 and 0.0004 add to
// 0.0005, so the uncertainty is 0.2 * 0.0224, about 0.0045.
stDataHolder calcPointEfficiency(stDataHolder n, stDataHolder a, stDataHolder t, stDataHolder i,
                                 stDataHolder k) {
  stDataHolder out;
  const double product = k.value * i.value * a.value * t.value;
  // Written as a negation so that a NaN product also returns the zero result; a plain `product <=
  // 0` would let NaN through.
  if (!(product > 0)) return out;
  out.value = n.value / product;
  double variance = 0;
  for (const stDataHolder& q : {n, a, t, i, k})
    if (q.value > 0) variance += (q.uncertainty / q.value) * (q.uncertainty / q.value);
  out.uncertainty = out.value * std::sqrt(variance);
  return out;
}

// The vector is taken by value, so sorting it leaves the caller's order alone.
int chooseFitCandidate(std::vector<FitCandidate> c) {
  // The stable sort keeps the caller's order among equal uncertainties. With the strict comparison
  // in the loop below, the earlier of two such candidates wins when their chi-squares are equal
  // too.
  std::stable_sort(c.begin(), c.end(), [](const FitCandidate& a, const FitCandidate& b) {
    return a.relativeUncertainty < b.relativeUncertainty;
  });
  const int below = static_cast<int>(std::count_if(
      c.begin(), c.end(), [](const FitCandidate& x) { return x.relativeUncertainty < 1; }));
  // Example: uncertainties 0.2, 0.5, 1.5 and 3 with chi-squares 4, 2, 1 and 0.5. Two are below 1,
  // so three are considered and the third wins with 1; the fourth is never looked at, although its
  // chi-square is smaller.
  const int considered = std::min(static_cast<int>(c.size()), std::max(3, below));
  int best = -1;
  double bound = 1e10;
  for (int i = 0; i < considered; ++i)
    if (c[static_cast<size_t>(i)].chi2 < bound) {
      bound = c[static_cast<size_t>(i)].chi2;
      best = c[static_cast<size_t>(i)].degree;
    }
  return best;
}

// ---- Construction and ownership ----

stEfficiencySource::stEfficiencySource() {
  method = 1;
  fitCurveModel = 0;
  polyDegree = 4;
  lowCurveDegree = 0;
  weightWithUncertainty = true;
  coefficients.assign(kCoefficients, stDataHolder());
  covariance = NRmatrix<double>(10, 10, 0.0);
  covarianceLowCurve = NRmatrix<double>(10, 10, 0.0);
  // Made here so that the delegating constructor below gets its scratch document from the same
  // place.
  document = createEmptyDocument();
  resetFit();
}

stEfficiencySource::stEfficiencySource(void* openDocument) : stEfficiencySource() {
  // From here on identity() gives the open document instead of the scratch one, so two sources
  // read from the same open document count as the same in the lists.
  origin = openDocument;
}

stEfficiencySource::~stEfficiencySource() {
  // The pointer is null after a move, so the document is freed once, by the record that ended up
  // with it. The borrowed origin is not freed.
  if (document) gxDelHarlin(&document);
}

// Moving `o` into the base takes only its stEfficiency part, so the members declared in this
// struct can still be read from it afterwards. `reloading` is not carried over and starts as
// false.
stEfficiencySource::stEfficiencySource(stEfficiencySource&& o) noexcept
    : stEfficiency(std::move(o)),
      fitValid(o.fitValid),
      pointCount(o.pointCount),
      document(o.document),
      origin(o.origin),
      fitResults(std::move(o.fitResults)),
      certificateLines(std::move(o.certificateLines)),
      liveTimes(std::move(o.liveTimes)) {
  // Without this both destructors would free the same document.
  o.document = nullptr;
  o.origin = nullptr;
}

stEfficiencySource& stEfficiencySource::operator=(stEfficiencySource&& o) noexcept {
  // A self-move would otherwise free the document and then go on using it.
  if (this == &o) return *this;
  // The old scratch document has to go before the pointer is overwritten, or nothing would be left
  // to free it by.
  if (document) gxDelHarlin(&document);
  stEfficiency::operator=(std::move(o));
  fitValid = o.fitValid;
  reloading = false;
  pointCount = o.pointCount;
  document = o.document;
  origin = o.origin;
  fitResults = std::move(o.fitResults);
  certificateLines = std::move(o.certificateLines);
  liveTimes = std::move(o.liveTimes);
  o.document = nullptr;
  o.origin = nullptr;
  return *this;
}

// ---- Setup ----

bool stEfficiencySource::operator==(const stEfficiencySource& o) const {
  // The suffix of this source, compared with case, decides whether files or setups are compared.
  if (QFileInfo(fileName).suffix() != QLatin1String("gxml")) return fileName == o.fileName;
  // Plain equality covers two densities of 0, where the ratio cannot be formed. Otherwise they may
  // differ by under 1 %: 1.00 matches 1.009 but not 1.02. The distance below has no such
  // tolerance.
  const bool density = sampleDensity == o.sampleDensity ||
                       (sampleDensity > 0 && std::fabs(1 - o.sampleDensity / sampleDensity) < 0.01);
  return detectorType == o.detectorType && detectorSerial == o.detectorSerial &&
         crystal == o.crystal && sampleType == o.sampleType && density &&
         sampleDistance == o.sampleDistance;
}

// Serial "A12", density 1.5 and distance 10 give "A12 - 1.5 g/cm^3 - 10 cm", with the decimal sign
// of the default locale. The label is stored, so it must be rebuilt after a change to any of the
// three.
void stEfficiencySource::rebuildSetupLabel() {
  QString label;
  if (!detectorSerial.isEmpty()) label = detectorSerial + QStringLiteral(" - ");
  label += QStringLiteral("%L1 g/cm^3 - ").arg(sampleDensity, 0, 'g', -1);
  label += QStringLiteral("%L1 cm").arg(sampleDistance, 0, 'g', -1);
  setupLabel = label;
}

// Fills only the fields that are still unset; values the source already has win over the
// document's. It carries on after a gap, so one call reports all of them. `messages` must not be
// null.
bool stEfficiencySource::completeSetupFromDocument(void* doc, QStringList* messages) {
  DetectorData d;
  if (!readDetector(doc, &d)) {
    messages->append(QStringLiteral("- ") + tr("Detector data cannot be read from document"));
    return false;
  }
  bool missing = false;
  auto lack = [&](const char* what) {
    messages->append(QStringLiteral("- ") + tr(what));
    missing = true;
  };
  // Here 0 means unset in the source, while in the document only a negative type is missing.
  if (detectorType == 0) {
    if (d.type < 0)
      lack("Detector type");
    else
      detectorType = d.type;
  }
  struct Text {
    QString* mine;
    const QString& theirs;
    const char* what;
  };
  for (const Text& t :
       {Text{&detectorName, d.name, "Detector name"}, Text{&crystal, d.crystal, "Detector crystal"},
        Text{&detectorSerial, d.serial, "Detector serial number"}}) {
    if (!t.mine->isEmpty()) continue;
    if (!t.theirs.isEmpty())
      *t.mine = t.theirs;
    else
      lack(t.what);
  }
  if (sampleType < 1) {
    int type = -1;
    if (gxSAMGetSampleType(doc, &type) != 0 || type < 0)
      lack("Sample type");
    else
      sampleType = type;
  }
  // The negated test treats NaN like a missing density, as it does for the distance below.
  if (!(sampleDensity > 0)) {
    double v = 0;
    if (!readDensity(doc, &v) || !(v > 0))
      lack("Sample density");
    else
      sampleDensity = v;
  }
  if (!(sampleDistance > 0)) {
    double v = 0;
    if (!readDistance(doc, &v) || !(v > 0))
      lack("Sample-to-detector distance");
    else
      sampleDistance = v;
  }
  // Done even when something is missing, because other fields may just have been filled.
  rebuildSetupLabel();
  return !missing;
}

// `messages` may be null: the itemised comparisons are then skipped, and the result rests on the
// detector serial and on a readable, positive density and distance.
bool stEfficiencySource::isSameSetupAsDocument(void* doc, QStringList* messages) const {
  DetectorData d;
  if (!readDetector(doc, &d)) return false;
  bool mismatch = false;
  auto differ = [&](const char* what) {
    messages->append(QStringLiteral("- ") + tr(what));
    mismatch = true;
  };
  if (messages) {
    if (detectorType != d.type) differ("Detector type");
    // A text missing on either side is not reported as a difference. The serial is held to more at
    // the end, where an empty one against a filled one still gives false, without a message.
    auto both = [](const QString& a, const QString& b) {
      return !a.isEmpty() && !b.isEmpty() && a != b;
    };
    if (both(detectorSerial, d.serial)) differ("Detector serial number");
    if (both(detectorName, d.name)) differ("Detector name");
    if (both(crystal, d.crystal)) differ("Detector crystal");
  }
  double density = 0;
  if (!readDensity(doc, &density) || !(density > 0)) return false;
  // Relative to the document's density: 1.00 here against 1.02 there is a deviation of about
  // 0.0196 and is reported.
  if (messages && std::fabs(1 - sampleDensity / density) > 0.01) differ("Sample density");
  double distance = 0;
  if (!readDistance(doc, &distance) || !(distance > 0)) return false;
  if (messages && distance != sampleDistance) {
    messages->append(QStringLiteral("- ") + tr("Sample-to-detector distance"));
    return false;
  }
  return detectorSerial == d.serial && !mismatch;
}

// ---- Points ----

const stEfficiencyPoint* stEfficiencySource::pointAt(int index) const {
  // The pointer refers into the vector, so adding a point can invalidate it.
  if (index < 0 || index >= static_cast<int>(points.size())) return nullptr;
  return &points[static_cast<size_t>(index)];
}

int stEfficiencySource::countIncludedPoints() const {
  return static_cast<int>(std::count_if(points.begin(), points.end(),
                                        [](const stEfficiencyPoint& p) { return p.include; }));
}

// At least two included points are needed; otherwise both outputs are 0. Two points at the same
// energy do count, so a true result can come with a range of zero width.
bool stEfficiencySource::includedEnergyRange(double* lowest, double* highest) const {
  double lo = 1e13, hi = -1e13;
  int n = 0;
  for (const stEfficiencyPoint& p : points) {
    if (!p.include) continue;
    lo = std::min(lo, p.energy.value);
    hi = std::max(hi, p.energy.value);
    ++n;
  }
  if (n < 2) {
    *lowest = *highest = 0;
    return false;
  }
  *lowest = lo;
  *highest = hi;
  return true;
}

bool stEfficiencySource::includedEnergyRangeAndDocument(void** doc, double* lowest,
                                                        double* highest) const {
  // On failure `doc` is left as it was. On success it receives the scratch document, which the
  // source still owns, so the caller must not free it.
  if (!includedEnergyRange(lowest, highest)) return false;
  *doc = document;
  return true;
}

// The bound is the size of liveTimes, not of points, so a point whose live time has not been
// padded yet gives 0 too.
double stEfficiencySource::liveTimeOf(int index) const {
  return index >= 0 && index < static_cast<int>(liveTimes.size())
             ? liveTimes[static_cast<size_t>(index)]
             : 0.0;
}

bool stEfficiencySource::hasPointFromFile(const QString& path) const {
  // Only the argument is trimmed; the stored names are compared exactly as they are.
  const QString p = path.trimmed();
  return std::any_of(points.begin(), points.end(),
                     [&](const stEfficiencyPoint& x) { return x.fileName == p; });
}

void stEfficiencySource::syncLiveTimes() { liveTimes.resize(points.size(), 0.0); }

void stEfficiencySource::appendPoint(const stEfficiencyPoint& p, double liveTime) {
  // Must come before both additions. With three points and one live time, the list is first padded
  // to three, so that the new time lands at the new point's index 3 and not at 1.
  syncLiveTimes();
  points.push_back(p);
  liveTimes.push_back(liveTime);
  pointCount = static_cast<int>(points.size());
}

// ---- Points from a document ----

bool stEfficiencySource::loadFromDocumentData(void* doc, const QString& path,
                                              QStringList* messages) {
  // Unlike completeSetupFromDocument, this overwrites the whole setup. Gaps in the detector data
  // are only reported, while a missing sample type, density or distance also makes the result
  // false.
  DetectorData d;
  if (!readDetector(doc, &d))
    messages->append(QStringLiteral("- ") + tr("Detector data is missing or not valid."));
  if (d.type < 0)
    messages->append(QStringLiteral("- ") + tr("Detector type is missing or not valid."));
  if (d.name.isEmpty()) messages->append(QStringLiteral("- ") + tr("Detector name is missing."));
  if (d.crystal.isEmpty())
    messages->append(QStringLiteral("- ") + tr("Detector crystal is missing."));
  if (d.serial.isEmpty())
    messages->append(QStringLiteral("- ") + tr("Detector serial number is missing."));
  detectorType = d.type;
  detectorName = d.name;
  crystal = d.crystal;
  detectorSerial = d.serial;

  bool missing = false;
  int type = -1;
  if (gxSAMGetSampleType(doc, &type) != 0 || type < 0) {
    messages->append(QStringLiteral("- ") + tr("Sample type is missing or not valid."));
    missing = true;
  }
  sampleType = type;
  double density = 0;
  if (!readDensity(doc, &density) || !(density > 0)) {
    messages->append(QStringLiteral("- ") + tr("Sample density is missing or not valid."));
    missing = true;
  }
  sampleDensity = density;
  double distance = 0;
  if (!readDistance(doc, &distance) || !(distance > 0)) {
    messages->append(QStringLiteral("- ") +
                     tr("Sample to detector distance is missing or not valid."));
    missing = true;
  }
  sampleDistance = distance;
  rebuildSetupLabel();
  // Run even when the setup is incomplete, so the user sees the setup and the certificate messages
  // together. The local `points` hides the member of that name.
  const bool points = loadCertificatePoints(doc, path, messages);
  return points && !missing;
}

bool stEfficiencySource::loadCertificatePoints(void* doc, const QString& path,
                                               QStringList* messages) {
  // Faults in the certificate or the start time are remembered and the work goes on, while missing
  // peak data ends it at once. A false result can therefore still come with points added.
  bool error = false;
  bool isCertificate = false;
  if (gxCERTIsCertificate(doc, &isCertificate) != 0 || !isCertificate) {
    messages->append(QStringLiteral("- ") + tr("Document doesn't contain certificate data."));
    error = true;
  }
  // The certificate's activities decay to the measurement's start: with the
  // start unknown there is no activity to compare, rather than one at its
  // reference date.
  QDateTime start;
  if (isCertificate && (gxMESGetStart(doc, &start) != 0 || !start.isValid())) {
    messages->append(QStringLiteral("- ") +
                     tr("The measurement start is unknown: the certificate's activities cannot be decayed to it."));
    error = true;
  }
  std::vector<stCertificateLine> lines;
  int count = 0;
  if (gxCERTGetNoOfLines(doc, &count) != 0 || count == 0) error = true;
  for (int i = 0; i < count; ++i) {
    stCertificateLine line;
    if (gxCERTGetLine(doc, i, &line) == 0) lines.push_back(line);
  }
  // One line for one cause: a document without peaks is not a read error.
  int peaks = 0;
  if (gxPEAKGetNumber(doc, &peaks) != 0) {
    messages->append(QStringLiteral("- ") + tr("Error getting peaks data."));
    return false;
  }
  if (peaks <= 0) {
    messages->append(QStringLiteral("- ") + tr("Document has no peaks."));
    return false;
  }
  std::vector<stDataHolder> centroids(static_cast<size_t>(peaks));
  int got = 0;
  if (gxPEAKGetCentroidsN(doc, centroids.data(), peaks, &got) != 0 || got <= 0) {
    messages->append(QStringLiteral("- ") + tr("Error getting peaks data."));
    return false;
  }
  // Keeps only the entries that were filled, and never more than the buffer holds.
  centroids.resize(static_cast<size_t>(std::min(got, peaks)));
  // The later calls identify a peak by its centroid value, not by an index. A peak without an
  // assigned library line, or whose line is not in the certificate, is passed over silently.
  for (const stDataHolder& c : centroids) {
    bool assigned = false;
    stNucLib nuclib;
    if (gxPEAKGetNucLibData(doc, c.value, &assigned, &nuclib) != 0 || !assigned) continue;
    auto match = std::find_if(lines.begin(), lines.end(), [&](const stCertificateLine& l) {
      return l.libraryKey == nuclib.radiationKey;
    });
    if (match == lines.end()) continue;
    stFitResults results;
    // A point needs a readable fit, a library line flagged as analytical and an area above 0.
    if (gxPEAKGetFitResults(doc, c.value, &results) != 0 || !nuclib.analytical ||
        !(results.area.value > 0))
      continue;
    certificateLines.push_back(*match);
    fitResults.push_back(results);
    addPointFromPeak(doc, path, *match, results);
  }
  return !error;
}

void stEfficiencySource::addPointFromPeak(void* doc, const QString& path,
                                          const stCertificateLine& line,
                                          const stFitResults& results) {
  double live = 0, real = 0;
  if (gxSPCGetAcqTimes(doc, &live, &real) != 0) return;
  // The certificate gives intensity in percent and the efficiency formula needs a fraction: 85 ±
  // 0.5 becomes 0.85 ± 0.005.
  const stDataHolder intensity{line.intensity.value * 0.01, line.intensity.uncertainty * 0.01};
  // The document decays a line to the measurement start only when it is
  // dated before it; a line dated at the start needs no decay.
  QDateTime start;
  gxMESGetStart(doc, &start);
  const bool before = line.referenceDate.isValid() && start.isValid() && line.referenceDate < start;
  const stDataHolder activity = before ? line.activityAtMeasurement : line.activity;
  stEfficiencyPoint p;
  p.spare = line.libraryKey;
  p.include = true;
  p.energy = line.energy;
  p.secondPair = results.area;
  // The live time is used, not the real time. It goes in with no uncertainty, as does the factor
  // of 1, so only area, activity and intensity add to the variance.
  p.efficiency = calcPointEfficiency(results.area, activity, {live, 0.0}, intensity, {1.0, 0.0});
  p.weight = 1.0;
  // "Cs-137" at 661.66 with intensity 85.1 becomes "Cs-137 [661.66, I=85.10%]". A name that
  // already has a bracket is kept as it is.
  if (!line.nuclide.isEmpty()) {
    p.label = line.nuclide;
    if (!line.nuclide.contains(QLatin1Char('[')))
      p.label += QStringLiteral(" [%L1, I=%L2%]")
                     .arg(line.energy.value, 0, 'F', 2)
                     .arg(line.intensity.value, 0, 'F', 2);
  } else {
    // The string goes in as the format and comes back as the label; if the call fails the label
    // stays empty.
    QString pattern = QStringLiteral("%s-%a");
    if (gxNUKGetNucLibLabelFormatted(doc, line.libraryKey, line.radiationType, &pattern) == 0)
      p.label = pattern;
  }
  p.fileName = path;
  appendPoint(p, live);
}

// ---- The list ----

bool EfficiencySourceList::insertSorted(std::unique_ptr<stEfficiencySource> source) {
  if (!source || holdsDocumentOf(*source)) return false;
  const double d = source->sampleDistance;
  // With distances 5, 5 and 10 listed, a new 5 goes in at index 1, after the first entry but
  // before the other equal one. The order is set only here, so changing the distance of a listed
  // source does not move it.
  size_t at = 0;
  if (!nodes.empty() && !(d < nodes.front()->sampleDistance)) {
    at = 1;
    while (at < nodes.size() && nodes[at]->sampleDistance < d) ++at;
  }
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), std::move(source));
  return true;
}

void EfficiencySourceList::removeSource(const stEfficiencySource& source) {
  // The match is by document, not by setup. The first hit is enough because insertSorted refuses a
  // second source of the same document. `source` may be the listed record itself and is then gone
  // after the erase.
  auto it = std::find_if(
      nodes.begin(), nodes.end(),
      [&](const std::unique_ptr<stEfficiencySource>& n) { return !n->differsByDocument(source); });
  if (it != nodes.end()) nodes.erase(it);
}

int EfficiencySourceList::indexOf(const stEfficiencySource& source) const {
  // Compares with operator==, so this finds a source of equal setup or file name, which need not
  // be the one holdsDocumentOf would match.
  for (size_t i = 0; i < nodes.size(); ++i)
    if (*nodes[i] == source) return static_cast<int>(i);
  return -1;
}

bool EfficiencySourceList::holdsDocumentOf(const stEfficiencySource& source) const {
  return std::any_of(nodes.begin(), nodes.end(), [&](const std::unique_ptr<stEfficiencySource>& n) {
    return !n->differsByDocument(source);
  });
}

// The list keeps ownership. The pointer survives later insertions, since the records themselves do
// not move, but not the removal of its source or clear().
stEfficiencySource* EfficiencySourceList::at(int index) const {
  return index >= 0 && index < size() ? nodes[static_cast<size_t>(index)].get() : nullptr;
}
