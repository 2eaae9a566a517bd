/*
 * Checks bones that carry bit masks of contexts for position, scale and rotation, and the
 * directories that turn those bones into channel lists. A channel is listed when its mask shares a
 * bit with the requested context. Stored forms are tested by round trips and by records of old
 * revisions written field by field, and whole directories go through scene files on a temporary
 * disc. CharBoneDir::Init fills a resource directory that is shared state, so the test that calls
 * it also has to call Terminate.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ClipTestUtil.h"
#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharUtl.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/FilePath.h"

namespace {
// Reduces the list to names in their order, so that comparing two vectors checks the order of the
// channels as well.
std::vector<std::string> ListNames(const std::list<CharBones::Bone>& bones) {
  std::vector<std::string> v;
  for (const CharBones::Bone& b : bones) v.push_back(b.name.Str());
  return v;
}

class CharBoneTest : public ClipTest {
 protected:
  // The three contexts are bit masks, so 3 stands for contexts 1 and 2 together. A rotation of
  // kNumTypes means that the bone has no rotation channel.
  CharBone* Bone(const char* name, int pos, int scale, CharBones::Type rot, int rotCtx, ObjectDir* in = nullptr) {
    auto* b = Make<CharBone>(name, in);
    b->SetPositionContext(pos);
    b->SetScaleContext(scale);
    b->SetRotation(rot, rotCtx);
    return b;
  }

  // The engine's writer makes no folders.
  void SaveScene(const char* file, ObjectDir* d) {
    // The scene is written into a `gen` folder beside the given path, so for "char/skel.vesk" the
    // folder char/gen has to exist first.
    std::filesystem::create_directories(mDisc.File(FileGetPath(file)) + "/gen");
    // A failed assertion here leaves this helper but not the test that called it; the test goes on
    // and fails later, at the load.
    ASSERT_TRUE(DirLoader::SaveObjects(file, d));
  }

  // Belongs to the fixture, so the files a test saves are still there when it loads them.
  TempDisc mDisc;
};

// A bone record of an old revision after its object and transform parts.
std::string OldBone(int rev, const std::function<void(MemStream&)>& fields) {
  // The revision comes first, then the shared object and transform parts. The callback adds just
  // the fields in which the old revisions differ.
  MemStream s;
  s << int32_t(rev);
  ObjectPart(s);
  TransPart(s);
  fields(s);
  return Bytes(s);
}
}  // namespace

TEST_F(CharBoneTest, StuffBonesTakesTheChannelsOfTheContext) {
  CharBone* arm = Bone("arm.trans", 1, 0, CharBones::kQuat, 3);
  std::list<CharBones::Bone> bones;
  // The position mask 1 has no bit in common with 2, while the rotation mask 3 has, so the
  // quaternion channel comes alone.
  arm->StuffBones(bones, 2);
  EXPECT_EQ(ListNames(bones), (std::vector<std::string>{"arm.quat"}));
  bones.clear();
  arm->StuffBones(bones, 1);
  EXPECT_EQ(ListNames(bones), (std::vector<std::string>{"arm.pos", "arm.quat"}));
  arm->SetWeights({{4, 0.5f}, {2, 0.25f}});
  // Entries are tried in order and the first one sharing a bit wins: 6 contains both 4 and 2, and
  // the entry for 4 stands first. Context 8 matches neither entry and gets the default weight of
  // 1.
  EXPECT_EQ(arm->GetWeight(6), 0.5f);
  EXPECT_EQ(arm->GetWeight(8), 1);
  bones.clear();
  arm->StuffBones(bones, 2);
  EXPECT_EQ(bones.front().weight, 0.25f);
  CharBone* none = Bone("none.trans", 0, 0, CharBones::kRotZ, 0);
  bones.clear();
  // -1 has all bits set, yet a mask of 0 still matches nothing, even though a rotation type is
  // chosen.
  none->StuffBones(bones, -1);
  EXPECT_TRUE(bones.empty());
}

TEST_F(CharBoneTest, ClearContextTakesTheBitsOutOfEveryContext) {
  CharBone* b = Bone("b.trans", 3, 1, CharBones::kRotX, 5);
  // Script messages arrive as an array whose second element is the message name, with the
  // arguments after it. Clearing bit 1 turns 3 into 2, 1 into 0 and 5 into 4, and the bits left
  // over keep the bone in use.
  b->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("clear_context")), DataNode(1)).Ptr(), true);
  EXPECT_EQ(b->PositionContext(), 2);
  EXPECT_EQ(b->ScaleContext(), 0);
  EXPECT_EQ(b->RotationContext(), 4);
  EXPECT_TRUE(b->Used());
}

TEST_F(CharBoneTest, UsedRecurseLooksAtTargetsAndChildren) {
  CharBone* parent = Bone("parent.trans", 0, 0, CharBones::kNumTypes, 0);
  CharBone* child = Bone("child.trans", 0, 0, CharBones::kNumTypes, 0);
  child->SetTransParent(parent, false);
  EXPECT_FALSE(parent->UsedRecurse());
  child->SetPositionContext(1);
  EXPECT_TRUE(parent->UsedRecurse());
  child->SetPositionContext(0);
  CharBone* aim = Bone("aim.trans", 0, 0, CharBones::kNumTypes, 0);
  CharBone* follower = Bone("follower.trans", 0, 0, CharBones::kNumTypes, 0);
  EXPECT_FALSE(aim->UsedRecurse());
  // The follower has no context of its own, yet being the target of another bone is enough to make
  // `aim` count as used.
  follower->SetTarget(aim);
  EXPECT_TRUE(aim->UsedRecurse());
  // A bone with a rotation type but no context animates nothing.
  EXPECT_FALSE(Bone("idle.trans", 0, 0, CharBones::kQuat, 0)->Used());
}

TEST_F(CharBoneTest, SavesAndLoadsItsContextsTargetAndWeights) {
  CharBone* target = Bone("target.trans", 0, 0, CharBones::kNumTypes, 0);
  CharBone* b = Bone("b.trans", 1, 2, CharBones::kRotY, 4);
  b->SetTarget(target);
  b->SetWeights({{1, 0.5f}, {6, 0.75f}});
  b->SetLocalPos(Vector3(1, 2, 3));
  const std::string bytes = SavedPart(b);
  auto* back = Make<CharBone>("back.trans");
  LoadPart(back, bytes);
  EXPECT_EQ(back->PositionContext(), 1);
  EXPECT_EQ(back->ScaleContext(), 2);
  EXPECT_EQ(back->Rotation(), CharBones::kRotY);
  EXPECT_EQ(back->RotationContext(), 4);
  EXPECT_EQ(back->Target(), target);
  ASSERT_EQ(back->Weights().size(), 2u);
  EXPECT_EQ(back->Weights()[1].weight, 0.75f);
  EXPECT_EQ(back->LocalXfm().v, Vector3(1, 2, 3));
  // Saving the loaded bone again must give the same bytes, which also covers stored fields that
  // the checks above do not name.
  EXPECT_EQ(SavedPart(back), bytes);
  auto* copy = Make<CharBone>("copy.trans");
  copy->Copy(b, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Target(), target);
  EXPECT_EQ(copy->Weights().size(), 2u);
  EXPECT_EQ(copy->RotationContext(), 4);
  // Properties reach the same fields.
  EXPECT_EQ(b->Property(Sym("rotation"), true)->Int(), CharBones::kRotY);
  // The first entry's context changes from 1 to 8, so GetWeight(8) now finds its 0.5. The second
  // entry, with context 6, has no bit in common with 8.
  b->SetProperty(Path({Sym("weights"), 0, Sym("context")}).Ptr(), DataNode(8));
  EXPECT_EQ(b->GetWeight(8), 0.5f);
  // A number that is no rotation channel ends up as kNumTypes instead of being stored as given.
  b->SetProperty(Sym("rotation"), DataNode(1));
  EXPECT_EQ(b->Rotation(), CharBones::kNumTypes);
  EXPECT_EQ(b->Property(Sym("target"), true)->GetObj(), target);
}

// Revision 1 numbered the rotations from 1 and had no scale; its rotation context follows from
// whether there is a rotation.
TEST_F(CharBoneTest, LoadsRevisionOne) {
  auto* b = Make<CharBone>("b.trans");
  // Set beforehand so that the load has to reset it; a loader that merely skipped the missing
  // scale field would leave 7.
  b->SetScaleContext(7);
  // The position flag 1 becomes context 1. Rotation number 1 is the first of the old numbering,
  // kQuat, and because there is a rotation its context becomes 1 too.
  LoadPart(b, OldBone(1, [](MemStream& s) { s << uint8_t(1) << int32_t(1) << int32_t(99); }));
  EXPECT_EQ(b->PositionContext(), 1);
  EXPECT_EQ(b->ScaleContext(), 0);
  EXPECT_EQ(b->Rotation(), CharBones::kQuat);
  EXPECT_EQ(b->RotationContext(), 1);
  EXPECT_EQ(b->Target(), nullptr);
  // A rotation beyond the types means none.
  LoadPart(b, OldBone(1, [](MemStream& s) { s << uint8_t(0) << int32_t(8) << int32_t(0); }));
  // The second load goes into the same bone, so the quaternion and the context 1 from the first
  // one must be overwritten.
  EXPECT_EQ(b->Rotation(), CharBones::kNumTypes);
  EXPECT_EQ(b->RotationContext(), 0);
}

// Revision 6 closed with one context that every context in use took.
TEST_F(CharBoneTest, LoadsRevisionSix) {
  // Made before the load, because the record refers to its target by name and the name has to
  // resolve then.
  CharBone* target = Bone("t.trans", 0, 0, CharBones::kNumTypes, 0);
  auto* b = Make<CharBone>("b.trans");
  LoadPart(b, OldBone(6, [](MemStream& s) {
             s << uint8_t(1) << uint8_t(0) << int32_t(CharBones::kRotZ) << int32_t(0) << "t.trans" << int32_t(5);
           }));
  // The closing 5 goes to the position, whose flag is 1, and to the rotation, which has a type.
  // The scale's flag is 0, so its context stays 0.
  EXPECT_EQ(b->PositionContext(), 5);
  EXPECT_EQ(b->ScaleContext(), 0);
  EXPECT_EQ(b->Rotation(), CharBones::kRotZ);
  EXPECT_EQ(b->RotationContext(), 5);
  EXPECT_EQ(b->Target(), target);
}

TEST_F(CharBoneTest, ARotationThatIsNoRotationChannelIsDroppedWithANotice) {
  CharBone* b = Bone("b.trans", 1, 0, CharBones::kQuat, 1);
  std::string bytes = SavedPart(b);
  auto* back = Make<CharBone>("back.trans");
  // The rotation's low byte, before the rotation context, the empty target and the weight count.
  const size_t at = bytes.size() - 13;
  // The byte is located from the end of the record. If fields are added to its tail, this check
  // stops the test before the wrong byte gets changed.
  ASSERT_EQ(bytes[at], char(CharBones::kQuat));
  bytes[at] = char(0);
  NoticeCatcher notices;
  LoadPart(back, bytes);
  EXPECT_EQ(back->Rotation(), CharBones::kNumTypes);
  EXPECT_TRUE(notices.Saw("no rotation channel"));
}

TEST_F(CharBoneTest, ABoneDirectoryListsTheFacingChannelsForItsMoveContext) {
  auto* dir = new CharBoneDir;
  dir->SetName("skel", dir);
  dir->SetMoveContext(4);
  Bone("pelvis.trans", 2, 0, CharBones::kQuat, 6, dir);
  Bone("head.trans", 0, 0, CharBones::kRotZ, 1, dir);
  std::list<CharBones::Bone> bones;
  // The directory's move context 4 is part of 6, so the facing channels are listed, ahead of those
  // of the bones. The last argument asks for the delta channels as well.
  dir->ListBones(bones, 6, true);
  const std::vector<std::string> facing{"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos",
                                        "bone_facing_delta.rotz"};
  const std::vector<std::string> names = ListNames(bones);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), facing);
  bones.clear();
  // 3 leaves out the move context 4, so no facing channels come. What remains is pelvis.pos,
  // pelvis.quat and head.rotz.
  dir->ListBones(bones, 3, true);
  EXPECT_EQ(ListNames(bones).size(), 3u);
  bones.clear();
  // Without deltas just two facing channels lead the list. Of the pelvis only the rotation mask 6
  // contains 4; its position mask 2 does not.
  dir->ListBones(bones, 4, false);
  EXPECT_EQ(ListNames(bones), (std::vector<std::string>{"bone_facing.pos", "bone_facing.rotz", "pelvis.quat"}));
  TestBones buffer({});
  // Context 7 takes in seven channels, which the buffer groups by type: three positions at 0 to 2,
  // the quaternion at 3, and the three z rotations at 4 to 6, with head.rotz last.
  dir->StuffBones(buffer, 7);
  EXPECT_EQ(buffer.FindIndex(Sym("head.rotz")), buffer.NumBones() - 1);
  EXPECT_EQ(buffer.FindIndex(Sym("bone_facing_delta.rotz")), buffer.NumBones() - 2);
  EXPECT_EQ(buffer.TypeStart(CharBones::kQuat), 3);
  // The filter lists the bones and channels of its context, sorted.
  dir->SetProperty(Sym("filter_context"), DataNode(1));
  // Bit 1 occurs in the rotation mask of the head and nowhere else: the pelvis has 2 and 6, and
  // the move context is 4.
  ASSERT_EQ(dir->FilterBones().size(), 1);
  EXPECT_STREQ((*dir->FilterBones().begin())->Name(), "head.trans");
  EXPECT_EQ(dir->FilterNames().size(), 1u);
  EXPECT_STREQ(dir->FilterNames().front().c_str(), "head.rotz");
  delete dir;
}

TEST_F(CharBoneTest, ContextFlagNamesComeFromTheSampledClipTypes) {
  auto* skel = new CharBoneDir;
  skel->SetName("skel", skel);
  DataNode flags = skel->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("get_context_flags"))).Ptr(), true);
  ASSERT_EQ(flags.Type(), kDataArray);
  ASSERT_EQ(flags.Array()->Size(), 2);
  EXPECT_STREQ(flags.Array()->Str(0), "kCtxFace");
  EXPECT_STREQ(flags.Array()->Str(1), "kCtxFull");
  // A bone inside a bone directory gives the same number of flags as its directory.
  CharBone* b = Bone("b.trans", 0, 0, CharBones::kNumTypes, 0, skel);
  EXPECT_EQ(b->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("get_context_flags"))).Ptr(), true).Array()->Size(), 2);
  // A directory whose name no clip type refers to yields an empty array, not a missing one.
  auto* none = new CharBoneDir;
  none->SetName("none", none);
  EXPECT_EQ(none->GetContextFlags().Array()->Size(), 0);
  // A bone made without a bone directory falls back to a list that begins with kTqContextViseme.
  CharBone* loose = Bone("loose.trans", 0, 0, CharBones::kNumTypes, 0);
  DataNode viseme = loose->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("get_context_flags"))).Ptr(), true);
  EXPECT_STREQ(viseme.Array()->Str(0), "kTqContextViseme");
  delete skel;
  delete none;
}

TEST_F(CharBoneTest, BoneDirectoriesGoThroughSceneFiles) {
  auto* dir = new CharBoneDir;
  dir->SetName("skel", dir);
  dir->SetMoveContext(8);
  CharBone* a = Bone("a.trans", 1, 0, CharBones::kQuat, 1, dir);
  Bone("b.trans", 0, 0, CharBones::kRotZ, 2, dir);
  dir->GetRecenter().targets.push_back(a);
  dir->GetRecenter().slide = true;
  SaveScene("char/skel.vesk", dir);
  // The original goes before the load, so what is checked below comes from the file.
  delete dir;
  ObjectDir* loaded = DirLoader::LoadObjects(FilePath("char/skel.vesk"), nullptr, nullptr);
  // The loader returns a plain ObjectDir pointer; the cast shows that the file restored the
  // derived class.
  auto* back = dynamic_cast<CharBoneDir*>(loaded);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->MoveContext(), 8);
  ASSERT_EQ(back->GetRecenter().targets.size(), 1);
  EXPECT_STREQ((*back->GetRecenter().targets.begin())->Name(), "a.trans");
  EXPECT_TRUE(back->GetRecenter().slide);
  CharBone* b = back->Find<CharBone>("b.trans", false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Rotation(), CharBones::kRotZ);
  auto* copy = new CharBoneDir;
  copy->Copy(back, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->MoveContext(), 8);
  EXPECT_TRUE(copy->GetRecenter().slide);
  delete copy;
  delete back;
}

// The resources named in the configuration load at start-up, and a clip's type names its
// directory and context.
TEST_F(CharBoneTest, ClipsFindTheirBonesThroughTheResources) {
  auto* dir = new CharBoneDir;
  dir->SetName("skel", dir);
  dir->SetMoveContext(2);
  Bone("arm.trans", 1, 0, CharBones::kQuat, 2, dir);
  // The clip type used below has context 3. The face's position mask 4 shares no bit with it, so
  // face.pos must be absent from the clip's channels.
  Bone("face.trans", 4, 0, CharBones::kNumTypes, 0, dir);
  SaveScene("char/skel.vesk", dir);
  delete dir;
  // The first resource does not exist. Init has to carry on past it, or "skel" would not be found.
  ScopedConfig config(ClipTestConfig("(resources \"char/missing.vesk\" \"char/skel.vesk\")").c_str());
  CharBoneDir::Init();
  CharBoneDir* skel = CharBoneDir::FindResource("skel");
  ASSERT_NE(skel, nullptr);
  EXPECT_EQ(skel->Dir(), CharBoneDir::ResourceDir());
  EXPECT_EQ(CharBoneDir::FindResource("other"), nullptr);
  auto* clips = new ObjectDir;
  clips->SetName("clips", clips);
  auto* clip = new CharClipSamples;
  clip->SetName("wave", clips);
  clip->SetType(Sym("skel_full"));
  EXPECT_EQ(clip->GetResource(), skel);
  EXPECT_EQ(clip->GetContext(), 3);
  TestBones bones({});
  // Channels come from each clip's resource and context. They are grouped by type and sorted by
  // name within a type, so arm.pos stands before bone_facing.pos and arm.quat follows all
  // positions.
  bones.StuffClipsBones(clips);
  std::vector<std::string> names;
  for (const CharBones::Bone& b : bones.Bones()) names.push_back(b.name.Str());
  EXPECT_EQ(names, (std::vector<std::string>{"arm.pos", "bone_facing.pos", "bone_facing_delta.pos", "arm.quat",
                                             "bone_facing.rotz", "bone_facing_delta.rotz"}));
  // This type still has a context, but its resource was not loaded, so the lookup gives null while
  // the context stays 3. Without a type the context is 0.
  clip->SetType(Sym("other"));
  EXPECT_EQ(clip->GetResource(), nullptr);
  EXPECT_EQ(clip->GetContext(), 3);
  clip->SetType(Symbol());
  EXPECT_EQ(clip->GetContext(), 0);
  delete clips;
  // Empties the shared resources again, so later tests do not find this test's "skel".
  CharBoneDir::Terminate();
  EXPECT_EQ(CharBoneDir::FindResource("skel"), nullptr);
}

TEST_F(CharBoneTest, MergeCharacterTakesTheAnimatableTransformsIntoBones) {
  auto* character = new ObjectDir;
  character->SetName("dude", character);
  auto* pelvis = Make<RndTransformable>("bone_pelvis.trans", character);
  pelvis->SetLocalPos(Vector3(0, 0, 3));
  auto* spine = Make<RndTransformable>("bone_spine.trans", character);
  spine->SetTransParent(pelvis, false);
  Make<RndTransformable>("spot_light.trans", character);
  SaveScene("char/dude.vesk", character);
  delete character;
  auto* skel = new CharBoneDir;
  skel->SetName("skel", skel);
  CharBone* existing = Bone("bone_spine.trans", 1, 0, CharBones::kNumTypes, 0, skel);
  // Setting this property runs the merge as a side effect, with the value as the path of the scene
  // to read.
  skel->SetProperty(Sym("merge_character"), DataNode("char/dude.vesk"));
  CharBone* merged = skel->Find<CharBone>("bone_pelvis.trans", false);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->LocalXfm().v, Vector3(0, 0, 3));
  // A bone that already exists is kept as the same object with its contexts. It only takes on the
  // parent it has in the character, here the newly merged pelvis.
  EXPECT_EQ(skel->Find<CharBone>("bone_spine.trans", false), existing);
  EXPECT_EQ(existing->TransParent(), merged);
  EXPECT_EQ(existing->PositionContext(), 1);
  EXPECT_EQ(skel->FindObject("spot_light.trans", false), nullptr);
  NoticeCatcher notices;
  skel->MergeCharacter(FilePath("char/none.vesk"));
  EXPECT_TRUE(notices.Saw("could not load"));
  delete skel;
}

TEST(CharUtl, FindBoneTriesTransThenMesh) {
  ObjectDir dir;
  dir.SetName("d", &dir);
  auto* t = new RndTransformable;
  t->SetName("arm.trans", &dir);
  // The extension asked for is replaced, so a mesh name leads to the transform of the same base
  // name.
  EXPECT_EQ(CharUtlFindBone("arm.mesh", &dir), t);
  EXPECT_EQ(CharUtlFindBone("arm", &dir), t);
  // Only the last extension is cut: "a.b.c" looks for "a.b" with another ending, which does not
  // exist until the next lines add it.
  EXPECT_EQ(CharUtlFindBone("a.b.c", &dir), nullptr);
  auto* ab = new RndTransformable;
  ab->SetName("a.b.trans", &dir);
  EXPECT_EQ(CharUtlFindBone("a.b.c", &dir), ab);
  EXPECT_TRUE(CharUtlIsAnimatable(t));
  auto* spot = new RndTransformable;
  spot->SetName("spot_key.trans", &dir);
  EXPECT_FALSE(CharUtlIsAnimatable(spot));
  // A camera is a transform by class, yet it does not count as animatable.
  RndCam cam;
  EXPECT_FALSE(CharUtlIsAnimatable(&cam));
  // An overlong name has to end in null like other unknown names.
  EXPECT_EQ(CharUtlFindBone(std::string(300, 'x').c_str(), &dir), nullptr);
}
