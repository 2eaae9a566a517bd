// The loading screen of the start-up: its scenes on the data root, and its thread's frames
// while the start-up loads. Then the loading screen before a song, as a player reaches it with a
// controller: the title's A twice opens song selection, the d-pad takes its cursor to the demo and
// A chooses it; the loading screen shows a tip (the one the script's forced tip names, so that the
// picture holds still from run to run) over the band's six characters in their poses, on the
// software rasteriser, against a golden picture
// (tests/data/golden/loading_tip.png; ZORA_UPDATE_GOLDEN=1 writes it afresh). The same way with
// a voice-over chosen instead, the voice-over is heard in the rendered mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "app/HostSong.h"
#include "app/PadPresses.h"
#include "frontend/MetaPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/LoadingPanel.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/HostControllers.h"
#include "audio/Faders.h"
#include "audio/MetaMusic.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/LoadingPanelDir.h"
#include "character/CharClip.h"
#include "character/CharDriver.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/vi/VIHost.h"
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
const char* const kScenes[] = {"ui/startup/eng/startup_esrb_keep.vesk", "ui/startup/startup_brelt_keep.vesk",
                               "ui/startup/startup_licensor_keep.vesk", "ui/startup/startup_corvane_keep.vesk",
                               "ui/startup/startup_publisher_keep.vesk"};

// At the exit: the frames the renderer drew, then whether each scene loads as the loading
// screen needs it.
void RecordLoadingScreen() {
  std::ofstream out(gAppRunResult);
  out << TheRnd->FrameCount() << "\n";
  for (const char* path : kScenes) {
    ObjectDir* d = DirLoader::LoadObjects(FilePath(path), nullptr, nullptr);
    RndDir* dir = dynamic_cast<RndDir*>(d);
    out << path << (dir && dir->Find<RndCam>("splash.cam", false) ? " with splash.cam" : " unusable") << "\n";
    delete d;
  }
}

int gLoadingPad = -1;
// The script variable that forces the loading screen's choice, and the choice.
std::pair<const char*, const char*> gLoadingForce{"force_loading_tip", "tip_star_power"};
// The mix's frames mixed as the loading screen came up and as the song's screen did.
int64_t gLoadingEntered = -1, gLoadingLeft = -1;
std::string gLoadingShot;
// What the loading screen showed as it was pictured.
std::vector<std::string> gLoadingSeen;

std::string LoadingRunScreen() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "";
}
int SongCursor() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false);
  UIList* list = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UIList>("song.lst", false) : nullptr;
  return list ? list->Selected() : -1;
}

// The band's six characters on the loading screen: how many play their pose from the scene's
// clip set, and how many have their own clips.
std::string BandState(LoadingPanel* panel) {
  auto* band = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<LoadingPanelDir>("band", false) : nullptr;
  if (!band) return "no band";
  int posed = 0, own = 0;
  for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) {
    CompositeCharacter* c = band->PosedCharacter(i);
    CharDriver* d = c ? c->Driver() : nullptr;
    if (!d) continue;
    posed += d->FirstPlayingClip() && d->FirstPlayingClip() == band->Pose(i) && d->GetClips() == band->ClipSet();
    own += d->GetClips() && d->GetClips() != band->ClipSet();
  }
  return "posed " + std::to_string(posed) + " own " + std::to_string(own);
}
std::string gLoadingBandEntered;

// Presses as a person would (PadPresses), only on a screen at rest; the clock moves a sixtieth of
// a second a pass. The loading screen is pictured as soon as it is up, while the song loads.
class SongLoader : public Task {
  OBJ_ABSTRACT_CLASS(SongLoader)
  // Near enough the mute's -96 dB.
  static constexpr float kMutedDb = -95.0f;
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPass > 20000) TheDebug.Exit(2, true);
    const std::string screen = LoadingRunScreen();
    if (screen == "loading_screen") {
      // It goes on to the song's screen at once, and stays while that loads: pictured in the
      // pass after its first frame (the frame shown is the last pass's).
      ++mShown;
      mPresses.Busy(gLoadingPad, Seen());
      auto* panel = ObjectDir::sMainDir->Find<LoadingPanel>("loading_panel", false);
      UILabel* tip = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UILabel>("tip.lbl", false) : nullptr;
      if (mShown == 1) {
        gLoadingEntered = AIHostFramesMixed();
        gLoadingBandEntered = BandState(panel);
      }
      if (mShown == 2 && !gLoadingShot.empty()) {
        gLoadingSeen = {"tip " + std::string(panel ? panel->Tip().Str() : "-"),
                        "text " + std::string(tip ? tip->Text().c_str() : "-"), "band " + gLoadingBandEntered + ", " + BandState(panel),
                        std::string("picture ") + (VIHostWriteScanout(gLoadingShot.c_str()) ? "shot" : "not shot")};
      }
      return;
    }
    if (mPresses.Busy(gLoadingPad, Seen()) || TheUI->InTransition() || mPass < 40) return;
    const bool user = TheInputMgr && TheInputMgr->GetUser();
    if (mMenu.Busy()) return;
    if (screen == "title_screen" || screen == "main_menu_screen" || screen == "band_join_screen") {
      // The title's press takes the menus and opens the main menu, whose quickplay is the band
      // join screen, then song selection.
      mMenu.Choose("main_quickplay");
    } else if (screen == "song_select_screen" && TheSongSortMgr && user) {
      // The menus' music muted, so that the mix holds what the loading screen plays. The mute
      // fades on the mix's clock, which a loaded machine's passes can run ahead of: the song is
      // chosen only once the music is silent.
      if (auto* meta = ObjectDir::sMainDir->Find<MetaPanel>("meta_panel", false); meta && meta->Music()) {
        Fader* mute = meta->Music()->MuteFader();
        if (!mute->IsFading() && mute->mVal > kMutedDb) meta->Music()->Mute();
        if (mute->IsFading()) return;
      }
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongCursor();
      if (at < 0 || cursor < 0) return;
      mPresses.Hold(gLoadingPad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", Seen());
    }
  }
  static std::string Seen() {
    return LoadingRunScreen() + " " + std::to_string(SongCursor()) + " " +
           std::to_string(bool(TheInputMgr && TheInputMgr->GetUser()));
  }
  int mPass = 0, mShown = 0;
  PadPresses mPresses;
  MenuHands mMenu{gLoadingPad};
};
BEGIN_HANDLERS(SongLoader)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(SongLoader)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartSongLoader() {
  gLoadingPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  *DataVariable(Symbol(gLoadingForce.first)) = DataNode(Symbol(gLoadingForce.second));
  TheTaskMgr.Start(new SongLoader, kTaskUISeconds, 0);
  // The run ends once the song has loaded and its screen is up.
  HostSongSetEnterHook([] {
    gLoadingLeft = AIHostFramesMixed();
    TheDebug.Exit(0, true);
  });
}

void RecordSongLoading() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : gLoadingSeen) out << line << "\n";
}

// The mix's frames from the loading screen's entry to the song's screen.
void RecordLoadingFrames() {
  std::ofstream out(gAppRunResult);
  out << gLoadingEntered << " " << gLoadingLeft << "\n";
}

// The root-mean-square level of a pumped mix (16-bit stereo after a 44-byte header) between two
// of its frames.
double LoadingMixLevel(const std::string& wav, int64_t from, int64_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 44 + size_t(from) * 4; i + 1 < wav.size() && i < 44 + size_t(to) * 4; i += 2) {
    const int16_t v = int16_t(uint8_t(wav[i]) | (uint8_t(wav[i + 1]) << 8));
    sum += double(v) * v;
    n++;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}
}  // namespace

TEST(LoadingScreen, ItsScenesAreOnTheDataRootAndItsThreadDrawsWhileTheStartUpLoads) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "1", "-host_headless"}, RecordLoadingScreen);
  ASSERT_EQ(lines.size(), 6u);
  // One main-loop frame; the rest are the loading screen's: at least one scene drawn (twice,
  // once into each frame buffer) and the two empty frames it ends with.
  EXPECT_GE(std::stoi(lines[0]), 1 + 4);
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(lines[i + 1], std::string(kScenes[i]) + " with splash.cam");
}

TEST(LoadingScreen, TheDemoChosenInSongSelectionLoadsBehindATip) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gLoadingShot = dir.File("loading.png");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()},
                      RecordSongLoading, 0, "", StartSongLoader);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "tip tip_star_power");
  EXPECT_NE(lines[1], "text ") << "the tip's text is shown";
  EXPECT_EQ(lines[2], "band posed 6 own 0, posed 0 own 6")
      << "the band below the tip posed on entry, and given its own clips back as the screen is left";
  EXPECT_EQ(lines[3], "picture shot");
  GXHostImage img = ReadAppShot(gLoadingShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("loading_tip", img, 4, 0.01));
}

// A voice-over the loading screen speaks is heard in the mix: the same way to the demo with a tip
// is near silent while the screen is up, the menus' music muted; with the voice-over, the screen
// holds the song back while it speaks, loud in the mix.
TEST(LoadingScreen, AVoiceOverItSpeaksIsHeardInTheMix) {
  const std::pair<const char*, const char*> kChoices[] = {{"force_loading_tip", "tip_star_power"},
                                                          {"force_loading_audio", "vo_loading_welcome"}};
  double levels[2] = {0, 0};
  int64_t spans[2] = {0, 0};
  TempDir dir;
  gLoadingShot.clear();
  for (int i = 0; i < 2; i++) {
    gLoadingForce = kChoices[i];
    const std::string wav = dir.File("mix" + std::to_string(i) + ".wav"), audio = "wav:" + wav;
    std::vector<std::string> lines = RunAppRecording(
        {"-host_headless", "-host_audio", audio.c_str(), "-host_nand", dir.Path().c_str()}, RecordLoadingFrames, 0, "",
        StartSongLoader);
    ASSERT_EQ(lines.size(), 1u) << kChoices[i].second;
    long long from = -1, to = -1;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%lld %lld", &from, &to), 2);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    levels[i] = LoadingMixLevel(bytes, from, to);
    spans[i] = to - from;
  }
  gLoadingForce = kChoices[0];
  EXPECT_LT(levels[0], 50.0) << "with a tip";
  EXPECT_GT(levels[1], 400.0) << "with the voice-over";
  EXPECT_GT(spans[1], spans[0]) << "the voice-over holds the song back while it speaks";
}
