#pragma once

#include <gtest/gtest.h>

namespace velotra_test {

// What a GoogleTest program returns: RUN_ALL_TESTS()'s status, or 77 (ctest's
// skip code for these programs) when every case that ran skipped, so that a
// suite without its data shows as skipped rather than passed.
inline int gtestExit(int status) {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (status == 0 && !::testing::GTEST_FLAG(list_tests) && unit->test_to_run_count() > 0 &&
      unit->skipped_test_count() == unit->test_to_run_count())
    return 77;
  return status;
}

}  // namespace velotra_test
