// Debug: notifications and failures go to the modal callback and, on the host, to stderr.
#include "platform/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

Debug TheDebug;

namespace {
void DebugModal(bool& fail, char* msg, bool wait) {}
}  // namespace

Debug::Debug() : mFailing(false), mExiting(false), mModalCallback(DebugModal) {}

void Debug::Init() {}

// Printed debug text is discarded.
void Debug::Print(const char* text) {}

void Debug::Notify(const char* msg) {
  bool fail = false;
  Modal(fail, msg);
}

void Debug::Fail(const char* msg) {
  if (mFailing) return;
  mFailing = true;
  std::vector<ExitCallbackFunc*> callbacks;
  callbacks.swap(mFailCallbacks);
  for (ExitCallbackFunc* f : callbacks) f();
  bool fail = true;
  Modal(fail, msg);
  if (!fail) mFailing = false;
}

void Debug::Modal(bool& fail, const char* msg) {
  std::fprintf(stderr, "%s: %s\n", fail ? "FAIL" : "NOTIFY", msg ? msg : "");
  if (!mModalCallback) return;
  char buf[2048];
  std::snprintf(buf, sizeof(buf), "%s", msg ? msg : "");
  mModalCallback(fail, buf, true);
}

Debug::ModalCallbackFunc* Debug::SetModalCallback(ModalCallbackFunc* func) {
  ModalCallbackFunc* old = mModalCallback;
  mModalCallback = func;
  return old;
}

void Debug::RemoveExitCallback(ExitCallbackFunc* func) {
  if (mExiting) return;
  std::erase(mExitCallbacks, func);
}

void Debug::Exit(int status, bool endProcess) {
  mExiting = true;
  std::vector<ExitCallbackFunc*> callbacks;
  callbacks.swap(mExitCallbacks);
  for (ExitCallbackFunc* f : callbacks) f();
  if (endProcess) {
    std::fflush(nullptr);
    std::exit(status);
  }
}

void Debug::Poll() {}
