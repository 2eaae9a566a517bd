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

// The shipped game modes, and the one "scoring" tree as tqgame.dta makes it: the rules of play,
// then the vocal keys.
inline std::string ShippedModesConfig() { return SourceDataText("config/modes.dta"); }
// The shipped game modes with entries of a test's own put first: "(name (key value) ...) ...".
inline std::string ShippedModesConfig(const std::string& moreModes) {
  std::string text = ShippedModesConfig();
  size_t at = text.find("(modes");
  return at == std::string::npos ? text : text.insert(at + 6, " " + moreModes);
}
inline std::string ShippedScoringConfig() {
  return "(scoring " + SourceDataText("config/scoring.dta") + SourceDataText("config/vocals.dta") + ")";
}
