// DataPrint: DataNode and DataArray printed as script text (compact, or in full with symbols and
// strings quoted and nested arrays indented), and the text files written from arrays.
#include "script/DataPrint.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/Object.h"
#include "util/String.h"
#include "util/TextStream.h"

namespace {
// The indentation of the array being printed in full.
int gIndent = 0;

// Indentation in runs, not one space per call: deep trees print long runs of spaces.
void Indent(TextStream& s, int n) {
  static const char kSpaces[] = "                                                                ";
  const int run = int(sizeof(kSpaces)) - 1;
  for (; n >= run; n -= run) s << kSpaces;
  // Points into the tail of kSpaces so that exactly n spaces remain before the terminator.
  if (n > 0) s << (kSpaces + run - n);
}

bool WriteWholeFile(const char* path, const char* text) {
  File* f = NewFile(path, kFileWrite | kFileCreate | kFileTruncate);
  if (!f) return false;
  int n = int(std::strlen(text));
  bool ok = f->Write(text, n) == n;
  // Flushing before the Fail test lets an error that shows up only then count as a failed write.
  f->Flush();
  ok = ok && !f->Fail();
  delete f;
  return ok;
}
}  // namespace

void DataNode::Print(TextStream& s, bool compact) const { Print(s, compact, 0); }

void DataNode::Print(TextStream& s, bool compact, int depth) const {
  switch (mType) {
    case kDataInt:
      s << mValue.integer;
      break;
    case kDataFloat:
      s << mValue.real;
      break;
    case kDataVar:
      // Variables are written by name, and commands and properties as their source, so printing
      // evaluates nothing.
      s << "$" << DataVarName(mValue.var);
      break;
    case kDataFunc:
      s << DataFuncName(mValue.func);
      break;
    case kDataObject:
      s << (mValue.object ? mValue.object->Name() : "<null>");
      break;
    case kDataSymbol:
      if (compact) {
        s << mValue.symbol;
      } else {
        s << "'" << mValue.symbol << "'";
      }
      break;
    case kDataString: {
      const char* t = TextOrNull();
      if (!t) t = "";
      if (compact) {
        s << t;
        break;
      }
      // A double quote inside is written as \q; the string itself is left alone.
      s << "\"";
      // Each pass writes the stretch before a quote and then \q, so a"b comes out as "a\qb". What
      // follows the last quote is written after the loop.
      for (const char* q; (q = std::strchr(t, '"')); t = q + 1) {
        // The stream takes terminated text, so the stretch before the quote has to be copied out.
        String piece;
        piece.reserve(unsigned(q - t));
        for (const char* c = t; c < q; c++) piece += *c;
        s << piece.c_str() << "\\q";
      }
      s << t << "\"";
      break;
    }
    case kDataUnhandled:
      s << "invalid";
      break;
    case kDataGlob:
      // A glob keeps its size as a negative mSize: -12 prints as <glob 12>.
      s << "<glob " << int32_t(mValue.array->mSize < 0 ? -mValue.array->mSize : 0) << ">";
      break;
    case kDataArray:
    case kDataCommand:
    case kDataProperty:
      // The node's type is passed along because it chooses the brackets, which the array does not
      // know itself.
      mValue.array->Print(s, mType, compact, depth);
      break;
    // The leading line feed puts a directive on a line of its own even inside a list printed on
    // one line.
    case kDataIfdef: s << "\n#ifdef " << mValue.symbol << "\n"; break;
    case kDataIfndef: s << "\n#ifndef " << mValue.symbol << "\n"; break;
    case kDataDefine: s << "\n#define " << mValue.symbol << "\n"; break;
    case kDataInclude: s << "\n#include " << mValue.symbol << "\n"; break;
    case kDataMerge: s << "\n#merge " << mValue.symbol << "\n"; break;
    case kDataUndef: s << "\n#undef " << mValue.symbol << "\n"; break;
    case kDataElse: s << "\n#else\n"; break;
    case kDataEndif: s << "\n#endif\n"; break;
    case kDataAutorun: s << "\n#autorun\n"; break;
  }
}

void DataArray::Print(TextStream& s, DataType type, bool compact) const {
  Print(s, type, compact, 0);
}

void DataArray::Print(TextStream& s, DataType type, bool compact, int depth) const {
  const char* open = type == kDataArray ? "(" : type == kDataCommand ? "{" :
                     type == kDataProperty ? "[" : "";
  const char* close = type == kDataArray ? ")" : type == kDataCommand ? "}" :
                      type == kDataProperty ? "]" : "";
  // Bounds the recursion, even for an array that contains itself. The brackets are still written,
  // around dots, so the enclosing text stays balanced.
  if (depth >= kMaxNestDepth) {
    TheDebug.Notify(kNoticeScript, "arrays nested deeper than %d are not printed%s",
                               kMaxNestDepth, DataWhere(this));
    s << open << "..." << close;
    return;
  }
  bool nested = false;
  for (int i = 0; i < mSize && !nested; i++) nested = mNodes[i].mType & kDataArray;
  // Only a full print of an array with arrays inside is spread over lines. (a (b c)) puts 'a' and
  // ('b' 'c') on lines of their own, indented by 3, while the inner list stays on one line.
  if (nested && !compact) {
    s << open << "\n";
    // gIndent is shared by all the nested calls, so each level must take back what it added; an
    // exit in between would shift everything printed later.
    gIndent += 3;
    for (int i = 0; i < mSize; i++) {
      Indent(s, gIndent);
      mNodes[i].Print(s, false, depth + 1);
      s << "\n";
    }
    gIndent -= 3;
    // Back at the outer indentation, the closing bracket lines up with the line that opened the
    // array.
    Indent(s, gIndent);
    s << close;
  } else {
    s << open;
    for (int i = 0; i < mSize; i++) {
      if (i) s << " ";
      mNodes[i].Print(s, compact, depth + 1);
    }
    s << close;
  }
}

TextStream& operator<<(TextStream& s, const DataArray* a) {
  if (a) {
    a->Print(s, kDataArray, false);
  } else {
    s << "<null>";
  }
  return s;
}

// The nodes are written without brackets around them, as top-level script text. A negative first
// starts at 0; a null array, or a first past the end, gives empty text.
bool DataWriteFile(const char* path, const DataArray* a, int first) {
  String text;
  if (a) {
    for (int i = std::max(first, 0); i < a->Size(); i++) {
      a->Node(i).Print(text, false);
      text << "\n";
    }
  }
  // The text is complete in memory before a file is opened, so printing the nodes never happens
  // with a half-written file.
  if (!path) {
    TheDebug << text.c_str();
    return true;
  }
  if (!WriteWholeFile(path, text.c_str())) {
    TheDebug.Notify(kNoticeScript, "cannot write \"%s\"", path);
    return false;
  }
  return true;
}
