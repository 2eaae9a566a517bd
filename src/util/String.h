// String: the engine's owning, growable text; a TextStream, so printing into it appends.
#pragma once

#include <cstdint>
#include <vector>

#include "util/Symbol.h"
#include "util/TextStream.h"

class String : public TextStream {
 public:
  String();
  String(const char* str);
  String(Symbol sym);
  String(const String& str);
  ~String() override;

  String& operator=(const char* str);
  String& operator=(Symbol sym) { return *this = sym.Str(); }
  String& operator=(const String& str);

  String& operator+=(const char* str);
  String& operator+=(const String& str) { return *this += str.c_str(); }
  String& operator+=(char c);
  String operator+(const char* str) const;
  String operator+(const String& str) const { return *this + str.c_str(); }

  // A null text is unequal to every String.
  bool operator==(const char* str) const;
  bool operator!=(const char* str) const { return !(*this == str); }
  bool operator==(const String& str) const;
  bool operator!=(const String& str) const { return !(*this == str); }
  bool operator<(const String& str) const;

  const char* c_str() const { return mStr; }
  bool empty() const { return *mStr == 0; }
  // Scans for the terminator: there is no stored length.
  int length() const;
  unsigned int capacity() const { return mCap; }
  void reserve(unsigned int n);
  void resize(unsigned int n);

  char& operator[](int i) { return mStr[i]; }
  char operator[](int i) const { return mStr[i]; }
  // The character at length + i: -1 is the last one.
  char rindex(int i) const { return mStr[length() + i]; }

  int find(char c, int pos = 0) const;
  int find(const char* s, int pos = 0) const;
  int find_first_of(const char* set, int pos = 0) const;
  int find_last_of(char c) const;
  int find_last_of(const char* set) const;
  int rfind(const char* s) const;
  bool contains(const char* s) const { return find(s) != -1; }

  String substr(int pos) const;
  String substr(int pos, int n) const;
  // Appends every non-empty piece between separators to out; returns out's new size.
  int split(const char* separators, std::vector<String>& out) const;

  void ToLower();
  void ToUpper();
  void ReplaceAll(char from, char to);
  void replace(int pos, int n, const char* s);
  void erase();
  void erase(int pos);
  void erase(int pos, int n) { replace(pos, n, ""); }
  void insert(int pos, int count, char c);
  void insert(int pos, const char* s) { replace(pos, 0, s); }
  void swap(String& str);

  void Print(const char* text) override { *this += text; }

 private:
  unsigned int mCap;
  char* mStr;
};

// Writes src into dst with every occurrence of pattern replaced; true when one was. The caller
// sizes dst.
bool SearchReplace(const char* src, const char* pattern, const char* replacement, char* dst);
// The same, writing at most dstSize bytes with the terminator (a longer result is cut).
bool SearchReplace(const char* src, const char* pattern, const char* replacement, char* dst,
                   int dstSize);

// Copies at most n - 1 characters and terminates; true when all of src fitted.
bool StrNCopy(char* dst, const char* src, int n);
