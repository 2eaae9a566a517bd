// Note tubes: the geometry each kind writes into its plate, the deploy tube's texture wrap, and
// the plate's bake, deploy shrink and 16-bit bound, and where a plate stands in its track's plane.
#include "bandobjects/NoteTube.h"

#include <gtest/gtest.h>

#include "track/TrackTestUtil.h"

namespace {

class NoteTubeTest : public TrackSceneTest {
 protected:
  NoteTubeTest() {
    mMat = Make<RndMat>("tube.mat", mDir);
    mGroup = Make<RndGroup>("tubes.grp", mDir);
    mDir->SetName("vocals", mDir);
    mOwned.push_back(mDir);
  }

  // A tube of its kind drawing into plate, with the tube's points along x.
  NoteTube* Tube(bool pitched, bool deploy, std::vector<Vector3> points, TubePlate* plate, float width = 0.5f) {
    NoteTube* t = new NoteTube(0, pitched, int(points.size()), deploy);
    mTubes.emplace_back(t);
    for (size_t i = 0; i < points.size(); i++) t->SetPointPos(int(i), points[i]);
    t->SetWidth(width);
    t->SetMat(NoteTube::kBack, mMat);
    t->SetGroup(NoteTube::kBack, mGroup);
    t->SetPlate(NoteTube::kBack, plate);
    return t;
  }

  ObjectDir* mDir = new ObjectDir;
  RndMat* mMat;
  RndGroup* mGroup;
  std::vector<std::unique_ptr<NoteTube>> mTubes;
};

TEST_F(NoteTubeTest, EachKindWritesItsVerticesAndFacesAsOneTriangleStrip) {
  struct Case {
    const char* what;
    bool pitched, deploy;
    std::vector<Vector3> points;
    int verts, faces;
  };
  const Case cases[] = {
      {"one point writes nothing", true, false, {{0, 0, 0}}, 0, 0},
      {"a held note", true, false, {{0, 0, 0}, {4, 0, 0}}, 8, 6},
      {"three joined notes", true, false, {{0, 0, 0}, {2, 0, 0}, {3, 0, 1}, {5, 0, 1}}, 12, 10},
      {"an unpitched note", false, false, {{0, 0, 0}, {4, 0, 0}}, 8, 6},
      {"a short deploy zone", false, true, {{0, 0, 0}, {3, 0, 0}}, 4, 2},
      {"a deploy zone of 40 quads", false, true, {{0, 0, 0}, {200, 0, 0}}, 82, 80},
      {"a deploy zone of 41 quads wraps once", false, true, {{0, 0, 0}, {203, 0, 0}}, 86, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TubePlate plate(new RndMesh);
    Tube(c.pitched, c.deploy, c.points, &plate)->CreateMeshes(0.5f);
    EXPECT_EQ(plate.numVerts, c.verts);
    EXPECT_EQ(plate.numFaces, c.faces);
    const std::vector<RndMesh::Face>& f = plate.mesh->Faces();
    for (int k = 0; k < c.faces; k++) {
      RndMesh::Face want;
      if (k % 2 == 0) {
        want.Set(uint16_t(k), uint16_t(k + 1), uint16_t(k + 2));
      } else {
        want.Set(uint16_t(k + 2), uint16_t(k + 1), uint16_t(k));
      }
      ASSERT_EQ(f[size_t(k)], want) << "face " << k;
    }
    plate.mesh->SetTransParent(nullptr, false);
  }
}

TEST_F(NoteTubeTest, HeldNotesLoseTheirCapLengthOnlyWhenLongerThanTwoWidths) {
  TubePlate plate(new RndMesh);
  NoteTube* shortTube = Tube(true, false, {{0, 0, 0}, {0.8f, 0, 0}}, &plate);
  shortTube->CreateMeshes(0.5f);
  EXPECT_FLOAT_EQ(shortTube->Points()[0].x, 0);
  EXPECT_FLOAT_EQ(shortTube->Points()[1].x, 0.8f);
  NoteTube* longTube = Tube(true, false, {{0, 0, 0}, {4, 0, 0}}, &plate);
  longTube->CreateMeshes(0.5f);
  EXPECT_FLOAT_EQ(longTube->Points()[0].x, 0.5f);
  EXPECT_FLOAT_EQ(longTube->Points()[1].x, 3.5f);
  // The caps reach 2 w past the ends; the body's corners sit on the points.
  const RndMesh::VertVector& v = plate.mesh->Verts();
  EXPECT_FLOAT_EQ(v[8].pos.x, 0.5f - 1.0f);
  EXPECT_FLOAT_EQ(v[8].pos.z, 0.5f);
  EXPECT_FLOAT_EQ(v[9].pos.z, -0.5f);
  EXPECT_FLOAT_EQ(v[10].uv.x, 0.5f);
  EXPECT_FLOAT_EQ(v[15].pos.x, 3.5f + 1.0f);
  EXPECT_FLOAT_EQ(v[15].uv.x, 1.0f);
  EXPECT_FLOAT_EQ(plate.length, 4.5f);
  // An index at the point count changes nothing.
  longTube->SetPointPos(2, Vector3(9, 9, 9));
  EXPECT_FLOAT_EQ(longTube->Points()[1].x, 3.5f);
}

TEST_F(NoteTubeTest, TheDeployTextureWrapsAfterFortyQuadsWithAPairAtTheSameX) {
  TubePlate plate(new RndMesh);
  // w 0.5: the texture repeats every 8 units, 5 units a quad is 0.625 of it.
  Tube(false, true, {{0, 0, 1}, {203, 0, 1}}, &plate)->CreateMeshes(-1);
  const RndMesh::VertVector& v = plate.mesh->Verts();
  EXPECT_FLOAT_EQ(v[80].pos.x, 200);
  EXPECT_FLOAT_EQ(v[80].uv.x, 40 * 0.625f);
  EXPECT_FLOAT_EQ(v[82].pos.x, 200);
  EXPECT_FLOAT_EQ(v[82].uv.x, 0);  // 25.0 wraps to its fraction
  EXPECT_FLOAT_EQ(v[84].pos.x, 203);
  EXPECT_FLOAT_EQ(v[84].uv.x, 0.6f * 0.625f);
  EXPECT_FLOAT_EQ(v[84].pos.z, 1.5f);
  EXPECT_FLOAT_EQ(v[85].pos.z, 0.5f);
  EXPECT_FLOAT_EQ(v[85].uv.y, 1);
}

TEST_F(NoteTubeTest, APlateBakesOnceShowsOnlyWhenBakedAndShrinksInsideItsDeployWindow) {
  TubePlate plate(new RndMesh);
  NoteTube* t = Tube(false, true, {{0, 0, 0}, {10, 0, 0}}, &plate);
  t->SetXOffset(2);
  t->CreateMeshes(-1);
  EXPECT_EQ(plate.mesh->Verts().size(), 6);  // grown by the tube's own need
  EXPECT_FLOAT_EQ(plate.startX, 2);
  EXPECT_TRUE(plate.group == mGroup);
  plate.SetShowing(true);
  EXPECT_FALSE(plate.mesh->Showing());
  t->SetDeployTiming(1000, 2000);
  t->BakePlates();
  EXPECT_TRUE(plate.baked);
  EXPECT_TRUE(plate.mesh->Showing());
  EXPECT_FLOAT_EQ(plate.deployEndU, 1.25f);
  EXPECT_EQ(plate.mesh->Mutable(), RndMesh::kSyncAll);  // a timed zone keeps changing
  const RndMesh::VertVector& v = plate.mesh->Verts();
  for (float edge : {1000.0f, 2000.0f}) {
    plate.PollDeploy(edge);
    EXPECT_FLOAT_EQ(v[4].pos.x, 10) << edge;
  }
  plate.PollDeploy(1750);
  EXPECT_FLOAT_EQ(v[4].pos.x, 2.5f);
  EXPECT_FLOAT_EQ(v[5].uv.x, 1.25f * 0.25f);
  plate.Reset();
  EXPECT_FALSE(plate.mesh->Showing());
  EXPECT_EQ(plate.numVerts, 0);
  EXPECT_EQ(plate.startX, FLT_MAX);
  EXPECT_FALSE(plate.deployTimed);
  EXPECT_TRUE(plate.group == mGroup);
}

TEST_F(NoteTubeTest, APlateIsPlacedInItsTracksPlaneUnderAScrollerThePanelScales) {
  // The track's directory as the band panel places it (moved, a quarter the size), its scroller
  // 100 units along, the plate's group under the scroller.
  RndTransformable* track = Make<RndGroup>("vocal_track.grp", mDir);
  Transform xfm;
  xfm.m.Set(0.25f, 0, 0, 0, 0.25f, 0, 0, 0, 0.25f);
  xfm.v.Set(5, 10, 3);
  track->SetLocalXfm(xfm);
  RndTransformable* scroller = Make<RndGroup>("scroller.grp", mDir);
  scroller->SetTransParent(track, false);
  scroller->SetLocalPos(Vector3(-100, 0, 0));
  mGroup->SetTransParent(scroller, false);
  TubePlate plate(new RndMesh);
  NoteTube* t = Tube(true, false, {{0, 0, 0}, {10, 0, 0}}, &plate, 0.1f);
  t->SetXOffset(110);
  t->CreateMeshes(-1);
  // In the track's plane, where its bounds are: 10 on, the length as drawn.
  EXPECT_NEAR(plate.CurrentStartX(track), 10, 1e-4);
  EXPECT_NEAR(plate.CurrentEndX(track) - plate.CurrentStartX(track), plate.length, 1e-4);
  // Without a frame, in world units: the scale and the panel's offset.
  EXPECT_NEAR(plate.CurrentStartX(nullptr), 5 + 0.25f * 10, 1e-4);
  EXPECT_NEAR(TrackPlaneX(scroller, 110, track), 10, 1e-4);
}

TEST_F(NoteTubeTest, AStaticPlateIsFixedWhenBakedAndBakingAgainChangesNothing) {
  TubePlate plate(new RndMesh);
  NoteTube* t = Tube(true, false, {{0, 0, 0}, {4, 0, 0}}, &plate);
  t->CreateMeshes(0.5f);
  EXPECT_EQ(plate.mesh->Verts().size(), 256);  // grown by a step
  plate.Bake();
  EXPECT_EQ(plate.mesh->Verts().size(), 8);
  EXPECT_EQ(plate.mesh->Mutable(), 0);
  plate.mesh->SetShowing(false);
  plate.Bake();
  EXPECT_FALSE(plate.mesh->Showing());
  EXPECT_STREQ(plate.GetMatName(), "tube.mat");
}

TEST_F(NoteTubeTest, APlateNeverTakesATubePastSixteenBitIndices) {
  TubePlate plate(new RndMesh);
  NoteTube* t = Tube(true, false, {{0, 0, 0}, {4, 0, 0}}, &plate);
  plate.numVerts = TubePlate::kMaxVerts - 4;
  plate.mesh->Verts().resize(plate.numVerts, true);
  t->DrawToPlate(&plate, 0.5f);
  EXPECT_EQ(plate.numVerts, TubePlate::kMaxVerts - 4);
  EXPECT_TRUE(plate.full);
}

}  // namespace
