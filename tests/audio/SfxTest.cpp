#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/Faders.h"
#include "audio/SampleTestUtil.h"
#include "audio/console/SynthSampleWii.h"
#include "audio/console/Voice.h"
#include "sdk/ai/AI.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
constexpr int kSfxRate = AI_HOST_RATE;
constexpr int kSfxBlock = AI_HOST_BLOCK_FRAMES;
constexpr double kAmp = 0.5;
// Whole blocks and whole periods of 500 Hz: later pumps start on a block, as a new voice's ramp does.
constexpr int kSfxMeasure = 18 * kSfxBlock;

// An effect send the tests can point at (the send kinds come with the effects).
class TestSend : public FxSend {
  OBJ_CLASS(TestSend)
};
BEGIN_HANDLERS(TestSend)
  HANDLE_SUPERCLASS(FxSend)
END_HANDLERS
BEGIN_PROPSYNCS(TestSend)
  SYNC_SUPERCLASS(FxSend)
END_PROPSYNCS

class SfxTest : public ConsoleAudioTest {
 protected:
  // A sine of kAmp at hz, sampled at 32 kHz for ms, looping over all of it.
  SynthSample* Tone(const char* name, double hz, int ms = 1000, bool looped = true) {
    return Sample(name, Pcm16File(Sine(hz, 32000, 32 * ms, kAmp), 32000), looped);
  }
  static SampleInstWii* SampleOf(Sfx* sfx, int inst = 0, int map = 0) {
    auto it = sfx->SfxInsts().begin();
    for (int i = 0; i < inst; i++) ++it;
    return dynamic_cast<SampleInstWii*>((*it)->Samples()[size_t(map)]);
  }
  // The RMS of one side over n frames once the first block's ramp has passed.
  static double SideRms(const std::vector<float>& mix, int side, int n = kSfxMeasure) {
    return Rms(Channel(mix, side, kSfxBlock, n));
  }
};

double Near(double a, double b) { return std::fabs(a - b); }

// The size of the property of that name.
int SizeOf(Cvn::Object* o, const char* name) {
  DataArrayPtr path;
  path->Resize(1);
  path->Node(0) = S(name);
  return o->PropertySize(path.Ptr());
}
}  // namespace

TEST_F(SfxTest, ATransposeScalesTheFrequencyOnTopOfTheMapsOwn) {
  Sfx* sfx = SfxOf("tone.cue", {Tone("tone", 500)});
  struct Case {
    float map;
    float play;
    double speed;
  };
  const Case cases[] = {{0, 0, 1.0}, {0, 12, 2.0}, {12, 0, 2.0}, {12, -12, 1.0}, {0, -12, 0.5}, {7, 0, 1.4983}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "map " << c.map << ", play " << c.play);
    sfx->Maps()[0].mTranspose = c.map;
    sfx->Play(0, 0, c.play);
    std::vector<float> left = Channel(Pump(kSfxRate / 2), 0, kSfxBlock);
    EXPECT_NEAR(ToneFrequency(left, kSfxRate) / (500 * c.speed), 1.0, 0.001);
    sfx->Stop(true);
    Frame(1);
  }
}

TEST_F(SfxTest, FadersLevelTheSoundInWholeDecibels) {
  Sfx* sfx = SfxOf("tone.cue", {Tone("tone", 500)});
  sfx->Play(0, -1, 0);
  Frame(16);
  double full = SideRms(Pump(kSfxBlock + kSfxMeasure), 0);
  EXPECT_NEAR(Db(full / (kAmp / std::sqrt(2.0))), 0.0, 0.05) << "0 dB plays the sample as it is";

  // A shared fader moved while the sound plays reaches it at the next poll.
  TheSynth->mMasterFader->SetVal(-6.0f);
  Frame(16);
  EXPECT_NEAR(Db(SideRms(Pump(kSfxBlock + kSfxMeasure), 0) / full), -6.0, 0.1);

  // A fader of the sound's own adds to it.
  Fader* duck = sfx->Faders().AddLocal("duck");
  duck->SetVal(-3.5f);
  Frame(16);
  EXPECT_NEAR(Db(SideRms(Pump(kSfxBlock + kSfxMeasure), 0) / full), -9.5, 0.1);

  // The instance's volume and its map's add in decibels too.
  TheSynth->mMasterFader->SetVal(0.0f);
  duck->SetVal(0.0f);
  sfx->Stop(true);
  Frame(16);
  sfx->Maps()[0].mVolume = -2.0f;
  sfx->Play(-4.0f, -1, 0);
  Frame(16);
  EXPECT_NEAR(Db(SideRms(Pump(kSfxBlock + kSfxMeasure), 0) / full), -6.0, 0.1);
}

TEST_F(SfxTest, PanFollowsTheConstantPowerLawRoundTheCircle) {
  Sfx* sfx = SfxOf("tone.cue", {Tone("tone", 500)});
  struct Case {
    float pan;
    float mixerPan;
  };
  // Beyond the edges the pan holds the edge up to 3, then swings back to the centre at 4.
  const Case cases[] = {{-1, 0},     {0, 63.5},     {0.5, 95.25}, {1, 127},      {2, 127},
                        {3.5, 95.25}, {-3.5, 31.75}, {-4, 63.5},  {9, 127}, {-2.5, 0}};
  const double full = kAmp / std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan);
    sfx->Play(0, c.pan, 0);
    Voice* v = SampleOf(sfx)->GetVoice();
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->GetMixerPan(), c.mixerPan);
    std::vector<float> mix = Pump(kSfxBlock + kSfxMeasure);
    double a = c.mixerPan / 127.0 * M_PI / 2;
    EXPECT_LT(Near(SideRms(mix, 0), full * std::cos(a)), 0.002);
    EXPECT_LT(Near(SideRms(mix, 1), full * std::sin(a)), 0.002);
    double power = std::pow(SideRms(mix, 0), 2) + std::pow(SideRms(mix, 1), 2);
    EXPECT_NEAR(Db(std::sqrt(power) / full), 0.0, 0.05) << "the same power at every pan";
    sfx->Stop(true);
    Frame(1);
  }
}

TEST_F(SfxTest, TheNinetySeventhVoiceIsRefusedAndSilent) {
  Sfx* quiet = SfxOf("quiet.cue", {Tone("hum", 300)});
  Sfx* spare = SfxOf("spare.cue", {Tone("hum2", 300)});
  Sfx* loud = SfxOf("loud.cue", {Tone("tone", 500)});
  // -96 dB is silence, but each instance still holds its voice.
  for (int i = 0; i < 95; i++) quiet->Play(-96, 0, 0);
  spare->Play(-96, 0, 0);
  Frame(1);
  loud->Play(0, 0, 0);
  SampleInstWii* refused = SampleOf(loud);
  ASSERT_NE(refused->GetVoice(), nullptr);
  EXPECT_FALSE(refused->GetVoice()->HasHardwareVoice());
  EXPECT_FALSE(loud->IsPlaying());
  std::vector<float> mix = Pump(kSfxRate / 4);
  EXPECT_EQ(*std::max_element(mix.begin(), mix.end()), 0.0f);
  EXPECT_EQ(*std::min_element(mix.begin(), mix.end()), 0.0f);
  Frame(1);
  EXPECT_TRUE(loud->Insts().empty()) << "finished at once";
  EXPECT_EQ(quiet->Insts().size(), 95);

  // A voice given back is the next sound's.
  spare->Stop(true);
  Frame(1);
  loud->Play(0, 0, 0);
  EXPECT_TRUE(loud->IsPlaying());
  EXPECT_GT(SideRms(Pump(kSfxBlock + kSfxMeasure), 0), 0.2);
}

TEST_F(SfxTest, ConsoleSoundEffectsKeepTheDefaultEnvelopeAndStopAtOnce) {
  Sfx* sfx = SfxOf("level.cue", {Sample("level", Pcm16File(Level(16384, 32000), 32000), true)});
  // A slow attack asked for by the map is not the console's: its instances keep the default.
  sfx->Maps()[0].mADSR.mAttackRate = 0.5f;
  sfx->Play(0, -1, 0);
  // The first block ramps up from the silent channel; the second plays at full level.
  std::vector<float> left = Channel(PumpBlocks(2), 0);
  EXPECT_LT(left[0], 0.01f);
  EXPECT_NEAR(left[kSfxBlock - 1], 0.5, 0.01);
  for (int i = kSfxBlock; i < 2 * kSfxBlock; i++) ASSERT_FLOAT_EQ(left[size_t(i)], 0.5f) << i;

  // Stopping halts the voice: no release is heard, and the voice is done at the next frame.
  sfx->Stop(true);
  left = Channel(PumpBlocks(2), 0);
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
  EXPECT_FALSE(sfx->IsPlaying());
}

TEST_F(SfxTest, ALoopingSampleLoopsFromItsLoopStartWithoutAClick) {
  // Ten periods of silence (an attack the loop must not replay), then ten periods of 500 Hz
  // (64 samples a period at 32 kHz) looping; with a loop end, a tail after it is never heard.
  std::vector<int16_t> s(640, 0);
  std::vector<int16_t> tone = Sine(500, 32000, 640, kAmp);
  s.insert(s.end(), tone.begin(), tone.end());
  std::vector<int16_t> tailed(s.begin(), s.begin() + 960);
  tailed.resize(1280, 30000);
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    int end;
  };
  const Case cases[] = {{"to_the_end", s, -1}, {"to_a_loop_end", tailed, 959}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sfx* sfx = SfxOf((std::string(c.name) + ".cue").c_str(), {Sample(c.name, Pcm16File(c.samples, 32000), true, 640, c.end)});
    sfx->Play(0, -1, 0);
    std::vector<float> left = Channel(Pump(kSfxRate), 0);
    // Past the attack (960 frames at 48 kHz), every period's worth holds the whole tone.
    for (int at = 1024; at + 96 <= kSfxRate; at += 96) {
      ASSERT_NEAR(Rms(std::vector<float>(left.begin() + at, left.begin() + at + 96)), kAmp / std::sqrt(2.0), 0.01)
          << "at frame " << at;
    }
    double maxStep = kAmp * 2 * M_PI * 500 / kSfxRate * 1.05;
    double worst = 0;
    for (size_t i = 1; i < left.size(); i++) worst = std::max(worst, double(std::fabs(left[i] - left[i - 1])));
    EXPECT_LT(worst, maxStep);
    EXPECT_LE(*std::max_element(left.begin(), left.end()), kAmp + 0.001);
    sfx->Stop(true);
    Frame(1);
  }
}

TEST_F(SfxTest, DspAdpcmSamplesDecodeWithinOneStepOfTheReference) {
  std::vector<int16_t> signal(24000);
  uint32_t noise = 777;
  for (size_t i = 0; i < signal.size(); i++) {
    noise = noise * 1103515245 + 12345;
    double x = 9000 * std::sin(2 * M_PI * 300 * double(i) / kSfxRate) +
               5000 * std::sin(2 * M_PI * 3100 * double(i) / kSfxRate) + double(int(noise >> 16 & 0x3FF) - 512);
    signal[i] = int16_t(std::lround(x));
  }
  DspAdpcmSound sound = DspAdpcmEncode(signal);
  std::vector<int16_t> ref = DspAdpcmDecode(sound);
  // At 48 kHz the converter steps one sample a frame, three samples behind (its history).
  Sfx* sfx = SfxOf("adpcm.cue", {Sample("adpcm", AdpcmFile(sound, kSfxRate))});
  sfx->Play(0, -1, 0);
  std::vector<float> left = Channel(Pump(int(signal.size()) + 512), 0);
  int worst = 0;
  for (size_t i = kSfxBlock; i < signal.size(); i++) {
    worst = std::max(worst, std::abs(int(std::lround(left[i + 3] * 32768)) - ref[i]));
  }
  EXPECT_LE(worst, 1);
  EXPECT_FALSE(sfx->IsPlaying()) << "a one-shot ends at its end address";
  Frame(1);
  EXPECT_TRUE(sfx->Insts().empty());
}

TEST_F(SfxTest, EveryMapPlaysAtOnceUntilTheLongestEnds) {
  // Constant levels at the left edge: the mix is their sum while both play.
  Sfx* sfx = SfxOf("pair.cue", {Sample("short", Pcm16File(Level(1000, 3200), 32000)),
                                Sample("long", Pcm16File(Level(2000, 9600), 32000))});
  sfx->Play(0, -1, 0);
  std::vector<float> left = Channel(Pump(kSfxRate / 4), 0);
  EXPECT_FLOAT_EQ(left[1000] * 32768, 3000.0f);
  EXPECT_FLOAT_EQ(left[9000] * 32768, 2000.0f);
  EXPECT_TRUE(sfx->IsPlaying());
  Pump(kSfxRate / 4);
  EXPECT_FALSE(sfx->IsPlaying());

  // A map without a sample gives no voice; a sound effect of none ends at once.
  Sfx* none = SfxOf("none.cue", {nullptr});
  none->Play(0, 0, 0);
  EXPECT_FALSE(none->IsPlaying());
  EXPECT_EQ(none->SfxInsts().front()->Samples().size(), 0u);
  Frame(1);
  EXPECT_TRUE(none->Insts().empty());
  EXPECT_TRUE(sfx->Insts().empty());
}

TEST_F(SfxTest, PausedSoundEffectsFallSilentAndResumeWhereTheyWere) {
  Sfx* sfx = SfxOf("tone.cue", {Tone("tone", 500)});
  Sfx* other = SfxOf("other.cue", {Tone("other", 300)});
  sfx->Play(0, -1, 0);
  other->Play(0, 1, 0);
  Pump(kSfxBlock * 4);
  const void* at = SampleOf(sfx)->GetVoice()->GetAddr();
  Send(TheSynth, {S("pause_all_sfx"), DataNode(1)});
  std::vector<float> mix = Pump(kSfxBlock * 4);
  EXPECT_EQ(Rms(Channel(mix, 0, kSfxBlock)), 0.0);
  EXPECT_EQ(Rms(Channel(mix, 1, kSfxBlock)), 0.0);
  EXPECT_EQ(SampleOf(sfx)->GetVoice()->GetAddr(), at) << "a paused voice holds its place";
  EXPECT_TRUE(sfx->IsPlaying()) << "a paused sound is still playing";
  Frame(1);
  EXPECT_EQ(sfx->Insts().size(), 1) << "and keeps its instance";

  // Instances made after the pause are not paused.
  sfx->Play(0, -1, 0);
  EXPECT_GT(SideRms(Pump(5 * kSfxBlock), 0, 4 * kSfxBlock), 0.3);
  sfx->Pause(false);
  TheSynth->PauseAllSfx(false);
  EXPECT_EQ(SampleOf(sfx, 0)->GetVoice()->GetState(), Voice::kPlaying);
  EXPECT_EQ(SampleOf(sfx, 1)->GetVoice()->GetState(), Voice::kPlaying);
  mix = Pump(5 * kSfxBlock);
  EXPECT_GT(SideRms(mix, 1, 4 * kSfxBlock), 0.3) << "the other sound again";
  EXPECT_NE(SampleOf(sfx)->GetVoice()->GetAddr(), at) << "the first from where it was";
}

TEST_F(SfxTest, ASendGoesToEverySampleAndMovesThemWhenItChanges) {
  auto* first = Make<TestSend>("first.send");
  auto* second = Make<TestSend>("second.send");
  Sfx* sfx = SfxOf("tone.cue", {Tone("tone", 500), Tone("tone2", 600)});
  sfx->SetSend(first);
  sfx->Play(0, 0, 0);
  for (SampleInst* s : sfx->SfxInsts().front()->Samples()) EXPECT_EQ(s->GetSend(), first);
  sfx->SetProperty("send", DataNode(second));
  for (SampleInst* s : sfx->SfxInsts().front()->Samples()) EXPECT_EQ(s->GetSend(), second);
  EXPECT_EQ(sfx->Property("send", true)->GetObj(), second);
  sfx->SetProperty("send", DataNode(TheSynth->mMasterFader));
  EXPECT_EQ(sfx->GetSend(), nullptr) << "what is not a send sets none";
  delete second;
  EXPECT_EQ(sfx->GetSend(), nullptr);
}

TEST_F(SfxTest, MapsAreEditedThroughPropertiesAndMessages) {
  SynthSample* tone = Tone("tone", 500);
  Sfx* sfx = Make<Sfx>("tone.cue");
  EXPECT_EQ(Send(sfx, {S("add_map")}).Int(), 0);
  EXPECT_EQ(SizeOf(sfx, "sfxmaps"), 1);
  sfx->SetProperty(DataArrayPtr(S("sfxmaps"), DataNode(0), S("sample")).Ptr(), DataNode(tone));
  sfx->SetProperty(DataArrayPtr(S("sfxmaps"), DataNode(0), S("transpose")).Ptr(), DataNode(5.0f));
  sfx->SetProperty(DataArrayPtr(S("sfxmaps"), DataNode(0), S("fx_core")).Ptr(), DataNode(1));
  sfx->SetProperty(DataArrayPtr(S("sfxmaps"), DataNode(0), S("adsr"), S("release_rate")).Ptr(), DataNode(0.25f));
  sfx->SetProperty(DataArrayPtr(S("sfxmaps"), DataNode(0), S("adsr"), S("sustain_mode")).Ptr(), DataNode(6));
  const SfxMap& m = sfx->Maps()[0];
  EXPECT_EQ(m.mSample, tone);
  EXPECT_FLOAT_EQ(m.mTranspose, 5.0f);
  EXPECT_EQ(m.mFXCore, kFXCore1);
  EXPECT_FLOAT_EQ(m.mADSR.GetReleaseRate(), 0.25f);
  EXPECT_EQ(m.mADSR.GetSustainMode(), 6);
  EXPECT_EQ(sfx->Property(DataArrayPtr(S("sfxmaps"), DataNode(0), S("sample")).Ptr(), true)->GetObj(), tone);
  EXPECT_FLOAT_EQ(sfx->Property(DataArrayPtr(S("sfxmaps"), DataNode(0), S("adsr"), S("release_rate")).Ptr(), true)->Float(),
                  0.25f);

  sfx->InsertProperty(DataArrayPtr(S("sfxmaps"), DataNode(0)).Ptr(), DataNode(0));
  ASSERT_EQ(sfx->Maps().size(), 2u);
  EXPECT_EQ(sfx->Maps()[0].mSample, nullptr) << "a default map before the index";
  EXPECT_EQ(sfx->Maps()[1].mSample, tone);
  sfx->RemoveProperty(DataArrayPtr(S("sfxmaps"), DataNode(0)).Ptr());
  ASSERT_EQ(sfx->Maps().size(), 1u);
  EXPECT_EQ(sfx->Maps()[0].mSample, tone);

  // Two faders from the synth, then the one a script adds.
  EXPECT_EQ(SizeOf(sfx, "faders"), 0) << "the list names only scene faders";
  EXPECT_EQ(sfx->Faders().Faders().size(), 2);
  Fader* scene = Make<Fader>("scene.fader");
  Send(sfx, {S("add_fader"), DataNode(scene)});
  EXPECT_EQ(SizeOf(sfx, "faders"), 1);
}

TEST_F(SfxTest, SoundEffectsOfEveryRevisionLoad) {
  SynthSample* tone = Tone("tone", 500);
  auto* send = Make<TestSend>("room.send");
  Fader* scene = Make<Fader>("scene.fader");
  // The record of a revision, as a program of that revision wrote it.
  auto record = [&](int rev) {
    MemStream s;
    s << int32_t(rev);
    if (rev >= 6) {
      s << int32_t(2) << -3.0f << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << false;
    } else if (rev >= 2) {
      Cvn::Object plain;
      plain.Save(s);
    }
    s << int32_t(1) << "tone";
    if (rev >= 3) s << -2.0f << 0.25f << 7.0f << int32_t(0);
    if (rev >= 4) {
      ADSR env;
      env.mAttackRate = 0.125f;
      s << env;
    }
    if (rev >= 5) s << "room.send";
    if (rev >= 5 && rev <= 7) s << int32_t(12345);
    if (rev >= 9) s << int32_t(0) << int32_t(1) << "scene.fader";
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  };
  for (int rev = 0; rev <= 9; rev++) {
    SCOPED_TRACE(rev);
    std::string bytes = record(rev);
    MemStream in;
    in.Write(bytes.data(), int(bytes.size()));
    in.Seek(0, BinStream::kSeekBegin);
    Sfx* sfx = Make<Sfx>("loaded.cue");
    NoticeCatcher notices;
    sfx->Load(in);
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    EXPECT_EQ(in.Tell(), int(bytes.size())) << "every field of the revision is read, and no more";
    EXPECT_FLOAT_EQ(sfx->GetAvgVolume(), rev >= 6 ? -3.0f : 0.0f);
    ASSERT_EQ(sfx->Maps().size(), 1u);
    EXPECT_EQ(sfx->Maps()[0].mSample, tone);
    EXPECT_FLOAT_EQ(sfx->Maps()[0].mTranspose, rev >= 3 ? 7.0f : 0.0f);
    EXPECT_EQ(sfx->Maps()[0].mFXCore, rev >= 3 ? kFXCore0 : kFXCoreNone);
    EXPECT_FLOAT_EQ(sfx->Maps()[0].mADSR.GetAttackRate(), rev >= 4 ? 0.125f : 0.001f);
    EXPECT_EQ(sfx->GetSend(), rev >= 5 ? send : nullptr);
    EXPECT_EQ(sfx->Faders().Faders().size(), rev >= 9 ? 3 : 2);
    delete sfx;
  }

  // What this program writes reads back whole; a later revision refuses the scene file.
  Sfx* sfx = Make<Sfx>("saved.cue");
  sfx->Maps().push_back(sfx->Maps().MakeElem());
  sfx->Maps()[0].mSample = tone;
  sfx->Maps()[0].mPan = 0.5f;
  sfx->SetSend(send);
  sfx->Faders().Add(scene);
  MemStream out;
  sfx->Save(out);
  out.Seek(0, BinStream::kSeekBegin);
  Sfx* back = Make<Sfx>("back.cue");
  back->Load(out);
  EXPECT_TRUE(out.Eof());
  EXPECT_FLOAT_EQ(back->Maps()[0].mPan, 0.5f);
  EXPECT_EQ(back->GetSend(), send);
  EXPECT_EQ(back->Faders().Faders().size(), 3);

  MemStream later;
  later << int32_t(10) << int32_t(2);
  later.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  Sfx* refused = Make<Sfx>("later.cue");
  refused->Load(later);
  EXPECT_TRUE(notices.Saw("Sfx revision 10")) << notices.Last();
  EXPECT_TRUE(refused->Maps().empty());
}

TEST_F(SfxTest, ACopyTakesTheSendAlwaysAndTheMapsUnlessContentOnly) {
  auto* send = Make<TestSend>("room.send");
  Sfx* from = SfxOf("from.cue", {Tone("tone", 500)});
  from->SetSend(send);
  for (auto type : {Cvn::Object::kCopyFull, Cvn::Object::kCopyContentOnly}) {
    Sfx* to = SfxOf("to.cue", {nullptr, nullptr});
    to->Copy(from, type);
    EXPECT_EQ(to->GetSend(), send);
    EXPECT_EQ(to->Maps().size(), type == Cvn::Object::kCopyFull ? 1u : 2u);
    delete to;
  }
}
