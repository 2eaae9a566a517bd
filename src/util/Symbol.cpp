// Symbol: interning through the global hash table of texts into the global string table.
#include "util/Symbol.h"

#include "platform/Debug.h"
#include "script/KeylessHash.h"
#include "util/StringTable.h"
#include "util/TextStream.h"

const char gNullStrText[1] = "";

namespace {
StringTable* gStringTable = nullptr;

// Empty slots are null, removed slots all ones.
KeylessHash<const char*, const char*>& HashTable() {
  static KeylessHash<const char*, const char*>* sTable = new KeylessHash<const char*, const char*>(
      0, nullptr, reinterpret_cast<const char*>(~uintptr_t(0)));
  return *sTable;
}
}  // namespace

Symbol::Symbol(const char* str) : mStr(gNullStr) {
  if (!str || !*str) return;
  KeylessHash<const char*, const char*>& table = HashTable();
  if (const char** found = table.Find(str)) {
    mStr = *found;
    return;
  }
  if (!gStringTable) [[unlikely]] {
    TheDebug.Notify(kNoticeSystem, "Symbol interned before Symbol::PreInit; making the tables now");
    PreInit(560000, 80000);
  }
  mStr = gStringTable->Add(str);
  table.Insert(mStr);
}

void Symbol::PreInit(int stringSize, int hashSize) {
  if (!gStringTable) {
    gStringTable = new StringTable(stringSize);
  } else {
    gStringTable->Reserve(stringSize);
  }
  KeylessHash<const char*, const char*>& table = HashTable();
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
