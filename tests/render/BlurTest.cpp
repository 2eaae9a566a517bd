/*
 * Checks a motion blur that draws its target and then fading ghosts of it at earlier transforms.
 * The fixture joins a recording mesh, its material and the blur; DrawAt moves the mesh, draws the
 * blur and returns what the mesh drew, the target first and the ghosts from newest to oldest. The
 * blur borrows the mesh's transform and the material's alpha and depth mode for the ghosts, so the
 * tests also check that these are restored. Since the trail grows with the draws, the results
 * depend on the order of the DrawAt calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "render/Blur.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"
#include "util/MemStream.h"

namespace {
class BlurTest : public SceneTest {
 protected:
  BlurTest() : mMesh(Make<RecordingMesh>("mesh")), mMat(Make<RndMat>("mat")), mBlur(Make<RndBlur>("blur")) {
    mMesh->SetMat(mMat);
    mBlur->SetMesh(mMesh);
  }

  // The target at x, then the blur drawn; what the target drew, as (x, alpha) pairs.
  std::vector<std::pair<float, float>> DrawAt(float x) {
    mMesh->SetLocalPos(Vector3(x, 0, 0));
    // Clearing first keeps the draws of earlier calls out of the result, as the mesh goes on
    // adding to its record.
    mMesh->mDrawn.clear();
    mBlur->Draw();
    std::vector<std::pair<float, float>> drawn;
    for (const RecordingMesh::Drawn& d : mMesh->mDrawn) drawn.emplace_back(d.xfm.v.x, d.alpha);
    return drawn;
  }

  RecordingMesh* mMesh;
  RndMat* mMat;
  RndBlur* mBlur;
};

using Drawn = std::vector<std::pair<float, float>>;

void ExpectDrawn(const Drawn& got, const Drawn& want) {
  // A different count returns from this helper at once, before the loop could index past the
  // shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_FLOAT_EQ(got[i].first, want[i].first) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-6f) << i;
  }
}

// Rate 2: a transform is kept every second draw, and between two the ghosts fade by half a step.
TEST_F(BlurTest, TheGhostsFadeSmoothlyBetweenRecordings) {
  mBlur->SetLength(2);
  mBlur->SetRate(2);
  // With length 2 and rate 2 a ghost lives 2 * 2 = 4 draws and loses a quarter at each. The
  // transform of draw 1 is seen at 0.75, 0.5 and 0.25 on draws 2 to 4 and is gone on draw 5.
  const Drawn want[] = {
      {{1, 1}},
      {{2, 1}, {1, 0.75f}},
      {{3, 1}, {1, 0.5f}},
      {{4, 1}, {3, 0.75f}, {1, 0.25f}},
      {{5, 1}, {3, 0.5f}},  // the oldest reached 0: not drawn
      {{6, 1}, {5, 0.75f}, {3, 0.25f}},
  };
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    ExpectDrawn(DrawAt(float(i + 1)), want[i]);
  }
}

// Rate 1: the newest ghost has falloff × (1 − 1/length) of the alpha, each older one a length-th
// less; what the blur borrowed is given back exactly.
TEST_F(BlurTest, EveryDrawKeepsATransformAtRateOne) {
  mMat->SetAlpha(0.5f);
  mMat->SetProperty(Symbol("z_mode"), DataNode(RndMat::kZModeNormal));
  mBlur->SetLength(4);
  for (int i = 0; i < 5; i++) DrawAt(float(i));
  // Clearing the flags here lets the check below show that the blur's own draw marks the material
  // dirty, although its values end up as they were.
  mMat->SetDirty(0);
  // The oldest of the full trail reaches alpha 0 and is not drawn.
  ExpectDrawn(DrawAt(10), {{10, 0.5f}, {4, 0.375f}, {3, 0.25f}, {2, 0.125f}});
  EXPECT_EQ(mMesh->mDrawn[0].zMode, RndMat::kZModeNormal);
  for (size_t i = 1; i < mMesh->mDrawn.size(); i++) EXPECT_EQ(mMesh->mDrawn[i].zMode, RndMat::kZModeTransparent);
  EXPECT_EQ(mMat->Alpha(), 0.5f);
  EXPECT_EQ(mMat->GetZMode(), RndMat::kZModeNormal);
  EXPECT_EQ(mMat->Dirty(), RndMat::kDirtyAll);
  ExpectVec(mMesh->WorldXfm().v, 10, 0, 0);
  ASSERT_EQ(mBlur->Trail().size(), 4u);
  // The newest transform is at the front. After the draw at 10 the trail holds 10, 4, 3 and 2; the
  // one at 1 has been dropped.
  ExpectVec(mBlur->Trail().front().v, 10, 0, 0);
  ExpectVec(mBlur->Trail().back().v, 2, 0, 0);
}

TEST_F(BlurTest, AStillTargetLeavesNoGhosts) {
  mBlur->SetLength(3);
  DrawAt(1);
  DrawAt(1);
  DrawAt(1);
  // The earlier draws are in the trail, but each equals the next newer one, so no ghost is laid
  // over the target.
  ExpectDrawn(DrawAt(1), {{1, 1}});
  // Three transforms at 1 are stored, and just the newest is drawn, at 1 - 1/3. On the next draw
  // the stored 2 equals the target and is skipped, while the 1 behind it still fades by its place
  // in the trail, to 1/3.
  ExpectDrawn(DrawAt(2), {{2, 1}, {1, 2.0f / 3}});
  // Only the neighbour equal to the newer one is skipped.
  ExpectDrawn(DrawAt(2), {{2, 1}, {1, 1.0f / 3}});
}

TEST_F(BlurTest, NoGhostsWithoutAlphaYetTheTrailIsKept) {
  mBlur->SetLength(3);
  mBlur->SetFalloff(0);
  DrawAt(1);
  ExpectDrawn(DrawAt(2), {{2, 1}});
  // With a falloff of 0 the ghosts have no alpha, yet both draws are recorded, so raising the
  // falloff later shows a trail at once.
  EXPECT_EQ(mBlur->Trail().size(), 2u);
  // A material drawn without depth keeps that for its ghosts.
  mBlur->SetFalloff(1);
  mMat->SetProperty(Symbol("z_mode"), DataNode(RndMat::kZModeDisable));
  DrawAt(3);
  for (const RecordingMesh::Drawn& d : mMesh->mDrawn) EXPECT_EQ(d.zMode, RndMat::kZModeDisable);
  // Without a material, or with length 0, only the target is drawn, and nothing is kept.
  mBlur->SetLength(0);
  ExpectDrawn(DrawAt(4), {{4, 1}});
  EXPECT_TRUE(mBlur->Trail().empty());
  mBlur->SetLength(3);
  mMesh->SetMat(nullptr);
  EXPECT_EQ(DrawAt(5).size(), 1u);
  EXPECT_TRUE(mBlur->Trail().empty());
}

TEST_F(BlurTest, TargetsAndSettings) {
  std::list<RndDrawable*> kids;
  mBlur->ListDrawChildren(kids);
  EXPECT_EQ(kids, std::list<RndDrawable*>{mMesh});
  mBlur->SetLength(2);
  DrawAt(1);
  // An object that cannot be a target is ignored: the old target and its trail both stay.
  mBlur->SetTarget(Make<RndMat>("not a target"));
  EXPECT_EQ(mBlur->Target(), mMesh);
  EXPECT_EQ(mBlur->Trail().size(), 1u);
  mBlur->SetTarget(mMesh);
  // Setting a target starts a new trail, even when it is the same mesh again.
  EXPECT_TRUE(mBlur->Trail().empty());
  mBlur->SetTarget(nullptr);
  EXPECT_EQ(mBlur->Target(), nullptr);
  mMesh->mDrawn.clear();
  mBlur->Draw();
  EXPECT_TRUE(mMesh->mDrawn.empty());

  mBlur->SetLength(-4);
  mBlur->SetRate(0);
  // Negative lengths become 0 and rates below 1 become 1. The property route further down applies
  // the limit on the length as well.
  EXPECT_EQ(mBlur->Length(), 0);
  EXPECT_EQ(mBlur->Rate(), 1);
  Send(mBlur, {S("set_length"), 5});
  Send(mBlur, {S("set_rate"), 3});
  Send(mBlur, {S("set_falloff"), 0.25f});
  EXPECT_EQ(mBlur->Length(), 5);
  EXPECT_EQ(mBlur->Rate(), 3);
  EXPECT_EQ(mBlur->Falloff(), 0.25f);
  mBlur->SetProperty(Symbol("target"), DataNode(static_cast<Cvn::Object*>(mMesh)));
  mBlur->SetProperty(Symbol("length"), DataNode(-1));
  mBlur->SetProperty(Symbol("rate"), DataNode(7));
  mBlur->SetProperty(Symbol("falloff"), DataNode(0.5f));
  EXPECT_EQ(mBlur->Property(Symbol("target"), true)->GetObj(), mMesh);
  EXPECT_EQ(mBlur->Property(Symbol("length"), true)->Int(), 0);
  EXPECT_EQ(mBlur->Property(Symbol("rate"), true)->Int(), 7);
  EXPECT_EQ(mBlur->Property(Symbol("falloff"), true)->Float(), 0.5f);
}

TEST_F(BlurTest, SavesAndLoadsEveryRevision) {
  mBlur->SetLength(4);
  mBlur->SetRate(2);
  mBlur->SetFalloff(0.75f);
  DrawAt(1);
  MemStream s;
  mBlur->Save(s);
  RndBlur* back = Make<RndBlur>("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  // Ending exactly at the end of the buffer shows that Load reads as many bytes as Save wrote.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->Mesh(), mMesh);
  EXPECT_EQ(back->Length(), 4);
  EXPECT_EQ(back->Rate(), 2);
  EXPECT_EQ(back->Falloff(), 0.75f);
  EXPECT_STREQ(back->TextName(), "");

  struct Form {
    uint32_t rev;
    int32_t length, rate;
    float falloffLoaded;
    const char* textLoaded;
    int notices;
  };
  // Revision 0 has no falloff and loads it as 1, revision 1 adds it, revision 2 adds the text and
  // revision 3 puts the object's own part in front. The last row also holds a length of -2 and a
  // rate of 0, which load as 0 and 1 with one notice between them.
  const Form forms[] = {{0, 3, 1, 1.0f, "", 0}, {1, 3, 2, 0.5f, "", 0}, {2, 3, 2, 0.5f, "label", 0},
                        {3, -2, 0, 0.5f, "label", 1}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.rev);
    NoticeCatcher notices;
    MemStream old;
    old << f.rev;
    if (f.rev > 2) Cvn::Object().Save(old);
    // The qualified call writes the drawable part alone, and it must come after the object part to
    // match the order in which Load reads.
    TestDrawable().RndDrawable::Save(old);
    old << "mesh" << f.length << f.rate;
    if (f.rev > 0) old << 0.5f;
    if (f.rev > 1) old << "label";
    RndBlur* b = Make<RndBlur>("old");
    old.Seek(0, BinStream::kSeekBegin);
    b->Load(old);
    EXPECT_EQ(old.Tell(), old.BufferSize());
    EXPECT_EQ(b->Mesh(), mMesh);
    EXPECT_EQ(b->Length(), std::max(f.length, 0));
    EXPECT_EQ(b->Rate(), std::max(f.rate, 1));
    EXPECT_EQ(b->Falloff(), f.falloffLoaded);
    EXPECT_STREQ(b->TextName(), f.textLoaded);
    EXPECT_EQ(notices.Count(), f.notices);
    delete b;
  }
}

TEST_F(BlurTest, CopiesAndPrints) {
  mBlur->SetLength(3);
  mBlur->SetFalloff(0.5f);
  DrawAt(1);
  RndBlur* copy = Make<RndBlur>("copy");
  copy->Copy(mBlur, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(copy->Mesh(), mMesh);
  EXPECT_EQ(copy->Length(), 3);
  EXPECT_EQ(copy->Falloff(), 0.5f);
  // The settings are copied but the trail is not, so the copy starts without ghosts.
  EXPECT_TRUE(copy->Trail().empty());
  StringTextStream out;
  TheDebug.SetReflect(&out);
  mBlur->Print();
  // The stream is local, so it has to be detached before the test ends, or the debug output would
  // keep a pointer to a dead object.
  TheDebug.SetReflect(nullptr);
  EXPECT_EQ(out.mText, "   mesh: mesh\n   length: 3\n   rate: 1\n   falloff: 0.50\n   text: <null>\n");
}
}  // namespace
