// Generators: the birth schedule, ageing and death along the path, instances drawn as multi-mesh
// entries and particles, bounds, every saved revision, copies and the script vocabulary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParticleTestUtil.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "render/Generator.h"
#include "render/MultiMesh.h"
#include "render/TransAnim.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"
#include "util/MemStream.h"

namespace {
using Gen = RndGenerator;

class GeneratorTest : public ParticleTest {
 protected:
  GeneratorTest() {
    // Along x at one unit a frame from 0 to 100.
    mPath = Make<RndTransAnim>("path.tnm");
    mPath->TransKeys().Add(Vector3(0, 0, 0), 0, true);
    mPath->TransKeys().Add(Vector3(100, 0, 0), 100, true);
    mGen = Make<Gen>("gen");
  }

  static std::vector<float> Births(const Gen* g) {
    std::vector<float> v;
    for (const Gen::Instance& i : g->Instances()) v.push_back(i.birthFrame);
    return v;
  }

  static void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-3f) << i;
  }

  // Where each instance is drawn, through a multi-mesh.
  std::vector<float> DrawnX() {
    if (!mMulti) {
      mMulti = Make<RndMultiMesh>("multi");
      mGen->SetMultiMesh(mMulti);
    }
    mGen->DrawShowing();
    std::vector<float> v;
    for (const RndMultiMesh::Instance& i : mMulti->mInstances) v.push_back(i.xfm.v.x);
    return v;
  }

  RndTransAnim* mPath;
  Gen* mGen;
  RndMultiMesh* mMulti = nullptr;
};
}  // namespace

TEST_F(GeneratorTest, TheBirthScheduleFollowsTheIntervalAndThePath) {
  struct Case {
    const char* name;
    float start, end;  // path frames
    float rateLow, rateHigh;
    std::vector<float> frames;  // driven in turn, the first only starting the clock
    std::vector<float> births;  // of the instances alive afterwards
  };
  const Case cases[] = {
      {"steady", 0, 100, 10, 10, {0, 50}, {0, 10, 20, 30, 40, 50}},
      {"one path length back at most", 0, 100, 10, 10, {0, 1000}, {900, 910, 920, 930, 940, 950, 960, 970, 980, 990, 1000}},
      {"default path of no length", 0, 0, 100, 100, {0, 1, 2}, {}},
      {"born then aged out", 0, 20, 10, 10, {0, 10, 35}, {20, 30}},
      {"no births below zero", 0, 100, -1, 10, {0, 50}, {}},
      {"backwards path", 100, 0, 25, 25, {0, 60}, {0, 25, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gen* g = Make<Gen>(c.name);
    g->SetPath(mPath, c.start, c.end);
    g->SetRateVar(c.rateLow, c.rateHigh);
    for (float f : c.frames) g->SetFrame(f, 1);
    EXPECT_EQ(Births(g), c.births);
    delete g;
  }
}

TEST_F(GeneratorTest, InstancesRideThePathAsTheyAge) {
  mGen->SetPath(mPath, -1, -1);
  EXPECT_EQ(mGen->PathStart(), 0);
  EXPECT_EQ(mGen->PathEnd(), 100);
  mGen->SetRateVar(10, 10);
  mGen->SetFrame(0, 1);
  mGen->SetFrame(50, 1);
  ExpectNear(DrawnX(), {50, 40, 30, 20, 10, 0});
  // Backwards: path frame 100 - age.
  mGen->SetPath(mPath, 100, 0);
  ExpectNear(DrawnX(), {50, 60, 70, 80, 90, 100});
  // Fewer instances now: the multi-mesh's list follows.
  mGen->SetFrame(20, 1);
  EXPECT_EQ(DrawnX().size(), 3u);
}

TEST_F(GeneratorTest, GoingBackPastABirthUnmakesIt) {
  mGen->SetPath(mPath, 0, 100);
  mGen->SetRateVar(10, 10);
  mGen->SetFrame(0, 1);
  mGen->SetFrame(30, 1);
  mGen->SetFrame(15, 1);
  EXPECT_EQ(Births(mGen), (std::vector<float>{0, 10}));
  // The next birth went back to the births unmade, but no further than one interval ahead.
  EXPECT_EQ(mGen->NextFrameGen(), 25);
  mGen->SetFrame(25, 1);
  EXPECT_EQ(Births(mGen), (std::vector<float>{0, 10, 25}));
}

TEST_F(GeneratorTest, AnInstanceKeepsThePlaceAndTurnOfItsBirth) {
  mGen->SetPath(mPath, 0, 100);
  mGen->SetRateVar(10, 10);
  mGen->SetLocalXfm(At(0, 5, 0));
  mGen->SetFrame(0, 1);
  mGen->SetFrame(0, 1);
  mGen->SetLocalXfm(At(0, 9, 0));
  mGen->SetFrame(10, 1);
  ASSERT_EQ(mGen->Instances().size(), 2u);
  EXPECT_EQ(mGen->Instances().front().base.v.y, 5);
  EXPECT_EQ(mGen->Instances().back().base.v.y, 9);
  // Random turns within the bounds, and a uniform random scale.
  Gen* g = Make<Gen>("turned");
  g->SetPath(mPath, 0, 100);
  g->SetPathVarMax(Vector3(0, 0, kHalfPi));
  g->SetScaleVar(2, 3);
  for (int i = 0; i < 20; i++) g->Generate(0);
  for (const Gen::Instance& i : g->Instances()) {
    EXPECT_EQ(i.base.m.z.z, 1);
    EXPECT_GE(i.base.m.x.x, -1e-3f);  // no more than a quarter turn either way
    EXPECT_GE(i.scale.x, 2);
    EXPECT_LE(i.scale.x, 3);
    EXPECT_EQ(i.scale.x, i.scale.z);
  }
}

TEST_F(GeneratorTest, EachInstanceOwnsAParticle) {
  RndParticleSys* p = System("sparks");
  mGen->SetParticleSys(p);
  mGen->SetPath(mPath, 0, 20);
  mGen->SetRateVar(10, 10);
  mGen->SetFrame(0, 1);
  mGen->SetFrame(20, 1);
  EXPECT_EQ(p->NumActiveParticles(), 3);
  mGen->DrawShowing();
  // Newest particle first, as the instances are oldest first: the newest sits at the path start.
  std::vector<float> xs;
  for (RndParticle* q : Live(p)) xs.push_back(q->pos.x);
  ExpectNear(xs, {20, 10, 0});
  // The dead take their particles with them.
  mGen->SetFrame(35, 1);
  EXPECT_EQ(Births(mGen), (std::vector<float>{20, 30}));
  EXPECT_EQ(p->NumActiveParticles(), 2);
  delete mGen;
}

TEST_F(GeneratorTest, IntervalsThatNeverMoveOnAreBounded) {
  mGen->SetPath(mPath, 0, 100);
  mGen->SetRateVar(0, 0);
  mGen->SetFrame(0, 1);
  NoticeCatcher notices;
  mGen->SetFrame(1, 1);
  EXPECT_TRUE(notices.Saw("one is born an update"));
  EXPECT_EQ(mGen->Instances().size(), 1u);
  mGen->SetFrame(2, 1);
  EXPECT_EQ(mGen->Instances().size(), 2u);
  // A tiny positive interval makes no more than the bound in one update.
  Gen* g = Make<Gen>("dense");
  g->SetPath(mPath, 0, 100);
  g->SetRateVar(1e-6f, 1e-6f);
  g->SetFrame(0, 1);
  g->SetFrame(100, 1);
  EXPECT_TRUE(notices.Saw("births in one update"));
  EXPECT_EQ(g->Instances().size(), size_t(Gen::kMaxBirthsPerUpdate));
}

TEST_F(GeneratorTest, TheSphereCoversThePathAndWhatRidesIt) {
  RndParticleSys* p = System("sparks");
  p->SetStartSize(1, 4);
  mGen->SetParticleSys(p);
  mGen->SetScaleVar(1, 2);
  Sphere s;
  EXPECT_TRUE(mGen->MakeWorldSphere(s, true));
  EXPECT_EQ(s.radius, 0);  // no path
  mGen->SetPath(mPath, -1, -1);
  mGen->SetLocalXfm(At(10, 0, 0));
  mGen->UpdateSphere();
  // The box of the keys (radius 50 about x = 50), grown by the largest particle at the largest
  // scale; stored in the generator's own space.
  EXPECT_EQ(mGen->GetSphere().radius, 58);
  ExpectVec(mGen->GetSphere().center, 40, 0, 0);
  EXPECT_TRUE(mGen->MakeWorldSphere(s, false));
  ExpectVec(s.center, 50, 0, 0);
}

namespace {
// A generator's stored form at a revision.
std::string WriteGen(int rev, float pathVar) {
  MemStream s;
  s << uint32_t(rev);
  if (rev > 9) Cvn::Object().Save(s);
  if (rev > 1) {
    Gen roles;
    roles.RndTransformable::Save(s);
    roles.RndDrawable::Save(s);
    roles.RndAnimatable::Save(s);
  }
  s << "" << "path.tnm";
  if (rev < 7) s << uint8_t(1);
  if (rev == 0) s << 7.0f << 3.0f;
  if (rev < 8) s << uint8_t(1) << int32_t(2) << "camera";
  if (rev > 0) s << 5.0f << 7.0f << 2.0f << 3.0f << pathVar << 0.0f << pathVar;
  if (rev == 3) s << "junk" << int32_t(0);
  if (rev >= 4 && rev <= 10) s << "junk";
  if (rev >= 5 && rev <= 10) s << uint8_t(0);
  if (rev > 5) s << 80.0f << 20.0f;
  if (rev > 6) s << "multi" << "sparks";
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(GeneratorTest, EveryRevisionLoads) {
  Make<RndMultiMesh>("multi");
  System("sparks");
  for (int rev = 0; rev <= 11; rev++) {
    SCOPED_TRACE(rev);
    Gen* g = Make<Gen>("loaded");
    g->Generate(0);
    MemStream s;
    const std::string bytes = WriteGen(rev, rev < 9 ? 90 : kHalfPi);
    s.Write(bytes.data(), int(bytes.size()));
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    g->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u);
    EXPECT_TRUE(g->Instances().empty());
    EXPECT_EQ(g->Path(), mPath);
    EXPECT_EQ(g->RateVar(), rev == 0 ? Vector2(7, 7) : Vector2(5, 7));
    EXPECT_EQ(g->ScaleVar(), rev == 0 ? Vector2(3, 3) : Vector2(2, 3));
    EXPECT_NEAR(g->PathVarMax().x, rev == 0 ? 0 : kHalfPi, 1e-6f);
    // Before 6 the path's own end.
    EXPECT_EQ(g->PathEnd(), rev > 5 ? 80 : 100);
    EXPECT_EQ(g->PathStart(), rev > 5 ? 20 : 0);
    EXPECT_EQ(g->MultiMesh() != nullptr, rev > 6);
    if (rev == 11) {
      MemStream out;
      g->Save(out);
      EXPECT_EQ(std::string(out.Buffer(), size_t(out.BufferSize())), bytes);
    }
    delete g;
  }
}

TEST_F(GeneratorTest, CopiesTakeTheSettingsButNoInstances) {
  mGen->SetPath(mPath, 10, 90);
  mGen->SetRateVar(3, 4);
  mGen->SetPathVarMax(Vector3(1, 2, 3));
  Gen* full = Make<Gen>("full");
  full->Generate(0);
  full->Copy(mGen, Cvn::Object::kCopyFull);
  EXPECT_TRUE(full->Instances().empty());
  EXPECT_EQ(full->Path(), mPath);
  EXPECT_EQ(full->PathStart(), 10);
  EXPECT_EQ(full->RateVar(), Vector2(3, 4));
  EXPECT_EQ(full->PathVarMax(), Vector3(1, 2, 3));
  Gen* content = Make<Gen>("content");
  content->Copy(mGen, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->Path(), nullptr);
}

TEST_F(GeneratorTest, TheMessagesSetAndGenerate) {
  Send(mGen, {S("set_path"), DataNode(static_cast<Cvn::Object*>(mPath))});
  EXPECT_EQ(mGen->PathEnd(), 100);
  Send(mGen, {S("set_ratevar"), DataNode(-1.0f), DataNode(2.0f)});
  Send(mGen, {S("set_scalevar"), DataNode(0.5f), DataNode(1.5f)});
  Send(mGen, {S("set_pathvar"), DataNode(0.1f), DataNode(0.2f), DataNode(0.3f)});
  EXPECT_EQ(mGen->RateVar(), Vector2(-1, 2));
  EXPECT_EQ(mGen->ScaleVar(), Vector2(0.5f, 1.5f));
  EXPECT_EQ(mGen->PathVarMax(), Vector3(0.1f, 0.2f, 0.3f));
  // No births with a negative low interval; "generate" still makes one.
  mGen->SetFrame(0, 1);
  mGen->SetFrame(50, 1);
  EXPECT_TRUE(mGen->Instances().empty());
  Send(mGen, {S("generate")});
  EXPECT_EQ(Births(mGen), (std::vector<float>{50}));
  StringTextStream out;
  TheDebug.SetReflect(&out);
  mGen->Print();
  TheDebug.SetReflect(nullptr);
  EXPECT_NE(out.mText.find("   path: path.tnm\n   mesh: <null>\n   rateGenLow: -1.00\n"), std::string::npos) << out.mText;
  EXPECT_NE(out.mText.find("   scaleGenHigh:1.50\n"), std::string::npos);
}
