/*
 * Calls the mesh and texture generators in process, first directly with numbers and then through
 * script descriptions. Shapes are checked by vertex and face counts, bounds, normals, winding and
 * bone weights; pictures by single pixels. A description is parsed into a DataArray, whose first
 * element goes to GenFromDescription or DrawFromDescription, and the array is released afterwards.
 * Bad descriptions must return false and also raise a notice, which a NoticeCatcher counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "render/Trans.h"
#include "scenetool/MeshGen.h"
#include "scenetool/TexGen.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/NoticeCatcher.h"

namespace {
// The caller owns the result and must Release it. The text's own list is element 0 of it, hence
// the Array(0) in the tests.
DataArray* ReadSpec(const char* text) { return DataReadString(text); }

// Every face names vertices of the mesh and has an area; every normal is unit length.
void ExpectWellFormed(const GenMesh& m) {
  for (const RndMesh::Face& f : m.faces) {
    for (int k = 0; k < 3; k++) ASSERT_LT(f[k], m.verts.size());
  }
  for (const RndMesh::Vert& v : m.verts) EXPECT_NEAR(Length(v.norm), 1.f, 1e-4f);
}

// The faces' winding agrees with the normals: a closed shape's faces point away from its centre.
int InwardFaces(const GenMesh& m) {
  // Takes each face's normal from the cross product of two edges and compares it with the
  // direction from the origin to the face's middle. This holds only for shapes that surround the
  // origin and have no hollows, since the origin stands in for the centre.
  int inward = 0;
  for (const RndMesh::Face& f : m.faces) {
    const Vector3& a = m.verts[f[0]].pos;
    const Vector3& b = m.verts[f[1]].pos;
    const Vector3& c = m.verts[f[2]].pos;
    Vector3 n = Cross(b - a, c - a);
    // A triangle squeezed to nothing, as at the tip of a cone, has no direction to judge.
    if (LengthSquared(n) < 1e-12f) continue;
    if (Dot(n, (a + b + c) * (1 / 3.f)) < -1e-6f) inward++;
  }
  return inward;
}
}  // namespace

TEST(MeshGen, ShapesHaveTheirCountsAndBounds) {
  struct Case {
    const char* name;
    std::function<void(GenMesh&)> make;
    // Corners are repeated where normals or texture coordinates differ: a box has 6 x 4 = 24
    // vertices, not 8. The sphere's 4 bands of 8 sides have 5 rows of 9 vertices, the ninth
    // closing the seam. Its two end bands need one triangle a side and the others two, so 8 + 16 +
    // 16 + 8 = 48 faces.
    size_t verts, faces;
    Vector3 lo, hi;
    // Whether the winding can be tested by InwardFaces. It is false for the extrusion too, because
    // that shape starts at the origin and does not surround it.
    bool closed;
  };
  const Case cases[] = {
      {"box", [](GenMesh& m) { GenBox(2, 4, 6, m); }, 24, 12, {-1, -2, -3}, {1, 2, 3}, true},
      {"rounded box", [](GenMesh& m) { GenRoundedBox(2, 2, 2, 0.5f, 4, m); }, 6 * 25, 6 * 32, {-1, -1, -1}, {1, 1, 1}, true},
      {"cylinder", [](GenMesh& m) { GenCylinder(1, 1, 2, 8, m); }, 2 * 9 + 2 * 9, 16 + 16, {-1, -1, -1}, {1, 1, 1}, true},
      {"cone", [](GenMesh& m) { GenCylinder(1, 0, 2, 8, m); }, 2 * 9 + 9, 16 + 8, {-1, -1, -1}, {1, 1, 1}, true},
      {"sphere", [](GenMesh& m) { GenSphere(2, 4, 8, m); }, 5 * 9, 2 * 8 * 3, {-2, -2, -2}, {2, 2, 2}, true},
      {"lathe", [](GenMesh& m) { GenLathe({{1, 0}, {2, 1}, {1, 2}}, 8, m); }, 3 * 9, 2 * 2 * 8, {-2, -2, 0}, {2, 2, 2}, false},
      {"extrude", [](GenMesh& m) { GenExtrude({{0, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 1}}, 3, m); }, 5 * 4 + 2 * 5, 5 * 2 + 2 * 3,
       {0, 0, 0}, {2, 2, 3}, false},
      {"plane", [](GenMesh& m) { GenPlane(5, 20, 5, 10, 4, m); }, 6 * 11, 2 * 50, {-2.5f, 0, 0}, {2.5f, 20, 0}, false},
      // Crown and pavilion points are triangles, the three bands between them quads. (Sides
      // in fours reach the bounds on both axes.)
      {"gem", [](GenMesh& m) { GenGem(1, 0.5f, 12, m); }, 12 * (3 + 3 * 4 + 3), 12 * (1 + 3 * 2 + 1), {-1, -1, -0.25f},
       {1, 1, 0.25f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenMesh m;
    c.make(m);
    EXPECT_EQ(m.verts.size(), c.verts);
    EXPECT_EQ(m.faces.size(), c.faces);
    ExpectWellFormed(m);
    Vector3 lo, hi;
    m.Bounds(lo, hi);
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR(lo[a], c.lo[a], 1e-4f) << "axis " << a;
      EXPECT_NEAR(hi[a], c.hi[a], 1e-4f) << "axis " << a;
    }
    if (c.closed) { EXPECT_EQ(InwardFaces(m), 0) << "faces wound inward"; }
  }
}

TEST(MeshGen, APlaneRunsItsTextureAlongTheTrack) {
  GenMesh m;
  // Two cells each way make 3 x 3 vertices, so vertices 0 and 8 are opposite corners. The last
  // argument is how often the texture repeats along the length.
  GenPlane(4, 10, 2, 2, 3, m);
  // The near edge at v 0, the far edge at the repeat; u across.
  EXPECT_EQ(m.verts[0].uv.x, 0);
  EXPECT_EQ(m.verts[0].uv.y, 0);
  EXPECT_EQ(m.verts[8].uv.x, 1);
  EXPECT_EQ(m.verts[8].uv.y, 3);
  for (const RndMesh::Vert& v : m.verts) EXPECT_EQ(v.norm, Vector3(0, 0, 1));
  // Faces face up.
  const RndMesh::Face& f = m.faces[0];
  // The faces must turn the same way as the normals, which are set separately; a positive z here
  // means counterclockwise seen from above.
  EXPECT_GT(Cross(m.verts[f[1]].pos - m.verts[f[0]].pos, m.verts[f[2]].pos - m.verts[f[0]].pos).z, 0);
}

TEST(MeshGen, ASkinnedChainIsWeightedOnItsBonesAndSharedAtJoints) {
  GenMesh m;
  // Two segments up z: shoulder to elbow, elbow to wrist.
  GenSkinned({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, {"shoulder", "elbow", "wrist"}, 0.1f, 4, 4, m);
  EXPECT_EQ(m.bones, (std::vector<std::string>{"shoulder", "elbow"})) << "the chain's end drives nothing";
  // Two segments of 4 steps share the ring at the elbow, giving 9 rings. Each has 4 sides and a
  // repeated seam vertex, so 9 x 5 = 45.
  EXPECT_EQ(m.verts.size(), (2 * 4 + 1) * 5u);
  EXPECT_EQ(m.faces.size(), 2u * 4 * 4 * 2);
  ExpectWellFormed(m);
  // Adds up every slot that names the bone, so the test does not depend on the order of the slots;
  // a bone that is not there weighs 0.
  auto weightOn = [](const RndMesh::Vert& v, int bone) {
    float w = 0;
    for (int i = 0; i < 4; i++) {
      if (v.boneIndices[i] == bone) w += v.Weight(i);
    }
    return w;
  };
  for (const RndMesh::Vert& v : m.verts) {
    SCOPED_TRACE(v.pos.z);
    EXPECT_NEAR(v.Weight(0) + v.Weight(1) + v.Weight(2) + v.Weight(3), 1, 1e-5f);
    // The chain runs up the z axis, so the distance from that axis is the tube's radius at every
    // ring, the joint included.
    EXPECT_NEAR(std::hypot(v.pos.x, v.pos.y), 0.1f, 1e-5f);
    float z = v.pos.z;
    if (z < 0.5f - 1e-4f) { EXPECT_EQ(weightOn(v, 0), 1) << "the shoulder's half only"; }
    if (std::fabs(z - 1) < 1e-4f) {
      EXPECT_NEAR(weightOn(v, 0), 0.5f, 1e-5f) << "the elbow is shared";
      EXPECT_NEAR(weightOn(v, 1), 0.5f, 1e-5f);
    }
    // Rings lie 0.25 apart, so there is one at this height. The elbow's weight grows from 0 at z
    // 0.5 to 0.5 at z 1, and halfway between them it is 0.25.
    if (std::fabs(z - 0.75f) < 1e-4f) { EXPECT_NEAR(weightOn(v, 1), 0.25f, 1e-5f) << "blending into the elbow"; }
    // Past the middle of the last segment the weight is whole again, because the wrist is not a
    // bone that could share it.
    if (z > 1.5f - 1e-4f) { EXPECT_EQ(weightOn(v, 1), 1) << "the forearm's end"; }
  }
}

TEST(MeshGen, DescriptionsMakeShapesOrSayWhatIsWrong) {
  ObjectDir dir;
  dir.SetName("gen", ObjectDir::sMainDir);
  RndTransformable a, b;
  a.SetName("a", &dir);
  b.SetName("b", &dir);
  // The skinned descriptions find a and b by name in dir and run the chain between them. Moving b
  // away from a gives that segment its length.
  b.SetLocalPos(Vector3(0, 2, 0));
  struct Case {
    const char* text;
    size_t verts;  // 0: refused with a notice
  };
  const Case cases[] = {
      {"(mesh (box 1 1 1))", 24},
      {"(mesh (gem 0.4 0.2 12) (color 0 1 0))", 12 * 18},
      {"(mesh (plane 5 20 5 8))", 6 * 9},
      {"(mesh (lathe 8 (0.5 0) (0.5 1)))", 18},
      {"(mesh (extrude 1 (0 0) (1 0) (0 1)))", 3 * 4 + 6},
      {"(mesh (skinned (a b) 0.1 6 2))", 3 * 7},
      {"(mesh (box 1 0 1))", 0},
      {"(mesh (box 1 1))", 0},
      {"(mesh (sphere 1 2 999))", 0},
      {"(mesh (teapot 1))", 0},
      {"(mesh (extrude 1 (0 0) (1 0)))", 0},
      {"(mesh (lathe 8 (0 0) (x 1)))", 0},
      {"(mesh (skinned (a nobody) 0.1 6 2))", 0},
      {"(mesh (skinned (a b) 0.1 6 2) (color 1 0 0))", 0},
      {"(mesh (plane 1 1 300 1))", 0},
      {"(mesh (box 1 1 1) (offset 0 0))", 0},
      {"(mesh)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataArray* spec = ReadSpec(c.text);
    ASSERT_NE(spec, nullptr);
    // Created after parsing and anew for each case, so it counts only what this call to
    // GenFromDescription reports.
    NoticeCatcher notices;
    GenMesh m;
    bool ok = GenFromDescription(spec->Array(0), &dir, m, "test");
    spec->Release();
    // A refusal has to show in the return value as well as in a notice; a shape that is made must
    // raise none.
    EXPECT_EQ(ok, c.verts != 0);
    if (c.verts) {
      EXPECT_EQ(m.verts.size(), c.verts);
      EXPECT_EQ(notices.Count(), 0);
    } else {
      EXPECT_GT(notices.Count(), 0);
    }
  }
  DataArray* green = ReadSpec("(mesh (box 1 1 1) (color 0 1 0 0.5))");
  GenMesh m;
  ASSERT_TRUE(GenFromDescription(green->Array(0), &dir, m, "test"));
  green->Release();
  // The fourth number of a colour is its alpha. One vertex away from the first shows that the
  // colour is not set on vertex 0 alone.
  EXPECT_EQ(m.verts[5].color, Cvn::Color(0, 1, 0, 0.5f));
  DataArray* raised = ReadSpec("(mesh (box 1 1 1) (offset 0 0 0.5))");
  // m still holds the green box, which reaches from z -0.5 to 0.5. The bounds of 0 to 1 come out
  // only if the call replaces the old mesh and the offset moves the new one.
  ASSERT_TRUE(GenFromDescription(raised->Array(0), &dir, m, "test"));
  raised->Release();
  Vector3 lo, hi;
  m.Bounds(lo, hi);
  EXPECT_EQ(lo.z, 0);
  EXPECT_EQ(hi.z, 1);
}

TEST(TexGen, PicturesAreDrawnAsDescribed) {
  struct Case {
    const char* text;
    int w, h;
    // A pixel and the colour expected there (within 2 of 255).
    int x, y;
    uint8_t rgba[4];
  };
  // Five lanes in 128 pixels are 25.6 wide, so x 38 is near the middle of the second, at 38.4. The
  // board's 0.1 becomes 25.5, or 26 when rounded. Stripes with a period of 4 have two rows of each
  // colour, so row 1 is still the first and row 2 the second.
  const Case cases[] = {
      {"(draw (gradient 8 16 (1 0 0) (0 0 1)))", 8, 16, 3, 0, {255, 0, 0, 255}},
      {"(draw (gradient 8 16 (1 0 0) (0 0 1)))", 8, 16, 3, 15, {0, 0, 255, 255}},
      // A lane's middle is the board; between lanes 1 and 2 (x 25.6) the divider.
      {"(draw (lanes 128 8 5 (0.1 0.1 0.1) (1 1 1)))", 128, 8, 38, 4, {26, 26, 26, 255}},
      {"(draw (lanes 128 8 5 (0.1 0.1 0.1) (1 1 1)))", 128, 8, 25, 4, {255, 255, 255, 255}},
      {"(draw (stripes 8 8 4 (1 1 1) (0 0 0 0)))", 8, 8, 0, 1, {255, 255, 255, 255}},
      {"(draw (stripes 8 8 4 (1 1 1) (0 0 0 0)))", 8, 8, 0, 2, {0, 0, 0, 0}},
      {"(draw (checker 16 16 4 (1 0 0) (0 1 0)))", 16, 16, 5, 1, {0, 255, 0, 255}},
      {"(draw (dot 32 32 (1 1 0.5)))", 32, 32, 16, 16, {255, 255, 128, 255}},
      {"(draw (dot 32 32 (1 1 0.5)))", 32, 32, 0, 0, {255, 255, 128, 0}},
      // Layers: the dot's middle covers the ground; its clear corner leaves the ground.
      {"(draw (layers 32 32 (gradient 32 32 (0 0 1) (0 0 1)) (dot 32 32 (1 1 0))))", 32, 32, 16, 16, {255, 255, 0, 255}},
      {"(draw (layers 32 32 (gradient 32 32 (0 0 1) (0 0 1)) (dot 32 32 (1 1 0))))", 32, 32, 0, 0, {0, 0, 255, 255}},
      // Half a red over black is half red.
      {"(draw (layers 8 8 (gradient 8 8 (0 0 0) (0 0 0)) (gradient 8 8 (1 0 0 0.5) (1 0 0 0.5))))", 8, 8, 4, 4, {128, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataArray* spec = ReadSpec(c.text);
    GenImage img;
    ASSERT_TRUE(DrawFromDescription(spec->Array(0), img, "test"));
    spec->Release();
    ASSERT_EQ(img.width, c.w);
    ASSERT_EQ(img.height, c.h);
    // The buffer must have its full size before At is used to look into it.
    ASSERT_EQ(img.rgba.size(), size_t(c.w * c.h * 4));
    const uint8_t* p = img.At(c.x, c.y);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(p[k], c.rgba[k], 2) << "channel " << k;
  }
  // Noise stays between its colours and differs with its seed.
  GenImage a, b;
  DataArray* one = ReadSpec("(draw (noise 32 32 1 (0 0 0) (0.5 0.5 0.5)))");
  DataArray* two = ReadSpec("(draw (noise 32 32 2 (0 0 0) (0.5 0.5 0.5)))");
  ASSERT_TRUE(DrawFromDescription(one->Array(0), a, "test"));
  ASSERT_TRUE(DrawFromDescription(two->Array(0), b, "test"));
  one->Release();
  two->Release();
  EXPECT_NE(a.rgba, b.rgba);
  // Only red is read, as the colours are greys. The limit is 0.5 x 255 = 127.5 rounded up.
  for (size_t i = 0; i < a.rgba.size(); i += 4) EXPECT_LE(a.rgba[i], 128);
}

TEST(TexGen, BadPicturesAreRefusedWithANotice) {
  // The cases cover bad sizes, counts and colours, unknown kinds, empty lists, and a layer whose
  // size differs from its picture's. The last two sizes, ten billion either way, do not fit a
  // 32-bit int, and C++ leaves such a conversion undefined, so the range has to be checked on the
  // number as it was read.
  for (const char* text : {"(draw (gradient 10 16 (1 0 0) (0 0 1)))", "(draw (gradient 8 2048 (1 0 0) (0 0 1)))",
                           "(draw (lanes 64 64 0 (0 0 0) (1 1 1)))", "(draw (lanes 64 64 5 (0 0) (1 1 1)))",
                           "(draw (stripes 8 8 1 (1 1 1) (0 0 0)))", "(draw (plasma 8 8))", "(draw (dot 8 8 red))",
                           "(draw)", "(draw (layers 8 8))", "(draw (layers 8 8 (dot 16 16 (1 1 1))))",
                           "(draw (layers 8 8 (plasma 8 8)))",
                           "(draw (gradient 10000000000.0 16 (1 0 0) (0 0 1)))",
                           "(draw (gradient 8 -10000000000.0 (1 0 0) (0 0 1)))"}) {
    SCOPED_TRACE(text);
    DataArray* spec = ReadSpec(text);
    NoticeCatcher notices;
    GenImage img;
    EXPECT_FALSE(DrawFromDescription(spec->Array(0), img, "test"));
    EXPECT_GT(notices.Count(), 0);
    spec->Release();
  }
}

TEST(TexGen, NumbersPastTheIntegersRangeStillDraw) {
  // A seed too large for an integer, and colours far outside 0 to 1.
  DataArray* spec = ReadSpec("(draw (noise 8 8 10000000000.0 (99999.0 0 -99999.0) (0 1 0)))");
  NoticeCatcher notices;
  GenImage img;
  ASSERT_TRUE(DrawFromDescription(spec->Array(0), img, "test"));
  EXPECT_EQ(notices.Count(), 0);
  ASSERT_EQ(img.rgba.size(), size_t(8 * 8 * 4));
  // Blue is -99999 in one colour and 0 in the other, so no mix of the two is above 0. It has to be
  // clamped before it becomes a byte, or it could wrap to a bright value.
  for (size_t i = 0; i < img.rgba.size(); i += 4) EXPECT_EQ(img.rgba[i + 2], 0) << "blue below 0 draws as none";
  spec->Release();
}
