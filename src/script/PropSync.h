// PropSync: how each kind of member answers a property operation at a point of a property path,
// and the path helpers.
#pragma once

#include <iterator>
#include <list>
#include <vector>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "platform/Debug.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"
#include "util/FilePath.h"
#include "util/String.h"

// Each overload interprets the path from element i on (i equal to the path's size means the
// member itself) and answers whether it handled the operation. Get stores the value into val;
// every other operation takes it from val. Scalars answer only when the path ends at them.
// Scalars, fields and pointers answer get and set only: size, insert, remove and handle are not
// theirs, and must not write them.
inline bool ScalarOp(PropOp op) { return op == kPropGet || op == kPropSet; }

bool PropSync(bool& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(int& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(float& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(Symbol& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(String& member, DataNode& val, DataArray* path, int i, PropOp op);
// A path relative to the data root (FilePath::sRoot); set resolves the text against it.
bool PropSync(FilePath& member, DataNode& val, DataArray* path, int i, PropOp op);
// One packed integer: red + green × 256 + blue × 65536, each channel × 255 truncated; alpha is
// never touched.
bool PropSync(Cvn::Color& member, DataNode& val, DataArray* path, int i, PropOp op);
// Compound values: the next path element names a field (x y; x y z; x y z radius; x y w h;
// min_x max_x min_y max_y min_z max_z). The path ending at the value itself changes nothing.
bool PropSync(Vector2& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(Vector3& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(Sphere& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(Cvn::Rect& member, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(Box& member, DataNode& val, DataArray* path, int i, PropOp op);
// pitch, roll and yaw (the Euler angles about x, y and z) in degrees, and x_scale, y_scale and
// z_scale (the row lengths); a set rebuilds the matrix from all six.
bool PropSync(Cvn::Matrix3& member, DataNode& val, DataArray* path, int i, PropOp op);
// x, y and z are the translation; any other field is the rotation's.
bool PropSync(Transform& member, DataNode& val, DataArray* path, int i, PropOp op);

// The node's object as a T for a typed pointer; null (with a notice) when it is of another class.
template <class T>
T* PropSyncObj(const DataNode& val) {
  Cvn::Object* o = val.GetObj();
  T* t = dynamic_cast<T*>(o);
  if (o && !t) {
    TheDebug.Notify(kNoticeObjects, "%s is no %s; the pointer is cleared", Cvn::PathName(o),
                               T::StaticClassName());
  }
  return t;
}

// A typed pointer: get gives the target (null allowed); set points it at the node's object.
template <class P>
bool PropSyncPtr(P& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(static_cast<Cvn::Object*>(member.Ptr()));
  } else {
    member = PropSyncObj<typename P::Target>(val);
  }
  return true;
}

template <class T, class D>
bool PropSync(ObjPtr<T, D>& member, DataNode& val, DataArray* path, int i, PropOp op) {
  return PropSyncPtr(member, val, path, i, op);
}
template <class T, class D>
bool PropSync(ObjOwnerPtr<T, D>& member, DataNode& val, DataArray* path, int i, PropOp op) {
  return PropSyncPtr(member, val, path, i, op);
}

// The list's size at the end of the path; otherwise an index: get and set the entry, insert
// before it (appending at the size), remove it.
template <class T, class D>
bool PropSync(ObjPtrList<T, D>& list, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) {
    val = DataNode(list.size());
    return true;
  }
  if (i + 1 != path->Size() || path->Type(i) != kDataInt) return false;
  int n = path->Node(i).LiteralInt();
  int size = list.size();
  if (n < 0 || n > size || (n == size && op != kPropInsert)) return false;
  auto it = list.begin();
  for (int k = 0; k < n; k++) ++it;
  switch (op) {
    case kPropGet:
      val = DataNode(static_cast<Cvn::Object*>(*it));
      return true;
    case kPropSet:
      list.Set(it, PropSyncObj<T>(val));
      return true;
    case kPropInsert:
      list.insert(it, PropSyncObj<T>(val));
      return true;
    case kPropRemove:
      list.erase(it);
      return true;
    default:
      return false;
  }
}

template <class T>
bool PropSync(std::vector<T>& c, DataNode& val, DataArray* path, int i, PropOp op);
template <class T>
bool PropSync(std::list<T>& c, DataNode& val, DataArray* path, int i, PropOp op);
template <class C>
bool PropSync(ObjOwnedContainer<C>& c, DataNode& val, DataArray* path, int i, PropOp op);

// Containers: the size at the end of the path; otherwise an index, and get, set, size and any
// deeper path go on into that element; insert makes a new element (with make), gives it the
// value and inserts it before the index; remove erases the element.
template <class C, class Make>
bool PropSyncContainer(C& c, Make make, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) {
    val = DataNode(int(c.size()));
    return true;
  }
  if (path->Type(i) != kDataInt) return false;
  int n = path->Node(i).LiteralInt();
  int size = int(c.size());
  if (i + 1 < path->Size() || (op & (kPropGet | kPropSet | kPropSize))) {
    if (n < 0 || n >= size) return false;
    return PropSync(*std::next(c.begin(), n), val, path, i + 1, op);
  }
  if (op == kPropInsert) {
    if (n < 0 || n > size) return false;
    auto elem = make();
    PropSync(elem, val, path, i + 1, kPropSet);
    c.insert(std::next(c.begin(), n), std::move(elem));
    return true;
  }
  if (op == kPropRemove) {
    if (n < 0 || n >= size) return false;
    c.erase(std::next(c.begin(), n));
    return true;
  }
  return false;
}

template <class T>
bool PropSync(std::vector<T>& c, DataNode& val, DataArray* path, int i, PropOp op) {
  return PropSyncContainer(c, [] { return T(); }, val, path, i, op);
}
template <class T>
bool PropSync(std::list<T>& c, DataNode& val, DataArray* path, int i, PropOp op) {
  return PropSyncContainer(c, [] { return T(); }, val, path, i, op);
}
template <class C>
bool PropSync(ObjOwnedContainer<C>& c, DataNode& val, DataArray* path, int i, PropOp op) {
  return PropSyncContainer(static_cast<C&>(c), [&c] { return c.MakeElem(); }, val, path, i, op);
}

// PropertySize of the path's first n elements.
int GetPropSize(Cvn::Object* obj, DataArray* path, int n);
// Every integer element of the path is within the size of what the path before it names.
bool IsPropPathValid(Cvn::Object* obj, DataArray* path);
// Property(path, fail) when the path is valid, else null.
const DataNode* GetPropertyVal(Cvn::Object* obj, DataArray* path, bool fail);
// The same array, or the same size with, position by position, the same kind and (integers,
// symbols and strings) the same value.
bool PathCompare(DataArray* a, DataArray* b);
