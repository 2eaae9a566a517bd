// Symbol: interning through the global hash table of texts into the global string table.
#include "util/Symbol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Debug.h"
#include "script/KeylessHash.h"
#include "util/HashString.h"
#include "util/StringTable.h"
#include "util/TextStream.h"

const char gNullStrText[1] = "";

namespace {
StringTable* gStringTable = nullptr;

// A slot holds the text's pointer with the low 16 bits of its hash check in the pointer's unused
// top bits: a probe compares the text only where the checks agree, so the slots it passes over
// cost no read of the string table.
struct SymbolSlot {
  uintptr_t mBits;
  bool operator==(const SymbolSlot& s) const { return mBits == s.mBits; }
};
constexpr int kCheckShift = 48;
constexpr uintptr_t kAddressMask = (uintptr_t(1) << kCheckShift) - 1;
static_assert(sizeof(uintptr_t) == 8, "the check rides in the top bits of a 64-bit pointer");

const char* KeyOf(const SymbolSlot& s) { return reinterpret_cast<const char*>(s.mBits & kAddressMask); }

SymbolSlot MakeSlot(const char* text) {
  uint32_t check;
  HashString(text, 1, &check);
  if (uintptr_t(text) > kAddressMask) [[unlikely]] {
    TheDebug.Fail("Symbol: a text's address leaves no room for its check");
    std::abort();
  }
  return {uintptr_t(text) | uintptr_t(check & 0xFFFF) << kCheckShift};
}
}  // namespace

template <>
struct KeyProbe<SymbolSlot> {
  explicit KeyProbe(const char* key) : mKey(key) {}
  int Home(int size) {
    uint32_t check;
    int home = HashString(mKey, size, &check);
    mCheck = uintptr_t(check & 0xFFFF) << kCheckShift;
    return home;
  }
  bool Matches(const SymbolSlot& s) const {
    return (s.mBits & ~kAddressMask) == mCheck && std::strcmp(KeyOf(s), mKey) == 0;
  }
  const char* mKey;
  uintptr_t mCheck = 0;
};

namespace {
using SymbolHash = KeylessHash<const char*, SymbolSlot>;

// Empty slots are null, removed slots all ones.
SymbolHash& HashTable() {
  static SymbolHash* sTable = new SymbolHash(0, SymbolSlot{0}, SymbolSlot{~uintptr_t(0)});
  return *sTable;
}
}  // namespace

Symbol::Symbol(const char* str) : mStr(gNullStr) {
  if (!str || !*str) return;
  SymbolHash& table = HashTable();
  if (SymbolSlot* found = table.Find(str)) {
    mStr = KeyOf(*found);
    return;
  }
  if (!gStringTable) [[unlikely]] {
    TheDebug.Notify(kNoticeSystem, "Symbol interned before Symbol::PreInit; making the tables now");
    PreInit(560000, 80000);
  }
  mStr = gStringTable->Add(str);
  table.Insert(MakeSlot(mStr));
}

void Symbol::PreInit(int stringSize, int hashSize) {
  if (!gStringTable) {
    gStringTable = new StringTable(stringSize);
  } else {
    gStringTable->Reserve(stringSize);
  }
  SymbolHash& table = HashTable();
  if (table.Size() < NextHashPrime(hashSize)) table.Resize(hashSize, nullptr);
}

void Symbol::Init() {
  if (!gStringTable) PreInit(560000, 80000);
}

void Symbol::Terminate() {
  delete gStringTable;
  gStringTable = nullptr;
  HashTable().Clear();
}

TextStream& TextStream::operator<<(Symbol sym) {
  Print(sym.Str());
  return *this;
}
