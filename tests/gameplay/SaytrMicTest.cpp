// Microphone analysis: a WAV file played in step with the song clock (a steady 220 Hz, a jump of
// an octave clearing the singer's pitch history, song time before 0), live input with its level
// smoothing, the block limit, a microphone pulled or of the other kind, the analysis slots, the
// recording at the capture rate, and playback files that cannot be read.
#include "gameplay/SaytrMic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/vocal/PitchDetector.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/VocalTestUtil.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "support/PumpedAudio.h"
#include "support/TempDisc.h"
#include "util/FileStream.h"
#include "util/MemStream.h"
#include "util/WaveFile.h"

namespace {
constexpr int kRate = 11025;
constexpr float kFrameSecs = 1.0f / 60.0f;
// About a frame at the capture rate.
constexpr int kPerFrame = 184;

void SetVar(const char* name, const DataNode& value) { *DataVariable(Symbol(name)) = value; }

class SaytrMicTest : public testing::Test {
 protected:
  SaytrMicTest() {
    TheTaskMgr.Init();
    TheTaskMgr.SetSeconds(0.0f, true);
  }
  ~SaytrMicTest() override {
    mWorld.DropPlayers();
    SetVar("playback_file", DataNode(0));
    SetVar("do_record", DataNode(0));
    SaytrMic::Terminate();
    TheTaskMgr.Terminate();
  }
  // A WAV file of the tones, one after another, each for its seconds.
  void WriteTones(const char* name, const std::vector<std::pair<double, double>>& tones) {
    std::vector<int16_t> all;
    for (auto [hz, secs] : tones) {
      std::vector<int16_t> s = Sine(hz, kRate, int(secs * kRate), 0.4);
      all.insert(all.end(), s.begin(), s.end());
    }
    WriteWav(name, kRate, all.data(), int(all.size() * 2));
  }

  VocalWorld mWorld;
  TempDisc mDisc;
};
}  // namespace

TEST_F(SaytrMicTest, AWavFileOfA220HzSineGivesASteadyPitchInStepWithTheSongClock) {
  WriteTones("voice.wav", {{220.0, 2.0}});
  SetVar("playback_file", DataNode("voice.wav"));
  SaytrMic mic(-1);
  ASSERT_TRUE(mic.IsFilePlayback());
  EXPECT_FALSE(mic.IsRecording());
  EXPECT_EQ(mic.GetDataSampleRate(), kRate);
  EXPECT_EQ(mic.SampleStream().size(), size_t(2 * kRate));
  // Before the song starts nothing is due.
  TheTaskMgr.SetSeconds(-1.0f, false);
  mic.Update();
  EXPECT_EQ(mic.NumSamples(), 0);
  std::vector<float> pitches;
  int read = 0;
  for (int f = 0; f < 100; f++) {
    TheTaskMgr.SetSeconds(float(f) * kFrameSecs, false);
    mic.Update();
    read += mic.NumSamples();
    if (f >= 20) pitches.push_back(mic.GetPitch());
  }
  // The samples read are those due by the clock: 99 frames' worth.
  EXPECT_EQ(read, int(99 * kFrameSecs * kRate));
  auto [low, high] = std::minmax_element(pitches.begin(), pitches.end());
  EXPECT_NEAR(*low, 57.0f, 0.1f);  // 220 Hz is MIDI note 57
  EXPECT_NEAR(*high, 57.0f, 0.1f);
  EXPECT_GT(mic.GetLevel(), 0.1f);
  // Back to the start of the file.
  mic.StartDetection();
  TheTaskMgr.SetSeconds(0.01f, false);
  mic.Update();
  EXPECT_EQ(mic.NumSamples(), int(0.01f * kRate));
}

TEST_F(SaytrMicTest, AnOctaveJumpInThePlaybackClearsTheSingersPitchHistory) {
  WriteTones("jump.wav", {{220.0, 1.0}, {440.0, 1.0}});
  SetVar("playback_file", DataNode("jump.wav"));
  MicSynth synth;
  VocalPlayer& player = mWorld.MakePlayer(mWorld.Seat(0), 1);
  Singer& singer = *player.GetSinger(0);
  ASSERT_NE(singer.GetAnalysis(), nullptr);
  ASSERT_TRUE(singer.GetAnalysis()->IsFilePlayback());
  SongPos pos;
  int clearedAt = -1, stableBefore = 0;
  for (int f = 0; f < 110; f++) {
    TheTaskMgr.SetSeconds(float(f) * kFrameSecs, false);
    singer.Poll(float(f) * kFrameSecs * 1000, pos, 0, 0);
    int before = singer.GetPitchHistoryCount();
    singer.UpdateGhostPitch(0);
    singer.UpdatePitchHistory();
    if (f > 10 && f < 60 && before == 5) stableBefore++;
    if (f >= 60 && clearedAt == -1 && before == 5 && singer.GetPitchHistoryCount() <= 1) clearedAt = f;
  }
  // Steady on 57 through the first second, cleared once the tone jumps to 69, then steady again.
  EXPECT_GT(stableBefore, 40);
  ASSERT_NE(clearedAt, -1);
  EXPECT_LE(clearedAt, 66);
  EXPECT_EQ(singer.GetPitchHistoryCount(), 5);
  EXPECT_NEAR(singer.GetPitchHistoryAverage(), 69.0f, 0.1f);
}

TEST_F(SaytrMicTest, LiveInputIsSmoothedUpQuicklyAndDownSlowly) {
  MicSynth synth;
  FedMic* fed = synth.Fed(0);
  SaytrMic mic(0);
  mic.SetLevelScale(0.25f);
  EXPECT_FALSE(mic.IsFilePlayback());
  EXPECT_EQ(mic.GetDataSampleRate(), kRate);
  EXPECT_EQ(mic.GetPitch(), -1.0f);
  std::vector<int16_t> tone = Sine(330.0, kRate, kPerFrame * 40, 0.3);
  float level = 0;
  for (int f = 0; f < 40; f++) {
    fed->mPending.assign(tone.begin() + f * kPerFrame, tone.begin() + (f + 1) * kPerFrame);
    mic.Update();
    float raw = std::min(mic.GetPitchDetector()->LastLevel() / (500.0f * 0.25f), 1.0f);
    float expected = raw > level ? 0.3f * raw + 0.7f * level : 0.1f * raw + 0.9f * level;
    EXPECT_NEAR(mic.GetLevel(), expected, 1e-6f) << f;
    level = mic.GetLevel();
  }
  EXPECT_NEAR(mic.GetPitch(), 64.0f, 0.2f);  // 330 Hz
  // Silence: the release, a tenth a frame.
  fed->mPending.assign(kPerFrame * 4, 0);
  mic.Update();
  EXPECT_LT(mic.GetLevel(), level);
  EXPECT_GT(mic.GetLevel(), 0.8f * level);
  // A frame of 10000 samples analyses the first 8192.
  fed->mPending.assign(10000, 100);
  mic.Update();
  EXPECT_EQ(mic.NumSamples(), SaytrMic::kBlockSamples);
  // Pulled out (type 0): silent. The other microphone kind clears the USB flag.
  fed->mType = 0;
  fed->mPending.assign(tone.begin(), tone.begin() + kPerFrame);
  mic.Update();
  EXPECT_EQ(mic.GetLevel(), 0.0f);
  EXPECT_EQ(mic.GetPitch(), 0.0f);
  EXPECT_TRUE(mic.IsUSB());
  fed->mType = 1;
  mic.Update();
  EXPECT_FALSE(mic.IsUSB());
}

TEST_F(SaytrMicTest, ASeventhWrapperHasNoSlotAndStillWorks) {
  MicSynth synth;
  std::vector<std::unique_ptr<SaytrMic>> mics;
  for (int i = 0; i < 7; i++) mics.push_back(std::make_unique<SaytrMic>(i % 3));
  for (int i = 0; i < 6; i++) EXPECT_EQ(mics[size_t(i)]->GetAnalysisSlot(), i);
  EXPECT_EQ(mics[6]->GetAnalysisSlot(), -1);
  EXPECT_EQ(SaytrMic::NumLive(), 7);
  std::vector<int16_t> tone = Sine(220.0, kRate, 2048, 0.3);
  synth.Fed(0)->mPending = tone;
  mics[6]->Update();
  EXPECT_GT(mics[6]->GetLevel(), 0.0f);
  // A slot freed is taken again; the game's end destroys every wrapper left.
  mics[2].reset();
  SaytrMic* again = new SaytrMic(0);
  EXPECT_EQ(again->GetAnalysisSlot(), 2);
  for (auto& m : mics) m.release();
  SaytrMic::Terminate();
  EXPECT_EQ(SaytrMic::NumLive(), 0);
  // No microphone at all: silent at the default rate.
  SaytrMic none(-1);
  EXPECT_EQ(none.GetDataSampleRate(), 16000);
  none.Update();
  EXPECT_EQ(none.GetLevel(), 0.0f);
  EXPECT_EQ(none.GetPitch(), 0.0f);
}

TEST_F(SaytrMicTest, TheRecordingIsWrittenAtTheCaptureRateWithDroppedSamplesAsSilence) {
  SetVar("do_record", DataNode(1));
  MicSynth synth;
  FedMic* fed = synth.Fed(0);
  std::vector<int16_t> tone = Sine(440.0, kRate, kPerFrame * 60, 0.3);
  {
    SaytrMic mic(0);
    ASSERT_TRUE(mic.IsRecording());
    // Before the song starts nothing is recorded.
    TheTaskMgr.SetSeconds(-0.5f, false);
    fed->mPending.assign(kPerFrame, 1);
    mic.Update();
    TheTaskMgr.SetSeconds(0.0f, false);
    for (int f = 0; f < 60; f++) {
      fed->mPending.assign(tone.begin() + f * kPerFrame, tone.begin() + (f + 1) * kPerFrame);
      if (f == 30) fed->mDropped = 100;
      mic.Update();
    }
  }
  FileStream in("mic_output_voice.wav", FileStream::kRead, true);
  std::vector<int16_t> heard;
  int rate = 0;
  ASSERT_TRUE(SaytrMic::ReadPlaybackFile(in, heard, rate));
  EXPECT_EQ(rate, kRate);
  std::vector<int16_t> expected(tone.begin(), tone.begin() + 30 * kPerFrame);
  expected.insert(expected.end(), 100, 0);
  expected.insert(expected.end(), tone.begin() + 30 * kPerFrame, tone.end());
  EXPECT_EQ(heard, expected);
  // Played at its own rate, the recording sounds the 440 Hz that was sung.
  std::vector<float> first(heard.begin(), heard.begin() + 30 * kPerFrame);
  for (float& s : first) s /= 32768.0f;
  EXPECT_NEAR(ToneFrequency(first, rate), 440.0, 1.0);
}

TEST_F(SaytrMicTest, APlaybackFileThatCannotBeReadLeavesTheMicrophoneSilent) {
  NoticeCatcher notices;
  std::vector<int16_t> tone = Sine(220.0, kRate, 2000, 0.3);
  // Not there; a stereo file; an 8-bit file.
  mDisc.Write("junk.wav", "RIFF....WAVEnothing");
  struct Case {
    const char* file;
    int channels, bits;
  } cases[] = {{"missing.wav", 1, 16}, {"junk.wav", 1, 16}, {"stereo.wav", 2, 16}, {"bytes.wav", 1, 8}};
  for (const Case& c : cases) {
    if (c.channels != 1 || c.bits != 16) {
      FileStream out(c.file, FileStream::kWrite, true);
      out.Write("RIFF", 4);
      out << int32_t(36 + 4000);
      out.Write("WAVEfmt ", 8);
      out << int32_t(16) << int16_t(1) << int16_t(c.channels) << int32_t(kRate) << int32_t(kRate * 4)
          << int16_t(c.channels * c.bits / 8) << int16_t(c.bits);
      out.Write("data", 4);
      out << int32_t(4000);
      out.Write(tone.data(), 4000);
    }
    SetVar("playback_file", DataNode(c.file));
    SaytrMic mic(-1);
    EXPECT_TRUE(notices.Saw(c.file == std::string("missing.wav") ? "missing.wav cannot be opened"
                                                                  : MakeString("%s: not a mono 16-bit PCM WAV file", c.file)))
        << c.file;
    EXPECT_TRUE(mic.IsFilePlayback()) << c.file;
    EXPECT_TRUE(mic.SampleStream().empty()) << c.file;
    TheTaskMgr.SetSeconds(1.0f, false);
    mic.Update();
    EXPECT_EQ(mic.NumSamples(), 0) << c.file;
    EXPECT_EQ(mic.GetLevel(), 0.0f) << c.file;
  }
}

TEST(SaytrMicFile, AWavFileIsReadAsFarAsItReallyGoes) {
  // Its data chunk claims a billion samples; 300 are there.
  MemStream s(true);
  s.Write("RIFF", 4);
  s << int32_t(0x7FFFFFF0);
  s.Write("WAVEfmt ", 8);
  s << int32_t(16) << int16_t(1) << int16_t(1) << int32_t(8000) << int32_t(16000) << int16_t(2) << int16_t(16);
  s.Write("data", 4);
  s << int32_t(2000000000);
  for (int i = 0; i < 300; i++) s << int16_t(i - 150);
  s.Seek(0, BinStream::kSeekBegin);
  std::vector<int16_t> samples;
  int rate = 0;
  ASSERT_TRUE(SaytrMic::ReadPlaybackFile(s, samples, rate));
  EXPECT_EQ(rate, 8000);
  ASSERT_EQ(samples.size(), 300u);
  EXPECT_EQ(samples.front(), -150);
  EXPECT_EQ(samples.back(), 149);
}
