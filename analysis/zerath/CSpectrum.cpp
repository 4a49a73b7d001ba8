#include "CSpectrum.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
int clampCount(int n) { return std::min(std::max(n, 0), CSpectrum::kCapacity); }
}  // namespace

CSpectrum::CSpectrum()
    : counts{}, channelCount(kCapacity), LWL(0), UWL(kCapacity), liveTime(0.0), realTime(0.0) {}

// The counts are left as operator new made them: zero.
CSpectrum::CSpectrum(ZeroedStorage)
    : channelCount(kCapacity), LWL(0), UWL(kCapacity), liveTime(0.0), realTime(0.0) {}

CSpectrum::~CSpectrum() = default;

void* CSpectrum::operator new(std::size_t size) {
  if (void* p = std::calloc(1, size)) return p;
  throw std::bad_alloc();
}

void CSpectrum::operator delete(void* p) noexcept { std::free(p); }

int CSpectrum::SetSpectrum(const uint32_t* src, int n) {
  if (!src) return -101;
  n = clampCount(n);
  std::memcpy(counts, src, sizeof(uint32_t) * static_cast<size_t>(n));
  channelCount = n;
  const long long upper = static_cast<long long>(LWL) + n - 1;
  if (upper >= 0 && upper <= n) UWL = static_cast<int32_t>(upper);
  return 0;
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
  std::memcpy(counts, src, sizeof(uint32_t) * static_cast<size_t>(n));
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
  auto* s = new CSpectrum(CSpectrum::ZeroedStorage{});
  s->SetSpectrum(counts, n);
  *handle = s;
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
