/*
 * Runs the GoogleTest cases and reports an all-skipped run as 77.
 */
#include "GTestExit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return velotra_test::gtestExit(RUN_ALL_TESTS());
}
