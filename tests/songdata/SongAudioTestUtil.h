// Helpers of the song-audio tests: a three-part song (guitar on channels 0 and 1, bass on 2,
// drums on 3 and 4 through a submix, backing on 5) whose chart is written in code and whose
// stream is a Bink file of one sine per channel; the synth on the pump output or the do-nothing
// synth; and the level of one sine in what was mixed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "audio/SynthPollable.h"
#include "audio/console/SynthWii.h"
#include "binkaudio/BinkAudioWriter.h"
#include "midi/MidiWriter.h"
#include "platform/Timer.h"
#include "render/Rnd.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "songdata/MasterAudio.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/SongDataTestUtil.h"
#include "support/PumpedAudio.h"
#include "support/ScopedConfig.h"
#include "support/SongAudioConfig.h"
#include "support/TempDisc.h"
#include "util/MakeString.h"

// Each channel's sine, far enough apart to be told apart in a 50 ms window.
inline constexpr double kChannelHz[] = {440, 440, 220, 330, 660, 550, 880, 990};


// The song: guitar gems (lane 0) every 500 ms from 1000 ms (the third a sustain), bass gems likewise, drums alternating
// kick (lane 0) and snare (lane 1) every 500 ms from 1000 ms; a vocal phrase. At 187.5 beats a minute a tick is
// 2/3 ms. With drumFill, a fill over every drum lane from 4000 ms to 5000 ms, drum gems 6 to 8 under it (the last
// at its end).
inline std::vector<uint8_t> SongAudioChart(bool drumFill = false) {
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 320000);
  for (const char* part : {"PART GUITAR", "PART BASS", "PART DRUMS"}) {
    MidiTrackWriter& t = w.AddTrack(part);
    bool drums = std::string(part) == "PART DRUMS";
    for (int i = 0; i < 12; i++) {
      int ms = 1000 + 500 * i;
      // guitar gem 2 is held for 320 ms
      t.Note(ms * 3 / 2, !drums && i == 2 ? 480 : 60, 0, 96 + (drums ? i % 2 : 0));
    }
    for (int lane = 0; drums && drumFill && lane < 5; lane++) t.Note(6000, 1500, 0, 120 + lane);
  }
  MidiTrackWriter& v = w.AddTrack("PART VOCALS");
  v.Note(1500, 3000, 0, 105);
  for (int i = 0; i < 4; i++) {
    v.Note(1500 + 720 * i, 480, 0, 60 + i);
    v.Lyric(1500 + 720 * i, "la");
  }
  return w.Bytes();
}

// A song's audio description over the test song's channels, with more keys when given.
inline std::string SongAudioDescription(const char* tracks = "((guitar (0 1)) (bass 2) (drum (drums1 3 4)))",
                                        const char* extra = "") {
  return MakeString(
      "(song (name \"songs/t/t\") (tracks %s) (pans (-1.0 1.0 0.0 0.0 0.0 0.0)) (vols (0.0 0.0 0.0 0.0 0.0 0.0))"
      " (cores (-1 -1 -1 -1 -1 -1)) %s)",
      tracks, extra);
}

// The mixed level in dB (a full-scale sine is 0) of the sine at hz.
inline double ToneDb(const std::vector<float>& mono, double hz, int rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < mono.size(); i++) {
    double a = 2 * M_PI * hz * double(i) / rate;
    re += mono[i] * std::cos(a);
    im += mono[i] * std::sin(a);
  }
  double amp = 2 * std::sqrt(re * re + im * im) / double(mono.size());
  return 20 * std::log10(std::max(amp, 1e-9));
}

// The left side of interleaved stereo.
inline std::vector<float> Left(const std::vector<float>& stereo) { return Channel(stereo, 0); }

class SongAudioTest : public testing::Test {
 protected:
  static inline const UserGuid kGuitarist{1, 0, 0, 0};
  static inline const UserGuid kBassist{2, 0, 0, 0};
  static inline const UserGuid kDrummer{3, 0, 0, 0};
  static inline const UserGuid kSecondGuitarist{4, 0, 0, 0};

  explicit SongAudioTest(bool console = false) : mConsole(console), mConfig(SongAudioConfig(!console).c_str()) {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    TheTaskMgr.SetSeconds(0.0f, true);
    RndOverlay::Init();
    if (console) AIHostSetOutput("pump");
    TheSynth = console ? new SynthWii : new Synth;
    TheSynth->Init();
    mPlayers = std::make_unique<PlayerTrackConfigList>(4);
  }
  ~SongAudioTest() override {
    mAudio.reset();
    mSong.reset();
    TheSynth->Terminate();
    delete TheSynth;
    TheSynth = nullptr;
    FaderTask::PollAll();
    RndOverlay::Terminate();
    TheTaskMgr.Terminate();
    AIHostSetOutput("null");
    OSSetManualClock(false);
  }

  // The stream file of the test song with that many channels of sines, 5 s long; damage may
  // change its bytes first.
  void WriteStream(int channels, const std::function<void(std::vector<uint8_t>&)>& damage = nullptr) {
    std::vector<std::vector<int16_t>> stems;
    for (int c = 0; c < channels; c++) {
      std::vector<int16_t> s(32000 * 5);
      for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(8000 * std::sin(2 * M_PI * kChannelHz[c] * double(i) / 32000));
      stems.push_back(s);
    }
    BinkAudioOptions o;
    o.mQuality = 8;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(BinkAudioWrite(stems, o, file, error)) << error;
    if (damage) damage(file);
    mDisc.Write("songs/t/t.bik", std::string(file.begin(), file.end()));
  }

  // Parses the chart for the players added so far, then makes and loads the song audio.
  void Load(const std::string& description = SongAudioDescription(), bool headToHead = false) {
    mDescription = Array(description.c_str());
    mSong = std::make_unique<SongData>();
    std::vector<uint8_t> chart = SongAudioChart(mDrumFill);
    std::vector<MidiReceiver*> receivers;
    mSong->Load(mDescription.Ptr(), chart.data(), int(chart.size()), "t.mid", 4, mPlayers.get(), receivers, true,
                Symbol());
    mAudio = std::make_unique<MasterAudio>(SystemConfig(Symbol("beatmatcher"), Symbol("audio")), mNumPlayers, nullptr,
                                           mSong.get());
    mAudio->SetHeadToHead(headToHead);
    mAudio->SetLevels(nullptr);
    mAudio->Load(mDescription.Ptr(), mPlayers.get());
  }
  void AddPlayer(const UserGuid& user, const char* track, int bandSlot) {
    mPlayers->AddConfig(user, -1, Symbol(track), 3, bandSlot, false);
    mNumPlayers++;
  }

  void Advance(float ms) {
    OSAdvanceClock(OSTime(double(ms) * double(OS_TIMER_CLOCK) / 1000.0));
    mNowMs += ms;
    TheTaskMgr.SetSeconds(mNowMs / 1000.0f, false);
  }
  // A frame of that many ms: the clocks move, that much is mixed, the synth and the song audio
  // are polled.
  std::vector<float> Frame(float ms) {
    Advance(ms);
    std::vector<float> out;
    if (mConsole) {
      out.resize(size_t(ms * AI_HOST_RATE / 1000.0f) * 2);
      AIHostPump(int(out.size() / 2), out.data());
    }
    TheSynth->Poll();
    mAudio->Poll();
    return out;
  }
  std::vector<float> Frames(int n, float ms = 1000.0f / 60) {
    std::vector<float> out;
    for (int i = 0; i < n; i++) {
      std::vector<float> f = Frame(ms);
      out.insert(out.end(), f.begin(), f.end());
    }
    return out;
  }
  // Polls until the audio is ready (or has failed), then plays it.
  void Start() {
    for (int i = 0; i < 300 && !mAudio->IsReady() && !mAudio->Fail(); i++) Frame(1000.0f / 60);
    ASSERT_TRUE(mAudio->IsReady());
    mAudio->Play();
  }
  // The channel's local fader of that name, or null.
  Fader* Local(int chan, const char* name) const {
    return mAudio->GetStream()->ChannelFaders(chan)->FindLocal(Symbol(name), false);
  }
  float Mute(int chan) const {
    Fader* f = Local(chan, "mute");
    return f ? f->mVal : 999.0f;
  }

  bool mConsole;
  ScopedConfig mConfig;
  TempDisc mDisc;
  std::unique_ptr<PlayerTrackConfigList> mPlayers;
  int mNumPlayers = 0;
  bool mDrumFill = false;  // the chart's drum fill, for the next Load
  DataArrayPtr mDescription;
  std::unique_ptr<SongData> mSong;
  std::unique_ptr<MasterAudio> mAudio;
  float mNowMs = 0.0f;
};

class PumpedSongAudioTest : public SongAudioTest {
 protected:
  PumpedSongAudioTest() : SongAudioTest(true) {}
};
