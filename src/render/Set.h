// RndSet: a group of scene objects edited and animated as one. Writing a property on the set
// writes it on every member, and a message the set does not know goes to every member. Which
// properties a set offers comes from its type's "editor" list, and only objects that have all
// of them may belong to it.
#pragma once

#include <vector>

#include "script/ObjPtr.h"

class RndSet : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Set")
  static Cvn::Object* NewObject() { return new RndSet; }

  RndSet();

  // Revision 0: the object part and the members. Any revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The property list from the type's "editor" list; members that no longer qualify leave.
  void SetTypeDef(DataArray* def) override;

  // Not the set itself, not null, and holding every one of the set's properties.
  bool AllowedObject(Cvn::Object* obj);

  const ObjPtrList<Cvn::Object>& Objects() const { return mObjects; }
  ObjPtrList<Cvn::Object>& Objects() { return mObjects; }
  const std::vector<Symbol>& Props() const { return mProps; }

 private:
  DataNode OnAllowedObjects(DataArray* msg);

  ObjPtrList<Cvn::Object> mObjects;
  std::vector<Symbol> mProps;
};
