// DiscErrorLog: the disc errors the file readers report while it lives, in order, as the
// platform manager records them ("0" none, "1" retrying, "2" no disc, "3" unreadable).
#pragma once

#include <string>
#include <vector>

#include "util/ServiceLog.h"

class DiscErrorLog {
 public:
  DiscErrorLog() { ServiceLogSetSink(&mLog); }
  ~DiscErrorLog() { ServiceLogSetSink(nullptr); }
  DiscErrorLog(const DiscErrorLog&) = delete;
  DiscErrorLog& operator=(const DiscErrorLog&) = delete;

  // The errors reported since the last call.
  std::vector<std::string> Take() {
    static const std::string kCall = "PlatformMgr::SetDiskError ";
    std::vector<std::string> kinds;
    for (const std::string& line : mLog) {
      if (line.compare(0, kCall.size(), kCall) == 0) kinds.push_back(line.substr(kCall.size()));
    }
    mLog.clear();
    return kinds;
  }

 private:
  std::vector<std::string> mLog;
};
