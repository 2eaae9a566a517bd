/*
 * Reads script files and buffers with includes, merges and macros, runs scripts that work on
 * files, and compares the results as one-line shapes. Before each test SetUp compiles the .dta
 * fixtures onto a temporary disc, keeping their folders. A NoticeCatcher counts the complaints,
 * which are checked along with the results. Macros and script variables are global, so tests
 * remove the macros their files define.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "support/CompiledScript.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "support/TestEnv.h"

namespace {
// The script fixtures compiled onto a disc of their own; the malformed one is damaged binary data.
class ScriptFile : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path root = std::string(TestDataDir()) + "/script";
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || e.path().extension() != ".dta") continue;
      // The relative path keeps the subfolder, so the compiled files lie to each other as the
      // sources do.
      std::string rel = std::filesystem::relative(e.path(), root).string();
      std::ifstream in(e.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (rel == "broken.dta") {
        // Written where the compiled form would lie, so that the reader finds a file there but
        // cannot take it.
        mDisc.Write("gen/broken.dtb", "\x01\x02\x03\x04\x05");
      } else {
        WriteCompiledScript(mDisc, rel, text);
      }
    }
  }
  TempDisc mDisc;
};
}  // namespace

TEST_F(ScriptFile, IncludesMergesAndAutorunResolveBesideEachFile) {
  *DataVariable("fixture_autorun") = 0;
  NoticeCatcher notices;
  DataArray* a = DataReadFile("main.dta");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a),
            "('more' 'here') ('uses' 10) ('debug' 'on') ('config' ('a' 1) ('b' 2) ('c' 3)) "
            "('extra' 1) ('after' 'merge')");
  EXPECT_EQ(a->File(), Symbol("main.dta"));
  EXPECT_EQ(a->Array(1)->Line(), 3);
  // Arrays from an included file name that file.
  EXPECT_EQ(a->Array(0)->File(), Symbol("sub/more.dta"));
  // The caller holds a reference to what DataReadFile returns and has to release it.
  a->Release();
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  // The variable was set to 0 above, so the 11 comes from code that ran during this read.
  EXPECT_EQ(DataVariable("fixture_autorun")->LiteralInt(), 11);
  // Macros defined in the included files stay defined.
  ASSERT_NE(DataGetMacro("kFixtureDebug"), nullptr);
  // Null removes a macro. Left defined, it could change how a later test reads its files.
  DataSetMacro("kFixtureDebug", nullptr);
  DataSetMacro("kFixtureSize", nullptr);
}

TEST_F(ScriptFile, AnIncludeCycleStopsWithANotice) {
  NoticeCatcher notices;
  DataArray* a = DataReadFile("cycle.dta");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a), "('start') ('start')");  // the file reads once more inside itself
  a->Release();
  // The file includes itself once and the next include is refused, hence two starts but a single
  // notice.
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_NE(notices.Last().find("includes itself"), std::string::npos) << notices.Last();
}

TEST_F(ScriptFile, AMalformedIncludeAddsNothing) {
  const char text[] = "(before)\n#include broken.dta\n(after)";
  NoticeCatcher notices;
  // The -1 leaves out the closing zero of the literal.
  DataArray* a = DataReadBuffer(text, int(sizeof(text) - 1), "includer.dta");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a), "('before') ('after')");
  a->Release();
  EXPECT_EQ(notices.Count(), 2);  // the refused data, then the include that adds nothing
  EXPECT_NE(notices.Last().find("#include: cannot read \"broken.dta\" (includer.dta, line 2)"),
            std::string::npos)
      << notices.Last();
}

TEST_F(ScriptFile, AProgramOfLoopsSwitchesArraysAndStrings) {
  DataArray* a = DataReadFile("program.dta");
  ASSERT_NE(a, nullptr);
  NoticeCatcher notices;
  // Each top-level node of this file has to be a command.
  for (int i = 0; i < a->Size(); i++) a->Command(i)->Execute();
  a->Release();
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  EXPECT_EQ(Shape(*DataVariable("fixture_primes")), "(2 3 5 7)");
  EXPECT_EQ(Shape(*DataVariable("fixture_words")), "\"one2three\"");
  DataSetMacro("kFixtureLimit", nullptr);
}

TEST_F(ScriptFile, FileFunctions) {
  // Relative paths in the scripts resolve on this second disc, as the read of out.dta further down
  // shows.
  TempDisc disc;
  WriteCompiledScript(disc, "run_me.dta", "{set $file_ran 7} {+ 1 2}");
  WriteCompiledScript(disc, "sub/list.dta", "(a 1) (b \"two\")");
  disc.Write("sub/list.dta", "(a 1) (b \"two\")");
  const struct {
    const char* script;
    const char* shape;
  } cases[] = {
      {"{run run_me.dta}", "3"},
      {"{run run_me.dta} $file_ran", "7"},
      {"{read_file sub/list.dta}", "(('a' 1) ('b' \"two\"))"},
      {"{write_file out.dta ((x 1) y)}", "0"},  // text; read_file reads the binary form
      {"{file_exists sub/list.dta}", "1"},
      {"{file_exists sub/none.dta}", "0"},
      {"{file_read_only sub/list.dta}", "1"},
      {"{basename \"dir/name.ext\"}", "\"name\""},
      {"{dirname \"a/b/c.txt\"}", "\"b\""},
      {"{dirname \"c.txt\"}", "\".\""},
  };
  for (const auto& c : cases) {
    NoticeCatcher notices;
    // RunShape gives the value of the last top-level node, so the 7 of the second case is the
    // variable that the file set when it ran.
    EXPECT_EQ(RunShape(c.script), c.shape) << c.script;
    EXPECT_EQ(notices.Count(), 0) << c.script << " notice: " << notices.Last();
  }
  // Each element of the outer list goes on a line of its own, and the outer brackets are dropped.
  EXPECT_EQ(disc.Read("out.dta"), "('x' 1)\n'y'\n");
  NoticeCatcher notices;
  EXPECT_EQ(RunShape("{read_file none.dta}"), "0");
  EXPECT_EQ(RunShape("{run none.dta}"), "0");
  EXPECT_EQ(RunShape("{file_read_only none.dta}"), "0");
  // Three calls on missing files give two notices, so at least one of them fails without a word.
  EXPECT_EQ(notices.Count(), 2);
}

TEST_F(ScriptFile, IncludesDeepInsideDeepListsStayBounded) {
  TempDisc disc;
  // The file includes itself under 199 open brackets, so the depth grows with the lists and the
  // includes together. The read has to end with a result and at least one notice.
  WriteCompiledScript(disc, "deep.dta", std::string(199, '(') + " #include deep.dta " + std::string(199, ')'));
  NoticeCatcher notices;
  DataArray* a = DataReadFile("deep.dta");
  ASSERT_NE(a, nullptr);
  a->Release();
  EXPECT_GE(notices.Count(), 1);
}
