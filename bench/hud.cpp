// The in-game HUD's frame for four players on the null renderer: the track panel's poll over a
// band panel scene (guitar, drum and bass gem track directories with their full gem art, the vocal
// track, the crowd meter with its icons, the ending bonus, the multiplier display, the scoreboard)
// with the shipped track graphics and rules: every track's poll (the three gem tracks run their
// gems over a 1,500-gem chart per instrument), the scoreboard fed scores and stars on alternate
// frames, the band multiplier, the crowd rating and, past the coda's start, the ending's score; then
// the panel scene's own poll (the tracks' widgets, the meters). Each frame advances the song clock
// by a sixtieth of a second; every 30 frames the clock jumps back (outside the timing). Aim: at most
// 1 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/TrackPanelDir.h"
#include "bandobjects/VocalTrackDir.h"
#include "gameplay/GemBand.h"
#include "midi/MidiWriter.h"
#include "render/Cam.h"
#include "render/EventTrigger.h"
#include "render/NullRnd.h"
#include "render/TransAnim.h"
#include "script/Task.h"
#include "track/GemReplay.h"
#include "track/GemTrack.h"
#include "track/TrackPanel.h"
#include "track/VocalStage.h"
#include "util/MakeString.h"

namespace {
constexpr int kBeat = 480;
constexpr float kFrameMs = 1000.0f / 60;
constexpr float kStartMs = 10000;

// Three-lane chords 40 ms apart on guitar, drums and bass, the coda from beat 24 (12 s) on.
std::vector<uint8_t> HudChart() {
  MidiFileWriter w(kBeat);
  w.AddTrack("tempo").Tempo(0, 500000);
  auto tick = [](float ms) { return int(ms * kBeat / 500); };
  for (const char* part : {"PART GUITAR", "PART DRUMS", "PART BASS"}) {
    MidiTrackWriter& t = w.AddTrack(part);
    for (int i = 0; i < 1500; i++) {
      for (int k = 0; k < 3; k++) t.Note(tick(1000 + 40.0f * float(i)), 8, 0, 96 + (i + k) % 5);
    }
  }
  return w.Bytes();
}

template <class T>
T* HudMake(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

struct HudBench {
  HudBench()
      : mBand({{kTrackGuitar, false}, {kTrackDrum, false}, {kTrackBass, false}}, "(guitar) (drum) (bass)",
              HudChart(), {{24.0f, "coda"}, {140.0f, "end"}}) {
    StartShippedTrackGraphics(mRnd);
    // The singer's track reads the vocal keys.
    DataArray* vocal = DataReadString(kVocalTrackGraphics);
    DataArray* graphics = SystemConfig(Symbol("track_graphics"));
    for (int i = 1; i < vocal->Array(0)->Size(); i++) graphics->Insert(graphics->Size(), vocal->Array(0)->Node(i));
    vocal->Release();
    BandInit();
    // The bassist on the last slot, a singer on the vocal slot: the band's track order.
    BandUser* bass = mBand.mPlayers[2]->GetUser();
    mBand.mUsers.SetSlot(bass->GetUserGuid(), 3);
    BandUser* singer = mBand.mUsers.GetLocalBandUsers()[3];
    singer->SetTrackType(kTrackVocals);
    singer->SetDifficulty(kDifficultyExpert);
    mBand.mUsers.SetSlot(singer->GetUserGuid(), 2);
    TheRnd->SetAspect(Rnd::kWidescreen);

    mDir = new TrackPanelDir;
    mDir->SetName("band_panel", mDir);
    for (int i = 0; i < 3; i++) {
      static const char* const kInstruments[] = {"guitar", "drum", "bass"};
      GemTrackDir* g = mScenes[i].Build();
      g->SetName(kInstruments[i], mDir);
      g->SetProperty(Symbol("rotater"), DataNode(HudMake<RndGroup>(MakeString("rotater%d.grp", i), mDir)));
      g->SetProperty(Symbol("game_cam"), DataNode(HudMake<RndCam>(MakeString("game%d.cam", i), mDir)));
    }
    HudMake<VocalTrackDir>("vocals", mDir);
    BandCrowdMeter* crowd = HudMake<BandCrowdMeter>("crowd_meter", mDir);
    for (const char* inst : {"guitar", "drum", "bass", "vocals"}) HudMake<CrowdMeterIcon>(inst, crowd);
    HudMake<RndGroup>("beat_anims.grp", crowd);
    crowd->SyncObjects();
    HudMake<EndingBonus>("ending_bonus", mDir);
    for (const char* d : {"star_meter_multiplier", "scoreboard", "count_in"}) HudMake<RndDir>(d, mDir);
    HudMake<RndGroup>("beat_anims.grp", mDir);
    for (const char* t : {"star_multiplier_number.trig", "reset_all.trig", "intro.trig"}) {
      HudMake<EventTrigger>(t, mDir);
    }
    for (const char* a : {"scoreboard_to_top.tnm", "applause_meter_to_top.tnm", "brelt_overlay_to_top.tnm"}) {
      HudMake<RndTransAnim>(a, mDir);
    }
    HudMake<RndGroup>("scoreboard.grp", mDir);
    HudMake<RndGroup>("applause_meter.grp", mDir);
    HudMake<RndCam>("Cam.cam", mDir);
    for (int i = 1; i <= 3; i++) {
      for (const char* d : {"player_intro_%02d", "popup_help_%02d", "player_feedback_%02d", "failed_feedback_%02d"}) {
        HudMake<RndDir>(MakeString(d, i), mDir);
      }
    }
    for (const char* c : {"3_player_wide", "3_player_regular"}) HudMake<Cvn::Object>(c, mDir);
    mDir->SyncObjects();

    mPanel = new TrackPanel;
    mPanel->SetLoadedDir(mDir, false);
    mPanel->IsLoaded();
    mPanel->Enter();
    mPanel->Handle(Message("track_reset"), true);
    mPanel->Handle(Message("play_intro"), false);
  }

  void Restart() {
    mMs = mStartMs;
    TheTaskMgr.SetSecondsAndBeat(mMs / 1000, mMs / 500, true);
    for (Track* t : mPanel->Tracks()) t->Jump(mMs);
    mFrames = 0;
  }

  void Step(benchmark::State& state) {
    if (++mFrames == 30) {
      state.PauseTiming();
      Restart();
      state.ResumeTiming();
    }
    mMs += kFrameMs;
    TheTaskMgr.SetSecondsAndBeat(mMs / 1000, mMs / 500, false);
  }

  GemBand mBand;
  NullRnd mRnd;
  GemReplayScene mScenes[3];
  TrackPanelDir* mDir = nullptr;
  TrackPanel* mPanel = nullptr;
  float mStartMs = kStartMs;
  float mMs = kStartMs;
  int mFrames = 0;
};

// Kept for the run: the scenes' owners would otherwise delete the directories the panel holds.
HudBench& Bench() {
  static HudBench* sBench = new HudBench;
  return *sBench;
}

void BM_HudFrameFourPlayers(benchmark::State& state) {
  HudBench& b = Bench();
  b.mStartMs = kStartMs;
  b.Restart();
  for (auto _ : state) {
    b.Step(state);
    b.mPanel->Poll();
  }
  state.counters["tracks"] = double(b.mPanel->Tracks().size());
  int instances = 0;
  for (GemReplayScene& scene : b.mScenes) {
    for (TrackWidget* w : scene.mWidgets) instances += int(w->Instances().size());
  }
  state.counters["instances"] = instances;
  state.counters["waiting"] = TheGame->IsWaiting();
  state.counters["song_tracks"] = TheSongDB->GetNumTracks();
  state.counters["gem_tracks"] = double(b.mDir->GemTracks().size());
}
BENCHMARK(BM_HudFrameFourPlayers);

// The same frames from inside the coda, where the ending's score is fed every frame too.
void BM_HudFrameFourPlayersInCoda(benchmark::State& state) {
  HudBench& b = Bench();
  b.mStartMs = 13000;
  b.Restart();
  for (auto _ : state) {
    b.Step(state);
    b.mPanel->Poll();
  }
}
BENCHMARK(BM_HudFrameFourPlayersInCoda);
}  // namespace
