// Runs the program in a child process up to its exit, where an exit callback (before the system
// lets go of anything) writes what the test wants to see into gAppRunResult.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/App.h"
#include "platform/Debug.h"

inline std::string gAppRunResult;

// The lines the callback wrote; args without the program's name.
inline std::vector<std::string> RunAppRecording(std::vector<const char*> args, Debug::ExitCallbackFunc* record) {
  // Named for this process: test programs of other checkouts may run at the same time.
  gAppRunResult = testing::TempDir() + "app_run_result_" + std::to_string(getpid()) + ".txt";
  std::remove(gAppRunResult.c_str());
  args.insert(args.begin(), "zora");
  EXPECT_EXIT(
      {
        TheDebug.AddExitCallback(record);
        App app(int(args.size()), const_cast<char**>(args.data()));
        app.Run();
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(gAppRunResult);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
