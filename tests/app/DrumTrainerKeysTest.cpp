// The drum trainer played on the keyboard's drum keys (the pads 1 to 4, Space the kick), as a
// person would from the trainer's own command line: each gem of the copies keyed as the song
// reaches it, so the drummer's hits are judged as hits; four repetitions played, the trainer
// speaks and covers every second repetition of the next four with the track's beat mask, whose
// picture is written; its welcome is spoken as it starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Game.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/Msg.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/vi/VIHost.h"
#include "songdata/SongDB.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "track/GemManager.h"
#include "track/GemTrack.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"
#include "util/MakeString.h"

namespace {
// The keyboard's drum keys by USB usage, by gem slot: the kick, then red, yellow, blue, green.
constexpr int kKeysBySlot[] = {0x2C, 0x1E, 0x1F, 0x20, 0x21};
// Passes of GL drawing before the picture.
constexpr int kKeysDrawnPasses = 20;

struct KeysSeen {
  std::string shot;
  float keyedMs = -1;  // the song time up to which the gems are keyed
  std::vector<int> held;
  int releaseIn = 0;
  int lastCopy = -1, repetitions = 0, maskPass = -1, passes = 0, maxMasks = 0;
  bool welcomeSpoken = false, memorySpoken = false, shotTaken = false;
  int hits = 0;
} gKeys;

TrackWidget* BeatMask(const DrumTrainerPanel& dt) {
  GemTrack* track = dt.GetTrack();
  TrackDir* dir = track && track->GetGemManager() ? track->GetGemManager()->GetTrackDir() : nullptr;
  return dir ? dir->Find<TrackWidget>("beat_mask.wid", false) : nullptr;
}

bool VOPlaying(DrumTrainerPanel& dt) { return dt.Handle(Message(Symbol("is_vo_playing")), true).Int() != 0; }

// Each pass of the song: the gems the song has reached keyed, the keys let go two passes on.
void KeyTheTrainer() {
  DrumTrainerPanel* dt = TheDrumTrainerPanel;
  if (!dt || dt->GetBeatIndex() < 0 || !TheSongDB) return;
  gKeys.passes++;
  if (gKeys.passes < 30 && VOPlaying(*dt)) gKeys.welcomeSpoken = true;
  if (gKeys.releaseIn > 0 && --gKeys.releaseIn == 0) {
    for (int key : gKeys.held) HostKeysPushKey(key, false, false);
    gKeys.held.clear();
  }
  // The copies are written afresh as the pattern moves on: the gems are found by their time.
  const std::vector<GameGem>& gems = TheSongDB->GetGems(0);
  const float now = TickToMs(float(dt->GetTick()));
  if (now < gKeys.keyedMs - 1000) gKeys.keyedMs = -1;
  if (gKeys.held.empty()) {
    for (const GameGem& g : gems) {
      if (g.GetMs() <= gKeys.keyedMs || g.GetMs() > now) continue;
      // A gem the song passed a while ago is left, as a person would.
      if (g.GetMs() >= now - 60) {
        for (int slot = 0; slot < 5; slot++) {
          if (g.GetSlots() & (1 << slot)) {
            HostKeysPushKey(kKeysBySlot[slot], true, false);
            gKeys.held.push_back(kKeysBySlot[slot]);
          }
        }
      }
    }
    gKeys.keyedMs = now;
    if (!gKeys.held.empty()) gKeys.releaseIn = 2;
  }
  if (dt->CopyPosition() != gKeys.lastCopy) {
    if (gKeys.lastCopy >= 0 && dt->CopyPosition() > gKeys.lastCopy) gKeys.repetitions++;
    gKeys.lastCopy = dt->CopyPosition();
  }
  if (gKeys.repetitions >= 4 && !gKeys.memorySpoken && VOPlaying(*dt)) gKeys.memorySpoken = true;
  TrackWidget* mask = BeatMask(*dt);
  const int masks = mask ? int(mask->Instances().size()) : 0;
  if (masks > gKeys.maxMasks) gKeys.maxMasks = masks;
  // The picture once the first masked repetition is a beat from the now bar, so the board shows
  // it from there to its far end.
  if (masks > 0 && gKeys.maskPass < 0 && dt->GetBeatIndex() >= 0) {
    const BeatData& b = dt->Patterns()[size_t(dt->GetBeatIndex())];
    if (dt->GetTick() >= dt->PatternStart() + b.Length() - 480) gKeys.maskPass = gKeys.passes;
  }
  if (gKeys.maskPass >= 0 && gKeys.passes == gKeys.maskPass) GXHostSetExecutor(kGXHostGL);
  if (gKeys.maskPass >= 0 && gKeys.passes == gKeys.maskPass + kKeysDrawnPasses) {
    gKeys.shotTaken = VIHostWriteScanout(gKeys.shot.c_str());
    GXHostSetExecutor(kGXHostNull);
    GemPlayer* p = dynamic_cast<GemPlayer*>(TheGame ? TheGame->GetActivePlayer(0) : nullptr);
    gKeys.hits = p ? p->GetStats().mHitCount : -1;
    TheDebug.Exit(0, true);
  }
}

void RecordKeys() {
  std::ofstream out(gAppRunResult);
  out << "welcome " << (gKeys.welcomeSpoken ? "spoken" : "silent") << "\n";
  out << "repetitions " << (gKeys.repetitions >= 4 ? "four or more" : std::to_string(gKeys.repetitions)) << "\n";
  out << "from memory " << (gKeys.memorySpoken ? "spoken" : "silent") << "\n";
  out << "beat masks " << (gKeys.maxMasks > 0 ? "on the track" : "none") << "\n";
  out << "shot " << (gKeys.shotTaken ? "taken" : "not taken") << "\n";
  out << "hits " << gKeys.hits << "\n";
}
}  // namespace

TEST(DrumTrainerKeys, PatternsPlayedOnTheKeyboardsDrumKeysThenMaskedEverySecondRepetition) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gKeys.shot = dir.File("mask.png");
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "null", "-host_nand", dir.Path().c_str(), "-host_song",
       "drum_trainer", "-host_mode", "drum_trainer", "-host_seat", "drums=keyboard", "-host_frames", "6000"},
      RecordKeys, 0, "", [] {
        GXHostSetExecutor(kGXHostNull);
        HostSongSetPlayHook(KeyTheTrainer);
      });
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "welcome spoken");
  EXPECT_EQ(lines[1], "repetitions four or more");
  EXPECT_EQ(lines[2], "from memory spoken");
  EXPECT_EQ(lines[3], "beat masks on the track");
  EXPECT_EQ(lines[4], "shot taken");
  int hits = -1;
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "hits %d", &hits), 1);
  // Four repetitions of the rock pattern hold 48 notes, 4 more before the mask shows: every one
  // keyed, a few at most judged outside the window on a loaded machine.
  EXPECT_GE(hits, 44) << "the keys were judged as hits";
  EXPECT_EQ(ReadAppShot(gKeys.shot).width, 608);
  if (const char* keep = std::getenv("ZORA_KEEP_SHOT")) std::system((std::string("cp ") + gKeys.shot + " " + keep).c_str());
}
