// Hit detection: four players' watchers (guitar, bass, drums with fills, and a gamepad on a second
// guitar track) judging a dense chart, sixteenth notes at 200 beats a minute, each with a swing
// and its fret changes every frame, then the frame's poll. Aim: at most 5 µs a frame for all four.
// The same four players through their beat matchers (the controller's events cleaned and handed
// to the current track's watcher, each matcher polling a watcher per track of the song), playing
// and on autoplay. Aim: at most 50 µs a frame for the four.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "math/TempoMap.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/BeatMatcher.h"
#include "songdata/FillInfo.h"
#include "songdata/PhraseList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/TrackWatcher.h"
#include "songdata/TrackWatcherParent.h"

namespace {
constexpr int kTick = 480;
constexpr int kBeats = 600;  // three minutes at 200 beats a minute
constexpr int kSixteenth = kTick / 4;
constexpr float kFrameMs = 1000.0f / 60;

const char* kConfig =
    "(beatmatcher"
    "  (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum))"
    "    (drum_style_instruments drum))"
    "  (watcher (slop 100) (cheat_error 0) (autoplay_accuracy 100) (pitch_bend_range 1)"
    "    (ms_to_full_pitch_bend 1000) (can_switch_tracks 0))"
    "  (audio (drum_sample_attenuation 0))"
    "  (controllers (beatmatch_controller_mapping (guitar guitar) (gamepad joypad) (drum joypad))))";

// Sixteenths throughout on every difficulty, chords now and then, a sustain each bar on the
// guitar parts and a solo every 32 bars; on drums a fill every eight bars.
std::vector<uint8_t> MakeSong() {
  MidiFileWriter w(kTick);
  MidiTrackWriter& tempo = w.AddTrack("song");
  tempo.TimeSig(0, 4, 2);
  tempo.Tempo(0, 300000);
  for (const char* name : {"PART GUITAR", "PART BASS", "PART DRUMS"}) {
    bool drums = name[5] == 'D';
    MidiTrackWriter& t = w.AddTrack(name);
    t.SetRunningStatus(true);
    for (int d = 0; d < 4; d++) {
      int base = 60 + 12 * d;
      for (int i = 0, tick = 4 * kTick; tick < (kBeats - 4) * kTick; i++, tick += kSixteenth) {
        // The sustain at the start of each bar holds for three sixteenths.
        bool sustain = !drums && i % 16 == 0;
        if (!drums && (i % 16 == 1 || i % 16 == 2)) continue;
        int length = sustain ? 3 * kSixteenth - 20 : 40;
        t.Note(tick, length, 0, base + (i * 3) % 5);
        if (i % 8 == 4) t.Note(tick, length, 0, base + (i * 3 + 2) % 5);
      }
    }
    if (drums) {
      for (int fill = 28; fill < kBeats - 8; fill += 32) {
        for (int lane = 0; lane < 5; lane++) t.Note(fill * kTick, 4 * kTick, 0, 120 + lane);
      }
    } else {
      for (int solo = 64; solo < kBeats - 32; solo += 128) t.Note(solo * kTick, 16 * kTick, 0, 103);
    }
  }
  return w.Bytes();
}

// The beat matcher's answers for one player's track: fills enabled, no coda.
class BenchParent : public TrackWatcherParent {
 public:
  BenchParent(SongData* song, int track)
      : mSong(song), mFills(song->GetDrumFillInfo(track)), mSolos(song->GetPhraseList(track, kSoloPhrase)) {}
  float GetNow() const override { return mNow; }
  int GetTick() const override { return int(mSong->GetTempoMap()->TimeToTick(mNow)); }
  float GetWhammyBar() const override { return mWhammy; }
  void SetPitchBend(int, float, bool) override {}
  void ResetPitchBend(int) override {}
  bool InFillNow() const override { return InFill(GetTick(), true); }
  bool InFill(int tick, bool includeEnd) const override { return mFills && mFills->FillAt(tick, includeEnd); }
  bool FillsEnabled(int) const override { return true; }
  bool InSolo(int tick) const override { return mSolos && mSolos->IsTickInPhrase(tick); }
  bool InCoda(int) const override { return false; }
  bool InCodaFreestyle(int, bool) const override { return false; }
  void SetButtonMashingMode(bool) override {}
  int GetVelocityBucket(int) const override { return 2; }
  int GetVirtualSlot(int slot) const override { return slot; }
  void PlayDrum(int, bool, float, Symbol) override {}

  float mNow = 0;
  float mWhammy = 0;

 private:
  SongData* mSong;
  const FillInfo* mFills;
  const PhraseList* mSolos;
};

class CountingSink : public BeatMatchSink {
 public:
  void Hit(int, float, int, bool, bool) override { mHits++; }
  void Miss(int, int, float, int) override { mMisses++; }
  void Pass(int, float, int, bool) override { mPasses++; }
  void FillSwing(int, int, int, int, bool, bool) override { mFillSwings++; }
  int mHits = 0, mMisses = 0, mPasses = 0, mFillSwings = 0;
};

// A player who swings at the nearest gem every frame, fretting it first, and gets one lane in
// eight wrong.
struct Player {
  UserGuid user;
  const char* instrument;
  const char* controller;
  int track = -1;
  std::unique_ptr<BenchParent> parent;
  std::unique_ptr<TrackWatcher> watcher;
  int frets = 0;
  int frame = 0;

  void Frame(float ms, SongData& song) {
    parent->mNow = ms;
    parent->mWhammy = frame % 30 < 15 ? 0.0f : -0.6f;
    const GameGemList* gems = song.GetGemList(track);
    int g = gems->ClosestMarkerIdx(ms);
    int lanes = g < 0 ? 1 : gems->GetGem(g).GetSlots();
    if (++frame % 8 == 0) lanes = lanes << 1 & 0x1f ? lanes << 1 & 0x1f : 1;
    int lane = std::countr_zero(unsigned(lanes));
    bool strummed = std::string(controller) == "guitar";
    if (strummed) {
      for (int l = 0; l < 5; l++) {
        int bit = 1 << l;
        if ((lanes & bit) && !(frets & bit)) watcher->FretButtonDown(l);
        if (!(lanes & bit) && (frets & bit)) watcher->FretButtonUp(l);
      }
      frets = lanes;
      watcher->Swing(31 - std::countl_zero(unsigned(lanes)), true, false);
    } else {
      watcher->Swing(lane, false, false);
    }
    watcher->Poll(ms);
  }
};

class Band {
 public:
  Band() : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    DataArray* config = DataReadString(kConfig);
    SetSystemConfig(config);
    config->Release();
    static const std::vector<uint8_t> sChart = MakeSong();
    mPlayers.push_back({UserGuid(1, 0, 0, 0), "guitar", "guitar"});
    mPlayers.push_back({UserGuid(2, 0, 0, 0), "bass", "guitar"});
    mPlayers.push_back({UserGuid(3, 0, 0, 0), "drum", "drum"});
    mPlayers.push_back({UserGuid(4, 0, 0, 0), "guitar", "gamepad"});
    mConfigs = std::make_unique<PlayerTrackConfigList>(4);
    for (int i = 0; i < 4; i++) mConfigs->AddConfig(mPlayers[i].user, i, Symbol(mPlayers[i].instrument), 3, i, false);
    DataArray* meta = DataReadString("(song (name \"bench\") (tracks ((guitar) (bass) (drum))))");
    std::vector<MidiReceiver*> receivers;
    mSong.Load(meta->Array(0), sChart.data(), int(sChart.size()), "bench.mid", 4, mConfigs.get(), receivers, true,
               Symbol());
    meta->Release();
    DataArray* watcherCfg = SystemConfig("beatmatcher", "watcher");
    for (Player& p : mPlayers) {
      p.track = mConfigs->GetConfigByUserGuid(p.user)->GetTrack();
      p.parent = std::make_unique<BenchParent>(&mSong, p.track);
      bool drum = mSong.GetTrackInfo(p.track)->mIsDrum;
      p.watcher = std::make_unique<TrackWatcher>(p.track, drum, p.user, 0, Symbol(p.controller), &mSong,
                                                 p.parent.get(), watcherCfg, nullptr);
      p.watcher->AddSink(&mSink);
      p.watcher->SetIsCurrentTrack(true);
      p.watcher->Jump(0);
    }
    mEndMs = mSong.GetTempoMap()->TickToTime(float(kBeats * kTick));
  }
  ~Band() {
    mPlayers.clear();
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
  }

  void Frame() {
    for (Player& p : mPlayers) p.Frame(mMs, mSong);
    mMs += kFrameMs;
    if (mMs > mEndMs) {
      mMs = 0;
      for (Player& p : mPlayers) p.watcher->Jump(0);
    }
  }
  int Gems() const {
    int n = 0;
    for (const Player& p : mPlayers) n += mSong.GetGemList(p.track)->NumGems();
    return n;
  }
  const CountingSink& Sink() const { return mSink; }

 private:
  DataArray* mSaved;
  std::unique_ptr<PlayerTrackConfigList> mConfigs;
  SongData mSong;
  std::vector<Player> mPlayers;
  CountingSink mSink;
  float mMs = 0;
  float mEndMs = 0;
};

void BM_FourWatchersAFrame(benchmark::State& state) {
  Band band;
  for (auto _ : state) band.Frame();
  const CountingSink& s = band.Sink();
  int judged = s.mHits + s.mMisses + s.mPasses;
  state.counters["gems"] = band.Gems();
  state.counters["hit_share"] = judged ? double(s.mHits) / judged : 0;
  state.counters["fill_swings"] = s.mFillSwings;
}
BENCHMARK(BM_FourWatchersAFrame)->Unit(benchmark::kMicrosecond);

// The four players' beat matchers on one song, each on its own track; a playing player fingers and
// swings at the nearest gem every frame, one lane in eight wrong.
class MatcherBand {
 public:
  explicit MatcherBand(bool autoplay) : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    DataArray* config = DataReadString(kConfig);
    SetSystemConfig(config);
    config->Release();
    static const std::vector<uint8_t> sChart = MakeSong();
    const struct {
      const char* instrument;
      const char* controller;
      int track;
    } players[] = {{"guitar", "guitar", 0}, {"bass", "guitar", 1}, {"drum", "drum", 2}, {"guitar", "gamepad", 0}};
    mConfigs = std::make_unique<PlayerTrackConfigList>(4);
    for (int i = 0; i < 4; i++) {
      UserGuid user(unsigned(i + 1), 0, 0, 0);
      mConfigs->AddConfig(user, i, Symbol(players[i].instrument), 3, i, false);
      mMatchers.push_back(std::make_unique<BeatMatcher>(user, i, 4, Symbol(players[i].controller), &mSong, nullptr,
                                                        SystemConfig("beatmatcher"), nullptr));
      mMatchers.back()->RegisterSink(mSink);
      mStrummed.push_back(std::string(players[i].controller) == "guitar");
      mFrets.push_back(0);
    }
    DataArray* meta = DataReadString("(song (name \"bench\") (tracks ((guitar) (bass) (drum))))");
    std::vector<MidiReceiver*> receivers;
    mSong.Load(meta->Array(0), sChart.data(), int(sChart.size()), "bench.mid", 4, mConfigs.get(), receivers, true,
               Symbol());
    meta->Release();
    for (int i = 0; i < 4; i++) {
      BeatMatcher& m = *mMatchers[size_t(i)];
      m.SetTrack(mConfigs->GetConfigByUserGuid(UserGuid(unsigned(i + 1), 0, 0, 0))->GetTrack());
      m.SetAutoplay(autoplay);
      m.Jump(-1);
      m.Jump(0);
      m.SetFillsEnabled(0);
    }
    mAutoplay = autoplay;
    mEndMs = mSong.GetTempoMap()->TickToTime(float(kBeats * kTick));
  }
  ~MatcherBand() {
    mMatchers.clear();
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
  }

  void Frame() {
    for (size_t i = 0; i < mMatchers.size(); i++) {
      BeatMatcher& m = *mMatchers[i];
      m.Poll(mMs);
      if (!mAutoplay) Play(i, m);
    }
    mFrame++;
    mMs += kFrameMs;
    if (mMs > mEndMs) {
      mMs = 0;
      for (auto& m : mMatchers) m->Jump(-1), m->Jump(0), m->SetFillsEnabled(0);
    }
  }
  const CountingSink& Sink() const { return mSink; }

 private:
  void Play(size_t i, BeatMatcher& m) {
    const GameGemList* gems = mSong.GetGemList(m.GetCurrentTrack());
    int g = gems->ClosestMarkerIdx(mMs);
    int lanes = g < 0 ? 1 : gems->GetGem(g).GetSlots();
    if ((mFrame + int(i)) % 8 == 0) lanes = lanes << 1 & 0x1f ? lanes << 1 & 0x1f : 1;
    if (mStrummed[i]) {
      for (int l = 0; l < 5; l++) {
        int bit = 1 << l;
        if ((lanes & bit) && !(mFrets[i] & bit)) m.FretButtonDown(l);
        if (!(lanes & bit) && (mFrets[i] & bit)) m.FretButtonUp(l);
      }
      mFrets[i] = lanes;
      m.Swing(31 - std::countl_zero(unsigned(lanes)), true, mFrame % 2 == 0, false);
      m.ReleaseSwing();
    } else {
      m.Swing(std::countr_zero(unsigned(lanes)), false, false, false);
    }
  }

  DataArray* mSaved;
  std::unique_ptr<PlayerTrackConfigList> mConfigs;
  SongData mSong;
  std::vector<std::unique_ptr<BeatMatcher>> mMatchers;
  std::vector<bool> mStrummed;
  std::vector<int> mFrets;
  CountingSink mSink;
  bool mAutoplay;
  int mFrame = 0;
  float mMs = 0;
  float mEndMs = 0;
};

void FourBeatMatchers(benchmark::State& state, bool autoplay) {
  MatcherBand band(autoplay);
  for (auto _ : state) band.Frame();
  const CountingSink& s = band.Sink();
  int judged = s.mHits + s.mMisses + s.mPasses;
  state.counters["hit_share"] = judged ? double(s.mHits) / judged : 0;
}
void BM_FourBeatMatchersAFrame(benchmark::State& state) { FourBeatMatchers(state, false); }
void BM_FourBeatMatchersOnAutoplayAFrame(benchmark::State& state) { FourBeatMatchers(state, true); }
BENCHMARK(BM_FourBeatMatchersAFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourBeatMatchersOnAutoplayAFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
