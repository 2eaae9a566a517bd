// WorldDir: a venue as a scene: the root of a venue's scene file, holding its stage, crowds,
// cameras and shots, light presets and spotlights. The most recently synchronised world is the
// current one (TheWorld, the script variable "world"): only it runs its camera manager and
// light-preset manager each frame, polling on the frames whose work mask has 2 with the time of
// the frames it skipped, and draws its current shot's overrides. Any other loaded world polls as
// a plain directory and draws spread over the frame cycle within a time budget. Its overrides
// (drawables hidden, shots disabled, textures, materials and preset hues swapped) hold while they
// are listed: every edit, load or copy of a list undoes the old entries and applies the new.
#pragma once

#include <vector>

#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "util/FilePath.h"
#include "world/CameraManager.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/LightPresetManager.h"

class CamShot;
class CamShotCrowd;
class SpotlightDrawer;
class Timer;
class WorldCrowd;

class WorldDir : public PanelDir {
  OBJ_CLASS(WorldDir)

 public:
  // A light preset's colours taken through a hue while listed.
  struct PresetOverride {
    explicit PresetOverride(Cvn::Object* owner) : preset(owner), hue(owner) {}
    void Sync(bool apply);
    ObjPtr<LightPreset> preset;
    ObjPtr<LightHue> hue;
  };
  // Whoever outside the replacement's directory uses the original texture uses the replacement.
  struct BitmapOverride {
    explicit BitmapOverride(Cvn::Object* owner) : original(owner), replacement(owner) {}
    void Sync(bool apply);
    ObjPtr<RndTex> original;
    ObjPtr<RndTex> replacement;
  };
  // A mesh drawn with another material; the one it had is kept to put back.
  struct MatOverride {
    explicit MatOverride(Cvn::Object* owner) : mesh(owner), mat(owner), saved(owner) {}
    void Sync(bool apply);
    ObjPtr<RndMesh> mesh;
    ObjPtr<RndMat> mat;
    ObjPtr<RndMat> saved;
    bool applied = false;
  };

  WorldDir();
  // Puts back the textures its bitmap overrides swapped (they would otherwise be left pointing
  // into a world that is gone); a current world leaves none current.
  ~WorldDir() override;

  // Revision 18: a head, the panel directory, a tail. Every revision from 0 loads.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The overrides are undone while the scene is written, so that the file keeps what was
  // authored beneath them (loading applies them again), and applied again after.
  void PreSave(BinStream& s) override;
  void PostSave(BinStream& s) override;
  // Rebuilds the crowds and the shot categories, and makes this world the current one. After a
  // scene file's load the overrides it read are applied here: the loader reads the directory's
  // record before those of its objects, which would otherwise undo them.
  void SyncObjects() override;

  void DrawShowing() override;
  // True when everything was drawn; otherwise the next call goes on from where this one stopped.
  bool DrawShowingBudget(float budget) override;
  void Poll() override;
  void Enter() override;

  // A blur of amount for duration on the timeline: recorded (this console draws none).
  void StartBlur(float duration, float amount, TaskUnits units);
  // Shows the crowds the entries name, with their rotate modes, and hides every other.
  void SetCrowds(const std::vector<CamShotCrowd>& crowds);

  CameraManager& GetCameraManager() { return mCameraManager; }
  LightPresetManager& GetLightPresetManager() { return mLightPresetManager; }
  const ObjPtrList<WorldCrowd>& Crowds() const { return mCrowds; }
  const ObjPtrList<RndDrawable>& HideOverrides() const { return mHideOverrides; }
  const ObjPtrList<CamShot>& CamShotOverrides() const { return mCamShotOverrides; }
  ObjVector<BitmapOverride>& BitmapOverrides() { return mBitmapOverrides; }
  ObjVector<MatOverride>& MatOverrides() { return mMatOverrides; }
  ObjVector<PresetOverride>& PresetOverrides() { return mPresetOverrides; }
  SpotlightDrawer* GetSpotlightDrawer() const { return mSpotlightDrawer; }
  RndMat* GlowMat() const { return mGlowMat; }
  const FilePath& HudFile() const { return mHudFile; }
  float BlurEnd() const { return mBlurEnd; }
  float BlurAmount() const { return mBlurAmount; }
  float BlurStartAlpha() const { return mBlurStartAlpha; }
  TaskUnits BlurUnits() const { return mBlurUnits; }
  // The timeline deltas gathered since the world last polled.
  const float* AccumulatedDeltas() const { return mDeltas; }

  // The factory, and no current world.
  static void Init();

 private:
  // Undoes (false) or applies (true) each list's overrides.
  void SyncHides(bool apply);
  void SyncCamShots(bool apply);
  void SyncBitmaps(bool apply);
  void SyncMats(bool apply);
  void SyncPresets(bool apply);
  // Every list's overrides.
  void SyncAll(bool apply);
  void DrawSplitWorld();
  // A list edited between undoing and applying its overrides.
  template <class List>
  bool SyncOverrideList(List& list, void (WorldDir::*sync)(bool), DataNode& val, DataArray* path, int i, PropOp op);
  void LoadOldBitmaps(BinStream& s);
  void LoadLegacyChar(BinStream& s, const FilePath& file);
  DataNode OnStartBlur(DataArray* msg);

  TaskUnits mBlurUnits;
  float mBlurEnd;
  float mBlurGrow;
  float mBlurAmount;
  float mBlurAlpha;
  float mBlurStartAlpha;
  ObjVector<PresetOverride> mPresetOverrides;
  ObjVector<BitmapOverride> mBitmapOverrides;
  ObjVector<MatOverride> mMatOverrides;
  ObjPtrList<RndDrawable> mHideOverrides;
  ObjPtrList<CamShot> mCamShotOverrides;
  ObjPtrList<RndDrawable> mPerPixelShows;
  ObjPtrList<RndDrawable> mPerPixelHides;
  ObjPtrList<WorldCrowd> mCrowds;
  ObjPtr<SpotlightDrawer> mSpotlightDrawer;
  RndMat* mGlowMat;
  FilePath mHudFile;
  CameraManager mCameraManager;
  LightPresetManager mLightPresetManager;
  bool mEchoMsgs;
  float mDeltas[kNumTaskUnits];
  bool mPollNow;
  float mSplitSamples[2];
  // The next drawable of the draw list a budgeted draw goes on from.
  int mBudgetPos;
  Timer* mWorldTimer;
  bool mWorldTimerFound;
  // The character files of the oldest revisions, between the two halves of a load.
  std::vector<FilePath> mLegacyFiles;
  // Overrides read by a loader still filling the directory, applied once it is done.
  bool mApplyPending;
};

bool PropSync(WorldDir::PresetOverride& o, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(WorldDir::BitmapOverride& o, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(WorldDir::MatOverride& o, DataNode& val, DataArray* path, int i, PropOp op);

// The current world, or null.
extern WorldDir* TheWorld;
