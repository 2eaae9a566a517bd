// DataRead: the script text parser with its preprocessor (macros, conditionals, includes, merges
// and #autorun), over the scanner of DataScanner.h, each read with its own DataReadContext.
#include "script/DataRead.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DataConditionals.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DataScanner.h"
#include "util/BinStream.h"
#include "util/String.h"

namespace {
// Lists nested deeper than this are refused, an include's lists counting inside the includer's
// (the printer and the cloner stop at the same depth).
const int kMaxReadNesting = 200;
// Reads inside reads (includes, merges, reads from #autorun bodies); deeper is taken for a cycle.
const int kMaxNestedReads = 32;
// The most nodes a list holds.
const int kReadMaxElements = DataArray::kMaxNodes;

// The conditional stack of script reads: not reset between reads.
DataConditionals& ReadConditionals() {
  static auto* sStack = new DataConditionals;
  return *sStack;
}

// The innermost read under way, which a read begun inside it (by an #autorun body) sits in.
const DataReadContext* gInnermost = nullptr;

// ---- Tokens -------------------------------------------------------------------------------

bool IsOpen(DataToken t) { return t == kTokOpenList || t == kTokOpenCommand || t == kTokOpenProperty; }
bool IsName(DataToken t) { return t == kTokSymbol || t == kTokQuotedSymbol; }

DataType KindOf(DataToken open) {
  return open == kTokOpenList ? kDataArray : open == kTokOpenCommand ? kDataCommand
                                                                      : kDataProperty;
}
char OpenChar(DataToken t) { return t == kTokOpenList ? '(' : t == kTokOpenCommand ? '{' : '['; }
char CloseChar(DataToken t) {
  return t == kTokCloseList ? ')' : t == kTokCloseCommand ? '}' : ']';
}
bool Matches(DataToken open, DataToken close) {
  return (open == kTokOpenList && close == kTokCloseList) ||
         (open == kTokOpenCommand && close == kTokCloseCommand) ||
         (open == kTokOpenProperty && close == kTokCloseProperty);
}

const char* ReadDirectiveName(DataToken t) {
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

// ---- Parser -------------------------------------------------------------------------------

// name resolved against the directory of the text from.
std::string EmbeddedPath(Symbol from, const char* name) {
  const char* current = from.Null() ? "<unnamed>" : from.Str();
  return FileMakePath(FileGetPath(current), name);
}

// The file named relative to the text from, in its binary form.
DataArray* ReadEmbedded(Symbol from, const char* name) {
  if (!name || !*name) return nullptr;
  return DataReadFile(EmbeddedPath(from, name).c_str(), true);
}

class Reader {
 public:
  Reader(const char* bytes, int size, DataReadContext& ctx, DataReadMode mode)
      : mCtx(ctx), mScan(bytes, size, ctx), mMode(mode) {}

  DataArray* Read();

 private:
  // Parses the nodes up to the closer of open (kTokEnd at the top level) into a new array.
  DataArray* ParseArray(DataToken open, int openLine);
  // A nested array opened by open; null when it fails.
  DataArray* ParseChild(DataToken open);
  // One token of the array whose nodes begin at base; false when the array ends.
  bool ParseNode(DataToken open, int openLine, int base);
  bool Push(const DataNode& n);
  bool PushArray(DataToken open, DataType kind);
  void Directive(DataToken t, int base);
  void Refuse(DataToken t);
  DataToken Operand(DataToken directive, bool (*fits)(DataToken), const char* what);
  // The name after a directive.
  bool Name(DataToken directive, Symbol& name);
  // The bracketed body after a directive, as an array.
  bool Body(DataToken directive, DataArrayPtr& body);
  void Embed(DataToken t, Symbol name, int base);
  DataToken NextToken();
  void Fail() { mFailed = true; }

  DataReadContext& mCtx;
  DataScanner mScan;
  DataReadMode mMode;
  std::vector<DataNode> mNodes;  // the nodes of every array being filled, innermost last
  int mRefusedConditionals = 0;  // data-only: the refused conditionals being passed over
  bool mFailed = false;
  bool mEnded = false;  // a stray closer at the top level ends the read
};

DataArray* Reader::Read() {
  DataConditionals& conds = ReadConditionals();
  int condDepth = conds.Depth();
  DataArray* a = ParseArray(kTokEnd, 1);
  if (mMode == kDataReadScript) {
    if (!a) {
      conds.Truncate(condDepth);  // a failed read leaves no conditional behind
    } else if (conds.Depth() > condDepth) {
      mCtx.Notify("#ifdef or #ifndef without #endif at the end of the text");
    }
  }
  return a;
}

// In a false conditional only the conditional directives and the end are acted on. In data-only
// text a conditional is refused whole: its branches are passed over up to its #endif.
DataToken Reader::NextToken() {
  for (;;) {
    DataToken t = mScan.Next();
    if (mRefusedConditionals > 0) {
      if (t == kTokEnd || t == kTokError) return t;
      if (t == kTokIfdef || t == kTokIfndef) mRefusedConditionals++;
      if (t == kTokEndif) mRefusedConditionals--;
      continue;
    }
    if (mMode != kDataReadScript || t == kTokEnd || t == kTokError || t == kTokIfdef ||
        t == kTokIfndef || t == kTokElse || t == kTokEndif || !ReadConditionals().Skipping()) {
      return t;
    }
  }
}

DataArray* Reader::ParseArray(DataToken open, int openLine) {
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
  a->SetFileLine(mCtx.file, openLine);
  return a;
}

bool Reader::Push(const DataNode& n) {
  if (mFailed) return false;
  mNodes.push_back(n);
  return true;
}

DataArray* Reader::ParseChild(DataToken open) {
  if (mCtx.openLists + 1 > kMaxReadNesting) {
    mCtx.Notify("lists are nested deeper than %d", kMaxReadNesting);
    Fail();
    return nullptr;
  }
  mCtx.openLists++;
  DataArray* a = ParseArray(open, mCtx.line);
  mCtx.openLists--;
  return a;
}

bool Reader::PushArray(DataToken open, DataType kind) {
  DataArray* child = ParseChild(open);
  if (!child) return false;
  Push(DataNode(child, kind));
  child->Release();
  return true;
}

bool Reader::ParseNode(DataToken open, int openLine, int base) {
  if (int(mNodes.size()) - base > kReadMaxElements) {
    mCtx.Notify("a list opened on line %d has more than %d elements", openLine, kReadMaxElements);
    Fail();
    return false;
  }
  if (mEnded) return false;
  DataToken t = NextToken();
  switch (t) {
    case kTokError:
      Fail();
      return false;
    case kTokEnd:
      if (open != kTokEnd) {
        mCtx.Notify("'%c' opened on line %d is not closed", OpenChar(open), openLine);
        Fail();
      }
      return false;
    case kTokCloseList:
    case kTokCloseCommand:
    case kTokCloseProperty:
      if (open == kTokEnd) {
        mCtx.Notify("a stray '%c'; the rest of the text is not read", CloseChar(t));
        mEnded = true;
      } else if (!Matches(open, t)) {
        mCtx.Notify("'%c' closes the '%c' opened on line %d", CloseChar(t), OpenChar(open), openLine);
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
          if (int(mNodes.size()) - base + body->Size() > kReadMaxElements) {
            mCtx.Notify("macro %s makes a list of more than %d elements", s, kReadMaxElements);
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
DataToken Reader::Operand(DataToken directive, bool (*fits)(DataToken), const char* what) {
  DataToken t = mScan.Next();
  if (fits(t)) return t;
  if (t == kTokError) {
    Fail();
  } else {
    mCtx.Notify("%s needs %s", ReadDirectiveName(directive), what);
    mScan.PushBack();
  }
  return kTokEnd;
}

bool Reader::Name(DataToken directive, Symbol& name) {
  if (Operand(directive, IsName, "a name") == kTokEnd) return false;
  name = Symbol(mScan.Text());
  return true;
}

bool Reader::Body(DataToken directive, DataArrayPtr& body) {
  DataToken open = Operand(directive, IsOpen, "a bracketed body");
  if (open == kTokEnd) return false;
  DataArray* a = ParseChild(open);
  if (!a) return false;
  body = DataArrayPtr(a);
  a->Release();
  return true;
}

// Outside input: the directive and its operands are dropped.
void Reader::Refuse(DataToken t) {
  mCtx.Notify("%s is refused in data-only text", ReadDirectiveName(t));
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
    case kTokIfdef:
    case kTokIfndef:
      // Which branch is data cannot be told without the macros, which outside text never sees.
      Name(t, name);
      mRefusedConditionals = 1;
      break;
    default:
      Name(t, name);
      break;
  }
}

void Reader::Directive(DataToken t, int base) {
  bool compile = mMode == kDataReadCompile;
  Symbol name;
  DataArrayPtr body;
  DataConditionals& conds = ReadConditionals();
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
        mCtx.Notify("%s without #ifdef or #ifndef is ignored", ReadDirectiveName(t));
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
void Reader::Embed(DataToken t, Symbol name, int base) {
  int line = mCtx.line;
  std::string path = EmbeddedPath(mCtx.file, name.Str());
  // Files are read in their binary form, as the disc holds them.
  DataArray* read = ReadEmbedded(mCtx.file, name.Str());
  if (!read) {
    if (t != kTokIncludeOpt) {
      mCtx.NotifyAt(line, "%s: cannot read \"%s\"", ReadDirectiveName(t), path.c_str());
    }
    return;
  }
  DataArrayPtr keep(read);
  read->Release();
  int have = int(mNodes.size()) - base;
  if (t != kTokMerge) {
    if (have + read->Size() > kReadMaxElements) {
      mCtx.NotifyAt(line, "%s of \"%s\" makes a list of more than %d elements", ReadDirectiveName(t),
                    path.c_str(), kReadMaxElements);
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
  DataReadContext ctx(file, gInnermost);
  if (ctx.depth > kMaxNestedReads) {
    TheDebug.Notify(kNoticeScript, "reads nested deeper than %d (an include cycle?); \"%s\" is not read",
                    kMaxNestedReads, file);
    return nullptr;
  }
  gInnermost = &ctx;
  DataArray* a = Reader(bytes, size, ctx, mode).Read();
  gInnermost = ctx.outer;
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
  return ReadEmbedded(gInnermost ? gInnermost->file : Symbol(), name);
}
