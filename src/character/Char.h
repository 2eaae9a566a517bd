// Char: start-up of character animation.
#pragma once

// Makes every character class creatable by name, starts the character modules that have a
// start-up of their own and the shared skeletons, and has CharTerminate run at the exit.
void CharInit();
// Takes itself off the exit callbacks and lets the shared skeletons go.
void CharTerminate();

// The character task manager: nothing to start yet.
class CharTaskMgr {
 public:
  static void Init() {}
};
