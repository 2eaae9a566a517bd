// RndMeshAnim: the vertex blend, the stored record and copying.
#include "render/MeshAnim.h"

#include <algorithm>

#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Animates a mesh by blending keyed vertex positions, texture coordinates and colours into its
// vertex array. SetFrame takes the key lists from whatever Played() returns, runs each through
// InterpVerts, gathers a bit for each list that had keys, and finishes with one Sync on the
// target. EndFrame reads the same played lists, while Print, Save and Load work on the object's
// own. Load has to read fields in the order Save writes them.
const uint32_t kMeshAnimRev = 1;

// The keys around the frame blended into one field of the first vertices; answers whether the
// list had keys. Keys and mesh need not agree on a length: only the vertices all three hold move.
template <class V, class Field>
bool InterpVerts(const Keys<std::vector<V>, std::vector<V>>& keys, float frame, float blend,
                 RndMesh::VertVector& verts, Field field) {
  const Key<std::vector<V>>* p;
  const Key<std::vector<V>>* q;
  float r;
  keys.Lookup(frame, p, q, r);
  if (!p) return false;
  const std::vector<V>& a = p->value;
  const std::vector<V>& b = q->value;
  // With keys of 10 and 8 entries and a mesh of 12 vertices, only the first 8 move; the rest keep
  // their values.
  const int m = int(std::min({a.size(), b.size(), size_t(verts.size())}));
  for (int i = 0; i < m; i++) {
    V value;
    // At either end the key's value is copied as it stands; Interp runs only for a ratio between
    // keys.
    if (r == 0) {
      value = a[size_t(i)];
    } else if (r == 1) {
      value = b[size_t(i)];
    } else {
      Interp(a[size_t(i)], b[size_t(i)], r, value);
    }
    BlendInto(value, blend, field(verts[i]));
  }
  return true;
}
}  // namespace

void RndMeshAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  // Any one vertex bit passes this test: 0x10 alone also lets positions and colours through, while
  // 0x20 (faces) does not.
  if (!mTarget || !(mTarget->GeomOwner()->Mutable() & RndMesh::kSyncVerts)) return;
  RndMesh::VertVector& verts = mTarget->Verts();
  const RndMeshAnim* k = Played();
  int bits = 0;
  if (InterpVerts(k->mVertPointsKeys, frame, blend, verts, [](RndMesh::Vert& v) -> Vector3& { return v.pos; })) {
    bits |= RndMesh::kSyncVertPos;
  }
  if (InterpVerts(k->mVertTexsKeys, frame, blend, verts, [](RndMesh::Vert& v) -> Vector2& { return v.uv; })) {
    bits |= RndMesh::kSyncVertUV;
  }
  // Colours go where a skinned vertex keeps its bone weights.
  if (InterpVerts(k->mVertColorsKeys, frame, blend, verts, [](RndMesh::Vert& v) -> Cvn::Color& { return v.color; })) {
    bits |= RndMesh::kSyncVertColor;
  }
  if (bits) mTarget->Sync(bits);
}

float RndMeshAnim::EndFrame() {
  const RndMeshAnim* k = Played();
  // The longest list decides: last frames of 30, 45 and 10 give 45.
  return std::max({k->mVertPointsKeys.LastFrame(), k->mVertTexsKeys.LastFrame(), k->mVertColorsKeys.LastFrame()});
}

void RndMeshAnim::Print() {
  PrintTargetAndOwner("mesh");
  TheDebug << "   vertPointsKeys: " << mVertPointsKeys << "\n";
  TheDebug << "   vertTexsKeys: " << mVertTexsKeys << "\n";
  TheDebug << "   vertColorsKeys: " << mVertColorsKeys << "\n";
}

BEGIN_HANDLERS(RndMeshAnim)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndMeshAnim)
  SYNC_PROP(mesh, mTarget)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void RndMeshAnim::CopyKeys(const RndMeshAnim& played) {
  mVertPointsKeys = played.mVertPointsKeys;
  mVertTexsKeys = played.mVertTexsKeys;
  mVertColorsKeys = played.mVertColorsKeys;
}

void RndMeshAnim::Save(BinStream& s) {
  s << kMeshAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mTarget << mVertPointsKeys << mVertTexsKeys << mVertColorsKeys << mKeysOwner;
}

void RndMeshAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // Revision 0 streams carry no object part, so reading one would misalign everything after it.
  if (rev > 0) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mTarget >> mVertPointsKeys >> mVertTexsKeys >> mVertColorsKeys;
  SetKeysOwner(ReadObjRef<RndMeshAnim>(s, this));
}
