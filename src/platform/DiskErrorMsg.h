// DiskErrorMsg: the message "disk_error" with one integer error code, which the platform manager
// exports to its sinks.
#pragma once

#include "script/Msg.h"

class DiskErrorMsg : public Message {
 public:
  explicit DiskErrorMsg(int code) : Message(Type(), code) {}
  static Symbol Type() {
    static const Symbol sType("disk_error");
    return sType;
  }
  int GetError() const { return Arg(0).Int(); }
};
