// UtlDraw: the debug shapes of the highlights: the shared sphere mesh, capsules, boxes and axes.
#include <cmath>

#include "math/Rot.h"
#include "math/Trig.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "script/Dir.h"

namespace {
// Set last in MakeSphereMesh, so a non-null value means that the mesh, its material and its
// directory are complete.
RndMesh* sSphereMesh = nullptr;
ObjectDir* sSphereDir = nullptr;

constexpr int kSphereRings = 8;
constexpr int kSphereSegments = 12;

// A unit sphere of rings × segments quads (the seam's column doubled), normals outward; made
// once, so with the exact sines.
void MakeSphereGeometry(RndMesh* mesh) {
  // The extra column repeats the first one's positions with u at 1 instead of 0, so the texture
  // does not run backwards across the last segment. That makes 9 x 13 = 117 vertices, well within
  // 16-bit indices.
  const int cols = kSphereSegments + 1;
  mesh->Verts().resize((kSphereRings + 1) * cols, true);
  for (int r = 0; r <= kSphereRings; r++) {
    const float phi = kPi * float(r) / kSphereRings;
    const float sp = std::sin(phi), cp = std::cos(phi);
    for (int c = 0; c < cols; c++) {
      const float theta = kTwoPi * float(c) / kSphereSegments;
      const float st = std::sin(theta), ct = std::cos(theta);
      RndMesh::Vert& v = mesh->Verts()[r * cols + c];
      v.pos.Set(sp * ct, sp * st, cp);
      // On a unit sphere about the origin the position is its own outward normal.
      v.norm = v.pos;
      v.uv.Set(float(c) / kSphereSegments, float(r) / kSphereRings);
    }
  }
  std::vector<RndMesh::Face>& faces = mesh->Faces();
  faces.clear();
  for (int r = 0; r < kSphereRings; r++) {
    for (int c = 0; c < kSphereSegments; c++) {
      // a and b are neighbours on one ring, d and e the points below them on the next. Both
      // triangles wind counter-clockwise seen from outside; at the poles, where a ring shrinks to
      // a point, one of the two has no area.
      const uint16_t a = uint16_t(r * cols + c), b = uint16_t(a + 1), d = uint16_t(a + cols), e = uint16_t(d + 1);
      faces.push_back({{a, d, b}});
      faces.push_back({{b, d, e}});
    }
  }
  mesh->Sync(RndMesh::kSyncAll);
}

bool MakeSphereMesh() {
  if (!Cvn::Object::RegisteredFactory("Mesh") || !Cvn::Object::RegisteredFactory("Mat")) return false;
  RndMesh* mesh = dynamic_cast<RndMesh*>(Cvn::Object::NewObject("Mesh"));
  RndMat* mat = dynamic_cast<RndMat*>(Cvn::Object::NewObject("Mat"));
  // Either object may be missing, and deleting a null pointer does nothing. The statics are still
  // untouched, so a later draw tries again.
  if (!mesh || !mat) {
    delete mesh;
    delete mat;
    return false;
  }
  sSphereDir = new ObjectDir;
  sSphereDir->SetName("[debug sphere]", sSphereDir);
  mesh->SetName("sphere.mesh", sSphereDir);
  mat->SetName("sphere.mat", sSphereDir);
  mesh->SetMat(mat);
  MakeSphereGeometry(mesh);
  sSphereMesh = mesh;
  return true;
}

// Uses TheRnd unchecked, so the shapes that call it return early when there is no renderer.
void Line(const Vector3& a, const Vector3& b, const Cvn::Color& color, bool flag) { TheRnd->DrawLine(a, b, color, flag); }
}  // namespace

// Does not build the mesh: null until the first successful UtilDrawSphere, and again after
// RndUtlTerminate.
RndMesh* UtilSphereMesh() { return sSphereMesh; }

void UtilDrawSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments) {
  if (!sSphereMesh && !MakeSphereMesh()) return;
  if (RndMat* mat = sSphereMesh->Mat()) {
    mat->SetColor(color);
    // Set after the colour, so the sphere is drawn at this alpha whatever color carries. The
    // material is shared, so each call sets it afresh.
    mat->SetAlpha(0.2f);
    mat->SetProperty(Symbol("use_environ"), DataNode(0));
  }
  Transform xfm;
  xfm.Reset();
  // The unit mesh is scaled by the matrix rows: with radius 5 and center (1, 2, 3), its top point
  // (0, 0, 1) lands on (1, 2, 8).
  xfm.m.x.Set(radius, 0, 0);
  xfm.m.y.Set(0, radius, 0);
  xfm.m.z.Set(0, 0, radius);
  xfm.v = center;
  sSphereMesh->SetLocalXfm(xfm);
  sSphereMesh->SetSphere(Sphere(Vector3(0, 0, 0), radius));
  sSphereMesh->Draw();
}

void UtilDrawCigar(const Transform& t, float radius, float min, float max, const Cvn::Color& color, int segments) {
  if (!TheRnd) return;
  Transform frame;
  MakeRotMatrix(t.m.y, t.m.z, frame.m);
  frame.v = t.v;
  // The length of the x row stretches only the capsule's extent, not its radius. With a length of
  // 2, min 0, max 3 and radius 1, the straight part runs from 0 to 6 and the tips lie at -1 and 7.
  const float xLength = Length(t.m.x);
  const float xmin = min * xLength, xmax = max * xLength;
  auto at = [&frame](float x, float y, float z) {
    Vector3 out;
    Multiply(Vector3(x, y, z), frame, out);
    return out;
  };
  const Vector3 tips[2] = {at(xmax + radius, 0, 0), at(xmin - radius, 0, 0)};
  // [cap][ring][point]: cap 0 at max, cap 1 at min.
  Vector3 rings[2][3][6];
  for (int r = 0; r < 3; r++) {
    float sphi, cphi;
    // The rings stand at 0, 30 and 60 degrees up the cap: ring 0 has the full radius, ring 2 half
    // of it, and the tip stands for 90 degrees.
    SineCosine(kHalfPi * float(r) / 3, sphi, cphi);
    const float rho = radius * cphi, delta = radius * sphi;
    for (int j = 0; j < 6; j++) {
      float st, ct;
      SineCosine(2 * kPi * float(j) / 6, st, ct);
      rings[0][r][j] = at(xmax + delta, rho * ct, rho * st);
      rings[1][r][j] = at(xmin - delta, rho * ct, rho * st);
    }
  }
  // The six sides join the two full-radius rings.
  for (int j = 0; j < 6; j++) Line(rings[0][0][j], rings[1][0][j], color, false);
  for (int r = 0; r < 3; r++) {
    for (int j = 0; j < 6; j++) {
      for (int cap = 0; cap < 2; cap++) {
        // (j + 5) % 6 is the previous point, so point 0 connects to point 5 and the ring closes.
        Line(rings[cap][r][j], rings[cap][r][(j + 5) % 6], color, false);
        Line(rings[cap][r][j], r < 2 ? rings[cap][r + 1][j] : tips[cap], color, false);
      }
    }
  }
}

void UtilDrawBox(const Transform& t, const Box& box, const Cvn::Color& color, bool flag) {
  if (!TheRnd) return;
  // Corners 0 to 3 go round the face at min z and 4 to 7 repeat them at max z, so corner i + 4 is
  // opposite corner i; kEdges relies on this order.
  const Vector3 corners[8] = {{box.min.x, box.min.y, box.min.z}, {box.min.x, box.max.y, box.min.z},
                              {box.max.x, box.max.y, box.min.z}, {box.max.x, box.min.y, box.min.z},
                              {box.min.x, box.min.y, box.max.z}, {box.min.x, box.max.y, box.max.z},
                              {box.max.x, box.max.y, box.max.z}, {box.max.x, box.min.y, box.max.z}};
  Vector3 w[8];
  // The corners are transformed one by one, so the drawn box turns with t instead of growing to an
  // axis-aligned one.
  for (int i = 0; i < 8; i++) Multiply(corners[i], t, w[i]);
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                    {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
  for (const auto& e : kEdges) Line(w[e[0]], w[e[1]], color, flag);
}

void UtilDrawAxes(const Transform& t, float length, const Cvn::Color& tint) {
  if (!TheRnd) return;
  const Cvn::Color axes[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int k = 0; k < 3; k++) {
    const Cvn::Color& a = axes[k];
    // Moves the tint four fifths of the way to the axis colour, alpha included: a white tint gives
    // the x axis (1, 0.2, 0.2), and a tint alpha of 0.5 becomes 0.9.
    Cvn::Color c(tint.r + 0.8f * (a.r - tint.r), tint.g + 0.8f * (a.g - tint.g), tint.b + 0.8f * (a.b - tint.b),
                 tint.a + 0.8f * (a.a - tint.a));
    Line(t.v, t.v + t.m[k] * length, c, false);
  }
}

void RndUtlTerminate() {
  if (sSphereMesh) delete sSphereDir;
  // Both pointers are cleared so that a later UtilDrawSphere builds a new mesh instead of using
  // the old one.
  sSphereMesh = nullptr;
  sSphereDir = nullptr;
}
