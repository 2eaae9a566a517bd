// Applying a light preset: every animated value of every object that opted in moves from where
// it is toward the entry by the blend, so that a cross-fade applies the outgoing preset at 1 − f
// and the incoming one at f each frame, and only a blend of 1 lands on the entries.
#include <cfloat>

#include "math/Rot.h"
#include "platform/HostWatch.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Lit.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

namespace {
// Moves a fraction t of the way from a to b: 2 toward 6 at 0.25 gives 3. As a is the object's
// present value, presets applied in turn compound: from 0, a goal of 10 at 0.75 gives 7.5, then a
// goal of 20 at 0.25 gives 10.625.
float PresetBlend(float a, float b, float t) { return a + t * (b - a); }

Cvn::Color PresetBlend(const Cvn::Color& a, const Cvn::Color& b, float t) {
  return Cvn::Color(PresetBlend(a.r, b.r, t), PresetBlend(a.g, b.g, t), PresetBlend(a.b, b.b, t),
                    PresetBlend(a.a, b.a, t));
}
}  // namespace

void LightPreset::StartAnim() {
  // -1 lies outside the 0 to 1 range of blends, so the next SetBlend sees a change even with
  // onlyIfChanged set.
  mLastBlend = -1;
  static Message sStartAnim(Symbol("start_anim"));
  Handle(sStartAnim, false);
  if (mTrigger) mTrigger->Trigger();
}

void LightPreset::SetBlend(float blend, bool onlyIfChanged) {
  if (blend != mLastBlend || !onlyIfChanged) {
    // Where no frame is ever seen the lights keep their colours; the preset's script still hears.
    if (!SystemHostUnseen()) Animate(blend);
    mLastBlend = blend;
  }
  // Sent on each call, even when the blend is unchanged and nothing was applied.
  static Message sOnSetBlend(Symbol("on_set_blend"));
  Handle(sOnSetBlend, false);
}

void LightPreset::Animate(float blend) {
  if (blend < FLT_EPSILON) return;
  // An object and its entry are matched by index alone. Taking the shorter length keeps the index
  // inside both lists, and a null object is passed over without shifting the rest.
  const int spots = std::min(mSpotlights.size(), int(mSpotlightEntries.size()));
  for (int i = 0; i < spots; i++) {
    Spotlight* s = mSpotlights[i];
    if (s && (s->AnimateColorFromPreset() || s->AnimatePositionFromPreset())) {
      AnimateSpotFromPreset(s, mSpotlightEntries[i], blend);
    }
  }
  const int envs = std::min(mEnvironments.size(), int(mEnvironmentEntries.size()));
  for (int i = 0; i < envs; i++) {
    RndEnviron* e = mEnvironments[i];
    if (e && e->AnimateFromPreset()) AnimateEnvFromPreset(e, mEnvironmentEntries[i], blend);
  }
  const int lights = std::min(mLights.size(), int(mLightEntries.size()));
  for (int i = 0; i < lights; i++) {
    RndLight* l = mLights[i];
    if (l && (l->AnimateColorFromPreset() || l->AnimatePositionFromPreset())) {
      AnimateLightFromPreset(l, mLightEntries[i], blend);
    }
  }
  const int drawers = std::min(mSpotlightDrawers.size(), int(mSpotlightDrawerEntries.size()));
  // Drawers have no opt-in test; a non-null one is always animated.
  for (int i = 0; i < drawers; i++) {
    if (SpotlightDrawer* d = mSpotlightDrawers[i]) AnimateSpotlightDrawerFromPreset(d, mSpotlightDrawerEntries[i], blend);
  }
}

void LightPreset::TranslateColor(const Cvn::Color& in, Cvn::Color& out) const {
  if (mHue) {
    mHue->TranslateColor(in, out);
  } else {
    out = in;
  }
}

// Starts from the recorded rotation and replaces it only if there is something to aim at. An
// unresolved or null target, or a subpart that can't be found as a transformable, leaves out at
// mRotation.
void LightPreset::SpotlightEntry::CalculateDirection(Spotlight* s, Cvn::Quat& out) const {
  out = mRotation;
  if (!(mFlags & kTargetResolved) || !mTarget) return;
  RndTransformable* aim = nullptr;
  if (mTargetSubpart.Null()) {
    aim = mTarget;
  } else if (ObjectDir* dir = dynamic_cast<ObjectDir*>(mTarget.Ptr())) {
    aim = dynamic_cast<RndTransformable*>(dir->FindObject(mTargetSubpart.Str(), false));
  }
  if (!aim) return;
  Cvn::Matrix3 m;
  s->CalculateDirection(aim, m);
  out.Set(m);
}

void LightPreset::AnimateSpotFromPreset(Spotlight* s, const SpotlightEntry& e, float t) {
  if (s->AnimateColorFromPreset()) {
    Cvn::Color goal;
    SpotlightUnpackColor(e.mColor, goal);
    TranslateColor(goal, goal);
    const Cvn::Color c = PresetBlend(s->Color(), goal, t);
    s->SetColorIntensity(c, PresetBlend(s->Intensity(), e.mIntensity, t));
    // A switch has no halfway value, so it waits for t = 1; partial blends leave it alone.
    if (s->Flare() && t == 1) s->SetFlareEnabled(e.mFlags & SpotlightEntry::kFlareEnabled);
  }
  if (s->AnimatePositionFromPreset()) {
    Cvn::Quat goal;
    // An unresolved target ignores the recorded rotation. Otherwise a nonzero quaternion is used
    // as it stands; all four components at zero can't be a rotation, so the direction is worked
    // out from the target instead.
    if (!(e.mFlags & SpotlightEntry::kTargetResolved)) {
      s->SetTargetResolved(false);
      goal.Reset();
    } else if (e.mRotation.x != 0 || e.mRotation.y != 0 || e.mRotation.z != 0 || e.mRotation.w != 0) {
      goal = e.mRotation;
    } else {
      e.CalculateDirection(s, goal);
    }
    // This is a reference, so Interp writes straight into the spotlight's own orientation.
    Cvn::Quat& q = s->PresetOrientation();
    Interp(q, goal, t, q);
    if (t == 1) {
      s->SetTarget(e.mTarget);
      s->SetTargetSubpart(e.mTargetSubpart);
    }
    s->SetOrientationPending(true);
  }
}

void LightPreset::AnimateEnvFromPreset(RndEnviron* env, const EnvironmentEntry& e, float t) {
  Cvn::Color goal;
  TranslateColor(e.mAmbientColor, goal);
  Cvn::Color amb = env->AmbientColor();
  // Only r, g and b move; the ambient alpha stays the environment's own.
  amb.r = PresetBlend(amb.r, goal.r, t);
  amb.g = PresetBlend(amb.g, goal.g, t);
  amb.b = PresetBlend(amb.b, goal.b, t);
  env->SetAmbientColor(amb);
  if (e.mFogEnable) {
    TranslateColor(e.mFogColor, goal);
    env->SetFogColor(PresetBlend(env->FogColor(), goal, t));
    env->SetFogRange(PresetBlend(env->FogStart(), e.mFogStart, t), PresetBlend(env->FogEnd(), e.mFogEnd, t));
  } else {
    // Fog that is off in the entry is pushed out toward the far plane, so it thins before t = 1
    // switches it off. With a far plane of 1000, a fog start of 100 at t = 0.5 moves to 550.
    const float far = RndCam::sCurrent ? RndCam::sCurrent->FarPlane() : FLT_MAX;
    env->SetFogRange(PresetBlend(env->FogStart(), far, t), PresetBlend(env->FogEnd(), far, t));
  }
  if (t == 1) env->SetFogEnable(e.mFogEnable);
}

void LightPreset::AnimateLightFromPreset(RndLight* l, const EnvLightEntry& e, float t) {
  if (l->AnimateColorFromPreset()) {
    Cvn::Color goal;
    TranslateColor(e.mColor, goal);
    const Cvn::Color c = PresetBlend(l->GetColor(), goal, t);
    const float range = PresetBlend(l->Range(), e.mRange, t);
    l->SetColor(c);
    l->SetRange(range);
  }
  if (l->AnimatePositionFromPreset()) {
    Transform w = l->WorldXfm();
    Cvn::Matrix3 goal;
    MakeRotMatrix(e.mRotation, goal);
    // Assigning at 1 lands exactly on the recorded position, where the sum below could be off by
    // rounding.
    if (t == 1) {
      w.v = e.mPosition;
    } else if (t != 0) {
      w.v = w.v + (e.mPosition - w.v) * t;
    }
    Cvn::Matrix3 m;
    Interp(w.m, goal, t, m);
    w.m = m;
    l->SetWorldXfm(w);
  }
}

void LightPreset::AnimateSpotlightDrawerFromPreset(SpotlightDrawer* d, const SpotlightDrawerEntry& e, float t) {
  d->SetTotal(PresetBlend(d->Total(), e.mTotal, t));
  d->SetBaseIntensity(PresetBlend(d->BaseIntensity(), e.mBaseIntensity, t));
  d->SetSmokeIntensity(PresetBlend(d->SmokeIntensity(), e.mSmokeIntensity, t));
}
