#include "platform/AppChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/NetStream.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "support/Loopback.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {
// Commands as the tool sends them: each array in the binary form, little-endian.
std::string Batch(const char* text) {
  DataArray* a = DataReadString(text);
  MemStream s(true);
  for (int i = 0; i < a->Size(); i++) a->Array(i)->Save(s);
  a->Release();
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

DataNode RunScript(const char* text) {
  DataArray* a = DataReadString(text);
  DataNode r = a->Array(0)->Execute();
  a->Release();
  return r;
}

class AppChildTest : public testing::Test {
 protected:
  void SetUp() override {
    AppChild::sPort = mTool.Port();
    *DataVariable("x") = DataNode(0);
    *DataVariable("y") = DataNode(0);
  }
  void TearDown() override {
    AppChild::Terminate();
    AppChild::sPort = AppChild::kPort;
  }
  // The link as the option starts it, with the token the tool handed the program, and the tool's
  // end of it, which has given the token unless told not to.
  std::unique_ptr<LoopbackPeer> Start(bool giveToken = true, const char* token = kToken) {
    if (token) setenv(AppChild::kTokenVariable, token, 1);
    TheSystemArgs = {"zora", "-app_child"};
    AppChild::Init();
    TheSystemArgs.clear();
    auto tool = std::make_unique<LoopbackPeer>(mTool.Accept());
    if (giveToken) { EXPECT_TRUE(tool->Send(Batch(MakeString("(app_child_token \"%s\")", kToken)))); }
    return tool;
  }
  static constexpr const char* kToken = "5d2f0e9a6c1b47e38a90f1c2d3b4a5e6";
  LoopbackListener mTool;
};
}  // namespace

TEST_F(AppChildTest, WithoutTheOptionThereIsNoLinkAndItsFunctionsDoNothing) {
  TheSystemArgs = {"zora"};
  AppChild::Init();
  EXPECT_EQ(TheAppChild, nullptr);
  EXPECT_EQ(DataVariable("app_child")->Int(), 0);
  for (const char* f : {"(sync_app_child)", "(enable_app_child)", "(disable_app_child)"}) {
    EXPECT_EQ(RunScript(f).Int(), 0) << f;
  }
  EXPECT_EQ(mTool.Accept(0), -1);  // nothing connected
}

TEST_F(AppChildTest, ABatchRunsInThePollUntilItSyncsAndTheToolHearsOne) {
  auto tool = Start();
  ASSERT_TRUE(tool->Valid());
  ASSERT_NE(TheAppChild, nullptr);
  EXPECT_EQ(DataVariable("app_child")->Int(), 1);
  // Two frames' batches at once: the first poll runs only the first.
  ASSERT_TRUE(tool->Send(Batch("(set $x 5) (sync_app_child) (set $y 7) (sync_app_child)")));
  TheAppChild->Poll();
  EXPECT_EQ(DataVariable("x")->Int(), 5);
  EXPECT_EQ(DataVariable("y")->Int(), 0);
  EXPECT_EQ(tool->Recv(2), std::string("\x01\x00", 2));
  TheAppChild->Poll();
  EXPECT_EQ(DataVariable("y")->Int(), 7);
  EXPECT_EQ(tool->Recv(2), std::string("\x01\x00", 2));
}

// A tool that is not the one that started the program (any program listening on the port first)
// is never obeyed: the link runs nothing before the token the program was handed.
TEST_F(AppChildTest, TheLinkRunsNothingUntilThePeerGivesTheTokenItWasHanded) {
  struct Case {
    const char* name;
    std::string first;
    const char* notice;
  } cases[] = {
      {"a wrong token", Batch("(app_child_token \"5d2f0e9a6c1b47e38a90f1c2d3b4a5e7\")"), "token"},
      {"a command before the token", Batch("(set $x 9)"), "token"},
      {"a token of the wrong kind", Batch("(app_child_token 12345)"), "token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tool = Start(false);
    NoticeCatcher notices;
    ASSERT_TRUE(tool->Send(c.first + Batch("(set $x 5) (sync_app_child)")));
    TheAppChild->Poll();
    EXPECT_EQ(DataVariable("x")->Int(), 0);
    EXPECT_EQ(TheAppChild->Stream(), nullptr);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_FALSE(notices.Saw(kToken)) << "the token is never shown";
    AppChild::Terminate();
  }
  // Without a token handed over, or with one too short to stand guessing, no link is opened.
  for (const char* token : {static_cast<const char*>(nullptr), "1234"}) {
    unsetenv(AppChild::kTokenVariable);
    NoticeCatcher notices;
    if (token) setenv(AppChild::kTokenVariable, token, 1);
    TheSystemArgs = {"zora", "-app_child"};
    AppChild::Init();
    TheSystemArgs.clear();
    ASSERT_NE(TheAppChild, nullptr);
    EXPECT_EQ(TheAppChild->Stream(), nullptr);
    EXPECT_EQ(mTool.Accept(0), -1) << "nothing connected";
    EXPECT_TRUE(notices.Saw("token")) << notices.Last();
    AppChild::Terminate();
  }
  // The token is taken out of the environment, so that what the program starts does not inherit it.
  auto tool = Start();
  EXPECT_EQ(std::getenv(AppChild::kTokenVariable), nullptr);
}

// Handed in the environment the program started with, the token is wiped from that block too:
// nothing else on the machine reads it from /proc.
TEST_F(AppChildTest, TheTokenLeavesNoCopyInTheEnvironmentTheProgramStartedWith) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs afresh, with the token among the variables it starts with (and runs this
  // line again: set over, the variable would move out of that block).
  const char* had = std::getenv(AppChild::kTokenVariable);
  if (!had || std::string(had) != kToken) setenv(AppChild::kTokenVariable, kToken, 1);
  EXPECT_EXIT(
      {
        auto read = [] {
          std::ifstream in("/proc/self/environ", std::ios::binary);
          return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const bool there = read().find(kToken) != std::string::npos;
        AppChild child(nullptr);
        const bool gone = read().find(kToken) == std::string::npos;
        std::_Exit(there && gone && !std::getenv(AppChild::kTokenVariable) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  unsetenv(AppChild::kTokenVariable);
}

TEST_F(AppChildTest, WhileDisabledNothingIsRead) {
  auto tool = Start();
  ASSERT_TRUE(tool->Send(Batch("(set $y 1) (disable_app_child)")));
  TheAppChild->Poll();
  EXPECT_EQ(DataVariable("y")->Int(), 1);
  EXPECT_FALSE(TheAppChild->Enabled());
  ASSERT_TRUE(tool->Send(Batch("(set $x 3) (sync_app_child)")));
  TheAppChild->Poll();
  EXPECT_EQ(DataVariable("x")->Int(), 0);
  TheAppChild->SetEnabled(true);
  TheAppChild->Poll();
  EXPECT_EQ(DataVariable("x")->Int(), 3);
  EXPECT_EQ(tool->Recv(2), std::string("\x01\x00", 2));
}

TEST_F(AppChildTest, DirectivesFromTheToolAreReadAsData) {
  auto tool = Start();
  NoticeCatcher notices;
  // A kept #define reaches the game as a directive node: refused, never carried out.
  DataArray* a = DataReadString("(set $x 1) #define TOOL_MACRO (1) (set $y 2)", kDataReadCompile);
  MemStream s(true);
  a->Save(s);
  a->Release();
  ASSERT_TRUE(tool->Send(std::string(s.Buffer(), size_t(s.BufferSize())) + Batch("(sync_app_child)")));
  TheAppChild->Poll();
  EXPECT_TRUE(notices.Saw("refused"));
  EXPECT_EQ(DataGetMacro("TOOL_MACRO"), nullptr);
  EXPECT_NE(TheAppChild->Stream(), nullptr);
}

TEST_F(AppChildTest, AToolThatGoesAwayOrSendsGarbageClosesTheLinkAndTheGameGoesOn) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"gone mid-array", Batch("(set $x 5)").substr(0, 7)},
      {"a negative count", std::string("\xff\xff\x00\x00\x00\x00", 6)},
  };
  for (const Case& c : cases) {
    auto tool = Start();
    NoticeCatcher notices;
    ASSERT_TRUE(tool->Send(c.bytes)) << c.name;
    tool->Close();
    TheAppChild->Poll();
    EXPECT_EQ(TheAppChild->Stream(), nullptr) << c.name;
    EXPECT_TRUE(notices.Saw("tool link")) << c.name;
    TheAppChild->Poll();  // nothing left to read
    AppChild::Terminate();
  }
}

TEST_F(AppChildTest, WithNoToolListeningTheLinkGivesUp) {
  ClosedLoopbackPort closed;
  AppChild::sPort = closed.Port();
  NoticeCatcher notices;
  setenv(AppChild::kTokenVariable, kToken, 1);
  TheSystemArgs = {"zora", "-app_child"};
  AppChild::Init();
  ASSERT_NE(TheAppChild, nullptr);
  EXPECT_EQ(TheAppChild->Stream(), nullptr);
  TheAppChild->Poll();
  EXPECT_TRUE(notices.Saw("no tool answers"));
}
