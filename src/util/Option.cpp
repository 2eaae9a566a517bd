// Options are read from TheSystemArgs; reading one consumes it.
#include "util/Option.h"

#include <cstring>

#include "platform/Debug.h"
#include "platform/System.h"

namespace {
// The index of "-name" among the arguments after the program's name; 0 when absent.
size_t FindOption(const char* name) {
  if (!name) return 0;
  for (size_t i = 1; i < TheSystemArgs.size(); i++) {
    const char* arg = TheSystemArgs[i];
    if (arg && arg[0] == '-' && std::strcmp(arg + 1, name) == 0) return i;
  }
  return 0;
}
}  // namespace

bool OptionBool(const char* name, bool def) {
  size_t i = FindOption(name);
  if (!i) return def;
  TheSystemArgs.erase(TheSystemArgs.begin() + long(i));
  return !def;
}

const char* OptionStr(const char* name, const char* def) {
  size_t i = FindOption(name);
  if (!i) return def;
  if (i + 1 >= TheSystemArgs.size()) {
    TheDebug.Notify(kNoticeSystem, "option -%s needs a value; ignored", name);
    TheSystemArgs.erase(TheSystemArgs.begin() + long(i));
    return def;
  }
  const char* value = TheSystemArgs[i + 1];
  TheSystemArgs.erase(TheSystemArgs.begin() + long(i), TheSystemArgs.begin() + long(i) + 2);
  return value;
}
