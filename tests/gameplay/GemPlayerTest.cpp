// The gem player judging events a test sends it, as its beat matcher would: points per chord and
// the hit's one relay, sustains held and let go, misses charged to a phrase, flailing, the gems
// that end a fill, penalties and the crowd, the miss-noise mode, the whammy and the tilt.
#include <gtest/gtest.h>

#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/GemFixture.h"
#include "gameplay/HeldNote.h"
#include "support/NoticeCatcher.h"

namespace {
constexpr int kGemPlayerBeat = 480;

// At 120 beats a minute a beat is 500 ms.
float GemPlayerBeatMs(float beat) { return beat * 500; }

class GemPlayerTest : public GemFixture {
 protected:
  GemPlayer* Guitar() const { return mGems[0]; }
};

}  // namespace

TEST_F(GemPlayerTest, AChordPaysEveryNoteAndItsHitIsRelayedOnce) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int lane : {0, 1, 2}) g.Note(4 * kGemPlayerBeat, 60, 0, 96 + lane);  // a chord of three
  g.Note(5 * kGemPlayerBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  ASSERT_EQ(p->NumGemStates(), 2);
  Advance(p, GemPlayerBeatMs(4));
  p->Hit(0, GemPlayerBeatMs(4), 0, false, false);
  EXPECT_EQ(p->GetScore(), 75);
  EXPECT_EQ(p->GetCurrentStreak(), 1);
  EXPECT_EQ(p->GemState(0), GemPlayer::kGemHit);
  // The hit's relay carries streak, score and crowd; the performer's own relays stay quiet.
  EXPECT_EQ(Sent("send_hit"), 1);
  EXPECT_EQ(Sent("hit_score"), 75);
  EXPECT_EQ(Sent("hit_streak"), 1);
  EXPECT_EQ(Sent("send_update_score"), 0);
  EXPECT_EQ(Sent("send_streak"), 0);
  EXPECT_EQ(Sent("send_update_crowd"), 0);
  EXPECT_EQ(mExports->Count("hit"), 1);
  EXPECT_EQ(mExports->mLines.back(), "hit 0 0");
  p->Hit(0, GemPlayerBeatMs(5), 1, false, false);
  EXPECT_EQ(p->GetScore(), 100);
  EXPECT_EQ(p->GetTotalHits(), 2);
  EXPECT_EQ(Sent("send_hit"), 2);
}

TEST_F(GemPlayerTest, ASustainPaysItsTailAsItIsHeldAndReportsWhatWasPlayed) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(4 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 96);  // two beats of sustain: 24 tail points
  for (int lane : {0, 1, 2}) g.Note(8 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 96 + lane);  // a chord sustain: 72
  g.Note(12 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 96);
  g.Note(16 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"30 end"}, "(guitar)");
  GemPlayer* p = Guitar();

  // Held halfway: half the tail.
  p->Hit(0, GemPlayerBeatMs(4), 0, false, false);
  EXPECT_EQ(p->GetHeldNote().GetTailPoints(), 24);
  EXPECT_EQ(Sent("send_update_crowd"), 0);
  p->CheckHeldNote(GemPlayerBeatMs(5));
  EXPECT_EQ(p->GetScore(), 37);
  // Time going back lowers the note, never the score; let go there, the crowd hears
  // (25 + 6) / (25 + 24).
  p->CheckHeldNote(GemPlayerBeatMs(4.5f));
  EXPECT_FLOAT_EQ(p->GetHeldNote().GetPoints(), 6.0f);
  EXPECT_EQ(p->GetScore(), 37);
  p->ReleaseGem(0, GemPlayerBeatMs(4.5f), 0, 750);
  EXPECT_FALSE(p->GetHeldNote().IsActive());
  EXPECT_EQ(p->GetScore(), 37);
  ASSERT_EQ(mExports->Count("held_note_released_callback"), 1);
  EXPECT_EQ(mExports->mLines.back(), "held_note_released_callback 0.63");
  // The end of a sustain is a crowd update of its own, relayed on its own.
  EXPECT_EQ(Sent("send_update_crowd"), 1);

  // A chord sustain held to its end: three tails, the fraction 1, nothing more after.
  int before = p->GetScore();
  p->Hit(0, GemPlayerBeatMs(8), 1, false, false);
  EXPECT_EQ(p->GetHeldNote().GetTailPoints(), 72);
  p->CheckHeldNote(GemPlayerBeatMs(11));
  EXPECT_FALSE(p->GetHeldNote().IsActive());
  EXPECT_EQ(mExports->mLines.back(), "held_note_released_callback 1.00");
  p->CheckHeldNote(GemPlayerBeatMs(12));
  // 75 heads and 72 of tail, at the streak's multiplier of 1.
  EXPECT_EQ(p->GetScore() - before, 147);

  // Letting go of another gem drops the sustain without a word.
  p->Hit(0, GemPlayerBeatMs(12), 2, false, false);
  int exports = int(mExports->mLines.size());
  p->ReleaseGem(0, GemPlayerBeatMs(12.5f), 3, 0);
  EXPECT_FALSE(p->GetHeldNote().IsActive());
  EXPECT_EQ(int(mExports->mLines.size()), exports);
}

TEST_F(GemPlayerTest, HeldNoteFractionsAndTheirEdges) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(4 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  const GameGem& gem = TheSongDB->GetGem(0, 0);
  HeldNote held(kTrackGuitar, 0, gem);
  EXPECT_FLOAT_EQ(held.SetHoldTime(GemPlayerBeatMs(3)), 0.0f);  // before its start: nothing
  EXPECT_FLOAT_EQ(held.GetPointFraction(), 25.0f / 49);
  EXPECT_FLOAT_EQ(held.SetHoldTime(GemPlayerBeatMs(9)), 24.0f);  // long after its end: the whole tail
  EXPECT_TRUE(held.IsDone());
  EXPECT_FLOAT_EQ(held.GetPointFraction(), 1.0f);
  EXPECT_FALSE(HeldNote().IsActive());
  EXPECT_EQ(HeldNote().GetPointFraction(), 0.0f);
  // A drum sustain has no tail: done at once.
  HeldNote drum(kTrackDrum, 0, gem);
  EXPECT_TRUE(drum.IsDone());
  EXPECT_FLOAT_EQ(drum.GetPointFraction(), 1.0f);
}

TEST_F(GemPlayerTest, AMissWellBeforeItsGemIsChargedToThePhraseBefore) {
  // Guitar and drums share two common phrases: beats 2 and 3, then beats 6 and 7.
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (MidiTrackWriter* t : {&g, &d}) {
    for (int beat : {2, 3, 6, 7}) t->Note(beat * kGemPlayerBeat, 60, 0, 96);
    t->Note(2 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 116);
    t->Note(6 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 116);
  }
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  LoadGems({"20 end"});
  const std::vector<int>& ids = TheSongDB->GetPhraseIDs(0);
  ASSERT_EQ(ids, (std::vector<int>{0, 0, 1, 1}));
  struct Case {
    float early;
    int failed;
  } cases[] = {{300, 0}, {100, 1}};
  for (const Case& c : cases) {
    mBand->Restart();
    GemPlayer* p = Guitar();
    CommonPhraseCapturer* cap = mBand->GetCapturer();
    p->Hit(0, GemPlayerBeatMs(2), 0, false, false);
    p->Hit(0, GemPlayerBeatMs(3), 1, false, false);
    float ms = GemPlayerBeatMs(6) - c.early;
    Advance(p, ms);
    p->Miss(0, 0, ms, 2);
    EXPECT_TRUE(cap->DidTrackFail(c.failed, 0)) << c.early;
    EXPECT_FALSE(cap->DidTrackFail(1 - c.failed, 0)) << c.early;
    EXPECT_EQ(p->GetCurrentStreak(), 0);
  }
}

TEST_F(GemPlayerTest, SwingsLongBeforeTheFirstGemOrAfterTheLastCostNothing) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(4 * kGemPlayerBeat, 60, 0, 96);  // tick 1920: half a beat before it is tick 1680, 1750 ms
  g.Note(6 * kGemPlayerBeat, 2 * kGemPlayerBeat, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  ShowTracks();
  struct Case {
    float ms;
    bool penalised;
  } cases[] = {{1000, false}, {1750, false}, {1760, true}};
  for (const Case& c : cases) {
    p->Restart();
    p->SetStreak(3);
    mDisplay.Clear();
    p->Miss(0, 2, c.ms, 0);
    EXPECT_EQ(p->GetCurrentStreak(), c.penalised ? 0 : 3) << c.ms;
    EXPECT_EQ(mDisplay.mLines, std::vector<std::string>{c.penalised ? "miss 0 slot 2" : "miss -1 slot 2"}) << c.ms;
    EXPECT_EQ(p->GemState(0), c.penalised ? GemPlayer::kGemMissed : 0) << c.ms;
  }
  // After the last gem is judged swings are free, unless a sustain is held.
  p->Restart();
  p->Hit(0, GemPlayerBeatMs(4), 0, false, false);
  p->Hit(0, GemPlayerBeatMs(6), 1, false, false);
  ASSERT_TRUE(p->GetHeldNote().IsActive());
  p->Miss(0, 1, GemPlayerBeatMs(6.5f), 1);
  EXPECT_EQ(p->GetCurrentStreak(), 0);  // the sustain is broken
  p->SetStreak(3);
  p->Miss(0, 1, GemPlayerBeatMs(9), 1);
  EXPECT_EQ(p->GetCurrentStreak(), 3);
}

TEST_F(GemPlayerTest, TheGemsEndingAFillAreNeitherScoredNorPenalisedUnderEitherFillType) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int beat = 2; beat < 16; beat += 2) d.Note(beat * kGemPlayerBeat, 60, 0, 96);
  for (int lane = 0; lane < 5; lane++) d.Note(8 * kGemPlayerBeat, 4 * kGemPlayerBeat, 0, 120 + lane);  // a fill to tick 5760
  Seat(0, kTrackDrum);
  LoadGems({"20 end"}, "(drum)");
  GemPlayer* p = Guitar();
  ShowTracks();
  int end = TheSongDB->GetGemList(0)->ClosestMarkerIdxAtOrAfterTick(12 * kGemPlayerBeat);
  ASSERT_EQ(TheSongDB->GetGem(0, end).GetTick(), 12 * kGemPlayerBeat);
  for (int type : {0, 1, 2}) {
    *DataVariable("drum_fill_type") = DataNode(type);
    bool ignored = type != 0;
    // A hit there.
    p->Restart();
    p->EnableFills(0);
    ASSERT_EQ(p->IgnoreGemsAt(12 * kGemPlayerBeat), ignored) << type;
    mDisplay.Clear();
    p->Hit(0, GemPlayerBeatMs(12), end, false, false);
    EXPECT_EQ(p->GetScore(), ignored ? 0 : 25) << type;
    EXPECT_EQ(p->GetCurrentStreak(), ignored ? 0 : 1) << type;
    EXPECT_EQ(p->GemState(end), ignored ? GemPlayer::kGemIgnored : GemPlayer::kGemHit) << type;
    EXPECT_EQ(mDisplay.mLines[0], ignored ? MakeString("miss %d slot 0", end) : MakeString("hit %d flags 1", end));
    // A miss and a pass there.
    for (bool pass : {false, true}) {
      p->Restart();
      p->EnableFills(0);
      p->SetStreak(3);
      if (pass) {
        p->Pass(0, GemPlayerBeatMs(12.2f), end, true);
      } else {
        p->Miss(0, 1, GemPlayerBeatMs(12), end);
      }
      EXPECT_EQ(p->GetCurrentStreak(), ignored ? 3 : 0) << type << pass;
      EXPECT_EQ(p->GemState(end), ignored ? 0 : pass ? GemPlayer::kGemPassed : GemPlayer::kGemMissed) << type;
    }
  }
}

TEST_F(GemPlayerTest, AGemJudgedOnceIsPenalisedOnce) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int beat = 2; beat < 6; beat++) g.Note(beat * kGemPlayerBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  p->Miss(0, 0, GemPlayerBeatMs(2), 0);
  EXPECT_EQ(Sent("send_penalize"), 1);
  p->Pass(0, GemPlayerBeatMs(2.2f), 0, true);
  EXPECT_EQ(Sent("send_penalize"), 1);
  EXPECT_EQ(p->GemState(0), GemPlayer::kGemMissed);
  // A pass that does not count (another track's gem) is nothing at all.
  p->Pass(0, GemPlayerBeatMs(3.2f), 1, false);
  EXPECT_EQ(p->GemState(1), 0);
  EXPECT_EQ(mExports->Count("pass"), 1);
  p->Pass(0, GemPlayerBeatMs(3.2f), 1, true);
  EXPECT_EQ(Sent("send_penalize"), 2);
  EXPECT_EQ(p->GemState(1), GemPlayer::kGemPassed);
  // An ignored gem, or one counted without being played, is dealt with.
  p->Ignore(0, GemPlayerBeatMs(4), 2, p->GetUserGuid());
  p->ImplicitGem(0, GemPlayerBeatMs(5), 3, p->GetUserGuid());
  EXPECT_TRUE(p->HasDealtWithGem(2));
  EXPECT_TRUE(p->HasDealtWithGem(3));
  EXPECT_FALSE(p->HasDealtWithGem(1));
  EXPECT_EQ(p->GemState(-1), 0);
  EXPECT_EQ(p->GemState(400), 0);
  // No hits: no fraction.
  EXPECT_EQ(p->GetNotesHitFraction(), 0.0f);
}

TEST_F(GemPlayerTest, NotesHitFractionAndTheStatisticsMessages) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int beat = 2; beat < 6; beat++) g.Note(beat * kGemPlayerBeat, 60, 0, 96 + (beat == 5));
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  EXPECT_EQ(Send(p, "(p get_notes_hit_fraction)").Float(), 0.0f);
  p->Hit(0, GemMs(p, 0), 0, false, false);
  p->Hit(0, GemMs(p, 1), 1, false, false);
  p->Miss(0, 0, GemMs(p, 2), 2);
  p->Hit(0, GemMs(p, 3), 3, false, false);
  EXPECT_FLOAT_EQ(Send(p, "(p get_notes_hit_fraction)").Float(), 0.75f);
  EXPECT_EQ(Send(p, "(p percent_hit)").Int(), 75);
  EXPECT_EQ(Send(p, "(p percent_hit_gems 1)").Int(), 66);  // three gems of lane 0, two hit
  EXPECT_EQ(Send(p, "(p percent_hit_gems 2)").Int(), 100);
  EXPECT_EQ(Send(p, "(p percent_hit_gems 16)").Int(), 0);
  EXPECT_FLOAT_EQ(Send(p, "(p percent_hit_gems_practice 0 1400.0 2100.0)").Float(), 50.0f);
  EXPECT_EQ(Send(p, "(p percent_hit_gems_practice 0 9000.0 9100.0)").Float(), 0.0f);
  EXPECT_EQ(Send(p, "(p get_gem_count)").Int(), 4);
  EXPECT_EQ(Send(p, "(p get_gem_result 1)").Int(), 1);
  EXPECT_EQ(Send(p, "(p get_gem_result 2)").Int(), 0);
  EXPECT_EQ(Send(p, "(p get_gem_is_sustained 0)").Int(), 0);
  EXPECT_EQ(Send(p, "(p score)").Int(), 75);
}

TEST_F(GemPlayerTest, MissesMoveTheCrowdDownHitsUpByTheBandsBoostAndUnisonGemsWeighMore) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (MidiTrackWriter* t : {&g, &d}) {
    for (int beat = 2; beat < 10; beat++) t->Note(beat * kGemPlayerBeat, 60, 0, 96);
    t->Note(6 * kGemPlayerBeat, 4 * kGemPlayerBeat, 0, 116);  // beats 6 to 9 are a unison
  }
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  LoadGems({"20 end"});
  GemPlayer* p = Guitar();
  CrowdRating* crowd = p->GetCrowd();
  crowd->Poll(0.5f);  // past the free ride, whose floor would hold the meter
  crowd->SetLoseLevel(-100);  // and never failing
  // The note weight is 0.5; a miss outside the unison moves the raw rating half way to 0.
  float raw = crowd->GetRawRating();
  p->Miss(0, 0, GemMs(p, 0), 0);
  EXPECT_FLOAT_EQ(crowd->GetRawRating(), raw * 0.5f);
  // Nobody deploying: the band's boost is nothing, and a hit leaves the crowd where it is.
  raw = crowd->GetRawRating();
  p->Hit(0, GemMs(p, 1), 1, false, false);
  EXPECT_FLOAT_EQ(crowd->GetRawRating(), raw);
  // Inside the unison a miss weighs the unison penalty (1 here): the same half.
  raw = crowd->GetRawRating();
  p->Miss(0, 0, GemMs(p, 4), 4);
  EXPECT_FLOAT_EQ(crowd->GetRawRating(), raw * 0.5f);
  // While the guitarist deploys the boost is 1: a hit moves half way to 1.
  p->SetEnergy(1.0f);
  ASSERT_TRUE(p->DeployBandEnergyIfPossible());
  raw = crowd->GetRawRating();
  p->Hit(0, GemMs(p, 5), 5, false, false);
  EXPECT_FLOAT_EQ(crowd->GetRawRating(), raw + (1 - raw) * 0.5f);
}

TEST_F(GemPlayerTest, ADrummersKickWeighsItsMixsShareOfTheCrowd) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  d.Note(2 * kGemPlayerBeat, 60, 0, 96);  // kick
  d.Note(3 * kGemPlayerBeat, 60, 0, 97);  // snare
  Seat(0, kTrackDrum);
  LoadGems({"20 end"}, "(drum)");
  GemPlayer* p = Guitar();
  EXPECT_EQ(p->GetDefaultDrumMix(), Symbol("drums0"));
  CrowdRating* crowd = p->GetCrowd();
  crowd->Poll(0.5f);
  crowd->SetLoseLevel(-100);
  float raw = crowd->GetRawRating();
  p->Miss(0, 0, GemMs(p, 0), 0);
  EXPECT_FLOAT_EQ(crowd->GetRawRating(), raw * 0.75f);  // the kick's weight 0.5 of the note weight 0.5
  raw = crowd->GetRawRating();
  p->Miss(0, 1, GemMs(p, 1), 1);
  EXPECT_FLOAT_EQ(crowd->GetRawRating(), raw * 0.5f);
}

TEST_F(GemPlayerTest, MissNoiseModeStartsAfterTheConfiguredIdleTimeAndPasses) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int beat = 2; beat < 12; beat++) g.Note(beat * kGemPlayerBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  // The fixture's settings: 1 s without input and more than 2 gems passed; 3 penalties in a
  // row ask the other consoles for it.
  p->SeeGem(0, GemPlayerBeatMs(2), 0);
  EXPECT_FLOAT_EQ(p->GetFirstSeenMs(), GemPlayerBeatMs(2));
  for (int gem = 0; gem < 3; gem++) p->Pass(0, GemMs(p, gem) + 150, gem, true);
  EXPECT_EQ(p->GetGemsPassedSinceInput(), 3);
  EXPECT_TRUE(p->InRemoteMissNoiseMode());
  EXPECT_EQ(Sent("send_miss_noises"), 1);
  EXPECT_EQ(Sent("miss_noises"), 1);
  EXPECT_FALSE(p->InMissNoiseMode());
  PollAt(999);
  EXPECT_FALSE(p->InMissNoiseMode());
  PollAt(1001);
  EXPECT_TRUE(p->InMissNoiseMode());
  // Each gem seen in the mode goes to the player's type.
  p->SeeGem(0, GemMs(p, 5), 5);
  EXPECT_EQ(Sent("annoying_pass"), 1);
  // A hit ends both.
  p->Hit(0, GemMs(p, 6), 6, false, false);
  EXPECT_FALSE(p->InMissNoiseMode());
  EXPECT_FALSE(p->InRemoteMissNoiseMode());
  EXPECT_EQ(Sent("miss_noises"), 0);
}

TEST_F(GemPlayerTest, WithoutTheMissNoiseSettingsTheModeNeverStarts) {
  TheGameMode->SetMode("gem_tutorial");  // the tutorial reads none of them
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int beat = 2; beat < 12; beat++) g.Note(beat * kGemPlayerBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  p->SeeGem(0, GemPlayerBeatMs(2), 0);
  for (int gem = 0; gem < 8; gem++) p->Pass(0, GemMs(p, gem) + 150, gem, true);
  PollAt(100000);
  EXPECT_FALSE(p->InMissNoiseMode());
  EXPECT_FALSE(p->InRemoteMissNoiseMode());
}

TEST_F(GemPlayerTest, TheWhammyCountsAsMovingForItsTimeoutAndIsRelayedOnlyWhenItChanges) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  g.Note(4 * kGemPlayerBeat, 8 * kGemPlayerBeat, 0, 96);  // a sustain inside a unison
  g.Note(4 * kGemPlayerBeat, 8 * kGemPlayerBeat, 0, 116);
  d.Note(4 * kGemPlayerBeat, 60, 0, 96);
  d.Note(4 * kGemPlayerBeat, 8 * kGemPlayerBeat, 0, 116);
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  LoadGems({"20 end"});
  GemPlayer* p = Guitar();
  p->Hit(0, GemPlayerBeatMs(4), 0, false, false);
  // The speed threshold is 0.03 a millisecond; the timeout 150 ms.
  struct Step {
    float ms;
    float value;
    bool active;
  } steps[] = {
      {2100, 0.0f, false},  // at rest
      {2110, 0.5f, true},   // 0.05 a ms: moving
      {2200, 0.5f, true},   // still, 90 ms after moving
      {2261, 0.51f, false},  // still (slow), 151 ms after
      {2271, 0.51f, false},  // two samples at one time have no rate
      {2271, 1.0f, false},
  };
  for (const Step& s : steps) {
    Advance(p, s.ms);
    p->FilteredWhammyBar(s.value);
    EXPECT_EQ(p->IsWhammyActive(), s.active) << s.ms;
  }
  EXPECT_EQ(Sent("whammy_start"), 2);
  // Relayed: the first move from 0, the change to 1.0; not 0.51 (less than 0.08 from 0.5).
  EXPECT_EQ(Sent("send_whammy"), 2);
  EXPECT_FLOAT_EQ(SentFloat("whammy"), 1.0f);
  // Less than 0.08 from the last relayed 1.0: kept; back to 0, and away from it, always relayed.
  p->SendWhammyBar(0.95f);
  EXPECT_EQ(Sent("send_whammy"), 2);
  p->SendWhammyBar(0.0f);
  EXPECT_EQ(Sent("send_whammy"), 3);
  p->SendWhammyBar(0.01f);
  EXPECT_EQ(Sent("send_whammy"), 4);
  // The sustain's end ends the whammy.
  Advance(p, 2280);
  p->FilteredWhammyBar(0.0f);
  ASSERT_TRUE(p->IsWhammyActive());
  p->FinishHeldNote();
  EXPECT_FALSE(p->IsWhammyActive());
}

TEST_F(GemPlayerTest, WhammyingAUnisonSustainEarnsBandEnergyOutsideItNothing) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  g.Note(4 * kGemPlayerBeat, 8 * kGemPlayerBeat, 0, 96);
  g.Note(4 * kGemPlayerBeat, 8 * kGemPlayerBeat, 0, 116);
  g.Note(14 * kGemPlayerBeat, 4 * kGemPlayerBeat, 0, 96);  // outside every phrase
  d.Note(4 * kGemPlayerBeat, 60, 0, 96);
  d.Note(4 * kGemPlayerBeat, 8 * kGemPlayerBeat, 0, 116);
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  LoadGems({"20 end"});
  GemPlayer* p = Guitar();
  for (int gem : {0, 1}) {
    p->SetEnergy(0);
    float start = GemMs(p, gem);
    PollAt(start - 20);
    p->Hit(0, start, gem, false, false);
    Advance(p, start + 10);
    p->FilteredWhammyBar(0.0f);
    Advance(p, start + 20);
    p->FilteredWhammyBar(1.0f);
    // One frame of whammied sustain: 48 ticks, at 0.034 a beat.
    float before = p->GetEnergy();
    p->Poll(start + 70, PosAt(start + 70));
    float expected = gem == 0 ? (PosAt(start + 70).GetTotalTick() - PosAt(start + 20).GetTotalTick()) * 0.034f / 480 : 0;
    EXPECT_NEAR(p->GetEnergy() - before, expected, 1e-6f) << gem;
    EXPECT_EQ(p->IsWhammyActive(), gem == 0);
  }
}

TEST_F(GemPlayerTest, TiltingDeploysBandEnergyExceptInTheFrameOfAnUnpause) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(4 * kGemPlayerBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = Guitar();
  p->SetEnergy(1.0f);
  p->SetPaused(true);
  p->SetPaused(false);
  p->MercurySwitch(true, 1000);
  EXPECT_FALSE(p->IsDeployingBandEnergy());
  p->Poll(1000, PosAt(1000));  // a new frame
  p->MercurySwitch(false, 1010);
  EXPECT_FALSE(p->IsDeployingBandEnergy());
  Send(p, "(p set_mercuryswitchenabled 0)");
  p->MercurySwitch(true, 1020);
  EXPECT_FALSE(p->IsDeployingBandEnergy());
  Send(p, "(p set_mercuryswitchenabled 1)");
  p->MercurySwitch(true, 1030);
  EXPECT_TRUE(p->IsDeployingBandEnergy());
  EXPECT_EQ(Sent("send_deploy"), 1);
}
