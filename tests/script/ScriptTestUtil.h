// Builders for script arrays in tests.
#pragma once

#include <initializer_list>

#include "script/DataArray.h"

inline DataArrayPtr List(std::initializer_list<DataNode> nodes) {
  DataArrayPtr p(nullptr);
  p->Resize(int(nodes.size()));
  int i = 0;
  for (const DataNode& n : nodes) p->Node(i++) = n;
  return p;
}

// The temporary from List is gone on return, so this relies on the node holding its own reference
// to the array.
inline DataNode ListNode(std::initializer_list<DataNode> nodes) {
  return DataNode(List(nodes).Ptr(), kDataArray);
}

inline DataNode Cmd(std::initializer_list<DataNode> nodes) {
  return DataNode(List(nodes).Ptr(), kDataCommand);
}

// Refers to the global variable itself, not to its present value.
inline DataNode Var(const char* name) { return DataNode(DataVariable(name)); }
