// The drum trainer in the game ("-host_mode drum_trainer" on the data root's trainer song, its
// clock on real time as the trainer's is): its patterns read from the song, the chosen one kept
// four copies ahead on the drummer's track (two of the sixteen-beat one), each repetition played
// reported, and the song sent back to its start once it runs past the looping range.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "gameplay/Game.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "songdata/SongDB.h"
#include "util/MakeString.h"

namespace {
struct TrainerSeen {
  std::vector<std::string> lines;
  int stage = 0;
  int lastCopy = -1;
  int lastTick = -1;
} gTrainer;

// Whole copies of the pattern on the drummer's track from the copy position on.
int CopiesAhead(const DrumTrainerPanel& dt) {
  const BeatData& b = dt.Patterns()[size_t(dt.GetBeatIndex())];
  int perCopy = 0, ahead = 0;
  for (const GameGem& g : TheSongDB->GetGemList(1)->GetGems()) perCopy += g.GetTick() >= b.mStartTick && g.GetTick() < b.mEndTick;
  for (const GameGem& g : TheSongDB->GetGemList(0)->GetGems()) {
    ahead += g.GetTick() >= dt.CopyPosition() && g.GetTick() < dt.CopyPosition() + 8 * b.Length();
  }
  return perCopy ? ahead / perCopy : -1;
}

void Note(const DrumTrainerPanel& dt, const char* what) {
  gTrainer.lines.push_back(MakeString("%s: pattern %d, %d copies ahead", what, dt.GetBeatIndex(), CopiesAhead(dt)));
}

void TrainerWatch() {
  DrumTrainerPanel* dt = TheDrumTrainerPanel;
  if (!dt || dt->GetBeatIndex() < 0) return;
  const int tick = dt->GetTick();
  if (gTrainer.stage == 2 && gTrainer.lastTick >= 0 && tick < 1920) {
    gTrainer.lines.push_back("back to the start");
    gTrainer.lastTick = -1;
  }
  if (dt->CopyPosition() == gTrainer.lastCopy) return;
  const bool repeated = gTrainer.lastCopy >= 0 && dt->CopyPosition() == gTrainer.lastCopy + dt->Patterns()[size_t(dt->GetBeatIndex())].Length();
  gTrainer.lastCopy = dt->CopyPosition();
  if (!repeated) {
    Note(*dt, "started");
    // Started again after the jump back: the run is over.
    if (gTrainer.stage == 2) TheDebug.Exit(0, true);
    return;
  }
  Note(*dt, "repeated");
  if (gTrainer.stage == 0) {
    // The sixteen-beat pattern, as the screen's script would choose it.
    gTrainer.stage = 1;
    dt->Handle(Message(Symbol("start_beat"), 120, 2), true);
  } else if (gTrainer.stage == 1) {
    // Past the looping range: the song goes back to its start.
    gTrainer.stage = 2;
    gTrainer.lastTick = dt->LoopJumpTick() + 1920 + 240;
    const float ms = TickToMs(float(gTrainer.lastTick));
    TheTaskMgr.SetSeconds(ms / 1000, false);
    TheGame->Jump(ms, true);
  }
}

void TrainerRecord() {
  std::ofstream out(gAppRunResult);
  if (DrumTrainerPanel* dt = TheDrumTrainerPanel) {
    for (const BeatData& b : dt->Patterns()) {
      out << MakeString("%s %d..%d fill %d..%d, %d notes, fill %d, %d bpm%s%s\n", b.mName.Str(), b.mStartTick, b.mEndTick, b.mFillStart,
                        b.mFillEnd, b.mNoteCount, b.mFillNoteCount, b.mBpm, b.mTom ? ", toms" : "", b.TwoColumns() ? ", two columns" : "");
    }
  }
  for (const std::string& l : gTrainer.lines) out << l << "\n";
}
}  // namespace

TEST(DrumTrainerPlay, PatternsAreCopiedAheadRepeatedAndLoopedBack) {
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "null", "-host_song", "drum_trainer", "-host_mode", "drum_trainer", "-host_seat",
                       "drums=auto", "-host_frames", "20000"},
                      TrainerRecord, 0, "", [] { HostSongSetPlayHook(TrainerWatch); });
  const std::vector<std::string> patterns = {
      "rock 1920..3840 fill -1..-1, 12 notes, fill 1, 100 bpm",
      "rock_fill 5760..9600 fill 2880..3840, 26 notes, fill 9, 120 bpm",
      "sixteen 11520..19200 fill -1..-1, 49 notes, fill 1, 90 bpm, two columns",
      "tom_groove 21120..23040 fill -1..-1, 12 notes, fill 1, 120 bpm, toms",
  };
  ASSERT_GE(lines.size(), patterns.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), patterns);
  const std::vector<std::string> played(lines.begin() + 4, lines.end());
  // The screen's script starts the first pattern; each repetition played moves the copies on,
  // four ahead, two of the long one; past the range the song starts over and the script starts
  // its pattern again.
  const std::vector<std::string> want = {
      "started: pattern 0, 4 copies ahead", "repeated: pattern 0, 4 copies ahead",
      "started: pattern 2, 2 copies ahead", "repeated: pattern 2, 2 copies ahead",
      "back to the start", "started: pattern 0, 4 copies ahead",
  };
  ASSERT_GE(played.size(), want.size()) << testing::PrintToString(played);
  EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + long(want.size())), want);
}
