// TraceGolden: what the track replays share for their text traces: the lines that changed from
// one snapshot to the next, and the whole trace against its golden text in tests/data/track.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestEnv.h"

// A snapshot's lines, each given with a two-space indent, without it.
inline std::vector<std::string> TraceLines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; from = nl + 1, nl = text.find('\n', from)) {
    out.push_back(text.substr(from + 2, nl - from - 2));
  }
  return out;
}

// The lines of the snapshot that went ("  -") and came ("  +") since last, which becomes it.
inline std::string TraceChanges(std::vector<std::string>& last, const std::string& snapshot) {
  std::vector<std::string> shown = TraceLines(snapshot);
  std::string diff;
  for (const std::string& l : last) {
    if (std::find(shown.begin(), shown.end(), l) == shown.end()) diff += "  -" + l + "\n";
  }
  for (const std::string& l : shown) {
    if (std::find(last.begin(), last.end(), l) == last.end()) diff += "  +" + l + "\n";
  }
  last = std::move(shown);
  return diff;
}

// The trace against tests/data/track/<name>.trace; ZORA_UPDATE_GOLDEN=1 writes it instead.
inline testing::AssertionResult MatchesGoldenTrace(const char* name, const std::string& trace) {
  std::string path = std::string(TestDataDir()) + "/track/" + name + ".trace";
  const char* update = std::getenv("ZORA_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    std::ofstream(path, std::ios::binary) << trace;
    return testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (want.empty()) return testing::AssertionFailure() << name << ": no trace at " << path;
  if (want == trace) return testing::AssertionSuccess();
  // The first line that differs, to say where.
  size_t at = 0;
  while (at < want.size() && at < trace.size() && want[at] == trace[at]) at++;
  size_t line = size_t(std::count(trace.begin(), trace.begin() + long(at), '\n')) + 1;
  return testing::AssertionFailure() << name << ": the trace differs from line " << line << "\n--- traced:\n" << trace;
}
