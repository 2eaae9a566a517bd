// DataBinary: nodes and arrays written and read in the binary form.
#include "script/DataBinary.h"

#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// Deeper nesting is a cycle or hostile data.
const int kMaxDepth = 200;

bool HoldsText(DataType t) {
  return t == kDataSymbol || t == kDataIfdef || t == kDataDefine || t == kDataInclude ||
         t == kDataMerge || t == kDataIfndef || t == kDataUndef;
}

bool KnownType(int32_t t) {
  return (t >= kDataInt && t <= kDataEndif) || (t >= kDataArray && t <= kDataGlob) ||
         (t >= kDataDefine && t <= kDataUndef);
}

void SaveArray(BinStream& s, const DataArray* a, int depth);

void SaveNode(BinStream& s, const DataNode& n, int depth) {
  DataType t = n.Type();
  s << int32_t(t);
  switch (t) {
    case kDataInt:
      s << int32_t(n.LiteralInt());
      break;
    case kDataFloat:
      s << n.LiteralFloat();
      break;
    case kDataUnhandled:
    case kDataElse:
    case kDataEndif:
    case kDataAutorun:
      s << int32_t(0);
      break;
    case kDataVar:
      s << DataVarName(n.Var());
      break;
    case kDataFunc:
      s << DataFuncName(n.Func()).Str();
      break;
    case kDataObject: {
      Cvn::Object* o = n.GetObj();
      s << (o ? o->Name() : "");
      break;
    }
    case kDataString:
      s << n.LiteralStr();
      break;
    case kDataGlob:
      // Globs hold raw bytes that no saved object value carries.
      TheDebug.Notify("script: a glob is saved empty");
      s << int16_t(0);
      break;
    case kDataArray:
    case kDataCommand:
    case kDataProperty:
      SaveArray(s, n.LiteralArray(), depth + 1);
      break;
    default:
      if (HoldsText(t)) s << n.LiteralStr();
      break;
  }
}

void SaveArray(BinStream& s, const DataArray* a, int depth) {
  int count = a->Size() > 0 && depth <= kMaxDepth ? a->Size() : 0;
  if (depth > kMaxDepth) {
    TheDebug.Notify(MakeString("script: arrays nested deeper than %d are saved empty", kMaxDepth));
  }
  s << int16_t(count) << int16_t(a->Line()) << int16_t(a->Deprecated());
  for (int i = 0; i < count; i++) SaveNode(s, a->Node(i), depth);
}

bool Damaged(const char* what) {
  TheDebug.Notify(MakeString("script: a damaged stored array (%s)", what));
  return false;
}

DataArray* LoadArray(BinStream& s, int depth);

bool LoadNode(BinStream& s, DataNode& n, int depth) {
  int32_t type = 0;
  s >> type;
  if (s.Fail()) return Damaged("cut short");
  // Kinds this system does not know have no payload and read as integer 0; the value is not
  // taken as a DataType before it is known to be one.
  if (!KnownType(type)) {
    n = DataNode();
    return true;
  }
  DataType t = DataType(type);
  switch (t) {
    case kDataInt: {
      int32_t v = 0;
      s >> v;
      n = DataNode(int(v));
      break;
    }
    case kDataFloat: {
      float f = 0;
      s >> f;
      n = DataNode(f);
      break;
    }
    case kDataUnhandled:
    case kDataElse:
    case kDataEndif:
    case kDataAutorun: {
      int32_t v = 0;
      s >> v;
      n = DataNode(t, 0);
      break;
    }
    case kDataVar: {
      String name;
      s >> name;
      n = DataNode(DataVariable(Symbol(name.c_str())));
      break;
    }
    case kDataFunc: {
      String name;
      s >> name;
      DataFunc* f = DataFindFunc(Symbol(name.c_str()));
      n = f ? DataNode(f) : DataNode();
      break;
    }
    case kDataObject: {
      char name[128];
      s.ReadString(name, sizeof(name));
      Cvn::Object* o = name[0] && gDataDir ? gDataDir->FindObject(name, true) : nullptr;
      n = DataNode(o);
      break;
    }
    case kDataString: {
      String text;
      s >> text;
      n = DataNode(text);
      break;
    }
    case kDataGlob: {
      int16_t negated = 0;
      s >> negated;
      if (negated > 0) return Damaged("glob size");
      int size = -int(negated);
      std::vector<char> bytes(size_t(size) + 1);
      s.Read(bytes.data(), size);
      DataArray* a = new DataArray(bytes.data(), size);
      n = DataNode(a, kDataGlob);
      a->Release();
      break;
    }
    case kDataArray:
    case kDataCommand:
    case kDataProperty: {
      if (depth >= kMaxDepth) return Damaged("nested too deep");
      DataArray* a = LoadArray(s, depth + 1);
      if (!a) return false;
      n = DataNode(a, t);
      a->Release();
      break;
    }
    default:
      if (HoldsText(t)) {
        String text;
        s >> text;
        n = DataNode(Symbol(text.c_str()), t);
      }
      break;
  }
  return !s.Fail() || Damaged("cut short");
}

DataArray* LoadArray(BinStream& s, int depth) {
  int16_t count = 0, line = 0, reserved = 0;
  s >> count >> line >> reserved;
  if (s.Fail()) {
    Damaged("cut short");
    return nullptr;
  }
  if (count < 0) {
    Damaged("negative count");
    return nullptr;
  }
  DataArray* a = new DataArray(count);
  a->SetFileLine(DataArray::sFile, line);
  for (int i = 0; i < count; i++) {
    if (!LoadNode(s, a->Node(i), depth)) {
      a->Release();
      return nullptr;
    }
  }
  a->SetDeprecated(reserved);
  return a;
}
}  // namespace

BinStream& operator<<(BinStream& s, const DataArray* a) {
  s << uint8_t(a ? 1 : 0);
  if (a) SaveArray(s, a, 0);
  return s;
}

BinStream& operator>>(BinStream& s, DataArray*& a) {
  a = nullptr;
  uint8_t present = 0;
  s >> present;
  if (s.Fail() || present == 0) return s;
  if (present != 1) {
    Damaged("framing byte");
    return s;
  }
  a = LoadArray(s, 0);
  return s;
}
