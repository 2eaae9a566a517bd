// DataBinary: saving and loading nodes and arrays; lengths and counts are checked against what
// the stream really holds, so damaged or hostile data is refused rather than trusted.
#include "script/DataBinary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DataConditionals.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/Object.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/String.h"
#include "util/Symbol.h"

namespace {
int gLoadDepth = 0;
bool gDataOnly = false;
int gRefusedDirectives = 0;

// The longest text a string or glob node holds.
const int kMaxBytes = DataArray::kMaxNodes;

bool Refuse(BinStream& s, const char* why) {
  TheDebug.Notify(kNoticeScript, "%s: binary data refused: %s", s.Name(), why);
  return false;
}

struct LoadDepth {
  LoadDepth() { gLoadDepth++; }
  ~LoadDepth() { gLoadDepth--; }
};

bool HoldsSymbolKind(int t) {
  return t == kDataSymbol || t == kDataIfdef || t == kDataDefine || t == kDataInclude ||
         t == kDataMerge || t == kDataIfndef || t == kDataUndef;
}
}  // namespace

void DataSetLoadDataOnly(bool dataOnly) { gDataOnly = dataOnly; }
bool DataLoadDataOnly() { return gDataOnly; }
int DataLoadRefusedDirectives() { return gRefusedDirectives; }

// ---- Saving ------------------------------------------------------------------------------------

void DataNode::Save(BinStream& s) const {
  s << int32_t(mType);
  switch (mType) {
    case kDataInt:
    case kDataUnhandled:
    case kDataElse:
    case kDataEndif:
    case kDataAutorun:
      s << int32_t(uint32_t(mValue.raw));
      break;
    case kDataFloat:
      s << mValue.real;
      break;
    case kDataVar:
      s << DataVarName(mValue.var);
      break;
    case kDataFunc:
      s << DataFuncName(mValue.func).Str();
      break;
    case kDataObject: {
      const char* name = mValue.object ? mValue.object->Name() : nullptr;
      s << (name ? name : "");
      break;
    }
    case kDataArray:
    case kDataCommand:
    case kDataProperty:
      mValue.array->Save(s);
      break;
    case kDataString:
      mValue.array->SaveGlob(s, true);
      break;
    case kDataGlob:
      mValue.array->SaveGlob(s, false);
      break;
    default:
      if (HoldsSymbolKind(mType)) s << mValue.symbol;
      break;
  }
}

void DataArray::Save(BinStream& s) const {
  int16_t count = mSize > 0 ? mSize : 0;
  s << count << mLine << mDeprecated;
  for (int i = 0; i < count; i++) mNodes[i].Save(s);
}

void DataArray::SaveGlob(BinStream& s, bool isString) const {
  int bytes = mSize < 0 ? -mSize : 0;
  const char* b = Bytes();
  if (isString) {
    // The stored text has no terminator.
    int n = bytes > 0 && b[bytes - 1] == 0 ? bytes - 1 : bytes;
    s << int32_t(n);
    s.Write(b, n);
  } else {
    s << int16_t(-bytes);
    s.Write(b, bytes);
  }
}

BinStream& operator<<(BinStream& s, const DataArray* a) {
  s << uint8_t(a ? 1 : 0);
  if (a) a->Save(s);
  return s;
}

// ---- Loading -----------------------------------------------------------------------------------

bool DataArray::LoadGlob(BinStream& s, bool isString) {
  if (mSize > 0) {
    for (int i = 0; i < mSize; i++) mNodes[i].~DataNode();
    MemOrPoolFree(mSize * int(sizeof(DataNode)), mNodes);
  } else {
    MemOrPoolFree(-mSize, mNodes);
  }
  mNodes = nullptr;
  mSize = 0;
  int n;
  if (isString) {
    int32_t len = -1;
    s >> len;
    n = len;
  } else {
    int16_t neg = 1;
    s >> neg;
    n = -int(neg);
  }
  if (s.Fail()) return Refuse(s, "the data ends inside a text");
  if (n < 0 || n > kMaxBytes) return Refuse(s, MakeString("a text of %d bytes", n));
  int total = isString ? n + 1 : n;
  char* storage = static_cast<char*>(MemOrPoolAlloc(total));
  s.Read(storage, n);
  if (isString) storage[n] = 0;
  mNodes = reinterpret_cast<DataNode*>(storage);
  mSize = int16_t(-total);
  if (s.Fail()) return Refuse(s, "the data ends inside a text");
  return true;
}

bool DataNode::Load(BinStream& s) {
  *this = DataNode();
  int32_t type = -1;
  s >> type;
  if (s.Fail()) return Refuse(s, "the data ends before a node");
  switch (type) {
    case kDataInt:
    case kDataUnhandled:
    case kDataElse:
    case kDataEndif:
    case kDataAutorun: {
      int32_t v = 0;
      s >> v;
      mValue.raw = uint32_t(v);
      mType = DataType(type);
      break;
    }
    case kDataFloat: {
      float f = 0;
      s >> f;
      mValue.real = f;
      mType = kDataFloat;
      break;
    }
    case kDataVar: {
      char name[512];
      s.ReadString(name, sizeof(name));
      if (s.Fail()) break;
      mValue.var = DataVariable(Symbol(name));
      mType = kDataVar;
      break;
    }
    case kDataFunc: {
      char name[512];
      s.ReadString(name, sizeof(name));
      if (s.Fail()) break;
      if (DataFunc* f = DataFindFunc(Symbol(name))) {
        mValue.func = f;
        mType = kDataFunc;
      } else {
        // Kept as its name: a command headed by it looks the function up when it runs.
        TheDebug.Notify(kNoticeScript, "%s: no function %s; kept as a symbol", s.Name(), name);
        mValue.symbol = Symbol(name).Str();
        mType = kDataSymbol;
      }
      break;
    }
    case kDataObject: {
      char name[128];
      s.ReadString(name, sizeof(name));
      if (s.Fail()) break;
      mValue.object = *name && gDataDir ? gDataDir->FindObject(name, true) : nullptr;
      mType = kDataObject;
      break;
    }
    case kDataArray:
    case kDataCommand:
    case kDataProperty:
    case kDataString:
    case kDataGlob: {
      DataArray* a = new DataArray(0);
      bool ok = type == kDataString ? a->LoadGlob(s, true)
                : type == kDataGlob ? a->LoadGlob(s, false)
                                    : a->Load(s);
      if (!ok) {
        a->Release();
        return false;
      }
      mValue.array = a;  // adopts the one reference
      mType = DataType(type);
      return true;
    }
    default:
      if (type < 0) return Refuse(s, MakeString("a node of kind %d", type));
      if (!HoldsSymbolKind(type)) {
        // A kind without a value: only its type is stored. No such kind means anything here,
        // so the node is left empty.
        TheDebug.Notify(kNoticeScript, "%s: a node of kind %d has no value; read as 0", s.Name(), type);
        return true;
      }
      {
        Symbol sym;
        s >> sym;
        mValue.symbol = sym.Str();
        mType = DataType(type);
      }
      break;
  }
  if (s.Fail()) {
    *this = DataNode();
    return Refuse(s, "the data ends inside a node");
  }
  return true;
}

namespace {
// The binary loader's conditional stack, apart from the text reader's; not reset between files.
DataConditionals& Conditionals() {
  static auto* sStack = new DataConditionals;
  return *sStack;
}

bool IsConditional(DataType t) {
  return t == kDataIfdef || t == kDataElse || t == kDataEndif || t == kDataIfndef;
}

bool IsDirective(DataType t) {
  return IsConditional(t) || t == kDataDefine || t == kDataInclude || t == kDataMerge ||
         t == kDataAutorun || t == kDataUndef;
}

const char* DirectiveName(DataType t) {
  switch (t) {
    case kDataIfdef: return "#ifdef";
    case kDataElse: return "#else";
    case kDataEndif: return "#endif";
    case kDataIfndef: return "#ifndef";
    case kDataDefine: return "#define";
    case kDataInclude: return "#include";
    case kDataMerge: return "#merge";
    case kDataAutorun: return "#autorun";
    default: return "#undef";
  }
}

// The file named by an include or merge, relative to the directory of the including file.
DataArray* ReadDirectiveFile(Symbol file, Symbol name) {
  const char* dir = FileGetPath(file.Str());
  char path[256];
  std::snprintf(path, sizeof(path), "%s", FileMakePath(dir, name.Str()));
  DataArray* read = DataReadFile(path);
  DataArray::SetFile(file);
  return read;
}
}  // namespace

bool DataArray::Load(BinStream& s) {
  if (gLoadDepth >= kDataMaxLoadDepth) {
    return Refuse(s, MakeString("arrays nested deeper than %d", kDataMaxLoadDepth));
  }
  LoadDepth depth;
  if (mSize > 0) {
    Resize(0);
  } else if (mSize < 0) {
    MemOrPoolFree(-mSize, mNodes);
    mNodes = static_cast<DataNode*>(MemOrPoolAlloc(0));
    mSize = 0;
  }
  Symbol file = sFile;
  mFile = file;
  int16_t count = -1, line = 0, reserved = 0;
  s >> count >> line >> reserved;
  if (s.Fail()) return Refuse(s, "the data ends inside an array's header");
  if (count < 0) return Refuse(s, MakeString("an array of %d nodes", int(count)));
  mLine = line;
  // Grown as the nodes arrive: a damaged count costs no more than the stream holds.
  std::vector<DataNode> nodes;
  nodes.reserve(std::min(int(count), 64));
  DataConditionals& conds = Conditionals();
  int refused = 0;  // outside data: the refused conditionals being passed over
  for (int b = 0; b < count; b++) {
    DataNode n;
    if (!n.Load(s)) return false;
    DataType t = n.Type();
    if (gDataOnly) {
      // A refused conditional's branches go with it, up to its #endif in this array.
      if (refused > 0) {
        if (t == kDataIfdef || t == kDataIfndef) refused++;
        if (t == kDataEndif) refused--;
        if ((t == kDataDefine || t == kDataAutorun) && (++b >= count || !DataNode().Load(s))) {
          return Refuse(s, "a directive lacks its operand");
        }
        continue;
      }
      // Outside data runs nothing and reads nothing more: directives go, with their operands.
      if (IsDirective(t)) {
        gRefusedDirectives++;
        TheDebug.Notify(kNoticeScript, "%s: %s refused in outside data", s.Name(), DirectiveName(t));
        if (t == kDataIfdef || t == kDataIfndef) refused = 1;
        if (t == kDataDefine || t == kDataAutorun) {
          DataNode operand;
          if (++b >= count || !operand.Load(s)) return Refuse(s, "a directive lacks its operand");
        }
        continue;
      }
      nodes.push_back(std::move(n));
      continue;
    }
    if (!IsConditional(t) && conds.Skipping()) continue;
    switch (t) {
      case kDataSymbol:
        if (DataArray* body = DataGetMacro(n.LiteralSym())) {
          for (int i = 0; i < body->Size(); i++) nodes.push_back(body->Node(i));
          continue;
        }
        break;
      case kDataIfdef:
      case kDataIfndef:
        conds.Push((DataGetMacro(n.LiteralSym()) != nullptr) == (t == kDataIfdef));
        continue;
      case kDataElse:
        conds.Else();
        continue;
      case kDataEndif:
        conds.Endif();
        continue;
      case kDataDefine:
      case kDataAutorun: {
        DataNode operand;
        if (++b >= count || !operand.Load(s)) return Refuse(s, MakeString("%s lacks its operand", DirectiveName(t)));
        if (t == kDataDefine) {
          if (operand.Type() == kDataArray) DataSetMacro(n.LiteralSym(), operand.LiteralArray());
          else TheDebug.Notify(kNoticeScript, "%s: #define %s has no list body", s.Name(), n.LiteralSym());
        } else if (operand.Type() == kDataCommand) {
          operand.LiteralArray()->Execute();
        } else {
          TheDebug.Notify(kNoticeScript, "%s: #autorun has no command", s.Name());
        }
        continue;
      }
      case kDataUndef:
        DataSetMacro(n.LiteralSym(), nullptr);
        continue;
      case kDataInclude:
        if (DataArray* read = ReadDirectiveFile(file, n.LiteralSym())) {
          for (int i = 0; i < read->Size(); i++) nodes.push_back(read->Node(i));
          read->Release();
        }
        continue;
      case kDataMerge:
        if (DataArray* read = ReadDirectiveFile(file, n.LiteralSym())) {
          DataArrayPtr filled(nullptr);
          filled->Resize(int(std::min(nodes.size(), size_t(kMaxNodes))));
          for (int i = 0; i < filled->Size(); i++) filled->Node(i) = std::move(nodes[size_t(i)]);
          nodes.clear();
          DataMergeTags(filled.Ptr(), read);
          for (int i = 0; i < filled->Size(); i++) nodes.push_back(filled->Node(i));
          read->Release();
        }
        continue;
      default:
        break;
    }
    nodes.push_back(std::move(n));
  }
  if (int(nodes.size()) > kMaxNodes) return Refuse(s, "an array of more than 32767 nodes");
  int kept = int(nodes.size());
  DataNode* storage = static_cast<DataNode*>(MemOrPoolAlloc(kept * int(sizeof(DataNode))));
  for (int i = 0; i < kept; i++) new (&storage[i]) DataNode(std::move(nodes[i]));
  SetNodes(storage, kept);
  mDeprecated = reserved;
  return true;
}

BinStream& operator>>(BinStream& s, DataArray*& a) {
  a = nullptr;
  uint8_t present = 0;
  s >> present;
  if (s.Fail()) {
    Refuse(s, "the data ends before its array");
    return s;
  }
  if (present == 0) return s;
  if (present != 1) {
    Refuse(s, MakeString("an array marker of %d", int(present)));
    return s;
  }
  DataArray* read = new DataArray(0);
  if (!read->Load(s)) {
    read->Release();
    return s;
  }
  a = read;
  return s;
}

DataArray* DataLoadOutsideArray(BinStream& s, const char* file) {
  DataArray* array = new DataArray(0);
  DataArray::SetFile(file);
  bool wasDataOnly = DataLoadDataOnly();
  DataSetLoadDataOnly(true);
  bool ok = array->Load(s) && !s.Fail();
  DataSetLoadDataOnly(wasDataOnly);
  if (ok) return array;
  array->Release();
  return nullptr;
}
