// Runs the program in a child process up to its exit, where an exit callback (before the system
// lets go of anything) writes what the test wants to see into gAppRunResult.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/Debug.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"

inline std::string gAppRunResult;

// A program that never reaches its end (a walk through the menus waiting for a screen that never
// comes) fails its own test, killed by the alarm, rather than holding up the whole run. Called
// first in every run's child process; far above the slowest run, under the sanitizers on two cores.
constexpr unsigned kAppRunDeadlineSeconds = 600;
inline void AppRunDeadline() { alarm(kAppRunDeadlineSeconds); }

// A file of this test program's run, named after the process that started it, so that the same
// tests running at once from another checkout never share it. A death test's child that starts
// the program again finds the name in the environment.
inline std::string AppRunPath(const char* name) {
  const char* key = "ZORA_APP_RUN_ID";
  if (!std::getenv(key)) setenv(key, std::to_string(getpid()).c_str(), 1);
  return testing::TempDir() + name + "." + std::getenv(key);
}

// The flash and output folders of a run whose args name none: empty ones of its own, not the
// build's, which every test program of the build would share. They are named like the result
// file, so that a death test's child that starts the program again uses the same, and are emptied
// before the run and removed after it.
class AppRunRoots {
 public:
  explicit AppRunRoots(std::vector<const char*>& args) {
    const char* const options[] = {"-host_nand", "-host_out"};
    for (int i = 0; i < 2; i++) {
      std::filesystem::remove_all(mRoots[i], mError);
      auto named = [&](const char* a) { return std::strcmp(a, options[i]) == 0; };
      if (std::none_of(args.begin(), args.end(), named)) args.insert(args.end(), {options[i], mRoots[i].c_str()});
    }
  }
  ~AppRunRoots() {
    for (const std::string& root : mRoots) std::filesystem::remove_all(root, mError);
  }

 private:
  const std::string mRoots[2] = {AppRunPath("app_run_flash"), AppRunPath("app_run_out")};
  std::error_code mError;
};

// A program run in a window starts in a process of its own: this test program started again for
// the test alone (GoogleTest's "threadsafe" death tests), which runs the test's body again up to
// the run. A bare fork would carry into the program whatever this process holds by then: what
// earlier tests of the same process left set up in its libraries, and any other thread's locks.
// What the test sets up once (its X server, a key presser, a folder's first contents) is made in
// the test's own process only: InProgram() is true in the program's.
class FreshAppRuns {
 public:
  FreshAppRuns() : mStyle(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ~FreshAppRuns() { GTEST_FLAG_SET(death_test_style, mStyle); }
  FreshAppRuns(const FreshAppRuns&) = delete;
  FreshAppRuns& operator=(const FreshAppRuns&) = delete;
  static bool InProgram() { return testing::internal::InDeathTestChild(); }
  // A folder both processes find (named like the run's files): made empty by the test's process,
  // which removes it as the test ends.
  static TempDir Folder(const char* name) { return TempDir(AppRunPath(name), !InProgram()); }

 private:
  std::string mStyle;
};

// The lines the callback wrote; args without the program's name. The program must end with
// `status`, its error output matching the regular expression `errors`. `started`, when given, runs
// once the program is made, before its main loop (to start a task that ends the run on a state
// rather than after a count of frames). A program in a window runs on the host's clock: its
// retraces come from the window's clock thread, which the manual clock has none of.
// Given as a run's started function: the program leaves once the content refresh (the song
// library among it) is done.
void StartContentRefreshWait();

inline std::vector<std::string> RunAppRecording(std::vector<const char*> args, Debug::ExitCallbackFunc* record,
                                                int status = 0, const char* errors = "",
                                                void (*started)() = nullptr, bool manualClock = true) {
  gAppRunResult = AppRunPath("app_run_result.txt");
  std::remove(gAppRunResult.c_str());
  AppRunRoots roots(args);
  args.insert(args.begin(), "zora");
  EXPECT_EXIT(
      {
        AppRunDeadline();
        // The boot splash's fades run on the manual clock, which its frames advance.
        OSSetManualClock(manualClock);
        TheDebug.AddExitCallback(record);
        App app(int(args.size()), const_cast<char**>(args.data()));
        if (started) started();
        app.Run();
      },
      testing::ExitedWithCode(status), errors);
  std::ifstream in(gAppRunResult);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(gAppRunResult.c_str());
  return lines;
}
