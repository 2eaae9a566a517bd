// SpotlightDrawer: draws the frame's spotlights together once the world has drawn. Spotlights
// only queue themselves while the world draws; at the end of the world pass the current drawer
// sorts the queue, draws every light can instanced by mesh and environment, then walks the
// spotlights in groups of one colour, setting the ambient colour once per group and drawing the
// group's additional objects, lens discs, beams, flares and floor spots (discs and spots
// instanced). One drawer is current at a time, registered with the renderer as a post-processor;
// the default one exists from start-up and worlds select their own.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "render/PostProc.h"
#include "script/ObjPtr.h"
#include "world/Spotlight.h"

class RndEnviron;
class RndMat;
class RndMesh;
class RndMultiMesh;
class RndTex;

class SpotlightDrawer : public RndDrawable, public PostProcessor {
  OBJ_CLASS(SpotlightDrawer)

 public:
  static constexpr int kRev = 4;

  // Saved, loaded, copied and animated by light presets; drawing reads only the proxy.
  struct SpotDrawParams {
    explicit SpotDrawParams(SpotlightDrawer* owner) : mTexture(owner), mProxy(owner), mOwner(owner) {}
    void Load(BinStream& s, int rev);
    void Copy(const SpotDrawParams& from);

    float mTotal = 1;
    Cvn::Color mColor{1, 1, 1, 1};
    float mBaseIntensity = 0.1f;
    float mSmokeIntensity = 0.5f;
    float mUnexposed = 250;
    ObjPtr<RndTex> mTexture;
    ObjPtr<RndDrawable> mProxy;
    SpotlightDrawer* mOwner;
  };
  // A queued spotlight and its colour key.
  struct SpotlightEntry {
    uint32_t key;
    Spotlight* spot;
  };
  // A queued light can: drawn with the environment current when it was queued.
  struct SpotMeshEntry {
    RndMesh* mesh;
    RndEnviron* env;
    Spotlight* spot;
    Transform xfm;
    // The mesh and environment as objects, taken while they were whole.
    Cvn::Object* meshBase;
    Cvn::Object* envBase;
  };

  SpotlightDrawer();
  // The default comes back when this one was current.
  ~SpotlightDrawer() override;

  void Save(BinStream& s) override;
  // Revisions 0 to 4; a newer one is refused with a notice.
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  void Highlight() override {}

  void EndWorld() override;
  void DoPost() override {}
  float Priority() override { return 0.1f; }

  virtual bool IsNG() const { return false; }
  virtual void SetAmbientColor(const Cvn::Color& c);
  virtual void SortLights();
  virtual void DrawWorld();
  virtual void DrawShadow();
  virtual void DrawMeshVec(std::vector<SpotMeshEntry>& v);
  using Group = std::vector<SpotlightEntry>::iterator;
  virtual void DrawAdditional(Group begin, Group end);
  virtual void DrawLenses(Group begin, Group end);
  virtual void DrawBeams(Group begin, Group end);
  virtual void DrawFlares(Group begin, Group end);
  virtual void DrawFloorSpot(Group begin, Group end);
  virtual void ClearPostDraw();
  virtual void ClearPostProc() {}

  void Select();
  void DeSelect();

  SpotDrawParams& Params() { return mParams; }
  float Total() const { return mParams.mTotal; }
  float BaseIntensity() const { return mParams.mBaseIntensity; }
  float SmokeIntensity() const { return mParams.mSmokeIntensity; }
  void SetTotal(float v) { mParams.mTotal = v; }
  void SetBaseIntensity(float v) { mParams.mBaseIntensity = v; }
  void SetSmokeIntensity(float v) { mParams.mSmokeIntensity = v; }

  // Queues a spotlight for the current drawer (nothing for null).
  static void DrawLight(Spotlight* s);
  static void ClearLights();
  // The radii a flat beam shows after its soft edges.
  static Vector2 NGRadii(const Spotlight::BeamDef& beam);

  static void Init();
  static void Terminate();
  static SpotlightDrawer* sCurrent;
  static SpotlightDrawer* sDefault;
  static RndEnviron* sEnviron;
  static RndMultiMesh* sMultiMesh;
  static std::vector<SpotlightEntry> sLights;
  static std::vector<SpotMeshEntry> sCans;
  static std::vector<Spotlight*> sShadowSpots;
  static bool sNeedDraw, sHaveAdditionals, sHaveLenses, sHaveFlares, sHaveFloorSpots;

 private:
  // The lens discs (lens) or the floor spots, instanced.
  void DrawAccessories(Group begin, Group end, bool lens);

  SpotDrawParams mParams;
};
