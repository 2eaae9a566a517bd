// DataScanner: the script text scanner, cutting a text into tokens by the rule table of the text
// form (the longest match wins, the earlier rule on ties), and the context of one read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Debug.h"
#include "util/MakeString.h"
#include "util/Symbol.h"

// What one read of script text carries, passed down from the read to its scanner, its parser and
// the files it embeds: the text's name (embedded files resolve against it), the line the scanner
// is on, and how deep the read sits in the reads around it (includes, merges, reads made by
// #autorun bodies), whose open lists count toward its own.
struct DataReadContext {
  DataReadContext(Symbol textFile, const DataReadContext* around)
      : file(textFile),
        depth(around ? around->depth + 1 : 1),
        openLists(around ? around->openLists : 0),
        outer(around) {}

  Symbol file;
  int line = 1;
  int depth;      // this read and the reads around it
  int openLists;  // lists open in this read and the reads around it
  const DataReadContext* outer;

  // A notice about the text at the current line, or at the line given: "script: <text> (<file>,
  // line <n>)". The text is given as it stands; with values, it is a format for them.
  template <class... Args>
  void Notify(const char* fmt, const Args&... args) const {
    NotifyAt(line, fmt, args...);
  }
  template <class... Args>
  void NotifyAt(int at, const char* fmt, const Args&... args) const {
    TheDebug.Notify(kNoticeScript, "%s (%s, line %d)", MakeString(fmt, args...), file, at);
  }
};

enum DataToken {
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

// The longest string, quoted symbol or word a text may hold.
constexpr int kDataMaxTokenBytes = 32767;

class DataScanner {
 public:
  DataScanner(const char* bytes, int size, DataReadContext& ctx)
      : mP(bytes), mEnd(bytes + size), mCtx(ctx) {}

  // The next token; its text (unquoted, unescaped, NUL-terminated) is in Text().
  DataToken Next() {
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

 private:
  DataToken Scan();
  DataToken Quoted(const char* close, bool isString);
  bool SkipComment();
  DataToken Word(const char* w);
  DataToken Number(const char* w, bool& isNumber);
  void NoteNul() {
    if (!mNulNoted) mCtx.Notify("NUL bytes in the text are ignored");
    mNulNoted = true;
  }

  const char* mP;
  const char* mEnd;
  DataReadContext& mCtx;
  std::string mText;
  int mInt = 0;
  float mFloat = 0;
  DataToken mLast = kTokEnd;
  bool mPushed = false;
  bool mNulNoted = false;
};
