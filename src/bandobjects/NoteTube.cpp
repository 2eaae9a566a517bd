// NoteTube and TubePlate: tube geometry written into shared batch meshes.
#include "bandobjects/NoteTube.h"

#include <algorithm>
#include <cmath>

#include "math/Mtx.h"
#include "render/Group.h"
#include "render/Mat.h"

namespace {

// Sync bits of a bake (all but the normals' sign bit, with the patches kept) and of the deploy
// shrink (the vertices only).
constexpr int kTubeBakeSync = 0xBF;
constexpr int kTubeDeploySync = 0x1F;

// Leaves the mesh with an x offset only, so DrawToPlate can turn track x into mesh x by one
// subtraction.
void TubeSetIdentityAt(RndMesh* mesh, float x) {
  Transform t;
  t.Reset();
  t.v.Set(x, 0, 0);
  mesh->SetLocalXfm(t);
}

}  // namespace

// ---- TubePlate ---------------------------------------------------------------------------------

TubePlate::TubePlate(RndMesh* m) : mesh(m) {}

// The plate owns its mesh. It leaves the group first, or the group would go on listing a deleted
// object.
TubePlate::~TubePlate() {
  if (group && mesh) group->RemoveObject(mesh);
  delete mesh;
}

void TubePlate::Bake() {
  if (baked || !mesh) return;
  // The buffers grow in steps, so their tail can be unused: a lone phoneme tube fills 8 vertices
  // of 256, and the rest is cut here before the upload.
  mesh->Verts().resize(numVerts, true);
  mesh->Faces().resize(size_t(numFaces));
  if (deployTimed) {
    // The last two vertices are the right edge. Their full u is kept, because PollDeploy scales
    // from it each time and not from the already shrunken value.
    deployEndU = numVerts >= 2 ? mesh->Verts()[numVerts - 2].uv.x : 0;
  } else {
    // Only a plate without a deploy window gives up being mutable; a timed one is still rewritten
    // by PollDeploy.
    mesh->SetMutable(0);
  }
  mesh->Sync(kTubeBakeSync);
  mesh->SetShowing(true);
  baked = true;
}

void TubePlate::Reset() {
  if (mesh) {
    mesh->SetShowing(false);
    // CreateMeshes adds the mesh to a group again once it finds the plate with no vertices, so it
    // has to leave the group here.
    if (group) group->RemoveObject(mesh);
    mesh->SetMutable(RndMesh::kSyncAll);
    mesh->Verts().resize(0, true);
    mesh->Faces().clear();
  }
  // FLT_MAX lets the first tube's offset win the minimum in DrawToPlate, and as a deploy start it
  // keeps PollDeploy's window closed.
  startX = FLT_MAX;
  length = 0;
  numVerts = 0;
  numFaces = 0;
  baked = false;
  deployStartMs = FLT_MAX;
  deployEndMs = FLT_MAX;
  deployEndU = 0;
  deployTimed = false;
  full = false;
}

void TubePlate::SetShowing(bool showing) {
  if (mesh) mesh->SetShowing(showing && baked);
}

// Has to come before Bake, which looks at deployTimed to decide whether to record the end u and
// keep the mesh mutable.
void TubePlate::SetDeployTiming(float startMs, float endMs) {
  deployStartMs = startMs;
  deployEndMs = endMs;
  deployTimed = true;
}

void TubePlate::PollDeploy(float ms) {
  // Both ends of the window are excluded, so the division below has a span greater than zero.
  if (!baked || !mesh || !(deployStartMs < ms && ms < deployEndMs) || numVerts < 2) return;
  // The share of the window still left: from 1000 to 3000 ms, at 1500 ms, f is 1500 / 2000 = 0.75,
  // and a length of 8 puts the right edge at x 6.
  float f = (deployEndMs - ms) / (deployEndMs - deployStartMs);
  RndMesh::VertVector& verts = mesh->Verts();
  if (verts.size() < numVerts) return;
  for (int i = numVerts - 2; i < numVerts; i++) {
    verts[i].pos.x = length * f;
    verts[i].uv.x = deployEndU * f;
  }
  mesh->Sync(kTubeDeploySync);
}

float TrackPlaneX(RndTransformable* parent, float x, RndTransformable* frame) {
  Vector3 p(x, 0, 0);
  // Up to world space through the parent, then down by the inverse of the frame. With plain
  // offsets, x 50 under a parent at -30 is 20 in the world and 10 in a frame at 10.
  if (parent) Multiply(p, parent->WorldXfm(), p);
  if (frame) {
    Transform toFrame;
    Invert(frame->WorldXfm(), toFrame);
    Multiply(p, toFrame, p);
  }
  return p.x;
}

float TubePlate::CurrentStartX(RndTransformable* frame) const {
  // startX is measured in the space of the mesh's parent, so the parent's transform is applied and
  // not the mesh's own, which would count the offset twice.
  return TrackPlaneX(mesh ? mesh->TransParent() : nullptr, startX, frame);
}

float TubePlate::CurrentEndX(RndTransformable* frame) const {
  return TrackPlaneX(mesh ? mesh->TransParent() : nullptr, startX + length, frame);
}

const char* TubePlate::GetMatName() const {
  RndMat* mat = mesh ? mesh->Mat() : nullptr;
  return mat ? mat->Name() : "<no mat>";
}

// ---- NoteTube ----------------------------------------------------------------------------------

NoteTube::NoteTube(int part, bool pitched, int numPoints, bool deploy)
    : mPitched(pitched),
      mNumPoints(std::max(numPoints, 0)),
      mPart(part),
      mDeploy(deploy),
      mMats{ObjPtr<RndMat>(this), ObjPtr<RndMat>(this), ObjPtr<RndMat>(this), ObjPtr<RndMat>(this)},
      mGroups{ObjPtr<RndGroup>(this), ObjPtr<RndGroup>(this), ObjPtr<RndGroup>(this), ObjPtr<RndGroup>(this)},
      mPoints(size_t(mNumPoints), Vector3(0, 0, 0)) {}

void NoteTube::SetPointPos(int index, const Vector3& pos) {
  if (index < 0 || index >= mNumPoints) return;
  mPoints[size_t(index)] = pos;
}

// Has to equal what the matching Draw method writes, since DrawToPlate reserves by this number. A
// pitched tube of 4 points takes 2 * 4 + 4 = 12, the 4 being its two end caps.
int NoteTube::VertsPerPlate() const {
  if (mNumPoints < 2) return 0;
  if (mPitched) return 2 * mNumPoints + 4;
  if (mDeploy) {
    int quads, wraps;
    float frac;
    DeployQuads(quads, frac, wraps);
    // One pair for each quad edge and one more for each wrap: 41 quads wrap once and need 2 * 42 +
    // 2 = 86.
    return 2 * (quads + 1) + 2 * wraps;
  }
  return 8;
}

int NoteTube::FacesPerPlate() const {
  int v = VertsPerPlate();
  return v >= 2 ? v - 2 : 0;
}

void NoteTube::CreateMeshes(float glowWidth) {
  if (mNumPoints < 2) return;
  if (mPitched) {
    // The caps reach out by width, so held notes are shortened by it where there is room.
    std::vector<Vector3>& p = mPoints;
    int n = mNumPoints;
    if (n == 2) {
      // Two points share one segment, so both ends move or neither does. With width 1, points at 0
      // and 10 become 1 and 9, and the caps then end at -1 and 11. The stored points themselves
      // change, so a second call can shorten the tube again.
      if (p[1].x - p[0].x > 2 * mWidth) {
        p[0].x += mWidth;
        p[1].x -= mWidth;
      }
    } else {
      if (p[1].x - p[0].x > 2 * mWidth) p[0].x += mWidth;
      if (p[n - 1].x - p[n - 2].x > 2 * mWidth) p[n - 1].x -= mWidth;
    }
  }
  // A tube writes to the spotlight plate or the glow plate, not to both.
  const Slot order[3] = {kFront, kBack, mSpotlight ? kSpotlight : kGlow};
  for (int k = 0; k < 3; k++) {
    Slot s = order[k];
    TubePlate* plate = mPlates[s];
    RndMat* mat = mMats[s];
    if (!plate || !mat) continue;
    // No vertices means a new or reset plate. Later tubes skip this, so the first tube decides the
    // material, the group and the mesh's offset.
    if (plate->numVerts == 0) InitializePlate(plate, mat, mGroups[s]);
    DrawToPlate(plate, k < 2 ? mWidth : glowWidth);
  }
}

void NoteTube::SetDeployTiming(float startMs, float endMs) {
  if (mPlates[kBack]) mPlates[kBack]->SetDeployTiming(startMs, endMs);
  if (mPlates[kFront]) mPlates[kFront]->SetDeployTiming(startMs, endMs);
}

void NoteTube::BakePlates() {
  for (TubePlate* p : mPlates) {
    if (p) p->Bake();
  }
}

void NoteTube::SetMeshVert(RndMesh::Vert& v, float x, float z, float u, float vv) {
  v.pos.Set(x, 0, z);
  v.uv.Set(u, vv);
  // Gathers the tube's right end in mesh space; DrawToPlate folds it into the plate's length and
  // clears it for the next plate.
  mMaxX = std::max(mMaxX, x);
}

int NoteTube::GrowStep(int n) const {
  if (mDeploy) return n;
  return mSpotlight ? 512 : 256;
}

void NoteTube::AllocateVerts(TubePlate* plate, int n) {
  RndMesh::VertVector& verts = plate->mesh->Verts();
  // With 250 of 256 vertices used, a tube of 12 grows the buffer to 512; the second operand of the
  // maximum covers a tube larger than one step.
  if (verts.size() < plate->numVerts + n) {
    verts.resize(std::max(verts.size() + GrowStep(n), plate->numVerts + n), true);
  }
  plate->numVerts += n;
}

void NoteTube::AllocateFaces(TubePlate* plate, int n) {
  std::vector<RndMesh::Face>& faces = plate->mesh->Faces();
  if (int(faces.size()) < plate->numFaces + n) {
    faces.resize(size_t(std::max(int(faces.size()) + GrowStep(n), plate->numFaces + n)));
  }
  plate->numFaces += n;
}

void NoteTube::InitializePlate(TubePlate* plate, RndMat* mat, RndGroup* group) {
  RndMesh* mesh = plate->mesh;
  mesh->SetMutable(RndMesh::kSyncAll);
  mesh->SetGeomOwner(nullptr);
  plate->group = group;
  if (group) group->AddObject(mesh);
  mesh->SetMat(mat);
  mesh->SetTransParent(group, false);
  mesh->SetShowing(false);
  // The first tube's offset becomes the mesh's position, and later tubes are written relative to
  // it.
  TubeSetIdentityAt(mesh, mXOffset);
  plate->startX = mXOffset;
  plate->length = 0;
  plate->numVerts = 0;
  plate->numFaces = 0;
}

void NoteTube::DrawToPlate(TubePlate* plate, float w) {
  int nVerts = VertsPerPlate();
  if (!plate || !plate->mesh || nVerts < 4) return;
  // A plate's faces index in 16 bits: the caller moves to a fresh plate before this is hit.
  if (!plate->HasRoom(nVerts)) {
    plate->full = true;
    return;
  }
  RndMesh* mesh = plate->mesh;
  // On a plate begun at offset 100, a tube at 130 gets base 30, so its point at x 2 is written at
  // 32.
  float base = mXOffset - mesh->LocalXfm().v.x;
  int firstVert = plate->numVerts;
  int firstFace = plate->numFaces;
  plate->startX = std::min(plate->startX, mXOffset);
  AllocateVerts(plate, nVerts);
  AllocateFaces(plate, nVerts - 2);
  if (mPitched) {
    DrawPitched(mesh, firstVert, base, w);
  } else if (mDeploy) {
    DrawDeploy(mesh, firstVert, base, w);
  } else {
    DrawPhoneme(mesh, firstVert, base, w);
  }
  std::vector<RndMesh::Face>& faces = mesh->Faces();
  for (int k = 0; k < nVerts - 2; k++) {
    uint16_t a = uint16_t(firstVert + k), b = uint16_t(firstVert + k + 1), c = uint16_t(firstVert + k + 2);
    // The vertices form a strip whose winding flips at each step, so every second triangle is
    // reversed to face the same way: (0, 1, 2), then (3, 2, 1). Starting at firstVert keeps the
    // strip from joining the tube before it.
    if (k % 2 == 0) {
      faces[size_t(firstFace + k)].Set(a, b, c);
    } else {
      faces[size_t(firstFace + k)].Set(c, b, a);
    }
  }
  plate->length = std::max(plate->length, mMaxX);
  mMaxX = 0;
}

void NoteTube::DrawPitched(RndMesh* mesh, int first, float base, float w) {
  RndMesh::VertVector& v = mesh->Verts();
  const std::vector<Vector3>& p = mPoints;
  int n = mNumPoints;
  int at = first;
  // Each cap spans half the texture, u 0 to 0.5 on the left and 0.5 to 1 on the right, while the
  // body between stays at 0.5.
  SetMeshVert(v[at++], base + p[0].x - 2 * w, p[0].z + w, 0, 0.25f);
  SetMeshVert(v[at++], base + p[0].x - 2 * w, p[0].z - w, 0, 0.75f);
  float m = 0;
  for (int i = 0; i < n; i++) {
    if (i % 2 == 1) {
      m = 0;
      float dx = i + 1 < n ? p[i + 1].x - p[i].x : 0;
      // The top and bottom corners shift in opposite directions by w * tan(half the slope angle),
      // which keeps a slanted piece as thick as a level one. For a rise of 4 over 4 and w 1 that
      // is tan(22.5 degrees), about 0.41. The next, even point reuses m, so both ends of the slope
      // match; the last point has none.
      if (i < n - 1 && dx != 0) m = w * std::tan(0.5f * std::atan((p[i + 1].z - p[i].z) / dx));
    }
    SetMeshVert(v[at++], base + p[i].x - m, p[i].z + w, 0.5f, 0.25f);
    SetMeshVert(v[at++], base + p[i].x + m, p[i].z - w, 0.5f, 0.75f);
  }
  SetMeshVert(v[at++], base + p[n - 1].x + 2 * w, p[n - 1].z + w, 1, 0.25f);
  SetMeshVert(v[at++], base + p[n - 1].x + 2 * w, p[n - 1].z - w, 1, 0.75f);
}

void NoteTube::DeployQuads(int& quads, float& lastFrac, int& wraps) const {
  float len = mPoints.size() >= 2 ? mPoints[1].x - mPoints[0].x : 0;
  quads = 1;
  // A bound on a zone's length in quads keeps a wild x from running away with the plate.
  if (len > kMaxQuadSize && std::isfinite(len)) quads = int(std::min(std::ceil(len / kMaxQuadSize), 1.0e6f));
  // A length of 12 gives 3 quads and a rest of 12 - 10 = 2, so the last fraction is 0.4.
  float rest = len - float(quads - 1) * kMaxQuadSize;
  lastFrac = std::clamp(rest / kMaxQuadSize, 0.0f, 1.0f);
  // The last edge does not wrap, hence the minus one: 40 quads give 0 wraps and 41 give 1.
  // DrawDeploy's own test has to agree with this.
  wraps = (quads - 1) / kQuadsPerWrap;
}

void NoteTube::DrawDeploy(RndMesh* mesh, int first, float base, float w) {
  RndMesh::VertVector& v = mesh->Verts();
  const Vector3& p0 = mPoints[0];
  const Vector3& p1 = mPoints[1];
  int quads, wraps;
  float lastFrac;
  DeployQuads(quads, lastFrac, wraps);
  // The texture repeats every 16 w; a zone without height has no texture run.
  float uPerQuad = w > 0 ? kMaxQuadSize / (16 * w) : 0;
  float uBase = 0;
  int j = 0;
  int at = first;
  SetMeshVert(v[at++], base + p0.x, p0.z + w, uBase, 0);
  SetMeshVert(v[at++], base + p0.x, p0.z - w, uBase, 1);
  for (int k = 1; k <= quads; k++) {
    bool last = k == quads;
    // The last edge takes the end point itself, so the zone ends exactly there and not at a
    // multiple of the quad size.
    float x = last ? base + p1.x : base + p0.x + float(k) * kMaxQuadSize;
    float z = last ? p1.z : p0.z;
    j++;
    float u = uBase + (last ? float(j - 1) + lastFrac : float(j)) * uPerQuad;
    SetMeshVert(v[at++], x, z + w, u, 0);
    SetMeshVert(v[at++], x, z - w, u, 1);
    if (!last && k % kQuadsPerWrap == 0) {
      // A second pair at the same x restarts u without its whole part, so the pattern runs on
      // unbroken. With w 1, 40 quads reach u 12.5 and go on from 0.5. The strip's triangles
      // between the two pairs have no area.
      uBase = u - std::floor(u);
      j = 0;
      SetMeshVert(v[at++], x, z + w, uBase, 0);
      SetMeshVert(v[at++], x, z - w, uBase, 1);
    }
  }
}

void NoteTube::DrawPhoneme(RndMesh* mesh, int first, float base, float w) {
  RndMesh::VertVector& v = mesh->Verts();
  const Vector3& p0 = mPoints[0];
  const Vector3& p1 = mPoints[1];
  // Each end is a band 0.1 wide centred on its point. The bands take the outer 1/64 of the texture
  // on either side, and the middle stretches over the rest, whatever the tube's length.
  const float xs[4] = {p0.x - 0.05f, p0.x + 0.05f, p1.x - 0.05f, p1.x + 0.05f};
  const float us[4] = {0, 0.015625f, 0.984375f, 1};
  int at = first;
  for (int i = 0; i < 4; i++) {
    float z = i < 2 ? p0.z : p1.z;
    SetMeshVert(v[at++], base + xs[i], z + w, us[i], 0);
    SetMeshVert(v[at++], base + xs[i], z - w, us[i], 1);
  }
}
