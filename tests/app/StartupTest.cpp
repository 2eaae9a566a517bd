#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppRun.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "sdk/os/OS.h"
#include "util/ServiceLog.h"

namespace {

std::vector<std::string> gLog;
std::string gLogPath;

void WriteLog() {
  std::ofstream out(gLogPath);
  for (const std::string& line : gLog) out << line << "\n";
}

// Runs the program in a child process with the given arguments and returns what the services
// recorded, up to the exit.
std::vector<std::string> RunProgram(std::vector<const char*> args, void (*before)() = nullptr) {
  gLogPath = AppRunPath("startup_log.txt");
  std::remove(gLogPath.c_str());
  AppRunRoots roots(args);
  args.insert(args.begin(), "zora");
  EXPECT_EXIT(
      {
        AppRunDeadline();
        ServiceLogSetSink(&gLog);
        TheDebug.AddExitCallback(WriteLog);
        if (before) before();
        // The boot splash's fades run on the manual clock, which its frames advance.
        OSSetManualClock(true);
        App app(int(args.size()), const_cast<char**>(args.data()));
        app.Run();
      },
      testing::ExitedWithCode(0), "");
  std::vector<std::string> lines;
  std::ifstream in(gLogPath);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(gLogPath.c_str());
  return lines;
}

// The boot splash draws frames for as long as its fades take: they are taken out of the log,
// each part's frames counted. Its frames end in the back-end; they begin before the renderer
// itself runs, so only their ends show.
std::vector<std::string> WithoutSplashFrames(const std::vector<std::string>& log, int& showFrames, int& endFrames) {
  std::vector<std::string> out;
  showFrames = endFrames = 0;
  int* count = nullptr;
  for (size_t i = 0; i < log.size(); i++) {
    if (log[i] == "CustomSplash::Show") count = &showFrames;
    if (log[i] == "CustomSplash::EndShow") count = &endFrames;
    if (log[i] == "CustomSplash::StartDiscErrorThread") count = nullptr;
    if (count && log[i] == "WiiRnd::EndDrawing") {
      ++*count;
      continue;
    }
    out.push_back(log[i]);
  }
  return out;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<std::string> kStartupBeforeScreens = {
    "CustomSplash::Init",
    "WiiRnd::PreInit",
    "CustomSplash::Show",
    "CustomSplash::EndShow",
    "CustomSplash::StartDiscErrorThread",
    "EnableKeyCheats(false)",
    "SetFileChecksumData",
    "SystemPreInit config/tqgame_preinit.dta",
    "ThreadCallPreInit",
    "Symbol::PreInit",
    "PlatformMgr::RegionInit",
    "PlatformMgr::PreInit",
    "Timer::Init",
    "FileInit",
    "AppChild::Init",
    "DateTimeInit",
    "SeedRand",
    "ContentMgr::PreInit",
    "ArchiveInit",
    "RsoInit",
    "Debug::Init",
    "DataInit",
    "UtilBindingsInit",
    "MathBindingsInit",
    "PlatformBindingsInit",
    "PreInitSystem config/tqgame_preinit.dta",
    "LanguageInit",
    "MemInit",
    "LoadMgr::Init",
    "MtapInit",
    "JoypadInit",
    "KeyboardInit",
    "AutoTimer::Init",
    "WiiRnd::WiiPreInit",
    // The renderer's classes, in their fixed order, as far as this program has them.
    "Rnd::PreInit",
    "Rnd::PreInit DOFProc",
    "Rnd::PreInit Fur",
    "Rnd::PreInit RndTransformable::Init",
    "Rnd::PreInit Set",
    "Rnd::PreInit AnimFilter",
    "Rnd::PreInit Flare",
    "Rnd::PreInit Blur",
    "Rnd::PreInit Cam",
    "Rnd::PreInit Mesh",
    "Rnd::PreInit MeshDeform",
    "Rnd::PreInit RndText::Init",
    "Rnd::PreInit Font",
    "Rnd::PreInit Environ",
    "Rnd::PreInit Mat",
    "Rnd::PreInit Tex",
    "Rnd::PreInit CubeTex",
    "Rnd::PreInit Movie",
    "Rnd::PreInit Light",
    "Rnd::PreInit TransAnim",
    "Rnd::PreInit LightAnim",
    "Rnd::PreInit MeshAnim",
    "Rnd::PreInit MatAnim",
    "Rnd::PreInit TransArray",
    "Rnd::PreInit Line",
    "Rnd::PreInit Generator",
    "Rnd::PreInit ParticleSys",
    "Rnd::PreInit ParticleSysAnim",
    "Rnd::PreInit MultiMesh",
    "Rnd::PreInit RndMultiMeshProxy",
    "Rnd::PreInit Morph",
    "Rnd::PreInit CamAnim",
    "Rnd::PreInit EnvAnim",
    "Rnd::PreInit Trans",
    "Rnd::PreInit Group",
    "Rnd::PreInit RndDir",
    "Rnd::PreInit TexBlendController",
    "Rnd::PreInit TexBlender",
    "Rnd::PreInit TexRenderer",
    "Rnd::PreInit ScreenMask",
    "Rnd::PreInit PostProc",
    "Rnd::PreInit Distort",
    "Rnd::PreInit RndOverlay::Init",
    "Rnd::PreInit PropAnim",
    "Rnd::PreInit EventTrigger::Init",
    "Rnd::PreInit PostProcBlendTask::Init",
    "Rnd::PreInit RndWind::Init",
    "Rnd::PreInit InitShaderOptions",
    "Rnd::SetClearColor",
    "Rnd::Init",
    "Splash::Splash",
};

const std::vector<std::string> kRatingScreen = {"Splash::AddScreen ui/startup/eng/startup_esrb_keep.vesk"};

const std::vector<std::string> kLogoScreens = {
    "Splash::AddScreen ui/startup/startup_brelt_keep.vesk",
    "Splash::AddScreen ui/startup/startup_licensor_keep.vesk",
    "Splash::AddScreen ui/startup/startup_corvane_keep.vesk",
    "Splash::AddScreen ui/startup/startup_publisher_keep.vesk",
    "Splash::PrepareNext",
    "CustomSplash::EndDiscErrorThread",
    "Splash::BeginSplasher",
};

const std::vector<std::string> kStartupAfterScreens = {
    "SystemInit config/tqgame.dta",
    "Symbol::Init",
    "InitSystem config/tqgame.dta",
    "FinishDataRead",
    "ObjectDir::Init",
    "TrigTableInit",
    "TaskMgr::Init",
    "ThreadCallInit",
    "GeoInit",
    "SpewInit",
    "Locale::Terminate",
    "Locale::Init",
    "CheatsInit",
    "MemcardWii::Init",
    "FileCache::Init",
    "CacheMgrInit",
    "NetCacheMgrInit",
    "PlatformMgr::Init",
    "WiiCommerceMgr::Init",
    "VirtualKeyboard::Init",
    "ContentMgr::Init",
    "Splash::Poll", "Splash::Poll",
    "Movie::Init", "Splash::Poll",
    "BandUserMgrInit", "Splash::Poll",
    "Net::Init", "Splash::Poll",
    "SkyhallGateway::Init", "Splash::Poll",
    "SynthInit", "Splash::Poll",
    "ObjDirPtr::LoadFile sfx/audio_mixer.vesk",
    "ObjDirPtr::LoadFile sfx/common_bank.vesk",
    "ObjDirPtr::LoadFile sfx/practice_bank.vesk",
    "ObjDirPtr::LoadFile sfx/drum_kit_bank.vesk",
    "Splash::Poll",
    "CharInit", "Splash::Poll",
    "BeatMatchInit", "Splash::Poll",
    "TrackInit", "Splash::Poll",
    "WorldInit", "Splash::Poll",
    "BandInit", "Splash::Poll",
    "SongMgr::Init",
    // the front end's classes, then its start-up steps that are built, in their order
    "MetaPanel::Init", "MetaPanel::Init GameModeInit", "MetaPanel::Init Achievements::Init",
    "MetaPanel::Init BandProvider::Init", "MetaPanel::Init PlayerEntryProvider::Init",
    "MetaPanel::Init SongSortMgr::Init", "MetaPanel::Init MessagingProvider::Init",
    "MetaPanel::Init TutorialLevelProvider::Init", "MetaPanel::Init SessionMgr::Init",
    "MetaPanel::Init MemcardMgr::Init",
    "MetaPanel::Init ProfileMgr::Init", "MetaPanel::Init MetaPerformer::Init", "MetaPanel::Init UploadErrorMgr::Init",
    "MetaPanel::Init TqLabel::Init", "MetaPanel::Init TqMiniLeaderboardDisplay::Init",
    "MetaPanel::Init FrontEndNetMsgsInit",
    "MetaPanel::Init UtlInit", "Splash::Poll",
    "GameInit", "Splash::Poll",
    "ContextCheckerInit", "Splash::Poll", "Splash::Poll",
    "Synth::SetDolby", "Splash::Poll",
    "FileCache::FileCache",
    "FileCache::StartSet",
    "FileCache::Add world/dreamscape/greenscreendir/greenscreendir.vesk",
    "FileCache::Add sfx/mic_fx.vesk",
    "FileCache::Add world/world.vesk",
    "FileCache::Add ui/movie_pause.vesk",
    "FileCache::EndSet",
    "FileCache::PollUntilLoaded",
    "ObjDirPtr::LoadFile sfx/ingame_bank.vesk",
    // the front end's shared panels, loaded by the "ui" block's "init": their labels' looks (the
    // help bar's button icons, then the text)
    "UIManager::Init", "ObjDirPtr::LoadFile ui/icon_label.vesk", "ObjDirPtr::LoadFile ui/hud_label.vesk",
    "Splash::Poll",
    "AccomplishmentManager::Init", "Splash::Poll",
    "ObjDirPtr::LoadFile char/shared/hands_tex.vesk",
    "ObjDirPtr::LoadFile char/dorvil/dorvil_head_tex.vesk",
    "ObjDirPtr::LoadFile char/dunmo/dunmo_head_tex.vesk",
    "ObjDirPtr::LoadFile char/fenwy/fenwy_head_tex.vesk",
    "ObjDirPtr::LoadFile char/oskel/oskel_head_tex.vesk",
    "ObjDirPtr::LoadFile world/shared/camera.vesk",
    "ObjDirPtr::LoadFile ui/loading/loading_spinner_common.vesk",
    "ObjDirPtr::LoadFile char/shared/outfit/headphone_share.vesk",
    "ObjDirPtr::LoadFile ui/seldiff/seldiffpart_common.vesk",
    "JoypadWiiEnableDPD",
    "Splash::EndSplasher",
    "PlatformMgr::ActivateDiscErrorManagement",
    "EnableKeyCheats(true)",
    // the title screen loads: the menus' root panel starts its two sound banks
    "ObjDirPtr::LoadFile sfx/meta_bank.vesk", "ObjDirPtr::LoadFile sfx/shell_bank.vesk",
    "Splash::~Splash",
    "CustomSplash::~CustomSplash",
};

const std::vector<std::string> kPolls = {
    "SystemPoll", "JoypadPoll", "JoypadClientPoll", "KeyboardPoll", "PlatformMgr::Poll",
    "WiiCommerceMgr::Poll", "ContentMgr::PollRefresh", "Achievements::Poll",
    "AccomplishmentManager::Poll", "Synth::Poll", "Net::Poll", "SkyhallGateway::Poll",
    "UIManager::Poll", "TaskMgr::Poll",
};

const std::vector<std::string> kDraw = {"Rnd::BeginDrawing", "UIManager::Draw", "PlatformMgr::Draw",
                                        "WiiRnd::EndDrawing", "Rnd::EndDrawing"};

std::vector<std::string> Frames(int n, const std::vector<std::string>& draw) {
  std::vector<std::string> all;
  for (int i = 0; i < n; i++) all = Concat({all, kPolls, draw});
  return all;
}

}  // namespace

TEST(Startup, RunsEveryStepInOrderThenThreeFrames) {
  int showFrames, endFrames;
  std::vector<std::string> log = WithoutSplashFrames(RunProgram({"-host_frames", "3", "-host_headless"}), showFrames, endFrames);
  std::vector<std::string> screens = Concat({kRatingScreen, kLogoScreens});
  // The remaining logo scenes load one by one after the splasher starts.
  for (int i = 0; i < 5; i++) screens.push_back("Splash::PrepareNext");
  EXPECT_EQ(log, Concat({kStartupBeforeScreens, screens, kStartupAfterScreens, Frames(3, kDraw)}));
  // Half a second of fading at 60 frames a second, and the frames around the shown screen; a
  // headless run does not wait for a button in between.
  EXPECT_GE(showFrames, 30);
  EXPECT_GE(endFrames, 30);
}

TEST(Startup, OutsideNorthAmericaTheRatingScreenIsLeftOut) {
  int showFrames, endFrames;
  std::vector<std::string> log =
      WithoutSplashFrames(RunProgram({"-host_frames", "1", "-host_headless", "-region", "europe"}), showFrames, endFrames);
  std::vector<std::string> screens = kLogoScreens;
  for (int i = 0; i < 4; i++) screens.push_back("Splash::PrepareNext");
  EXPECT_EQ(log, Concat({kStartupBeforeScreens, screens, kStartupAfterScreens, Frames(1, kDraw)}));
}

TEST(Startup, WhileTheHomeMenuShowsOnlyThePlatformLayerDraws) {
  std::vector<std::string> log = RunProgram({"-host_frames", "2", "-host_headless"}, [] {
    ThePlatformMgr.GetHomeMenu()->SetHomeMenuActive(true);
  });
  // The pads are not read, and the UI is still polled but neither begun nor drawn.
  std::vector<std::string> polls = kPolls;
  polls.erase(std::find(polls.begin(), polls.end(), "JoypadPoll"));
  polls.erase(std::find(polls.begin(), polls.end(), "JoypadClientPoll"));
  std::vector<std::string> lastFrame(log.end() - int(polls.size() + 1), log.end());
  EXPECT_EQ(lastFrame, Concat({polls, {"PlatformMgr::Draw"}}));
}

TEST(Startup, FastStopsTheSplasherWaitingForItsScreens) {
  std::vector<std::string> log = RunProgram({"-host_frames", "1", "-host_headless", "-fast"});
  auto splash = std::find(log.begin(), log.end(), "Splash::Splash");
  ASSERT_NE(splash, log.end());
  EXPECT_EQ(*(splash + 1), "Splash::SetWaitForSplash(false)");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Splash::SetWaitForSplash(false)"), 1);
}
