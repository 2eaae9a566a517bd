// StartupFlow: how the program comes up once the engine is made, and where its saves run. A run
// that starts on the front end where a player can answer goes through the save screens: the
// title (an autoload screen) has the save screen load the profile over it, with its warning and
// its questions, and a song played from the menus ends with the autosave and its message. A run
// nobody answers (headless, or a song or movie named on the command line) keeps the save jobs,
// which ask nothing and never write over a save they cannot read. "host_saves screens|jobs"
// chooses either way, for tests and automation.
#pragma once

// After the UI's Init and the host song's and movie's options: reads "host_saves" (a value it
// does not know ends the program with status 1); without the save screens, the run's first load
// (or first save) is done now, waited for; then the front end's first screen when nothing is named
// to play.
void StartupFlowInit();
// The save screens ask the player this run.
bool StartupSaveScreens();
// Once a main-loop pass: the save jobs' autosaves, where the screens do not run them.
void StartupFlowPoll();
// Before the program leaves: the save jobs' last save waited for, where they run.
void StartupSavesFinish();
// A song's end: with the save screens and something to save, the autosave on the save screen
// in the in-game screen's place (true); the program leaves once StartupAutosaveDone.
bool StartupAutosaveBegin();
bool StartupAutosaveDone();
