// HostNoticeCatcher: the stand-ins' notices caught while it lives, for the sdk's own tests, which
// run without the engine's notice path.
#pragma once

#include <string>
#include <vector>

#include "sdk/HostNotice.h"

class HostNoticeCatcher {
 public:
  HostNoticeCatcher() {
    sAll.clear();
    HostSetNoticeFunc(&Catch);
  }
  ~HostNoticeCatcher() { HostSetNoticeFunc(nullptr); }
  HostNoticeCatcher(const HostNoticeCatcher&) = delete;
  HostNoticeCatcher& operator=(const HostNoticeCatcher&) = delete;

  int Count() const { return static_cast<int>(sAll.size()); }
  std::string Last() const { return sAll.empty() ? std::string() : sAll.back(); }
  // Whether any notice so far holds the text.
  bool Saw(const std::string& text) const {
    for (const std::string& n : sAll) {
      if (n.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Catch(const char* msg) { sAll.push_back(msg ? msg : ""); }
  static inline std::vector<std::string> sAll;
};
