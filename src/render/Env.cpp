// RndEnviron: selection, the light counts, the owner of ambient and fog, the saved form of every
// revision, copying, messages and properties.
#include "render/Env.h"

#include "render/Draw.h"
#include "render/Lit.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Keeps one environment selected for drawing through two statics, and lets an environment borrow
// its ambient and fog values from another, its owner. Select sets both statics, EnvironScope
// changes and restores them around a stretch of drawing, and the destructor clears them. The owner
// pointer must not be null, because the property table reads through it unchecked; the
// constructor, Load and Replace therefore fall back to the object itself. Load branches on the
// revision to read the older layouts, so any change to Save needs a new revision and a branch
// there.
const uint32_t kEnvironRev = 9;
}  // namespace

RndEnviron* RndEnviron::sCurrent = nullptr;
const Vector3* RndEnviron::sCurrentPos = nullptr;

RndEnviron::RndEnviron()
    : mLights(this),
      mAmbientColor(0, 0, 0, 1),
      mAmbientFogOwner(this, this),
      mFogEnable(false),
      mFogStart(0),
      mFogEnd(1),
      mFogColor(1, 1, 1, 1),
      mFadeOut(false),
      mFadeStart(0),
      mFadeEnd(1000),
      mFadeMax(1),
      mFadeRef(this),
      mLeftOut(0),
      mLeftOpaque(0),
      mRightOpaque(0),
      mRightOut(0),
      mUseColorAdjust(false),
      mAnimateFromPreset(true) {}

RndEnviron::~RndEnviron() {
  // Both statics go together, so later drawing finds no selection instead of a pointer to a
  // destroyed environment.
  if (sCurrent == this) {
    sCurrent = nullptr;
    sCurrentPos = nullptr;
  }
}

void RndEnviron::Select(const Vector3* pos) {
  sCurrent = this;
  // Only the pointer is kept, so the vector must outlive the selection.
  sCurrentPos = pos;
}

// Held by reference: an environment deleted while the others draw is not selected again.
EnvironScope::EnvironScope(RndEnviron* env, const Vector3* pos)
    : mOld(nullptr, RndEnviron::sCurrent), mOldPos(RndEnviron::sCurrentPos) {
  // A null environment leaves the selection as it is, and one already selected keeps its current
  // position pointer.
  if (env && env != mOld) env->Select(pos);
}

EnvironScope::~EnvironScope() {
  // The earlier position pointer is put back along with its environment, so what it points to must
  // still exist when the scope ends.
  if (mOld && RndEnviron::sCurrent != mOld) mOld->Select(mOldPos);
}

// An empty list also answers true, as does one holding only lights of other types; a single point
// light makes it false.
bool RndEnviron::DirLights() const { return FirstPointLight() == nullptr; }

int RndEnviron::NumProjLights() const {
  int n = 0;
  for (RndLight* l : mLights) {
    if (l && l->GetType() == RndLight::kFloorSpot) n++;
  }
  return n;
}

RndLight* RndEnviron::FirstPointLight() const {
  for (RndLight* l : mLights) {
    // List order decides which point light is found; null entries are passed over.
    if (l && l->GetType() == RndLight::kPoint) return l;
  }
  return nullptr;
}

void RndEnviron::AddLight(RndLight* light) {
  // Null and lights already listed are ignored, so adding twice has no effect.
  if (light && mLights.find(light) == mLights.end()) mLights.push_back(light);
}

void RndEnviron::RemoveLight(RndLight* light) {
  // Removes every occurrence, searching afresh after each erase because the erased iterator can no
  // longer be used. For A, B, A, removing A takes two rounds and leaves B.
  for (auto it = mLights.find(light); it != mLights.end(); it = mLights.find(light)) mLights.erase(it);
}

const Transform& RndEnviron::ColorXfm() const {
  // Built once, on the first call, and static so that the returned reference stays valid. Turning
  // the adjustment off hides the stored transform without losing it.
  static const Transform sIdentity = [] {
    Transform t;
    t.Reset();
    return t;
  }();
  return mUseColorAdjust ? mColorXfm.mColorXfm : sIdentity;
}

void RndEnviron::Replace(Cvn::Object* from, Cvn::Object* to) {
  // Only the owner reference is dealt with here; a replacement of anything else returns at once.
  if (from != mAmbientFogOwner.TargetObj()) return;
  RndEnviron* env = dynamic_cast<RndEnviron*>(to);
  // Takes the new environment's owner rather than the environment itself, so the values stay one
  // step away: if this one borrows from B, and B is replaced by C, which borrows from D, it now
  // borrows from D. A null or an object of another class makes it its own owner.
  mAmbientFogOwner = env ? env->mAmbientFogOwner.Ptr() : this;
}

// ---- Saved form and copy ----------------------------------------------------------------------

void RndEnviron::Save(BinStream& s) {
  s << kEnvironRev;
  Cvn::Object::Save(s);
  // These are the object's own ambient and fog fields, even when another environment's are the
  // ones in effect.
  s << mLights << mAmbientColor << mFogStart << mFogEnd << mFogColor << mFogEnable << mAnimateFromPreset;
  s << mFadeOut << mFadeStart << mFadeEnd << mFadeMax << mFadeRef;
  s << mLeftOut << mLeftOpaque << mRightOpaque << mRightOut;
  s << mAmbientFogOwner << mUseColorAdjust;
  mColorXfm.Save(s);
}

void RndEnviron::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // Revision 2 has both an object part and a drawable part, in this order; earlier ones have only
  // the drawable part, later ones only the object part.
  if (rev > 1) Cvn::Object::Load(s);
  if (rev < 3) RndDrawable::DumpLoad(s);
  s >> mLights >> mAmbientColor >> mFogStart >> mFogEnd;
  // Revision 0 has an extra word between the fog end and the colour, which must be consumed for
  // the colour to line up, and stores the enable flag below as a full 32-bit word.
  if (rev < 1) {
    uint32_t unused = 0;
    s >> unused;
  }
  s >> mFogColor;
  if (rev < 1) {
    uint32_t enable = 0;
    s >> enable;
    mFogEnable = enable != 0;
  } else {
    s >> mFogEnable;
  }
  // From here on, fields an older revision lacks keep the values the object already has.
  if (rev > 3) s >> mAnimateFromPreset;
  if (rev > 4) s >> mFadeOut >> mFadeStart >> mFadeEnd;
  if (rev > 5) s >> mFadeMax;
  // Out of revision order on purpose: Save writes these before the owner, so this read cannot move
  // below the revision 7 and 8 branches.
  if (rev > 8) s >> mFadeRef >> mLeftOut >> mLeftOpaque >> mRightOpaque >> mRightOut;
  if (rev > 6) {
    s >> mAmbientFogOwner;
    // A reference that did not resolve to an environment would leave the owner null.
    if (!mAmbientFogOwner) mAmbientFogOwner = this;
  }
  if (rev > 7) {
    s >> mUseColorAdjust;
    mColorXfm.Load(s);
  }
}

void RndEnviron::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndEnviron* e = dynamic_cast<const RndEnviron*>(from);
  // A content-only copy stops after the object part; lights, fade, colour and fog stay untouched.
  if (!e || type == kCopyContentOnly) return;
  mLights = e->mLights;
  mFadeOut = e->mFadeOut;
  mFadeStart = e->mFadeStart;
  mFadeEnd = e->mFadeEnd;
  mFadeMax = e->mFadeMax;
  mFadeRef = e->mFadeRef.Ptr();
  mLeftOut = e->mLeftOut;
  mLeftOpaque = e->mLeftOpaque;
  mRightOpaque = e->mRightOpaque;
  mRightOut = e->mRightOut;
  mUseColorAdjust = e->mUseColorAdjust;
  mColorXfm = e->mColorXfm;
  mAnimateFromPreset = e->mAnimateFromPreset;
  if (type == kCopyShared) {
    // Shares the source's owner, so later changes to that owner's ambient and fog show here too. A
    // source that owns itself becomes the owner of this one.
    mAmbientFogOwner = e->mAmbientFogOwner.Ptr();
    return;
  }
  // The source's effective values, read through its owner, become this one's own.
  mAmbientFogOwner = this;
  mAmbientColor = e->AmbientColor();
  mFogColor = e->FogColor();
  mFogStart = e->FogStart();
  mFogEnd = e->FogEnd();
  mFogEnable = e->FogEnable();
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndEnviron::OnAllowableLights(DataArray*) {
  DataArrayPtr lights;
  auto add = [&lights](RndLight* l) {
    int n = lights->Size();
    lights->Resize(n + 1);
    lights->Node(n) = DataNode(static_cast<Cvn::Object*>(l));
  };
  // Offers the directory's lights that are not yet listed; without a directory the array starts
  // empty.
  if (Dir()) {
    for (ObjDirItr<RndLight> l(Dir(), true); l; ++l) {
      if (mLights.find(l) == mLights.end()) add(l);
    }
  }
  // The entry an editor is changing keeps its own light choosable.
  static const Symbol kPropPath("vesk_prop_path");
  const DataNode& path = DataVariable(kPropPath)->Evaluate();
  // Only a two-element path ending in an integer is taken as naming a list entry.
  if (path.Type() == kDataArray && path.LiteralArray()->Size() == 2 && path.LiteralArray()->Type(1) == kDataInt) {
    int index = path.LiteralArray()->Node(1).LiteralInt();
    // With four lights, index 2 steps forward twice and adds the third; an index of 4 or more, or
    // a negative one, adds nothing. The loop above skipped listed lights, so this one does not
    // appear twice.
    if (index >= 0 && index < mLights.size()) {
      auto it = mLights.begin();
      for (int k = 0; k < index; k++) ++it;
      add(*it);
    }
  }
  return DataNode(lights);
}

// A scripted select passes no position, so code reading sCurrentPos must allow for null even while
// an environment is selected.
BEGIN_HANDLERS(RndEnviron)
  HANDLE_ACTION(remove_all_lights, mLights.clear())
  HANDLE_ACTION(remove_light, RemoveLight(_msg->Obj<RndLight>(2)))
  HANDLE(allowable_lights, OnAllowableLights)
  HANDLE_EXPR(num_lights, NumLights())
  HANDLE_EXPR(dir_lights, DirLights() ? 1 : 0)
  HANDLE_EXPR(num_proj_lights, NumProjLights())
  HANDLE_ACTION(select, Select(nullptr))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// The ambient and fog properties are the owner's. No base class answers the rest.
BEGIN_PROPSYNCS(RndEnviron)
  SYNC_PROP(lights, mLights)
  SYNC_PROP(ambient_color, mAmbientFogOwner->mAmbientColor)
  SYNC_PROP(ambient_alpha, mAmbientFogOwner->mAmbientColor.a)
  SYNC_PROP(fog_enable, mAmbientFogOwner->mFogEnable)
  SYNC_PROP(fog_start, mAmbientFogOwner->mFogStart)
  SYNC_PROP(fog_end, mAmbientFogOwner->mFogEnd)
  SYNC_PROP(fog_color, mAmbientFogOwner->mFogColor)
  SYNC_PROP_SET(ambient_fog_owner, static_cast<Cvn::Object*>(mAmbientFogOwner.Ptr()),
                SetAmbientFogOwner(dynamic_cast<RndEnviron*>(_val.GetObj())))
  SYNC_PROP(fade_out, mFadeOut)
  SYNC_PROP(fade_start, mFadeStart)
  SYNC_PROP(fade_end, mFadeEnd)
  SYNC_PROP(fade_max, mFadeMax)
  SYNC_PROP(fade_ref, mFadeRef)
  SYNC_PROP(left_out, mLeftOut)
  SYNC_PROP(left_opaque, mLeftOpaque)
  SYNC_PROP(right_opaque, mRightOpaque)
  SYNC_PROP(right_out, mRightOut)
  SYNC_PROP(use_color_adjust, mUseColorAdjust)
  SYNC_COLOR_XFM_PROPS(mColorXfm)
  SYNC_PROP(animate_from_preset, mAnimateFromPreset)
END_PROPSYNCS
