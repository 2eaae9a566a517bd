// System: start-up, the configuration tree, the language, the platforms and the poll.
#include "platform/System.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "math/Geo.h"
#include "math/MathBindings.h"
#include "math/MathConfig.h"
#include "math/Rand.h"
#include "math/Trig.h"
#include "platform/AppChild.h"
#include "platform/Archive.h"
#include "platform/AutoTimer.h"
#include "platform/ContentMgr.h"
#include "platform/DateTime.h"
#include "platform/Debug.h"
#include "platform/DebugExit.h"
#include "platform/File.h"
#include "platform/FileCache.h"
#include "platform/HostControllers.h"
#include "platform/HostWatch.h"
#include "platform/JoypadClient.h"
#include "platform/JoypadWii.h"
#include "platform/Keyboard.h"
#include "platform/MemcardWii.h"
#include "platform/PlatformBindings.h"
#include "platform/PlatformMgr.h"
#include "platform/Tessel.h"
#include "platform/ThreadCall.h"
#include "platform/VirtualKeyboard.h"
#include "platform/WiiCommerceMgr.h"
#include "platform/Timer.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/HostNotice.h"
#include "sdk/ai/AI.h"
#include "sdk/cntsd/CNTSD.h"
#include "sdk/dvd/DVD.h"
#include "sdk/nand/NAND.h"
#include "sdk/sc/SC.h"
#include "sdk/usb/UsbCapture.h"
#include "sdk/gx/GXHost.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "util/CacheMgr.h"
#include "util/KeyCheats.h"
#include "util/LoadMgr.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/NetCacheMgr.h"
#include "util/Option.h"
#include "util/Rso.h"
#include "util/ServiceLog.h"
#include "util/Spew.h"
#include "util/String.h"
#include "util/UtilBindings.h"

// The build names the default disc, flash and output folders; a compile without its definitions
// (one file alone, a tool's own build) falls back to folders beside the working directory.
#ifndef ZORA_DATA_ROOT
#define ZORA_DATA_ROOT "data"
#endif
#ifndef ZORA_NAND_ROOT
#define ZORA_NAND_ROOT "nand"
#endif
#ifndef ZORA_OUT_ROOT
#define ZORA_OUT_ROOT "out"
#endif

std::vector<const char*> TheSystemArgs;

// Each step of the two start-up stages is recorded before it runs, so that the tests pin the
// order as the subsystems arrive.
#define SYSTEM_STEP(name, call) \
  do {                          \
    ServiceLog(name);           \
    call;                       \
  } while (0)

namespace {
DataArray* gSystemConfig = nullptr;
Symbol gSystemLanguage;
GfxMode gGfxMode = kOldGfx;
Timer gSystemTimer;
int gSystemMs = 0;
float gSystemFrac = 0;
bool gHeadless = false;

// Binds the script variable syscfg to the tree.
void BindSysCfg() {
  static DataNode* sVar = DataVariable("syscfg");
  *sVar = gSystemConfig ? DataNode(gSystemConfig, kDataArray) : DataNode(0);
}

DataArray* Find(DataArray* a, Symbol key) { return a ? a->FindArray(key, false) : nullptr; }

DataArray* Required(DataArray* found, const char* path) {
  if (!found) {
    TheDebug.Notify(kNoticeSystem, "the required key (%s) is missing from the configuration", path);
    TheDebug.Exit(1, true);
  }
  return found;
}
}  // namespace

namespace {
bool gHostConfig = false;
bool gHostLogging = false;
bool gPreconfigOverride = false;

// With "host_config" the configuration is read from loose files, not through the archive.
class ConfigReadScope {
 public:
  ConfigReadScope() : mSaved(TheArchive) {
    if (gHostConfig) TheArchive = nullptr;
  }
  ~ConfigReadScope() { TheArchive = mSaved; }

 private:
  Archive* mSaved;
};

DataArray* ReadConfigFile(const char* file) {
  ConfigReadScope scope;
  DataArray* a = DataReadFile(file);
  if (!a) {
    bool binary;
    TheDebug.Notify(kNoticeSystem, "the configuration %s cannot be read (looked for %s)", file,
                               CachedDataFile(file, binary));
  }
  return a;
}

// The full configuration: entries only the pre-start tree has are merged in, and every list the
// pre-start tree shares with it takes the new content in place, so that what services took from
// the pre-start tree stays valid.
void InitSystem(const char* file) {
  DataArray* full = ReadConfigFile(file);
  if (!full) return;  // the pre-start tree stays: its lists are held
  if (DataArray* old = gSystemConfig) {
    DataMergeTags(full, old);
    DataReplaceTags(full, old);
    old->Release();
  }
  gSystemConfig = full;
  BindSysCfg();
}

// The body of the start-up macros: (1).
DataArray* MacroBody() {
  DataArray* body = new DataArray(1);
  body->Node(0) = DataNode(1);
  return body;
}

void PreInitSystem(const char* file) {
  DataArray* one = MacroBody();
  DataSetMacro("CV_WII", one);
  DataSetMacro("_SHIP", one);
  if (const char* define = OptionStr("define", nullptr)) DataSetMacro(define, one);
  one->Release();
  // One batch from here to the end of the full configuration read: each file is read once.
  BeginDataRead();
  if (gSystemConfig) gSystemConfig->Release();
  gSystemConfig = ReadConfigFile(file);
  BindSysCfg();
  SetGfxMode(kOldGfx);
  if (const char* config = OptionStr("config", nullptr)) {
    InitSystem(config);
    gPreconfigOverride = true;
  }
}

void HostNoticeToDebug(const char* msg) { TheDebug.Notify(msg); }

// The host's disc, flash and audio output: the options, else the build's data root and, in a
// window, the audio device.
void HostRootsInit() {
  SystemRouteHostNotices();
  gHeadless = OptionBool("host_headless", false);
  AIHostSetOutput(OptionStr("host_audio", gHeadless ? "null" : "sdl"));
  // Frames keep the TV's rate, sleeping between them, unless headless on the pump, which plays as
  // fast as the machine allows, and loads without a time budget a frame.
  const bool pumped = gHeadless && AIHostOutput() == kAIOutputPump;
  VISetPaced(!pumped);
  TheLoadMgr.SetUntimed(pumped);
  USBHostSetCapture(gHeadless ? "none" : OptionStr("host_mics", "all"));
  DVDSetRoot(OptionStr("host_data", ZORA_DATA_ROOT));
  const char* nand = OptionStr("host_nand", ZORA_NAND_ROOT);
  std::error_code ec;
  std::filesystem::create_directories(nand, ec);
  NANDSetRoot(nand);
  DVDHostSetOutputRoot(OptionStr("host_out", ZORA_OUT_ROOT));
  // No card unless the host names a folder for it.
  CNTSDHostSetCard(OptionStr("host_sd", nullptr));
}
}  // namespace

void SystemRouteHostNotices() { HostSetNoticeFunc(HostNoticeToDebug); }

void SystemPreInit(int argc, char** argv, const char* file) {
  ServiceLog("SystemPreInit", file);
  // The main thread is recorded before anything can fail.
  SYSTEM_STEP("ThreadCallPreInit", ThreadCallPreInit());
  TheSystemArgs.assign(argv, argv + argc);
  SYSTEM_STEP("Symbol::PreInit", Symbol::PreInit(640000, 80000));
  SYSTEM_STEP("PlatformMgr::RegionInit", ThePlatformMgr.RegionInit());
  SYSTEM_STEP("PlatformMgr::PreInit", ThePlatformMgr.PreInit());
  SYSTEM_STEP("Timer::Init", Timer::Init());
  HostRootsInit();
  gHostConfig = OptionBool("host_config", false);
  gHostLogging = OptionBool("host_logging", false);
  SYSTEM_STEP("FileInit", FileInit());
  SYSTEM_STEP("AppChild::Init", AppChild::Init());
  SYSTEM_STEP("DateTimeInit", DateTimeInit());
  DateTime now;
  GetDateAndTime(now);
  SYSTEM_STEP("SeedRand", SeedRand(now.Second() + 60 * now.Minute() + 3600 * now.Hour()));
  SYSTEM_STEP("ContentMgr::PreInit", TheContentMgr->PreInit());
  SYSTEM_STEP("ArchiveInit", ArchiveInit());
  // The archive lets go of its blocks and arks however the program ends, once every part that
  // reads through it has ended.
  AddLastExitCallback(TheDebug, ArchiveTerminate);
  SYSTEM_STEP("RsoInit", RsoInit(RsoModuleListName(file)));
  SYSTEM_STEP("Debug::Init", TheDebug.Init());
  SYSTEM_STEP("DataInit", DataInit());
  SYSTEM_STEP("UtilBindingsInit", UtilBindingsInit());
  SYSTEM_STEP("MathBindingsInit", MathBindingsInit());
  SYSTEM_STEP("PlatformBindingsInit", PlatformBindingsInit());
  ServiceLog("PreInitSystem", file);
  PreInitSystem(file);
  SYSTEM_STEP("LanguageInit", LanguageInit());
  SYSTEM_STEP("MemInit", MemInit(RequiredSystemConfig("mem")));
  SYSTEM_STEP("LoadMgr::Init", TheLoadMgr.Init());
  SYSTEM_STEP("MtapInit", MtapInit());
  SYSTEM_STEP("JoypadInit", JoypadInit());
  SYSTEM_STEP("KeyboardInit", KeyboardInit());
  if (!gHeadless) SYSTEM_STEP("HostControllersInit", HostControllersInit());
  SYSTEM_STEP("AutoTimer::Init", AutoTimer::Init());
}

void SystemInit(const char* file) {
  ServiceLog("SystemInit", file);
  gSystemTimer.Restart();
  SYSTEM_STEP("Symbol::Init", Symbol::Init());
  if (!gPreconfigOverride) {
    ServiceLog("InitSystem", file);
    InitSystem(file);
  }
  SYSTEM_STEP("FinishDataRead", FinishDataRead());
  SYSTEM_STEP("ObjectDir::Init", ObjectDir::Init());
  MathConfig math = MathReadConfig(SystemConfig("math"));
  SYSTEM_STEP("TrigTableInit", TrigTableInit(math));
  SYSTEM_STEP("TaskMgr::Init", TheTaskMgr.Init());
  SYSTEM_STEP("ThreadCallInit", ThreadCallInit());
  SYSTEM_STEP("GeoInit", GeoInit(math));
  SYSTEM_STEP("SpewInit", SpewInit());
  if (SystemLanguage() != "pse") {
    SYSTEM_STEP("Locale::Terminate", TheLocale.Terminate());
    SYSTEM_STEP("Locale::Init", TheLocale.Init());
  }
  SYSTEM_STEP("CheatsInit", CheatsInit());
  SYSTEM_STEP("MemcardWii::Init", TheMC.Init());
  SYSTEM_STEP("FileCache::Init", FileCache::Init());
  SYSTEM_STEP("CacheMgrInit", CacheMgrInit());
  SYSTEM_STEP("NetCacheMgrInit", NetCacheMgrInit());
  // Records itself.
  ThePlatformMgr.Init();
  SYSTEM_STEP("WiiCommerceMgr::Init", TheWiiCommerceMgr.Init());
  SYSTEM_STEP("VirtualKeyboard::Init", TheVirtualKeyboard.Init());
  SYSTEM_STEP("ContentMgr::Init", TheContentMgr->Init());
  if (gHostLogging) TesselClientInitDiscLogging();
  // After every part started later, which holds its names, data and memory until it ends.
  AddLastExitCallback(TheDebug, SystemTerminate);
}

void SystemPoll(bool pollTasks) {
  ServiceLog("SystemPoll");
  Timer::sSlowFrame = false;
  SystemMs();
  TheDebug.Poll();
  MtapPoll();
  TheMC.Poll();
  if (!ThePlatformMgr.GetHomeMenu()->IsActive()) {
    JoypadPoll();
    JoypadClientPoll();
  }
  KeyboardPoll();
  ThreadCallPoll();
  FileCache::PollAll();
  TheLoadMgr.Poll();
  if (TheCacheMgr) TheCacheMgr->Poll();
  if (TheNetCacheMgr) TheNetCacheMgr->Poll();
  if (TheAppChild) TheAppChild->Poll();
  if (pollTasks) TheTaskMgr.Poll();
  ThePlatformMgr.Poll();
  TheVirtualKeyboard.Poll();
  SYSTEM_STEP("ContentMgr::PollRefresh", TheContentMgr->PollRefresh());
  ThePlatformMgr.WiiPoll();
}

void SystemTerminate() {
  TheDebug.RemoveExitCallback(SystemTerminate);
  TheVirtualKeyboard.Terminate();
  CacheMgrTerminate();
  NetCacheMgrTerminate();
  FileCache::Terminate();
  TheLocale.Terminate();
  TheMC.Terminate();
  CheatsTerminate();
  TerminateMakeString();
  HostControllersTerminate();
  KeyboardTerminate();
  JoypadTerminate();
  MtapTerminate();
  SpewTerminate();
  ThreadCallTerminate();
  TheTaskMgr.Terminate();
  ObjectDir::Terminate();
  TheContentMgr->Terminate();
  TrigTableTerminate();
  FileTerminate();
  SetSystemConfig(nullptr);
  DataTerminate();
  Symbol::Terminate();
  MemTerminate();
  AppChild::Terminate();
  RsoTerminate();
  TheSystemArgs.clear();
}

int SystemMs() {
  gSystemTimer.Restart();
  gSystemFrac += gSystemTimer.GetLastMs();
  int whole = int(gSystemFrac);
  gSystemMs += whole;
  gSystemFrac -= float(whole);
  return gSystemMs;
}

// ---- Configuration -------------------------------------------------------------------------

void SetSystemConfig(DataArray* config) {
  if (config) config->AddRef();
  if (gSystemConfig) gSystemConfig->Release();
  gSystemConfig = config;
  BindSysCfg();
}

DataArray* SystemConfig() { return gSystemConfig; }
DataArray* SystemConfig(Symbol a) { return Find(gSystemConfig, a); }
DataArray* SystemConfig(Symbol a, Symbol b) { return Find(SystemConfig(a), b); }
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c) { return Find(SystemConfig(a, b), c); }
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c, Symbol d) { return Find(SystemConfig(a, b, c), d); }
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c, Symbol d, Symbol e) {
  return Find(SystemConfig(a, b, c, d), e);
}

DataArray* RequiredSystemConfig(Symbol a) { return Required(SystemConfig(a), a.Str()); }
DataArray* RequiredSystemConfig(Symbol a, Symbol b) {
  return Required(SystemConfig(a, b), MakeString("%s %s", a, b));
}
DataArray* RequiredSystemConfig(Symbol a, Symbol b, Symbol c) {
  return Required(SystemConfig(a, b, c), MakeString("%s %s %s", a, b, c));
}

DataArray* SystemTitles() { return SystemConfig("system", "titles"); }

// ---- Language ------------------------------------------------------------------------------

Symbol SystemLanguage() { return gSystemLanguage; }

DataArray* SupportedLanguages(bool cheat) {
  DataArray* list = SystemConfig("system", "language", cheat ? "cheat_supported" : "supported");
  return list && list->Size() > 1 && list->Type(1) == kDataArray ? list->Array(1) : nullptr;
}

bool IsSupportedLanguage(Symbol lang, bool cheat) {
  DataArray* langs = SupportedLanguages(cheat);
  if (!langs || lang.Null()) return false;
  for (int i = 0; i < langs->Size(); i++) {
    if (langs->Type(i) == kDataSymbol && langs->LiteralSym(i) == lang) return true;
  }
  return false;
}

void SetSystemLanguage(Symbol lang, bool cheat) {
  if (IsSupportedLanguage(lang, cheat)) {
    gSystemLanguage = lang;
    return;
  }
  DataArray* def = SystemConfig("system", "language", "default");
  if (def && def->Size() > 1 && def->Type(1) == kDataSymbol) {
    Symbol d = def->LiteralSym(1);
    if (IsSupportedLanguage(d, cheat)) gSystemLanguage = d;
  }
}

Symbol GetSystemLanguage(Symbol def) {
  static const char* const kCodes[] = {nullptr, "eng", "deu", "fre", "esl", "ita"};
  uint8_t setting = SCGetLanguage();
  return setting >= 1 && setting <= 5 ? Symbol(kCodes[setting]) : def;
}

void LanguageInit() {
  DataArray* cfg = RequiredSystemConfig("system", "language");
  Symbol lang = GetSystemLanguage("eng");
  if (DataArray* remap = cfg->FindArray("remap", false)) {
    DataArray* entry = remap->FindArray(lang, false);
    if (entry && entry->Size() > 1 && entry->Type(1) == kDataSymbol) lang = entry->LiteralSym(1);
  }
  if (DataArray* force = cfg->FindArray("force", false)) {
    if (force->Size() > 1 && force->Type(1) == kDataSymbol && !force->LiteralSym(1).Null()) {
      lang = force->LiteralSym(1);
    }
  }
  gSystemLanguage = Symbol();
  SetSystemLanguage(lang, false);
}

// ---- Platforms and small services -----------------------------------------------------------

Symbol PlatformSymbol(Platform p) {
  static const char* const kNames[] = {"", "ps2", "xbox", "pc", "ps3", "wii"};
  return p >= kPlatformNone && p <= kPlatformWii ? Symbol(kNames[p]) : Symbol();
}

void SetGfxMode(GfxMode mode) {
  gGfxMode = mode;
  TesselClientInit();
  static DataNode* sVar = DataVariable("gfx_mode");
  *sVar = DataNode(int(mode));
}

GfxMode GetGfxMode() { return gGfxMode; }

bool UsingCD() { return true; }

int SystemExec(const char* command) { return -1; }

bool SystemHeadless() { return gHeadless; }

namespace {
const char* gHostShot = nullptr;
struct HostShotAt {
  int pass;
  const char* path;
};
std::vector<HostShotAt> gHostShotsAt;
// "host_shot_lead N": only the N passes before each picture (and its own) are drawn by OpenGL;
// the null executor takes the frames nobody sees. The passes drawn, from 1; empty: all of them.
std::vector<std::pair<int, int>> gHostDrawnPasses;

bool HostPassDrawn(int pass) {
  if (gHostDrawnPasses.empty()) return true;
  for (const auto& [from, to] : gHostDrawnPasses) {
    if (pass >= from && pass <= to) return true;
  }
  return false;
}

// At the exit: the scanned-out frame of the last frame, as the player saw it.
void WriteHostShot() {
  if (!VIHostWriteScanout(gHostShot)) {
    TheDebug.Notify(kNoticeSystem, "host_shot: %s holds no drawn frame (no pixels, or it cannot be written)", gHostShot);
  }
}
}  // namespace

namespace {
bool gHostUnwatched = false;
// A picture named on the command line: its frame needs the frames before it drawn.
bool gHostPictureAsked = false;
}  // namespace

bool SystemHostUnwatched() { return gHostUnwatched; }

// An executor chosen by the host (a test that takes its pictures itself) draws as asked.
bool SystemHostUnseen() { return gHostUnwatched && !gHostPictureAsked && !GXHostExecutorChosen(); }

bool SystemHostBoot(int argc, char** argv) {
  bool headless = false, pumped = false;
  const char* disc = ZORA_DATA_ROOT;
  const char* gfx = nullptr;
  const char* shot = nullptr;
  bool onlineShot = false;
  int lead = -1, frames = 0;
  gHostShotsAt.clear();
  gHostDrawnPasses.clear();
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-host_shot_lead") == 0 && i + 1 < argc) lead = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "-host_frames") == 0 && i + 1 < argc) frames = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "-host_headless") == 0) headless = true;
    if (std::strcmp(argv[i], "-host_audio") == 0 && i + 1 < argc) {
      pumped = std::strncmp(argv[i + 1], "pump", 4) == 0 && (argv[i + 1][4] == 0 || argv[i + 1][4] == ':');
    }
    if (std::strcmp(argv[i], "-host_data") == 0 && i + 1 < argc) disc = argv[i + 1];
    if (std::strcmp(argv[i], "-host_gfx") == 0 && i + 1 < argc) gfx = argv[i + 1];
    if (std::strcmp(argv[i], "-host_shot") == 0 && i + 1 < argc) shot = argv[i + 1];
    if (std::strcmp(argv[i], "-host_shot_at") == 0 && i + 2 < argc) {
      int pass = std::atoi(argv[i + 1]);
      if (pass > 0) gHostShotsAt.push_back({pass, argv[i + 2]});
      else HostNotice("system: host_shot_at %s is not a pass of the main loop (1 or more)", argv[i + 1]);
    }
    if (std::strcmp(argv[i], "-host_online_shot") == 0) onlineShot = true;
  }
  gHostUnwatched = headless && pumped;
  gHostPictureAsked = gfx || shot || !gHostShotsAt.empty() || onlineShot;
  // The boot splash's frames are not held to the TV's rate where nobody watches them.
  if (gHostUnwatched) VISetPaced(false);
  // Nothing boots without the disc, the boot splash's pictures among it: a root that is not there
  // is named, with the option that names another, and the program leaves (in a window too).
  std::error_code ec;
  if (!std::filesystem::is_directory(disc, ec)) {
    HostNotice("system: there is no data root at %s: scripts/run builds the game's, -host_data DIR names another",
               disc);
    TheDebug.Exit(1, true);
  }
  DVDSetRoot(disc);
  // The video stand-in opens its window (and draws into it) at the boot splash; pixels are drawn
  // otherwise only when asked for, by name or for a screenshot.
  VIHostSetWindowed(!headless);
  if (gfx && std::strcmp(gfx, "gl") == 0) {
    GXHostSetExecutor(kGXHostGL);
  } else if (gfx && std::strcmp(gfx, "null") == 0) {
    GXHostSetExecutor(kGXHostNull);
  } else if (gfx) {
    HostNotice("system: host_gfx %s is neither gl nor null; the default stands", gfx);
  }
  if ((shot || !gHostShotsAt.empty()) && !gfx) GXHostSetExecutor(kGXHostGL);
  // Drawn only for the pictures; the exit's is at the last pass, known only from a count of frames.
  bool drawn = gfx ? std::strcmp(gfx, "gl") == 0 : shot || !gHostShotsAt.empty();
  if (lead >= 0 && drawn && (!shot || frames > 0)) {
    for (const HostShotAt& at : gHostShotsAt) gHostDrawnPasses.push_back({at.pass - lead, at.pass});
    if (shot) gHostDrawnPasses.push_back({frames - lead, INT_MAX});
    if (!HostPassDrawn(1)) GXHostSetExecutor(kGXHostNull);
  }
  if (shot && !gHostShot) TheDebug.AddExitCallback(WriteHostShot);
  if (shot) gHostShot = shot;
  return headless;
}

void SystemHostFrameDone(int pass) {
  for (const HostShotAt& at : gHostShotsAt) {
    if (at.pass == pass && !VIHostWriteScanout(at.path)) {
      TheDebug.Notify(kNoticeSystem, "host_shot_at: %s holds no drawn frame (no pixels, or it cannot be written)",
                      at.path);
    }
  }
  if (!gHostDrawnPasses.empty() && HostPassDrawn(pass) != HostPassDrawn(pass + 1)) {
    GXHostSetExecutor(HostPassDrawn(pass + 1) ? kGXHostGL : kGXHostNull);
  }
}
