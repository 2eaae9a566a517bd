// System: start-up, configuration and poll.
#include "platform/System.h"

#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "sdk/vi/VI.h"
#include "util/Option.h"
#include "util/ServiceLog.h"

std::vector<const char*> TheSystemArgs;

namespace {
DataArray* gSystemConfig = nullptr;
bool gHeadless = false;
Symbol gSystemLanguage;
}  // namespace

Symbol SystemLanguage() { return gSystemLanguage; }

// The supported-language lists come with the full start-up; until then any language is taken.
void SetSystemLanguage(Symbol lang, bool cheat) { gSystemLanguage = lang; }

void SystemPreInit(int argc, char** argv, const char* preinitConfig) {
  ServiceLog("SystemPreInit", preinitConfig);
  Symbol::PreInit(640000, 80000);
  TheSystemArgs.assign(argv, argv + argc);
  ThePlatformMgr.RegionInit();
  ThePlatformMgr.PreInit();
  gHeadless = OptionBool("host_headless", false);
  if (gHeadless) VISetPaced(false);
}

void SystemInit(const char* config) {
  ServiceLog("SystemInit", config);
  Symbol::Init();
  ThePlatformMgr.Init();
}

void SystemPoll(bool pollTasks) {
  ServiceLog("SystemPoll");
  ThePlatformMgr.Poll();
}

void SystemTerminate() {}

void SetSystemConfig(DataArray* config) {
  if (config) config->AddRef();
  if (gSystemConfig) gSystemConfig->Release();
  gSystemConfig = config;
}

DataArray* SystemConfig() { return gSystemConfig; }

DataArray* SystemConfig(Symbol a) { return gSystemConfig ? gSystemConfig->FindArray(a, false) : nullptr; }

DataArray* SystemConfig(Symbol a, Symbol b) {
  DataArray* d = SystemConfig(a);
  return d ? d->FindArray(b, false) : nullptr;
}

DataArray* SystemConfig(Symbol a, Symbol b, Symbol c) {
  DataArray* d = SystemConfig(a, b);
  return d ? d->FindArray(c, false) : nullptr;
}

bool SystemHeadless() { return gHeadless; }
