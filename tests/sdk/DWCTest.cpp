/*
 * Checks start-up, the last reported error and the profanity check on names, with outcomes chosen
 * by the tests through setters and injected faults. The name check is a small state machine: one
 * call starts it, and DWC_CheckProfanityProcess is then polled until it gives a final state.
 * Library state outlasts a test, so TearDown shuts down, clears the faults and empties the word
 * list.
 */
#include "sdk/dwc/DWC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Widens one char at a time without decoding UTF-8, so it suits ASCII names only.
std::u16string U16(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

void* DWCAlloc(int, uint32_t size, int) { return std::malloc(size); }
void DWCFree(int, void* p, uint32_t) { std::free(p); }

class DWCTest : public testing::Test {
 protected:
  void TearDown() override {
    DWC_Shutdown();
    DWCClearFaults();
    DWCSetProfanityWords({});
  }
};
}  // namespace

TEST_F(DWCTest, StartUpSucceedsOrFailsAsTheSettingSays) {
  EXPECT_EQ(DWC_Init(1, "game", 0x5A4F5241, DWCAlloc, DWCFree), 0);
  EXPECT_TRUE(DWC_IsInitialized());
  DWC_Shutdown();
  // The chosen result is both returned by DWC_Init and kept as the last error, until
  // DWC_ClearError resets it.
  DWCSetInitResult(-20110);
  EXPECT_EQ(DWC_Init(1, "game", 0, DWCAlloc, DWCFree), -20110);
  EXPECT_FALSE(DWC_IsInitialized());
  int code = 0, type = 0;
  EXPECT_EQ(DWC_GetLastErrorEx(&code, &type), DWC_ETYPE_SHOW_ERROR);
  EXPECT_EQ(code, -20110);
  DWC_ClearError();
  EXPECT_EQ(DWC_GetLastErrorEx(&code, &type), DWC_ETYPE_NO_ERROR);
  EXPECT_EQ(code, 0);
  DWCInjectError(-31000, DWC_ETYPE_FATAL);
  EXPECT_EQ(DWC_GetLastErrorEx(&code, nullptr), DWC_ETYPE_FATAL);
  EXPECT_EQ(code, -31000);
}

TEST_F(DWCTest, NamesAreCheckedAgainstTheLocalWordList) {
  DWCSetProfanityWords({"badword", "rude"});
  struct Case {
    const char* name;
    int state;  // how the check ends
    char verdict;
  } cases[] = {
      {"Guitarist", DWC_PROF_STATE_SUCCESS, 0},
      {"xxBadWordxx", DWC_PROF_STATE_SUCCESS, 1},
      {"RUDE", DWC_PROF_STATE_SUCCESS, 1},
  };
  // Matching ignores case and finds a word inside a longer name, so "xxBadWordxx" is caught by
  // "badword".
  for (const Case& c : cases) {
    std::u16string w = U16(c.name);
    // The array holds a bare pointer into w, so w has to stay alive until the check has ended.
    const uint16_t* words[] = {reinterpret_cast<const uint16_t*>(w.c_str())};
    char result = -1;
    int bad = -1;
    ASSERT_TRUE(DWC_CheckProfanityAsync(words, 1, nullptr, -1, &result, &bad)) << c.name;
    EXPECT_FALSE(DWC_CheckProfanityAsync(words, 1, nullptr, -1, &result, &bad));  // one at a time
    // The first poll reports the check as still running and the second ends it, so the outputs are
    // read only after both.
    EXPECT_EQ(DWC_CheckProfanityProcess(), DWC_PROF_STATE_OPERATING);
    EXPECT_EQ(DWC_CheckProfanityProcess(), c.state) << c.name;
    EXPECT_EQ(result, c.verdict) << c.name;
    // With a single name submitted, the count of bad names equals that name's verdict, 0 or 1.
    EXPECT_EQ(bad, c.verdict) << c.name;
  }
  std::u16string w = U16("fine");
  const uint16_t* words[] = {reinterpret_cast<const uint16_t*>(w.c_str())};
  char result = -1;
  int bad = -1;
  DWCInjectProfanityState(DWC_PROF_STATE_ERROR);
  ASSERT_TRUE(DWC_CheckProfanityAsync(words, 1, nullptr, -1, &result, &bad));
  DWC_CheckProfanityProcess();
  EXPECT_EQ(DWC_CheckProfanityProcess(), DWC_PROF_STATE_ERROR);
  EXPECT_EQ(result, -1);  // a failed check writes no verdict
}
