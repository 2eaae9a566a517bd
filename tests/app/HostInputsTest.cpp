// -host_inputs: a script of inputs drives the program from the title to a song's results as a
// player on the keyboard would (the main menu's Quickplay, the band join screen, song selection,
// the demo song played by the band that joined, automatic); and a script the program cannot
// read, or one waiting for a screen that never comes, ends the run with a notice saying why.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIPanel.h"
#include "support/TempDir.h"

namespace {
void RecordScreen() {
  std::ofstream out(gAppRunResult);
  out << "on " << MenuScreenName() << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

std::string Write(const TempDir& dir, const char* name, const char* text) {
  const std::string path = dir.File(name);
  std::ofstream(path) << text;
  return path;
}

// Once song selection is up, the demo loses the parts a guitar can play, as a song without them; the
// run ends once the refusal's dialog has shown a while.
class PartTaker : public Task {
  OBJ_ABSTRACT_CLASS(PartTaker)
  void Poll(float) override {
    if (!mTaken && MenuScreenName() == "song_select_screen" && TheSongMgr) {
      const DataArray* demo = TheSongMgr->Data(Symbol("demo"));
      DataArray* rank = demo ? demo->FindArray(Symbol("rank"), false) : nullptr;
      for (const char* part : {"guitar", "bass"}) {
        if (DataArray* r = rank ? rank->FindArray(Symbol(part), false) : nullptr) r->Node(1) = DataNode(0);
      }
      mTaken = true;
    }
    const bool refused = TheUIEventMgr && TheUIEventMgr->CurrentEvent() == Symbol("song_refused");
    if (!refused || ++mShown < 30) return;
    PanelDir* dir = TheBandUI && TheBandUI->EventDialog() ? TheBandUI->EventDialog()->LoadedDir() : nullptr;
    UILabel* message = dir ? dir->Find<UILabel>("message.lbl", false) : nullptr;
    std::ofstream(gAppRunResult) << "on " << MenuScreenName() << "\ntold "
                                 << (message ? message->Text().c_str() : "-") << "\n";
    TheDebug.Exit(0, true);
  }
  bool mTaken = false;
  int mShown = 0;
};
BEGIN_HANDLERS(PartTaker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(PartTaker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartPartTaker() { TheTaskMgr.Start(new PartTaker, kTaskUISeconds, 0); }
}  // namespace

TEST(HostInputs, AScriptOfKeysWalksFromTheTitleThroughTheBandJoinToTheSongsResults) {
  TempDir dir, flash;
  const std::string walk = Write(dir, "walk.txt",
                                 "# the title, the main menu, the band join, song selection, the demo\n"
                                 "screen title_screen\n"
                                 "wait 30\n"
                                 "key 1\n"
                                 "screen main_menu_screen\n"
                                 "key 1   # quickplay\n"
                                 "screen band_join_screen\n"
                                 "key 1   # join\n"
                                 "key Down\n"
                                 "key Up  # back to the guitar\n"
                                 "key 1   # the guitar\n"
                                 "key Down\n"
                                 "key 1   # medium\n"
                                 "key 1   # song selection\n"
                                 "screen song_select_screen\n"
                                 "wait 60\n"
                                 "key Down\n"
                                 "key Down\n"
                                 "key Down\n"
                                 "key 1   # the demo song\n"
                                 "screen results_screen\n"
                                 "wait 30\n");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_seat",
                       "guitar=keyboard", "-host_autoplay", "-host_inputs", walk.c_str(), "-host_frames", "9000"},
                      RecordScreen);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "on results_screen") << all;
  EXPECT_NE(all.find("player 1 (guitar, medium): score "), std::string::npos) << all;
  EXPECT_NE(all.find("game over, result 2"), std::string::npos) << all;
}

TEST(HostInputs, AScriptThatCannotBeReadOrWaitsForAScreenThatNeverComesEndsTheRun) {
  TempDir dir;
  const struct {
    const char* script;
    const char* notice;
  } kCases[] = {
      {"key Escape\n", "line 1: no key \"Escape\""},
      {"screen title_screen\npad z\n", "line 2: no controller button \"z\""},
      {"jump 3\n", "line 1: no step \"jump\""},
      {"wait many\n", "line 1: \"many\" is not a count of frames"},
      {"key 1 2\n", "line 1: \"key\" takes one word"},
      {"screen no_such_screen\n", "line 1: the screen no_such_screen never came"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    TempDir flash;
    const std::string path = Write(dir, "inputs.txt", c.script);
    RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_inputs",
                     path.c_str()},
                    RecordScreen, 1, c.notice);
  }
  TempDir flash;
  RunAppRecording({"-host_headless", "-host_nand", flash.Path().c_str(), "-host_inputs", dir.File("absent.txt").c_str()},
                  RecordScreen, 1, "cannot be read");
}

// A song without a part the band chose is refused in song selection, and the player is told why
// in the game's dialog over it, rather than nothing happening.
TEST(HostInputs, ASongMissingAPartTheBandChoseIsRefusedWithANotice) {
  TempDir dir, flash;
  const std::string walk = Write(dir, "walk.txt",
                                 "screen title_screen\nwait 30\nkey 1\nscreen main_menu_screen\nkey 1\n"
                                 "screen band_join_screen\nkey 1\nkey 1\nkey 1\nkey 1\n"
                                 "screen song_select_screen\nwait 60\nkey Down\nkey Down\nkey Down\nkey 1\n");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_seat",
                       "guitar=keyboard", "-host_inputs", walk.c_str(), "-host_frames", "9000"},
                      [] {}, 0, "", StartPartTaker);
  EXPECT_EQ(lines, (std::vector<std::string>{"on song_select_screen",
                                             "told This song has no part for an instrument in your band. Choose "
                                             "another song, or change instruments on the band join screen."}));
}
