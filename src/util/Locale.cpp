// Locale: token lookup and number forms with the default separators.
#include "util/Locale.h"

#include <cstdint>

#include "util/MakeString.h"

const char* Localize(Symbol token, bool* found) {
  if (found) *found = false;
  return token.Str();
}

const char* LocalizeSeparatedInt(int n) {
  // Digits from the last, a separator before every group of three, then the sign.
  char buf[32];
  char* p = buf + sizeof(buf);
  *--p = 0;
  uint32_t v = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  int digits = 0;
  do {
    if (digits && digits % 3 == 0) *--p = ',';
    *--p = char('0' + v % 10);
    v /= 10;
    digits++;
  } while (v);
  if (n < 0) *--p = '-';
  return MakeString("%s", p);
}

const char* LocalizeFloat(const char* fmt, float x) { return MakeString(fmt, x); }
