// A vocal duel played through: two automatic singers on their own vocal tracks inside the
// head-to-head panel, the panel shown the score difference every frame, until one leads at the end.
#include <gtest/gtest.h>

#include <memory>

#include "bandobjects/BandTrackTestUtil.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/H2HTrackPanelDir.h"
#include "render/EventTrigger.h"
#include "track/TrackPanelInterface.h"
#include "track/VocalStage.h"
#include "ui/UILabel.h"

namespace {

// The in-game panel of the duel: both players sing, and it notes each winning glow.
class VocalDuelPanel : public TrackPanelInterface {
 public:
  // Two vocal slots, agreeing with the count of two from GetNumPlayers; the test asserts that the
  // panel takes this for a head-to-head vocal game.
  void GetTrackOrder(std::vector<TrackInstrument>* order, bool) const override { *order = {kInstVocals, kInstVocals}; }
  int GetNumPlayers() const override { return 2; }
  bool InGame() const override { return true; }
  bool IsGameOver() const override { return false; }
  bool GetNoCrowdMeter() const override { return true; }
  int GetGameExcitement() const override { return 0; }
  void PushCrowdReaction(bool) override {}
  bool ShowApplauseMeter() const override { return false; }
  void SetWinningGlow(int winner, RndDir*, RndDir*) const override { mGlows.push_back(winner); }
  int MaxDeltaPoints() const override { return 10000; }
  int GetTieWindow() const override { return 0; }
  float CrowdRatingDefaultVal(Symbol) const override { return 0.5f; }
  bool ShouldUpdateScrollSpeed() const override { return false; }
  // Mutable because SetWinningGlow is const. Glows are kept in call order, so the last entry is
  // the final verdict.
  mutable std::vector<int> mGlows;
};

TEST(VocalDuel, TwoAutomaticSingersPlayTheSongToOneWinner) {
  // Only the stage's world, song and task clock are used. Start is never called, so its own mTrack
  // and mDir stay null and the test builds two tracks of its own.
  VocalStage stage;
  stage.LoadChart();
  VocalDuelPanel inGame;
  H2HTrackPanelDir* panel = new H2HTrackPanelDir;
  panel->SetName("h2h", panel);
  panel->SetTrackPanel(&inGame);
  for (const char* t : {"reset_all.trig", "intro.trig", "game_over.trig"}) VocalMake<EventTrigger>(t, panel);
  for (const char* name : {"icon_01", "icon_02"}) {
    CrowdMeterIcon* icon = VocalMake<CrowdMeterIcon>(name, panel);
    // Named inside the icon rather than the panel, so both icons can have a trigger of the same
    // name.
    VocalMake<EventTrigger>("glow_stop.trig", icon);
  }
  for (const char* b : {"ending_bonus_p01", "ending_bonus_p02"}) VocalMake<EndingBonus>(b, panel);
  BandTrackTestScoreDisplay* meter = VocalMake<BandTrackTestScoreDisplay>("head2head_meter_vox", panel);
  VocalMake<RndDir>("head2head_meter", panel);
  for (const char* d : {"popup_help_01", "popup_help_02", "player_feedback_01", "player_feedback_02", "count_in"}) {
    VocalMake<RndDir>(d, panel);
  }
  for (const char* l : {"player_name_vox_01.lbl", "player_name_vox_02.lbl"}) VocalMake<UILabel>(l, panel);
  VocalMake<Cvn::Object>("score_duel_vox", panel);
  // Comes after the named pieces above have been made, since objects added later are not there for
  // this call.
  panel->SyncObjects();

  // Player 1 sings every part at expert; player 2 the lead alone at easy.
  const int difficulty[2] = {3, 0}, singers[2] = {3, 1};
  std::unique_ptr<VocalTrack> tracks[2];
  // Borrowed from the stage's world, so they must not be used after DropPlayers.
  VocalPlayerProbe* players[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; i++) {
    VocalTrackDir* dir = BuildVocalScene();
    // BuildVocalScene names every scene "vocal_track" inside itself; the new names keep the two
    // apart within the panel.
    dir->SetName(i == 0 ? "track_0_vox" : "track_1_vox", panel);
    BandUser* user = stage.mWorld.Seat(i, difficulty[i]);
    user->SetAutoplay(true);
    tracks[i] = std::make_unique<VocalTrack>(user);
    // Must be positive and finite, or the track falls back to its default scroll span with a
    // notice.
    tracks[i]->SetSongScrollSpeed(2100);
    tracks[i]->SetDir(dir);
    VocalPlayerProbe& p = stage.mWorld.MakePlayer(user, singers[i], false);
    // The user gets its track before the player is hooked up and started, the same order as
    // VocalStage::Start.
    user->SetTrack(tracks[i].get());
    p.PostLoad();
    p.HookupTrack();
    p.Start();
    players[i] = &p;
  }
  panel->ConfigureTracks();
  panel->Reset();
  ASSERT_TRUE(panel->IsH2HVocalGame());
  EXPECT_STREQ(panel->ConfigurationName(), "score_duel_vox");
  EXPECT_EQ(panel->FirstTrack(), static_cast<BandTrack*>(tracks[0]->GetVocalTrackDir()));

  // The chart's last phrase ends at 8000 ms, so the 451 frames run a second past it.
  for (float ms = 0; ms <= 9000; ms += 20) {
    // The clock takes seconds, so frame 20 ms becomes 0.02. It is set before the polls, and the
    // tasks run last, after the panel has the new difference.
    TheTaskMgr.SetSeconds(ms / 1000, false);
    for (int i = 0; i < 2; i++) {
      players[i]->Poll(ms, PosAt(ms));
      tracks[i]->Poll(ms);
    }
    // Player 1 minus player 2: scores of 500 and 300 give 200, and a negative value means player 2
    // leads.
    panel->SetScoreDiff(players[0]->GetScore() - players[1]->GetScore(), nullptr);
    TheTaskMgr.Poll();
  }
  // Moves the clock a second past the last frame, so that tasks due by then run before the game
  // ends.
  TheTaskMgr.SetSeconds(10, false);
  TheTaskMgr.Poll();
  panel->GameOver();

  EXPECT_GT(players[0]->GetScore(), players[1]->GetScore());
  // Rules out a win by default over a player who never scored.
  EXPECT_GT(players[1]->GetScore(), 0) << "both sang";
  // Fatal on purpose: back() on an empty vector is undefined.
  ASSERT_FALSE(inGame.mGlows.empty());
  EXPECT_EQ(inGame.mGlows.back(), 3) << "player 1 leads at the end";
  EXPECT_EQ(meter->Property(Symbol("winner"), false)->Int(), 3);
  // Players go first, then the tracks, then the panel holding the scenes, as in VocalStage's
  // destructor. The panel is also deleted while inGame, which it was given by pointer, is still
  // alive.
  stage.mWorld.DropPlayers();
  for (auto& t : tracks) t.reset();
  delete panel;
}

}  // namespace
