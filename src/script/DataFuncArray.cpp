// Built-in script functions: arrays and tree lookups.
#include "math/Rand.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Object.h"
#include "util/String.h"

namespace {
// The evaluated array argument i, held while the function runs (evaluating later arguments may
// drop every other reference); null, after the accessor's notice, when it is not an array.
class ArrayArg {
 public:
  ArrayArg(const DataArray* a, int i) : mArray(DataHasArgs(a, i) ? a->Array(i) : nullptr) {
    if (mArray) mArray->AddRef();
  }
  ~ArrayArg() {
    if (mArray) mArray->Release();
  }
  ArrayArg(const ArrayArg&) = delete;
  ArrayArg& operator=(const ArrayArg&) = delete;

  DataArray* operator->() const { return mArray; }
  DataArray* Ptr() const { return mArray; }
  explicit operator bool() const { return mArray && mArray->Size() >= 0; }

 private:
  DataArray* mArray;
};

// True when i indexes an element of list; otherwise a notice.
bool InRange(const DataArray* a, const DataArray* list, int i) {
  if (i >= 0 && i < list->Size()) return true;
  DataFuncNotify(a, "index %d is outside an array of %d", i, list->Size());
  return false;
}

DataNode DataGetElem(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  int i = a->Int(2);
  if (!InRange(a, list.Ptr(), i)) return 0;
  return list->Node(i);
}

DataNode DataSetElem(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 3)) return 0;
  int i = a->Int(2);
  DataNode v = a->Evaluate(3);
  if (!InRange(a, list.Ptr(), i)) return 0;
  list->Node(i) = v;
  return v;
}

DataNode DataSize(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  if (a->Type(1) == kDataProperty) {
    Cvn::Object* self = DataThis();
    if (!self) {
      DataFuncNotify(a, "a property's size is asked with no current object");
      return 0;
    }
    DataArrayPtr path(a->Node(1).LiteralArray());
    return self->PropertySize(path.Ptr());
  }
  ArrayArg list(a, 1);
  return list ? list->Size() : 0;
}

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
  made->Release();
  return r;
}

DataNode DataPushBack(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  DataNode v = a->Evaluate(2);
  list->Insert(list->Size(), v);
  return 0;
}

DataNode DataInsertElem(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 3)) return 0;
  int i = a->Int(2);
  DataNode v = a->Evaluate(3);
  list->Insert(i, v);
  return 0;
}

DataNode DataInsertElems(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 3)) return 0;
  int i = a->Int(2);
  ArrayArg other(a, 3);
  if (other) list->InsertNodes(i, other.Ptr());
  return 0;
}

DataNode DataRemoveElem(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  DataNode v = a->Evaluate(2);
  list->Remove(v);
  return 0;
}

DataNode DataResize(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return 0;
  list->Resize(a->Int(2));
  return 0;
}

DataNode DataSort(DataArray* a) {
  ArrayArg list(a, 1);
  if (list) list->SortNodes();
  return 0;
}

DataNode DataFindElem(DataArray* a) {
  ArrayArg list(a, 1);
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
  ArrayArg list(a, 1);
  if (!list || !DataHasArgs(a, 2)) return DataNode(kDataUnhandled, 0);
  DataNode v = a->Evaluate(2);
  return list->Contains(v) ? DataNode(1) : DataNode(kDataUnhandled, 0);
}

DataNode DataFindExists(DataArray* a) {
  ArrayArg list(a, 1);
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
      continue;
    }
    if (!next) return DataNode(kDataUnhandled, 0);
    cur = DataArrayPtr(next);
  }
  return DataNode(cur.Ptr(), kDataArray);
}

DataNode DataRandomElem(DataArray* a) {
  ArrayArg list(a, 1);
  if (!list) return 0;
  if (list->Size() == 0) {
    DataFuncNotify(a, "an empty array has no element to choose");
    return 0;
  }
  return list->Node(RandomInt(0, list->Size()));
}

DataNode DataPrintArray(DataArray* a) {
  ArrayArg list(a, 1);
  if (list) TheDebug << list.Ptr();
  return 0;
}
}  // namespace

void DataInitArrayFuncs() {
  DataRegisterFunc("elem", DataGetElem);
  DataRegisterFunc("set_elem", DataSetElem);
  DataRegisterFunc("size", DataSize);
  DataRegisterFunc("array", DataNewArray);
  DataRegisterFunc("push_back", DataPushBack);
  DataRegisterFunc("insert_elem", DataInsertElem);
  DataRegisterFunc("insert_elems", DataInsertElems);
  DataRegisterFunc("remove_elem", DataRemoveElem);
  DataRegisterFunc("resize", DataResize);
  DataRegisterFunc("sort", DataSort);
  DataRegisterFunc("find_elem", DataFindElem);
  DataRegisterFunc("contains", DataContains);
  DataRegisterFunc("find_exists", DataFindExists);
  DataRegisterFunc("find", DataFindExists);
  DataRegisterFunc("random_elem", DataRandomElem);
  DataRegisterFunc("print_array", DataPrintArray);
}
