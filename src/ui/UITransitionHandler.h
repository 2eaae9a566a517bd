// UITransitionHandler: the two animations that frame a change of a component's shown value. The
// in animation hides the old value, the owner installs the new one when the handler says it may,
// and the out animation reveals it; a change arriving during the reveal runs it backwards first.
#pragma once

#include "render/Anim.h"
#include "script/ObjPtr.h"

class BinStream;

class UITransitionHandler {
 public:
  enum AnimState { kEmpty = 0, kShown = 1, kStarting = 2, kFinishing = 3, kReverting = 4 };

  // The animations' names resolve in the owner's directory.
  explicit UITransitionHandler(Cvn::Object* owner);
  virtual ~UITransitionHandler();
  UITransitionHandler(const UITransitionHandler&) = delete;
  UITransitionHandler& operator=(const UITransitionHandler&) = delete;

  // Owners override it to install the new value, then call this.
  virtual void FinishValueChange();
  virtual void StartValueChange();
  virtual bool IsEmptyValue() const = 0;

  void SetInAnim(RndAnimatable* a) { mInAnim = a; }
  void SetOutAnim(RndAnimatable* a) { mOutAnim = a; }
  RndAnimatable* GetInAnim() const { return mInAnim; }
  RndAnimatable* GetOutAnim() const { return mOutAnim; }
  bool HasTransitions() const { return mInAnim || mOutAnim; }
  bool IsReadyToChange() const;
  // Once a frame, from the owner's poll.
  void UpdateHandler();
  void ClearAnimationState() { mAnimState = kEmpty; }
  void CopyHandlerData(const UITransitionHandler* from);
  void SaveHandlerData(BinStream& s);
  void LoadHandlerData(BinStream& s);

  AnimState GetAnimState() const { return AnimState(mAnimState); }
  bool ChangePending() const { return mChangePending; }

 private:
  ObjPtr<RndAnimatable> mInAnim;
  ObjPtr<RndAnimatable> mOutAnim;
  int mAnimState;
  bool mChangePending;
  bool mOutStarted;
};
