// DataScanner: the scanner's rules: brackets, comments, strings and quoted symbols, numbers,
// directives, variables and symbols, each token taken by the longest match.
#include "script/DataScanner.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Character classes: separators end words; a NUL byte is taken for a space (with a notice).
enum : uint8_t { kSep = 1, kDigit = 2, kHex = 4 };
// The class bits combine: '7' is both a digit and a hexadecimal digit. Quotes, ';', '#' and '$'
// are not separators, so they stay part of a word that has already begun.
struct CharTable {
  uint8_t c[256] = {};
  constexpr CharTable() {
    for (unsigned char s : {' ', '\t', '\r', '\n', '(', ')', '{', '}', '[', ']', '\0'}) c[s] |= kSep;
    for (int d = '0'; d <= '9'; d++) c[d] |= kDigit | kHex;
    for (int h = 'a'; h <= 'f'; h++) c[h] |= kHex;
    for (int h = 'A'; h <= 'F'; h++) c[h] |= kHex;
  }
};
constexpr CharTable kChars;
// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
inline bool Sep(char ch) { return kChars.c[uint8_t(ch)] & kSep; }
inline bool Digit(char ch) { return kChars.c[uint8_t(ch)] & kDigit; }
inline bool HexDigit(char ch) { return kChars.c[uint8_t(ch)] & kHex; }
}  // namespace

// Skips blanks and comments, then returns one token. Brackets are taken at once; other text is
// measured up to the next separator, so that quotes and comment openers compete with a plain word
// by length. After an overlong token or an open quote mP has not moved, so a further call would
// meet the same fault.
DataToken DataScanner::Scan() {
  for (;;) {
    if (mP >= mEnd) return kTokEnd;
    char c = *mP;
    switch (c) {
      case '\n':
        mCtx.line++;
        mP++;
        continue;
      case ' ':
      case '\t':
      case '\r':
        mP++;
        continue;
      case '\0':
        NoteNul();
        mP++;
        continue;
      case '(': mP++; return kTokOpenList;
      case ')': mP++; return kTokCloseList;
      case '{': mP++; return kTokOpenCommand;
      case '}': mP++; return kTokCloseCommand;
      case '[': mP++; return kTokOpenProperty;
      case ']': mP++; return kTokCloseProperty;
      case ';': {
        // The line feed is left in place so that the next round counts it. A ';' inside a word
        // starts no comment: a;b is one symbol.
        const char* lf = static_cast<const char*>(std::memchr(mP, '\n', size_t(mEnd - mP)));
        mP = lf ? lf : mEnd;
        continue;
      }
      default:
        break;
    }
    const char* w = mP;
    while (w < mEnd && !Sep(*w)) w++;
    if (c == '"' || c == '\'') {
      const char* close =
          static_cast<const char*>(std::memchr(mP + 1, c, size_t(mEnd - mP - 1)));
      // The quoted form wins only if it reaches at least the end of the word. In "a"b the quotes
      // cover 3 characters and the word 4, so the whole becomes a symbol, quotes included.
      if (close && close + 1 >= w) return Quoted(close, c == '"');
      if (!close && (c == '"' || w - mP > 1)) {
        mCtx.Notify(c == '"' ? "a string is not closed" : "a quoted symbol is not closed");
        return kTokError;
      }
    } else if (c == '/' && mP + 1 < mEnd && mP[1] == '*') {
      // The opener takes every following character up to a star or a line feed; a longer word
      // (such as "/**/") is a symbol instead.
      const char* open = mP + 2;
      while (open < mEnd && *open != '*' && *open != '\n') open++;
      if (open >= w) {
        mP = open;
        if (!SkipComment()) return kTokError;
        continue;
      }
    }
    DataToken t = Word(w);
    if (t != kTokSkip) return t;
  }
}

// close is the first matching quote after the opening one, so a backslash cannot shield a quote; a
// string writes one as \q. The length limit applies to the raw bytes, before escapes shrink them.
DataToken DataScanner::Quoted(const char* close, bool isString) {
  const char* p = mP + 1;
  if (close - p > kDataMaxTokenBytes) {
    mCtx.Notify("a %s is longer than %d bytes", isString ? "string" : "symbol", kDataMaxTokenBytes);
    return kTokError;
  }
  mText.clear();
  for (; p < close; p++) {
    char ch = *p;
    if (ch == '\n') mCtx.line++;
    if (ch == '\0') {
      NoteNul();
      continue;
    }
    if (isString && ch == '\\' && p + 1 < close) {
      if (p[1] == 'n') {
        mText += '\n';
        p++;
        continue;
      }
      if (p[1] == 'q') {
        mText += '"';
        p++;
        continue;
      }
      // Only the backslash is added here; the next round handles the character after it, so a line
      // feed there is still counted.
      mCtx.Notify("unknown escape \"\\%c\" in a string is kept as it is", p[1] == '\n' ? ' ' : p[1]);
    }
    mText += ch;
  }
  mP = close + 1;
  return isString ? kTokString : kTokQuotedSymbol;
}

bool DataScanner::SkipComment() {
  // The opening line is remembered because mCtx.line has moved on to the end of the text when an
  // open comment is reported.
  int line = mCtx.line;
  for (const char* p = mP; p < mEnd; p++) {
    if (*p == '\n') {
      mCtx.line++;
    } else if (*p == '*' && p + 1 < mEnd && p[1] == '/') {
      mP = p + 2;
      return true;
    }
  }
  mCtx.NotifyAt(line, "a block comment is not closed");
  mP = mEnd;
  return false;
}

// Tries the whole word as a number; the returned token counts only if isNumber is set. mP is left
// for Word to move, so 0xFG or 1.5e can still become a symbol.
DataToken DataScanner::Number(const char* w, bool& isNumber) {
  const char* p = mP;
  int n = int(w - p);
  isNumber = false;
  // Hexadecimal: "0x" (lower-case x) and one or more digits; kept to 32 bits.
  if (n > 2 && p[0] == '0' && p[1] == 'x') {
    uint32_t v = 0;
    const char* d = p + 2;
    for (; d < w && HexDigit(*d); d++) {
      char ch = *d;
      int digit = ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
      // Higher digits are shifted out: 0xFFFFFFFF gives -1, and so does 0x1FFFFFFFF.
      v = (v << 4) | uint32_t(digit);
    }
    if (d == w) {
      isNumber = true;
      mInt = int32_t(v);
      return kTokInt;
    }
  }
  const char* d = p;
  if (d < w && (*d == '+' || *d == '-')) d++;
  const char* digits = d;
  while (d < w && Digit(*d)) d++;
  if (d == w) {
    if (d == digits) return kTokSymbol;  // a lone sign
    isNumber = true;
    bool negative = *p == '-';
    int64_t v = 0;
    bool over = false;
    for (const char* q = digits; q < w; q++) {
      v = v * 10 + (*q - '0');
      // One past INT32_MAX is let through so that -2147483648 fits; the check after the sign is
      // applied clamps a positive 2147483648 to 2147483647. Stopping here also keeps v from
      // overflowing on long runs of digits.
      if (v > int64_t(INT32_MAX) + 1) {
        over = true;
        break;
      }
    }
    if (negative) v = -v;
    if (over || v > INT32_MAX || v < INT32_MIN) {
      mCtx.Notify("the integer %s does not fit in 32 bits", std::string(p, w).c_str());
      v = negative ? INT32_MIN : INT32_MAX;
    }
    mInt = int32_t(v);
    return kTokInt;
  }
  // Float: digits (maybe none), a point, digits (maybe none), then an optional exponent.
  if (*d != '.') return kTokSymbol;
  d++;
  while (d < w && Digit(*d)) d++;
  // An exponent needs the point before it: 1.e5 is a float, 1e5 a symbol.
  if (d < w && (*d == 'e' || *d == 'E')) {
    const char* e = d + 1;
    if (e < w && (*e == '+' || *e == '-')) e++;
    const char* expDigits = e;
    while (e < w && Digit(*e)) e++;
    if (e == expDigits) return kTokSymbol;
    d = e;
  }
  if (d != w) return kTokSymbol;
  isNumber = true;
  mText.assign(p, w);
  double v = std::strtod(mText.c_str(), nullptr);  // a lone "." reads as 0
  // Checked after narrowing, since 1.0e39 fits a double but not a float. The notice does not stop
  // the token.
  if (std::isinf(float(v))) {
    mCtx.Notify("the float %s is out of range", mText.c_str());
  }
  mFloat = float(v);
  return kTokFloat;
}

DataToken DataScanner::Word(const char* w) {
  const char* p = mP;
  int n = int(w - p);
  if (n > kDataMaxTokenBytes) {
    mCtx.Notify("a word is longer than %d bytes", kDataMaxTokenBytes);
    return kTokError;
  }
  if (Digit(*p) || *p == '.' || *p == '+' || *p == '-') {
    bool isNumber;
    DataToken t = Number(w, isNumber);
    if (isNumber) {
      mP = w;
      return t;
    }
  }
  mP = w;
  if (n == 14 && std::memcmp(p, "kDataUnhandled", 14) == 0) return kTokUnhandled;
  if (*p == '#' && n > 1) {
    static const struct {
      const char* name;
      DataToken token;
    } kDirectives[] = {
        {"#include_opt", kTokIncludeOpt}, {"#include", kTokInclude}, {"#merge", kTokMerge},
        {"#ifdef", kTokIfdef},            {"#undef", kTokUndef},     {"#ifndef", kTokIfndef},
        {"#else", kTokElse},              {"#endif", kTokEndif},     {"#define", kTokDefine},
        {"#autorun", kTokAutorun},
    };
    for (const auto& d : kDirectives) {
      // Comparing the lengths as well keeps #include from matching #include_opt, whatever the
      // table order.
      if (std::strlen(d.name) == size_t(n) && std::memcmp(p, d.name, size_t(n)) == 0) {
        return d.token;
      }
    }
    mText.assign(p, w);
    mCtx.Notify("unknown directive %s is skipped", mText.c_str());
    // Scan drops this token and goes on, so the words after the directive are read as ordinary
    // content.
    return kTokSkip;
  }
  if (*p == '$' && n > 1) {
    mText.assign(p + 1, w);
    return kTokVar;
  }
  mText.assign(p, w);
  return kTokSymbol;
}
