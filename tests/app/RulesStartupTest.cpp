// The rules of play as the program boots them: one "scoring" tree holding both the rules' keys and
// the vocal keys (only the first "scoring" is ever read), the game modes, and the game mode made
// by the front end's start-up.
#include <gtest/gtest.h>

#include <fstream>

#include "app/AppRun.h"
#include "gameplay/GameMode.h"
#include "platform/System.h"
#include "script/DataArray.h"

namespace {
// "scoring KEY..." a line per key path the scoring tree holds, then the mode.
void RecordRules() {
  std::ofstream out(gAppRunResult);
  DataArray* scoring = SystemConfig("scoring");
  for (const char* key : {"points", "streaks", "crowd", "band_energy"}) {
    out << "scoring " << key << " " << (scoring && scoring->FindArray(key, false) ? 1 : 0) << "\n";
  }
  DataArray* vocals = scoring ? scoring->FindArray("vocals", false) : nullptr;
  for (const char* key : {"slop", "rating_thresholds", "freestyle_min_duration"}) {
    out << "scoring vocals " << key << " " << (vocals && vocals->FindArray(key, false) ? 1 : 0) << "\n";
  }
  out << "mode " << (TheGameMode ? TheGameMode->Mode().Str() : "none") << "\n";
}
}  // namespace

TEST(RulesStartup, OneScoringTreeHoldsTheRulesAndTheVocalKeys) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "1", "-host_headless"}, RecordRules);
  EXPECT_EQ(lines, (std::vector<std::string>{"scoring points 1", "scoring streaks 1", "scoring crowd 1",
                                             "scoring band_energy 1", "scoring vocals slop 1",
                                             "scoring vocals rating_thresholds 1",
                                             "scoring vocals freestyle_min_duration 1", "mode init"}));
}
