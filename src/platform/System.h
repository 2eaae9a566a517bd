// System: the engine's start-up in two stages, the configuration tree and its lookups, the
// system language, the platforms, the per-frame poll and the teardown.
#pragma once

#include <vector>

#include "platform/Platform.h"
#include "util/Symbol.h"

class DataArray;

// The program's arguments; the command-line options are read (and consumed) from here.
extern std::vector<const char*> TheSystemArgs;

// The pre-start stage: symbols, options, timers, files, the pre-start configuration (file, in
// its binary form), the language, memory and input. The read batch it opens stays open until
// SystemInit has read the full configuration.
void SystemPreInit(int argc, char** argv, const char* file);
// The full stage: the full configuration merged with the pre-start tree (whose lists stay the
// same objects), directories, tasks, the worker thread, locale and the platform services.
void SystemInit(const char* file);
// Once a frame; pollTasks asks it to poll the task manager too (the application polls it itself).
void SystemPoll(bool pollTasks);
// Registered as an exit callback by SystemInit.
void SystemTerminate();
// Advances the integer milliseconds counter by the time since the last call (the fraction is
// carried) and returns it.
int SystemMs();

// The configuration tree and nested lookups in it: each key finds the child list it begins
// (FindArray); a key missing at any level gives null and reports nothing.
DataArray* SystemConfig();
DataArray* SystemConfig(Symbol a);
DataArray* SystemConfig(Symbol a, Symbol b);
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c);
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c, Symbol d);
DataArray* SystemConfig(Symbol a, Symbol b, Symbol c, Symbol d, Symbol e);
// Configuration the system cannot run without: the list, or, when a key is missing, a notice
// naming the key's path and the end of the program through the debug exit with status 1.
DataArray* RequiredSystemConfig(Symbol a);
DataArray* RequiredSystemConfig(Symbol a, Symbol b);
DataArray* RequiredSystemConfig(Symbol a, Symbol b, Symbol c);
// Installs a configuration tree (tests build one in code); one reference is held, null clears it.
void SetSystemConfig(DataArray* config);
// The `system` / `titles` entry, or null.
DataArray* SystemTitles();

// The language: the empty symbol until set. SetSystemLanguage takes lang when it is supported,
// else the configured default when that is, else leaves the language as it was.
Symbol SystemLanguage();
void SetSystemLanguage(Symbol lang, bool cheat);
// `system` / `language` / `supported` (or `cheat_supported`): a list of language symbols.
DataArray* SupportedLanguages(bool cheat);
bool IsSupportedLanguage(Symbol lang, bool cheat);
// The console's language setting as a language symbol; def for a setting without one.
Symbol GetSystemLanguage(Symbol def);
// The language at start-up: the console's, remapped, forced, then set (clearing it first).
void LanguageInit();

Symbol PlatformSymbol(Platform p);

enum GfxMode { kOldGfx = 0, kNewGfx = 1 };
// Mirrored in the script variable gfx_mode.
void SetGfxMode(GfxMode mode);
GfxMode GetGfxMode();

// The game runs from the disc.
bool UsingCD();
// Host commands cannot run on the console: -1.
int SystemExec(const char* command);

// Sends the host stand-ins' notices (sdk/HostNotice.h) to TheDebug; the pre-start does it first.
void SystemRouteHostNotices();

// The host option "host_headless": no window, no audio device, no waiting for input.
bool SystemHeadless();
// Before the pre-start, for the boot splash: the disc root ("host_data", else the build's data
// root) set, the window wanted unless headless, the graphics executor ("host_gfx gl|null"; a
// screenshot asks for pixels) and the screenshot at the exit ("host_shot PATH"); whether
// "host_headless" was given. With "host_shot_lead N" only the N passes before each picture and
// the picture's own are drawn by OpenGL, the rest by the null executor (a picture at the exit needs
// "host_frames"). The arguments are read, not consumed.
bool SystemHostBoot(int argc, char** argv);
// After the main loop's pass (from 1): the scanned-out frame written where "host_shot_at PASS
// PATH" (given any number of times) asks for that pass; the executor for the next pass.
void SystemHostFrameDone(int pass);
