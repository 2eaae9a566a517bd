// The script's run-time context: the current object ("this"), the directory in which names
// resolve, and the stack that saves variables while a handler's parameters are bound.
#pragma once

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
