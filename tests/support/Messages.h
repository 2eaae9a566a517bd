// Messages: sending an object a script message built in a test.
#pragma once

#include <initializer_list>

#include "script/DataArray.h"
#include "script/Object.h"

inline DataNode S(const char* s) { return DataNode(Symbol(s)); }

// Sends o the message (target slot, then args) and gives its answer.
inline DataNode Send(Cvn::Object* o, std::initializer_list<DataNode> args, bool warn = true) {
  DataArrayPtr msg(nullptr);
  msg->Resize(int(args.size()) + 1);
  int i = 1;
  for (const DataNode& n : args) msg->Node(i++) = n;
  return o->Handle(msg.Ptr(), warn);
}
