// TrackDir: seconds and distance, the cut-off, lanes and their transforms, scrolling, drawing
// live and stopped, the widgets of the tree, the messages and properties, and the stored form
// of every revision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedUnseen.h"
#include "track/TrackTestUtil.h"
#include "ui/PanelDir.h"

namespace {

// Tests drive a TrackDir through its setters, messages, properties and streams, then read back
// numbers, transforms, widget instances or recorded draws. MakeTrack gives them a running track at
// 10 units a second, with its far end at 10, its near end at -3 and five lanes, and the expected
// figures follow from those. Song time comes from SetNow, and what depends on it by frame, the
// scroll and the letting go of passed widgets, is looked at after Poll. Directories made with new
// instead of MakeTrack go into mOwned. The stored form is tested both with streams built by
// OldTrack, field by field, and with the track's own Save.
class TrackDirTest : public TrackSceneTest {};

// Seconds are distance over the scale: 10 / 10 gives 1 at the far end and -3 / 10 gives -0.3 at
// the near one. At song time 3 the cut-off is 3 * 10 - 3 = 27.
TEST_F(TrackDirTest, SecondsAndDistanceFollowTheScaleAndLimits) {
  TrackDir* t = MakeTrack();
  EXPECT_EQ(t->YPerSecond(), 10.0f);
  EXPECT_EQ(t->TopY(), 10.0f);
  EXPECT_EQ(t->BottomY(), -3.0f);
  EXPECT_FLOAT_EQ(t->TopSeconds(), 1.0f);
  EXPECT_FLOAT_EQ(t->BottomSeconds(), -0.3f);
  EXPECT_FLOAT_EQ(t->SecondsToY(2.5f), 25.0f);
  EXPECT_FLOAT_EQ(t->YToSeconds(25.0f), 2.5f);
  EXPECT_FLOAT_EQ(t->ViewTimeSeconds(), 1.0f);
  SetNow(3);
  EXPECT_FLOAT_EQ(t->CutOffY(), 27.0f) << "the near end follows the song clock";
}

// The new scale is the far end over the seconds asked for: 10 / 2 = 5 and 10 / 0.5 = 20. Zero and
// negative speeds leave the scale at 10, so the view stays 1 second.
TEST_F(TrackDirTest, ScrollSpeedIsTheLookAheadAndIgnoresWhatIsNotPositive) {
  struct Case {
    float seconds;
    float yPerSecond;
    float view;
  } cases[] = {{2, 5, 2}, {0, 10, 1}, {-1, 10, 1}, {0.5f, 20, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll speed " << c.seconds);
    TrackDir* t = MakeTrack();
    t->SetScrollSpeed(c.seconds);
    EXPECT_FLOAT_EQ(t->YPerSecond(), c.yPerSecond);
    EXPECT_FLOAT_EQ(t->ViewTimeSeconds(), c.view);
  }
  TrackDir* t = MakeTrack();
  // The property is stored without the setter's check, which makes it the way to get a scale of
  // zero in here.
  t->SetProperty(Symbol("y_per_second"), DataNode(0.0f));
  EXPECT_EQ(t->ViewTimeSeconds(), 0.0f) << "no division by a scale that is not positive";
}

// Setting lane 4 on a directory with no lanes makes five, and the four before it are filled with
// (0, 0).
TEST_F(TrackDirTest, LanesGrowAsSetAndPlaceWidgetTransforms) {
  TrackDir* t = new TrackDir;
  t->SetName("bare", t);
  mOwned.push_back(t);
  t->SetSlotPosition(4, SlotPosition{3, 1});
  ASSERT_EQ(t->Slots().size(), 5u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(t->Slots()[size_t(i)].x, 0.0f);
    EXPECT_EQ(t->Slots()[size_t(i)].z, 0.0f);
  }
  Transform slot, widget, seconds;
  t->MakeSlotXfm(4, slot);
  t->MakeWidgetXfm(4, 1.5f, widget);
  t->MakeSecondsXfm(1.5f, seconds);
  // The lane transform has no time in it, so y is put in by hand, 1.5 * 10 = 15, before the two
  // are compared whole.
  slot.v.y = t->SecondsToY(1.5f);
  EXPECT_EQ(widget, slot) << "a widget transform is the lane's with y at the time";
  EXPECT_EQ(seconds, TrackAt(0, 15, 0));
  Cvn::Matrix3 identity;
  identity.Identity();
  EXPECT_EQ(widget.m, identity);
}

// A bad lane still gives a usable transform: x and z stay 0, and the widget form keeps its y of 1
// * 10 = 10. What must not change is the list of lanes.
TEST_F(TrackDirTest, ALaneOutsideTheSlotsIsToldAndWritesNothing) {
  TrackDir* t = MakeTrack();
  NoticeCatcher notices;
  for (int slot : {-1, 5, 1000}) {
    Transform xfm;
    t->MakeWidgetXfm(slot, 1, xfm);
    EXPECT_EQ(xfm, TrackAt(0, 10, 0));
    // The same transform is passed again with y at 10 from the call before, so the expected 0
    // shows that it is overwritten even for a bad lane.
    t->MakeSlotXfm(slot, xfm);
    EXPECT_EQ(xfm, TrackAt(0, 0, 0));
  }
  // Three bad lanes with two calls each give one notice a call; the negative SetSlotPosition below
  // adds the seventh.
  EXPECT_EQ(notices.Count(), 6);
  t->SetSlotPosition(-2, SlotPosition{1, 1});
  EXPECT_EQ(t->Slots().size(), 5u);
  EXPECT_EQ(notices.Count(), 7);
}

// The frame is song seconds times the scale, so each step can be checked by hand: 2 * 10 = 20,
// then 2 * 5 = 10 after the setter, and 4 * 10 = 40 once it runs again at second 4.
TEST_F(TrackDirTest, TheAnimGroupScrollsWithTheSongWhileRunning) {
  TrackDir* t = MakeTrack();
  RndGroup* anim = Make<RndGroup>("scroll.grp", t);
  t->SetAnimGroup(anim);
  SetNow(2);
  t->Poll();
  EXPECT_FLOAT_EQ(anim->GetFrame(), 20.0f) << "one frame a unit of track distance";
  t->SetProperty(Symbol("y_per_second"), DataNode(4.0f));
  EXPECT_FLOAT_EQ(anim->GetFrame(), 20.0f) << "the property is set raw";
  t->SetYPerSecond(5);
  EXPECT_FLOAT_EQ(anim->GetFrame(), 10.0f) << "the setter poses the group at once";
  // One second of look-ahead over a far end of 10 brings the scale back to 10, but the group keeps
  // its old frame of 10 until Poll works out 2 * 10.
  t->SetScrollSpeed(1);
  EXPECT_FLOAT_EQ(anim->GetFrame(), 10.0f) << "the scroll speed waits for the next poll";
  t->Poll();
  EXPECT_FLOAT_EQ(anim->GetFrame(), 20.0f);
  t->Handle(Message(Symbol("toggle_running")), true);
  EXPECT_FALSE(t->Running());
  EXPECT_EQ(anim->GetFrame(), 0.0f) << "stopping puts the group back at its start";
  SetNow(4);
  t->Poll();
  EXPECT_EQ(anim->GetFrame(), 0.0f) << "a stopped track does not scroll";
  t->ToggleRunning();
  t->Poll();
  EXPECT_FLOAT_EQ(anim->GetFrame(), 40.0f);
}

// Where nobody sees the board its scroll is left as it is, but what has passed its end is still let
// go: a widget added to at every repetition of a loop would otherwise grow for the session.
TEST_F(TrackDirTest, WhatPassesTheEndIsLetGoWhetherOrNotAnybodySees) {
  for (bool unseen : {false, true}) {
    SCOPED_TRACE(unseen ? "unseen" : "watched");
    ScopedUnseen seeing(unseen);
    ASSERT_EQ(SystemHostUnseen(), unseen);
    TrackDir* t = MakeTrack(unseen ? "unseen" : "watched");
    TrackWidget* w = MakeWidget("mask", t);
    // This has to come before the instances are added, because synchronising empties the track's
    // widgets.
    t->SyncObjects();
    t->SetBottomY(20);  // the cut-off is 20 at song time 0
    SetNow(0);
    // At y 10 this one is already behind the cut-off of 20 and must go at the poll, while the one
    // at 25 must stay.
    w->AddInstance(TrackAt(0, 10, 0), 0);
    w->AddInstance(TrackAt(0, 25, 0), 0);
    t->Poll();
    EXPECT_EQ(Ys(w), std::vector<float>{25});
  }
}

// A track directory that notes its draw hooks among its draw group's draws.
class HookedTrackDir : public TrackDir {
 public:
  // The two hooks write to one log, and PostDraw adds how often mMesh has been drawn by then.
  // "post after 1" therefore proves that the mesh was drawn before PostDraw ran.
  void PreDraw() override { mLog.push_back("pre"); }
  void PostDraw() override {
    mLog.push_back(mMesh ? "post after " + std::to_string(mMesh->mDraws.size()) : "post");
  }
  std::vector<std::string> mLog;
  // Only looked at, not owned; while it is null PostDraw logs a plain "post".
  DrawnMesh* mMesh = nullptr;
};

TEST_F(TrackDirTest, ALiveTrackDrawsOnlyItsDrawGroupBetweenItsHooks) {
  auto* t = new HookedTrackDir;
  t->SetName("hooked", t);
  mOwned.push_back(t);
  DrawnMesh* onTrack = Make<DrawnMesh>("gem.mesh", t);
  DrawnMesh* offTrack = Make<DrawnMesh>("backdrop.mesh", t);
  RndGroup* group = Make<RndGroup>("draw.grp", t);
  group->AddObject(onTrack);
  t->mMesh = onTrack;
  t->SyncObjects();
  t->SetDrawGroup(group);
  RndCam* cam = Make<RndCam>("track.cam", t);
  t->SetCam(cam);
  RndCam* previous = Make<RndCam>("world.cam", t);
  // A camera other than the track's own has to be current beforehand, or the check that it is put
  // back would prove nothing.
  previous->Select();

  t->DrawShowing();
  EXPECT_EQ(t->mLog, (std::vector<std::string>{"pre", "post after 1"}));
  EXPECT_EQ(offTrack->mDraws.size(), 0u) << "only the draw group is drawn while live";
  EXPECT_EQ(RndCam::sCurrent, previous) << "the camera before is selected again";

  group->SetShowing(false);
  t->DrawShowing();
  EXPECT_EQ(t->mLog.size(), 2u) << "a hidden draw group draws nothing, hooks included";

  // Shown again first, so that the log staying at two entries is due to the track being stopped
  // and not to the hidden group.
  group->SetShowing(true);
  t->ToggleRunning();
  t->DrawShowing();
  EXPECT_EQ(t->mLog.size(), 2u) << "stopped, as the root of its file, it draws as a panel directory";
  EXPECT_EQ(offTrack->mDraws.size(), 1u);
}

TEST_F(TrackDirTest, WidgetsOfTheTreeAreClearedAllOrFillsByName) {
  TrackDir* t = MakeTrack();
  // The names probe the edges of the match: "gem_mash" and "drum_mash_1" are emptied, the two
  // ending in "mas" are not, and "gem_smasher" is kept although it contains "mash", since it lacks
  // "_mash".
  const char* names[] = {"gem_mash", "drum_mash_1", "gem_mas", "drum_mas", "gem_smasher"};
  std::vector<TrackWidget*> widgets;
  for (const char* n : names) widgets.push_back(MakeWidget(n, t));
  auto fill = [&] {
    for (TrackWidget* w : widgets) w->AddInstance(TrackAt(0, 5, 0), 0);
  };
  fill();
  t->ClearAllFillWidgets();
  std::vector<int> left;
  for (TrackWidget* w : widgets) left.push_back(w->Instances().size());
  EXPECT_EQ(left, (std::vector<int>{0, 0, 1, 1, 1}));
  fill();
  t->Handle(Message(Symbol("clear_all")), true);
  for (TrackWidget* w : widgets) EXPECT_TRUE(w->Instances().empty()) << w->Name();
  fill();
  t->SyncObjects();
  for (TrackWidget* w : widgets) EXPECT_TRUE(w->Instances().empty()) << "a synchronised track shows no stale notes";
}

// The instance lands at the song position plus the far end, 2 * 10 + 10 = 30, with x and z taken
// from lane 1.
TEST_F(TrackDirTest, ATestWidgetEntersAtTheFarEndOfAValidLaneWhileRunning) {
  TrackDir* t = MakeTrack();
  TrackWidget* w = MakeWidget("gem", t);
  SetNow(2);
  DataNode r = t->Handle(Message(Symbol("add_test_widget"), DataNode(w), DataNode(1)), true);
  EXPECT_EQ(r.Int(), 0);
  ASSERT_EQ(w->Instances().size(), 1);
  EXPECT_EQ(w->Instances().front().xfm.v, Vector3(-2, 30, 0.5f));
  for (int slot : {-1, 5}) t->AddTestWidget(w, slot);
  t->AddTestWidget(nullptr, 0);
  // The object passed here is the track itself, which is no TrackWidget, so the message must add
  // nothing.
  t->Handle(Message(Symbol("add_test_widget"), DataNode(t), DataNode(0)), true);
  t->ToggleRunning();
  t->AddTestWidget(w, 0);
  EXPECT_EQ(w->Instances().size(), 1) << "bad lanes, no widget and a stopped track add nothing";
}

TEST_F(TrackDirTest, LanesAreAnArrayPropertyOfRecords) {
  TrackDir* t = MakeTrack();
  EXPECT_EQ(t->Property(Symbol("slots"), true)->Int(), 5) << "the array answers its size";
  t->InsertProperty(DataArrayPtr(Symbol("slots"), DataNode(0)).Ptr(), DataNode(0));
  ASSERT_EQ(t->Slots().size(), 6u);
  EXPECT_EQ(t->Slots()[0].x, 0.0f) << "a new entry starts at (0, 0)";
  t->SetProperty(DataArrayPtr(Symbol("slots"), DataNode(0), Symbol("z")).Ptr(), DataNode(2.5f));
  EXPECT_EQ(t->Slots()[0].z, 2.5f);
  // The insert at 0 moved the lanes up by one, so the former lane 0 with x -4 is now found at
  // index 1.
  EXPECT_EQ(t->Property(DataArrayPtr(Symbol("slots"), DataNode(1), Symbol("x")).Ptr(), true)->Float(), -4.0f);
  t->RemoveProperty(DataArrayPtr(Symbol("slots"), DataNode(0)).Ptr());
  EXPECT_EQ(t->Slots().size(), 5u);
  t->SetProperty(Symbol("warn_on_resort"), DataNode(1));
  EXPECT_TRUE(t->WarnOnResort());
}

// ---- The stored form ------------------------------------------------------------------------

// A track directory of a revision: the revision, the panel directory's part as the engine writes
// it, then the track fields that revision has, and a marker after them.
void OldTrack(MemStream& s, int32_t rev) {
  // The order of the writes is the format. The two blocks for revision 1 can't be joined, because
  // the revision 2 name lies between them, and the revision 5 byte comes before the fields that
  // revision 4 brought in.
  s << rev;
  PanelDir part;
  part.SetName("old", &part);
  part.Save(s);
  if (rev >= 1) s << "draw.grp";
  if (rev >= 2) s << "anim.grp";
  if (rev >= 1) s << 8.0f << 16.0f << -4.0f;
  // A count of two, then x and z for each lane.
  if (rev >= 3) s << int32_t(2) << 1.0f << 0.25f << -1.0f << 0.5f;
  if (rev >= 5) s << uint8_t(7);
  // A string and a number that no expectation looks at; they are here because the load must still
  // step over them to reach the marker.
  if (rev >= 4) s << "dropped" << int32_t(42);
  s << "after";
}

TEST_F(TrackDirTest, TrackDirectoriesOfEveryRevisionLoad) {
  for (int32_t rev : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    TrackDir* t = new TrackDir;
    t->SetName("old", t);
    mOwned.push_back(t);
    // The stream holds only the names of the groups, so objects with those names are put in the
    // directory before the load.
    RndGroup* draw = Make<RndGroup>("draw.grp", t);
    RndGroup* anim = Make<RndGroup>("anim.grp", t);
    // Lane and flag are set beforehand so that a revision without those fields can be seen to
    // leave them alone: x stays 9 below revision 3 and the flag stays false below 5.
    t->SetSlotPosition(0, SlotPosition{9, 9});
    t->SetProperty(Symbol("warn_on_resort"), DataNode(0));
    MemStream s;
    Bytes(s, [rev](MemStream& m) { OldTrack(m, rev); });
    t->Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after") << "every field of the revision is read, and no more";
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(t->DrawGroup(), rev >= 1 ? draw : nullptr);
    EXPECT_EQ(t->AnimGroup(), rev >= 2 ? anim : nullptr);
    EXPECT_EQ(t->YPerSecond(), rev >= 1 ? 8.0f : 10.0f);
    EXPECT_EQ(t->BottomY(), rev >= 1 ? -4.0f : -3.0f);
    ASSERT_EQ(t->Slots().size(), rev >= 3 ? 2u : 1u);
    EXPECT_EQ(t->Slots()[0].x, rev >= 3 ? 1.0f : 9.0f) << "older files keep the lanes there were";
    EXPECT_EQ(t->WarnOnResort(), rev >= 5) << "any non-zero byte is true";
  }
}

TEST_F(TrackDirTest, ASavedTrackReadsBackAndAnInstancedOneKeepsOnlyThePanelPart) {
  TrackDir* t = MakeTrack();
  t->SetDrawGroup(Make<RndGroup>("draw.grp", t));
  t->SetAnimGroup(Make<RndGroup>("anim.grp", t));
  t->SetScrollSpeed(4);
  t->SetProperty(Symbol("warn_on_resort"), DataNode(1));
  MemStream first;
  t->Save(first);
  first.Seek(0, BinStream::kSeekBegin);
  TrackDir* back = new TrackDir;
  back->SetName("back", back);
  mOwned.push_back(back);
  RndGroup* draw = Make<RndGroup>("draw.grp", back);
  Make<RndGroup>("anim.grp", back);
  back->Load(first);
  EXPECT_FALSE(first.Fail());
  EXPECT_EQ(back->DrawGroup(), draw);
  EXPECT_EQ(back->YPerSecond(), 2.5f);
  EXPECT_EQ(back->Slots().size(), 5u);
  EXPECT_EQ(back->Slots()[4].x, 4.0f);
  EXPECT_TRUE(back->WarnOnResort());
  MemStream second;
  back->Save(second);
  // Comparing the two saves byte for byte also covers stored fields that have no expectation of
  // their own above.
  EXPECT_EQ(std::string(first.Buffer(), size_t(first.BufferSize())),
            std::string(second.Buffer(), size_t(second.BufferSize())));

  // Inside another directory the track fields are the owner's business.
  TrackDir* inner = Make<TrackDir>("inner", t);
  inner->SetScrollSpeed(1);
  MemStream in;
  inner->Save(in);
  MemStream panel;
  // The expected size is built by hand from the revision number and the panel part. The qualified
  // call below skips the track's own Save, so equal sizes mean that no track field was written.
  panel << int32_t(5);
  inner->PanelDir::Save(panel);
  EXPECT_EQ(in.BufferSize(), panel.BufferSize());
}

TEST_F(TrackDirTest, ARevisionFromTheFutureIsToldAndReadNoFurther) {
  TrackDir* t = MakeTrack();
  NoticeCatcher notices;
  MemStream s;
  // Revision 6 is one above the newest that OldTrack writes. The scale keeping its 10 shows that
  // the track fields were left as they were.
  Bytes(s, [](MemStream& m) { m << int32_t(6) << int32_t(0); });
  t->Load(s);
  EXPECT_GE(notices.Count(), 1);
  EXPECT_EQ(Cvn::Object::NumRevs(), 0);
  EXPECT_EQ(t->YPerSecond(), 10.0f);
}

TEST_F(TrackDirTest, ACopyTakesTheTrackFieldsButNotTheRunningState) {
  TrackDir* t = MakeTrack();
  t->SetDrawGroup(Make<RndGroup>("draw.grp", t));
  t->SetScrollSpeed(5);
  t->SetProperty(Symbol("warn_on_resort"), DataNode(1));
  TrackDir* copy = MakeTrack("copy");
  copy->ToggleRunning();
  // Lane 7 makes the copy's list eight long, so ending with five shows that the lanes are replaced
  // and not merged.
  copy->SetSlotPosition(7, SlotPosition{});
  copy->Copy(t, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->DrawGroup(), t->DrawGroup());
  EXPECT_EQ(copy->YPerSecond(), 2.0f);
  EXPECT_EQ(copy->Slots().size(), 5u);
  EXPECT_TRUE(copy->WarnOnResort());
  // The source is running and the copy was stopped before Copy, so false here means that the copy
  // kept its own state.
  EXPECT_FALSE(copy->Running());
}

}  // namespace
