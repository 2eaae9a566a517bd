// System: the engine's start-up in two stages, the configuration tree and the per-frame poll.
#pragma once

#include <vector>

class DataArray;

// The program's arguments; the command-line options are read (and consumed) from here.
extern std::vector<const char*> TheSystemArgs;

void SystemPreInit(int argc, char** argv, const char* preinitConfig);
void SystemInit(const char* config);
void SystemPoll(bool pollTasks);
void SystemTerminate();
