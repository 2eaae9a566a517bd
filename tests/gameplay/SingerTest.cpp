// Singers: the pitch history and octave jumps, the input made up for autoplay and for another
// console's singer, freestyle deployment, vibrato payouts, the bookkeeping of two parts in
// unison and its settling, the phrase results, and the microphone's effect chain.
#include "gameplay/Singer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/FxSendTypes.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "gameplay/SaytrMic.h"
#include "gameplay/SeatingFixture.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/VocalTestUtil.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"

namespace {
constexpr float kFrame = 1000.0f / 60.0f;

class SingerTest : public testing::Test {
 protected:
  // One part: a phrase of a flat 60 over 1000-3000 ms; with harmony a second part in unison
  // with it until 2000 ms, then a fifth up.
  void Load(bool harmony = false, int singers = 1) {
    VocalChartTrack lead = mSong.Track(harmony ? "PART HARM1" : "PART VOCALS");
    lead.Phrase(1000, 3000).Sing(1000, 2000, 60);
    if (harmony) mSong.Track("PART HARM2").Phrase(1000, 3000).Sing(1000, 1000, 60).Sing(2000, 1000, 67);
    mSong.Load(5000, harmony);
    mPlayer = &mWorld.MakePlayer(mWorld.Seat(0), singers);
    mPlayer->PostLoad();
    mPlayer->HookupTrack();
    mPlayer->Start();
  }
  // The player's frame at a song time.
  void Frame(float ms) { mWorld.Frame(ms); }
  Singer& S(int i = 0) { return *mPlayer->GetSinger(i); }
  // The singer's frame pitch into its pitch history, as the player does after pairing.
  void Feed(float pitch) {
    S().SetFrameMicPitch(pitch);
    S().UpdateGhostPitch(0);
    S().UpdatePitchHistory();
  }

  VocalWorld mWorld{VocalTestConfig("(scream_energy_threshold 1.0)")};
  VocalSong mSong;
  VocalPlayerProbe* mPlayer = nullptr;
};
}  // namespace

TEST_F(SingerTest, APitchJumpingFromASteadyAverageClearsTheHistory) {
  Load();
  struct Case {
    float jump;
    bool kept;
  } cases[] = {{12.0f, false}, {3.0f, false}, {-3.0f, false}, {1.5f, true}, {-1.5f, true}, {-60.0f, false}};
  for (const Case& c : cases) {
    S().ClearPitchHistory();
    for (int i = 0; i < 5; i++) Feed(60.0f);
    EXPECT_EQ(S().GetPitchHistoryCount(), 5);
    EXPECT_FLOAT_EQ(S().GetPitchHistoryAverage(), 60.0f);
    Feed(60.0f + c.jump);
    EXPECT_EQ(S().GetPitchHistoryCount() == 5, c.kept) << c.jump;
  }
  // The average follows the entries that are pitched; leaving entries take it back down.
  S().ClearPitchHistory();
  Feed(60.0f);
  Feed(61.0f);
  EXPECT_FLOAT_EQ(S().GetPitchHistoryAverage(), 60.5f);
  EXPECT_EQ(S().GetPitchHistoryCount(), 2);
}

TEST_F(SingerTest, ASuddenOctaveShiftCountsTheOctavesAwayFromTheAverage) {
  Load();
  EXPECT_EQ(S().SuddenOctaveShift(72.0f), 0);  // no history yet
  for (int i = 0; i < 5; i++) Feed(60.0f);
  struct Case {
    float pitch;
    int octaves;
  } cases[] = {{72.0f, 1}, {83.0f, 2}, {48.0f, -1}, {69.0f, 0}, {70.5f, 1}, {0.0f, 0}, {-5.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(S().SuddenOctaveShift(c.pitch), c.octaves) << c.pitch;
  // A pitch too large for an octave step to move counts none, and the count ends.
  EXPECT_EQ(S().SuddenOctaveShift(1e30f), 0);
}

TEST_F(SingerTest, AnAutoplayingSingerSingsThePartsPitchAtFullLevel) {
  Load(false, 2);
  SongPos pos;
  for (int i = 0; i < 2; i++) S(i).SetAutoplayToPart(0);
  S(0).Poll(1500, pos, 0, 0);
  EXPECT_EQ(S(0).GetFramePitch(), 60.0f);
  EXPECT_EQ(S(0).GetFrameLevel(), 1.0f);
  // The wobble: variation * sin(6.2831 ms / 1000 + 0.5 * 3.1415 * index), a quarter period a
  // singer; detune and offset on top.
  S(1).SetAutoplayVariationMagnitude(0.5f);
  S(1).Detune(0.25f);
  S(1).SetAutoplayOffset(-1.0f);
  S(1).Poll(1000, pos, 0, 0);
  EXPECT_NEAR(S(1).GetFramePitch(), 60.0f + 0.25f + 0.5f * std::sin(6.2831f + 0.5f * 3.1415f) - 1.0f, 1e-5f);
  EXPECT_NEAR(S(1).GetFramePitch(), 59.75f, 1e-4f);
  // Between notes: silent. A failed player: silent.
  S(0).Poll(500, pos, 0, 0);
  EXPECT_EQ(S(0).GetFramePitch(), 0.0f);
  EXPECT_EQ(S(0).GetFrameLevel(), 0.0f);
  mPlayer->mEnabledState = kPlayerFailed;
  S(0).Poll(1500, pos, 0, 0);
  EXPECT_EQ(S(0).GetFramePitch(), 0.0f);
  EXPECT_EQ(S(0).GetFrameLevel(), 0.0f);
  mPlayer->mEnabledState = kPlayerEnabled;
  // Separate parts: a phrase not of the player's slot is not sung for it.
  mPlayer->mSeparateParts = true;
  mWorld.MoveTo(mPlayer->GetUser(), 1);
  S(0).Poll(1500, pos, 0, 0);
  EXPECT_EQ(S(0).GetFramePitch(), 0.0f);
  mPlayer->mSeparateParts = false;
  // A singer without a microphone who does not autoplay is silent.
  S(0).SetAutoplayToPart(-1);
  S(0).Poll(1500, pos, 0, 0);
  EXPECT_EQ(S(0).GetFramePitch(), 0.0f);
  EXPECT_EQ(S(0).GetMicClientID(), sNullMicClientID);
  S(1).SetAutoplayToPart(0);
  EXPECT_EQ(S(1).GetMicClientID(), MicClientID(1));
}

TEST_F(SingerTest, AnotherConsolesSingerFollowsTheLeadPartOnlyWhileSinging) {
  Load();
  mPlayer->mNet = true;
  SongPos pos;
  S().Poll(1500, pos, 0, 0);
  EXPECT_EQ(S().GetFramePitch(), 0.0f);
  EXPECT_EQ(S().GetFrameLevel(), 0.0f);
  S().SetIsSinging(true);
  S().Poll(1500, pos, 0, 0);
  EXPECT_EQ(S().GetFramePitch(), 60.0f);
  EXPECT_EQ(S().GetFrameLevel(), 1.0f);
  S().Poll(500, pos, 0, 0);  // no note: a level, no pitch
  EXPECT_EQ(S().GetFramePitch(), 0.0f);
  EXPECT_EQ(S().GetFrameLevel(), 1.0f);
}

TEST_F(SingerTest, LoudInputAtTheThresholdAddsUpForFreestyleDeployment) {
  Load();
  SongPos pos;
  S().SetAutoplayToPart(0);
  // Level 1.0 is exactly the threshold: loud.
  float t = 1500;
  S().Poll(t, pos, 0, 0);
  EXPECT_EQ(S().AddToFreestyleDeployment(t), 0.0f);
  S().Poll(t + 100, pos, 0, 0);
  EXPECT_EQ(S().AddToFreestyleDeployment(t + 100), 100.0f);
  S().Poll(t + 250, pos, 0, 0);
  EXPECT_EQ(S().AddToFreestyleDeployment(t + 250), 250.0f);
  S().Poll(500, pos, 0, 0);  // quiet
  EXPECT_EQ(S().AddToFreestyleDeployment(t + 300), 0.0f);
}

TEST_F(SingerTest, VibratoPaysAtMostTwentyPointsAFrameToTheAssignedPart) {
  Load();
  SongPos pos;
  S().SetAutoplayToPart(0);
  float paid = 0;
  int paying = 0;
  for (int f = 0; f < 100; f++) {
    float ms = 1200 + f * kFrame;
    // A swing of half a semitone every ten frames.
    S().Detune(0.5f * std::sin(6.2831853f * float(f) / 10.0f));
    S().Poll(ms, pos, 0, 0);
    float payout = S().GetVibratoPayout();
    EXPECT_LE(payout, 20.0f);
    VocalScoreCache& cache = S().AccessScoreCache(0);
    cache.mPossibleFramePoints = 15.0f;
    cache.mFramePoints = 1.0f;
    cache.mPhraseLimit = 1e9f;
    // Every third frame goes unassigned: its payout is lost, not carried over.
    if (f % 3 == 2) continue;
    S().SetAssignedPart(0, 1.0f);
    EXPECT_FLOAT_EQ(S().AccessScoreCache(0).mFramePoints, 1.0f + payout);
    EXPECT_EQ(S().GetVibratoPayout(), 0.0f);
    paid += payout;
    paying += payout > 0;
  }
  EXPECT_GT(paying, 10);
  EXPECT_FLOAT_EQ(S().GetResults(0).mAssignedPhrasePoints, paid + 67.0f);
}

TEST_F(SingerTest, TwoPartsInUnisonResolveToThePartTheSingerReallySang) {
  Load(true);
  ASSERT_EQ(mPlayer->NumParts(), 2);
  // The singer sings the second part: the same pitch as the first until 2000 ms.
  S().SetAutoplayToPart(1);
  VocalPart &lead = *mPlayer->GetPart(0), &harmony = *mPlayer->GetPart(1);
  float ms = 0;
  for (; ms < 1990; ms += kFrame) Frame(ms);
  // In unison the singer is given the first part, the earlier of equal candidates; the pair is
  // ambiguous and the first part holds the points.
  EXPECT_EQ(S().GetAssignedPart(), 0);
  ASSERT_EQ(S().NumAmbiguities(), 1);
  EXPECT_EQ(S().GetAmbiguity(0).mAwardedPart, 0);
  const float unison = S().GetAmbiguity(0).mPoints;
  EXPECT_GT(unison, 500.0f);
  EXPECT_FLOAT_EQ(lead.PhrasePoints(), unison);
  EXPECT_EQ(harmony.PhrasePoints(), 0.0f);
  // The parts split: the first part's hit sum falls behind; once the second part's is more than
  // a tenth higher, the unison points move to it.
  bool moved = false;
  for (; ms < 3000 && !moved; ms += kFrame) {
    Frame(ms);
    moved = S().GetAmbiguity(0).mAwardedPart == -1;
    if (!moved) {
      const SingerResultsData &a = S().GetResults(0), &b = S().GetResults(1);
      EXPECT_LE((b.mHitSum - a.mHitSum) / b.mHitSum, 0.1f) << ms;
    }
  }
  ASSERT_TRUE(moved);
  EXPECT_EQ(S().GetAssignedPart(), 1);
  const SingerResultsData &a = S().GetResults(0), &b = S().GetResults(1);
  EXPECT_GT((b.mHitSum - a.mHitSum) / b.mHitSum, 0.1f);
  EXPECT_NEAR(lead.PhrasePoints(), 0.0f, 1e-3f);
  EXPECT_GT(harmony.PhrasePoints(), unison);
  EXPECT_GT(b.mAssignedPhrasePoints, unison);
  EXPECT_NEAR(a.mAssignedPhrasePoints, 0.0f, 1e-3f);
  // The phrase ends: the results fold into the song's fractions and the pair is forgotten.
  for (; ms < 4200; ms += kFrame) Frame(ms);
  EXPECT_EQ(S().NumAmbiguities(), 0);
  EXPECT_GT(S().GetPartPercentage(1), 0.9f);
  EXPECT_GT(S().GetPartPercentage(0), 0.3f);
  EXPECT_LT(S().GetPartPercentage(0), 0.6f);
  EXPECT_EQ(S().GetResults(1).mAssignedPhrasePoints, 0.0f);
}

TEST_F(SingerTest, AHitSumDifferenceOfExactlyATenthStaysUnresolved) {
  Load(true);
  S().AddAmbiguousPart(0, 1);
  S().AddAmbiguousPart(0, 1);  // once only
  S().AddAmbiguousPart(1, 2);  // part 0 is named already as A? no: 1 is not an A
  EXPECT_EQ(S().NumAmbiguities(), 2);
  VocalScoreCache& first = S().AccessScoreCache(0);
  first.mFramePoints = 5.0f;
  first.mPhraseLimit = 100.0f;
  S().SetAssignedPart(0, 1.0f);
  S().DisableAmbiguousPart(0, 1);
  auto sums = [&](float a, float b) {
    S().AccessScoreCache(0) = VocalScoreCache();
    S().AccessScoreCache(1) = VocalScoreCache();
    S().AccessScoreCache(0).mHitQuality = a;
    S().AccessScoreCache(1).mHitQuality = b;
    const int assigned[] = {0};
    S().AllScoresAreIn(assigned, 1);
    S().ResolveAmbiguity();
  };
  sums(9.0f, 10.0f);  // (10 - 9) / 10 is not above 0.1
  EXPECT_EQ(S().GetAmbiguity(0).mAwardedPart, 0);
  EXPECT_EQ(S().GetResults(0).mAssignedPhrasePoints, 5.0f);
  sums(0.0f, 1.0f);  // 9 against 11
  EXPECT_EQ(S().GetAmbiguity(0).mAwardedPart, -1);
  EXPECT_EQ(S().GetResults(0).mAssignedPhrasePoints, 0.0f);
  EXPECT_EQ(S().GetResults(1).mAssignedPhrasePoints, 5.0f);
  EXPECT_EQ(mPlayer->GetPart(0)->PhrasePoints(), -5.0f);
  EXPECT_EQ(mPlayer->GetPart(1)->PhrasePoints(), 5.0f);
}

TEST_F(SingerTest, PhraseResultsCountOnlyPartsWithAMaximum) {
  Load(true);
  for (int p = 0; p < 2; p++) {
    VocalScoreCache& c = S().AccessScoreCache(p);
    c.mFramePoints = 30.0f;
    c.mPhraseLimit = 1000.0f;
    c.mHitQuality = 1.0f;
  }
  S().SetAssignedPart(0, 1.0f);
  const int assigned[] = {0};
  S().AllScoresAreIn(assigned, 1);
  const float maxima[] = {60.0f, 0.0f};
  S().HandlePhraseEnd(0, maxima, 2);
  EXPECT_FLOAT_EQ(S().GetPartPercentage(0), 0.5f);
  EXPECT_EQ(S().GetPartPercentage(1), 0.0f);  // never had a maximum
  EXPECT_EQ(S().GetResults(1).mAllFramePhraseCount, 0);
  EXPECT_EQ(S().GetResults(1).mAllFramePhrasePoints, 0.0f);
  EXPECT_EQ(S().GetResults(1).mHitSum, 0.0f);
  EXPECT_EQ(S().GetPartPercentage(7), 0.0f);
  // A jump keeps the song's results; a restart clears them.
  S().Jump(1000, false);
  EXPECT_FLOAT_EQ(S().GetPartPercentage(0), 0.5f);
  S().Restart();
  EXPECT_EQ(S().GetPartPercentage(0), 0.0f);
  S().SetAssignedPart(0, 1.0f);
  // The frame match type is the assigned part's, 4 without one.
  EXPECT_EQ(S().GetFrameMatchType(), VocalPart::kMatchPitched);
  SongPos pos;
  S().Poll(1500, pos, 0, 0);
  EXPECT_EQ(S().GetFrameMatchType(), VocalPart::kMatchNoPart);
}

TEST(SingerMicFx, TheSpecialSendsOpenAndCloseAndTheDeployTriggersFire) {
  VocalWorld world(VocalTestConfig() +
                   " (objects (Object (types (trig (trigger {set $deploy_trig $this})))) (ObjectDir (types))"
                   " (FxSendDelay (types)) (FxSendReverb (types)))");
  TempDisc disc;
  disc.Write("sfx/gen/.made", "");
  Synth::RegisterClasses();
  {
    std::unique_ptr<ObjectDir> d(new ObjectDir);
    d->SetName("mic_fx", d.get());
    auto make = [&](const char* cls, const char* name) {
      Cvn::Object* o = Cvn::Object::NewObject(Symbol(cls));
      o->SetName(name, d.get());
      return o;
    };
    make("FxSendReverb", "special_reverb.fx");
    make("FxSendDelay", "echo.fx");
    make("FxSendDelay", "mic.send");
    make("Object", "deploy_start.trig")->SetType(Symbol("trig"));
    make("Object", "deploy_stop.trig")->SetType(Symbol("trig"));
    ASSERT_TRUE(DirLoader::SaveObjects("sfx/mic_fx.vesk", d.get()));
  }
  MicSynth synth;
  VocalSong song;
  song.Track("PART VOCALS").Phrase(1000, 1000).Sing(1000, 500, 60);
  song.Load(3000);
  VocalPlayer& player = world.MakePlayer(world.Seat(0), 1);
  player.PostLoad();
  Singer& singer = *player.GetSinger(0);
  FedMic* mic = synth.Fed(0);
  ASSERT_EQ(singer.GetMicID(), 0);
  ASSERT_NE(mic->mSend, nullptr);
  EXPECT_STREQ(mic->mSend->Name(), "mic.send");
  ObjectDir* dir = mic->mSend->Dir();
  auto gain = [&](const char* name) { return dir->Find<FxSend>(name, false)->InputGain(); };
  auto fired = [] { return std::string(DataVariable(Symbol("deploy_trig"))->Type() == kDataObject
                                           ? DataVariable(Symbol("deploy_trig"))->GetObj()->Name()
                                           : ""); };
  // PostLoad closed the special sends and fired the stop trigger.
  EXPECT_EQ(gain("special_reverb.fx"), -96.0f);
  EXPECT_EQ(gain("echo.fx"), 0.0f);
  EXPECT_EQ(fired(), "deploy_stop.trig");
  singer.SetMicSpecialFx(true, true);
  EXPECT_EQ(gain("special_reverb.fx"), 0.0f);
  EXPECT_EQ(fired(), "deploy_start.trig");
  *DataVariable(Symbol("deploy_trig")) = DataNode(0);
  singer.SetMicSpecialFx(true, true);  // no change, nothing fired
  EXPECT_EQ(fired(), "");
  // The controller: the microphone's monitoring follows it.
  singer.EnableController();
  EXPECT_TRUE(mic->mPlaying);
  singer.DisableController();
  EXPECT_FALSE(mic->mPlaying);
  singer.StopController();
  EXPECT_FALSE(mic->IsRunning());
  singer.StartController();
  EXPECT_TRUE(mic->IsRunning());
}

TEST(SingerMic, EveryMicrophoneTheSingerTakesGetsTheConfiguredLevelScale) {
  VocalWorld world;
  MicSynth synth;
  synth.mConnected = 0;
  synth.GetMicClientMapper()->RefreshMics();
  VocalPlayerProbe& player = world.MakePlayer(world.Seat(0), 2);
  Singer& singer = *player.GetSinger(1);
  EXPECT_EQ(singer.GetMicID(), -1);
  EXPECT_EQ(singer.GetAnalysis(), nullptr);
  // Plugged in during the song: the singer takes it at its next refresh.
  synth.mConnected = 2;
  synth.GetMicClientMapper()->RefreshMics();
  singer.RefreshMic();
  ASSERT_EQ(singer.GetMicID(), 1);
  ASSERT_NE(singer.GetAnalysis(), nullptr);
  EXPECT_EQ(singer.GetAnalysis()->GetLevelScale(), 0.25f);
  EXPECT_EQ(singer.GetMicClientID(), MicClientID(1));
  // Another console's singer takes no microphone of this one.
  player.mNet = true;
  Singer remote(&player, 0);
  EXPECT_EQ(remote.GetMicID(), -1);
}

TEST(SingerMic, OnlyThisConsolesMembersOfTheSessionTakeMicrophones) {
  VocalWorld world;
  MicSynth synth;
  BandUser* user = world.Seat(0);
  world.mSession.mMembers.clear();
  // Without a session, or outside it, the singers take none.
  TheNetSession = nullptr;
  VocalPlayer& player = world.MakePlayer(user, 2);
  EXPECT_EQ(player.GetSinger(1)->GetMicID(), -1);
  TheNetSession = &world.mSession;
  player.GetSinger(1)->RefreshMic();
  EXPECT_EQ(player.GetSinger(1)->GetMicID(), -1);
  world.mSession.mMembers.insert(user);
  player.GetSinger(1)->RefreshMic();
  EXPECT_EQ(player.GetSinger(1)->GetMicID(), synth.GetMicClientMapper()->GetMicIDForClientID(MicClientID(1)));
  EXPECT_NE(player.GetSinger(1)->GetMicID(), -1);
  EXPECT_EQ(player.GetDifficulty(), 3);
  // Head to head a player's microphone is its slot's, in a local session.
  world.SetMode("h2h");
  world.MoveTo(user, 1);
  synth.GetMicClientMapper()->SetNumberOfPlayers(2);
  const int second = synth.GetMicClientMapper()->GetMicIDForPlayerID(1);
  ASSERT_NE(second, -1);
  player.GetSinger(0)->RefreshMic();
  EXPECT_EQ(player.GetSinger(0)->GetMicID(), second);
}
