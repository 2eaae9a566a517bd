/*
 * Feeds text to the script reader and compares the shape of the resulting nodes and the notices
 * given on the way. Script mode acts on directives, compile mode keeps them as nodes, and
 * data-only mode refuses them. Macros and an open conditional carry over from one script read to
 * the next, so some cases rely on earlier ones and some tests clean up after themselves. An array
 * returned by a read belongs to the caller, who releases it; a failed read returns null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/DataPrint.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/BufStream.h"

namespace {
struct ReadCase {
  const char* text;
  const char* shape;
};

void ExpectShapes(const ReadCase* cases, size_t n, DataReadMode mode) {
  for (size_t i = 0; i < n; i++) {
    // A new catcher for each case ties a notice to the text that caused it.
    NoticeCatcher notices;
    EXPECT_EQ(ReadShape(cases[i].text, mode), cases[i].shape) << "text: " << cases[i].text;
    EXPECT_EQ(notices.Count(), 0) << "text: " << cases[i].text << " notice: " << notices.Last();
  }
}
}  // namespace

TEST(DataRead, ScannerRulesWithLongestMatch) {
  const ReadCase cases[] = {
      {"(a 1 2.5 \"x\")", "('a' 1 2.5f \"x\")"},
      {"{print $v}", "{'print' $v}"},
      {"[a b] kDataUnhandled kDataUnhandledX", "['a' 'b'] <unhandled> 'kDataUnhandledX'"},
      {"0xAF 0xaf 0x10 0XAF 0x 0xFFFFFFFF", "175 175 16 '0XAF' '0x' -1"},
      {"-5 +7 5. .5 1.5e3 2.5E-1 . -.", "-5 7 5f 0.5f 1500f 0.25f 0f 0f"},
      {"12abc 1.5e3x 1e5 + - # $ 1.2.3", "'12abc' '1.5e3x' '1e5' '+' '-' '#' '$' '1.2.3'"},
      {"\"ab\"cd 'q' 'a b' \"\" x\"y\"", "'\"ab\"cd' 'q' 'a b' \"\" 'x\"y\"'"},
      {"\"a\\qb\\nc\"", "\"a\"b\nc\""},
      {"a;not a comment\nb ;a comment ( \nc", "'a;not' 'a' 'comment' 'b' 'c'"},
      {"/**/ a/*b*/ /* c ) */ d /*\n*/ e", "'/**/' 'a/*b*/' 'd' 'e'"},
      {"{' x}", "{''' 'x'}"},
      {"' a) 'b", "' a) ' 'b'"},
      {"(a(b)c){d}[e]", "('a' ('b') 'c') {'d'} ['e']"},
  };
  // The whole token decides the kind: 1.5e3 is a float, while 1.5e3x and 1e5, which has no point,
  // are symbols. 0xFFFFFFFF fills all 32 bits and reads as -1.
  ExpectShapes(cases, std::size(cases), kDataReadScript);
}

TEST(DataRead, ArraysKeepTheirFileAndOpeningLine) {
  // By line: (a) is on 1, (b) on 3 after a comment that spans 2 and 3, (c) on 5 after a string
  // that spans 4 and 5, and (e) on 7. The commented (d) adds no element, so with the string there
  // are five.
  const char text[] = "(a)\n/* x\n y */ (b)\n\"s\nt\" (c)\n ; (d)\n(e)";
  DataArray* a = DataReadBuffer(text, int(sizeof(text) - 1), "t.dta");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Size(), 5);
  EXPECT_EQ(a->File(), Symbol("t.dta"));
  EXPECT_EQ(a->Line(), 1);
  EXPECT_EQ(a->Array(0)->Line(), 1);
  EXPECT_EQ(a->Array(1)->Line(), 3);
  EXPECT_EQ(a->Array(3)->Line(), 5);
  EXPECT_EQ(a->Array(4)->Line(), 7);
  EXPECT_EQ(a->Array(4)->File(), Symbol("t.dta"));
  a->Release();
}

TEST(DataRead, MacrosExpandOnceAndOnlyAfterTheirDefinition) {
  const ReadCase cases[] = {
      {"(kReadA) #define kReadA (1 2) (x kReadA)", "('kReadA') ('x' 1 2)"},
      {"#define kReadB (kReadC) #define kReadC (7) (kReadB kReadC)", "('kReadC' 7)"},
      {"#define kReadD ({+ 1 2}) kReadD #undef kReadD kReadD", "{'+' 1 2} 'kReadD'"},
      {"#define 'kReadE' (e) kReadE 'kReadE'", "'e' 'e'"},
  };
  // A body replaces its name element by element, so (x kReadA) becomes (x 1 2). The inserted
  // elements are not looked up again: kReadB leaves the symbol kReadC, although kReadC is defined
  // by then.
  ExpectShapes(cases, std::size(cases), kDataReadScript);
  EXPECT_EQ(DataGetMacro("kReadD"), nullptr);
  EXPECT_EQ(DataGetMacro("kReadA")->Size(), 2);
}

TEST(DataRead, ConditionalsSkipEveryTokenButTheirOwn) {
  const ReadCase cases[] = {
      {"#define kReadOn (1) #ifdef kReadOn a #else b #endif c", "'a' 'c'"},
      {"#ifdef kReadOff a #else b #endif c", "'b' 'c'"},
      {"#ifndef kReadOff a #endif #ifndef kReadOn b #endif", "'a'"},
      {"#ifdef kReadOff ( ] #include x.dta #autorun {exit} #endif (d)", "('d')"},
      {"#ifdef kReadOff #ifdef kReadOn a #else b #endif c #else d #endif", "'d'"},
      {"#ifdef 'kReadOn' a #endif", "'a'"},
  };
  // The first case leaves kReadOn defined and later cases depend on it, so their order matters.
  ExpectShapes(cases, std::size(cases), kDataReadScript);
}

TEST(DataRead, AutorunRunsItsBodyAtReadTime) {
  *DataVariable("read_ran") = 0;
  // The shape holds only (x): the body runs during the read and adds nothing to the result.
  EXPECT_EQ(ReadShape("#autorun {set $read_ran {+ 2 3}} (x)"), "('x')");
  EXPECT_EQ(DataVariable("read_ran")->LiteralInt(), 5);
}

TEST(DataRead, CompileModeKeepsDirectivesAsNodes) {
  const ReadCase cases[] = {
      {"#define kReadCompiled (1 kReadOn) kReadCompiled",
       "#define:kReadCompiled (1 'kReadOn') 'kReadCompiled'"},
      {"#ifdef kReadOff a #else b #endif #ifndef x #endif",
       "#ifdef:kReadOff 'a' #else 'b' #endif #ifndef:x #endif"},
      {"#include a.dta #include_opt b.dta #merge c.dta #undef d",
       "#include:a.dta #include:b.dta #merge:c.dta #undef:d"},
      {"#autorun (print 1) x", "#autorun {'print' 1} 'x'"},
  };
  // Directives take no effect here: kReadCompiled stays a symbol after its own #define, and both
  // branches of the conditional are kept. #include_opt gives the same shape as #include.
  ExpectShapes(cases, std::size(cases), kDataReadCompile);
  EXPECT_EQ(DataGetMacro("kReadCompiled"), nullptr);
}

TEST(DataRead, DataOnlyTextRefusesDirectivesAndKeepsKinds) {
  *DataVariable("read_outside") = 0;
  DataArrayPtr macro(DataReadString("(1)"));
  DataSetMacro("kReadTrusted", macro.Ptr());
  // The reader's reference belongs to the caller; the pointer has taken its own, so this one is
  // given back.
  macro->Release();
  struct Refusal {
    const char* text;
    const char* shape;
    const char* directive;
  };
  const Refusal cases[] = {
      {"(a) #include secret.dta (b)", "('a') ('b')", "#include"},
      {"#merge other.dta (m 1)", "('m' 1)", "#merge"},
      {"#autorun {set $read_outside 1} (x)", "('x')", "#autorun"},
      {"#define kReadOutside (9) kReadOutside", "'kReadOutside'", "#define"},
      // Neither branch of a conditional is data: the whole of it goes, nested ones too.
      {"#ifdef kReadTrusted a #else b #endif c", "'c'", "#ifdef"},
      {"(x #ifndef kReadOff (a #ifdef y b #endif) #else c #endif) d", "('x') 'd'", "#ifndef"},
      {"a #else b #endif c", "'a' 'b' 'c'", "#endif"},
      {"#include_opt x #undef kReadTrusted y", "'y'", "#undef"},
  };
  for (const Refusal& c : cases) {
    NoticeCatcher notices;
    // With no conditional open, a lone #else or #endif drops only itself, so a, b and c all stay;
    // after #ifdef everything up to the matching #endif goes.
    EXPECT_EQ(ReadShape(c.text, kDataReadDataOnly), c.shape) << c.text;
    EXPECT_GE(notices.Count(), 1) << c.text;
    EXPECT_NE(notices.Last().find(c.directive), std::string::npos) << notices.Last();
    EXPECT_NE(notices.Last().find("refused"), std::string::npos) << notices.Last();
  }
  EXPECT_EQ(DataVariable("read_outside")->LiteralInt(), 0);
  EXPECT_EQ(DataGetMacro("kReadOutside"), nullptr);
  ASSERT_NE(DataGetMacro("kReadTrusted"), nullptr);

  // Values keep their kinds: macros do not expand, commands and paths are not run.
  NoticeCatcher notices;
  EXPECT_EQ(ReadShape("kReadTrusted {set $read_outside 2} [p 1] $v 1.5 \"s\"", kDataReadDataOnly),
            "'kReadTrusted' {'set' $read_outside 2} ['p' 1] $v 1.5f \"s\"");
  EXPECT_EQ(DataVariable("read_outside")->LiteralInt(), 0);
  EXPECT_EQ(notices.Count(), 0);
  DataSetMacro("kReadTrusted", nullptr);
}

TEST(DataRead, DataOnlyTextIgnoresAPendingScriptConditional) {
  NoticeCatcher notices;
  EXPECT_EQ(ReadShape("#ifdef kReadOff a"), "");  // leaves a false conditional open
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(ReadShape("(outside)", kDataReadDataOnly), "('outside')");
  // The data-only read in between neither saw nor closed the open conditional, so script text is
  // still skipped.
  EXPECT_EQ(ReadShape("(skipped)"), "");
  // Closing the conditional here also keeps script reads in later tests from being skipped.
  EXPECT_EQ(ReadShape("#endif (shown)"), "('shown')");
}

TEST(DataRead, MalformedTextFailsWholeWithANoticeNamingFileAndLine) {
  struct Bad {
    const char* text;
    const char* notice;
  };
  const Bad cases[] = {
      {"(a\n(b)", "'(' opened on line 1 is not closed (t.dta, line 2)"},
      {"(a {b [c]}", "'(' opened on line 1 is not closed"},
      {"(a \"open\n string", "a string is not closed (t.dta, line 1)"},
      {"(a 'open\n symbol)", "a quoted symbol is not closed"},
      {"(a)\n/* open\n comment", "a block comment is not closed (t.dta, line 2)"},
  };
  for (const Bad& c : cases) {
    NoticeCatcher notices;
    // One unclosed bracket, string or comment loses the whole read: null comes back, not the part
    // read so far.
    DataArray* a = DataReadBuffer(c.text, int(strlen(c.text)), "t.dta");
    EXPECT_EQ(a, nullptr) << c.text;
    if (a) a->Release();
    EXPECT_EQ(notices.Count(), 1) << c.text;
    EXPECT_NE(notices.Last().find(c.notice), std::string::npos) << notices.Last();
  }
}

TEST(DataRead, RecoverableFaultsKeepTheReadAndGiveANotice) {
  struct Fault {
    const char* text;
    const char* shape;
    const char* notice;
  };
  const Fault cases[] = {
      {"(a) ) (b)", "('a')", "a stray ')'; the rest of the text is not read (t.dta, line 1)"},
      {"(a {b) c}", "('a' {'b'} 'c')", "'}' closes the '(' opened on line 1"},
      {"\"a\\tb\"", "\"a\\tb\"", "unknown escape \"\\t\""},
      {"#foo a\n#ifdefx b", "'a' 'b'", "unknown directive #ifdefx is skipped (t.dta, line 2)"},
      {"2147483648 -2147483649", "2147483647 -2147483648", "does not fit in 32 bits"},
      {"#else a #endif", "'a'", "#endif without #ifdef or #ifndef is ignored"},
      {"#include (x)", "('x')", "#include needs a name"},
      {"#define kReadNoBody x", "'x'", "#define needs a bracketed body"},
      {"#include missing_file.dta (a)", "('a')", "cannot read \"missing_file.dta\""},
  };
  for (const Fault& c : cases) {
    NoticeCatcher notices;
    DataArray* a = DataReadBuffer(c.text, int(strlen(c.text)), "t.dta");
    ASSERT_NE(a, nullptr) << c.text;
    // A list keeps the kind of its opening bracket: in (a {b) c} the ')' closes the '{' and the
    // '}' closes the '('. A stray ')' ends the read, but what came before it is kept.
    EXPECT_EQ(ShapeNodes(a), c.shape) << c.text;
    a->Release();
    EXPECT_GE(notices.Count(), 1) << c.text;
    EXPECT_NE(notices.Last().find(c.notice), std::string::npos) << notices.Last();
  }
  NoticeCatcher quiet;
  EXPECT_EQ(ReadShape("#include_opt missing_file.dta (a)"), "('a')");
  EXPECT_EQ(quiet.Count(), 0);
}

TEST(DataRead, NestingAndSizeAreBounded) {
  std::string ok(200, '(');
  ok += std::string(200, ')');
  DataArray* a = DataReadString(ok.c_str());
  ASSERT_NE(a, nullptr);
  a->Release();

  std::string deep(100000, '{');
  NoticeCatcher notices;
  EXPECT_EQ(DataReadString(deep.c_str()), nullptr);
  // The read gives up at the bound, so there is one notice and not one for each bracket beyond it.
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_NE(notices.Last().find("nested deeper than 200"), std::string::npos);

  std::string wide = "(";
  for (int i = 0; i < 32768; i++) wide += "1 ";
  wide += ")";
  EXPECT_EQ(DataReadString(wide.c_str()), nullptr);
  EXPECT_NE(notices.Last().find("more than 32767 elements"), std::string::npos);

  std::string word(40000, 'w');
  EXPECT_EQ(DataReadString(word.c_str()), nullptr);
  EXPECT_NE(notices.Last().find("longer than 32767"), std::string::npos);
}

namespace {
// Reads script text from a running script, as the console or a download does: a read made by an
// #autorun body sits inside the read that runs it.
DataNode ReadTextFunc(DataArray* a) {
  DataArray* read = DataReadString(a->Str(1));
  if (!read) return 0;
  read->Release();
  return 1;
}
}  // namespace

// Each read carries its own context, yet a read begun inside another counts as nested in it:
// a text that reads itself again stops at the bound on nested reads, and the lists open around
// an inner read count toward its own.
TEST(DataRead, ReadsInsideReadsCountTowardTheReadsAroundThem) {
  DataRegisterFunc("test_read_text", ReadTextFunc);
  const char* self = "#autorun {test_read_text $read_self} (done)";
  *DataVariable("read_self") = DataNode(self);
  NoticeCatcher notices;
  // The body reads the text it stands in, which runs the body again, until the bound of 32 nested
  // reads. Only the innermost attempt fails, and the outermost read still goes on to its (done).
  DataArray* a = DataReadString(self);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a), "('done')");
  a->Release();
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("reads nested deeper than 32")) << notices.Last();

  struct Case {
    int inner;
    bool read;
  };
  // 150 lists are open around the inner read, so 150 + 40 = 190 stays within 200 and 150 + 60 =
  // 210 does not.
  for (Case c : {Case{40, true}, Case{60, false}}) {
    *DataVariable("read_inner") = DataNode((std::string(c.inner, '(') + std::string(c.inner, ')')).c_str());
    std::string outer = std::string(150, '(') + " #autorun {set $read_got {test_read_text $read_inner}} " +
                        std::string(150, ')') + " (after (1))";
    NoticeCatcher caught;
    DataArray* b = DataReadString(outer.c_str());
    ASSERT_NE(b, nullptr) << c.inner;
    EXPECT_EQ(b->Size(), 2) << c.inner;  // the outer read goes on as before
    b->Release();
    EXPECT_EQ(DataVariable("read_got")->LiteralInt(), c.read ? 1 : 0) << c.inner;
    EXPECT_EQ(caught.Saw("nested deeper than 200"), !c.read) << c.inner << ": " << caught.Last();
  }
}

TEST(DataRead, NulBytesAreIgnoredWithOneNotice) {
  const char text[] = "(a\0b \"c\0d\")";
  NoticeCatcher notices;
  // The length comes from sizeof, less the closing NUL, because strlen would stop at the NUL after
  // the first letter.
  DataArray* a = DataReadBuffer(text, int(sizeof(text) - 1), "t.dta");
  ASSERT_NE(a, nullptr);
  // Between words a NUL separates a from b; inside a string it is dropped, and c and d join up.
  EXPECT_EQ(ShapeNodes(a), "('a' 'b' \"cd\")");
  a->Release();
  EXPECT_EQ(notices.Count(), 1);
}

TEST(DataRead, WritesTextThatReadsBack) {
  DataArrayPtr tree(DataReadString("(a 1 (b \"q\\qx\")) {c $d} [e]"));
  tree->Release();
  TempDisc disc;
  ASSERT_TRUE(DataWriteFile("written.dta", tree.Ptr(), 0));
  std::string text = disc.Read("written.dta");
  DataArray* back = DataReadBuffer(text.data(), int(text.size()), "written.dta");
  ASSERT_NE(back, nullptr);
  // The string with a quote in it is the hard part: the writer has to escape that quote for the
  // text to read back the same.
  EXPECT_EQ(ShapeNodes(back), ShapeNodes(tree.Ptr()));
  back->Release();

  NoticeCatcher notices;
  EXPECT_FALSE(DataWriteFile("/nonexistent_dir/x.dta", tree.Ptr(), 0));
  EXPECT_EQ(notices.Count(), 1);
}

TEST(DataRead, ReadsTheRestOfAStream) {
  char bytes[] = "skip(a 1) {b}";
  BufStream s(bytes, int(sizeof(bytes) - 1));
  // Moves past the four letters of "skip"; the read must begin at the stream's position, not at
  // its start.
  s.Seek(4, BinStream::kSeekBegin);
  DataArray* a = DataReadStream(&s);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a), "('a' 1) {'b'}");
  EXPECT_EQ(a->File(), Symbol("<unnamed>"));
  a->Release();
  EXPECT_TRUE(s.Eof());
}

TEST(DataRead, RunsOfBadDirectivesDoNotDeepenTheStack) {
  std::string text;
  // Recursing once for each skipped directive would go 200000 calls deep here, so the reader has
  // to pass over them without nesting.
  for (int i = 0; i < 200000; i++) text += "#x ";
  text += "(end)";
  NoticeCatcher notices;
  EXPECT_EQ(ReadShape(text.c_str()), "('end')");
  EXPECT_EQ(notices.Count(), 200000);
}
