// DWC: the name check's state under one lock.
#include "sdk/dwc/DWC.h"

#include <mutex>

namespace {
std::mutex gLock;
std::vector<std::string> gWords;
int gState = DWC_PROF_STATE_NOT_INITIALIZED;
int gCalls = 0;
int gInjected = 0;
char* gResults = nullptr;
int* gBadCount = nullptr;
std::vector<std::string> gPending;

// UTF-16 to UTF-8 with ASCII letters lowered.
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
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace

bool DWC_CheckProfanityAsync(const uint16_t** words, int count, const char*, int, char* results, int* badCount) {
  std::lock_guard<std::mutex> lock(gLock);
  if (gState == DWC_PROF_STATE_OPERATING || !words || count <= 0 || !results || !badCount) return false;
  gPending.clear();
  for (int i = 0; i < count; i++) gPending.push_back(words[i] ? Lower(words[i]) : std::string());
  gResults = results;
  gBadCount = badCount;
  gState = DWC_PROF_STATE_OPERATING;
  gCalls = 0;
  return true;
}

int DWC_CheckProfanityProcess() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gState != DWC_PROF_STATE_OPERATING) return gState;
  if (gCalls++ == 0) return DWC_PROF_STATE_OPERATING;
  if (gInjected) {
    gState = gInjected;
    gInjected = 0;
    return gState;
  }
  int bad = 0;
  for (size_t i = 0; i < gPending.size(); i++) {
    bool profane = false;
    for (const std::string& word : gWords) profane |= !word.empty() && gPending[i].find(word) != std::string::npos;
    gResults[i] = profane ? 1 : 0;
    bad += profane;
  }
  *gBadCount = bad;
  gState = DWC_PROF_STATE_SUCCESS;
  return gState;
}

void DWCSetProfanityWords(const std::vector<std::string>& words) {
  std::lock_guard<std::mutex> lock(gLock);
  gWords = words;
}

void DWCInjectProfanityState(int state) {
  std::lock_guard<std::mutex> lock(gLock);
  gInjected = state;
}

void DWCClearFaults() {
  std::lock_guard<std::mutex> lock(gLock);
  gInjected = 0;
  gState = DWC_PROF_STATE_NOT_INITIALIZED;
}
