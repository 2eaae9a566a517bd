// Runs the program in a child process up to its exit, where an exit callback (before the system
// lets go of anything) writes what the test wants to see into gAppRunResult.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/App.h"
#include "platform/Debug.h"
#include "sdk/os/OS.h"

inline std::string gAppRunResult;

// A file of this test program's run, named after the process that started it, so that the same
// tests running at once from another checkout never share it. A death test's child that starts
// the program again finds the name in the environment.
inline std::string AppRunPath(const char* name) {
  const char* key = "ZORA_APP_RUN_ID";
  if (!std::getenv(key)) setenv(key, std::to_string(getpid()).c_str(), 1);
  return testing::TempDir() + name + "." + std::getenv(key);
}

// The lines the callback wrote; args without the program's name. The program must end with
// `status`, its error output matching the regular expression `errors`.
inline std::vector<std::string> RunAppRecording(std::vector<const char*> args, Debug::ExitCallbackFunc* record,
                                                int status = 0, const char* errors = "") {
  gAppRunResult = AppRunPath("app_run_result.txt");
  std::remove(gAppRunResult.c_str());
  args.insert(args.begin(), "zora");
  EXPECT_EXIT(
      {
        // The boot splash's fades run on the manual clock, which its frames advance.
        OSSetManualClock(true);
        TheDebug.AddExitCallback(record);
        App app(int(args.size()), const_cast<char**>(args.data()));
        app.Run();
      },
      testing::ExitedWithCode(status), errors);
  std::ifstream in(gAppRunResult);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(gAppRunResult.c_str());
  return lines;
}
