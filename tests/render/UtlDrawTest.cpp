// The debug shapes: boxes, axes and capsules as the lines the renderer is asked for, and the
// shared sphere mesh made on first use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RenderTestUtil.h"
#include "math/Rot.h"
#include "render/Mesh.h"
#include "render/Utl.h"

namespace {
class UtlDrawTest : public RndTest {
 protected:
  ~UtlDrawTest() override { RndUtlTerminate(); }
  // The lines one call draws, in order.
  template <class F>
  std::vector<NullRnd::Line> Lines(F draw) {
    mRnd.BeginDrawing();
    draw();
    std::vector<NullRnd::Line> lines = mRnd.Current().lines;
    mRnd.EndDrawing();
    return lines;
  }
};

// Distance from p to the segment of the x axis from a to b.
float DistanceToAxis(const Vector3& p, float a, float b) {
  float x = std::fmax(a, std::fmin(b, p.x));
  return Length(p - Vector3(x, 0, 0));
}
}  // namespace

TEST_F(UtlDrawTest, ABoxDrawsItsTwelveEdgesThroughTheTransform) {
  Transform t = Turned(10, 0, 0);
  const Box box(Vector3(0, 0, 0), Vector3(1, 2, 3));
  std::vector<NullRnd::Line> lines = Lines([&] { UtilDrawBox(t, box, Cvn::Color(1, 0, 1, 1), false); });
  ASSERT_EQ(lines.size(), 12u);
  // Corner 0 (min), corner 1 (min x, max y, min z): y goes to -x under the quarter turn.
  ExpectVec(lines[0].a, 10, 0, 0);
  ExpectVec(lines[0].b, 8, 0, 0);
  // Edge 4 runs from corner 0 to corner 4 (up z), edge 11 from corner 7 back to corner 4.
  ExpectVec(lines[4].b, 10, 0, 3);
  ExpectVec(lines[11].a, 10, 1, 3);
  ExpectVec(lines[11].b, 10, 0, 3);
  for (const NullRnd::Line& l : lines) EXPECT_EQ(l.color, Cvn::Color(1, 0, 1, 1));
}

TEST_F(UtlDrawTest, AxesAreMostlyTheirAxisColourTintedAFifthTowardsTheTint) {
  Transform t = At(1, 2, 3);
  std::vector<NullRnd::Line> lines = Lines([&] { UtilDrawAxes(t, 2, Cvn::Color(1, 1, 1, 1)); });
  ASSERT_EQ(lines.size(), 3u);
  const Cvn::Color colors[] = {{1, 0.2f, 0.2f, 1}, {0.2f, 1, 0.2f, 1}, {0.2f, 0.2f, 1, 1}};
  for (int k = 0; k < 3; k++) {
    ExpectVec(lines[k].a, 1, 2, 3);
    EXPECT_NEAR(lines[k].color.r, colors[k].r, 1e-6f);
    EXPECT_NEAR(lines[k].color.g, colors[k].g, 1e-6f);
    EXPECT_NEAR(lines[k].color.b, colors[k].b, 1e-6f);
    EXPECT_NEAR(lines[k].color.a, 1, 1e-6f);
  }
  ExpectVec(lines[0].b, 3, 2, 3);
  ExpectVec(lines[2].b, 1, 2, 5);
}

TEST_F(UtlDrawTest, ACigarIsSeventyEightLinesOnItsCapsule) {
  // The x row twice as long: the extents are measured along it; the shape's frame is
  // orthonormal.
  Transform t;
  t.Reset();
  t.m.x.Set(2, 0, 0);
  std::vector<NullRnd::Line> lines = Lines([&] { UtilDrawCigar(t, 0.5f, 0, 1, Cvn::Color(0, 1, 0, 1), 3); });
  ASSERT_EQ(lines.size(), 78u);
  for (const NullRnd::Line& l : lines) {
    EXPECT_NEAR(DistanceToAxis(l.a, 0, 2), 0.5f, 1e-3f);
    EXPECT_NEAR(DistanceToAxis(l.b, 0, 2), 0.5f, 1e-3f);
  }
  // The six side lines run from the max cap's first ring to the min cap's.
  ExpectVec(lines[0].a, 2, 0.5f, 0);
  ExpectVec(lines[0].b, 0, 0.5f, 0);
  // Each cap's last ring closes on its tip.
  bool maxTip = false, minTip = false;
  for (const NullRnd::Line& l : lines) {
    maxTip |= Distance(l.b, Vector3(2.5f, 0, 0)) < 1e-4f;
    minTip |= Distance(l.b, Vector3(-0.5f, 0, 0)) < 1e-4f;
  }
  EXPECT_TRUE(maxTip);
  EXPECT_TRUE(minTip);

  // Without a radius it folds onto the segment, and still draws every line.
  lines = Lines([&] { UtilDrawCigar(t, 0, 0, 1, Cvn::Color(0, 1, 0, 1), 3); });
  ASSERT_EQ(lines.size(), 78u);
  for (const NullRnd::Line& l : lines) {
    EXPECT_NEAR(l.a.y * l.a.y + l.a.z * l.a.z, 0, 1e-6f);
    EXPECT_GE(l.a.x, -1e-5f);
    EXPECT_LE(l.a.x, 2 + 1e-5f);
  }
}

TEST_F(UtlDrawTest, TheSphereIsASharedUnitMeshMadeOnFirstUse) {
  EXPECT_EQ(UtilSphereMesh(), nullptr);
  UtilDrawSphere(Vector3(1, 2, 3), 4, Cvn::Color(1, 0.5f, 0, 1), 8);
  RndMesh* mesh = UtilSphereMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_FALSE(mesh->Faces().empty());
  for (const RndMesh::Vert& v : mesh->Verts()) EXPECT_NEAR(Length(v.pos), 1, 1e-4f);
  for (const RndMesh::Face& f : mesh->Faces()) EXPECT_TRUE(mesh->FaceInRange(f));
  // Scaled to the radius at the centre, with the colour at a fifth of its alpha, unlit.
  ExpectVec(mesh->LocalXfm().v, 1, 2, 3);
  EXPECT_NEAR(Length(mesh->LocalXfm().m.x), 4, 1e-5f);
  EXPECT_EQ(mesh->GetSphere().radius, 4);
  ExpectVec(mesh->GetSphere().center, 0, 0, 0);
  RndMat* mat = mesh->Mat();
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->GetColor(), Cvn::Color(1, 0.5f, 0, 0.2f));
  EXPECT_FALSE(mat->UseEnviron());
  EXPECT_NE(mat->Dirty() & RndMat::kDirtyColor, 0);

  UtilDrawSphere(Vector3(0, 0, 0), 1, Cvn::Color(0, 0, 1, 1), 8);
  EXPECT_EQ(UtilSphereMesh(), mesh) << "one mesh for every sphere";
  EXPECT_EQ(mat->GetColor(), Cvn::Color(0, 0, 1, 0.2f));
  RndUtlTerminate();
  EXPECT_EQ(UtilSphereMesh(), nullptr);
}
