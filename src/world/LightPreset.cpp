// LightPreset: its lists, capture from the scene, the stored form and the script face.
#include "world/LightPreset.h"

#include "character/Character.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Lit.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "world/LightHue.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

// Records a lighting state in four paired lists: slot i of an object list belongs to entry i of
// the matching entry list, so additions, removals and deletions touch both. SyncTargets and
// UpdateState capture from the scene through the Fill methods, and OnSetPreset then calls Animate.
// Save writes entries and object names apart; Load reads them in that order, evens out their
// lengths and drops slots with nothing to drive. Each entry's mOwner leads back to its preset, and
// UpdateStateOwner renews it after copies and loads so that scripts can read the object's name.
LightPreset::SpotlightEntry& LightPreset::SpotlightEntry::operator=(const SpotlightEntry& e) {
  // mOwner and mRotationMatrix are left out: the first belongs to the preset holding the entry,
  // and the second is made again from mRotation when a script reads it.
  mIntensity = e.mIntensity;
  mColor = e.mColor;
  mFlags = e.mFlags;
  mTarget = e.mTarget.Ptr();
  mTargetSubpart = e.mTargetSubpart;
  mRotation = e.mRotation;
  return *this;
}

LightPreset::LightPreset()
    : mPlatformOnly(0),
      mTrigger(this),
      mSpotlightEntries(this),
      mEnvironmentEntries(this),
      mLightEntries(this),
      mSpotlightDrawerEntries(this),
      mLastBlend(-1),
      mLocked(false),
      mHue(this) {}

LightPreset::~LightPreset() { Clear(); }

// ---- Lists ----------------------------------------------------------------------------------

void LightPreset::Clear() {
  // Only the object lists are emptied. The entries stay, so the two sides differ in length until
  // the caller assigns new entries, as Copy does.
  mSpotlights.clear(this);
  mEnvironments.clear(this);
  mLights.clear(this);
  mSpotlightDrawers.clear(this);
}

void LightPreset::Replace(Cvn::Object* from, Cvn::Object* to) {
  Cvn::Object::Replace(from, to);
  // The first list holding from decides; a deleted object leaves with its entry.
  auto act = [&](auto& list, auto& entries, auto* typed) {
    int i = list.Find(from);
    if (i < 0) return false;
    using T = std::remove_pointer_t<decltype(typed)>;
    // A deletion takes slot and entry out together. A replacement keeps the entry, so its recorded
    // values pass to the new object.
    if (!to) {
      list.Forget(i);
      entries.erase(entries.begin() + i);
    } else {
      T* t = dynamic_cast<T*>(to);
      // An object of another type makes the cast null; the empty slot still keeps later entries on
      // their index.
      list.Set(i, t, this);
    }
    return true;
  };
  if (act(mSpotlights, mSpotlightEntries, static_cast<Spotlight*>(nullptr))) return;
  if (act(mEnvironments, mEnvironmentEntries, static_cast<RndEnviron*>(nullptr))) return;
  if (act(mLights, mLightEntries, static_cast<RndLight*>(nullptr))) return;
  act(mSpotlightDrawers, mSpotlightDrawerEntries, static_cast<SpotlightDrawer*>(nullptr));
}

void LightPreset::AddSpotlight(Spotlight* s, bool dark) {
  mSpotlights.push_back(s, this);
  SpotlightEntry e(this);
  // A null object still gets an entry, which keeps the two lists in step. The mask -1 has all bits
  // set, so everything is captured.
  if (s) FillSpotPresetData(s, e, -1);
  // Only intensity and colour are blanked; target, rotation and flare stay as captured.
  if (dark) {
    e.mIntensity = 0;
    e.mColor = 0;
  }
  mSpotlightEntries.push_back(e);
}

void LightPreset::AddEnvironment(RndEnviron* env) {
  mEnvironments.push_back(env, this);
  EnvironmentEntry e(this);
  if (env) FillEnvPresetData(env, e);
  mEnvironmentEntries.push_back(e);
}

void LightPreset::AddLight(RndLight* l) {
  mLights.push_back(l, this);
  EnvLightEntry e(this);
  if (l) FillLightPresetData(l, e);
  mLightEntries.push_back(e);
}

void LightPreset::AddSpotlightDrawer(SpotlightDrawer* d) {
  mSpotlightDrawers.push_back(d, this);
  SpotlightDrawerEntry e(this);
  if (d) FillSpotlightDrawerPresetData(d, e);
  mSpotlightDrawerEntries.push_back(e);
}

void LightPreset::RemoveSpotlight(int i) {
  if (i < 0 || i >= mSpotlights.size()) return;
  if (i < int(mSpotlightEntries.size())) mSpotlightEntries.erase(mSpotlightEntries.begin() + i);
  mSpotlights.erase(i, this);
}

void LightPreset::RemoveEnvironment(int i) {
  if (i < 0 || i >= mEnvironments.size()) return;
  if (i < int(mEnvironmentEntries.size())) mEnvironmentEntries.erase(mEnvironmentEntries.begin() + i);
  mEnvironments.erase(i, this);
}

void LightPreset::RemoveLight(int i) {
  if (i < 0 || i >= mLights.size()) return;
  if (i < int(mLightEntries.size())) mLightEntries.erase(mLightEntries.begin() + i);
  mLights.erase(i, this);
}

void LightPreset::RemoveSpotlightDrawer(int i) {
  if (i < 0 || i >= mSpotlightDrawers.size()) return;
  if (i < int(mSpotlightDrawerEntries.size())) mSpotlightDrawerEntries.erase(mSpotlightDrawerEntries.begin() + i);
  mSpotlightDrawers.erase(i, this);
}

void LightPreset::UpdateStateOwner() {
  // GetName works through mOwner, and assigning a SpotlightEntry does not carry it over, so it is
  // set again here.
  for (auto& e : mSpotlightEntries) e.mOwner = this;
  for (auto& e : mEnvironmentEntries) e.mOwner = this;
  for (auto& e : mLightEntries) e.mOwner = this;
  for (auto& e : mSpotlightDrawerEntries) e.mOwner = this;
}

// ---- Capture --------------------------------------------------------------------------------

void LightPreset::FillSpotPresetData(Spotlight* s, SpotlightEntry& e, int mask) {
  e.mOwner = this;
  // Bit 0 selects intensity and colour, bit 1 target and rotation; a part whose bit is clear keeps
  // what the entry already holds.
  if (mask & 1) {
    e.mIntensity = s->Intensity();
    const Cvn::Color& c = s->Color();
    e.mColor = SpotlightPackColor(c.r, c.g, c.b);
  }
  if (mask & 2) {
    e.mTarget = s->Target();
    e.mTargetSubpart = s->TargetSubpart();
    // Target and rotation exclude each other: an aimed spotlight stores a zero rotation, a free
    // one its local matrix as a quaternion.
    if (e.mTarget) {
      e.mRotation.Set(0, 0, 0, 0);
    } else {
      e.mRotation.Set(s->LocalXfm().m);
    }
  }
  if (mask != 0 && s->FlareEnabled()) e.mFlags |= SpotlightEntry::kFlareEnabled;
}

void LightPreset::FillEnvPresetData(RndEnviron* env, EnvironmentEntry& e) {
  e.mOwner = this;
  e.mAmbientColor = env->AmbientColor();
  e.mFogEnable = env->FogEnable();
  e.mFogStart = env->FogStart();
  e.mFogEnd = env->FogEnd();
  e.mFogColor = env->FogColor();
}

void LightPreset::FillLightPresetData(RndLight* l, EnvLightEntry& e) {
  e.mOwner = this;
  e.mColor = l->GetColor();
  // Taken in world space, unlike a spotlight's rotation.
  const Transform& w = l->WorldXfm();
  e.mRotation.Set(w.m);
  e.mPosition = w.v;
  e.mRange = l->Range();
  e.mType = l->GetType();
}

void LightPreset::FillSpotlightDrawerPresetData(SpotlightDrawer* d, SpotlightDrawerEntry& e) {
  e.mOwner = this;
  e.mTotal = d->Total();
  e.mBaseIntensity = d->BaseIntensity();
  e.mSmokeIntensity = d->SmokeIntensity();
}

void LightPreset::SetSpotlight(Spotlight* s, int mask) {
  if (!s) return;
  int i = mSpotlights.Find(s);
  if (i < 0) {
    // A spotlight new to the preset is captured in full here, whatever mask asks for; the mask
    // limits only later captures.
    AddSpotlight(s, false);
    i = mSpotlights.size() - 1;
  }
  if (i < int(mSpotlightEntries.size())) FillSpotPresetData(s, mSpotlightEntries[i], mask);
}

void LightPreset::SyncTargets() {
  ObjectDir* dir = Dir();
  if (dir) {
    for (ObjDirItr<Spotlight> s(dir, true); s; ++s) {
      if (mSpotlights.Find(s) < 0) AddSpotlight(s, false);
    }
    for (ObjDirItr<RndEnviron> e(dir, true); e; ++e) {
      if (mEnvironments.Find(e) < 0) AddEnvironment(e);
      // Lights are found only through the environments that list them, so one listed by none is
      // not added.
      for (RndLight* l : e->Lights()) {
        if (l && mLights.Find(l) < 0) AddLight(l);
      }
    }
    for (ObjDirItr<SpotlightDrawer> d(dir, true); d; ++d) {
      if (mSpotlightDrawers.Find(d) < 0) AddSpotlightDrawer(d);
    }
  }
  UpdateStateOwner();
}

void LightPreset::SyncNewSpotlights() {
  ObjectDir* dir = Dir();
  if (!dir) return;
  for (ObjDirItr<Spotlight> s(dir, true); s; ++s) {
    // Added dark, so a spotlight the preset has not recorded comes in at zero intensity instead of
    // with its present scene value.
    if (mSpotlights.Find(s) < 0) AddSpotlight(s, true);
  }
}

void LightPreset::UpdateState() {
  // Each loop stops at the shorter of its two lists, and a null slot keeps its recorded values.
  for (int i = 0; i < mSpotlights.size() && i < int(mSpotlightEntries.size()); i++) {
    if (mSpotlights[i]) FillSpotPresetData(mSpotlights[i], mSpotlightEntries[i], -1);
  }
  for (int i = 0; i < mEnvironments.size() && i < int(mEnvironmentEntries.size()); i++) {
    if (mEnvironments[i]) FillEnvPresetData(mEnvironments[i], mEnvironmentEntries[i]);
  }
  for (int i = 0; i < mLights.size() && i < int(mLightEntries.size()); i++) {
    if (mLights[i]) FillLightPresetData(mLights[i], mLightEntries[i]);
  }
  for (int i = 0; i < mSpotlightDrawers.size() && i < int(mSpotlightDrawerEntries.size()); i++) {
    if (mSpotlightDrawers[i]) FillSpotlightDrawerPresetData(mSpotlightDrawers[i], mSpotlightDrawerEntries[i]);
  }
}

// ---- Copy -----------------------------------------------------------------------------------

void LightPreset::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const LightPreset* p = dynamic_cast<const LightPreset*>(from);
  // Copying from itself would clear the lists before they are read.
  if (!p || p == this) return;
  Clear();
  for (int i = 0; i < p->mSpotlights.size(); i++) mSpotlights.push_back(p->mSpotlights[i], this);
  for (int i = 0; i < p->mEnvironments.size(); i++) mEnvironments.push_back(p->mEnvironments[i], this);
  for (int i = 0; i < p->mLights.size(); i++) mLights.push_back(p->mLights[i], this);
  for (int i = 0; i < p->mSpotlightDrawers.size(); i++) mSpotlightDrawers.push_back(p->mSpotlightDrawers[i], this);
  mSpotlightEntries = p->mSpotlightEntries;
  mEnvironmentEntries = p->mEnvironmentEntries;
  mLightEntries = p->mLightEntries;
  mSpotlightDrawerEntries = p->mSpotlightDrawerEntries;
  // The assigned entries may still point at p, and GetName would then look names up in p's lists.
  UpdateStateOwner();
  mCategory = p->mCategory;
  mTrigger = p->mTrigger.Ptr();
  mLocked = p->mLocked;
  mPlatformOnly = p->mPlatformOnly;
  mDescription = p->mDescription;
}

// ---- Stored form ----------------------------------------------------------------------------

namespace {
// Save writes this many zero words after the drawer entries and LoadEntryLists skips as many, so
// both must use the one constant.
constexpr int kPresetNineWords = 9;

// A null slot is written as an empty name, which PresetLoadNames turns back into a null slot, so
// positions hold.
const char* PresetObjName(Cvn::Object* o) { return o ? o->Name() : ""; }

template <class T>
void PresetSaveNames(BinStream& s, const LightPreset::ObjList<T>& list) {
  s << int32_t(list.size());
  for (int i = 0; i < list.size(); i++) s << PresetObjName(list[i]);
}

// Each name of the count is looked up in the preset's directory; a missing one is a null slot.
template <class T>
void PresetLoadNames(BinStream& s, LightPreset::ObjList<T>& list, LightPreset* p) {
  uint32_t n = 0;
  s >> n;
  for (uint32_t k = 0; k < n && !s.Fail(); k++) {
    char name[128];
    s.ReadString(name, sizeof(name));
    if (s.Fail()) break;
    ObjectDir* dir = p->Dir();
    T* t = dir && name[0] ? dynamic_cast<T*>(dir->FindObject(name, false)) : nullptr;
    // Pushed even when null, because entries are matched by position; Load later removes the empty
    // slots with their entries.
    list.push_back(t, p);
  }
}

// The count only limits the loop and reserves nothing, so with a count that is too large the loop
// ends when the stream fails. An element cut short is dropped.
template <class E, class F>
void PresetLoadList(BinStream& s, ObjVector<E>& out, F read) {
  out.clear();
  uint32_t n = 0;
  s >> n;
  for (uint32_t k = 0; k < n && !s.Fail(); k++) {
    E e = out.MakeElem();
    read(e);
    if (!s.Fail()) out.push_back(e);
  }
}

void PresetSkipWords(BinStream& s, int n) {
  int32_t unused;
  for (int k = 0; k < n; k++) s >> unused;
}

void PresetSaveColor(BinStream& s, const Cvn::Color& c) { s << c.r << c.g << c.b << c.a; }
}  // namespace

// The order is the format: entries for all four kinds, the zero words, three name lists, the
// single fields, and the drawer names last. Load reads the same sequence from revision 14 on.
void LightPreset::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << mDescription;
  s << int32_t(mSpotlightEntries.size());
  for (const SpotlightEntry& e : mSpotlightEntries) {
    Cvn::Color c;
    SpotlightUnpackColor(e.mColor, c);
    s << e.mIntensity << e.mRotation;
    PresetSaveColor(s, c);
    s << PresetObjName(e.mTarget.Ptr()) << e.mTargetSubpart << bool(e.mFlags & SpotlightEntry::kFlareEnabled);
  }
  s << int32_t(mEnvironmentEntries.size());
  for (const EnvironmentEntry& e : mEnvironmentEntries) {
    PresetSaveColor(s, e.mAmbientColor);
    s << e.mFogEnable << e.mFogStart << e.mFogEnd;
    PresetSaveColor(s, e.mFogColor);
  }
  s << int32_t(mLightEntries.size());
  for (const EnvLightEntry& e : mLightEntries) {
    s << e.mRotation << e.mPosition;
    PresetSaveColor(s, e.mColor);
    s << e.mRange << int32_t(e.mType);
  }
  s << int32_t(mSpotlightDrawerEntries.size());
  for (const SpotlightDrawerEntry& e : mSpotlightDrawerEntries) s << e.mBaseIntensity << e.mSmokeIntensity << e.mTotal;
  for (int k = 0; k < kPresetNineWords; k++) s << int32_t(0);
  PresetSaveNames(s, mSpotlights);
  PresetSaveNames(s, mEnvironments);
  PresetSaveNames(s, mLights);
  s << mCategory << mTrigger << mLocked << int32_t(mPlatformOnly);
  PresetSaveNames(s, mSpotlightDrawers);
}

void LightPreset::LoadSpotEntries(BinStream& s, int rev, ObjVector<SpotlightEntry>& out) {
  PresetLoadList(s, out, [&](SpotlightEntry& e) {
    Cvn::Color c;
    s >> e.mIntensity >> e.mRotation >> c.r >> c.g >> c.b >> c.a;
    e.mColor = SpotlightPackColor(c.r, c.g, c.b);
    char name[128];
    s.ReadString(name, sizeof(name));
    s >> e.mTargetSubpart;
    // Before revision 2 no flare byte is stored, and the flag stays as the new entry has it.
    if (rev >= 2) {
      uint8_t flare = 1;
      s >> flare;
      e.mFlags = flare ? e.mFlags | SpotlightEntry::kFlareEnabled : e.mFlags & ~SpotlightEntry::kFlareEnabled;
    }
    if (rev >= 2 && rev <= 8) PresetSkipWords(s, 1);
    ObjectDir* dir = Dir();
    e.mTarget = dir && name[0] ? dynamic_cast<RndTransformable*>(dir->FindObject(name, false)) : nullptr;
    // A cleared kTargetResolved marks a target that was named but not found, as against none being
    // named.
    if (name[0] && !e.mTarget) e.mFlags &= ~SpotlightEntry::kTargetResolved;
    static const Symbol sPelvis("bone_pelvis.mesh");
    // Up to revision 7 a character target is aimed at its pelvis mesh when it has one, whatever
    // subpart was stored; from revision 8 the stored subpart stands.
    if (rev <= 7) {
      Character* ch = dynamic_cast<Character*>(e.mTarget.Ptr());
      if (ch && e.mTargetSubpart != sPelvis && ch->FindObject(sPelvis.Str(), false)) e.mTargetSubpart = sPelvis;
    }
    // A target, found or missing, takes the place of a rotation, so the stored rotation is zeroed
    // in both cases.
    if (e.mTarget || !(e.mFlags & SpotlightEntry::kTargetResolved)) e.mRotation.Set(0, 0, 0, 0);
  });
}

void LightPreset::LoadEntryLists(BinStream& s, int rev, bool keyframe, String* desc, bool keep) {
  // Reading goes to local lists even when keep is false, because the stream must still move past
  // the block; the members change only when keep is true.
  ObjVector<SpotlightEntry> spots(this);
  ObjVector<EnvironmentEntry> envs(this);
  ObjVector<EnvLightEntry> lights(this);
  ObjVector<SpotlightDrawerEntry> drawers(this);
  String text;
  float unused = 0;
  // A keyframe, the older form, opens with two unneeded numbers; the present form opens with the
  // text, which a keyframe holds after its lights and only from revision 6.
  if (keyframe) s >> unused >> unused;
  if (!keyframe) s >> text;
  LoadSpotEntries(s, rev, spots);
  PresetLoadList(s, envs, [&](EnvironmentEntry& e) {
    s >> e.mAmbientColor.r >> e.mAmbientColor.g >> e.mAmbientColor.b >> e.mAmbientColor.a >> e.mFogEnable >>
        e.mFogStart >> e.mFogEnd >> e.mFogColor.r >> e.mFogColor.g >> e.mFogColor.b >> e.mFogColor.a;
  });
  PresetLoadList(s, lights, [&](EnvLightEntry& e) {
    int32_t type = 0;
    s >> e.mRotation >> e.mPosition >> e.mColor.r >> e.mColor.g >> e.mColor.b >> e.mColor.a >> e.mRange >> type;
    e.mColor.a = 1;
    e.mType = type;
  });
  if (keyframe && rev >= 6) s >> text;
  if (!keyframe || rev >= 10) {
    PresetLoadList(s, drawers, [&](SpotlightDrawerEntry& e) { s >> e.mBaseIntensity >> e.mSmokeIntensity >> e.mTotal; });
  }
  if (!keyframe || rev >= 12) PresetSkipWords(s, kPresetNineWords);
  if (!keep) return;
  mSpotlightEntries = spots;
  mEnvironmentEntries = envs;
  mLightEntries = lights;
  mSpotlightDrawerEntries = drawers;
  // A keyframe older than revision 6 has no text, so desc becomes empty.
  if (desc) *desc = text;
}

void LightPreset::Load(BinStream& s) {
  Clear();
  int32_t word = 0;
  s >> word;
  // The revision is the low 16 bits: 0x0003000e gives 14, and the upper half is ignored.
  const int rev = word & 0xffff;
  if (rev > kRev) {
    TheDebug.Notify(kNoticeWorld, "%s: LightPreset not forward-compatable (revision %d, newest %d); nothing more is read",
                    Cvn::PathName(this), rev, kRev);
    return;
  }
  Cvn::Object::Load(s);
  if (rev >= 14) {
    LoadEntryLists(s, rev, false, &mDescription, true);
  } else {
    int32_t h = 0;
    // h decides how much follows before the keyframe count: 4 bytes at 2, 5 at 3, 8 from 4 on,
    // nothing below 2.
    s >> h;
    if (h >= 2) PresetSkipWords(s, 1);
    if (h >= 4) PresetSkipWords(s, 1);
    if (h == 3) {
      uint8_t unused;
      s >> unused;
    }
    uint32_t n = 0;
    s >> n;
    // Only the first keyframe is kept; the rest are read to get past them.
    for (uint32_t k = 0; k < n && !s.Fail(); k++) LoadEntryLists(s, rev, true, &mDescription, k == 0);
  }
  PresetLoadNames(s, mSpotlights, this);
  PresetLoadNames(s, mEnvironments, this);
  PresetLoadNames(s, mLights, this);
  if (rev <= 4) {
    uint8_t more = 0;
    s >> more;
    if (more) LoadEntryLists(s, rev, true, nullptr, false);
  }
  if (rev <= 13) {
    uint8_t unused;
    s >> unused;
  }
  s >> mCategory;
  if (rev <= 13) {
    uint32_t n = 0;
    s >> n;
    for (uint32_t k = 0; k < n && !s.Fail(); k++) {
      Symbol unused;
      s >> unused;
    }
  }
  if (rev >= 7) {
    s >> mTrigger;
  } else {
    String old;
    // Before revision 7 a plain string stands in the trigger's place; it is reported in a notice
    // and not turned into a trigger.
    s >> old;
    if (!old.empty()) TheDebug.Notify(kNoticeWorld, "%s: %s", Cvn::PathName(this), old.c_str());
  }
  if (rev <= 4) {
    String unused;
    s >> unused;
  }
  if (rev <= 13) {
    // Unused numbers: one at revision 0, two at 1 and 2, three from 3 to 13.
    float unused;
    s >> unused;
    if (rev >= 1) s >> unused;
    if (rev >= 3) s >> unused;
  }
  if (rev >= 4) {
    if (rev <= 13) {
      uint8_t unused;
      s >> unused;
    }
    s >> mLocked;
  }
  if (rev >= 13) {
    int32_t p = 0;
    s >> p;
    mPlatformOnly = p;
  }
  if (rev >= 10) PresetLoadNames(s, mSpotlightDrawers, this);
  if (rev == 11) PresetSkipWords(s, 8);

  // Entries and names are stored with separate counts, which can differ in a short or damaged
  // stream. The object lists decide, and entries are cut or added to fit before the loops below
  // work on pairs.
  mSpotlightEntries.resize(mSpotlights.size());
  mEnvironmentEntries.resize(mEnvironments.size());
  mLightEntries.resize(mLights.size());
  mSpotlightDrawerEntries.resize(mSpotlightDrawers.size());
  for (int i = 0; i < mSpotlights.size();) {
    Spotlight* sp = mSpotlights[i];
    // Null slots go here, along with spotlights that take neither colour nor position from a
    // preset.
    if (!sp || (!sp->AnimateColorFromPreset() && !sp->AnimatePositionFromPreset())) {
      // i stays, since the next slot has moved down into this one.
      RemoveSpotlight(i);
    } else {
      i++;
    }
  }
  for (int i = 0; i < mEnvironments.size();) {
    if (!mEnvironments[i] || !mEnvironments[i]->AnimateFromPreset()) {
      RemoveEnvironment(i);
    } else {
      i++;
    }
  }
  for (int i = 0; i < mLights.size();) {
    RndLight* l = mLights[i];
    if (!l || (!l->AnimateColorFromPreset() && !l->AnimatePositionFromPreset())) {
      RemoveLight(i);
    } else {
      i++;
    }
  }
  for (int i = 0; i < mSpotlightDrawers.size();) {
    if (!mSpotlightDrawers[i]) {
      RemoveSpotlightDrawer(i);
    } else {
      i++;
    }
  }
  // Comes after the names are read; earlier, the list would be empty and stored spotlights would
  // be added as new, dark ones.
  SyncNewSpotlights();
  UpdateStateOwner();
}

// ---- Script face ----------------------------------------------------------------------------

const char* LightPreset::GetName(Cvn::Object* owner, int index, PresetObject kind) {
  LightPreset* p = dynamic_cast<LightPreset*>(owner);
  if (!p) return "<can't find name>";
  Cvn::Object* o = nullptr;
  int size = 0;
  switch (kind) {
    case kPresetSpotlight:
      size = p->mSpotlights.size();
      if (index >= 0 && index < size) o = p->mSpotlights[index];
      break;
    case kPresetSpotlightDrawer:
      size = p->mSpotlightDrawers.size();
      if (index >= 0 && index < size) o = p->mSpotlightDrawers[index];
      break;
    case kPresetEnv:
      size = p->mEnvironments.size();
      if (index >= 0 && index < size) o = p->mEnvironments[index];
      break;
    case kPresetLight:
      size = p->mLights.size();
      if (index >= 0 && index < size) o = p->mLights[index];
      break;
    default:
      return "<can't find name>";
  }
  // A bad index and an empty slot give different texts. The -1 from PresetEntryIndex ends here.
  if (index < 0 || index >= size) return "<obj index out of bounds>";
  return o ? o->Name() : "<obj not found>";
}

DataNode LightPreset::OnSetPreset(DataArray*) {
  // With a hue attached the scene may show recoloured values, and capturing them would write the
  // recolouring into the preset.
  if (mHue) return DataNode(0);
  // SyncTargets gives missing objects a slot, UpdateState captures the filled slots afresh, and
  // Animate then applies the result.
  SyncTargets();
  UpdateState();
  Animate(1);
  return DataNode(0);
}

DataNode LightPreset::OnViewPreset(DataArray*) {
  Animate(1);
  return DataNode(0);
}

BEGIN_HANDLERS(LightPreset)
  HANDLE(set_preset, OnSetPreset)
  HANDLE(view_preset, OnViewPreset)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

namespace {
// The index of the list element the entry's own name follows in the path.
int PresetEntryIndex(DataArray* path, int i) {
  // In the path "spotlight_entries 5 spotlight" the key is node 2 and the caller passes 3, so node
  // 1 is read and gives 5. A path too short, or without a number there, gives -1.
  return i >= 2 && path->Type(i - 2) == kDataInt ? path->Node(i - 2).LiteralInt() : -1;
}

// "rotation": the matrix of the entry's rotation, made again on each access; a set changes only
// the matrix, not the rotation the preset applies.
bool PresetRotation(const Cvn::Quat& q, Cvn::Matrix3& m, DataNode& val, DataArray* path, int i, PropOp op) {
  MakeRotMatrix(q, m);
  return PropSync(m, val, path, i, op);
}

// Read-only fields accept a set and change nothing.
template <class V>
bool PresetReadOnly(DataNode& val, PropOp op, const V& v) {
  if (op == kPropGet) val = DataNode(v);
  return op == kPropGet || op == kPropSet;
}
}  // namespace

bool PropSync(LightPreset::SpotlightEntry& e, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the entry itself is accepted with val left as it was.
  if (i == path->Size()) return true;
  // Only target and rotation have parts below them, so a longer path through another field is
  // refused.
  if (i + 1 != path->Size() && Cvn::PathKey(path, i) != Symbol("target") && Cvn::PathKey(path, i) != Symbol("rotation")) {
    return false;
  }
  const Symbol key = Cvn::PathKey(path, i);
  if (key == Symbol("spotlight")) {
    return PresetReadOnly(val, op, LightPreset::GetName(e.mOwner, PresetEntryIndex(path, i + 1), LightPreset::kPresetSpotlight));
  }
  if (key == Symbol("intensity")) return PresetReadOnly(val, op, e.mIntensity);
  if (key == Symbol("color")) return PresetReadOnly(val, op, int(e.mColor));
  if (key == Symbol("target")) return PropSync(e.mTarget, val, path, i + 1, op);
  if (key == Symbol("subpart")) return PresetReadOnly(val, op, e.mTargetSubpart);
  if (key == Symbol("flare_enabled")) {
    return PresetReadOnly(val, op, int(e.mFlags & LightPreset::SpotlightEntry::kFlareEnabled ? 1 : 0));
  }
  if (key == Symbol("rotation")) return PresetRotation(e.mRotation, e.mRotationMatrix, val, path, i + 1, op);
  return false;
}

bool PropSync(LightPreset::EnvironmentEntry& e, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  if (key == Symbol("environment")) {
    return PresetReadOnly(val, op, LightPreset::GetName(e.mOwner, PresetEntryIndex(path, i + 1), LightPreset::kPresetEnv));
  }
  // The two colours go on to their own PropSync and so can be changed; the other fields here
  // cannot.
  if (key == Symbol("ambient_color")) return PropSync(e.mAmbientColor, val, path, i + 1, op);
  if (key == Symbol("fog_enable")) return PresetReadOnly(val, op, int(e.mFogEnable));
  if (key == Symbol("fog_start")) return PresetReadOnly(val, op, e.mFogStart);
  if (key == Symbol("fog_end")) return PresetReadOnly(val, op, e.mFogEnd);
  if (key == Symbol("fog_color")) return PropSync(e.mFogColor, val, path, i + 1, op);
  return false;
}

bool PropSync(LightPreset::EnvLightEntry& e, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  if (key == Symbol("light")) {
    return PresetReadOnly(val, op, LightPreset::GetName(e.mOwner, PresetEntryIndex(path, i + 1), LightPreset::kPresetLight));
  }
  // Position is passed on and can be changed from script, while colour is handed out as a packed
  // integer without alpha and cannot.
  if (key == Symbol("position")) return PropSync(e.mPosition, val, path, i + 1, op);
  if (key == Symbol("color")) return PresetReadOnly(val, op, int(SpotlightPackColor(e.mColor.r, e.mColor.g, e.mColor.b)));
  if (key == Symbol("range")) return PresetReadOnly(val, op, e.mRange);
  if (key == Symbol("type")) return PresetReadOnly(val, op, RndLight::TypeToStr(RndLight::Type(e.mType)));
  if (key == Symbol("rotation")) return PresetRotation(e.mRotation, e.mRotationMatrix, val, path, i + 1, op);
  return false;
}

bool PropSync(LightPreset::SpotlightDrawerEntry& e, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  if (key == Symbol("spotlight_drawer")) {
    return PresetReadOnly(
        val, op, LightPreset::GetName(e.mOwner, PresetEntryIndex(path, i + 1), LightPreset::kPresetSpotlightDrawer));
  }
  if (key == Symbol("total")) return PresetReadOnly(val, op, e.mTotal);
  if (key == Symbol("base_intensity")) return PresetReadOnly(val, op, e.mBaseIntensity);
  if (key == Symbol("smoke_intensity")) return PresetReadOnly(val, op, e.mSmokeIntensity);
  return false;
}

// Setting hue to null or to an object that is not a LightHue detaches the present one. locked
// takes a nonzero number as true.
BEGIN_PROPSYNCS(LightPreset)
  SYNC_PROP(category, mCategory)
  SYNC_PROP(description, mDescription)
  SYNC_PROP(spotlight_entries, mSpotlightEntries)
  SYNC_PROP(spotlight_drawer_entries, mSpotlightDrawerEntries)
  SYNC_PROP(environment_entries, mEnvironmentEntries)
  SYNC_PROP(light_entries, mLightEntries)
  SYNC_PROP(trigger, mTrigger)
  SYNC_PROP_SET(locked, int(mLocked), mLocked = _val.Int() != 0)
  SYNC_PROP(platform_only, mPlatformOnly)
  SYNC_PROP_SET(hue, static_cast<Cvn::Object*>(mHue.Ptr()), mHue = dynamic_cast<LightHue*>(_val.GetObj()))
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
