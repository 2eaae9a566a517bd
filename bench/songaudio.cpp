// Song audio: a three-minute song of four parts (guitar, bass, drums through a submix, vocals)
// on nine stream channels, its players hitting sixteenths at about 120 beats a minute with a
// miss in every ten gems and its restoring hit, the mute fades running, then the song audio's
// frame poll. The stream is the do-nothing synth's, so what is measured is the song audio itself (the
// stream's decoding and mixing have their own benchmarks). Aim: at most 5 µs a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchChart.h"
#include "audio/Faders.h"
#include "audio/Synth.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/GameGemList.h"
#include "songdata/MasterAudio.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "support/SongAudioConfig.h"

namespace {
constexpr int kTick = 480;
constexpr int kBeats = 360;  // about three minutes
constexpr float kFrameMs = 1000.0f / 60;


const char* kSong =
    "(song (name \"songs/bench/bench\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4)) (vocals 5)))"
    " (pans (-0.5 0.5 0 0 0 0 -1 1 0)) (vols (0 0 0 0 0 0 -3 -3 -6)) (cores (-1 -1 -1 -1 -1 -1 -1 -1 -1))"
    " (crowd_channels 8))";

std::vector<uint8_t> MakeSong() {
  MidiFileWriter w(kTick);
  BenchTempoAndBeats(w, "song", kBeats);
  for (const char* name : {"PART GUITAR", "PART BASS", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(name);
    for (int i = 0, tick = 4 * kTick; tick < (kBeats - 4) * kTick; i++, tick += kTick / 4) {
      t.Note(tick, 40, 0, 96 + (i * 3) % 5);
    }
  }
  return w.Bytes();
}

class Song {
 public:
  Song() : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    DataArray* config = DataReadString(SongAudioConfig(true).c_str());
    SetSystemConfig(config);
    config->Release();
    Synth::RegisterClasses();
    TheSynth = new Synth;
    static const std::vector<uint8_t> sChart = MakeSong();
    mConfigs = std::make_unique<PlayerTrackConfigList>(4);
    const char* parts[] = {"guitar", "bass", "drum", "vocals"};
    for (int i = 0; i < 4; i++) mConfigs->AddConfig(UserGuid(uint32_t(i + 1), 0, 0, 0), i, Symbol(parts[i]), 3, i, false);
    mDescription = DataReadString(kSong);
    std::vector<MidiReceiver*> receivers;
    mSong.Load(mDescription->Array(0), sChart.data(), int(sChart.size()), "bench.mid", 4, mConfigs.get(), receivers,
               true, Symbol());
    mAudio = std::make_unique<MasterAudio>(SystemConfig("beatmatcher", "audio"), 4, nullptr, &mSong);
    mAudio->SetLevels(nullptr);
    mAudio->Load(mDescription->Array(0), mConfigs.get());
    for (int t = 0; t < 3; t++) mAudio->ChangeTrack(UserGuid(uint32_t(t + 1), 0, 0, 0), -1, t);
    mAudio->Jump(0.0f);
    mAudio->Play();
    mCursors.assign(3, 0);
  }
  ~Song() {
    mAudio.reset();
    delete TheSynth;
    TheSynth = nullptr;
    FaderTask::PollAll();
    mDescription->Release();
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
  }

  void Frame() {
    for (int t = 0; t < 3; t++) {
      const GameGemList* gems = mSong.GetGemList(t);
      int& g = mCursors[size_t(t)];
      for (; g < gems->NumGems() && gems->TimeAt(g) <= mMs; g++) {
        mAudio->SeeGem(t, mMs, g);
        if (g % 10 == 9) {
          mAudio->Miss(t, 0, mMs, g);
        } else {
          mAudio->Hit(t, mMs, g, false, false);
        }
        mEvents++;
      }
    }
    FaderTask::PollAll();
    mAudio->Poll();
    mMs += kFrameMs;
    if (mCursors[0] >= mSong.GetGemList(0)->NumGems()) {
      mMs = 0;
      mCursors.assign(3, 0);
      mAudio->Jump(0.0f);
    }
  }
  int mEvents = 0;

 private:
  DataArray* mSaved;
  std::unique_ptr<PlayerTrackConfigList> mConfigs;
  DataArray* mDescription;
  SongData mSong;
  std::unique_ptr<MasterAudio> mAudio;
  std::vector<int> mCursors;
  float mMs = 0;
};

void BM_SongAudioAFrame(benchmark::State& state) {
  Song song;
  for (auto _ : state) song.Frame();
  state.counters["events_per_frame"] = benchmark::Counter(double(song.mEvents) / double(state.iterations()));
}
BENCHMARK(BM_SongAudioAFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
