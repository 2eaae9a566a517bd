// The program's end while a song loads: every part ends before the system it stands on lets go of
// its names, data and memory, so nothing is read after it is freed (the sanitizers' build aborts
// on that) and nothing makes the system's tables again at the exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "AppRun.h"
#include "gameplay/Game.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "script/Task.h"

namespace {
bool gLeftWhileLoading = false;
Game::LoadState gLeaveAt = Game::kLoadSong;

class LeaveWhileTheSongLoads : public Task {
  OBJ_ABSTRACT_CLASS(LeaveWhileTheSongLoads)
  void Poll(float) override {
    if (!TheGame || TheGame->GetLoadState() != gLeaveAt) return;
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

// The run's error output from here on, notices and the sanitizers' reports among it.
std::string ExitErrorsPath() { return AppRunPath("exit_errors.txt"); }

void StartLeaving() {
  std::freopen(ExitErrorsPath().c_str(), "w", stderr);
  TheTaskMgr.Start(new LeaveWhileTheSongLoads, kTaskUISeconds, 0);
}
void RecordLeaving() { std::ofstream(gAppRunResult) << (gLeftWhileLoading ? "left while loading" : "left later") << "\n"; }
}  // namespace

// Left while the song's files are read (a scene's loader holds names the system would have
// freed), and once they are read while its players and audio are on their way.
TEST(Exit, LeavingWhileASongLoadsEndsEveryPartBeforeTheSystem) {
  for (Game::LoadState at : {Game::kLoadSong, Game::kLoadData}) {
    SCOPED_TRACE(int(at));
    gLeaveAt = at;
    std::remove(ExitErrorsPath().c_str());
    std::vector<std::string> lines = RunAppRecording(
        {"-host_headless", "-host_audio", "pump", "-host_song", "demo", "-host_autoplay"}, RecordLeaving, 0, "", StartLeaving);
    EXPECT_EQ(lines, std::vector<std::string>{"left while loading"});
    std::ifstream in(ExitErrorsPath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(ExitErrorsPath().c_str());
    EXPECT_NE(text.find("NOTIFY"), std::string::npos) << "the run's notices: " << text;
    EXPECT_EQ(text.find("interned before"), std::string::npos) << text;
    EXPECT_EQ(text.find("AddressSanitizer"), std::string::npos) << text;
  }
}
