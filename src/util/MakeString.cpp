// FormatString: the engine's own printf-style formatter over a per-thread ring of buffers.
#include "util/MakeString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "util/String.h"

namespace {
const int kRingSize = 8;
const int kMaxField = FormatString::kBufSize - 1;

thread_local char gRing[kRingSize][FormatString::kBufSize];
thread_local int gNextBuf = 0;

char* NextBuf() {
  char* buf = gRing[gNextBuf];
  gNextBuf = (gNextBuf + 1) & (kRingSize - 1);
  return buf;
}

bool IsLetter(char c) { return c >= 65 && c <= 122; }
bool IsLength(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// One parsed conversion: flags, width, precision and its letter.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  bool hasPrec = false, refused = false;
  int width = 0;
  int prec = 0;
  char conv = 0;  // 0: no usable conversion
};
}  // namespace

struct FormatString::Value {
  enum Type { kSigned, kUnsigned, kDouble, kText, kPointer } type;
  bool wide = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  const char* s = "";
};

void TerminateMakeString() { gNextBuf = 0; }

FormatString::FormatString(const char* fmt) : mBuf(NextBuf()), mLen(0) {
  if (!fmt) fmt = "";
  size_t n = strnlen(fmt, kBufSize - 1);
  std::memcpy(mFmt, fmt, n);
  mFmt[n] = 0;
  mFmtEnd = mFmt + n;
  mSegStart = mFmt;
  UpdateType();
}

// Finds the current segment: literal text, one conversion, literal text up to the next
// conversion's '%'. "%%" is literal; the first letter (65..122) after a '%' ends the conversion
// and gives its kind.
void FormatString::UpdateType() {
  mType = kNone;
  mConvStart = nullptr;
  mSegEnd = mFmtEnd;
  for (const char* p = mSegStart; p < mFmtEnd; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      p++;
      continue;
    }
    const char* q = p + 1;
    while (q < mFmtEnd && !IsLetter(*q)) q++;
    if (q == mFmtEnd) return;  // a '%' with no letter after it is left as text
    mConvStart = p;
    mType = (*q == 'f' || *q == 'g') ? kFloat : *q == 's' ? kText : kInt;
    for (const char* r = q + 1; r < mFmtEnd; r++) {
      if (*r != '%') continue;
      if (r[1] == '%') {
        r++;
        continue;
      }
      mSegEnd = r;
      break;
    }
    return;
  }
}

void FormatString::Put(const char* s, int n) {
  n = std::min(n, kMaxField - mLen);
  if (n <= 0) return;
  std::memcpy(mBuf + mLen, s, size_t(n));
  mLen += n;
}

void FormatString::Pad(char c, int n) {
  n = std::min(n, kMaxField - mLen);
  if (n <= 0) return;
  std::memset(mBuf + mLen, c, size_t(n));
  mLen += n;
}

void FormatString::PutLiteral(const char* from, const char* to) {
  while (from < to) {
    const char* pct = static_cast<const char*>(std::memchr(from, '%', size_t(to - from)));
    if (!pct) {
      Put(from, int(to - from));
      return;
    }
    Put(from, int(pct - from) + 1);
    from = pct + 1;
    if (from < to && *from == '%') from++;
  }
}

namespace {
// Parses the conversion at p (its '%'), stopping before end; returns where its text ends.
const char* ParseSpec(const char* p, const char* end, Spec& sp) {
  const char* q = p + 1;
  bool sawWidth = false;
  for (; q < end && !IsLetter(*q); q++) {
    char c = *q;
    if (c >= '0' && c <= '9') {
      int& field = sp.hasPrec ? sp.prec : sp.width;
      if (c == '0' && !sp.hasPrec && !sawWidth) {
        sp.zero = true;
      } else {
        field = std::min(field * 10 + (c - '0'), kMaxField);
        if (!sp.hasPrec) sawWidth = true;
      }
    } else if (c == '.') {
      sp.hasPrec = true;
      sp.prec = 0;
    } else if (c == '-') {
      sp.left = true;
    } else if (c == '+') {
      sp.plus = true;
    } else if (c == ' ') {
      sp.space = true;
    } else if (c == '#') {
      sp.alt = true;
    } else if (c == '*') {
      sp.refused = true;
    }
  }
  while (q < end && IsLength(*q)) q++;
  if (q < end && IsLetter(*q)) {
    sp.conv = *q++;
  }
  return q;
}

int Digits(uint64_t v, int base, bool upper, char* out) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = set[v % unsigned(base)];
    v /= unsigned(base);
  } while (v);
  for (int i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  return n;
}

int64_t Truncate(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9.2e18) return INT64_MAX;
  if (f <= -9.2e18) return INT64_MIN;
  return int64_t(f);
}
}  // namespace

FormatString& FormatString::Write(const Value& v) {
  if (mType == kNone) return *this;
  PutLiteral(mSegStart, mConvStart);
  Spec sp;
  const char* after = ParseSpec(mConvStart, mSegEnd, sp);
  if (sp.refused || sp.conv == 'n') {
    TheDebug.Notify(kNoticeFormat, "%s", "%n and * are not allowed in a format; the conversion is skipped");
    sp.conv = 0;
  }

  // Field output: sign/prefix, zeros, body, padded to the width.
  auto field = [&](const char* prefix, int zeros, const char* body, int n, bool zeroPad) {
    int plen = int(std::strlen(prefix));
    int total = plen + zeros + n;
    int pad = std::max(sp.width - total, 0);
    if (!sp.left && !zeroPad) Pad(' ', pad);
    Put(prefix, plen);
    if (!sp.left && zeroPad) Pad('0', pad);
    Pad('0', zeros);
    Put(body, n);
    if (sp.left) Pad(' ', pad);
  };
  auto text = [&](const char* s, bool usePrec) {
    int n = usePrec && sp.hasPrec ? int(strnlen(s, size_t(sp.prec))) : int(std::strlen(s));
    field("", 0, s, n, false);
  };
  auto number = [&](Value::Type type, int64_t si, uint64_t ui, bool wide) {
    char conv = sp.conv;
    bool isSigned = conv == 'd' || conv == 'i';
    uint64_t mag;
    const char* sign = "";
    if (isSigned) {
      int64_t s = type == Value::kSigned ? si : int64_t(ui);
      if (!wide) s = int32_t(uint32_t(s));
      mag = s < 0 ? 0 - uint64_t(s) : uint64_t(s);
      sign = s < 0 ? "-" : sp.plus ? "+" : sp.space ? " " : "";
    } else {
      mag = type == Value::kSigned ? uint64_t(si) : ui;
      if (!wide) mag = uint32_t(mag);
    }
    int base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    char digits[24];
    int n = (sp.hasPrec && sp.prec == 0 && mag == 0) ? 0 : Digits(mag, base, conv == 'X', digits);
    int zeros = sp.hasPrec ? std::max(sp.prec - n, 0) : 0;
    if (conv == 'o' && sp.alt && zeros == 0 && (n == 0 || digits[0] != '0')) zeros = 1;
    const char* prefix = sign;
    if (sp.alt && mag != 0 && conv == 'x') prefix = "0x";
    if (sp.alt && mag != 0 && conv == 'X') prefix = "0X";
    field(prefix, zeros, digits, n, sp.zero && !sp.hasPrec);
  };
  auto real = [&](double f) {
    char fmt[16];
    int k = 0;
    fmt[k++] = '%';
    if (sp.left) fmt[k++] = '-';
    if (sp.plus) fmt[k++] = '+';
    if (sp.space) fmt[k++] = ' ';
    if (sp.alt) fmt[k++] = '#';
    if (sp.zero) fmt[k++] = '0';
    fmt[k++] = '*';
    if (sp.hasPrec) {
      fmt[k++] = '.';
      fmt[k++] = '*';
    }
    fmt[k++] = sp.conv;
    fmt[k] = 0;
    int room = kMaxField - mLen + 1;
    if (room <= 1) return;
    int n = sp.hasPrec ? std::snprintf(mBuf + mLen, size_t(room), fmt, sp.width, sp.prec, f)
                       : std::snprintf(mBuf + mLen, size_t(room), fmt, sp.width, f);
    if (n > 0) mLen += std::min(n, room - 1);
  };

  switch (sp.conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
      if (v.type == Value::kText) {
        text(v.s, false);
      } else if (v.type == Value::kDouble) {
        int64_t t = Truncate(v.f);
        number(Value::kSigned, t, 0, t < INT32_MIN || t > int64_t(UINT32_MAX));
      } else {
        number(v.type, v.i, v.u, v.wide || v.type == Value::kPointer);
      }
      break;
    case 'c': {
      char c = v.type == Value::kText     ? (*v.s)
               : v.type == Value::kDouble ? char(Truncate(v.f))
               : v.type == Value::kSigned ? char(v.i)
                                          : char(v.u);
      if (c) field("", 0, &c, 1, false);
      break;
    }
    case 's':
      if (v.type == Value::kText) {
        text(v.s, true);
      } else if (v.type == Value::kDouble) {
        sp.conv = 'g';
        sp.hasPrec = false;
        real(v.f);
      } else {
        sp.conv = v.type == Value::kPointer ? 'x' : v.type == Value::kSigned ? 'd' : 'u';
        sp.hasPrec = false;
        number(v.type, v.i, v.u, v.wide || v.type == Value::kPointer);
      }
      break;
    case 'p': {
      uint64_t u = v.type == Value::kPointer || v.type == Value::kUnsigned ? v.u
                   : v.type == Value::kSigned                             ? uint64_t(v.i)
                                                                          : 0;
      char digits[24];
      int n = Digits(u, 16, false, digits);
      field("0x", 0, digits, n, false);
      break;
    }
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      if (v.type == Value::kText) {
        text(v.s, false);
      } else {
        real(v.type == Value::kDouble   ? v.f
             : v.type == Value::kSigned ? double(v.i)
                                        : double(v.u));
      }
      break;
    case 0:
      break;
    default:
      TheDebug.Notify(kNoticeFormat, "unknown conversion letter; the conversion is skipped");
      break;
  }
  PutLiteral(after, mSegEnd);
  mSegStart = mSegEnd;
  UpdateType();
  return *this;
}

FormatString& FormatString::Signed(int64_t i, bool wide) {
  Value v{Value::kSigned};
  v.i = i;
  v.wide = wide;
  return Write(v);
}

FormatString& FormatString::Unsigned(uint64_t u, bool wide) {
  Value v{Value::kUnsigned};
  v.u = u;
  v.wide = wide;
  return Write(v);
}

FormatString& FormatString::operator<<(double f) {
  Value v{Value::kDouble};
  v.f = f;
  return Write(v);
}

FormatString& FormatString::operator<<(const char* s) {
  Value v{Value::kText};
  v.s = s ? s : "";
  return Write(v);
}

FormatString& FormatString::operator<<(const String& s) { return *this << s.c_str(); }

FormatString& FormatString::operator<<(Symbol s) { return *this << s.Str(); }

FormatString& FormatString::operator<<(const void* p) {
  Value v{Value::kPointer};
  v.u = uint64_t(reinterpret_cast<uintptr_t>(p));
  v.wide = true;
  return Write(v);
}

// A node is read as the conversion's kind says, never evaluated.
FormatString& FormatString::operator<<(const DataNode& n) {
  switch (mType) {
    case kInt:
      return Signed(n.LiteralInt(), false);
    case kFloat:
      return *this << double(n.LiteralFloat());
    case kText:
      return *this << n.LiteralStr();
    case kNone:
      break;
  }
  return *this;
}

FormatString& FormatString::Lead(const char* text) {
  if (text) Put(text, int(strnlen(text, kBufSize)));
  return *this;
}

const char* FormatString::Str() {
  Put(mSegStart, int(mFmtEnd - mSegStart));
  mSegStart = mFmtEnd;
  mType = kNone;
  mBuf[mLen] = 0;
  return mBuf;
}
