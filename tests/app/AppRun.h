// Runs the program in a child process up to its exit, where an exit callback (before the system
// lets go of anything) writes what the test wants to see into gAppRunResult.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/Debug.h"
#include "sdk/os/OS.h"

inline std::string gAppRunResult;

// The lines the callback wrote; args without the program's name. The program must end with
// `status`, its error output matching the regular expression `errors`.
inline std::vector<std::string> RunAppRecording(std::vector<const char*> args, Debug::ExitCallbackFunc* record,
                                                int status = 0, const char* errors = "") {
  gAppRunResult = testing::TempDir() + "app_run_result.txt";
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
  return lines;
}
