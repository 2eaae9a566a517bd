// DWC: the stand-in's state under one lock, which its calls from the connection threads share.
#include "sdk/dwc/DWC.h"

#include <condition_variable>
#include <mutex>

namespace {
// Answers the library's start-up, error and word-check calls from local state, with no network.
// DWC_Init takes a work area from the caller's allocator and DWC_Shutdown gives it back; a word
// check is started by DWC_CheckProfanityAsync and finished by repeated DWC_CheckProfanityProcess
// calls on the caller's thread. The setters and injectors at the end plant the outcomes. gLock is
// not recursive and is held while the allocator callbacks run, so they must not call back into
// these functions.
std::mutex gLock;
std::condition_variable gHangEnded;
bool gInitialised = false;
int gInitResult = 0;
bool gHang = false;
int gLastError = 0;
int gLastErrorType = DWC_ETYPE_NO_ERROR;

DWCFreeEx gFree = nullptr;
void* gWorkArea = nullptr;
constexpr uint32_t kWorkAreaBytes = 0x2000;

std::vector<std::string> gWords;
int gProfState = DWC_PROF_STATE_NOT_INITIALIZED;
int gProfCalls = 0;
int gProfInjected = 0;
// The caller's memory, written only when a check succeeds; it must stay valid while the check is
// operating.
char* gProfResults = nullptr;
int* gProfBadCount = nullptr;
std::vector<std::string> gProfPending;

// UTF-16 to lower-case UTF-8 bytes; letters beyond ASCII keep their case.
std::string Lower(const uint16_t* w) {
  std::string out;
  for (int i = 0; w[i] && i < 1024; i++) {
    uint16_t c = w[i];
    if (c < 0x80) {
      out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      // Three bytes carry 4, 6 and 6 bits: 0x3042 becomes E3 81 82.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool Profane(const std::string& word) {
  for (const std::string& bad : gWords) {
    // An empty entry would be found in every text, so it is skipped. Only the text was lowered, so
    // a listed word with ASCII capitals cannot match.
    if (!bad.empty() && word.find(bad) != std::string::npos) return true;
  }
  return false;
}
}  // namespace

int DWC_Init(int flag, const char* gameName, uint32_t gameCode, DWCAllocEx alloc, DWCFreeEx free) {
  std::unique_lock<std::mutex> lock(gLock);
  // Waiting releases gLock, so other calls get through, among them the one that ends the hang.
  gHangEnded.wait(lock, [] { return !gHang; });
  // A repeated init succeeds without checking its arguments or allocating again.
  if (gInitialised) return 0;
  if (!gameName || !alloc || !free) {
    gLastError = -20000;
    gLastErrorType = DWC_ETYPE_FATAL;
    return gLastError;
  }
  if (gInitResult != 0) {
    gLastError = gInitResult;
    gLastErrorType = DWC_ETYPE_SHOW_ERROR;
    return gInitResult;
  }
  gWorkArea = alloc(0, kWorkAreaBytes, 32);
  if (!gWorkArea) {
    gLastError = -20001;
    gLastErrorType = DWC_ETYPE_FATAL;
    return gLastError;
  }
  gFree = free;
  gInitialised = true;
  return 0;
}

void DWC_Shutdown() {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gInitialised) return;
  gFree(0, gWorkArea, kWorkAreaBytes);
  gWorkArea = nullptr;
  gInitialised = false;
}

bool DWC_IsInitialized() {
  std::lock_guard<std::mutex> lock(gLock);
  return gInitialised;
}

int DWC_GetLastErrorEx(int* errorCode, int* errorType) {
  std::lock_guard<std::mutex> lock(gLock);
  if (errorCode) *errorCode = gLastError;
  if (errorType) *errorType = gLastErrorType;
  return gLastErrorType;
}

void DWC_ClearError() {
  std::lock_guard<std::mutex> lock(gLock);
  gLastError = 0;
  gLastErrorType = DWC_ETYPE_NO_ERROR;
}

bool DWC_CheckProfanityAsync(const uint16_t** words, int count, const char*, int, char* results, int* badCount) {
  std::lock_guard<std::mutex> lock(gLock);
  // A refused start leaves a running check and its arrays as they were.
  if (gProfState == DWC_PROF_STATE_OPERATING || !words || count <= 0 || !results || !badCount) return false;
  gProfPending.clear();
  for (int i = 0; i < count; i++) gProfPending.push_back(words[i] ? Lower(words[i]) : std::string());
  gProfResults = results;
  gProfBadCount = badCount;
  gProfState = DWC_PROF_STATE_OPERATING;
  gProfCalls = 0;
  return true;
}

int DWC_CheckProfanityProcess() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gProfState != DWC_PROF_STATE_OPERATING) return gProfState;
  // The first poll after a start reports OPERATING, so a caller goes through at least one pending
  // round; the outcome comes with the second.
  if (gProfCalls++ == 0) return DWC_PROF_STATE_OPERATING;
  // An injected state ends one check and is used up; the results and the count stay unwritten.
  if (gProfInjected) {
    gProfState = gProfInjected;
    gProfInjected = 0;
    return gProfState;
  }
  int bad = 0;
  for (size_t i = 0; i < gProfPending.size(); i++) {
    bool profane = Profane(gProfPending[i]);
    gProfResults[i] = profane ? 1 : 0;
    bad += profane;
  }
  *gProfBadCount = bad;
  gProfState = DWC_PROF_STATE_SUCCESS;
  return gProfState;
}

void DWCSetInitResult(int result) {
  std::lock_guard<std::mutex> lock(gLock);
  gInitResult = result;
}

void DWCSetInitHang(bool hang) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    gHang = hang;
  }
  gHangEnded.notify_all();
}

void DWCSetProfanityWords(const std::vector<std::string>& words) {
  std::lock_guard<std::mutex> lock(gLock);
  gWords = words;
}

void DWCInjectError(int code, int type) {
  std::lock_guard<std::mutex> lock(gLock);
  gLastError = code;
  gLastErrorType = code ? type : DWC_ETYPE_NO_ERROR;
}

void DWCInjectProfanityState(int state) {
  std::lock_guard<std::mutex> lock(gLock);
  gProfInjected = state;
}

// Initialisation and the word list are kept. A check under way is dropped with its arrays
// unwritten, and a hanging init goes on with no planted failure.
void DWCClearFaults() {
  {
    std::lock_guard<std::mutex> lock(gLock);
    gInitResult = 0;
    gHang = false;
    gLastError = 0;
    gLastErrorType = DWC_ETYPE_NO_ERROR;
    gProfInjected = 0;
    gProfState = DWC_PROF_STATE_NOT_INITIALIZED;
  }
  gHangEnded.notify_all();
}
