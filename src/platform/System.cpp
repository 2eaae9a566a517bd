// System: start-up, configuration and poll.
#include "platform/System.h"

std::vector<const char*> TheSystemArgs;

void SystemPreInit(int argc, char** argv, const char* preinitConfig) {
  TheSystemArgs.assign(argv, argv + argc);
}

void SystemInit(const char* config) {}

void SystemPoll(bool pollTasks) {}

void SystemTerminate() {}
