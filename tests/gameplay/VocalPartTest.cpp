// Vocal parts: the note weights (the attack ramp, a slide's dip), the notes in reach, the scoring
// of a pitch (slop, octave folding, the tolerance), a singer's frame, and the phrases: the cap
// opening note by note, ratings and payouts, smooth payouts, restart and jump; and charts that
// score nothing.
#include "gameplay/VocalPart.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/GameMode.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/VocalTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"

namespace {
constexpr float kVocalPartFrame = 1000.0f / 60.0f;

class VocalPartTest : public testing::Test {
 protected:
  // Phrases 333-3000 and 3000-5000 ms after the lead-in: a flat 1000 ms note at 1000 ms, a 250 ms
  // note at 2000, a slide from 62 to 64 joining it to a note at 2500, a spoken note at 3500 and a
  // flat note at 4000.
  VocalPart& Load() {
    VocalChartTrack t = mSong.Track("PART VOCALS");
    t.Phrase(1000, 2000).Phrase(3000, 2000);
    t.Sing(1000, 1000, 60).Sing(2000, 250, 62).Sing(2500, 250, 64, "+");
    t.Sing(3500, 250, 60, "hey#").Sing(4000, 500, 67);
    mSong.Load(6000);
    return MakePlayer();
  }
  // The player of the seated singer, after the song loaded; its lead part.
  VocalPart& MakePlayer() {
    mPlayer = &mWorld.MakePlayer(mUser, 0);
    mPlayer->PostLoad();
    return *mPlayer->GetPart(0);
  }
  // The phrase streak's multiplier and the band's both at 2: the player deploys band energy.
  void DoubleTheMultipliers() {
    mPlayer->SetStreak(1);
    mPlayer->SetEnergy(1.0f);
    ASSERT_TRUE(mPlayer->DeployBandEnergyIfPossible());
    ASSERT_EQ(mPlayer->EnergyMultiplier(), 2);
    ASSERT_EQ(mPlayer->GetIndividualMultiplier(), 2);
  }
  // Past the lead-in: the second phrase is current with its maximum.
  VocalPart& LoadAtFirstSungPhrase() {
    VocalPart& part = Load();
    EndPhrase(part, 400);
    return part;
  }
  void EndPhrase(VocalPart& part, float ms) {
    int rating, points;
    float next, following;
    part.HandlePhraseEnd(rating, next, following, points, ms);
  }
  float Weight(const VocalPart& part, int note) { return part.NoteWeights()[size_t(note)]; }

  VocalWorld mWorld{VocalTestConfig(), "(smooth (vocal_smooth_update 1))"};
  BandUser* mUser = mWorld.Seat(0);
  VocalSong mSong;
  VocalPlayerProbe* mPlayer = nullptr;
};
}  // namespace

TEST_F(VocalPartTest, AFlatNoteRampsUpOverItsFirst150MsAndASlideDipsInItsMiddle) {
  VocalPart& part = Load();
  ASSERT_EQ(part.NoteList()->Notes().size(), 6u);
  // The whole 1000 ms note: a left Riemann sum in 16.666668 ms steps of sqrt(x / 150) up to
  // 150 ms (9 steps: 16.666668 * sum of sqrt(k / 9), k = 0..8, is 90.5885), then 1.
  EXPECT_NEAR(Weight(part, 0), 940.5885f, 1e-3f);
  EXPECT_NEAR(Weight(part, 1), 190.5885f, 1e-3f);
  EXPECT_EQ(Weight(part, 4), 0.0f);  // spoken
  // One millisecond: before the flat note nothing, past its ramp full weight; a slide weighs 1
  // beyond its ends and (1 - (4/7)^2) = 0.6734694 in its middle, where it counts least.
  struct Case {
    float from, to;
    int note;
    float weight;
  } cases[] = {{998, 999, 0, 0.0f},     {1500, 1501, 0, 1.0f},       {1501, 1500, 0, 1.0f},
               {2375, 2376, 2, 0.6734694f}, {2200, 2201, 2, 1.0f}, {2500, 2501, 2, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(part.GetNoteSliceWeight(c.from, c.to, c.note), c.weight, 1e-6f) << c.from << " note " << c.note;
  }
  EXPECT_FLOAT_EQ(part.GetNoteSliceWeight(2375, 2376, 2) / part.GetNoteSliceWeight(1500, 1501, 0), 0.6734694f);
  // While a slice of a long note ends inside the first 150 ms, the ramp is the note's length.
  EXPECT_NEAR(part.GetNoteSliceWeight(1100, 1100 + kVocalPartFrame, 0), std::sqrt(100.0f / 1000.0f) * kVocalPartFrame, 1e-4f);
}

TEST_F(VocalPartTest, TheNotesInReachAreThoseWithinTheSlopOfTheTime) {
  VocalPart& part = Load();
  struct Case {
    float ms;
    int first, end;
  } cases[] = {{899, -1, -1}, {900, 0, 1}, {1500, 0, 1}, {2100, 0, 2}, {2101, 1, 2}, {2150, 1, 3}, {3400, 4, 5}};
  for (const Case& c : cases) {
    int first, end;
    part.GetNoteRange(c.ms, first, end);
    EXPECT_EQ(first, c.first) << c.ms;
    EXPECT_EQ(end, c.end) << c.ms;
    EXPECT_EQ(part.NearNote(c.ms), c.first != -1) << c.ms;
  }
}

TEST_F(VocalPartTest, APitchScoresByItsDistanceToTheTargetFoldedByOctaves) {
  VocalPart& part = Load();
  // -margin^2 / ln(0.1f), the logarithm in double, kept in single precision.
  EXPECT_FLOAT_EQ(part.PitchFalloff(), 0.4342945f);
  part.AfterPoll(1500 - kVocalPartFrame);
  struct Case {
    float pitch;
    int shift;
    float folded;
    float score;
  } cases[] = {
      {60.0f, 0, 60.0f, 1.0f},
      {47.6f, 1, 59.6f, 0.6918310f},   // 12.4 below: up an octave, scored as 0.4 off
      {72.4f, -1, 60.4f, 0.6918310f},  // 12.4 above
      {24.0f, 3, 60.0f, 1.0f},
      {61.0f, 0, 61.0f, 0.1f},         // the margin: 0.1^1
      {61.01f, 0, 61.01f, 0.0f},
      {69.0f, 0, 69.0f, 0.0f},         // 9 off (3 modulo octaves): not folded
  };
  for (const Case& c : cases) {
    float pitch = c.pitch, target = 0;
    int shift = 7;
    float score = part.ScoreNote(1500, 0, pitch, shift, target);
    EXPECT_NEAR(score, c.score, 2e-6f) << c.pitch;
    EXPECT_EQ(target, 60.0f) << c.pitch;
    if (c.shift != 0 || c.score == 1.0f) {
      EXPECT_EQ(shift, c.shift) << c.pitch;
      EXPECT_NEAR(pitch, c.folded, 1e-4f) << c.pitch;
    }
  }
  // Folding within 2.5 semitones of an octave keeps the shift argument otherwise.
  float pitch = 61.0f, target = 0;
  int shift = 7;
  part.ScoreNote(1500, 0, pitch, shift, target);
  EXPECT_EQ(shift, 0);
  pitch = 69.0f;
  shift = 7;
  part.ScoreNote(1500, 0, pitch, shift, target);
  EXPECT_EQ(shift, 7);
  // A flat note scores nothing for a slice that starts before it.
  part.AfterPoll(990);
  pitch = 60.0f;
  EXPECT_EQ(part.ScoreNote(1000, 0, pitch, shift, target), 0.0f);
}

TEST_F(VocalPartTest, ASlideIsMetAnywhereWithinTheSlopAndTheLaterOfEqualNotesWins) {
  VocalPart& part = Load();
  // The slide 62 -> 64 over 2250-2500: 62.2 at 2275, 63.8 at 2475.
  EXPECT_FLOAT_EQ(part.GetSloppyPitch(2375, 2, 63.0f), 63.0f);
  EXPECT_FLOAT_EQ(part.GetSloppyPitch(2375, 2, 65.0f), 63.8f);
  EXPECT_FLOAT_EQ(part.GetSloppyPitch(2375, 2, 61.0f), 62.2f);
  // At 2200 the flat 62 and the slide ahead of it (weight 1 before it) both score 1.0.
  part.AfterPoll(2200 - kVocalPartFrame);
  int first, end, best, shift = 0;
  part.GetNoteRange(2200, first, end);
  ASSERT_EQ(first, 1);
  ASSERT_EQ(end, 3);
  float pitch = 62.0f, target = 0;
  EXPECT_EQ(part.GetBestHit(2200, first, end, pitch, 0, shift, 0, best, target), 1.0f);
  EXPECT_EQ(best, 2);
  // A spoken note never becomes the best note.
  part.AfterPoll(3550 - kVocalPartFrame);
  part.GetNoteRange(3550, first, end);
  pitch = 60.0f;
  EXPECT_EQ(part.GetBestHit(3550, first, end, pitch, 0, shift, 0, best, target), 0.0f);
  EXPECT_EQ(best, -1);
  float reported = 1;
  EXPECT_TRUE(part.CouldScoreAgainstPart(3550, 60.5f, 1.0f, reported));
  EXPECT_EQ(reported, 60.0f);
  EXPECT_FALSE(part.CouldScoreAgainstPart(3550, 61.0f, 1.0f, reported));
  EXPECT_EQ(reported, 0.0f);
}

TEST_F(VocalPartTest, ASingersFrameGivesItsHitAndPointsWithinThePhraseCap) {
  VocalPart& part = LoadAtFirstSungPhrase();
  SongPos pos;
  part.Poll(1500, pos);  // the first note's cap is open
  part.AfterPoll(1500 - kVocalPartFrame);
  VocalScoreCache cache;
  int octave = 9;
  // Silent in a rest: hit 1.0 and nothing else written.
  cache.mFramePoints = 5;
  part.ScoreSinger(500, 0.0f, 0, 0, 2, cache, octave);
  EXPECT_EQ(cache.mHitQuality, 1.0f);
  EXPECT_EQ(octave, 2);
  EXPECT_EQ(cache.mFramePoints, 5.0f);
  // Silent during a note: hit 0, no points.
  cache = VocalScoreCache();
  part.ScoreSinger(1500, 0.0f, 0, 0, 0, cache, octave);
  EXPECT_EQ(cache.mHitQuality, 0.0f);
  EXPECT_EQ(cache.mRawFramePoints, 0.0f);
  // An octave low: folded, full points for the frame's slice of the note.
  cache = VocalScoreCache();
  part.ScoreSinger(1500, 48.0f, 0, 0, 0, cache, octave);
  EXPECT_EQ(octave, 1);
  EXPECT_EQ(cache.mHitQuality, 1.0f);
  EXPECT_NEAR(cache.mRawFramePoints, kVocalPartFrame, 1e-4f);
  EXPECT_EQ(cache.mFramePoints, cache.mRawFramePoints);
  EXPECT_EQ(cache.mPhraseLimit, Weight(part, 0));
  EXPECT_NEAR(cache.mPossibleFramePoints, kVocalPartFrame, 1e-4f);
  // With the phrase points at the cap, the frame's points are cut to nothing.
  part.AddPhrasePoints(1e9f);
  EXPECT_EQ(part.PhrasePoints(), Weight(part, 0));
  part.ScoreSinger(1500, 60.0f, 0, 0, 0, cache, octave);
  EXPECT_NEAR(cache.mRawFramePoints, kVocalPartFrame, 1e-4f);
  EXPECT_EQ(cache.mFramePoints, 0.0f);
  EXPECT_EQ(cache.mPossibleFramePoints, 0.0f);
}

TEST_F(VocalPartTest, ThePhraseCapOpensNoteByNoteAsEachSlopWindowIsReached) {
  VocalPart& part = LoadAtFirstSungPhrase();
  const float w0 = Weight(part, 0), w1 = Weight(part, 1), w2 = Weight(part, 2), w3 = Weight(part, 3);
  EXPECT_NEAR(part.PhraseMaximum(), w0 + w1 + w2 + w3, 1e-3f);
  SongPos pos;
  struct Step {
    float ms;
    float cap;
  } steps[] = {{600, 0}, {899, 0}, {900, w0}, {1899, w0}, {1900, w0 + w1}, {2600, w0 + w1 + w2 + w3}};
  for (const Step& s : steps) {
    part.Poll(s.ms, pos);
    EXPECT_NEAR(part.PhraseCap(), s.cap, 1e-3f) << s.ms;
    // A singer who banks far ahead gets no more than the cap.
    part.AddPhrasePoints(1e6f);
    EXPECT_LE(part.PhrasePoints(), part.PhraseCap()) << s.ms;
    part.AfterPoll(s.ms);
  }
  // The cap never passes the phrase's maximum either.
  EXPECT_NEAR(part.PhrasePoints(), part.PhraseMaximum(), 1e-3f);
}

TEST_F(VocalPartTest, APhraseEndsStrictlyAfterItsEndAndPaysItsShareOfTheValue) {
  VocalPart& part = LoadAtFirstSungPhrase();
  DoubleTheMultipliers();
  SongPos pos;
  part.Poll(2600, pos);
  part.AddPhrasePoints(part.PhraseMaximum() * 0.5f);
  // Band energy doubles the points: the bonus is the same again.
  EXPECT_FLOAT_EQ(part.EnergyBonusPoints(), part.PhrasePoints());
  EXPECT_FLOAT_EQ(part.FramePhraseMeterFrac(), 0.5f);
  EXPECT_FALSE(part.AtPhraseEnd(3000.0f));
  EXPECT_TRUE(part.AtPhraseEnd(3000.01f));
  int rating, points;
  float next, following;
  const int expectedPoints = int(part.PhrasePoints());
  part.HandlePhraseEnd(rating, next, following, points, 3001);
  // 0.5 is not above the third threshold (0.5): rating 2. 500 base and 500 bonus, times 2.
  EXPECT_EQ(rating, 2);
  EXPECT_EQ(mPlayer->GetScore(), 2000);
  EXPECT_EQ(points, expectedPoints);
  EXPECT_EQ(next, 5000.0f);
  EXPECT_EQ(following, 6000.0f);  // no phrase after it: the song's end
  EXPECT_FLOAT_EQ(part.GetOverallPartHitPercentage(), 0.5f);
  // The next phrase is current, its cap and points empty, its maximum the one sung note's.
  EXPECT_EQ(part.PhrasePoints(), 0.0f);
  EXPECT_EQ(part.PhraseCap(), 0.0f);
  EXPECT_FLOAT_EQ(part.PhraseMaximum(), Weight(part, 5));
  EXPECT_FALSE(part.InEmptyPhrase());
  // The last phrase ends: no phrase follows.
  part.HandlePhraseEnd(rating, next, following, points, 5001);
  EXPECT_EQ(rating, 0);
  EXPECT_EQ(next, 6000.0f);
  EXPECT_TRUE(part.IsPhraseMarkerAtEnd(part.CurrentPhrase()));
  EXPECT_EQ(part.PhraseMaximum(), 0.0f);
  EXPECT_TRUE(part.InEmptyPhrase());
  EXPECT_FALSE(part.AtPhraseEnd(1e9f));
  EXPECT_FLOAT_EQ(part.GetOverallPartHitPercentage(), 0.25f);
}

TEST_F(VocalPartTest, APhraseWithoutMaximumIsNotRatedNorPaid) {
  VocalPart& part = Load();
  int rating = 9, points = 9;
  float next, following;
  // The lead-in holds no notes.
  EXPECT_TRUE(part.InEmptyPhrase());
  part.HandlePhraseEnd(rating, next, following, points, 400);
  EXPECT_EQ(rating, -1);
  EXPECT_EQ(points, 0);
  // Separate parts: a phrase the player's slot may not sing has no maximum.
  part.Restart();
  mPlayer->mSeparateParts = true;
  mWorld.MoveTo(mUser, 1);
  part.HandlePhraseEnd(rating, next, following, points, 400);
  EXPECT_EQ(part.PhraseMaximum(), 0.0f);
  EXPECT_FALSE(part.InPlayablePhrase());
  SongPos pos;
  part.Poll(2600, pos);
  part.AddPhrasePoints(100);
  part.HandlePhraseEnd(rating, next, following, points, 3001);
  EXPECT_EQ(rating, -1);
  EXPECT_EQ(mPlayer->GetScore(), 0);
  // Nor is one of a failed player, or one that starts before the player's return.
  mPlayer->mSeparateParts = false;
  part.Restart();
  EndPhrase(part, 400);
  for (int state : {1, 0}) {
    mPlayer->mEnabledState = EnabledState(state);
    mPlayer->mReturnTime = state == 0 ? 400.0f : 0.0f;
    part.Poll(2600, pos);
    part.AddPhrasePoints(100);
    part.HandlePhraseEnd(rating, next, following, points, 3001);
    EXPECT_EQ(rating, -1) << state;
    part.Restart();
    EndPhrase(part, 400);
  }
  EXPECT_EQ(mPlayer->GetScore(), 0);
}

TEST_F(VocalPartTest, ANoteSoundingIntoTheNextPhraseCountsThereWithItsShareAndOpensItsCapAgain) {
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 1000).Phrase(2000, 1000);
  t.Sing(1000, 500, 60).Sing(1800, 400, 62).Sing(2500, 300, 64);
  mSong.Load(4000);
  VocalPart& part = MakePlayer();
  EndPhrase(part, 400);
  const float w0 = Weight(part, 0), w1 = Weight(part, 1), w2 = Weight(part, 2);
  EXPECT_NEAR(part.PhraseMaximum(), w0 + 0.5f * w1, 1e-3f);  // 1800-2000 of 1800-2200
  SongPos pos;
  part.Poll(1950, pos);
  EXPECT_NEAR(part.PhraseCap(), w0 + w1, 1e-3f);
  EndPhrase(part, 3001 - 1000);
  EXPECT_NEAR(part.PhraseMaximum(), 0.5f * w1 + w2, 1e-3f);
  EXPECT_FALSE(part.IsEmptyPhrase(part.CurrentPhrase()));
  part.Poll(2050, pos);
  EXPECT_NEAR(part.PhraseCap(), w1, 1e-3f);
}

TEST_F(VocalPartTest, SmoothUpdatesPayDuringThePhraseAndNothingAtItsEnd) {
  mWorld.SetMode("smooth");
  VocalPart& part = LoadAtFirstSungPhrase();
  // Band energy doubles the points paid.
  mPlayer->SetEnergy(1.0f);
  ASSERT_TRUE(mPlayer->DeployBandEnergyIfPossible());
  SongPos pos;
  part.Poll(2600, pos);
  const float max = part.PhraseMaximum();
  part.AddPhrasePoints(max * 0.25f);
  part.Poll(2610, pos);
  EXPECT_NEAR(mPlayer->GetScoreFloat(), 2 * 250.0f, 0.01f);
  part.AddPhrasePoints(max * 0.5f);
  part.Poll(2620, pos);
  EXPECT_NEAR(mPlayer->GetScoreFloat(), 2 * 750.0f, 0.01f);
  int rating, points;
  float next, following;
  part.HandlePhraseEnd(rating, next, following, points, 3001);
  EXPECT_EQ(rating, 4);
  EXPECT_NEAR(mPlayer->GetScoreFloat(), 2 * 750.0f, 0.01f);
}

TEST_F(VocalPartTest, RestartAndJumpReturnToTheStartOrToThePhraseAtTheTime) {
  VocalPart& part = LoadAtFirstSungPhrase();
  SongPos pos;
  part.Poll(2600, pos);
  part.AddPhrasePoints(50);
  part.AfterPoll(2600);
  part.Jump(3200, false);
  EXPECT_EQ(part.CurrentPhrase(), &part.NoteList()->Phrases()[2]);
  EXPECT_EQ(part.PhrasePoints(), 0.0f);
  EXPECT_EQ(part.PhraseCap(), 0.0f);
  EXPECT_EQ(part.LastPollMs(), 3200.0f);
  EXPECT_GT(part.PhraseMaximum(), 0.0f);  // left for the player's ResetScoring
  part.ResetScoring();
  EXPECT_FLOAT_EQ(part.PhraseMaximum(), Weight(part, 5));
  part.Restart();
  EXPECT_EQ(part.CurrentPhrase(), part.GetFirstPhraseMarker());
  EXPECT_EQ(part.PhraseMaximum(), 0.0f);
  EXPECT_EQ(part.LastPollMs(), 0.0f);
  EXPECT_EQ(part.GetOverallPartHitPercentage(), 0.0f);
  EXPECT_NEAR(Weight(part, 0), 940.5885f, 1e-3f);
}

TEST(VocalPartBadChart, NotesWithoutLengthOrPhrasesScoreNothingAndDivideByNothing) {
  VocalWorld world;
  NoticeCatcher notices;
  VocalSong song;
  // No phrases at all, a note of no length, and a lyric without a pitch.
  VocalChartTrack t = song.Track("PART VOCALS");
  t.Sing(1000, 0, 60).Sing(2000, 500, 62);
  song.Load(4000);
  VocalPlayer& player = world.MakePlayer(world.Seat(0), 0);
  player.PostLoad();
  VocalPart& part = *player.GetPart(0);
  EXPECT_TRUE(notices.Saw("no vocal phrases found"));
  EXPECT_TRUE(notices.Saw("vocal part 0: the note at tick 960 (0 to 0, 0 ms) scores nothing"));
  EXPECT_EQ(part.NoteWeights()[0], 0.0f);
  EXPECT_EQ(part.GetNoteSliceWeight(900, 1100, 0), 0.0f);
  // A slice from far before the song, where a frame's step vanishes in the rounding, ends.
  EXPECT_EQ(part.GetNoteSliceWeight(-1e12f, 2100, 1), 0.0f);
  SongPos pos;
  for (float ms = 0; ms < 4000; ms += kVocalPartFrame) {
    part.Poll(ms, pos);
    VocalScoreCache cache;
    int octave;
    part.ScoreSinger(ms, 60.0f, 1, 0, 0, cache, octave);
    EXPECT_FALSE(std::isnan(cache.mHitQuality));
    part.AddScore(cache);
    part.AfterPoll(ms);
    EXPECT_FALSE(part.AtPhraseEnd(ms));
  }
  EXPECT_EQ(part.PhrasePoints(), 0.0f);
  EXPECT_EQ(part.FramePhraseMeterFrac(), 0.0f);
  EXPECT_EQ(part.GetOverallPartHitPercentage(), 0.0f);
  EXPECT_EQ(part.GetPartHitPercentage({}, 0, 0), 0.0f);
  EXPECT_TRUE(part.InEmptyPhrase());
  EXPECT_TRUE(part.InPlayablePhrase());
  EXPECT_FALSE(part.InTambourinePhrase());
  EXPECT_EQ(part.CalculateRemainingTambourineTicks(), 0);
}

TEST(VocalPartBadChart, APartTheSongLacksScoresNothing) {
  VocalWorld world;
  VocalPlayer& player = world.MakePlayer(world.Seat(0), 0);
  VocalPart part(&player, 2);
  part.PostLoad();
  SongPos pos;
  part.Poll(1000, pos);
  VocalScoreCache cache;
  int octave;
  part.ScoreSinger(1000, 60.0f, 1, 0, 0, cache, octave);
  EXPECT_EQ(cache.mHitQuality, 0.0f);
  part.ScoreSinger(1000, 0.0f, 1, 0, 0, cache, octave);
  EXPECT_EQ(cache.mHitQuality, 1.0f);
  EXPECT_FALSE(part.NearNote(1000));
  EXPECT_TRUE(part.InEmptyPhrase());
  EXPECT_FALSE(part.AtPhraseEnd(1000));
  int rating, points;
  float next, following;
  part.HandlePhraseEnd(rating, next, following, points, 1000);
  EXPECT_EQ(rating, -1);
  EXPECT_EQ(part.GetPartHitPercentage({}, 0, 0), 0.0f);
}

TEST_F(VocalPartTest, TheNextPhraseWithNotesNamesTheBandPhraseItStartsIn) {
  // A song alone, whose band phrases fill band energy.
  const SongDBServices game = TheSongDBServices;
  TheSongDBServices = SongDBServices();
  TheSongDBServices.gameModeProperty = [](Symbol name) { return name == Symbol("allow_surge_phrases") ? 1 : 0; };
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 1000).Phrase(2000, 1000).Phrase(3000, 1000);
  t.Sing(1200, 300, 60).Sing(2200, 300, 62).Sing(3200, 300, 64).CommonPhrase(2200, 800);
  mSong.Load(5000);
  TheSongDBServices = game;
  VocalPart& part = MakePlayer();
  const int id = TheSongDB->GetCommonPhraseID(0, MsToTicks(2200));
  ASSERT_NE(id, -1);
  EXPECT_EQ(part.GetSpotlightPhrase(), -1);
  EndPhrase(part, 400);  // on to 1000-2000, whose note lies in no band phrase
  EXPECT_EQ(part.GetSpotlightPhrase(), -1);
  EndPhrase(part, 2001);  // on to 2000-3000
  EXPECT_EQ(part.GetSpotlightPhrase(), id);
  EndPhrase(part, 3001);
  EXPECT_EQ(part.GetSpotlightPhrase(), -1);
}
