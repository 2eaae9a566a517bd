// The voice-overs of a tutorial: takes rotating per event, a take never cut by another, the
// duration read from the take's file (using up that take), events without takes, and the panel's
// commands over them, a left-handed player's takes and the commands of a panel not loaded.
#include "frontend/tutorial/VoiceMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/StreamPlayer.h"
#include "frontend/tutorial/TutorialFixture.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameplayOptions.h"
#include "platform/System.h"
#include "script/DataRead.h"

namespace {
using Strings = std::vector<std::string>;

class VoiceMgrTest : public TutorialFixture {
 protected:
  VoiceMgrTest() : mVo(SystemConfig(Symbol("sound"), Symbol("tutorial"))) {}
  // The takes opened by n plays of the event, each played to its end.
  Strings Plays(const char* event, int n) {
    mSynth.mOpened.clear();
    for (int i = 0; i < n; i++) {
      mVo.Play(Symbol(event));
      mVo.Poll();
      mVo.Abort();
    }
    return mSynth.mOpened;
  }
  VoiceMgr mVo;
};
}  // namespace

TEST_F(VoiceMgrTest, TakesRotateAndATakeThatPlaysIsNotCut) {
  EXPECT_EQ(mVo.Volume(), -4.0f);
  EXPECT_EQ(Plays("hello", 4), (Strings{"sfx/vo/take_a", "sfx/vo/take_b", "sfx/vo/take_c", "sfx/vo/take_a"}));
  EXPECT_EQ(Plays("intro", 2), (Strings{"sfx/vo/intro_r", "sfx/vo/intro_r"})) << "one take, always";
  EXPECT_EQ(Plays("unknown", 1), Strings{});
  EXPECT_EQ(Plays("empty", 2), Strings{}) << "an event without takes plays nothing";
  // A second play while the first take plays does nothing, nor moves the rotation.
  mSynth.mOpened.clear();
  mVo.Play(Symbol("hello"));
  mVo.Poll();
  ASSERT_TRUE(mVo.Player()->IsPlaying());
  mVo.Play(Symbol("hello"));
  mVo.Poll();
  mVo.Abort();
  mVo.Play(Symbol("hello"));
  EXPECT_EQ(mSynth.mOpened, (Strings{"sfx/vo/take_b", "sfx/vo/take_c"}));
  EXPECT_TRUE(mVo.HasStream());
  mVo.Abort();
  EXPECT_FALSE(mVo.HasStream());
}

TEST_F(VoiceMgrTest, TheDurationIsTheTakesFileLengthAndUsesUpTheTake) {
  mSynth.mLengths = {{"sfx/vo/take_a", 2500.0f}, {"sfx/vo/take_b", 1250.0f}};
  EXPECT_FLOAT_EQ(mVo.GetDuration(Symbol("hello")), 2.5f);
  EXPECT_EQ(Plays("hello", 1), (Strings{"sfx/vo/take_b"})) << "the play after the query takes the next take";
  EXPECT_FLOAT_EQ(mVo.GetDuration(Symbol("hello")), 0.0f) << "take_c's length is not known";
  EXPECT_FLOAT_EQ(mVo.GetDuration(Symbol("empty")), 0.0f);
  EXPECT_FLOAT_EQ(mVo.GetDuration(Symbol("unknown")), 0.0f);
  // Streams that know no length of their file.
  Synth plain;
  TheSynth = &plain;
  EXPECT_FLOAT_EQ(mVo.GetDuration(Symbol("hello")), 0.0f);
  TheSynth = &mSynth;
}

TEST_F(VoiceMgrTest, AConfigurationWithoutVoiceOversOrWithAPartOfItHasNoEvents) {
  for (const char* text : {"(tutorial)", "(tutorial (streaming_vo (volume 1) (events (a b))))"}) {
    DataArray* cfg = DataReadString(text);
    VoiceMgr vo(cfg->Array(0));
    EXPECT_TRUE(vo.Events().empty()) << text;
    EXPECT_EQ(vo.Volume(), 0.0f);
    cfg->Release();
  }
  EXPECT_EQ(mVo.Events().size(), 5u);
  EXPECT_EQ(mVo.FindEvent(Symbol("hello"))->mFiles.size(), 3u) << "of two events of that name, the first";
}

TEST_F(VoiceMgrTest, ThePanelsCommandsPlayTheLeftHandedTakeAndDoNothingUnloaded) {
  Recorded<TutorialPanel> panel;
  panel.SetType(Symbol("level"));
  EXPECT_EQ(panel.Command(Message(Symbol("is_vo_playing"))).Int(), 0);
  EXPECT_EQ(panel.Command(Message(Symbol("get_vo_duration"), "hello")).Float(), 0.0f) << "not loaded";
  panel.Command(Message(Symbol("play_vo"), "hello"));
  EXPECT_TRUE(mSynth.mOpened.empty());
  panel.Load();
  ASSERT_NE(panel.GetVoiceMgr(), nullptr);
  LocalBandUser* user = mUsers.GetLocalBandUsers()[0];
  panel.SetTutorialUser(user);
  for (bool lefty : {false, true}) {
    user->GetGameplayOptions()->SetLefty(lefty);
    mSynth.mOpened.clear();
    panel.Command(Message(Symbol("play_vo"), "intro"));
    panel.GetVoiceMgr()->Poll();
    EXPECT_EQ(panel.Command(Message(Symbol("is_vo_playing"))).Int(), 1);
    // play_vo stops the take that plays.
    panel.Command(Message(Symbol("play_vo"), "hello"));
    EXPECT_EQ(mSynth.mOpened, (Strings{lefty ? "sfx/vo/intro_l" : "sfx/vo/intro_r", "sfx/vo/take_a"}));
    panel.Command(Message(Symbol("reset_vo")));
    EXPECT_EQ(panel.Command(Message(Symbol("is_vo_playing"))).Int(), 0);
    user->GetGameplayOptions()->SetLefty(false);
    panel.GetVoiceMgr()->FindEvent(Symbol("hello"))->mNextIndex = 0;
  }
  panel.Unload();
  EXPECT_EQ(panel.GetVoiceMgr(), nullptr);
}
