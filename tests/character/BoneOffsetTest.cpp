// Bone offsets and blend bones: the offset in the parent's space that never accumulates, the
// weighted mean of orientations on the shorter arc with or without positions, the references
// they hold, and their stored forms.
#include <gtest/gtest.h>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharBlendBone.h"
#include "character/CharBoneOffset.h"
#include "math/Rot.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
class BoneOffsetTest : public CharTest {
 protected:
  // Builds a bone at `pos` in its parent's space, turned about z. SetLocalRot is given degrees,
  // while MakeRotMatrix further down is handed radians, so an angle has to be converted before the
  // two can be compared.
  RndTransformable* Turned(const char* name, const Vector3& pos, float zDegrees, RndTransformable* parent = nullptr) {
    RndTransformable* t = MakeBone(name, pos, parent);
    t->SetLocalRot(Vector3(0, 0, zDegrees));
    return t;
  }
};

void ExpectRows(const Cvn::Matrix3& m, const Cvn::Matrix3& want, float tol = 1e-4f) {
  for (int i = 0; i < 3; i++) {
    // The trace names the matrix row, since a failing vector comparison alone would not say which
    // axis is off.
    SCOPED_TRACE(testing::Message() << "row " << i);
    ExpectNear(m[i], want[i], tol);
  }
}

TEST_F(BoneOffsetTest, TheOffsetMovesTheBoneAlongItsParentsAxesOnceHoweverOftenItPolls) {
  RndTransformable* parent = Turned("parent", Vector3(5, 0, 0), 90);
  RndTransformable* bone = MakeBone("bone", Vector3(2, 0, 0), parent);
  auto* offset = Make<CharBoneOffset>("offset");
  offset->SetProperty(Symbol("dest"), DataNode(static_cast<Cvn::Object*>(bone)));
  offset->SetProperty(Path({Symbol("offset"), Symbol("y")}).Ptr(), DataNode(1.0f));
  // The axes are read from the parent's world matrix, so the expected position does not depend on
  // which way a positive angle turns. The bone lands at the parent's 5 along x, plus 2 along the
  // turned x axis, plus 1 along the turned y axis.
  const Vector3 yAxis = parent->WorldXfm().m.y, xAxis = parent->WorldXfm().m.x;
  offset->Poll();
  const Transform once = bone->WorldXfm();
  ExpectNear(once.v, Vector3(5 + 2 * xAxis.x + yAxis.x, 2 * xAxis.y + yAxis.y, 0));
  // The match has to be exact: an offset added to the already moved world position would push the
  // bone one more unit along the parent's y axis.
  offset->Poll();
  EXPECT_EQ(bone->WorldXfm(), once);
  EXPECT_EQ(bone->LocalXfm().v, Vector3(2, 0, 0)) << "the local transform is left as it was";

  std::list<Cvn::Object*> reads, writes;
  offset->PollDeps(reads, writes);
  EXPECT_EQ(reads, (std::list<Cvn::Object*>{parent}));
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{bone}));

  // Without a parent the bone is left alone.
  RndTransformable* root = MakeBone("root", Vector3(1, 2, 3));
  offset->SetDest(root);
  offset->Poll();
  ExpectNear(root->WorldXfm().v, Vector3(1, 2, 3));
}

TEST_F(BoneOffsetTest, ABlendBoneTakesTheWeightedMeanOfItsBones) {
  // Weights count as shares of their sum. At 3 to 1 the position is (3 * 0 + 1 * 2) / 4 = 0.5 in x
  // and (3 * 4 + 1 * 0) / 4 = 3 in y. With positions off, the destination keeps its (9, 9, 9).
  struct {
    const char* what;
    float weightA, weightB;
    bool positions;
    float wantDegrees;  // about z
    Vector3 wantPos;
  } cases[] = {
      {"one bone", 1, 0, false, 40, Vector3(9, 9, 9)},
      {"two, positions kept", 1, 1, false, 20, Vector3(9, 9, 9)},
      {"two, positions blended", 1, 1, true, 20, Vector3(1, 2, 0)},
      {"weighted 3 to 1", 3, 1, true, 30.0f, Vector3(0.5f, 3, 0)},
  };
  RndTransformable* a = Turned("a", Vector3(0, 4, 0), 40);
  RndTransformable* b = Turned("b", Vector3(2, 0, 0), 0);
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    // The destination starts at -60 degrees, an angle none of the cases expects, so a poll that
    // does nothing or mixes in the old orientation fails.
    RndTransformable* dest = Turned("dest", Vector3(9, 9, 9), -60);
    auto* blend = Make<CharBlendBone>("blend");
    blend->SetDest(dest);
    blend->AddBone(a, c.weightA);
    if (c.weightB != 0) blend->AddBone(b, c.weightB);
    blend->SetProperty(Symbol("pos"), DataNode(c.positions ? 1 : 0));
    blend->Poll();
    Cvn::Matrix3 want;
    // Summing the weighted quaternions of 40 and 0 degrees at 3 to 1 gives about 30.08 degrees,
    // hence the looser tolerance for that case.
    MakeRotMatrix(Vector3(0, 0, c.wantDegrees * kDegToRad), want, false);
    // Three to one is not a linear share of the angle, but close to it.
    ExpectRows(dest->WorldXfm().m, want, c.weightA == 3 ? 2e-2f : 1e-4f);
    ExpectNear(dest->WorldXfm().v, c.wantPos);
    delete blend;
    delete dest;
  }
}

TEST_F(BoneOffsetTest, BonesOnOppositeHemispheresBlendOnTheShorterArc) {
  // 100 and 260 degrees: their quaternions face away from each other, and the mean is the half
  // turn between them, not the identity a plain sum would give.
  RndTransformable* a = Turned("a", Vector3(0, 0, 0), 100);
  RndTransformable* b = Turned("b", Vector3(0, 0, 0), -100);
  Cvn::Quat qa, qb;
  qa.Set(a->WorldXfm().m);
  qb.Set(b->WorldXfm().m);
  // With half angles of 50 and -50 degrees the dot product is cos(100) = -0.17. If the conversion
  // gave one quaternion the opposite sign, no flip would be needed and the test would prove
  // nothing, so it stops here.
  ASSERT_LT(Dot(qa, qb), 0);
  RndTransformable* dest = MakeBone("dest", Vector3(0, 0, 0));
  auto* blend = Make<CharBlendBone>("blend");
  blend->SetDest(dest);
  blend->AddBone(a, 1);
  blend->AddBone(b, 1);
  blend->Poll();
  Cvn::Matrix3 half;
  MakeRotMatrix(Vector3(0, 0, kPi), half, false);
  ExpectRows(dest->WorldXfm().m, half);
}

TEST_F(BoneOffsetTest, WithoutWeightOrBonesTheDestinationStays) {
  RndTransformable* a = Turned("a", Vector3(3, 0, 0), 45);
  RndTransformable* dest = Turned("dest", Vector3(1, 1, 1), 10);
  const Transform before = dest->WorldXfm();
  auto* blend = Make<CharBlendBone>("blend");
  blend->SetDest(dest);
  blend->Poll();
  // A single bone of weight 0 leaves a total of 0, which no mean can be divided by. Positions are
  // switched on so that both halves of the transform are covered.
  blend->AddBone(a, 0);
  blend->SetBlendPositions(true);
  blend->Poll();
  EXPECT_EQ(dest->WorldXfm(), before);
}

TEST_F(BoneOffsetTest, ABoneThatGoesLeavesTheList) {
  RndTransformable* a = MakeBone("a", Vector3(0, 0, 0));
  RndTransformable* b = MakeBone("b", Vector3(0, 0, 0));
  RndTransformable* c = MakeBone("c", Vector3(0, 0, 0));
  auto* blend = Make<CharBlendBone>("blend");
  blend->AddBone(a, 1);
  blend->AddBone(b, 2);
  // `a` is listed twice, and deleting it must take out both entries. The weights 2 and 4 show
  // which entries remain and that they keep their order.
  blend->AddBone(a, 3);
  blend->AddBone(c, 4);
  delete a;
  ASSERT_EQ(blend->Bones().size(), 2u);
  EXPECT_EQ(blend->Bones()[0].weight, 2);
  EXPECT_EQ(blend->Bones()[1].weight, 4);
  // Replaced by something that is no transform, the entry goes too; by a transform, it follows.
  RndTransformable* d = MakeBone("d", Vector3(0, 0, 0));
  blend->Replace(c, d);
  EXPECT_EQ(blend->Bones()[1].bone.Ptr(), d);
  blend->Replace(b, mChar->Find<CharBlendBone>("blend", false));
  ASSERT_EQ(blend->Bones().size(), 1u);
  EXPECT_EQ(blend->Property(Path({Symbol("bones"), 0, Symbol("weight")}).Ptr(), true)->Float(), 4);
  std::list<Cvn::Object*> reads, writes;
  blend->PollDeps(reads, writes);
  EXPECT_EQ(reads, (std::list<Cvn::Object*>{d}));
  // No destination was set, yet PollDeps still lists it, as a null entry that a reader of the list
  // has to expect.
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{nullptr}));
}

TEST_F(BoneOffsetTest, TheStoredFormsKeepEveryFieldAndTheOldBlendBoneLoads) {
  RndTransformable* bone = MakeBone("bone", Vector3(0, 0, 0));
  RndTransformable* a = MakeBone("a", Vector3(0, 0, 0));
  auto* offset = Make<CharBoneOffset>("offset");
  offset->SetDest(bone);
  offset->SetOffset(Vector3(1, 2, 3));
  MemStream s;
  offset->Save(s);
  MemStream expect;
  expect << uint32_t(1);
  ObjectPart(expect);
  expect << "bone" << 1.0f << 2.0f << 3.0f;
  EXPECT_EQ(Bytes(s), Bytes(expect));
  s.Seek(0, BinStream::kSeekBegin);
  auto* offsetBack = Make<CharBoneOffset>("offset_back");
  offsetBack->Load(s);
  EXPECT_EQ(offsetBack->Dest(), bone);
  EXPECT_EQ(offsetBack->Offset(), Vector3(1, 2, 3));

  auto* blend = Make<CharBlendBone>("blend");
  blend->SetDest(bone);
  blend->SetBlendPositions(true);
  blend->AddBone(a, 0.5f);
  // An entry without a bone keeps its place and its weight in the stored form.
  blend->AddBone(nullptr, 2);
  MemStream b;
  blend->Save(b);
  MemStream bexpect;
  bexpect << uint32_t(2);
  ObjectPart(bexpect);
  bexpect << "bone" << true << int32_t(2) << "a" << 0.5f << "" << 2.0f;
  EXPECT_EQ(Bytes(b), Bytes(bexpect));

  struct {
    uint32_t rev;
    bool positions;
  } cases[] = {{2, true}, {1, false}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev);
    MemStream in;
    in << c.rev;
    ObjectPart(in);
    in << "bone";
    if (c.rev > 1) in << true;
    in << int32_t(2) << "a" << 0.5f;
    // Revision 1 has no position flag and carries twelve floats between an entry's name and its
    // weight. The loader has to step over them, or it would take the first one for the weight.
    if (c.rev < 2) {
      for (int i = 0; i < 12; i++) in << float(i);
    }
    in << "missing" << 2.0f;
    if (c.rev < 2) {
      for (int i = 0; i < 12; i++) in << float(i);
    }
    in << uint32_t(0xC0FFEE11);
    in.Seek(0, BinStream::kSeekBegin);
    auto* back = Make<CharBlendBone>("blend_back");
    NoticeCatcher notices;
    back->Load(in);
    EXPECT_EQ(back->Dest(), bone);
    EXPECT_EQ(back->BlendPositions(), c.positions);
    ASSERT_EQ(back->Bones().size(), 2u);
    EXPECT_EQ(back->Bones()[0].bone.Ptr(), a);
    EXPECT_EQ(back->Bones()[1].bone.Ptr(), nullptr) << "a name that resolves to nothing";
    EXPECT_EQ(back->Bones()[1].weight, 2);
    // The word written after the record must be the next thing read, which shows that Load
    // consumed the record to its exact end.
    uint32_t end = 0;
    in >> end;
    EXPECT_EQ(end, 0xC0FFEE11u);
    delete back;
  }

  auto* copy = Make<CharBlendBone>("blend_copy");
  copy->Copy(blend, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(copy->Dest(), bone);
  EXPECT_TRUE(copy->BlendPositions());
  ASSERT_EQ(copy->Bones().size(), 2u);
  EXPECT_EQ(copy->Bones()[0].bone.Ptr(), a);
  // The entry that pointed to `a` goes with it, while the one that was null from the start stays.
  delete a;
  EXPECT_EQ(copy->Bones().size(), 1u) << "the copy holds its own references";
}
}  // namespace
