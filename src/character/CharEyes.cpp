// CharEyes: the interests, the focus and the category filter.
#include "character/CharEyes.h"

#include "character/CharInterest.h"
#include "script/PropSync.h"

CharEyes::CharEyes()
    : mInterests(this),
      mFocus(this),
      mFocusPriority(-1),
      mFocusChanged(false),
      mDefaultCategories(0),
      mFilter(0),
      mFilterChanged(false) {}

void CharEyes::AddInterestObject(CharInterest* interest) {
  if (interest) mInterests.push_back(interest);
}

bool CharEyes::SetFocusInterest(CharInterest* interest, int priority) {
  if (mFocus && mFocusPriority > priority) return false;
  if (interest != mFocus) {
    mFocus = interest;
    mFocusChanged = true;
  }
  mFocusPriority = mFocus ? priority : -1;
  return true;
}

void CharEyes::SetFilterFlags(int flags) {
  mFilter = flags;
  mFilterChanged = true;
}

BEGIN_HANDLERS(CharEyes)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharEyes)
  SYNC_PROP(interests, mInterests)
  SYNC_PROP(default_interest_categories, mDefaultCategories)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
