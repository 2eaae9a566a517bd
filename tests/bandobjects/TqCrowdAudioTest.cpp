// The venue crowd's sound against two banks of recording sounds, on the manual clock with the real
// faders: a song's events give the expected plays, stops and fades and "done" answers; levels
// outside 0 to 4 are held; deploys ramp and cheer; claps keep to the beat; a new bank crossfades,
// also across a pause; the stored form and its older revisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/BinkClip.h"
#include "audio/Faders.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "audio/SynthDir.h"
#include "audio/WavClip.h"
#include "bandobjects/CrowdSynthScope.h"
#include "bandobjects/TqCrowdAudio.h"

#include "bandobjects/TqDirector.h"
#include "render/Dir.h"
#include "render/RndOverlay.h"
#include "script/DataArray.h"
#include "script/PropSync.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

namespace {

// Every start and stop of its instances goes to the log, the start with the level its faders
// give it: "play bank:name level".
class CrowdLogSeq : public Sequence {
  OBJ_CLASS(CrowdLogSeq)

 public:
  SeqInst* MakeInstImpl() override;
  // One log serves the sequences of both banks, so the order between them is kept and the bank's
  // name in each entry tells them apart. It outlives a test, which is why the fixture clears it.
  static inline std::vector<std::string> sLog;
};

// An instance counts as running from its creation until Stop is called; it never ends by itself. A
// sequence started once can therefore still be stopped, and logged as such, much later in a test.
class CrowdLogInst : public SeqInst {
 public:
  explicit CrowdLogInst(CrowdLogSeq* owner) : SeqInst(owner) {}
  void Stop() override {
    // Just the first stop is logged, so repeated Stop calls on one instance add no further
    // entries.
    if (!mStopped) CrowdLogSeq::sLog.push_back(std::string("stop ") + Label());
    mStopped = true;
  }
  bool IsRunning() override { return !mStopped; }
  // Volume changes after the start leave no trace: the log shows the level at the moment of
  // starting, and later fades have to be read from the faders.
  void UpdateVolume() override {}
  void SetPan(float) override {}
  void SetTranspose(float) override {}
  void StartImpl() override {
    char level[32];
    // The level is the instance's own volume plus the sum of the sequence's faders. With the crowd
    // volume at -3 and the other faders at 0 this prints " -3"; %g keeps whole numbers free of
    // decimals.
    std::snprintf(level, sizeof(level), " %g", mVolume + mOwner->Faders().GetVal());
    CrowdLogSeq::sLog.push_back(std::string("play ") + Label() + level);
  }
  std::string Label() const { return std::string(mOwner->Dir() ? mOwner->Dir()->Name() : "?") + ":" + mOwner->Name(); }
  bool mStopped = false;
};

SeqInst* CrowdLogSeq::MakeInstImpl() { return new CrowdLogInst(this); }

BEGIN_HANDLERS(CrowdLogSeq)
  HANDLE_SUPERCLASS(Sequence)
END_HANDLERS

BEGIN_PROPSYNCS(CrowdLogSeq)
  SYNC_PROP(can_stop, mCanStop)
  SYNC_SUPERCLASS(Sequence)
END_PROPSYNCS

// A bed whose meant-to-sound flag the test reads.
class CrowdTestWav : public WavClip {
 public:
  using Clip::IsPlaying;
};

// The tests count on these numbers: a crowd volume of -3, a 500 ms crossfade, a 5 s cheer timeout,
// ramps of 1 s up and 2 s down. The duck and venue change entries name script variables, so a test
// can alter the answer between songs without another configuration. The type "plain" has no keys
// and shows the defaults.
const char* const kCrowdConfig =
    "(objects (Object (types)) (ObjectDir (types)) (SynthFader (types)) (Sequence (types))"
    " (CrowdLogSeq (types)) (WavClip (types)) (BinkClip (types))"
    " (SynthDir (types (crowd_audio_bank (deploy_boost_timeout 5000) (deploy_volume_modifier 6)"
    "   (deploy_ramp_up_time 1000) (deploy_ramp_down_time 2000) (realistic_mode_boost 3))))"
    " (TqCrowdAudio (types"
    "   (venue (crowd_volume -3) (clap_early_amount_ms 100) (crossfade_ms 500) (results_duck -10)"
    "     (results_fade_ms 400) (venue_change_fade_ms 300) (closeup_fade_ms 200) (fade_in_from_loading_ms 800)"
    "     (streams (intro intro_bed (-0.5 0.5))"
    "       (levels (l0 bed_danger (0 0)) (l1 bed_poor (0 0)) (l2 bed_norm (0 0)) (l3 bed_good (0 0))"
    "         (l4 bed_peak (-1 1)))"
    "       (venue_intro stinger_in (0 0)) (venue_outro stinger_out (0 0)))"
    "     (want_outro_duck $crowd_test_duck) (venue_change_imminent $crowd_test_change))"
    "   (plain))))"
    "(synth (use_null_synth 1) (mics 2) (mute 0)"
    "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
    "  (fx (chain 0) (core_0 (mode 7) (volume 0.0) (delay 0.0) (feedback 0.0))"
    "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0)))"
    "  (iop (spu_buffers 3) (max_slip 200.0)) (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2)"
    "  (metamusic (fade_time 1.0) (volume 0.0) (play_from_memory 1)))"
    "(rnd (overlays (synth_hud)))";

const char* const kCrowdSequences[] = {"crowd_upto_poor", "crowd_upto_norm", "crowd_upto_good", "crowd_upto_peak",
                                       "crowd_dnto_danger", "crowd_dnto_poor", "crowd_dnto_norm", "crowd_dnto_good",
                                       "crowd_boost", "crowd_closeup.cue", "claps"};
// Sounding walks this list in order, bank A before bank B, so expected lists of beds must be
// written in the same order.
const char* const kCrowdBeds[] = {"intro_bed", "bed_danger", "bed_poor", "bed_norm", "bed_good", "bed_peak"};


class TqCrowdAudioTest : public testing::Test {
 protected:
  TqCrowdAudioTest() : mConfig(kCrowdConfig) {
    *DataVariable(Symbol("crowd_test_duck")) = DataNode(0);
    *DataVariable(Symbol("crowd_test_change")) = DataNode(0);
    *DataVariable(Symbol("crowd_audio.volume")) = DataNode(0);
    // The log and the script variables set above are global and would otherwise carry over from
    // the test before.
    CrowdLogSeq::sLog.clear();
    mBankA = MakeBank("venue_a", true);
    mBankB = MakeBank("venue_b", false);
    // The crowd is made after the banks it will look up and deleted before them, so it never
    // outlives a bank it may still be playing from.
    mCrowd = new TqCrowdAudio;
    mCrowd->SetType(Symbol("venue"));
  }
  ~TqCrowdAudioTest() override {
    delete mCrowd;
    delete mBankA;
    delete mBankB;
  }

  // A bank of every sound the crowd names; the first is a "crowd_audio_bank". Bank B has its
  // stingers and intro bed missing, and plays its peak level as a sequence.
  SynthDir* MakeBank(const char* name, bool full) {
    SynthDir* bank = new SynthDir;
    bank->SetName(name, bank);
    bank->SetPathName((std::string("sfx/") + name + ".vesk").c_str());
    // The deploy and realistic mode settings belong to this type, so a bank without it has no
    // cheer timeout, no deploy ramp and no boost of its own.
    if (full) bank->SetType(Symbol("crowd_audio_bank"));
    for (const char* s : kCrowdSequences) {
      // Bank B has no claps either; the clap test uses this to show that they are found in the
      // other bank.
      if (!full && std::string(s) == "claps") continue;
      (new CrowdLogSeq)->SetName(s, bank);
    }
    for (const char* b : kCrowdBeds) {
      if (!full && (std::string(b) == "intro_bed" || std::string(b) == "bed_peak")) continue;
      (new CrowdTestWav)->SetName(b, bank);
    }
    if (full) {
      (new BinkClip)->SetName("stinger_in", bank);
      (new BinkClip)->SetName("stinger_out", bank);
    } else {
      (new CrowdLogSeq)->SetName("bed_peak", bank);
    }
    return bank;
  }
  // The cast gives null both for a missing name and for a name held by a sequence, such as
  // bed_peak in bank B, so callers have to check unless they know the bank.
  CrowdTestWav* Bed(SynthDir* bank, const char* name) { return dynamic_cast<CrowdTestWav*>(bank->FindObject(name, false)); }
  // The beds meant to sound, of both banks.
  std::vector<std::string> Sounding() {
    std::vector<std::string> out;
    for (SynthDir* bank : {mBankA, mBankB}) {
      for (const char* b : kCrowdBeds) {
        // Covers clips alone. A bed played as a sequence never appears here and has to be looked
        // for in the log.
        if (CrowdTestWav* w = Bed(bank, b); w && w->IsPlaying()) out.push_back(std::string(bank->Name()) + ":" + b);
      }
    }
    return out;
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    // The swap leaves the shared log empty, so each call returns what was logged since the
    // previous one. Calling it and ignoring the result discards the entries so far.
    out.swap(CrowdLogSeq::sLog);
    return out;
  }
  DataNode Send(const char* text) {
    DataArray* a = DataReadString(text);
    DataArray* msg = a->Array(0);
    // The parsed text starts with the message name; the inserted 0 moves it to the second slot,
    // where the handler looks for it.
    msg->Insert(0, DataNode(0));
    DataNode r = mCrowd->Handle(msg, true);
    // The message lives inside the outer array, so the array is released after Handle has finished
    // with it and the answer has been stored.
    a->Release();
    return r;
  }
  // Song time and real time move on together, then the fades run and the crowd polls.
  void Frame(float ms) {
    // Converts milliseconds to clock ticks: a frame of 50 ms advances the clock by a twentieth of
    // OS_TIMER_CLOCK.
    OSAdvanceClock(OSTime(double(ms) * double(OS_TIMER_CLOCK) / 1000.0));
    mNowMs += ms;
    TheTaskMgr.SetSeconds(mNowMs / 1000.0f, false);
    // The fades run before the crowd polls, so Poll sees this frame's fader values and can act on
    // a fade in the very frame it ends.
    FaderTask::PollAll();
    mCrowd->Poll();
  }
  void Frames(float totalMs, float step = 50.0f) {
    // Runs whole steps: 1100 ms is 22 frames of 50, and 0 runs none. A total that is no multiple
    // of the step is rounded up to the next frame.
    for (float t = 0; t < totalMs; t += step) Frame(step);
  }
  int Done() { return Send("(done)").Int(); }

  // Members are built in this order and destroyed in reverse, so the configuration exists before
  // the synth scope and outlasts it. Banks and crowd are made in the constructor's body, after
  // both.
  ScopedConfig mConfig;
  CrowdSynthScope mSynth;
  SynthDir* mBankA;
  SynthDir* mBankB;
  TqCrowdAudio* mCrowd;
  float mNowMs = 0.0f;
};

using Log = std::vector<std::string>;

TEST_F(TqCrowdAudioTest, ASongsEventsPlayStopAndFadeTheCrowd) {
  EXPECT_EQ(TheTqCrowdAudio, mCrowd);
  EXPECT_EQ(DataVariable(Symbol("tqcrowdaudio"))->GetObj(), mCrowd);
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  EXPECT_EQ(mCrowd->Bank(), mBankA);
  EXPECT_EQ(Done(), 0);

  // The rows form one continuous song, each starting from the state the previous one left, so they
  // can't be reordered. Transitions are sequences and show in the log; beds are clips and show in
  // sounding.
  struct Step {
    const char* msg;
    float thenMs;  // frames run after the message
    Log log;
    std::vector<std::string> sounding;
    int done;
  };
  // Levels 1 and 2 are replaced before a single frame has run, so their beds never start: after
  // the 1100 ms of the third level the danger bed is the one that sounds.
  const Step steps[] = {
      {"(play_intro)", 0, {}, {"venue_a:intro_bed"}, 0},
      // The level stored at construction (poor) rises in; its bed one song second later.
      {"(music_start)", 0, {"play venue_a:crowd_upto_poor -3"}, {}, 0},
      {"(excitement 2)", 0, {"play venue_a:crowd_upto_norm -3"}, {}, 0},
      {"(excitement 0)", 1100, {"play venue_a:crowd_dnto_danger -3"}, {"venue_a:bed_danger"}, 0},
      // A rise while the danger bed plays: it stays beside the new one until that one streams.
      {"(excitement 4)", 1100, {"play venue_a:crowd_upto_peak -3"}, {"venue_a:bed_danger", "venue_a:bed_peak"}, 0},
      // The same level again falls to it; its bed, already playing, goes on.
      {"(excitement 4)", 1100, {"play venue_a:crowd_dnto_good -3"}, {"venue_a:bed_danger", "venue_a:bed_peak"}, 0},
      {"(on_win)", 0, {}, {"venue_a:bed_danger", "venue_a:bed_peak"}, 1},
      {"(game_outro)", 0, {}, {"venue_a:bed_danger", "venue_a:bed_peak"}, 1},
      {"(on_end)", 0, {}, {"venue_a:bed_danger", "venue_a:bed_peak"}, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.msg);
    // Each event is answered with an integer, including those that play nothing.
    EXPECT_EQ(Send(s.msg).Type(), kDataInt);
    Frames(s.thenMs);
    EXPECT_EQ(TakeLog(), s.log);
    EXPECT_EQ(Sounding(), s.sounding);
    EXPECT_EQ(Done(), s.done);
  }
  EXPECT_EQ(mCrowd->GetState(), TqCrowdAudio::kStateEnded);
  // The peak bed carries the crowd's faders and its entry's pans.
  CrowdTestWav* peak = Bed(mBankA, "bed_peak");
  EXPECT_EQ(peak->Faders().size(), 7u) << "its fade fader and the six of a bed";
  ASSERT_EQ(peak->Pans().size(), 2u);
  EXPECT_EQ(peak->Pans()[0].mPan, -1.0f);
  EXPECT_EQ(peak->Pans()[1].mPan, 1.0f);
  // This is the type's crowd_volume; the camera shot and script volumes are both 0 here.
  EXPECT_EQ(mCrowd->VolumeFader()->mVal, -3.0f);
  // The intro faded the venue and deploy faders to 0 dB; leaving stops every bed.
  EXPECT_EQ(mCrowd->VenueFader()->mVal, 0.0f);
  mCrowd->Exit();
  EXPECT_EQ(Sounding(), std::vector<std::string>{});
  EXPECT_EQ(mCrowd->CurrentBed(), nullptr);
}

// The director gives the crowd the bank named after the venue it shows; a venue with no bank
// leaves the crowd silent with one notice, however often it is shown, and the show goes on.
TEST_F(TqCrowdAudioTest, TheDirectorGivesTheVenuesBankAndSaysOnceWhenThereIsNone) {
  TqDirector director;
  NoticeCatcher notices;
  director.SetCrowdAudioBank(Symbol("venue_b"));
  EXPECT_EQ(mCrowd->Bank(), mBankB);
  EXPECT_EQ(notices.Count(), 0);
  // The same unknown venue is given twice, while the notice is expected once.
  for (int i = 0; i < 2; i++) director.SetCrowdAudioBank(Symbol("warehouse"));
  EXPECT_EQ(mCrowd->Bank(), nullptr);
  EXPECT_EQ(notices.CountOf("warehouse"), 1) << notices.Last();
  mCrowd->Enter();
  Send("(play_intro)");
  Send("(music_start)");
  // Longer than the one second after which a bed would start, so the silence below is not just the
  // usual delay.
  Frames(1500);
  EXPECT_EQ(Sounding(), std::vector<std::string>{});
  EXPECT_EQ(TakeLog(), Log{});
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, TheEndOfASongDucksOrFadesForAChangeOfVenue) {
  // A historical venue: the outro stops the bed's sequence.
  TqDirector director;
  // This venue makes the director count as historical, which the assertion confirms before the
  // cases depend on it.
  director.SetProperty(Symbol("venue"), DataNode(Symbol("club")));
  ASSERT_TRUE(director.IsHistorical());
  struct Case {
    const char* name;
    int duck;    // the type's want_outro_duck
    int change;  // its venue_change_imminent
    bool win;
    float venueDb;  // the venue fader once the outro's fade has run
  };
  // A loss ducks to results_duck, -10, whatever the variables say. A win stays at 0 unless a duck
  // is wanted, and an imminent change of venue outranks the duck and fades down to -96.
  const Case cases[] = {
      {"won, no duck", 0, 0, true, 0.0f},
      {"won, duck", 1, 0, true, -10.0f},
      {"lost ducks", 0, 0, false, -10.0f},
      {"won, venue change", 1, 1, true, -96.0f},
      {"lost, the change is not asked", 0, 1, false, -10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *DataVariable(Symbol("crowd_test_duck")) = DataNode(c.duck);
    *DataVariable(Symbol("crowd_test_change")) = DataNode(c.change);
    mCrowd->Enter();
    mCrowd->SetBank("venue_a");
    Send("(play_intro)");
    Send("(music_start)");
    Frames(1100);
    // The cases share one crowd, and the one before may have left the venue fader at -10 or -96.
    // It has to be back at 0 before the next outro, or the final level would prove nothing.
    EXPECT_EQ(mCrowd->VenueFader()->mVal, 0.0f);
    Send(c.win ? "(on_win)" : "(on_lose)");
    EXPECT_EQ(Done(), 1);
    Send("(game_outro)");
    // Long enough for either fade to finish: 400 ms for the results, 300 ms for a change of venue.
    Frames(600);
    EXPECT_EQ(mCrowd->VenueFader()->mVal, c.venueDb);
    Send("(on_end)");
    mCrowd->Exit();
  }
}

TEST_F(TqCrowdAudioTest, AWinBelowNormalLiftsTheCrowdUnlessTheVenueOutroPlays) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Send("(music_start)");
  Send("(excitement 0)");
  // Discards the start and drop transitions, so the next comparison holds just what the win
  // caused.
  TakeLog();
  Send("(on_win)");
  EXPECT_EQ(TakeLog(), Log{"play venue_a:crowd_upto_norm -3"});
  // The win lifts the level from 0 to 2, normal, and plays the matching rise.
  EXPECT_EQ(mCrowd->Excitement(), 2);
  mCrowd->Exit();

  mCrowd->Enter();
  mCrowd->SetProperty(Symbol("should_play_venue_outro"), DataNode(1));
  Send("(music_start)");
  Send("(excitement 0)");
  TakeLog();
  Send("(on_win)");
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(mCrowd->CurrentStinger(), mBankA->FindObject("stinger_out", false));
  // The request is used up by the outro it caused; a later song has to ask again.
  EXPECT_EQ(mCrowd->Property(Symbol("should_play_venue_outro"), true)->Int(), 0);
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, IntrosPlayTheirBedOncePerVisitUnlessTheVenueStingerIsAsked) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Send("(play_intro)");
  EXPECT_EQ(Sounding(), std::vector<std::string>{"venue_a:intro_bed"});
  ASSERT_EQ(Bed(mBankA, "intro_bed")->Pans().size(), 2u);
  EXPECT_EQ(Bed(mBankA, "intro_bed")->Pans()[0].mPan, -0.5f);
  // Silences the first intro's bed, so one started by the second intro would be noticed.
  mCrowd->StopAllVoggs();
  // Lowered by hand so that the fade up can be seen; from 0 dB it would leave no difference.
  mCrowd->VenueFader()->SetVal(-20.0f);
  Send("(play_intro)");
  EXPECT_EQ(Sounding(), std::vector<std::string>{}) << "a second intro plays no bed";
  Frames(1100);
  EXPECT_EQ(mCrowd->VenueFader()->mVal, 0.0f) << "but still fades the venue up";
  mCrowd->SetProperty(Symbol("should_play_venue_intro"), DataNode(1));
  Send("(play_intro)");
  EXPECT_EQ(mCrowd->CurrentStinger(), mBankA->FindObject("stinger_in", false));
  // Like the outro, the request for the intro stinger serves one intro and then clears itself.
  EXPECT_EQ(mCrowd->Property(Symbol("should_play_venue_intro"), true)->Int(), 0);
  mCrowd->Exit();
  // Leaving needs the intro again.
  mCrowd->Enter();
  Send("(play_intro)");
  EXPECT_EQ(Sounding(), std::vector<std::string>{"venue_a:intro_bed"});
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, ExcitementOutsideTheLevelsIsHeldAtTheNearest) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Send("(music_start)");
  struct Case {
    const char* msg;
    int level;
    const char* transition;
    bool notice;
  };
  // Each row's level differs from the one before, so a transition is always due: from the initial
  // 1 it goes to 4, 0, 4, 3 and 4. A decimal within the range is taken without a notice, while 7.5
  // is held at 4 with one.
  const Case cases[] = {
      {"(excitement 9)", 4, "play venue_a:crowd_upto_peak -3", true},
      {"(excitement -3)", 0, "play venue_a:crowd_dnto_danger -3", true},
      {"(excitement 2147483647)", 4, "play venue_a:crowd_upto_peak -3", true},
      {"(excitement 3.0)", 3, "play venue_a:crowd_dnto_good -3", false},
      {"(excitement 7.5)", 4, "play venue_a:crowd_upto_peak -3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    TakeLog();
    // A fresh catcher per row, so a notice from the row before can't satisfy this one.
    NoticeCatcher notices;
    EXPECT_EQ(Send(c.msg).Int(), 0);
    EXPECT_EQ(mCrowd->Excitement(), c.level);
    EXPECT_EQ(TakeLog(), Log{c.transition});
    EXPECT_EQ(notices.Saw("outside 0 to 4"), c.notice);
    Frames(1100);
  }
  NoticeCatcher notices;
  // A missing level and a word in its place are both turned away with a notice, and the 4 from the
  // last row stays.
  Send("(excitement)");
  Send("(excitement foo)");
  EXPECT_EQ(notices.CountOf("needs a level"), 2);
  EXPECT_EQ(mCrowd->Excitement(), 4);
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, ALevelChangeBeforeTheMusicOnlyStoresIt) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Send("(excitement 3)");
  EXPECT_EQ(TakeLog(), Log{});
  // More than a bed's usual delay passes, yet none starts, because the music has not begun.
  Frames(1500);
  EXPECT_EQ(Sounding(), std::vector<std::string>{});
  Send("(music_start)");
  EXPECT_EQ(TakeLog(), Log{"play venue_a:crowd_upto_good -3"});
  // The second before the bed is counted from music_start, not from the earlier level change:
  // nothing at 900 ms, the bed by 1100 ms.
  Frames(900);
  EXPECT_EQ(Sounding(), std::vector<std::string>{});
  Frames(200);
  EXPECT_EQ(Sounding(), std::vector<std::string>{"venue_a:bed_good"});
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, DeploysRampOnceAndCheerOutsideTheTimeout) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Fader* deploy = mCrowd->DeployFader();
  mCrowd->OnDeploy(true);
  EXPECT_EQ(TakeLog(), Log{"play venue_a:crowd_boost -3"}) << "the cheer has no deploy fader";
  // The target is the bank's deploy_volume_modifier, reached over its 1000 ms ramp up.
  EXPECT_EQ(deploy->GetTargetDb(), 6.0f);
  Frames(500);
  // Half of the 1000 ms gives half of the 6 dB, since the ramp is linear.
  EXPECT_NEAR(deploy->mVal, 3.0f, 0.01f);
  mCrowd->OnDeploy(true);  // overlapping, inside the 5 s timeout: no cheer, no second ramp
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(mCrowd->DeployCount(), 2);
  mCrowd->OnDeploy(false);
  EXPECT_EQ(deploy->GetTargetDb(), 6.0f) << "the first to end leaves the boost up";
  // By now 600 ms of the ramp up have run, which puts the fader near 3.6 dB.
  Frames(100);
  // From part-way up, the ramp down takes the matching part of its 2 s.
  const float at = deploy->mVal;
  mCrowd->OnDeploy(false);
  EXPECT_EQ(deploy->GetTargetDb(), 0.0f);
  ASSERT_GT(at, 3.0f);
  // The way down takes 3.6 / 6 of 2000 ms, so 1200 ms. After 1000 ms about 0.6 dB is left, and the
  // further 250 ms below pass the end.
  Frames(1000);  // of about 1.2 s
  EXPECT_GT(deploy->mVal, 0.0f);
  EXPECT_LT(deploy->mVal, 1.0f);
  Frames(250);
  EXPECT_EQ(deploy->mVal, 0.0f);
  // One end more than there were starts; the count is held at 0, so a later deploy still begins at
  // 1.
  mCrowd->OnDeploy(false);
  EXPECT_EQ(mCrowd->DeployCount(), 0) << "never below none";
  // Together with the frames above this passes 5000 ms since both earlier deploys, so the outcome
  // does not depend on which of them began the timeout.
  Frames(4500);
  mCrowd->OnDeploy(true);
  EXPECT_EQ(TakeLog(), Log{"play venue_a:crowd_boost -3"}) << "past the timeout the crowd cheers again";
  mCrowd->OnDeploy(false);

  // A bank that is not a crowd bank has no timeout and no ramp.
  mCrowd->SetBank("venue_b");
  // Lets the ramp down begun under bank A, at most 2 s, finish before the fader is checked under
  // bank B.
  Frames(3000);
  TakeLog();
  mCrowd->OnDeploy(true);
  mCrowd->OnDeploy(false);
  mCrowd->OnDeploy(true);
  // Two deploys with no frame between them both cheer, which a timeout of any length would have
  // prevented.
  EXPECT_EQ(TakeLog(), (Log{"play venue_b:crowd_boost -3", "play venue_b:crowd_boost -3"}));
  EXPECT_FALSE(deploy->IsFading());
  EXPECT_EQ(deploy->mVal, 0.0f);
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, ClapsKeepToTheBeatAtThePeakOnly) {
  // The default tempo: a beat a second; claps start 100 ms early. Frames fall between beats.
  mCrowd->Enter();
  mCrowd->SetBank("venue_b");  // claps are found in every loaded bank, bank A's here
  Send("(music_start)");
  Send("(excitement 4)");
  Send("(crowd_clap)");
  TakeLog();
  // Counts the claps since the last time the log was taken and empties it. The exact text includes
  // level 0: claps do not carry the crowd's volume of -3.
  auto claps = [&] {
    int n = 0;
    for (const std::string& l : TakeLog()) n += l == "play venue_a:claps 0";
    return n;
  };
  Frame(25);
  // The clock stands at 875 ms; with the 100 ms head start that makes 975, still short of beat 1.
  Frames(850);
  EXPECT_EQ(claps(), 0);
  Frame(50);  // 925 ms + 100 early: beat 1
  EXPECT_EQ(claps(), 1);
  // The clock reaches 1925 ms, and 2025 with the head start, so beat 2 falls due once within these
  // 20 frames.
  Frames(1000);
  EXPECT_EQ(claps(), 1) << "beat 2, once, however many frames";
  Send("(crowd_noclap)");
  Frames(2000);
  EXPECT_EQ(claps(), 0);
  Send("(crowd_clap)");
  // Claps are switched on again here, but a crowd that does not react stays quiet all the same.
  mCrowd->SetProperty(Symbol("crowd_reacts"), DataNode(0));
  Frames(2000);
  EXPECT_EQ(claps(), 0);
  mCrowd->SetProperty(Symbol("crowd_reacts"), DataNode(1));
  Send("(excitement 3)");
  Frames(2000);
  EXPECT_EQ(claps(), 0) << "only at the peak";
  Send("(excitement 4)");
  Frames(2000);
  // The clock goes from 7925 to 9925 ms, or 8025 to 10025 with the head start, so beats 9 and 10
  // fall in this stretch. Beats missed during the silence are not made up for.
  EXPECT_EQ(claps(), 2) << "the beats passed while claps were off were still counted";
  Send("(on_end)");
  Frames(2000);
  EXPECT_EQ(claps(), 0);
}

TEST_F(TqCrowdAudioTest, ANewBankCrossfadesTheBedsAlsoAcrossAPause) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Fader* first = mCrowd->CrossfadeInFader();
  ASSERT_NE(first, nullptr);
  // With the first bank there is nothing to fade out, so just the incoming fader exists.
  EXPECT_EQ(mCrowd->CrossfadeOutFader(), nullptr);
  Send("(music_start)");
  Send("(excitement 2)");
  Frames(1100);
  EXPECT_EQ(Sounding(), std::vector<std::string>{"venue_a:bed_norm"});
  TakeLog();
  mCrowd->SetBank("venue_a");
  EXPECT_EQ(mCrowd->CrossfadeOutFader(), nullptr) << "the bank in use changes nothing";

  mCrowd->SetBank("venue_b");
  EXPECT_EQ(mCrowd->CrossfadeOutFader(), first);
  Fader* in = mCrowd->CrossfadeInFader();
  // The new fader starts silent, so the new bed can play at once beside the old one without being
  // heard abruptly.
  EXPECT_EQ(in->mVal, -96.0f);
  EXPECT_EQ(mCrowd->FadingBed(), Bed(mBankA, "bed_norm"));
  EXPECT_EQ(Sounding(), (std::vector<std::string>{"venue_a:bed_norm", "venue_b:bed_norm"}));
  CrowdTestWav* newBed = Bed(mBankB, "bed_norm");
  EXPECT_TRUE(std::find(newBed->Faders().begin(), newBed->Faders().end(), in) != newBed->Faders().end());
  // Sharing the old fader would make the new bed fade out together with the old one.
  EXPECT_TRUE(std::find(newBed->Faders().begin(), newBed->Faders().end(), first) == newBed->Faders().end());
  // 200 of the 500 ms, so both faders are caught part-way, away from their end values.
  Frames(200);
  const float inAt = in->mVal;
  const float outAt = first->mVal;
  EXPECT_GT(inAt, -96.0f);
  EXPECT_LT(outAt, 0.0f);
  // Paused half-way, the fades hold; resumed, both run their full length again.
  Send("(world_pause)");
  EXPECT_FALSE(newBed->IsPlaying());
  // Twice the crossfade's length: fades that ran on during the pause would have finished by now.
  Frames(1000);
  EXPECT_EQ(in->mVal, inAt);
  EXPECT_EQ(first->mVal, outAt);
  Send("(set_paused 0)");
  EXPECT_TRUE(newBed->IsPlaying());
  // If the fades had carried on with the 300 ms they had left, they would be over after these 450.
  // Still being under way shows that they began a new 500 ms.
  Frames(450);
  EXPECT_LT(first->mVal, -50.0f);
  EXPECT_EQ(mCrowd->FadingBed(), Bed(mBankA, "bed_norm")) << "still fading";
  // Brings the time since resuming to 550 ms, past the full length.
  Frames(100);
  EXPECT_EQ(first->mVal, -96.0f);
  EXPECT_EQ(in->mVal, 0.0f);
  EXPECT_EQ(mCrowd->FadingBed(), nullptr) << "stopped once silent";
  EXPECT_EQ(Sounding(), std::vector<std::string>{"venue_b:bed_norm"});

  // A level whose bed is a sequence in the new bank: the clip fades out, the sequence carries
  // the new crossfade.
  Send("(excitement 4)");
  Frames(1100);
  EXPECT_EQ(mCrowd->CurrentBedSequence(), "bed_peak");
  // The transition comes first and the bed about a second later; both are sequences in this bank,
  // so both appear in the log.
  EXPECT_EQ(TakeLog(), (Log{"play venue_b:crowd_upto_peak -3", "play venue_b:bed_peak -3"}));
  mCrowd->SetBank("venue_a");
  EXPECT_EQ(mCrowd->CrossfadeInFader(), first) << "the two swap roles";
  EXPECT_EQ(mCrowd->CrossfadeOutFader(), in);
  // The same level is a clip in bank A, so the change of bank turns a sequence bed back into a
  // clip bed.
  EXPECT_EQ(mCrowd->CurrentBed(), Bed(mBankA, "bed_peak"));
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, TheCloseupCueFadesOnItsOwnFader) {
  mCrowd->Enter();
  mCrowd->SetBank("venue_a");
  Send("(play_crowd_closeup)");
  EXPECT_EQ(TakeLog(), Log{"play venue_a:crowd_closeup.cue -3"});
  Send("(stop_crowd_closeup)");
  // Outlasts the type's closeup_fade_ms of 200.
  Frames(250);
  EXPECT_EQ(mCrowd->CloseupFader()->mVal, -96.0f);
  Send("(play_crowd_closeup)");
  // The faded cue was still running, so it is stopped before the new start. The logged -3 shows
  // that the closeup fader was back at 0 by then; otherwise its -96 would be part of the level.
  EXPECT_EQ(TakeLog(), (Log{"stop venue_a:crowd_closeup.cue", "play venue_a:crowd_closeup.cue -3"})) << "at 0 dB again";
  Send("(play_sequence crowd_boost 0)");
  Send("(play_sequence crowd_upto_norm)");
  // An unknown name plays nothing and adds no entry, as the two-entry log below shows.
  Send("(play_sequence no_such_sound)");
  EXPECT_EQ(TakeLog(), (Log{"play venue_a:crowd_boost -3", "play venue_a:crowd_upto_norm -3"}));
  mCrowd->Exit();
}

TEST_F(TqCrowdAudioTest, VolumesAndModesFollowTheirSources) {
  *DataVariable(Symbol("crowd_audio.volume")) = DataNode(-2.0f);
  mCrowd->SetCamShotVolume(4.0f);
  // Three sources add up: the type's -3, the camera shot's 4 and the script variable's -2,
  // together -1.
  EXPECT_EQ(mCrowd->VolumeFader()->mVal, -3.0f + 4.0f - 2.0f);
  mCrowd->SetType(Symbol("plain"));
  EXPECT_EQ(mCrowd->VolumeFader()->mVal, 4.0f - 2.0f) << "a type without keys takes the defaults";
  mCrowd->SetType(Symbol());
  EXPECT_EQ(mCrowd->TypeDef(), nullptr);

  mCrowd->SetRealisticMode(true);
  EXPECT_EQ(mCrowd->RealisticFader()->mVal, 0.0f) << "no bank";
  mCrowd->SetBank("venue_a");
  // The boost comes from the bank's type, so the mode switched on earlier takes effect once a bank
  // with that setting arrives.
  EXPECT_EQ(mCrowd->RealisticFader()->mVal, 3.0f);
  mCrowd->SetBank("venue_b");
  EXPECT_EQ(mCrowd->RealisticFader()->mVal, 3.0f) << "another kind of bank keeps the level";
  mCrowd->SetRealisticMode(false);
  EXPECT_EQ(mCrowd->Property(Symbol("realistic_mode_volume"), true)->Float(), 0.0f);
  // Writing the property sets the fader directly, even with the mode switched off.
  mCrowd->SetProperty(Symbol("realistic_mode_volume"), DataNode(-5.0f));
  EXPECT_EQ(mCrowd->RealisticFader()->mVal, -5.0f);

  mCrowd->FadeInFromLoading();
  EXPECT_EQ(mCrowd->LoadingFader()->mVal, -96.0f);
  Frames(500);
  EXPECT_LT(mCrowd->LoadingFader()->mVal, -20.0f) << "the untyped crowd's 1 s, on a curve that starts slowly";
  // 1050 ms in total, past the default length of 1 s that applies because the type, with its 800
  // ms, was removed above.
  Frames(550);
  EXPECT_EQ(mCrowd->LoadingFader()->mVal, 0.0f);
}

TEST_F(TqCrowdAudioTest, WhileEnabledTheCrowdHearsItsDirectorysMessages) {
  RndDir* dir = new RndDir;
  dir->SetName("world", dir);
  TqCrowdAudio* crowd = new TqCrowdAudio;
  // Held in the directory under a name, so that Enter can subscribe it to the messages exported
  // there.
  crowd->SetName("crowd", dir);
  EXPECT_EQ(TheTqCrowdAudio, mCrowd) << "the first made stays the one";
  crowd->Enter();
  dir->Export(Message(Symbol("excitement"), 3), false);
  // Before the music a level is just stored, which is enough to tell whether the message arrived.
  EXPECT_EQ(crowd->Excitement(), 3);
  EXPECT_EQ(crowd->Property(Symbol("enabled"), true)->Int(), 1);
  crowd->SetProperty(Symbol("enabled"), DataNode(0));
  EXPECT_FALSE(crowd->Enabled());
  // The exported 0 differs from the stored 3, so the level would change if the disabled crowd were
  // still listening.
  dir->Export(Message(Symbol("excitement"), 0), false);
  EXPECT_EQ(crowd->Excitement(), 3);
  crowd->SetProperty(Symbol("enabled"), DataNode(1));
  dir->Export(Message(Symbol("excitement"), 0), false);
  EXPECT_EQ(crowd->Excitement(), 0) << "subscribed once again";
  crowd->Exit();
  dir->Export(Message(Symbol("excitement"), 2), false);
  EXPECT_EQ(crowd->Excitement(), 0) << "leaving unsubscribes";
  // With the second argument false an unknown key gives a null pointer, so callers have to test
  // the result before using it.
  EXPECT_EQ(crowd->Property(Symbol("no_such_key"), false), nullptr);
  delete crowd;
  delete dir;
}

TEST_F(TqCrowdAudioTest, TheStoredFormIsTwoObjectPartsAndOlderRevisionsSkipTheirTail) {
  mCrowd->SetType(Symbol("venue"));
  const std::string saved = SavedPart(mCrowd);
  // The revision, then the object part twice.
  ASSERT_GE(saved.size(), 4u);
  EXPECT_EQ(saved.substr(0, 4), std::string("\0\0\0\5", 4));
  // Behind the four bytes of the revision, the rest splits into two equal halves; one half is kept
  // to build the older forms below.
  const std::string part = saved.substr(4, (saved.size() - 4) / 2);
  EXPECT_EQ(saved.substr(4 + part.size()), part);

  TqCrowdAudio loaded;
  LoadPart(&loaded, saved);
  EXPECT_EQ(loaded.Type(), Symbol("venue"));
  // Saving what was loaded gives the same bytes again, so nothing stored is lost or altered on the
  // way.
  EXPECT_EQ(SavedPart(&loaded), saved);

  struct Case {
    int rev;
    std::string tail;
  };
  // What older revisions wrote after the two object parts: revision 2 a string as its length 3 and
  // then "abc", revision 3 one number, revision 4 three numbers. The others end with the parts.
  const Case cases[] = {
      {0, ""},
      {1, ""},
      {2, std::string("\0\0\0\3abc", 7)},
      {3, std::string("\0\0\0\7", 4)},
      {4, std::string("\0\0\0\1\0\0\0\2\0\0\0\3", 12)},
      {5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    TqCrowdAudio old;
    // Writes the revision high byte first by hand: three zero bytes, then its value, which fits in
    // one byte.
    LoadPart(&old, std::string("\0\0\0", 3) + char(c.rev) + part + part + c.tail);
    EXPECT_EQ(old.Type(), Symbol("venue"));
  }
  NoticeCatcher notices;
  TqCrowdAudio newer;
  MemStream s;
  // One past the current revision 5, with nothing behind it: the load has to refuse on the number
  // before reading any further.
  s << int32_t(6);
  s.Seek(0, BinStream::kSeekBegin);
  newer.Load(s);
  EXPECT_TRUE(notices.Saw("revision 6"));

  TqCrowdAudio copy;
  copy.Copy(mCrowd, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.Type(), Symbol("venue"));
  EXPECT_EQ(TheTqCrowdAudio, mCrowd) << "the first made stays the one";
}

}  // namespace
