// The gem player in its band and its session: unison phrases referred by the common phrase
// capturer (with a player disconnected), the copy of another console's player replaying what is
// relayed to it, relayed and scripted numbers out of range, and what the game drives it through
// (behaviour per instrument, the controller across pauses, jumps, restarts, the track's link).
#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/GemFixture.h"
#include "songdata/BeatMatchController.h"
#include "support/NoticeCatcher.h"

namespace {
constexpr int kBeat = 480;
float BeatMs(float beat) { return beat * 500; }

class GemBandTest : public GemFixture {
 protected:
  // Every part given gems on beats 2 and 3, one common phrase over both, and gems on every beat
  // from 4 to 11 outside it.
  void CommonPhraseChart(std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
      MidiTrackWriter& t = mChart.AddTrack(part);
      for (int beat = 2; beat < 12; beat++) t.Note(beat * kBeat, 60, 0, 96);
      t.Note(2 * kBeat, 2 * kBeat, 0, 116);
    }
  }
  int StartsWith(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : mDisplay.mLines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
};

}  // namespace

TEST_F(GemBandTest, AUnisonWithAPlayerDisconnectedIsTheRestsToComplete) {
  CommonPhraseChart({"PART GUITAR", "PART BASS", "PART DRUMS"});
  Seat(0, kTrackGuitar);
  Seat(1, kTrackBass);
  Seat(2, kTrackDrum);
  LoadGems({"20 end"}, "(guitar) (bass) (drum)");
  ASSERT_EQ(TheSongDB->GetSpotlightPhraseInfo(), (std::vector<int>{7}));
  mGems[2]->SetEnabledState(kPlayerDisconnected, mSeated[2]);
  CommonPhraseCapturer* cap = mBand->GetCapturer();
  EXPECT_EQ(cap->GetDisabledTracks(), 1 << 2);
  EXPECT_TRUE(cap->IsUnisonPhrase(0));
  ShowTracks();
  for (int gem : {0, 1}) {
    for (int player : {0, 1}) mGems[size_t(player)]->Hit(player, GemMs(mGems[0], gem), gem, false, false);
  }
  EXPECT_EQ(mDisplay.Count("unison start"), 1);
  EXPECT_EQ(mDisplay.Count("unison end"), 1);
  EXPECT_EQ(mDisplay.Count("unison succeed"), 1);
  EXPECT_EQ(StartsWith("player success"), 2);
  EXPECT_EQ(cap->GetPhraseState(0).mState, 1);
  EXPECT_EQ(cap->GetPhraseState(0).mCompletedTracks, 3);
  EXPECT_EQ(Sent("send_hit_last_unison_gem"), 2);
  // Each completes its own part, then the band's: twice the phrase bonus.
  EXPECT_FLOAT_EQ(mGems[0]->GetEnergy(), 0.5f);
  EXPECT_FLOAT_EQ(mGems[1]->GetEnergy(), 0.5f);
}

TEST_F(GemBandTest, APhraseOfTwoTracksWithOneDisconnectedIsNoUnison) {
  CommonPhraseChart({"PART GUITAR", "PART DRUMS"});
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  LoadGems({"20 end"});
  mGems[1]->SetEnabledState(kPlayerDisconnected, mSeated[1]);
  ShowTracks();
  EXPECT_FALSE(mBand->GetCapturer()->IsUnisonPhrase(0));
  for (int gem : {0, 1}) mGems[0]->Hit(0, GemMs(mGems[0], gem), gem, false, false);
  // The player completes its own part; the display shows nothing of a unison.
  EXPECT_EQ(mDisplay.Count("unison start"), 0);
  EXPECT_EQ(mDisplay.Count("unison succeed"), 0);
  EXPECT_EQ(StartsWith("player success"), 0);
  EXPECT_FLOAT_EQ(mGems[0]->GetEnergy(), 0.25f);
}

TEST_F(GemBandTest, AHitBeforeThePhrasesEndCompletesItOnlyWhenNothingOfItIsLeftToPlay) {
  CommonPhraseChart({"PART GUITAR", "PART DRUMS"});
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  LoadGems({"20 end"});
  GemPlayer* p = mGems[0];
  CommonPhraseCapturer* cap = mBand->GetCapturer();
  p->Hit(0, BeatMs(2), 0, false, false);
  EXPECT_FALSE(cap->HasPlayedWholePhrase(p, 0, 0, 0));
  EXPECT_EQ(Sent("send_hit_last_unison_gem"), 0);
  // The later gem dealt with already (ignored): the earlier hit completes the phrase.
  p->Ignore(0, BeatMs(3), 1, p->GetUserGuid());
  EXPECT_TRUE(cap->HasPlayedWholePhrase(p, 0, 0, 0));
  // A miss fails it for the track, once: then nothing completes it.
  Advance(p, BeatMs(3));
  p->Miss(0, 0, BeatMs(3), 1);
  EXPECT_TRUE(cap->DidTrackFail(0, 0));
  EXPECT_FALSE(cap->HasPlayedWholePhrase(p, 0, 0, 1));
  EXPECT_EQ(Sent("send_fail_unison_phrase"), 1);
  EXPECT_EQ(cap->GetPhraseState(0).mState, 2);
}

TEST_F(GemBandTest, ACopyPlaysItsGemsWhileItsOwnerHitsThemAndNeverPenalisesItself) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int beat = 2; beat < 14; beat++) g.Note(beat * kBeat, 60, 0, 96);
  Seat(0, kTrackGuitar, true);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* copy = mGems[0];
  ASSERT_TRUE(copy->IsNet());
  EXPECT_FALSE(copy->IsAutoplay());
  Send(copy, "(p remote_hit 5 1200 0.5)");
  EXPECT_TRUE(copy->IsAutoplay());
  EXPECT_EQ(copy->GetCurrentStreak(), 5);
  EXPECT_EQ(copy->GetScore(), 1200);
  EXPECT_FLOAT_EQ(copy->GetCrowd()->GetDisplayValue(), 0.5f);
  PollThrough(0, BeatMs(6));
  EXPECT_EQ(copy->GetTotalHits(), 4);
  EXPECT_EQ(copy->GetScore(), 1200);  // points are the owner's to relay
  EXPECT_EQ(copy->GetCurrentStreak(), 5);
  // The owner's penalty: the copy misses from now on, and still judges nothing itself.
  Send(copy, "(p remote_penalize 0 1200 0.25)");
  EXPECT_FALSE(copy->IsAutoplay());
  PollThrough(BeatMs(6), BeatMs(10));
  EXPECT_EQ(copy->GetTotalHits(), 4);
  EXPECT_EQ(copy->GemState(6), GemPlayer::kGemPassed);
  EXPECT_EQ(copy->GetCurrentStreak(), 0);
  EXPECT_EQ(copy->GetScore(), 1200);
  EXPECT_FLOAT_EQ(copy->GetCrowd()->GetDisplayValue(), 0.25f);
  // Nothing of it is relayed back.
  for (const char* relay : {"send_hit", "send_penalize", "send_update_crowd", "send_streak", "send_update_score"}) {
    EXPECT_EQ(Sent(relay), 0) << relay;
  }
  // A fill hit replayed: its count, and the copy plays along again.
  Send(copy, "(p remote_fill_hit 2 3 0)");
  EXPECT_EQ(copy->GetFillHitCount(), 3);
  EXPECT_TRUE(copy->IsAutoplay());
  Send(copy, "(p remote_fill 1)");  // changes nothing
  EXPECT_FALSE(copy->InFill());
  // The solo and the ending replayed.
  Send(copy, "(p remote_solo_start)");
  EXPECT_TRUE(copy->InSolo());
  Send(copy, "(p remote_solo_end 100 10)");
  EXPECT_FALSE(copy->InSolo());
  EXPECT_EQ(copy->GetStats().mSoloPercentage, 100);
  Send(copy, "(p remote_coda_hit 300 1)");
  EXPECT_EQ(copy->GetCodaPoints(), 300);
  Send(copy, "(p remote_hit_last_coda_gem 400)");
  EXPECT_EQ(copy->GetCodaPoints(), 400);
  EXPECT_TRUE(copy->mFinishedCoda);
  Send(copy, "(p remote_miss_noises 1)");
  EXPECT_TRUE(copy->InMissNoiseMode());
}

TEST_F(GemBandTest, RelayedResultsAndOutOfRangeNumbersAreRefused) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int beat = 2; beat < 6; beat++) g.Note(beat * kBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum, true);
  LoadGems({"20 end"});
  GemPlayer* local = mGems[0];
  GemPlayer* copy = mGems[1];
  // This console's own player takes no relayed result.
  {
    NoticeCatcher notices;
    Send(local, "(p remote_hit 5 1200 0.5)");
    Send(local, "(p remote_coda_hit 300 1)");
    Send(local, "(p remote_solo_start)");
    EXPECT_EQ(notices.Count(), 3);
    EXPECT_FALSE(local->IsAutoplay());
    EXPECT_EQ(local->GetScore(), 0);
    EXPECT_EQ(local->GetCodaPoints(), 0);
    EXPECT_FALSE(local->InSolo());
  }
  // A copy refuses numbers no console sends.
  struct Case {
    const char* msg;
  } cases[] = {
      {"(p remote_hit -1 500 0.5)"},
      {"(p remote_fill_hit 40 2 0)"},   {"(p remote_fill_hit 2 -9 0)"},
      {"(p remote_coda_hit -5 1)"},     {"(p remote_coda_hit 50 99)"},
      {"(p remote_hit_last_coda_gem -1)"}, {"(p remote_solo_hit 101)"},
      {"(p remote_solo_end 101 2)"},    {"(p remote_solo_end 50 -1)"},
      {"(p remote_solo_end 50 1000000)"}, {"(p remote_guitar_fx 9)"},
      {"(p remote_finale_hit 1000000)"}, {"(p remote_finale_hit -3)"},
      {""},  // a crowd that is no number
      {""},  // an infinite whammy
  };
  int i = 0;
  for (const Case& c : cases) {
    NoticeCatcher notices;
    if (*c.msg) {
      Send(copy, c.msg);
    } else if (i == int(std::size(cases)) - 2) {
      copy->Handle(Message(Symbol("remote_penalize"), 3, 500, std::nanf("")), true);
    } else {
      copy->Handle(Message(Symbol("remote_whammy"), INFINITY), true);
    }
    i++;
    EXPECT_EQ(notices.Count(), 1) << c.msg;
    EXPECT_EQ(copy->GetScore(), 0) << c.msg;
    EXPECT_EQ(copy->GetCodaPoints(), 0) << c.msg;
    EXPECT_EQ(copy->GetFillHitCount(), -1) << c.msg;
    EXPECT_EQ(copy->GetGuitarFxIndex(), 4) << c.msg;
    EXPECT_FALSE(copy->IsAutoplay()) << c.msg;
    EXPECT_EQ(copy->GetStats().mSoloPercentage, 0) << c.msg;
  }
  // The largest score another console can relay reads back as itself, not past the int range.
  Send(copy, "(p remote_update_score 2147483647)");
  EXPECT_EQ(copy->GetScore(), INT32_MAX);
  // Scripts asking about gems the track does not have get 0; an autoplay error is held to range.
  NoticeCatcher notices;
  EXPECT_EQ(Send(local, "(p get_gem_result 4)").Int(), 0);
  EXPECT_EQ(Send(local, "(p get_gem_is_sustained -1)").Int(), 0);
  Send(local, "(p set_auto_play_error -2147483648)");
  Send(local, "(p set_auto_play_error 99999)");
  EXPECT_EQ(notices.Count(), 4);
}

TEST_F(GemBandTest, ATrackWithoutGemsHasNothingToDivideBy) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(2 * kBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);  // the chart has no drums
  NoticeCatcher songNotices;  // which the song data reports
  LoadGems({"20 end"});
  GemPlayer* drums = mGems[1];
  EXPECT_EQ(drums->NumGemStates(), 0);
  EXPECT_EQ(Send(drums, "(p percent_hit)").Int(), 0);
  EXPECT_EQ(Send(drums, "(p percent_hit_gems 1)").Int(), 0);
  EXPECT_EQ(Send(drums, "(p get_notes_hit_fraction)").Float(), 0.0f);
  EXPECT_EQ(drums->GetHopoGemHitPercentage(), 0);
  EXPECT_FALSE(drums->AllCodaGemsHit());
  drums->Miss(1, 0, 1000, -1);
  drums->Pass(1, 1000, -1, true);
  drums->Hit(1, 1000, 5, false, false);
  EXPECT_EQ(drums->GetScore(), 0);
}

TEST_F(GemBandTest, EachInstrumentHasItsRules) {
  CommonPhraseChart({"PART GUITAR", "PART BASS", "PART DRUMS"});
  Seat(0, kTrackGuitar);
  Seat(1, kTrackBass);
  Seat(2, kTrackDrum);
  LoadGems({"20 end"}, "(guitar) (bass) (drum)");
  struct Case {
    int player;
    int maxMultiplier;
    bool tilt, fills, allLanes, solos;
  } cases[] = {
      {0, 4, true, false, true, true},
      {1, 6, true, false, true, false},
      {2, 4, false, true, false, true},
  };
  for (const Case& c : cases) {
    PlayerBehavior& b = mGems[size_t(c.player)]->GetBehavior();
    EXPECT_EQ(b.mMaxMultiplier, c.maxMultiplier) << c.player;
    EXPECT_EQ(b.mTiltDeploysBandEnergy, c.tilt) << c.player;
    EXPECT_EQ(b.mFillsDeployBandEnergy, c.fills) << c.player;
    EXPECT_EQ(b.mRequireAllCodaLanes, c.allLanes) << c.player;
    EXPECT_EQ(b.mHasSolos, c.solos) << c.player;
    // In a band of several nobody deploys star power of their own.
    EXPECT_FALSE(b.mCanDeployStarPower) << c.player;
    EXPECT_EQ(b.mStreakType, mSeated[size_t(c.player)]->GetTrackSym());
  }
  // Without band energy in the mode, neither tilts nor fills deploy it.
  TheGameMode->SetMode("practice");
  for (GemPlayer* p : mGems) p->ConfigureBehavior();
  EXPECT_FALSE(mGems[0]->GetBehavior().mTiltDeploysBandEnergy);
  EXPECT_FALSE(mGems[2]->GetBehavior().mFillsDeployBandEnergy);
}

TEST_F(GemBandTest, UnpausingRebuildsTheControllerOnlyWhenItsTypeOrHandChanged) {
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = mGems[0];
  BeatMatchController* c = p->GetController();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsDisabled());  // Start enabled it
  p->SetPaused(true);
  EXPECT_TRUE(c->IsDisabled());
  p->SetPaused(false);
  EXPECT_EQ(p->GetController(), c);
  EXPECT_FALSE(c->IsDisabled());
  // Left-handed now: a new controller, with the old one's fill mapping.
  Send(p, "(p set_alternate_fill_mapping 1)");
  mSeated[0]->GetGameplayOptions()->SetLefty(true);
  p->SetPaused(true);
  p->SetPaused(false);
  BeatMatchController* lefty = p->GetController();
  ASSERT_NE(lefty, nullptr);
  EXPECT_TRUE(lefty->IsLefty());
  EXPECT_TRUE(lefty->IsAlternateMapping());
  EXPECT_FALSE(lefty->IsDisabled());
  EXPECT_EQ(p->GetBeatMatcher()->GetController(), lefty);
  // A restart leaves it disabled until the start.
  p->Restart();
  EXPECT_TRUE(p->GetController()->IsDisabled());
  p->Start();
  EXPECT_FALSE(p->GetController()->IsDisabled());
  Send(p, "(p disable_controller)");
  EXPECT_TRUE(p->GetController()->IsDisabled());
}

TEST_F(GemBandTest, AJumpEndsTheFillTheSoloTheEndingAndTheSustain) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(4 * kBeat, 4 * kBeat, 0, 96);
  g.Note(4 * kBeat, 8 * kBeat, 0, 103);
  Seat(0, kTrackGuitar);
  LoadGems({"2 coda", "20 end"}, "(guitar)");
  GemPlayer* p = mGems[0];
  PollAt(BeatMs(4.05f));  // into the solo
  p->Hit(0, BeatMs(4), 0, false, false);
  p->EnterCoda();
  Advance(p, 5000);
  p->FillSwing(0, 1, 1, 10 * kBeat, true, false);
  ASSERT_TRUE(p->InCoda());
  ASSERT_TRUE(p->InSolo());
  ASSERT_GT(p->GetCodaPoints(), 0);
  p->Jump(BeatMs(1), true);
  EXPECT_FALSE(p->InCoda());
  EXPECT_FALSE(p->InSolo());
  EXPECT_EQ(p->GetCodaPoints(), 0);
  EXPECT_FALSE(p->GetHeldNote().IsActive());
  EXPECT_EQ(p->GetFillHitCount(), -1);
  EXPECT_EQ(p->GetLastFillSwingTick(), -1);
  // The gems keep their judgements through a jump; a restart clears them.
  EXPECT_EQ(p->GemState(0), GemPlayer::kGemHit);
  p->Restart();
  EXPECT_EQ(p->GemState(0), 0);
  EXPECT_EQ(p->GetScore(), 0);
}

TEST_F(GemBandTest, TheTrackIsLinkedOnlyWhileTheTracksAreUp) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(4 * kBeat, 60, 0, 96);
  Seat(0, kTrackGuitar);
  LoadGems({"20 end"}, "(guitar)");
  GemPlayer* p = mGems[0];
  EXPECT_EQ(p->GetGemTrack(), nullptr);
  RecordingGemTrack track(&mDisplay);
  mSeated[0]->SetTrack(&track);
  p->HookupTrack();  // no track panel yet
  EXPECT_EQ(p->GetGemTrack(), nullptr);
  SetTrackPanel(&mPanel);
  Send(p, "(p on_new_track)");
  EXPECT_EQ(p->GetGemTrack(), &track);
  EXPECT_EQ(mDisplay.mLines, std::vector<std::string>{"out of coda"});
  // The frame's state for the track.
  p->SetStreak(7);
  p->PollTrack();
  EXPECT_EQ(track.mState.mStreak, 7);
  // The effect choice shows on the track when it changes.
  p->LocalSetGuitarFx(2);
  p->LocalSetGuitarFx(-1);
  p->LocalSetGuitarFx(2);
  EXPECT_EQ(mDisplay.Count("effects 2"), 1);
  p->UnHookTrack();
  EXPECT_EQ(p->GetGemTrack(), nullptr);
  mSeated[0]->SetTrack(nullptr);
}

TEST_F(GemBandTest, TheShippedRulesHoldEveryKeyAGemPlayerReads) {
  ScopedConfig shipped(GemConfig(true).c_str());
  CommonPhraseChart({"PART GUITAR", "PART BASS", "PART DRUMS"});
  Seat(0, kTrackGuitar);
  Seat(1, kTrackBass);
  Seat(2, kTrackDrum);
  NoticeCatcher notices;
  LoadGems({"20 end"}, "(guitar) (bass) (drum)");
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  EXPECT_EQ(mGems[2]->GetDefaultDrumMix(), Symbol("drums0"));
  EXPECT_EQ(mGems[2]->GetCrashFillReadyHits(), 4);
  // With nobody deploying, a hit moves the crowd up as much as a miss moves it down.
  EXPECT_EQ(mBand->EnergyCrowdBoost(), 1);
}
