// Fuzz target: the path helpers over any two texts (the input split at its first zero byte):
// joined both ways, made relative, split into their parts and matched as name and pattern. Every
// result must fit its buffer, and wildcard matching must agree with a plain backtracking search
// wherever that search is small enough to run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Paths.h"
#include "support/FuzzEnv.h"

namespace {

void CheckFits(const char* result) { FuzzCheck(result && std::strlen(result) < 256); }

bool IsSep(char c) { return c == '/' || c == '\\'; }

// The matching rules written as directly as they read: each wildcard tries every length.
bool SlowMatch(const char* name, const char* pattern) {
  char p = *pattern;
  if (p == '*' || p == '&') {
    for (const char* n = name;; n++) {
      if (SlowMatch(n, pattern + 1)) return true;
      if (!*n || (p == '*' && IsSep(*n))) return false;
    }
  }
  if (!p) return !*name;
  if (!*name) return false;
  bool one = IsSep(p) ? IsSep(*name) : p == '?' ? !IsSep(*name) : p == *name;
  return one && SlowMatch(name + 1, pattern + 1);
}

int Wildcards(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '*' || c == '&';
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > 4096) return 0;
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t zero = all.find('\0');
  std::string a = all.substr(0, zero);
  std::string b = zero == std::string::npos ? std::string() : all.substr(zero + 1);
  b = b.substr(0, b.find('\0'));

  CheckFits(FileMakePath(a.c_str(), b.c_str()));
  CheckFits(FileMakePath(b.c_str(), a.c_str()));
  // A result joined again, as callers do with their own results.
  CheckFits(FileMakePath(FileMakePath(".", a.c_str()), b.c_str()));
  CheckFits(FileRelativePath(a.c_str(), b.c_str()));
  for (const std::string* s : {&a, &b}) {
    const char* t = s->c_str();
    CheckFits(FileGetPath(t));
    CheckFits(FileGetDrive(t));
    CheckFits(FileGetBase(t));
    const char* ext = FileGetExt(t);
    const char* name = FileGetName(t);
    FuzzCheck(ext >= t && ext <= t + s->size() && name >= t && name <= t + s->size());
    FileLocalize(t, nullptr);
    std::string normal = *s;
    FileNormalizePath(normal.data());
  }
  bool matched = FileMatch(a.c_str(), b.c_str());
  if (a.size() <= 24 && b.size() <= 24 && Wildcards(b) <= 6) FuzzCheck(matched == SlowMatch(a.c_str(), b.c_str()));
  return 0;
}
