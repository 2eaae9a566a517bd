// Shards a test program by suite rather than by test. A suite's tests often share one costly run
// made once per process (a song played through, a program started in its own process), which
// GoogleTest's own sharding, dealing the tests out one by one, would make again in every shard.
// ZORA_SUITE_SHARDS and ZORA_SUITE_SHARD (from 0) name the shards and this one; the suites are
// dealt out in turn, the slowest first (ZORA_SLOW_SUITES, "A:B:C", slowest first, so that they
// fall in shards of their own), then the rest in the order they were registered.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

inline void ShardBySuite() {
  const char* total = std::getenv("ZORA_SUITE_SHARDS");
  const char* index = std::getenv("ZORA_SUITE_SHARD");
  if (!total || !index) return;
  // A filter chosen by hand, or a death test's child started again for its one test, runs as asked.
  if (GTEST_FLAG_GET(filter) != "*") return;
  const int shards = std::atoi(total), shard = std::atoi(index);
  if (shards < 1 || shard < 0 || shard >= shards) return;
  testing::UnitTest* tests = testing::UnitTest::GetInstance();
  std::vector<std::string> suites, slow;
  for (int i = 0; i < tests->total_test_suite_count(); i++) suites.push_back(tests->GetTestSuite(i)->name());
  std::istringstream named(std::getenv("ZORA_SLOW_SUITES") ? std::getenv("ZORA_SLOW_SUITES") : "");
  for (std::string name; std::getline(named, name, ':');) {
    auto it = std::find(suites.begin(), suites.end(), name);
    if (it != suites.end()) suites.erase(it), slow.push_back(name);
  }
  suites.insert(suites.begin(), slow.begin(), slow.end());
  std::string filter;
  for (size_t i = shard; i < suites.size(); i += shards) filter += (filter.empty() ? "" : ":") + suites[i] + ".*";
  // A shard with no suite runs none rather than all.
  GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
}
