// The streak meter: the multiplier and its label, the surge break, the part bars, the tilt and
// every stored revision.
#include "BandTrackTestUtil.h"
#include "support/NoticeCatcher.h"
#include "math/Rot.h"
#include "script/DataRead.h"
#include "util/Locale.h"

namespace {

// Exercises a streak meter by comparing the triggers collected in gBandTrackLog, the label's text
// and the animations' frames with expected values. The constructor builds the locale, hangs the
// meter in a root directory named "hud", adds the label and then syncs, so the meter is bound
// after its child exists; a test that adds objects later has to sync again, as AddPartBars does.
// The log is global, so tests clear it just before the call they look at. The stored-form tests
// also make meters that are their own root, because such a meter writes the names of its objects
// and one held in the HUD does not.
class StreakMeterTest : public BandTrackTest {
 protected:
  StreakMeterTest() {
    // With this format a multiplier of 3 reads "3x", and 3 times a band multiplier of 2 reads
    // "6x". The tests compare the label with those texts, so a change here changes them too.
    DataArray* texts = DataReadString("(streak_multiplier_fmt \"%dx\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
    mRoot = Own(new RndDir);
    // Passing the directory as its own holder makes it a root. The meter made next is held in it
    // and is therefore no root itself, which decides what its Save writes.
    mRoot->SetName("hud", mRoot);
    mMeter = MakeStreakMeter("streak_meter", mRoot);
    mLabel = Make<BandLabel>("multiplier.lbl", mMeter);
    mMeter->SyncObjects();
    // Drops whatever the setup logged, so the first comparison in a test sees just the triggers
    // that test caused.
    gBandTrackLog.clear();
  }
  // The locale is global and the fixture is made anew for each test, so every Build in the
  // constructor is paired with this.
  ~StreakMeterTest() override { TheLocale.Terminate(); }

  // The part bars: the group, the animations of each part and the residue trigger.
  void AddPartBars() {
    Make<RndGroup>("part_bars.grp", mMeter);
    // The object names count from 1 while the meter's parts and these arrays count from 0:
    // part_fade3.anim is mFade[2] and belongs to part 2.
    for (int d = 1; d <= 3; d++) {
      mColor[d - 1] = Make<RndPropAnim>(MakeString("part_color%d.anim", d), mMeter);
      mFade[d - 1] = Make<RndPropAnim>(MakeString("part_fade%d.anim", d), mMeter);
      mWipe[d - 1] = Make<RndPropAnim>(MakeString("part_wipe%d.anim", d), mMeter);
      mResidual[d - 1] = Make<RndPropAnim>(MakeString("part_wipe%d_residual.anim", d), mMeter);
    }
    Triggers(mMeter, {"residue_fade.trig", "flash.trig", "flash_sparks.trig"});
    mNumParts = Make<RndPropAnim>("num_parts.anim", mMeter);
    // The constructor's sync ran before these objects existed, so the meter has to be bound again
    // to find them.
    mMeter->SyncObjects();
  }

  RndDir* mRoot;
  StreakMeter* mMeter;
  BandLabel* mLabel;
  // These pointers stay null until AddPartBars runs; a test without it must not read frames
  // through them.
  RndPropAnim* mColor[3] = {};
  RndPropAnim* mFade[3] = {};
  RndPropAnim* mWipe[3] = {};
  RndPropAnim* mResidual[3] = {};
  RndPropAnim* mNumParts = nullptr;
};

TEST_F(StreakMeterTest, TheLabelShowsTheMultiplierTimesTheBands) {
  mMeter->SetShowBandMultiplier(true);
  EXPECT_TRUE(mMeter->SetMultiplier(3));
  EXPECT_STREQ(mLabel->Text().c_str(), "3x");
  gBandTrackLog.clear();
  mMeter->SetBandMultiplier(2);
  // A change of the band multiplier counts as a new streak as well, because the number shown goes
  // from 3 to 3 * 2 = 6.
  EXPECT_EQ(gBandTrackLog, std::vector<std::string>{"new_streak.trig"});
  EXPECT_STREQ(mLabel->Text().c_str(), "6x");
  EXPECT_TRUE(mLabel->Showing());
  // Unchanged: nothing happens.
  gBandTrackLog.clear();
  mMeter->SetBandMultiplier(2);
  EXPECT_TRUE(gBandTrackLog.empty());

  // The break takes the meter's own multiplier from 3 back to 1 and leaves the band's at 2, so the
  // label reads 1 * 2 = "2x" and stays in use.
  mMeter->BreakStreak(true);
  EXPECT_EQ(gBandTrackLog, std::vector<std::string>{"break_surge.trig"});
  EXPECT_STREQ(mLabel->Text().c_str(), "2x");
  EXPECT_EQ(mMeter->Multiplier(), 1);
  // The break does not touch the last value shown.
  EXPECT_EQ(mMeter->LastShownMultiplier(), 6);
}

TEST_F(StreakMeterTest, TheMultiplierStaysWithinItsMaximum) {
  // The maximum starts at 4. A value above it is refused outright rather than lowered to 4, so the
  // multiplier is still 1 afterwards.
  EXPECT_FALSE(mMeter->SetMultiplier(5));
  EXPECT_EQ(mMeter->Multiplier(), 1);
  // The result tells whether the value changed; setting the 1 already held gives false.
  EXPECT_FALSE(mMeter->SetMultiplier(1));
  EXPECT_TRUE(mMeter->SetMultiplier(3));
  gBandTrackLog.clear();
  EXPECT_TRUE(mMeter->SetMultiplier(1));
  // Falling back to 1 is a change, so the call returns true, but it hides the multiplier instead
  // of announcing a new streak.
  EXPECT_EQ(gBandTrackLog, std::vector<std::string>{"hide_multiplier.trig"});
  mMeter->BreakStreak(true);
  // A break at multiplier 1 finishes with the end trigger, unlike the break from 3 in the test
  // above, which logs the surge. The log still holds the earlier hide trigger, hence the look at
  // the last entry.
  EXPECT_EQ(gBandTrackLog.back(), "end_streak.trig");
  mMeter->SetMaxMultiplier(6);
  EXPECT_TRUE(mMeter->SetMultiplier(6));
}

TEST_F(StreakMeterTest, ScriptMessagesAndProperties) {
  struct Case {
    const char* msg;
    const char* fired;
  } cases[] = {{"(0 super_streak)", "show_blue.trig"},
               {"(0 star_deploy)", "star_deploy.trig"},
               {"(0 star_deploy_stop)", "star_deploy_stop.trig"},
               {"(0 reset)", "reset.trig"},
               {"(0 set_multiplier 2)", "new_streak.trig"}};
  for (const Case& c : cases) {
    gBandTrackLog.clear();
    DataArray* m = DataReadString(c.msg);
    // DataReadString wraps what it parsed in an outer array, so the message is its element 0. The
    // leading 0 in the text fills the slot before the message name.
    EXPECT_EQ(mMeter->Handle(m->Array(0), true).Int(), 0) << c.msg;
    m->Release();
    EXPECT_EQ(gBandTrackLog, std::vector<std::string>{c.fired}) << c.msg;
  }
  // Properties store the values without showing them.
  gBandTrackLog.clear();
  mMeter->SetProperty(Symbol("streak_multiplier"), DataNode(4));
  mMeter->SetProperty(Symbol("max_multiplier"), DataNode(6));
  mMeter->SetProperty(Symbol("show_band_mult"), DataNode(1));
  EXPECT_EQ(mMeter->Multiplier(), 4);
  EXPECT_EQ(mMeter->MaxMultiplier(), 6);
  EXPECT_TRUE(mMeter->ShowBandMultiplier());
  EXPECT_TRUE(gBandTrackLog.empty());
}

TEST_F(StreakMeterTest, StreakSoundsFollowTheGameMode) {
  Triggers(mMeter, {"new_streak_silent.trig"});
  MakeGameMode();
  mGameMode->SetProperty(Symbol("play_streak_sfx"), DataNode(0));
  // Syncing after the silent trigger is added and after each change of play_streak_sfx means the
  // meter is bound with both in place before the multiplier rises.
  mMeter->SyncObjects();
  mMeter->SetMultiplier(2);
  EXPECT_EQ(Logged("new_streak"), std::vector<std::string>{"new_streak_silent.trig"});
  mGameMode->SetProperty(Symbol("play_streak_sfx"), DataNode(1));
  mMeter->SyncObjects();
  mMeter->SetMultiplier(3);
  EXPECT_EQ(Logged("new_streak").back(), "new_streak.trig");
}

TEST_F(StreakMeterTest, WithoutPartBarsThePartsAreIgnored) {
  mMeter->SetNumParts(3);
  mMeter->SetPartActive(1, true);
  mMeter->SetPartPct(1, 40, true);
  EXPECT_FALSE(mMeter->PartActive(1));
  EXPECT_TRUE(mMeter->SparksPending(1));
  // Without bars the count reads 1 although PartActive(1) is false; with bars and nothing
  // activated, the next test gets 0.
  EXPECT_EQ(mMeter->NumActiveParts(), 1);
  mMeter->ShowPhraseFeedback(5, false);
  EXPECT_EQ(mMeter->NumPartFadeAnims(), 0);
}

TEST_F(StreakMeterTest, PartBarsFadeInactivePartsOnce) {
  AddPartBars();
  mMeter->SetNumParts(3);
  // The frame is the number of parts itself: 3 parts, frame 3.
  EXPECT_EQ(mNumParts->GetFrame(), 3.0f);
  EXPECT_EQ(mMeter->NumActiveParts(), 0);
  mMeter->SetPartActive(0, true);
  mMeter->SetPartActive(2, true);
  EXPECT_EQ(mMeter->NumActiveParts(), 2);
  // On a fade animation frame 0 is a shown part and frame 1 a faded one; the steps below rely on
  // that scale.
  EXPECT_EQ(mFade[0]->GetFrame(), 0.0f);

  // Already fading: left alone; shown: jumps to faded.
  mFade[1]->SetFrame(0.5f, 1);
  mMeter->SetPartActive(1, false);
  EXPECT_EQ(mFade[1]->GetFrame(), 0.5f);
  mFade[1]->SetFrame(0, 1);
  mMeter->SetPartActive(1, false);
  EXPECT_EQ(mFade[1]->GetFrame(), 1.0f);

  // Isolated to part 1: part 0 counts as active but shows faded.
  mMeter->SetIsolatedPart(1);
  EXPECT_TRUE(mMeter->PartActive(0));
  EXPECT_EQ(mFade[0]->GetFrame(), 1.0f);
  mMeter->SetIsolatedPart(-1);
  // Isolation hid part 0 without deactivating it, so lifting it with -1 brings the fade back to 0
  // with no new SetPartActive call.
  EXPECT_EQ(mFade[0]->GetFrame(), 0.0f);

  mMeter->SetPartColor(2, kVocalHUDColorPurple);
  EXPECT_EQ(mColor[2]->GetFrame(), 4.0f);
  // Taking the colour away also deactivates the part, which had been active since the start of the
  // test.
  mMeter->SetPartColor(2, kVocalHUDColorNone);
  EXPECT_FALSE(mMeter->PartActive(2));
  // Parts outside the lists change nothing.
  mMeter->SetPartActive(7, true);
  mMeter->SetPartColor(-1, kVocalHUDColorGreen);
  mMeter->SetPartPct(3, 10, true);

  // Re-bound: three of each again.
  mMeter->SyncObjects();
  // If a sync appended to the lists without emptying them first, the second binding would leave 6
  // here.
  EXPECT_EQ(mMeter->NumPartColorAnims(), 3);
  EXPECT_EQ(mMeter->NumPartFadeAnims(), 3);
  EXPECT_EQ(mMeter->NumPartWipeAnims(), 3);
  EXPECT_EQ(mMeter->NumPartResidualAnims(), 3);
  EXPECT_EQ(mMeter->NumPartSparks(), 3);
}

TEST_F(StreakMeterTest, PhraseFeedbackFlashesByRatingAndKeepsTheResidue) {
  AddPartBars();
  mMeter->SetNumParts(2);
  mMeter->SetPartPct(0, 60, true);
  // Part 1 starts out faded with some residue left, so the loop can show that feedback clears it
  // while part 0 keeps its own.
  mFade[1]->SetFrame(1, 1);
  mResidual[1]->SetFrame(5, 1);
  struct Case {
    int rating;
    bool quiet;
    const char* flash;
  } cases[] = {{0, false, ""}, {1, false, ""}, {2, false, "flash.trig"}, {3, false, "flash.trig"},
               {4, false, "flash_sparks.trig"}, {6, false, "flash_sparks.trig"}, {5, true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    gBandTrackLog.clear();
    mMeter->ShowPhraseFeedback(c.rating, c.quiet);
    std::vector<std::string> expected;
    if (c.flash[0]) expected.push_back(c.flash);
    expected.push_back("residue_fade.trig");
    EXPECT_EQ(gBandTrackLog, expected);
  }
  // Part 0 keeps what its phrase filled; the faded part 1 drops its residue.
  EXPECT_EQ(mResidual[0]->GetFrame(), 60.0f);
  EXPECT_EQ(mFade[1]->GetFrame(), 2.0f);
  EXPECT_EQ(mResidual[1]->GetFrame(), 0.0f);
  EXPECT_FALSE(mMeter->SparksPending(0));
}

TEST_F(StreakMeterTest, TheTiltReplacesTheFirstAngleAndKeepsTheScale) {
  Transform xfm;
  xfm.Reset();
  MakeRotMatrix(Vector3(0.3f, 0.2f, 0.1f), xfm.m, true);
  // Doubling just the x row gives an uneven scale of 2, 1, 1. A tilt that rebuilt the matrix from
  // the angles alone would lose it and show 1 for scale.x.
  xfm.m.x.x *= 2, xfm.m.x.y *= 2, xfm.m.x.z *= 2;
  mMeter->SetLocalXfm(xfm);
  mMeter->SetPitch(45);
  Vector3 euler, scale;
  MakeEulerScale(mMeter->LocalXfm().m, euler, scale);
  // 45 degrees is pi / 4 = 0.785398 radians; it replaces the 0.3 set above, while 0.2 and 0.1 must
  // come through.
  EXPECT_NEAR(euler.x, 0.785398f, 1e-4f);
  EXPECT_NEAR(euler.y, 0.2f, 1e-4f);
  EXPECT_NEAR(euler.z, 0.1f, 1e-4f);
  // The rotation comes from the engine's sine table.
  EXPECT_NEAR(scale.x, 2.0f, 1e-3f);
  EXPECT_NEAR(scale.y, 1.0f, 1e-3f);
}

// ---- Stored forms -------------------------------------------------------------------------------

// The meter's own record as revision rev wrote it, then the render directory's data.
void StreakMeterLegacyRecord(BinStream& s, int rev, StreakMeter* dirData) {
  s << int32_t(rev) << int32_t(3) << int32_t(2) << int32_t(6);
  s << "new_streak.trig" << "end_streak.trig" << "show_blue.trig" << "";
  // The names older revisions hold in these two slots match no object makeRoot creates, and
  // loading them must still raise no notice.
  s << (rev < 1 ? "old_text" : "multiplier.lbl");
  s << (rev < 2 ? "old_wipe.mnm" : "meter_wipe.anim");
  s << "star_deploy.trig" << "" << "reset.trig";
  // The qualified call writes the base directory's data alone; the meter's own Save would put a
  // second record in front of it.
  dirData->RndDir::Save(s);
}

TEST_F(StreakMeterTest, EveryRevisionLoads) {
  for (int rev = 0; rev <= 2; rev++) {
    SCOPED_TRACE(rev);
    // The root of its own file, with the objects its record names.
    auto makeRoot = [&](const char* name) {
      StreakMeter* m = Own(new StreakMeter);
      m->SetName(name, m);
      Triggers(m, {"new_streak.trig", "end_streak.trig", "show_blue.trig", "star_deploy.trig", "reset.trig"});
      Make<BandLabel>("multiplier.lbl", m);
      Make<RndPropAnim>("meter_wipe.anim", m);
      return m;
    };
    StreakMeter* read = makeRoot("read");
    MemStream s;
    if (rev == 2) {
      StreakMeter* written = makeRoot("written");
      written->SyncObjects();
      written->SetMaxMultiplier(6);
      written->SetMultiplier(3);
      written->SetBandMultiplier(2);
      written->Save(s);
    } else {
      StreakMeterLegacyRecord(s, rev, read);
    }
    // A marker behind the record: reading it back intact shows that Load consumed exactly its own
    // bytes, no more and no fewer.
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    read->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u) << "the stored form was not read to its end";
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    EXPECT_EQ(read->Multiplier(), 3);
    EXPECT_EQ(read->BandMultiplier(), 2);
    EXPECT_EQ(read->MaxMultiplier(), 6);
    gBandTrackLog.clear();
    // The fired triggers prove that the stored names were resolved to objects. Going from 3 to 4
    // is a rise within the loaded maximum of 6, so it must announce a streak.
    read->SetMultiplier(4);
    read->GlowBlue();
    EXPECT_EQ(gBandTrackLog, (std::vector<std::string>{"new_streak.trig", "show_blue.trig"}));
  }
}

TEST_F(StreakMeterTest, TheCurrentFormIsBigEndianAndAnInstanceStoresNoNames) {
  mMeter->SetMultiplier(2);
  MemStream inner;
  mMeter->Save(inner);
  const std::string b = Buffer(inner);
  ASSERT_GE(b.size(), 16u);
  // Four 32-bit numbers, high byte first: revision 2, multiplier 2, band multiplier 1, maximum 4.
  // The length is passed because the zero bytes would otherwise end the string at once.
  EXPECT_EQ(b.substr(0, 16), std::string("\0\0\0\2\0\0\0\2\0\0\0\1\0\0\0\4", 16));
  // Held in the HUD's directory: straight on to the render directory's data.
  MemStream dirOnly;
  mMeter->RndDir::Save(dirOnly);
  EXPECT_EQ(b.substr(16), Buffer(dirOnly));

  StreakMeter* root = Own(new StreakMeter);
  root->SetName("root", root);
  Triggers(root, {"new_streak.trig"});
  root->SyncObjects();
  MemStream own;
  root->Save(own);
  EXPECT_NE(Buffer(own).find("new_streak.trig"), std::string::npos);
}

TEST_F(StreakMeterTest, ALaterRevisionIsRefused) {
  StreakMeter* read = Own(new StreakMeter);
  read->SetName("read", read);
  MemStream s;
  // Revision 3 is one past the newest known. The nines must not reach the fields, so the
  // multiplier is still 1 after the refused load.
  s << int32_t(3) << int32_t(9) << int32_t(9) << int32_t(9);
  s.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  read->Load(s);
  EXPECT_TRUE(notices.Saw("StreakMeterDir revision 3"));
  EXPECT_EQ(read->Multiplier(), 1);
}

}  // namespace
