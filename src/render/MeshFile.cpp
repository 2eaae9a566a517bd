// RndMesh's saved form: revision 36 and the branches of every older revision, the vertex
// records, and the strips cached streams of one platform carry. Counts from a file are never
// trusted for an allocation: arrays grow as their records arrive, so a damaged count costs no
// more than the stream holds.
#include <cstring>

#include "math/BSP.h"
#include "platform/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/UtlMesh.h"
#include "sdk/striper/Striper.h"
#include "script/ObjPtr.h"
#include "util/BinStream.h"
#include "util/MemMgr.h"

std::list<RndMesh::StripRecord> RndMesh::sStriperResults;

namespace {
// The revision being loaded, for the vertex hook, and whether the hook found packed vertices
// (which leave the vertex array as it was).
uint32_t gRev = RndMesh::kRev;
bool gVertsPacked = false;

// Reads a u32 count, then calls read(i) for each record until the count is used up or the
// stream fails; false when the stream failed.
template <class F>
bool ReadRecords(BinStream& s, F read) {
  uint32_t count = 0;
  s >> count;
  for (uint32_t i = 0; i < count && !s.Fail(); i++) read(i);
  return !s.Fail();
}

void MeshSkipString(BinStream& s) {
  char name[128];
  s.ReadString(name, sizeof(name));
}

// A list of count values of one size, read and dropped.
template <class T>
void SkipList(BinStream& s) {
  ReadRecords(s, [&](uint32_t) {
    T unused{};
    s >> unused;
  });
}

// Bytes read and dropped, a block at a time, until done or the stream fails.
void MeshSkipBytes(BinStream& s, uint64_t bytes) {
  char buf[256];
  while (bytes > 0 && !s.Fail()) {
    int n = int(bytes < sizeof(buf) ? bytes : sizeof(buf));
    s.Read(buf, n);
    bytes -= uint64_t(n);
  }
}
}  // namespace

// ---- Saving -----------------------------------------------------------------------------------

void RndMesh::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  s << mMat << mGeomOwner << uint32_t(mMutable) << uint32_t(mVolume) << static_cast<const BSPNode*>(mBSP);
  SaveVertices(s);
  s << uint32_t(mFaces.size());
  for (const Face& f : mFaces) s << f.idx[0] << f.idx[1] << f.idx[2];
  s << uint32_t(mPatches.size());
  for (uint8_t p : mPatches) s << p;
  s << uint32_t(mBones.size());
  for (const RndBone& b : mBones) s << b.bone << b.offset;
  if (CacheStrips(s)) SaveStrips(s);
  s << mKeepMeshData;
}

void RndMesh::SaveVertices(BinStream& s) {
  const bool padded = s.Cached() && (s.GetPlatform() == kPlatformXBox || s.GetPlatform() == kPlatformPS3);
  s << uint32_t(mVerts.size()) << false;
  for (const Vert& v : mVerts) {
    s << v.pos;
    if (padded) s << 0.0f;
    s << v.norm;
    if (padded) s << 0.0f;
    s << v.color << v.uv;
    for (int16_t b : v.boneIndices) s << uint16_t(b);
    for (int i = 0; i < 4; i++) s << 0.0f;  // the tangent
  }
}

bool RndMesh::CacheStrips(BinStream& s) const {
  return s.Cached() && s.GetPlatform() == kPlatformPS2 && OwnsGeometry() && !mFaces.empty() && !mVerts.empty();
}

// One record a patch: the strip count, the index count, the running ends and the indices, the
// last two in the host's order as the console writes them.
void RndMesh::SaveStrips(BinStream& s) {
  int first = 0;
  for (uint8_t count : mPatches) {
    Striper striper;
    STRIPERRESULT result;
    if (first + count > int(mFaces.size()) || !CreateStrip(first, count, striper, result, false)) {
      result = STRIPERRESULT();
    }
    uint32_t total = result.numStrips ? result.stripLengths[result.numStrips - 1] : 0;
    s << uint32_t(result.numStrips) << total;
    s.Write(result.stripLengths, result.numStrips * 4);
    s.Write(result.strips, int(total) * 2);
    first += count;
  }
}

// ---- Loading ----------------------------------------------------------------------------------

void RndMesh::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  gRev = rev;
  if (rev > 25) Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  if (rev < 15) {
    uint32_t unused = 0;
    s >> unused;
    ObjPtrList<Cvn::Object> refs(this);
    refs.Load(s, false);
  }
  // The oldest files kept the depth test in the mesh; it becomes the material's z mode.
  int zMode = 1;
  if (rev < 20) {
    uint32_t a = 0, b = 0;
    s >> a >> b;
    zMode = a == 0 || b == 0 ? 0 : a == 1 ? 2 : b == 7 ? 3 : 1;
  }
  if (rev < 3) {
    uint32_t unused = 0;
    s >> unused;
  }
  s >> mMat;
  if (rev == 27) {
    char matName[128];
    s.ReadString(matName, sizeof(matName));
    if (!mMat && matName[0]) mMat = LookupOrCreateMat(matName, Dir());
  }
  SetGeomOwner(ReadObjRef<RndMesh>(s, this));
  if (rev < 20 && mMat) {
    static const Symbol kZMode("z_mode");
    const DataNode* cur = mMat->Property(kZMode, false);
    int matZ = cur ? cur->Int() : 1;
    if (zMode == 0) {
      mMat->SetProperty(kZMode, DataNode(0));
    } else if (matZ != 0) {
      mMat->SetProperty(kZMode, DataNode(zMode));
    }
  }
  if (rev < 13) MeshSkipString(s);
  if (rev < 15) {
    RndTransformable* t = ReadObjRef<RndTransformable>(s, this);
    SetTransParent(t, false);
    SetTransConstraint(kParentWorld, nullptr, PreserveScale());
  }
  if (rev < 14) {
    MeshSkipString(s);
    MeshSkipString(s);
  }
  if (rev < 3) {
    Vector3 unused;
    s >> unused;
  }
  if (rev < 15) {
    Sphere sphere;
    s >> sphere;
    SetSphere(sphere);
  }
  if (rev >= 5 && rev <= 7) {
    uint8_t unused = 0;
    s >> unused;
  }
  if (rev >= 6 && rev <= 20) {
    MeshSkipString(s);
    float unused = 0;
    s >> unused;
  }
  if (rev > 15) {
    uint32_t bits = 0;
    s >> bits;
    mMutable = int(bits);
  } else if (rev >= 12) {
    uint8_t any = 0;
    s >> any;
    mMutable = any ? kSyncVerts : 0;
  }
  if (rev > 17) {
    uint32_t v = 0;
    s >> v;
    mVolume = Volume(v);
  }
  if (rev > 18) {
    delete mBSP;
    mBSP = nullptr;
    s >> mBSP;
  }
  if (rev == 7) {
    uint8_t unused = 0;
    s >> unused;
  }
  if (rev >= 9 && rev <= 10) {
    uint32_t unused = 0;
    s >> unused;
  }
  gVertsPacked = false;
  LoadVertices(s);
  const bool packed = gVertsPacked;
  ReadFaces(s, rev);
  if (!packed) RefuseFacesOutOfRange();
  if (rev >= 5 && rev <= 23) {
    ReadRecords(s, [&](uint32_t) {
      uint16_t a = 0, b = 0;
      s >> a >> b;
    });
  }
  if (rev > 23 || (rev >= 17 && rev <= 21)) {
    mPatches.clear();
    ReadRecords(s, [&](uint32_t) {
      uint8_t p = 0;
      s >> p;
      if (!s.Fail()) mPatches.push_back(p);
    });
  } else if (rev >= 22) {
    mPatches.clear();
    ReadRecords(s, [&](uint32_t) {
      uint32_t faces = 0;
      s >> faces;
      SkipList<uint16_t>(s);
      SkipList<uint32_t>(s);
      if (!s.Fail()) mPatches.push_back(uint8_t(faces));
    });
  }
  if (rev > 28) {
    mBones.clear();
    ReadRecords(s, [&](uint32_t) {
      RndBone b = mBones.MakeElem();
      b.bone = ReadObjRef<RndTransformable>(s, this);
      s >> b.offset;
      if (!s.Fail()) mBones.push_back(b);
    });
  } else if (rev >= 14) {
    LoadOldBones(s, rev);
  }
  if (CacheStrips(s)) LoadStrips(s);
  if (rev >= 1 && rev <= 3) {
    ReadRecords(s, [&](uint32_t) { SkipList<uint16_t>(s); });
  }
  if (rev == 0) {
    uint8_t unused8 = 0;
    uint32_t unused = 0;
    s >> unused8 >> unused >> unused >> unused >> unused;
  }
  if (rev == 18 && OwnsGeometry()) SetVolume(mVolume);
  if (rev < 30 && mMat) {
    static const Symbol kNormalMap("normal_map");
    const DataNode* map = mMat->Property(kNormalMap, false);
    if (map && map->GetObj()) MakeTangentsLate(this);
  }
  if (rev < 31) SetZeroWeightBones();
  if (rev > 35) s >> mKeepMeshData;
  // A stored patch list that does not cover the faces would send the back-end past them.
  int covered = 0;
  for (uint8_t p : mPatches) covered += p;
  if (OwnsGeometry() && !mPatches.empty() && covered != int(mFaces.size())) {
    TheDebug.Notify(kNoticeRnd, "%s: its patches cover %d faces of %d; they are made again in face order",
                    Cvn::PathName(this), covered, int(mFaces.size()));
    Sync(kSyncAll | kSyncOrderedPatches);
  }
  Sync(kSyncAll | kSyncKeepPatches);
}

void RndMesh::LoadVertices(BinStream& s) {
  const uint32_t rev = gRev;
  uint32_t count = 0;
  s >> count;
  bool compressed = false;
  if (rev > 34) s >> compressed;
  if (compressed) {
    gVertsPacked = true;
    uint32_t bytesPerVert = 0, format = 0;
    s >> bytesPerVert >> format;
    // This platform's own packed form holds no bytes; another platform's is passed over.
    if (bytesPerVert == 0 && format == 0) {
      mNumCompressedVerts = int(count > uint32_t(VertVector::kMaxVerts) ? VertVector::kMaxVerts : count);
    } else {
      MeshSkipBytes(s, uint64_t(bytesPerVert) * count);
    }
    return;
  }
  if (count > uint32_t(VertVector::kMaxVerts)) {
    TheDebug.Notify(kNoticeRnd, "%s: %u vertices are more than a mesh holds; none are read", Cvn::PathName(this),
                    count);
    return;
  }
  std::vector<Vert> verts;
  verts.reserve(count < 4096 ? count : 4096);
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    Vert v;
    s >> v.pos;
    float w1 = 0, w2 = 0;
    const bool oldWeights = rev != 10 && rev < 23;
    if (oldWeights) s >> w1 >> w2;
    s >> v.norm >> v.color >> v.uv;
    if (oldWeights) v.color.Set(1 - w1 - w2, w1, w2, 0);
    if (rev < 11) {
      float unused = 0;
      s >> unused >> unused;
    }
    if (rev > 28) {
      for (int16_t& b : v.boneIndices) {
        uint16_t u = 0;
        s >> u;
        b = int16_t(u);
      }
    }
    if (rev > 29) {
      float unused = 0;
      for (int k = 0; k < 4; k++) s >> unused;
    }
    if (!s.Fail()) verts.push_back(v);
  }
  mVerts.resize(0, true);
  mVerts.resize(int(verts.size()), true);
  if (!verts.empty()) std::memcpy(static_cast<void*>(mVerts.begin()), verts.data(), verts.size() * sizeof(Vert));
}

bool RndMesh::ReadFaces(BinStream& s, uint32_t rev) {
  mFaces.clear();
  return ReadRecords(s, [&](uint32_t i) {
    Face f;
    s >> f.idx[0] >> f.idx[1] >> f.idx[2];
    if (rev < 1) {
      uint32_t unused = 0;
      s >> unused >> unused >> unused;
    }
    if (s.Fail()) return;
    if (mFaces.size() >= size_t(kMaxFaces)) {
      if (mFaces.size() == size_t(kMaxFaces)) {
        TheDebug.Notify(kNoticeRnd, "%s: more than %d faces; the rest are dropped", Cvn::PathName(this), kMaxFaces);
      }
      return;
    }
    mFaces.push_back(f);
  });
}

// The file's own faces against its own vertices, whoever owns the geometry now.
void RndMesh::RefuseFacesOutOfRange() {
  const int n = mVerts.size();
  auto inRange = [n](const Face& f) { return f.idx[0] < n && f.idx[1] < n && f.idx[2] < n; };
  int bad = 0;
  for (const Face& f : mFaces) bad += inRange(f) ? 0 : 1;
  if (!bad) return;
  // Without vertices even (0, 0, 0) names nothing: the faces go.
  TheDebug.Notify(kNoticeRnd, "%s: %d faces name vertices past its %d; they become %s", Cvn::PathName(this), bad,
                  mVerts.size(), mVerts.empty() ? "none" : "(0, 0, 0)");
  if (mVerts.empty()) {
    mFaces.clear();
    return;
  }
  for (Face& f : mFaces) {
    if (!inRange(f)) f = Face();
  }
}

// The old form: one transform named first, then the others of up to four slots.
void RndMesh::LoadOldBones(BinStream& s, uint32_t rev) {
  RndTransformable* t = ReadObjRef<RndTransformable>(s, this);
  mBones.clear();
  if (!t) return;
  mBones.resize(4);
  if (rev >= 23) {
    mBones[0].bone = t;
    for (int i = 1; i < 4; i++) mBones[size_t(i)].bone = ReadObjRef<RndTransformable>(s, this);
    for (int i = 0; i < 4; i++) s >> mBones[size_t(i)].offset;
    if (rev < 25) {
      for (Vert& v : mVerts) {
        const Cvn::Color w = v.color;
        v.color.Set(1 - w.r - w.g - w.b, w.r, w.g, w.b);
      }
    }
  } else {
    RndTransformable* parent = TransParent();
    mBones[0].bone = parent && TransConstraint() == kParentWorld ? parent : static_cast<RndTransformable*>(this);
    mBones[1].bone = t;
    mBones[2].bone = ReadObjRef<RndTransformable>(s, this);
    s >> mBones[1].offset >> mBones[2].offset;
  }
  size_t n = 0;
  while (n < mBones.size() && mBones[n].bone) n++;
  mBones.resize(n);
}

void RndMesh::LoadStrips(BinStream& s) {
  for (size_t p = 0; p < mPatches.size() && !s.Fail(); p++) {
    uint32_t strips = 0, total = 0;
    s >> strips >> total;
    uint64_t bytes = uint64_t(strips) * 4 + uint64_t(total) * 2;
    if (bytes > 0x7fffffff) {
      TheDebug.Notify(kNoticeRnd, "%s: a strip record of %u strips and %u indices is damaged", Cvn::PathName(this),
                      strips, total);
      return;
    }
    char* block = ReadGrownBlock(s, 0, int(bytes));
    if (!block) return;
    StripRecord r;
    r.numStrips = int(strips);
    r.block.resize(size_t((bytes + 3) / 4));
    std::memcpy(r.block.data(), block, size_t(bytes));
    MemFree(block);
    sStriperResults.push_back(std::move(r));
  }
}
