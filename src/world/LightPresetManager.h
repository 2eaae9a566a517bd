// LightPresetManager: each world's light show. It files the world's presets by category, picks a
// random one when the show asks for a category, and blends from the preset that was showing (the
// last) to the one replacing it (the next): over a duration on the beat clock, or at a fraction
// its caller sets (Interp). Scripted cues force one preset, or a fixed half-way blend of two,
// and hold it against the song's lighting events until released.
#pragma once

#include <unordered_map>
#include <vector>

#include "script/ObjPtr.h"
#include "util/Symbol.h"
#include "world/LightPreset.h"

class DataArray;
class DataNode;
class WorldDir;

class LightPresetManager {
 public:
  explicit LightPresetManager(WorldDir* owner);
  virtual ~LightPresetManager() {}
  LightPresetManager(const LightPresetManager&) = delete;
  LightPresetManager& operator=(const LightPresetManager&) = delete;

  // "toggle_lighting_events", "ignore_lighting_events"; anything else is unhandled.
  virtual DataNode Handle(DataArray* msg, bool warn);
  // Refiles the world's presets (of this platform) by category.
  void SyncObjects();
  void Enter();
  // Applies this frame's blend.
  void Poll();
  void Interp(Symbol last, Symbol next, float fraction);
  // A preset alone, blended in over duration beats and held; null releases a held one.
  void ForcePreset(LightPreset* preset, float duration);
  // A fixed half-way blend of two, held.
  void ForcePreset(LightPreset* a, LightPreset* b);
  void StartPreset(LightPreset* preset, bool asLast);
  void SelectPreset(LightPreset* preset, bool asLast);
  void SetPresetsEquivalent(bool lastFromNext);
  void SetLighting(Symbol category, bool asLast);
  LightPreset* PickRandomPreset();
  void UpdateOverlay() {}
  void ReportError() {}

  WorldDir* Owner() const { return mOwner; }
  LightPreset* LastPreset() const { return mLastPreset; }
  LightPreset* NextPreset() const { return mNextPreset; }
  float LastStart() const { return mLastStart; }
  float NextStart() const { return mNextStart; }
  bool Forced() const { return mForced; }
  float FixedBlend() const { return mFixedBlend; }
  float BlendDuration() const { return mBlendDuration; }
  bool NextApplied() const { return mNextApplied; }
  bool IgnoreLightingEvents() const { return mIgnoreLightingEvents; }
  Symbol Category() const { return mCategory; }
  const std::vector<ObjPtr<LightPreset>>* Presets(Symbol category) const;

 private:
  // Refiled by SyncObjects. Every pointer is held weakly, so that a preset deleted meanwhile is
  // never picked nor applied (it leaves an empty entry or slot, not a dangling one).
  std::unordered_map<const char*, std::vector<ObjPtr<LightPreset>>> mPresets;
  Symbol mCategory;
  WorldDir* mOwner;
  bool mForced;
  ObjPtr<LightPreset> mLastPreset;
  ObjPtr<LightPreset> mNextPreset;
  float mLastStart;
  float mNextStart;
  bool mNextApplied;
  float mFixedBlend;
  float mBlendDuration;
  bool mIgnoreLightingEvents;
};
