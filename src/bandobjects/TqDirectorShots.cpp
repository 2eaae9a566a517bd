// TqDirector: each frame's camera selection (the song animation advanced, a pending scene trigger
// applied, a shot picked or forced), the stage configurations the shots ask for, and the scene
// triggers that switch the dreamscape's worlds.
#include <algorithm>
#include <cstring>
#include <string>

#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/CameraManager.h"
#include "world/WorldDir.h"

namespace {
// The four bits the shot on screen and the next one compare.
constexpr int kDirectorAngleBits = 0xF000;
// The song animation runs at 30 frames a song second, never at frame 0 itself.
constexpr float kDirectorSongFps = 30.0f;
constexpr float kDirectorFirstFrame = 0.000001f;

CameraManager::PropertyFilter DirectorFlagsAny(int mask) {
  static const Symbol kFlagsAny("flags_any");
  CameraManager::PropertyFilter f;
  f.prop = DataNode(kFlagsAny);
  f.value = DataNode(1);
  f.mask = mask;
  return f;
}

bool DirectorStartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
}  // namespace

// ---- The frame's selection

DataNode TqDirector::OnSelectCamera(DataArray*) {
  // The song animation moves first, so any shot or trigger it sets on the director is acted on in
  // this same frame.
  if (!mDisabled && mSongAnim) {
    float frame = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * kDirectorSongFps;
    // Time at or before the song's start is held at the small positive first frame.
    mSongAnim->SetFrame(std::max(frame, kDirectorFirstFrame), 1.0f);
  }
  // The scene trigger may switch worlds, and FindNewShot searches the current world, so this has
  // to come before a shot is picked.
  if (mSceneTriggerDirty) SyncSceneTrigger();
  // A shot from OnCycleShot or OnForceShot goes ahead of picking and is used once.
  if (mNextShot) {
    SetNewShot(mNextShot);
    mNextShot = nullptr;
  } else if (mPickNewShot) {
    // The request is cleared even when picking is disabled, so it is dropped rather than kept for
    // later.
    mPickNewShot = false;
    if (!ShotsAndTriggersDisabled()) SetNewShot(FindNewShot());
  }
  return DataNode(0);
}

WorldDir* TqDirector::CameraSource() const {
  if (!mCurWorld) return nullptr;
  static const Symbol kScene("scene");
  // A world of type "scene" takes its shots from the greenscreen world instead of its own.
  return mCurWorld->Type() == kScene ? mGreenscreenWorld.Ptr() : mCurWorld.Ptr();
}

bool TqDirector::ShotsAndTriggersDisabled() const {
  return !TheWorld || mDisablePicking || TheWorld->GetCameraManager().FreeCam();
}

bool TqDirector::FacingCamera(Symbol category) {
  if (DirectorStartsWith(category.Str(), "dc_")) return true;
  for (const char* c : {"WIN", "LOSE", "INTRO_VENUE", "OUTRO_VENUE", "OUTRO_MULTI", "OUTRO_FINALE"}) {
    if (category == c) return true;
  }
  return false;
}

CamShot* TqDirector::FindNewShot() {
  if (mVenue == Symbol("blank")) return nullptr;
  WorldDir* source = CameraSource();
  if (!source) return nullptr;
  CamShot* onScreen = TheWorld ? TheWorld->GetCameraManager().CurrentShot() : nullptr;
  // The next shot must take at least one of the four angle bits the one on screen lacks.
  const int held = onScreen && !FacingCamera(mShot) ? onScreen->Flags() & kDirectorAngleBits : 0;
  std::vector<CameraManager::PropertyFilter> filters{DirectorFlagsAny(mConfiguration),
                                                     DirectorFlagsAny(kDirectorAngleBits & ~held)};
  if (IsDreamscape() && mSongPref) filters.push_back(DirectorFlagsAny(mSongPref->GetDreamscapeCamera()));
  if (CamShot* shot = source->GetCameraManager().FindCameraShot(mShot, filters)) return shot;
  // When no shot passes the filters, the first one that is not already on screen is taken,
  // whatever its category. A source whose only shot is on screen gives null.
  for (ObjDirItr<CamShot> it(source, true); it; ++it) {
    if (it != onScreen) return it;
  }
  return nullptr;
}

void TqDirector::SetNewShot(CamShot* shot) {
  mCurShot = shot;
  mPickNewShot = false;
  // The stage is rearranged before the camera cuts, so the new shot opens on the right
  // configuration. Without a waypoint configuration the dirty flag stays set for a later shot.
  if (mConfigurationDirty && mWaypointConfig) {
    mWaypointConfig->SetConfiguration(mConfiguration);
    mWaypointConfig->ViewConfiguration();
    mConfigurationDirty = false;
  }
  if (TheWorld) TheWorld->GetCameraManager().ForceCameraShot(mCurShot);
}

void TqDirector::SetShot(Symbol category) {
  mShot = category;
  // Only a request: the shot is chosen in the next OnSelectCamera, so several calls in one frame
  // lead to one pick.
  mPickNewShot = true;
  if (!IsDreamscape() || !mLyricConfigAnim) return;
  const int n = LyricShotNumber(category);
  // Moves the lyric displays to the placement RecordLyricConfig keyed for this shot number.
  if (n >= 0) mLyricConfigAnim->SetFrame(float(n), 1.0f);
}

CamShot* TqDirector::ShotAfter(CamShot* current, WorldDir* world) const {
  CamShot* first = nullptr;
  bool past = false;
  for (ObjDirItr<CamShot> it(world, true); it; ++it) {
    if (!first) first = it;
    // Unlike picking, cycling wants every configuration bit: for configuration 3 a shot with flags
    // 7 passes and one with 1 does not. This test precedes the one that sets past, so the current
    // shot cannot return itself here. When nothing follows, the cycle wraps to the world's first
    // shot, whatever its flags.
    if (past && (it->Flags() & mConfiguration) == mConfiguration) return it;
    if (it == current) past = true;
  }
  return first;
}

DataNode TqDirector::OnCycleShot(DataArray*) {
  WorldDir* source = CameraSource();
  if (!TheWorld || !source) return DataNode(0);
  mNextShot = ShotAfter(TheWorld->GetCameraManager().CurrentShot(), source);
  // Picking stays off so the chosen shot holds; otherwise the next category change would replace
  // it.
  mDisablePicking = mNextShot != nullptr;
  return DataNode(0);
}

DataNode TqDirector::OnForceShot(DataArray* msg) {
  WorldDir* source = CameraSource();
  if (!TheWorld || !source) return DataNode(0);
  const char* name = msg->Size() > 2 ? msg->Node(2).Evaluate().TextOrNull() : nullptr;
  // An empty, absent or unknown name gives null, which switches picking back on in the line after.
  mNextShot = name && *name ? source->Find<CamShot>(name, false) : nullptr;
  mDisablePicking = mNextShot != nullptr;
  return DataNode(0);
}

// ---- Stage configurations

void TqDirector::SetConfiguration(int bits) {
  // A forced configuration of 0 or more overrides whatever is asked for; a negative one means none
  // is forced.
  mConfiguration = mForceConfiguration >= 0 ? mForceConfiguration : bits;
  mConfigurationDirty = true;
}

void TqDirector::SetForceConfiguration(int bits) {
  mForceConfiguration = bits;
  // Passing 0 lets the forced value through. When the force is lifted with a negative value, the
  // configuration becomes 0 until SetConfiguration is called again.
  SetConfiguration(0);
  mPickNewShot = true;
  // Applied at once rather than at the next shot, which is why the dirty flag is cleared here as
  // well.
  if (mWaypointConfig) {
    mWaypointConfig->SetConfiguration(mConfiguration);
    mWaypointConfig->ViewConfiguration();
    mConfigurationDirty = false;
  }
}

// ---- Scene triggers

void TqDirector::SetSceneTrigger(Symbol trigger) {
  if (!IsDreamscape()) return;
  mSceneTrigger = trigger;
  // The switch itself waits for OnSelectCamera, so the last trigger set in a frame is the one
  // applied.
  mSceneTriggerDirty = true;
}

// Cuts at the first underscore: "alpha_big_burst" leaves "alpha" in the buffer and returns
// "big_burst". Without an underscore the buffer holds the whole text and the result is null. The
// result points into the buffer and lives only as long; the buffer needs size + 1 bytes.
const char* TqDirector::SplitSceneTrigger(const char* text, char* buffer, int size) {
  std::strncpy(buffer, text, size_t(size));
  buffer[size] = '\0';
  char* split = std::strchr(buffer, '_');
  if (!split) return nullptr;
  *split = '\0';
  return split + 1;
}

void TqDirector::SyncSceneTrigger() {
  // Cleared ahead of the checks, so a trigger that comes up while triggers are disabled is
  // dropped.
  mSceneTriggerDirty = false;
  if (ShotsAndTriggersDisabled()) return;
  if (!IsDreamscape()) {
    if (!mVenues.empty()) {
      SetNewWorld(mVenues.front());
      if (mCurWorld) SetCrowdAudioBank(mCurWorld->Name());
    }
    return;
  }
  char world[256];
  const char* trigger = SplitSceneTrigger(mSceneTrigger.Str(), world, sizeof(world) - 1);
  // An empty world part keeps the present venue.
  if (world[0]) SetNewVenue(Symbol(world));
  // A forced trigger stays in force.
  if (!mForceTrigger.Null()) return;
  // The trigger in force is reset before its successor is looked up, so two scene triggers do not
  // run together.
  if (mSceneTrig) {
    mSceneTrig->BasicReset();
    mSceneTrig = nullptr;
  }
  if (!mCurWorld || !trigger) return;
  mSceneTrig = mCurWorld->Find<EventTrigger>(MakeString("%s.trig", trigger), false);
  if (mSceneTrig) {
    mSceneTrig->Trigger();
  } else {
    TheDebug.Notify(kNoticeWorld, "%s: no scene trigger \"%s.trig\" in %s", Cvn::PathName(this), trigger,
                    Cvn::PathName(mCurWorld));
  }
}

void TqDirector::ForceTrigger(Symbol trigger) {
  // The name is used whole, with no ".trig" added as in SyncSceneTrigger. While it is set,
  // SyncSceneTrigger still changes venues but leaves triggers alone; an empty symbol lifts it.
  mForceTrigger = trigger;
  if (!IsDreamscape() || !mCurWorld) return;
  if (mSceneTrig) mSceneTrig->BasicReset();
  mSceneTrig = trigger.Null() ? nullptr : mCurWorld->Find<EventTrigger>(trigger.Str(), false);
  if (mSceneTrig) mSceneTrig->Trigger();
}

void TqDirector::AddSceneTriggers(WorldDir* world, std::vector<Symbol>& list) const {
  list.push_back(Symbol(world->Name()));
  for (ObjDirItr<EventTrigger> t(world, true); t; ++t) {
    const char* name = t->Name();
    if (DirectorStartsWith(name, "ns_")) continue;
    std::string entry = std::string(world->Name()) + "_" + name;
    // Drops the extension: "alpha_burst.trig" has 16 characters, less 10 for "burst.trig" plus 5
    // for "burst" leaves 11, "alpha_burst". That is the form SplitSceneTrigger takes apart.
    entry.resize(entry.size() - std::strlen(name) + std::strcspn(name, "."));
    list.push_back(Symbol(entry.c_str()));
  }
}

DataNode TqDirector::OnGetSceneTriggers(DataArray*) {
  std::vector<Symbol> names;
  if (IsDreamscape()) {
    for (int i = 0; i < kNumVenueSlots; i++) {
      WorldDir* w = SlotWorld(kFirstVenueSlot + i);
      if (w && w->Name() != Symbol("greenscreen")) AddSceneTriggers(w, names);
    }
    for (int i = 0; i < kNumSceneSlots; i++) {
      if (WorldDir* w = SlotWorld(kFirstSceneSlot + i)) AddSceneTriggers(w, names);
    }
    if (mSongPref) {
      for (const TqSongPref::SceneGroup& g : mSongPref->GetSceneGroups()) names.push_back(g.mName);
    }
    // Compared by text, so the list reads alphabetically.
    std::stable_sort(names.begin(), names.end(),
                     [](Symbol a, Symbol b) { return std::strcmp(a.Str(), b.Str()) < 0; });
  }
  DataArrayPtr out;
  out->Resize(int(names.size()) + 1);
  // Entry 0 is an empty choice; outside the dreamscape it is the only one.
  out->Node(0) = DataNode(Symbol());
  for (size_t i = 0; i < names.size(); i++) out->Node(int(i) + 1) = DataNode(names[i]);
  return DataNode(out);
}
