// TrackWidget: many copies of a few meshes along a track directory: every gem of one kind, every
// beat line, every fill marker. The gem and beat code adds an instance at a lane and a song time
// (and stretches it over a duration); the widget keeps its instances in ascending order along the
// track, prunes those wholly behind the now line each frame, and draws the rest through one of two
// strategies: a renderer multi-mesh (one pass a mesh) or each mesh moved to each instance.
// TrackWidgetColored tints its materials (and may swap their texture) only for its own draw.
#pragma once

#include "math/Color.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Poll.h"
#include "render/Tex.h"
#include "script/ObjPtr.h"

class TrackDir;

// How a widget draws its instances; it owns them.
class TrackWidgetImp {
 public:
  virtual ~TrackWidgetImp() {}
  virtual RndMultiMesh::InstanceList& Instances() = 0;
  // Up to maxMeshes of the meshes (all when negative), in list order.
  virtual void DrawInstances(const ObjPtrList<RndMesh>& meshes, int maxMeshes) = 0;
};

// One multi-mesh, of no directory, draws every instance of a mesh in one pass.
class MultiMeshWidgetImp : public TrackWidgetImp {
 public:
  MultiMeshWidgetImp();
  ~MultiMeshWidgetImp() override;
  RndMultiMesh::InstanceList& Instances() override;
  void DrawInstances(const ObjPtrList<RndMesh>& meshes, int maxMeshes) override;

 private:
  RndMultiMesh* mMultiMesh;
};

// Each mesh is moved to each instance and drawn.
class ImmediateWidgetImp : public TrackWidgetImp {
 public:
  explicit ImmediateWidgetImp(bool allowRotation) : mAllowRotation(allowRotation) {}
  RndMultiMesh::InstanceList& Instances() override { return mInstances; }
  void DrawInstances(const ObjPtrList<RndMesh>& meshes, int maxMeshes) override;

 private:
  RndMultiMesh::InstanceList mInstances;
  bool mAllowRotation;
};

class TrackWidget : public RndDrawable, public RndPollable {
  OBJ_CLASS(TrackWidget)

  TrackWidget();
  ~TrackWidget() override;

  // Revision 4: the object and drawable parts, the meshes, the environ, base_length, multi_mesh
  // and allow_rotation. Revisions 0 to 3 load.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;
  void Mats(std::list<RndMat*>& mats, bool children) override;
  void DrawShowing() override;
  // Finds the owning track directory and starts with no instances.
  void Enter() override;
  // Drops the leading instances wholly behind the cut-off and clips the stretched ones below it.
  void Poll() override;

  // Appends an instance at xfm, stretched over seconds when that is not 0; an instance behind the
  // last one sorts the list again.
  void AddInstance(const Transform& xfm, float seconds);
  // Every instance at that song time in that lane.
  void RemoveAt(float seconds, int slot);
  void Clear();
  RndMultiMesh::InstanceList& Instances() { return mImp->Instances(); }
  // The stretched instances that begin below y begin at y instead, keeping their far end; those
  // whose far end is below y are dropped. What is being played is eaten from the now bar upward.
  void ClipBelow(float y);
  // The far end of an instance at xfm is behind the cut-off.
  bool Prunable(const Transform& xfm, float cutOffY) const;
  // The strategy the flags ask for, with no instances.
  void SyncImp();

  TrackDir* GetTrackDir() const { return mTrackDir; }
  ObjPtrList<RndMesh>& Meshes() { return mMeshes; }
  void SetEnviron(RndEnviron* env) { mEnviron = env; }
  float BaseLength() const { return mBaseLength; }
  void SetBaseLength(float length) { mBaseLength = length; }
  bool MultiMesh() const { return mMultiMesh; }
  bool AllowRotation() const { return mAllowRotation; }
  void SetMultiMesh(bool on);
  void SetAllowRotation(bool on);
  int MaxMeshes() const { return mMaxMeshes; }
  void SetMaxMeshes(int n) { mMaxMeshes = n; }

 private:
  DataNode OnClear(DataArray* msg);

  ObjPtrList<RndMesh> mMeshes;
  ObjPtr<RndEnviron> mEnviron;
  float mBaseLength;
  bool mMultiMesh;
  bool mAllowRotation;
  int mMaxMeshes;
  TrackDir* mTrackDir;
  TrackWidgetImp* mImp;
};

class TrackWidgetColored : public TrackWidget {
  OBJ_CLASS(TrackWidgetColored)

  // Materials tinted beyond these are drawn as they are.
  static constexpr int kMaxMats = 5;

  TrackWidgetColored();

  // Revision 1: the widget part, the materials, the colour and the texture. Revision 0 has no
  // texture.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;
  // The materials take the colour's red, green and blue (and the texture) for this draw only.
  void DrawShowing() override;

  ObjPtrList<RndMat>& TintMats() { return mMats; }
  const Cvn::Color& Color() const { return mColor; }
  void SetColor(const Cvn::Color& c) { mColor = c; }
  void SetTex(RndTex* tex) { mTex = tex; }

 private:
  // Tells of materials past the ones tinted.
  void CheckMats();

  ObjPtrList<RndMat> mMats;
  Cvn::Color mColor;
  ObjPtr<RndTex> mTex;
};
