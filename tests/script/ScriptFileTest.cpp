#include <gtest/gtest.h>

#include <string>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"
#include "support/TestEnv.h"

namespace {
std::string Fixture(const char* name) {
  return std::string(TestDataDir()) + "/script/" + name;
}
}  // namespace

TEST(ScriptFile, IncludesMergesAndAutorunResolveBesideEachFile) {
  *DataVariable("fixture_autorun") = 0;
  NoticeCatcher notices;
  DataArray* a = DataReadFile(Fixture("main.dta").c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a),
            "('more' 'here') ('uses' 10) ('debug' 'on') ('config' ('a' 1) ('b' 2) ('c' 3)) "
            "('extra' 1) ('after' 'merge')");
  EXPECT_EQ(a->File(), Symbol(Fixture("main.dta").c_str()));
  EXPECT_EQ(a->Array(1)->Line(), 3);
  // Arrays from an included file name that file.
  EXPECT_EQ(a->Array(0)->File(), Symbol(Fixture("sub/more.dta").c_str()));
  a->Release();
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  EXPECT_EQ(DataVariable("fixture_autorun")->LiteralInt(), 11);
  // Macros defined in the included files stay defined.
  ASSERT_NE(DataGetMacro("kFixtureDebug"), nullptr);
  DataSetMacro("kFixtureDebug", nullptr);
  DataSetMacro("kFixtureSize", nullptr);
}

TEST(ScriptFile, AnIncludeCycleStopsWithANotice) {
  NoticeCatcher notices;
  DataArray* a = DataReadFile(Fixture("cycle.dta").c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Size(), 32);
  a->Release();
  EXPECT_GE(notices.Count(), 1);
  EXPECT_NE(notices.Last().find("adds nothing"), std::string::npos) << notices.Last();
}

TEST(ScriptFile, AMalformedIncludeAddsNothing) {
  std::string includer = Fixture("includer.dta");
  const char text[] = "(before)\n#include broken.dta\n(after)";
  NoticeCatcher notices;
  DataArray* a = DataReadBuffer(text, int(sizeof(text) - 1), includer.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ShapeNodes(a), "('before') ('after')");
  a->Release();
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_NE(notices.Last().find("#include of \"" + Fixture("broken.dta") + "\" adds nothing (" +
                                includer + ", line 2)"),
            std::string::npos)
      << notices.Last();
}

TEST(ScriptFile, AProgramOfLoopsSwitchesArraysAndStrings) {
  DataArray* a = DataReadFile(Fixture("program.dta").c_str());
  ASSERT_NE(a, nullptr);
  NoticeCatcher notices;
  for (int i = 0; i < a->Size(); i++) a->Command(i)->Execute();
  a->Release();
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  EXPECT_EQ(Shape(*DataVariable("fixture_primes")), "(2 3 5 7)");
  EXPECT_EQ(Shape(*DataVariable("fixture_words")), "\"one2three\"");
  DataSetMacro("kFixtureLimit", nullptr);
}
