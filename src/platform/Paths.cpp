// Paths: path helpers over fixed buffers, bounded as the design requires.
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Archive.h"
#include "platform/Debug.h"
#include "platform/System.h"

namespace {
constexpr int kPathSize = 256;
constexpr int kMaxSegments = 32;

bool InBuffer(const char* p, const char* buf) { return p >= buf && p < buf + kPathSize; }

const char* Refuse(char* out, const char* what, const char* path) {
  TheDebug.Notify(kNoticeFile, "%s: path refused: %.200s", what, path ? path : "");
  out[0] = 0;
  return out;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

// One pattern character other than a wildcard against one character of a name.
bool MatchesOne(char p, char c) { return IsSep(p) ? IsSep(c) : p == '?' ? !IsSep(c) : p == c; }

// The next segment between slashes from p (empty segments skipped); false at the end.
bool NextSegment(const char*& p, const char*& start, int& len) {
  while (*p == '/') p++;
  if (!*p) return false;
  start = p;
  while (*p && *p != '/') p++;
  len = int(p - start);
  return true;
}
}  // namespace

void FileNormalizePath(char* path) {
  for (char* p = path; p && *p; p++) {
    if (*p == '\\') *p = '/';
    else *p = char(std::tolower(static_cast<unsigned char>(*p)));
  }
}

const char* FileGetDrive(const char* path) {
  static char sBuf[kPathSize];
  const char* colon = path ? std::strchr(path, ':') : nullptr;
  size_t n = colon ? size_t(colon - path) : 0;
  if (n >= sizeof(sBuf)) n = sizeof(sBuf) - 1;
  std::memcpy(sBuf, path, n);
  sBuf[n] = 0;
  return sBuf;
}

const char* FileMakePath(const char* root, const char* path) {
  static char sBuf[kPathSize];
  char rootCopy[kPathSize], pathCopy[kPathSize];
  if (!root) root = "";
  if (!path) path = "";
  if (InBuffer(path, sBuf)) {
    std::snprintf(pathCopy, sizeof(pathCopy), "%s", path);
    path = pathCopy;
  } else if (InBuffer(root, sBuf)) {
    std::snprintf(rootCopy, sizeof(rootCopy), "%s", root);
    root = rootCopy;
  }
  char pathDrive[kPathSize], rootDrive[kPathSize];
  std::snprintf(pathDrive, sizeof(pathDrive), "%s", FileGetDrive(path));
  std::snprintf(rootDrive, sizeof(rootDrive), "%s", FileGetDrive(root));
  const char* rest = pathDrive[0] ? path + std::strlen(pathDrive) + 1 : path;

  char joined[kPathSize * 2 + 2];
  // The drive the result starts with, if any: a colon further on is part of a name (":a" joined
  // to "x" is "x/:a", whose "x/" is no drive).
  size_t prefix = 0;
  if (rest[0] == 0 || IsSep(rest[0])) {
    const char* drive = pathDrive[0] ? pathDrive : rootDrive;
    if (drive[0]) std::snprintf(joined, sizeof(joined), "%s:%s", drive, rest);
    else std::snprintf(joined, sizeof(joined), "%s", rest);
    if (drive[0]) prefix = std::strlen(drive) + 1;
  } else {
    std::snprintf(joined, sizeof(joined), "%s/%s", root, rest);
    if (rootDrive[0]) prefix = std::strlen(rootDrive) + 1;
  }
  if (std::strlen(joined) >= size_t(kPathSize)) return Refuse(sBuf, "FileMakePath", joined);
  FileNormalizePath(joined);

  // Resolve the segments after the drive prefix.
  const char* text = joined + prefix;
  bool absolute = text[0] == '/';
  const char* segs[kMaxSegments];
  int lens[kMaxSegments];
  int depth = 0;
  const char* start;
  int len;
  for (const char* p = text; NextSegment(p, start, len);) {
    bool dotdot = len == 2 && start[0] == '.' && start[1] == '.';
    if (start[0] == '.' && !dotdot) continue;
    if (dotdot && depth > 0 && !(lens[depth - 1] == 2 && std::strncmp(segs[depth - 1], "..", 2) == 0)) {
      depth--;
      continue;
    }
    if (depth == kMaxSegments) return Refuse(sBuf, "FileMakePath", joined);
    segs[depth] = start;
    lens[depth++] = len;
  }
  // The rebuilt text can be longer than what it was made from: a drive alone gains its ".".
  size_t outLen = prefix + (depth == 0 || absolute ? 1 : 0);
  for (int i = 0; i < depth; i++) outLen += size_t(lens[i]) + (i > 0 ? 1 : 0);
  if (outLen >= size_t(kPathSize)) return Refuse(sBuf, "FileMakePath", joined);
  char* out = sBuf;
  std::memcpy(out, joined, prefix);
  out += prefix;
  if (depth == 0) {
    *out++ = absolute ? '/' : '.';
  } else {
    for (int i = 0; i < depth; i++) {
      if (i > 0 || absolute) *out++ = '/';
      std::memcpy(out, segs[i], size_t(lens[i]));
      out += lens[i];
    }
  }
  *out = 0;
  return sBuf;
}

const char* FileRelativePath(const char* base, const char* path) {
  static char sBuf[kPathSize];
  if (!path || !*path) return path ? path : "";
  if (!base) base = "";
  auto split = [](const char* s, const char** segs, int* lens, int max) {
    int n = 0;
    const char* start;
    int len;
    for (const char* p = s; NextSegment(p, start, len);) {
      if (len == 1 && start[0] == '.') continue;  // "a/./b" is "a/b"; "." alone is no folder
      if (n == max) return -1;
      segs[n] = start;
      lens[n++] = len;
    }
    return n;
  };
  const char* bs[64];
  const char* ps[64];
  int bl[64], pl[64];
  int nb = split(base, bs, bl, 64), np = split(path, ps, pl, 64);
  if (nb < 0 || np < 0) return Refuse(sBuf, "FileRelativePath", path);
  auto same = [&](int i, int j) { return bl[i] == pl[j] && std::strncmp(bs[i], ps[j], size_t(bl[i])) == 0; };
  // Two paths without a drive or a leading slash both hang from the data root, whatever their
  // first folders: "z/w" seen from "x/y" is "../../z/w", which reads back against "x/y".
  auto rooted = [](const char* p) { return IsSep(p[0]) || std::strchr(p, ':'); };
  const bool shareRoot = !rooted(base) && !rooted(path);
  int common = 0;
  while (common < nb && common < np && same(common, common)) common++;
  // A base above the data root ("../a") cannot be climbed back out of by name.
  bool climbable = shareRoot;
  for (int i = common; i < nb; i++) climbable = climbable && !(bl[i] == 2 && std::strncmp(bs[i], "..", 2) == 0);
  if (!climbable && (nb == 0 || np == 0 || common == 0)) {
    std::snprintf(sBuf, sizeof(sBuf), "%s", path);
    return sBuf;
  }
  char* out = sBuf;
  char* end = sBuf + kPathSize - 1;
  bool first = true;
  auto put = [&](const char* s, int n) {
    if (!first) {
      if (out >= end) return false;
      *out++ = '/';
    }
    first = false;
    if (out + n > end) return false;
    std::memcpy(out, s, size_t(n));
    out += n;
    return true;
  };
  for (int i = common; i < nb; i++) {
    if (!put("..", 2)) return Refuse(sBuf, "FileRelativePath", path);
  }
  for (int j = common; j < np; j++) {
    if (!put(ps[j], pl[j])) return Refuse(sBuf, "FileRelativePath", path);
  }
  if (first) *out++ = '.';
  *out = 0;
  return sBuf;
}

const char* FileGetPath(const char* path) {
  static char sBuf[kPathSize];
  const char* sep = nullptr;
  for (const char* p = path; p && *p; p++) {
    if (IsSep(*p)) sep = p;
  }
  if (!sep) return ".";
  size_t n = size_t(sep - path);
  if (n == 0 || path[n - 1] == ':') n++;  // "/" and "c:/" keep their separator
  if (n >= sizeof(sBuf)) return Refuse(sBuf, "FileGetPath", path);
  std::memcpy(sBuf, path, n);
  sBuf[n] = 0;
  return sBuf;
}

const char* FileGetName(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  if (!slash) slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

const char* FileGetExt(const char* name) {
  if (!name) return "";
  const char* last = name;
  for (const char* p = name; *p; p++) {
    if (IsSep(*p)) last = p + 1;
  }
  const char* dot = std::strrchr(last, '.');
  return dot ? dot + 1 : last + std::strlen(last);
}

const char* FileGetBase(const char* path) {
  static char sBuf[kPathSize];
  const char* name = FileGetName(path);
  std::snprintf(sBuf, sizeof(sBuf), "%s", name);
  if (char* dot = std::strrchr(sBuf, '.')) *dot = 0;
  return sBuf;
}

const char* FileLocalize(const char* path, char* buffer) {
  static char sBuf[kPathSize];
  Symbol lang = SystemLanguage();
  if (!path || lang.Null()) return path;
  const char* eng = std::strstr(path, "/eng/");
  if (!eng || std::strlen(path) >= size_t(kPathSize) || std::strlen(lang.Str()) < 3) return path;
  char* out = buffer ? buffer : sBuf;
  std::snprintf(out, kPathSize, "%s", path);
  std::memcpy(out + (eng - path) + 1, lang.Str(), 3);
  return out;
}

bool FileMatch(const char* name, const char* pattern) {
  // The set of pattern positions the name read so far reaches, advanced a character at a time:
  // at worst name length × pattern length, where trying each wildcard at every length in turn
  // grows exponentially with their number.
  if (!name) name = "";
  if (!pattern) pattern = "";
  // Up to its first wildcard the pattern is matched character by character.
  for (; *pattern && *pattern != '*' && *pattern != '&'; pattern++, name++) {
    if (!*name || !MatchesOne(*pattern, *name)) return false;
  }
  if (!*pattern) return !*name;
  int m = int(std::strlen(pattern));
  int small[3 * (kPathSize + 1)];
  std::vector<int> large;
  int* room = small;
  if (3 * (m + 1) > int(sizeof(small) / sizeof(int))) {
    large.resize(size_t(3 * (m + 1)));
    room = large.data();
  }
  int* seen = room;  // the step that last reached each position
  int* cur = room + m + 1;
  int* next = cur + m + 1;
  std::fill(seen, seen + m + 1, -1);
  int step = 0, numCur = 0, numNext = 0;
  // Reaching a wildcard reaches what follows it too: it may match nothing.
  auto reach = [&](int* list, int& count, int pos) {
    for (; seen[pos] != step; pos++) {
      seen[pos] = step;
      list[count++] = pos;
      if (pos == m || (pattern[pos] != '*' && pattern[pos] != '&')) break;
    }
  };
  reach(cur, numCur, 0);
  for (const char* n = name; *n; n++) {
    step++;
    numNext = 0;
    bool sep = IsSep(*n);
    for (int k = 0; k < numCur; k++) {
      int i = cur[k];
      if (i == m) continue;
      char p = pattern[i];
      if (p == '*' || p == '&') {
        if (p == '&' || !sep) reach(next, numNext, i);  // the wildcard takes the character
      } else if (MatchesOne(p, *n)) {
        reach(next, numNext, i + 1);
      }
    }
    if (numNext == 0) return false;
    std::swap(cur, next);
    numCur = numNext;
  }
  return seen[m] == step;
}

void FileEnumerate(const char* dir, FileEnumerateCallback* callback, bool recurse, const char* pattern) {
  if (TheArchive) TheArchive->Enumerate(dir, callback, recurse, pattern);
}

void FileRecursePattern(const char* pattern, FileEnumerateCallback* callback, bool recurse) {
  if (!pattern) return;
  size_t wild = std::strcspn(pattern, "?*&");
  int split = -1;
  for (size_t i = 0; i < wild; i++) {
    if (IsSep(pattern[i])) split = int(i);
  }
  char dir[kPathSize];
  if (split <= 0) std::snprintf(dir, sizeof(dir), ".");
  else std::snprintf(dir, sizeof(dir), "%.*s", split, pattern);
  FileEnumerate(dir, callback, recurse, pattern);
}
