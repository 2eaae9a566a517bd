// ObjRef: the interface of everything that points at an object and must hear when that object
// is replaced or deleted.
#pragma once

namespace Cvn {
class Object;
}

// A holder registers with its target (Cvn::Object::AddRef) and lets go with Release. The target
// calls Replace(target, replacement) when it is replaced, and Replace(target, null) from its
// destructor, once for every registration.
class ObjRef {
 public:
  virtual ~ObjRef() {}
  // The object on whose behalf the reference is held (may be null). A target never registers a
  // holder whose owner is the target itself.
  virtual Cvn::Object* RefOwner() = 0;
  // from is being replaced by to; to is null when from is being deleted.
  virtual void Replace(Cvn::Object* from, Cvn::Object* to) = 0;
  // True only for directory file references.
  virtual bool IsDirPtr() { return false; }
};
