// CharEyes: a character's eyes, which choose among its interests where to look. For now the least
// of the class: the interests it may choose from, the focus interest set from outside with its
// priority, and the category filter; it takes its place in the poll order and looks nowhere yet.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class CharInterest;

class CharEyes : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharEyes)

  CharEyes();

  void Highlight() override {}
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}

  void ClearAllInterestObjects() { mInterests.clear(); }
  // A null interest is ignored; one may be added twice.
  void AddInterestObject(CharInterest* interest);
  // False, changing nothing, while a focus of a higher priority is held. Otherwise the focus
  // becomes interest with that priority (-1 once it is none).
  bool SetFocusInterest(CharInterest* interest, int priority);
  // The filter in force becomes flags, and is marked as changed.
  void SetFilterFlags(int flags);
  // The filter in force becomes the default categories.
  void ClearFilterFlags() { mFilter = mDefaultCategories; }

  const ObjPtrList<CharInterest>& Interests() const { return mInterests; }
  CharInterest* FocusInterest() const { return mFocus; }
  int FocusPriority() const { return mFocusPriority; }
  bool FocusChanged() const { return mFocusChanged; }
  int Filter() const { return mFilter; }
  bool FilterChanged() const { return mFilterChanged; }
  int DefaultCategories() const { return mDefaultCategories; }

 private:
  ObjPtrList<CharInterest> mInterests;
  ObjPtr<CharInterest> mFocus;
  int mFocusPriority;
  bool mFocusChanged;
  int mDefaultCategories;
  int mFilter;
  bool mFilterChanged;
};
