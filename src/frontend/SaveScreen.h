// SaveScreen, least form: the screen through which the profile's loads and saves run, as far as a
// label asks it for its dialogs' title; and, until its dialogs and the autoload screen are built,
// their jobs without the questions (SaveJobs below).
#pragma once

#include "ui/UIScreen.h"

class SaveScreen : public UIScreen {
  OBJ_CLASS(SaveScreen)

  SaveScreen() {}

  // The title a save dialog's label shows: none.
  const char* GetDialogTitle() const { return ""; }
};

// The run's first load: a missing save is made at once; a damaged, older or newer one is left as
// it is and the game goes on without saving (state 2), since nothing may be written over it
// without the player's choice. After it, an autosave whenever the profile or the options have
// changes to keep.
void SaveJobsStart();
// Each frame: takes a finished load's or save's result, and starts an autosave when one is due.
void SaveJobsPoll();
// Main thread: waits for the load or save under way and runs what is due after it, so that the
// run's first load is in before anything plays and the last results are on the flash before the
// program leaves, without main-loop passes in between.
void SaveJobsFinish();
// A load or a save is under way, or an autosave is due.
bool SaveJobsBusy();
