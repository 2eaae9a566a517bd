// SWKBD: the console's software keyboard module on the host, a stand-in of our own. Once shown it
// runs until the player confirms or cancels, one frame at a time, and keeps the game alive
// through the functions the game hands it when it links the module (power and reset, drawing,
// the HOME-unavailable icon). The keys come from a script in tests and from the host's terminal at
// run time (a line typed there confirms it; no terminal cancels).
#pragma once

#include <cstdint>
#include <vector>

// A remote's pointer and buttons as the game reads them for the module: screen units with 0 at
// the centre, the remote library's button bits, its error (negative without a remote).
struct SWKBDPadInfo {
  float mX = 0, mY = 0;
  uint32_t mTriggered = 0;
  int8_t mError = 0;
  uint32_t mHeld = 0;
  uint32_t mReleased = 0;
};

// The game's side of the link: the functions the module calls (found by name on the console).
struct SWKBDImports {
  void* (*mMemAlloc)(uint32_t size, int kind) = nullptr;
  void (*mMemFree)(void* block) = nullptr;
  // The UTF-8 of one code point: its bytes, at most 4.
  int (*mEncodeUTF8)(char* dst, uint32_t code) = nullptr;
  void (*mUTF8RemoveSpaces)(char* dst, int size, const char* src) = nullptr;
  // dst holds one unit for each byte of src, and the terminator.
  void (*mUTF8toWChar)(wchar_t* dst, const char* src) = nullptr;
  int (*mSysLanguage)() = nullptr;
  void (*mShowHomeMenuBannedIcon)() = nullptr;
  bool (*mHomeMenuBannedIconActive)() = nullptr;
  void (*mActivateHomeMenuBannedIcon)() = nullptr;
  // The requesting pad's pointer, and its USB instrument's buttons (-1 without one); each frame.
  void (*mGetPadInfo)(SWKBDPadInfo* info, int pad) = nullptr;
  int (*mUSBPoll)(int pad) = nullptr;
  // Power and reset; called every frame.
  void (*mWiiPoll)() = nullptr;
  void (*mBeginDrawing)() = nullptr;
  void (*mEndDrawing)() = nullptr;
};

// Links the module against the game's functions; null unlinks it.
void SWKBDLink(const SWKBDImports* imports);

// Runs the keyboard over the text in buffer (size bytes, the terminator included: the text never
// grows past size - 1 bytes, and never ends inside a character). True when the player confirmed.
bool SWKBDShowKeyboard(char* buffer, int size, const void* font, int pad, int n, int m);
// Hands the module a file it asked for; the module frees it with the game's allocator.
void SWKBDSetCurrentFile(void* data, uint32_t size);

// The module's exports ("ShowKeyboardRSO", "SetCurrentFileRSO"), cast back to their own types by
// the caller; null for any other name.
typedef void (*SWKBDExport)();
SWKBDExport SWKBDFindExport(const char* name);

// Host only: what the next keyboard shown is typed, key by key, one key a frame.
struct SWKBDKey {
  enum Kind { kChar, kBackspace, kClear, kHome, kConfirm, kCancel };
  Kind mKind;
  uint32_t mCode;
};
// Queues a session; sessions run in the order queued, each in one showing.
void SWKBDHostScript(const std::vector<SWKBDKey>& keys);
// A session typing text (UTF-8) after clearing the initial text, then confirming or cancelling.
void SWKBDHostType(const char* text, bool confirm);
void SWKBDHostClearScripts();

struct SWKBDHostState {
  int mShown = 0;       // showings so far
  int mFrames = 0;      // frames of the last showing
  int mPad = -1;
  int mN = 0;
  int mM = 0;
  int mLanguage = -1;
  const void* mFont = nullptr;
  int mFiles = 0;       // files handed over
  SWKBDPadInfo mPointer;  // the requesting pad's last read
  int mUsbButtons = -1;
  uint32_t mLastFileSize = 0;
};
const SWKBDHostState& SWKBDHostGetState();
