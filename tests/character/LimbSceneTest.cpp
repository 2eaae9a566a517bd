// A character scene holding limb parts, saved through the engine's writer in both forms and
// loaded back: the parts keep their set-up and solve when the character polls.
#include <gtest/gtest.h>

#include <filesystem>

#include "LimbTestUtil.h"
#include "character/CharGuitarString.h"
#include "character/CharIKHand.h"
#include "character/CharIKHead.h"
#include "character/CharIKRod.h"
#include "character/CharPosConstraint.h"
#include "character/CharUpperTwist.h"
#include "platform/File.h"
#include "script/DirLoader.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

namespace {
// Fixture for a full save-and-load pass. The test builds five kinds of solver in mChar, writes the
// character to a temporary disc, then loads, syncs, enters and polls the copy. mChar itself is not
// polled by the test, so the solved positions have to come from what the file carried.
class LimbSceneTest : public LimbTest {
 protected:
  // The cache mode is static and outlives the test, so it is remembered here and put back by the
  // destructor, which also runs when an ASSERT ends the test early.
  LimbSceneTest() : mOldCache(DirLoader::CacheMode()) {}
  ~LimbSceneTest() override { DirLoader::SetCacheMode(mOldCache); }
  TempDisc mDisc;
  bool mOldCache;
};

TEST_F(LimbSceneTest, ALoadedCharacterSolvesItsLimbs) {
  RndTransformable* shoulder = MakeBone("bone_shoulder", Vector3());
  RndTransformable* elbow = MakeBone("bone_elbow", Vector3(10, 0, 0), shoulder);
  RndTransformable* hand = MakeBone("bone_hand", Vector3(10, 0, 0), elbow);
  RndTransformable* target = MakeBone("hand.target", Vector3(6, 8, 4));
  auto* ik = Make<CharIKHand>("hand.ik");
  ik->SetHand(hand);
  ik->Targets().push_back(target);
  // Without stretch the bones must reach by themselves: the target is sqrt(116), about 10.8, from
  // the shoulder, within the arm's 20.
  ik->SetStretch(false);

  RndTransformable* nut = MakeBone("string.nut", Vector3(0, 0, -5));
  RndTransformable* bridge = MakeBone("string.bridge", Vector3(20, 0, -5));
  RndTransformable* bend = MakeBone("string.bend", Vector3());
  auto* string = Make<CharGuitarString>("string");
  // The bend follows the hand along the string, so the string's result depends on the hand having
  // been solved first: at rest the hand's x is 20, solved it is 6.
  string->Set(nut, bridge, bend, hand);

  RndTransformable* floor = MakeBone("floor", Vector3());
  auto* pc = Make<CharPosConstraint>("keep_up");
  pc->SetSource(floor);
  RndTransformable* sunk = MakeBone("sunk", Vector3(3, 3, -20));
  pc->Targets().push_back(sunk);
  // A minimum above the maximum leaves x and y free. Only z is held, 0 to 100 above the floor, so
  // -20 becomes 0.
  pc->SetBox(Box(Vector3(1, 1, 0), Vector3(-1, -1, 100)));

  RndTransformable* l = MakeBone("neck.left", Vector3(0, 2, 0));
  RndTransformable* r = MakeBone("neck.right", Vector3(0, -2, 0));
  RndTransformable* held = MakeBone("neck.held", Vector3(0, 0, 1));
  auto* rod = Make<CharIKRod>("neck.rod");
  // The held bone sits 1 above the midpoint (0, 0, 0) of the two ends; that offset must survive
  // the file for it to stay at (0, 0, 1).
  rod->Set(l, r, held, 0.5f);

  auto* head = Make<CharIKHead>("head.ik");
  RndTransformable* spine = MakeBone("bone_spine", Vector3(0, 0, 10), floor);
  RndTransformable* headBone = MakeBone("bone_head", Vector3(0, 0, 5), spine);
  // The spine's own distance from its parent counts, so the chain is 5 + 10 = 15 long and the
  // target, 10.8 away, is in reach.
  head->SetBones(headBone, spine);
  head->SetTarget(target);
  mChar->SyncObjects();

  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    DirLoader::SetCacheMode(platform);
    std::filesystem::create_directories(mDisc.File("chars/gen"));
    ASSERT_TRUE(DirLoader::SaveObjects("chars/limbs.vesk", mChar));
    Character* back = dynamic_cast<Character*>(DirLoader::LoadObjects(FilePath("chars/limbs.vesk"), nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    back->SyncObjects();
    back->Enter();
    back->Poll();
    auto* bone = back->Find<RndTransformable>("bone_hand", false);
    ASSERT_NE(bone, nullptr);
    ExpectNear(bone->WorldXfm().v, Vector3(6, 8, 4));
    ExpectNear(back->Find<RndTransformable>("string.bend", false)->WorldXfm().v, Vector3(6, 0, -5));
    ExpectNear(back->Find<RndTransformable>("sunk", false)->WorldXfm().v, Vector3(3, 3, 0));
    ExpectNear(back->Find<RndTransformable>("bone_head", false)->WorldXfm().v, Vector3(6, 8, 4));
    ExpectNear(back->Find<RndTransformable>("neck.held", false)->WorldXfm().v, Vector3(0, 0, 1));
    delete back;
  }
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}
}  // namespace
