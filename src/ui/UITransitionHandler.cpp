// UITransitionHandler: the five animation states and their steps.
#include "ui/UITransitionHandler.h"

#include "util/BinStream.h"

namespace {
// A missing animation counts as finished, so a wait on one that has gone away ends.
bool UITransitionAnimating(RndAnimatable* a) { return a && a->IsAnimating(); }
}  // namespace

UITransitionHandler::UITransitionHandler(Cvn::Object* owner)
    : mInAnim(owner), mOutAnim(owner), mAnimState(kEmpty), mChangePending(false), mOutStarted(false) {}

UITransitionHandler::~UITransitionHandler() {
  if (mInAnim) mInAnim->StopAnimation();
  if (mOutAnim) mOutAnim->StopAnimation();
}

void UITransitionHandler::StartValueChange() {
  // While kStarting or kReverting runs, a further call only leaves this set, so several changes
  // end in a single FinishValueChange.
  mChangePending = true;
  switch (mAnimState) {
    case kEmpty:
      FinishValueChange();
      break;
    case kShown:
      if (mInAnim) {
        // mInAnim plays before the change and mOutAnim after it; UpdateHandler makes the change
        // once this one stops.
        mInAnim->Animate(0, false, 0);
        mAnimState = kStarting;
      } else {
        FinishValueChange();
      }
      break;
    case kFinishing:
      // If mOutAnim began since the last UpdateHandler, it is simply started again with the new
      // change, without playing back first.
      if (mOutStarted || !mOutAnim) {
        FinishValueChange();
      } else {
        // Back from where the reveal has got to.
        mOutAnim->Animate(mOutAnim->GetFrame(), mOutAnim->StartFrame(), mOutAnim->Units(), 0, 0);
        mAnimState = kReverting;
      }
      break;
    default:
      break;
  }
}

void UITransitionHandler::FinishValueChange() {
  if (IsEmptyValue()) {
    mAnimState = kEmpty;
  } else if (mOutAnim) {
    mOutStarted = true;
    mOutAnim->Animate(0, false, 0);
    mAnimState = kFinishing;
  } else {
    mAnimState = kShown;
  }
  mChangePending = false;
}

bool UITransitionHandler::IsReadyToChange() const {
  switch (mAnimState) {
    case kEmpty:
    case kShown:
      return true;
    case kStarting:
      return !UITransitionAnimating(mInAnim);
    case kReverting:
      return !UITransitionAnimating(mOutAnim);
    default:
      return false;
  }
}

void UITransitionHandler::UpdateHandler() {
  // Cleared before the pending change is looked at, as FinishValueChange may set it again for the
  // time until the next update.
  mOutStarted = false;
  if (mChangePending && IsReadyToChange()) FinishValueChange();
  if (mAnimState == kFinishing && !UITransitionAnimating(mOutAnim)) mAnimState = kShown;
}

void UITransitionHandler::CopyHandlerData(const UITransitionHandler* from) {
  if (!from) return;
  // Only the animations are taken over; the state and a pending change stay this handler's own.
  mInAnim = from->mInAnim.Ptr();
  mOutAnim = from->mOutAnim.Ptr();
}

void UITransitionHandler::SaveHandlerData(BinStream& s) { s << mInAnim << mOutAnim; }

void UITransitionHandler::LoadHandlerData(BinStream& s) { s >> mInAnim >> mOutAnim; }
