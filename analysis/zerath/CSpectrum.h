// One gamma spectrum. Morvel and Lunwik keep a pointer to this object and
// read `counts` and `channelCount` directly, so the field order is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

class CSpectrum;
extern "C" int JSPCAddSpectrum(const uint32_t* counts, int n, CSpectrum** handle);

class CSpectrum {
 public:
  static constexpr int kCapacity = 32768;

  CSpectrum();
  virtual ~CSpectrum();

  // Spectra come from calloc: memory fresh from the system is zero already,
  // so JSPCAddSpectrum touches only the pages of the channels it is given
  // instead of all 128 KB of counts.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  int SetSpectrum(const uint32_t* counts, int n);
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

  uint32_t counts[kCapacity];
  int32_t channelCount;
  int32_t LWL;
  int32_t UWL;
  double liveTime;
  double realTime;

 private:
  friend int JSPCAddSpectrum(const uint32_t*, int, CSpectrum**);
  struct ZeroedStorage {};
  // For storage that holds zeros already (operator new).
  explicit CSpectrum(ZeroedStorage);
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
