// NoteTube and TubePlate: the vocal track's note tubes. A tube is not a mesh of its own but a
// writer: it holds a centre line of points (x along song time, z the pitch height) and a style,
// and appends its triangles into shared batch meshes, the plates. Many tubes go into one plate;
// once the plate comes into view the vocal track bakes it (trimmed, uploaded once, shown) and no
// more tubes go in. So the draw calls do not grow with the notes on screen.
#pragma once

#include <cfloat>
#include <vector>

#include "math/Vec.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "script/Object.h"
#include "script/ObjPtr.h"

// One batch mesh of tubes: empty, filling, baked (shown, fixed but for the deploy shrink), reset.
struct TubePlate {
  // Its faces index vertices in 16 bits: a tube that would pass this goes to a new plate.
  static constexpr int kMaxVerts = 0x10000;

  explicit TubePlate(RndMesh* mesh);
  ~TubePlate();
  TubePlate(const TubePlate&) = delete;
  TubePlate& operator=(const TubePlate&) = delete;

  // Trims the buffers to what was written, fixes the geometry unless it shrinks with a deploy
  // window, syncs and shows it. Once.
  void Bake();
  // Back to empty; the group stays known.
  void Reset();
  // Shown only when baked.
  void SetShowing(bool showing);
  void SetDeployTiming(float startMs, float endMs);
  // Inside the deploy window the zone shrinks from its right end towards its start.
  void PollDeploy(float ms);
  // Where the plate starts and ends in frame's plane (the track directory's, where the track's
  // bounds are), the scroller's motion included; world x without a frame.
  float CurrentStartX(RndTransformable* frame) const;
  float CurrentEndX(RndTransformable* frame) const;
  const char* GetMatName() const;
  // Whether n more vertices keep every index in 16 bits.
  bool HasRoom(int n) const { return numVerts + n <= kMaxVerts; }

  RndMesh* mesh;
  RndGroup* group = nullptr;
  float startX = FLT_MAX;
  float length = 0;
  int numVerts = 0;
  int numFaces = 0;
  bool baked = false;
  float deployStartMs = FLT_MAX;
  float deployEndMs = FLT_MAX;
  float deployEndU = 0;
  bool deployTimed = false;
  // No tube fitted: the vocal track takes a new plate, this one bakes when it comes into view.
  bool full = false;
};

// The x of the point (x, 0, 0) of parent's space in frame's (world without a frame): the track's
// plates and lyrics hang under scrollers inside a directory the panel scales and places.
float TrackPlaneX(RndTransformable* parent, float x, RndTransformable* frame);

class NoteTube : public Cvn::Object {
 public:
  // The slots of the plates, materials and groups.
  enum Slot { kBack = 0, kFront = 1, kGlow = 2, kSpotlight = 3, kNumSlots = 4 };
  // Deploy tubes are cut into quads no longer than this, so texture coordinates stay small.
  static constexpr float kMaxQuadSize = 5.0f;
  // Every this many quads the deploy tube's u wraps back into [0, 1).
  static constexpr int kQuadsPerWrap = 40;

  NoteTube(int part, bool pitched, int numPoints, bool deploy);

  void SetSpotlight(bool s) { mSpotlight = s; }
  void SetWidth(float w) { mWidth = w; }
  void SetXOffset(float x) { mXOffset = x; }
  // An index outside the points changes nothing.
  void SetPointPos(int index, const Vector3& pos);
  // Writes the tube into its plates; the glow or spotlight plate with glowWidth, the others with
  // the tube's width. Nothing with fewer than two points.
  void CreateMeshes(float glowWidth);
  void SetDeployTiming(float startMs, float endMs);
  void BakePlates();

  void SetMat(Slot s, RndMat* mat) { mMats[s] = mat; }
  void SetGroup(Slot s, RndGroup* group) { mGroups[s] = group; }
  void SetPlate(Slot s, TubePlate* plate) { mPlates[s] = plate; }
  TubePlate* Plate(Slot s) const { return mPlates[s]; }
  RndMat* Mat(Slot s) const { return mMats[s]; }

  // Vertices and faces this tube writes into one plate of its kind.
  int VertsPerPlate() const;
  int FacesPerPlate() const;

  bool Pitched() const { return mPitched; }
  bool Deploy() const { return mDeploy; }
  bool Spotlight() const { return mSpotlight; }
  int NumPoints() const { return mNumPoints; }
  int Part() const { return mPart; }
  float Width() const { return mWidth; }
  float XOffset() const { return mXOffset; }
  const std::vector<Vector3>& Points() const { return mPoints; }

  void SetMeshVert(RndMesh::Vert& v, float x, float z, float u, float vv);
  // Reserve n more vertices or faces of the plate and advance its count; the buffer grows by a
  // step (n for deploy tubes, 512 for spotlight tubes, 256 otherwise) when it is too small.
  void AllocateVerts(TubePlate* plate, int n);
  void AllocateFaces(TubePlate* plate, int n);
  void InitializePlate(TubePlate* plate, RndMat* mat, RndGroup* group);
  void DrawToPlate(TubePlate* plate, float halfHeight);

 private:
  int GrowStep(int n) const;
  // The deploy tube's quad count, its last quad's fraction and its u wraps.
  void DeployQuads(int& quads, float& lastFrac, int& wraps) const;
  void DrawPitched(RndMesh* mesh, int first, float base, float w);
  void DrawDeploy(RndMesh* mesh, int first, float base, float w);
  void DrawPhoneme(RndMesh* mesh, int first, float base, float w);

  bool mPitched;
  int mNumPoints;
  int mPart;
  bool mDeploy;
  bool mSpotlight = false;
  float mWidth = 0;
  float mMaxX = 0;
  ObjPtr<RndMat> mMats[kNumSlots];
  TubePlate* mPlates[kNumSlots] = {};
  ObjPtr<RndGroup> mGroups[kNumSlots];
  float mXOffset = 0;
  std::vector<Vector3> mPoints;
};
