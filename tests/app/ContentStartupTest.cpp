// The program started on a flash folder with downloaded content: the song library finds the data
// root's song list and the pair's at start-up, and a lone half is left out. A bought song whose
// song list is damaged is left out too, and the player is told in the data error's dialog
// (content_damaged.png); once it is confirmed the menus go on without the song. A bought song
// whose files' content cannot be mounted, chosen in song selection, is named in the same dialog,
// and the player is back in song selection (content_song_damaged.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "app/PadPresses.h"
#include "frontend/songselect/SongSortMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/cnt/CNT.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"

namespace {
void RecordContent() {
  std::ofstream out(gAppRunResult);
  for (Content* c : TheContentMgr->Contents()) out << "content " << c->FileName().Str() << "\n";
  for (int i = 0; i < TheSongMgr->NumSongs(); i++) out << "song " << TheSongMgr->Song(i).Str() << "\n";
  out << "refresh_done " << TheContentMgr->RefreshDone() << "\n";
}
}  // namespace

TEST(ContentStartup, APairInTheFlashFolderIsFoundAndItsSongListRead) {
  TempDir flash;
  flash.Write("title/HOST/001/content/songs/songs.dta",
              "(demo_song (song_id 1001) (name \"Demo\")) (second_song (song_id 1002))");
  flash.Write("title/HOST/002/content/songs/demo_song/data.bin", "data");
  flash.Write("title/HOST/003/content/songs/songs.dta", "(lone_song)");
  std::vector<std::string> lines =
      RunAppRecording({"-host_frames", "3000", "-host_headless", "-host_nand", flash.Path().c_str()}, RecordContent, 0,
                      "song library: HOST/001 brings 2 songs", StartContentRefreshWait);
  // The game's own songs come first, from the data root.
  EXPECT_EQ(lines, (std::vector<std::string>{"content .", "content HOST/001", "content HOST/001_song", "song demo", "song rumble",
                                             "song last_train", "song neon_lights", "song static_hearts",
                                             "song paper_crowns", "song midnight_drive", "song iron_tide", "song drum_trainer",
                                             "song demo_song", "song second_song", "refresh_done 1"}));
  EXPECT_FALSE(flash.Exists("title/HOST/003"));
}

namespace {
int gDamagedPad = -1;
std::string gDamagedShot;
std::vector<std::string> gDamagedLines;

std::string EventNow() { return TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : ""; }
// The bought song is chosen in song selection (its files' content fails as it mounts).
bool gDamagedChoose = false;

// Waits for the dialog over the front end, tells and pictures it, confirms it, then takes the main
// menu to song selection.
class DamagedContentVisitor : public Task {
  OBJ_ABSTRACT_CLASS(DamagedContentVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPass > 20000) {
      gDamagedLines.push_back("stuck on " + MenuScreenName() + ", event \"" + EventNow() + "\"");
      TheDebug.Exit(2, true);
    }
    if (mDialog.Busy(gDamagedPad, EventNow()) || mMenu.Busy() ||
        mSong.Busy(gDamagedPad, SongSeen())) {
      return;
    }
    const std::string screen = MenuScreenName();
    const bool still = TheUI && !TheUI->InTransition();
    mStill = still ? mStill + 1 : 0;
    if (gDamagedChoose && mStep == 0 && EventNow().empty() && ChooseBoughtSong(screen)) return;
    if (mStep == 0 && EventNow() == "data_error" && mStill > 30) {
      auto* dialog = ObjectDir::sMainDir->Find<UIPanel>("event_dialog_panel", false);
      PanelDir* dir = dialog ? dialog->LoadedDir() : nullptr;
      UILabel* title = dir ? dir->Find<UILabel>("title.lbl", false) : nullptr;
      UILabel* message = dir ? dir->Find<UILabel>("message.lbl", false) : nullptr;
      gDamagedLines.push_back("on " + screen + ": " + (title ? title->Text().c_str() : "-") + ": " +
                              (message ? message->Text().c_str() : "-"));
      VIHostWriteScanout(gDamagedShot.c_str());
      mDialog.Hold(gDamagedPad, "a", EventNow());
      mStep = 1;
    } else if (mStep == 1 && EventNow().empty()) {
      if (screen == "title_screen" || screen == "main_menu_screen") {
        mMenu.Choose("main_quickplay");
      } else if (screen == "band_join_screen") {
        mMenu.Choose("");
      } else if (screen == "song_select_screen" && gDamagedChoose && mStill > 30) {
        gDamagedLines.push_back("then on " + screen);
        TheDebug.Exit(0, true);
      } else if (screen == "song_select_screen" && !gDamagedChoose) {
        gDamagedLines.push_back(std::string("song selection, night_ferry ") +
                                (TheSongMgr->HasSong(Symbol("night_ferry")) ? "listed" : "not listed") + ", demo " +
                                (TheSongMgr->HasSong(Symbol("demo")) ? "listed" : "not listed"));
        TheDebug.Exit(0, true);
      }
    }
  }
  // What a press in song selection changes: the screen, the cursor, a dialog.
  static std::string SongSeen() {
    return MenuScreenName() + " " + std::to_string(SongSelectCursor()) + " " + EventNow();
  }
  // Song selection from the main menu, the cursor to the bought song and confirmed. True while
  // on the way.
  bool ChooseBoughtSong(const std::string& screen) {
    if (mChosen) return false;
    if (screen == "title_screen" || screen == "main_menu_screen") {
      mMenu.Choose("main_quickplay");
    } else if (screen == "band_join_screen") {
      mMenu.Choose("");
    } else if (screen == "song_select_screen" && mStill > 30 && TheSongSortMgr) {
      const int at = TheSongSortMgr->DataIndex(Symbol("night_ferry")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0) return true;
      if (cursor == at) {
        mSong.Hold(gDamagedPad, "a", SongSeen());
        mChosen = true;
      } else {
        mSong.Hold(gDamagedPad, cursor < at ? "dpdown" : "dpup", SongSeen());
      }
    }
    return true;
  }

 public:
  int mPass = 0, mStep = 0, mStill = 0;
  bool mChosen = false;
  PadPresses mDialog, mSong;
  MenuHands mMenu{gDamagedPad};
};
BEGIN_HANDLERS(DamagedContentVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(DamagedContentVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void VisitDamagedContent() {
  if (gDamagedChoose) CNTInjectMountFault(CNTDataTitleId("HOST"), 24, CNT_RESULT_CORRUPTED);
  gDamagedPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new DamagedContentVisitor, kTaskUISeconds, 0);
}

void RecordDamagedContent() {
  std::ofstream out(gAppRunResult);
  for (const std::string& l : gDamagedLines) out << l << "\n";
}
}  // namespace

TEST(ContentStartup, ABoughtSongWhoseSongListIsDamagedIsToldInADialogAndTheMenusGoOnWithoutIt) {
  std::ifstream in(std::string(TestBuiltDataRoot()) + "/store/shop/sold/night_ferry/list/content/songs/songs.dta");
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string list = whole.str();
  ASSERT_GT(list.size(), 200u);
  TempDir flash;
  // Cut short inside its entry: the list no longer reads.
  flash.Write("title/HOST/023/content/songs/songs.dta", list.substr(0, list.size() / 2));
  flash.Write("title/HOST/024/content/songs/night_ferry/night_ferry.mid", "MThd");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  gDamagedShot = flash.File("shot.png");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", flash.Path().c_str()},
                      RecordDamagedContent, 0, "HOST/023/songs.dta could not be read", VisitDamagedContent);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "on title_screen: Data error: The downloaded file HOST/023/songs.dta could not be read, so its "
                       "songs are left out. Delete it in the Music Store and download it again.",
                       "song selection, night_ferry not listed, demo listed"}));
  GXHostImage img = ReadAppShot(gDamagedShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("content_damaged", img, 4, 0.01));
}

TEST(ContentStartup, ABoughtSongWhoseFilesCannotBeMountedIsNamedInADialogAndSongSelectionGoesOn) {
  TempDir flash;
  const std::string sold = std::string(TestBuiltDataRoot()) + "/store/shop/sold/night_ferry/";
  std::filesystem::create_directories(flash.File("title/HOST"));
  std::filesystem::copy(sold + "list", flash.File("title/HOST/023"), std::filesystem::copy_options::recursive);
  std::filesystem::copy(sold + "song", flash.File("title/HOST/024"), std::filesystem::copy_options::recursive);
  gDamagedShot = flash.File("shot.png");
  gDamagedLines.clear();
  gDamagedChoose = true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_autoplay", "-host_nand",
                       flash.Path().c_str()},
                      RecordDamagedContent, 0, "the content HOST/023_song of \"night_ferry\" cannot be mounted",
                      VisitDamagedContent);
  gDamagedChoose = false;
  EXPECT_EQ(lines, (std::vector<std::string>{"on song_select_screen: Data error: The downloaded song Night Ferry could "
                                             "not be read. Delete it in the Music Store and download it again.",
                                             "then on song_select_screen"}));
  GXHostImage img = ReadAppShot(gDamagedShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("content_song_damaged", img, 4, 0.01));
}
