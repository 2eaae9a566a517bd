// The native function table and the core's built-in functions.
#include "script/DataFunc.h"

#include <map>

#include "script/ObjectFuncs.h"

namespace {
// Ordered by the names' identity; lives for the whole run.
std::map<Symbol, DataFunc*>& Funcs() {
  static auto* sFuncs = new std::map<Symbol, DataFunc*>;
  return *sFuncs;
}
}  // namespace

void DataRegisterFunc(Symbol name, DataFunc* func) { Funcs()[name] = func; }

DataFunc* DataFindFunc(Symbol name) {
  auto& funcs = Funcs();
  auto it = funcs.find(name);
  return it == funcs.end() ? nullptr : it->second;
}

Symbol DataFuncName(DataFunc* func) {
  for (auto& [name, f] : Funcs()) {
    if (f == func) return name;
  }
  return Symbol();
}

DataNode DataAdd(DataArray* a) {
  int n = a->Size();
  uint32_t isum = 0;  // wraps like the console's integers
  int i = 1;
  for (; i < n; i++) {
    const DataNode& v = a->Evaluate(i);
    if (v.Type() != kDataInt) {
      float fsum = float(int32_t(isum)) + v.LiteralFloat(a);
      for (i++; i < n; i++) fsum += a->Float(i);
      return fsum;
    }
    isum += uint32_t(v.LiteralInt());
  }
  return int32_t(isum);
}

void DataInitFuncs() {
  DataRegisterFunc("+", DataAdd);
  DataInitObjectFuncs();
}

void DataTermFuncs() { Funcs().clear(); }
