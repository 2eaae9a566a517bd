// OS debug output on the host: the console's serial log is the program's standard output.
#include <cstdarg>
#include <cstdio>

#include "sdk/os/OS.h"

void OSReport(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
  std::fflush(stdout);
}
