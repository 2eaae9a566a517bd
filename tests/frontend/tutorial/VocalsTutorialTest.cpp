// The vocals tutorial: the computer singers given parts around the learner's microphone, their
// timing offset and variation, the microphones blocked but the learner's, and the guide's part
// paused and restored.
#include "frontend/tutorial/VocalsTutorialPanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "gameplay/VocalTestUtil.h"

namespace {
// Sends the panel its commands as script messages and checks the outcome on the three singers of a
// staged player, or on the panel's guide pitch. The constructor creates the game and hands it the
// band; the destructor deletes the game and clears the inherited pointers, which would otherwise
// dangle while the base classes are destroyed. Each test gets its own panel and game.
class VocalsTutorialTest : public testing::Test, protected VocalWorld {
 protected:
  VocalsTutorialTest() {
    TheGame = new Game(Game::BandsByHand());
    mSinger = &SingerOnStage(3);
    TheGame->AddBand(mBand);
    TheGame->PopulatePlayerLists();
  }
  // The game deletes its bands.
  ~VocalsTutorialTest() override {
    delete TheGame;
    mBand = nullptr;
    mPlayer = nullptr;
  }
  void Tell(const char* command, int arg) { mPanel.Handle(Message(Symbol(command), DataNode(arg)), true); }
  // The index is the singer, the value the part it sings by itself, -1 for none.
  std::vector<int> Parts() const {
    std::vector<int> parts;
    for (int i = 0; i < mSinger->NumSingers(); i++) parts.push_back(mSinger->GetSinger(i)->GetAutoplayToPart());
    return parts;
  }

  // Declared before mPanel, so it is constructed first and destroyed last.
  MicSynth mMics;
  VocalPlayerProbe* mSinger;
  VocalsTutorialPanel mPanel;
};
}  // namespace

TEST_F(VocalsTutorialTest, TheOtherSingersTakeOnePartEachAroundTheLearner) {
  EXPECT_EQ(TheVocalsTutorialPanel, &mPanel);
  EXPECT_EQ(mPanel.Handle(Message(Symbol("get_mic_id")), true).Int(), -1) << "no learner yet";
  Tell("set_mic_id", 0);
  EXPECT_EQ(mPanel.Handle(Message(Symbol("get_mic_id")), true).Int(), 0);
  Tell("autoplay_part", 1);
  Tell("autoplay_part", 2);
  EXPECT_EQ(Parts(), (std::vector<int>{-1, 1, 2}));
  // Singer 0 is the learner's and singers 1 and 2 hold parts, so the request is dropped, not
  // swapped in.
  Tell("autoplay_part", 0);
  EXPECT_EQ(Parts(), (std::vector<int>{-1, 1, 2})) << "every other singer is busy";
  // The first argument is a part, not a singer; then come offset and variation.
  mPanel.Handle(Message(Symbol("set_autoplay_offset"), DataNode(2), DataNode(0.25f), DataNode(0.5f)), true);
  mPanel.Handle(Message(Symbol("set_autoplay_offset"), DataNode(0), DataNode(9.0f), DataNode(9.0f)), true);
  EXPECT_EQ(mSinger->GetSinger(2)->GetAutoplayOffset(), 0.25f);
  EXPECT_EQ(mSinger->GetSinger(2)->GetAutoplayVariationMagnitude(), 0.5f);
  EXPECT_EQ(mSinger->GetSinger(1)->GetAutoplayOffset(), 0.0f) << "a part nobody sings changes nobody";
  // Part -1 frees all the singers at once.
  Tell("autoplay_part", -1);
  EXPECT_EQ(Parts(), (std::vector<int>{-1, -1, -1}));
}

TEST_F(VocalsTutorialTest, PausingTheGuideRemembersItsPart) {
  mPanel.Enter();
  Tell("enable_guide_track", 1);
  mPanel.Handle(Message(Symbol("pause_guide_track")), true);
  EXPECT_EQ(mPanel.GuidePitch().GetGuideTrack(), -1);
  mPanel.Handle(Message(Symbol("unpause_guide_track")), true);
  EXPECT_EQ(mPanel.GuidePitch().GetGuideTrack(), 1);
  // The first unpause used up the remembered part 1, so this one sets -1 even though the guide is
  // sounding.
  mPanel.Handle(Message(Symbol("unpause_guide_track")), true);
  EXPECT_EQ(mPanel.GuidePitch().GetGuideTrack(), -1) << "unpaused without a pause: silent";
  mPanel.Exit();
}
