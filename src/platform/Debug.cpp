// Debug: notifications and failures go to the modal callback and, on the host, to stderr; a
// failure on another thread is handed to the main thread; the exit runs the exit callbacks.
#include "platform/Debug.h"

#include <execinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/DebugExit.h"
#include "platform/Tessel.h"
#include "platform/ThreadCall.h"
#include "util/Option.h"
#include "util/TextFile.h"

Debug TheDebug;

namespace {
// Writes one line to stderr (and the log), without a doubled line end.
void HostLine(const char* kind, const char* msg) {
  if (!msg) msg = "";
  size_t n = std::strlen(msg);
  while (n > 0 && msg[n - 1] == '\n') n--;
  std::fprintf(stderr, "%s: %.*s\n", kind, int(n), msg);
}

// What a Debug holds beside its own members: the notices other threads gave, waiting for the main
// thread, and the callbacks that run after all the others at the exit.
struct DebugExtra {
  std::vector<std::string> mOffThreadNotices;
  std::vector<Debug::ExitCallbackFunc*> mLastExitCallbacks;
};
std::mutex& ExtrasLock() {
  static std::mutex& sLock = *new std::mutex;
  return sLock;
}
std::map<const Debug*, DebugExtra>& Extras() {
  static std::map<const Debug*, DebugExtra>& sExtras = *new std::map<const Debug*, DebugExtra>;
  return sExtras;
}

// The notices other threads left, told on the main thread.
void TellOffThreadNotices(Debug& debug) {
  if (!MainThread()) return;
  std::vector<std::string> notices;
  {
    std::lock_guard<std::mutex> lock(ExtrasLock());
    auto it = Extras().find(&debug);
    if (it == Extras().end()) return;
    notices.swap(it->second.mOffThreadNotices);
  }
  for (const std::string& n : notices) debug.Notify(n.c_str());
}

// The next last callback to run, or null.
Debug::ExitCallbackFunc* LastExitCallback(const Debug& debug, size_t i) {
  std::lock_guard<std::mutex> lock(ExtrasLock());
  auto it = Extras().find(&debug);
  if (it == Extras().end() || i >= it->second.mLastExitCallbacks.size()) return nullptr;
  return it->second.mLastExitCallbacks[i];
}
}  // namespace

void AddLastExitCallback(Debug& debug, Debug::ExitCallbackFunc* func) {
  std::lock_guard<std::mutex> lock(ExtrasLock());
  Extras()[&debug].mLastExitCallbacks.push_back(func);
}

void DebugModal(bool& fail, char* msg, bool wait) {
  if (fail) {
    std::strcat(msg, "\n\n-- Program ended --\n");
    return;
  }
  if (int(TheDebug.mNotifies.size()) < Debug::kMaxNotifies) TheDebug.mNotifies.push_back(msg);
}

Debug::Debug() : mModalCallback(DebugModal) {}

Debug::~Debug() {
  StopLog();
  std::lock_guard<std::mutex> lock(ExtrasLock());
  Extras().erase(this);
}

void Debug::Init() {
  mNoTry = OptionBool("no_try", false);
  if (const char* log = OptionStr("log", nullptr)) StartLog(log, true);
  mNoModal = OptionBool("no_modal", false);
  if (mNoModal) {
    mModalCallback = nullptr;
    mNotifies.clear();
  }
}

void Debug::Print(const char* text) {
  if (!text) return;
  if (mReflect) {
    mReflect->Print(text);
    return;
  }
  if (mLog) {
    mLog->Print(text);
    if (mLogFlush) mLog->Stream().Flush();
  }
  std::fputs(text, stderr);
}

void Debug::Notify(const char* msg) {
  if (mMute) return;
  // The callback, the log and the queued notices are the main thread's.
  if (!MainThread() && MainThreadRecorded()) {
    std::lock_guard<std::mutex> lock(ExtrasLock());
    std::vector<std::string>& notices = Extras()[this].mOffThreadNotices;
    if (int(notices.size()) < kMaxNotifies) notices.push_back(msg ? msg : "");
    return;
  }
  bool fail = false;
  Modal(fail, msg);
}

void Debug::Fail(const char* msg) {
  if (mMute) return;
  bool otherThread = !MainThread() && MainThreadRecorded();
  // The try points are the main thread's scripts'.
  if (mTry > 0 && !otherThread) {
    mTry--;
    mTryCaught++;
    mTryMessage = msg ? msg : "";
    TryPoint* point = mTryPoints.back();
    mTryPoints.pop_back();
    if (point) std::longjmp(point->jump, 1);
    return;
  }
  if (otherThread) {
    FailOffMainThread(msg);
    return;
  }
  if (mFailing) {
    HostLine("FAIL (ignored: another failure is being handled)", msg);
    return;
  }
  mFailing = true;
  std::vector<ExitCallbackFunc*> callbacks;
  callbacks.swap(mFailCallbacks);
  for (ExitCallbackFunc* f : callbacks) f();
  bool fail = true;
  Modal(fail, msg);
  if (!fail) mFailing = false;
}

// Leaves the message for the main thread and sleeps for good: the failing code never resumes.
void Debug::FailOffMainThread(const char* msg) {
  std::thread::id self = std::this_thread::get_id();
  for (std::atomic<std::thread::id>& slot : mParked) {
    std::thread::id none;
    if (slot.compare_exchange_strong(none, self)) break;
  }
  // One message at a time: a second failing thread waits until the main thread took the first.
  for (;;) {
    int expected = 0;
    if (mFailThreadState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uintptr_t stack[kMaxStack + 1];
  CaptureStackTrace(kMaxStack, stack);
  std::memcpy(mFailThreadStack, stack, sizeof(stack));
  std::snprintf(mFailThreadMsg, sizeof(mFailThreadMsg), "%s", msg ? msg : "");
  mFailThreadState.store(2, std::memory_order_release);
  // Real time, not the time base: a manual clock in tests must not make this spin.
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

bool Debug::ThreadParked(std::thread::id id) const {
  if (id == std::thread::id()) return false;
  for (const std::atomic<std::thread::id>& slot : mParked) {
    if (slot.load() == id) return true;
  }
  return false;
}

void Debug::Poll() {
  if (!MainThread()) return;
  TellOffThreadNotices(*this);
  if (mFailThreadState.load(std::memory_order_acquire) != 2) return;
  char msg[sizeof(mFailThreadMsg)];
  std::memcpy(msg, mFailThreadMsg, sizeof(msg));
  int frames = 0;
  while (frames < kMaxStack && mFailThreadStack[frames]) frames++;
  mFailThreadState.store(0, std::memory_order_release);
  std::fprintf(stderr, "FAIL on another thread; its stack:\n");
  backtrace_symbols_fd(reinterpret_cast<void* const*>(mFailThreadStack), frames, STDERR_FILENO);
  Fail(msg);
}

void Debug::Modal(bool& fail, const char* msg) {
  // The host shows every notice and failure; the modal callback sees them as well.
  HostLine(fail ? "FAIL" : "NOTIFY", msg);
  if (mLog) {
    *mLog << (fail ? "FAIL: " : "NOTIFY: ") << (msg ? msg : "") << "\n";
    if (mLogFlush) mLog->Stream().Flush();
  }
  if (!mModalCallback) return;
  // Room for what the default callback appends.
  char buf[2048 + 64];
  std::snprintf(buf, 2048, "%s", msg ? msg : "");
  mModalCallback(fail, buf, true);
}

Debug::ModalCallbackFunc* Debug::SetModalCallback(ModalCallbackFunc* func) {
  if (mNoModal) return nullptr;
  ModalCallbackFunc* old = mModalCallback;
  mModalCallback = func;
  mNotifies.clear();
  return old;
}

void Debug::RemoveExitCallback(ExitCallbackFunc* func) {
  if (mExiting) return;
  std::erase(mExitCallbacks, func);
  std::lock_guard<std::mutex> lock(ExtrasLock());
  auto it = Extras().find(this);
  if (it != Extras().end()) std::erase(it->second.mLastExitCallbacks, func);
}

void Debug::Exit(int status, bool endProcess) {
  // An exit asked for while the callbacks run ends the process once they are done.
  if (mRunningExitCallbacks) {
    if (status != 0) mExitStatus = status;
    mExitEndProcess = mExitEndProcess || endProcess;
    return;
  }
  TellOffThreadNotices(*this);
  mExiting = true;
  mRunningExitCallbacks = true;
  mExitStatus = status;
  mExitEndProcess = endProcess;
  // By index: a callback may add another, which runs too, an ordinary one before the next last.
  for (size_t i = 0, last = 0;;) {
    if (i < mExitCallbacks.size()) {
      mExitCallbacks[i++]();
    } else if (ExitCallbackFunc* func = LastExitCallback(*this, last)) {
      last++;
      func();
    } else {
      break;
    }
  }
  mExitCallbacks.clear();
  {
    std::lock_guard<std::mutex> lock(ExtrasLock());
    auto it = Extras().find(this);
    if (it != Extras().end()) it->second.mLastExitCallbacks.clear();
  }
  mRunningExitCallbacks = false;
  StopLog();
  TesselClientTerminate();
  if (mExitEndProcess) {
    std::fflush(nullptr);
    std::exit(mExitStatus);
  }
}

void Debug::StartLog(const char* file, bool flush) {
  StopLog();
  if (!file || !*file) return;
  mLog = new TextFileStream(file, false);
  mLogFlush = flush;
  if (mLog->Fail()) {
    HostLine("NOTIFY", "debug: the log file cannot be opened");
    StopLog();
  }
}

void Debug::StopLog() {
  delete mLog;
  mLog = nullptr;
}

void Debug::BeginTry(TryPoint* point) {
  if (mNoTry) return;
  mTry++;
  mTryPoints.push_back(point);
}

bool Debug::EndTry(String* failure) {
  if (mNoTry) return false;
  if (mTryCaught > 0) {
    mTryCaught--;
    if (failure) *failure = mTryMessage;
    return true;
  }
  if (mTry > 0) {
    mTry--;
    mTryPoints.pop_back();
  }
  return false;
}

int CaptureStackTrace(int max, uintptr_t* out) {
  if (!out || max < 0) return 0;
  void* frames[Debug::kMaxStack + 2];
  int want = max + 2 < Debug::kMaxStack + 2 ? max + 2 : Debug::kMaxStack + 2;
  int got = backtrace(frames, want);
  int n = 0;
  for (int i = 2; i < got && n < max; i++) out[n++] = reinterpret_cast<uintptr_t>(frames[i]);
  out[n] = 0;
  return n;
}
