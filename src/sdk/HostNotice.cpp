// Host notices: formatted here, given to the installed function or to stderr.
#include "sdk/HostNotice.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<HostNoticeFunc> gFunc{nullptr};
}  // namespace

void HostSetNoticeFunc(HostNoticeFunc func) { gFunc = func; }

void HostNotice(const char* fmt, ...) {
  char msg[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(msg, sizeof(msg), fmt, args);
  va_end(args);
  if (HostNoticeFunc func = gFunc.load()) {
    func(msg);
  } else {
    std::fprintf(stderr, "%s\n", msg);
  }
}
