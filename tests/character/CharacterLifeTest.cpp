// A character's life and parts: its main driver and walker, entering, polling and freezing,
// teleports and the servo, bone meshes of old files, the eyes' interests, copies, script
// messages and properties, and the classes its start-up registers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "CharTestUtil.h"
#include "character/CharClip.h"
#include "character/CharClipSamples.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharEyes.h"
#include "character/CharInterest.h"
#include "character/CharServoBone.h"
#include "character/CharWalk.h"
#include "character/Waypoint.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

namespace {
// Null gives an empty name, so a missing object can be compared like any other without being
// dereferenced.
std::string LifeNameOf(Cvn::Object* o) { return o ? o->Name() : ""; }

class CharLifeTest : public CharTest {};

// The character follows its main driver as objects come and go: it takes up a driver when one of
// the right name is made and drops it when that driver is deleted. The play_clip message works
// through this driver and answers 1 or 0.
TEST_F(CharLifeTest, OnlyTheDriverNamedExactlyMainDrvIsTheMainDriver) {
  // Two near misses, one in the case of a letter and one in a trailing character. Both must be
  // passed over, so the name is compared whole and with its case.
  Make<CharDriver>("Main.drv");
  Make<CharDriver>("main.drv2");
  EXPECT_EQ(mChar->Driver(), nullptr);
  CharDriver* main = Make<CharDriver>("main.drv");
  EXPECT_EQ(mChar->Driver(), main);
  // The walker is not chosen by a fixed name: it is "walk" here and "path.walk" in the copy test,
  // and both are found.
  CharWalk* walk = Make<CharWalk>("walk");
  EXPECT_EQ(mChar->Walker(), walk);

  CharClipSet* set = Make<CharClipSet>("clips");
  CharClip* clip = Make<CharClipSamples>("wave.clip", set);
  main->SetClips(set);
  EXPECT_EQ(Send(mChar, {S("play_clip"), DataNode(static_cast<Cvn::Object*>(clip))}).Int(), 1);
  ASSERT_NE(main->First(), nullptr);
  EXPECT_EQ(main->First()->GetClip(), clip);
  EXPECT_EQ(main->First()->PlayFlags(), 4) << "a clip alone plays with flags 4";
  EXPECT_EQ(main->First()->Beat(), clip->StartBeat()) << "alone, a clip starts at its start";
  // The clip can be given by name as well as by object, and a third argument replaces the default
  // flags. The name is found in the set the driver was given above.
  EXPECT_EQ(Send(mChar, {S("play_clip"), S("wave.clip"), DataNode(0x38)}).Int(), 1);
  EXPECT_EQ(main->First()->PlayFlags(), 0x38);
  {
    // The catcher lives only in this block, so what it sees comes from this one message. A name
    // that cannot be found answers 0 and is reported, without an error that stops the script.
    NoticeCatcher notices;
    EXPECT_EQ(Send(mChar, {S("play_clip"), S("nothing.clip")}).Int(), 0);
    EXPECT_TRUE(notices.Saw("missing \"nothing.clip\""));
  }

  delete main;
  EXPECT_EQ(mChar->Driver(), nullptr);
  // The clip still exists, but with the main driver gone there is nothing to play it, and the
  // answer must be 0 and not a crash.
  EXPECT_EQ(Send(mChar, {S("play_clip"), S("wave.clip")}).Int(), 0);
  delete walk;
  EXPECT_EQ(mChar->Walker(), nullptr);
}

TEST_F(CharLifeTest, EnterPollAndExitMoveThroughTheStates) {
  EXPECT_EQ(mChar->GetPollState(), Character::kCharCreated);
  // Both are set so that Enter has something to undo: the forced level goes from 2 to -1 and
  // frozen from true to false.
  mChar->SetForcedLod(2);
  mChar->SetFrozen(true);
  mChar->SyncObjects();
  EXPECT_EQ(mChar->GetPollState(), Character::kCharSynced);
  mChar->Enter();
  EXPECT_EQ(mChar->GetPollState(), Character::kCharEntered);
  EXPECT_EQ(mChar->ForcedLod(), -1);
  EXPECT_FALSE(mChar->Frozen());
  // Enter raises the teleported flag and the next poll lowers it, so it stands for exactly the
  // first poll after entering.
  EXPECT_TRUE(mChar->Teleported());
  mChar->Poll();
  EXPECT_EQ(mChar->GetPollState(), Character::kCharPolled);
  EXPECT_FALSE(mChar->Teleported());

  // Frozen, a poll changes nothing.
  mChar->SetFrozen(true);
  mChar->SetTeleported(true);
  // Exit comes first to give the frozen poll a state it could spoil. Had the character stayed in
  // the polled state, a poll that did its work would look the same as one that did nothing.
  mChar->Exit();
  mChar->Poll();
  EXPECT_EQ(mChar->GetPollState(), Character::kCharExited);
  EXPECT_TRUE(mChar->Teleported());
  // Hidden, it still counts as polled.
  mChar->SetFrozen(false);
  mChar->SetShowing(false);
  mChar->Poll();
  EXPECT_EQ(mChar->GetPollState(), Character::kCharPolled);
}

// True if the three axes have length 1 and are at right angles, each within 0.00001. It does not
// look at handedness, so a mirrored frame passes too, and a caller that cares must check the side
// of an axis itself.
bool Orthonormal(const Cvn::Matrix3& m) {
  const float tol = 1e-5f;
  return std::fabs(Length(m.x) - 1) < tol && std::fabs(Length(m.y) - 1) < tol && std::fabs(Length(m.z) - 1) < tol &&
         std::fabs(Dot(m.x, m.y)) < tol && std::fabs(Dot(m.y, m.z)) < tol && std::fabs(Dot(m.x, m.z)) < tol;
}

TEST_F(CharLifeTest, TeleportTakesTheWaypointsPlaceAsAnOrthonormalFrame) {
  CharDriver* driver = Make<CharDriver>("main.drv");
  CharServoBone* servo = Make<CharServoBone>("servo");
  // The character finds its servo through the main driver: it is the servo that was given to the
  // driver as its bones.
  driver->SetBones(servo);
  EXPECT_EQ(mChar->BoneServo(), servo);
  Waypoint* w = Make<Waypoint>("stage.wpt");
  Transform skewed;
  // The axes are neither of unit length nor at right angles, so copying this matrix as it is would
  // fail the check for an orthonormal frame.
  skewed.m.Set(2, 0, 0.5f, 0.3f, 3, 0, 0, 1, 4);
  skewed.v.Set(5, 6, 0);
  w->SetLocalXfm(skewed);
  // Cleared first, so that the flag found set at the end was raised by the teleport itself.
  mChar->SetTeleported(false);
  Send(mChar, {S("teleport"), DataNode(static_cast<Cvn::Object*>(w))});
  const Transform& t = mChar->LocalXfm();
  EXPECT_TRUE(Orthonormal(t.m));
  // The y axis is the one whose direction is kept; it is only brought to length 1. The others are
  // rebuilt around it, so for z the test asks only that it points to the same side as before.
  Vector3 y;
  Normalize(skewed.m.y, y);
  ExpectNear(t.m.y, y);
  EXPECT_GT(Dot(t.m.z, skewed.m.z), 0) << "z keeps its side";
  EXPECT_EQ(t.v, Vector3(5, 6, 0));
  EXPECT_EQ(servo->RegulateWaypoint(), w);
  EXPECT_TRUE(mChar->Teleported());

  // The servo's recentre goes back to the waypoint.
  mChar->SetLocalXfm(CharAt(0, 0, 0));
  Send(mChar, {S("recenter")});
  EXPECT_EQ(mChar->LocalXfm().v, Vector3(5, 6, 0));

  // Anything else clears the servo's waypoint and leaves the character where it is.
  mChar->SetTeleported(false);
  // The driver stands for an object that is not a waypoint. The teleported flag goes up even so,
  // though the position stays at (5, 6, 0).
  Send(mChar, {S("teleport"), DataNode(static_cast<Cvn::Object*>(driver))});
  EXPECT_EQ(mChar->LocalXfm().v, Vector3(5, 6, 0));
  EXPECT_EQ(servo->RegulateWaypoint(), nullptr);
  EXPECT_TRUE(mChar->Teleported());
}

// The prefixes "bone_" and "exo_" match in any case, as BONE_head and Exo_pad show, but "spot_"
// only in lower case. The underscore counts as part of the prefix, so "bonehead.mesh" is kept.
TEST_F(CharLifeTest, StrippedNamesAreBoneExoAndSpotOnes) {
  struct {
    const char* name;
    bool strip;
  } cases[] = {{"bone_pelvis.mesh", true}, {"BONE_head.mesh", true}, {"Exo_pad.mesh", true},
               {"spot_key.mesh", true},    {"SPOT_key.mesh", false}, {"bonehead.mesh", false},
               {"body.mesh", false}};
  for (const auto& c : cases) {
    RndMesh* m = Make<RndMesh>(c.name);
    EXPECT_EQ(Character::ShouldStrip(m), c.strip) << c.name;
  }
  // A mesh without a name and a null pointer both answer false, so callers can pass whatever they
  // find without testing it first.
  RndMesh unnamed;
  EXPECT_FALSE(Character::ShouldStrip(&unnamed));
  EXPECT_FALSE(Character::ShouldStrip(nullptr));
}

// The character is saved with real meshes as bones. Loading turns those with stripped names into
// plain transforms, and the parent link and the skin's bone entry must move on to the new objects.
TEST_F(CharLifeTest, AFileWhoseBonesAreMeshesLoadsThemAsTransforms) {
  TempDisc disc;
  RndMesh* pelvis = Make<RndMesh>("bone_pelvis.mesh");
  pelvis->SetLocalPos(Vector3(0, 0, 3));
  RndMesh* spot = Make<RndMesh>("spot_key.mesh");
  Transform skew;
  // The axes are skewed and scaled on purpose. The transform that replaces the mesh must come out
  // orthonormal, as checked on spot_key.mesh below.
  skew.m.Set(1, 0.5f, 0, 0, 2, 0, 0, 0.2f, 1);
  skew.v.Set(1, 1, 1);
  spot->SetLocalXfm(skew);
  spot->SetTransParent(pelvis, false);
  RndMesh* body = Make<RndMesh>("body.mesh");
  body->Bones().resize(1);
  // The skin gives the bone a second kind of holder besides a child's parent link. A pointer left
  // at the old mesh would show up in the last comparison.
  body->SetBone(0, pelvis, false);
  std::filesystem::create_directories(disc.File("chars/gen"));
  ASSERT_TRUE(DirLoader::SaveObjects("chars/old.vesk", mChar));
  ObjectDir* loaded = DirLoader::LoadObjects(FilePath("chars/old.vesk"), nullptr, nullptr);
  Character* c = dynamic_cast<Character*>(loaded);
  ASSERT_NE(c, nullptr);
  Cvn::Object* bone = c->FindObject("bone_pelvis.mesh", false);
  ASSERT_NE(bone, nullptr);
  // The class name is compared because a cast would prove nothing: a mesh is itself a
  // transformable, so a bone that had stayed a mesh would pass the cast too.
  EXPECT_EQ(bone->ClassName(), RndTransformable::StaticClassName());
  EXPECT_EQ(dynamic_cast<RndTransformable*>(bone)->LocalXfm().v, Vector3(0, 0, 3));
  RndTransformable* key = c->Find<RndTransformable>("spot_key.mesh", false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ClassName(), RndTransformable::StaticClassName());
  EXPECT_TRUE(Orthonormal(key->LocalXfm().m));
  EXPECT_EQ(key->TransParent(), bone) << "every holder follows the replacement";
  RndMesh* skin = c->Find<RndMesh>("body.mesh", false);
  ASSERT_NE(skin, nullptr);
  // Compared as plain objects so that both sides have one pointer type. The entry must be the very
  // object found in the loaded character, not another one of the same name.
  EXPECT_EQ(static_cast<Cvn::Object*>(skin->Bones()[0].bone.Ptr()), bone);
  delete c;
  // This fixture does not check the loaders when it is torn down, so the test that loads a file
  // does so itself, after its character is gone.
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

// ---- Interests ----------------------------------------------------------------------------------

// Takes only interests whose names begin with "ok".
class PickyCharacter : public Character {
 public:
  // Searching backwards from position 0 can match at the very start only, so this tests for a
  // prefix: "ok_mine" passes, "no_ok" does not.
  bool ValidateInterest(CharInterest* i, ObjectDir*) override { return std::string(i->Name()).rfind("ok", 0) == 0; }
};

// Five interests are spread over the scene, the character and another character. Two must reach
// the eyes: ok_crowd and ok_drummer. The two "no_" ones are refused by ValidateInterest, and
// ok_mine is left out because it belongs to the character itself.
TEST_F(CharLifeTest, TheEyesGetTheValidInterestsOfTheSceneAndOfOtherCharacters) {
  ObjectDir* world = new ObjectDir;
  world->SetName("world", world);
  PickyCharacter* me = Make<PickyCharacter>("me", world);
  CharEyes* eyes = Make<CharEyes>("CharEyes.eyes", me);
  Make<CharInterest>("ok_crowd", world);
  Make<CharInterest>("no_crowd", world);
  Make<CharInterest>("ok_mine", me);
  Character* other = Make<Character>("drummer", world);
  Make<CharInterest>("ok_drummer", other);
  Make<CharInterest>("no_drummer", other);
  me->FindInterestObjects(world);
  std::vector<std::string> names;
  for (const CharEyes::CharInterestState& i : eyes->Interests()) names.push_back(i.mInterest->Name());
  // Sorted because the order in which the eyes hold their interests is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ok_crowd", "ok_drummer"}))
      << "the character's own interests are not among another scene's";

  ObjPtrList<CharInterest> list(nullptr);
  list.push_back(other->Find<CharInterest>("no_drummer", false));
  list.push_back(other->Find<CharInterest>("ok_drummer", false));
  // Setting starts afresh: the two interests found before are gone and one is left, as no_drummer
  // is refused. Adding the same list afterwards keeps what is there, and the count rises from one
  // to two.
  me->SetInterestObjects(list, nullptr);
  EXPECT_EQ(eyes->Interests().size(), 1u);
  me->AddInterestObjects(list, nullptr);
  EXPECT_EQ(eyes->Interests().size(), 2u);

  CharInterest* focus = world->Find<CharInterest>("ok_crowd", false);
  // The focus changes hands by priority. With 5 in force a request at 4 is refused and answers
  // false, while one at 5 is accepted, so equal priority is enough. Clearing the focus sets the
  // priority back to -1.
  EXPECT_TRUE(me->SetFocusInterest(focus, 5));
  EXPECT_FALSE(me->SetFocusInterest(nullptr, 4)) << "a lower priority leaves the focus";
  EXPECT_EQ(eyes->FocusInterest(), focus);
  EXPECT_TRUE(me->SetFocusInterest(nullptr, 5));
  EXPECT_EQ(eyes->FocusPriority(), -1);

  // The default is set to 6 so that clearing the filter can be told from zeroing it: after 9 the
  // filter must return to 6.
  eyes->SetProperty(Symbol("default_interest_categories"), DataNode(6));
  me->SetInterestFilterFlags(9);
  EXPECT_EQ(eyes->Filter(), 9);
  EXPECT_TRUE(eyes->FilterChanged());
  me->ClearInterestFilterFlags();
  EXPECT_EQ(eyes->Filter(), 6);

  // Without eyes nothing happens.
  EXPECT_FALSE(other->SetFocusInterest(focus, 1));
  other->FindInterestObjects(world);
  delete world;
}

// ---- Copies, messages and properties ----------------------------------------------------------

TEST_F(CharLifeTest, ACopyKeepsItsOwnDriverAndWalkerNeverTheSources) {
  Make<CharDriver>("main.drv");
  Make<CharWalk>("path.walk");
  RndGroup* lod = Make<RndGroup>("lod0.grp");
  Character::Lod l(mChar);
  l.screenSize = 2;
  l.group = lod;
  mChar->Lods().push_back(l);
  mChar->SetForcedLod(3);
  mChar->SetFrozen(true);

  Character* bare = new Character;
  bare->SetName("bare", bare);
  // The target has no driver or walker of its own, so both must be null after the copy even though
  // the source has both.
  bare->Copy(mChar, Cvn::Object::kCopyFull);
  EXPECT_EQ(bare->Driver(), nullptr);
  EXPECT_EQ(bare->Walker(), nullptr);
  ASSERT_EQ(bare->Lods().size(), 1u);
  EXPECT_EQ(bare->Lods()[0].screenSize, 2);
  EXPECT_EQ(bare->ForcedLod(), 3);
  EXPECT_TRUE(bare->Frozen());
  // The source uses itself as its sphere base. The copy must use itself in turn and not hold on to
  // the source.
  EXPECT_EQ(bare->SphereBase(), static_cast<RndTransformable*>(bare));

  Character* twin = new Character;
  twin->SetName("twin", twin);
  // Made before the copy and under the source's names. If the copy looked at the wrong character,
  // it would still find a driver of the right name, and only comparing the pointers shows the
  // difference.
  CharDriver* own = Make<CharDriver>("main.drv", twin);
  CharWalk* ownWalk = Make<CharWalk>("path.walk", twin);
  twin->Copy(mChar, Cvn::Object::kCopyFull);
  EXPECT_EQ(twin->Driver(), own);
  EXPECT_EQ(twin->Walker(), ownWalk);
  // The source's objects can go without leaving the copies pointing at them.
  delete mChar;
  mChar = nullptr;
  EXPECT_EQ(twin->Driver(), own);
  delete twin;
  delete bare;
  // The copies are checked with the source gone, and mChar then gets a live character again, so
  // the fixture ends with one as it began.
  mChar = new Character;
}

TEST_F(CharLifeTest, CopyBoundingSphereTakesTheOthersSphereAndBase) {
  Character* other = Make<Character>("other");
  other->SetBounding(Sphere(Vector3(1, 1, 1), 3));
  // Updated before the message is sent, because the test compares two things, the bounding sphere
  // and the sphere derived from it. The sphere base then is the other character, which is that
  // character's own base.
  other->UpdateSphere();
  Send(mChar, {S("copy_bounding_sphere"), DataNode(static_cast<Cvn::Object*>(other))});
  EXPECT_EQ(mChar->Bounding(), other->Bounding());
  EXPECT_EQ(mChar->GetSphere(), other->GetSphere());
  EXPECT_EQ(mChar->SphereBase(), static_cast<RndTransformable*>(other));
}

TEST_F(CharLifeTest, PropertiesReadAndWriteTheCharactersFields) {
  RndGroup* g = Make<RndGroup>("lod.grp");
  RndGroup* shadow = Make<RndGroup>("shadow.grp");
  Make<CharDriver>("main.drv");
  DataArrayPtr lods(DataNode(Symbol("lods")), DataNode(0));
  // A property path names the list and then an index, here place 0 of an empty list. The value is
  // a mere placeholder, and the new level's fields are set afterwards through longer paths.
  mChar->InsertProperty(lods.Ptr(), DataNode(0));
  ASSERT_EQ(mChar->Lods().size(), 1u);
  // The path is read step by step: the list "lods", its entry 0, then the field "group" of that
  // level. The size below is reached in the same way.
  DataArrayPtr group(DataNode(Symbol("lods")), DataNode(0), DataNode(Symbol("group")));
  mChar->SetProperty(group.Ptr(), DataNode(static_cast<Cvn::Object*>(g)));
  DataArrayPtr size(DataNode(Symbol("lods")), DataNode(0), DataNode(Symbol("screen_size")));
  mChar->SetProperty(size.Ptr(), DataNode(0.25f));
  EXPECT_EQ(mChar->Lods()[0].group, g);
  EXPECT_EQ(mChar->Lods()[0].screenSize, 0.25f);
  DataArrayPtr lodList;
  lodList->Resize(1);
  lodList->Node(0) = DataNode(Symbol("lods"));
  EXPECT_EQ(mChar->PropertySize(lodList.Ptr()), 1);

  mChar->SetProperty(Symbol("force_lod"), DataNode(4));
  EXPECT_EQ(mChar->ForcedLod(), 4);
  mChar->SetProperty(Symbol("shadow"), DataNode(static_cast<Cvn::Object*>(shadow)));
  EXPECT_EQ(mChar->Shadow(), shadow);
  DataArrayPtr radius(DataNode(Symbol("bounding")), DataNode(Symbol("radius")));
  mChar->SetProperty(radius.Ptr(), DataNode(7.0f));
  EXPECT_EQ(mChar->Bounding().radius, 7);
  // The driver is read only.
  mChar->SetProperty(Symbol("driver"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(LifeNameOf(mChar->Property(Symbol("driver"), true)->GetObj()), "main.drv");
  // Null does not leave the character without a base: it falls back to the character itself, so
  // code that reads the base can count on having one.
  mChar->SetProperty(Symbol("sphere_base"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(mChar->SphereBase(), static_cast<RndTransformable*>(mChar));
}

TEST(CharInitTest, EveryClassItRegistersIsMadeByItsName) {
  // The configuration is put in place before CharInit and stays until the test ends, so that the
  // classes are also created while it holds.
  ScopedConfig config(CharTestConfig().c_str());
  CharInit();
  const char* const names[] = {"Character",       "CharCollide",   "CharCuff",        "CharDriver",     "CharEyes",
        "CharInterest",    "CharEyeDartRuleset", "CharFaceServo", "CharForeTwist", "CharHair",
        "CharIKFoot",      "CharIKHand",    "CharIKHead",      "CharIKMidi",     "CharIKRod",
        "CharIKScale",     "CharLipSync",   "CharLipSyncDriver", "CharLookAt",   "CharMirror",
        "CharNeckTwist",   "CharPollGroup", "CharPosConstraint", "CharServoBone", "CharSleeve",
        "CharTransCopy",   "CharUpperTwist", "CharWalk",       "CharWeightable", "Waypoint",
        "CharGuitarString", "CharClipSet",    "CharBonesBlender", "CharWeightSetter", "CharBonesObject",
        "CharBoneOffset",  "CharBlendBone",  "CharBone",        "CharClipSamples", "CharClipGroup",
        "CharDriverMidi",  "CharMeshHide",   "OutfitLoader",    "CharBoneDir"};
  // The count is fixed, so the list cannot be lengthened or shortened without changing this number
  // too. A class that is registered but not listed here goes unnoticed.
  static_assert(std::size(names) == 44);
  for (const char* name : names) {
    Cvn::Object* o = Cvn::Object::NewObject(Symbol(name));
    ASSERT_NE(o, nullptr) << name;
    // Being able to make an object is not enough. The object must also call itself by the same
    // name, or a class registered under another one's name would pass.
    EXPECT_EQ(o->ClassName(), Symbol(name));
    delete o;
  }
}
}  // namespace
