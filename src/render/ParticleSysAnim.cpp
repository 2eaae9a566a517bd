// RndParticleSysAnim: evaluating and recording the keys, the saved form, copying and printing.
#include "render/ParticleSysAnim.h"

#include <algorithm>

#include "platform/Debug.h"
#include "render/ParticleSys.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Playing and recording run in opposite directions over the same key lists: SetFrame evaluates
// them and writes the results into the particle system, while SetKey reads the system and adds
// keys. Both reach the lists through accessors that go by way of mKeysOwner, so a borrowing
// animation plays and records into another's lists. That pointer is dereferenced unchecked, so
// Load, Copy and Replace all set it through SetKeysOwner, which turns null into the animation
// itself. Saving, loading and printing work on the animation's own lists instead, whoever owns the
// ones that play.
RndParticleSysAnim::RndParticleSysAnim() : mParticleSys(this), mKeysOwner(this, this) {}

void RndParticleSysAnim::SetParticleSys(RndParticleSys* p) {
  if (p != mParticleSys.Ptr()) mParticleSys = p;
}

Cvn::Object* RndParticleSysAnim::AnimTarget() { return mParticleSys.Ptr(); }

namespace {
Cvn::Color Plus(const Cvn::Color& a, const Cvn::Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
Cvn::Color Minus(const Cvn::Color& a, const Cvn::Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }

// The keyed low colour with the spread the system's two colours had; blended over them.
void KeyedColors(const Keys<Cvn::Color, Cvn::Color>& keys, float frame, float blend, Cvn::Color& low,
                 Cvn::Color& high) {
  Cvn::Color v;
  keys.AtFrame(frame, v);
  Cvn::Color newLow = v;
  // The spread must come from the old pair, before low is overwritten below. With low 0.2, high
  // 0.5 and a key of 0.6, the new pair is 0.6 and 0.9; at blend 0.5 it is 0.4 and 0.7, the spread
  // of 0.3 kept. Nothing clamps the sum, so a high channel can pass 1.
  Cvn::Color newHigh = Plus(v, Minus(high, low));
  if (blend != 1) {
    Interp(low, newLow, blend, newLow);
    Interp(high, newHigh, blend, newHigh);
  }
  low = newLow;
  high = newHigh;
}

// Both ends are keyed here, so the spread follows the keys: (10, 20) under a key of (30, 40) at
// blend 0.25 gives (15, 25).
Vector2 KeyedRange(const Keys<Vector2, Vector2>& keys, float frame, float blend, const Vector2& current) {
  Vector2 v;
  keys.AtFrame(frame, v);
  if (blend != 1) Interp(current, v, blend, v);
  return v;
}
}  // namespace

// A partial blend starts from what the system holds now, so repeating a call moves it further:
// from 0 towards a key of 10 at blend 0.5, it reaches 5, then 7.5. A parameter whose list is empty
// is left alone.
void RndParticleSysAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  RndParticleSys* p = mParticleSys;
  if (!p) return;
  if (!StartColorKeys().empty()) {
    Cvn::Color low = p->StartColorLow(), high = p->StartColorHigh();
    KeyedColors(StartColorKeys(), frame, blend, low, high);
    p->SetStartColor(low, high);
  }
  if (!EndColorKeys().empty()) {
    Cvn::Color low = p->EndColorLow(), high = p->EndColorHigh();
    KeyedColors(EndColorKeys(), frame, blend, low, high);
    p->SetEndColor(low, high);
  }
  using Getter = const Vector2& (RndParticleSys::*)() const;
  using Setter = void (RndParticleSys::*)(float, float);
  auto range = [&](const Keys<Vector2, Vector2>& keys, Getter get, Setter set) {
    if (keys.empty()) return;
    Vector2 v = KeyedRange(keys, frame, blend, (p->*get)());
    (p->*set)(v.x, v.y);
  };
  range(EmitRateKeys(), &RndParticleSys::EmitRate, &RndParticleSys::SetEmitRate);
  range(SpeedKeys(), &RndParticleSys::Speed, &RndParticleSys::SetSpeed);
  range(LifeKeys(), &RndParticleSys::Life, &RndParticleSys::SetLife);
  range(StartSizeKeys(), &RndParticleSys::StartSize, &RndParticleSys::SetStartSize);
}

// The keys go into the keys owner's lists, so recording through a borrower changes the curves of
// every animation sharing them. The high colours aren't recorded; playback rebuilds them from the
// system's spread at that time.
void RndParticleSysAnim::SetKey(float frame) {
  RndParticleSys* p = mParticleSys;
  if (!p) return;
  StartColorKeys().Add(p->StartColorLow(), frame, true);
  EndColorKeys().Add(p->EndColorLow(), frame, true);
  EmitRateKeys().Add(p->EmitRate(), frame, true);
  SpeedKeys().Add(p->Speed(), frame, true);
  LifeKeys().Add(p->Life(), frame, true);
  StartSizeKeys().Add(p->StartSize(), frame, true);
}

float RndParticleSysAnim::EndFrame() {
  return std::max({StartColorKeys().LastFrame(), EndColorKeys().LastFrame(), EmitRateKeys().LastFrame(),
                   SpeedKeys().LastFrame(), LifeKeys().LastFrame(), StartSizeKeys().LastFrame()});
}

void RndParticleSysAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  if (from && from != this && from == mKeysOwner.TargetObj()) {
    RndParticleSysAnim* a = dynamic_cast<RndParticleSysAnim*>(to);
    // Taking the replacement's own keys owner matters because the accessors follow one link only:
    // if the replacement borrows from a third animation, pointing at it would play its own lists,
    // not those it plays. A null or an object of another class gives a null cast.
    SetKeysOwner(a ? a->KeysOwner() : this);
  }
}

void RndParticleSysAnim::Print() {
  auto name = [](const Cvn::Object* o) { return o ? o->Name() : "<null>"; };
  TheDebug << "   particleSys: " << name(mParticleSys.Ptr()) << "\n";
  // For a borrower, the lists printed below are its own, not the ones it plays.
  TheDebug << "   framesOwner: " << name(mKeysOwner.Ptr()) << "\n";
  TheDebug << "   startColorKeys: " << mStartColorKeys << "\n";
  TheDebug << "   endColorKeys: " << mEndColorKeys << "\n";
  TheDebug << "   emitRateKeys: " << mEmitRateKeys << "\n";
  TheDebug << "   speedKeys: " << mSpeedKeys << "\n";
  TheDebug << "   startSizeKeys: " << mStartSizeKeys << "\n";
  TheDebug << "   lifeKeys: " << mLifeKeys << "\n";
}

// ---- Saved form and copying -------------------------------------------------------------------

void RndParticleSysAnim::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  // Load reads in this same order, with the keys owner between the emit-rate and speed keys.
  s << mParticleSys << mStartColorKeys << mEndColorKeys << mEmitRateKeys << mKeysOwner << mSpeedKeys << mLifeKeys
    << mStartSizeKeys;
}

void RndParticleSysAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev >= 3) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mParticleSys >> mStartColorKeys >> mEndColorKeys;
  RndParticleSysAnim* owner = nullptr;
  if (rev >= 2) {
    s >> mEmitRateKeys;
    owner = ReadObjRef<RndParticleSysAnim>(s, this);
  } else {
    // One rate a key, and the spread that made the high bound from it.
    Keys<float, float> rates;
    s >> rates;
    // The reference sits between the rates and the spread in the stream, so it is read here and
    // applied after the branch.
    owner = ReadObjRef<RndParticleSysAnim>(s, this);
    float spread = 1;
    if (rev == 1) s >> spread;
    mEmitRateKeys.clear();
    // A rate of 20 with spread 1.5 becomes (20, 30); revision 0 has no spread, so it becomes (20,
    // 20).
    for (const Key<float>& k : rates) mEmitRateKeys.push_back({Vector2(k.value, k.value * spread), k.frame});
  }
  SetKeysOwner(owner);
  if (rev >= 2) s >> mSpeedKeys >> mLifeKeys >> mStartSizeKeys;
}

void RndParticleSysAnim::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  const RndParticleSysAnim* a = dynamic_cast<const RndParticleSysAnim*>(from);
  if (!a || a == this) return;
  mParticleSys = a->mParticleSys.Ptr();
  const bool borrows = a->mKeysOwner.Ptr() != a;
  // Sharing links to the source's keys owner, not the source, which keeps borrowing one link deep.
  // A content-only copy shares only if the source itself borrows.
  if (type == kCopyShared || (type == kCopyContentOnly && borrows)) {
    SetKeysOwner(a->mKeysOwner);
    return;
  }
  // The lists come from the source's keys owner, so copying a borrower yields an independent
  // animation with the curves it was playing.
  const RndParticleSysAnim* keys = a->mKeysOwner;
  SetKeysOwner(this);
  mStartColorKeys = keys->mStartColorKeys;
  mEndColorKeys = keys->mEndColorKeys;
  mEmitRateKeys = keys->mEmitRateKeys;
  mSpeedKeys = keys->mSpeedKeys;
  mLifeKeys = keys->mLifeKeys;
  mStartSizeKeys = keys->mStartSizeKeys;
}

BEGIN_HANDLERS(RndParticleSysAnim)
  HANDLE_ACTION(set_particle_sys, SetParticleSys(_msg->Obj<RndParticleSys>(2)))
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndParticleSysAnim)
  SYNC_SUPERCLASS(RndAnimatable)
END_PROPSYNCS
