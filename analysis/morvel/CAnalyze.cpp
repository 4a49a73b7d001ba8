/*
 * Keeps the settings, peak lists and results that the search, limits, region and fit steps share,
 * and manages the memory of their three work arrays. Setters store links and settings unchecked,
 * and getters read list entries only below the list's count; methods answer 0 or a negative code.
 * The work arrays start on a shared block of zeros, move to the object's own block at the first
 * clearWork, and may pass at destruction through a small pool to a later object. That pool is
 * guarded by a mutex, while an object's own members have no lock. Fit slots get their first values
 * on demand, and TakeFitSetup copies them so that a second object can fit separately.
 */
#include "CAnalyze.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {
constexpr int kErrNullLink = -102;
// Same number as a null link, so the value alone does not tell a caller which of the two was
// missing.
constexpr int kErrNullOutput = -102;
constexpr int kErrListFull = -12;
// A delete outside the list answers -13, where reading or setting an entry outside it answers -14.
constexpr int kErrBadDelete = -13;
constexpr int kErrBadIndex = -14;

// A getter refuses a null output rather than write through it.
template <class T>
int give(T* out, const T& value) {
  if (!out) return kErrNullOutput;
  *out = value;
  return 0;
}
}  // namespace

// The thrown value is a plain int, so a handler for std::exception does not match it; it takes a
// catch (int) or a catch-all.
void ThrowNumericalFailure() { throw -999; }

namespace {
// Three arrays of 32768 doubles lie in one block: 98304 values of 8 bytes, which is 768 KB.
constexpr std::size_t kWorkValues = 3 * static_cast<std::size_t>(CAnalyze::kWorkLength);

// Blocks that objects gone before gave back cleared, for the next ones: a
// batch's documents each took a block from calloc, which cleared all
// 768 KB again, where a spectrum's steps write a few channels' worth.
struct KeptBlocks {
  // Bounds what the pool can hold on to for the life of the process: two blocks, 1.5 MB.
  static constexpr int kMax = 2;
  std::mutex mutex;
  double* blocks[kMax] = {};
  // Blocks 0 .. count - 1 are owned by the pool and hold zeros only; pointers at or above count
  // are stale and belong to someone else.
  int count = 0;
};

// The initialisation of a local static is thread-safe, so objects first made on several threads
// still get the same pool.
KeptBlocks& keptBlocks() {
  // Never destroyed: an object may go after the static ones at exit.
  static KeptBlocks* const kept = new KeptBlocks;
  return *kept;
}

double* zeroedWork() {
  {
    // The inner scope ends the lock before calloc runs, so one thread's allocation does not hold
    // up the others.
    KeptBlocks& k = keptBlocks();
    std::lock_guard<std::mutex> lock(k.mutex);
    // Taking the block lowers the count, which hands ownership to the caller. It needs no
    // clearing, as the destructor gives blocks back cleared.
    if (k.count > 0) return k.blocks[--k.count];
  }
  void* p = std::calloc(kWorkValues, sizeof(double));
  if (!p) throw std::bad_alloc();
  return static_cast<double*>(p);
}

// Takes a block that holds zeros only, or leaves it to its owner.
bool keepBlock(double* block) noexcept {
  KeptBlocks& k = keptBlocks();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.count >= KeptBlocks::kMax) return false;
  k.blocks[k.count++] = block;
  return true;
}

// Whether a block given back now would be kept: one that would not goes
// to the heap as it is, not cleared first for no one.
bool roomForBlock() noexcept {
  KeptBlocks& k = keptBlocks();
  std::lock_guard<std::mutex> lock(k.mutex);
  return k.count < KeptBlocks::kMax;
}

// The contents are indeterminate, so this block must never serve as work memory; clearWork only
// holds it for a moment and frees it unread.
double* reservedWork() {
  void* p = std::malloc(kWorkValues * sizeof(double));
  if (!p) throw std::bad_alloc();
  return static_cast<double*>(p);
}

// Read-only, so that a step writing before clearWork faults at once instead
// of changing what every other object reads. The three arrays share it: it
// is only read, and only within kWorkLength. Among the library's read-only
// data it needs no mapping of its own when the first object is made.
alignas(4096) const double kSharedZeros[CAnalyze::kWorkLength] = {};

// The cast only lets the members have one pointer type for the shared and the own block. Writing
// through the result is undefined behaviour, since the array is const; clearWork must swap the
// pointers first.
double* sharedZeros() { return const_cast<double*>(kSharedZeros); }
}  // namespace

// The blocks come from malloc and calloc, so they must go back through free; the default deleter
// of a unique_ptr to an array would call delete[] on them.
void CAnalyze::FreeWork::operator()(double* p) const noexcept { std::free(p); }

// Empty lists are marked by counts of 0, but the regions by a last index of -1. The value lists
// are left indeterminate here, so nothing may read an entry before its count covers it. Until a
// limits step runs, the stored limits are the full range 0 .. 32767.
CAnalyze::CAnalyze()
    : spectrum(nullptr),
      energyCal(nullptr),
      fwhmCal(nullptr),
      psMethod(4),
      psBegin(0),
      psEnd(32767),
      psSensitivity(3.5),
      psFilterWidth(4),
      psFixShape(0.0),
      psTrim(false),
      foundCount(0),
      foundEnabled{},
      plMethod(1),
      plCentroid(0),
      plBegin(0),
      plEnd(32767),
      plFixCalib(true),
      plNSigma(2.5),
      plLeft(0),
      plRight(32767),
      manualCount(0),
      poAddFoundPeaks(true),
      poMethod(0),
      poChannels(3),
      poFactor(1.0),
      roiPeakCount(0),
      roiLastIndex(-1),
      pfMethod(0),
      pfFirst(0),
      pfLast(0),
      pfCount(0),
      nPar(0),
      pfFitCentroid{},
      pfFitFWHM{},
      fitChiSq(0.0),
      fitCovariance(),
      pfBackground(nullptr),
      diff1(sharedZeros()),
      diff2(sharedZeros()),
      filterSigma(sharedZeros()) {}

CAnalyze::~CAnalyze() {
  // A block may be held without workZeroed_ being set, if zeroedWork threw after the reserved
  // block was stored. It has indeterminate contents and must not reach the pool, so work_ just
  // frees it.
  if (!workZeroed_ || !roomForBlock()) return;
  // Cleared as far as the steps wrote, the block serves the next object.
  for (double* a : {diff1, diff2, filterSigma}) std::fill(a, a + workWritten_, 0.0);
  // The room seen above may be gone by now, as the lock was dropped in between. Then keepBlock
  // refuses and work_ frees the block; release comes only after a success, so the block has
  // exactly one owner.
  if (keepBlock(work_.get())) (void)work_.release();
}

void CAnalyze::readyFitSlots(int n) {
  // Callers may ask for more slots than the lists have; the cap keeps the loop inside the arrays.
  n = std::min(n, kListCapacity);
  // Starts at the first slot never used: with 3 slots ready and n = 5 it writes slots 3 and 4 and
  // leaves the windows and results of 0 .. 2 alone.
  for (int i = fitSlotsReady_; i < n; ++i) {
    pfCentroidWindow[i] = 10.0;
    pfFWHMWindow[i] = 1.0;
    fitHeight[i] = fitHeightUnc[i] = 0.0;
    fitCentroid[i] = fitCentroidUnc[i] = 0.0;
    fitFWHM[i] = fitFWHMUnc[i] = 0.0;
    fitSkew[i] = fitSkewUnc[i] = 0.0;
    fitUnconverged[i] = false;
  }
  // A smaller n must not lower the mark, or the next call would reset slots that are in use.
  fitSlotsReady_ = std::max(fitSlotsReady_, n);
}

// The fit limits, chi-square and covariance are not taken over; they stay as this object had them.
void CAnalyze::TakeFitSetup(const CAnalyze& from) {
  spectrum = from.spectrum;
  energyCal = from.energyCal;
  fwhmCal = from.fwhmCal;
  pfMethod = from.pfMethod;
  plNSigma = from.plNSigma;
  pfSeeded = from.pfSeeded;
  pfSeed = from.pfSeed;
  // With the list emptied, the positions and fit flags of `from` need no copying; each add writes
  // them afresh.
  pfCount = 0;
  pfBackground = nullptr;
  // The slots keep their windows from one list to the next.
  const int n = from.fitSlotsReady_;
  // Only the slots made ready in `from` are copied, because those beyond hold indeterminate
  // values.
  std::copy(from.pfCentroidWindow, from.pfCentroidWindow + n, pfCentroidWindow);
  std::copy(from.pfFWHMWindow, from.pfFWHMWindow + n, pfFWHMWindow);
  std::copy(from.fitHeight, from.fitHeight + n, fitHeight);
  std::copy(from.fitHeightUnc, from.fitHeightUnc + n, fitHeightUnc);
  std::copy(from.fitCentroid, from.fitCentroid + n, fitCentroid);
  std::copy(from.fitCentroidUnc, from.fitCentroidUnc + n, fitCentroidUnc);
  std::copy(from.fitFWHM, from.fitFWHM + n, fitFWHM);
  std::copy(from.fitFWHMUnc, from.fitFWHMUnc + n, fitFWHMUnc);
  std::copy(from.fitSkew, from.fitSkew + n, fitSkew);
  std::copy(from.fitSkewUnc, from.fitSkewUnc + n, fitSkewUnc);
  std::copy(from.fitUnconverged, from.fitUnconverged + n, fitUnconverged);
  // Set to n even if this object had more slots ready: with 20 here and 5 in `from`, slots 5 .. 19
  // get their first values again when next reached, instead of keeping old ones.
  fitSlotsReady_ = n;
}

void CAnalyze::clearWork(std::initializer_list<double*> arrays, int n) {
  if (!workZeroed_) {
    // Nothing was written yet (workWritten_ is 0), so nothing to clear. The
    // reserved block, never touched, goes back once the zeroed one is held.
    work_.reset(reservedWork());
    work_.reset(zeroedWork());
    // Set only once both allocations have succeeded. If either throws, the flag stays false, the
    // array pointers still show the shared zeros, and a later call can try again.
    workZeroed_ = true;
    diff1 = work_.get();
    // The block is split at values 0, 32768 and 65536, one full-length array each.
    diff2 = diff1 + kWorkLength;
    filterSigma = diff2 + kWorkLength;
  } else {
    // Uses the extent of the earlier steps, so it must run before workWritten_ takes the new one;
    // otherwise a shorter step would leave old values above its own range.
    for (double* a : arrays) std::fill(a, a + workWritten_, 0.0);
  }
  // A negative n counts as 0, and one above 32768 is cut to it, so that later fills up to
  // workWritten_ stay inside each array.
  n = std::clamp(n, 0, kWorkLength);
  // The mark may shrink only when all three arrays were just cleared. After a step on 8192
  // channels, clearing three for 4096 sets it to 4096; clearing one leaves it at 8192, since the
  // other two may still hold values up to there.
  workWritten_ = arrays.size() == 3 ? n : std::max(workWritten_, n);
}

// Links.

int CAnalyze::SetSpectrum(CSpectrum* s) { spectrum = s; return 0; }
int CAnalyze::SetEnergyCal(CCalEn* cal) { energyCal = cal; return 0; }
int CAnalyze::SetFWHMCal(CCalFWHM* cal) { fwhmCal = cal; return 0; }
int CAnalyze::SetPFBackground(CBackground* background) { pfBackground = background; return 0; }
int CAnalyze::GetSpectrum(CSpectrum*) const { return spectrum ? 0 : kErrNullLink; }
int CAnalyze::GetEnergyCal(CCalEn*) const { return energyCal ? 0 : kErrNullLink; }
int CAnalyze::GetFWHMCal(CCalFWHM*) const { return fwhmCal ? 0 : kErrNullLink; }
// A missing background is not reported as an error: the answer is 0 either way.
int CAnalyze::GetPFBackground(CBackground*) const { return 0; }

// Settings: stored as given, checked by the step that reads them.

int CAnalyze::SetPSMethod(int m) { psMethod = m; return 0; }
int CAnalyze::GetPSMethod(int* m) const { return give(m, psMethod); }
int CAnalyze::SetPSBegin(int ch) { psBegin = ch; return 0; }
int CAnalyze::GetPSBegin(int* ch) const { return give(ch, psBegin); }
int CAnalyze::SetPSEnd(int ch) { psEnd = ch; return 0; }
int CAnalyze::GetPSEnd(int* ch) const { return give(ch, psEnd); }
int CAnalyze::SetPSSensitivity(double s) { psSensitivity = s; return 0; }
int CAnalyze::GetPSSensitivity(double* s) const { return give(s, psSensitivity); }
int CAnalyze::SetPSFilterWidth(int w) { psFilterWidth = w; return 0; }
int CAnalyze::GetPSFilterWidth(int* w) const { return give(w, psFilterWidth); }
int CAnalyze::SetPSFixShape(double fwhm) { psFixShape = fwhm; return 0; }
int CAnalyze::GetPSFixShape(double* fwhm) const { return give(fwhm, psFixShape); }
int CAnalyze::SetPSTrim(bool trim) { psTrim = trim; return 0; }
int CAnalyze::GetPSTrim(bool* trim) const { return give(trim, psTrim); }

int CAnalyze::SetPLMethod(int m) { plMethod = m; return 0; }
int CAnalyze::GetPLMethod(int* m) const { return give(m, plMethod); }
int CAnalyze::SetPLCentroid(int ch) { plCentroid = ch; return 0; }
int CAnalyze::GetPLCentroid(int* ch) const { return give(ch, plCentroid); }
int CAnalyze::SetPLBegin(int ch) { plBegin = ch; return 0; }
int CAnalyze::GetPLBegin(int* ch) const { return give(ch, plBegin); }
int CAnalyze::SetPLEnd(int ch) { plEnd = ch; return 0; }
int CAnalyze::GetPLEnd(int* ch) const { return give(ch, plEnd); }
int CAnalyze::SetPLFixCalib(bool fixed) { plFixCalib = fixed; return 0; }
int CAnalyze::GetPLFixCalib(bool* fixed) const { return give(fixed, plFixCalib); }
int CAnalyze::SetPLNSigma(double n) { plNSigma = n; return 0; }
int CAnalyze::GetPLNSigma(double* n) const { return give(n, plNSigma); }

int CAnalyze::SetPOMethod(int m) { poMethod = m; return 0; }
int CAnalyze::GetPOMethod(int* m) const { return give(m, poMethod); }
int CAnalyze::SetPOChannels(int n) { poChannels = n; return 0; }
int CAnalyze::GetPOChannels(int* n) const { return give(n, poChannels); }
int CAnalyze::SetPOFactor(double f) { poFactor = f; return 0; }
int CAnalyze::GetPOFactor(double* f) const { return give(f, poFactor); }
int CAnalyze::SetPOAddFoundPeaks(bool add) { poAddFoundPeaks = add; return 0; }
int CAnalyze::GetPOAddFoundPeaks(bool* add) const { return give(add, poAddFoundPeaks); }

int CAnalyze::SetPFMethod(int m) { pfMethod = m; return 0; }
int CAnalyze::GetPFMethod(int* m) const { return give(m, pfMethod); }
int CAnalyze::SetPFFitLimits(int first, int last) {
  pfFirst = first;
  pfLast = last;
  return 0;
}
int CAnalyze::GetPFFitLimits(int* first, int* last) const {
  // Both outputs are checked before either is written, so a refused call leaves them untouched.
  if (!first || !last) return kErrNullOutput;
  *first = pfFirst;
  *last = pfLast;
  return 0;
}

// Found-peak list.

int CAnalyze::PS_ClearPeaks() { foundCount = 0; return 0; }
int CAnalyze::GetPSNrFound(int* n) const { return give(n, foundCount); }

int CAnalyze::GetPSCentroid(int i, double* centroid) const {
  if (!centroid) return kErrNullOutput;
  // The bound is the count and not the capacity: entries from foundCount on may be left from an
  // earlier list or never written. The output is checked first, so a null output with a bad index
  // answers -102.
  if (i < 0 || i >= foundCount) return kErrBadIndex;
  *centroid = foundCentroid[i];
  return 0;
}

int CAnalyze::GetPSCentroidUnc(int i, double* unc) const {
  if (!unc) return kErrNullOutput;
  if (i < 0 || i >= foundCount) return kErrBadIndex;
  *unc = foundCentroidUnc[i];
  return 0;
}

int CAnalyze::GetPSSignificance(int i, double* significance) const {
  if (!significance) return kErrNullOutput;
  if (i < 0 || i >= foundCount) return kErrBadIndex;
  *significance = foundSignificance[i];
  return 0;
}

int CAnalyze::SetPSEnabled(int i, bool enabled) {
  if (i < 0 || i >= foundCount) return kErrBadIndex;
  foundEnabled[i] = enabled;
  return 0;
}

int CAnalyze::GetPSEnabled(int i, bool* enabled) const {
  if (!enabled) return kErrNullOutput;
  if (i < 0 || i >= foundCount) return kErrBadIndex;
  *enabled = foundEnabled[i];
  return 0;
}

int CAnalyze::GetPLResults(int* left, int* right) const {
  if (!left || !right) return kErrNullOutput;
  *left = plLeft;
  *right = plRight;
  return 0;
}

// Manual peaks and regions.

int CAnalyze::PO_AddManualPeak(double position) {
  if (manualCount >= kListCapacity) return kErrListFull;
  manualPeaks[manualCount++] = position;
  return 0;
}

int CAnalyze::PO_GetManualPeak(int i, double* position) const {
  if (!position) return kErrNullOutput;
  if (i < 0 || i >= manualCount) return kErrBadIndex;
  *position = manualPeaks[i];
  return 0;
}

int CAnalyze::PO_DelManualPeak(int i) {
  if (i < 0 || i >= manualCount) return kErrBadDelete;
  // Closes the gap by moving the later entries down one: deleting entry 1 of 10, 20, 30 leaves 10,
  // 30. The ranges overlap, which std::copy allows because the destination starts before the
  // source. For the last entry the range is empty.
  std::copy(manualPeaks + i + 1, manualPeaks + manualCount, manualPeaks + i);
  --manualCount;
  return 0;
}

int CAnalyze::PO_ClearManualPeaks() { manualCount = 0; return 0; }

int CAnalyze::PO_GetNrOfManualPeaks(int* n) const {
  // A null output is skipped and still answers 0, unlike the getters built on give.
  if (n) *n = manualCount;
  return 0;
}

int CAnalyze::GetPONrRois(int* n) const {
  // Turns the last index into a count: -1 gives 0 regions, 4 gives 5.
  if (n) *n = roiLastIndex + 1;
  return 0;
}

int CAnalyze::GetPORoi(int i, int* left, int* right, int* firstPeak, int* peakNumber) const {
  if (!left || !right || !firstPeak || !peakNumber) return kErrNullOutput;
  // roiLastIndex is itself a valid index, hence > and not >=; at -1 every i is refused.
  if (i < 0 || i > roiLastIndex) return kErrBadIndex;
  *left = roiLeft[i];
  *right = roiRight[i];
  *firstPeak = roiFirstPeak[i];
  *peakNumber = roiPeakNumber[i];
  return 0;
}

int CAnalyze::GetPORoiPeak(int i, double* position) const {
  if (!position) return kErrNullOutput;
  if (i < 0 || i >= roiPeakCount) return kErrBadIndex;
  *position = roiPeaks[i];
  return 0;
}

// Fit list. Deleting or clearing entries leaves the result slots alone: they
// belong to the last fit, not to the list.

int CAnalyze::PF_AddPeak(double position, bool fitC, bool fitW) {
  if (pfCount >= kListCapacity) return kErrListFull;
  // Must come before the count grows, so that a slot used for the first time has windows and
  // results. A slot used before keeps its windows: after an add with windows 5 and 2 and a clear,
  // a plain add into slot 0 still has 5 and 2.
  readyFitSlots(pfCount + 1);
  pfPosition[pfCount] = position;
  pfFitCentroid[pfCount] = fitC;
  pfFitFWHM[pfCount] = fitW;
  ++pfCount;
  return 0;
}

int CAnalyze::PF_AddPeak(double position, bool fitC, bool fitW, double centroidWindow,
                         double fwhmWindow) {
  if (pfCount >= kListCapacity) return kErrListFull;
  // Needed here although the other overload calls it too: on a new slot that later call would
  // otherwise put 10 and 1 over the windows written below.
  readyFitSlots(pfCount + 1);
  pfCentroidWindow[pfCount] = centroidWindow;
  pfFWHMWindow[pfCount] = fwhmWindow;
  // Writes the position and flags and raises the count. Its capacity check cannot fail here, as
  // pfCount has not changed since the one above.
  return PF_AddPeak(position, fitC, fitW);
}

int CAnalyze::PF_GetPeak(int i, double* position, bool* fitC, bool* fitW) const {
  if (!isFitEntry(i)) return kErrBadIndex;
  // Each output is optional, so a caller can ask for just the values it needs.
  if (position) *position = pfPosition[i];
  if (fitC) *fitC = pfFitCentroid[i];
  if (fitW) *fitW = pfFitFWHM[i];
  return 0;
}

int CAnalyze::PF_DelPeak(int i) {
  if (!isFitEntry(i)) return kErrBadDelete;
  const int tail = pfCount;
  std::copy(pfPosition + i + 1, pfPosition + tail, pfPosition + i);
  std::copy(pfFitCentroid + i + 1, pfFitCentroid + tail, pfFitCentroid + i);
  std::copy(pfFitFWHM + i + 1, pfFitFWHM + tail, pfFitFWHM + i);
  // The windows belong to the entry and move with it. The slot freed at the end keeps its old
  // windows, which a plain add there then takes up.
  std::copy(pfCentroidWindow + i + 1, pfCentroidWindow + tail, pfCentroidWindow + i);
  std::copy(pfFWHMWindow + i + 1, pfFWHMWindow + tail, pfFWHMWindow + i);
  --pfCount;
  return 0;
}

int CAnalyze::PF_ClearPeaks() { pfCount = 0; return 0; }

int CAnalyze::PF_GetNrPeaks(int* n) const {
  if (n) *n = pfCount;
  return 0;
}

int CAnalyze::GetPFNrOfPeaks(int* n) const { return PF_GetNrPeaks(n); }

int CAnalyze::SetPFFitFWHM(int i, bool fit) {
  if (!isFitEntry(i)) return kErrBadIndex;
  pfFitFWHM[i] = fit;
  return 0;
}

int CAnalyze::GetPFFitFWHM(int i, bool* fit) const {
  if (!fit) return kErrNullOutput;
  if (!isFitEntry(i)) return kErrBadIndex;
  *fit = pfFitFWHM[i];
  return 0;
}

int CAnalyze::SetPFFitCentroid(int i, bool fit) {
  if (!isFitEntry(i)) return kErrBadIndex;
  pfFitCentroid[i] = fit;
  return 0;
}

int CAnalyze::GetPFFitCentroid(int i, bool* fit) const {
  if (!fit) return kErrNullOutput;
  if (!isFitEntry(i)) return kErrBadIndex;
  *fit = pfFitCentroid[i];
  return 0;
}

// Fit results.

int CAnalyze::GetPFChiSq(double* chi2) const {
  if (chi2) *chi2 = fitChiSq;
  return 0;
}

int CAnalyze::GetPFRefused(bool* refused) const {
  if (refused) *refused = fitRefused;
  return 0;
}

int CAnalyze::GetPFUnconverged(int i, bool* unconverged) const {
  if (!unconverged) return kErrNullOutput;
  if (!isFitEntry(i)) return kErrBadIndex;
  *unconverged = fitUnconverged[i];
  return 0;
}

int CAnalyze::GetPFFittedPars(int i, double* centroid, double* centroidUnc, double* height,
                              double* heightUnc, double* fwhm, double* fwhmUnc) const {
  // Tests only that the entry is in the list, not that a fit has run: an entry in a slot no fit
  // has written reads as 0 throughout.
  if (!isFitEntry(i)) return kErrBadIndex;
  double c = fitCentroid[i], cu = fitCentroidUnc[i];
  // For the skewed shape the stored centroid is its location, so the mean and its uncertainty are
  // worked out here, into locals because either output may be null. The method set at the time of
  // the call decides, not the one in force during the fit.
  if (pfMethod == 1) SkewedCentroid(i, &c, &cu);
  if (centroid) *centroid = c;
  if (centroidUnc) *centroidUnc = cu;
  if (height) *height = fitHeight[i];
  if (heightUnc) *heightUnc = fitHeightUnc[i];
  if (fwhm) *fwhm = fitFWHM[i];
  if (fwhmUnc) *fwhmUnc = fitFWHMUnc[i];
  return 0;
}

int CAnalyze::GetPFFittedGaussPars(int i, double* centroid, double* centroidUnc, double* height,
                                   double* heightUnc, double* fwhm, double* fwhmUnc) const {
  // Gives the same values as GetPFFittedPars, including the mean in place of the location under
  // method 1.
  return GetPFFittedPars(i, centroid, centroidUnc, height, heightUnc, fwhm, fwhmUnc);
}

int CAnalyze::GetPFFittedSkewGaussPars(int i, double* centroid, double* height, double* fwhm,
                                       double* skew) const {
  if (!isFitEntry(i)) return kErrBadIndex;
  // The location is given as stored, without the conversion to the mean, so under method 1 it can
  // differ from what GetPFFittedPars gives for the same entry.
  if (centroid) *centroid = fitCentroid[i];
  if (height) *height = fitHeight[i];
  if (fwhm) *fwhm = fitFWHM[i];
  if (skew) *skew = fitSkew[i];
  return 0;
}
