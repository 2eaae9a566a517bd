// RndKeyedAnim: the part every keyed animation of one target shares (the camera, light,
// environment, transform, material and mesh animations): the target, the keys owner whose keys
// are played, and their share of copying, replacing and printing.
#pragma once

#include "platform/Debug.h"
#include "render/Anim.h"
#include "render/KeysOwner.h"
#include "script/ObjPtr.h"

// Self is the animation's class, Target its target's. Self answers CopyKeys(const Self& played):
// the keys and settings a copy that does not share them takes from the animation played; and,
// where copies share keys otherwise than KeysOwnerPtr::Shares says, SharesKeys.
template <class Self, class Target>
class RndKeyedAnim : public RndAnimatable {
 public:
  Cvn::Object* AnimTarget() override { return mTarget.Ptr(); }
  // A replaced keys owner hands over its own keys owner; a deleted one leaves the animation
  // with its own keys.
  void Replace(Cvn::Object* from, Cvn::Object* to) override {
    RndAnimatable::Replace(from, to);
    mKeysOwner.OwnerReplaced(from, to);
  }
  // The target; then the source's keys owner where the copy shares keys, else the keys played.
  void Copy(const Cvn::Object* from, CopyType type) override {
    Cvn::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    const Self* src = dynamic_cast<const Self*>(from);
    if (!src || src == this) return;
    const RndKeyedAnim* base = src;
    mTarget = base->mTarget.Ptr();
    if (Self::SharesKeys(type, src)) {
      SetKeysOwner(src->KeysOwner());
      return;
    }
    // The keys played before this animation leaves any chain the source's runs through.
    const Self* played = base->Played();
    Self* self = static_cast<Self*>(this);
    SetKeysOwner(self);
    self->CopyKeys(*played);
  }

  Self* KeysOwner() const { return static_cast<Self*>(mKeysOwner.Ptr()); }
  // None makes the animation its own keys owner again; an owner whose chain of keys owners
  // leads back here is refused (with a notice) the same way.
  void SetKeysOwner(Self* owner) { mKeysOwner.Set(owner); }
  static bool SharesKeys(CopyType type, const Self* from) { return KeysOwnerPtr<RndKeyedAnim>::Shares(type, from); }

 protected:
  RndKeyedAnim() : mTarget(this), mKeysOwner(this) {}

  // The animation whose keys this one plays: itself, or the end of its keys-owner chain.
  Self* Played() const { return static_cast<Self*>(mKeysOwner.Played()); }
  // The target's and the keys owner's lines of Print, the target under its label.
  void PrintTargetAndOwner(const char* label) const {
    TheDebug << "   " << label << ": " << (mTarget ? mTarget->Name() : "<null>") << "\n";
    TheDebug << "   keysOwner: " << (KeysOwner() ? KeysOwner()->Name() : "<null>") << "\n";
  }

  ObjPtr<Target> mTarget;
  KeysOwnerPtr<RndKeyedAnim> mKeysOwner;
};
