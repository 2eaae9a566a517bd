// The script context: current object and directory, and the bounded variable stack.
#include "script/DataContext.h"

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Object.h"

ObjectDir* gDataDir = nullptr;
Cvn::Object* gDataThis = nullptr;

namespace {
const int kVarStackSize = 100;

struct VarEntry {
  DataNode* var = nullptr;
  DataNode value;
};

// Entry 0 is never used, so 99 values can be saved at once. Lives for the whole run.
union VarStack {
  VarEntry entries[kVarStackSize];
  constexpr VarStack() : entries() {}
  ~VarStack() {}
};
constinit VarStack gVarStack;
int gVarStackTop = 0;
}  // namespace

Cvn::Object* DataSetThis(Cvn::Object* obj) {
  if (obj == gDataThis) return obj;
  Cvn::Object* prev = gDataThis;
  gDataDir = obj ? obj->DataDir() : ObjectDir::sMainDir;
  gDataThis = obj;
  static DataNode* sThisVar = DataVariable("this");
  *sThisVar = DataNode(obj);
  return prev;
}

Cvn::Object* DataThis() { return gDataThis; }

bool DataPushVar(DataNode* var) {
  if (gVarStackTop + 1 >= kVarStackSize) {
    TheDebug.Notify("script: more than 99 variables saved at once; the handler is not run");
    return false;
  }
  VarEntry& e = gVarStack.entries[++gVarStackTop];
  e.var = var;
  e.value = *var;
  return true;
}

void DataPopVar() {
  if (gVarStackTop <= 0) {
    TheDebug.Notify("script: a variable restored with none saved");
    return;
  }
  VarEntry& e = gVarStack.entries[gVarStackTop--];
  *e.var = std::move(e.value);
  e.value = DataNode();
  e.var = nullptr;
}
