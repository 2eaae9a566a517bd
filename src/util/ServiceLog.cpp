// ServiceLog: appends each call's name to the sink that a test installed.
#include "util/ServiceLog.h"

namespace {
std::vector<std::string>* gSink = nullptr;
}

void ServiceLogSetSink(std::vector<std::string>* sink) { gSink = sink; }

void ServiceLog(const char* call) {
  if (gSink) gSink->push_back(call);
}

void ServiceLog(const char* call, const char* detail) {
  if (gSink) gSink->push_back(std::string(call) + " " + (detail ? detail : ""));
}
