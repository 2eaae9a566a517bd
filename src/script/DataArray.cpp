// DataNode and DataArray: storage, checked readers, evaluation, execution, comparison and
// copying. The printed form is in DataPrint.cpp, the binary form in DataBinary.cpp.
#include "script/DataArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <strings.h>
#include <vector>

#include "math/Color.h"
#include "math/Geo.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/String.h"
#include "util/TextStream.h"

Symbol DataArray::sFile;

namespace {
// Nesting of commands being executed. Deeper nesting is hostile or broken data and is refused
// rather than allowed to exhaust the stack.
const int kMaxExecDepth = 1000;
// With its closing zero the longest string takes 32768 bytes. Stored as a negative count, that is
// -32768, the lowest value the 16-bit size can hold.
const int kMaxStringBytes = 32767;

// Nodes that live for the whole run and are never destroyed (the arrays they hold stay reachable).
template <int N>
union NodeStore {
  DataNode nodes[N];
  // A constant constructor makes the nodes ready before any static constructor runs, and the empty
  // destructor keeps them usable while the program shuts down.
  constexpr NodeStore() : nodes() {}
  ~NodeStore() {}
};

// The results of evaluated commands, used in a ring. A reference returned by EvaluateSlow holds
// until eight more commands have been evaluated, so a caller that needs the value longer must copy
// it.
constinit NodeStore<8> gEvalNode;
int gEvalIndex = 0;
constinit NodeStore<2> gScratch;  // 0: absent elements and failed reads; 1: a stand-in variable
int gExecDepth = 0;
// The commands being executed, outermost first (gExecDepth of them), and the script bodies
// running (a handler's statements), each with the depth it was entered at: what the debugger
// lists, steps through and sets breaks in.
DataArray* gCallStack[kMaxExecDepth];
struct ScriptBody {
  DataArray* array;
  int depth;
};
ScriptBody gBodies[kMaxExecDepth + 1];
int gNumBodies = 0;

// While an array is being destroyed on this thread, Destroy queues further arrays in the list
// instead of deleting them in place.
thread_local bool gDestroying = false;
thread_local std::vector<DataArray*> gPendingDestroy;

// Emptied on every call, so whatever a caller wrote through an earlier failed read is gone.
// References from two failed reads are the same node.
DataNode& Scratch() {
  gScratch.nodes[0] = DataNode();
  return gScratch.nodes[0];
}

const char* TextOf(const DataNode& n) { return n.TextOrNull(); }

// The directives that carry a name store it the way a symbol does, so the same readers serve them
// all.
bool HoldsSymbol(DataType t) {
  return t == kDataSymbol || t == kDataIfdef || t == kDataDefine || t == kDataInclude ||
         t == kDataMerge || t == kDataIfndef || t == kDataUndef;
}

// A short description of a node: its kind and, for plain values, the value.
const char* Describe(const DataNode& n) {
  switch (n.Type()) {
    case kDataInt:
      return MakeString("integer %d", n.LiteralInt());
    case kDataFloat:
      return MakeString("float %g", n.LiteralFloat());
    case kDataSymbol:
      return MakeString("symbol '%.40s'", n.LiteralSym());
    case kDataString: {
      const char* t = TextOf(n);
      return MakeString("string \"%.40s\"", t ? t : "");
    }
    default:
      return DataTypeName(n.Type());
  }
}

void Mismatch(const char* expected, const DataNode& found, const DataArray* where) {
  TheDebug.Notify(kNoticeScript, "expected %s, found %s%s", expected, Describe(found), DataWhere(where));
}

struct ExecDepth {
  // Makes no check of its own: Execute must compare gExecDepth with the limit before it creates
  // one, or the write would run past the stack.
  explicit ExecDepth(DataArray* command) { gCallStack[gExecDepth++] = command; }
  ~ExecDepth() { gExecDepth--; }
};

struct BodyFrame {
  // A body entered with the table full still runs but is not recorded. mPushed remembers this so
  // that the destructor removes only what was added.
  explicit BodyFrame(DataArray* body) : mPushed(gNumBodies <= kMaxExecDepth) {
    if (mPushed) gBodies[gNumBodies++] = {body, gExecDepth};
  }
  ~BodyFrame() {
    if (mPushed) gNumBodies--;
  }
  bool mPushed;
};

}  // namespace

int TruncateToInt(float f) {
  // The order matters: NaN fails both comparisons below and must not reach the cast. The float
  // 2147483647.0f is really 2147483648, so everything too large for an int is caught, and the next
  // float down, 2147483520, converts exactly.
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return int(f);
}

const char* DataWhere(const DataArray* a) {
  // An array with no recorded place gives an empty text, so messages can append the result without
  // testing it.
  if (!a || (a->File().Null() && a->Line() == 0)) return "";
  return MakeString(" (%s, line %d)", a->File(), a->Line());
}

const char* DataTypeName(DataType type) {
  switch (type) {
    case kDataInt: return "integer";
    case kDataFloat: return "float";
    case kDataVar: return "variable";
    case kDataFunc: return "function";
    case kDataObject: return "object";
    case kDataSymbol: return "symbol";
    case kDataUnhandled: return "unhandled";
    case kDataIfdef: return "#ifdef";
    case kDataElse: return "#else";
    case kDataEndif: return "#endif";
    case kDataArray: return "array";
    case kDataCommand: return "command";
    case kDataString: return "string";
    case kDataProperty: return "property path";
    case kDataGlob: return "glob";
    case kDataDefine: return "#define";
    case kDataInclude: return "#include";
    case kDataMerge: return "#merge";
    case kDataIfndef: return "#ifndef";
    case kDataAutorun: return "#autorun";
    case kDataUndef: return "#undef";
  }
  return "unknown kind";
}

// ---- DataNode -----------------------------------------------------------------------------

DataNode::DataNode(float f) : mValue{.raw = 0}, mType(kDataFloat) { mValue.real = f; }

DataNode::DataNode(DataNode* var) : mValue{.raw = 0}, mType(kDataVar) {
  mValue.var = var;
  if (!var) {
    TheDebug.Notify(kNoticeScript, "a variable node made without a variable");
    // Without its variable the node becomes the integer 0, so later reads find a valid kind and
    // follow no null pointer.
    mType = kDataInt;
  }
}

DataNode::DataNode(DataFunc* func) : mValue{.raw = 0}, mType(kDataFunc) {
  mValue.func = func;
  if (!func) {
    TheDebug.Notify(kNoticeScript, "a function node made without a function");
    mType = kDataInt;
  }
}

DataNode::DataNode(const char* text) : mValue{.raw = 0}, mType(kDataString) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > size_t(kMaxStringBytes)) {
    TheDebug.Notify(kNoticeScript, "a string of %d bytes is cut to %d", int(n),
                               kMaxStringBytes);
    n = kMaxStringBytes;
  }
  // The text goes into a byte array with room for its closing zero: "abc" makes one of size -4.
  // For a cut string the last byte copied is still part of the text, so the next line writes the
  // zero. The new array starts with one reference, which this node takes over, so none is added.
  DataArray* a = new DataArray(text, int(n) + 1);
  reinterpret_cast<char*>(a->mNodes)[n] = 0;
  mValue.array = a;
}

DataNode::DataNode(const String& text) : DataNode(text.c_str()) {}

DataNode::DataNode(DataArray* array, DataType type) : mValue{.raw = 0}, mType(type) {
  // Every kind whose payload is a counted array carries the kDataArray bit, and the assignments
  // test that bit to keep the count. A failed node must not keep such a kind, or releasing it
  // would follow a null pointer.
  if (!array || !(type & kDataArray)) {
    TheDebug.Notify(kNoticeScript, "a %s node made without an array", DataTypeName(type));
    mType = kDataInt;
    return;
  }
  mValue.array = array;
  array->AddRef();
}

DataNode::DataNode(const DataArrayPtr& ptr) : DataNode(ptr.Ptr(), kDataArray) {}

DataNode::DataNode(Symbol s, DataType type) : mValue{.raw = 0}, mType(type) {
  mValue.symbol = s.Str();
  if (!HoldsSymbol(type)) {
    TheDebug.Notify(kNoticeScript, "a %s node cannot hold a symbol", DataTypeName(type));
    mValue.raw = 0;
    mType = kDataInt;
  }
}

// The value is widened through uint32_t, so -1 is held as 0xFFFFFFFF with the upper bits clear.
// FindArray converts its integer key in the same way, and a key widened with its sign would not
// match.
DataNode::DataNode(DataType type, int value) : mValue{.raw = uint32_t(value)}, mType(type) {
  if (type != kDataInt && type != kDataUnhandled && type != kDataElse && type != kDataEndif &&
      type != kDataAutorun) {
    TheDebug.Notify(kNoticeScript, "a %s node needs its value", DataTypeName(type));
    mValue.raw = 0;
    mType = kDataInt;
  }
}

DataNode& DataNode::operator=(const DataNode& n) {
  if (this == &n) return *this;
  // The new reference is taken before the old one is dropped, so assigning a node the array it
  // already holds cannot bring the count to zero in between.
  if (n.mType & kDataArray) n.AddArrayRef();
  Value old = mValue;
  DataType oldType = mType;
  mValue = n.mValue;
  mType = n.mType;
  // Released last: the old array may hold n.
  if (oldType & kDataArray) old.array->Release();
  return *this;
}

DataNode& DataNode::operator=(DataNode&& n) noexcept {
  if (this == &n) return *this;
  Value old = mValue;
  DataType oldType = mType;
  mValue = n.mValue;
  mType = n.mType;
  // The source becomes the integer 0 and gives up its reference without a release. This has to
  // happen before the old array is released, since that may destroy the source.
  n.mValue.raw = 0;
  n.mType = kDataInt;
  if (oldType & kDataArray) old.array->Release();
  return *this;
}

// Gives the text without evaluating or reporting. Null means that the node is neither a symbol nor
// a string, or that its bytes do not end in zero. With size -4 the byte checked is at index 3.
const char* DataNode::TextOrNull() const {
  if (mType == kDataSymbol) return mValue.symbol;
  if (mType != kDataString) return nullptr;
  const DataArray* a = mValue.array;
  if (a->mSize == 0) return "";
  const char* b = a->Bytes();
  return b && b[-a->mSize - 1] == 0 ? b : nullptr;
}

void DataNode::AddArrayRef() const { mValue.array->AddRef(); }

void DataNode::ReleaseArray() const { mValue.array->Release(); }

const DataNode& DataNode::EvaluateSlow() const {
  if (mType == kDataCommand) {
    // The command runs before a slot is picked, since commands inside it use slots too. Picking
    // first could let one of them overwrite this result.
    DataNode result = mValue.array->Execute();
    DataNode& slot = gEvalNode.nodes[gEvalIndex];
    gEvalIndex = (gEvalIndex + 1) & 7;
    slot = std::move(result);
    return slot;
  }
  Cvn::Object* self = DataThis();
  if (!self) {
    String path;
    mValue.array->Print(path, kDataProperty, true);
    TheDebug.Notify(kNoticeScript, "property %s read with no current object%s", path,
                               DataWhere(mValue.array));
    return Scratch();
  }
  // The result refers to the object's own value, not to a copy, so it holds only as long as that
  // value does. An unknown property gives the scratch node.
  const DataNode* v = self->Property(mValue.array, true);
  return v ? *v : Scratch();
}

int DataNode::IntMismatch(const DataArray* where) const {
  Mismatch("an integer", *this, where);
  // The mismatch is reported, yet a float still gives its whole part: 2.9 reads as 2. Other kinds
  // give 0.
  return mType == kDataFloat ? TruncateToInt(mValue.real) : 0;
}

float DataNode::FloatMismatch(const DataArray* where) const {
  Mismatch("a number", *this, where);
  return 0.0f;
}

Symbol DataNode::SymSlow(const DataArray* where) const {
  if (HoldsSymbol(mType)) return Symbol(mValue.symbol, Symbol::Interned{});
  Mismatch("a symbol", *this, where);
  return Symbol();
}

// Accepts globs and named directives as well as symbols and strings. Where TextOrNull answers
// null, this reports the mismatch and gives an empty text.
const char* DataNode::LiteralStr(const DataArray* where) const {
  if (HoldsSymbol(mType)) return mValue.symbol;
  if (mType == kDataString || mType == kDataGlob) {
    const DataArray* a = mValue.array;
    if (a->mSize == 0) return "";
    const char* b = a->Bytes();
    if (b && b[-a->mSize - 1] == 0) return b;
  }
  Mismatch("a text", *this, where);
  return "";
}

DataArray* DataNode::LiteralArray(const DataArray* where) const {
  if (mType == kDataArray || mType == kDataCommand || mType == kDataProperty) return mValue.array;
  Mismatch("an array", *this, where);
  return nullptr;
}

DataArray* DataNode::Command(const DataArray* where) const {
  if (mType == kDataCommand) return mValue.array;
  Mismatch("a command", *this, where);
  return nullptr;
}

DataNode* DataNode::Var(const DataArray* where) const {
  if (mType == kDataVar) return mValue.var;
  Mismatch("a variable", *this, where);
  // A throwaway variable stands in, so the caller can read or write the result without a null
  // test. It is reset at each mismatch.
  gScratch.nodes[1] = DataNode();
  return &gScratch.nodes[1];
}

DataFunc* DataNode::Func(const DataArray* where) const {
  if (mType == kDataFunc) return mValue.func;
  Mismatch("a function", *this, where);
  return nullptr;
}

Symbol DataNode::ForceSym(const DataArray* where) const {
  const DataNode& n = Evaluate();
  if (n.mType == kDataSymbol) return Symbol(n.mValue.symbol, Symbol::Interned{});
  // A string is turned into a symbol here, while SymSlow refuses one with a notice.
  if (n.mType == kDataString) return Symbol(n.LiteralStr(where));
  Mismatch("a symbol or string", n, where);
  return Symbol();
}

Cvn::Object* DataNode::GetObj(const DataArray* where) const {
  const DataNode& n = Evaluate();
  if (n.mType == kDataObject) return n.mValue.object;
  if (n.mType == kDataSymbol || n.mType == kDataString) {
    const char* name = n.LiteralStr(where);
    // An empty name, or no directory to search, means no object and is not reported.
    if (!*name || !gDataDir) return nullptr;
    return gDataDir->FindObject(name, true);
  }
  Mismatch("an object", n, where);
  return nullptr;
}

// Tests the evaluated value by kind: a symbol or string is null when its text is empty, and a glob
// when it has no bytes. The rest are judged by their payload, so an array with no elements still
// counts as not null because its pointer is set.
bool DataNode::NotNull() const {
  const DataNode& n = Evaluate();
  switch (n.mType) {
    case kDataSymbol:
      return *n.mValue.symbol != 0;
    case kDataString: {
      const char* t = TextOf(n);
      return t && *t;
    }
    case kDataGlob:
      return n.mValue.array->mSize < 0;
    default:
      return n.mValue.raw != 0;
  }
}

bool DataNode::operator==(const DataNode& n) const {
  if (mType == n.mType) {
    // Within one kind the payloads are compared. Two arrays are equal only when they are the same
    // array, whatever they contain, and symbols match by their interned text's address. Strings
    // are compared by their characters.
    if (mType != kDataString) return mValue.raw == n.mValue.raw;
    const char *a = TextOf(*this), *b = TextOf(n);
    return a && b && std::strcmp(a, b) == 0;
  }
  if (mType == kDataObject || n.mType == kDataObject) {
    const DataNode& obj = mType == kDataObject ? *this : n;
    const DataNode& other = mType == kDataObject ? n : *this;
    const char* text = TextOf(other);
    // An object equals a symbol or string that spells its name. A null object has the empty name,
    // so it equals an empty text.
    const char* name = obj.mValue.object ? obj.mValue.object->Name() : "";
    return text && std::strcmp(name, text) == 0;
  }
  if (mType == kDataString || n.mType == kDataString) {
    const char *a = TextOf(*this), *b = TextOf(n);
    return a && b && std::strcmp(a, b) == 0;
  }
  if (mType == kDataFloat || n.mType == kDataFloat) {
    // Mixed numbers compare as floats, so the integer 2 equals 2.0. A float against any other kind
    // is never equal.
    bool numbers = (mType == kDataInt || mType == kDataFloat) &&
                   (n.mType == kDataInt || n.mType == kDataFloat);
    return numbers && LiteralFloat() == n.LiteralFloat();
  }
  return false;
}

// ---- DataArray ----------------------------------------------------------------------------

void* DataArray::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

void DataArray::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

// The creator owns the first reference. It must release it or pass it on, as Clone does with
// DataNode::Adopt. A count out of range is clamped after the notice, so the array is always
// usable.
DataArray::DataArray(int n) : mNodes(nullptr), mSize(0), mRefs(1), mLine(0), mDeprecated(0) {
  if (n < 0 || n > kMaxNodes) {
    TheDebug.Notify(kNoticeScript, "an array of %d nodes cannot be made", n);
    n = std::clamp(n, 0, int(kMaxNodes));
  }
  DataNode* nodes = static_cast<DataNode*>(MemOrPoolAlloc(n * int(sizeof(DataNode))));
  for (int i = 0; i < n; i++) new (&nodes[i]) DataNode();
  mNodes = nodes;
  mSize = int16_t(n);
}

DataArray::DataArray(const void* bytes, int n)
    : mNodes(nullptr), mSize(0), mRefs(1), mLine(0), mDeprecated(0) {
  if (n < 0 || n > kMaxStringBytes + 1) {
    TheDebug.Notify(kNoticeScript, "a byte array of %d bytes cannot be made", n);
    n = std::clamp(n, 0, kMaxStringBytes + 1);
  }
  void* storage = MemOrPoolAlloc(n);
  if (n) std::memcpy(storage, bytes, size_t(n));
  mNodes = static_cast<DataNode*>(storage);
  // The negative size marks the storage as bytes instead of nodes. Code that walks nodes must
  // check the sign first; loops up to mSize simply do not run.
  mSize = int16_t(-n);
}

DataArray::~DataArray() {
  if (mSize > 0) {
    for (int i = 0; i < mSize; i++) mNodes[i].~DataNode();
    MemOrPoolFree(mSize * int(sizeof(DataNode)), mNodes);
  } else if (mSize < 0) {
    MemOrPoolFree(-mSize, mNodes);
  }
}

// Arrays freed while another is being destroyed wait in a list, so that freeing a deeply nested
// tree never recurses.
void DataArray::Destroy(DataArray* a) {
  if (gDestroying) {
    gPendingDestroy.push_back(a);
    return;
  }
  gDestroying = true;
  delete a;
  // Each delete may queue more arrays. For A holding B holding C, deleting A queues B, and
  // deleting B queues C. The flag stays set until the list is empty, so the stack depth does not
  // grow with the nesting.
  while (!gPendingDestroy.empty()) {
    DataArray* b = gPendingDestroy.back();
    gPendingDestroy.pop_back();
    delete b;
  }
  gDestroying = false;
}

DataNode& DataArray::OutOfRange(int i) const {
  if (mSize < 0) {
    TheDebug.Notify(kNoticeScript, "node %d read from a byte array%s", i, DataWhere(this));
  } else {
    TheDebug.Notify(kNoticeScript, "no element %d in an array of %d%s", i, int(mSize),
                               DataWhere(this));
  }
  // The scratch node keeps the caller going after the notice: a write through it changes nothing
  // in this array.
  return Scratch();
}

bool DataArray::Mutable(const char* what) const {
  if (mSize >= 0) return true;
  TheDebug.Notify(kNoticeScript, "%s on a byte array%s", what, DataWhere(this));
  return false;
}

// Installs new node storage; the old nodes have been moved out or destroyed by the caller.
void DataArray::SetNodes(DataNode* nodes, int n) {
  DataNode* old = mNodes;
  int oldSize = mSize;
  mNodes = nodes;
  mSize = int16_t(n);
  mDeprecated = 0;
  // Frees the memory without running node destructors. The nodes were moved out by their bytes,
  // and destroying them here would release references the new storage now holds.
  MemOrPoolFree(oldSize * int(sizeof(DataNode)), old);
}

namespace {
DataNode* AllocNodes(int n) {
  return static_cast<DataNode*>(MemOrPoolAlloc(n * int(sizeof(DataNode))));
}
// Nodes move by their bytes: a move keeps the array reference where it was.
void MoveNodes(DataNode* to, const DataNode* from, int n) {
  if (n > 0) std::memcpy(static_cast<void*>(to), from, size_t(n) * sizeof(DataNode));
}
}  // namespace

void DataArray::Insert(int i, const DataNode& n) {
  if (!Mutable("insert")) return;
  if (i < 0 || i > mSize || mSize >= kMaxNodes) {
    // An index equal to the size is allowed and appends.
    TheDebug.Notify(kNoticeScript, "cannot insert at %d in an array of %d%s", i,
                               int(mSize), DataWhere(this));
    return;
  }
  DataNode copy(n);  // n may be one of this array's nodes
  DataNode* nodes = AllocNodes(mSize + 1);
  MoveNodes(nodes, mNodes, i);
  new (&nodes[i]) DataNode(std::move(copy));
  MoveNodes(nodes + i + 1, mNodes + i, mSize - i);
  SetNodes(nodes, mSize + 1);
}

void DataArray::InsertNodes(int i, const DataArray* a) {
  if (!a || a->mSize <= 0 || !Mutable("insert")) return;
  int add = a->mSize;
  if (i < 0 || i > mSize || mSize + add > kMaxNodes) {
    TheDebug.Notify(kNoticeScript, "cannot insert %d nodes at %d in an array of %d%s", add,
                               i, int(mSize), DataWhere(this));
    return;
  }
  DataNode* nodes = AllocNodes(mSize + add);
  // The copies are made while the old storage is still in place, so the source may be this very
  // array.
  for (int j = 0; j < add; j++) new (&nodes[i + j]) DataNode(a->mNodes[j]);
  MoveNodes(nodes, mNodes, i);
  MoveNodes(nodes + i + add, mNodes + i, mSize - i);
  SetNodes(nodes, mSize + add);
}

void DataArray::Resize(int n) {
  if (!Mutable("resize")) return;
  if (n < 0 || n > kMaxNodes) {
    TheDebug.Notify(kNoticeScript, "an array cannot hold %d nodes%s", n, DataWhere(this));
    return;
  }
  int keep = std::min(int(mSize), n);
  DataNode* old = mNodes;
  int oldSize = mSize;
  DataNode* nodes = AllocNodes(n);
  MoveNodes(nodes, old, keep);
  for (int j = keep; j < n; j++) new (&nodes[j]) DataNode();
  mNodes = nodes;
  mSize = int16_t(n);
  mDeprecated = 0;
  // The dropped nodes go last, when this array is whole again.
  for (int j = keep; j < oldSize; j++) old[j].~DataNode();
  MemOrPoolFree(oldSize * int(sizeof(DataNode)), old);
}

void DataArray::Remove(int i) {
  if (!Mutable("remove")) return;
  if (i < 0 || i >= mSize) {
    TheDebug.Notify(kNoticeScript, "no element %d to remove in an array of %d%s", i,
                               int(mSize), DataWhere(this));
    return;
  }
  // The move leaves the integer 0 in the slot, so the old storage can be dropped without losing or
  // doubling the reference.
  DataNode gone(std::move(mNodes[i]));  // released once the array is whole again
  DataNode* nodes = AllocNodes(mSize - 1);
  MoveNodes(nodes, mNodes, i);
  MoveNodes(nodes + i, mNodes + i + 1, mSize - i - 1);
  SetNodes(nodes, mSize - 1);
}

void DataArray::Remove(const DataNode& n) {
  // Searches from the end and removes one match, so among duplicates the last one goes.
  for (int i = mSize - 1; i >= 0; i--) {
    if (mNodes[i].SamePayload(n)) {
      Remove(i);
      return;
    }
  }
}

bool DataArray::Contains(const DataNode& n) const {
  for (int i = 0; i < mSize; i++) {
    if (mNodes[i].SamePayload(n)) return true;
  }
  return false;
}

DataArray* DataArray::FindArray(int key, bool fail) const {
  for (int i = 0; i < mSize; i++) {
    const DataNode& n = mNodes[i];
    if (n.mType != kDataArray) continue;
    const DataArray* child = n.mValue.array;
    // The key is compared with the payload of each child's first node, without evaluating it. The
    // first match wins, and empty children and byte arrays are passed over.
    if (child->mSize > 0 && child->mNodes[0].mValue.raw == uint32_t(key)) {
      return n.mValue.array;
    }
  }
  return nullptr;
}

DataArray* DataArray::FindArray(Symbol key, bool fail) const {
  // Symbols are interned, so equal names share one address and comparing addresses is enough.
  uint64_t raw = uint64_t(reinterpret_cast<uintptr_t>(key.Str()));
  for (int i = 0; i < mSize; i++) {
    const DataNode& n = mNodes[i];
    if (n.mType != kDataArray) continue;
    const DataArray* child = n.mValue.array;
    if (child->mSize > 0 && child->mNodes[0].mValue.raw == raw) return n.mValue.array;
  }
  return nullptr;
}

DataArray* DataArray::FindArray(Symbol key1, Symbol key2) const {
  DataArray* a = FindArray(key1);
  return a ? a->FindArray(key2) : nullptr;
}

DataArray* DataArray::FindArray(Symbol key1, Symbol key2, Symbol key3) const {
  DataArray* a = FindArray(key1, key2);
  return a ? a->FindArray(key3) : nullptr;
}

DataArray* DataArray::FindArray(Symbol key1, const char* key2) const {
  return FindArray(key1, Symbol(key2));
}

namespace {
// The keyed list when it has a value at element 1.
const DataArray* KeyedValue(const DataArray* a, Symbol key) {
  const DataArray* found = a->FindArray(key);
  // A missing key is silent, but a key that is present without a value is reported. Both count as
  // not found.
  if (found && found->Size() < 2) {
    TheDebug.Notify(kNoticeScript, "key '%s' has no value%s", key, DataWhere(found));
    return nullptr;
  }
  return found;
}

template <class T, class Read>
bool FindValue(const DataArray* self, Symbol key, T& out, Read read) {
  const DataArray* a = KeyedValue(self, key);
  // The output is written only when a value is found, so a caller can put its default there first
  // and ignore the result.
  if (a) out = read(a);
  return a;
}
}  // namespace

bool DataArray::FindData(Symbol key, const char*& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) { return a->Str(1); });
}

bool DataArray::FindData(Symbol key, String& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) { return a->Str(1); });
}

bool DataArray::FindData(Symbol key, Symbol& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) { return a->Sym(1); });
}

bool DataArray::FindData(Symbol key, int& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) { return a->Int(1); });
}

bool DataArray::FindData(Symbol key, float& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) { return a->Float(1); });
}

bool DataArray::FindData(Symbol key, bool& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) { return a->Int(1) != 0; });
}

bool DataArray::FindData(Symbol key, Plane& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) {
    return Plane(a->Float(1), a->Float(2), a->Float(3), a->Float(4));
  });
}

bool DataArray::FindData(Symbol key, Cvn::Color& out, bool fail) const {
  return FindValue(this, key, out, [](const DataArray* a) {
    // The key is element 0, so a colour of three components makes a list of size 4 and gets alpha
    // 1. A fifth element gives the alpha.
    return Cvn::Color(a->Float(1), a->Float(2), a->Float(3), a->Size() < 5 ? 1.0f : a->Float(4));
  });
}

int DataArray::FindInt(Symbol key) const {
  const DataArray* a = FindArray(key);
  if (!a) {
    TheDebug.Notify(kNoticeScript, "no key '%s'%s", key, DataWhere(this));
    return 0;
  }
  return a->Int(1);
}

DataArray* DataArray::Clone(bool deep, bool eval) const { return Clone(deep, eval, 0); }

DataArray* DataArray::Clone(bool deep, bool eval, int depth) const {
  DataArray* c;
  if (mSize < 0) {
    c = new DataArray(mNodes, -mSize);
  } else {
    c = new DataArray(int(mSize));
    // Evaluating may run commands that change this array, so every step reads it afresh.
    for (int i = 0; i < c->mSize && i < mSize; i++) {
      const DataNode& src = eval ? mNodes[i].Evaluate() : mNodes[i];
      // Only plain arrays are cloned in depth. Commands and property paths stay shared with the
      // original, so a change made inside one shows in both.
      if (deep && src.mType == kDataArray) {
        if (depth >= DataArray::kMaxNestDepth) {
          TheDebug.Notify(kNoticeScript, "arrays nested deeper than %d are shared, not "
                                     "cloned%s", DataArray::kMaxNestDepth, DataWhere(this));
          c->mNodes[i] = src;
        } else {
          // The inner clone already carries one reference. Adopting it hands that reference to the
          // node; adding another would leave the clone alive for good.
          c->mNodes[i] =
              DataNode(src.mValue.array->Clone(deep, eval, depth + 1), kDataArray, DataNode::Adopt{});
        }
      } else {
        c->mNodes[i] = src;
      }
    }
  }
  c->mFile = mFile;
  c->mLine = mLine;
  return c;
}

namespace {
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int NodeCmp(const DataNode& a, const DataNode& b, int depth);

// Comparison reads what each node holds and nothing else, so that any mix of kinds sorts
// without a notice.
float NumberOf(const DataNode& n) {
  return n.Type() == kDataInt || n.Type() == kDataFloat ? n.LiteralFloat() : 0.0f;
}

const char* NameOrText(const DataNode& n) {
  if (n.Type() == kDataObject) {
    Cvn::Object* o = n.GetObj();
    return o ? o->Name() : "";
  }
  const char* t = TextOf(n);
  return t ? t : "";
}

// The kind of the first node decides how both are read. A text compared as a number counts as 0,
// and a number compared as a text is empty. Texts are compared without regard to case.
int NodeCmp(const DataNode& a, const DataNode& b, int depth) {
  switch (a.Type()) {
    case kDataInt:
    case kDataFloat: {
      float x = NumberOf(a), y = NumberOf(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    case kDataObject:
    case kDataSymbol:
    case kDataString:
      return Sign(strcasecmp(NameOrText(a), NameOrText(b)));
    case kDataArray: {
      if (depth >= DataArray::kMaxNestDepth) return 0;
      const DataArray* x = a.LiteralArray();
      const DataArray* y = b.Type() == kDataArray ? b.LiteralArray() : nullptr;
      // An array compares by its first element, so keyed lists sort by key. An empty one has none,
      // and sizes decide instead: against a node that is not an array it gives 0 - 1, so it sorts
      // first.
      if (x->Size() <= 0 || (y && y->Size() <= 0)) {
        return Sign(x->Size() - (y ? y->Size() : 1));
      }
      return NodeCmp(x->Node(0), y ? y->Node(0) : b, depth + 1);
    }
    default:
      return 0;
  }
}
}  // namespace

int NodeCmp(const DataNode& a, const DataNode& b) { return NodeCmp(a, b, 0); }

void DataArray::SortNodes() {
  // Nodes that compare equal keep their order. Byte arrays have a negative size and are left
  // alone.
  if (mSize <= 0) return;
  // A merge sort: it stays within the array whatever the comparison answers.
  std::stable_sort(mNodes, mNodes + mSize,
                   [](const DataNode& a, const DataNode& b) { return NodeCmp(a, b) < 0; });
}

DataNode DataArray::Execute() {
  if (mSize <= 0) return DataNode();
  if (gExecDepth >= kMaxExecDepth) {
    TheDebug.Notify(kNoticeScript, "commands nested deeper than %d; not run%s",
                               kMaxExecDepth, DataWhere(this));
    return DataNode();
  }
  ExecDepth depth(this);
  // Held while it runs: the command may drop the last other reference to itself.
  DataArrayPtr self(this);
  // The debugger stops before the first command at or above the depth it steps to.
  if (gPreExecuteFunc && gExecDepth <= gPreExecuteLevel) {
    DataFunc* hook = gPreExecuteFunc;
    // Cleared before the call, so commands the hook itself runs do not stop again. The hook has to
    // be set anew for the next stop.
    gPreExecuteFunc = nullptr;
    hook(this);
  }
  const DataNode& head = mNodes[0].Evaluate();
  switch (head.mType) {
    case kDataFunc:
      return head.mValue.func(this);
    case kDataSymbol: {
      Symbol name(head.mValue.symbol, Symbol::Interned{});
      if (gDataDir) {
        // An object of that name is tried before a function. If neither exists, the command
        // quietly gives a default node.
        if (Cvn::Object* o = gDataDir->FindObject(name.Str(), true)) return o->Handle(this, true);
      }
      if (DataFunc* f = DataFindFunc(name)) {
        // Once replaced, the name is no longer looked up, so an object given that name later does
        // not take this command over. The head may be this same node, which is why the name was
        // copied out first.
        mNodes[0] = DataNode(f);  // later runs call it directly
        return f(this);
      }
      return DataNode();
    }
    case kDataObject:
      return head.mValue.object ? head.mValue.object->Handle(this, true) : DataNode();
    case kDataString: {
      const char* name = TextOf(head);
      Cvn::Object* o = name && gDataDir ? gDataDir->FindObject(name, true) : nullptr;
      return o ? o->Handle(this, true) : DataNode();
    }
    default:
      return DataNode();
  }
}

DataNode DataArray::ExecuteScript(int first, Cvn::Object* self, const DataArray* args,
                                  int argOffset) {
  DataArrayPtr keep(this);
  int pushed = 0;
  bool bound = true;
  // An array in the first place is the parameter list only when something follows it. As the last
  // node it is the script's result.
  if (first >= 0 && first < mSize - 1 && mNodes[first].mType == kDataArray) {
    DataArrayPtr params(mNodes[first].mValue.array);
    for (int i = 0; i < params->Size(); i++) {
      const DataNode& p = params->Node(i);
      if (p.mType != kDataVar) {
        Mismatch("a parameter variable", p, params.Ptr());
        continue;
      }
      // Each successful push is counted and undone at the end, also when a later one fails. In
      // that case the body does not run.
      if (!DataPushVar(p.mValue.var)) {
        bound = false;
        break;
      }
      pushed++;
      DataNode value;
      if (args) {
        // Arguments are evaluated before the current object changes, so property paths in them
        // read the caller's object. Parameters are set one by one, so a later argument that uses
        // an earlier parameter's variable sees its new value.
        value = args->Evaluate(argOffset + i);
      } else {
        TheDebug.Notify(kNoticeScript, "handler parameter %d has no argument%s", i,
                                   DataWhere(this));
      }
      *p.mValue.var = std::move(value);
    }
    first++;
  }
  DataNode result;
  if (bound && first >= 0 && first < mSize) {
    BodyFrame body(this);
    // Held, so that a handler deleting the earlier current object leaves none to restore.
    ObjPtr<Cvn::Object> prev(nullptr, DataSetThis(self));
    // Runs every command but the last node, whose value is the result; other nodes here are
    // skipped. The size is read again at each step because a statement may change the script.
    for (int i = first; i < mSize - 1; i++) {
      if (mNodes[i].mType != kDataCommand) continue;
      const DataArray* statement = mNodes[i].mValue.array;
      mNodes[i].mValue.array->Execute();
      // A break put in before the statement while it ran (set_break) moves it on: it runs once.
      if (mNodes[i].mType == kDataCommand && mNodes[i].mValue.array == statement) continue;
      // Finds where the statement that just ran has moved to. If it ran at 3 and a break was put
      // in before it, it is now at 4, and the loop goes on from 5. If it is gone, the loop
      // continues from the next index.
      for (int j = i + 1; j < mSize - 1; j++) {
        if (mNodes[j].mType == kDataCommand && mNodes[j].mValue.array == statement) {
          i = j;
          break;
        }
      }
    }
    // The size is tested again because the statements may have emptied the script.
    if (mSize > 0) result = mNodes[mSize - 1].Evaluate();
    DataSetThis(prev);
  }
  while (pushed-- > 0) DataPopVar();
  return result;
}

// ---- The call stack ------------------------------------------------------------------------

int DataCallStackDepth() { return gExecDepth; }

DataArray* DataCallFrame(int i) { return i >= 0 && i < gExecDepth ? gCallStack[i] : nullptr; }

DataArray* DataCallFrameBody(int i, int& index) {
  index = -1;
  DataArray* command = DataCallFrame(i);
  if (!command) return nullptr;
  // The statements of frame i run from the innermost body entered at depth i.
  for (int b = gNumBodies - 1; b >= 0 && gBodies[b].depth >= i; b--) {
    if (gBodies[b].depth != i) continue;
    DataArray* body = gBodies[b].array;
    for (int n = 0; n < body->Size(); n++) {
      if (body->Type(n) == kDataCommand && body->Node(n).LiteralArray() == command) {
        index = n;
        return body;
      }
    }
    return nullptr;
  }
  return nullptr;
}

// ---- DataArrayPtr -------------------------------------------------------------------------

DataArrayPtr::DataArrayPtr(DataArray* a) : mData(a) {
  if (mData) {
    mData->AddRef();
  } else {
    // A null array is replaced by a new empty one, so mData is never null and can be used without
    // a test. The new array's first reference belongs to this pointer.
    mData = new DataArray(0);
  }
}

DataArrayPtr& DataArrayPtr::operator=(const DataArrayPtr& p) {
  // Adding before releasing keeps assignment to itself from freeing the array.
  p.mData->AddRef();
  mData->Release();
  mData = p.mData;
  return *this;
}

// ---- Variables ----------------------------------------------------------------------------

namespace {
// Lives for the whole run: the value nodes' addresses are held by variable nodes everywhere.
std::map<Symbol, DataNode>& Variables() {
  static auto* sVars = new std::map<Symbol, DataNode>;
  return *sVars;
}
}  // namespace

// Creates the variable when the name is new. Map entries do not move as others are added, so the
// address can be kept; DataVarExists tests a name without creating it.
DataNode* DataVariable(Symbol name) { return &Variables()[name]; }

bool DataVarExists(Symbol name) { return Variables().count(name) != 0; }

const char* DataVarName(const DataNode* var) {
  // Finds the name by the node's address, looking through all variables in turn, so it suits
  // messages better than frequent use.
  for (auto& [name, value] : Variables()) {
    if (&value == var) return name.Str();
  }
  return "<null>";
}
