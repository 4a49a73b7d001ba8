/*
 * Checks that the core count follows the CPU affinity, and that runParts runs each index once,
 * also when calls are nested or a part throws. Two tests change state that outlives them, the
 * thread's affinity and the global pool's size, and put it back at the end. Parts may run on
 * several threads at once, so the counters are atomic.
 */
#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <sched.h>
#include <stdexcept>
#include <vector>

#include "VelotraThreads.h"

namespace {

TEST(Threads, UsableCoresFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(velotra::usableCores(), CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(velotra::usableCores(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(Threads, EveryPartRunsOnceWithItsIndex) {
  for (const int parts : {0, 1, 2, 5, 33}) {
    // One slot more than parts: the vector is not empty for 0 parts, and a call with the index
    // parts itself is counted there.
    std::vector<std::atomic<int>> runs(size_t(parts) + 1);
    velotra::runParts(parts, [&](int k) { ++runs[size_t(k)]; });
    for (int k = 0; k < parts; ++k) EXPECT_EQ(runs[size_t(k)], 1) << parts << " parts, part " << k;
    EXPECT_EQ(runs[size_t(parts)], 0) << parts << " parts";
  }
}

// Parts that part their own work again, in a pool with one thread: the
// inner parts find no free thread and are run by the parts themselves.
TEST(Threads, NestedPartsFinishInAFullPool) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int most = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  std::atomic<int> inner{0};
  velotra::runParts(4, [&](int) { velotra::runParts(4, [&](int) { ++inner; }); });
  pool->setMaxThreadCount(most);
  EXPECT_EQ(inner, 16);
}

TEST(Threads, WhatAPartThrowsComesAfterEveryPartRan) {
  // The first part and a later one, as the count of 5 must not depend on which part throws.
  for (const int thrower : {0, 2}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(velotra::runParts(5,
                                   [&](int k) {
                                     ++ran;
                                     if (k == thrower) throw std::runtime_error("part failed");
                                   }),
                 std::runtime_error)
        << "thrown by part " << thrower;
    EXPECT_EQ(ran, 5) << "thrown by part " << thrower;
  }
}

}  // namespace
