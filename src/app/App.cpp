// App: start-up in its fixed order behind the two splash layers, then one poll and one frame per pass.
#include "app/App.h"

#include <cstdlib>

#include "app/FileChecksumTable.h"
#include "app/HostInputs.h"
#include "app/HostOnline.h"
#include "app/HostMovie.h"
#include "app/HostSong.h"
#include "app/StartupFlow.h"
#include "audio/BinkReader.h"
#include "audio/Synth.h"
#include "bandobjects/BandObjects.h"
#include "character/Char.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/Achievements.h"
#include "frontend/ContextChecker.h"
#include "frontend/MetaPanel.h"
#include "frontend/MoviePanel.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/SongMgr.h"
#include "math/Color.h"
#include "online/Net.h"
#include "online/SkyhallGateway.h"
#include "platform/CriticalSection.h"
#include "platform/CustomSplash.h"
#include "platform/Debug.h"
#include "platform/FileCache.h"
#include "platform/HostWatch.h"
#include "platform/JoypadWii.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "render/Splash.h"
#include "render_console/Movie.h"
#include "render_console/WiiRnd.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjDirPtr.h"
#include "script/Task.h"
#include "sdk/bink/BinkHost.h"
#include "sdk/os/OSFence.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "songdata/BeatMatch.h"
#include "track/Track.h"
#include "script/Msg.h"
#include "ui/UIManager.h"
#include "util/KeyCheats.h"
#include "util/LocalStoreServer.h"
#include "util/Option.h"
#include "util/ServiceLog.h"
#include "world/World.h"

namespace {

// The scene files held for the whole run. Never destroyed: at the exit the engine under them is
// torn down before static objects would be.
ObjDirPtr<ObjectDir>& CommonBank() {
  static auto* sBank = new ObjDirPtr<ObjectDir>;
  return *sBank;
}
// The practice metronome's clicks, held for the run as the common bank is.
ObjDirPtr<ObjectDir>& PracticeBank() {
  static auto* sBank = new ObjDirPtr<ObjectDir>;
  return *sBank;
}
// The drum kit's samples (the drum trainer's and free drumming's), held for the run likewise.
ObjDirPtr<ObjectDir>& DrumKitBank() {
  static auto* sBank = new ObjDirPtr<ObjectDir>;
  return *sBank;
}
ObjDirPtr<ObjectDir>* Preloaded() {
  static auto* sPreloaded = new ObjDirPtr<ObjectDir>[32];
  return sPreloaded;
}
int gPreloadIdx = 0;
FileCache* gPersistentCache = nullptr;

// Main-loop passes before the program leaves; 0 runs for ever.
int gHostFrames = 0;

void AppModalCallback(bool& fail, char* msg, bool wait) {}

// Loads a scene file at the front of the load queue, waiting for it, sharing a loaded copy.
void LoadShared(ObjDirPtr<ObjectDir>& ptr, const char* path) { ptr.LoadFile(path, false, true, kLoadFront); }

// A frame as the main loop draws it.
void DrawFrame() {
  if (ThePlatformMgr.GetHomeMenu()->IsActive()) {
    ThePlatformMgr.Draw();
    return;
  }
  TheRnd->BeginDrawing();
  TheUI->Draw();
  HostMovieDraw();
  ThePlatformMgr.Draw();
  TheRnd->EndDrawing();
}
}  // namespace

// Between two steps of the start-up the loading screen may draw.
void Pulse() {
  LoadingLockYield();
  if (TheSplasher) TheSplasher->Poll();
}

App::App(int argc, char** argv) {
  // The process-wide barrier (the memory lock's) registered while this is the only thread: with
  // more running, the host has the registration wait for every processor (some 25 ms).
  OSProcessFenceAvailable();
  // The power and reset buttons first: a request from here on waits for the first poll.
  ThePlatformMgr.SystemInitPowerCallbacks();
  // What a disc error reads and raises above the platform.
  DiskErrorFlags flags;
  flags.mBinkReaders = &BinkReader::mPlaying;
  flags.mBinkSendDiskEject = &BinkReader::mSendDiskEjectMessage;
  flags.mMoviePlaying = &gMoviePlaying;
  flags.mNetworkDiscError = &gNetworkDiscError;
  ThePlatformMgr.SetDiskErrorFlags(flags);
  // The boot splash comes before the options are read: it needs the disc, and a run with no
  // window (headless, or with no display to show one on) waits for no button nobody can see.
  bool headless = SystemHostBoot(argc, argv);

  CustomSplash bootSplash;
  bootSplash.Init();
  bootSplash.SetWaitForInput(!headless && VIHostWindowShown());
  bootSplash.SetFades(!SystemHostUnwatched());
  bootSplash.SetMainThread(OSGetCurrentThreadId());
  bootSplash.Show();
  bootSplash.EndShow();
  bootSplash.StartDiscErrorThread(false);

  EnableKeyCheats(false);
  SetFileChecksumData(gFileChecksums, gNumFileChecksums);
  SystemPreInit(argc, argv, "config/tqgame_preinit.dta");
  // The video kit's decoding libraries open meanwhile, on a thread of their own. Not earlier:
  // while they are mapped and linked no thread can start (the boot's first threads start above)
  // and a thread's first use of a thread-local waits.
  BinkHostPreload();
  bool fast = OptionBool("fast", false);
  gHostFrames = std::atoi(OptionStr("host_frames", "0"));

  TheWiiRnd.WiiPreInit();
  TheRnd->SetClearColor(Cvn::Color(0, 0, 0));
  TheRnd->Init();
  VISetBlack(true);
  VIFlush();

  Splash splash;
  if (fast) splash.SetWaitForSplash(false);
  if (ThePlatformMgr.GetRegion() == kRegionNA) splash.AddScreen("ui/startup/eng/startup_esrb_keep.vesk");
  splash.AddScreen("ui/startup/startup_brelt_keep.vesk");
  splash.AddScreen("ui/startup/startup_licensor_keep.vesk");
  splash.AddScreen("ui/startup/startup_corvane_keep.vesk");
  splash.AddScreen("ui/startup/startup_publisher_keep.vesk");

  splash.PrepareNext();
  bootSplash.EndDiscErrorThread();
  VISetBlack(true);
  VIFlush();
  VIWaitForRetrace();
  splash.BeginSplasher();
  // From here the start-up works under the loading lock, and the loading screen draws where it
  // lets go (Pulse, between the pieces of a load, on a disc error).
  LoadingLock().Enter();
  splash.PrepareRemaining();

  SystemInit("config/tqgame.dta");
  Pulse();
  // Without a store address in the configuration, the store is the program's own: its server on
  // a loopback port over the data root's store folder, and the shop selling from it.
  if (LocalStoreServerWanted() && LocalStoreServerStart(LocalStoreFolder().c_str())) {
    TheDebug.AddExitCallback(LocalStoreServerStop);
  }
  Pulse();

  *DataVariable("notify_level") = DataNode(2);
  TheDebug.SetModalCallback(AppModalCallback);

  Movie::Init();
  Pulse();
  BandUserMgrInit();
  Pulse();
  TheNet.Init();
  Pulse();
  Skyhall.Init(false);
  HostOnlineStart();
  Pulse();
  SynthInit();
  Pulse();

  {
    ObjDirPtr<ObjectDir> mixer;
    LoadShared(mixer, "sfx/audio_mixer.vesk");
    LoadShared(CommonBank(), RequiredSystemConfig("sound", "banks", "common")->Str(1));
    if (DataArray* practice = SystemConfig("sound", "banks", "practice")) LoadShared(PracticeBank(), practice->Str(1));
    if (DataArray* kit = SystemConfig("sound", "banks", "drum_kit")) LoadShared(DrumKitBank(), kit->Str(1));
    Pulse();
  }

  CharInit();
  Pulse();
  BeatMatchInit();
  Pulse();
  TrackInit();
  Pulse();
  WorldInit();
  Pulse();
  BandInit();
  Pulse();
  TheSongMgr->Init();
  MetaPanel::Init();
  Skyhall.FollowProfiles();
  Pulse();
  GameInit();
  // The in-game screen's panel ("game_panel"), which holds the session's configuration and
  // scoring rules, for the whole run (GameTerminate ends it); the UI's "init" makes the screen.
  new GamePanel;
  Pulse();
  ContextCheckerInit();
  Pulse();
  Pulse();

  TheSynth->SetDolby(false, true);
  Pulse();

  gPersistentCache = new FileCache(431994);
  gPersistentCache->StartSet(0);
  gPersistentCache->Add("world/dreamscape/greenscreendir/greenscreendir.vesk", 1, "");
  gPersistentCache->Add("sfx/mic_fx.vesk", 1, "");
  gPersistentCache->Add("world/world.vesk", 1, "");
  gPersistentCache->Add("ui/movie_pause.vesk", 1, "");
  gPersistentCache->EndSet();
  gPersistentCache->PollUntilLoaded();

  {
    ObjDirPtr<ObjectDir> ingameBank;
    LoadShared(ingameBank, "sfx/ingame_bank.vesk");
    TheUI->Init();
    Pulse();
  }
  TheAccomplishmentMgr->Init();
  Pulse();

  static const char* const kPreloads[] = {
      "char/shared/hands_tex.vesk",           "char/dorvil/dorvil_head_tex.vesk",
      "char/dunmo/dunmo_head_tex.vesk",       "char/fenwy/fenwy_head_tex.vesk",
      "char/oskel/oskel_head_tex.vesk",       "world/shared/camera.vesk",
      "ui/loading/loading_spinner_common.vesk", "char/shared/outfit/headphone_share.vesk",
      "ui/seldiff/seldiffpart_common.vesk"};
  for (const char* path : kPreloads) LoadShared(Preloaded()[gPreloadIdx++], path);

  JoypadWiiEnableDPD(false);
  splash.EndSplasher();
  LoadingLock().Exit();

  ThePlatformMgr.ActivateDiscErrorManagement();
  EnableKeyCheats(true);

  // Until the front end plays its own, the start-up's sounds are the configuration's.
  if (DataArray* sounds = SystemConfig("sound", "startup")) {
    for (int i = 1; i < sounds->Size(); i++) TheSynth->Play(sounds->Str(i));
  }
  // The decoding libraries opened beside the start-up are ready before the first pass.
  BinkHostAwaitPreload();
  HostSongInit();
  HostInputsInit();
  HostSongSetWarmUp(DrawFrame);
  HostMovieInit();
  // The save loaded (by the title's autoload, or the save jobs now), then the front end.
  StartupFlowInit();
}

App::~App() { TheDebug.Exit(0, true); }

void App::Run() { RunWithoutDebugging(); }

void App::RunWithoutDebugging() {
  for (int pass = 1;; pass++) {
    SystemPoll(false);
    TheAchievements->Poll();
    TheAccomplishmentMgr->Poll();
    StartupFlowPoll();
    TheSynth->Poll();
    TheNet.Poll();
    Skyhall.Poll();
    TheUI->Poll();
    TheTaskMgr.Poll();
    HostSongPoll();
    HostInputsPoll();
    HostMoviePoll();
    Draw();
    SystemHostFrameDone(pass);
    if (gHostFrames > 0 && pass >= gHostFrames) TheDebug.Exit(0, true);
  }
}

void App::Draw() { DrawRegular(); }

void App::DrawRegular() { DrawFrame(); }
