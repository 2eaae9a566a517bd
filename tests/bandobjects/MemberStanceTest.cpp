// Band member stances: the script messages that set a stance, and which clip each starts on which
// driver with which mode; the default groups; the offset of an override; stepping out and back in
// and a camera teleport in the middle of a step; the flags' text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemberTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {

// A script of messages from a freshly entered member, and what the drivers' newest clips are
// afterwards ("clip/mode").
struct StanceCase {
  const char* what;
  bool addDriver;
  // One inner vector is one message: its name as a symbol, then its arguments. The receiver is
  // left out, since the test puts the member in front.
  std::vector<std::vector<DataNode>> msgs;
  // Expected as Newest writes it, "clip/mode", with "-" for a driver that plays nothing or is not
  // there.
  const char* main;
  const char* add;
  int flags;
};

class MemberStanceTest : public MemberTest, public testing::WithParamInterface<StanceCase> {};

// A bare literal in a message reaches DataNode as a const char*, so message names and symbol
// arguments have to go through this to become symbols.
DataNode S(const char* s) { return DataNode(Symbol(s)); }

TEST_P(MemberStanceTest, MessagesStartTheClipsOfTheStance) {
  const StanceCase& c = GetParam();
  // The add driver is named into the member before Enter, so the whole script runs with it
  // present. Without one, add stays null and Newest gives "-".
  CharDriver* add = c.addDriver ? MakeAddDriver() : nullptr;
  mMember->Enter();
  for (const std::vector<DataNode>& m : c.msgs) {
    DataArrayPtr msg;
    // One node more than the script's row, for the receiver in node 0. {set_play, 0x1000} thus
    // becomes three nodes, with the name in node 1 and the level in node 2.
    msg->Resize(int(m.size()) + 1);
    msg->Node(0) = DataNode(static_cast<Cvn::Object*>(mMember));
    for (size_t i = 0; i < m.size(); i++) msg->Node(int(i) + 1) = m[i];
    // The handlers used here answer the integer 0. On a mismatch the message's own name is
    // printed, which is why m[0] must be a symbol.
    EXPECT_EQ(mMember->Handle(msg.Ptr(), true).Int(), 0) << m[0].Sym().Str();
  }
  EXPECT_EQ(Newest(mMain), c.main);
  EXPECT_EQ(Newest(add), c.add);
  EXPECT_EQ(mMember->PlayFlagsValue(), c.flags);
}

// The flags are the level joined with the lean: 0x1000 and a lean in of 0x100 make 0x1100, the
// flags of stand_ir_s. Leaning out puts 0x200 in place of 0x100, so 0x4100 becomes 0x4200 and
// stand_im_ns fits. The digit after the slash is the start mode: 2 for a plain override, 1 when
// its last argument asks for a blend, 3 for a change of level or lean. In the P row of "sit" the
// main set has a fitting sit_p too, yet "still" is expected there because the add driver takes the
// pose.
INSTANTIATE_TEST_SUITE_P(
    Table, MemberStanceTest,
    testing::Values(
        StanceCase{"an override snaps into the group", false,
                   {{S("set_play"), 0x1000}, {S("set_leanin"), 1}, {S("override_group"), "stand"}}, "stand_ir_s/2", "-",
                   0x1100},
        StanceCase{"the mode choice blends in", false,
                   {{S("set_play"), 0x1000}, {S("set_leanin"), 1}, {S("override_group"), "stand", 0, 1}},
                   "stand_ir_s/1", "-", 0x1100},
        StanceCase{"set_play replaces the level and plays with mode 3", false,
                   {{S("set_play"), 0x1000}, {S("set_leanin"), 1}, {S("override_group"), "stand"}, {S("set_play"), 0x4000}},
                   "stand_im_s/3", "-", 0x4100},
        StanceCase{"set_leanin 0 swaps S for NS", false,
                   {{S("set_play"), 0x4000}, {S("set_leanin"), 1}, {S("override_group"), "stand"}, {S("set_leanin"), 0}},
                   "stand_im_ns/3", "-", 0x4200},
        StanceCase{"an unchanged stance whose clip has every bit starts nothing", false,
                   {{S("set_play"), 0x1000}, {S("set_leanin"), 1}, {S("override_group"), "stand"}, {S("set_play"), 0x1000}},
                   "stand_ir_s/2", "-", 0x1100},
        StanceCase{"an empty group standing without instrument is mic_stand", false,
                   {{S("override_group"), ""}}, "mic_stand_a/2", "-", 0},
        StanceCase{"realtime_idle always chooses IR", false,
                   {{S("set_play"), 0x10000}, {S("set_leanin"), 1}, {S("override_group"), "realtime_idle"}}, "rt_ir/2",
                   "-", 0x10100},
        StanceCase{"song_dlc groups ignore level and lean", false,
                   {{S("set_play"), 0x10000}, {S("set_leanin"), 1}, {S("override_group"), "song_dlc_one"}}, "dlc_a/2",
                   "-", 0x10100},
        StanceCase{"sit with P plays on the add driver, still on the main one", true,
                   {{S("set_play"), 0x10000}, {S("set_leanin"), 1}, {S("override_group"), "sit"}}, "still/2",
                   "add_sit_p/2", 0x10100},
        StanceCase{"sit with I plays on the main driver, still on the add one", true,
                   {{S("set_play"), 0x2000}, {S("set_leanin"), 1}, {S("override_group"), "sit"}}, "sit_i/2", "still/2",
                   0x2100},
        StanceCase{"clear_group empties both drivers", true,
                   {{S("set_play"), 0x2000}, {S("override_group"), "sit"}, {S("clear_group")}}, "-", "-", 0x2000},
        StanceCase{"a group the clip set lacks plays nothing", false,
                   {{S("set_play"), 0x1000}, {S("set_leanin"), 1}, {S("override_group"), "stand"},
                    {S("override_group"), "no_such_group"}},
                   "stand_ir_s/2", "-", 0x1100}));

// Enter is not called and no group is overridden, so the answer comes from the selected instrument
// and the stand flag alone.
TEST_F(MemberStanceTest, TheDefaultGroupFollowsTheInstrumentAndTheStandFlag) {
  struct Case {
    const char* path;  // null: the microphone
    bool stand;
    const char* group;
  };
  // The piano and the guitar come once standing and once sitting, so a pair differs in the flag
  // only. The guitar gets the plain names, while the piano, the sitar and the microphone have
  // their own prefixes.
  const Case cases[] = {
      {nullptr, true, "mic_stand"},   {nullptr, false, "mic_sit"},
      {"char/inst/piano_grand.vesk", true, "keys_stand"}, {"char/inst/piano_grand.vesk", false, "keys_sit"},
      {"char/inst/sitar01.vesk", false, "sitar_sit"},     {"char/inst/guitar.vesk", true, "stand"},
      {"char/inst/guitar.vesk", false, "sit"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    if (c.path) {
      // Names cycle through inst0 to inst3. The table has five instrument rows, so the last guitar
      // takes inst0 again.
      std::string name = "inst" + std::to_string(n++ % 4);
      // The name must be free before the next instrument takes it. This matters for the fifth
      // instrument, which finds the first piano still under inst0.
      if (Cvn::Object* old = mMember->FindObject(name.c_str(), false)) delete old;
      Character* inst = MakeInstrument(name.c_str(), c.path);
      mMember->LoadedInstrument(inst);
      mMember->SelectInstrument(-1);
      // n has already been raised, so n - 1 is this instrument's number: for the fifth, (5 - 1) %
      // 4 = 0, matching inst0.
      mMember->SelectInstrument((n - 1) % 4);
    } else {
      mMember->SelectInstrument(-1);
    }
    mMember->SetStand(c.stand);
    EXPECT_STREQ(mMember->GetDefaultGroup(), c.group);
  }
}

TEST_F(MemberStanceTest, AnOverrideAtAnOffsetEntersTheClipThatFarIn) {
  // The clip runs from beat 0 to 8 and has its event at beat 3, which leaves room for the furthest
  // entry tested, beat 7.
  Clip(mMainSet, "hit_clip", 0)->AddFrameEvent(Symbol("hit"), 3);
  Make<CharClipGroup>("hits", mMainSet)->AddClip(mMainSet->Find<CharClip>("hit_clip", false));
  struct Case {
    // The offset counts from the event if the clip has it, else from the clip's start. Seconds are
    // turned into beats at the clip's rate: 2 seconds are 4 beats, so from "hit" the entry is 3 +
    // 4 = 7, and from "missing" it is 0 + 4 = 4. One beat past "hit" is 3 + 1 = 4.
    float offset;
    int units;
    const char* event;
    float beat;
  };
  // The clips run at 2 beats a second from beat 0.
  const Case cases[] = {{2, kTaskSeconds, "", 4}, {2, kTaskBeats, "", 2}, {2, kTaskSeconds, "hit", 7},
                        {1, kTaskBeats, "hit", 4}, {2, kTaskSeconds, "missing", 4}};
  mMember->Enter();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.units << " " << c.event);
    // The rows all play the same clip, so the driver is emptied first; otherwise First() could
    // still be the clip of the row before.
    mMain->Clear();
    Send({S("override_group"), "hits", 0, 0, c.offset, c.units, S(c.event)});
    ASSERT_NE(mMain->First(), nullptr);
    // No frame is run after the message, so this is the beat of entry itself and not one the
    // driver has advanced to.
    EXPECT_FLOAT_EQ(mMain->First()->Beat(), c.beat);
  }
}

TEST_F(MemberStanceTest, StepOutMovesTheWaypointBackAndPlaysAStepClipAndStepInReturns) {
  Waypoint* own = Make<Waypoint>("body.way");
  mMember->SetWaypoint(own);
  mMember->SyncObjects();
  mMember->Enter();
  Waypoint spot;
  Transform home;
  home.Reset();
  home.m.x.Set(0, 1, 0);  // facing along world -x: its y axis is (-1, 0, 0)
  home.m.y.Set(-1, 0, 0);
  home.v.Set(10, 5, 0);
  spot.SetLocalXfm(home);
  // The member's own waypoint takes over the spot's placing, which the next check confirms before
  // the step is measured from it.
  mMember->Teleport(&spot);
  ExpectNear(own->WorldXfm().v, Vector3(10, 5, 0));

  Send({S("step_out")});
  EXPECT_EQ(own->WorldXfm().v.x, 10) << "only asked for; the poll takes it";
  Frame();
  EXPECT_FALSE(mMember->SteppedIn());
  // Back means against the facing: the y axis is (-1, 0, 0), so a step of 42 units takes x from 10
  // to 10 + 42 = 52 and leaves y alone.
  ExpectNear(own->WorldXfm().v, Vector3(52, 5, 0));
  EXPECT_EQ(Newest(mMain), "step_out_a/1");
  EXPECT_EQ(mMember->StepClip(), mMainSet->Find<CharClip>("step_out_a", false));

  Send({S("step_in")});
  Frame();
  EXPECT_FALSE(mMember->SteppedIn()) << "the step clip still plays";
  // Emptying the driver stands for the step clip running out. The step in asked for earlier is
  // still pending, and the next poll takes it without a second message.
  mMain->Clear();
  Frame();
  EXPECT_TRUE(mMember->SteppedIn());
  ExpectNear(own->WorldXfm().v, Vector3(10, 5, 0));
  EXPECT_EQ(Newest(mMain), "step_in_a/1");
}

TEST_F(MemberStanceTest, ACameraTeleportCancelsAStepAndReplaysTheGroup) {
  Waypoint* own = Make<Waypoint>("body.way");
  mMember->SetWaypoint(own);
  mMember->SyncObjects();
  mMember->Enter();
  Send({S("set_play"), 0x1000});
  Send({S("set_leanin"), 1});
  // The last argument asks for a blend, mode 1, so the mode 2 seen after the camera teleport can
  // only come from the replay.
  Send({S("override_group"), "stand", 0, 1});
  Send({S("step_out")});
  Frame();
  ASSERT_EQ(Newest(mMain), "step_out_a/1");
  Send({S("cam_teleport"), 0});
  EXPECT_TRUE(mMember->CamTeleported());
  EXPECT_EQ(mMember->StepClip(), nullptr);
  EXPECT_EQ(Newest(mMain), "stand_ir_s/2");
  // Camera-teleported, steps move the waypoint but play no step clip.
  Send({S("step_in")});
  Frame();
  // One frame is enough here, unlike after an ordinary step out, because the teleport left no step
  // clip to wait for.
  EXPECT_TRUE(mMember->SteppedIn());
  EXPECT_EQ(mMember->StepClip(), nullptr);
  // The whole driver is searched, not just its newest clip, so a step clip queued behind the
  // stance would be caught too.
  EXPECT_EQ(mMain->FindClip(mMainSet->Find<CharClip>("step_in_a", false)), nullptr);
}

TEST_F(MemberStanceTest, AStanceChangeDuringAStepWaitsBehindItUnlessTheGroupChanges) {
  // No waypoint is given to this member; the step out still plays its clip.
  mMember->SyncObjects();
  mMember->Enter();
  Send({S("set_play"), 0x1000});
  Send({S("set_leanin"), 1});
  Send({S("override_group"), "stand", 0, 1});
  Send({S("step_out")});
  Frame();
  ASSERT_EQ(Newest(mMain), "step_out_a/1");
  // The step clip is the newest one playing: the new stance waits behind it with mode 4.
  Send({S("set_play"), 0x4000});
  // The level changes and the lean stays, 0x4000 with 0x100, so stand_im_s is chosen. Newest shows
  // it although it is only waiting, since it was started last.
  EXPECT_EQ(Newest(mMain), "stand_im_s/4");
  Frame();
  // Still behind the step: a further change of the same group takes the waiting one's place.
  Send({S("set_play"), 0x10000});
  EXPECT_EQ(Newest(mMain), "stand_p_s/4");
  // The waiting clip is replaced rather than added to, so quick changes of stance do not pile up
  // behind the step.
  EXPECT_EQ(mMain->FindClip(mMainSet->Find<CharClip>("stand_im_s", false)), nullptr);
  EXPECT_EQ(mMember->PlayFlagsValue(), 0x10100);
  EXPECT_NE(mMember->StepClip(), nullptr);
  // A new group cancels the step and replays at once.
  Send({S("override_group"), "mic_stand"});
  EXPECT_EQ(mMember->StepClip(), nullptr);
  EXPECT_EQ(Newest(mMain), "mic_stand_a/2");
}

TEST_F(MemberStanceTest, LongGroupNamesAreCutTo63CharactersWithANotice) {
  const std::string longName(100, 'g');
  mMember->Enter();
  // Three ways of setting a name follow: the message, the direct call and the property. Each must
  // cut the 100 characters to 63 and give its own notice, hence the count of 3 at the end.
  NoticeCatcher notices;
  Send({S("override_group"), longName.c_str()});
  EXPECT_EQ(std::string(mMember->GroupName()), longName.substr(0, 63));
  mMember->SetSongGroup(longName.c_str());
  EXPECT_EQ(std::string(mMember->SongGroup()), longName.substr(0, 63));
  DataArrayPtr path;
  // A property path is an array of symbols; a single node names a property of the member itself.
  path->Resize(1);
  path->Node(0) = S("group_name");
  mMember->SetProperty(path.Ptr(), DataNode(longName.c_str()));
  EXPECT_EQ(std::string(mMember->GroupName()), longName.substr(0, 63));
  EXPECT_EQ(notices.CountOf("63"), 3);
}

TEST_F(MemberStanceTest, FlagStringNamesEachBitInOrder) {
  // The order is not that of the bit values: IR (0x1000) comes before S (0x100), and PH (0x40000)
  // after NS (0x200). Bits without a name are gathered as hex at the end, so 0x1001 gives
  // "IR|0x1", and zero is written "0x0" rather than left blank.
  const std::pair<int, const char*> cases[] = {{0x1100, "IR|S"},   {0, "0x0"},          {0x1001, "IR|0x1"},
                                               {0x40300, "S|NS|PH"}, {0x3F000, "IR|I|IM|PM|P|PE"}, {0x80000, "0x80000"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(TqCharacter::FlagString(c.first).c_str(), c.second);
    // The script message has to give the same text as the static function.
    EXPECT_STREQ(Send({S("flag_string"), c.first}).Str(), c.second);
  }
}

}  // namespace
