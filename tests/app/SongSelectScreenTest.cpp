// Song selection as a player reaches it with a controller: on the title A takes the menus and
// opens the main menu, whose Quickplay opens song selection, sorted by difficulty; the d-pad moves the list's
// cursor down to Paper Crowns, whose title, band and album then show beside the list, and whose preview
// starts a second and a half after the cursor rests there, is heard in the mix (the menus' music
// is muted first, so the mix is silent before it), reaches the end of its window and starts over.
// The run's clock moves a sixtieth of a second a pass, so every run sees the same times. Drawn on
// the software rasteriser against a golden picture (tests/data/golden/song_select.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "app/PadPresses.h"
#include "audio/MetaMusic.h"
#include "frontend/MetaPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/songselect/SongPreview.h"
#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "script/Msg.h"
#include "sdk/ai/AI.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kPasses = 1500;
int gSongSelectPad = -1;

UIPanel* SongSelectPanel() {
  return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false) : nullptr;
}
template <class T>
T* InPanel(const char* name) {
  UIPanel* panel = SongSelectPanel();
  return panel && panel->LoadedDir() ? panel->LoadedDir()->Find<T>(name, false) : nullptr;
}
std::string Screen() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "";
}
int ListCursor() {
  UIList* list = InPanel<UIList>("song.lst");
  return list ? list->Selected() : -1;
}

// What the run saw: the passes at which the cursor came to rest on the song and at which each of
// the preview's states began, and the frames mixed by then.
struct SongSelectRun {
  int settledPass = -1;
  int64_t settledFrame = -1;
  std::vector<std::string> states;
  std::vector<int64_t> loadingFrames;
  std::vector<int64_t> playingFrames;
} gRun;

// Presses as a person would (PadPresses), only on a screen at rest.
class SongChooser : public Task {
  OBJ_ABSTRACT_CLASS(SongChooser)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    // The run ends with its count of passes; the chooser goes before it.
    if (++mPass >= kPasses - 2) {
      End();
      return;
    }
    const int state = TheSongPreview.GetState();
    if (state != mState) {
      gRun.states.push_back(std::to_string(state));
      if (state == SongPreview::kLoading) gRun.loadingFrames.push_back(AIHostFramesMixed());
      if (state == SongPreview::kPlaying) gRun.playingFrames.push_back(AIHostFramesMixed());
      mState = state;
    }
    // When the highlight last changed (once the list's scroll completes).
    SortNode* h = TheSongSortMgr ? TheSongSortMgr->GetHighlightItem() : nullptr;
    if (h != mHighlight) {
      mHighlight = h;
      gRun.settledPass = mPass;
      gRun.settledFrame = AIHostFramesMixed();
    }
    if (mPresses.Busy(gSongSelectPad, Seen()) || mMenu.Busy()) return;
    switch (mStep) {
      case 0:
      case 1:
        // Quickplay from the main menu.
        if (((Screen() == "title_screen" && ++mWait > 30) || Screen() == "main_menu_screen") &&
            mMenu.Choose("main_quickplay")) {
          mStep = 2;
        }
        break;
      case 2: {
        // The band join screen on the way: the hands' player alone.
        if (Screen() == "band_join_screen") mMenu.Choose("");
        if (Screen() != "song_select_screen" || !TheSongSortMgr) break;
        // The menus' music is muted (a fade of a second), so the mix holds only what song
        // selection plays.
        if (mMuteWait == 0) {
          auto* meta = ObjectDir::sMainDir->Find<MetaPanel>("meta_panel", false);
          if (meta && meta->Music()) meta->Music()->Mute();
        }
        if (++mMuteWait < 75) break;
        const int at = TheSongSortMgr->DataIndex(Symbol("paper_crowns"));
        if (at < 0) break;
        if (ListCursor() < at) {
          Hold("dpdown", false);
        } else if (ListCursor() == at) {
          mStep++;
        }
        break;
      }
      default:
        break;
    }
  }
  std::string Seen() {
    return Screen() + " " + std::to_string(ListCursor()) + " " + std::to_string(bool(TheInputMgr && TheInputMgr->GetUser()));
  }
  void Hold(const char* button, bool step = true) {
    mPresses.Hold(gSongSelectPad, button, Seen());
    if (step) mStep++;
  }
  void Press(const char* button) { Hold(button); }
  int mPass = 0, mStep = 0, mWait = 0, mState = -1, mMuteWait = 0;
  PadPresses mPresses;
  MenuHands mMenu{gSongSelectPad};
  SortNode* mHighlight = nullptr;
};
BEGIN_HANDLERS(SongChooser)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(SongChooser)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartSongChooser() {
  gSongSelectPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new SongChooser, kTaskUISeconds, 0);
}

std::string LabelText(const char* name) {
  UILabel* label = InPanel<UILabel>(name);
  return label ? label->Text().c_str() : "-";
}

void RecordSongSelect() {
  std::ofstream out(gAppRunResult);
  out << "screen " << Screen() << "\n";
  SongSort* sort = TheSongSortMgr ? TheSongSortMgr->GetCurrentSort() : nullptr;
  out << "sort " << (sort ? sort->Name().Str() : "-") << "\n";
  SortNode* h = TheSongSortMgr ? TheSongSortMgr->GetHighlightItem() : nullptr;
  out << "highlight " << (h ? h->GetToken().Str() : "-") << "\n";
  UIList* list = InPanel<UIList>("song.lst");
  SortNode* row = sort && list ? sort->Row(list->Selected()) : nullptr;
  out << "cursor " << (row ? row->GetToken().Str() : "-") << "\n";
  out << "sort label " << LabelText("sort.lbl") << "\n";
  out << "title " << LabelText("title.lbl") << "\n";
  out << "album " << LabelText("album.lbl") << "\n";
  out << "artist " << LabelText("artist.lbl") << "\n";
  out << "preview " << (TheSongPreview.Song().Null() ? "-" : TheSongPreview.Song().Str()) << "\n";
  out << "states";
  for (const std::string& s : gRun.states) out << " " << s;
  out << "\n";
  out << "settled " << gRun.settledFrame << "\n";
  out << "loading";
  for (int64_t f : gRun.loadingFrames) out << " " << f;
  out << "\n";
  out << "playing";
  for (int64_t f : gRun.playingFrames) out << " " << f;
  out << "\n";
}

// The root-mean-square level of the mix's samples between two frames (16-bit PCM stereo after a
// 44-byte header, as the pumped mix writes it).
double MixLevel(const std::string& bytes, int64_t from, int64_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 44 + size_t(from) * 4; i + 1 < bytes.size() && i < 44 + size_t(to) * 4; i += 2) {
    int16_t v = int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    sum += double(v) * v;
    n++;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

int64_t Field(const std::string& line, size_t i) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  int64_t v = -1;
  for (size_t k = 0; k <= i && (in >> v); k++) {
  }
  return v;
}
}  // namespace

TEST(SongSelectScreen, TheDpadMovesTheCursorToASongWhoseNamesShowAndWhosePreviewIsHeardThenStartsOver) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("shot.png");
  std::string wav = "pump:" + dir.File("mix.wav");
  std::string atArg = std::to_string(kPasses - 1), frames = std::to_string(kPasses);
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", wav.c_str(), "-host_frames", frames.c_str(),
                       "-host_shot_lead", "20", "-host_shot_at", atArg.c_str(), shot.c_str()},
                      RecordSongSelect, 0, "", StartSongChooser);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_EQ(lines.size(), 13u) << all;
  EXPECT_EQ(lines[0], "screen song_select_screen");
  EXPECT_EQ(lines[1], "sort by_difficulty");
  EXPECT_EQ(lines[2], "highlight paper_crowns");
  EXPECT_EQ(lines[3], "cursor paper_crowns");
  EXPECT_EQ(lines[4], "sort label By difficulty");
  EXPECT_EQ(lines[5], "title Paper Crowns");
  EXPECT_EQ(lines[6], "album Paper Crowns");
  EXPECT_EQ(lines[7], "artist Kite Parade");
  EXPECT_EQ(lines[8], "preview paper_crowns");
  // Loading, playing to the window's end, fading out, idle, and the same again: it loops.
  EXPECT_EQ(lines[9].rfind("states 0 2 4 5 0 2 4", 0), 0u) << lines[9];

  const int64_t settled = Field(lines[10], 0), loading = Field(lines[11], 0), first = Field(lines[12], 0),
                again = Field(lines[12], 1);
  ASSERT_GT(settled, 0) << all;
  const int64_t second = AI_HOST_RATE, pass = AI_HOST_RATE / 60;
  // The preview's stream is opened a second and a half after the highlight rests, to a pass (the
  // frames of the pass it moved in are counted at the pass's end), and plays once it is ready.
  EXPECT_GE(loading - settled, second * 3 / 2 - pass) << all;
  EXPECT_LE(loading - settled, second * 3 / 2 + 2 * pass) << all;
  EXPECT_GT(first, loading);
  EXPECT_LT(first - loading, second) << all;
  // The window of the song's preview is twelve seconds, its fade-out one: it starts over then.
  EXPECT_GE(again - first, second * 12) << all;
  EXPECT_LE(again - first, second * 14) << all;

  std::ifstream in(dir.File("mix.wav"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double before = MixLevel(bytes, settled + second / 2, first);
  const double during = MixLevel(bytes, first + second, first + second * 5);
  RecordProperty("mix_before", std::to_string(before));
  RecordProperty("mix_during", std::to_string(during));
  EXPECT_LT(before, 30.0) << "nothing plays before the preview";
  EXPECT_GT(during, 300.0) << "the preview is heard";

  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("song_select", img, 4, 0.01));
}
