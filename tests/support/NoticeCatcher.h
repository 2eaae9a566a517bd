// NoticeCatcher: counts the notices and failures raised while it lives and keeps the last text.
#pragma once

#include <string>

#include "platform/Debug.h"

class NoticeCatcher {
 public:
  NoticeCatcher() : mOld(TheDebug.SetModalCallback(&Catch)) {
    sCount = 0;
    sLast.clear();
  }
  ~NoticeCatcher() { TheDebug.SetModalCallback(mOld); }
  NoticeCatcher(const NoticeCatcher&) = delete;
  NoticeCatcher& operator=(const NoticeCatcher&) = delete;

  int Count() const { return sCount; }
  const std::string& Last() const { return sLast; }

 private:
  static void Catch(bool& fail, char* msg, bool wait) {
    sCount++;
    sLast = msg ? msg : "";
  }
  static inline int sCount = 0;
  static inline std::string sLast;
  Debug::ModalCallbackFunc* mOld;
};
