// The table of native script functions, looked up by name when a command's head is a symbol.
#pragma once

#include "script/DataArray.h"

// Enters name, or replaces the function registered under it.
void DataRegisterFunc(Symbol name, DataFunc* func);
// The function registered under name; null when none.
DataFunc* DataFindFunc(Symbol name);
// The first name (in the table's order) under which func is registered; the empty symbol when
// none.
Symbol DataFuncName(DataFunc* func);

// Registers the core's functions; DataTermFuncs empties the table.
void DataInitFuncs();
void DataTermFuncs();

// "+": the sum of every argument; integers until the first operand that is not one, then float.
DataNode DataAdd(DataArray* a);
