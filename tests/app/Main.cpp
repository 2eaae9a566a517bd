// Test main for the start-up tests: each test starts the engine itself, in a child process.
#include <gtest/gtest.h>

#include "support/SuiteShards.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ShardBySuite();
  return RUN_ALL_TESTS();
}
