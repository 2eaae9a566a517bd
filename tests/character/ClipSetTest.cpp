// Clip sets (finding clips, listing and deleting by flags, the stored form of every layout) and
// the stored forms of drivers, servos and weight setters, older revisions included.
#include <gtest/gtest.h>

#include <string>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "character/CharWeightSetter.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Written after a record and read back after the load. A load that stops short or reads on gets
// other bytes here and fails the comparison.
constexpr uint32_t kClipSetEnd = 0xC0FFEE22;

// Null gives "", which lets the tables below write an expected missing clip as an empty name.
std::string ClipSetNameOf(Cvn::Object* o) { return o ? o->Name() : ""; }

// Arguments are placed from node 1, and node 0 is left as the resize made it. Sending find_clip
// with "walk" thus makes an array of three nodes.
DataNode ClipSetSend(Cvn::Object* o, std::initializer_list<DataNode> args) {
  DataArrayPtr msg;
  msg->Resize(int(args.size()) + 1);
  int i = 1;
  for (const DataNode& n : args) msg->Node(i++) = n;
  return o->Handle(msg.Ptr(), true);
}

// The set is a root directory of its own beside the fixture's character, so saving it writes a
// full record. Clips made in it are freed with it.
class ClipSetTest : public CharTest {
 protected:
  ClipSetTest() {
    mSet = new CharClipSet;
    mSet->SetName("clips", mSet);
  }
  ~ClipSetTest() override { delete mSet; }

  // Clips go into the fixture's set unless another directory is given. Each gets the end 4, which
  // gives it a length.
  CharClipSamples* Clip(const char* name, int flags, ObjectDir* in = nullptr) {
    CharClipSamples* c = Make<CharClipSamples>(name, in ? in : mSet);
    c->SetFlags(flags);
    c->SetEnd(4);
    return c;
  }
  // The directory part of a set without objects, as a root directory of type "filtering" saves it.
  static void DirPart(BinStream& s) {
    // The directory is named inside itself, so that it is saved as a root and not as part of
    // another. It can live on the stack because only its bytes are needed.
    ObjectDir d;
    d.SetName("old", &d);
    d.SetType(Symbol("filtering"));
    d.Save(s);
  }

  CharClipSet* mSet;
};

TEST_F(ClipSetTest, ANewSetHasItsDefaults) {
  EXPECT_EQ(mSet->Bpm(), 90);
  EXPECT_EQ(mSet->FilterFlags(), 0);
  EXPECT_EQ(mSet->PreviewCharacter(), nullptr);
  EXPECT_EQ(mSet->StartFrame(), 0);
  EXPECT_EQ(mSet->EndFrame(), 0);
  DataNode list = ClipSetSend(mSet, {Symbol("list_clips")});
  ASSERT_EQ(list.Type(), kDataArray);
  ASSERT_EQ(list.Array()->Size(), 1);
  // A listing begins with a null entry even when there are no clips, so its size is the number of
  // clips plus one and the clips start at index 1.
  EXPECT_EQ(list.Array()->GetObj(0), nullptr);
}

// A name may stand for a clip or for a group, in which case one of the group's clips is returned;
// the group here has only walk. An object is taken as it is, even from a directory below the set.
TEST_F(ClipSetTest, ClipsAreFoundByNameOrThroughTheirGroup) {
  CharClip* walk = Clip("walk", 0);
  ObjectDir* sub = Make<ObjectDir>("moves", mSet);
  CharClip* spin = Clip("spin", 0, sub);
  CharClipGroup* g = Make<CharClipGroup>("dances", mSet);
  g->AddClip(walk);
  EXPECT_EQ(mSet->FindClip(DataNode(Symbol("walk"))), walk);
  EXPECT_EQ(mSet->FindClip(DataNode(Symbol("dances"))), walk);
  EXPECT_EQ(mSet->FindClip(DataNode(static_cast<Cvn::Object*>(spin))), spin);
  EXPECT_EQ(mSet->FindClip(DataNode(Symbol("moves"))), nullptr) << "neither a clip nor a group";
  EXPECT_EQ(mSet->FindClip(DataNode(Symbol("nothing"))), nullptr);
  EXPECT_EQ(ClipSetSend(mSet, {Symbol("find_clip"), Symbol("walk")}).GetObj(), walk);
  delete sub;
}

TEST_F(ClipSetTest, ListingKeepsTheClipsWithEveryFilterFlagSortedByName) {
  Clip("c", 6);
  Clip("a", 7);
  Clip("b", 2);
  Clip("d", 0);
  // The filter 6 is the bits 4 and 2 together. Flags 6 and 7 have both, 2 lacks the 4, and 0 has
  // neither, so "c" and "a" remain. With the null entry that makes three, and "a" comes first
  // although it was made later.
  mSet->SetProperty(Symbol("filter_flags"), DataNode(6));
  DataNode list = ClipSetSend(mSet, {Symbol("list_clips")});
  ASSERT_EQ(list.Array()->Size(), 3);
  EXPECT_EQ(ClipSetNameOf(list.Array()->GetObj(1)), "a");
  EXPECT_EQ(ClipSetNameOf(list.Array()->GetObj(2)), "c");
}

// With true the clips that have flag 1 stay and the others go; with false it is the other way
// round. The locked clip has no flags, so in the first case it would go with "even" if its play
// flag did not hold it back.
TEST_F(ClipSetTest, DeletingByFlagsKeepsTheLockedAndTheOtherSide) {
  struct {
    bool matching;
    const char* kept;
  } cases[] = {{true, "odd"}, {false, "even"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.matching ? "matching" : "not matching");
    Clip("even", 2);
    Clip("odd", 1);
    CharClip* locked = Clip("locked", 0);
    locked->SetPlayFlags(kPlayLocked);
    mSet->DeleteFlags(1, 0, c.matching, 0);
    EXPECT_NE(mSet->Find<CharClip>(c.kept, false), nullptr);
    EXPECT_EQ(mSet->Find<CharClip>(c.matching ? "even" : "odd", false), nullptr);
    EXPECT_NE(mSet->Find<CharClip>("locked", false), nullptr);
    // Clears up for the next case, which makes clips of the same names again. For the one already
    // deleted, Find gives null and the delete does nothing.
    for (const char* n : {"even", "odd", "locked"}) delete mSet->Find<CharClip>(n, false);
  }
}

TEST_F(ClipSetTest, TheSetsOwnFieldsLoadBackAndStayOutOfEmbeddedCopies) {
  CharClip* walk = Clip("walk", 0);
  Clip("idle", 0);
  mSet->SetProperty(Symbol("preview_clip"), DataNode(static_cast<Cvn::Object*>(walk)));
  mSet->SetBpm(120);
  mSet->SetProperty(Symbol("filter_flags"), DataNode(3));
  mSet->SetProperty(Symbol("preview_walk"), DataNode(1));
  MemStream s;
  mSet->Save(s);
  s << kClipSetEnd;
  s.Seek(0, BinStream::kSeekBegin);
  CharClipSet back;
  back.SetName("back", &back);
  // The record stores the preview clip by name, so the loading set needs its own "walk" before the
  // load, or the name would have nothing to refer to.
  Clip("walk", 0, &back);
  back.PreLoad(s);
  back.PostLoad(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_EQ(end, kClipSetEnd);
  EXPECT_EQ(back.Bpm(), 120);
  EXPECT_EQ(back.FilterFlags(), 3);
  EXPECT_TRUE(back.PreviewWalk());
  EXPECT_EQ(ClipSetNameOf(back.PreviewClip()), "walk");
  // Inside another directory only the revision and the directory part are written.
  CharClipSet* inner = Make<CharClipSet>("inner.set");
  // A value other than the default 90, so that a record which wrongly included the set's own
  // fields would not match the expected bytes.
  inner->SetBpm(100);
  MemStream a, b;
  inner->Save(a);
  b << uint32_t(CharClipSet::kRev);
  // The qualified call writes the directory part alone. Without it the call would reach the set's
  // own Save again and compare the record with itself.
  static_cast<ObjectDir*>(inner)->ObjectDir::Save(b);
  EXPECT_EQ(Bytes(a), Bytes(b));
}

struct ClipSetRevCase {
  int rev;
  // What the load should leave. The record stores 6 for the filter from revision 20 and 120 for
  // the tempo from 21; older ones must keep the defaults 0 and 90.
  int bpm, filter;
  bool walk;
  // The preview clip is stored from revision 18 and the still clip from 23. Before that the set
  // must end up without them, written here as empty names.
  const char* preview;
  const char* still;
  // The value of the script variable clipset_filtered after the load: 1 for the revisions up to 12
  // in the table, 0 from 15 on.
  int filtered;
};

TEST_F(ClipSetTest, EveryOlderLayoutLoads) {
  const ClipSetRevCase cases[] = {
      {4, 90, 0, false, "", "", 1},        {8, 90, 0, false, "", "", 1},       {11, 90, 0, false, "", "", 1},
      {12, 90, 0, false, "", "", 1},       {15, 90, 0, false, "", "", 0},      {18, 90, 0, false, "walk", "", 0},
      {20, 90, 6, false, "walk", "", 0},   {22, 120, 6, true, "walk", "", 0},  {23, 120, 6, true, "walk", "idle", 0},
      {24, 120, 6, true, "walk", "idle", 0},
  };
  for (const ClipSetRevCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev);
    MemStream s;
    s << uint32_t(c.rev);
    DirPart(s);
    const int r = c.rev;
    // From here on the fields follow each other as the layouts have them, and each condition gives
    // the revisions that hold the field. Most of the old ones have no place in the set any more,
    // but a load must still read past them to reach the next.
    if (r < 17) s << int32_t(1) << int32_t(2);
    if (r == 15 || r == 16) s << int32_t(3);
    if (r < 9) s << "old/path";
    if (r < 6) s << "old";
    if (r < 7) s << int32_t(4);
    if (r < 24) {
      for (const char* n : {"walk", "idle"}) s << n << int32_t(5) << int32_t(6);
    }
    // One flag in revisions 14 to 23 and a second from 19, so revision 18 reads one here and
    // revision 20 reads two.
    if (r >= 14 && r <= 23) {
      s << true;
      if (r >= 19) s << true;
    }
    if (r <= 13) s << int32_t(2) << Symbol("a") << Symbol("b");
    if (r >= 5 && r <= 23) s << int32_t(1) << "x" << int32_t(1) << "y" << true;
    if (r >= 10 && r <= 23) s << Symbol("sym") << int32_t(7);
    // This flag exists in a single revision, which is why 11 has a row of its own between 8 and
    // 12.
    if (r == 11) s << false;
    if (r > 17) s << "" << "walk";
    if (r > 19) s << int32_t(6);
    if (r > 20) s << int32_t(120);
    if (r > 21) s << true;
    if (r > 22) s << "idle";
    s << kClipSetEnd;
    s.Seek(0, BinStream::kSeekBegin);

    // A new set for each row, so a field that the layout lacks shows its default. It holds clips
    // called "walk" and "idle" because the later layouts refer to them by name.
    CharClipSet set;
    set.SetName("old", &set);
    Clip("walk", 0, &set);
    Clip("idle", 0, &set);
    *DataVariable(Symbol("clipset_filtered")) = DataNode(0);
    // The script variable has just been put back to 0, so a 1 found afterwards comes from this
    // load and not from an earlier row.
    set.PreLoad(s);
    set.PostLoad(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(end, kClipSetEnd) << "the record was not read to its end";
    EXPECT_EQ(set.Bpm(), c.bpm);
    EXPECT_EQ(set.FilterFlags(), c.filter);
    EXPECT_EQ(set.PreviewWalk(), c.walk);
    EXPECT_EQ(ClipSetNameOf(set.PreviewClip()), c.preview);
    EXPECT_EQ(ClipSetNameOf(set.StillClip()), c.still);
    EXPECT_EQ(DataVariable(Symbol("clipset_filtered"))->Int(), c.filtered);
  }
}

class DriverFileTest : public CharTest {};

// The set is part of the same scene as the driver and not a file of its own. The driver that loads
// the record must therefore end up with the same set, bones and clip objects, not with copies of
// them.
TEST_F(DriverFileTest, ADriverFindsItsSetInsideTheSceneByName) {
  CharClipSet* set = Make<CharClipSet>("moves.set");
  CharClip* walk = Make<CharClipSamples>("walk", set);
  CharBonesObject* bones = Make<CharBonesObject>("bones");
  CharDriver* d = Make<CharDriver>("drv");
  d->SetClips(set);
  d->SetBones(bones);
  d->SetRealign(true);
  d->SetApply(CharDriver::kApplyAdd);
  d->SetProperty(Symbol("test_clip"), DataNode(static_cast<Cvn::Object*>(walk)));
  MemStream s;
  d->Save(s);
  s << kClipSetEnd;
  s.Seek(0, BinStream::kSeekBegin);
  // Made after the save and given nothing, so all that is checked on it was read from the record.
  CharDriver* back = Make<CharDriver>("back");
  back->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_EQ(end, kClipSetEnd);
  EXPECT_EQ(back->GetClips(), set);
  EXPECT_EQ(back->GetBones(), bones);
  EXPECT_TRUE(back->Realign());
  EXPECT_EQ(back->Apply(), CharDriver::kApplyAdd);
  EXPECT_EQ(back->TestClip(), walk);
}

TEST_F(DriverFileTest, OlderDriversLoadTheirApplyMode) {
  CharClipSet* set = Make<CharClipSet>("moves.set");
  Make<CharClipSamples>("walk", set);
  struct {
    int rev;
    // Revisions up to 4 store no mode and must give 0. Revision 5 has a yes or no, where true
    // means 1, and from 6 on the number itself is stored, here 2.
    int apply;
  } cases[] = {{1, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev);
    MemStream s;
    s << uint32_t(c.rev);
    ObjectPart(s);
    s << uint32_t(2) << 1.0f << "";  // the weightable
    if (c.rev < 3) s << int32_t(0);
    s << "" << "";  // no bones, no clip set file
    if (c.rev >= 2) s << true;
    if (c.rev >= 6) s << int32_t(c.apply);
    if (c.rev == 5) s << true;
    if (c.rev >= 4) s << "";
    s << kClipSetEnd;
    s.Seek(0, BinStream::kSeekBegin);
    CharDriver* d = Make<CharDriver>("old");
    // Set before the load so that the result does not depend on the mode a new driver starts with:
    // old records too must have their mode decided by the load.
    d->SetApply(CharDriver::kApplyRotateTo);
    d->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, kClipSetEnd);
    EXPECT_EQ(d->Apply(), c.apply);
    EXPECT_EQ(d->Realign(), c.rev >= 2);
    EXPECT_EQ(d->GetClips(), nullptr);
    delete d;
  }
}

TEST_F(DriverFileTest, AMissingClipSetFileIsReportedAndLeavesNoSet) {
  CharDriver* d = Make<CharDriver>("drv");
  // Has to exist before the load, as it sees only what is reported while it is there.
  NoticeCatcher notices;
  d->LoadClips("chars/none.vesk", false);
  EXPECT_EQ(d->GetClips(), nullptr);
  EXPECT_TRUE(notices.Saw("Couldn't load"));
}

// Follows the setter's layout through its changes: the inverted flag that became an offset and a
// scale, the target list that became an owner on each target, and the base and cap that came last.
TEST_F(DriverFileTest, WeightSettersOfEveryRevisionLoad) {
  CharDriver* drv = Make<CharDriver>("drv");
  CharWeightable* base = Make<CharWeightable>("base");
  CharWeightSetter* cap = Make<CharWeightSetter>("cap");
  CharWeightable* follower = Make<CharWeightable>("follower");
  struct {
    int rev;
    // Expected results as well as stored values. Revision 3 has only the inverted flag, which must
    // turn into offset 1 and scale -1, or 0 and 1 when it is false. From 4 on both numbers are in
    // the record.
    float offset, scale;
    bool invert;
  } cases[] = {{1, 0, 1, false}, {2, 0, 1, false}, {3, 1, -1, true}, {3, 0, 1, false}, {5, 0.5f, 2, false},
               {7, 0.5f, 2, false}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev);
    MemStream s;
    s << uint32_t(c.rev);
    ObjectPart(s);
    if (c.rev >= 2) s << uint32_t(2) << 0.25f << "";
    s << "drv" << int32_t(3);
    if (c.rev >= 4) s << c.offset << c.scale;
    if (c.rev == 3) s << c.invert;
    // The first revision lists the objects it drives. Loading must turn this around and make the
    // setter the weight owner of each one listed, here the follower.
    if (c.rev < 2) s << int32_t(1) << "follower";
    if (c.rev >= 5) s << 0.75f << 2.0f;
    if (c.rev >= 6) s << "base";
    if (c.rev >= 7) s << "cap";
    s << kClipSetEnd;
    s.Seek(0, BinStream::kSeekBegin);
    CharWeightSetter* w = Make<CharWeightSetter>("setter");
    w->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, kClipSetEnd);
    EXPECT_EQ(w->Offset(), c.offset);
    EXPECT_EQ(w->Scale(), c.scale);
    EXPECT_EQ(w->Weight(), c.rev >= 2 ? 0.25f : 1.0f);
    // Before revision 5 there is no base weight in the record, and the weight itself is expected
    // in its place: 1 for revision 1, which stores no weight either, and 0.25 for 2 and 3.
    EXPECT_EQ(w->BaseWeight(), c.rev >= 5 ? 0.75f : w->Weight());
    EXPECT_EQ(w->BeatsPerWeight(), c.rev >= 5 ? 2.0f : 0.0f);
    std::list<Cvn::Object*> reads, writes;
    w->PollDeps(reads, writes);
    // The list keeps three places in a fixed order, driver, base and cap, with null where the
    // revision has none. Code that walks these dependencies has to allow for the nulls.
    EXPECT_EQ(reads, (std::list<Cvn::Object*>{drv, c.rev >= 6 ? base : nullptr, c.rev >= 7 ? cap : nullptr}));
    EXPECT_EQ(follower->WeightOwner() == w, c.rev < 2) << "old target lists make the setter their owner";
    // The current revision reads back what it wrote.
    MemStream again;
    w->Save(again);
    again.Seek(0, BinStream::kSeekBegin);
    CharWeightSetter* copy = Make<CharWeightSetter>("copy");
    copy->Load(again);
    EXPECT_EQ(copy->Offset(), w->Offset());
    EXPECT_EQ(copy->BaseWeight(), w->BaseWeight());
    delete copy;
    // The follower is used again in the next row, so it gives up its owner before that owner is
    // deleted. Otherwise the check for later revisions would start from an old link.
    follower->SetWeightOwner(nullptr);
    delete w;
  }
}

TEST_F(DriverFileTest, AServoStoresOnlyItsObjectPart) {
  CharServoBone* servo = Make<CharServoBone>("servo");
  // The bone is added so that there is something to leave out: the record must still be just the
  // revision 1 and the object part.
  servo->AddBones(std::vector<CharBones::Bone>{Sym("a.pos")});
  MemStream s, want;
  servo->Save(s);
  want << uint32_t(1);
  static_cast<Cvn::Object*>(servo)->Cvn::Object::Save(want);
  EXPECT_EQ(Bytes(s), Bytes(want));
}
}  // namespace
