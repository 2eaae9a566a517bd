// String: storage from the small-block allocator, capacity + 1 bytes; the length is scanned.
#include "util/String.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "util/MemMgr.h"

namespace {
// The text of every String of capacity 0; never written.
char gEmptyText[1] = "";

// The extra byte is for the terminator. Frees pass the same cap + 1, so mCap and mStr must change
// together.
char* NewStorage(unsigned int cap) { return static_cast<char*>(MemOrPoolAlloc(int(cap) + 1)); }
}  // namespace

String::String() : mCap(0), mStr(gEmptyText) {}

// The members must be set before the assignment, which reads both of them through reserve.
String::String(const char* str) : mCap(0), mStr(gEmptyText) { *this = str; }

String::String(Symbol sym) : mCap(0), mStr(gEmptyText) { *this = sym.Str(); }

String::String(const String& str) : TextStream(), mCap(0), mStr(gEmptyText) { *this = str; }

String::~String() {
  if (mCap) MemOrPoolFree(int(mCap) + 1, mStr);
}

int String::length() const { return int(std::strlen(mStr)); }

// Grows to exactly n, with no slack, and never shrinks. The mCap + 1 bytes copied include the old
// terminator, which for capacity 0 is the one byte of gEmptyText.
void String::reserve(unsigned int n) {
  if (n <= mCap) return;
  char* s = NewStorage(n);
  std::memcpy(s, mStr, mCap + 1);
  s[n] = 0;
  if (mCap) MemOrPoolFree(int(mCap) + 1, mStr);
  mStr = s;
  mCap = n;
}

// Cuts the text but never lengthens it: "abc" resized to 1 is "a", while resized to 8 it gets the
// room and still has length 3, because the old terminator stays.
void String::resize(unsigned int n) {
  reserve(n);
  // Capacity 0 means that mStr is the shared empty text, which must not be written.
  if (mCap) mStr[n] = 0;
}

String& String::operator=(const char* str) {
  if (str == mStr) return *this;
  if (!str || !*str) {
    resize(0);
    return *this;
  }
  // A text inside this storage fits without growing, so it stays valid through reserve.
  size_t len = std::strlen(str);
  reserve(unsigned(len));
  // The source may be a tail of this very text, so the ranges can overlap.
  std::memmove(mStr, str, len + 1);
  return *this;
}

String& String::operator=(const String& str) {
  if (&str == this) return *this;
  // Reserves the source's capacity, not its length, so the copy has at least as much room.
  reserve(str.mCap);
  if (mCap) std::memcpy(mStr, str.mStr, std::strlen(str.mStr) + 1);
  return *this;
}

String& String::operator+=(const char* str) {
  if (!str || !*str) return *this;
  size_t len = std::strlen(mStr), add = std::strlen(str);
  // When a string is appended to itself, reserve may free the storage that str points into; the
  // offset taken beforehand finds the same text in the new storage.
  bool inside = str >= mStr && str <= mStr + mCap;
  size_t offset = size_t(str - mStr);
  reserve(unsigned(len + add));
  if (inside) str = mStr + offset;
  // The terminator is written separately: in a self-append, the first byte moved lands on the
  // source's own terminator.
  std::memmove(mStr + len, str, add);
  mStr[len + add] = 0;
  return *this;
}

String& String::operator+=(char c) {
  if (!c) return *this;
  size_t len = std::strlen(mStr);
  reserve(unsigned(len + 1));
  mStr[len] = c;
  mStr[len + 1] = 0;
  return *this;
}

String String::operator+(const char* str) const {
  String s(*this);
  s += str;
  return s;
}

bool String::operator==(const char* str) const { return str && std::strcmp(mStr, str) == 0; }

bool String::operator==(const String& str) const { return std::strcmp(mStr, str.mStr) == 0; }

bool String::operator<(const String& str) const { return std::strcmp(mStr, str.mStr) < 0; }

int String::find(char c, int pos) const {
  // strchr would find the terminator when asked for character 0, so that search is refused. A pos
  // equal to the length is allowed and finds nothing.
  if (!c || pos < 0 || pos > length()) return -1;
  const char* p = std::strchr(mStr + pos, c);
  return p ? int(p - mStr) : -1;
}

int String::find(const char* s, int pos) const {
  if (!s || pos < 0 || pos > length()) return -1;
  const char* p = std::strstr(mStr + pos, s);
  return p ? int(p - mStr) : -1;
}

int String::find_first_of(const char* set, int pos) const {
  if (!set || pos < 0 || pos > length()) return -1;
  const char* p = std::strpbrk(mStr + pos, set);
  return p ? int(p - mStr) : -1;
}

int String::find_last_of(char c) const {
  if (!c) return -1;
  const char* p = std::strrchr(mStr, c);
  return p ? int(p - mStr) : -1;
}

int String::find_last_of(const char* set) const {
  if (!set) return -1;
  int best = -1;
  // The rightmost hit of all the set's characters wins; an empty set leaves -1.
  for (const char* c = set; *c; c++) best = std::max(best, find_last_of(*c));
  return best;
}

int String::rfind(const char* s) const {
  if (!s || !*s) return -1;
  int first = find_last_of(s[0]);
  if (first < 0) return -1;
  for (int i = 1; s[i]; i++) {
    if (find_last_of(s[i]) != first + i) return -1;
  }
  return first;
}

String String::substr(int pos) const { return substr(pos, INT_MAX); }

String String::substr(int pos, int n) const {
  String s;
  int len = length();
  if (pos < 0 || pos >= len || n <= 0) return s;
  // Comparing n with what is left, not adding it to pos, keeps INT_MAX from overflowing. The count
  // is at least 1 here, so s has storage of its own to write to.
  int count = std::min(n, len - pos);
  s.reserve(unsigned(count));
  std::memcpy(s.mStr, mStr + pos, size_t(count));
  s.mStr[count] = 0;
  return s;
}

int String::split(const char* separators, std::vector<String>& out) const {
  if (!separators) separators = "";
  const char* p = mStr;
  while (*p) {
    size_t skip = std::strspn(p, separators);
    p += skip;
    if (!*p) break;
    // After the skip, p stands on a non-separator, so n is at least 1 and no piece is empty:
    // ",a,,b" split at "," gives "a" and "b".
    size_t n = std::strcspn(p, separators);
    String piece;
    piece.reserve(unsigned(n));
    std::memcpy(piece.mStr, p, n);
    piece.mStr[n] = 0;
    out.push_back(piece);
    p += n;
  }
  return int(out.size());
}

void String::ToLower() {
  for (char* p = mStr; *p; p++) {
    // Bytes from 128 up, such as those of multi-byte UTF-8 characters, stay as they are; a
    // negative char must not reach tolower.
    if (static_cast<unsigned char>(*p) < 128) *p = char(std::tolower(*p));
  }
}

void String::ToUpper() {
  for (char* p = mStr; *p; p++) {
    if (static_cast<unsigned char>(*p) < 128) *p = char(std::toupper(*p));
  }
}

void String::ReplaceAll(char from, char to) {
  if (!from) return;
  for (char* p = mStr; *p; p++) {
    if (*p == from) *p = to;
  }
}

void String::replace(int pos, int n, const char* s) {
  if (!s) s = "";
  int len = length();
  pos = std::clamp(pos, 0, len);
  n = std::clamp(n, 0, len - pos);
  int slen = int(std::strlen(s));
  if (slen == 0 && n == 0) return;
  // Here n is at least 1, so the text is not empty and the storage is its own. Replacing 3
  // characters at 1 of "abcdef" with "X" moves "ef" and its terminator from 4 to 2.
  if (slen <= n) {
    // The new text goes in before the tail moves, since s may point into that tail.
    std::memmove(mStr + pos, s, size_t(slen));
    std::memmove(mStr + pos + slen, mStr + pos + n, size_t(len - pos - n + 1));
    return;
  }
  // Building the longer text apart keeps s readable even if it points into this string; after the
  // swap, t frees the old storage.
  String t;
  t.reserve(unsigned(len - n + slen));
  std::memcpy(t.mStr, mStr, size_t(pos));
  std::memcpy(t.mStr + pos, s, size_t(slen));
  std::memcpy(t.mStr + pos + slen, mStr + pos + n, size_t(len - pos - n + 1));
  swap(t);
}

void String::erase() {
  if (mCap) mStr[0] = 0;
}

void String::erase(int pos) {
  // A pos below the length implies a non-empty text, so the shared empty text is never written.
  if (pos >= 0 && pos < length()) mStr[pos] = 0;
}

void String::insert(int pos, int count, char c) {
  if (count <= 0 || !c) return;
  int len = length();
  pos = std::clamp(pos, 0, len);
  String t;
  t.reserve(unsigned(len + count));
  std::memcpy(t.mStr, mStr, size_t(pos));
  std::memset(t.mStr + pos, c, size_t(count));
  std::memcpy(t.mStr + pos + count, mStr + pos, size_t(len - pos + 1));
  swap(t);
}

void String::swap(String& str) {
  std::swap(mCap, str.mCap);
  // Capacity and pointer travel as a pair, so a string holding the shared empty text can be
  // swapped too.
  std::swap(mStr, str.mStr);
}

bool SearchReplace(const char* src, const char* pattern, const char* replacement, char* dst) {
  return SearchReplace(src, pattern, replacement, dst, INT_MAX);
}

bool SearchReplace(const char* src, const char* pattern, const char* replacement, char* dst,
                   int dstSize) {
  if (!dst || dstSize <= 0) return false;
  if (!src) src = "";
  if (!replacement) replacement = "";
  size_t plen = pattern ? std::strlen(pattern) : 0;
  size_t rlen = std::strlen(replacement);
  // Room for the terminator is set aside first; put then cuts each piece to what remains, so out
  // never passes the last byte.
  size_t room = size_t(dstSize) - 1;
  bool replaced = false;
  char* out = dst;
  auto put = [&](const char* p, size_t n) {
    n = std::min(n, room);
    std::memcpy(out, p, n);
    out += n;
    room -= n;
  };
  while (*src) {
    const char* hit = plen ? std::strstr(src, pattern) : nullptr;
    if (!hit) {
      put(src, std::strlen(src));
      break;
    }
    put(src, size_t(hit - src));
    put(replacement, rlen);
    replaced = true;
    // The scan resumes behind the match, so replaced text is not searched again: "aaa" with "aa"
    // replaced by "b" gives "ba".
    src = hit + plen;
  }
  *out = 0;
  return replaced;
}

bool StrNCopy(char* dst, const char* src, int n) {
  if (!dst || n <= 0) return false;
  if (!src) src = "";
  size_t len = std::strlen(src);
  // With n = 4, "abcd" is stored as "abc" and the result is false.
  size_t count = std::min(len, size_t(n) - 1);
  std::memcpy(dst, src, count);
  dst[count] = 0;
  return count == len;
}
