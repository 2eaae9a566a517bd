// The stretches of a song that score apart: solos played by the real beat matcher on autoplay (the
// award, a long solo walked once, forfeiting), drum fills (open only while the energy can be
// deployed, progress, the crash that deploys, the gems under a fill), the big ending (mashing by
// the gap, closing gems that win or blow it for the band) and the finale's swings.
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay/GemFixture.h"
#include "gameplay/GuitarFx.h"
#include "gameplay/GuitarFxScene.h"
#include "math/TimeConversion.h"
#include "world/World.h"

namespace {
constexpr int kGemPlayerSectionsBeat = 480;
float GemPlayerSectionsBeatMs(float beat) { return beat * 500; }

// The head points of a perfect run of n single gems at 25 a gem on the multipliers 1 to 4.
int StreakPoints(int n) {
  int points = 0;
  for (int i = 1; i <= n; i++) points += 25 * std::min(1 + i / 10, 4);
  return points;
}

// Every message the venue is sent, by selector.
class Venue : public WorldDir {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    mHeard.push_back(Cvn::MsgSelector(msg).Str());
    return DataNode(0);
  }
  std::vector<std::string> mHeard;
};

class GemSectionsTest : public GemFixture {
 protected:
  // A guitarist and a drummer seated, each with a gem on every beat from the fourth to `end`; the
  // guitar's track, for more notes.
  MidiTrackWriter& GuitarAndDrums(int end) {
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
    for (int beat = 4; beat < end; beat++) {
      g.Note(beat * kGemPlayerSectionsBeat, 60, 0, 96);
      d.Note(beat * kGemPlayerSectionsBeat, 60, 0, 96);
    }
    Seat(0, kTrackGuitar);
    Seat(1, kTrackDrum);
    return g;
  }

  // A solo of that many gems, with five more gems before it and five after, played on autoplay.
  void PlaySolo(int notes, int spacing) {
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    int n = notes + 10;
    for (int i = 0; i < n; i++) g.Note(4 * kGemPlayerSectionsBeat + i * spacing, 60, 0, 96 + i % 3);
    g.Note(4 * kGemPlayerSectionsBeat + 5 * spacing, notes * spacing, 0, 103);
    int endBeat = 6 + n * spacing / kGemPlayerSectionsBeat;
    Seat(0, kTrackGuitar);
    LoadGems({MakeString("%d end", endBeat + 2)}, "(guitar)");
    GemPlayer* p = mGems[0];
    ShowTracks();
    p->SetAutoplay(true);
    PollThrough(0, GemPlayerSectionsBeatMs(float(endBeat)));
    EXPECT_EQ(p->GetTotalHits(), n);
    EXPECT_EQ(Sent("send_solo_start"), 1);
    EXPECT_EQ(Sent("send_solo_hit"), notes);
    EXPECT_EQ(Sent("send_solo_end"), 1);
    EXPECT_EQ(Sent("solo_pct"), 100);
    EXPECT_EQ(Sent("solo_count"), notes);
    EXPECT_EQ(p->GetStats().mSoloPercentage, 100);
    EXPECT_EQ(mDisplay.Count("solo start"), 1);
    EXPECT_EQ(mDisplay.Count("solo hit 100"), 1);
    EXPECT_EQ(mDisplay.Count(MakeString("solo end %d perfect", 100 * notes)), 1);
    EXPECT_EQ(p->GetScore(), StreakPoints(n) + 100 * notes);
    EXPECT_EQ(p->SoloGemsWalked(), notes);
    EXPECT_FALSE(p->InSolo());
  }

  // Guitar and drums playing to beat 8, where the big ending's freestyle runs to beat 12; one
  // closing gem each at beat 13.
  void LoadEnding() {
    for (const char* part : {"PART GUITAR", "PART DRUMS"}) {
      MidiTrackWriter& t = mChart.AddTrack(part);
      for (int beat = 2; beat < 8; beat++) t.Note(beat * kGemPlayerSectionsBeat, 60, 0, 96);
      for (int lane = 0; lane < 5; lane++) t.Note(8 * kGemPlayerSectionsBeat, 4 * kGemPlayerSectionsBeat, 0, 120 + lane);
      t.Note(13 * kGemPlayerSectionsBeat, 60, 0, 96);
    }
    Seat(0, kTrackGuitar);
    Seat(1, kTrackDrum);
    LoadGems({"8 coda", "20 end"});
  }
};

}  // namespace

TEST_F(GemSectionsTest, ASoloOfTwentyNotesAllHitPaysItsAwardPerNote) { PlaySolo(20, 240); }

// A long solo of hammer-ons costs no more a hit than a short one: it is walked once.
TEST_F(GemSectionsTest, ASoloOfTwoHundredNotesIsWalkedOnce) { PlaySolo(200, 120); }

TEST_F(GemSectionsTest, APlayerOutWhenASoloBeginsGetsNoneOfIt) {
  // A drummer keeps the band going while the guitarist is out.
  MidiTrackWriter& g = GuitarAndDrums(20);
  g.Note(8 * kGemPlayerSectionsBeat, 8 * kGemPlayerSectionsBeat, 0, 103);
  LoadGems({"24 end"});
  GemPlayer* p = mGems[0];
  for (GemPlayer* q : mGems) q->SetAutoplay(true);
  PollThrough(0, GemPlayerSectionsBeatMs(7));
  p->SetEnabledState(kPlayerFailed, mSeated[0]);
  PollThrough(GemPlayerSectionsBeatMs(7), GemPlayerSectionsBeatMs(9));
  EXPECT_TRUE(p->SoloForfeited());
  // Back during the solo: it is still not this player's.
  p->SetEnabledState(kPlayerEnabled, mSeated[0]);
  PollThrough(GemPlayerSectionsBeatMs(9), GemPlayerSectionsBeatMs(18));
  EXPECT_EQ(Sent("send_solo_start"), 0);
  EXPECT_EQ(Sent("send_solo_end"), 0);
  EXPECT_EQ(p->GetStats().mSoloPercentage, 0);
  EXPECT_FALSE(p->SoloForfeited());
}

// A player's failure reaches the band track that shows it: the failed display, the offer to save
// while the player waits, the save and the wait for the return, and the return, after which a
// second failure shows again.
TEST_F(GemSectionsTest, AFailedPlayersTrackShowsTheFailureTheSaveAndTheReturn) {
  GuitarAndDrums(40);
  LoadGems({"44 end"});
  ShowTracks();
  GemPlayer* p = mGems[0];
  for (GemPlayer* q : mGems) q->SetAutoplay(true);
  PollThrough(0, 3000);
  mDisplay.Clear();
  p->SetEnabledState(kPlayerFailed, mSeated[0]);
  EXPECT_EQ(mDisplay.Count("disable player 1"), 1);
  PollThrough(3000, 4000);
  EXPECT_GT(mDisplay.Count("player disabled"), 30);
  EXPECT_EQ(mDisplay.Count("save player"), 0);
  p->Save(mSeated[1]);
  EXPECT_EQ(mDisplay.Count("save player"), 1);
  EXPECT_EQ(mDisplay.Count("enable player"), 0);
  float ms = 4000;
  while (ms < 9000 && p->GetEnabledState() != kPlayerEnabled) PollAt(ms += 1000.0f / 60);
  ASSERT_EQ(p->GetEnabledState(), kPlayerEnabled);
  EXPECT_GT(mDisplay.Count("player saved"), 30);
  EXPECT_EQ(mDisplay.Count("enable player"), 1);
  p->SetEnabledState(kPlayerFailed, mSeated[0]);
  EXPECT_EQ(mDisplay.Count("disable player 2"), 1);
}

TEST_F(GemSectionsTest, AFillShowsItsProgressUntilItIsReadyAndItsCrashDeploysWithEnoughHits) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int beat = 2; beat < 16; beat++) d.Note(beat * kGemPlayerSectionsBeat, 60, 0, 96);
  for (int lane = 0; lane < 5; lane++) d.Note(6 * kGemPlayerSectionsBeat, 4 * kGemPlayerSectionsBeat, 0, 120 + lane);
  Seat(0, kTrackDrum);
  LoadGems({"20 end"}, "(drum)");
  GemPlayer* p = mGems[0];
  ShowTracks();
  ASSERT_EQ(p->GetCrashFillReadyHits(), 4);
  for (int gem = 0; gem < 4; gem++) p->Hit(0, GemMs(p, gem), gem, false, false);
  Advance(p, GemPlayerSectionsBeatMs(6));
  for (int hit = 1; hit <= 6; hit++) p->FillSwing(0, hit, hit % 5, 6 * kGemPlayerSectionsBeat + hit * 60, false, false);
  EXPECT_TRUE(p->InFill());
  EXPECT_EQ(Sent("send_fill"), 1);
  EXPECT_EQ(Sent("fill_on"), 1);
  EXPECT_EQ(Sent("send_fill_hit"), 6);
  EXPECT_EQ(p->GetFillHitCount(), 6);
  EXPECT_EQ(p->GetStats().mFillHitCount, 6);
  for (int step = 1; step <= 4; step++) EXPECT_EQ(mDisplay.Count(MakeString("fill hit %d", step)), 1);
  EXPECT_EQ(mDisplay.Count("fill hit 5"), 0);
  EXPECT_EQ(mDisplay.Count("mash 1"), 2);
  // The crash: with one hit fewer than the ready hits and one it does not deploy; with both it does.
  struct Case {
    int hits;
    bool deploys;
  } cases[] = {{4, false}, {5, true}};
  for (const Case& c : cases) {
    p->SetEnergy(1.0f);
    p->FillComplete(c.hits, 10 * kGemPlayerSectionsBeat);
    EXPECT_EQ(p->IsDeployingBandEnergy(), c.deploys) << c.hits;
    EXPECT_FALSE(p->InFill());
  }
  EXPECT_EQ(mDisplay.Count("crash"), 1);
  // The gems under the fill were never judged: they are dealt with, unpenalised.
  for (int gem = 4; gem <= 8; gem++) EXPECT_EQ(p->GemState(gem), GemPlayer::kGemIgnored) << gem;
  EXPECT_EQ(p->GemState(9), 0);
  EXPECT_EQ(Sent("send_penalize"), 0);
}

TEST_F(GemSectionsTest, ScriptsMayStopFillsDeploying) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  d.Note(2 * kGemPlayerSectionsBeat, 60, 0, 96);
  Seat(0, kTrackDrum);
  LoadGems({"20 end"}, "(drum)");
  GemPlayer* p = mGems[0];
  Send(p, "(p disable_fills_deploy_band_energy)");
  p->SetEnergy(1.0f);
  p->FillComplete(9, 4 * kGemPlayerSectionsBeat);
  EXPECT_FALSE(p->IsDeployingBandEnergy());
  Send(p, "(p enable_fills_deploy_band_energy)");
  p->FillComplete(9, 4 * kGemPlayerSectionsBeat);
  EXPECT_TRUE(p->IsDeployingBandEnergy());
}

TEST_F(GemSectionsTest, TheBigEndingsMashingEarnsByTheGapSinceTheLanesLastHit) {
  LoadEnding();
  // The rate is 200 points a second a lane, a gap counting at most 500 ms; a drum kit mashes all
  // its pads on one lane at five times the rate.
  struct Step {
    int player;
    float ms;
    int slot;
    int points;
  } steps[] = {
      {0, 5000, 1, 100},  // the lane's first hit: the longest gap
      {0, 5250, 1, 150},  // 250 ms on: 50
      {0, 5250, 2, 250},  // another lane: its own timer
      {0, 5300, -1, 250},  // no lane: nothing
      {0, 6000, 2, 350},  // a long pause earns only the longest gap
      {1, 5000, 3, 500},
      {1, 5250, 0, 750},  // any pad is the drum kit's one lane
  };
  for (GemPlayer* p : mGems) p->EnterCoda();
  for (const Step& s : steps) {
    GemPlayer* p = mGems[size_t(s.player)];
    Advance(p, s.ms);
    p->FillSwing(p->GetTrackNum(), 1, s.slot, TruncateTick(MsToTick(s.ms)), true, false);
    EXPECT_EQ(p->GetCodaPoints(), s.points) << s.ms;
  }
  EXPECT_EQ(Sent("send_coda_hit"), 6);
  EXPECT_EQ(Sent("coda_points"), 750);
  // Penalties in the ending touch neither the streak nor the crowd.
  mGems[0]->SetStreak(4);
  float crowd = mGems[0]->GetCrowd()->GetRawRating();
  mGems[0]->Penalize(6500, 5);
  EXPECT_EQ(mGems[0]->GetCurrentStreak(), 4);
  EXPECT_EQ(mGems[0]->GetCrowd()->GetRawRating(), crowd);
  EXPECT_EQ(Sent("send_penalize"), 1);
}

TEST_F(GemSectionsTest, TheClosingGemsWinTheEndingForTheBandOrOneMissBlowsIt) {
  LoadEnding();
  ShowTracks();
  SongDB::Extent freestyle;
  ASSERT_TRUE(mGems[0]->GetCodaFreestyleExtents(freestyle));
  EXPECT_EQ(freestyle.mStart, 8 * kGemPlayerSectionsBeat);
  EXPECT_EQ(freestyle.mEnd, 12 * kGemPlayerSectionsBeat);
  int closing = TheSongDB->GetTotalGems(0) - 1;
  for (bool blown : {false, true}) {
    SCOPED_TRACE(blown);
    mBand->Restart();
    mDisplay.Clear();
    for (GemPlayer* p : mGems) {
      p->EnterCoda();
      Advance(p, 5000);
      p->FillSwing(p->GetTrackNum(), 1, 0, 9 * kGemPlayerSectionsBeat, true, false);
    }
    int guitarPoints = mGems[0]->GetCodaPoints();
    ASSERT_EQ(guitarPoints, 100);
    Advance(mGems[1], GemPlayerSectionsBeatMs(11));
    EXPECT_FALSE(mGems[1]->IsCodaMiss(GemPlayerSectionsBeatMs(11)));  // still in the freestyle
    for (GemPlayer* p : mGems) Advance(p, GemPlayerSectionsBeatMs(13));
    if (blown) {
      EXPECT_TRUE(mGems[1]->IsCodaMiss(GemPlayerSectionsBeatMs(13)));
      mGems[1]->Miss(1, 0, GemPlayerSectionsBeatMs(13), closing);
    } else {
      EXPECT_TRUE(mGems[1]->AllCodaGemsHit() == false);
      mGems[1]->Hit(1, GemPlayerSectionsBeatMs(13), closing, false, false);
    }
    mGems[0]->Hit(0, GemPlayerSectionsBeatMs(13), closing, false, false);
    EXPECT_TRUE(mGems[0]->AllCodaGemsHit());
    mBand->CheckCoda(PosAt(GemPlayerSectionsBeatMs(14)));
    EXPECT_TRUE(mBand->IsCodaSettled());
    EXPECT_EQ(mBand->GetCodaState(), blown ? Zora::kCodaBlown : Zora::kCodaWon);
    EXPECT_EQ(mDisplay.Count("coda end"), 1);
    if (blown) {
      // Both tracks show it, only the drummer's as its own; nobody keeps coda points.
      EXPECT_EQ(mDisplay.Count("coda fail mine"), 1);
      EXPECT_EQ(mDisplay.Count("coda fail"), 1);
      EXPECT_EQ(Sent("send_blow_coda"), 1);
      EXPECT_EQ(mGems[0]->GetScore(), 0);
      EXPECT_EQ(mGems[0]->GetCodaPoints(), 0);
    } else {
      EXPECT_EQ(mDisplay.Count("coda success"), 2);
      EXPECT_EQ(Sent("send_hit_last_coda_gem"), 2);
      // The coda points join the score; the closing gems pay no heads of their own.
      EXPECT_EQ(mGems[0]->GetScore(), guitarPoints);
      EXPECT_EQ(mGems[0]->GetCodaPoints(), 0);
    }
  }
}

TEST_F(GemSectionsTest, SwingsAfterTheSongsEndSetTheVenueOff) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(2 * kGemPlayerSectionsBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"4 end"}, "(guitar)");
  GemPlayer* p = mGems[0];
  Venue venue;
  TheWorld = &venue;
  p->Swing(0, 2, 1000, false, false);
  EXPECT_TRUE(venue.mHeard.empty());
  EXPECT_EQ(mExports->Count("swing"), 1);
  EXPECT_TRUE(p->GetStats().mStrummedDown);
  Advance(p, 2100);  // past the end
  ASSERT_TRUE(p->HasReachedEnd());
  p->Swing(0, 2, 2200, false, false);
  EXPECT_EQ(venue.mHeard, std::vector<std::string>{"endgame_swing_guitar_2"});
  EXPECT_EQ(Sent("send_finale_hit"), 1);
  EXPECT_EQ(mExports->Count("swing"), 1);
  TheWorld = nullptr;
}

TEST_F(GemSectionsTest, AGuitaristsEffectsFollowTheSwitchTheTempoAndTheBeat) {
  ScopedConfig config((GemConfig() + GuitarFxObjectsConfig()).c_str());
  TempDisc disc;
  WriteGuitarFxScene(disc);
  TheGameMode->SetMode("gem_fx");  // effects on, the whammy off
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(8 * kGemPlayerSectionsBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = mGems[0];
  ASSERT_NE(p->GetGuitarFx(), nullptr);
  ASSERT_NE(p->GetGuitarFx()->GetDir(), nullptr);
  EXPECT_EQ(FiredTriggers(), "fx_reset gains_off reverb_off ");
  FxSend* wah = p->GetGuitarFx()->GetDir()->Find<FxSend>("wah.send", false);
  // 120 beats a minute; at 750 ms the song is three quarters into its first pair of beats.
  p->Poll(750, PosAt(750));
  EXPECT_FLOAT_EQ(wah->Property(Symbol("tempo"), true)->Float(), 120.0f);
  EXPECT_FLOAT_EQ(wah->Property(Symbol("beat_frac"), true)->Float(), 0.75f);
  EXPECT_EQ(FiredTriggers(), "");  // the switch starts in its reset position
  Send(p, "(p remote_guitar_fx 1)");  // not a copy: refused
  EXPECT_EQ(p->GetGuitarFxIndex(), 4);
  p->LocalSetGuitarFx(1);
  p->Poll(800, PosAt(800));
  EXPECT_EQ(FiredTriggers(), "fx_2 ");
  // The debug variable makes the effects hear a deployment and a solo.
  *DataVariable("force_guitar_fx") = DataNode(1);
  p->Poll(850, PosAt(850));
  EXPECT_EQ(FiredTriggers(), "gains_on reverb_on ");
  *DataVariable("force_guitar_fx") = DataNode(0);
  *DataVariable("test_guitar_fx") = DataNode(3);
  Send(p, "(p update_guitar_fx)");
  p->Poll(900, PosAt(900));
  EXPECT_EQ(FiredTriggers(), "fx_0 gains_off reverb_off ");
  *DataVariable("test_guitar_fx") = DataNode(0);
}

TEST_F(GemSectionsTest, PlayedOnAutoplayASongScoresWhatTheAnalyzerCountsAsPerfect) {
  // Chords and single gems, no sustains: every head at the multiplier of its place in the streak.
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  MidiTrackWriter& b = mChart.AddTrack("PART BASS");
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int i = 0; i < 70; i++) {
    int tick = 4 * kGemPlayerSectionsBeat + i * 240;
    g.Note(tick, 60, 0, 96 + i % 5);
    if (i % 3 == 0) g.Note(tick, 60, 0, 96 + (i + 2) % 5);
    b.Note(tick, 60, 0, 96 + i % 4);
    d.Note(tick, 60, 0, 96 + i % 2);
    if (i % 4 == 0) d.Note(tick, 60, 0, 98);
  }
  Seat(0, kTrackGuitar);
  Seat(1, kTrackBass);
  Seat(2, kTrackDrum);
  LoadGems({"44 end"}, "(guitar) (bass) (drum)");
  for (GemPlayer* p : mGems) p->SetAutoplay(true);
  PollThrough(0, GemPlayerSectionsBeatMs(42));
  for (GemPlayer* p : mGems) {
    SCOPED_TRACE(p->GetTrackNum());
    // A drum kit's pads struck together are gems of their own.
    int gems = p->GetTrackNum() == 2 ? 70 + 18 : 70;
    EXPECT_EQ(p->NumGemStates(), gems);
    EXPECT_EQ(p->GetTotalHits(), gems);
    EXPECT_EQ(p->GetCurrentStreak(), gems);
    EXPECT_EQ(p->GetNotesHitFraction(), 1.0f);
    EXPECT_GT(p->GetScore(), 70 * 25);
    EXPECT_EQ(p->GetScore(), p->GetBaseMaxStreakPoints());
  }
  EXPECT_EQ(Sent("send_penalize"), 0);
  EXPECT_EQ(Sent("send_hit"), 70 + 70 + 88);
}

namespace {
// A drummer's fills through the real beat matcher: snare gems a beat apart over beats 6 to 11, a
// crash (lane 4) on beat 12, a fill over beats 8 to 12 ending on it and another over beats 16 to
// 18; the energy set at 1 s, two seconds of track ahead.
struct DrumFillCase {
  float energy;
  bool opens;  // the energy can be deployed: the fill opens, and its crash deploys
};

class DrumFillTest : public GemSectionsTest, public ::testing::WithParamInterface<DrumFillCase> {};

TEST_P(DrumFillTest, TheFillOpensOnlyWhenTheEnergyCanBeDeployedAndItsCrashDeploys) {
  const DrumFillCase& c = GetParam();
  constexpr int kBeat = kGemPlayerSectionsBeat;
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int beat = 6; beat <= 12; beat++) d.Note(beat * kBeat, 60, 0, beat == 12 ? 100 : 97);
  for (int lane = 0; lane < 5; lane++) {
    d.Note(8 * kBeat, 4 * kBeat, 0, 120 + lane);
    d.Note(16 * kBeat, 2 * kBeat, 0, 120 + lane);
  }
  Seat(0, kTrackDrum);
  LoadGems({"30 end"}, "(drum)");
  GemPlayer* p = mGems[0];
  ShowTracks();
  // The energy reaches the HUD's meter, and the drummer's fills follow it, only with a meter.
  auto meter = std::make_unique<RndDir>();
  mTracks[0]->mDir.mBandTrack.SetProperty(Symbol("star_power_meter"), DataNode(static_cast<Cvn::Object*>(meter.get())));
  BeatMatcher* matcher = p->GetBeatMatcher();
  ASSERT_NE(matcher, nullptr);
  PollThrough(0, 1000);
  EXPECT_FALSE(p->FillsEnabled(8 * kBeat)) << "no energy, no fill";
  p->SetEnergy(c.energy);
  EXPECT_EQ(p->FillsEnabled(8 * kBeat), c.opens);
  EXPECT_EQ(matcher->InFill(9 * kBeat, true), c.opens);
  // The snare on its gems, the crash on beat 12: the fill's four hits (as many as the crash needs)
  // and its completion when it is open, gems hit when it is not.
  const struct {
    float beat;
    int slot;
  } swings[] = {{6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 4}};
  float ms = 1000;
  for (const auto& s : swings) {
    const float at = GemPlayerSectionsBeatMs(s.beat);
    PollThrough(ms, at);
    ms = at;
    matcher->Swing(s.slot, false, false, false);
  }
  EXPECT_EQ(p->IsDeployingBandEnergy(), c.opens);
  EXPECT_EQ(mDisplay.Count("crash"), c.opens ? 1 : 0);
  EXPECT_EQ(p->GetTotalHits(), c.opens ? 2 : 7);
  // Deploying, and once the energy is spent, the next fill stays closed.
  EXPECT_FALSE(p->FillsEnabled(16 * kBeat));
  PollThrough(ms, GemPlayerSectionsBeatMs(15));
  EXPECT_FALSE(p->IsDeployingBandEnergy());
  EXPECT_FALSE(p->FillsEnabled(16 * kBeat));
}

INSTANTIATE_TEST_SUITE_P(Energy, DrumFillTest, ::testing::Values(DrumFillCase{0.25f, false}, DrumFillCase{0.5f, true}));

// The big ending's fills are open whatever the drummer's energy does.
TEST_F(GemSectionsTest, TheBigEndingsFillStaysOpenAsTheEnergyChanges) {
  LoadEnding();
  GemPlayer* drums = mGems[1];
  ShowTracks();
  auto meter = std::make_unique<RndDir>();
  mTracks[1]->mDir.mBandTrack.SetProperty(Symbol("star_power_meter"), DataNode(static_cast<Cvn::Object*>(meter.get())));
  drums->EnterCoda();
  for (float energy : {0.5f, 0.25f, 0.0f}) {
    drums->SetEnergy(energy);
    EXPECT_TRUE(drums->GetBeatMatcher()->InFill(10 * kGemPlayerSectionsBeat, true)) << energy;
  }
}
}  // namespace
