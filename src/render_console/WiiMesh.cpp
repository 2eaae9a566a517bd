/*
 * Turns a mesh's vertices and faces into memory the graphics processor reads directly, and issues
 * the draws that use it. OnSync packs vertices before it compiles faces, because packing may
 * release the processor copy and leave mNumVerts as the remaining count. All display lists are
 * recorded in one shared, growing scratch buffer, so one recording must end before the next
 * begins. A draw finishes postponed strips, loads matrices, sets descriptors, then selects a
 * material and points at the arrays for each pass. Geometry comes from the owning mesh, while
 * bones, transforms and materials come from the mesh being drawn.
 */
#include "render_console/WiiMesh.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "render/Cam.h"
#include "render/Fur.h"
#include "render_console/GPUQueue.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "sdk/mtx/MTX.h"
#include "sdk/os/OSCache.h"
#include "sdk/striper/Striper.h"
#include "util/MemMgr.h"
#include "util/ExactCast.h"

namespace {

constexpr int kScratchBytes = 0x40000;
// A primitive's vertex count is 16-bit: 21,845 faces at most.
constexpr int kFacesPerPrim = 0xFFFF / 3;
// One scratch buffer serves every list. sCursor is the write offset of the recording in progress,
// so beginning a second list before End would overwrite the first.
uint8_t* sScratch = nullptr;
int sScratchSize = 0;
int sCursor = 0;
bool sRecording = false;

// A block of the named heap once the heaps exist, 32-byte aligned.
void* HeapAlloc(const char* heap, int bytes) {
  // Before any heap exists, or when the name is not found, h stays -1 and the block comes from
  // whatever heap is current.
  int h = MemNumHeaps() > 0 ? MemFindHeap(heap) : -1;
  if (h >= 0) MemPushHeap(h);
  void* p = MemAlloc(bytes, 32);
  if (h >= 0) MemPopHeap();
  return p;
}

inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// The quantised stores: saturating, truncating; not a number stores 0.
inline float Saturate(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : (v == v ? lo : 0); }
inline int8_t NormalByte(float v) { return int8_t(Saturate(v * 64.0f, -128.0f, 127.0f)); }
// 0.5 gives 128, while 1.0 gives 256 and is held at 255.
inline uint8_t ColorByte(float v) { return uint8_t(Saturate(v * 256.0f, 0.0f, 255.0f)); }
// Matches the 9 fraction bits of the texture coordinate format, so 1.0 is stored as 512. The small
// bias keeps a value just under a step from truncating to the step below. Coordinates saturate at
// about -64 and 64.
inline int16_t TexShort(float v) { return int16_t(Saturate((v + 0.001f) * 512.0f, -32768.0f, 32767.0f)); }

// The same matrix serves positions and normals here, unlike the unskinned branch of SetTransforms,
// which loads an inverse transpose for the normals.
void LoadMtx(const Transform& model, const Transform& view, uint32_t slot) {
  Transform mv;
  Multiply(model, view, mv);
  Mtx m;
  WiiRnd::MakeWiiMtx(mv, m);
  GXLoadPosMtxImm(m, slot);
  GXLoadNrmMtxImm(m, slot);
}

}  // namespace

// ---- VPosNrm ------------------------------------------------------------------------------------

void VPosNrm::SetPos(const Vector3& p) {
  StoreBeFloat(pos, p.x);
  StoreBeFloat(pos + 4, p.y);
  StoreBeFloat(pos + 8, p.z);
}

Vector3 VPosNrm::Pos() const { return Vector3(LoadBeFloat(pos), LoadBeFloat(pos + 4), LoadBeFloat(pos + 8)); }

void VPosNrm::SetNormal(const Vector3& n) {
  nrm[0] = NormalByte(n.x);
  nrm[1] = NormalByte(n.y);
  nrm[2] = NormalByte(n.z);
  pad = 0;
}

Vector3 VPosNrm::Normal() const { return Vector3(nrm[0] / 64.0f, nrm[1] / 64.0f, nrm[2] / 64.0f); }

// ---- DisplayList --------------------------------------------------------------------------------

void DisplayList::Init() {
  // A repeated set-up keeps the existing buffer, including one that has grown.
  if (sScratch) return;
  sScratch = static_cast<uint8_t*>(HeapAlloc("fast", kScratchBytes));
  sScratchSize = kScratchBytes;
}

void DisplayList::Terminate() {
  MemFree(sScratch);
  sScratch = nullptr;
  sScratchSize = 0;
  sCursor = 0;
}

int DisplayList::ScratchSize() { return sScratchSize; }

// The scratch grows (doubling) rather than being written past: a list of many faces outgrows
// the first 256 KB.
uint8_t* DisplayList::Reserve(int bytes) {
  // Makes the scratch again if a list is recorded before Init or after Terminate. The returned
  // pointer holds only until the next call, which may move the buffer.
  if (!sScratch) Init();
  if (sCursor + bytes > sScratchSize) {
    // For example, 262,139 bytes used plus 8 more exceed 262,144, so the buffer becomes 524,288
    // bytes.
    int size = sScratchSize;
    while (sCursor + bytes > size) size *= 2;
    auto* grown = static_cast<uint8_t*>(HeapAlloc("fast", size));
    std::memcpy(grown, sScratch, size_t(sCursor));
    MemFree(sScratch);
    sScratch = grown;
    sScratchSize = size;
  }
  uint8_t* p = sScratch + sCursor;
  sCursor += bytes;
  return p;
}

void DisplayList::Begin(int numVerts) {
  sCursor = 0;
  sRecording = true;
  Clear();
  // Must follow Clear, which zeroes the count, and precede the first index, because the count
  // decides how wide the indices are written.
  mNumVerts = uint32_t(numVerts);
}

// The caller must then stream exactly `count` indices; the processor uses that number to find
// where the next primitive starts.
void DisplayList::Start(uint8_t primitive, uint8_t vertexFormat, uint16_t count) {
  uint8_t* p = Reserve(3);
  p[0] = uint8_t(primitive | vertexFormat);
  PutBe16(p + 1, count);
}

void DisplayList::Begin(uint8_t primitive, uint8_t vertexFormat, uint16_t count, int numVerts) {
  Begin(numVerts);
  Start(primitive, vertexFormat, count);
}

DisplayList& DisplayList::operator<<(uint16_t index) {
  // This threshold must agree with Type, which tells the processor how wide to read. In a mesh of
  // 400 vertices, index 300 is written as the bytes 01 2C, four times over.
  if (mNumVerts < 256) {
    uint8_t* p = Reserve(4);
    p[0] = p[1] = p[2] = p[3] = uint8_t(index);
  } else {
    uint8_t* p = Reserve(8);
    for (int i = 0; i < 4; i++) PutBe16(p + 2 * i, index);
  }
  return *this;
}

void DisplayList::End() {
  uint32_t size = uint32_t(sCursor);
  // Display lists must be 32-byte aligned and a multiple of 32 bytes long. One triangle with byte
  // indices takes 3 + 12 = 15 bytes and is padded to 32; the processor skips zero bytes as
  // no-operations.
  mSize = (size + 31) & ~31u;
  mData = static_cast<uint8_t*>(HeapAlloc("fast", int(mSize)));
  std::memset(mData, 0, mSize);
  if (size) std::memcpy(mData, sScratch, size);
  // The graphics processor reads main memory, not the CPU's cache, so the written bytes must be
  // stored back before the list is called.
  DCStoreRange(mData, mSize);
  sCursor = 0;
  sRecording = false;
}

uint32_t DisplayList::Type() const { return mNumVerts >= 256 ? GX_INDEX16 : GX_INDEX8; }

void DisplayList::Draw() const {
  if (mData) GXCallDisplayList(mData, mSize);
}

void DisplayList::Clear() {
  TheWiiRnd.SyncFree(mData);
  mData = nullptr;
  mSize = 0;
  mNumVerts = 0;
}

void DisplayList::Copy(const DisplayList& other) {
  // Clear would give up the very block that is about to be copied.
  if (&other == this) return;
  Clear();
  mSize = other.mSize;
  mNumVerts = other.mNumVerts;
  if (!other.mData) return;
  mData = static_cast<uint8_t*>(HeapAlloc("fast", int(mSize)));
  std::memset(mData, 0, mSize);
  std::memcpy(mData, other.mData, mSize);
  DCStoreRange(mData, mSize);
}

// ---- WiiMesh: set-up ----------------------------------------------------------------------------

void WiiMesh::Init() {
  Cvn::Object::RegisterFactory(Symbol("Mesh"), NewObject);
  // Format 0 describes the packed arrays, so its fraction bits must change together with
  // NormalByte and TexShort. Format 1 takes three float vectors in place of the normal, which
  // DrawReflection uses to send its reflection vector.
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 9);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_NBT, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_S16, 9);
  DisplayList::Init();
}

void WiiMesh::Terminate() { DisplayList::Terminate(); }

WiiMesh::~WiiMesh() { ReleaseBuffers(); }

void WiiMesh::CreateBuffers() {
  const char* heap = Mutable() ? "fast" : "main";
  mColorUV = static_cast<uint8_t*>(HeapAlloc(heap, 8 * mNumVerts));
  mPosNrm = static_cast<VPosNrm*>(HeapAlloc(heap, 16 * mNumVerts));
  // Weights are kept for two to four bones. With 3 bones and 1,000 vertices the array takes 4 x 3
  // x 1,000 = 12,000 bytes.
  mWeightStride = mNumBones > 1 && mNumBones <= kMaxSkinBones ? mNumBones : 0;
  if (mWeightStride) mWeights = static_cast<float*>(HeapAlloc(heap, 4 * mWeightStride * mNumVerts));
}

void WiiMesh::ReleaseBuffers() {
  // The weights are freed at once because they are read on the CPU; the other two arrays may still
  // be in use by the graphics processor. mNumVerts is left alone, so callers must set it to match.
  MemFree(mWeights);
  TheWiiRnd.SyncFree(mColorUV);
  TheWiiRnd.SyncFree(mPosNrm);
  mWeights = nullptr;
  mColorUV = nullptr;
  mPosNrm = nullptr;
  mWeightStride = 0;
}

// ---- WiiMesh: sync ------------------------------------------------------------------------------

void WiiMesh::OnSync(int flags) {
  // Strips still to make are made from what the mesh was when they were put off.
  if (!(flags & kSyncFaces)) MakePendingStrips();
  // By now the postponed strips are either made or replaced by the new faces of this sync.
  mStripsPending = false;
  std::vector<Face>().swap(mPendingFaces);
  // Taken before the ownership test, since a mesh that shares geometry still draws it with its own
  // bones.
  mNumBones = uint16_t(std::min(NumBones(), 0xFFFF));
  // A sharer draws the owner's arrays and list, so it keeps no vertices or faces of its own.
  if (!OwnsGeometry()) {
    OwnVerts().resize(0, true);
    std::vector<Face>().swap(OwnFaces());
    return;
  }
  mEnvMapped = false;
  for (RndMat* m = Mat(); m; m = m->NextPass()) {
    if (m->GetTexGen() == RndMat::kTexGenEnviron) mEnvMapped = true;
  }
  // DrawReflection reads the vertices and faces on the CPU at every draw, so they must outlast
  // packing and compiling.
  if (mEnvMapped) flags |= kSyncKeepData;
  // The arrays' counts and indices are 16-bit: a bigger mesh would draw wrongly, so it draws
  // nothing at all.
  if (Verts().size() > kMaxVerts || int(Faces().size()) > kMaxFaces) {
    TheDebug.Notify(kNoticeRnd, "%s: %d vertices and %d faces are more than the console draws (%d of each); not drawn",
                    Cvn::PathName(this), Verts().size(), int(Faces().size()), kMaxVerts);
    ReleaseBuffers();
    mNumVerts = 0;
    mNumFaces = 0;
    mDisplayList.Clear();
    return;
  }
  RndMesh::OnSync(flags);

  if (mNumBones > kMaxSkinBones && (flags & kSyncVerts) && !mBonesTold) {
    mBonesTold = true;
    TheDebug.Notify(kNoticeRnd, "%s: %d bones are more than skinning takes (%d); drawn unskinned",
                    Cvn::PathName(this), int(mNumBones), kMaxSkinBones);
  }
  // Vertices go first: CompileFaces falls back on mNumVerts once packing has emptied the vertex
  // vector.
  if (flags & kSyncVerts) PackVerts(flags);
  if ((flags & kSyncFaces) && !DefersStrips(flags)) CompileFaces(flags);
}

bool WiiMesh::DefersStrips(int flags) {
  // Only what CompileFaces would make strips of and then let the faces go.
  std::vector<Face>& faces = Faces();
  if (faces.empty() || (Verts().empty() && mNumVerts == 0) || (Mutable() & kSyncFaces) || Patches().empty() ||
      (flags & kSyncKeepData) || !SystemHostUnseen()) {
    return false;
  }
  // The count is taken before the swap empties the mesh's faces, so NumFaces is right while the
  // strips wait.
  mNumFaces = uint16_t(faces.size());
  mPendingFaces.swap(faces);
  mPendingFlags = flags;
  mStripsPending = true;
  return true;
}

// Const so that readers such as GetDisplayList, and the source mesh of a Copy, can trigger the
// work. The faces are swapped back first because CompileFaces reads them from the mesh, and the
// flags saved at the sync decide whether they are kept.
void WiiMesh::MakePendingStrips() const {
  if (!mStripsPending) return;
  auto* self = const_cast<WiiMesh*>(this);
  self->mStripsPending = false;
  self->Faces().swap(self->mPendingFaces);
  std::vector<Face>().swap(self->mPendingFaces);
  self->CompileFaces(mPendingFlags);
}

void WiiMesh::PackVerts(int flags) {
  VertVector& verts = Verts();
  // The processor copy went after an earlier sync: what the arrays hold is all there is.
  if (verts.empty() && mNumVerts && !(Mutable() & kSyncVerts)) return;
  // The weight layout depends on the bone count, so going from two to three bones rebuilds the
  // arrays even when the vertex count is unchanged.
  int wantStride = mNumBones > 1 && mNumBones <= kMaxSkinBones ? mNumBones : 0;
  if (mNumVerts != verts.size() || (mNumVerts && wantStride != mWeightStride)) {
    ReleaseBuffers();
    mNumVerts = uint16_t(verts.size());
    if (mNumVerts) CreateBuffers();
  }
  if (mNumVerts) {
    float* w = mWeights;
    for (int i = 0; i < mNumVerts; i++) {
      const Vert& v = verts[i];
      mPosNrm[i].SetPos(v.pos);
      mPosNrm[i].SetNormal(v.norm);
      uint8_t* cu = mColorUV + 8 * i;
      if (mNumBones == 0) {
        cu[0] = ColorByte(v.color.r), cu[1] = ColorByte(v.color.g), cu[2] = ColorByte(v.color.b);
        cu[3] = ColorByte(v.color.a);
      } else {
        // A mesh with bones is stored opaque white instead of with its vertex colours. Weights are
        // written back to back, so those of vertex i start at i x mWeightStride.
        cu[0] = cu[1] = cu[2] = cu[3] = 0xFF;
        for (int b = 0; b < mWeightStride; b++) *w++ = v.Weight(b);
      }
      PutBe16(cu + 4, uint16_t(TexShort(v.uv.x)));
      PutBe16(cu + 6, uint16_t(TexShort(v.uv.y)));
    }
  }
  // From here a static mesh has its packed arrays alone, unless the sync asked to keep the data.
  if (!(Mutable() & kSyncVerts) && !(flags & kSyncKeepData)) verts.resize(0, true);
  DCStoreRange(mColorUV, 8u * mNumVerts);
  DCStoreRange(mPosNrm, 16u * mNumVerts);
  if (mWeights) DCStoreRange(mWeights, 4u * mWeightStride * mNumVerts);
}

// Tries triangle strips for static meshes that have patches, and otherwise, or when a strip fails,
// records plain triangles. The strip path releases the faces unless told to keep them; the
// triangle path leaves them in place.
void WiiMesh::CompileFaces(int flags) {
  std::vector<Face>& faces = Faces();
  mNumFaces = uint16_t(faces.size());
  if (faces.empty()) {
    mDisplayList.Clear();
    return;
  }
  int n = Verts().size() ? Verts().size() : mNumVerts;
  // Faces of no vertices have nothing to draw.
  if (n == 0) {
    mDisplayList.Clear();
    return;
  }
  if (!(Mutable() & kSyncFaces) && !Patches().empty()) {
    Striper striper;
    STRIPERRESULT result;
    bool ok = true;
    mDisplayList.Begin(n);
    int first = 0;
    // Each patch is a number of consecutive faces, and `first` is the index of the patch's first
    // face.
    for (uint8_t g : Patches()) {
      if (!CreateStrip(first, g, striper, result, true)) {
        ok = false;
        break;
      }
      uint32_t start = 0;
      for (int s = 0; s < result.numStrips; s++) {
        // The lengths are read as running end offsets into result.strips: 5 then 9 means one strip
        // of 5 vertices and one of 4.
        uint32_t end = result.stripLengths[s];
        mDisplayList.Start(GX_TRIANGLESTRIP, GX_VTXFMT0, uint16_t(end - start));
        for (uint32_t k = start; k < end; k++) mDisplayList << result.strips[k];
        start = end;
      }
      first += g;
    }
    // Runs after a failure too, which closes the partial recording; the triangle path's Begin then
    // discards that block.
    mDisplayList.End();
    if (ok) {
      if (!(flags & kSyncKeepData)) std::vector<Face>().swap(faces);
      return;
    }
    TheDebug.Notify(kNoticeRnd, "%s: its faces make no strips; drawn as triangles", Cvn::PathName(this));
  }
  // Longer lists go as several primitives.
  int total = int(faces.size());
  mDisplayList.Begin(n);
  bool outside = false;
  for (int at = 0; at < total; at += kFacesPerPrim) {
    // 50,000 faces become primitives of 21,845, 21,845 and 6,310 faces.
    int count = std::min(kFacesPerPrim, total - at);
    mDisplayList.Start(GX_TRIANGLES, GX_VTXFMT0, uint16_t(3 * count));
    for (int f = at; f < at + count; f++) {
      // A corner past the arrays would make the processor read outside them.
      bool in = faces[size_t(f)].idx[0] < n && faces[size_t(f)].idx[1] < n && faces[size_t(f)].idx[2] < n;
      outside |= !in;
      // One bad corner sends all three to vertex 0, so the triangle collapses to a point and the
      // vertex count given to Start still holds.
      for (int k = 0; k < 3; k++) mDisplayList << (in ? faces[size_t(f)].idx[k] : uint16_t(0));
    }
  }
  mDisplayList.End();
  if (outside) {
    TheDebug.Notify(kNoticeRnd, "%s: faces name vertices past its %d; drawn as vertex 0", Cvn::PathName(this), n);
  }
}

void WiiMesh::Copy(const Cvn::Object* from, CopyType type) {
  RndMesh::Copy(from, type);
  const auto* m = dynamic_cast<const WiiMesh*>(from);
  if (m && OwnsGeometry() && type == kCopyFull && !(Mutable() & kSyncFaces)) {
    // The source may have let its faces go, so its compiled list is what gets copied, and it must
    // be finished first. This mesh's own waiting faces are dropped, or they would later replace
    // the copied list.
    m->MakePendingStrips();
    mStripsPending = false;
    std::vector<Face>().swap(mPendingFaces);
    mNumFaces = m->mNumFaces;
    mDisplayList.Copy(m->mDisplayList);
  }
}

// ---- WiiMesh: drawing ---------------------------------------------------------------------------

bool WiiMesh::Skins(const WiiMesh* g) const {
  // The owner's weights hold as many per vertex as it has bones: a sharer with another count
  // would read past them.
  return mNumBones > 1 && mNumBones <= kMaxSkinBones && g->mWeights && g->mWeightStride == mNumBones;
}

// With a single bone the result is kept in mModelXfm, because a reference is returned; the next
// call overwrites it.
const Transform& WiiMesh::ModelXfm() {
  if (mNumBones == 1 && Bones()[0].bone) {
    Multiply(Bones()[0].offset, Bones()[0].bone->WorldXfm(), mModelXfm);
    return mModelXfm;
  }
  return WorldXfm();
}

bool WiiMesh::SetTransforms(VPosNrm*& skinned) {
  auto* g = static_cast<WiiMesh*>(GeomOwner());
  Transform view;
  WiiViewXfm(RndCam::sCurrent, view);
  // The vertices come from the owner g, but the bones that move them are this mesh's.
  skinned = Skins(g) ? Skin(g) : nullptr;
  // Without the frame's memory for its skinned vertices a skinned mesh is not drawn at all: its
  // bind pose at the model's place would be a wrong picture (the queue has said why).
  if (!skinned && Skins(g) && g->mNumVerts) return false;
  if (skinned) {
    Transform id;
    id.Reset();
    // Skinned vertices are already in world space, so the view is the whole transform.
    LoadMtx(id, view, GX_PNMTX0);
    WiiMat::SetCurrentModelTransform(nullptr);
  } else {
    const Transform& model = ModelXfm();
    Transform mv;
    Multiply(model, view, mv);
    Mtx m, inv;
    WiiRnd::MakeWiiMtx(mv, m);
    GXLoadPosMtxImm(m, GX_PNMTX0);
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale: where
    // x is stretched by 2, the normal's x is halved.
    PSMTXInvXpose(m, inv);
    GXLoadNrmMtxImm(inv, GX_PNMTX0);
    WiiMat::SetCurrentModelTransform(&WorldXfm());
  }
  GXSetCurrentMtx(GX_PNMTX0);
  return true;
}

void WiiMesh::SetVertexDesc() {
  MakePendingStrips();
  uint32_t type = mDisplayList.Type();
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, type);
  GXSetVtxDesc(GX_VA_NRM, type);
  GXSetVtxDesc(GX_VA_CLR0, type);
  GXSetVtxDesc(GX_VA_TEX0, type);
  // The processor caches vertices by address, so arrays rewritten in place could otherwise be
  // drawn from stale data.
  GXInvalidateVtxCache();
}

void WiiMesh::SetVertexBuffers(const VPosNrm* skinned) {
  const uint8_t* pos = reinterpret_cast<const uint8_t*>(skinned ? skinned : mPosNrm);
  GXSetArray(GX_VA_POS, pos, 16);
  // Positions and normals are interleaved, hence the offset of 12 within the 16-byte stride.
  // Skinning replaces both, while colours and texture coordinates still come from the packed
  // array.
  GXSetArray(GX_VA_NRM, pos ? pos + 12 : nullptr, 16);
  GXSetArray(GX_VA_CLR0, mColorUV, 8);
  GXSetArray(GX_VA_TEX0, mColorUV ? mColorUV + 4 : nullptr, 8);
}

void WiiMesh::DrawShowing() {
  auto* g = static_cast<WiiMesh*>(GeomOwner());
  // Must come before the empty test, since a mesh whose strips are still waiting may have no list
  // yet.
  g->MakePendingStrips();
  if (g->mDisplayList.Empty()) return;
  VPosNrm* skinned = nullptr;
  if (!SetTransforms(skinned)) return;
  g->SetVertexDesc();
  RndMat* mat = Mat() ? Mat() : TheRnd->DefaultMat();
  for (auto* pass = ExactCast<WiiMat>(mat); pass;) {
    bool fur = pass->GetFur() != nullptr;
    bool env = pass->GetTexGen() == RndMat::kTexGenEnviron;
    // Select follows SetTransforms because it uses the model transform set there. The next pass is
    // remembered now, as DrawFur selects this material again.
    RndMat* next = pass->Select();
    g->SetVertexBuffers(skinned);
    if (mEnvMapped) {
      g->DrawReflection(env);
    } else {
      g->DrawFaces();
    }
    if (fur) DrawFur(pass);
    pass = ExactCast<WiiMat>(next);
  }
}

// Positions, colours and texture coordinates are sent as indices, but the normal is computed here
// in eye space and sent with the reflection vector in the second slot and zeros in the third.
void WiiMesh::DrawReflection(bool envPass) {
  const VertVector& verts = OwnVerts();
  const std::vector<Face>& faces = OwnFaces();
  if (verts.empty() || faces.empty()) return;
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
  // The normals arrive already in eye space, so the normal matrix must leave them unchanged.
  Mtx id;
  PSMTXIdentity(id);
  GXLoadNrmMtxImm(id, GX_PNMTX0);
  Transform view, mv;
  WiiViewXfm(RndCam::sCurrent, view);
  Multiply(WorldXfm(), view, mv);
  for (size_t at = 0; at < faces.size(); at += kFacesPerPrim) {
    size_t count = std::min(size_t(kFacesPerPrim), faces.size() - at);
    GXBegin(GX_TRIANGLES, GX_VTXFMT1, uint16_t(3 * count));
    for (size_t f = at; f < at + count; f++) {
      for (uint16_t k : faces[f].idx) {
        if (k >= verts.size()) k = 0;
        Vector3 p, n;
        Multiply(verts[k].pos, mv, p);
        Multiply(verts[k].norm, mv.m, n);
        Vec r{0, 0, 0};
        if (envPass) {
          // In eye space the camera is at the origin, so the direction to it is the negated
          // position. Other passes send a zero vector, which keeps the vertex layout the same.
          Vec toEye{-p.x, -p.y, -p.z}, nv{n.x, n.y, n.z};
          C_VECReflect(&toEye, &nv, &r);
        }
        GXPosition1x16(k);
        GXNormal3f32(n.x, n.y, n.z);
        GXNormal3f32(r.x, r.y, r.z);
        GXNormal3f32(0, 0, 0);
        GXColor1x16(k);
        GXTexCoord1x16(k);
      }
    }
    GXEnd();
  }
}

void WiiMesh::DrawFur(WiiMat* pass) {
  RndFur* fur = pass->GetFur();
  // The processor holds ten position matrices; the first belongs to the mesh itself, which leaves
  // nine for shells.
  int layers = fur ? std::min(10, fur->Layers()) : 0;
  if (layers < 2) return;
  auto* g = static_cast<WiiMesh*>(GeomOwner());
  // A thickness of 10 over 5 layers gives 1 + 0.1 / 5 = 1.02 per shell.
  float step = 1 + 0.01f * fur->Thickness() / float(layers);
  Transform w;
  if (Skins(g)) {
    // Skinned vertices are in world space already, so the shells scale from the identity.
    w.Reset();
  } else {
    w = ModelXfm();
  }
  Transform view;
  WiiViewXfm(RndCam::sCurrent, view);
  for (int i = 1; i < layers; i++) {
    // The factor compounds: at 1.02, shell 2 is scaled by 1.0404.
    w.m.x.x *= step, w.m.y.y *= step, w.m.z.z *= step;
    // A matrix fills three rows of matrix memory, so shell i goes to slot 3i, from 3 up to 27.
    LoadMtx(w, view, uint32_t(3 * i));
  }
  int blend = pass->GetBlend();
  bool cut = pass->AlphaCut();
  pass->SetProperty(Symbol("blend"), DataNode(int(RndMat::kBlend)));
  pass->SetProperty(Symbol("alpha_cut"), DataNode(1));
  // Without this, Select would find the material current and clean and would not send the changed
  // blend and cut-out.
  pass->SetDirty(RndMat::kDirtyAll);
  pass->Select();
  for (int i = 1; i < layers; i++) {
    // Replaces the alpha test Select has just set. The threshold rises outward, so fewer pixels
    // survive on outer shells: with 5 layers it runs from 142 on shell 1 to 178 on shell 4.
    GXSetAlphaCompare(GX_GREATER, uint8_t((60 / layers) * i + 130), GX_AOP_OR, GX_NEVER, 0);
    GXSetCurrentMtx(uint32_t(3 * i));
    g->DrawFaces();
  }
  GXSetCurrentMtx(GX_PNMTX0);
  // The alpha test was programmed directly, so the processor's state no longer matches the
  // material.
  WiiMat::sCurrent = nullptr;
  pass->SetProperty(Symbol("blend"), DataNode(blend));
  pass->SetProperty(Symbol("alpha_cut"), DataNode(int(cut)));
  pass->SetDirty(RndMat::kDirtyAll);
}
