// ObjectFuncs: the built-in script functions that create, find and message objects and merge
// directories, and the objects behind "func", "set_this" and "merge_dirs".
#pragma once

#include "script/ObjPtr.h"
#include "script/ObjectUtl.h"

// Registers them in the function table; called by DataInitFuncs.
void DataInitObjectFuncs();

// A script function defined with "func": holds its whole defining command and runs it as a
// script body from element 2, its parameters bound from the call's element 1 on.
class DataFuncObj : public Cvn::Object {
 public:
  // The native function behind "func": replaces any object of that name in the main directory.
  static DataNode New(DataArray* cmd);

  explicit DataFuncObj(DataArray* func);
  ~DataFuncObj() override;
  DataNode Handle(DataArray* msg, bool warn) override;

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  DataArray* mFunc;
};

// The reference "set_this" keeps to the current object: when that object is replaced, the
// replacement becomes the current object.
class DataThisPtr : public ObjPtr<Cvn::Object> {
 public:
  DataThisPtr() : ObjPtr<Cvn::Object>(nullptr, nullptr) {}
  DataThisPtr& operator=(Cvn::Object* obj) {
    ObjPtr<Cvn::Object>::operator=(obj);
    return *this;
  }
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
};

// The filter of "merge_dirs": one fixed action, or the action a function or an object answers
// for (from to).
class DataMergeFilter : public MergeFilter {
 public:
  // v is an integer, a function, an object, or a symbol naming an object in the current data
  // directory or else a registered function. Anything else gives a filter that is not Valid.
  explicit DataMergeFilter(const DataNode& v);
  bool Valid() const { return mType != kDataUnhandled; }
  Action Filter(Cvn::Object* from, Cvn::Object* to) override;

 private:
  DataType mType;
  DataFunc* mFunc;
  ObjPtr<Cvn::Object> mObj;  // a filter object deleted meanwhile reads as null
  int mInt;
};
