// ServiceLog: appends each call's name to the sink that a test installed.
#include "util/ServiceLog.h"

#include <atomic>
#include <mutex>

#include "platform/ThreadCall.h"

namespace {
std::atomic<std::vector<std::string>*> gSink{nullptr};
std::mutex gSinkLock;

// Once the main thread is known, only its calls: another thread's (the loading screen's frames)
// come in no fixed order.
bool Recording() { return gSink && (!MainThreadRecorded() || MainThread()); }

void Append(std::string&& line) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  if (std::vector<std::string>* sink = gSink.load()) sink->push_back(std::move(line));
}
}  // namespace

void ServiceLogSetSink(std::vector<std::string>* sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSink = sink;
}

void ServiceLog(const char* call) {
  if (Recording()) Append(call);
}

void ServiceLog(const char* call, const char* detail) {
  if (Recording()) Append(std::string(call) + " " + (detail ? detail : ""));
}
