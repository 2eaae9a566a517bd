// Lines: the mesh layouts of strips and pairs with and without caps, ribbon vertex dumps for
// caps, mitred joins, folds and the near clip, the fixed view, colours, the saved form of every
// revision and the script interface.
#include "render/Line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "TextTestUtil.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Each vertex as "x y z", rounded to thousandths.
std::string DumpVerts(const RndMesh* m) {
  std::string out;
  for (const RndMesh::Vert& v : m->Verts()) {
    if (!out.empty()) out += " | ";
    auto r = [](float f) { return Fmt(std::round(f * 1000) / 1000); };
    out += r(v.pos.x) + " " + r(v.pos.y) + " " + r(v.pos.z);
  }
  return out;
}

std::string DumpFaces(const RndMesh* m) {
  std::string out;
  for (const RndMesh::Face& f : m->Faces()) {
    if (!out.empty()) out += " ";
    out += std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]);
  }
  return out;
}

class LineTest : public SceneTest {
 protected:
  RndLine* MakeLine(std::vector<Vector3> points, bool caps = true, bool pairs = false) {
    RndLine* l = Make<RndLine>("line");
    l->SetHasCaps(caps);
    l->SetLinePairs(pairs);
    l->SetNumPoints(int(points.size()));
    for (size_t i = 0; i < points.size(); i++) l->SetPointPos(int(i), points[i]);
    return l;
  }
  // The camera at the origin looking along +y, its near plane at 1.
  void Build(RndLine* l) {
    Transform cam;
    cam.Reset();
    l->UpdateLine(cam, 1);
  }
};
}  // namespace

TEST_F(LineTest, TheMeshLayoutOfStripsAndPairs) {
  struct Case {
    int points;
    bool caps, pairs;
    int verts, faces;
    const char* faceList;
  } cases[] = {
      {3, true, false, 10, 8, "0,2,1 1,2,3 2,4,3 3,4,5 4,6,5 5,6,7 6,8,7 7,8,9"},
      {3, false, false, 6, 4, "0,2,1 1,2,3 2,4,3 3,4,5"},
      {5, true, true, 16, 12, "0,2,1 1,2,3 2,4,3 3,4,5 4,6,5 5,6,7 8,10,9 9,10,11 10,12,11 11,12,13 12,14,13 13,14,15"},
      {5, false, true, 10, 4, "0,2,1 1,2,3 4,6,5 5,6,7"},
      {1, true, false, 6, 4, "0,2,1 1,2,3 2,4,3 3,4,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.caps ? " caps" : "") + (c.pairs ? " pairs" : ""));
    RndLine* l = MakeLine(std::vector<Vector3>(size_t(c.points)), c.caps, c.pairs);
    const RndMesh* m = l->Mesh();
    EXPECT_EQ(m->Verts().size(), c.verts);
    EXPECT_EQ(int(m->Faces().size()), c.faces);
    EXPECT_EQ(DumpFaces(m), c.faceList);
    EXPECT_EQ(m->GeomOwner()->Mutable(), RndMesh::kSyncVerts);
    delete l;
  }
  // Texture coordinates: the caps at the ends of the texture, the points across its middle.
  RndLine* l = MakeLine(std::vector<Vector3>(2));
  std::string uvs;
  for (const RndMesh::Vert& v : l->Mesh()->Verts()) uvs += Fmt(v.uv.x) + "," + Fmt(v.uv.y) + " ";
  EXPECT_EQ(uvs, "0,1 0,0 0.5,1 0.5,0 0.5,1 0.5,0 1,1 1,0 ");
  RndLine::VertsMap map;
  l->MapVerts(1, map);
  EXPECT_EQ(map.kind, 2);
  EXPECT_EQ(map.first, 4);
}

TEST_F(LineTest, RibbonDumps) {
  const float s = std::sqrt(3.0f) / 2;
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    bool caps, pairs;
    const char* expect;
  } cases[] = {
      // A width of 1 either side, the caps one width beyond each end.
      {"straight, caps", {{0, 10, 0}, {5, 10, 0}, {10, 10, 0}}, true, false,
       "-1 10 -1 | -1 10 1 | 0 10 -1 | 0 10 1 | 5 10 -1 | 5 10 1 | 10 10 -1 | 10 10 1 | 11 10 -1 | "
       "11 10 1"},
      {"straight", {{0, 10, 0}, {5, 10, 0}, {10, 10, 0}}, false, false,
       "0 10 -1 | 0 10 1 | 5 10 -1 | 5 10 1 | 10 10 -1 | 10 10 1"},
      // Exactly a right angle: a mitred corner, no fold.
      {"right angle", {{0, 10, 0}, {5, 10, 0}, {5, 10, 5}}, true, false,
       "-1 10 -1 | -1 10 1 | 0 10 -1 | 0 10 1 | 6 10 -1 | 4 10 1 | 6 10 5 | 4 10 5 | 6 10 6 | "
       "4 10 6"},
      // Turning back by 120 degrees folds the ribbon over: the sides swap from there on.
      {"fold", {{0, 10, 0}, {5, 10, 0}, {5 - 2.5f, 10, 5 * s}}, true, false,
       "-1 10 -1 | -1 10 1 | 0 10 -1 | 0 10 1 | 4.423 10 -1 | 5.577 10 1 | 1.634 10 3.83 | "
       "3.366 10 4.83 | 1.134 10 4.696 | 2.866 10 5.696"},
      // The middle point behind the camera: only its segment towards the last is drawn, from
      // the depth near + 0.01; the first point collapses onto it.
      {"near clip", {{-5, 10, 0}, {0, -5, 0}, {5, 10, 0}}, false, false,
       "2.003 1.01 1 | 2.003 1.01 -1 | 2.003 1.01 1 | 2.003 1.01 -1 | 5 10 1 | 5 10 -1"},
      {"pairs", {{0, 10, 0}, {4, 10, 0}, {0, 20, 2}, {0, 20, 6}, {9, 9, 9}}, true, true,
       "-1 10 -1 | -1 10 1 | 0 10 -1 | 0 10 1 | 4 10 -1 | 4 10 1 | 5 10 -1 | 5 10 1 | 1 20 1 | "
       "-1 20 1 | 1 20 2 | -1 20 2 | 1 20 6 | -1 20 6 | 1 20 7 | -1 20 7"},
      // A pair wholly behind collapses to its first point; one half behind is clipped.
      {"pairs behind", {{0, -3, 0}, {1, -3, 0}, {0, 0, 0}, {0, 2, 0}}, false, true,
       "0 -3 0 | 0 -3 0 | 0 -3 0 | 0 -3 0 | 0 1.01 0 | 0 1.01 0 | 0 2 0 | 0 2 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RndLine* l = MakeLine(c.points, c.caps, c.pairs);
    Build(l);
    EXPECT_EQ(DumpVerts(l->Mesh()), c.expect) << c.what;
    delete l;
  }
}

TEST_F(LineTest, AllBehindKeepsThePreviousRibbon) {
  RndLine* l = MakeLine({{0, 10, 0}, {5, 10, 0}});
  Build(l);
  std::string before = DumpVerts(l->Mesh());
  l->SetPointPos(0, Vector3(0, -10, 0));
  l->SetPointPos(1, Vector3(5, 0.5f, 0));
  Build(l);
  EXPECT_EQ(DumpVerts(l->Mesh()), before);
  // Coinciding projections give no direction and no width, and nothing that is not a number.
  l->SetPointPos(0, Vector3(1, 10, 1));
  l->SetPointPos(1, Vector3(2, 20, 2));
  Build(l);
  for (const RndMesh::Vert& v : l->Mesh()->Verts()) EXPECT_FALSE(std::isnan(v.pos.x) || std::isnan(v.pos.z));
}

TEST_F(LineTest, DrawingBuildsForTheCurrentCameraAndAFixedViewKeepsItsShape) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetFrustum(2, 1000, 1);
  cam->SetLocalXfm(At(0, -10, 0));
  RndCam* old = RndCam::sCurrent;
  RndCam::sCurrent = cam;
  RndLine* l = MakeLine({{0, 0, 0}, {5, 0, 0}}, false);
  l->DrawShowing();
  RndCam::sCurrent = old;
  // Built in the camera's space, the mesh placed where the camera is.
  EXPECT_EQ(DumpVerts(l->Mesh()), "0 10 -1 | 0 10 1 | 5 10 -1 | 5 10 1");
  ExpectVec(l->Mesh()->WorldXfm().v, 0, -10, 0);

  // Off: seen once from one unit along the line's own -y, the mesh sitting there.
  l->SetLocalXfm(At(0, 4, 0));
  Send(l, {S("set_update"), DataNode(0)});
  EXPECT_FALSE(l->Update());
  EXPECT_EQ(DumpVerts(l->Mesh()), "0 1 -1 | 0 1 1 | 5 1 -1 | 5 1 1");
  ExpectVec(l->Mesh()->WorldXfm().v, 0, 3, 0);
  l->SetPointPos(1, Vector3(50, 0, 0));
  l->DrawShowing();
  EXPECT_EQ(DumpVerts(l->Mesh()), "0 1 -1 | 0 1 1 | 5 1 -1 | 5 1 1");
}

TEST_F(LineTest, ColoursGoIntoEachPointsVertices) {
  RndLine* l = MakeLine(std::vector<Vector3>(7));
  l->SetPointsColor(5, 2, Cvn::Color(1, 0, 0, 1));
  std::string colours;
  for (const RndMesh::Vert& v : l->Mesh()->Verts()) colours += v.color.g == 0 ? "r" : "w";
  // Caps, then points 0 to 6: points 2 to 5 are red.
  EXPECT_EQ(colours, "ww" "ww" "ww" "rr" "rr" "rr" "rr" "ww" "ww");
  l->SetPointColor(0, Cvn::Color(0, 0, 0, 1), true);
  EXPECT_EQ(l->Mesh()->Verts()[0].color, Cvn::Color(0, 0, 0, 1)) << "its cap too";
  NoticeCatcher notices;
  l->SetPointColor(7, Cvn::Color(), true);
  Send(l, {S("set_point_pos"), DataNode(-1), DataNode(0), DataNode(0), DataNode(0)});
  EXPECT_EQ(notices.Count(), 2);
  // A range reaching past the points colours those it has.
  l->SetPointsColor(-100, 100000, Cvn::Color(0, 0, 1, 1));
  EXPECT_EQ(l->GetPoint(6).color, Cvn::Color(0, 0, 1, 1));
  EXPECT_EQ(Send(l, {S("num_points")}).Int(), 7);
}

TEST_F(LineTest, SetMatShowsTheLineOnlyWithAMaterial) {
  RndLine* l = MakeLine(std::vector<Vector3>(2));
  RndMat* mat = Make<RndMat>("line.mat");
  Send(l, {S("set_mat"), DataNode(static_cast<Cvn::Object*>(mat))});
  EXPECT_TRUE(l->Showing());
  EXPECT_EQ(l->Mesh()->Mat(), mat);
  std::list<RndMat*> mats;
  l->Mats(mats, false);
  EXPECT_EQ(mats, std::list<RndMat*>{mat});
  Send(l, {S("set_mat"), DataNode(static_cast<Cvn::Object*>(l))});
  EXPECT_FALSE(l->Showing());
  EXPECT_EQ(l->GetMat(), nullptr);
  EXPECT_EQ(l->Mesh()->Mat(), nullptr);
}

// Past the points 16-bit faces can name, a line keeps the first of them: no face wraps round to
// the start of the ribbon.
TEST_F(LineTest, TooManyPointsAreCutToWhatTheFacesCanName) {
  for (bool pairs : {false, true}) {
    SCOPED_TRACE(pairs);
    RndLine* l = MakeLine({}, true, pairs);
    NoticeCatcher notices;
    l->SetNumPoints(RndLine::kMaxPoints + 10);
    EXPECT_EQ(l->NumPoints(), RndLine::kMaxPoints);
    EXPECT_TRUE(notices.Saw("more than a line holds"));
    int top = 0;
    for (const RndMesh::Face& f : l->Mesh()->Faces()) top = std::max({top, int(f[0]), int(f[1]), int(f[2])});
    EXPECT_EQ(top, l->Mesh()->Verts().size() - 1);
    delete l;
  }
}

TEST_F(LineTest, SpheresHoldEveryPointAndItsWidth) {
  RndLine* l = MakeLine({{0, 0, 0}, {10, 0, 0}});
  l->SetLocalXfm(At(0, 0, 5));
  Sphere s;
  EXPECT_TRUE(l->MakeWorldSphere(s, true));
  ExpectVec(s.center, 5, 0, 5);
  EXPECT_FLOAT_EQ(s.radius, 6);
  l->UpdateSphere();
  ExpectVec(l->GetSphere().center, 5, 0, 0);
  EXPECT_TRUE(l->MakeWorldSphere(s, false));
  ExpectVec(s.center, 5, 0, 5);
}

TEST_F(LineTest, EveryRevisionLoads) {
  RndMat* mat = Make<RndMat>("line.mat");
  RndLine* parts = Make<RndLine>("parts");
  parts->SetOrder(3);
  parts->SetLocalPos(Vector3(1, 2, 3));
  for (int rev = RndLine::kRev; rev >= 0; rev--) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << uint32_t(rev);
    if (rev >= 4) Cvn::Object().Save(s);
    parts->RndDrawable::Save(s);
    if (rev <= 2) s << uint32_t(7) << uint32_t(0);
    parts->RndTransformable::Save(s);
    s << "line.mat" << uint32_t(3);
    for (int i = 0; i < 3; i++) s << float(i) << 10.0f << 0.0f << Cvn::Color(0.5f, 0.5f, 0.5f, 1);
    s << 2.0f;
    if (rev >= 1) s << 0.5f << false;
    if (rev >= 2) s << true;
    RndLine* l = Make<RndLine>("loaded");
    LoadToEnd(l, std::string(s.Buffer(), size_t(s.BufferSize())));
    EXPECT_EQ(l->GetMat(), mat);
    EXPECT_EQ(l->Mesh()->Mat(), mat);
    EXPECT_EQ(l->NumPoints(), 3);
    EXPECT_EQ(l->GetPoint(2).pos, Vector3(2, 10, 0));
    EXPECT_EQ(l->Width(), 2);
    EXPECT_EQ(l->GetOrder(), 3);
    ExpectVec(l->LocalXfm().v, 1, 2, 3);
    // What a revision does not store keeps its constructed value: a quarter turn, caps, a strip.
    EXPECT_FLOAT_EQ(l->FoldAngle(), rev >= 1 ? 0.5f : 1.5707964f);
    EXPECT_EQ(l->HasCaps(), rev < 1);
    EXPECT_EQ(l->LinePairs(), rev >= 2);
    int verts = rev >= 2 ? 2 * 3 : rev >= 1 ? 2 * 3 : 2 * 5;
    EXPECT_EQ(l->Mesh()->Verts().size(), verts);
    EXPECT_EQ(l->Mesh()->Verts()[0].color, Cvn::Color(0.5f, 0.5f, 0.5f, 1));
    delete l;
  }
  MemStream s;
  RndLine* back = SavedAndLoaded(parts, mDir, "back", s);
  EXPECT_TRUE(SavesAs(back, s));
  RndLine* copy = Make<RndLine>("copy");
  copy->Copy(back, Cvn::Object::kCopyFull);
  EXPECT_TRUE(SavesAs(copy, s));
}
