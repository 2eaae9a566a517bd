/*
 * Checks the built-in script functions by running short scripts and comparing the shape of the
 * last value, a text form that also shows its type, as in 3 against 3f or 'a' against "a". Most
 * tests are tables of scripts: ExpectResults demands the value and no notice, while ExpectFaults
 * demands a fallback value and a notice with a given text. Script variables, macros, functions and
 * the random generator are shared by the process, so rows set their variables before use and tests
 * remove the macros and functions they add. The later tests cover printing, random numbers, the
 * clock, float division and recursion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "platform/Debug.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"

namespace {
// One script with the value it should end in. Its earlier commands only prepare state, as in {set
// $fa 1} {++ $fa} $fa.
struct FuncCase {
  const char* script;  // evaluated node by node; the last value counts
  const char* shape;
};

void ExpectResults(const FuncCase* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // A new catcher for each row, so that a notice is charged to the script that raised it.
    NoticeCatcher notices;
    EXPECT_EQ(RunShape(cases[i].script), cases[i].shape) << cases[i].script;
    EXPECT_EQ(notices.Count(), 0) << cases[i].script << " notice: " << notices.Last();
  }
}

// A fault in a script's values: a notice and a safe value, never a crash.
struct FaultCase {
  const char* script;
  const char* shape;
  const char* notice;
};

void ExpectFaults(const FaultCase* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    NoticeCatcher notices;
    EXPECT_EQ(RunShape(cases[i].script), cases[i].shape) << cases[i].script;
    EXPECT_GE(notices.Count(), 1) << cases[i].script;
    // Several notices are allowed, but the text is looked for in the last one only.
    EXPECT_NE(notices.Last().find(cases[i].notice), std::string::npos)
        << cases[i].script << " notice: " << notices.Last();
  }
}
}  // namespace

// One float argument makes the result a float even when an integer is picked: {min 2.0 1} is 1f
// and {max 3 3.0} is 3f. Division gives a float for integers too, so {/ 3 2} is 1.5f, while {int
// -2.9} cuts towards zero and gives -2.
TEST(DataFunc, Arithmetic) {
  // Edge cases: 65536 * 65536 wraps to 0. {mod -1 3} is 2, not the -1 that the C++ remainder
  // gives, and {mod -2147483648 -1} must be 0, although that remainder is undefined in C++. With
  // crossed bounds {clamp 5 10 0} gives the upper one, 0. {reverse_interp 1 1 5} has an empty
  // range and gives 1, and results elsewhere are held between 0 and 1.
  const FuncCase cases[] = {
      {"{+ 1 2}", "3"},
      {"{+ 1 2.0 3}", "6f"},
      {"{+}", "0"},
      {"{- 5}", "-5"},
      {"{- 2.5}", "-2.5f"},
      {"{- 5 2 1}", "3"},
      {"{* 3 4}", "12"},
      {"{* 3 0.5}", "1.5f"},
      {"{* 65536 65536}", "0"},
      {"{/ 3 2}", "1.5f"},
      {"{mod -1 3}", "2"},
      {"{mod 7 3}", "1"},
      {"{mod -1.0 3.0}", "2f"},
      {"{mod -2147483648 -1}", "0"},
      {"{mean 1 2 6}", "3f"},
      {"{min 1 2}", "1"},
      {"{min 2.0 1}", "1f"},
      {"{max 1 2}", "2"},
      {"{max 3 3.0}", "3f"},
      {"{abs -3} ", "3"},
      {"{abs -2.5}", "2.5f"},
      {"{clamp 5 10 0}", "0"},
      {"{clamp -1 0 10}", "0"},
      {"{clamp 0.5 0 1}", "0.5f"},
      {"{dist 0 0 0 3 4 0}", "5f"},
      {"{int 2.9} ", "2"},
      {"{int -2.9}", "-2"},
      {"{int '42'}", "42"},
      {"{int 7}", "7"},
      {"{floor 1.5}", "1f"},
      {"{ceil 1.5}", "2f"},
      {"{interp 10 20 0.25}", "12.5f"},
      {"{reverse_interp 1 1 5}", "1f"},
      {"{reverse_interp 0 10 20}", "1f"},
      {"{reverse_interp 0 10 -5}", "0f"},
      {"{reverse_interp 0 10 5}", "0.5f"},
      {"{set $fa 1} {+= $fa 2 3} $fa", "6"},
      {"{set $fa 10} {-= $fa 4}", "6"},
      {"{set $fa 10} {*= $fa 0.5} $fa", "5f"},
      {"{set $fa 9} {/= $fa 2} $fa", "4.5f"},
      {"{set $fa 20} {clamp_eq $fa 0 10} $fa", "10"},
      {"{set $fa 1} {++ $fa} {++ $fa} $fa", "3"},
      {"{set $fa 1} {-- $fa}", "0"},
  };
  ExpectResults(cases, std::size(cases));
}

// The counter fl_calls starts at 0 and would become 1 if && or || ran an argument after the
// outcome was settled, so reading 0 afterwards proves that they stop early.
TEST(DataFunc, LogicComparisonAndBits) {
  *DataVariable("fl_calls") = 0;
  // Comparison crosses types: 1 equals 1.0 and a symbol equals a text with the same letters. For
  // the bits, 12 is 1100 in binary, so its lowest set bit is 4, and mask_eq clears the bits it is
  // given: 7 without 2 leaves 5.
  const FuncCase cases[] = {
      {"{== 1 1.0}", "1"},
      {"{== abc \"abc\"}", "1"},
      {"{== 0 ''}", "0"},
      {"{!= 1 2}", "1"},
      {"{< 1 2} ", "1"},
      {"{<= 2 2.0}", "1"},
      {"{> 1 2}", "0"},
      {"{>= 3 2.5}", "1"},
      {"{! 0}", "1"},
      {"{! abc}", "0"},
      {"{&&}", "1"},
      {"{||}", "0"},
      {"{&& 1 0 {set $fl_calls 1}} $fl_calls", "0"},
      {"{|| 0 2 {set $fl_calls 1}} $fl_calls", "0"},
      {"{&& 1 x}", "1"},
      {"{^^ 1 0}", "1"},
      {"{^^ 1 1}", "0"},
      {"{& 7 14 6}", "6"},
      {"{| 1 2 4}", "7"},
      {"{^ 6 3}", "5"},
      {"{~ 0}", "-1"},
      {"{lowest_bit 12}", "4"},
      {"{lowest_bit 0}", "0"},
      {"{set $fb 7} {&= $fb 5} $fb", "5"},
      {"{set $fb 7} {mask_eq $fb 2}", "5"},
      {"{set $fb 1} {|= $fb 6} $fb", "7"},
  };
  ExpectResults(cases, std::size(cases));
}

// An if runs its commands but answers 0, whatever the last one gave. Variables bound by do,
// foreach and foreach_int get their old values back: $ff is 11 inside the do, which answers 12,
// and 3 after it. A foreach_int leaves out its end, so 0 to 5 adds up to 10. Its body may move the
// variable: set to 4 in the first pass, it steps to 5 and the loop ends after one run.
TEST(DataFunc, FlowControlAndScopes) {
  // A switch compares its keys unevaluated, so the case $fs does not match 3 although the variable
  // holds 3. A last entry that is no list is the default for both cond and switch, and without one
  // a miss gives 0. In a quasiquote only the unquoted parts are evaluated: with $fq at 7, {, {+
  // $fq 1}} becomes 8 and {c} stays a command. The notify row shows that its argument is not even
  // evaluated, as $fv keeps its 4.
  const FuncCase cases[] = {
      {"{set $ff 0} {if 1 {set $ff 1} {++ $ff}}", "0"},
      {"{set $ff 0} {if 1 {set $ff 1} {++ $ff}} $ff", "2"},
      {"{set $ff 0} {unless 0 {set $ff 5}} $ff", "5"},
      {"{if_else 0 a b}", "'b'"},
      {"{if_else {== 1 1} {+ 1 1} b}", "2"},
      {"{set $ff 0} {while {< $ff 5} {++ $ff}} $ff", "5"},
      {"{set $ff 3} {do ($ff 10) ($fg) {++ $ff} {+ $ff 1}}", "12"},
      {"{set $ff 3} {do ($ff 10) {++ $ff}} $ff", "3"},
      {"{set $fsum 0} {foreach $fe (1 2 {+ 1 2}) {+= $fsum $fe}} $fsum", "6"},
      {"{set $fe keep} {foreach $fe (1 2) {set $fe 9}} $fe", "'keep'"},
      {"{set $fsum 0} {foreach_int $fi 0 5 {+= $fsum $fi}} $fsum", "10"},
      {"{set $fi before} {set $fn 0} {foreach_int $fi 0 5 {++ $fn} {set $fi 4}} $fn", "1"},
      {"{set $fi before} {foreach_int $fi 0 5 {set $fi 4}} $fi", "'before'"},
      {"{set $fn 0} {foreach_int $fi 5 0 {++ $fn}} $fn", "0"},
      {"{cond (0 a) ({== 1 1} {set $fc 1} b) (1 c)}", "'b'"},
      {"{cond (0 a) fallback}", "'fallback'"},
      {"{cond (0 a)}", "0"},
      {"{switch 3 ((1 2) one) ((3 4) two) other}", "'two'"},
      {"{switch 9 ((1 2) one) (9 nine)}", "'nine'"},
      {"{switch 5 ((1 2) one) other}", "'other'"},
      {"{switch 5 ((1 2) one)}", "0"},
      {"{set $fs 3} {switch 3 ($fs var) (3 three)}", "'three'"},
      {"{switch abc (\"abc\" text)}", "'text'"},
      {"{set $fv 4} {set {var fv} 5} $fv", "5"},
      {"{type {var fv}}", "2"},
      {"{type 1.5} ", "1"},
      {"{type (a)}", "16"},
      {"{eval {quote {+ 1 2}}}", "3"},
      {"{quote {+ 1 2}}", "{'+' 1 2}"},
      {"{' $fv}", "$fv"},
      {"{set $fq 7} {quasiquote (a {unquote $fq} (b {, {+ $fq 1}}) {c})}",
       "('a' 7 ('b' 8) {'c'})"},
      {"{` {x {, 2}}}", "{'x' 2}"},
      {"{unquote {+ 1 1}}", "2"},
      {"{set $fv 4} {notify {set $fv 100}} $fv", "4"},
      {"{fail x}", "0"},
  };
  ExpectResults(cases, std::size(cases));
}

TEST(DataFunc, TimeRunsItsCommandsAndMeasures) {
  NoticeCatcher notices;
  DataNode t = RunText("{set $ft 0} {time label {++ $ft} {++ $ft}}");
  // The elapsed time differs from run to run, so only its type and sign can be checked. The
  // counter shows that both commands after the label ran.
  EXPECT_EQ(t.Type(), kDataFloat);
  EXPECT_GE(t.LiteralFloat(), 0.0f);
  EXPECT_EQ(DataVariable("ft")->LiteralInt(), 2);
  EXPECT_EQ(notices.Count(), 0);
}

// Names of macros are read before the macros exist: read later, they would expand.
TEST(DataFunc, MacroElemAndStringFlags) {
  DataArrayPtr script(DataReadString(
      "{macro_elem kFuncMacro} {macro_elem kFuncMacro 1} {macro_elem kFuncMacro 2} "
      "{macro_elem kFuncNoMacro} {string_flags 5 (kFlagA kFlagB kFlagC)} "
      "{string_flags 8 (kFlagA kFlagB)}"));
  // The pointer holds a reference of its own, so the one that came from the reader is given up
  // here and the script is freed with the pointer.
  script->Release();
  const char* macros[][2] = {
      {"kFuncMacro", "5 {+ 1 2}"}, {"kFlagA", "1"}, {"kFlagB", "2"}, {"kFlagC", "4"}};
  for (auto& m : macros) {
    DataArray* body = DataReadString(m[1]);
    DataSetMacro(m[0], body);
    body->Release();
  }
  NoticeCatcher notices;
  EXPECT_EQ(Shape(script->Evaluate(0)), "5");
  // An element is returned as it stands: the command {+ 1 2} comes back unevaluated. Without an
  // index the first element is meant.
  EXPECT_EQ(Shape(script->Evaluate(1)), "{'+' 1 2}");
  EXPECT_EQ(notices.Count(), 0);
  EXPECT_EQ(Shape(script->Evaluate(2)), "0");
  EXPECT_NE(notices.Last().find("macro kFuncMacro has no element 2"), std::string::npos);
  EXPECT_EQ(Shape(script->Evaluate(3)), "0");
  EXPECT_NE(notices.Last().find("no macro kFuncNoMacro"), std::string::npos);
  EXPECT_EQ(notices.Count(), 2);
  // 5 is 1 + 4, so the first and third flags are named, joined by a bar. The next check uses 8, a
  // bit that no listed flag has, which gives an empty text and no notice.
  EXPECT_EQ(Shape(script->Evaluate(4)), "\"kFlagA|kFlagC\"");
  EXPECT_EQ(Shape(script->Evaluate(5)), "\"\"");
  EXPECT_EQ(notices.Count(), 2);
  for (auto& m : macros) DataSetMacro(m[0], nullptr);
}

// An element is read without being evaluated, so elem gives {'+' 1 1}, while set_elem and
// push_back evaluate what they store. {array 2} makes two zeros, but array with a list copies it
// with the commands inside evaluated, nested lists too.
TEST(DataFunc, Arrays) {
  // Removing 1 from (1 2 1 3) takes out the last match and leaves (1 2 3). Sorting ignores case,
  // so B falls between a and c. A miss in contains or find is unhandled and not 0, so a caller
  // must test for that type. In the find row the float key 1.5 does not stop the search. The list
  // for random_elem holds equal values, which makes its result certain.
  const FuncCase cases[] = {
      {"{set $fa (1 {+ 1 1} 3)} {elem $fa 1}", "{'+' 1 1}"},
      {"{set $fa (1 2 3)} {set_elem $fa 1 {+ 4 5}} $fa", "(1 9 3)"},
      {"{size (a b c)}", "3"},
      {"{array 2}", "(0 0)"},
      {"{array (1 {+ 1 1} (x {+ 1 2}))}", "(1 2 ('x' 3))"},
      {"{array abc}", "()"},
      {"{set $fa {array 0}} {push_back $fa {+ 1 1}} {push_back $fa b} $fa", "(2 'b')"},
      {"{set $fa (a c)} {insert_elem $fa 1 b} $fa", "('a' 'b' 'c')"},
      {"{set $fa (a d)} {insert_elems $fa 1 (b c)} $fa", "('a' 'b' 'c' 'd')"},
      {"{set $fa (1 2 1 3)} {remove_elem $fa 1} $fa", "(1 2 3)"},
      {"{set $fa (1 2 3)} {resize $fa 1} $fa", "(1)"},
      {"{set $fa (c B a)} {sort $fa} $fa", "('a' 'B' 'c')"},
      {"{set $fa (3 1.5 2)} {sort $fa} $fa", "(1.5f 2 3)"},
      {"{find_elem (a b c) c $fi} $fi", "2"},
      {"{find_elem (a b c) d}", "0"},
      {"{contains (1 2 3) 2}", "1"},
      {"{contains (1 2 3) 7}", "<unhandled>"},
      {"{find_exists ((a (b 5)) (c 1)) a b}", "('b' 5)"},
      {"{find ((a (b 5)) (c 1)) a x}", "<unhandled>"},
      {"{find ((1 (b 5))) 1 1.5 b}", "('b' 5)"},
      {"{random_elem (7 7 7)}", "7"},
      {"{print_array (a b)}", "0"},
  };
  ExpectResults(cases, std::size(cases));
}

// search_replace answers whether it replaced something and leaves the text in its last argument,
// which is filled even without a match. It goes from the left without overlaps: in aaa the first
// two letters become b and the third stays, giving ba. The third argument of startswith limits the
// comparison, so abcdef and abx agree over 2 letters.
TEST(DataFunc, Strings) {
  // pack_color puts red in the low byte and green in the next: 1 gives 255 and 0.5 gives 127, so
  // the result is 127 * 256 + 255 = 32767. random_int leaves out its upper bound, so 3 to 4 can
  // only be 3, and random picks among its arguments, here just one. Only the sign of stricmp
  // matters for unequal texts, hence the comparison with 0.
  const FuncCase cases[] = {
      {"{symbol \"abc\"}", "'abc'"},
      {"{strlen \"hello\"}", "5"},
      {"{str_elem \"abc\" 1}", "'b'"},
      {"{substr \"abcdef\" 2 3}", "\"cde\""},
      {"{find_substr \"abcabc\" ca}", "2"},
      {"{find_substr \"abc\" x}", "-1"},
      {"{has_substr \"abc\" bc}", "1"},
      {"{has_substr \"abc\" x}", "0"},
      {"{has_any_substr \"hello\" (x \"ll\")}", "1"},
      {"{has_any_substr \"hello\" (x y)}", "0"},
      {"{startswith \"abcdef\" abc}", "1"},
      {"{startswith \"abcdef\" abx 2}", "1"},
      {"{startswith \"ab\" abc}", "0"},
      {"{< {stricmp ABC abd} 0}", "1"},
      {"{stricmp ABC abc}", "0"},
      {"{search_replace \"aaa\" \"aa\" b $fs}", "1"},
      {"{search_replace \"aaa\" \"aa\" b $fs} $fs", "\"ba\""},
      {"{search_replace \"abc\" x y $fs} $fs", "\"abc\""},
      {"{set $fs \"ab\"} {append_str $fs cd} $fs", "\"abcd\""},
      {"{set $fs \"AbC\"} {tolower $fs} $fs", "\"abc\""},
      {"{sprint a \"b\" 1 (c \"d\") {+ 1 1}}", "\"ab1(c d)2\""},
      {"{print x}", "0"},
      {"{sprintf \"%s=%d %05.2f\" x {+ 1 2} 2.5}", "\"x=3 02.50\""},
      {"{printf \"%d\" 1}", "0"},
      {"{localize a_token}", "\"a_token\""},
      {"{localize_separated_int -1234567}", "\"-1,234,567\""},
      {"{localize_float \"%.1f\" 2.5}", "\"2.5\""},
      {"{pack_color 1 0.5 0}", "32767"},
      {"{unpack_color 0x0000FF00 $fr $fg $fb} $fr", "0f"},
      {"{unpack_color 0x0000FF00 $fr $fg $fb} $fg", "1f"},
      {"{random_int 3 4}", "3"},
      {"{random 8}", "8"},
      {"{random_seed 5}", "0"},
  };
  ExpectResults(cases, std::size(cases));
  // A format from data never reaches the C library: refused conversions print as written.
  EXPECT_EQ(RunText("{sprintf \"%n%*d\" 5 6}").Type(), kDataString);
}

// What the printing functions write to the debug output, caught through its reflect stream.
TEST(DataFunc, PrintingWritesTheTextToTheDebugOutput) {
  struct Case {
    const char* script;
    const char* printed;
  };
  const Case cases[] = {
      // Texts plain, numbers as the stream prints them.
      {"{print a \"b c\" 1 2.5 (d \"e\") {+ 1 1}}", "ab c12.50(d e)2"},
      {"{printf \"%s=%d|%5.2f|\" x {+ 1 2} 2.5}", "x=3| 2.50|"},
      // Not compact: symbols quoted; an array holding arrays (strings too) one node a line.
      {"{print_array (a 3)}", "('a' 3)"},
      {"{print_array (a (b) \"c\")}", "(\n   'a'\n   ('b')\n   \"c\"\n)"},
      {"{print_array ()}", "()"},
  };
  for (const Case& c : cases) {
    StringTextStream out;
    TheDebug.SetReflect(&out);
    DataNode r = RunText(c.script);
    // Detached before the checks and before out is destroyed, since the debug output must not keep
    // a stream that is gone.
    TheDebug.SetReflect(nullptr);
    EXPECT_EQ(out.mText, c.printed) << c.script;
    EXPECT_EQ(Shape(r), "0") << c.script;
  }
}

TEST(DataFunc, RandomFollowsTheSharedGenerator) {
  // Each draw moves the shared generator on, so the script must reseed with the same number and
  // then draw in this same order: integer, plain float, ranged float. The values are then
  // identical, and exact float comparison is right.
  SeedRand(77);
  int a = RandomInt(10, 20);
  float b = RandomFloat();
  float c = RandomFloat(1.0f, 2.0f);
  RunText("{random_seed 77}");
  EXPECT_EQ(RunText("{random_int 10 20}").LiteralInt(), a);
  EXPECT_EQ(RunText("{random_float}").LiteralFloat(), b);
  EXPECT_EQ(RunText("{random_float 1.0 2.0}").LiteralFloat(), c);
}

TEST(DataFunc, DateAndTimeFillTheGivenVariables) {
  DataNode code = RunText("{get_date_time $fy $fm $fd $fh $fmin $fsec}");
  int year = DataVariable("fy")->LiteralInt();
  int month = DataVariable("fm")->LiteralInt();
  // The clock cannot be predicted, so the fields are only checked for range. The returned code is
  // then rebuilt from the same variables.
  EXPECT_GE(year, 2020);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  // The code counts seconds as if each month had 32 days and each year 12 such months: 32 * 86400
  // is 2764800, and twelve times that is 33177600. Months count from 0 but days from 1, which
  // still fits as 31 is below 32. Month 3, day 5 adds 2 * 2764800 + 5 * 86400 = 5961600. The sum
  // is unsigned because it outgrows a signed 32-bit integer about 64 years after 2000.
  uint32_t expected = uint32_t(year - 2000) * 33177600u + uint32_t(month - 1) * 2764800u +
                      uint32_t(DataVariable("fd")->LiteralInt()) * 86400u +
                      uint32_t(DataVariable("fh")->LiteralInt()) * 3600u +
                      uint32_t(DataVariable("fmin")->LiteralInt()) * 60u +
                      uint32_t(DataVariable("fsec")->LiteralInt());
  EXPECT_EQ(uint32_t(code.LiteralInt()), expected);
}

// Division is a float's: by zero it gives an infinity or NaN, which is no fault, and integers
// made from those saturate.
TEST(DataFunc, DivisionByZeroGivesTheFloatResult) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* script;
    float value;
  };
  // The sign of a zero counts: dividing 1 by -0.0 gives minus infinity. /= stores its infinity in
  // the variable like any other result.
  const Case cases[] = {
      {"{/ 1 0}", inf},
      {"{/ -2 0.0}", -inf},
      {"{/ 1 -0.0}", -inf},
      {"{set $fz 4} {/= $fz 0} $fz", inf},
      {"{/ 0 0}", std::nanf("")},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    DataNode r = RunText(c.script);
    // Stops the test on a wrong type, so that the literal float below is read only from a float
    // node.
    ASSERT_EQ(r.Type(), kDataFloat) << c.script;
    // A NaN equals nothing, itself included, so it has to be tested for and cannot be compared.
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(r.LiteralFloat())) << c.script;
    else EXPECT_EQ(r.LiteralFloat(), c.value) << c.script;
    EXPECT_EQ(notices.Count(), 0) << c.script << ": " << notices.Last();
  }
  EXPECT_EQ(RunShape("{int {/ 1 0}}"), "2147483647");
  EXPECT_EQ(RunShape("{int {/ -1 0}}"), "-2147483648");
  // A NaN lies at neither end of the integer range, so it becomes 0.
  EXPECT_EQ(RunShape("{int {/ 0 0}}"), "0");
}

TEST(DataFunc, PlainValueFaultsGiveANoticeAndASafeValue) {
  // Each fallback keeps the script going: an empty random range gives its lower bound, a bad index
  // gives 0 or an empty symbol, and set still answers the value it could not store. In {+ 1 abc}
  // the symbol counts as 0 but makes the sum a float, hence 1f.
  const FaultCase cases[] = {
      {"{mod 5 0}", "0", "mod by zero"},
      {"{mod 5.0 0.0}", "0f", "mod by zero"},
      {"{random_int 5 5}", "5", "range [5, 5) is empty"},
      {"{random_elem ()}", "0", "empty array"},
      {"{random}", "0", "needs 1 argument"},
      {"{random_float 1}", "<?>", "needs no argument or two"},
      {"{elem (a b) 2}", "0", "index 2 is outside an array of 2"},
      {"{elem (a b) -1}", "0", "index -1"},
      {"{set $fz (a)} {set_elem $fz 5 x}", "0", "index 5"},
      {"{str_elem \"ab\" 2}", "''", "index 2 is outside a text of 2 bytes"},
      {"{mean}", "0f", "needs 1 argument"},
      {"{+ 1 abc}", "1f", "expected a number, found symbol 'abc'"},
      {"{set 5 1}", "1", "argument 1 is not a variable"},
      {"{foreach 5 (1) {x}}", "0", "argument 1 must be a variable"},
      {"{array -3}", "()", "an array of -3 elements cannot be made"},
      {"{startswith a b -1}", "0", "negative length"},
      {"{macro_elem}", "0", "needs 1 argument"},
  };
  for (const FaultCase& c : cases) {
    // This shape marks the one result that cannot be foretold, a random number, so only its type
    // and the notice are checked. The std::string makes this a comparison of text and not of
    // pointers.
    if (std::string(c.shape) == "<?>") {
      NoticeCatcher notices;
      EXPECT_EQ(RunText(c.script).Type(), kDataFloat);
      EXPECT_NE(notices.Last().find(c.notice), std::string::npos) << notices.Last();
    } else {
      ExpectFaults(&c, 1);
    }
  }
}

TEST(DataFunc, SearchReplaceIsBoundedByItsBuffer) {
  // Each of the 1500 letters becomes two, so the full result would take 3000 bytes; what is stored
  // ends at 2047.
  std::string script = "{search_replace \"" + std::string(1500, 'a') + "\" a bb $fs} {strlen $fs}";
  NoticeCatcher notices;
  EXPECT_EQ(RunShape(script.c_str()), "2047");
  EXPECT_NE(notices.Last().find("cut to 2047 bytes"), std::string::npos);
  // A second catcher, so that its count does not include the notice about the cut text.
  NoticeCatcher quiet;
  EXPECT_EQ(RunShape("{search_replace \"abc\" \"\" x $fs} $fs"), "\"abc\"");
  EXPECT_EQ(quiet.Count(), 0);
}

TEST(DataFunc, RegisteredFunctionsReplaceAndName) {
  // Kept so that the built-in can be put back; later tests would otherwise get 99 from abs.
  DataFunc* old = DataFindFunc("abs");
  ASSERT_NE(old, nullptr);
  DataRegisterFunc("abs", [](DataArray*) { return DataNode(99); });
  // The script is read anew for each run, so its head is looked up again and finds the function
  // registered last.
  EXPECT_EQ(RunShape("{abs -1}"), "99");
  DataRegisterFunc("abs", old);
  EXPECT_EQ(RunShape("{abs -1}"), "1");
  EXPECT_EQ(DataFindFunc("no_such_function"), nullptr);
  EXPECT_EQ(DataFuncName(old), Symbol("abs"));
  // This function is registered under two names, and which one the lookup by address finds first
  // is left open.
  Symbol quote = DataFuncName(DataFindFunc("quote"));
  EXPECT_TRUE(quote == Symbol("quote") || quote == Symbol("'"));
}

TEST(DataFunc, FuncWithAndThisWorkTogether) {
  NoticeCatcher notices;
  // Each call binds $func_n for itself and restores it on return. The inner call may therefore
  // change it and the product still comes out as 5 * 4 * 3 * 2 * 1 = 120, with the value set
  // outside, kept, back in place at the end.
  RunText("{func func_fact ($func_n) {if_else {<= $func_n 1} 1 "
          "{* $func_n {func_fact {- $func_n 1}}}}}");
  *DataVariable("func_n") = Symbol("kept");
  EXPECT_EQ(RunShape("{func_fact 5}"), "120");
  EXPECT_EQ(Shape(*DataVariable("func_n")), "'kept'");
  // Defining the name again replaces the earlier body, so the same call now gives 5 + 1000.
  RunText("{func func_fact ($func_n) {+ $func_n 1000}}");
  EXPECT_EQ(RunShape("{func_fact 5}"), "1005");

  // Inside with, $this is the named object. It is saved in a variable to be compared after the
  // block, where an object equals the symbol that names it.
  EXPECT_EQ(RunShape("{new Object func_target} {with func_target {set $func_this $this}} "
                     "{== $func_this func_target}"),
            "1");
  EXPECT_EQ(RunShape("{with func_target {func_fact 1}}"), "1001");
  *DataVariable("func_this") = 0;  // holds no object about to go
  RunText("{delete func_target} {delete func_fact}");
  EXPECT_EQ(RunShape("{exists func_target}"), "0");
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
}

// Also from an #autorun inside lists nested as deep as the reader allows.
TEST(DataFunc, EndlessRecursionIsCutWithANotice) {
  // The body calls itself without a condition, so only the nesting limit can end it.
  RunText("{func func_forever {func_forever}}");
  NoticeCatcher notices;
  RunText("{func_forever}");
  EXPECT_EQ(notices.Count(), 1);
  // Puts the endless call inside 199 open lists, so the reader's own nesting is already on the
  // stack when the recursion starts, and both must fit together.
  std::string text = std::string(199, '(') + " #autorun {func_forever} " + std::string(199, ')');
  DataArray* a = DataReadString(text.c_str());
  // The cut ends the call but not the read: the array still comes back, and the recursion adds
  // just one more notice.
  ASSERT_NE(a, nullptr);
  a->Release();
  EXPECT_EQ(notices.Count(), 2);
  RunText("{delete func_forever}");
}
