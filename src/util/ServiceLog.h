// ServiceLog: an optional record of the services' start-up, poll and draw calls, so that tests can
// check the order the program runs them in. Recording costs one test while no sink is set. Once
// the main thread is recorded, other threads' calls are left out.
#pragma once

#include <string>
#include <vector>

void ServiceLogSetSink(std::vector<std::string>* sink);
void ServiceLog(const char* call);
// Records "call detail", e.g. the file a load names.
void ServiceLog(const char* call, const char* detail);
