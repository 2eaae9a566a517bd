#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"
#include "sdk/sc/SC.h"
#include "sdk/usb/UsbCapture.h"
#include "support/CompiledScript.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"

namespace {
DataArrayPtr Read(const char* text) {
  DataArrayPtr a(DataReadString(text));
  a->Release();
  return a;
}
}  // namespace

TEST(System, TheLanguageFromTheConsoleRemappedForcedOrDefault) {
  struct Case {
    int console;
    const char* language;  // the system / language entries
    const char* want;
  } cases[] = {
      {4, "(supported (eng esl)) (default eng)", "esl"},
      {4, "(supported (eng fre)) (default eng)", "eng"},
      {4, "(supported (eng fre)) (default deu)", ""},  // neither supported: left as it was
      {3, "(supported (eng fre)) (force '')", "fre"},  // an empty force does not override
      {3, "(supported (eng ita)) (force ita)", "ita"},
      {2, "(supported (eng ita)) (remap (deu ita))", "ita"},
      {6, "(supported (eng ita))", "eng"},  // a setting without a code: English
      {0, "(supported (eng fre))", "eng"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("(system (language ") + c.language + "))";
    ScopedConfig config(Read(text.c_str()).Ptr());
    SCSetLanguage(uint8_t(c.console));
    LanguageInit();
    EXPECT_EQ(SystemLanguage(), Symbol(c.want)) << c.console << " " << c.language;
  }
  SCSetLanguage(1);
  {
    ScopedConfig config(Read("(system (language (supported (eng)) (cheat_supported (eng pse))))").Ptr());
    LanguageInit();
    SetSystemLanguage("pse", false);
    EXPECT_EQ(SystemLanguage(), Symbol("eng"));
    SetSystemLanguage("pse", true);
    EXPECT_EQ(SystemLanguage(), Symbol("pse"));
    EXPECT_TRUE(IsSupportedLanguage("pse", true));
    EXPECT_FALSE(IsSupportedLanguage("pse", false));
    EXPECT_EQ(SupportedLanguages(false)->Size(), 1);
  }
}

TEST(System, NestedLookupsGiveNullForAMissingKeyAtAnyLevel) {
  ScopedConfig config(Read("(a (b (c (d (e 5)))) (x 1)) (y (z 2))").Ptr());
  EXPECT_EQ(SystemConfig("a", "b", "c", "d", "e")->Int(1), 5);
  EXPECT_EQ(SystemConfig("a", "x")->Int(1), 1);
  EXPECT_EQ(SystemConfig("y", "z")->Int(1), 2);
  EXPECT_EQ(SystemConfig("missing", "b", "c"), nullptr);
  EXPECT_EQ(SystemConfig("a", "missing", "c", "d"), nullptr);
  EXPECT_EQ(SystemConfig("a", "b", "c", "d", "missing"), nullptr);
  EXPECT_EQ(RequiredSystemConfig("a", "b")->Sym(0), Symbol("b"));
  // The tree is the script variable syscfg.
  EXPECT_EQ(DataVariable("syscfg")->LiteralArray(), SystemConfig());
}

TEST(System, AMissingRequiredKeyEndsTheProgramNamingItsPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedConfig config(Read("(a (b 1))").Ptr());
  EXPECT_EXIT(RequiredSystemConfig("a", "nothing", "c"), testing::ExitedWithCode(1),
              "the required key \\(a nothing c\\) is missing");
}

TEST(System, TheMillisecondsCarryTheirFraction) {
  OSSetManualClock(true);
  // Whatever fraction earlier calls left is carried: step in tenths of a millisecond until the
  // count moves, which leaves less than a tenth.
  int start = SystemMs();
  for (int before = start; start == before;) {
    OSAdvanceClock(OSTime(OS_TIMER_CLOCK / 10000));
    start = SystemMs();
  }
  OSAdvanceClock(OSTime(16.6 * OS_TIMER_CLOCK / 1000));
  int first = SystemMs();
  OSAdvanceClock(OSTime(16.6 * OS_TIMER_CLOCK / 1000));
  int second = SystemMs();
  OSSetManualClock(false);
  EXPECT_EQ(first - start, 16);
  EXPECT_EQ(second - first, 17);
}

TEST(System, PlatformsAndSmallServices) {
  EXPECT_EQ(PlatformSymbol(kPlatformWii), Symbol("wii"));
  EXPECT_EQ(PlatformSymbol(kPlatformXBox), Symbol("xbox"));
  EXPECT_EQ(PlatformSymbol(kPlatformNone), Symbol());
  EXPECT_EQ(ConsolePlatform(), kPlatformWii);
  EXPECT_TRUE(PlatformLittleEndian(kPlatformPC));
  EXPECT_FALSE(PlatformLittleEndian(kPlatformWii));
  EXPECT_TRUE(UsingCD());
  EXPECT_EQ(SystemExec("ls"), -1);
  SetGfxMode(kNewGfx);
  EXPECT_EQ(DataVariable("gfx_mode")->Int(), 1);
  SetGfxMode(kOldGfx);
}

// Start-up in a child process of its own, on a data root written by the test.
namespace {
class SystemStartTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  void WriteDta(const std::string& path, const char* text) { WriteCompiledScript(mDisc, path, text); }

  void PreInit(std::vector<const char*> extra = {}) {
    // The test's disc has no archive: the configuration is read from its loose files.
    mArgs = {"zora", "-host_data", mDisc.Path().c_str(), "-host_nand", mNand.Path().c_str(), "-host_config",
             "-host_headless"};
    mArgs.insert(mArgs.end(), extra.begin(), extra.end());
    SystemPreInit(int(mArgs.size()), const_cast<char**>(mArgs.data()), "config/pre.dta");
  }

  TempDir mDisc;
  TempDir mNand;
  std::vector<const char*> mArgs;
};

const char* kPre =
    "(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 1) (pool (big_hunk 65536))"
    "  (heaps (main (size 1000000))))"
    "(system (language (supported (eng fre)) (default eng)))"
    "(timer)"
    "(joypad (disable 1))"
    "(kept (value 1) (only_pre 7))"
    "#ifdef CV_WII (wii 1) #endif #ifdef _SHIP (ship 1) #endif #ifdef HOST_DEFINE (defined 1) #endif";
}  // namespace

TEST_F(SystemStartTest, ThePreStartTreeKeepsItsListsAcrossTheFullConfiguration) {
  WriteDta("config/gen/pre.dtb", kPre);
  WriteDta("config/gen/full.dtb", "(kept (value 2) (only_full 8)) (more 3)");
  EXPECT_EXIT(
      {
        PreInit({"-define", "HOST_DEFINE"});
        DataArray* kept = SystemConfig("kept");
        bool ok = kept && SystemConfig("kept", "value")->Int(1) == 1 && SystemConfig("wii") &&
                  SystemConfig("ship") && SystemConfig("defined") && SystemLanguage() == "eng";
        SystemInit("config/full.dta");
        ok = ok && SystemConfig("kept") == kept && kept->FindArray("value")->Int(1) == 2 &&
             kept->FindArray("only_full") && SystemConfig("kept", "only_pre")->Int(1) == 7 &&
             SystemConfig("more") && SystemConfig("wii");
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SystemStartTest, TheConfigOptionReadsTheFullConfigurationAtPreStart) {
  WriteDta("config/gen/pre.dtb", kPre);
  WriteDta("config/gen/other.dtb", "(from_option 1)");
  EXPECT_EXIT(
      {
        PreInit({"-config", "config/other.dta"});
        bool ok = SystemConfig("from_option") && SystemConfig("kept");
        // Its own file is not read: this one does not exist and no notice follows.
        static int sNotices = 0;
        TheDebug.SetModalCallback([](bool&, char*, bool) { sNotices++; });
        SystemInit("config/not_there.dta");
        ok = ok && SystemConfig("from_option") && SystemConfig("kept") && sNotices == 0;
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The capture devices are a host setting; headless, none is counted whatever it says.
TEST_F(SystemStartTest, HeadlessCountsNoCaptureDevice) {
  WriteDta("config/gen/pre.dtb", kPre);
  EXPECT_EXIT(
      {
        PreInit({"-host_mics", "all"});
        std::_Exit(std::string(USBHostCapture()) == "none" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SystemStartTest, AMissingConfigurationEndsTheStartCleanly) {
  EXPECT_EXIT(PreInit(), testing::ExitedWithCode(1),
              "config/pre.dta cannot be read(.|\n)*required key \\(system language\\) is missing");
}

TEST(System, TheBootSplashLearnsTheDiscAndHeadlessWithoutTakingTheOptions) {
  std::string saved = DVDRoot();
  // The build's data root, which a run without "host_data" boots on.
  const char* bare[] = {"zora"};
  EXPECT_FALSE(SystemHostBoot(1, const_cast<char**>(bare)));
  std::string built = DVDRoot();
  TempDir disc;
  struct Case {
    std::vector<const char*> args;
    bool headless;
    const char* root;
  } cases[] = {
      {{"zora", "-host_data", disc.Path().c_str(), "-host_headless"}, true, disc.Path().c_str()},
      {{"zora", "-fast"}, false, built.c_str()},
      {{"zora", "-host_data"}, false, built.c_str()},  // no folder after it
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    EXPECT_EQ(SystemHostBoot(int(args.size()), const_cast<char**>(args.data())), c.headless);
    EXPECT_STREQ(DVDRoot(), c.root);
    EXPECT_EQ(args, c.args);
  }
  DVDSetRoot(saved.c_str());
}

// Nothing boots without its data: a root that is not there is named, with the option that names
// another, and the program leaves at once, in a window as headless.
TEST(System, ADataRootThatIsNotThereIsNamedAndTheProgramLeaves) {
  // Started afresh: a copy of this process would share the threads its other tests left.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool headless : {true, false}) {
    std::vector<const char*> args = {"zora", "-host_data", "/nonexistent/zora_disc"};
    if (headless) args.push_back("-host_headless");
    EXPECT_EXIT(SystemHostBoot(int(args.size()), const_cast<char**>(args.data())), testing::ExitedWithCode(1),
                "there is no data root at /nonexistent/zora_disc: scripts/run builds the game's, -host_data DIR "
                "names another");
  }
}
