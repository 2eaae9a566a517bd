// Built-in script functions: arrays and tree lookups.
#include "math/Rand.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Object.h"
#include "util/String.h"

namespace {
// Gives the element as it is stored, without evaluating it: a command held in the list comes back
// as a command.
DataNode DataGetElem(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  int i = a->Int(2);
  if (!DataArgIndex(a, i, list->Size(), "an array of %d")) return 0;
  return list->Node(i);
}

DataNode DataSetElem(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 3)) return 0;
  int i = a->Int(2);
  DataNode v = a->Evaluate(3);
  // Checked after the value is evaluated, because that evaluation may run script that resizes the
  // same list. An index of 2 that fitted three elements is refused if the list has shrunk to one
  // by now.
  if (!DataArgIndex(a, i, list->Size(), "an array of %d")) return 0;
  list->Node(i) = v;
  return v;
}

DataNode DataSize(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  // A property path is not evaluated into an array first: the current object is asked for the size
  // directly.
  if (a->Type(1) == kDataProperty) {
    Cvn::Object* self = DataThis();
    if (!self) return DataArgError(a, 0, "a property's size is asked with no current object");
    DataArrayPtr path(a->Node(1).LiteralArray());
    return self->PropertySize(path.Ptr());
  }
  DataArrayArg list(a, 1);
  return list ? list->Size() : 0;
}

// An integer n makes n elements, an array is cloned, and a value of another kind gives an empty
// array. Even a missing argument or a refused count answers with an array, so a script can go on
// using the result as one.
DataNode DataNewArray(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode(DataArrayPtr());
  DataNode x = a->Evaluate(1);
  DataArray* made;
  if (x.Type() == kDataInt) {
    int n = x.LiteralInt();
    if (n < 0 || n > DataArray::kMaxNodes) {
      DataFuncNotify(a, "an array of %d elements cannot be made", n);
      n = 0;
    }
    made = new DataArray(n);
  } else if (x.Type() == kDataArray) {
    made = x.LiteralArray()->Clone(true, true);
  } else {
    made = new DataArray(0);
  }
  DataNode r(made, kDataArray);
  // The node holds its own reference, so the one from creation is dropped here. Without this the
  // array would never be freed; released before the node is made, it would be gone too early.
  made->Release();
  return r;
}

DataNode DataPushBack(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  DataNode v = a->Evaluate(2);
  // The size is read after the value is evaluated, so the value still lands at the end if its
  // evaluation added elements to the same list.
  list->Insert(list->Size(), v);
  return 0;
}

DataNode DataInsertElem(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 3)) return 0;
  int i = a->Int(2);
  DataNode v = a->Evaluate(3);
  // The index was evaluated before the value, so it counts positions in the list as it stood
  // before the value's own side effects.
  list->Insert(i, v);
  return 0;
}

DataNode DataInsertElems(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 3)) return 0;
  int i = a->Int(2);
  DataArrayArg other(a, 3);
  // A third argument that is no array has already been reported by DataArrayArg, so the list is
  // just left as it is.
  if (other) list->InsertNodes(i, other.Ptr());
  return 0;
}

DataNode DataRemoveElem(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  // The argument is a value to look for, not an index: with 2 the call concerns elements equal to
  // 2, not the third element.
  DataNode v = a->Evaluate(2);
  list->Remove(v);
  return 0;
}

DataNode DataResize(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  list->Resize(a->Int(2));
  return 0;
}

DataNode DataSort(DataArray* a) {
  DataArrayArg list(a, 1);
  if (list) list->SortNodes();
  return 0;
}

// Answers whether the value was found, not where: the index goes to the optional third argument.
// Looking for b in (a b c) returns 1 and writes 1 to the target; looking for d returns 0 and
// leaves the target untouched.
DataNode DataFindElem(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  DataNode v = a->Evaluate(2);
  for (int i = 0; i < list->Size(); i++) {
    if (list->Node(i) == v) {
      if (a->Size() > 3) DataSetTarget(a, 3, i);
      return 1;
    }
  }
  return 0;
}

DataNode DataContains(DataArray* a) {
  DataArrayArg list(a, 1);
  // A miss is told by the unhandled value rather than the integer 0, here and in DataFindExists.
  if (!list || !DataHasArgs(a, 2)) return DataNode(kDataUnhandled, 0);
  DataNode v = a->Evaluate(2);
  return list->Contains(v) ? DataNode(1) : DataNode(kDataUnhandled, 0);
}

// Walks down nested arrays, one key a level: with keys x and 3 it finds the array under x in the
// list, then the one under 3 inside that. The first key without a match ends the walk without a
// notice. With no keys the list itself is the answer.
DataNode DataFindExists(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list) return DataNode(kDataUnhandled, 0);
  DataArrayPtr cur(list.Ptr());
  for (int i = 2; i < a->Size(); i++) {
    DataNode key = a->Evaluate(i);
    DataArray* next;
    if (key.Type() == kDataInt) {
      next = cur->FindArray(key.LiteralInt(), false);
    } else if (key.Type() == kDataSymbol) {
      next = cur->FindArray(key.LiteralSym(), false);
    } else {
      // A key that is neither an integer nor a symbol is passed over, and the search stays at the
      // same level.
      continue;
    }
    if (!next) return DataNode(kDataUnhandled, 0);
    cur = DataArrayPtr(next);
  }
  return DataNode(cur.Ptr(), kDataArray);
}

DataNode DataRandomElem(DataArray* a) {
  DataArrayArg list(a, 1);
  if (!list) return 0;
  if (list->Size() == 0) return DataArgError(a, 0, "an empty array has no element to choose");
  return list->Node(RandomInt(0, list->Size()));
}

DataNode DataPrintArray(DataArray* a) {
  DataArrayArg list(a, 1);
  if (list) TheDebug << list.Ptr();
  return 0;
}

// "find" and "find_exists" share one function, so neither gives a notice for a key that is not
// there.
const DataFuncEntry kArrayFuncs[] = {
    {"elem", DataGetElem},
    {"set_elem", DataSetElem},
    {"size", DataSize},
    {"array", DataNewArray},
    {"push_back", DataPushBack},
    {"insert_elem", DataInsertElem},
    {"insert_elems", DataInsertElems},
    {"remove_elem", DataRemoveElem},
    {"resize", DataResize},
    {"sort", DataSort},
    {"find_elem", DataFindElem},
    {"contains", DataContains},
    {"find_exists", DataFindExists},
    {"find", DataFindExists},
    {"random_elem", DataRandomElem},
    {"print_array", DataPrintArray},
};
}  // namespace

void DataInitArrayFuncs() { DataRegisterFuncs(kArrayFuncs); }
