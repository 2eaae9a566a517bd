// GameplayOptions: a user's gameplay options (left-handed play, the vocal display style). A
// profile keeps the options of its user; a band user keeps its own for remote users and for local
// users without a profile. Until the profiles are built, only what gameplay reads of them.
#pragma once

#include "script/Object.h"

class GameplayOptions : public virtual Cvn::Object {
  OBJ_CLASS(GameplayOptions)

  GameplayOptions() {}
  bool GetLefty() const { return mLefty; }
  void SetLefty(bool lefty) { mLefty = lefty; }
  int GetVocalStyle() const { return mVocalStyle; }
  void SetVocalStyle(int style) { mVocalStyle = style; }

 private:
  bool mLefty = false;
  int mVocalStyle = 0;
};
