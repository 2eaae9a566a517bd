// Composite characters' clips: when a state change starts a main clip and on which driver, what
// the choice flags are, group changes with offsets, events, overrides and pending replays, the
// matching character's recent clip, the face, clip-loader selections and the dircut list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompositeTestUtil.h"
#include "character/CharClipDriver.h"
#include "character/OutfitLoader.h"
#include "support/NoticeCatcher.h"

namespace {

// Puts a composite character into states, directly or through script messages, and checks which
// clip its drivers then hold. The fixture gives the main driver a clip set with the groups
// "stand", "realtime_idle" and "still"; a clip is eligible when its flags hold the requested bits,
// so the hex values decide each outcome. Whether a request starts anything depends on the group,
// the driver and the clip now playing, so tests call Advance between requests. Results are read as
// the newest clip's name, its play flags, or the driver entry's address where a name could not
// show a restart.
class CompositeClipsTest : public CompositeTest {
 protected:
  CompositeClipsTest() {
    mSet = MakeClips(mChar, "main.drv", "stand",
                     {{"stand_rock", 0x1170}, {"stand_bang", 0x1470}, {"stand_bang_play", 0x10470}});
    AddGroup(mSet, "realtime_idle", {{"idle_any", 0x1400}, {"idle_play", 0x10400}});
    AddGroup(mSet, "still", {{"still_a", 0}});
    mMain = mChar->Driver();
  }
  // The driver advanced so that its newest clip counts as playing.
  void Advance(CharDriver* d) {
    // The beat adds up over calls, so time only moves forward within a test; it also serves as the
    // seconds, giving one beat per second.
    mBeat += 0.25f;
    TheTaskMgr.SetSecondsAndBeat(mBeat, mBeat, false);
    d->Poll();
  }
  CharClipSet* mSet;
  CharDriver* mMain;
  float mBeat = 0;
};

TEST_F(CompositeClipsTest, AStateStartsAClipOnlyWhenSomethingChanged) {
  ASSERT_NE(mMain, nullptr);
  ASSERT_EQ(mChar->Driver(), mMain);
  // A new group plays; the tempo bits never take part in the choice.
  CharClipDriver* d = mChar->SetState("stand", 0x1420, 2, false);
  ASSERT_NE(d, nullptr);
  // The request needs 0x1000 and 0x400. Only stand_bang (0x1470) has both: stand_rock (0x1170)
  // lacks 0x400 and stand_bang_play (0x10470) lacks 0x1000.
  EXPECT_EQ(Newest(mMain), "stand_bang");
  Advance(mMain);
  // Same group, same driver, a playing clip holding every bit: nothing starts.
  EXPECT_EQ(mChar->SetState("stand", 0x1420, 2, false), nullptr);
  // Forced, it plays the group's next matching clip (the only one: the same again).
  EXPECT_NE(mChar->SetState("stand", 0x1420, 2, true), nullptr);
  Advance(mMain);
  // A bit the playing clip lacks: a new choice.
  EXPECT_NE(mChar->SetState("stand", 0x10420, 2, false), nullptr);
  EXPECT_EQ(Newest(mMain), "stand_bang_play");
  // "realtime_idle" always chooses with the state 0x1000.
  mChar->SetState("realtime_idle", 0x10420, 2, false);
  // Taken as given, 0x10420 would fit idle_play (0x10400). With the state replaced by 0x1000 it
  // needs 0x1400, which is idle_any.
  EXPECT_EQ(Newest(mMain), "idle_any");
  // An unknown group and a group without a matching clip play nothing, with a notice.
  NoticeCatcher notices;
  EXPECT_EQ(mChar->SetState("nowhere", 0x420, 2, false), nullptr);
  // No clip in the group has the bit 0x800.
  EXPECT_EQ(mChar->SetState("stand", 0x800, 2, false), nullptr);
  EXPECT_GE(notices.Count(), 2);
  EXPECT_EQ(Newest(mMain), "idle_any") << "the previous clip stays";
}

TEST_F(CompositeClipsTest, SittingPlayingStatesGoToTheAddDriverAndTheMainOnePlaysStill) {
  CharClipSet* addSet = MakeClips(mChar, "main_add.drv", "sit", {{"sit_play", 0x8400}});
  // Both sets need a "still" group, because whichever driver is not current plays from its own
  // set's one.
  AddGroup(addSet, "still", {{"add_still", 0}});
  AddGroup(mSet, "sit", {{"sit_main", 0x1400}});
  ASSERT_TRUE(mChar->HasAddDriver());
  // The 0x8000 bit sends the state to the add driver, where sit_play (0x8400) fits. The next
  // request, 0x1420, lacks that bit and returns to the main driver, leaving the add driver with
  // add_still.
  mChar->SetState("sit", 0x8420, 2, false);
  EXPECT_EQ(mChar->CurrentDriver(), mChar->AddDriver());
  EXPECT_EQ(Newest(mChar->AddDriver()), "sit_play");
  EXPECT_EQ(Newest(mMain), "still_a");
  mChar->SetState("sit", 0x1420, 2, false);
  EXPECT_EQ(mChar->CurrentDriver(), mMain);
  EXPECT_EQ(Newest(mMain), "sit_main");
  EXPECT_EQ(Newest(mChar->AddDriver()), "add_still");
}

TEST_F(CompositeClipsTest, FlagSettersAndMessagesRestateAsTheyShould) {
  mChar->SetState("stand", 0x1420, 2, false);
  Advance(mMain);
  // "set_play" replaces the state bits and plays with mode 1.
  Send(mChar, {S("set_play"), 0x10000});
  // The 0x1000 state gives way to 0x10000 while attitude 0x400 and tempo 0x20 stay: 0x1420 becomes
  // 0x10420.
  EXPECT_EQ(mChar->PlayFlags(), 0x10420);
  EXPECT_EQ(Newest(mMain), "stand_bang_play");
  // The low four bits of the play flags hold the mode; -1 makes an empty driver fail the check
  // instead of being dereferenced.
  EXPECT_EQ(mMain->FirstClip() ? mMain->First()->PlayFlags() & 0xF : -1, 1);
  Advance(mMain);
  const CharClipDriver* before = mMain->First();
  mChar->SetAttitude(0x400);
  EXPECT_EQ(mMain->First(), before) << "the same attitude restates nothing";
  mChar->SetProperty(Symbol("attitude"), DataNode(0x100));
  EXPECT_EQ(mChar->GetAttitude(), 0x100);
  // Each setter replaces only its own field: attitude 0x400 to 0x100 turns 0x10420 into 0x10120.
  // Tempo 0x20 to 0x40 and the guitar bit 0x200000 then give 0x210140.
  EXPECT_EQ(mChar->PlayFlags(), 0x10120);
  mChar->SetProperty(Symbol("tempo"), DataNode(0x40));
  Send(mChar, {S("set_guitar_flags"), 0x200000});
  EXPECT_EQ(mChar->PlayFlags(), 0x210140);
  Send(mChar, {S("set_h2h_location"), 0});
  Send(mChar, {S("set_h2h_location"), 7});
  Send(mChar, {S("set_h2h_mode"), 0});
  // Taken together, the three head-to-head messages add just 0x20000000 to the 0x210140 from
  // before.
  EXPECT_EQ(Send(mChar, {S("get_play_flags")}).Int(), 0x20210140);
}

TEST_F(CompositeClipsTest, GroupChangesStartAtAnOffsetOrANamedEvent) {
  CharClipSamples* clip = mSet->Find<CharClipSamples>("stand_bang", false);
  clip->SetStart(4);
  clip->SetBeatsPerSec(1.5f);
  // These flags make "stand" choose stand_bang, the clip whose start and speed were set above.
  mChar->SetPlayFlags(0x1420);
  const struct {
    int units;
    const char* event;
    // The clip starts at beat 4 and the offset is 2. With units 0 the offset is in seconds, so 2 *
    // 1.5 = 3 beats and the result is 7; with units 1 it is in beats, giving 6. The event name
    // "missing" leaves the offset in force.
    float beat;
  } cases[] = {{0, "", 7}, {1, "", 6}, {0, "missing", 7}};
  for (const auto& c : cases) {
    Send(mChar, {S("change_group"), "stand", 1, 0, 2.0f, c.units, S(c.event)});
    ASSERT_NE(mMain->First(), nullptr);
    EXPECT_FLOAT_EQ(mMain->First()->Beat(), c.beat) << c.units << " " << c.event;
    EXPECT_EQ(mMain->First()->PlayFlags() & 0xF, 2);
  }
  // "immediate" plays with mode 1.
  Send(mChar, {S("change_group"), "realtime_idle", 0, 1});
  EXPECT_EQ(mMain->First()->PlayFlags() & 0xF, 1);
}

TEST_F(CompositeClipsTest, OverridesAndPendingReplaysDecideTheNextGroupChange) {
  Send(mChar, {S("group_override"), "realtime_idle"});
  Send(mChar, {S("change_group"), "stand"});
  EXPECT_EQ(mChar->GroupName(), "realtime_idle");
  EXPECT_EQ(Newest(mMain), "idle_any");
  // Clearing drops the override and also empties the main driver, so the second half starts with
  // nothing playing.
  Send(mChar, {S("clear_group")});
  EXPECT_EQ(mChar->GroupOverride(), "");
  EXPECT_EQ(mMain->First(), nullptr);

  // A main clip whose default play flags say 0x10 in bits 4 to 7 forces the next change.
  CharClipSet* replaySet = mSet;
  AddGroup(replaySet, "once", {{"once_a", 0x1400}}, 0x10);
  mChar->SetPlayFlags(0x1420);
  Send(mChar, {S("change_group"), "once"});
  Advance(mMain);
  // "once" has a single clip, so its name could not tell a replay from no change; the driver
  // entry's address can.
  const CharClipDriver* first = mMain->First();
  // The character's own poll is what notices the playing clip's 0x10 and records the pending
  // replay. The next group change uses it up.
  mChar->Poll();
  EXPECT_TRUE(mChar->ReplayPending());
  Send(mChar, {S("change_group"), "once"});
  EXPECT_NE(mMain->First(), first) << "the same group played again";
  EXPECT_FALSE(mChar->ReplayPending());
}

TEST_F(CompositeClipsTest, TheMatchingCharacterPrefersAnotherClip) {
  CompositeCharacter* other = MakeRoot<CompositeCharacter>("other_guitar");
  CharClipSet* otherSet = MakeClips(other, "main.drv", "stand", {{"stand_bang", 0x1400}, {"stand_bang2", 0x1400}});
  (void)otherSet;
  // The spare group puts a stand_bang2 into this character's set, and the next line shares that
  // clip with "stand". Both characters then have two clips that fit 0x1420.
  AddGroup(mSet, "spare", {{"stand_bang2", 0x1470}});
  mSet->Find<CharClipGroup>("stand", false)->AddClip(mSet->Find<CharClip>("stand_bang2", false));
  mChar->SetType(Symbol("plain"));
  *DataVariable(Symbol("match")) = DataNode(other);
  // Entering reads the variable, so it has to be set first. The link is made on both sides.
  mChar->Enter();
  ASSERT_EQ(mChar->Matching(), other);
  EXPECT_EQ(other->Matching(), mChar);
  // This one plays stand_bang; the partner's own stand_bang becomes its most recent, so its next
  // choice is the other clip.
  mChar->SetState("stand", 0x1420, 2, false);
  EXPECT_EQ(Newest(mMain), "stand_bang");
  other->SetState("stand", 0x1420, 2, false);
  EXPECT_EQ(Newest(other->Driver()), "stand_bang2");
  *DataVariable(Symbol("match")) = DataNode(0);
  // The variable is global and would outlive this test's characters; entering again with 0 also
  // undoes the link.
  mChar->Enter();
  EXPECT_EQ(mChar->Matching(), nullptr);
}

TEST_F(CompositeClipsTest, TheFaceFirstTriesItsFaceClips) {
  // The plain clip comes first and has no flags, so getting smile_face shows that the 0x80000 bit
  // decided and not the order.
  CharClipSet* faceSet = MakeClips(mChar, "expression.drv", "smile", {{"smile_plain", 0}, {"smile_face", 0x80000}});
  (void)faceSet;
  ASSERT_NE(mChar->FaceDriver(), nullptr);
  Send(mChar, {S("change_face_group"), "smile"});
  EXPECT_EQ(mChar->FaceGroup(), "smile");
  EXPECT_EQ(Newest(mChar->FaceDriver()), "smile_face");
  EXPECT_EQ(mChar->FaceDriver()->First()->PlayFlags() & 0xF, 1);
  // The same group again changes nothing.
  const CharClipDriver* d = mChar->FaceDriver()->First();
  Send(mChar, {S("change_face_group"), "smile"});
  EXPECT_EQ(mChar->FaceDriver()->First(), d);
}

TEST_F(CompositeClipsTest, TheClipLoaderFollowsClipModeAttitudeAndTempo) {
  OutfitLoader* loader = Make<OutfitLoader>("clips.outfit", mSet);
  loader->SetType(Symbol("clips"));
  auto chosen = [&](OutfitLoader* l, const char* cat) {
    OutfitLoader::Category* c = l->FindCategory(Symbol(cat), false);
    // A missing category answers "?", which matches no expected outfit, so the check fails without
    // following a null pointer.
    return c ? std::string(c->OutfitName(c->mSelected).Str()) : std::string("?");
  };
  // Attitude picks the outfit, 0x400 banger and 0x100 rocker, and the clip mode picks which
  // categories get one. Mode 4 fills realtime and tempo, 3 realtime, 1 shell, 5 realtime and
  // finale, and 0 leaves all four at "none".
  const struct {
    int mode, attitude, tempo;
    const char *realtime, *tempoOutfit, *shell, *finale;
  } cases[] = {
      {4, 0x400, 0x20, "banger", "medium_banger", "none", "none"},
      {3, 0x100, 0x10, "rocker", "none", "none", "none"},
      {1, 0x400, 0x20, "none", "none", "shell", "none"},
      {5, 0x400, 0x20, "banger", "none", "none", "banger"},
      {0, 0x400, 0x20, "none", "none", "none", "none"},
  };
  for (const auto& c : cases) {
    mChar->SetClipMode(c.mode);
    mChar->SetPlayFlags(c.attitude | c.tempo);
    // The marks are cleared before each sync, so the dircut checks below prove that this sync set
    // them, whatever the mode.
    for (OutfitLoader::Category& cat : loader->Categories()) cat.mChanged = false;
    Send(mChar, {S("sync_clip_loader"), loader});
    SCOPED_TRACE(testing::Message() << "clip mode " << c.mode);
    EXPECT_EQ(chosen(loader, "realtime"), c.realtime);
    EXPECT_EQ(chosen(loader, "tempo"), c.tempoOutfit);
    EXPECT_EQ(chosen(loader, "shell"), c.shell);
    EXPECT_EQ(chosen(loader, "finale"), c.finale);
    EXPECT_TRUE(loader->FindCategory(Symbol("dircut"), false)->mChanged);
    EXPECT_TRUE(loader->FindCategory(Symbol("dircut1"), false)->mChanged);
  }
  // A play set keeps shell and finale off whatever the mode.
  ObjectDir* play = MakeRoot<ObjectDir>("band_play");
  OutfitLoader* playLoader = Make<OutfitLoader>("clips.outfit", play);
  playLoader->SetType(Symbol("clips"));
  // Modes 1 and 5 are the ones that filled shell and finale above, so "none" here must come from
  // the play set.
  for (int mode : {1, 5}) {
    mChar->SetClipMode(mode);
    mChar->SyncClipLoader(playLoader);
    EXPECT_EQ(chosen(playLoader, "shell"), "none");
    EXPECT_EQ(chosen(playLoader, "finale"), "none");
  }
  EXPECT_EQ(Send(mChar, {S("clips_loading")}).Int(), 0);
  // Not a loader: nothing.
  EXPECT_EQ(Send(mChar, {S("sync_clip_loader"), mSet}).Int(), 0);
}

TEST_F(CompositeClipsTest, TheDircutListIsSortedCappedAndSkipsRequiredGroups) {
  EXPECT_EQ(Send(mChar, {S("add_dircut"), "idle"}).Int(), 1);
  EXPECT_TRUE(mChar->Dircuts().empty()) << "required groups are always loaded";
  EXPECT_EQ(Send(mChar, {S("add_dircut"), "b"}).Int(), 1);
  EXPECT_EQ(Send(mChar, {S("add_dircut"), "a"}).Int(), 1);
  // Adding a listed group again still answers 1 but makes no second entry.
  EXPECT_EQ(Send(mChar, {S("add_dircut"), "b"}).Int(), 1);
  ASSERT_EQ(mChar->Dircuts().size(), 2u);
  EXPECT_EQ(mChar->Dircuts()[0], "a");
  EXPECT_EQ(mChar->Dircuts()[1], "b");
  AddGroup(mSet, "a", {});
  CharClipGroup* b = AddGroup(mSet, "b", {});
  // The digits after "dircut" index the sorted list a, b: 1 gives b, and no digits count as 0,
  // giving a. An index past the end, or one too large for an int, answers "none". With group flag
  // 1 the file name gains the suffix "_banger".
  const struct {
    const char* name;
    int groupFlags;
    const char* file;
  } files[] = {{"dircut1", 0, "b"}, {"dircut1", 1, "b_banger"}, {"dircut", 0, "a"}, {"dircut0", 0, "a"},
               {"dircut5", 0, "none"}, {"dircut99999999999999", 0, "none"}, {"dir", 0, "a"}};
  for (const auto& f : files) {
    b->SetGroupFlags(f.groupFlags);
    EXPECT_STREQ(Send(mChar, {S("get_dircut_file"), f.name}).Str(), f.file) << f.name;
  }
  // The two groups already listed plus g00 to g19 fill the list to its limit of 22. After that a
  // new name is refused with 0, while a listed one is still accepted.
  for (int i = 0; i < 20; i++) EXPECT_EQ(Send(mChar, {S("add_dircut"), MakeString("g%02d", i)}).Int(), 1);
  EXPECT_EQ(mChar->Dircuts().size(), 22u);
  EXPECT_EQ(Send(mChar, {S("add_dircut"), "z"}).Int(), 0) << "the 23rd distinct group";
  EXPECT_EQ(Send(mChar, {S("add_dircut"), "a"}).Int(), 1) << "one already listed";
  Send(mChar, {S("clear_dircuts")});
  EXPECT_TRUE(mChar->Dircuts().empty());
}

}  // namespace
