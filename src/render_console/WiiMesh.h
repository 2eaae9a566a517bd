// WiiMesh: the console's mesh. A sync packs the vertices into two indexed arrays the graphics
// processor reads (positions with normals, colours with texture coordinates) and compiles the
// faces into a display list; a draw loads the transforms, points the processor at the arrays and
// calls the list once per material pass. Meshes of two to four bones are skinned on the CPU into
// per-frame GPU memory (WiiMeshSkin.cpp); environment-mapped passes send a reflection vector per
// vertex, and fur draws up to nine scaled shells. The renderer registers it as "Mesh".
//
// The arrays and lists are in the console's byte order (big-endian floats and indices), the
// order the graphics processor reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "math/Mtx.h"
#include "render/Mesh.h"

class WiiMat;

// Floats in the console's byte order.
inline float LoadBeFloat(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline void StoreBeFloat(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// 16 bytes a vertex: the position as three big-endian floats, the normal as three signed bytes
// of value x 64, a pad byte.
struct VPosNrm {
  uint8_t pos[12];
  int8_t nrm[3];
  uint8_t pad;

  void SetPos(const Vector3& p);
  Vector3 Pos() const;
  void SetNormal(const Vector3& n);
  Vector3 Normal() const;
};
static_assert(sizeof(VPosNrm) == 16);

// A recorded list of primitives in vertex format 0: per primitive one byte (primitive | format)
// and a big-endian vertex count, then per vertex the same index four times (position, normal,
// colour, texture coordinate), as bytes below 256 vertices, else as big-endian 16-bit numbers.
class DisplayList {
 public:
  DisplayList() = default;
  ~DisplayList() { Clear(); }
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  // The recording scratch, once (256 KB on the "fast" heap; a longer list grows it).
  static void Init();
  static void Terminate();
  static int ScratchSize();

  void Begin(int numVerts);
  void Start(uint8_t primitive, uint8_t vertexFormat, uint16_t count);
  void Begin(uint8_t primitive, uint8_t vertexFormat, uint16_t count, int numVerts);
  DisplayList& operator<<(uint16_t index);
  // The recording copied into a block of its own, padded with zeros to 32 bytes.
  void End();
  // GX_INDEX16 from 256 vertices, else GX_INDEX8.
  uint32_t Type() const;
  void Draw() const;
  // The block goes through the renderer's delayed free: the processor may still read it.
  void Clear();
  void Copy(const DisplayList& other);

  const uint8_t* Data() const { return mData; }
  uint32_t Size() const { return mSize; }
  uint32_t NumVerts() const { return mNumVerts; }
  bool Empty() const { return mData == nullptr; }

 private:
  static uint8_t* Reserve(int bytes);

  uint8_t* mData = nullptr;
  uint32_t mSize = 0;
  uint32_t mNumVerts = 0;
};

class WiiMesh : public RndMesh {
 public:
  static Cvn::Object* NewObject() { return new WiiMesh; }
  // Beyond these the arrays' 16-bit indices and counts cannot reach: such a mesh is refused.
  static constexpr int kMaxVerts = 0xFFFF;
  static constexpr int kMaxFaces = 0xFFFF;
  // Skinning takes two to four bones; more draw unskinned.
  static constexpr int kMaxSkinBones = 4;

  WiiMesh() = default;
  ~WiiMesh() override;

  // The "Mesh" factory, vertex formats 0 and 1, the display-list scratch. Again after the video
  // set-up changes (the formats).
  static void Init();
  static void Terminate();

  void OnSync(int flags) override;
  void DrawShowing() override;
  void DrawFaces() override {
    MakePendingStrips();
    mDisplayList.Draw();
  }
  void Copy(const Cvn::Object* from, CopyType type) override;

  // The steps of a draw. `skinned` comes back as this frame's world-space vertices of a skinned
  // mesh, null otherwise; false when a skinned mesh got no memory for them and must not draw.
  bool SetTransforms(VPosNrm*& skinned);
  void SetVertexDesc();
  void SetVertexBuffers(const VPosNrm* skinned);
  void DrawReflection(bool envPass);
  void DrawFur(WiiMat* pass);

  // What tests read.
  const VPosNrm* PosNrm() const { return mPosNrm; }
  const uint8_t* ColorUV() const { return mColorUV; }
  const float* Weights() const { return mWeights; }
  bool EnvMapped() const { return mEnvMapped; }
  int NumVerts() const { return mNumVerts; }
  int NumFaces() const { return mNumFaces; }
  int NumSkinBones() const { return mNumBones; }
  const DisplayList& GetDisplayList() const {
    MakePendingStrips();
    return mDisplayList;
  }

 private:
  void CreateBuffers();
  void ReleaseBuffers();
  void PackVerts(int flags);
  void CompileFaces(int flags);
  // Where nobody sees, a static mesh's strips are made when first drawn or read, not at its
  // sync: its faces wait in mPendingFaces, taken out of the mesh as making the strips would.
  bool DefersStrips(int flags);
  void MakePendingStrips() const;
  // Whether the draw skins: two to four bones, and the owner's weights laid out for as many.
  bool Skins(const WiiMesh* g) const;
  // The model transform of an unskinned draw (the mesh's, or its one bone's).
  const Transform& ModelXfm();
  // This frame's skinned vertices of g's arrays under this mesh's bones; null when the frame's
  // GPU memory is used up.
  VPosNrm* Skin(const WiiMesh* g);

  uint8_t* mColorUV = nullptr;
  VPosNrm* mPosNrm = nullptr;
  float* mWeights = nullptr;
  bool mEnvMapped = false;
  uint16_t mNumVerts = 0;
  uint16_t mNumFaces = 0;
  DisplayList mDisplayList;
  uint16_t mNumBones = 0;
  // The weights per vertex the array holds (mNumBones when it skins, else 0).
  uint16_t mWeightStride = 0;
  // Told once that its bones are too many to skin.
  bool mBonesTold = false;
  bool mStripsPending = false;
  int mPendingFlags = 0;
  std::vector<Face> mPendingFaces;
  Transform mModelXfm;
};

// The skinning members: `count` vertices from `src` with `weights` (2, 3 or 4 floats a vertex)
// into `out`, in world space. 2B reads only the second weight (the first is 1 minus it); 4B skips
// bones of weight exactly 0.
void SkinMesh_2B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1);
void SkinMesh_3B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1, const Transform& b2);
void SkinMesh_4B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1, const Transform& b2, const Transform& b3);
// The whole mesh with `numBones` transforms from `bones` (the console's pass in chunks through
// its locked cache, read in place here).
void SkinChunked(const VPosNrm* src, const float* weights, int count, int numBones, const Transform* bones,
                 VPosNrm* out);
