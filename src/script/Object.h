// Cvn::Object: the base of everything scriptable: a name in a directory, script messages and
// properties. This is the part that script evaluation needs.
#pragma once

#include "script/DataArray.h"
#include "util/Symbol.h"

class ObjectDir;

// Property operations.
enum PropOp { kPropGet = 1, kPropSet = 2, kPropInsert = 4, kPropRemove = 8, kPropSize = 16,
              kPropHandle = 32 };

namespace Cvn {

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual Symbol ClassName() const;
  // A script message; a kDataUnhandled result means nobody answered.
  virtual DataNode Handle(DataArray* msg, bool warn);
  // The class's properties; path element i is the one this class interprets.
  virtual bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op);
  // The directory in which this object's scripts resolve names.
  virtual ObjectDir* DataDir();
  // Names the object in dir (null or an empty name: unnamed).
  virtual void SetName(const char* name, ObjectDir* dir);

  const char* Name() const { return mName; }
  ObjectDir* Dir() const { return mDir; }

  // The value at path; null when absent (with a notice when fail is set). The result stays
  // valid until the next property read.
  const DataNode* Property(DataArray* path, bool fail);

 private:
  friend class ::ObjectDir;
  const char* mName;
  ObjectDir* mDir;
};

}  // namespace Cvn
