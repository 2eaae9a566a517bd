// LightPresetManager: picking, forcing and blending presets on the beat clock.
#include "world/LightPresetManager.h"

#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "util/ServiceLog.h"
#include "world/LightPreset.h"
#include "world/WorldDir.h"

// The state is two slots, last and next, each with its start beat. mFixedBlend is the next slot's
// weight when no timed fade runs, and mBlendDuration is nonzero while one does. The other methods
// set these; Poll turns them into blends.
LightPresetManager::LightPresetManager(WorldDir* owner)
    : mOwner(owner),
      mForced(false),
      mLastStart(0),
      mNextStart(0),
      mNextApplied(false),
      mFixedBlend(0),
      mBlendDuration(0),
      mIgnoreLightingEvents(false) {
  mPresets.reserve(100);
}

// Looks up without inserting, so an unknown category gives null. SyncObjects clears the map, so
// the pointer must not be kept across it.
const std::vector<ObjPtr<LightPreset>>* LightPresetManager::Presets(Symbol category) const {
  auto it = mPresets.find(category.Str());
  return it == mPresets.end() ? nullptr : &it->second;
}

void LightPresetManager::SyncObjects() {
  mPresets.clear();
  if (!mOwner) return;
  for (ObjDirItr<LightPreset> p(mOwner, true); p; ++p) {
    if (p->PlatformOk()) mPresets[p->Category().Str()].push_back(ObjPtr<LightPreset>(nullptr, p));
  }
}

void LightPresetManager::Enter() {
  mLastPreset = nullptr;
  mNextPreset = nullptr;
  mLastStart = mNextStart = 0;
  mNextApplied = false;
  mCategory = Symbol();
  mForced = false;
  mIgnoreLightingEvents = false;
  mBlendDuration = 0;
}

void LightPresetManager::StartPreset(LightPreset* preset, bool asLast) {
  // A forced preset holds both slots, so callers that force must clear mForced before coming here.
  if (mForced) return;
  (asLast ? mLastPreset : mNextPreset) = preset;
  if (preset) preset->StartAnim();
  (asLast ? mLastStart : mNextStart) = TheTaskMgr.Beat();
  mNextApplied = false;
  UpdateOverlay();
}

void LightPresetManager::SelectPreset(LightPreset* preset, bool asLast) {
  if (preset) {
    StartPreset(preset, asLast);
  } else {
    ReportError();
  }
}

// Copies the preset and its start beat without calling StartAnim, so no start message or trigger
// fires.
void LightPresetManager::SetPresetsEquivalent(bool lastFromNext) {
  if (lastFromNext) {
    mLastPreset = mNextPreset.Ptr();
    mLastStart = mNextStart;
  } else {
    mNextPreset = mLastPreset.Ptr();
    mNextStart = mLastStart;
  }
}

LightPreset* LightPresetManager::PickRandomPreset() {
  std::vector<ObjPtr<LightPreset>>& list = mPresets[mCategory.Str()];
  if (list.empty()) return nullptr;
  return list[LookRand().Int(0, int(list.size()))];
}

void LightPresetManager::SetLighting(Symbol category, bool asLast) {
  if (mIgnoreLightingEvents) return;
  // Set before the pick, which reads it. It is recorded even while a preset is forced, so
  // releasing the force picks from the latest category.
  mCategory = category;
  SelectPreset(PickRandomPreset(), asLast);
}

void LightPresetManager::Interp(Symbol last, Symbol next, float fraction) {
  if (mForced) return;
  mFixedBlend = last == next ? 0 : fraction;
  if (!mLastPreset) SetLighting(last, true);
  if (!mNextPreset) {
    if (mFixedBlend == 0) {
      SetPresetsEquivalent(false);
    } else {
      SetLighting(next, false);
    }
  }
  // A slot can still be empty here when its category has no presets or lighting events are
  // ignored.
  if (!mLastPreset || !mNextPreset) return;
  // Reuses a preset already showing before picking anew. With slots A and B and a call for B to C
  // at 0.3, B moves into the last slot and only C is picked.
  if (mLastPreset->Category() != last && mNextPreset->Category() == last) {
    SetPresetsEquivalent(true);
  } else if (mNextPreset->Category() != next && mLastPreset->Category() == next) {
    SetPresetsEquivalent(false);
  }
  if (mLastPreset->Category() != last) SetLighting(last, true);
  if (mFixedBlend == 0) {
    // Both slots show the last preset; a preset of the next category is picked once it shows.
    SetPresetsEquivalent(false);
  } else if (mNextPreset->Category() != next) {
    SetLighting(next, false);
  }
}

void LightPresetManager::ForcePreset(LightPreset* preset, float duration) {
  if (preset) {
    mBlendDuration = duration;
    mForced = false;
    StartPreset(preset, false);
    // Without a fade both slots hold the same preset, so nothing of the old one remains to blend
    // from.
    if (duration == 0) SetPresetsEquivalent(true);
    mFixedBlend = 0;
    mForced = true;
  } else if (mForced) {
    mForced = false;
    SelectPreset(PickRandomPreset(), true);
    SetPresetsEquivalent(false);
    mFixedBlend = 0;
  }
}

void LightPresetManager::ForcePreset(LightPreset* a, LightPreset* b) {
  if (a && b && a != b) {
    mBlendDuration = 0;
    mForced = false;
    StartPreset(a, true);
    StartPreset(b, false);
    mFixedBlend = 0.5f;
    mForced = true;
  } else {
    // Equal or single presets become an instant force, and two nulls release it. The float literal
    // matters: a plain 0 could also convert to a null pointer, making the overload ambiguous.
    ForcePreset(a ? a : b, 0.0f);
  }
}

void LightPresetManager::Poll() {
  ServiceLog("LightPresetManager::Poll");
  if (!mNextPreset) {
    UpdateOverlay();
    return;
  }
  const float now = TheTaskMgr.Beat();
  float f;
  if (mBlendDuration != 0 && mNextStart < now && now <= mNextStart + mBlendDuration) {
    // For a start at beat 16 and a duration of 4, beat 17 gives 0.25: the last preset is applied
    // at 0.75, then the next at 0.25.
    f = (now - mNextStart) / mBlendDuration;
  } else {
    f = mFixedBlend;
    mBlendDuration = 0;
  }
  if (f != 0 && mLastPreset) {
    mLastPreset->SetBlend(1 - f, false);
    // The last preset's script may have let the next one go.
    if (mNextPreset) mNextPreset->SetBlend(f, false);
    mNextApplied = false;
  } else {
    // The first pass at full weight always applies; later ones apply only if the preset's last
    // blend wasn't 1.
    mNextPreset->SetBlend(1, mNextApplied);
    mNextApplied = true;
  }
  UpdateOverlay();
}

DataNode LightPresetManager::Handle(DataArray* msg, bool) {
  static const Symbol sToggle("toggle_lighting_events"), sIgnore("ignore_lighting_events");
  const Symbol sel = Cvn::MsgSelector(msg);
  if (sel == sToggle) {
    mIgnoreLightingEvents = !mIgnoreLightingEvents;
    return DataNode(int(mIgnoreLightingEvents));
  }
  if (sel == sIgnore) {
    // The argument follows the selector at index 2; without one, events are no longer ignored.
    mIgnoreLightingEvents = msg->Size() > 2 && msg->Int(2) != 0;
    return DataNode(int(mIgnoreLightingEvents));
  }
  return DataNode(kDataUnhandled, 0);
}
