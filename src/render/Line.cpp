// RndLine: the mesh layout, building the ribbon for a camera (near clip, mitres, folds, caps,
// pairs), the fixed view, spheres, the saved form, messages and properties.
#include "render/Line.h"

#include <algorithm>
#include <cmath>

#include "math/Geo.h"
#include "math/Mtx.h"
#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/UtlMesh.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// A quarter turn in radians. Its cosine is about 0, so by default a corner folds when the line
// turns by more than a right angle.
constexpr float kDefaultFoldAngle = 1.5707964f;
}  // namespace

RndLine::RndLine()
    : mWidth(1),
      mMesh(NewMesh()),
      mHasCaps(true),
      mLinePairs(false),
      mFoldAngle(kDefaultFoldAngle),
      mFoldCos(std::cos(kDefaultFoldAngle)),
      mMat(this),
      mUpdate(true) {
  // The mesh belongs to this line, which deletes it in the destructor. It holds the ribbon's
  // vertices, and the points stay the source they are rebuilt from.
  mMesh->SetTransParent(this, false);
  mMesh->GeomOwner()->SetMutable(RndMesh::kSyncVerts);
}

RndLine::~RndLine() {
  delete mMesh;
  mMesh = nullptr;
}

// ---- The mesh layout --------------------------------------------------------------------------

void RndLine::MapVerts(int i, VertsMap& map) const {
  // Kind 0 is a point with two vertices, kind 1 has its start cap's two before its own, and kind 2
  // its end cap's two after them. A capped line of 3 points has 10 vertices: point 0 starts at 0,
  // point 1 at 4 and point 2 at 10 - 4 = 6. The last case reads the vertex count, so the mesh must
  // be resized before it is mapped.
  if (!mHasCaps) {
    map = {0, 2 * i};
  } else if (mLinePairs) {
    map = {i % 2 == 0 ? 1 : 2, 4 * i};
  } else if (i == 0) {
    map = {1, 0};
  } else if (i == NumPoints() - 1) {
    map = {2, mMesh->Verts().size() - 4};
  } else {
    map = {0, 2 * (i + 1)};
  }
}

void RndLine::ColorVerts(int i) {
  RndMesh::VertVector& verts = mMesh->Verts();
  VertsMap map;
  MapVerts(i, map);
  int count = map.kind == 0 ? 2 : 4;
  // An odd last point of capped pairs has no vertices: 3 points give 8, and point 2 would start at
  // 8. It is skipped here.
  if (map.first < 0 || map.first + count > verts.size()) return;
  for (int k = 0; k < count; k++) verts[map.first + k].color = mPoints[size_t(i)].color;
}

void RndLine::SetNumPoints(int n) {
  if (n < 0) n = 0;
  if (n > kMaxPoints) {
    TheDebug.Notify(kNoticeRnd, "%s: %d points are more than a line holds; it keeps the first %d", Cvn::PathName(this), n,
                    kMaxPoints);
    n = kMaxPoints;
  }
  mPoints.resize(size_t(n));
  if (n < 1) return;
  // A unit is two vertices, one on each side of the ribbon. For 5 points that is 7 units with caps
  // and 5 without; as capped pairs it is 8, since the fifth point has no partner.
  int units = mLinePairs ? (mHasCaps ? 4 * (n / 2) : n) : (mHasCaps ? n + 2 : n);
  RndMesh::VertVector& verts = mMesh->Verts();
  verts.resize(2 * units, true);
  // Texture coordinates by unit: the start cap's at 0, a point's at 0.5, the end cap's at 1.
  auto uvs = [&](int first, float u) {
    if (first < 0 || first + 2 > verts.size()) return;
    verts[first].uv.Set(u, 1);
    verts[first + 1].uv.Set(u, 0);
  };
  for (int i = 0; i < n; i++) {
    VertsMap map;
    MapVerts(i, map);
    if (map.kind == 1) {
      uvs(map.first, 0);
      uvs(map.first + 2, 0.5f);
    } else if (map.kind == 2) {
      uvs(map.first, 0.5f);
      uvs(map.first + 2, 1);
    } else {
      uvs(map.first, 0.5f);
    }
    ColorVerts(i);
  }
  std::vector<RndMesh::Face>& faces = mMesh->Faces();
  faces.clear();
  // Joins the unit at v to the next one with two triangles that share the edge v + 1 to v + 2 and
  // wind the same way.
  auto quad = [&](int v) {
    RndMesh::Face a, b;
    a.Set(uint16_t(v), uint16_t(v + 2), uint16_t(v + 1));
    b.Set(uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3));
    faces.push_back(a);
    faces.push_back(b);
  };
  if (!mLinePairs) {
    for (int k = 0; k + 1 < units; k++) quad(2 * k);
  } else {
    // The stride of 8 vertices with caps, or 4 without, leaves no quad between one pair and the
    // next, so the pairs stay separate.
    for (int pair = 0; pair < n / 2; pair++) {
      if (mHasCaps) {
        for (int q = 0; q < 3; q++) quad(8 * pair + 2 * q);
      } else {
        quad(4 * pair);
      }
    }
  }
  mMesh->Sync(RndMesh::kSyncVerts | RndMesh::kSyncFaces | RndMesh::kSyncOrderedPatches);
}

bool RndLine::CheckIndex(int i, const char* what) {
  if (i >= 0 && i < NumPoints()) return true;
  TheDebug.Notify(kNoticeRnd, "%s: %s of point %d, outside its %d points", Cvn::PathName(this), what, i, NumPoints());
  return false;
}

void RndLine::SetPointPos(int i, const Vector3& pos) {
  // Only the stored point changes; the vertices follow when UpdateLine next runs.
  if (CheckIndex(i, "the position")) mPoints[size_t(i)].pos = pos;
}

void RndLine::SetPointColor(int i, const Cvn::Color& color, bool sync) {
  if (!CheckIndex(i, "the colour")) return;
  mPoints[size_t(i)].color = color;
  ColorVerts(i);
  if (sync) mMesh->Sync(RndMesh::kSyncVertColor);
}

void RndLine::SetPointsColor(int a, int b, const Cvn::Color& color) {
  if (a > b) std::swap(a, b);
  // Only the points the line has take the colour.
  a = std::max(a, 0);
  b = std::min(b, NumPoints() - 1);
  // The clamped range never sets off the index notice, and leaving out the sync for each point
  // means the mesh is synced once for the whole range.
  for (int i = a; i <= b; i++) SetPointColor(i, color, false);
  mMesh->Sync(RndMesh::kSyncVertColor);
}

void RndLine::SetHasCaps(bool caps) {
  mHasCaps = caps;
  // Caps change both the vertex count and where each point's vertices start, so the whole layout
  // is rebuilt with the same points.
  SetNumPoints(NumPoints());
}

void RndLine::SetLinePairs(bool pairs) {
  mLinePairs = pairs;
  SetNumPoints(NumPoints());
}

void RndLine::SetFoldAngle(float radians) {
  mFoldAngle = radians;
  // Kept in step with the angle because UpdateRun compares it with the dot product of two unit
  // directions.
  mFoldCos = std::cos(radians);
}

void RndLine::SetMat(RndMat* mat) {
  mMat = mat;
  mMesh->SetMat(mat);
}

void RndLine::UpdateInternal() {
  // Load and Copy write the fields directly, so the cosine, the mesh's material and its layout are
  // brought into line with them here.
  mFoldCos = std::cos(mFoldAngle);
  mMesh->SetMat(mMat);
  SetNumPoints(NumPoints());
}

// ---- Building the ribbon ----------------------------------------------------------------------

namespace {
// A 2-D offset (ox, oz) at a camera-space point: the ribbon's width is a distance at the
// point's own depth.
Vector3 Offset(const Vector3& v, const Vector2& o, float sign) { return Vector3(v.x + sign * o.x, v.y, v.z + sign * o.y); }

// Depth is the y axis, and dividing by it needs a depth other than zero. UpdateLine clips the
// points to a positive depth before they get here.
void Project(RndLine::Point& p) { p.p.Set(p.v.x / p.v.y, p.v.z / p.v.y); }

// The unit direction from a to b, zero where they coincide; the offset its normal times width.
void Direct(RndLine::Point& p, const Vector2& to, float width) {
  Vector2 d = to - p.p;
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  p.d = len > 0 ? Vector2(d.x / len, d.y / len) : Vector2(0, 0);
  // The direction turned a quarter: direction (1, 0) with width 2 gives the offset (0, 2).
  p.o.Set(-p.d.y * width, p.d.x * width);
}

// a moved along the segment towards b onto the depth.
void ClipTo(Vector3& a, const Vector3& b, float depth) {
  // The two depths must differ, which holds because the callers pass one end behind the clip depth
  // and one not. From depth 0 towards depth 4, a clip at 1 gives t = 0.25.
  float t = (depth - a.y) / (b.y - a.y);
  a = a + (b - a) * t;
}
}  // namespace

// Needs at least two points, first before last, all in front of the camera. It leaves each point's
// offset in o and returns whether the ribbon ends on its swapped side, which the end cap has to
// know.
bool RndLine::UpdateRun(int first, int last) {
  for (int i = first; i <= last; i++) Project(mPoints[size_t(i)]);
  for (int i = first; i < last; i++) Direct(mPoints[size_t(i)], mPoints[size_t(i) + 1].p, mWidth);
  // The last point starts no segment, so it takes the direction and offset of the one before. This
  // comes before the loop, which replaces that offset with a mitred one.
  mPoints[size_t(last)].d = mPoints[size_t(last) - 1].d;
  mPoints[size_t(last)].o = mPoints[size_t(last) - 1].o;
  bool flip = false;
  Vector2 prevOffset = mPoints[size_t(first)].o;
  for (int i = first + 1; i < last; i++) {
    Point& prev = mPoints[size_t(i) - 1];
    Point& p = mPoints[size_t(i)];
    float c = Dot(p.d, prev.d);
    // A turn sharper than the fold angle swaps the ribbon's sides, which keeps the corner short.
    // At 120 degrees and width 1 the mitred offset is about 1.15 long swapped, but 2 unswapped.
    // The swap lasts until the next fold.
    if (c < mFoldCos) flip = !flip;
    if (flip) p.o = -p.o;
    Vector2 rawOffset = p.o;
    // Below about one degree of turn the two edges are nearly parallel and their crossing is
    // ill-defined, so the point keeps its plain offset. Otherwise the offset reaches to where the
    // edges of the two segments cross.
    if (c < 0.99985f) {
      Cvn::Ray before{prev.p + prevOffset, prev.d};
      Cvn::Ray after{p.p + p.o, p.d};
      Vector2 at;
      Intersect(before, after, at);
      p.o = at - p.p;
    }
    prevOffset = rawOffset;
  }
  if (flip) mPoints[size_t(last)].o = -mPoints[size_t(last)].o;
  return flip;
}

void RndLine::UpdateLinePair(int a, int b) {
  Point& pa = mPoints[size_t(a)];
  Point& pb = mPoints[size_t(b)];
  RndMesh::VertVector& verts = mMesh->Verts();
  VertsMap map;
  MapVerts(a, map);
  int count = mHasCaps ? 8 : 4;
  if (map.first < 0 || map.first + count > verts.size()) return;
  RndMesh::Vert* v = &verts[map.first];
  // Coinciding ends have no direction, so all the vertices go to one place and the pair covers no
  // area. UpdateLine relies on this to hide a pair that lies wholly behind the camera.
  if (pa.v == pb.v) {
    for (int k = 0; k < count; k++) v[k].pos = pa.v;
    return;
  }
  Project(pa);
  Project(pb);
  Direct(pa, pb.p, mWidth);
  pb.d = pa.d;
  pb.o = pa.o;
  const Vector2& o = pa.o;
  int k = 0;
  if (mHasCaps) {
    // The offset turned a quarter points back along the line by the width. For direction (1, 0)
    // and width 2 the offset is (0, 2) and this is (-2, 0), so the cap's corners are (-2, -2) and
    // (-2, 2). The end cap uses the opposite turn.
    Vector2 cap(-o.y, o.x);
    v[k++].pos = Offset(pa.v, cap - o, 1);
    v[k++].pos = Offset(pa.v, cap + o, 1);
  }
  v[k++].pos = Offset(pa.v, o, -1);
  v[k++].pos = Offset(pa.v, o, 1);
  v[k++].pos = Offset(pb.v, o, -1);
  v[k++].pos = Offset(pb.v, o, 1);
  if (mHasCaps) {
    Vector2 cap(o.y, -o.x);
    v[k++].pos = Offset(pb.v, cap - o, 1);
    v[k++].pos = Offset(pb.v, cap + o, 1);
  }
}

void RndLine::UpdateLine(const Transform& camera, float nearPlane) {
  const int n = NumPoints();
  if (n < 2) return;
  Transform toCamera, inv;
  // The transpose serves as the inverse, which holds only for a camera matrix that is a pure
  // rotation without scale.
  inv.m.Set(camera.m.x.x, camera.m.y.x, camera.m.z.x, camera.m.x.y, camera.m.y.y, camera.m.z.y, camera.m.x.z,
            camera.m.y.z, camera.m.z.z);
  Multiply(-camera.v, inv.m, inv.v);
  Multiply(WorldXfm(), inv, toCamera);
  // The small margin keeps the depth above zero even for a near plane of 0, which SetUpdate
  // passes.
  const float clip = nearPlane + 0.01f;
  int f = -1, l = -1;
  for (int i = 0; i < n; i++) {
    Point& p = mPoints[size_t(i)];
    Multiply(p.pos, toCamera, p.v);
    if (p.v.y < clip) {
      // f and l end as the first and last points behind the clip depth, or -1 when there are none.
      if (f < 0) f = i;
      l = i;
    }
  }
  if (f == 0 && l == n - 1) return;

  if (mLinePairs) {
    for (int a = 0; a + 1 < n; a += 2) {
      Point& pa = mPoints[size_t(a)];
      Point& pb = mPoints[size_t(a) + 1];
      bool behindA = pa.v.y < clip, behindB = pb.v.y < clip;
      if (behindA && behindB) {
        pb.v = pa.v;
      } else if (behindA) {
        ClipTo(pa.v, pb.v, clip);
      } else if (behindB) {
        ClipTo(pb.v, pa.v, clip);
      }
      UpdateLinePair(a, a + 1);
    }
    mMesh->Sync(RndMesh::kSyncVertPos);
    return;
  }

  int first = 0, last = n - 1;
  if (f >= 0) {
    // One unbroken run is drawn, so the end with more points in front is kept. With 10 points and
    // 2 and 3 behind, 2 lead and 6 trail: the run is 3 to 9, and point 3 slides towards point 4
    // onto the clip depth. The return above for two hidden ends keeps the neighbour's index in
    // range and leaves the run at least two points.
    if (f > (n - 1) - l) {
      last = f;
      ClipTo(mPoints[size_t(f)].v, mPoints[size_t(f) - 1].v, clip);
    } else {
      first = l;
      ClipTo(mPoints[size_t(l)].v, mPoints[size_t(l) + 1].v, clip);
    }
  }
  bool flip = UpdateRun(first, last);
  // What lies behind the camera collapses onto the run's end.
  for (int i = 0; i < n; i++) {
    if (i >= first && i <= last) continue;
    // The end meant is the one at the cut. Its offset is copied with its position, so the quads
    // between the collapsed points have no area and the cap is built at the cut.
    const Point& end = mPoints[size_t(first == 0 ? last : first)];
    mPoints[size_t(i)].v = end.v;
    mPoints[size_t(i)].o = end.o;
  }
  RndMesh::VertVector& verts = mMesh->Verts();
  VertsMap map;
  MapVerts(0, map);
  int units = n + (mHasCaps ? 2 : 0);
  if (map.first != 0 || 2 * units > verts.size()) return;
  RndMesh::Vert* v = &verts[0];
  int k = 0;
  if (mHasCaps) {
    const Point& p = mPoints.front();
    Vector2 cap(-p.o.y, p.o.x);
    v[k++].pos = Offset(p.v, cap - p.o, 1);
    v[k++].pos = Offset(p.v, cap + p.o, 1);
  }
  for (const Point& p : mPoints) {
    v[k++].pos = Offset(p.v, p.o, -1);
    v[k++].pos = Offset(p.v, p.o, 1);
  }
  if (mHasCaps) {
    const Point& p = mPoints.back();
    // A ribbon that ends swapped has its offset reversed, so the quarter turn is reversed too and
    // the cap still points forward.
    Vector2 cap = flip ? Vector2(-p.o.y, p.o.x) : Vector2(p.o.y, -p.o.x);
    v[k++].pos = Offset(p.v, cap - p.o, 1);
    v[k++].pos = Offset(p.v, cap + p.o, 1);
  }
  mMesh->Sync(RndMesh::kSyncVertPos);
}

void RndLine::SetUpdate(bool update) {
  mUpdate = update;
  // Turning updates on only sets the flag; DrawShowing then rebuilds the ribbon for its camera.
  // Turning them off builds it once, as seen from one unit back along the line's own y axis.
  if (update) return;
  const Transform& world = WorldXfm();
  Transform view;
  view.m = world.m;
  Vector3 back;
  Multiply(Vector3(0, -1, 0), world.m, back);
  view.v = world.v + back;
  UpdateLine(view, 0);
  // The vertices are relative to that viewpoint, so the mesh is placed at the same offset from the
  // line to bring them back onto it.
  mMesh->SetLocalPos(Vector3(0, -1, 0));
}

// ---- The drawable -----------------------------------------------------------------------------

void RndLine::DrawShowing() {
  if (NumPoints() < 2) return;
  // With updates off or no current camera, the mesh is drawn as it was last built.
  if (mUpdate && RndCam::sCurrent) {
    RndCam* cam = RndCam::sCurrent;
    const Transform& view = cam->WorldXfm();
    UpdateLine(view, cam->NearPlane());
    // The vertices are in camera space, so the mesh takes the camera's transform to put them back
    // in the world.
    mMesh->SetWorldXfm(view);
  }
  mMesh->DrawShowing();
}

bool RndLine::MakeWorldSphere(Sphere& s, bool required) {
  if (required) {
    s = Sphere();
    const Transform& world = WorldXfm();
    for (const Point& p : mPoints) {
      Sphere at;
      Multiply(p.pos, world, at.center);
      // The width pads each point on all sides, since the ribbon turns to face the camera.
      at.radius = mWidth;
      s.GrowToContain(at);
    }
    return true;
  }
  // A stored radius of 0 means no sphere: the result is false and s is not written.
  if (GetSphere().radius == 0) return false;
  Multiply(GetSphere().center, WorldXfm(), s.center);
  s.radius = GetSphere().radius;
  return true;
}

void RndLine::UpdateSphere() {
  Sphere s;
  MakeWorldSphere(s, true);
  Transform inv;
  Invert(WorldXfm(), inv);
  // Only the centre goes back to local space. The radius stays a world distance, and
  // MakeWorldSphere likewise returns it unscaled.
  Multiply(s.center, inv, s.center);
  SetSphere(s);
}

RndDrawable* RndLine::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  // A hit on the internal mesh is reported as a hit on the line.
  return mMesh->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int RndLine::CollidePlane(const Plane& plane) { return mMesh->CollidePlane(plane); }

void RndLine::Mats(std::list<RndMat*>& mats, bool) {
  if (mMat) mats.push_back(mMat);
}

// ---- Object -----------------------------------------------------------------------------------

void RndLine::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  RndTransformable::Save(s);
  s << mMat << uint32_t(mPoints.size());
  for (const Point& p : mPoints) s << p.pos.x << p.pos.y << p.pos.z << p.color;
  s << mWidth << mFoldAngle << mHasCaps << mLinePairs;
}

void RndLine::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > kRev) TheDebug.Notify(kNoticeRnd, "%s: line revision %d is newer than %d; read as %d", Cvn::PathName(this), rev, kRev, kRev);
  if (rev >= 4) Cvn::Object::Load(s);
  RndDrawable::Load(s);
  if (rev <= 2) {
    // Up to revision 2 a number and a list of drawables follow the drawable part. Both are read
    // only to bring the stream to the transform.
    uint32_t unused = 0;
    s >> unused;
    ObjPtrList<RndDrawable> list(this);
    list.Load(s, false);
  }
  RndTransformable::Load(s);
  s >> mMat;
  uint32_t count = 0;
  s >> count;
  mPoints.clear();
  // Nothing is reserved from the count: points are kept as they arrive.
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    Point p;
    s >> p.pos.x >> p.pos.y >> p.pos.z >> p.color;
    // A point cut short by a failed read is dropped, and the loop then ends whatever count was
    // stored.
    if (!s.Fail()) mPoints.push_back(p);
  }
  s >> mWidth;
  // Fields an older revision lacks keep the values the line already has, which are the
  // constructor's in a new one.
  if (rev >= 1) s >> mFoldAngle >> mHasCaps;
  if (rev >= 2) s >> mLinePairs;
  UpdateInternal();
}

void RndLine::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndTransformable::Copy(from, type);
  const RndLine* l = dynamic_cast<const RndLine*>(from);
  // From an object of another class only the base parts above are taken.
  if (!l || l == this) return;
  mMat = l->mMat.Ptr();
  mPoints = l->mPoints;
  mWidth = l->mWidth;
  mFoldAngle = l->mFoldAngle;
  mHasCaps = l->mHasCaps;
  mLinePairs = l->mLinePairs;
  // The mesh is not shared with the source: this line's own is laid out again from the copied
  // points.
  UpdateInternal();
}

void RndLine::Print() {
  TheDebug << "   points: (size:" << int32_t(mPoints.size()) << ")";
  for (size_t i = 0; i < mPoints.size(); i++) {
    TheDebug << int32_t(i) << "\n\tv:" << mPoints[i].pos << "\n\tc:" << mPoints[i].color;
  }
  TheDebug << "\n";
  TheDebug << "   width: " << mWidth << "\n";
  TheDebug << "   foldAngle: " << mFoldAngle << "\n";
  TheDebug << "   hasCaps: " << mHasCaps << "\n";
  TheDebug << "   linePairs:" << mLinePairs << "\n";
}

DataNode RndLine::OnSetPointPos(DataArray* msg) {
  SetPointPos(msg->Int(2), Vector3(msg->Float(3), msg->Float(4), msg->Float(5)));
  return DataNode(0);
}

DataNode RndLine::OnSetPointColor(DataArray* msg) {
  SetPointColor(msg->Int(2), Cvn::Color(msg->Float(3), msg->Float(4), msg->Float(5), msg->Float(6)), true);
  return DataNode(0);
}

DataNode RndLine::OnSetPointsColor(DataArray* msg) {
  SetPointsColor(msg->Int(2), msg->Int(3), Cvn::Color(msg->Float(4), msg->Float(5), msg->Float(6), msg->Float(7)));
  return DataNode(0);
}

DataNode RndLine::OnSetMat(DataArray* msg) {
  RndMat* mat = dynamic_cast<RndMat*>(msg->GetObj(2));
  SetMat(mat);
  // Setting no material, or an object that is not one, also hides the line; a material shows it
  // again.
  SetShowing(mat != nullptr);
  return DataNode(0);
}

BEGIN_HANDLERS(RndLine)
  HANDLE_EXPR(num_points, NumPoints())
  HANDLE(set_point_pos, OnSetPointPos)
  HANDLE(set_point_color, OnSetPointColor)
  HANDLE(set_points_color, OnSetPointsColor)
  HANDLE_ACTION(set_update, SetUpdate(_msg->Int(2) != 0))
  HANDLE(set_mat, OnSetMat)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndLine)
  SYNC_PROP(width, mWidth)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
