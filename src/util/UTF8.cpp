// UTF8: one to three byte forms, decoded with their continuation bytes checked.
#include "util/UTF8.h"

#include <cstring>

#include "util/String.h"

namespace {
// Converts between UTF-8, 8-bit and 16-bit texts through one decoder and one encoder. DecodeUTF8
// advances by at least one byte even on malformed input, so the loops built on it reach the
// terminator. Encode adds no terminator; callers that need one write it themselves. The converters
// that take a size do nothing when dst is null or the size is not positive, and otherwise leave
// dst terminated.
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The UTF-8 of code into out (at least 3 bytes); returns the byte count.
int Encode(unsigned int code, char* out) {
  if (code < 0x80) {
    out[0] = char(code);
    return 1;
  }
  // Two bytes carry 11 bits: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  if (code < 0x800) {
    out[0] = char(0xC0 | (code >> 6));
    out[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  if (code <= 0xFFFF) {
    out[0] = char(0xE0 | (code >> 12));
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = '*';
  return 1;
}
}  // namespace

int DecodeUTF8(unsigned short& out, const char* p) {
  // Read as unsigned: where char is signed, a byte of 0x80 and above would be negative and pass
  // the one-byte test.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  unsigned char c = s[0];
  if (c < 0x80) {
    out = c;
    return 1;
  }
  // s[1] is read only after a lead byte, and s[2] only once s[1] proved a continuation, so a
  // terminator ends the reading.
  if (c >= 0xC0 && c <= 0xDF && Continuation(s[1])) {
    unsigned int code = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    // An overlong form falls through to '*': C1 81 would give 0x41, which fits in one byte.
    if (code >= 0x80) {
      out = (unsigned short)code;
      return 2;
    }
  } else if (c >= 0xE0 && c <= 0xEF && Continuation(s[1]) && Continuation(s[2])) {
    unsigned int code = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    if (code >= 0x800) {
      out = (unsigned short)code;
      return 3;
    }
  }
  out = '*';
  return 1;
}

int EncodeUTF8(String& out, unsigned int code) {
  char buf[4];
  int n = Encode(code, buf);
  buf[n] = 0;
  out = buf;
  return n;
}

int UTF8StrLen(const char* s) {
  if (!s) return 0;
  int n = 0;
  unsigned short c;
  while (*s) {
    s += DecodeUTF8(c, s);
    n++;
  }
  return n;
}

void UTF8toASCIIs(char* dst, int size, const char* src, char replacement) {
  if (!dst || size <= 0) return;
  int n = 0;
  unsigned short c;
  while (src && *src && n < size - 1) {
    src += DecodeUTF8(c, src);
    dst[n++] = c < 256 ? char(c) : replacement;
  }
  dst[n] = 0;
}

void ASCIItoUTF8(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  dst[0] = 0;
  int len = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); s && *s; s++) {
    char buf[3];
    int n = Encode(*s, buf);
    // Keeps room for the terminator and drops a character whole: with size 4 and len 2, a two-byte
    // character is left out.
    if (len + n >= size) break;
    std::memcpy(dst + len, buf, size_t(n));
    len += n;
    dst[len] = 0;
  }
}

void UTF8toUTF16(unsigned short* dst, const char* src) {
  unsigned short c;
  while (src && *src) {
    src += DecodeUTF8(c, src);
    *dst++ = c;
  }
  *dst = 0;
}

void UTF8toUTF16(unsigned short* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  int n = 0;
  unsigned short c;
  while (src && *src && n < size - 1) {
    src += DecodeUTF8(c, src);
    dst[n++] = c;
  }
  dst[n] = 0;
}

void UTF8toWChar_t(wchar_t* dst, const char* src) {
  unsigned short c;
  while (src && *src) {
    src += DecodeUTF8(c, src);
    *dst++ = wchar_t(c);
  }
  *dst = 0;
}

const char* WideCharToChar(const unsigned short* src) {
  static char sBuf[1024];
  if (!src) return nullptr;
  int n = 0;
  for (; src[n] && n < int(sizeof(sBuf)) - 1; n++) sBuf[n] = src[n] < 256 ? char(src[n]) : '*';
  sBuf[n] = 0;
  return sBuf;
}

void ASCIItoWideVector(std::vector<unsigned short>& out, const char* src) {
  out.clear();
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); s && *s; s++) out.push_back(*s);
}

void WideVectorToASCII(String& out, const std::vector<unsigned short>& src) {
  out = "";
  for (unsigned short u : src) out += u < 256 ? char(u) : '*';
}

int WideVectorToUTF8(const std::vector<unsigned short>& src, String& out) {
  out = "";
  int bytes = 0;
  for (unsigned short u : src) {
    char buf[4];
    // A 16-bit unit takes three bytes at most, which leaves the fourth for the terminator.
    int n = Encode(u, buf);
    buf[n] = 0;
    out += buf;
    bytes += n;
  }
  return bytes;
}

int UTF8ToLower(unsigned short code, char* out) {
  // 0xC9 becomes 0xE9, written as C3 A9; a code outside both ranges is encoded unchanged.
  if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDD)) code += 32;
  return Encode(code, out);
}

int UTF8ToUpper(unsigned short code, char* out) {
  if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFD)) code -= 32;
  return Encode(code, out);
}

void UTF8RemoveSpaces(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  int n = 0;
  bool space = false;
  const char* s = src ? src : "";
  while (*s == ' ') s++;
  // A size of 10 takes 7 bytes at most, since n = 7 leaves only 3.
  for (; *s && size - n >= 4; s++) {
    if (*s == ' ') {
      if (space) continue;
      space = true;
    } else {
      space = false;
    }
    dst[n++] = *s;
  }
  // Runs are already single here, so one step back is enough.
  if (n > 0 && dst[n - 1] == ' ') n--;
  dst[n] = 0;
}
