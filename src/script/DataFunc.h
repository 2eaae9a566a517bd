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
// True when the command has at least n arguments; otherwise a notice naming the function and
// its place.
bool DataHasArgs(const DataArray* a, int n);
// A notice about a command, naming its function and its place: "script: <name>: <msg> (...)".
// The text is given as it stands; with values, it is a format for them (FormatString).
void DataFuncNotify(const DataArray* a, const char* msg);
template <class Arg, class... Args>
void DataFuncNotify(const DataArray* a, const char* fmt, const Arg& arg, const Args&... args) {
  DataFuncNotify(a, MakeString(fmt, arg, args...));
}

// "+": the sum of every argument; integers until the first operand that is not one, then float.
DataNode DataAdd(DataArray* a);
