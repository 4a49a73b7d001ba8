// One gamma spectrum. Morvel and Lunwik keep a pointer to this object and
// read `counts` and `channelCount` directly, so the field order is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CSpectrum;
extern "C" int JSPCAddSpectrum(const uint32_t* counts, int n, CSpectrum** handle);

// Counts for a spectrum to take over as they are (CSpectrum::TakeCounts):
// room for CSpectrum::kCapacity channels, every channel from size() on 0.
// The room is made with the first count, zero already, and a zero is never
// written: only the pages that hold counts are touched, and sum() reads no
// others.
class SpectrumCounts {
 public:
  using value_type = uint32_t;
  using const_iterator = const uint32_t*;
  using iterator = const_iterator;
  static constexpr std::size_t kCapacity = 32768;
  static constexpr std::size_t kGroup = 1024;  // channels of one 4 KB page

  SpectrumCounts() noexcept = default;
  SpectrumCounts(const SpectrumCounts& other);
  SpectrumCounts(SpectrumCounts&& other) noexcept;
  SpectrumCounts& operator=(SpectrumCounts other) noexcept;
  ~SpectrumCounts();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t operator[](std::size_t i) const { return block_[i]; }
  const uint32_t* begin() const { return block_; }
  const uint32_t* end() const { return block_ + size_; }

  // Past kCapacity channels these throw std::length_error.
  void push_back(uint32_t count) {
    if (!block_ || size_ >= kCapacity) makeRoom(1);
    if (count != 0) write(size_, count);
    ++size_;
  }
  void appendZeros(std::size_t n);
  // Room for n counts, which the caller writes there; they count as written.
  uint32_t* appendWritten(std::size_t n);
  // Channel i, below size().
  void set(std::size_t i, uint32_t count) {
    if (count != 0 || marked(i)) write(i, count);
  }
  // The sum of channels first .. last - 1.
  uint64_t sum(std::size_t first, std::size_t last) const;

  // The counts' own memory, for a file's `bytes` bytes read straight into
  // it and made counts there (keepInPlace): nullptr where counts were
  // written already or the bytes do not fit. Until then the counts are
  // empty; what is left in the memory is cleared when they are released.
  char* roomForBytes(std::size_t bytes) noexcept;
  // The first n channels of that room are the counts; the room's other
  // bytes, up to `bytes`, read 0 again.
  void keepInPlace(std::size_t n, std::size_t bytes) noexcept;

 private:
  friend class CSpectrum;
  // Room for n more counts, or std::length_error.
  void makeRoom(std::size_t n);
  void write(std::size_t i, uint32_t count) {
    if (!marked(i) && (i / kGroup) % kGroupsAhead == 1) enterGroup(i / kGroup);
    block_[i] = count;
    groups_ |= 1u << (i / kGroup);
  }
  // The first write into group g, one of 1, 9, 17 and 25: where the counts
  // come group after group, the pages of the next kGroupsAhead groups are
  // made present at once.
  static constexpr std::size_t kGroupsAhead = 8;
  void enterGroup(std::size_t g) noexcept;
  bool marked(std::size_t i) const { return (groups_ >> (i / kGroup)) & 1u; }

  uint32_t* block_ = nullptr;
  std::size_t size_ = 0;
  // A bit for every 1024 channels where a count was written.
  uint32_t groups_ = 0;
};

bool operator==(const SpectrumCounts& a, const SpectrumCounts& b);
bool operator==(const SpectrumCounts& a, const std::vector<uint32_t>& b);
inline bool operator==(const std::vector<uint32_t>& a, const SpectrumCounts& b) { return b == a; }
inline bool operator!=(const SpectrumCounts& a, const SpectrumCounts& b) { return !(a == b); }
inline bool operator!=(const SpectrumCounts& a, const std::vector<uint32_t>& b) { return !(a == b); }

class CSpectrum {
 public:
  static constexpr int kCapacity = 32768;

  CSpectrum();
  virtual ~CSpectrum();
  CSpectrum(const CSpectrum&) = delete;
  CSpectrum& operator=(const CSpectrum&) = delete;

  int SetSpectrum(const uint32_t* counts, int n);
  // The counts' own memory becomes the spectrum's: channels past them are 0,
  // and the counts are left empty. The window moves as with SetSpectrum.
  void TakeCounts(SpectrumCounts&& counts);
  int GetSpectrum(uint32_t* destination, int n, int* copied) const;
  int UpdateSpectrum(const uint32_t* counts, int n, double live, double real);
  int SetLivetime(double t);
  int GetLivetime(double* t) const;
  int SetRealtime(double t);
  int GetRealtime(double* t) const;
  int GetNoOfChannels(int* n) const;
  int SetSpecLWL(int ch);
  int SetSpecUWL(int ch);
  int GetSpecLWL(int* ch) const;
  int GetSpecUWL(int* ch) const;
  int GetCountsOfChn(int ch, uint32_t* count) const;
  int GetCPSofChn(int ch, double* rate) const;
  int GetSpctMinMax(int first, int last, double* min, double* max) const;

  // kCapacity channels, readable whatever channelCount says. Written only
  // through the members, except in a spectrum made by the default
  // constructor.
  uint32_t* counts;
  int32_t channelCount;
  int32_t LWL;
  int32_t UWL;
  double liveTime;
  double realTime;

 private:
  friend int JSPCAddSpectrum(const uint32_t*, int, CSpectrum**);
  struct SharedZeros {};
  // Reads one read-only block of zeros that every such spectrum shares
  // until counts are written to it.
  explicit CSpectrum(SharedZeros);
  // The spectrum's own counts, made before its first write.
  void ownCounts();
  void moveWindow(int n);

  bool ownsCounts;
  // A bit for every 1024 channels that may hold counts: these are zeroed
  // when the memory is reused.
  uint32_t writtenGroups;
};

extern "C" {
int JSPCAddSpectrum(const uint32_t* counts, int n, CSpectrum** handle);
int JSPCDelSpectrum(CSpectrum** handle);
int JSPCSetSpectrum(CSpectrum* h, const uint32_t* counts, int n);
int JSPCGetSpectrum(CSpectrum* h, uint32_t* destination, int n, int* copied);
int JSPCUpdateSpectrum(CSpectrum* h, const uint32_t* counts, int n, double live, double real);
int JSPCSetLivetime(CSpectrum* h, double t);
int JSPCGetLivetime(CSpectrum* h, double* t);
int JSPCSetRealtime(CSpectrum* h, double t);
int JSPCGetRealtime(CSpectrum* h, double* t);
int JSPCSetSpecLWL(CSpectrum* h, int ch);
int JSPCGetSpecLWL(CSpectrum* h, int* ch);
int JSPCSetSpecUWL(CSpectrum* h, int ch);
int JSPCGetSpecUWL(CSpectrum* h, int* ch);
int JSPCGetNoOfChns(CSpectrum* h, int* n);
int JSPCGetSpctMinMax(CSpectrum* h, int first, int last, double* min, double* max);
int JSPCGetCountsOfChn(CSpectrum* h, int ch, uint32_t* count);
int JSPCGetCPSOfChn(CSpectrum* h, int ch, double* rate);
}
