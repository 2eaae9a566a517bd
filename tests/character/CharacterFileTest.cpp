// Characters in scene files: the current revision saved by the engine and loaded back in both
// forms, a record of each older layout, the oldest layout with its levels of drawables, a record
// saved inside another directory, the test harness's record, and bone meshes of old files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CharTestUtil.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharacterTest.h"
#include "character/Waypoint.h"
#include "platform/Paths.h"
#include "script/DirLoader.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// A word after a record: a load that reads too much or too little does not end on it.
constexpr uint32_t kCharEnd = 0xC0FFEE11;

// The record's two load steps over the bytes, which they must read to the end.
void LoadRecord(Character* c, MemStream& s) {
  // The marker is written wherever the stream stands, so a caller must hand over a stream it has
  // just finished writing, with nothing rewound. After the call the stream holds the marker too,
  // so compare its bytes before calling this, not after.
  s << kCharEnd;
  s.Seek(0, BinStream::kSeekBegin);
  // Counted before PreLoad so that the last check can show the two steps balance: whatever PreLoad
  // adds to the count, PostLoad has to take off again, or the next load would start from the wrong
  // depth.
  const int revs = Cvn::Object::NumRevs();
  c->PreLoad(s);
  c->PostLoad(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(end, kCharEnd) << "the record was not read to its end";
  EXPECT_EQ(Cvn::Object::NumRevs(), revs);
}

// The length is passed along with the buffer because a binary record may hold zero bytes, at which
// a plain C string would end. Two records can then be compared whole with ==.
std::string Saved(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Null becomes an empty name, so a check against "" also reads as "there is no such object" and a
// missing object fails a comparison instead of crashing the test.
std::string NameOf(Cvn::Object* o) { return o ? o->Name() : ""; }

// Holds the temporary disc for tests that write files. It also puts the loader's cache mode back,
// since that mode is static and would otherwise carry over into whatever test runs next.
class CharFileTest : public CharTest {
 protected:
  CharFileTest() : mOldCache(DirLoader::CacheMode()) {}
  ~CharFileTest() override {
    DirLoader::SetCacheMode(mOldCache);
    // The destructor's body runs before the base fixture is torn down, so mChar and what it holds
    // are still alive here. A test that makes one of them load a file has to let go of it before
    // it ends.
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }
  // Saves mChar under the given path and loads it back as a separate character, which the caller
  // must delete. The result is null if the file yields something other than a Character.
  Character* SaveAndLoad(const char* file, bool platform) {
    // Set ahead of the save as well as the load, so that both use the same form. The mode stays in
    // force after the call, until the next call or the fixture's destructor changes it.
    DirLoader::SetCacheMode(platform);
    // The folder has to exist before the save. For "chars/hero.vesk" this makes chars/gen on the
    // temporary disc, and create_directories does not mind if an earlier pass has made it already.
    std::filesystem::create_directories(mDisc.File(FileGetPath(file)) + "/gen");
    EXPECT_TRUE(DirLoader::SaveObjects(file, mChar));
    ObjectDir* back = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
    Character* c = dynamic_cast<Character*>(back);
    // A non-fatal check, because ASSERT_NE returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_NE(c, nullptr);
    // After a failed cast the caller gets null and could not free the directory, so it is deleted
    // here. If the load itself gave null, deleting it does nothing.
    if (!c) delete back;
    return c;
  }

  TempDisc mDisc;
  bool mOldCache;
};

TEST_F(CharFileTest, TheCurrentRevisionLoadsBackAsItWasSaved) {
  RndTransformable* pelvis = MakeBone("bone_pelvis", Vector3(0, 0, 3), mChar);
  for (const char* g : {"lod0.grp", "lod1.grp", "hair.grp", "shadow.grp"}) Make<RndGroup>(g);
  // Level 0 gets size 0.5 * 1 = 0.5 with both groups, level 1 gets 0.5 * 2 = 1.0 with no
  // transGroup. The file thus has to carry a set pointer and an empty one for the same field.
  for (int i = 0; i < 2; i++) {
    Character::Lod lod(mChar);
    lod.screenSize = 0.5f * float(i + 1);
    lod.group = mChar->Find<RndGroup>(i == 0 ? "lod0.grp" : "lod1.grp", false);
    if (i == 0) lod.transGroup = mChar->Find<RndGroup>("hair.grp", false);
    mChar->Lods().push_back(lod);
  }
  mChar->SetShadow(mChar->Find<RndGroup>("shadow.grp", false));
  mChar->SetSelfShadow(true);
  mChar->SetBounding(Sphere(Vector3(1, 2, 3), 40));
  mChar->UpdateSphere();
  mChar->SetSphereBase(pelvis);
  // Frozen and the forced level survive to the save because the character is never entered here:
  // Enter clears the first and puts the second back to -1.
  mChar->SetFrozen(true);
  mChar->SetForcedLod(1);
  CharDriver* driver = Make<CharDriver>("main.drv");
  // The clips in a set of their own file, which the driver loads by its path.
  {
    // The set is named inside itself, which makes it a root directory of its own and not a part of
    // mChar. That is needed to save it as a separate file.
    CharClipSet* set = new CharClipSet;
    set->SetName("hero_clips", set);
    Make<CharClipSamples>("walk.clip", set);
    Make<CharClipSamples>("idle.clip", set);
    std::filesystem::create_directories(mDisc.File("chars/gen"));
    EXPECT_TRUE(DirLoader::SaveObjects("chars/hero_clips.vesk", set));
    // Deleted once it is on disc, so the driver's clips below have to come from the file and not
    // from this object.
    delete set;
  }
  driver->LoadClips("chars/hero_clips.vesk", false);
  ASSERT_NE(driver->GetClips(), nullptr);
  Make<Waypoint>("start.wpt");
  Make<Waypoint>("end.wpt");
  // The harness's settings, through its record.
  MemStream test;
  // Written by hand in the order the harness reads it: the revision, the driver, the two clips, a
  // waypoint, a counted list of two waypoints, then the settings. Among these 9 ends up in mIntC,
  // 90 in mIntB, "rocker" in mSymbolC and 1.5 in mWait, as the checks below show.
  test << uint32_t(10) << "main.drv" << "walk.clip" << "idle.clip" << "start.wpt" << int32_t(2) << "start.wpt"
       << "end.wpt" << Symbol("dance") << int32_t(4) << false << int32_t(9) << true << false << true
       << Symbol("guitar") << true << false << int32_t(90) << Symbol("rocker") << 1.5f << "bone_pelvis";
  test.Seek(0, BinStream::kSeekBegin);
  // This has to come after the driver has its clips and the waypoints and bone are made. The
  // record holds names only, and the clip names are looked up in the driver's set.
  mChar->Test()->Load(test);
  ASSERT_FALSE(test.Fail());
  mChar->SyncObjects();

  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    Character* back = SaveAndLoad("chars/hero.vesk", platform);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Lods().size(), 2u);
    // Exact comparison of floats works here because 0.5, 1.0 and 1.5 have exact binary forms and
    // are stored without any arithmetic on them.
    EXPECT_EQ(back->Lods()[0].screenSize, 0.5f);
    EXPECT_EQ(NameOf(back->Lods()[0].group), "lod0.grp");
    EXPECT_EQ(NameOf(back->Lods()[0].transGroup), "hair.grp");
    EXPECT_EQ(back->Lods()[1].screenSize, 1.0f);
    EXPECT_EQ(back->Lods()[1].transGroup, nullptr);
    EXPECT_EQ(NameOf(back->Shadow()), "shadow.grp");
    EXPECT_TRUE(back->SelfShadow());
    EXPECT_EQ(NameOf(back->SphereBase()), "bone_pelvis");
    EXPECT_EQ(back->Bounding(), Sphere(Vector3(1, 2, 3), 40));
    EXPECT_TRUE(back->Frozen());
    EXPECT_EQ(back->ForcedLod(), 1);
    EXPECT_EQ(NameOf(back->Driver()), "main.drv");
    CharacterTest* t = back->Test();
    EXPECT_EQ(NameOf(t->Driver()), "main.drv");
    EXPECT_EQ(NameOf(t->Clip1()), "walk.clip");
    EXPECT_EQ(NameOf(t->Clip2()), "idle.clip");
    EXPECT_EQ(NameOf(t->GetWaypoint()), "start.wpt");
    EXPECT_EQ(t->Waypoints().size(), 2);
    EXPECT_EQ(NameOf(t->GetTransform()), "bone_pelvis");
    EXPECT_EQ(t->mSymbolA, Symbol("dance"));
    EXPECT_EQ(t->mIntC, 9);
    EXPECT_EQ(t->mIntB, 90);
    EXPECT_EQ(t->mSymbolC, Symbol("rocker"));
    EXPECT_EQ(t->mWait, 1.5f);
    // Whatever the file holds, saving it again writes the same record.
    EXPECT_EQ(Saved(back), Saved(mChar));
    EXPECT_EQ(back->Driver()->GetClips(), driver->GetClips()) << "the loaded set is shared";
    delete back;
  }
  // The driver belongs to mChar, which outlives this test's body, and the fixture's destructor
  // expects no loaders to be left. The driver therefore gives up the set it loaded from a file
  // first.
  driver->SetClips(nullptr);
}

// One record per layout: the levels (1.5 stored against a drawable sphere of radius 2), the
// shadow, self-shadow, the sphere base, a bounding sphere of radius 4, frozen, the forced level
// and the harness, each where its revision has it.
struct RevCase {
  int rev;
  // The size expected after the load, from a stored 1.5 and a radius of 2. Up to revision 5 the
  // results fit 1.5 / 2 * 4/3 = 1.0, at revision 6 they fit 1.5 / 2 = 0.75, and from revision 8
  // the stored value is kept as it is.
  float screenSize;
  bool transGroup;
  bool selfShadow;
  // The expected radius. Before revision 11 the record has no bounding sphere and the drawable
  // sphere's 2 is expected, from then on the stored 4. The two differ so that the check shows
  // which one was used.
  float bounding;
  bool frozen;
  // Stored from revision 15 as 2. Older records must leave 0, and not the -1 that entering a
  // character gives.
  int forced;
};

class CharRevisionTest : public CharTest, public testing::WithParamInterface<RevCase> {};

TEST_P(CharRevisionTest, EachOlderLayoutLoads) {
  const RevCase& c = GetParam();
  for (const char* g : {"lod0.grp", "trans0.grp", "shadow.grp"}) Make<RndGroup>(g);
  // The render directory's part, with a drawable sphere of radius 2.
  mChar->SetSphere(Sphere(Vector3(0, 0, 1), 2));
  MemStream s;
  s << int32_t(c.rev);
  // The qualified call writes the render directory's part alone. A plain Save would go to the
  // character's own and put the current revision and fields into the stream.
  mChar->RndDir::Save(s);
  // Before revision 9 the levels come in sets, so there are two counts, here one set with one
  // level. From 9 on there is a single count of levels.
  if (c.rev < 9) {
    s << int32_t(1) << int32_t(1) << 1.5f << "lod0.grp";
  } else {
    s << int32_t(1) << 1.5f << "lod0.grp";
    if (c.rev >= 14) s << "trans0.grp";
  }
  s << "shadow.grp";
  if (c.rev >= 3) s << true;
  if (c.rev >= 5) s << "";
  if (c.rev >= 11) s << Sphere(Vector3(0, 0, 0), 4);
  if (c.rev >= 13) s << true;
  if (c.rev >= 15) s << int32_t(2);
  if (c.rev >= 10) mChar->Test()->Save(s);

  // A second character takes the load, so nothing it shows can be left over from mChar. Its groups
  // are made before the load because the record names them and the names must be found in the
  // character being loaded.
  Character* c2 = new Character;
  c2->SetName("char", c2);
  for (const char* g : {"lod0.grp", "trans0.grp", "shadow.grp"}) Make<RndGroup>(g, c2);
  LoadRecord(c2, s);
  ASSERT_EQ(c2->Lods().size(), 1u);
  EXPECT_FLOAT_EQ(c2->Lods()[0].screenSize, c.screenSize);
  EXPECT_EQ(NameOf(c2->Lods()[0].group), "lod0.grp");
  EXPECT_EQ(c2->Lods()[0].transGroup != nullptr, c.transGroup);
  EXPECT_EQ(NameOf(c2->Shadow()), "shadow.grp");
  EXPECT_EQ(c2->SelfShadow(), c.selfShadow);
  // Each revision is expected to end with the character as its own base, whether or not its layout
  // stores one. The cast gives both sides the same pointer type for the comparison.
  EXPECT_EQ(c2->SphereBase(), static_cast<RndTransformable*>(c2));
  EXPECT_EQ(c2->Bounding().radius, c.bounding);
  EXPECT_EQ(c2->Frozen(), c.frozen);
  EXPECT_EQ(c2->ForcedLod(), c.forced);
  delete c2;
}

// The rows stand on both sides of most changes in the layout, such as 10 and 11 for the bounding
// sphere or 13 and 14 for transGroup. The last argument names each case by its revision, as in
// "rev6", so a failure points at its layout.
INSTANTIATE_TEST_SUITE_P(Layouts, CharRevisionTest,
                         testing::Values(RevCase{2, 1.0f, false, false, 2, false, 0},
                                         RevCase{4, 1.0f, false, true, 2, false, 0},
                                         RevCase{5, 1.0f, false, true, 2, false, 0},
                                         RevCase{6, 0.75f, false, true, 2, false, 0},
                                         RevCase{8, 1.5f, false, true, 2, false, 0},
                                         RevCase{9, 1.5f, false, true, 2, false, 0},
                                         RevCase{10, 1.5f, false, true, 2, false, 0},
                                         RevCase{11, 1.5f, false, true, 4, false, 0},
                                         RevCase{12, 1.5f, false, true, 4, false, 0},
                                         RevCase{13, 1.5f, false, true, 4, true, 0},
                                         RevCase{14, 1.5f, true, true, 4, true, 0},
                                         RevCase{15, 1.5f, true, true, 4, true, 2}),
                         [](const testing::TestParamInfo<RevCase>& i) { return "rev" + std::to_string(i.param.rev); });

// In this layout a level lists drawables instead of naming a group. The load has to make a group
// for each level, fill it and hand the drawables over to it, which the drawing at the end
// confirms.
TEST_F(CharFileTest, TheOldestLayoutMakesGroupsOfItsLevelsDrawables) {
  for (const char* d : {"head", "body", "feet"}) MakeDraw(d);
  Make<RndEnviron>("char.env");
  // A radius of 0.5 enters the sizes: 0.75 / 0.5 * 4/3 = 2 and 1.5 / 0.5 * 4/3 = 4, the two values
  // expected below.
  mChar->SetSphere(Sphere(Vector3(0, 0, 0), 0.5f));
  MemStream s;
  // Two revisions follow each other, the character's 1 and an inner 5. The transform, drawable and
  // directory parts are then saved one by one, since this layout does not have them as one render
  // directory part.
  s << int32_t(1) << int32_t(5);
  mChar->RndTransformable::Save(s);
  mChar->RndDrawable::Save(s);
  mChar->ObjectDir::Save(s);
  s << "char.env";
  // Two sets; the first one's levels list their drawables.
  s << int32_t(2) << int32_t(2) << 0.75f << int32_t(2) << "head" << "body" << 1.5f << int32_t(1) << "feet";
  // The second set has one level of size 3 and no drawables. It must be read past but not kept:
  // the character ends with two levels, those of the first set.
  s << int32_t(1) << 3.0f << int32_t(0);

  Character* old = new Character;
  old->SetName("char", old);
  for (const char* d : {"head", "body", "feet"}) Make<LoggedDraw>(d, old);
  Make<RndEnviron>("char.env", old);
  LoadRecord(old, s);
  ASSERT_EQ(old->Lods().size(), 2u);
  EXPECT_FLOAT_EQ(old->Lods()[0].screenSize, 2.0f);
  EXPECT_FLOAT_EQ(old->Lods()[1].screenSize, 4.0f);
  EXPECT_EQ(NameOf(old->GetEnv()), "char.env");
  // Nothing in this test made groups of these names in the loaded character, so finding them shows
  // that the load created them.
  RndGroup* lod0 = old->Find<RndGroup>("lod0.grp", false);
  RndGroup* lod1 = old->Find<RndGroup>("lod1.grp", false);
  ASSERT_NE(lod0, nullptr);
  ASSERT_NE(lod1, nullptr);
  EXPECT_EQ(old->Lods()[0].group, lod0);
  EXPECT_EQ(old->Lods()[1].group, lod1);
  std::vector<std::string> members;
  for (Cvn::Object* o : lod0->Objects()) members.push_back(o->Name());
  EXPECT_EQ(members, (std::vector<std::string>{"head", "body"}));
  old->SyncObjects();
  for (int forced : {0, 1}) {
    // The log is emptied for each level. A drawable that the directory still drew by itself,
    // besides its group, would then show up as an extra entry or under the wrong level.
    LoggedDraw::sLog.clear();
    old->SetForcedLod(forced);
    old->DrawShowing();
    EXPECT_EQ(LoggedDraw::sLog, forced == 0 ? (std::vector<std::string>{"head", "body"}) : (std::vector<std::string>{"feet"}))
        << "the listed drawables are drawn by their level only";
  }
  delete old;
}

TEST_F(CharFileTest, TheOldestLayoutsOtherInnerRevisions) {
  struct {
    int oldRev;
    size_t lods;      // 0: the levels are emptied
    bool shadow;      // from inner revision 7
  } cases[] = {{3, 0, false}, {6, 1, false}, {7, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "inner revision " << c.oldRev);
    MemStream s;
    s << int32_t(1) << int32_t(c.oldRev);
    // Inner revision 3 has the directory part alone. The environment's name comes in above 4, the
    // levels above 3 and the shadow above 6, and the conditions below have to keep this order of
    // fields.
    if (c.oldRev > 3) {
      mChar->RndTransformable::Save(s);
      mChar->RndDrawable::Save(s);
    }
    mChar->ObjectDir::Save(s);
    if (c.oldRev > 4) s << "";
    if (c.oldRev > 3) s << int32_t(1) << int32_t(1) << 0.75f << "lod0.grp";
    if (c.oldRev > 6) s << "shadow.grp";
    Character* old = new Character;
    old->SetName("char", old);
    Make<RndGroup>("lod0.grp", old);
    Make<RndGroup>("shadow.grp", old);
    // One level is there before the load. Revision 3 must remove it, giving 0, and revisions 6 and
    // 7 must replace it, giving 1 where appending would give 2.
    old->Lods().push_back(Character::Lod(old));
    LoadRecord(old, s);
    ASSERT_EQ(old->Lods().size(), c.lods);
    if (c.lods) { EXPECT_EQ(NameOf(old->Lods()[0].group), "lod0.grp"); }
    EXPECT_EQ(old->Shadow() != nullptr, c.shadow);
    delete old;
  }
}

// A character held by another directory writes its revision and render directory part only. The
// level added to it must therefore be absent from the bytes and from the character that loads
// them.
TEST_F(CharFileTest, InsideAnotherDirectoryOnlyTheRenderDirectoryIsKept) {
  ObjectDir* outer = new ObjectDir;
  outer->SetName("outer", outer);
  Character* inner = Make<Character>("inner", outer);
  Character::Lod lod(inner);
  lod.screenSize = 3;
  inner->Lods().push_back(lod);
  MemStream s;
  inner->Save(s);
  MemStream expect;
  expect << int32_t(15);
  inner->RndDir::Save(expect);
  EXPECT_EQ(std::string(s.Buffer(), size_t(s.BufferSize())),
            std::string(expect.Buffer(), size_t(expect.BufferSize())));
  Character* other = Make<Character>("other", outer);
  // Called after the bytes have been compared, because LoadRecord adds its marker to the same
  // stream. It also shows that loading the short record asks for no more than was written.
  LoadRecord(other, s);
  EXPECT_TRUE(other->Lods().empty());
  delete outer;
}

struct HarnessCase {
  int rev;
  bool clips;  // the driver has its clip set
};

TEST_F(CharFileTest, TheHarnessReadsEachRevisionAndFindsItsClipsInTheDriversSet) {
  CharClipSet* set = Make<CharClipSet>("clips");
  Make<CharClipSamples>("walk.clip", set);
  CharDriver* driver = Make<CharDriver>("main.drv");
  MakeBone("hip", Vector3(0, 0, 0));
  for (HarnessCase c : {HarnessCase{10, true}, HarnessCase{6, true}, HarnessCase{10, false}, HarnessCase{9, false}}) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev << (c.clips ? " with clips" : " without"));
    // The driver is shared by all four cases, so its set is put in or taken out each time before
    // the names are resolved.
    driver->SetClips(c.clips ? set : nullptr);
    MemStream s;
    s << uint32_t(c.rev) << "main.drv" << "walk.clip" << "walk.clip" << "" << int32_t(0) << Symbol("a") << int32_t(1)
      << true << int32_t(2);
    // Layouts before 10 have one more number at this place. If the load failed to skip the 77, the
    // later fields would shift and mIntB would not come out as 3.
    if (c.rev < 10) s << int32_t(77);
    s << false << false << false << Symbol("b") << false << false << int32_t(3);
    if (c.rev >= 7) s << Symbol("c") << 8.0f;
    if (c.rev >= 9) s << "hip";
    s << kCharEnd;
    s.Seek(0, BinStream::kSeekBegin);
    // A new harness for each case, not the character's own, so a field that a revision lacks shows
    // its default and not the value from the case before.
    CharacterTest t(mChar);
    t.Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, kCharEnd);
    EXPECT_EQ(NameOf(t.Clip1()), c.clips ? "walk.clip" : "");
    EXPECT_EQ(NameOf(t.Clip2()), c.clips ? "walk.clip" : "");
    EXPECT_EQ(t.mIntB, 3);
    EXPECT_EQ(t.mSymbolC, Symbol(c.rev >= 7 ? "c" : ""));
    // Revision 6 stores neither the symbol nor the wait, so the wait must remain at its constant.
    // From 7 on the stored 8 replaces it.
    EXPECT_EQ(t.mWait, c.rev >= 7 ? 8.0f : CharacterTest::kOutfitCycleWait);
    EXPECT_EQ(NameOf(t.GetTransform()), c.rev >= 9 ? "hip" : "");
    // Names without clips to find them in are dropped once the character syncs.
    t.ResolveClips();
    EXPECT_EQ(NameOf(t.Clip1()), c.clips ? "walk.clip" : "");
  }
}
}  // namespace
