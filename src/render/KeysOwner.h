// KeysOwner: what the keyed animations of one target share: the keys owner, an animation of the
// same class whose keys are the ones played, so that several targets move by one set of keys;
// and the blend of a keyed value over the target's current one.
#pragma once

#include "platform/Debug.h"
#include "script/ObjPtr.h"

// The keys owner of an animation of class T (T answers KeysOwner(), the animation it points
// at). Never null: an animation that plays its own keys is its own keys owner. Chains of keys
// owners are allowed and end at the animation whose keys are played; a link that would close a
// chain into a loop is refused.
template <class T>
class KeysOwnerPtr : public ObjOwnerPtr<T> {
 public:
  explicit KeysOwnerPtr(T* self) : ObjOwnerPtr<T>(self, self), mSelf(self) {}
  KeysOwnerPtr(const KeysOwnerPtr&) = delete;
  KeysOwnerPtr& operator=(const KeysOwnerPtr&) = delete;

  // The animation whose keys are played: the end of the chain.
  T* Played() const {
    T* a = this->Ptr();
    while (a->KeysOwner() != a) a = a->KeysOwner();
    return a;
  }

  // None makes the animation its own keys owner; so does an owner whose chain leads back here,
  // with a notice.
  void Set(T* owner) {
    if (!owner) owner = mSelf;
    if (owner == this->Ptr()) return;
    if (owner != mSelf) {
      for (T* a = owner;; a = a->KeysOwner()) {
        if (a == mSelf) {
          TheDebug.Notify(kNoticeAnim, "%s: %s plays its keys already; it keeps its own", Cvn::PathName(mSelf),
                          Cvn::PathName(owner));
          owner = mSelf;
          break;
        }
        if (a->KeysOwner() == a) break;
      }
    }
    ObjOwnerPtr<T>::operator=(owner);
  }

  // For the animation's Replace, which hears of its keys owner: a replaced keys owner hands on
  // its own keys owner (chains collapse); a deleted one, or one replaced by another class,
  // leaves the animation its own.
  void OwnerReplaced(Cvn::Object* from, Cvn::Object* to) {
    if (from != this->TargetObj() || from == mSelf) return;
    T* t = dynamic_cast<T*>(to);
    Set(t ? t->KeysOwner() : mSelf);
  }

  // Copies of type 1, and of type 2 from an animation that plays another's keys, share them.
  static bool Shares(Cvn::Object::CopyType type, const T* from) {
    return type == Cvn::Object::kCopyShared || (type == Cvn::Object::kCopyContentOnly && from->KeysOwner() != from);
  }

 private:
  T* mSelf;
};

// The keyed value over the current one: blend 1 writes the value as it is, any other weight
// moves the current value that far towards it.
template <class V>
void BlendInto(const V& value, float blend, V& current) {
  if (blend == 1) {
    current = value;
  } else {
    Interp(current, value, blend, current);
  }
}
