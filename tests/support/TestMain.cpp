// GoogleTest main for every test program: the engine's test environment first.
#include <gtest/gtest.h>

#include "support/SuiteShards.h"
#include "support/TestEnv.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ShardBySuite();
  TestEnvInit();
  return RUN_ALL_TESTS();
}
