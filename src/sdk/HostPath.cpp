// Host paths for the stand-ins: lexical resolution inside a root.
#include "sdk/HostPath.h"

#include <vector>

// Splits the name into a stack of segments by text alone, without looking at the disk; out is
// written only on success.
bool HostResolve(const std::string& root, const char* name, std::string& out) {
  if (!name || root.empty()) return false;
  std::vector<std::string> segs;
  std::string seg;
  for (const char* p = name;; p++) {
    char c = *p;
    // The terminator closes the last segment too: "a/../b\c" under "/r" gives "/r/b/c".
    if (c == '/' || c == '\\' || c == 0) {
      if (seg == "..") {
        if (segs.empty()) return false;
        segs.pop_back();
      } else if (!seg.empty() && seg != ".") {
        segs.push_back(seg);
      }
      seg.clear();
      if (c == 0) break;
    } else {
      seg += c;
    }
  }
  if (segs.empty()) return false;
  out = root;
  for (const std::string& s : segs) out += "/" + s;
  return true;
}
