// Training as a drummer goes through it on a drum kit (the remote in the kit, the shipped mapping):
// the title taken with a pad, the main menu and Training walked with the kit's d-pad, the drum
// trainer confirmed there and played by the drummer, its pattern's gems hit in time as they come,
// left with start and back to Training; then free drumming, where a hit sounds in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "app/MixLevel.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "gameplay/BandUser.h"
#include "gameplay/Game.h"
#include "gameplay/GemPlayer.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/BeatMatcher.h"
#include "songdata/SongDB.h"
#include "songdata/TrackWatcher.h"
#include "support/TempDir.h"
#include "track/GemTrack.h"
#include "util/MakeString.h"

namespace {
int gKit = -1;

struct KitSeen {
  std::vector<std::string> lines;
  std::string last;
  int hits = 0, misses = 0, passed = 0, copies = 0, lastCopy = -1;
  float lastHitMs = -1000;  // the time of the gems hit last
  int held = 0;       // passes the pads are held
  int slots = 0;      // the pads held
  bool hooked = false;
  bool played = false;   // the trainer played and left
  int startHeld = 0;
  int64_t hitFrame = -1;  // the mix's frames before free drumming's hit
} gKitSeen;

void Line(const std::string& l) {
  if (l == gKitSeen.last) return;
  gKitSeen.last = l;
  gKitSeen.lines.push_back(l);
}

class KitWalker : public Task {
  OBJ_ABSTRACT_CLASS(KitWalker)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) TheDebug.Exit(2, true);
    if (mHands.Busy()) return;
    const std::string on = MenuScreenName();
    if (on == "drum_trainer_game_screen") return;
    // The start that left the trainer, let go as its song ended.
    if (gKitSeen.played && gKitSeen.startHeld < 3) {
      gKitSeen.startHeld = 3;
      HostVirtualPadButton(gKit, "start", false);
    }
    if (!on.empty()) Line("on " + on);
    if (on == "title_screen" || on == "main_menu_screen") {
      mHands.Choose("main_training");
    } else if (on == "training_screen") {
      mHands.Choose(gKitSeen.played ? "training_free_drum" : "training_drum_trainer");
    } else if (on == "drum_trainer_screen" && ++mRest > 30) {
      mHands.Hold(gKitSeen.played ? "b" : "a");
    } else if (on == "free_drum_screen") {
      FreeDrum();
    }
  }
  // The yellow pad and the kick hit together once the screen has settled, and the mix heard a
  // while after.
  void FreeDrum() {
    ++mFree;
    if (mFree == kFreeHit) {
      gKitSeen.hitFrame = AIHostFramesMixed();
      HostVirtualPadButton(gKit, "y", true);
      HostVirtualPadButton(gKit, "leftshoulder", true);
    } else if (mFree == kFreeHit + 2) {
      HostVirtualPadButton(gKit, "y", false);
      HostVirtualPadButton(gKit, "leftshoulder", false);
    } else if (mFree == kFreeHit + 40) {
      TheDebug.Exit(0, true);
    }
  }
  static constexpr int kFreeHit = 120;
  int mFree = 0;

 public:
  KitWalker() : mHands(gKit) {}
  MenuHands mHands;
  int mPasses = 0, mRest = 0;
};
BEGIN_HANDLERS(KitWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(KitWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// Hears the drummer's hits and misses.
class KitEar : public BeatMatchSink {
 public:
  void Miss(int, int, float, int) override { gKitSeen.misses++; }
  void Hit(int, float, int, bool, bool) override { gKitSeen.hits++; }
  void Pass(int, float, int, bool) override { gKitSeen.passed++; }
};
KitEar gKitEar;

// The kit's control for a drum lane: the kick, then the red, yellow, blue and green pads.
const char* const kKitPads[] = {"leftshoulder", "b", "y", "x", "a"};

void KitPlay() {
  DrumTrainerPanel* dt = TheDrumTrainerPanel;
  GemPlayer* p = TheGame ? dynamic_cast<GemPlayer*>(TheGame->GetActivePlayer(0)) : nullptr;
  if (gKitSeen.played && gKitSeen.startHeld < 3 && ++gKitSeen.startHeld == 3) HostVirtualPadButton(gKit, "start", false);
  if (!dt || !p || !p->GetBeatMatcher() || dt->GetBeatIndex() < 0 || gKitSeen.played) return;
  const int track = p->GetTrackNum();
  if (!gKitSeen.hooked) {
    gKitSeen.hooked = true;
    p->GetBeatMatcher()->GetWatcher(track)->AddSink(&gKitEar);
    GemTrack* t = dt->GetTrack();
    BandUser* drummer = t ? dynamic_cast<BandUser*>(t->GetUser()) : nullptr;
    Line(std::string("drummer ") + (drummer ? (drummer->GetAutoplay() ? "automatic" : "a person") : "none"));
  }
  if (dt->CopyPosition() != gKitSeen.lastCopy) {
    if (gKitSeen.lastCopy >= 0) gKitSeen.copies++;
    gKitSeen.lastCopy = dt->CopyPosition();
  }
  if (gKitSeen.held > 0 && --gKitSeen.held == 0) {
    for (int lane = 0; lane < 5; lane++) {
      if (gKitSeen.slots & (1 << lane)) HostVirtualPadButton(gKit, kKitPads[lane], false);
    }
    return;
  }
  if (gKitSeen.held > 0) return;
  // Three repetitions played: start leaves the trainer.
  if (gKitSeen.copies >= 3) {
    if (gKitSeen.startHeld++ == 0) {
      HostVirtualPadButton(gKit, "start", true);
      gKitSeen.played = true;
    }
    return;
  }
  // The pads of the next gems, hit together once the song has reached them. The trainer rewrites
  // the track as it copies the pattern on, so a gem is known by its time.
  const std::vector<GameGem>& gems = TheSongDB->GetGems(track);
  const float now = TheGame->GetSongMs();
  float at = -1;
  gKitSeen.slots = 0;
  for (const GameGem& g : gems) {
    if (g.GetMs() <= gKitSeen.lastHitMs + 1 || g.GetMs() < now - 60) continue;
    if (at < 0) at = g.GetMs();
    if (g.GetMs() > at + 1) break;
    gKitSeen.slots |= g.GetSlots();
  }
  if (at < 0 || at > now) return;
  gKitSeen.lastHitMs = at;
  for (int lane = 0; lane < 5; lane++) {
    if (gKitSeen.slots & (1 << lane)) HostVirtualPadButton(gKit, kKitPads[lane], true);
  }
  gKitSeen.held = 2;
}

void KitStart() {
  gKit = HostVirtualPadAttach("Zora Test Drum Kit");
  HostControllersInit();
  TheTaskMgr.Start(new KitWalker, kTaskUISeconds, 0);
  // The game's screen ends every task as it enters: the walker waits out the game afresh.
  HostSongSetEnterHook([] {
    // The confirm that began it, let go as its walker ended.
    HostVirtualPadButton(gKit, "a", false);
    Line("trainer begun");
    TheTaskMgr.Start(new KitWalker, kTaskUISeconds, 0);
  });
  HostSongSetPlayHook(KitPlay);
}

void KitRecord() {
  std::ofstream out(gAppRunResult);
  for (const std::string& l : gKitSeen.lines) out << l << "\n";
  out << "hit at " << gKitSeen.hitFrame << "\n";
  out << MakeString("copies %d, hits %d, misses %d, passed %d", gKitSeen.copies, gKitSeen.hits, gKitSeen.misses, gKitSeen.passed) << "\n";
}
}  // namespace

TEST(KitTraining, TheKitWalksTrainingPlaysTheDrumTrainerInTimeAndIsHeardInFreeDrumming) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  const std::string mix = dir.File("mix.wav"), audio = "pump:" + mix;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", audio.c_str(), "-host_nand", dir.Path().c_str(), "-host_frames", "20000"}, KitRecord, 0, "",
      KitStart);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_EQ(lines.size(), 11u) << all;
  const std::vector<std::string> walked = {"on title_screen",        "on main_menu_screen", "on training_screen",
                                           "on drum_trainer_screen", "trainer begun",      "drummer a person",
                                           "on drum_trainer_screen", "on training_screen", "on free_drum_screen"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), walked) << all;
  // Each repetition of the first pattern (twelve gems) played moves its copies on; start leaves
  // the trainer after the third.
  int copies = 0, hits = 0, misses = 0, passed = 0;
  ASSERT_EQ(std::sscanf(lines[10].c_str(), "copies %d, hits %d, misses %d, passed %d", &copies, &hits, &misses, &passed), 4);
  EXPECT_EQ(copies, 3);
  EXPECT_GE(hits, 3 * 12);
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(passed, 0);
  // Free drumming: the yellow pad and the kick struck together sound over the loudest tenth of a
  // second of the second before (the menus' music plays under them).
  long long hitFrame = -1;
  ASSERT_EQ(std::sscanf(lines[9].c_str(), "hit at %lld", &hitFrame), 1);
  ASSERT_GT(hitFrame, 48000);
  constexpr int64_t kTenth = 4800;
  double before = 0;
  for (int64_t f = hitFrame - 10 * kTenth; f < hitFrame; f += kTenth / 2) before = std::max(before, MixLevel(mix, f, f + kTenth));
  EXPECT_GT(MixLevel(mix, hitFrame, hitFrame + kTenth), 1.25 * before) << "before the hit " << before;
}
