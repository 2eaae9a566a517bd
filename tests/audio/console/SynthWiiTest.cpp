/*
 * Runs the console synth on the pump output and checks its start and stop, how pauses from several
 * sources nest, and how streams open by name. The fixture tests reach the synth through the global
 * TheSynth and judge a pause twice: by the voice's own state and by the samples mixed afterwards.
 * The first test does without the fixture, so it sets up and takes down the config, overlay and
 * output itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "audio/BufFile.h"
#include "audio/SampleTestUtil.h"
#include "audio/StreamNull.h"
#include "audio/console/SynthSampleWii.h"
#include "audio/console/SynthWii.h"
#include "audio/console/Voice.h"
#include "platform/PlatformMgr.h"
#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "support/Messages.h"

namespace {
constexpr int kBlock = AI_HOST_BLOCK_FRAMES;

class SynthWiiTest : public ConsoleAudioTest {
 protected:
  // The cast is unchecked, so it holds only while the global synth really is a SynthWii.
  SynthWii* Wii() { return static_cast<SynthWii*>(TheSynth); }
  // A voice looping a constant level at the left edge, heard at once.
  std::unique_ptr<Voice> Playing() {
    // The size is in bytes, two per sample: 4800 samples give 9600. The voice plays them in place,
    // so mLevel must outlive it.
    auto v = std::make_unique<Voice>(mLevel.data(), int(mLevel.size() * 2), true, true, false);
    // Without a loop the voice would finish after 4800 samples, and later silence could pass for a
    // pause.
    v->SetLoopSamp(0);
    v->SetSampleRate(AI_HOST_RATE);
    v->SetPan(-1);
    v->SetVolume(1);
    v->Play();
    return v;
  }
  bool Heard() {
    // Only the third block is judged; the first two give the attack, or a pause just changed, time
    // to settle.
    std::vector<float> left = Channel(PumpBlocks(3), 0, 2 * kBlock);
    // A level of 16384 out of 32768 mixes to 0.5, so 0.4 separates it clearly from silence.
    return *std::max_element(left.begin(), left.end()) > 0.4f;
  }
  std::vector<int16_t> mLevel = Level(16384, 4800);
};
}  // namespace

TEST(SynthWiiInit, TheConsoleSynthStartsTheAudioAndStopsItAgain) {
  ScopedConfig config(AudioTestConfig("(use_null_synth 0)").Ptr());
  RndOverlay::Init();
  AIHostSetOutput("pump");
  SynthInit();
  auto* wii = dynamic_cast<SynthWii*>(TheSynth);
  ASSERT_NE(wii, nullptr);
  EXPECT_TRUE(AICheckInit());
  EXPECT_TRUE(AXIsInit());
  EXPECT_EQ(AIHostOutput(), kAIOutputPump);
  const auto& home = ThePlatformMgr.GetHomeMenu()->Callbacks();
  const auto& disc = TheDiscErrorMgr.Callbacks();
  // Pauses reach the synth through these two callback lists, so it must have joined both.
  EXPECT_NE(std::find(home.begin(), home.end(), wii), home.end());
  EXPECT_NE(std::find(disc.begin(), disc.end(), wii), disc.end());
  Cvn::Object* sample = Cvn::Object::NewObject("SynthSample");
  EXPECT_NE(dynamic_cast<SynthSampleWii*>(sample), nullptr) << "the console's sample under the generic name";
  EXPECT_EQ(sample->ClassName(), Symbol("SynthSample")) << "and scene files keep that name";
  delete sample;
  EXPECT_EQ(Send(wii, {S("debug")}).Int(), 0);

  SynthTerminate();
  EXPECT_EQ(TheSynth, nullptr);
  EXPECT_FALSE(AXIsInit());
  EXPECT_FALSE(AICheckInit());
  // Empty asks more than the synth being gone: nothing else may be registered either.
  EXPECT_TRUE(ThePlatformMgr.GetHomeMenu()->Callbacks().empty());
  EXPECT_TRUE(TheDiscErrorMgr.Callbacks().empty());
  FaderTask::PollAll();
  RndOverlay::Terminate();
  AIHostSetOutput("null");
}

TEST_F(SynthWiiTest, OutsidePausesNestByTheirCounts) {
  // Each step: who pauses or resumes, then whether the voice is paused and its count after.
  enum Who { kHomeOpen, kHomeClose, kDiscStart, kDiscEnd, kKeyboard, kKeyboardEnd, kHomeScript, kHomeScriptEnd, kOwner, kOwnerEnd };
  struct Step {
    Who who;
    bool paused;
    // Counts the pauses beyond the first, so 0 means either running or paused once, and only the
    // paused flag tells these apart.
    int count;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Ends need not mirror starts. In the overlapping case the disc raises the count to 1, closing
  // the home menu lowers it to 0 with the voice still paused, and the disc's end resumes it.
  const Case cases[] = {
      {"one_pause", {{kHomeOpen, true, 0}, {kHomeClose, false, 0}}},
      {"home_and_disc_overlapping",
       {{kHomeOpen, true, 0}, {kDiscStart, true, 1}, {kHomeClose, true, 0}, {kDiscEnd, false, 0}}},
      {"three_at_once",
       {{kKeyboard, true, 0}, {kHomeScript, true, 1}, {kDiscStart, true, 2}, {kDiscEnd, true, 1},
        {kKeyboardEnd, true, 0}, {kHomeScriptEnd, false, 0}}},
      // The owner's own pause outlasts the outside one.
      {"paused_by_its_owner", {{kOwner, true, 0}, {kHomeOpen, true, 1}, {kHomeClose, true, 0}, {kOwnerEnd, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Playing();
    int slot = v->HardwareIndex();
    // Silence after a pause proves nothing unless the voice was heard before it.
    ASSERT_TRUE(Heard());
    for (const Step& s : c.steps) {
      switch (s.who) {
        case kHomeOpen: Wii()->HomeMenuOpen(false); break;
        case kHomeClose: Wii()->HomeMenuClose(false); break;
        case kDiscStart: Wii()->DiscErrorStart(); break;
        case kDiscEnd: Wii()->DiscErrorEnd(); break;
        case kKeyboard: Send(Wii(), {S("keyboard_pause_voices"), DataNode(1)}); break;
        case kKeyboardEnd: Send(Wii(), {S("keyboard_pause_voices"), DataNode(0)}); break;
        case kHomeScript: Send(Wii(), {S("home_pause_voices"), DataNode(1)}); break;
        case kHomeScriptEnd: Send(Wii(), {S("home_pause_voices"), DataNode(0)}); break;
        case kOwner: v->Pause(true); break;
        case kOwnerEnd: v->Pause(false); break;
      }
      EXPECT_EQ(v->IsPaused(), s.paused) << "step " << int(s.who);
      EXPECT_EQ(Wii()->PauseCount(slot), s.count) << "step " << int(s.who);
      EXPECT_EQ(Heard(), !s.paused) << "step " << int(s.who);
    }
  }
}

TEST_F(SynthWiiTest, TheHomeMenusOwnFlagLeavesTheVoicesAlone) {
  auto v = Playing();
  Wii()->HomeMenuOpen(true);
  EXPECT_FALSE(v->IsPaused());
  Wii()->HomeMenuClose(true);
  EXPECT_FALSE(v->IsPaused());
  EXPECT_EQ(Wii()->PauseCount(v->HardwareIndex()), 0);
  EXPECT_TRUE(Heard());
}

TEST_F(SynthWiiTest, StreamsOpenByNameBinkFirstThenWave) {
  mDisc.Write("songs/both.bik", "bik");
  mDisc.Write("songs/both.wav", "wav");
  mDisc.Write("songs/wave.wav", "wav");
  struct Case {
    const char* name;
    const char* ext;
    int size;
  };
  // Both real files hold three bytes, so the extension shows which one was opened. A name with no
  // file still gives a file object, of 16 bytes and with the extension "fake".
  const Case cases[] = {{"songs/both", "bik", 3}, {"songs/wave", "wav", 3}, {"songs/none", "fake", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File* file = nullptr;
    Symbol ext;
    TheSynth->NewStreamFile(c.name, file, ext);
    EXPECT_EQ(ext, Symbol(c.ext));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), c.size);
    // The caller owns the file. NewStream below takes the name again and does not use this object.
    delete file;
    Stream* s = TheSynth->NewStream(c.name, 250.0f, 1.0f, false, false);
    EXPECT_EQ(s != nullptr, std::string(c.ext) != "fake") << "no stream where no file exists";
    if (s) { EXPECT_EQ(s->GetTime(), 250.0f); }
    delete s;
  }
  EXPECT_EQ(TheSynth->NewStreamDecoder(nullptr, nullptr, "fake"), nullptr);
}
