// DataRead: the script text scanner (longest match, earlier rule on ties), the parser with its
// preprocessor, and embedded-file reads.
#include "script/DataRead.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DataConditionals.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// Lists nested deeper than this are refused, an include's lists counting inside the includer's
// (the printer and the cloner stop at the same depth).
const int kMaxReadNesting = 200;
// Reads inside reads (includes, merges, reads from #autorun bodies); deeper is taken for a cycle.
const int kMaxNestedReads = 32;
// The longest string or symbol a text may hold.
const int kMaxTokenBytes = 32767;
// The most nodes a list holds.
const int kMaxElements = DataArray::kMaxNodes;

// ---- Reader state shared by every read ----------------------------------------------------

// The conditional stack of script reads: not reset between reads.
DataConditionals& Conditionals() {
  static auto* sStack = new DataConditionals;
  return *sStack;
}

int gNestedReads = 0;
// Lists open in every read under way: an include's lists nest inside the includer's.
int gOpenLists = 0;
// The file being read now, which embedded files are resolved against.
Symbol gReadFile;

// ---- Scanner ------------------------------------------------------------------------------

enum Token {
  kTokEnd,
  kTokError,
  kTokSkip,  // a word the scanner reported and dropped
  kTokInt,
  kTokFloat,
  kTokString,
  kTokSymbol,
  kTokQuotedSymbol,
  kTokVar,
  kTokUnhandled,
  kTokOpenList,
  kTokCloseList,
  kTokOpenCommand,
  kTokCloseCommand,
  kTokOpenProperty,
  kTokCloseProperty,
  kTokInclude,
  kTokIncludeOpt,
  kTokMerge,
  kTokIfdef,
  kTokUndef,
  kTokIfndef,
  kTokElse,
  kTokEndif,
  kTokDefine,
  kTokAutorun,
};

bool IsOpen(Token t) { return t == kTokOpenList || t == kTokOpenCommand || t == kTokOpenProperty; }
bool IsName(Token t) { return t == kTokSymbol || t == kTokQuotedSymbol; }

DataType KindOf(Token open) {
  return open == kTokOpenList ? kDataArray : open == kTokOpenCommand ? kDataCommand
                                                                      : kDataProperty;
}
char OpenChar(Token t) { return t == kTokOpenList ? '(' : t == kTokOpenCommand ? '{' : '['; }
char CloseChar(Token t) {
  return t == kTokCloseList ? ')' : t == kTokCloseCommand ? '}' : ']';
}
bool Matches(Token open, Token close) {
  return (open == kTokOpenList && close == kTokCloseList) ||
         (open == kTokOpenCommand && close == kTokCloseCommand) ||
         (open == kTokOpenProperty && close == kTokCloseProperty);
}

const char* DirectiveName(Token t) {
  switch (t) {
    case kTokInclude: return "#include";
    case kTokIncludeOpt: return "#include_opt";
    case kTokMerge: return "#merge";
    case kTokIfdef: return "#ifdef";
    case kTokUndef: return "#undef";
    case kTokIfndef: return "#ifndef";
    case kTokElse: return "#else";
    case kTokEndif: return "#endif";
    case kTokDefine: return "#define";
    case kTokAutorun: return "#autorun";
    default: return "";
  }
}

// Character classes: separators end words; a NUL byte is taken for a space (with a notice).
enum : uint8_t { kSep = 1, kDigit = 2, kHex = 4 };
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
inline bool Sep(char ch) { return kChars.c[uint8_t(ch)] & kSep; }
inline bool Digit(char ch) { return kChars.c[uint8_t(ch)] & kDigit; }
inline bool HexDigit(char ch) { return kChars.c[uint8_t(ch)] & kHex; }

class Scanner {
 public:
  Scanner(const char* bytes, int size, Symbol file)
      : mP(bytes), mEnd(bytes + size), mFile(file), mLine(1) {}

  // The next token; its text (unquoted, unescaped, NUL-terminated) is in Text().
  Token Next() {
    if (mPushed) {
      mPushed = false;
      return mLast;
    }
    mLast = Scan();
    return mLast;
  }
  // Gives the last token back: the next call returns it again.
  void PushBack() { mPushed = true; }

  const char* Text() const { return mText.c_str(); }
  int Int() const { return mInt; }
  float Float() const { return mFloat; }
  int Line() const { return mLine; }
  Symbol File() const { return mFile; }

  void Notify(const char* msg) const { Notify(msg, mLine); }
  void Notify(const char* msg, int line) const {
    TheDebug.Notify(kNoticeScript, "%s (%s, line %d)", msg, mFile, line);
  }

 private:
  Token Scan();
  Token Quoted(const char* close, bool isString);
  bool SkipComment();
  Token Word(const char* w);
  Token Number(const char* w, bool& isNumber);
  void NoteNul() {
    if (!mNulNoted) Notify("NUL bytes in the text are ignored");
    mNulNoted = true;
  }

  const char* mP;
  const char* mEnd;
  Symbol mFile;
  int mLine;
  std::string mText;
  int mInt = 0;
  float mFloat = 0;
  Token mLast = kTokEnd;
  bool mPushed = false;
  bool mNulNoted = false;
};

Token Scanner::Scan() {
  for (;;) {
    if (mP >= mEnd) return kTokEnd;
    char c = *mP;
    switch (c) {
      case '\n':
        mLine++;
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
      if (close && close + 1 >= w) return Quoted(close, c == '"');
      if (!close && (c == '"' || w - mP > 1)) {
        Notify(c == '"' ? "a string is not closed" : "a quoted symbol is not closed");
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
    Token t = Word(w);
    if (t != kTokSkip) return t;
  }
}

Token Scanner::Quoted(const char* close, bool isString) {
  const char* p = mP + 1;
  if (close - p > kMaxTokenBytes) {
    Notify(MakeString("a %s is longer than %d bytes", isString ? "string" : "symbol",
                      kMaxTokenBytes));
    return kTokError;
  }
  mText.clear();
  for (; p < close; p++) {
    char ch = *p;
    if (ch == '\n') mLine++;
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
      Notify(MakeString("unknown escape \"\\%c\" in a string is kept as it is",
                        p[1] == '\n' ? ' ' : p[1]), mLine);
    }
    mText += ch;
  }
  mP = close + 1;
  return isString ? kTokString : kTokQuotedSymbol;
}

bool Scanner::SkipComment() {
  int line = mLine;
  for (const char* p = mP; p < mEnd; p++) {
    if (*p == '\n') {
      mLine++;
    } else if (*p == '*' && p + 1 < mEnd && p[1] == '/') {
      mP = p + 2;
      return true;
    }
  }
  Notify("a block comment is not closed", line);
  mP = mEnd;
  return false;
}

Token Scanner::Number(const char* w, bool& isNumber) {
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
      if (v > int64_t(INT32_MAX) + 1) {
        over = true;
        break;
      }
    }
    if (negative) v = -v;
    if (over || v > INT32_MAX || v < INT32_MIN) {
      Notify(MakeString("the integer %s does not fit in 32 bits", std::string(p, w).c_str()));
      v = negative ? INT32_MIN : INT32_MAX;
    }
    mInt = int32_t(v);
    return kTokInt;
  }
  // Float: digits (maybe none), a point, digits (maybe none), then an optional exponent.
  if (*d != '.') return kTokSymbol;
  d++;
  while (d < w && Digit(*d)) d++;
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
  if (std::isinf(float(v))) {
    Notify(MakeString("the float %s is out of range", mText.c_str()));
  }
  mFloat = float(v);
  return kTokFloat;
}

Token Scanner::Word(const char* w) {
  const char* p = mP;
  int n = int(w - p);
  if (n > kMaxTokenBytes) {
    Notify(MakeString("a word is longer than %d bytes", kMaxTokenBytes));
    return kTokError;
  }
  if (Digit(*p) || *p == '.' || *p == '+' || *p == '-') {
    bool isNumber;
    Token t = Number(w, isNumber);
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
      Token token;
    } kDirectives[] = {
        {"#include_opt", kTokIncludeOpt}, {"#include", kTokInclude}, {"#merge", kTokMerge},
        {"#ifdef", kTokIfdef},            {"#undef", kTokUndef},     {"#ifndef", kTokIfndef},
        {"#else", kTokElse},              {"#endif", kTokEndif},     {"#define", kTokDefine},
        {"#autorun", kTokAutorun},
    };
    for (const auto& d : kDirectives) {
      if (std::strlen(d.name) == size_t(n) && std::memcmp(p, d.name, size_t(n)) == 0) {
        return d.token;
      }
    }
    mText.assign(p, w);
    Notify(MakeString("unknown directive %s is skipped", mText.c_str()));
    return kTokSkip;
  }
  if (*p == '$' && n > 1) {
    mText.assign(p + 1, w);
    return kTokVar;
  }
  mText.assign(p, w);
  return kTokSymbol;
}

// ---- Parser -------------------------------------------------------------------------------

DataArray* ReadText(const char* bytes, int size, Symbol file, DataReadMode mode);

// name resolved against the directory of the file being read now.
std::string EmbeddedPath(const char* name) {
  const char* current = gReadFile.Null() ? "<unnamed>" : gReadFile.Str();
  return FileMakePath(FileGetPath(current), name);
}

class Reader {
 public:
  Reader(const char* bytes, int size, Symbol file, DataReadMode mode)
      : mScan(bytes, size, file), mMode(mode) {}

  DataArray* Read();

 private:
  // Parses the nodes up to the closer of open (kTokEnd at the top level) into a new array.
  DataArray* ParseArray(Token open, int openLine);
  // A nested array opened by open; null when it fails.
  DataArray* ParseChild(Token open);
  // One token of the array whose nodes begin at base; false when the array ends.
  bool ParseNode(Token open, int openLine, int base);
  bool Push(const DataNode& n);
  bool PushArray(Token open, DataType kind);
  void Directive(Token t, int base);
  void Refuse(Token t);
  Token Operand(Token directive, bool (*fits)(Token), const char* what);
  // The name after a directive.
  bool Name(Token directive, Symbol& name);
  // The bracketed body after a directive, as an array.
  bool Body(Token directive, DataArrayPtr& body);
  void Embed(Token t, Symbol name, int base);
  Token NextToken();
  void Fail() { mFailed = true; }

  Scanner mScan;
  DataReadMode mMode;
  std::vector<DataNode> mNodes;  // the nodes of every array being filled, innermost last
  bool mFailed = false;
  bool mEnded = false;  // a stray closer at the top level ends the read
};

DataArray* Reader::Read() {
  DataConditionals& conds = Conditionals();
  int condDepth = conds.Depth();
  DataArray* a = ParseArray(kTokEnd, 1);
  if (mMode == kDataReadScript) {
    if (!a) {
      conds.Truncate(condDepth);  // a failed read leaves no conditional behind
    } else if (conds.Depth() > condDepth) {
      mScan.Notify("#ifdef or #ifndef without #endif at the end of the text");
    }
  }
  return a;
}

// In a false conditional only the conditional directives and the end are acted on.
Token Reader::NextToken() {
  for (;;) {
    Token t = mScan.Next();
    if (mMode != kDataReadScript || t == kTokEnd || t == kTokError || t == kTokIfdef ||
        t == kTokIfndef || t == kTokElse || t == kTokEndif || !Conditionals().Skipping()) {
      return t;
    }
  }
}

DataArray* Reader::ParseArray(Token open, int openLine) {
  int base = int(mNodes.size());
  while (!mFailed && ParseNode(open, openLine, base)) {
  }
  if (mFailed) {
    mNodes.resize(size_t(base));
    return nullptr;
  }
  int n = int(mNodes.size()) - base;
  DataArray* a = new DataArray(n);
  for (int i = 0; i < n; i++) a->Node(i) = std::move(mNodes[size_t(base + i)]);
  mNodes.resize(size_t(base));
  a->SetFileLine(mScan.File(), openLine);
  return a;
}

bool Reader::Push(const DataNode& n) {
  if (mFailed) return false;
  mNodes.push_back(n);
  return true;
}

DataArray* Reader::ParseChild(Token open) {
  if (gOpenLists + 1 > kMaxReadNesting) {
    mScan.Notify(MakeString("lists are nested deeper than %d", kMaxReadNesting));
    Fail();
    return nullptr;
  }
  gOpenLists++;
  DataArray* a = ParseArray(open, mScan.Line());
  gOpenLists--;
  return a;
}

bool Reader::PushArray(Token open, DataType kind) {
  DataArray* child = ParseChild(open);
  if (!child) return false;
  Push(DataNode(child, kind));
  child->Release();
  return true;
}

bool Reader::ParseNode(Token open, int openLine, int base) {
  if (int(mNodes.size()) - base > kMaxElements) {
    mScan.Notify(MakeString("a list opened on line %d has more than %d elements", openLine,
                            kMaxElements));
    Fail();
    return false;
  }
  if (mEnded) return false;
  Token t = NextToken();
  switch (t) {
    case kTokError:
      Fail();
      return false;
    case kTokEnd:
      if (open != kTokEnd) {
        mScan.Notify(MakeString("'%c' opened on line %d is not closed", OpenChar(open), openLine));
        Fail();
      }
      return false;
    case kTokCloseList:
    case kTokCloseCommand:
    case kTokCloseProperty:
      if (open == kTokEnd) {
        mScan.Notify(MakeString("a stray '%c'; the rest of the text is not read", CloseChar(t)));
        mEnded = true;
      } else if (!Matches(open, t)) {
        mScan.Notify(MakeString("'%c' closes the '%c' opened on line %d", CloseChar(t),
                                OpenChar(open), openLine));
      }
      return false;
    case kTokInt:
      return Push(DataNode(mScan.Int()));
    case kTokFloat:
      return Push(DataNode(mScan.Float()));
    case kTokString:
      return Push(DataNode(mScan.Text()));
    case kTokVar:
      return Push(DataNode(DataVariable(mScan.Text())));
    case kTokUnhandled:
      return Push(DataNode(kDataUnhandled, 0));
    case kTokSymbol:
    case kTokQuotedSymbol: {
      Symbol s(mScan.Text());
      if (mMode == kDataReadScript) {
        if (DataArray* body = DataGetMacro(s)) {
          if (int(mNodes.size()) - base + body->Size() > kMaxElements) {
            mScan.Notify(MakeString("macro %s makes a list of more than %d elements", s,
                                    kMaxElements));
            Fail();
            return false;
          }
          DataArrayPtr keep(body);
          for (int i = 0; i < body->Size(); i++) mNodes.push_back(body->Node(i));
          return true;
        }
      }
      return Push(DataNode(s));
    }
    case kTokOpenList:
    case kTokOpenCommand:
    case kTokOpenProperty:
      PushArray(t, KindOf(t));
      return !mFailed;
    default:
      if (mMode == kDataReadDataOnly) {
        Refuse(t);
      } else {
        Directive(t, base);
      }
      return !mFailed;
  }
}

// The next token when it is the directive's operand (what names it); another token is given
// back, with a notice, to be read as usual.
Token Reader::Operand(Token directive, bool (*fits)(Token), const char* what) {
  Token t = mScan.Next();
  if (fits(t)) return t;
  if (t == kTokError) {
    Fail();
  } else {
    mScan.Notify(MakeString("%s needs %s", DirectiveName(directive), what));
    mScan.PushBack();
  }
  return kTokEnd;
}

bool Reader::Name(Token directive, Symbol& name) {
  if (Operand(directive, IsName, "a name") == kTokEnd) return false;
  name = Symbol(mScan.Text());
  return true;
}

bool Reader::Body(Token directive, DataArrayPtr& body) {
  Token open = Operand(directive, IsOpen, "a bracketed body");
  if (open == kTokEnd) return false;
  DataArray* a = ParseChild(open);
  if (!a) return false;
  body = DataArrayPtr(a);
  a->Release();
  return true;
}

// Outside input: the directive and its operands are dropped.
void Reader::Refuse(Token t) {
  mScan.Notify(MakeString("%s is refused in data-only text", DirectiveName(t)));
  Symbol name;
  DataArrayPtr body;
  switch (t) {
    case kTokDefine:
      if (Name(t, name)) Body(t, body);
      break;
    case kTokAutorun:
      Body(t, body);
      break;
    case kTokElse:
    case kTokEndif:
      break;
    default:
      Name(t, name);
      break;
  }
}

void Reader::Directive(Token t, int base) {
  bool compile = mMode == kDataReadCompile;
  Symbol name;
  DataArrayPtr body;
  DataConditionals& conds = Conditionals();
  switch (t) {
    case kTokDefine:
      if (!Name(t, name) || !Body(t, body)) return;
      if (compile) {
        Push(DataNode(name, kDataDefine));
        Push(DataNode(body.Ptr(), kDataArray));
      } else {
        DataSetMacro(name, body.Ptr());
      }
      return;
    case kTokUndef:
      if (!Name(t, name)) return;
      if (compile) {
        Push(DataNode(name, kDataUndef));
      } else {
        DataSetMacro(name, nullptr);
      }
      return;
    case kTokIfdef:
    case kTokIfndef:
      if (!Name(t, name)) {
        // Taken as false, so that a broken condition hides its text rather than showing it.
        if (!compile && !mFailed) conds.Push(false);
        return;
      }
      if (compile) {
        Push(DataNode(name, t == kTokIfdef ? kDataIfdef : kDataIfndef));
      } else {
        conds.Push((DataGetMacro(name) != nullptr) == (t == kTokIfdef));
      }
      return;
    case kTokElse:
    case kTokEndif:
      if (compile) {
        Push(DataNode(t == kTokElse ? kDataElse : kDataEndif, 0));
      } else if (!(t == kTokElse ? conds.Else() : conds.Endif())) {
        mScan.Notify(MakeString("%s without #ifdef or #ifndef is ignored", DirectiveName(t)));
      }
      return;
    case kTokInclude:
    case kTokIncludeOpt:
    case kTokMerge:
      if (!Name(t, name)) return;
      if (compile) {
        Push(DataNode(name, t == kTokMerge ? kDataMerge : kDataInclude));
      } else {
        Embed(t, name, base);
      }
      return;
    case kTokAutorun:
      if (!Body(t, body)) return;
      if (compile) {
        Push(DataNode(kDataAutorun, 0));
        Push(DataNode(body.Ptr(), kDataCommand));
      } else {
        body->Execute();
      }
      return;
    default:
      return;
  }
}

// An include appends the file's top-level nodes; a merge merges them into the nodes so far.
void Reader::Embed(Token t, Symbol name, int base) {
  int line = mScan.Line();
  std::string path = EmbeddedPath(name.Str());
  // Files are read in their binary form, as the disc holds them.
  DataArray* read = ReadEmbeddedFile(name.Str());
  if (!read) {
    if (t != kTokIncludeOpt) {
      mScan.Notify(MakeString("%s: cannot read \"%s\"", DirectiveName(t), path.c_str()), line);
    }
    return;
  }
  DataArrayPtr keep(read);
  read->Release();
  int have = int(mNodes.size()) - base;
  if (t != kTokMerge) {
    if (have + read->Size() > kMaxElements) {
      mScan.Notify(MakeString("%s of \"%s\" makes a list of more than %d elements",
                              DirectiveName(t), path.c_str(), kMaxElements), line);
      Fail();
      return;
    }
    for (int i = 0; i < read->Size(); i++) mNodes.push_back(read->Node(i));
    return;
  }
  DataArrayPtr filled(new DataArray(have));
  filled->Release();
  for (int i = 0; i < have; i++) filled->Node(i) = std::move(mNodes[size_t(base + i)]);
  mNodes.resize(size_t(base));
  DataMergeTags(filled.Ptr(), read);
  for (int i = 0; i < filled->Size(); i++) mNodes.push_back(filled->Node(i));
}

DataArray* ReadText(const char* bytes, int size, Symbol file, DataReadMode mode) {
  if (gNestedReads >= kMaxNestedReads) {
    TheDebug.Notify(kNoticeScript, "reads nested deeper than %d (an include cycle?); "
                               "\"%s\" is not read", kMaxNestedReads, file);
    return nullptr;
  }
  gNestedReads++;
  Symbol outer = gReadFile;
  gReadFile = file;
  DataArray* a = Reader(bytes, size, file, mode).Read();
  gReadFile = outer;
  gNestedReads--;
  return a;
}
}  // namespace

DataArray* DataReadStream(BinStream* stream, DataReadMode mode) {
  if (!stream) return nullptr;
  std::vector<char> bytes;
  while (!stream->Eof() && !stream->Fail() && bytes.size() < size_t(INT_MAX)) {
    char c;
    stream->Read(&c, 1);
    if (stream->Fail()) break;
    bytes.push_back(c);
  }
  return ReadText(bytes.data(), int(bytes.size()), Symbol(stream->Name()), mode);
}

DataArray* DataReadString(const char* text, DataReadMode mode) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > size_t(INT_MAX)) n = size_t(INT_MAX);
  static Symbol sUnnamed("<unnamed>");
  return ReadText(text, int(n), sUnnamed, mode);
}

DataArray* DataReadBuffer(const char* bytes, int size, const char* name, DataReadMode mode) {
  if (!bytes || size < 0) size = 0;
  return ReadText(bytes ? bytes : "", size, Symbol(name ? name : "<unnamed>"), mode);
}

DataArray* ReadEmbeddedFile(const char* name, bool fail) {
  if (!name || !*name) return nullptr;
  return DataReadFile(EmbeddedPath(name).c_str(), fail);
}
