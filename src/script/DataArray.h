// DataNode and DataArray: the script language's typed values, its reference-counted lists, and
// how they evaluate, compare, copy and print.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

#include "util/Symbol.h"

class BinStream;
class DataArray;
class DataNode;
class ObjectDir;
struct Plane;
class String;
class TextStream;
namespace Cvn {
class Object;
struct Color;
}  // namespace Cvn

typedef DataNode DataFunc(DataArray*);

// Bit 0x10 marks the kinds that hold a DataArray reference.
enum DataType {
  kDataInt = 0,
  kDataFloat = 1,
  kDataVar = 2,
  kDataFunc = 3,
  kDataObject = 4,
  kDataSymbol = 5,
  kDataUnhandled = 6,
  kDataIfdef = 7,
  kDataElse = 8,
  kDataEndif = 9,
  kDataArray = 16,
  kDataCommand = 17,
  kDataString = 18,
  kDataProperty = 19,
  kDataGlob = 20,
  kDataDefine = 32,
  kDataInclude = 33,
  kDataMerge = 34,
  kDataIfndef = 35,
  kDataAutorun = 36,
  kDataUndef = 37,
};

// A readable name of a kind, for diagnostics ("integer", "symbol", ...).
const char* DataTypeName(DataType type);
// Where an array came from, for diagnostics: " (file, line n)", or "" when it has neither.
const char* DataWhere(const DataArray* a);

// A typed value: a 64-bit payload, then the kind. Nodes of the array kinds hold one reference.
//
// The readers check the kind. A node of another kind than asked for gives a notice naming what
// was expected and what was found (with the file and line of the array when given one) and a
// safe value: 0, 0.0, "", the empty symbol or null. An integer read of a float truncates it.
class DataNode {
 public:
  constexpr DataNode() : mValue{.raw = 0}, mType(kDataInt) {}
  DataNode(int i) : mValue{.raw = uint32_t(i)}, mType(kDataInt) {}
  template <std::integral T>
  DataNode(T i) : DataNode(int(i)) {}
  DataNode(float f);
  DataNode(double f) : DataNode(float(f)) {}
  DataNode(Symbol s) : mValue{.raw = 0}, mType(kDataSymbol) { mValue.symbol = s.Str(); }
  DataNode(Cvn::Object* obj) : mValue{.raw = 0}, mType(kDataObject) { mValue.object = obj; }
  DataNode(DataNode* var);
  DataNode(DataFunc* func);
  // A kDataString node holding a copy of the text and its terminator.
  DataNode(const char* text);
  DataNode(const String& text);
  // Adds a reference to the array; type is one of the array kinds.
  DataNode(DataArray* array, DataType type);
  DataNode(const class DataArrayPtr& ptr);
  // A symbol in a kept directive (kDataIfdef, kDataDefine, ...).
  DataNode(Symbol s, DataType type);
  // The kinds without a pointer payload: kDataUnhandled, kDataElse, kDataEndif, kDataAutorun.
  DataNode(DataType type, int value);

  DataNode(const DataNode& n) : mValue(n.mValue), mType(n.mType) {
    if (mType & kDataArray) AddArrayRef();
  }
  DataNode(DataNode&& n) noexcept : mValue(n.mValue), mType(n.mType) {
    n.mValue.raw = 0;
    n.mType = kDataInt;
  }
  ~DataNode() {
    if (mType & kDataArray) ReleaseArray();
  }
  DataNode& operator=(const DataNode& n);
  DataNode& operator=(DataNode&& n) noexcept;

  DataType Type() const { return mType; }

  // Evaluation: a command is executed (its result lives in a ring of 8 and stays valid until 8
  // more commands have been evaluated), a variable gives its value node, a property path the
  // current object's value; any other node is itself.
  const DataNode& Evaluate() const {
    if (mType == kDataVar) return *mValue.var;
    if (mType == kDataCommand || mType == kDataProperty) return EvaluateSlow();
    return *this;
  }

  // Literal readers, which do not evaluate. where names the array for diagnostics.
  int LiteralInt(const DataArray* where = nullptr) const {
    return mType == kDataInt ? mValue.integer : IntMismatch(where);
  }
  float LiteralFloat(const DataArray* where = nullptr) const {
    return mType == kDataFloat ? mValue.real
           : mType == kDataInt ? float(mValue.integer)
                               : FloatMismatch(where);
  }
  Symbol LiteralSym(const DataArray* where = nullptr) const {
    return mType == kDataSymbol ? Symbol(mValue.symbol, Symbol::Interned{}) : SymSlow(where);
  }
  const char* LiteralStr(const DataArray* where = nullptr) const;
  DataArray* LiteralArray(const DataArray* where = nullptr) const;
  DataArray* Command(const DataArray* where = nullptr) const;
  DataNode* Var(const DataArray* where = nullptr) const;
  DataFunc* Func(const DataArray* where = nullptr) const;

  // Evaluating readers: Evaluate() then the literal reader.
  int Int(const DataArray* where = nullptr) const { return Evaluate().LiteralInt(where); }
  float Float(const DataArray* where = nullptr) const { return Evaluate().LiteralFloat(where); }
  Symbol Sym(const DataArray* where = nullptr) const { return Evaluate().LiteralSym(where); }
  const char* Str(const DataArray* where = nullptr) const { return Evaluate().LiteralStr(where); }
  DataArray* Array(const DataArray* where = nullptr) const {
    return Evaluate().LiteralArray(where);
  }
  // The evaluated symbol, or a symbol made from the evaluated text.
  Symbol ForceSym(const DataArray* where = nullptr) const;
  // An object node's object; otherwise the text names an object in the current directory (its
  // parents, then the main directory). Null when absent.
  Cvn::Object* GetObj(const DataArray* where = nullptr) const;
  template <class T>
  T* Obj(const DataArray* where = nullptr) const {
    return dynamic_cast<T*>(GetObj(where));
  }
  // Evaluated: symbols and strings are not null when they have text, globs when they have
  // bytes, every other kind when its payload is not 0.
  bool NotNull() const;

  // Same kinds: strings by text, others by payload. Across kinds: an object's name against a
  // text; a string's text against a symbol's; a float against an integer numerically.
  bool operator==(const DataNode& n) const;
  bool operator!=(const DataNode& n) const { return !(*this == n); }
  // The whole payload, as "the same value" for Contains and Remove.
  bool SamePayload(const DataNode& n) const { return mValue.raw == n.mValue.raw; }

  // The printed form (DataPrint.cpp): compact prints texts plain, otherwise symbols quoted and
  // strings in double quotes, as the reader reads them back.
  void Print(TextStream& s, bool compact) const;

  // The binary form: the kind as an int32, then the payload by kind (DataBinary.h).
  void Save(BinStream& s) const;
  // False (with a notice) when the stream holds no well-formed node; the node is then integer 0.
  bool Load(BinStream& s);

  // A symbol's or a well-formed string's text; null for any other node. Never a notice.
  const char* TextOrNull() const;

 private:
  friend class DataArray;
  friend class DataArrayPtr;
  struct Adopt {};
  DataNode(DataArray* array, DataType type, Adopt) : mValue{.raw = 0}, mType(type) {
    mValue.array = array;
  }

  void AddArrayRef() const;
  void ReleaseArray() const;
  const DataNode& EvaluateSlow() const;
  int IntMismatch(const DataArray* where) const;
  float FloatMismatch(const DataArray* where) const;
  Symbol SymSlow(const DataArray* where) const;
  void Print(TextStream& s, bool compact, int depth) const;

  union Value {
    int32_t integer;
    float real;
    DataNode* var;
    DataFunc* func;
    Cvn::Object* object;
    const char* symbol;
    DataArray* array;
    uint64_t raw;
  } mValue;
  DataType mType;
};

// A list of nodes (a list, command or property path), or for strings and globs a block of bytes;
// remembers the file and line it came from. Reference-counted: made with one reference.
class DataArray {
 public:
  static const int kMaxNodes = 32767;
  // Printing, cloning and comparing stop at arrays nested this deep: deeper nesting is hostile or
  // broken data, refused rather than allowed to exhaust the stack.
  static constexpr int kMaxNestDepth = 200;

  explicit DataArray(int n);
  // A byte array (a string's or glob's storage) holding a copy of n bytes.
  DataArray(const void* bytes, int n);
  DataArray(const DataArray&) = delete;
  DataArray& operator=(const DataArray&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  void AddRef() {
    if (mRefs < INT16_MAX) mRefs++;
  }
  // At 32767 references the count sticks and the array lives for the rest of the run.
  void Release() {
    if (mRefs < INT16_MAX && --mRefs <= 0) Destroy(this);
  }
  int RefCount() const { return mRefs; }

  // Nodes; negative for a byte array of -Size() bytes.
  int Size() const { return mSize; }
  Symbol File() const { return mFile; }
  int Line() const { return mLine; }
  void SetFileLine(Symbol file, int line) {
    mFile = file;
    mLine = int16_t(line);
  }
  // The reserved field: 0 when made or resized; the binary form keeps it.
  int Deprecated() const { return mDeprecated; }
  void SetDeprecated(int v) { mDeprecated = int16_t(v); }
  // The file that the binary loader gives the arrays it reads.
  static void SetFile(Symbol file) { sFile = file; }
  static Symbol sFile;

  // Node i; past the end a notice and a scratch integer 0 node.
  DataNode& Node(int i) {
    return unsigned(i) < unsigned(mSize) ? mNodes[i] : OutOfRange(i);
  }
  const DataNode& Node(int i) const {
    return unsigned(i) < unsigned(mSize) ? mNodes[i] : OutOfRange(i);
  }
  // The bytes of a string or glob; null for a node array.
  const char* Bytes() const { return mSize < 0 ? reinterpret_cast<const char*>(mNodes) : nullptr; }

  const DataNode& Evaluate(int i) const { return Node(i).Evaluate(); }
  DataType Type(int i) const { return Node(i).Type(); }
  int Int(int i) const { return Node(i).Int(this); }
  float Float(int i) const { return Node(i).Float(this); }
  Symbol Sym(int i) const { return Node(i).Sym(this); }
  Symbol ForceSym(int i) const { return Node(i).ForceSym(this); }
  const char* Str(int i) const { return Node(i).Str(this); }
  DataArray* Array(int i) const { return Node(i).Array(this); }
  DataArray* Command(int i) const { return Node(i).Command(this); }
  DataNode* Var(int i) const { return Node(i).Var(this); }
  Cvn::Object* GetObj(int i) const { return Node(i).GetObj(this); }
  template <class T>
  T* Obj(int i) const {
    return Node(i).Obj<T>(this);
  }
  int LiteralInt(int i) const { return Node(i).LiteralInt(this); }
  float LiteralFloat(int i) const { return Node(i).LiteralFloat(this); }
  Symbol LiteralSym(int i) const { return Node(i).LiteralSym(this); }
  const char* LiteralStr(int i) const { return Node(i).LiteralStr(this); }

  void Insert(int i, const DataNode& n);
  // Copies every node of a before index i.
  void InsertNodes(int i, const DataArray* a);
  // Keeps the first min(old, n) nodes; new nodes are integer 0.
  void Resize(int n);
  void Remove(int i);
  // Removes the last node with the same payload.
  void Remove(const DataNode& n);
  bool Contains(const DataNode& n) const;

  // The first child list (kDataArray, not a command or property path) whose element 0 has the
  // key's payload. fail has no effect: absence is a null result.
  DataArray* FindArray(int key, bool fail = true) const;
  DataArray* FindArray(Symbol key, bool fail = true) const;
  DataArray* FindArray(Symbol key1, Symbol key2) const;
  DataArray* FindArray(Symbol key1, Symbol key2, Symbol key3) const;
  DataArray* FindArray(Symbol key1, const char* key2) const;
  // Element 1 of the keyed child list into out; false (and out unchanged) when absent.
  bool FindData(Symbol key, const char*& out, bool fail = true) const;
  bool FindData(Symbol key, String& out, bool fail = true) const;
  bool FindData(Symbol key, Symbol& out, bool fail = true) const;
  bool FindData(Symbol key, int& out, bool fail = true) const;
  bool FindData(Symbol key, float& out, bool fail = true) const;
  bool FindData(Symbol key, bool& out, bool fail = true) const;
  // Elements 1 to 4 as floats.
  bool FindData(Symbol key, Plane& out, bool fail = true) const;
  // Elements 1 to 3 red, green, blue; element 4 alpha, 1.0 when the list stops sooner.
  bool FindData(Symbol key, Cvn::Color& out, bool fail = true) const;
  int FindInt(Symbol key) const;

  // A new array of the same size. eval stores evaluated values; deep clones child lists (never
  // commands or property paths).
  DataArray* Clone(bool deep, bool eval) const;
  void SortNodes();

  // Runs a command: element 0 names a function, an object or a directory entry.
  DataNode Execute();
  // Runs a handler body from node first: an optional parameter list bound from args starting at
  // argOffset, then commands; the last node's value is the result.
  DataNode ExecuteScript(int first, Cvn::Object* self, const DataArray* args, int argOffset);

  void Print(TextStream& s, DataType type, bool compact) const;

  // The binary form (DataBinary.h): int16 count, int16 line, int16 reserved, then the nodes.
  // Load carries out the kept directives as it reads; false (with a notice) when the stream holds
  // no well-formed array, which is then left empty.
  void Save(BinStream& s) const;
  bool Load(BinStream& s);
  // A string's bytes (int32 length, no terminator) or a glob's (int16 negated length).
  void SaveGlob(BinStream& s, bool isString) const;
  bool LoadGlob(BinStream& s, bool isString);

 private:
  friend class DataNode;
  ~DataArray();
  static void Destroy(DataArray* a);
  DataNode& OutOfRange(int i) const;
  bool Mutable(const char* what) const;
  void SetNodes(DataNode* nodes, int n);
  void Print(TextStream& s, DataType type, bool compact, int depth) const;
  DataArray* Clone(bool deep, bool eval, int depth) const;

  DataNode* mNodes;
  Symbol mFile;
  int16_t mSize;
  int16_t mRefs;
  int16_t mLine;
  int16_t mDeprecated;
};

TextStream& operator<<(TextStream& s, const DataArray* a);

// Float to integer toward zero, saturating at the integer's range; NaN gives 0. Every float a
// script or its engine turns into an integer goes through it.
int TruncateToInt(float f);

// The sort order: by the kind of a. Numbers numerically, objects by name and texts without
// regard to case, arrays by their first elements; other kinds are equal.
int NodeCmp(const DataNode& a, const DataNode& b);

// Holds one array reference, released when the holder goes.
class DataArrayPtr {
 public:
  DataArrayPtr() : mData(new DataArray(0)) {}
  // Adds a reference; a null array gives an empty one.
  explicit DataArrayPtr(DataArray* a);
  template <class... Nodes>
    requires(sizeof...(Nodes) > 0)
  explicit DataArrayPtr(const DataNode& n0, const Nodes&... rest)
      : mData(new DataArray(int(1 + sizeof...(Nodes)))) {
    int i = 0;
    mData->Node(i++) = n0;
    ((mData->Node(i++) = DataNode(rest)), ...);
  }
  DataArrayPtr(const DataArrayPtr& p) : mData(p.mData) { mData->AddRef(); }
  DataArrayPtr& operator=(const DataArrayPtr& p);
  ~DataArrayPtr() { mData->Release(); }

  DataArray* operator->() const { return mData; }
  DataArray& operator*() const { return *mData; }
  DataArray* Ptr() const { return mData; }

 private:
  DataArray* mData;
};

// Global script variables: the value node of the named variable (made as integer 0 when absent;
// its address never changes).
DataNode* DataVariable(Symbol name);
bool DataVarExists(Symbol name);
// The name of the variable whose value node is var; "<null>" when none.
const char* DataVarName(const DataNode* var);
