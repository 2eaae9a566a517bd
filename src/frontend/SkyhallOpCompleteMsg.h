// SkyhallOpCompleteMsg: "sky_hall_op_complete_msg", with which the online service's gateway tells
// the object that asked for an operation how it ended: the success flag (1 or 0), 0 on success or
// the failure code, and a value whose meaning is the operation's (an id, a list).
#pragma once

#include "script/Msg.h"

class SkyhallOpCompleteMsg : public Message {
 public:
  SkyhallOpCompleteMsg(bool success, int error, DataNode data);
  // Reads a message as it arrived.
  explicit SkyhallOpCompleteMsg(DataArray* msg) : Message(msg) {}
  static Symbol Type();

  bool Success() const { return Arg(0).Int() != 0; }
  int Error() const { return Arg(1).Int(); }
  const DataNode& Arg2() const { return Arg(2); }
};
