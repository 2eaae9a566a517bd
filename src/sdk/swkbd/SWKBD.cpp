// SWKBD: the stand-in keyboard: a frame loop over a script of keys or the host terminal's lines.
#include "sdk/swkbd/SWKBD.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {
std::mutex gLock;
SWKBDImports gImports;
bool gLinked = false;
std::deque<std::vector<SWKBDKey>> gScripts;
SWKBDHostState gState;

// The bytes of the last character of a UTF-8 text of length len.
int LastCharBytes(const char* s, int len) {
  int i = len - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) i--;
  return len - i;
}

void Append(std::string& text, int size, uint32_t code) {
  char bytes[8] = {};
  int n = gImports.mEncodeUTF8 ? gImports.mEncodeUTF8(bytes, code) : 0;
  if (n <= 0 || n > 4) return;
  if (int(text.size()) + n > size - 1) return;  // a full text takes no more
  text.append(bytes, size_t(n));
}

// The terminal at run time: one line, read a frame at a time so the frames go on while the
// player types. False with no terminal, or at its end.
struct Terminal {
  std::string mLine;
  bool mPrompted = false;

  // 1 a line is ready, 0 not yet, -1 there is none to come.
  int Poll(const std::string& initial) {
    if (!isatty(STDIN_FILENO)) return -1;
    if (!mPrompted) {
      std::fprintf(stderr, "keyboard (Enter confirms, an empty line keeps \"%s\"): ", initial.c_str());
      std::fflush(stderr);
      mPrompted = true;
    }
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      char c;
      if (read(STDIN_FILENO, &c, 1) != 1) return -1;
      if (c == '\n') return 1;
      mLine += c;
    }
    return 0;
  }
};
}  // namespace

void SWKBDLink(const SWKBDImports* imports) {
  std::lock_guard<std::mutex> lock(gLock);
  gImports = imports ? *imports : SWKBDImports();
  gLinked = imports != nullptr;
}

bool SWKBDShowKeyboard(char* buffer, int size, const void* font, int pad, int n, int m) {
  if (!buffer || size <= 0) return false;
  std::vector<SWKBDKey> script;
  bool scripted = false;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gScripts.empty()) {
      script = gScripts.front();
      gScripts.pop_front();
      scripted = true;
    }
  }
  gState.mShown++;
  gState.mFrames = 0;
  gState.mPad = pad;
  gState.mN = n;
  gState.mM = m;
  gState.mFont = font;
  gState.mLanguage = gImports.mSysLanguage ? gImports.mSysLanguage() : -1;
  buffer[size - 1] = 0;
  std::string text(buffer, strnlen(buffer, size_t(size - 1)));
  // The text as the screen shows it, one wide unit a byte at most.
  wchar_t* shown = gImports.mMemAlloc
                       ? static_cast<wchar_t*>(gImports.mMemAlloc(uint32_t(size) * sizeof(wchar_t), 1))
                       : nullptr;
  Terminal terminal;
  size_t next = 0;
  int result = 0;  // 1 confirmed, -1 cancelled
  while (result == 0) {
    gState.mFrames++;
    if (gImports.mGetPadInfo) gImports.mGetPadInfo(&gState.mPointer, pad);
    if (gImports.mUSBPoll) gState.mUsbButtons = gImports.mUSBPoll(pad);
    if (gImports.mWiiPoll) gImports.mWiiPoll();
    if (scripted) {
      if (next == script.size()) {
        result = -1;  // a script that stops short cancels
      } else {
        const SWKBDKey& key = script[next++];
        switch (key.mKind) {
          case SWKBDKey::kChar: Append(text, size, key.mCode); break;
          case SWKBDKey::kBackspace:
            if (!text.empty()) text.resize(text.size() - size_t(LastCharBytes(text.data(), int(text.size()))));
            break;
          case SWKBDKey::kClear: text.clear(); break;
          case SWKBDKey::kHome:
            // The HOME menu cannot open over the keyboard.
            if (gImports.mHomeMenuBannedIconActive && !gImports.mHomeMenuBannedIconActive() &&
                gImports.mActivateHomeMenuBannedIcon)
              gImports.mActivateHomeMenuBannedIcon();
            break;
          case SWKBDKey::kConfirm: result = 1; break;
          case SWKBDKey::kCancel: result = -1; break;
        }
      }
    } else {
      int r = terminal.Poll(text);
      if (r < 0) {
        result = -1;
      } else if (r > 0) {
        if (!terminal.mLine.empty()) {
          text.clear();
          for (unsigned char c : terminal.mLine) Append(text, size, c < 0x80 ? c : '?');
        }
        result = 1;
      }
    }
    if (gImports.mBeginDrawing) gImports.mBeginDrawing();
    if (shown && gImports.mUTF8toWChar) gImports.mUTF8toWChar(shown, text.c_str());
    if (gImports.mHomeMenuBannedIconActive && gImports.mHomeMenuBannedIconActive() && gImports.mShowHomeMenuBannedIcon)
      gImports.mShowHomeMenuBannedIcon();
    if (gImports.mEndDrawing) gImports.mEndDrawing();
  }
  if (shown && gImports.mMemFree) gImports.mMemFree(shown);
  if (result > 0 && gImports.mUTF8RemoveSpaces) {
    // A confirmed name is tidied; the tidying stops 4 bytes short of its room, so it gets room
    // to spare and the text keeps every byte that fits.
    std::string tidy(text.size() + 8, '\0');
    gImports.mUTF8RemoveSpaces(tidy.data(), int(tidy.size()), text.c_str());
    text.assign(tidy.c_str());
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return result > 0;
}

void SWKBDSetCurrentFile(void* data, uint32_t size) {
  gState.mFiles++;
  gState.mLastFileSize = data ? size : 0;
  // Nothing here reads the keyboard's resource files.
  if (data && gImports.mMemFree) gImports.mMemFree(data);
}

SWKBDExport SWKBDFindExport(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "ShowKeyboardRSO") == 0) return reinterpret_cast<SWKBDExport>(&SWKBDShowKeyboard);
  if (std::strcmp(name, "SetCurrentFileRSO") == 0) return reinterpret_cast<SWKBDExport>(&SWKBDSetCurrentFile);
  return nullptr;
}

void SWKBDHostScript(const std::vector<SWKBDKey>& keys) {
  std::lock_guard<std::mutex> lock(gLock);
  gScripts.push_back(keys);
}

void SWKBDHostType(const char* text, bool confirm) {
  std::vector<SWKBDKey> keys = {{SWKBDKey::kClear, 0}};
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
    uint32_t code = *p++;
    int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    if (more) code &= 0x3Fu >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; more--) code = code << 6 | (*p++ & 0x3Fu);
    keys.push_back({SWKBDKey::kChar, code});
  }
  keys.push_back({confirm ? SWKBDKey::kConfirm : SWKBDKey::kCancel, 0});
  SWKBDHostScript(keys);
}

void SWKBDHostClearScripts() {
  std::lock_guard<std::mutex> lock(gLock);
  gScripts.clear();
}

const SWKBDHostState& SWKBDHostGetState() { return gState; }
