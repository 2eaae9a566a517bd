// Rso: the modules linked at start-up and unlinked at the end.
#include "util/Rso.h"

#include <cstdio>
#include <cstring>

#include "platform/HomeMenu.h"
#include "platform/Paths.h"
#include "platform/VirtualKeyboard.h"

// Derives a module list's file name from a configuration file's base name, and links and unlinks
// the software keyboard and the HOME-button menu.
const char* RsoModuleListName(const char* configFile) {
  static char sName[256];
  char base[256];
  std::snprintf(base, sizeof(base), "%s", FileGetBase(configFile ? configFile : ""));
  size_t n = std::strlen(base);
  const char kPre[] = "_preinit";
  if (n >= sizeof(kPre) - 1 && std::strcmp(base + n - (sizeof(kPre) - 1), kPre) == 0) base[n - (sizeof(kPre) - 1)] = 0;
  // The suffix is cut first, so "vesk_preinit" also gives "vesk_tool_s_wii.sel"; the next call
  // overwrites the static buffer.
  std::snprintf(sName, sizeof(sName), "%s_s_wii.sel", std::strcmp(base, "vesk") == 0 ? "vesk_tool" : base);
  return sName;
}

bool RsoInit(const char* staticModuleList) {
  KeyboardRsoInit();
  HmbRsoInit();
  return true;
}

void RsoTerminate() {
  KeyboardRsoTerminate();
  HmbRsoTerminate();
}
