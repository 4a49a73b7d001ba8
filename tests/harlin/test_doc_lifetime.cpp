// What a document owns survives every allocation failure: the constructor
// and hdRoiAdd are run with each of their allocations failing in turn, and
// nothing they created may be left behind.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CGammaDoc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VELOTRA_LEAK_CHECK 1
#endif

namespace {
// Allocations left before one fails; below zero none fails.
std::atomic<long> g_allocationsLeft{-1};

// Qt's own code does not survive a failed allocation (a lock stays taken,
// a half-built object is freed), so only the allocations made elsewhere,
// by the document and the libraries it uses, are made to fail.
bool madeByQt(void* caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt5");
}

void* allocate(std::size_t n, void* caller) {
  long left = g_allocationsLeft.load(std::memory_order_relaxed);
  if (left >= 0 && madeByQt(caller)) left = -1;
  while (left >= 0) {
    if (g_allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left == 0) throw std::bad_alloc();
      break;
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n, __builtin_return_address(0)); }
void* operator new[](std::size_t n) { return allocate(n, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
// Runs `op` with its k-th allocation failing, for k = 0, 1, ... until it
// gets through without reaching the failing one; after each run `check`
// looks at what was left, with allocations working again. Returns the
// number of runs that failed.
template <class Op, class Check>
int failEachAllocation(Op&& op, Check&& check) {
  for (long k = 0;; ++k) {
    g_allocationsLeft = k;
    try {
      op();
    } catch (const std::bad_alloc&) {
    }
    const bool reached = g_allocationsLeft.load() < 0;
    g_allocationsLeft = -1;
    check();
    if (!reached) return static_cast<int>(k);
  }
}

void expectNoLeak() {
#ifdef VELOTRA_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "objects left behind (see the report above)";
#endif
}
}  // namespace

TEST(DocumentLifetime, AFailedConstructionReleasesWhatItCreated) {
  std::unique_ptr<CGammaDoc> doc;
  const int failures =
      failEachAllocation([&] { doc.reset(new CGammaDoc()); }, [&] { doc.reset(); });
  // The document's own per-channel arrays take no memory until written.
  EXPECT_GT(failures, 5);
  expectNoLeak();
}

TEST(DocumentLifetime, AFailedRoiAddLeavesTheListAsItWas) {
  CGammaDoc doc;
  std::vector<uint32_t> counts(1024, 20u);
  for (int ch = 490; ch <= 510; ++ch) counts[ch] += 500u;
  ASSERT_EQ(doc.hdSetDocSpectrum(counts.data(), 1024), 0);
  void* kept = nullptr;
  ASSERT_EQ(doc.hdRoiAdd(100, 140, 3, 1, 1, false, &kept, nullptr), 0);
  for (bool manual : {false, true}) {
    int rc = 0;
    void* h = nullptr;
    const int failures = failEachAllocation(
        [&] {
          h = nullptr;
          rc = -1;
          rc = doc.hdRoiAdd(480, 520, 3, 1, 1, manual, &h, nullptr);
        },
        [&] {
          int n = 0;
          doc.hdRoiGetNumber(&n);
          if (rc != 0) {
            EXPECT_EQ(n, 1) << "only the ROI added before";
            return;
          }
          ASSERT_EQ(n, 2);
          int at = -1;
          ASSERT_EQ(doc.hdRoiGetIndex(h, &at), 0);
          ASSERT_EQ(doc.hdRoiDel(at), 0);
        });
    EXPECT_GT(failures, 3) << manual;
  }
  int first = 0, last = 0;
  EXPECT_EQ(doc.hdRoiGetLimits(kept, &first, &last), 0);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 140);
  expectNoLeak();
}
