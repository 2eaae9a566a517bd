// GameMode: the current game mode, an object named "gamemode" whose type (from the configuration's
// "objects" "GameMode" "types") holds the mode's properties, read as ints ("separate_parts",
// "allow_surge_phrases", "versus" ...). Until the game's modes are built, only what the song
// database reads of it.
#pragma once

#include "script/Object.h"
#include "util/Symbol.h"

class GameMode : public virtual Cvn::Object {
  OBJ_CLASS(GameMode)

  GameMode() {}
  // The mode's type; an unknown mode has no properties.
  void SetMode(Symbol mode) { SetType(mode); }
  Symbol Mode() const { return Type(); }
  // The property as an int; 0 when the mode does not have it or it is not a number.
  int IntProperty(Symbol name);
  // The current mode is mode, or descends from it through the types' "parent_mode".
  bool InMode(Symbol mode) const;
};

extern GameMode* TheGameMode;
