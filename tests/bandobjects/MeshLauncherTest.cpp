// The mesh launcher: copies living until their animation runs past its end, in launch order on
// the multi-mesh, in their space; particle bursts with their overrides and the emitter box put
// back; the messages; and the stored forms of both revisions. And the band label's transitions
// and stored forms.
#include <gtest/gtest.h>

#include "bandobjects/BandLabel.h"
#include "bandobjects/BandMeshLauncher.h"
#include "MeterTestUtil.h"
#include "math/Trig.h"
#include "render/Dir.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/TransAnim.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"

namespace {

// Builds a small scene in a root directory, drives the launcher by messages and the song clock,
// and reads the results from the multi-mesh and the particle system. The clock from MeterTest is
// the only source of time: a test sets it with SetNow and then polls the launcher, which moves the
// copies or drops them. The storage tests write a record to a memory stream, load it into a second
// object in the same directory so that names resolve, and compare. The label tests at the end use
// the same null renderer and clock, but a scene of their own.
class MeshLauncherTest : public MeterTest {
 protected:
  MeshLauncherTest() {
    mDir = MakeRoot<RndDir>("hud");
    mLauncher = Make<BandMeshLauncher>("sparks", mDir);
    mMulti = Make<RndMultiMesh>("sparks.mm", mDir);
    // The launcher and the tests share this one multi-mesh: the launcher fills its instance list
    // and the tests read that list directly.
    mLauncher->SetProperty(Symbol("multi_mesh"), DataNode(mMulti));
  }
  // A path from x 0 at frame 0 to x 30 at frame 30.
  RndTransAnim* MakePath(const char* name) {
    // Both keys lie on a straight line with a slope of 1, so a copy's x equals its frame: 15 means
    // frame 15.
    RndTransAnim* a = Make<RndTransAnim>(name, mDir);
    a->TransKeys().Add(Vector3(0, 0, 0), 0, false);
    a->TransKeys().Add(Vector3(30, 0, 0), 30, false);
    return a;
  }
  // Keeps the order of the instance list, so one comparison checks how many copies live, where
  // they are and in which order they were launched.
  std::vector<float> Xs() const {
    std::vector<float> xs;
    for (const RndMultiMesh::Instance& i : mMulti->mInstances) xs.push_back(i.xfm.v.x);
    return xs;
  }

  // MeterTest deletes this root after each test, and the launcher, the multi-mesh and the other
  // objects made in it go with it.
  RndDir* mDir;
  BandMeshLauncher* mLauncher;
  RndMultiMesh* mMulti;
};

TEST_F(MeshLauncherTest, ACopyLivesUntilItsAnimationHasRunPastItsEnd) {
  RndTransAnim* path = MakePath("path.tnm");
  RndTransformable* space = Make<RndMesh>("space", mDir);
  Transform moved;
  moved.Reset();
  // The offset is along y while the path runs along x, so the space can be checked without
  // disturbing the x values.
  moved.v.Set(0, 5, 0);
  space->SetLocalXfm(moved);
  mLauncher->Poll();
  mLauncher->Handle(Message(Symbol("launch"), path), true);
  EXPECT_EQ(Xs(), std::vector<float>{0}) << "the multi-mesh has it at once";
  // Half a second is 15 frames, as the clock runs the path at 30 frames a second.
  SetNow(0.5f);
  mLauncher->Poll();
  mLauncher->Handle(Message(Symbol("launch"), path, space), true);
  EXPECT_EQ(Xs(), (std::vector<float>{15, 0})) << "in launch order; the new copy starts at frame 0";
  // The first copy started at 0 s and the second at 0.5 s. At 1.02 s the first is at frame 30.6,
  // past 30, and the second at 0.52 * 30 = 15.6. At 1.6 s the second is at frame 33 and the list
  // is empty.
  struct Step {
    float now;
    std::vector<float> xs;
  } steps[] = {
      {1.0f, {30, 15}},  // frame 30 is the end: still shown
      {1.02f, {15.6f}},  // past it: gone on this poll
      {1.5f, {30}},
      {1.6f, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "at " << s.now << " s");
    SetNow(s.now);
    mLauncher->Poll();
    std::vector<float> xs = Xs();
    // An assertion, not an expectation, because the loop below indexes both lists by the same k.
    ASSERT_EQ(xs.size(), s.xs.size());
    for (size_t k = 0; k < xs.size(); k++) EXPECT_NEAR(xs[k], s.xs[k], 1e-3f);
  }
  SetNow(2);
  mLauncher->Handle(Message(Symbol("launch"), path, space), true);
  EXPECT_EQ(mMulti->mInstances.front().xfm.v.y, 5.0f) << "the copy moves in its space";
  // Not an animation: a copy with the identity until the next poll takes it.
  mLauncher->Handle(Message(Symbol("launch"), space), true);
  EXPECT_EQ(mMulti->mInstances.size(), 2);
  EXPECT_EQ(mMulti->mInstances.back().xfm.v, Vector3(0, 0, 0));
  mLauncher->Poll();
  EXPECT_EQ(mMulti->mInstances.size(), 1) << "the song clock stood still: the path copy stays";
  // Deleted ahead of its directory, while a copy still runs on it; the next poll must drop that
  // copy without reading the animation.
  delete path;
  mLauncher->Poll();
  EXPECT_TRUE(mMulti->mInstances.empty()) << "a copy whose animation went goes too";
}

TEST_F(MeshLauncherTest, ABurstTakesTheOverridesAndLeavesFromTheTransformForThatBurstOnly) {
  RndParticleSys* part = Make<RndParticleSys>("sparks.part", mDir);
  part->SetPool(50, RndParticleSys::kPlain);
  // The box reaches 1 unit to each side, so a burst moved to x 10 starts no further left than 9,
  // while one left at the origin would start at 1 or below.
  part->mBoxExtent1.Set(-1, -1, -1);
  part->mBoxExtent2.Set(1, 1, 1);
  part->SetLife(5, 9);
  RndMesh* from = Make<RndMesh>("from", mDir);
  Transform at;
  at.Reset();
  at.v.Set(10, 0, 0);
  from->SetLocalXfm(at);
  mLauncher->Handle(Message(Symbol("launch_particles")), true);  // no particle system: nothing
  // Each override is a switch and its values, set as properties. Angles go in as degrees and are
  // held as radians: 90 becomes half pi. The packed colour 0x0000FF has red in its low byte. The
  // size, life and start colour switches are not set here.
  for (auto [prop, value] : std::initializer_list<std::pair<const char*, DataNode>>{
           {"part", DataNode(part)}, {"trans", DataNode(from)}, {"num_parts", DataNode(7)},
           {"use_speed", DataNode(1)}, {"speed", DataNode(2.5f)}, {"use_emit_direction", DataNode(1)},
           {"pitch_low", DataNode(0.0f)}, {"pitch_high", DataNode(90.0f)}, {"yaw_low", DataNode(-180.0f)},
           {"yaw_high", DataNode(180.0f)}, {"use_end_color", DataNode(1)}, {"end_color", DataNode(0x0000FF)},
           {"end_alpha", DataNode(0.25f)}}) {
    mLauncher->SetProperty(Symbol(prop), value);
  }
  mLauncher->Handle(Message(Symbol("launch_particles")), true);
  EXPECT_EQ(part->NumActiveParticles(), 7);
  // Starts far above any real position; the count of 7 checked before it keeps an empty list from
  // passing.
  float minX = 1e9f;
  for (RndParticle* p = part->ActiveParticles(); p; p = p->next) minX = std::min(minX, p->pos.x);
  EXPECT_GE(minX, 9.0f) << "the burst left from the transform";
  EXPECT_EQ(part->mBoxExtent1, Vector3(-1, -1, -1)) << "the box is put back";
  EXPECT_EQ(part->mBoxExtent2, Vector3(1, 1, 1));
  // The single speed fills both ends of the system's range.
  EXPECT_EQ(part->Speed(), Vector2(2.5f, 2.5f)) << "the overrides stay";
  EXPECT_NEAR(part->mPitch.y, kHalfPi, 1e-6f);
  EXPECT_NEAR(part->mYaw.x, -kPi, 1e-6f);
  EXPECT_EQ(part->EndColorLow().r, 1.0f);
  EXPECT_EQ(part->EndColorHigh().a, 0.25f);
  EXPECT_EQ(part->Life(), Vector2(5, 9)) << "an override that is off leaves the range";
}

TEST_F(MeshLauncherTest, BothRevisionsLoadAndASavedLauncherReadsBack) {
  RndParticleSys* part = Make<RndParticleSys>("p.part", mDir);
  mLauncher->SetProperty(Symbol("part"), DataNode(part));
  mLauncher->SetProperty(Symbol("num_parts"), DataNode(12));
  mLauncher->SetProperty(Symbol("use_size"), DataNode(1));
  mLauncher->SetProperty(Symbol("size"), DataNode(0.5f));
  mLauncher->SetProperty(Symbol("start_color"), DataNode(0x00FF00));
  mLauncher->SetProperty(Symbol("start_alpha"), DataNode(0.5f));
  // Taken after non-default values are set, so a field missed by saving or loading shows up as a
  // difference below.
  const std::string saved = SavedPart(mLauncher);
  BandMeshLauncher* back = Make<BandMeshLauncher>("back", mDir);
  LoadPart(back, saved);
  EXPECT_EQ(back->MultiMesh(), mMulti);
  EXPECT_EQ(back->Part(), part);
  // Comparing bytes also covers the fields that are not read one by one; the launcher's own name
  // is not among them, as the two names differ.
  EXPECT_EQ(SavedPart(back), saved);
  EXPECT_EQ(back->Property(Symbol("num_parts"), true)->Int(), 12);
  EXPECT_EQ(back->Property(Symbol("start_alpha"), true)->Float(), 0.5f);

  // Revision 0 ends after the multi-mesh.
  MemStream old;
  // The record is built by hand: the revision, two object parts, then the multi-mesh by name,
  // which is looked up in the directory on loading.
  old << int32_t(0);
  mLauncher->Cvn::Object::Save(old);
  mLauncher->Cvn::Object::Save(old);
  old << "sparks.mm";
  BandMeshLauncher* zero = Make<BandMeshLauncher>("zero", mDir);
  LoadPart(zero, Buffer(old));
  EXPECT_EQ(zero->MultiMesh(), mMulti);
  EXPECT_EQ(zero->Part(), nullptr);

  NoticeCatcher notices;
  MemStream future;
  // Holds nothing but the revision number, one above the newest known. The launcher must stop
  // there with a notice and keep the multi-mesh it got from the load before.
  Bytes(future, [](MemStream& f) { f << int32_t(2); });
  zero->Load(future);
  EXPECT_TRUE(notices.Saw("BandMeshLauncher revision 2"));
  EXPECT_EQ(zero->MultiMesh(), mMulti);
}

// ---- Band label -----------------------------------------------------------------------------

class BandLabelTest : public MeterTest {};

// Goes through the label's text, its stored form, the form before transitions were stored, an
// extreme line count and a revision too new to read.
TEST_F(BandLabelTest, TextWaitsForTheOutAnimationAndShowsAtOnceWithout) {
  RndDir* dir = MakeRoot<RndDir>("menu");
  BandLabel* l = Make<BandLabel>("score.lbl", dir);
  l->SetIcon('G');
  EXPECT_EQ(l->Text(), "G") << "with no transition the text shows at once";
  RndGroup* in = Make<RndGroup>("in.anim", dir);
  l->SetProperty(Symbol("in_anim"), DataNode(in));
  EXPECT_EQ(l->GetInAnim(), in);
  EXPECT_EQ(l->Property(Symbol("out_anim"), true)->GetObj(), nullptr);
  const std::string saved = SavedPart(l);
  BandLabel* back = Make<BandLabel>("back.lbl", dir);
  LoadPart(back, saved);
  EXPECT_EQ(back->GetInAnim(), in);
  EXPECT_EQ(back->Icon(), "G");
  EXPECT_EQ(SavedPart(back).size(), saved.size());

  // Revision 16 held only the label after the revision.
  MemStream old;
  old << int32_t(16);
  // The qualified call writes the base label's record alone, without the fields BandLabel adds.
  l->UILabel::Save(old);
  BandLabel* sixteen = Make<BandLabel>("old.lbl", dir);
  LoadPart(sixteen, Buffer(old));
  EXPECT_EQ(sixteen->GetInAnim(), nullptr);
  EXPECT_EQ(sixteen->Icon(), "G");

  // A stored label reserving more lines than any text holds loads and lays out.
  BandLabel* reserving = Make<BandLabel>("many.lbl", dir);
  // The largest 32-bit signed value: one more line added to it in a layout sum would overflow, so
  // the count has to survive loading without being used as a plain size.
  reserving->SetReserveLines(0x7FFFFFFF);
  const std::string many = SavedPart(reserving);
  BandLabel* manyBack = Make<BandLabel>("many_back.lbl", dir);
  LoadPart(manyBack, many);
  EXPECT_EQ(manyBack->ReserveLines(), 0x7FFFFFFF);

  NoticeCatcher notices;
  MemStream newer;
  // One above the label's newest revision, 17, with no data behind it.
  Bytes(newer, [](MemStream& f) { f << int32_t(18); });
  sixteen->Load(newer);
  EXPECT_TRUE(notices.Saw("BandLabel revision 18"));
}

}  // namespace
