// VirtualKeyboard: text entry through the console's software keyboard module: the script asks
// with "show_keyboard", the keyboard's font is read in the background, the module runs (it takes
// the screen and the remotes until the player confirms or cancels) and the typed text goes back
// to the callback object in one message, "virtual_keyboard_result_msg".
#pragma once

#include "platform/JoypadWii.h"
#include "script/Object.h"
#include "script/ObjPtr.h"
#include "util/String.h"

class VirtualKeyboard : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(VirtualKeyboard)

 public:
  // The longest text, in bytes of UTF-8.
  static constexpr int kMaxText = 512;

  VirtualKeyboard();
  ~VirtualKeyboard() override;

  // Named "virtual_keyboard" in the main directory.
  void Init();
  // Runs the keyboard once its font is read, then reports the result.
  void Poll();
  void Terminate() {}

  // Starts a request; text3 is the initial text (text1 and text2 are not used on this console).
  // n and m are the module's own.
  void ShowKeyboardUI(Cvn::Object* user, int n, const String& text1, const String& text2, const String& text3, int m);

  // A request is waiting for its font or its result.
  bool Busy() const;
  const String& ResultText() const { return mResultText; }

 private:
  // show_keyboard user n text1 text2 text3 callback [m]
  DataNode OnShowKeyboardUI(DataArray* msg);
  void EndRequest();

  ObjPtr<Cvn::Object> mCallback;
  bool mResultReady;
  bool mResultAccepted;
  String mResultText;
  int mPad;
  int mN;
  int mM;
  // Without a font file the keyboard runs at the next poll.
  bool mRequested;
};

extern VirtualKeyboard TheVirtualKeyboard;

// Links the keyboard module and binds its exports by name (the module loader calls it);
// Terminate unlinks it, and its entries print that it is not linked.
void KeyboardRsoInit();
void KeyboardRsoTerminate();

// What the module calls back, by these names.
extern "C" {
void* KeyboardMemAlloc(uint32_t size, int kind);
void KeyboardMemFree(void* block);
int KeyboardEncodeUTF8(char* dst, uint32_t code);
void KeyboardUTF8RemoveSpaces(char* dst, int size, const char* src);
void KeyboardUTF8toWChar_t(wchar_t* dst, const char* src);
void KeyboardGetKpadsInfo(kPadInfo* info, int pad);
int KeyboardUSBPoll(int pad);
int KeyboardSysLanguage();
void KeyboardShowHomeMenuBannedIcon();
bool KeyboardHomeMenuBannedIconActive();
void KeyboardActivateHomeMenuBannedIcon();
void KeyboardWiiPoll();
void WiiRndBeginDrawing();
void WiiRndEndDrawing();
void RecurseFiles(const char* dir, const char* pattern);
void OpenEnumeratedFile(const char* dir, const char* file);
}
