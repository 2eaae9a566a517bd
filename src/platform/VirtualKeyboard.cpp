// VirtualKeyboard: the request's font read, the module's one blocking run inside the system
// poll, the result message, and the functions the module calls back.
#include "platform/VirtualKeyboard.h"

#include <cstdio>
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/JoypadWii.h"
#include "platform/Paths.h"
#include "platform/PlatformMgr.h"
#include "platform/PlatformRnd.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "sdk/swkbd/SWKBD.h"
#include "util/MemMgr.h"
#include "util/UTF8.h"

// Carries one text request from the script to the software keyboard module and back.
// ShowKeyboardUI starts the font read and keeps the text, pad and numbers; Poll waits for the
// read, calls the module and hands the result to the callback. The module is reached through two
// function pointers, which KeyboardRsoInit binds and KeyboardRsoTerminate sets back to fallbacks.
// The font file and its block are globals shared by both steps, and ForgetFont drops them
// together.
VirtualKeyboard TheVirtualKeyboard;

namespace {
// The request's font, read in the background; both null when no request is loading.
File* gFontFile = nullptr;
void* gFontData = nullptr;
const char* const kFontFile = "WiiKeyboard/arc/font/WiiBitmapFontType2.brfnt";

// The module's exports, bound by name once it is linked.
bool UnlinkedShow(char*, int, const void*, int, int, int) {
  TheDebug.Print("\nError: call keyboardModule unlinked function.\n");
  return false;
}
// The caller gives the block away with this call, so the fallback has to free it or it would leak.
void UnlinkedSetFile(void* data, uint32_t) {
  TheDebug.Print("\nError: call keyboardModule unlinked function.\n");
  MemFree(data);
}
// The arguments are the text buffer, its size in bytes, the font data, the pad, then n and m. The
// buffer is both input and output.
bool (*gShowKeyboardRSO)(char*, int, const void*, int, int, int) = UnlinkedShow;
void (*gSetCurrentFileRSO)(void*, uint32_t) = UnlinkedSetFile;

// The table has static storage because SWKBDLink is given its address, not a copy made here.
const SWKBDImports kImports = [] {
  SWKBDImports im;
  im.mMemAlloc = KeyboardMemAlloc;
  im.mMemFree = KeyboardMemFree;
  im.mEncodeUTF8 = KeyboardEncodeUTF8;
  im.mUTF8RemoveSpaces = KeyboardUTF8RemoveSpaces;
  im.mUTF8toWChar = KeyboardUTF8toWChar_t;
  // The module's pad record is a different type from the joypad layer's, so the values are copied
  // field by field.
  im.mGetPadInfo = [](SWKBDPadInfo* out, int pad) {
    kPadInfo info{};
    KeyboardGetKpadsInfo(&info, pad);
    out->mX = info.x;
    out->mY = info.y;
    out->mTriggered = info.triggered;
    out->mError = info.error;
    out->mHeld = info.held;
    out->mReleased = info.released;
  };
  im.mUSBPoll = KeyboardUSBPoll;
  im.mSysLanguage = KeyboardSysLanguage;
  im.mShowHomeMenuBannedIcon = KeyboardShowHomeMenuBannedIcon;
  im.mHomeMenuBannedIconActive = KeyboardHomeMenuBannedIconActive;
  im.mActivateHomeMenuBannedIcon = KeyboardActivateHomeMenuBannedIcon;
  im.mWiiPoll = KeyboardWiiPoll;
  im.mBeginDrawing = WiiRndBeginDrawing;
  im.mEndDrawing = WiiRndEndDrawing;
  return im;
}();

void ForgetFont() {
  // The file goes before the block, since its background read writes into that block.
  delete gFontFile;
  gFontFile = nullptr;
  MemFree(gFontData);
  gFontData = nullptr;
}

// The longest head of text of at most max bytes that ends on a whole character.
int CutUTF8(const char* text, int max) {
  int n = int(std::strlen(text));
  // Past this return the text is longer than max, so text[max] can be read. A continuation byte
  // there means the cut would split a character, and max steps back to the character's first byte.
  // For the bytes 61 C3 A9 and max 2, text[2] is A9 and text[1] is C3, so the result is 1.
  if (n <= max) return n;
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) max--;
  return max;
}
}  // namespace

void KeyboardRsoInit() {
  SWKBDLink(&kImports);
  // Each export is looked up by itself; one that is not found leaves its pointer unchanged, at
  // first the fallback.
  if (SWKBDExport e = SWKBDFindExport("ShowKeyboardRSO"))
    gShowKeyboardRSO = reinterpret_cast<bool (*)(char*, int, const void*, int, int, int)>(e);
  if (SWKBDExport e = SWKBDFindExport("SetCurrentFileRSO"))
    gSetCurrentFileRSO = reinterpret_cast<void (*)(void*, uint32_t)>(e);
}

void KeyboardRsoTerminate() {
  SWKBDLink(nullptr);
  // The old addresses belong to the unlinked module, so both pointers must stop using them.
  gShowKeyboardRSO = UnlinkedShow;
  gSetCurrentFileRSO = UnlinkedSetFile;
}

// ---- The keyboard --------------------------------------------------------------------------

VirtualKeyboard::VirtualKeyboard()
    : mCallback(this), mResultReady(false), mResultAccepted(false), mPad(0), mN(0), mM(0), mRequested(false) {}

VirtualKeyboard::~VirtualKeyboard() { ForgetFont(); }

void VirtualKeyboard::Init() { SetName("virtual_keyboard", ObjectDir::sMainDir); }

bool VirtualKeyboard::Busy() const { return gFontFile || mRequested || mResultReady; }

void VirtualKeyboard::ShowKeyboardUI(Cvn::Object* user, int n, const String& text1, const String& text2,
                                     const String& text3, int m) {
  // A new request replaces one still loading, along with its font.
  ForgetFont();
  mResultReady = false;
  mResultAccepted = false;
  gFontFile = NewFile(kFontFile, kFileRead);
  if (gFontFile) {
    int size = gFontFile->Size();
    // The block must outlive this call, as the read fills it in the background.
    gFontData = MemAlloc(size > 0 ? size : 32, 32);
    if (size <= 0 || !gFontFile->ReadAsync(gFontData, size)) {
      ForgetFont();  // an unreadable font: the keyboard runs without it
    }
  }
  mRequested = true;
  mN = n;
  mM = m;
  mResultText.reserve(kMaxText);
  const char* initial = text3.c_str();
  mResultText = String(initial).substr(0, CutUTF8(initial, kMaxText));
  // The pad stays -1 when there is no user or when the reply to get_pad_num is not an integer.
  int pad = -1;
  if (user) {
    static Message& sGetPad = *new Message("get_pad_num");
    DataNode r = user->Handle(sGetPad, false);
    if (r.Type() == kDataInt) pad = r.Int();
  }
  mPad = pad;
}

void VirtualKeyboard::EndRequest() {
  mResultReady = true;
  mRequested = false;
  ForgetFont();
}

void VirtualKeyboard::Poll() {
  if (mRequested) {
    int bytes = 0;
    // With no font file the module runs at once and gets a null font. Otherwise each poll asks
    // whether the read has finished.
    if (!gFontFile || gFontFile->ReadDone(bytes)) {
      // Only the file is closed here; the module still needs gFontData, which EndRequest frees
      // after the call.
      delete gFontFile;
      gFontFile = nullptr;
      char buffer[kMaxText + 1];
      std::snprintf(buffer, sizeof(buffer), "%s", mResultText.c_str());
      mResultAccepted = gShowKeyboardRSO(buffer, sizeof(buffer), gFontData, mPad, mN, mM);
      // The module writes into the buffer, so the last byte is set to zero before the text is read
      // as a string.
      buffer[kMaxText] = 0;
      mResultText = buffer;
      EndRequest();
      // The module drew with its own settings.
      if (PlatformRnd* rnd = ThePlatformRnd()) rnd->GXReInit(true);
    } else if (ThePlatformMgr.GetDiscErrorMgr()->DiscError()) {
      // A disc error during the font read ends the request as not accepted, without running the
      // module. The text sent back is then the initial one.
      mResultAccepted = false;
      EndRequest();
    }
  }
  if (mResultReady && mCallback) {
    static Message& sMsg = *new Message("virtual_keyboard_result_msg", 0, "");
    sMsg.Arg(0) = DataNode(mResultAccepted ? 1 : 0);
    sMsg.Arg(1) = DataNode(mResultText);
    // The request's state is cleared before the callback runs, so a handler that starts another
    // request at once does not have it wiped afterwards.
    Cvn::Object* callback = mCallback;
    mCallback = nullptr;
    mResultText = "";
    mResultAccepted = false;
    mResultReady = false;
    callback->Handle(sMsg, true);
  }
}

DataNode VirtualKeyboard::OnShowKeyboardUI(DataArray* msg) {
  // The arguments start at index 2, so the callback at index 7 needs a size of 8, and the optional
  // m at index 8 needs 9.
  if (msg->Size() < 8) {
    TheDebug.Notify(kNoticePlatform, "show_keyboard needs a user, n, three texts and a callback");
    return DataNode(0);
  }
  int m = msg->Size() >= 9 ? msg->Int(8) : 0;
  ShowKeyboardUI(msg->GetObj(2), msg->Int(3), msg->Str(4), msg->Str(5), msg->Str(6), m);
  // Set after ShowKeyboardUI, which leaves mCallback alone; the result is not sent before a later
  // Poll.
  mCallback = msg->GetObj(7);
  return DataNode(0);
}

BEGIN_HANDLERS(VirtualKeyboard)
  HANDLE(show_keyboard, OnShowKeyboardUI)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(VirtualKeyboard)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- What the module calls -----------------------------------------------------------------

void* KeyboardMemAlloc(uint32_t size, int kind) {
  static const int sMain = MemFindHeap("main");
  static const int sFast = MemFindHeap("fast");
  // Kind 1 takes the main heap and other kinds the fast one. When the heap was not found, the
  // allocation uses the heap already current.
  int heap = kind == 1 ? sMain : sFast;
  if (heap >= 0) MemPushHeap(heap);
  void* p = MemAlloc(int(size), 32);
  if (heap >= 0) MemPopHeap();
  return p;
}

void KeyboardMemFree(void* block) { MemFree(block); }

int KeyboardEncodeUTF8(char* dst, uint32_t code) {
  String s;
  int n = EncodeUTF8(s, code);
  // At most four bytes are copied and no terminator is added; a length outside 0 to 4 writes
  // nothing.
  if (n < 0 || n > 4) return 0;
  std::memcpy(dst, s.c_str(), size_t(n));
  return n;
}

void KeyboardUTF8RemoveSpaces(char* dst, int size, const char* src) { UTF8RemoveSpaces(dst, size, src); }

void KeyboardUTF8toWChar_t(wchar_t* dst, const char* src) { UTF8toWChar_t(dst, src); }

void KeyboardGetKpadsInfo(kPadInfo* info, int pad) {
  if (info) getKpadsInfo(*info, pad);
}

int KeyboardUSBPoll(int pad) { return USBPoll(pad); }

int KeyboardSysLanguage() {
  static const struct {
    const char* lang;
    int number;
  } kLanguages[] = {{"jpa", 0}, {"eng", 1}, {"fre", 5}, {"deu", 6}, {"ita", 7}, {"esl", 8}, {"nld", 9}};
  Symbol lang = SystemLanguage();
  for (const auto& l : kLanguages) {
    if (lang == l.lang) return l.number;
  }
  // A language missing from the table gets the number of English.
  return 1;
}

void KeyboardShowHomeMenuBannedIcon() { ThePlatformMgr.GetHomeMenu()->ShowBannedIcon(); }

bool KeyboardHomeMenuBannedIconActive() { return ThePlatformMgr.GetHomeMenu()->BanIconActive(); }

void KeyboardActivateHomeMenuBannedIcon() { ThePlatformMgr.GetHomeMenu()->ActivateBanIcon(true); }

void KeyboardWiiPoll() {
  // The module's run blocks the poll that called it, so it calls back here to keep the platform
  // and network polls going.
  ThePlatformMgr.WiiPoll();
  ThePlatformMgr.NetworkPlayPoll();
}

void WiiRndBeginDrawing() {
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->BeginDrawing(true);
}

void WiiRndEndDrawing() {
  if (PlatformRnd* rnd = ThePlatformRnd()) rnd->EndDrawing();
}

void RecurseFiles(const char* dir, const char* pattern) {
  char lowDir[256], match[256];
  std::snprintf(lowDir, sizeof(lowDir), "%s", dir ? dir : "");
  std::snprintf(match, sizeof(match), "&/%s", pattern ? pattern : "");
  FileNormalizePath(lowDir);
  FileNormalizePath(match);
  FileEnumerate(lowDir, OpenEnumeratedFile, true, match);
}

void OpenEnumeratedFile(const char* dir, const char* file) {
  const char* path = FileMakePath(dir, file);
  if (!*path) return;
  File* f = NewFile(path, kFileRead);
  if (!f) return;
  int size = f->Size();
  void* block = MemAlloc(size > 0 ? size : 32, 32);
  // An empty file or a failed read still hands over a block, with length 0. Ownership passes with
  // the call below, so nothing here frees it.
  int got = size > 0 ? f->Read(block, size) : 0;
  delete f;
  gSetCurrentFileRSO(block, uint32_t(got > 0 ? got : 0));
}
