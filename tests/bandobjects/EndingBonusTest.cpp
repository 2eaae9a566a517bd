// The ending bonus: the icons' row for the ending and for unison phrases, disabled players, the
// bonus text frozen by a success, the check two song seconds after the coda's end, the unison
// triggers, and the reset message.
#include <gtest/gtest.h>

#include "bandobjects/BandLabel.h"
#include "bandobjects/EndingBonus.h"
#include "MeterTestUtil.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/PropSync.h"
#include "support/NoticeCatcher.h"

namespace {

// The game mode's two properties the bonus reads.
class BonusGameMode : public virtual Cvn::Object {
  OBJ_CLASS(BonusGameMode)
  int mSections = 0;
  // On by default, so a bonus shows its ending icons unless a test clears this; tests write the
  // fields directly, while the bonus reads them through the property names synced below.
  int mBandArrangement = 1;
};

// Handles no message of its own; everything goes on to Cvn::Object.
BEGIN_HANDLERS(BonusGameMode)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BonusGameMode)
  SYNC_PROP(has_song_sections, mSections)
  SYNC_PROP(is_band_arrangement, mBandArrangement)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

const char* const kBonusTriggers[] = {"reset.trig",        "start.trig",       "success.trig",
                                      "failure.trig",      "unison_start.trig", "unison_end.trig",
                                      "unison_succeed.trig"};

class EndingBonusTest : public MeterTest {
 protected:
  EndingBonusTest() {
    mHolder = MakeRoot<RndDir>("hud");
    mMode = Make<BonusGameMode>("gamemode", mHolder);
  }
  // A bonus with every scene object, inside the HUD that holds the game mode.
  EndingBonus* MakeBonus(bool withLabels = true) {
    EndingBonus* b = Make<EndingBonus>("bonus", mHolder);
    for (const char* t : kBonusTriggers) Make<CountedTrigger>(t, b);
    Make<RndText>("score.txt", b);
    for (const char* i : {"guitar", "drum", "bass", "vocals"}) {
      if (withLabels) Make<BandLabel>((std::string(i) + ".lbl").c_str(), b);
      Make<RndPropAnim>((std::string(i) + ".anim").c_str(), b);
    }
    // Sent last, once the labels exist, because the message also writes the icon letters.
    b->Handle(Message(Symbol("reset")), true);
    return b;
  }
  // The count runs for the trigger's whole life, so callers that fire it repeatedly subtract an
  // earlier reading. The trigger must exist, as the result of Find is used unchecked.
  int Fired(EndingBonus* b, const char* trig) { return b->Find<CountedTrigger>(trig, false)->mCount; }
  // The x of each shown icon, in instrument order; hidden ones are left out.
  static std::vector<float> ShownX(EndingBonus* b) {
    std::vector<float> xs;
    for (int i = 0; i < 4; i++) {
      BandLabel* l = b->IconLabel(TrackInstrument(i));
      if (l && l->Showing()) xs.push_back(l->LocalXfm().v.x);
    }
    return xs;
  }
  static const char* ScoreText(EndingBonus* b) { return b->Find<RndText>("score.txt", false)->Text(); }

  RndDir* mHolder;
  BonusGameMode* mMode;
};

// With n icons, the icon at place k stands at (k - (n - 1) / 2) * 1.5. Four give -2.25, -0.75,
// 0.75 and 2.25; the vocals in third place take 0.75 and the bass 2.25, which ShownX lists the
// other way round because it goes by instrument. A row that would hold a single icon is not shown:
// the lone guitar has none, nor does drum with vocals in a unison, where only the drum is left.
TEST_F(EndingBonusTest, IconsStandCentredOneAndAHalfApartForTheEndingAndTheUnison) {
  struct Case {
    std::vector<TrackInstrument> band;
    std::vector<TrackInstrument> disabled;
    std::vector<float> ending;  // x by instrument order guitar, drum, bass, vocals
    std::vector<float> unison;
  } cases[] = {
      // guitar, drum, vocals, bass in display order: the vocals sit third.
      {{kInstGuitar, kInstDrum, kInstVocals, kInstBass}, {}, {-2.25f, -0.75f, 2.25f, 0.75f}, {-1.5f, 0, 1.5f}},
      {{kInstGuitar}, {}, {}, {}},
      {{kInstGuitar, kInstDrum, kInstBass}, {kInstDrum}, {-0.75f, 0.75f}, {-0.75f, 0.75f}},
      {{kInstDrum, kInstVocals}, {}, {-0.75f, 0.75f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.band.size() << " players");
    EndingBonus* b = MakeBonus();
    b->Instruments() = c.band;
    b->Reset();
    // Disabling comes after Reset, since Reset sets the players' disabled state itself, as the
    // song sections check below relies on.
    for (TrackInstrument i : c.disabled) b->SetDisabled(i, true);
    b->Start();
    EXPECT_EQ(ShownX(b), c.ending);
    b->UnisonStart();
    EXPECT_EQ(ShownX(b), c.unison) << "the vocals are never part of a unison";
    b->UnisonEnd();
    // The next pass makes another "bonus" in the same holder, so this one goes first.
    delete b;
  }
  mMode->mBandArrangement = 0;
  EndingBonus* b = MakeBonus();
  b->Start();
  EXPECT_TRUE(ShownX(b).empty()) << "outside a band arrangement the ending shows no icons";
  mMode->mSections = 1;
  b->Reset();
  b->UnisonStart();
  EXPECT_TRUE(ShownX(b).empty()) << "with song sections every player starts disabled";
  EXPECT_TRUE(b->IsDisabled(kInstBass));
}

TEST_F(EndingBonusTest, ASuccessFreezesTheBonusAndTheCodaIsJudgedTwoSecondsAfterItsEnd) {
  EndingBonus* b = MakeBonus();
  b->Start();
  EXPECT_STREQ(ScoreText(b), "0");
  b->SetScore(12345);
  EXPECT_STREQ(ScoreText(b), "12,345");
  b->SetProperty(Symbol("score"), DataNode(7));
  EXPECT_STREQ(ScoreText(b), "12,345") << "the property stores the number only";
  b->SetScore(12345);
  EXPECT_STREQ(ScoreText(b), "12,345");

  struct Case {
    float successAt;  // song seconds, or below zero for none
    int failures;
  } cases[] = {{-1, 1}, {11.5f, 0}, {12.5f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "success at " << c.successAt);
    // Every pass takes the clock back to 10, which puts the check at 12. The pass before ran to
    // 13, so its own check is already over.
    SetNow(10);
    // Also clears the success left by the pass before; without this the 12.5 case would inherit
    // the one from 11.5.
    b->Start();
    const int before = Fired(b, "failure.trig");
    b->CodaEnd();
    // Quarter steps are exact in binary floating point, so comparing t with successAt by == is
    // reliable. Success is called before the clock moves to t: for 11.5 it lands ahead of the
    // check at 12, while for 12.5 the failure has already fired.
    for (float t = 10.25f; t <= 13.0f; t += 0.25f) {
      if (c.successAt >= 0 && t == c.successAt) b->Success();
      SetNow(t);
      if (t < 12.0f) { EXPECT_EQ(Fired(b, "failure.trig"), before) << "nothing before two seconds, at " << t; }
    }
    EXPECT_EQ(Fired(b, "failure.trig") - before, c.failures);
  }
  // The last Start put the text back to "0", and that is the text being frozen here.
  b->Success();
  b->SetScore(5000);
  EXPECT_STREQ(ScoreText(b), "0") << "the bonus shown at the success stays";
  b->Start();
  b->SetScore(5000);
  EXPECT_STREQ(ScoreText(b), "5,000") << "a new start clears the success";

  // Two ends: two checks, each judging on its own.
  SetNow(20);
  b->Start();
  const int before = Fired(b, "failure.trig");
  b->CodaEnd();
  b->CodaEnd();
  // One jump past 22 runs both pending checks, and the failure from the first doesn't cancel the
  // second.
  SetNow(22.5f);
  EXPECT_EQ(Fired(b, "failure.trig") - before, 2);
}

TEST_F(EndingBonusTest, UnisonTriggersFollowThePhrasesState) {
  EndingBonus* b = MakeBonus();
  std::vector<std::string> log;
  // Set after MakeBonus so that triggers fired during the setup stay out of the log. The pointer
  // is static and refers to a local, so it must be cleared before the test returns.
  CountedTrigger::sLog = &log;
  b->UnisonEnd();
  b->UnisonSucceed();
  b->UnisonStart();
  b->UnisonStart();
  b->UnisonEnd();
  b->UnisonEnd();
  CountedTrigger::sLog = nullptr;
  // The first UnisonEnd finds no phrase active and fires nothing, yet UnisonSucceed fires
  // regardless. Starting fires the reset before the start trigger, and a repeated start or end
  // adds nothing.
  EXPECT_EQ(log,
            (std::vector<std::string>{"unison_succeed.trig", "reset.trig", "unison_start.trig", "unison_end.trig"}));
  EXPECT_FALSE(b->UnisonActive());
}

TEST_F(EndingBonusTest, PlayerResultsPoseTheIconAnimationsAndResetPutsThemBack) {
  EndingBonus* b = MakeBonus();
  b->PlayerSuccess(kInstDrum);
  b->PlayerFailure(kInstVocals);
  // Outside the four instruments, so there is no icon to pose; the call must simply return.
  b->PlayerSuccess(TrackInstrument(7));
  SetNow(0.1f);
  // Frame 0 is the rest pose, 1 a success and 2 a failure.
  EXPECT_EQ(b->Find<RndPropAnim>("drum.anim", false)->GetFrame(), 1.0f);
  EXPECT_EQ(b->Find<RndPropAnim>("vocals.anim", false)->GetFrame(), 2.0f);
  b->Reset();
  SetNow(0.2f);
  EXPECT_EQ(b->Find<RndPropAnim>("drum.anim", false)->GetFrame(), 0.0f);
  EXPECT_EQ(b->IconLabel(kInstBass)->Text(), "B") << "the reset message sets the letters";
}

TEST_F(EndingBonusTest, MissingLabelsAreSkippedAndMissingTriggersAreTold) {
  EndingBonus* b = MakeBonus(false);
  b->Instruments() = {kInstGuitar, kInstDrum, kInstBass};
  // This label exists during Reset and is gone by Start, so the bonus must cope with a label that
  // vanishes between the two, as well as with ones that never existed.
  Make<BandLabel>("bass.lbl", b);
  b->Reset();
  delete b->Find<BandLabel>("bass.lbl", false);
  b->Start();
  b->SetIconText(kInstDrum, "D");
  EXPECT_TRUE(ShownX(b).empty());
  delete b->Find<CountedTrigger>("success.trig", false);
  b->Reset();
  delete b->Find<RndPropAnim>("drum.anim", false);
  b->PlayerSuccess(kInstDrum);
  // Created only now, so it catches just the notices raised by Success.
  NoticeCatcher notices;
  b->Success();
  EXPECT_TRUE(notices.Saw("success.trig"));
  // The success is recorded even though its trigger can't be fired.
  EXPECT_TRUE(b->Succeeded());
}

}  // namespace
