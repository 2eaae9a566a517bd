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

// A slot holds the text's pointer with the low 16 bits of its hash in the pointer's unused top
// bits: a probe compares the text only where the checks agree, so the slots it passes over cost no
// read of the string table.
//
// The hash is HashString's polynomial taken mod 2^64 instead of mod the slot count, which needs no
// division, mixed so that every byte reaches every bit: its high bits pick the home slot (a
// multiply, not a remainder) and its low bits make the check. Texts whose polynomials agree share
// both, as they do under HashString.
struct SymbolSlot {
  uintptr_t mBits;
  bool operator==(const SymbolSlot& s) const { return mBits == s.mBits; }
};
constexpr int kCheckShift = 48;
constexpr uintptr_t kAddressMask = (uintptr_t(1) << kCheckShift) - 1;
static_assert(sizeof(uintptr_t) == 8, "the check rides in the top bits of a 64-bit pointer");

const char* KeyOf(const SymbolSlot& s) { return reinterpret_cast<const char*>(s.mBits & kAddressMask); }

uint64_t TextHash(const char* text) {
  constexpr uint64_t kPow[9] = {1, 127, 16129, 2048383, 260144641, 33038369407ull,
                                4195872914689ull, 532875860165503ull, 67675234241018881ull};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  uint64_t h = 0;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t q = 0;
    for (int j = 0; j < 8; j++) q += p[j] * kPow[7 - j];
    h = h * kPow[8] + q;
  }
  for (size_t j = 0; j < n; j++) h = h * 127 + p[j];
  h ^= h >> 33;  // the finaliser of MurmurHash3
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

uintptr_t CheckOf(uint64_t hash) { return uintptr_t(hash & 0xFFFF) << kCheckShift; }

SymbolSlot MakeSlot(const char* text) {
  if (uintptr_t(text) > kAddressMask) [[unlikely]] {
    TheDebug.Fail(kNoticeSystem, "a symbol's text lies where its address leaves no room for its check");
    std::abort();
  }
  return {uintptr_t(text) | CheckOf(TextHash(text))};
}
}  // namespace

template <>
struct KeyProbe<SymbolSlot> {
  explicit KeyProbe(const char* key) : mKey(key), mHash(TextHash(key)), mCheck(CheckOf(mHash)) {}
  int Home(int size) const { return int((unsigned __int128)mHash * unsigned(size) >> 64); }
  bool Matches(const SymbolSlot& s) const {
    return (s.mBits & ~kAddressMask) == mCheck && std::strcmp(KeyOf(s), mKey) == 0;
  }
  const char* mKey;
  uint64_t mHash;
  uintptr_t mCheck;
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
