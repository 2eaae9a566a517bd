// The geometry a spotlight draws: the flat camera-facing beam with soft edges, the round cone,
// and the unit quad every lens disc and floor spot is drawn on. The beam's colour is not in the
// mesh: the drawer sets the ambient colour it draws in, and the vertex colours only mask it.
#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "world/Spotlight.h"

namespace {
// Everything the mesh derives, rebuilt at once.
constexpr int kSpotBeamSyncAll = 0x13f;
// Four vertices a row, numbered in 16 bits.
constexpr float kSpotBeamMaxRows = 16000;

// One value goes into all four channels, so 0 masks out colour and alpha together and 1 leaves
// both whole.
void SpotBeamVert(RndMesh::Vert& v, float x, float y, float z, float color, float u, float tv) {
  v.pos.Set(x, y, z);
  v.color = Cvn::Color(color, color, color, color);
  v.uv.Set(u, tv);
}

// Narrows to 16 bits without a check, so callers must keep indices in range. The row limit in
// BuildBeam allows at most 64000 vertices, which makes 63999 the highest index.
void SpotBeamFace(RndMesh* m, int a, int b, int c) {
  RndMesh::Face f;
  f.Set(uint16_t(a), uint16_t(b), uint16_t(c));
  m->Faces().push_back(f);
}
}  // namespace

// Lays rows of four vertices in the plane y = 0, running down local -z. The outer pair has mask 0
// and the inner pair carries the row's strength, which gives the soft sides. Body and fade get a
// row per 15 units, with minimums of 4 and 1. Length 100 with bottom border 0.5 makes both parts
// 50 long, so n = 4 and m = 3: 7 rows, 28 vertices.
void Spotlight::BuildBeam(BeamDef& beam, RndMesh* mesh) {
  const float len = beam.mLength, rtop = beam.mTopRadius, rbot = beam.mBottomRadius;
  const float bl = beam.mBottomBorder * len;
  const float bodyRows = (len - bl) / 15, fadeRows = bl / 15;
  mesh->Faces().clear();
  // Tested as floats before the casts below, because converting NaN or a huge value to int is
  // undefined. Writing !(len > 0) turns away a NaN length too.
  if (!std::isfinite(bodyRows) || !std::isfinite(fadeRows) || !(len > 0) ||
      std::max(bodyRows, 4.0f) + std::max(fadeRows, 1.0f) > kSpotBeamMaxRows) {
    TheDebug.Notify(kNoticeWorld, "a spotlight beam of length %g and bottom border %g has too many rows; it is left out",
                    len, beam.mBottomBorder);
    mesh->Verts().resize(0, true);
    beam.mIsCone = false;
    return;
  }
  const int n = std::max(4, int(bodyRows));
  const int m = std::max(1, int(fadeRows));
  const int rows = n + m;
  mesh->Verts().resize(rows * 4, true);
  mesh->Faces().clear();
  const float rmid = rtop + (rbot - rtop) * (len - bl) / len;
  const float et = beam.mTopSideBorder * rtop, eb = beam.mBottomSideBorder * rbot;
  float r = rtop;
  for (int c = 0; c < rows; c++) {
    // For length 100 and border 0.5, row 4 starts the fade at d = 50 with a = 1, row 5 has d =
    // 66.7 and a = 0.67, and the last row is set to exactly 100 and 0.
    float d, a;
    if (c == rows - 1) {
      d = len;
      a = 0;
    } else if (c >= n) {
      int k = c - n;
      d = (len - bl) + k * bl / m;
      a = 1 - float(k) / m;
    } else {
      d = c * (len - bl) / n;
      a = 1;
    }
    const float v = d / len;
    const float e = et + (eb - et) * v;
    const float u1 = r != 0 ? e / (2 * r) : 0;
    RndMesh::Vert* row = &mesh->Verts()[c * 4];
    SpotBeamVert(row[0], -r, 0, -d, 0, 0, v);
    // The clamps stop both inner vertices at the centre line, so a border wider than the radius
    // cannot make them cross. With r = 4 and e = 0.4 they sit at -3.6 and 3.6, and u1 is 0.05.
    SpotBeamVert(row[1], std::min(e - r, 0.0f), 0, -d, a, u1, v);
    SpotBeamVert(row[2], std::max(r - e, 0.0f), 0, -d, a, 1 - u1, v);
    SpotBeamVert(row[3], r, 0, -d, 0, 1, v);
    r += c < n ? (rmid - rtop) / n : (rbot - rmid) / m;
  }
  for (int c = 0; c + 1 < rows; c++) {
    const int A = 4 * c, B = A + 1, C = A + 2, D = A + 3;
    const int A2 = A + 4, B2 = A + 5, C2 = A + 6, D2 = A + 7;
    const bool last = c == rows - 2;
    // Diagonals alternate from strip to strip. In the last strip only B and C can be visible, so
    // both side diagonals start there; a diagonal from A to B2 would leave one triangle wholly at
    // mask 0.
    if (c % 2 == 1) {
      if (last) {
        SpotBeamFace(mesh, A, A2, B);
        SpotBeamFace(mesh, B, A2, B2);
      } else {
        SpotBeamFace(mesh, A, A2, B2);
        SpotBeamFace(mesh, A, B2, B);
      }
      SpotBeamFace(mesh, B, B2, C);
      SpotBeamFace(mesh, C, B2, C2);
      if (last) {
        SpotBeamFace(mesh, C, C2, D2);
        SpotBeamFace(mesh, D, C, D2);
      } else {
        SpotBeamFace(mesh, C, D2, D);
        SpotBeamFace(mesh, C, C2, D2);
      }
    } else {
      SpotBeamFace(mesh, A, A2, B);
      SpotBeamFace(mesh, B, A2, B2);
      SpotBeamFace(mesh, B, C2, C);
      SpotBeamFace(mesh, B, B2, C2);
      if (last) {
        SpotBeamFace(mesh, C, C2, D2);
        SpotBeamFace(mesh, D, C, D2);
      } else {
        SpotBeamFace(mesh, C, C2, D);
        SpotBeamFace(mesh, D, C2, D2);
      }
    }
  }
  // The face list is sized for every row: the last row's six are left degenerate.
  for (int k = 0; k < 6; k++) SpotBeamFace(mesh, 0, 0, 0);
  beam.mIsCone = false;
}

// Three open rings along +y: top, start of the fade, and bottom with mask 0. Each ring has 15
// sectors but 16 vertices, the last repeating the first position with u = 1 so the texture closes
// without running backwards. Length 100 with border 0.5 puts the middle ring at h = 50. A border
// above 1 is held to the whole length, and a length of 0 avoids the division.
void Spotlight::BuildCone(BeamDef& beam, RndMesh* mesh) {
  const float len = beam.mLength, rtop = beam.mTopRadius, rbot = beam.mBottomRadius;
  const float h = len - std::min(beam.mBottomBorder * len, len);
  const float rfade = rtop + (rbot - rtop) * (len != 0 ? h / len : 0);
  const float vh = len != 0 ? h / len : 0;
  mesh->Verts().resize(48, true);
  mesh->Faces().clear();
  RndMesh::VertVector& v = mesh->Verts();
  for (int i = 0; i < 15; i++) {
    const float t = i * 0.418879f, u = i / 15.0f;
    const float c = std::cos(t), s = std::sin(t);
    SpotBeamVert(v[i], rtop * c, 0, rtop * s, 1, u, 0);
    SpotBeamVert(v[i + 16], rfade * c, h, rfade * s, 1, u, vh);
    SpotBeamVert(v[i + 32], rbot * c, len, rbot * s, 0, u, 1);
    SpotBeamFace(mesh, i, i + 16, i + 17);
    SpotBeamFace(mesh, i, i + 17, i + 1);
    SpotBeamFace(mesh, i + 16, i + 32, i + 33);
    SpotBeamFace(mesh, i + 16, i + 33, i + 17);
  }
  SpotBeamVert(v[15], rtop, 0, 0, 1, 1, 0);
  SpotBeamVert(v[31], rfade, h, 0, 1, 1, vh);
  SpotBeamVert(v[47], rbot, len, 0, 0, 1, 1);
  // Keeps the flag in step with the geometry: BuildShaft and NGRadii both choose by it.
  beam.mIsCone = true;
}

void Spotlight::BuildBoard(RndMesh* mesh) {
  mesh->Verts().resize(4, true);
  RndMesh::VertVector& v = mesh->Verts();
  SpotBeamVert(v[0], -0.5f, -0.5f, 0, 1, 0, 0);
  SpotBeamVert(v[1], 0.5f, -0.5f, 0, 1, 1, 0);
  SpotBeamVert(v[2], -0.5f, 0.5f, 0, 1, 0, 1);
  SpotBeamVert(v[3], 0.5f, 0.5f, 0, 1, 1, 1);
  mesh->Faces().clear();
  SpotBeamFace(mesh, 0, 1, 2);
  SpotBeamFace(mesh, 1, 3, 2);
  mesh->Sync(kSpotBeamSyncAll);
}

// Neither builder syncs the mesh, so Sync has to follow them here.
void Spotlight::BuildShaft() {
  if (!mBeam.mBeam) return;
  if (mBeam.mIsCone) {
    BuildCone(mBeam, mBeam.mBeam);
  } else {
    BuildBeam(mBeam, mBeam.mBeam);
    mBeam.mBeam->SetTransConstraint(RndTransformable::kBillboardZ, nullptr, false);
  }
  mBeam.mBeam->SetTransParent(this, false);
  mBeam.mBeam->Sync(kSpotBeamSyncAll);
  mBeam.mBeam->SetMat(mBeam.mMat);
}
