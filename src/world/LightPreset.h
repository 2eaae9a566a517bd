// LightPreset: one complete lighting look of a venue. For every spotlight, environment, light and
// spotlight drawer of the scene it keeps the values this look gives them; the preset manager
// picks presets by category and cross-fades them, each application moving the objects that opted
// in toward the recorded values by a blend (1 lands on them). Colours go through the preset's hue
// while the world's overrides lend it one. A preset can capture the scene's current lighting
// ("set_preset"), and a spotlight can push its own state into every preset of its directory.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "render/Env.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"
#include "world/LightHue.h"

class EventTrigger;
class RndLight;
class Spotlight;
class SpotlightDrawer;

class LightPreset : public virtual Cvn::Object {
  OBJ_CLASS(LightPreset)

 public:
  static constexpr int kRev = 14;
  enum PresetObject { kPresetSpotlight = 0, kPresetSpotlightDrawer = 1, kPresetEnv = 2, kPresetLight = 3 };

  struct SpotlightEntry {
    enum Flags : uint8_t { kFlareEnabled = 1, kTargetResolved = 2 };
    explicit SpotlightEntry(Cvn::Object* owner) : mTarget(owner), mOwner(owner) {}
    SpotlightEntry(const SpotlightEntry& e) = default;
    SpotlightEntry& operator=(const SpotlightEntry& e);
    // The orientation that aims s at the entry's target (or its subpart).
    void CalculateDirection(Spotlight* s, Cvn::Quat& out) const;

    float mIntensity = 0;
    uint32_t mColor = 0;
    uint8_t mFlags = kFlareEnabled | kTargetResolved;
    ObjPtr<RndTransformable> mTarget;
    Symbol mTargetSubpart;
    Cvn::Quat mRotation;
    // Only what the "rotation" property reads and writes: made again from mRotation on each access.
    Cvn::Matrix3 mRotationMatrix;
    Cvn::Object* mOwner;
  };
  struct EnvironmentEntry {
    explicit EnvironmentEntry(Cvn::Object* owner) : mOwner(owner) {}
    Cvn::Color mAmbientColor;
    bool mFogEnable = false;
    float mFogStart = 0;
    float mFogEnd = 0;
    Cvn::Color mFogColor;
    Cvn::Object* mOwner;
  };
  struct EnvLightEntry {
    explicit EnvLightEntry(Cvn::Object* owner) : mOwner(owner) { mRotation.Reset(); }
    Cvn::Quat mRotation;
    Vector3 mPosition;
    Cvn::Color mColor;
    float mRange = 0;
    int mType = 0;
    // As a spotlight entry's.
    Cvn::Matrix3 mRotationMatrix;
    Cvn::Object* mOwner;
  };
  struct SpotlightDrawerEntry {
    explicit SpotlightDrawerEntry(Cvn::Object* owner) : mOwner(owner) {}
    float mTotal = 1;
    float mBaseIntensity = 0.1f;
    float mSmokeIntensity = 0.5f;
    Cvn::Object* mOwner;
  };

  // The objects of one kind: the preset is registered with each, and each is kept beside the
  // object it was taken as, so that a deleted one is found while it is being torn down.
  template <class T>
  class ObjList {
   public:
    int size() const { return int(mObjs.size()); }
    bool empty() const { return mObjs.empty(); }
    T* operator[](int i) const { return mObjs[i].obj; }
    int Find(const Cvn::Object* base) const {
      for (int i = 0; i < size(); i++) {
        if (mObjs[i].base == base) return i;
      }
      return -1;
    }
    int Find(T* t) const { return t ? Find(static_cast<Cvn::Object*>(t)) : -1; }
    void push_back(T* t, LightPreset* holder) {
      if (t) t->AddRef(holder);
      mObjs.push_back({t, t});
    }
    void Set(int i, T* t, LightPreset* holder) {
      if (mObjs[i].base) mObjs[i].base->Release(holder);
      if (t) t->AddRef(holder);
      mObjs[i] = {t, t};
    }
    // The object leaves without being told (it is being deleted).
    void Forget(int i) { mObjs.erase(mObjs.begin() + i); }
    void erase(int i, LightPreset* holder) {
      if (mObjs[i].base) mObjs[i].base->Release(holder);
      mObjs.erase(mObjs.begin() + i);
    }
    void clear(LightPreset* holder) {
      for (auto& o : mObjs) {
        if (o.base) o.base->Release(holder);
      }
      mObjs.clear();
    }

   private:
    struct Slot {
      T* obj;
      Cvn::Object* base;
    };
    std::vector<Slot> mObjs;
  };

  LightPreset();
  ~LightPreset() override;

  // The revision-14 form (so that a scene holding presets saves whole); every older revision
  // loads, a newer one is refused with a notice.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // ---- Applying ---------------------------------------------------------------------------
  // The manager starts it: the next SetBlend always applies; "start_anim"; the trigger fires.
  void StartAnim();
  // Applies at the blend unless onlyIfChanged and it is the last one applied; "on_set_blend".
  void SetBlend(float blend, bool onlyIfChanged);
  void Animate(float blend);
  void TranslateColor(const Cvn::Color& in, Cvn::Color& out) const;

  // ---- Capturing --------------------------------------------------------------------------
  void SetSpotlight(Spotlight* s, int mask);
  void SyncTargets();
  void SyncNewSpotlights();
  void UpdateState();
  void UpdateStateOwner();
  void Clear();
  void AddSpotlight(Spotlight* s, bool dark);
  void AddEnvironment(RndEnviron* e);
  void AddLight(RndLight* l);
  void AddSpotlightDrawer(SpotlightDrawer* d);
  void RemoveSpotlight(int i);
  void RemoveEnvironment(int i);
  void RemoveLight(int i);
  void RemoveSpotlightDrawer(int i);

  bool PlatformOk() const { return mPlatformOnly == 0 || mPlatformOnly == 5; }
  Symbol Category() const { return mCategory; }
  void SetCategory(Symbol c) { mCategory = c; }
  int PlatformOnly() const { return mPlatformOnly; }
  void SetPlatformOnly(int p) { mPlatformOnly = p; }
  const String& Description() const { return mDescription; }
  bool Locked() const { return mLocked; }
  float LastBlend() const { return mLastBlend; }
  LightHue* Hue() const { return mHue; }
  void SetHue(LightHue* hue) { mHue = hue; }
  EventTrigger* Trigger() const { return mTrigger; }

  const ObjList<Spotlight>& Spotlights() const { return mSpotlights; }
  const ObjList<RndEnviron>& Environments() const { return mEnvironments; }
  const ObjList<RndLight>& Lights() const { return mLights; }
  const ObjList<SpotlightDrawer>& SpotlightDrawers() const { return mSpotlightDrawers; }
  ObjVector<SpotlightEntry>& SpotlightEntries() { return mSpotlightEntries; }
  ObjVector<EnvironmentEntry>& EnvironmentEntries() { return mEnvironmentEntries; }
  ObjVector<EnvLightEntry>& LightEntries() { return mLightEntries; }
  ObjVector<SpotlightDrawerEntry>& SpotlightDrawerEntries() { return mSpotlightDrawerEntries; }

  // The name of the object of a kind at an index, as the entries' name properties read it.
  static const char* GetName(Cvn::Object* owner, int index, PresetObject kind);

 private:
  void FillSpotPresetData(Spotlight* s, SpotlightEntry& e, int mask);
  void FillEnvPresetData(RndEnviron* env, EnvironmentEntry& e);
  void FillLightPresetData(RndLight* l, EnvLightEntry& e);
  void FillSpotlightDrawerPresetData(SpotlightDrawer* d, SpotlightDrawerEntry& e);
  void AnimateSpotFromPreset(Spotlight* s, const SpotlightEntry& e, float t);
  void AnimateEnvFromPreset(RndEnviron* env, const EnvironmentEntry& e, float t);
  void AnimateLightFromPreset(RndLight* l, const EnvLightEntry& e, float t);
  void AnimateSpotlightDrawerFromPreset(SpotlightDrawer* d, const SpotlightDrawerEntry& e, float t);
  void LoadSpotEntries(BinStream& s, int rev, ObjVector<SpotlightEntry>& out);
  void LoadEntryLists(BinStream& s, int rev, bool keyframe, String* desc, bool keep);
  DataNode OnSetPreset(DataArray* msg);
  DataNode OnViewPreset(DataArray* msg);

  String mDescription;
  ObjList<Spotlight> mSpotlights;
  ObjList<RndEnviron> mEnvironments;
  ObjList<RndLight> mLights;
  ObjList<SpotlightDrawer> mSpotlightDrawers;
  Symbol mCategory;
  int mPlatformOnly;
  ObjPtr<EventTrigger> mTrigger;
  ObjVector<SpotlightEntry> mSpotlightEntries;
  ObjVector<EnvironmentEntry> mEnvironmentEntries;
  ObjVector<EnvLightEntry> mLightEntries;
  ObjVector<SpotlightDrawerEntry> mSpotlightDrawerEntries;
  float mLastBlend;
  bool mLocked;
  // Lent by the world's preset overrides; not copied, not loaded. Held weakly, so a hue deleted
  // while lent leaves none rather than a dangling one.
  ObjPtr<LightHue> mHue;
};

bool PropSync(LightPreset::SpotlightEntry& e, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(LightPreset::EnvironmentEntry& e, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(LightPreset::EnvLightEntry& e, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(LightPreset::SpotlightDrawerEntry& e, DataNode& val, DataArray* path, int i, PropOp op);
