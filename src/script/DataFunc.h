// The table of native script functions, looked up by name when a command's head is a symbol,
// and the helpers the functions share for their arguments.
#pragma once

#include <span>

#include "script/DataArray.h"
#include "util/MakeString.h"

// Enters name, or replaces the function registered under it.
void DataRegisterFunc(Symbol name, DataFunc* func);

// One row of a folder's table of script functions (its <Folder>Bindings.cpp).
struct DataFuncEntry {
  const char* mName;
  DataFunc* mFunc;
};
// Registers every row of the table, in order.
void DataRegisterFuncs(std::span<const DataFuncEntry> table);
// The function registered under name; null when none.
DataFunc* DataFindFunc(Symbol name);
// The first name (in the table's order) under which func is registered; the empty symbol when
// none.
Symbol DataFuncName(DataFunc* func);

// Does nothing and answers 0: what a command whose function was taken out calls instead (a
// cleared breakpoint), so that indexes into its array stay valid.
DataNode DataNop(DataArray* a);

// The debugger's stepping hook: called (and cleared) before the next command that runs at a
// call depth of at most gPreExecuteLevel, with that command. The console sets it.
extern DataFunc* gPreExecuteFunc;
extern int gPreExecuteLevel;
// The commands being executed: how many, and the i-th from the outermost (0); null outside.
int DataCallStackDepth();
DataArray* DataCallFrame(int i);
// The script body (a handler's statements) of which frame i's command is a statement, and its
// index there; null when the command is an argument of another.
DataArray* DataCallFrameBody(int i, int& index);

// Registers the core's functions, the object functions among them; DataTermFuncs empties the
// table.
void DataInitFuncs();
void DataTermFuncs();

// The groups of core functions, each in its own file, registered by DataInitFuncs.
void DataInitMathFuncs();
void DataInitFlowFuncs();
void DataInitArrayFuncs();
void DataInitStringFuncs();
void DataInitFileFuncs();

// Argument i of a command as a target: a variable, a property path of the current object, or a
// command that gives a variable. Reading a target is evaluating it; DataSetTarget writes it (with
// a notice for anything else).
void DataSetTarget(DataArray* a, int i, const DataNode& value);

// A notice about a command, naming its function and its place: "script: <name>: <msg> (...)".
// The text is given as it stands; with values, it is a format for them (FormatString).
void DataFuncNotify(const DataArray* a, const char* msg);
template <class Arg, class... Args>
void DataFuncNotify(const DataArray* a, const char* fmt, const Arg& arg, const Args&... args) {
  DataFuncNotify(a, MakeString(fmt, arg, args...));
}

// ---- Argument checks --------------------------------------------------------------------------
// Each check takes what it checks and, on a fault, gives the notice (DataFuncNotify) and answers
// false or null, so that a function returns its safe value on the same line and its body holds
// only its logic:
//   if (!DataHasArgs(a, 2)) return 0;
//   DataNode* var = DataArgVar(a, 1);
//   if (!var) return 0;
//   if (n < 0) return DataArgError(a, 0, "a negative length %d", n);

// True when the command has at least n arguments.
bool DataMissingArgs(const DataArray* a, int n);
inline bool DataHasArgs(const DataArray* a, int n) { return a->Size() > n || DataMissingArgs(a, n); }
// Argument i as the variable it is written as (the loop variable of foreach); null for anything
// else, or when the command has no argument i.
DataNode* DataArgVar(DataArray* a, int i);
// True when i indexes one of n elements; otherwise the notice "index <i> is outside <of>", of
// being a format for n ("an array of %d").
bool DataArgIndex(const DataArray* a, int i, int n, const char* of);
// Gives the notice and answers the safe value: "return DataArgError(a, 0, "mod by zero");".
template <class... Args>
DataNode DataArgError(const DataArray* a, const DataNode& safe, const char* fmt, const Args&... args) {
  DataFuncNotify(a, fmt, args...);
  return safe;
}

// Argument i evaluated as an array and held while the function runs (evaluating later arguments
// may drop every other reference to it); false, after the notice, when the command has no
// argument i or it is not an array.
class DataArrayArg {
 public:
  DataArrayArg(const DataArray* a, int i) : mArray(DataHasArgs(a, i) ? a->Array(i) : nullptr) {
    if (mArray) mArray->AddRef();
  }
  ~DataArrayArg() {
    if (mArray) mArray->Release();
  }
  DataArrayArg(const DataArrayArg&) = delete;
  DataArrayArg& operator=(const DataArrayArg&) = delete;

  DataArray* operator->() const { return mArray; }
  DataArray* Ptr() const { return mArray; }
  explicit operator bool() const { return mArray && mArray->Size() >= 0; }

 private:
  DataArray* mArray;
};

// "+": the sum of every argument; integers until the first operand that is not one, then float.
DataNode DataAdd(DataArray* a);
