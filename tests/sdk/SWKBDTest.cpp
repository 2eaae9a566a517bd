/*
 * Drives the on-screen keyboard with scripted keys in place of a player. The fixture links a set
 * of imports that count polls, frames and ban icons in globals, and each test queues a script,
 * calls SWKBDShowKeyboard and checks the buffer, the result and the counters. The script has to be
 * queued before the call, which runs until it is confirmed or cancelled.
 */
#include "sdk/swkbd/SWKBD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
int gPolls = 0, gFrames = 0, gBanShown = 0;
bool gBanActive = false;

// Writes one to three bytes without a terminator and returns how many: 0xE9 becomes 0xC3 0xA9.
// Codes from 0x10000 up would need a fourth byte, so the tests stay below them.
int Encode(char* dst, uint32_t code) {
  if (code < 0x80) {
    dst[0] = char(code);
    return 1;
  }
  if (code < 0x800) {
    dst[0] = char(0xC0 | code >> 6);
    dst[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  dst[0] = char(0xE0 | code >> 12);
  dst[1] = char(0x80 | ((code >> 6) & 0x3F));
  dst[2] = char(0x80 | (code & 0x3F));
  return 3;
}

class SWKBDTest : public testing::Test {
 protected:
  void SetUp() override {
    gPolls = gFrames = gBanShown = 0;
    gBanActive = false;
    SWKBDImports im;
    im.mEncodeUTF8 = Encode;
    im.mWiiPoll = [] { gPolls++; };
    im.mBeginDrawing = [] { gFrames++; };
    im.mHomeMenuBannedIconActive = [] { return gBanActive; };
    im.mActivateHomeMenuBannedIcon = [] { gBanActive = true; };
    im.mShowHomeMenuBannedIcon = [] { gBanShown++; };
    SWKBDLink(&im);
  }
  void TearDown() override {
    // Scripts outlive the call that reads them, so leftover keys would reach the next test.
    SWKBDHostClearScripts();
    SWKBDLink(nullptr);
  }
};
}  // namespace

TEST_F(SWKBDTest, TypedKeysEditTheInitialTextFrameByFrame) {
  SWKBDHostScript({{SWKBDKey::kBackspace, 0},
                   {SWKBDKey::kChar, 'x'},
                   {SWKBDKey::kChar, 0xE9},  // two bytes of UTF-8
                   {SWKBDKey::kBackspace, 0},
                   {SWKBDKey::kChar, '!'},
                   {SWKBDKey::kConfirm, 0}});
  char buf[16] = "band";
  EXPECT_TRUE(SWKBDShowKeyboard(buf, sizeof(buf), nullptr, 2, 7, 9));
  // The text goes band, ban, banx, banxé, banx, banx!: the second backspace takes both bytes of
  // the é.
  EXPECT_STREQ(buf, "banx!");
  // One frame a key, each keeping the console alive and drawing.
  EXPECT_EQ(gPolls, 6);
  EXPECT_EQ(gFrames, 6);
  EXPECT_EQ(SWKBDHostGetState().mPad, 2);
  EXPECT_EQ(SWKBDHostGetState().mN, 7);
  EXPECT_EQ(SWKBDHostGetState().mM, 9);
}

TEST_F(SWKBDTest, TheTextNeverOutgrowsItsBufferNorSplitsACharacter) {
  std::string longName(40, 'a');
  longName += "\xE2\x82\xAC";  // a three-byte character that would not fit whole
  SWKBDHostType(longName.c_str(), true);
  // Room for 41 bytes and the terminator: after 40 letters one byte is free, too little for the
  // three-byte character, which is dropped whole.
  char buf[42] = "old";
  EXPECT_TRUE(SWKBDShowKeyboard(buf, sizeof(buf), nullptr, 0, 0, 0));
  EXPECT_EQ(std::string(buf), std::string(40, 'a'));
}

TEST_F(SWKBDTest, CancellingKeepsTheTextAsLeftAndHomeShowsTheBanIcon) {
  SWKBDHostScript({{SWKBDKey::kChar, 'z'}, {SWKBDKey::kHome, 0}, {SWKBDKey::kCancel, 0}});
  char buf[8] = "ab";
  EXPECT_FALSE(SWKBDShowKeyboard(buf, sizeof(buf), nullptr, 0, 0, 0));
  EXPECT_STREQ(buf, "abz");
  EXPECT_TRUE(gBanActive);
  EXPECT_EQ(gBanShown, 2);  // the frame of the press and the one after
  // A script that stops short cancels.
  SWKBDHostScript({{SWKBDKey::kChar, 'q'}});
  EXPECT_FALSE(SWKBDShowKeyboard(buf, sizeof(buf), nullptr, 0, 0, 0));
  EXPECT_STREQ(buf, "abzq");
}
