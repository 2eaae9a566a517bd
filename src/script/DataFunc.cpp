// The native function table, its start-up, and the argument helpers the functions share.
#include "script/DataFunc.h"

#include <map>

#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/Object.h"
#include "script/ObjectFuncs.h"
#include "util/String.h"

namespace {
// Ordered by the names' identity; lives for the whole run.
std::map<Symbol, DataFunc*>& Funcs() {
  // Made by the first call, so a registration that runs during static start-up finds the map
  // ready, and not deleted, so a lookup during exit still works.
  static auto* sFuncs = new std::map<Symbol, DataFunc*>;
  return *sFuncs;
}
}  // namespace

void DataRegisterFunc(Symbol name, DataFunc* func) { Funcs()[name] = func; }

void DataRegisterFuncs(std::span<const DataFuncEntry> table) {
  for (const DataFuncEntry& e : table) DataRegisterFunc(e.mName, e.mFunc);
}

DataFunc* DataFindFunc(Symbol name) {
  auto& funcs = Funcs();
  auto it = funcs.find(name);
  return it == funcs.end() ? nullptr : it->second;
}

// A linear search, since the map is keyed by name. A function entered under two names, as
// DataQuote is under "quote" and "'", answers with whichever symbol sorts first by identity, which
// need not be the alphabetical one.
Symbol DataFuncName(DataFunc* func) {
  for (auto& [name, f] : Funcs()) {
    if (f == func) return name;
  }
  return Symbol();
}

DataNode DataNop(DataArray*) { return DataNode(0); }

DataFunc* gPreExecuteFunc = nullptr;
int gPreExecuteLevel = 0;

// A name registered twice keeps the later function, so the order of these groups would decide a
// clash.
void DataInitFuncs() {
  DataInitMathFuncs();
  DataInitFlowFuncs();
  DataInitArrayFuncs();
  DataInitStringFuncs();
  DataInitFileFuncs();
  DataInitObjectFuncs();
}

void DataTermFuncs() { Funcs().clear(); }

void DataFuncNotify(const DataArray* a, const char* msg) {
  String head;
  // An empty array has no head to print; the notice then begins with an empty name.
  if (a->Size() > 0) a->Node(0).Print(head, true);
  TheDebug.Notify(kNoticeScript, "%s: %s (%s, line %d)", head, msg, a->File(), a->Line());
}

bool DataMissingArgs(const DataArray* a, int n) {
  // The head is not an argument, so it is left out of the count: a command of size 2 that needs
  // two arguments is told it has 1.
  DataFuncNotify(a, "needs %d argument%s, has %d", n, n == 1 ? "" : "s", a->Size() > 0 ? a->Size() - 1 : 0);
  return false;
}

DataNode* DataArgVar(DataArray* a, int i) {
  if (!DataHasArgs(a, i)) return nullptr;
  // Looks at the element as written, so a command that would give a variable is refused here,
  // though DataSetTarget accepts one.
  if (a->Type(i) != kDataVar) {
    DataFuncNotify(a, "argument %d must be a variable", i);
    return nullptr;
  }
  return a->Var(i);
}

// Valid indexes run from 0 to n - 1, so an n of 0 refuses every index.
bool DataArgIndex(const DataArray* a, int i, int n, const char* of) {
  if (i >= 0 && i < n) return true;
  DataFuncNotify(a, "index %d is outside %s", i, MakeString(of, n));
  return false;
}

void DataSetTarget(DataArray* a, int i, const DataNode& value) {
  const DataNode& target = a->Node(i);
  if (target.Type() == kDataVar) {
    *target.Var() = value;
    return;
  }
  if (target.Type() == kDataCommand) {
    // A command that gives a variable ("var") names it.
    DataNode v(value);  // evaluating may reuse the node value lives in
    const DataNode& r = target.Evaluate();
    if (r.Type() == kDataVar) {
      *r.Var() = v;
      return;
    }
  }
  if (target.Type() == kDataProperty) {
    Cvn::Object* self = DataThis();
    DataArrayPtr path(target.LiteralArray());
    if (self) {
      self->SetProperty(path.Ptr(), value);
    } else {
      DataFuncNotify(a, "a property is set with no current object");
    }
    // Returns with or without an object; otherwise the missing object would bring the notice below
    // as well.
    return;
  }
  if (i < a->Size()) {
    DataFuncNotify(a, "argument %d is not a variable or a property path", i);
  }
}
