// The vocal player: its keys and base points, the frame's early outs, the rating function's strict
// thresholds, harmony phrases rated 5 and 6 with their counters, the crowd and streak, the
// tambourine (the tap detector on a level envelope, window edges, misses, the section's award and
// its relay), freestyle deployment, the packed state to and from the other consoles (with a
// peer's state that names what this copy lacks refused), the script messages, the life cycle,
// and a microphone pulled in the middle of a phrase.
#include "gameplay/VocalPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/SaytrMic.h"
#include "platform/JoypadMsgs.h"
#include "render/RndOverlay.h"
#include "gameplay/VocalTestUtil.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "support/PumpedAudio.h"

namespace {
constexpr float kVocalPlayerFrame = 1000.0f / 60.0f;

// A script message to the player, written "x name args...".
DataNode Send(VocalPlayer& p, const char* text) {
  DataArray* read = DataReadString(MakeString("(%s)", text));
  DataNode r = p.Handle(read->Array(0), false);
  read->Release();
  return r;
}

class VocalPlayerTest : public testing::Test {
 protected:
  // Frames from one song time up to another, 60 a second; the ratings shown on the way.
  std::vector<int> SingTo(float from, float to) {
    std::vector<int> shown;
    for (float ms = from; ms < to; ms += kVocalPlayerFrame) {
      int r = mWorld.Frame(ms);
      if (r != -2) shown.push_back(r);
    }
    return shown;
  }

  VocalWorld mWorld{VocalTestConfig("(tambourine_window_ticks 96)")};
  VocalSong mSong;
};

// Three parts over two phrases after the lead-in: the lead and the second part in both, the
// third in the second only, each at its own pitch.
class HarmonyTest : public VocalPlayerTest {
 protected:
  VocalPlayerProbe& Load() {
    VocalChartTrack a = mSong.Track("PART HARM1"), b = mSong.Track("PART HARM2"), c = mSong.Track("PART HARM3");
    for (VocalChartTrack* t : {&a, &b, &c}) t->Phrase(1000, 2000).Phrase(3000, 2000);
    a.Sing(1200, 1500, 60).Sing(3200, 1500, 62);
    b.Sing(1200, 1500, 64).Sing(3200, 1500, 65);
    c.Sing(3200, 1500, 69);
    mSong.Load(6000, true);
    VocalPlayerProbe& p = mWorld.SingerOnStage(3);
    p.SetAutoplay(true);
    return p;
  }
};
}  // namespace

TEST_F(VocalPlayerTest, TheKeysAreReadAtTheSingersDifficultyAndThePhrasesCountedOnce) {
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 1000).Phrase(2000, 1000).Phrase(3000, 1000).Phrase(4000, 1000).Phrase(5000, 1000);
  for (int i = 0; i < 5; i++) t.Sing(1100 + 1000 * float(i), 500, 60 + i);
  mSong.Load(7000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(3, 1);
  EXPECT_EQ(p.GetDifficulty(), 1);
  EXPECT_EQ(p.NumSingers(), 3);
  EXPECT_EQ(p.NumParts(), 1);
  EXPECT_EQ(p.GetStreakType(), Symbol("vocals"));
  EXPECT_EQ(p.GetMaxIndividualMultipler(), 4);
  EXPECT_EQ(p.VocalPartBias(), 1.25f);
  // The lead-in sings nothing: five phrases, a perfect singer's 1 + 2 + 3 + 4 + 4 phrase values.
  EXPECT_EQ(p.PhraseCount(), 5);
  EXPECT_EQ(p.GetBaseMaxPoints(), 5000);
  EXPECT_EQ(p.GetBaseMaxStreakPoints(), 14000);
  EXPECT_EQ(p.GetBaseBonusPoints(), 0);
  EXPECT_TRUE(p.NeedsToCorrectBasePoints());
  EXPECT_FALSE(p.FillsEnabled(0));
  // The relays reach the player's handlers from "player" "handlers".
  p.HandleType(Message(Symbol("send_vocal_phrase_over")));
  EXPECT_EQ(Relayed("send_vocal_phrase_over"), 1);
}

TEST(VocalPlayerBase, APerfectStreakOfFewerThanThreePhrasesIsTheSumOfItsMultipliers) {
  struct Case {
    int phrases, streakPoints;
  } cases[] = {{0, 0}, {1, 1000}, {2, 3000}, {3, 6000}, {4, 10000}, {10, 34000}};
  for (const Case& c : cases) {
    VocalWorld world;
    VocalSong song;
    VocalChartTrack t = song.Track("PART VOCALS");
    for (int i = 0; i < c.phrases; i++) t.Phrase(1000 + 1000 * float(i), 1000).Sing(1100 + 1000 * float(i), 500, 60);
    if (c.phrases == 0) t.Sing(1100, 500, 60);
    song.Load(13000);
    VocalPlayer& p = world.SingerOnStage(1);
    EXPECT_EQ(p.GetBaseMaxStreakPoints(), c.streakPoints) << c.phrases;
    EXPECT_GE(p.GetBaseMaxStreakPoints(), 0) << c.phrases;
  }
}

TEST_F(VocalPlayerTest, ARatingIsTheHighestThresholdTheFractionIsStrictlyAbove) {
  mSong.Track("PART VOCALS").Phrase(1000, 1000).Sing(1100, 500, 60);
  mSong.Load(3000);
  VocalPlayer& p = mWorld.SingerOnStage(1);
  // rating_thresholds 0.1 0.3 0.5 0.7
  struct Case {
    float fraction;
    int rating;
  } cases[] = {{0.0f, 0}, {0.1f, 0}, {0.1001f, 1}, {0.3f, 1}, {0.5f, 2}, {0.7f, 3}, {0.70001f, 4}, {1.0f, 4}};
  for (const Case& c : cases) EXPECT_EQ(p.CalculatePhraseRating(c.fraction), c.rating) << c.fraction;
}

TEST_F(VocalPlayerTest, WithoutATrackOrOnceLostTheFrameScoresNothing) {
  mSong.Track("PART VOCALS").Phrase(1000, 1000).Sing(1100, 500, 60);
  mSong.Load(3000);
  VocalPlayerProbe& p = mWorld.MakePlayer(mWorld.Seat(0), 1, false);
  p.PostLoad();
  p.HookupTrack();
  p.Start();
  ASSERT_EQ(p.GetVocalTrack(), nullptr);
  mWorld.Frame(1200);
  // The player base still polls: the time moves on, the parts do not.
  EXPECT_EQ(p.PollMs(), 1200.0f);
  EXPECT_EQ(p.GetPart(0)->LastPollMs(), 0.0f);
  mWorld.mUsers.GetLocalBandUsers()[0]->SetTrack(&mWorld.mTrack);
  p.HookupTrack();
  mWorld.Frame(1216);
  EXPECT_EQ(p.GetPart(0)->LastPollMs(), 1216.0f);
  p.SetLost();
  mWorld.Frame(1300);
  EXPECT_EQ(p.PollMs(), 1216.0f);
  EXPECT_EQ(p.GetPart(0)->LastPollMs(), 1216.0f);
}

TEST_F(HarmonyTest, PartsRatedFourOrMoreTogetherRateTheHarmonyAndCountIt) {
  VocalPlayerProbe& p = Load();
  std::vector<int> shown = SingTo(0, 5200);
  // The lead-in rates nothing; two parts rated 4 rate 5; three rate 6.
  EXPECT_EQ(shown, (std::vector<int>{-1, 5, 6}));
  const Stats& s = p.GetStats();
  EXPECT_EQ(s.mDoubleHarmonyTotal, 2);
  EXPECT_EQ(s.mDoubleHarmonyHit, 2);
  EXPECT_EQ(s.mTripleHarmonyTotal, 1);
  EXPECT_EQ(s.mTripleHarmonyHit, 1);
  EXPECT_TRUE(p.GetHitAllTripleHarmonies());
  // The crowd took two phrases at 4, the streak two phrases.
  EXPECT_EQ(Relayed("send_update_crowd"), 2);
  EXPECT_EQ(p.GetCurrentStreak(), 2);
  EXPECT_EQ(Relayed("send_score_phrase"), 3);
  EXPECT_EQ(Relayed("scored_rating"), 6);
  EXPECT_EQ(Relayed("phrase_rating"), 6);
  EXPECT_EQ(Relayed("send_vocal_phrase_over"), 3);
  // Each singer was given its own part.
  for (int i = 0; i < 3; i++) EXPECT_GT(p.GetSinger(i)->GetPartPercentage(i), 0.9f) << i;
  for (int i = 0; i < 3; i++) EXPECT_GT(p.GetHitPercentage(i), 0.9f) << i;
  // The meters the track was told were live: the first two parts, then all three, then none.
  const std::vector<int>& meters = mWorld.mTrack.mDir.mMeters;
  EXPECT_EQ(meters, (std::vector<int>{0b011, 0b111, 0b000}));
  // The fullest meter pays whole, the others half and a quarter: 1.75 phrase values a phrase
  // sung by all three at once, at the streak's multiplier.
  EXPECT_GT(p.GetScore(), int(0.9f * (1.5f * 1000 + 1.75f * 1000 * 2)));
}

TEST_F(HarmonyTest, TwoPartsRatedFourWithOnlyOneSungAtTheLastPhraseEndCountNoHarmony) {
  VocalPlayerProbe& p = Load();
  // The second part does not score as the first phrase begins, then does again.
  p.EnablePartScoring(1, false);
  SingTo(0, 1100);
  p.EnablePartScoring(1, true);
  std::vector<int> shown = SingTo(1100, 3100);
  EXPECT_EQ(shown, (std::vector<int>{5}));
  EXPECT_EQ(p.GetStats().mDoubleHarmonyTotal, 0);
  EXPECT_EQ(p.GetStats().mDoubleHarmonyHit, 0);
}

TEST_F(HarmonyTest, AHarmonyPhraseSungBadlyEndsTheStreak) {
  VocalPlayerProbe& p = Load();
  mWorld.mSet.mNoFail = true;
  SingTo(0, 3100);
  EXPECT_EQ(p.GetCurrentStreak(), 1);
  for (int i = 0; i < 3; i++) p.GetSinger(i)->SetAutoplayOffset(0.8f);
  std::vector<int> shown = SingTo(3100, 5200);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_LT(shown[0], 4);
  EXPECT_EQ(p.GetCurrentStreak(), 0);
  EXPECT_EQ(mWorld.mTrack.mLog.Count("break streak"), 1);
  EXPECT_EQ(p.GetStats().mTripleHarmonyTotal, 1);
  EXPECT_EQ(p.GetStats().mTripleHarmonyHit, 0);
}

TEST_F(VocalPlayerTest, APlayerOutsideThePractisedSectionRatesNothingButMovesOn) {
  // Practice of song sections: without the game's sections every time lies outside them.
  mWorld.SetMode("practice");
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 2000).Sing(1200, 1500, 60).Phrase(3000, 1000).Sing(3200, 500, 62);
  mSong.Load(5000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(1);
  p.SetAutoplay(true);
  EXPECT_EQ(SingTo(0, 3100), (std::vector<int>{-1, -1}));
  EXPECT_FALSE(p.InSection());
  EXPECT_EQ(p.GetPart(0)->PhrasePoints(), 0.0f);
  EXPECT_EQ(Relayed("send_update_crowd"), 0);
  EXPECT_EQ(Relayed("phrase_rating"), 0);
  EXPECT_EQ(p.GetBestPercentage(-1), 0.0f);
  EXPECT_EQ(p.CurrentPhrase(), &p.GetPart(0)->NoteList()->Phrases()[2]);
}

// ---- Tambourine -------------------------------------------------------------------------------

namespace {
// Ticks of the nine gems of the tambourine phrase, 2100 ms to 3700 ms, 200 ms apart.
int GemTick(int i) { return MsToTicks(2100 + 200 * float(i)); }

class TambourineTest : public VocalPlayerTest {
 protected:
  // A sung phrase, a tambourine phrase of nine gems, a sung phrase.
  VocalPlayerProbe& Load() {
    VocalChartTrack t = mSong.Track("PART VOCALS");
    t.Phrase(1000, 1000).Sing(1200, 500, 60);
    t.Phrase(2000, 2000);
    for (int i = 0; i < 9; i++) t.TambourineAt(GemTick(i));
    t.Phrase(4000, 1000).Sing(4200, 500, 62);
    mSong.Load(6000);
    mWorld.mSet.mNoFail = true;
    VocalPlayerProbe& p = mWorld.SingerOnStage(1);
    return p;
  }
  // Into the tambourine phrase: its section opens at the sung phrase's end.
  void ToSection(VocalPlayer& p) {
    SingTo(0, 2030);
    ASSERT_TRUE(p.InTambourinePhrase());
    ASSERT_EQ(p.TambourineSectionGems(), 9);
  }
};
}  // namespace

TEST_F(TambourineTest, TheSongsSectionsGiveTheBonusAndTheSectionOpensAtItsPhrase) {
  VocalPlayerProbe& p = Load();
  EXPECT_EQ(p.GetBaseBonusPoints(), 900);  // nine gems at the perfect award of 100
  EXPECT_FALSE(p.InTambourinePhrase());
  ToSection(p);
  // The sung phrase before it went unsung.
  EXPECT_EQ(mWorld.mTrack.mLog.mLines, (std::vector<std::string>{"break streak", "tambourine on", "solo start"}));
  EXPECT_EQ(Send(p, "x in_tambourine_phrase").Int(), 1);
}

TEST_F(TambourineTest, ATapWithinTheWindowOfAGemHitsItAndOneTickFurtherDoesNot) {
  VocalPlayerProbe& p = Load();
  ToSection(p);
  const int window = 96;
  struct Case {
    int offset;
    bool hit;
    bool consumed;
  } cases[] = {{-window, true, true}, {window, true, true}, {-window - 1, false, false}, {window + 1, false, true}};
  int index = p.TambourineGemIndex();
  for (const Case& c : cases) {
    const int hits = p.TambourineSectionHits();
    p.TambourineSwing(GemTick(index) + c.offset);
    EXPECT_EQ(p.TambourineSectionHits(), hits + (c.hit ? 1 : 0)) << c.offset;
    EXPECT_EQ(p.TambourineSucceeding(), c.hit) << c.offset;
    EXPECT_EQ(p.TambourineGemIndex(), index + (c.consumed ? 1 : 0)) << c.offset;
    index = p.TambourineGemIndex();
  }
  EXPECT_EQ(Relayed("tambourine_hit"), 2);
  EXPECT_EQ(Relayed("tambourine_miss"), 2);
  // A hit sounds the tambourine, a miss mutes it.
  EXPECT_EQ(p.GetTambourineFader()->mVal, -96.0f);
  p.TambourineSwing(GemTick(index));
  EXPECT_EQ(p.GetTambourineFader()->mVal, 0.0f);
  EXPECT_EQ(Relayed("tambourine_flag"), 1);
}

TEST_F(TambourineTest, TapsFromALevelEnvelopeHitTheirGemsWhateverTheSilentMicrophonesHear) {
  VocalPlayerProbe& p = Load();
  ToSection(p);
  // A tap on six of the nine gems: the level jumps to 0.9 on the gem and dies away over 80 ms;
  // two other microphones hear nothing.
  auto level = [](float ms) {
    for (int i = 0; i < 9; i++) {
      if (i % 3 == 2) continue;
      const float since = ms - (2100 + 200 * float(i));
      if (since >= 0 && since < 80) return 0.9f * (1 - since / 80);
    }
    return 0.0f;
  };
  for (float ms = 2030; ms < 3990; ms += kVocalPlayerFrame) {
    p.PollTambourine(ms, level(ms), true);
    p.PollTambourine(ms, 0.0f, true);
    p.PollTambourine(ms, 0.0f, false);
    p.FinishTambourineFrame();
  }
  EXPECT_EQ(p.TambourineSectionHits(), 6);
  EXPECT_EQ(p.TambourineGemIndex(), 9);
  EXPECT_EQ(Relayed("tambourine_miss"), 3);
  EXPECT_EQ(p.TambourinePercentage(), 66);
  // The section closes at the phrase end: 66 percent awards 40 a gem of the nine.
  const int before = p.GetScore();
  SingTo(4000, 4020);
  EXPECT_FALSE(p.InTambourinePhrase());
  EXPECT_EQ(p.GetScore() - before, 360);
  EXPECT_EQ(Relayed("send_solo_end"), 1);
  EXPECT_EQ(Relayed("solo_percent"), 66);
  EXPECT_EQ(Relayed("solo_hits"), 6);
  // Every hit was shown with the percentage so far.
  EXPECT_EQ(mWorld.mTrack.mLog.mLines,
            (std::vector<std::string>{"break streak", "tambourine on", "solo start", "solo hit 11", "solo hit 22", "solo hit 33",
                                      "solo hit 44", "solo hit 55", "solo hit 66", "tambourine off"}));
}

TEST_F(TambourineTest, EightMissesInARowShowTheHelpAndTheNextTapTakesItAway) {
  VocalPlayerProbe& p = Load();
  ToSection(p);
  for (int i = 0; i < 8; i++) p.CheckTambourine(float(2100 + 200 * i) + 110.0f, 0.0f, false);
  EXPECT_EQ(p.TambourineMissCount(), 8);
  EXPECT_EQ(p.mPopups, (std::vector<bool>{true}));
  p.TambourineSwing(GemTick(8));
  EXPECT_EQ(p.TambourineMissCount(), 0);
  EXPECT_EQ(p.mPopups, (std::vector<bool>{true, false}));
  EXPECT_EQ(p.TambourineSectionHits(), 1);
}

TEST_F(TambourineTest, AnAutoplayingSingerHitsEveryGemAsItsTimePasses) {
  VocalPlayerProbe& p = Load();
  p.SetAutoplay(true);
  const int before = p.GetScore();
  SingTo(0, 3990);
  EXPECT_EQ(p.TambourineSectionHits(), 9);
  EXPECT_EQ(Relayed("tambourine_miss"), 0);
  SingTo(3990, 4020);
  EXPECT_EQ(Relayed("solo_percent"), 100);
  EXPECT_EQ(Relayed("solo_hits"), 9);
  // The first phrase, nine gems of 10 points, the whole section's 900.
  EXPECT_GE(p.GetScore() - before, 900 + 90);
}

TEST_F(TambourineTest, ARestartInsideASectionStartsTheScoreFromNothing) {
  VocalPlayerProbe& p = Load();
  p.SetAutoplay(true);
  SingTo(0, 3450);
  ASSERT_EQ(p.TambourineSectionHits(), 7);
  p.Restart();
  EXPECT_FALSE(p.InTambourinePhrase());
  EXPECT_EQ(p.GetScore(), 0);
  EXPECT_EQ(p.TambourineGemIndex(), 0);
  EXPECT_TRUE(p.TambourineSucceeding());
}

TEST_F(TambourineTest, AnotherConsolesSectionEndIsAwardedAsItWasSentAndBoundedByTheGems) {
  VocalPlayerProbe& p = Load();
  NoticeCatcher notices;
  const int before = p.GetScore();
  Send(p, "x remote_solo_end 66 6");
  EXPECT_EQ(p.GetScore() - before, 240);  // 40 a gem hit
  for (const char* bad : {"x remote_solo_end 66 10", "x remote_solo_end 101 1", "x remote_solo_end -1 1",
                          "x remote_solo_end 50 -3"}) {
    Send(p, bad);
    EXPECT_EQ(p.GetScore() - before, 240) << bad;
  }
  EXPECT_EQ(notices.CountOf("relayed tambourine section"), 4);
  Send(p, "x remote_tambourine_succeeding 0 10");
  EXPECT_FALSE(p.TambourineSucceeding());
  Send(p, "x remote_tambourine_succeeding 1 500");
  EXPECT_FALSE(p.TambourineSucceeding());
  Send(p, "x remote_tambourine_succeeding 1 50");
  EXPECT_TRUE(p.TambourineSucceeding());
  EXPECT_EQ(mWorld.mTrack.mLog.mLines, (std::vector<std::string>{"solo hit 50"}));
}

TEST_F(TambourineTest, TheTambourineButtonOfTheSingersPadTapsAtTheSongClock) {
  VocalPlayerProbe& p = Load();
  ToSection(p);
  TheTaskMgr.Init();
  LocalBandUser* singer = mWorld.mUsers.GetLocalBandUsers()[0];
  LocalBandUser* other = mWorld.mUsers.GetLocalBandUsers()[1];
  auto press = [&](LocalUser* user, JoypadButton button) {
    ButtonDownMsg down(user, button, 0, 0);
    EXPECT_EQ(p.Handle(down, false).Int(), 0);  // consumed whatever it is
  };
  TheTaskMgr.SetSeconds(2.1f, false);  // on the first gem
  press(other, kPadFaceBottom);
  press(singer, kPadFaceTop);
  EXPECT_EQ(p.TambourineSectionHits(), 0);
  press(singer, kPadFaceBottom);
  EXPECT_EQ(p.TambourineSectionHits(), 1);
  // Paused, the button does nothing.
  p.SetPaused(true);
  TheTaskMgr.SetSeconds(2.3f, false);
  press(singer, kPadFaceBottom);
  EXPECT_EQ(p.TambourineSectionHits(), 1);
  p.SetPaused(false);
  press(singer, kPadFaceBottom);
  EXPECT_EQ(p.TambourineSectionHits(), 2);
  TheTaskMgr.Terminate();
}

TEST_F(TambourineTest, TheEndingRelayedFromAnotherConsoleIsAppliedOnce) {
  VocalPlayerProbe& p = Load();
  p.SetEnergy(1.0f);
  const int deploys = p.GetDeployCount();
  Send(p, "x remote_hit_last_coda_gem");
  EXPECT_TRUE(p.mFinishedCoda);
  EXPECT_EQ(p.GetDeployCount(), deploys + 1);
  Send(p, "x remote_blow_coda");
  EXPECT_TRUE(p.mBlewCoda);
  EXPECT_EQ(mWorld.mBand->GetCodaState(), 2);
  EXPECT_EQ(mWorld.mTrack.mLog.Count("coda fail mine"), 1);
  Send(p, "x remote_blow_coda");  // blown already: once
  EXPECT_EQ(mWorld.mTrack.mLog.Count("coda fail mine"), 1);
  EXPECT_FALSE(p.AutoplaysCoda());
  p.SetAutoplay(true);
  EXPECT_TRUE(p.AutoplaysCoda());
}

TEST_F(TambourineTest, ASectionOfNoGemsShowsNothingAndAwardsNothing) {
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 1000).Sing(1200, 500, 60).Phrase(2000, 2000).Phrase(4000, 1000).Sing(4200, 500, 62);
  mSong.Load(6000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(1);
  SingTo(0, 4100);
  EXPECT_FALSE(p.InTambourinePhrase());
  EXPECT_EQ(mWorld.mTrack.mLog.Count("tambourine on"), 0);
  EXPECT_EQ(Relayed("send_solo_end"), 0);
  EXPECT_EQ(Send(p, "x play_tambourine other").Int(), 0);
  EXPECT_EQ(Send(p, "x play_tambourine tambourine_gem").Int(), 0);  // no such cue without sounds
}

// ---- Freestyle --------------------------------------------------------------------------------

TEST_F(VocalPlayerTest, SingingLoudThroughAFreestyleSectionDeploysBandEnergy) {
  // A gap of three seconds between notes is a freestyle section from 2750 to 5250 ms.
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 1000).Sing(1100, 400, 60).Phrase(2000, 4000).Sing(2100, 400, 62).Sing(5500, 400, 64);
  t.Phrase(6000, 1000).Sing(6100, 400, 62);
  mSong.Load(8000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(2);
  p.SetEnergy(1.0f);
  ASSERT_TRUE(p.CanDeployStarPower());
  // The second singer sings loud with no note to sing; the first sings the part.
  p.GetSinger(0)->SetAutoplayToPart(0);
  p.GetSinger(1)->SetAutoplayToPart(0);
  p.GetSinger(1)->SetIsSinging(true);
  SingTo(0, 2750);
  EXPECT_FALSE(p.InFreestyleSection());
  float deployedAt = -1;
  for (float ms = 2750; ms < 5000 && deployedAt < 0; ms += kVocalPlayerFrame) {
    mWorld.Frame(ms);
    if (p.IsDeployingBandEnergy()) deployedAt = ms;
  }
  ASSERT_GT(deployedAt, 0.0f);
  // A second of loud freestyle, counted from the first loud frame of the section.
  EXPECT_GT(deployedAt, 3750.0f);
  EXPECT_LT(deployedAt, 3800.0f);
  EXPECT_EQ(p.FreestyleDeployer(), 1);
  EXPECT_EQ(Relayed("send_deploy"), 1);
  EXPECT_TRUE(p.GetPart(0)->DeployedInSection());
  EXPECT_TRUE(p.Freestyling());
  // The section ends: the singers' freestyle is cleared.
  SingTo(deployedAt + kVocalPlayerFrame, 5400);
  EXPECT_FALSE(p.InFreestyleSection());
  EXPECT_EQ(p.GetSinger(1)->AddToFreestyleDeployment(5400), 0.0f);
}

// ---- The network state ------------------------------------------------------------------------

TEST(VocalPacking, FloatsAndFlagsTravelAByteEach) {
  struct Case {
    float value, lo, hi;
    int byte;
    float back;
  } cases[] = {
      {1.0f, 0.0f, 1.0f, 255, 1.0f},
      {0.5f, 0.0f, 1.0f, 127, 127.0f / 255.0f},
      {-1.5f, -1.0f, 1.0f, 0, -1.0f},  // a detune of -3 with max detune 2
      {7.0f, -1.0f, 1.0f, 255, 1.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 0, 0.0f},
      {0.0f, -1.0f, 1.0f, 127, -1.0f + 2.0f * 127.0f / 255.0f},
  };
  for (const Case& c : cases) {
    const float values[] = {0.0f, c.value};
    const int packed = VocalPlayer::PackFloats(values, 2, c.lo, c.hi);
    EXPECT_EQ((packed >> 8) & 0xFF, c.byte) << c.value;
    float out[4];
    VocalPlayer::UnpackFloats(packed, c.lo, c.hi, out);
    EXPECT_EQ(out[1], c.back) << c.value;
    EXPECT_EQ(out[2], c.lo);  // unpacking always gives four
  }
  // A fifth entry is dropped.
  const float five[] = {1, 1, 1, 1, 1};
  EXPECT_EQ(VocalPlayer::PackFloats(five, 5, 0, 1), -1);
  const int flags[] = {1, 0, 5};
  EXPECT_EQ(VocalPlayer::PackBools(flags, 3), 0x010001);
  int out[4];
  VocalPlayer::UnpackBools(0x01000100, out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(VocalPlayerTest, ALocalPlayerSendsItsStateEveryPacketPeriod) {
  mSong.Track("PART VOCALS").Phrase(1000, 2000).Sing(1200, 1500, 60);
  mSong.Load(4000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(2);
  // The first singer half a semitone sharp; the second silent.
  p.GetSinger(0)->SetAutoplayToPart(0);
  p.GetSinger(0)->SetAutoplayOffset(0.5f);
  SingTo(0, 2000);
  // One state a packet period (100 ms) of frames: every sixth or seventh frame.
  EXPECT_GE(Relayed("send_vocal_state"), 19);
  EXPECT_LE(Relayed("send_vocal_state"), 21);
  // 0.5 / 2 of a full detune: byte trunc(255 * 1.25 / 2) = 159; the silent singer's is 0.5 / 2
  // of nothing to its target: byte 127.
  const int detunes = Relayed("state_detunes");
  EXPECT_EQ(detunes & 0xFF, 159);
  EXPECT_EQ((detunes >> 8) & 0xFF, 127);
  EXPECT_EQ(detunes >> 16, 0);
  EXPECT_EQ(Relayed("state_singing"), 0x01);
  const int fill = Relayed("state_fills");
  EXPECT_GT(fill & 0xFF, 60);
  EXPECT_EQ(fill >> 8, 0);
}

TEST_F(VocalPlayerTest, AnotherConsolesCopyReplaysTheStateItIsSentAndRefusesOneNamingWhatItLacks) {
  mSong.Track("PART VOCALS").Phrase(1000, 2000).Sing(1200, 1500, 60);
  mSong.Load(4000);
  VocalPlayerProbe& p = mWorld.MakePlayer(mWorld.Seat(0, 3, true), 2);
  p.PostLoad();
  p.HookupTrack();
  p.Start();
  ASSERT_TRUE(p.IsNet());
  ASSERT_TRUE(p.IsRemote());
  // Singer 0 sings a full detune flat, singer 1 is silent; the part's meter is full.
  Send(p, MakeString("x remote_vocal_state %d %d %d", 0x00FF00, 0x000001, 0x0000FF));
  mWorld.Frame(1500);
  EXPECT_FLOAT_EQ(p.GetSinger(0)->GetFramePitch(), 58.0f);
  EXPECT_EQ(p.GetSinger(1)->GetFramePitch(), 0.0f);
  EXPECT_EQ(p.GetPart(0)->FramePhraseMeterFrac(), 1.0f);
  EXPECT_EQ(Relayed("send_vocal_state"), 0);  // a copy sends nothing
  // A state naming a third singer, a second part, a detune of an absent singer or a flag that is
  // no flag changes nothing.
  NoticeCatcher notices;
  const int bad[][3] = {{0, 0x010000, 0}, {0, 0, 0x0100}, {0x010000, 0, 0}, {0, 0x02, 0}, {0, 0x01000000, 0}};
  for (const auto& b : bad) {
    Send(p, MakeString("x remote_vocal_state %d %d %d", b[0], b[1], b[2]));
    mWorld.Frame(1520);
    EXPECT_FLOAT_EQ(p.GetSinger(0)->GetFramePitch(), 58.0f) << b[1];
    EXPECT_EQ(p.GetPart(0)->FramePhraseMeterFrac(), 1.0f) << b[2];
  }
  EXPECT_EQ(notices.CountOf("vocal state"), 5);
  // A rating the HUD cannot show, or a part the song lacks, is refused too.
  Send(p, "x remote_score_phrase 7 1 0");
  Send(p, "x remote_score_phrase 4 256 0");
  EXPECT_TRUE(mWorld.mTrack.mDir.mRatings.empty());
  Send(p, "x remote_score_phrase 4 1 1");
  EXPECT_EQ(mWorld.mTrack.mDir.mRatings, (std::vector<int>{4}));
  EXPECT_EQ(mWorld.mTrack.mDir.mMeters, (std::vector<int>{0b001}));
  EXPECT_EQ(mWorld.mTrack.mDir.mSpotlights, 1);
}

TEST_F(VocalPlayerTest, ARemoteSingersDuckLevelFollowsTheCrowd) {
  mSong.Track("PART VOCALS").Phrase(1000, 2000).Sing(1200, 1500, 60);
  mSong.Load(4000);
  VocalPlayer& p = mWorld.SingerOnStage(1);
  struct Case {
    float display, volume;
  } cases[] = {{0.5f, 0.0f}, {0.34f, 0.0f}, {0.165f, 0.5f}, {0.0f, 1.0f}, {-0.2f, 1.0f}};
  for (const Case& c : cases) {
    p.GetCrowd()->SetDisplayValue(c.display);
    EXPECT_NEAR(p.RemoteVocalVolume(), c.volume, 1e-5f) << c.display;
  }
  // A session of this console alone never lets the singer talk, whatever is held.
  EXPECT_FALSE(p.CanChat());
}

// ---- Messages and life cycle --------------------------------------------------------------------

TEST_F(HarmonyTest, TheAutoplayMessagesRotateWithinTheSongsParts) {
  VocalPlayerProbe& p = Load();
  Send(p, "x set_auto_play 0");
  std::vector<int> parts;
  for (int i = 0; i < 5; i++) {
    parts.push_back(Send(p, "x get_singer_autoplay_part 1").Int());
    Send(p, "x rotate_singer_autoplay_part 1");
  }
  EXPECT_EQ(parts, (std::vector<int>{-1, 0, 1, 2, -1}));
  EXPECT_EQ(Send(p, "x get_singer_autoplay_part 5").Int(), -1);
  EXPECT_EQ(Send(p, "x get_singer_autoplay_variation_magnitude 5").Float(), -1.0f);
  p.GetSinger(0)->SetAutoplayVariationMagnitude(2.0f);
  Send(p, "x rotate_singer_autoplay_variation_magnitude 0");
  EXPECT_EQ(p.GetSinger(0)->GetAutoplayVariationMagnitude(), 0.0f);
  Send(p, "x rotate_singer_autoplay_variation_magnitude 0");
  EXPECT_FLOAT_EQ(p.GetSinger(0)->GetAutoplayVariationMagnitude(), 0.2f);
  Send(p, "x set_autoplay_offset 0.5");
  EXPECT_EQ(Send(p, "x get_autoplay_offset").Float(), 0.5f);
  Send(p, "x set_vocal_part_bias 2.0");
  EXPECT_EQ(Send(p, "x get_vocal_part_bias").Float(), 2.0f);
  Send(p, "x remote_hit");
  EXPECT_TRUE(p.IsAutoplay());
  EXPECT_EQ(p.GetSinger(2)->GetAutoplayToPart(), 2);
  Send(p, "x remote_penalize");
  EXPECT_FALSE(p.IsAutoplay());
  EXPECT_FALSE(p.GetUser()->GetAutoplay());
  // The instrument players' messages are answered and do nothing; others go to the player base.
  EXPECT_EQ(Send(p, "x fill_star_power").Int(), 0);
  EXPECT_EQ(Send(p, "x mic_client_mapping_done").Int(), 1);
  EXPECT_EQ(Send(p, "x no_such_message").Type(), kDataUnhandled);
  Send(p, "x enable_part_scoring 2 0");
  EXPECT_FALSE(p.GetPart(2)->ScoringEnabled());
  Send(p, "x enable_part_scoring 7 0");  // no such part: nothing
}

TEST_F(HarmonyTest, TheTrackIsToldTheFirstPhrasesEndsAndARestartBeginsEverythingAgain) {
  VocalPlayerProbe& p = Load();
  EXPECT_EQ(mWorld.mTrack.mRestarts, 1);
  // The lead-in ends a little before the first phrase's notes.
  EXPECT_GT(mWorld.mTrack.mFirstEnds[0], 0.0f);
  EXPECT_LT(mWorld.mTrack.mFirstEnds[0], 1000.0f);
  EXPECT_EQ(mWorld.mTrack.mFirstEnds[1], 3000.0f);
  SingTo(0, 3200);
  ASSERT_GT(p.GetScore(), 0);
  p.Restart();
  EXPECT_EQ(p.GetScore(), 0);
  EXPECT_EQ(p.GetNotesHitFraction(), 0.0f);
  EXPECT_EQ(p.GetStats().mDoubleHarmonyTotal, 0);
  EXPECT_EQ(p.CurrentPhrase(), p.GetPart(0)->GetFirstPhraseMarker());
  // Sung again from the start it rates the same.
  EXPECT_EQ(SingTo(0, 5200), (std::vector<int>{-1, 5, 6}));
  // A jump back into the second phrase starts its bookkeeping afresh: practice then resets the
  // scoring. Three parts rated 4 rate 6, but the phrase counts as no harmony: its parts were not
  // counted as it began.
  p.Jump(3100, false);
  EXPECT_EQ(mWorld.mTrack.mRebuilds, 1);
  Send(p, "x reset_scoring");
  EXPECT_EQ(mWorld.mTrack.mDir.mMeters.back(), 0b1111);
  EXPECT_EQ(SingTo(3100, 5200), std::vector<int>{6});
  EXPECT_EQ(p.GetStats().mDoubleHarmonyTotal, 2);
  EXPECT_EQ(p.GetStats().mTripleHarmonyTotal, 1);
}

TEST(VocalPlayerOverlay, TheOverlayToggledOnShowsTheSingersAndParts) {
  VocalWorld world(VocalTestConfig() + "(rnd (overlays (vocalplayer (lines 8))))");
  RndOverlay::Init();
  {
    VocalSong song;
    song.Track("PART VOCALS").Phrase(1000, 2000).Sing(1200, 1500, 60);
    song.Load(4000);
    VocalPlayerProbe& p = world.SingerOnStage(1);
    RndOverlay* overlay = RndOverlay::Find(Symbol("vocalplayer"), false);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->GetCallback(), static_cast<RndOverlay::Callback*>(&p));
    EXPECT_FALSE(overlay->Showing());
    world.Frame(1500);
    EXPECT_TRUE(p.OverlayText().empty());  // nothing is written while it is hidden
    Send(p, "x toggle_overlay");
    EXPECT_TRUE(overlay->Showing());
    p.SetAutoplay(true);
    for (float ms = 1516; ms < 1600; ms += kVocalPlayerFrame) world.Frame(ms);
    EXPECT_NE(std::string(p.OverlayText().c_str()).find("singer 0: part 0, pitch 60.00"), std::string::npos)
        << p.OverlayText().c_str();
    EXPECT_EQ(p.UpdateOverlay(overlay, 0.25f), 0.25f);
    EXPECT_EQ(overlay->Lines().front(), String("tuning 0.00, 1 phrases, meter 0.00"));
    world.DropPlayers();
    EXPECT_EQ(overlay->GetCallback(), nullptr);
  }
  RndOverlay::Terminate();
}

TEST_F(VocalPlayerTest, ASavedPlayerReturnsAtTheNextPhraseAndRatesNothingBefore) {
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 2000).Sing(1200, 1500, 60).Phrase(3000, 2000).Sing(3200, 1500, 62);
  t.Phrase(5000, 2000).Sing(5200, 1500, 64);
  mSong.Load(8000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(1);
  p.SetAutoplay(true);
  SingTo(0, 500);
  // Saved at 500 ms: due back 3 s later, at 3500, which the next phrase start (5000) rounds up.
  p.LocalSetEnabledState(kPlayerSaved, 0, nullptr);
  EXPECT_EQ(p.mEnableTime, 5000.0f);
  EXPECT_EQ(p.ReturnTime(), 5000.0f);
  EXPECT_EQ(mWorld.mTrack.mRebuilds, 1);
  EXPECT_EQ(SingTo(500, 7200), (std::vector<int>{-1, -1, 4}));
  EXPECT_EQ(p.GetEnabledState(), kPlayerEnabled);
}

TEST_F(VocalPlayerTest, ASingerMatchingNoPartIsFoldedIntoTheTracksRangeAndNoneWithoutOne) {
  mSong.Track("PART VOCALS").Phrase(1000, 2000).Sing(1200, 1500, 60);
  mSong.Load(4000);
  VocalPlayerProbe& p = mWorld.SingerOnStage(1);
  Singer& singer = *p.GetSinger(0);
  singer.SetAutoplayToPart(0);
  // Two and a half octaves low: nowhere near the part, whose note is not folded onto it.
  singer.SetAutoplayOffset(-30.0f);
  struct Case {
    float bottom, top, pitch;
  } cases[] = {
      {0, 0, 30.0f},    // a track that shows no range keeps the pitch
      {55, 70, 54.0f},  // below 53 (55 less the margin of 2): up whole octaves into it
      {20, 25, 18.0f},  // above 27: down into it
  };
  for (const Case& c : cases) {
    mWorld.mTrack.mBottom = c.bottom;
    mWorld.mTrack.mTop = c.top;
    singer.SetOctaveOffset(0);
    mWorld.Frame(1500);
    EXPECT_FALSE(singer.HasAssignedPart()) << c.bottom;
    EXPECT_FLOAT_EQ(singer.GetFramePitch(), c.pitch) << c.bottom;
  }
}

TEST_F(VocalPlayerTest, TheSongsTuningRetunesTheSingersFromItsFirstOffsetOn) {
  VocalChartTrack t = mSong.Track("PART VOCALS");
  t.Phrase(1000, 2000).Sing(1200, 1500, 60).PitchOffset(2000, 20);
  mSong.Load(4000);
  VocalPlayer& p = mWorld.SingerOnStage(1);
  SingTo(0, 1900);
  EXPECT_EQ(p.TuningOffset(), 0.0f);  // no offset in force yet: the song library's (none)
  SingTo(1900, 2100);
  EXPECT_FLOAT_EQ(p.TuningOffset(), 0.2f);
}

// ---- A microphone pulled ------------------------------------------------------------------------

TEST_F(VocalPlayerTest, AMicrophonePulledMidPhraseScoresNothingUntilItReturns) {
  MicSynth synth;
  mSong.Track("PART VOCALS").Phrase(1000, 5000).Sing(1200, 4500, 57);
  mSong.Load(7000);
  TheTaskMgr.Init();
  VocalPlayerProbe& p = mWorld.SingerOnStage(1);
  Singer& singer = *p.GetSinger(0);
  ASSERT_EQ(singer.GetMicID(), 0);
  // A steady 220 Hz (note 57) sung into the microphone, a frame's samples a frame.
  std::vector<int16_t> voice = Sine(220.0, 11025, 11025 * 7, 0.4);
  size_t at = 0;
  auto sing = [&](float from, float to) {
    for (float ms = from; ms < to; ms += kVocalPlayerFrame) {
      synth.Fed(0)->mPending.assign(voice.begin() + long(at), voice.begin() + long(at + 184));
      at += 184;
      mWorld.Frame(ms);
    }
  };
  sing(0, 2500);
  const float sung = p.GetPart(0)->PhrasePoints();
  EXPECT_GT(sung, 500.0f);
  // Pulled: the mapper tells the player, whose singer lets the microphone go.
  synth.mConnected = 0;
  synth.GetMicClientMapper()->RefreshMics();
  EXPECT_EQ(singer.GetMicID(), -1);
  sing(2500, 3500);
  EXPECT_EQ(singer.GetFramePitch(), 0.0f);
  EXPECT_NEAR(p.GetPart(0)->PhrasePoints(), sung, 20.0f);
  // Back: scoring goes on.
  synth.mConnected = 1;
  synth.GetMicClientMapper()->RefreshMics();
  EXPECT_EQ(singer.GetMicID(), 0);
  sing(3500, 5000);
  EXPECT_GT(p.GetPart(0)->PhrasePoints(), sung + 500.0f);
  mWorld.DropPlayers();
  SaytrMic::Terminate();
  TheTaskMgr.Terminate();
}
