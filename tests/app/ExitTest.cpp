// The program's end while a song loads: every part ends before the system it stands on lets go of
// its names, data and memory, so nothing is read after it is freed (the sanitizers' build aborts
// on that) and nothing makes the system's tables again at the exit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "AppRun.h"
#include "gameplay/Game.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "support/TempDir.h"

namespace {
bool gLeftWhileLoading = false;

class LeaveWhileTheSongLoads : public Task {
  OBJ_ABSTRACT_CLASS(LeaveWhileTheSongLoads)
  void Poll(float) override {
    if (!TheGame || TheGame->IsLoaded()) return;
    gLeftWhileLoading = true;
    TheDebug.Exit(0, true);
  }
};
BEGIN_HANDLERS(LeaveWhileTheSongLoads)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(LeaveWhileTheSongLoads)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartLeaving() { TheTaskMgr.Start(new LeaveWhileTheSongLoads, kTaskUISeconds, 0); }
void RecordLeaving() { std::ofstream(gAppRunResult) << (gLeftWhileLoading ? "left while loading" : "left later") << "\n"; }
}  // namespace

TEST(Exit, LeavingWhileASongLoadsEndsEveryPartBeforeTheSystem) {
  TempDir folder;
  std::string log = folder.File("exit.log");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_song", "demo", "-host_autoplay", "-log", log.c_str()},
                      RecordLeaving, 0, "", StartLeaving);
  EXPECT_EQ(lines, std::vector<std::string>{"left while loading"});
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("NOTIFY"), std::string::npos) << "the log holds the run's notices";
  EXPECT_EQ(text.find("interned before"), std::string::npos) << text;
}
