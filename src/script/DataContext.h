// The script's run-time context: the current object ("this") and the directory in which names
// resolve, the stack that saves variables while parameters are bound, the preprocessor's macro
// table, the merging of configuration trees by key, and the script module's start and end.
#pragma once

#include "util/Symbol.h"

class DataArray;
class DataNode;
class ObjectDir;
namespace Cvn {
class Object;
}

// The directory in which script names resolve, and the current object. Main thread only.
extern ObjectDir* gDataDir;
extern Cvn::Object* gDataThis;

// Makes obj current (its data directory becomes the script directory, the variable "this" holds
// it) and returns the object that was current.
Cvn::Object* DataSetThis(Cvn::Object* obj);
Cvn::Object* DataThis();

// Saves the variable's value; false (with a notice) when the 99 usable entries are all taken.
bool DataPushVar(DataNode* var);
// Restores the variable saved last.
void DataPopVar();

// Defines the macro (one reference to body is taken); a null body removes the definition.
void DataSetMacro(Symbol name, DataArray* body);
// The body; null when not defined.
DataArray* DataGetMacro(Symbol name);
// The name of a macro whose body's element 0 is the integer value and whose name begins with
// prefix, in the table's order; the empty symbol when none.
Symbol DataGetMacroByInt(int value, const char* prefix);

// Adds to dest every keyed list of src that dest lacks, recursing into the ones both have;
// dest's values are never overwritten.
void DataMergeTags(DataArray* dest, DataArray* src);
// Every keyed list of src that dest also has takes dest's content and is then shared by both, so
// holders of src's lists see dest's values.
void DataReplaceTags(DataArray* dest, DataArray* src);

// The script module: the built-in functions and the script folder's table of functions, then
// the main directory (made current).
void DataInit();
// Releases the macros, clears the context and removes the built-in functions.
void DataTerminate();
