// The script context: current object and directory, the bounded variable stack, the macro table,
// tree merging by key, and the script module's start-up and shutdown.
#include "script/DataContext.h"

#include <cstring>
#include <map>
#include <vector>

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/DataLoader.h"
#include "script/Dir.h"
#include "script/Object.h"
#include "script/ScriptBindings.h"
#include "script/TextFile.h"
#include "util/LoadMgr.h"

ObjectDir* gDataDir = nullptr;
Cvn::Object* gDataThis = nullptr;

namespace {
const int kVarStackSize = 100;
// The most nodes a list holds.
const int kMaxElements = DataArray::kMaxNodes;
// Trees nested deeper than this are not merged further (the printer and cloner stop there too).
const int kMaxMergeDepth = 200;

struct VarEntry {
  DataNode* var = nullptr;
  DataNode value;
};

// Entry 0 is never used, so 99 values can be saved at once. Lives for the whole run.
union VarStack {
  VarEntry entries[kVarStackSize];
  constexpr VarStack() : entries() {}
  ~VarStack() {}
};
constinit VarStack gVarStack;
int gVarStackTop = 0;

// Ordered by the names' identity; one reference held per body. Lives for the whole run.
std::map<Symbol, DataArray*>& Macros() {
  static auto* sMacros = new std::map<Symbol, DataArray*>;
  return *sMacros;
}

// The first child list of a whose element 0 has key's payload.
DataArray* FindByKey(DataArray* a, const DataNode& key) {
  for (int i = 0; i < a->Size(); i++) {
    const DataNode& n = a->Node(i);
    if (n.Type() != kDataArray) continue;
    DataArray* child = n.LiteralArray();
    if (child->Size() > 0 && child->Node(0).SamePayload(key)) return child;
  }
  return nullptr;
}

void TooDeep(const char* what, const DataArray* a) {
  TheDebug.Notify(kNoticeScript, "%s stops at lists nested deeper than %d (%s, line %d)",
                             what, kMaxMergeDepth, a->File(), a->Line());
}

void MergeTags(DataArray* dest, DataArray* src, int depth) {
  if (!dest || !src || dest == src || dest->Size() < 0 || src->Size() < 0) return;
  if (depth >= kMaxMergeDepth) {
    TooDeep("merging", src);
    return;
  }
  // Lists to append are gathered and added at once; a later list of src with the same key
  // merges into the one gathered before, as if it had been appended already.
  std::vector<DataNode> added;
  DataArrayPtr keepSrc(src);
  for (int i = 0; i < src->Size(); i++) {
    const DataNode& n = src->Node(i);
    if (n.Type() != kDataArray || n.LiteralArray()->Size() <= 0) continue;
    DataArray* child = n.LiteralArray();
    DataArray* found = FindByKey(dest, child->Node(0));
    if (!found) {
      for (DataNode& a : added) {
        if (a.LiteralArray()->Node(0).SamePayload(child->Node(0))) {
          found = a.LiteralArray();
          break;
        }
      }
    }
    if (found) {
      MergeTags(found, child, depth + 1);
    } else {
      added.push_back(n);
    }
  }
  if (added.empty()) return;
  int at = dest->Size();
  if (at + int(added.size()) > kMaxElements) {
    TheDebug.Notify(kNoticeScript, "merging would give more than %d nodes (%s, line %d)",
                               kMaxElements, dest->File(), dest->Line());
    return;
  }
  dest->Resize(at + int(added.size()));
  for (DataNode& a : added) dest->Node(at++) = std::move(a);
}

void ReplaceTags(DataArray* dest, DataArray* src, int depth) {
  if (!dest || !src || dest == src || dest->Size() < 0 || src->Size() < 0) return;
  if (depth >= kMaxMergeDepth) {
    TooDeep("replacing", dest);
    return;
  }
  DataArrayPtr keepSrc(src);
  for (int i = 0; i < dest->Size(); i++) {
    const DataNode& n = dest->Node(i);
    if (n.Type() != kDataArray || n.LiteralArray()->Size() <= 0) continue;
    DataArrayPtr c(n.LiteralArray());
    DataArray* s = FindByKey(src, c->Node(0));
    if (!s || s == c.Ptr()) continue;
    DataArrayPtr keepS(s);
    ReplaceTags(c.Ptr(), s, depth + 1);
    s->Resize(c->Size());
    for (int j = 0; j < c->Size(); j++) s->Node(j) = c->Node(j);
    s->SetFileLine(c->File(), c->Line());
    dest->Node(i) = DataNode(s, kDataArray);
  }
}
}  // namespace

Cvn::Object* DataSetThis(Cvn::Object* obj) {
  if (obj == gDataThis) return obj;
  Cvn::Object* prev = gDataThis;
  gDataDir = obj ? obj->DataDir() : ObjectDir::sMainDir;
  gDataThis = obj;
  static DataNode* sThisVar = DataVariable("this");
  *sThisVar = DataNode(obj);
  return prev;
}

Cvn::Object* DataThis() { return gDataThis; }

bool DataPushVar(DataNode* var) {
  if (gVarStackTop + 1 >= kVarStackSize) {
    TheDebug.Notify(kNoticeScript, "more than 99 variables saved at once; the handler is not run");
    return false;
  }
  VarEntry& e = gVarStack.entries[++gVarStackTop];
  e.var = var;
  e.value = *var;
  return true;
}

void DataPopVar() {
  if (gVarStackTop <= 0) {
    TheDebug.Notify(kNoticeScript, "a variable restored with none saved");
    return;
  }
  VarEntry& e = gVarStack.entries[gVarStackTop--];
  *e.var = std::move(e.value);
  e.value = DataNode();
  e.var = nullptr;
}

void DataSetMacro(Symbol name, DataArray* body) {
  auto& macros = Macros();
  auto it = macros.find(name);
  if (body) body->AddRef();
  if (it != macros.end()) {
    DataArray* old = it->second;
    if (body) {
      it->second = body;
    } else {
      macros.erase(it);
    }
    old->Release();
  } else if (body) {
    macros.emplace(name, body);
  }
}

DataArray* DataGetMacro(Symbol name) {
  auto& macros = Macros();
  auto it = macros.find(name);
  return it == macros.end() ? nullptr : it->second;
}

Symbol DataGetMacroByInt(int value, const char* prefix) {
  if (!prefix) prefix = "";
  size_t n = std::strlen(prefix);
  for (auto& [name, body] : Macros()) {
    if (body->Size() <= 0 || body->Type(0) != kDataInt) continue;
    if (body->Node(0).LiteralInt() == value && std::strncmp(name.Str(), prefix, n) == 0) {
      return name;
    }
  }
  return Symbol();
}

void DataMergeTags(DataArray* dest, DataArray* src) { MergeTags(dest, src, 0); }

void DataReplaceTags(DataArray* dest, DataArray* src) { ReplaceTags(dest, src, 0); }

void DataInit() {
  DataInitFuncs();
  ScriptBindingsInit();
  TheLoadMgr.RegisterFactory("dta", DataFactory);
  REGISTER_OBJ_FACTORY(TextFile);
  ObjectDir::PreInit();
}

void DataTerminate() {
  auto& macros = Macros();
  std::map<Symbol, DataArray*> gone;
  gone.swap(macros);
  for (auto& [name, body] : gone) body->Release();
  gDataThis = nullptr;
  gDataDir = nullptr;
  static DataNode* sThisVar = DataVariable("this");
  *sThisVar = DataNode(static_cast<Cvn::Object*>(nullptr));
  DataTermFuncs();
}
