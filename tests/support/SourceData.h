// SourceData: the text of a file of the data root's sources (data/), for tests that check the
// shipped configuration or build on it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string SourceDataText(const std::string& path) {
  std::ifstream in(std::string(ZORA_SOURCE_DIR "/data/") + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shipped game modes and scoring rules, as the configuration holds them.
inline std::string ShippedModesConfig() { return SourceDataText("config/modes.dta"); }
inline std::string ShippedScoringConfig() { return "(scoring " + SourceDataText("config/scoring.dta") + ")"; }
