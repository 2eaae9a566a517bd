// The software keyboard: a request runs the keyboard once its font is read, and the text typed
// reaches the callback object in one "virtual_keyboard_result_msg"; texts stay within 512 bytes.
#include "platform/VirtualKeyboard.h"

#include <gtest/gtest.h>

#include "platform/ConsoleTestUtil.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "sdk/dvd/DVD.h"
#include "sdk/swkbd/SWKBD.h"
#include "support/Messages.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"

namespace {
// Stands in for the user who asks for the keyboard. It answers the pad question with 2, the number
// the tests later look for in the host's state, and leaves other messages unhandled.
class VirtualKeyboardPadUser : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    return Cvn::MsgSelector(msg) == "get_pad_num" ? DataNode(2) : DataNode(kDataUnhandled, 0);
  }
};

// Two tests write this file to the disc in order to observe the loading. The others leave it out
// and still get their result.
const char* const kFont = "WiiKeyboard/arc/font/WiiBitmapFontType2.brfnt";

// The keyboard, the disc error state and the host's scripts are global, so each test links the
// module afresh and clears up after itself. Linking in SetUp also undoes the test that unlinks it.
class VirtualKeyboardTest : public testing::Test {
 protected:
  void SetUp() override { KeyboardRsoInit(); }
  void TearDown() override {
    SWKBDHostClearScripts();
    // Held reads and injected faults are lifted before the polls below, so that a font load still
    // under way can finish and its request does not run on into the next test.
    DVDHoldReads(false);
    DVDClearFaults();
    ThePlatformMgr.GetDiscErrorMgr()->SetDiscError(false);
    for (int i = 0; i < 3; i++) TheVirtualKeyboard.Poll();
  }
  // show_keyboard user n text1 text2 text3 callback m
  void Show(const char* initial, int m = 3) {
    // The number 7 is the request's n, and the third text is the one the keyboard starts with. The
    // user and the callback are passed as their object base.
    Send(&TheVirtualKeyboard, {S("show_keyboard"), static_cast<Cvn::Object*>(&mUser), 7, "first", "second", initial,
                               static_cast<Cvn::Object*>(&mCallback), m});
  }
  // The expected message as text: Result(1, "Blue Hats") is "(virtual_keyboard_result_msg 1 Blue
  // Hats)", where 0 in place of 1 means cancelled or failed.
  static std::string Result(int accepted, const std::string& text) {
    return "(virtual_keyboard_result_msg " + std::to_string(accepted) + " " + text + ")";
  }

  TempDisc mDisc;
  VirtualKeyboardPadUser mUser;
  MessageSink mCallback;
};
}  // namespace

TEST_F(VirtualKeyboardTest, TheTypedTextReachesTheCallbackInOneMessage) {
  SWKBDHostType("Blue Hats", true);
  // The host's counter runs on across tests, so it is compared with its value at the start and not
  // with a fixed number.
  int shown = SWKBDHostGetState().mShown;
  Show("band");
  TheVirtualKeyboard.Poll();
  // A further poll after the result would expose a message sent twice.
  TheVirtualKeyboard.Poll();
  EXPECT_EQ(mCallback.mMessages, std::vector<std::string>{Result(1, "Blue Hats")});
  EXPECT_EQ(SWKBDHostGetState().mShown, shown + 1);
  EXPECT_EQ(SWKBDHostGetState().mPad, 2);
  EXPECT_EQ(SWKBDHostGetState().mN, 7);
  EXPECT_EQ(SWKBDHostGetState().mM, 3);
  EXPECT_FALSE(TheVirtualKeyboard.Busy());
}

TEST_F(VirtualKeyboardTest, CancellingReportsTheTextAsTheKeyboardLeftIt) {
  // The keyboard opens with "band", the script adds an "s" and cancels. The edited "bands" is
  // reported with 0, not the text it started from.
  SWKBDHostScript({{SWKBDKey::kChar, 's'}, {SWKBDKey::kCancel, 0}});
  // Without its last argument the request's m is 0.
  Send(&TheVirtualKeyboard, {S("show_keyboard"), static_cast<Cvn::Object*>(&mUser), 1, "", "", "band",
                             static_cast<Cvn::Object*>(&mCallback)});
  TheVirtualKeyboard.Poll();
  EXPECT_EQ(mCallback.mMessages, std::vector<std::string>{Result(0, "bands")});
  EXPECT_EQ(SWKBDHostGetState().mM, 0);
}

TEST_F(VirtualKeyboardTest, ASecondRequestWhileTheFontLoadsRestartsItAndOneResultFollows) {
  mDisc.Write(kFont, std::string(5000, 'f'));
  // The font's read stays busy for a few polls.
  DVDInjectReadState(DVD_STATE_BUSY, 4);
  SWKBDHostScript({{SWKBDKey::kConfirm, 0}});
  int shown = SWKBDHostGetState().mShown;
  Show("a");
  TheVirtualKeyboard.Poll();
  EXPECT_TRUE(mCallback.mMessages.empty());
  EXPECT_TRUE(TheVirtualKeyboard.Busy());
  // The second load gets its own spell of busy answers, so the new request is also made to wait
  // for its font.
  DVDInjectReadState(DVD_STATE_BUSY, 2);
  Show("b");
  // The disc thread finishes the read in its own time.
  for (int i = 0; i < 100000 && mCallback.mMessages.empty(); i++) {
    TheVirtualKeyboard.Poll();
    OSYieldThread();
  }
  // One more poll after the result shows that the first request, with "a", does not produce a late
  // message of its own.
  TheVirtualKeyboard.Poll();
  EXPECT_EQ(mCallback.mMessages, std::vector<std::string>{Result(1, "b")});
  EXPECT_EQ(SWKBDHostGetState().mShown, shown + 1);
  EXPECT_NE(SWKBDHostGetState().mFont, nullptr);
}

TEST_F(VirtualKeyboardTest, ADiscErrorWhileTheFontLoadsEndsTheRequestWithTheInitialText) {
  mDisc.Write(kFont, std::string(5000, 'f'));
  DVDInjectReadState(DVD_STATE_BUSY, 5);
  // Kept to prove that the keyboard was not opened at all: the error ends the request while the
  // font is loading, so the callback gets the initial text and 0.
  int shown = SWKBDHostGetState().mShown;
  Show("start");
  TheVirtualKeyboard.Poll();
  ThePlatformMgr.GetDiscErrorMgr()->SetDiscError(true);
  TheVirtualKeyboard.Poll();
  EXPECT_EQ(mCallback.mMessages, std::vector<std::string>{Result(0, "start")});
  EXPECT_EQ(SWKBDHostGetState().mShown, shown);
  EXPECT_FALSE(TheVirtualKeyboard.Busy());
}

TEST_F(VirtualKeyboardTest, TextsAreBoundedTo512BytesOfWholeCharacters) {
  // An initial text too long for the keyboard, cut before a two-byte character it would split.
  std::string initial = std::string(511, 'i') + "\xC3\xA9" + std::string(100, 'j');
  SWKBDHostScript({{SWKBDKey::kConfirm, 0}});
  Show(initial.c_str());
  TheVirtualKeyboard.Poll();
  ASSERT_EQ(mCallback.mMessages.size(), 1u);
  // The 511 letters and the two-byte character would make 513 bytes, so the cut falls before the
  // character and not inside it.
  EXPECT_EQ(mCallback.mMessages[0], Result(1, std::string(511, 'i')));
  // A name typed on and on stops at the limit.
  mCallback.mMessages.clear();
  // Typing is bounded as well as the initial text: of 700 letters 512 arrive, since single-byte
  // characters can fill the limit exactly.
  SWKBDHostType(std::string(700, 'n').c_str(), true);
  Show("");
  TheVirtualKeyboard.Poll();
  EXPECT_EQ(mCallback.mMessages, std::vector<std::string>{Result(1, std::string(512, 'n'))});
}

// Languages with a number of their own get it; Korean gets 1, the same as English.
TEST_F(VirtualKeyboardTest, TheKeyboardsLanguageNumberFollowsTheSystemLanguage) {
  ScopedConfig config("(system (language (supported (jpa eng fre deu ita esl nld kor))))");
  // The language is global state, so it is saved here and put back after the loop.
  Symbol saved = SystemLanguage();
  struct Case {
    const char* lang;
    int number;
  } cases[] = {{"jpa", 0}, {"eng", 1}, {"fre", 5}, {"deu", 6}, {"ita", 7}, {"esl", 8}, {"nld", 9}, {"kor", 1}};
  for (const Case& c : cases) {
    SetSystemLanguage(c.lang, false);
    EXPECT_EQ(KeyboardSysLanguage(), c.number) << c.lang;
  }
  SetSystemLanguage(saved, false);
}

TEST_F(VirtualKeyboardTest, AnUnlinkedKeyboardSaysSoAndReportsNothingTyped) {
  // With the module unlinked the request still ends: the error goes to the debug output and the
  // callback gets the initial text with 0, so a caller is not left waiting.
  KeyboardRsoTerminate();
  String out;
  TheDebug.SetReflect(&out);
  Show("kept");
  TheVirtualKeyboard.Poll();
  // The debug output holds a pointer to the local string, so it must be detached before the string
  // is read and goes out of scope.
  TheDebug.SetReflect(nullptr);
  EXPECT_NE(std::string(out.c_str()).find("\nError: call keyboardModule unlinked function.\n"), std::string::npos);
  EXPECT_EQ(mCallback.mMessages, std::vector<std::string>{Result(0, "kept")});
}

TEST_F(VirtualKeyboardTest, AnEnumeratedFileIsHandedToTheKeyboardWhole) {
  // The engine's paths are lower case, as the disc's names are.
  mDisc.Write("wiikeyboard/dic/words.bin", std::string(777, 'w'));
  int files = SWKBDHostGetState().mFiles;
  // The mixed-case folder must find the lower-case file written above. The missing file is not
  // handed over, which is why the count rises by one and the size stays 777.
  OpenEnumeratedFile("WiiKeyboard/dic", "words.bin");
  OpenEnumeratedFile("WiiKeyboard/dic", "missing.bin");
  EXPECT_EQ(SWKBDHostGetState().mFiles, files + 1);
  EXPECT_EQ(SWKBDHostGetState().mLastFileSize, 777u);
}

// Every frame the keyboard reads the requesting pad's pointer and instrument through the joypad
// layer: pad 2 has neither here.
TEST_F(VirtualKeyboardTest, TheKeyboardReadsTheRequestingPadsPointerAndInstrument) {
  SWKBDHostType("x", true);
  Show("");
  TheVirtualKeyboard.Poll();
  TheVirtualKeyboard.Poll();
  const SWKBDHostState& s = SWKBDHostGetState();
  EXPECT_EQ(s.mPad, 2);
  // What the keyboard is given for a pad with neither pointer nor instrument: a fixed position off
  // to one side with an error code, and -1 for the buttons.
  EXPECT_EQ(s.mPointer.mX, -400.0f);
  EXPECT_EQ(s.mPointer.mY, -300.0f);
  EXPECT_EQ(s.mPointer.mError, -4);
  EXPECT_EQ(s.mUsbButtons, -1);
}
