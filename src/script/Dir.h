// ObjectDir: a named set of objects in which names are looked up. This is the part that script
// evaluation needs: a plain name map.
#pragma once

#include <map>
#include <string>

#include "script/Object.h"

class ObjectDir : public virtual Cvn::Object {
 public:
  ObjectDir();
  ~ObjectDir() override;

  Symbol ClassName() const override;
  ObjectDir* DataDir() override { return this; }

  // The object named name here; with parentDirs, then in the main directory. Null when absent.
  Cvn::Object* FindObject(const char* name, bool parentDirs);
  template <class T>
  T* Find(const char* name, bool parentDirs) {
    return dynamic_cast<T*>(FindObject(name, parentDirs));
  }

  // The root of all names; may be null.
  static ObjectDir* sMainDir;

 private:
  friend class Cvn::Object;
  std::map<std::string, Cvn::Object*, std::less<>> mNames;
};
