// Running script text in tests, and a one-line form of nodes that shows their kinds.
#pragma once

#include <string>

#include "script/DataArray.h"
#include "script/DataRead.h"
#include "util/MakeString.h"

// Kinds shown: 1 integer, 1.5f float, 'a' symbol, "a" string, $a variable, (..) list, {..}
// command, [..] property path, <unhandled>, <object name>, <func>, #define:name and the like.
inline std::string Shape(const DataNode& n);

inline std::string ShapeNodes(const DataArray* a) {
  std::string s;
  for (int i = 0; i < a->Size(); i++) {
    if (i) s += " ";
    s += Shape(a->Node(i));
  }
  return s;
}

inline std::string Shape(const DataNode& n) {
  switch (n.Type()) {
    case kDataInt: return MakeString("%d", n.LiteralInt());
    case kDataFloat: return MakeString("%gf", n.LiteralFloat());
    case kDataSymbol: return std::string("'") + n.LiteralSym().Str() + "'";
    case kDataString: return std::string("\"") + n.LiteralStr() + "\"";
    case kDataVar: return std::string("$") + DataVarName(n.Var());
    case kDataFunc: return "<func>";
    case kDataObject: return "<object>";
    case kDataUnhandled: return "<unhandled>";
    case kDataArray: return "(" + ShapeNodes(n.LiteralArray()) + ")";
    case kDataCommand: return "{" + ShapeNodes(n.LiteralArray()) + "}";
    case kDataProperty: return "[" + ShapeNodes(n.LiteralArray()) + "]";
    case kDataIfdef: return std::string("#ifdef:") + n.LiteralSym().Str();
    case kDataIfndef: return std::string("#ifndef:") + n.LiteralSym().Str();
    case kDataDefine: return std::string("#define:") + n.LiteralSym().Str();
    case kDataInclude: return std::string("#include:") + n.LiteralSym().Str();
    case kDataMerge: return std::string("#merge:") + n.LiteralSym().Str();
    case kDataUndef: return std::string("#undef:") + n.LiteralSym().Str();
    case kDataElse: return "#else";
    case kDataEndif: return "#endif";
    case kDataAutorun: return "#autorun";
    default: return "<?>";
  }
}

// The shape of what a text reads as: its top-level nodes, or "<null>" when the read fails.
inline std::string ReadShape(const char* text, DataReadMode mode = kDataReadScript) {
  DataArray* a = DataReadString(text, mode);
  if (!a) return "<null>";
  std::string s = ShapeNodes(a);
  a->Release();
  return s;
}

// Reads text and evaluates each top-level node in turn; the value of the last.
inline DataNode RunText(const char* text) {
  DataArray* a = DataReadString(text);
  if (!a) return DataNode(kDataUnhandled, 0);
  DataNode result;
  for (int i = 0; i < a->Size(); i++) result = a->Evaluate(i);
  a->Release();
  return result;
}

inline std::string RunShape(const char* text) { return Shape(RunText(text)); }
