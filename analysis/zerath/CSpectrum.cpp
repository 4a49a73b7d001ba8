#include "CSpectrum.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZERATH_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZERATH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZERATH_POISON(p, n) ((void)(p), (void)(n))
#define ZERATH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

static_assert(SpectrumCounts::kCapacity == CSpectrum::kCapacity, "one capacity for counts and spectrum");
static_assert(SpectrumCounts::kCapacity / 1024 == 32, "a bit for every 1024 channels");

namespace {
int clampCount(int n) { return std::min(std::max(n, 0), CSpectrum::kCapacity); }

constexpr std::size_t kBlockBytes = sizeof(uint32_t) * CSpectrum::kCapacity;
// A page on either side of a block is mapped but never used: the address
// sanitizer reports a read of it, as it would past memory from malloc.
constexpr std::size_t kGuard = 4096;
constexpr std::size_t kMapBytes = kBlockBytes + 2 * kGuard;
constexpr std::size_t kGroup = SpectrumCounts::kGroup;
constexpr uint32_t kAllGroups = 0xFFFFFFFFu;

// The groups of channels 0 .. n - 1.
uint32_t groupsBelow(int n) {
  const int groups = (n + static_cast<int>(kGroup) - 1) / static_cast<int>(kGroup);
  return groups >= 32 ? kAllGroups : (1u << groups) - 1u;
}

// Counts of kCapacity channels, all zero. Blocks are mapped whole (page
// aligned, 1024 channels a page): memory fresh from the system is zero, and
// a page nothing is written to costs nothing.
uint32_t* mapBlock(int protection) {
  void* p = mmap(nullptr, kMapBytes, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  char* const block = static_cast<char*>(p) + kGuard;
  ZERATH_POISON(p, kGuard);
  ZERATH_POISON(block + kBlockBytes, kGuard);
  return reinterpret_cast<uint32_t*>(block);
}

void unmapBlock(uint32_t* block) noexcept {
  char* const p = reinterpret_cast<char*>(block) - kGuard;
  ZERATH_UNPOISON(p, kMapBytes);
  munmap(p, kMapBytes);
}

// The pages of groups [first, last) of a block, made present in one call
// before they are written: where every first write to a page traps into the
// system, and more so in a virtual machine, a spectrum's pages cost about
// half as much this way. The call has a cost of its own, about that of
// seven faults in a fresh process: fewer pages than kPopulatedPages are
// left to their faults. A system without the call leaves them to be
// faulted in one by one, as before.
constexpr std::size_t kPopulatedPages = 8;
void populate(uint32_t* block, std::size_t first, std::size_t last) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (last >= first + kPopulatedPages)
    madvise(block + first * kGroup, (last - first) * kGroup * sizeof(uint32_t), MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)first;
  (void)last;
#endif
}

// One block given back is kept for the next one, its written channels
// zeroed: a process that reads spectrum after spectrum reuses its pages
// instead of having new ones faulted in. It is one for the process, kept
// through an atomic pointer that needs nothing done when a thread or the
// process ends, and whichever thread gives a block back refills it.
std::atomic<uint32_t*> spareBlock{nullptr};

uint32_t* zeroedBlock() {
  if (uint32_t* const spare = spareBlock.exchange(nullptr, std::memory_order_acquire)) return spare;
  return mapBlock(PROT_READ | PROT_WRITE);
}

// True when the block became the spare.
bool keepSpare(uint32_t* block) noexcept {
  uint32_t* none = nullptr;
  return spareBlock.compare_exchange_strong(none, block, std::memory_order_release,
                                            std::memory_order_relaxed);
}

// A spectrum made without counts gets them soon, from a file read into a
// new block: that block is mapped now, while the spectrum is made, rather
// than in the middle of the read. Untouched, it costs no memory.
void prepareSpare() noexcept {
  if (spareBlock.load(std::memory_order_relaxed)) return;
  try {
    uint32_t* const block = mapBlock(PROT_READ | PROT_WRITE);
    if (!keepSpare(block)) unmapBlock(block);
  } catch (const std::bad_alloc&) {
    // The block is made when it is needed.
  }
}

// Gives a block back; `written` has a bit for every group of 1024 channels
// that may hold something other than zero.
void releaseBlock(uint32_t* block, uint32_t written) noexcept {
  if (!block) return;
  if (!spareBlock.load(std::memory_order_relaxed)) {
    for (std::size_t g = 0; g < CSpectrum::kCapacity / kGroup; ++g)
      if ((written >> g) & 1u) std::memset(block + g * kGroup, 0, kGroup * sizeof(uint32_t));
    if (keepSpare(block)) return;
  }
  unmapBlock(block);
}

// The zeros of every spectrum that has no counts of its own, with a guard
// page on either side, among the library's read-only data: a write into
// them faults at once instead of changing what every other one reads, and
// their pages come from the library's file as they are read, without a
// mapping made for them when the first spectrum is.
alignas(kGuard) const uint32_t kSharedZeros[kMapBytes / sizeof(uint32_t)] = {};

uint32_t* sharedZeros() {
#if defined(__SANITIZE_ADDRESS__)
  static const bool guarded = [] {
    const char* const p = reinterpret_cast<const char*>(kSharedZeros);
    ZERATH_POISON(p, kGuard);
    ZERATH_POISON(p + kGuard + kBlockBytes, kGuard);
    return true;
  }();
  (void)guarded;
#endif
  return const_cast<uint32_t*>(kSharedZeros + kGuard / sizeof(uint32_t));
}
}  // namespace

// ---- SpectrumCounts ----

SpectrumCounts::SpectrumCounts(const SpectrumCounts& other) : size_(other.size_), groups_(other.groups_) {
  if (!other.block_) return;
  block_ = zeroedBlock();
  for (std::size_t g = 0; g < kCapacity / kGroup; ++g)
    if ((groups_ >> g) & 1u) std::memcpy(block_ + g * kGroup, other.block_ + g * kGroup, kGroup * sizeof(uint32_t));
}

SpectrumCounts::SpectrumCounts(SpectrumCounts&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      groups_(std::exchange(other.groups_, 0)) {}

SpectrumCounts& SpectrumCounts::operator=(SpectrumCounts other) noexcept {
  std::swap(block_, other.block_);
  std::swap(size_, other.size_);
  std::swap(groups_, other.groups_);
  return *this;
}

SpectrumCounts::~SpectrumCounts() { releaseBlock(block_, groups_); }

void SpectrumCounts::makeRoom(std::size_t n) {
  if (n > kCapacity - size_) throw std::length_error("more counts than a spectrum holds");
  if (!block_) block_ = zeroedBlock();
}

void SpectrumCounts::appendZeros(std::size_t n) {
  if (n == 0) return;
  makeRoom(n);
  size_ += n;
}

void SpectrumCounts::enterGroup(std::size_t g) noexcept {
  // Counts written group after group: the next groups will be written too.
  if (!((groups_ >> (g - 1)) & 1u)) return;
  std::size_t last = g;
  const std::size_t end = std::min(kCapacity / kGroup, g + kGroupsAhead);
  while (last < end && !((groups_ >> last) & 1u)) ++last;
  populate(block_, g, last);
}

uint32_t* SpectrumCounts::appendWritten(std::size_t n) {
  if (n == 0) return block_ + size_;
  makeRoom(n);
  uint32_t* const at = block_ + size_;
  // The groups from the one of the first new channel to the last one's.
  const int firstGroupStart = static_cast<int>(size_ / kGroup * kGroup);
  const uint32_t added = groupsBelow(static_cast<int>(size_ + n)) & ~groupsBelow(firstGroupStart);
  // The caller writes every one of them: their pages come in one call.
  if (added & ~groups_)
    populate(block_, size_ / kGroup, (size_ + n + kGroup - 1) / kGroup);
  groups_ |= added;
  size_ += n;
  return at;
}

char* SpectrumCounts::roomForBytes(std::size_t bytes) noexcept {
  if (size_ != 0 || groups_ != 0 || bytes == 0 || bytes > kCapacity * sizeof(uint32_t))
    return nullptr;
  if (!block_) {
    try {
      block_ = zeroedBlock();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  // Every group the bytes reach is marked before they are written, so that
  // a read that fails halfway leaves nothing behind.
  const std::size_t groups = (bytes + kGroup * sizeof(uint32_t) - 1) / (kGroup * sizeof(uint32_t));
  groups_ = groupsBelow(static_cast<int>(groups * kGroup));
  populate(block_, 0, groups);
  return reinterpret_cast<char*>(block_);
}

void SpectrumCounts::keepInPlace(std::size_t n, std::size_t bytes) noexcept {
  const std::size_t kept = n * sizeof(uint32_t);
  if (bytes > kept) std::memset(reinterpret_cast<char*>(block_) + kept, 0, bytes - kept);
  size_ = n;
}

uint64_t SpectrumCounts::sum(std::size_t first, std::size_t last) const {
  last = std::min(last, size_);
  uint64_t total = 0;
  while (first < last) {
    const std::size_t groupEnd = std::min(last, (first / kGroup + 1) * kGroup);
    if (marked(first))
      for (std::size_t i = first; i < groupEnd; ++i) total += block_[i];
    first = groupEnd;
  }
  return total;
}

bool operator==(const SpectrumCounts& a, const SpectrumCounts& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const SpectrumCounts& a, const std::vector<uint32_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// ---- CSpectrum ----

// Its counts may be written directly, anywhere.
CSpectrum::CSpectrum()
    : counts(zeroedBlock()), channelCount(kCapacity), LWL(0), UWL(kCapacity), liveTime(0.0), realTime(0.0),
      ownsCounts(true), writtenGroups(kAllGroups) {}

CSpectrum::CSpectrum(SharedZeros)
    : counts(sharedZeros()), channelCount(kCapacity), LWL(0), UWL(kCapacity), liveTime(0.0), realTime(0.0),
      ownsCounts(false), writtenGroups(0) {
  prepareSpare();
}

CSpectrum::~CSpectrum() {
  if (ownsCounts) releaseBlock(counts, writtenGroups);
}

void CSpectrum::ownCounts() {
  if (ownsCounts) return;
  counts = zeroedBlock();
  ownsCounts = true;
  writtenGroups = 0;
}

void CSpectrum::moveWindow(int n) {
  const long long upper = static_cast<long long>(LWL) + n - 1;
  if (upper >= 0 && upper <= n) UWL = static_cast<int32_t>(upper);
}

int CSpectrum::SetSpectrum(const uint32_t* src, int n) {
  if (!src) return -101;
  n = clampCount(n);
  ownCounts();
  std::memcpy(counts, src, sizeof(uint32_t) * static_cast<size_t>(n));
  writtenGroups |= groupsBelow(n);
  channelCount = n;
  moveWindow(n);
  return 0;
}

void CSpectrum::TakeCounts(SpectrumCounts&& taken) {
  uint32_t* const block = taken.block_ ? taken.block_ : sharedZeros();
  if (ownsCounts) releaseBlock(counts, writtenGroups);
  counts = block;
  ownsCounts = taken.block_ != nullptr;
  writtenGroups = taken.groups_;
  channelCount = static_cast<int32_t>(taken.size_);
  taken.block_ = nullptr;
  taken.size_ = 0;
  taken.groups_ = 0;
  moveWindow(channelCount);
}

int CSpectrum::GetSpectrum(uint32_t* destination, int n, int* copied) const {
  const int k = std::max(0, std::min(n, static_cast<int>(channelCount)));
  if (k > 0) std::memcpy(destination, counts, sizeof(uint32_t) * static_cast<size_t>(k));
  *copied = k;
  return 0;
}

int CSpectrum::UpdateSpectrum(const uint32_t* src, int n, double live, double real) {
  if (!src) return -101;
  n = clampCount(n);
  ownCounts();
  std::memcpy(counts, src, sizeof(uint32_t) * static_cast<size_t>(n));
  writtenGroups |= groupsBelow(n);
  channelCount = n;
  liveTime = live;
  realTime = real;
  return 0;
}

int CSpectrum::SetLivetime(double t) { liveTime = t; return 0; }
int CSpectrum::GetLivetime(double* t) const { *t = liveTime; return 0; }
int CSpectrum::SetRealtime(double t) { realTime = t; return 0; }
int CSpectrum::GetRealtime(double* t) const { *t = realTime; return 0; }
int CSpectrum::GetNoOfChannels(int* n) const { *n = channelCount; return 0; }

int CSpectrum::SetSpecLWL(int ch) {
  if (ch < 0 || ch > channelCount) return -12;
  LWL = ch;
  return 0;
}

int CSpectrum::SetSpecUWL(int ch) {
  if (ch < 0 || ch > channelCount) return -12;
  UWL = ch;
  return 0;
}

int CSpectrum::GetSpecLWL(int* ch) const { *ch = LWL; return 0; }
int CSpectrum::GetSpecUWL(int* ch) const { *ch = UWL; return 0; }

int CSpectrum::GetCountsOfChn(int ch, uint32_t* count) const {
  if (ch < 0 || ch >= channelCount) return -12;
  *count = counts[ch];
  return 0;
}

int CSpectrum::GetCPSofChn(int ch, double* rate) const {
  if (ch < 0 || ch >= channelCount) return -12;
  *rate = liveTime == 0.0 ? 0.0 : counts[ch] / liveTime;
  return 0;
}

int CSpectrum::GetSpctMinMax(int first, int last, double* min, double* max) const {
  if (first < 0) first = 0;
  const int end = (last != 0 && last < channelCount) ? last : channelCount - 1;
  if (end < first) {
    *min = 0.0;
    *max = 0.0;
    return 0;
  }
  double lo = DBL_MAX;
  double hi = DBL_MIN;
  for (int ch = first; ch <= end; ++ch) {
    const double c = counts[ch];
    if (c < lo) lo = c;
    if (c > hi) hi = c;
  }
  *min = lo == DBL_MAX ? 0.0 : lo;
  *max = hi == DBL_MIN ? 0.0 : hi;
  return 0;
}

extern "C" {

int JSPCAddSpectrum(const uint32_t* counts, int n, CSpectrum** handle) {
  std::unique_ptr<CSpectrum> s(new CSpectrum(CSpectrum::SharedZeros{}));
  s->SetSpectrum(counts, n);
  *handle = s.release();
  return 0;
}

int JSPCDelSpectrum(CSpectrum** handle) {
  if (!handle || !*handle) return -101;
  delete *handle;
  *handle = nullptr;
  return 0;
}

#define JSPC_CALL(expr) \
  if (!h) return -102;  \
  return h->expr

int JSPCSetSpectrum(CSpectrum* h, const uint32_t* c, int n) { JSPC_CALL(SetSpectrum(c, n)); }
int JSPCGetSpectrum(CSpectrum* h, uint32_t* d, int n, int* copied) { JSPC_CALL(GetSpectrum(d, n, copied)); }
int JSPCUpdateSpectrum(CSpectrum* h, const uint32_t* c, int n, double l, double r) { JSPC_CALL(UpdateSpectrum(c, n, l, r)); }
int JSPCSetLivetime(CSpectrum* h, double t) { JSPC_CALL(SetLivetime(t)); }
int JSPCGetLivetime(CSpectrum* h, double* t) { JSPC_CALL(GetLivetime(t)); }
int JSPCSetRealtime(CSpectrum* h, double t) { JSPC_CALL(SetRealtime(t)); }
int JSPCGetRealtime(CSpectrum* h, double* t) { JSPC_CALL(GetRealtime(t)); }
int JSPCSetSpecLWL(CSpectrum* h, int ch) { JSPC_CALL(SetSpecLWL(ch)); }
int JSPCGetSpecLWL(CSpectrum* h, int* ch) { JSPC_CALL(GetSpecLWL(ch)); }
int JSPCSetSpecUWL(CSpectrum* h, int ch) { JSPC_CALL(SetSpecUWL(ch)); }
int JSPCGetSpecUWL(CSpectrum* h, int* ch) { JSPC_CALL(GetSpecUWL(ch)); }
int JSPCGetNoOfChns(CSpectrum* h, int* n) { JSPC_CALL(GetNoOfChannels(n)); }
int JSPCGetSpctMinMax(CSpectrum* h, int f, int l, double* mn, double* mx) { JSPC_CALL(GetSpctMinMax(f, l, mn, mx)); }
int JSPCGetCountsOfChn(CSpectrum* h, int ch, uint32_t* c) { JSPC_CALL(GetCountsOfChn(ch, c)); }
int JSPCGetCPSOfChn(CSpectrum* h, int ch, double* r) { JSPC_CALL(GetCPSofChn(ch, r)); }

#undef JSPC_CALL
}
