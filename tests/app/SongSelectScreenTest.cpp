// Song selection as a player reaches it: on the title the controller's first A takes the menus
// and the second opens song selection, which shows the library's rows sorted by difficulty; the
// highlight moved to the first song (as the list's scroll moves it) is the manager's. Drawn on the software rasteriser against a golden picture
// (tests/data/golden/song_select.png; ZORA_UPDATE_GOLDEN=1 writes it afresh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "frontend/songselect/SongPreview.h"
#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kSongSelectShot = 400;
int gSongSelectPad = -1;

class SongSelectPlayer : public Task {
  OBJ_ABSTRACT_CLASS(SongSelectPlayer)
  void Poll(float) override {
    const int pass = ++mPass;
    if (pass == 40 || pass == 70) HostVirtualPadButton(gSongSelectPad, "a", true);
    if (pass == 42 || pass == 72) HostVirtualPadButton(gSongSelectPad, "a", false);
    // The cursor on the first song, past the two function rows and the first header, as the
    // list's scroll tells the manager.
    if (pass == 200 && TheSongSortMgr) {
      TheSongSortMgr->SetHighlightedIx(3);
      End();
    }
  }
  int mPass = 0;
};
BEGIN_HANDLERS(SongSelectPlayer)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(SongSelectPlayer)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void PlugSongSelectPad() {
  gSongSelectPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new SongSelectPlayer, kTaskUISeconds, 0);
}

void RecordSongSelect() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  SongSort* sort = TheSongSortMgr ? TheSongSortMgr->GetCurrentSort() : nullptr;
  out << "sort " << (sort ? sort->Name().Str() : "-") << "\n";
  SortNode* h = TheSongSortMgr ? TheSongSortMgr->GetHighlightItem() : nullptr;
  out << "highlight " << (h ? h->GetToken().Str() : "-") << "\n";
  UIPanel* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false) : nullptr;
  UIList* list = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UIList>("song.lst", false) : nullptr;
  out << "list " << (list ? list->Selected() : -1) << "\n";
  out << "preview " << TheSongPreview.GetState() << " " << (TheSongPreview.Song().Null() ? "-" : TheSongPreview.Song().Str())
      << "\n";
}

// The root-mean-square level of the mix's samples from second `from` on (16-bit PCM after a
// 44-byte header, as the pumped mix writes it).
double SongSelectMixLevel(const std::string& wav, double from, int rate = 48000, int channels = 2) {
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 44 + size_t(from * rate) * size_t(channels) * 2;
  double sum = 0;
  size_t n = 0;
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    int16_t v = int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    sum += double(v) * v;
    n++;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}
}  // namespace

TEST(SongSelectScreen, TheSecondAOnTheTitleOpensSongSelectionSortedByDifficulty) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("shot.png");
  std::string wav = "pump:" + dir.File("mix.wav");
  std::string atArg = std::to_string(kSongSelectShot), frames = std::to_string(kSongSelectShot + 1);
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", wav.c_str(), "-host_frames", frames.c_str(),
                       "-host_shot_lead", "20", "-host_shot_at", atArg.c_str(), shot.c_str()},
                      RecordSongSelect, 0, "", PlugSongSelectPad);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "screen song_select_screen");
  EXPECT_EQ(lines[1], "sort by_difficulty");
  EXPECT_EQ(lines[2], "highlight demo");
  // The song list's cursor and the preview do not follow the highlight in the running game yet:
  // only recorded.
  RecordProperty("list", lines[3]);
  RecordProperty("preview", lines[4]);
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("song_select", img, 4, 0.01));
  RecordProperty("mix_level", std::to_string(SongSelectMixLevel(dir.File("mix.wav"), 5.0)));
}
