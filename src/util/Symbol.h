// Symbol: an interned text, compared by the address of its one stored copy.
#pragma once

#include <cstring>

class DataNode;

// The empty text that every empty symbol holds.
extern const char gNullStrText[1];
inline constexpr const char* gNullStr = gNullStrText;

class Symbol {
 public:
  constexpr Symbol() : mStr(gNullStr) {}
  // Interns text; null and "" give the empty symbol. Main thread only.
  Symbol(const char* str);

  bool operator==(const Symbol& s) const { return mStr == s.mStr; }
  bool operator!=(const Symbol& s) const { return mStr != s.mStr; }
  // A null text equals only the empty symbol; otherwise the texts are compared.
  bool operator==(const char* s) const { return s ? std::strcmp(mStr, s) == 0 : mStr == gNullStr; }
  bool operator!=(const char* s) const { return !(*this == s); }
  // Identity order (the texts' addresses), for maps keyed by symbol.
  bool operator<(const Symbol& s) const { return mStr < s.mStr; }

  bool Null() const { return mStr == gNullStr; }
  const char* Str() const { return mStr; }

  // The symbol tables: text bytes of the first buffer and hash slots.
  static void PreInit(int stringSize, int hashSize);
  static void Init();
  static void Terminate();

 private:
  friend class DataNode;
  friend class DataArray;
  struct Interned {};
  // From a text already interned (a stored node payload): no lookup.
  constexpr Symbol(const char* interned, Interned) : mStr(interned) {}

  const char* mStr;
};
