// System: the engine's start-up in two stages, the configuration tree and the per-frame poll.
#pragma once

#include <vector>

#include "util/Symbol.h"

class DataArray;

// The program's arguments; the command-line options are read (and consumed) from here.
extern std::vector<const char*> TheSystemArgs;

void SystemPreInit(int argc, char** argv, const char* preinitConfig);
void SystemInit(const char* config);
void SystemPoll(bool pollTasks);
void SystemTerminate();

// Nested lookup in the configuration tree; null when a key is absent.
DataArray* SystemConfig();
DataArray* SystemConfig(Symbol a);
DataArray* SystemConfig(Symbol a, Symbol b);
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c);

// Installs the configuration tree (the start-up reads it; tests build one in code). One
// reference is held; null clears it.
void SetSystemConfig(DataArray* config);

// The system language; the empty symbol until it is set.
Symbol SystemLanguage();
void SetSystemLanguage(Symbol lang, bool cheat);

// The host option "host_headless": no window, no audio device, no waiting for input.
bool SystemHeadless();
