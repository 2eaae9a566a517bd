// NoticeCatcher: counts the notices and failures raised while it lives and keeps the last text.
#pragma once

#include <string>
#include <vector>

#include "platform/Debug.h"

class NoticeCatcher {
 public:
  NoticeCatcher() : mOld(TheDebug.SetModalCallback(&Catch)) {
    sCount = 0;
    sLast.clear();
    sAll.clear();
  }
  ~NoticeCatcher() { TheDebug.SetModalCallback(mOld); }
  NoticeCatcher(const NoticeCatcher&) = delete;
  NoticeCatcher& operator=(const NoticeCatcher&) = delete;

  int Count() const { return sCount; }
  const std::string& Last() const { return sLast; }
  // Whether any notice so far holds the text.
  bool Saw(const std::string& text) const { return CountOf(text) > 0; }
  // How many notices so far hold the text.
  int CountOf(const std::string& text) const {
    int n = 0;
    for (const std::string& notice : sAll) n += notice.find(text) != std::string::npos;
    return n;
  }

 private:
  static void Catch(bool& fail, char* msg, bool wait) {
    sCount++;
    sLast = msg ? msg : "";
    sAll.push_back(sLast);
  }
  static inline int sCount = 0;
  static inline std::string sLast;
  static inline std::vector<std::string> sAll;
  Debug::ModalCallbackFunc* mOld;
};
