// Track: the watcher that tells the track's HUD half exactly what changed of its player's crowd
// rating and streak, the intro, the player queries, the HUD refresh, the deploy-to-save popup,
// slot colours, the script messages, NewTrack, and the track panel making a track per player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandobjects/BandTrack.h"
#include "gameplay/BandFixture.h"
#include "gameplay/RecordingBandTrack.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "track/GemTrack.h"
#include "track/Track.h"
#include "track/TrackPanel.h"
#include "track/VocalTrack.h"
#include "util/MakeString.h"

namespace {

// The HUD half of a track, noting the calls the watcher and the refresh make.
class WatchedHud : public RecordingBandTrack {
 public:
  explicit WatchedHud(DisplayLog* log) : RecordingBandTrack(log) {}
  // The state is logged as its number, so the expected lines in the tests pin the enum's values as
  // well as the calls. The rating is rounded to two decimals.
  void SetCrowdRating(float value, CrowdMeterState state) override {
    mLog->Add(MakeString("crowd %.2f state %d", value, int(state)));
  }
  // The suffix shows up just when the flag is set. The streak test expects lines without it, which
  // also pins that the watcher passes show as false there.
  void SetStreak(int streak, int multiplier, int notes, bool show) override {
    mLog->Add(MakeString("streak %d x%d per %d%s", streak, multiplier, notes, show ? " shown" : ""));
  }
  void BreakStreak(bool show) override { mLog->Add(show ? "break shown" : "break"); }
  void RefreshStreakMeter(int streak, int multiplier, int notes) override {
    mLog->Add(MakeString("refresh streak %d x%d per %d", streak, multiplier, notes));
  }
  void RefreshSurge(float energy, bool canDeploy) override {
    mLog->Add(MakeString("refresh surge %.2f%s", energy, canDeploy ? " can deploy" : ""));
  }
};

// The crowd meter's lines of a log.
std::vector<std::string> CrowdLines(const DisplayLog& log) {
  // Searching backwards from position 0 can match only at the start of a line, so a line that
  // merely contains the word further on is left out.
  std::vector<std::string> out;
  for (const std::string& l : log.mLines) {
    if (l.rfind("crowd", 0) == 0) out.push_back(l);
  }
  return out;
}

// A track of a kind that has its HUD half.
class WatchedTrack : public Track {
 public:
  explicit WatchedTrack(BandUser* user) : Track(user), mHud(&mLog) {}
  BandTrack* GetBandTrack() override { return &mHud; }
  // Keep this above mHud. Members are built in declaration order and destroyed in reverse, so the
  // log exists before the HUD takes its address and outlives it.
  DisplayLog mLog;
  WatchedHud mHud;
};

class TrackTest : public BandFixture {
 protected:
  // The parsed text comes back as an outer array whose first element is the track_graphics array,
  // hence Array(0). The outer array is released last, after the inner one has been put into the
  // system configuration. The colours' order matters: a slot's number is its index, so slot 0 is
  // green and slot 4 orange.
  TrackTest() {
    DataArray* graphics = DataReadString("(track_graphics (slot_colors green red yellow blue orange))");
    SystemConfig()->Insert(SystemConfig()->Size(), DataNode(graphics->Array(0), kDataArray));
    graphics->Release();
  }
  // One player of the instrument in a game.
  TestPlayer* Play(TrackType type, bool remote = false) {
    // The order counts: the seat is taken before the song begins, and mPlayers is read after
    // MakeBand has run. A type other than drums gets the guitar song.
    Seat(0, type, remote);
    BeginSong(type == kTrackDrum ? "(drum)" : "(guitar)");
    MakeBand();
    return mPlayers[0];
  }
  static void Crowd(Player* p, float display) { p->GetCrowd()->SetDisplayValue(display); }
};

// One track lives through all the steps, so a row's expected line depends on the rows before it.
// State 3 means the value moved but the icon stays: 0.50 sends state 0, then 0.45 sends 3 because
// the excitement is still in the same band. Reordering the rows would change what they expect.
TEST_F(TrackTest, TheWatcherTellsTheCrowdMeterOnlyWhatChanged) {
  TestPlayer* p = Play(kTrackGuitar);
  WatchedTrack track(p->GetUser());
  // Excitement: below 0.3 is 0, below 0.4 is 1; the lose level shows as 0.
  struct Step {
    float display;
    const char* sent;  // "" for nothing
  } steps[] = {
      {0.5f, "crowd 0.50 state 0"},   // the first poll forwards the real value
      {0.5f, ""},                     // no change, nothing
      {0.45f, "crowd 0.45 state 3"},  // the same state: no change of icon
      {0.35f, "crowd 0.35 state 1"},  // excitement 1: the warning
      {0.32f, "crowd 0.32 state 3"},
      {-0.1f, "crowd -0.10 state 2"},  // below the lose level
      {-0.2f, "crowd -0.20 state 3"},
      {0.9f, "crowd 0.90 state 0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "display " << s.display);
    // Emptied before the poll, so the comparison sees this step's lines and not those of earlier
    // steps.
    track.mLog.Clear();
    Crowd(p, s.display);
    // The time is 0 at each step, so what is sent can come only from the changed display value.
    track.Poll(0);
    EXPECT_EQ(CrowdLines(track.mLog), s.sent[0] ? std::vector<std::string>{s.sent} : std::vector<std::string>{});
  }
}

// The same rating, -0.1, is shown under different rules. State 2 is the failing icon; with no-fail
// on, or at easy, the meter stops at the warning, state 1. The medium row shows that easy alone is
// exempt, not the lower half of the difficulties.
TEST_F(TrackTest, BelowTheLoseLevelIsNeverFailingWithNoFailOrAtTheEasiestDifficulty) {
  struct Case {
    bool noFail;
    Difficulty difficulty;
    const char* sent;
  } cases[] = {
      {false, kDifficultyExpert, "crowd -0.10 state 2"},
      {true, kDifficultyExpert, "crowd -0.10 state 1"},
      {false, kDifficultyEasy, "crowd -0.10 state 1"},
      {false, kDifficultyMedium, "crowd -0.10 state 2"},
  };
  TestPlayer* p = Play(kTrackGuitar);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "no-fail " << c.noFail << " difficulty " << int(c.difficulty));
    mSet.mNoFail = c.noFail;
    p->GetUser()->SetDifficulty(c.difficulty);
    // A new track for each case, because a first poll sends the real state. A track kept from the
    // case before could answer 3 for an unchanged icon, or nothing at all for an unchanged value.
    WatchedTrack track(p->GetUser());
    Crowd(p, -0.1f);
    track.Poll(0);
    EXPECT_EQ(CrowdLines(track.mLog), std::vector<std::string>{c.sent});
  }
}

TEST_F(TrackTest, TheWatcherTellsTheStreakMeterOfGrowthAndBreaks) {
  TestPlayer* p = Play(kTrackGuitar);
  const int notes = p->GetNotesPerStreak();
  // Runs a list of streaks through a new track, one poll per value, and returns the logged lines
  // that aren't about the crowd. The player is shared between runs but the watcher's memory is
  // not, so the first value of each list counts as a first poll.
  auto streaks = [&](std::vector<int> values) {
    WatchedTrack track(p->GetUser());
    Crowd(p, 0.5f);
    for (int v : values) {
      p->SetStreak(v);
      track.Poll(0);
    }
    std::vector<std::string> sent;
    for (const std::string& l : track.mLog.mLines) {
      if (l.rfind("crowd", 0) != 0) sent.push_back(l);
    }
    return sent;
  };
  const std::string per = MakeString(" per %d", notes);
  // 5 is sent by the first poll, 6 as growth, the second 6 is no change, and the fall to 0 is told
  // as a break with no "streak 0" line beside it.
  EXPECT_EQ(streaks({5, 6, 6, 0}), (std::vector<std::string>{"streak 5 x1" + per, "streak 6 x1" + per, "break"}));
  EXPECT_EQ(streaks({0, 0, 3}), (std::vector<std::string>{"streak 0 x1" + per, "streak 3 x1" + per}))
      << "the first poll forwards the real streak; no break from nothing";
  // The game stays over for the rest of the test, so the checks that need breaks to be told must
  // come before this.
  mPanel->Handle(Message(Symbol("game_ended"), DataNode(2)), false);
  ASSERT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(streaks({5, 0}), (std::vector<std::string>{"streak 5 x1" + per})) << "no break after game over";
  // The game is still over here, but that alone let the first streak through in the check above.
  // Now even the 5 is silent, so it is the mode that stops the calls.
  TheGameMode->SetMode("jukebox");
  EXPECT_EQ(streaks({5, 6, 0}), std::vector<std::string>{}) << "a mode without streaks hears nothing";
}

TEST_F(TrackTest, AnIntroPlaysUntilItsEnd) {
  TestPlayer* p = Play(kTrackGuitar);
  WatchedTrack track(p->GetUser());
  TheTaskMgr.SetSecondsAndBeat(10, 20, true);
  // The argument is a length in milliseconds counted from the song clock: 10 s is 10000 ms, and
  // 2000 more ends the intro at 12000.
  track.Handle(Message(Symbol("set_playing_intro"), DataNode(2000.0f)), true);
  EXPECT_TRUE(track.PlayingIntro());
  EXPECT_FLOAT_EQ(track.IntroEndMs(), 12000);
  // The end itself still belongs to the intro; it takes a poll later than 12000 to finish it.
  track.Poll(12000);
  EXPECT_TRUE(track.PlayingIntro());
  track.Poll(12001);
  EXPECT_FALSE(track.PlayingIntro());
  // Finishing also resets the end to the lowest float, so no ordinary song time can fall before
  // it.
  EXPECT_EQ(track.IntroEndMs(), -FLT_MAX);
}

TEST_F(TrackTest, QueriesAnswerForThePlayerAndHarmlesslyWithoutOne) {
  TestPlayer* p = Play(kTrackGuitar);
  WatchedTrack track(p->GetUser());
  EXPECT_TRUE(track.HasPlayer());
  EXPECT_TRUE(track.HasLocalPlayer());
  EXPECT_FALSE(track.HasNetPlayer());
  EXPECT_FALSE(track.PlayerDisabled());
  EXPECT_EQ(track.GetPlayerDifficulty(), int(kDifficultyExpert));
  EXPECT_TRUE(track.ShouldDisablePopupHelp()) << "expert is difficulty 2 or more";
  p->GetUser()->SetDifficulty(kDifficultyEasy);
  EXPECT_FALSE(track.ShouldDisablePopupHelp());
  EXPECT_EQ(track.GetUser(), p->GetUser());
  EXPECT_TRUE(track.InGame());
  EXPECT_TRUE(track.InGameMode(Symbol("quickplay")));
  EXPECT_FALSE(track.InGameMode(Symbol("practice")));
  EXPECT_EQ(track.GetBandMultiplier(), 1);

  // The HUD half still exists for this track, since GetBandTrack returns it whoever the user is.
  // The empty log at the end is therefore due to the missing player and not to a missing HUD.
  WatchedTrack none(nullptr);
  EXPECT_FALSE(none.HasPlayer());
  EXPECT_FALSE(none.HasNetPlayer());
  EXPECT_FALSE(none.PlayerDisabled());
  EXPECT_FALSE(none.ShouldDisablePopupHelp());
  EXPECT_EQ(none.GetPlayerDifficulty(), 0);
  EXPECT_STREQ(none.GetTrackIcon().c_str(), "");
  EXPECT_STREQ(none.GetPlayerName().c_str(), "");
  EXPECT_EQ(none.GetUser(), nullptr);
  none.Poll(0);
  none.RefreshPlayerHUD();
  EXPECT_TRUE(none.mLog.mLines.empty()) << "a track without a player tells its HUD nothing";
}

// Easy is chosen because a local player at easy keeps popup help, as the queries test shows. Being
// remote is then the sole reason left for disabling it.
TEST_F(TrackTest, ANetworkPlayerDisablesPopupHelpWhateverItsDifficulty) {
  TestPlayer* p = Play(kTrackGuitar, true);
  p->GetUser()->SetDifficulty(kDifficultyEasy);
  WatchedTrack track(p->GetUser());
  EXPECT_TRUE(track.HasNetPlayer());
  EXPECT_FALSE(track.HasLocalPlayer());
  EXPECT_TRUE(track.ShouldDisablePopupHelp());
}

TEST_F(TrackTest, TheHudRefreshTellsStreakThenSurge) {
  TestPlayer* p = Play(kTrackGuitar);
  WatchedTrack track(p->GetUser());
  p->SetStreak(4);
  track.Handle(Message(Symbol("refresh_hud")), true);
  // The whole list is compared, so both the order and the absence of further calls are checked.
  // The track has not been polled, which keeps the watcher's own lines out of the log.
  EXPECT_EQ(track.mLog.mLines,
            (std::vector<std::string>{MakeString("refresh streak 4 x1 per %d", p->GetNotesPerStreak()),
                                      MakeString("refresh surge %.2f%s", p->GetEnergy(),
                                                 p->CanDeployStarPower() ? " can deploy" : "")}));
}

// For a left-handed drummer slots 1 and 4 trade colours, orange for red, while slot 0 keeps green.
// The same flag on a guitarist changes nothing, and neither does a drummer without it.
TEST_F(TrackTest, SlotColoursMirrorOnlyALeftHandedDrumTrack) {
  BandUser* drummer = Seat(0, kTrackDrum);
  BandUser* guitarist = Seat(1, kTrackGuitar);
  struct Case {
    BandUser* user;
    bool lefty;
    int slot;
    const char* color;
  } cases[] = {
      {drummer, true, 1, "orange"}, {drummer, true, 4, "red"},    {drummer, true, 0, "green"},
      {drummer, false, 1, "red"},   {guitarist, true, 1, "red"},  {guitarist, true, 4, "orange"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.user->GetTrackSym().Str() << " lefty " << c.lefty << " slot " << c.slot);
    TrackConfig config(c.user);
    config.SetLefty(c.lefty);
    EXPECT_STREQ(config.GetSlotColor(c.slot), c.color);
  }
  // Set up after the loop, so the count covers just the two bad slots. They lie directly on either
  // side of the five colours; each gives an empty name and one notice.
  NoticeCatcher notices;
  TrackConfig config(guitarist);
  for (int slot : {-1, 5}) EXPECT_STREQ(config.GetSlotColor(slot), "");
  EXPECT_EQ(notices.Count(), 2);
}

// A player that notes the help popups it is asked for.
class PopupPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  // Notes the help's name and flag together, so a test sees which variant was asked for as well as
  // whether it was shown or hidden.
  void PopupHelp(Symbol help, bool show) override { mPopups.push_back(MakeString("%s %d", help.Str(), int(show))); }
  bool CanDeployStarPower() const override { return mCanDeploy; }
  bool InFill() const override { return mFill; }
  std::vector<std::string> mPopups;
  bool mCanDeploy = true;
  bool mFill = false;
};

TEST_F(TrackTest, TheDeployToSavePopupAsksEveryActivePlayer) {
  BandUser* guitarist = Seat(0, kTrackGuitar);
  BandUser* drummer = Seat(1, kTrackDrum);
  BeginSong("(guitar) (drum)");
  // The band is put together by hand because its players must be PopupPlayers. They join the band,
  // and the band joins the game, before the player lists are filled.
  mBand = new Zora(false, 0);
  auto* guitar = new PopupPlayer(guitarist, mBand, 0);
  auto* drum = new PopupPlayer(drummer, mBand, 1);
  mBand->AddPlayer(guitar);
  mBand->AddPlayer(drum);
  TheGame->AddBand(mBand);
  TheGame->PopulatePlayerLists();
  WatchedTrack track(guitarist);
  // Clears both lists, asks once, and joins the first answer of each player, guitar first. front()
  // needs a non-empty list, so this relies on the track calling both players even when it is
  // hiding the popup.
  auto ask = [&](bool enable) {
    guitar->mPopups.clear();
    drum->mPopups.clear();
    track.DTSPopup(enable);
    return guitar->mPopups.front() + ", " + drum->mPopups.front();
  };
  EXPECT_EQ(ask(true), "deploy_to_save 1, deploy_to_save 0") << "a drummer is offered it in a fill only";
  drum->mFill = true;
  EXPECT_EQ(ask(true), "deploy_to_save 1, deploy_to_save 1");
  EXPECT_EQ(ask(false), "deploy_to_save 0, deploy_to_save 0");
  guitar->mCanDeploy = false;
  EXPECT_EQ(ask(true), "deploy_to_save 0, deploy_to_save 1");
  // The guitarist still can't deploy from the step before, so the flag stays 0 and just the name
  // changes, to the left-handed help.
  guitarist->GetGameplayOptions()->SetLefty(true);
  EXPECT_EQ(ask(true), "deploy_to_save_lefty 0, deploy_to_save 1");
  mSet.mNoBackFromBrink = true;
  EXPECT_EQ(ask(true), "deploy_to_save_lefty 0, deploy_to_save 0") << "the set forbids it";
  // Lifted again so that the next refusal can come only from the lost band. The drummer shows the
  // effect, going from 1 to 0; the guitarist is at 0 already.
  mSet.mNoBackFromBrink = false;
  mBand->MainPerformer()->SetLost();
  EXPECT_EQ(ask(true), "deploy_to_save_lefty 0, deploy_to_save 0") << "a band that lost is past saving";
}

TEST_F(TrackTest, ATrackAnswersItsMessagesAndPassesTheRestOn) {
  TestPlayer* p = Play(kTrackGuitar);
  WatchedTrack track(p->GetUser());
  EXPECT_EQ(track.Handle(Message(Symbol("player")), true).GetObj(), p);
  EXPECT_EQ(track.Handle(Message(Symbol("get_player_config")), true).GetObj(), p->GetUser());
  // This track has no directory of its own, so both lookups answer with a null object rather than
  // being unhandled.
  EXPECT_EQ(track.Handle(Message(Symbol("get_dir")), true).GetObj(), nullptr);
  EXPECT_EQ(track.Handle(Message(Symbol("get_obj"), Symbol("x")), true).GetObj(), nullptr);
  NoticeCatcher notices;
  DataNode r = track.Handle(Message(Symbol("no_such_message")), true);
  // An unknown message comes back as unhandled, which lets a caller tell it from one that was
  // answered with nothing.
  EXPECT_EQ(r.Type(), kDataUnhandled);
}

// NewTrack returns the base type, so the casts are what tell the kinds apart. The tracks belong to
// the caller, who deletes them here.
TEST_F(TrackTest, NewTrackMakesAVocalTrackForASingerAndAGemTrackOtherwise) {
  BandUser* singer = Seat(0, kTrackVocals);
  BandUser* bassist = Seat(1, kTrackBass);
  Track* vocal = NewTrack(singer);
  Track* gem = NewTrack(bassist);
  EXPECT_NE(dynamic_cast<VocalTrack*>(vocal), nullptr);
  EXPECT_NE(dynamic_cast<GemTrack*>(gem), nullptr);
  EXPECT_EQ(gem->GetBandUser(), bassist);
  delete vocal;
  delete gem;
}

TEST_F(TrackTest, TheTrackPanelGivesEachParticipantATrackWhileItIsUp) {
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  BeginSong("(guitar) (drum)");
  MakeBand();
  TrackPanel panel;
  // Building a panel does not make it the current one; Enter does that and Exit undoes it.
  EXPECT_EQ(GetTrackPanel(), nullptr);
  panel.Enter();
  EXPECT_EQ(GetTrackPanel(), &panel);
  ASSERT_EQ(panel.Tracks().size(), 2u);
  for (int i = 0; i < 2; i++) {
    BandUser* u = mSeated[size_t(i)];
    EXPECT_EQ(u->GetTrack(), panel.Tracks()[size_t(i)]);
    // Track numbers follow the seating order, so index i is at once the seat, the place in the
    // panel's list and the configured number.
    EXPECT_EQ(panel.Tracks()[size_t(i)]->GetConfig().TrackNum(), i);
  }
  EXPECT_EQ(panel.GetNumPlayers(), 2);
  EXPECT_TRUE(panel.InGame());
  for (Player* p : mPlayers) p->Handle(Message(Symbol("on_new_track")), false);
  panel.Poll();
  panel.Exit();
  EXPECT_EQ(GetTrackPanel(), nullptr);
  // The users outlive the panel, which is local to this test, so a pointer left behind would
  // dangle.
  for (BandUser* u : mSeated) EXPECT_EQ(u->GetTrack(), nullptr) << "the tracks are taken back";
}

}  // namespace
