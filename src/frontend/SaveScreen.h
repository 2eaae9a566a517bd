// SaveScreen, least form: the screen through which the profile's loads and saves run, as far as a
// label asks it for its dialogs' title. Its state machine comes with saving.
#pragma once

#include "ui/UIScreen.h"

class SaveScreen : public UIScreen {
  OBJ_CLASS(SaveScreen)

  SaveScreen() {}

  // The title a save dialog's label shows: none.
  const char* GetDialogTitle() const { return ""; }
};
