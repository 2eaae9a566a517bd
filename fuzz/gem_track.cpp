// Fuzz target: the instrument track of a guitarist and a drummer over a song with chords,
// sustains, hammer-ons, a unison, a solo, fills and a big ending, whose chart gems may first be
// damaged (any lane mask, lanes above the fifth among them), driven by the player's calls naming
// gems in and out of the chart, frames of the song forward and back, jumps, lane layouts for
// either hand, lanes disabled and enabled, and the track's script messages. Every input starts
// from the song as written and a new track. Traps when the window leaves the gem list, a gem's
// lanes leave the five, a gem has more tails than lanes, or a lane's players are not given back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gameplay/GameplayOptions.h"
#include "gameplay/GemBand.h"
#include "midi/MidiWriter.h"
#include "render/NullRnd.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "track/GemManager.h"
#include "track/GemReplay.h"
#include "track/GemTrack.h"

namespace {
constexpr int kBeat = 480;

std::vector<uint8_t> Chart() {
  MidiFileWriter w(kBeat);
  w.AddTrack("tempo").Tempo(0, 500000);
  for (const char* part : {"PART GUITAR", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(part);
    t.Note(4 * kBeat, 2 * kBeat, 0, 116);
    t.Note(6 * kBeat, 2 * kBeat, 0, 101);
    t.Note(8 * kBeat, 4 * kBeat, 0, 103);
    for (int i = 0; i < 40; i++) {
      int tick = 2 * kBeat + i * 240;
      if (i == 24) {
        for (int lane = 0; lane < 5; lane++) t.Note(14 * kBeat, 2 * kBeat, 0, 120 + lane);
      }
      t.Note(tick, i % 6 == 0 ? 200 : 60, 0, 96 + i % 5);
      if (i % 4 == 1) t.Note(tick, i % 6 == 0 ? 200 : 60, 0, 96 + (i + 2) % 5);
    }
    for (int lane = 0; lane < 5; lane++) t.Note(24 * kBeat, 4 * kBeat, 0, 120 + lane);
    t.Note(29 * kBeat, 60, 0, 96);
  }
  return w.Bytes();
}

struct GemTrackWorld {
  GemTrackWorld()
      : mBand({{kTrackGuitar, false}, {kTrackDrum, false}}, "(guitar) (drum)", Chart(),
              {{24.0f, "coda"}, {32.0f, "end"}}) {
    StartShippedTrackGraphics(mRnd);
    for (int t = 0; t < 2; t++) mSong[t] = TheSongDB->GetGemList(t)->GetGems();
    mScene.Build();
  }
  GemBand mBand;
  NullRnd mRnd;
  GemReplayScene mScene;
  std::vector<GameGem> mSong[2];
};

GemTrackWorld& World() {
  static GemTrackWorld* sWorld = new GemTrackWorld;
  return *sWorld;
}

// A gem index from a byte: -1, every gem, and two past the last.
int GemOf(uint8_t x, int n) { return int(x % (n + 3)) - 1; }
}  // namespace

// Byte 0: bit 0 the drummer's track rather than the guitarist's, bit 1 left-handed. Then steps of
// three bytes: the operation and two bytes of arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  GemTrackWorld& w = World();
  for (int t = 0; t < 2; t++) TheSongDB->GetGemList(t)->GetGems() = w.mSong[t];
  const int which = data[0] & 1;
  BandUser* user = w.mBand.mPlayers[size_t(which)]->GetUser();
  user->GetGameplayOptions()->SetLefty(data[0] & 2);
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  GemTrack track(user);
  track.SetDir(w.mScene.mDir);
  track.Jump(0);
  GemManager* gm = track.GetGemManager();
  FuzzCheck(gm != nullptr);
  std::vector<GameGem>& gems = TheSongDB->GetGemList(track.GetConfig().TrackNum())->GetGems();
  const int n = int(gems.size());
  std::vector<bool> damaged(size_t(n), false);
  float ms = 0;
  for (size_t at = 1; at + 2 < size; at += 3) {
    const uint8_t op = data[at], x = data[at + 1], y = data[at + 2];
    const int gem = GemOf(x, n);
    const float when = ms + float(y);
    switch (op % 20) {
      case 0: track.See(when, gem); break;
      case 1: track.Hit(when, gem, y); break;
      case 2: track.Miss(when, gem, int(y % 8) - 1); break;
      case 3: track.Pass(gem); break;
      case 4: track.ReleaseGem(when, gem); break;
      case 5: track.SetFretButtonPressed(int(y % 8) - 1, x & 1); break;
      case 6: {
        PlayerState s;
        s.mWhammy = float(int8_t(y)) / 64;
        track.SetPlayerState(s);
        break;
      }
      case 7:
      case 8:
      case 9: {
        ms += float(x) * 4;
        TheTaskMgr.SetSecondsAndBeat(ms / 1000, ms / 500, false);
        track.Poll(ms);
        w.mScene.mDir->Poll();
        break;
      }
      case 10:
        ms = float(x) * 60 - 1000;
        TheTaskMgr.SetSecondsAndBeat(ms / 1000, ms / 500, true);
        track.Jump(ms);
        break;
      case 11:
        user->GetGameplayOptions()->SetLefty(y & 1);
        track.UpdateLeftyFlip();
        break;
      case 12: track.Handle(Message(Symbol(y & 1 ? "enable_slot" : "disable_slot"), int(x % 8) - 1), false); break;
      case 13: track.Handle(Message(Symbol("set_gems_enabled"), float(int8_t(x)) * 100), false); break;
      case 14: track.Handle(Message(Symbol("set_bonus_gems"), int(y & 1)), false); break;
      case 15: track.Handle(Message(Symbol("on_miss_phrase"), int(int8_t(x))), false); break;
      case 16: track.Handle(Message(Symbol("update_gems")), false); break;
      case 17: {
        // A damaged chart: any lanes, then the track reads its gems again.
        if (gem < 0 || gem >= n) break;
        MultiGemInfo info;
        info.mSlots = y;
        info.mMs = gems[size_t(gem)].GetMs();
        info.mTick = gems[size_t(gem)].GetTick();
        info.mDurationMs = float(x) * 10;
        info.mDurationTicks = x * 10;
        info.mIgnoreDuration = x & 1;
        gems[size_t(gem)] = GameGem(info);
        damaged[size_t(gem)] = true;
        track.Handle(Message(Symbol("handle_new_song")), false);
        break;
      }
      case 18: track.SetInCoda(y & 1); break;
      default: track.PopSmasher(int(y % 8) - 1); break;
    }
    FuzzCheck(gm->WindowBegin() >= 0 && gm->WindowBegin() <= gm->WindowEnd() && gm->WindowEnd() <= gm->NumGems());
    for (int g = gm->WindowBegin(); g < gm->WindowEnd(); g++) {
      FuzzCheck((gm->GetSlotsForGem(g) & ~0x1F) == 0);
      int lanes = 0;
      for (int l = 0; l < 5; l++) lanes += (gm->GetSlotsForGem(g) >> l) & 1;
      FuzzCheck(int(gm->GetGem(g).Tails().size()) <= lanes);
    }
  }
  // Every lane enabled again gives the song's players back to the gems beyond the view.
  for (int lane = -1; lane < 8; lane++) track.SetEnableSlot(lane, true);
  const std::vector<GameGem>& song = w.mSong[track.GetConfig().TrackNum()];
  const float beyond = (TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) + w.mScene.mDir->ViewTimeSeconds()) * 1000;
  for (int g = 0; g < n && g < int(song.size()); g++) {
    if (damaged[size_t(g)] || !(gems[size_t(g)].GetMs() > beyond)) continue;
    FuzzCheck(gems[size_t(g)].GetPlayers() == song[size_t(g)].GetPlayers());
  }
  return 0;
}
