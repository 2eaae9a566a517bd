// The practice panel as its scripts drive it: the scored part cycling through the song's vocal
// parts, the harmony choice kept, the guide's part taken out and put back and nothing done to it
// once the panel has exited, and the settings gameplay reads handed down.
#include "frontend/PracticePanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/GameplayWorld.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "support/SourceData.h"

namespace {
class PracticePanelTest : public testing::Test, protected GameplayWorld {
 protected:
  PracticePanelTest() : GameplayWorld("(song_mgr (alt_dir \"songs\")) " + ShippedModesConfig()) {
    TheGameMode->SetMode("practice");
    TheSongMgr->Init();
    DataArray* songs = DataReadString(
        "(harm (song_id 1) (song (name \"s/h\") (vocal_parts 2)) (rank (band 1) (vocals 1)))");
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mSet.mSong = Symbol("harm");
    BandUser* singer = mUsers.GetLocalBandUsers()[0];
    singer->SetTrackType(kTrackVocals);
    mUsers.SetSlot(singer->GetUserGuid(), 2);
    PracticePanelInit();
  }
  ~PracticePanelTest() override {
    TheSongMgr->Terminate();
    TheFrontEndServices = FrontEndServices();
  }
  int Ask(const char* command) { return mPanel.Handle(Message(Symbol(command)), true).Int(); }
  void Tell(const char* command, int arg) { mPanel.Handle(Message(Symbol(command), DataNode(arg)), true); }
  // The scored part after each of n steps.
  std::vector<int> ScoreParts(int n) {
    std::vector<int> parts;
    for (int i = 0; i < n; i++) {
      Ask("inc_score_part");
      parts.push_back(Ask("get_score_part"));
    }
    return parts;
  }

  PracticePanel mPanel;
};
}  // namespace

TEST_F(PracticePanelTest, TheScoredPartCyclesThroughTheHarmonyPartsAndNone) {
  mPanel.Enter();
  EXPECT_EQ(Ask("get_score_part"), -1);
  mSet.mHarmony = true;
  EXPECT_EQ(ScoreParts(4), (std::vector<int>{0, 1, -1, 0}));
  mSet.mHarmony = false;
  mPanel.ClearScorePart();
  EXPECT_EQ(ScoreParts(3), (std::vector<int>{0, -1, 0}));
  // Entering again scores every part.
  mPanel.Exit();
  mPanel.Enter();
  EXPECT_EQ(Ask("get_score_part"), -1);
}

TEST_F(PracticePanelTest, HarmonyOnceChosenStaysChosen) {
  Tell("set_uses_harmony", 1);
  EXPECT_TRUE(mPanel.GetUsesHarmony());
  Tell("set_uses_harmony", 0);
  EXPECT_TRUE(mPanel.GetUsesHarmony());
}

TEST_F(PracticePanelTest, TheGuidesPartComesBackAfterTheTrackAndNotAfterTheExit) {
  mPanel.Enter();
  Tell("enable_guide_track", 1);
  EXPECT_EQ(Ask("get_guide_part"), 1);
  Ask("track_out");
  EXPECT_EQ(Ask("get_guide_part"), -1);
  Ask("track_in");
  EXPECT_EQ(Ask("get_guide_part"), 1);
  // Back in without having gone out: silent.
  Ask("track_in");
  EXPECT_EQ(Ask("get_guide_part"), -1);
  // Toggled on, the guide sings the lead part.
  Ask("toggle_guide_part");
  EXPECT_EQ(Ask("get_guide_part"), 0);
  mPanel.Exit();
  EXPECT_EQ(Ask("get_guide_part"), -1);
  Tell("enable_guide_track", 1);
  Tell("set_guide_pitch_paused", 1);
  EXPECT_EQ(Ask("get_guide_part"), -1);
  EXPECT_FALSE(mPanel.GuidePitch().IsPaused());
  mPanel.Enter();
  Tell("enable_guide_track", 1);
  EXPECT_EQ(Ask("get_guide_part"), 1);
}

TEST_F(PracticePanelTest, GameplayReadsTheSpeedAndWhetherEveryTrackPlays) {
  ASSERT_NE(TheFrontEndServices.practiceInvSpeed, nullptr);
  EXPECT_EQ(TheFrontEndServices.practiceInvSpeed(), 1.0f) << "full speed until the scripts say";
  EXPECT_TRUE(TheFrontEndServices.practicePlayAllTracks());
  mPanel.Handle(Message(Symbol("set_pitch_shift_ratio"), DataNode(1.25f)), true);
  Tell("set_play_all_tracks", 0);
  EXPECT_EQ(TheFrontEndServices.practiceInvSpeed(), 1.25f);
  EXPECT_FALSE(TheFrontEndServices.practicePlayAllTracks());
  EXPECT_EQ(Ask("get_play_all_tracks"), 0);
}
