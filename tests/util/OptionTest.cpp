/*
 * Checks the command-line option lookups, both called directly and through their script functions.
 * They search the global TheSystemArgs and remove what they find, so a second lookup of the same
 * option gives the default.
 */
#include <gtest/gtest.h>

#include "platform/System.h"
#include "script/DataArray.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/Option.h"

namespace {
// Replaces the global arguments for one test. The member initializer saves the old list before the
// constructor body overwrites it, and the destructor puts it back.
struct Args {
  std::vector<const char*> saved = TheSystemArgs;
  explicit Args(std::vector<const char*> args) { TheSystemArgs = args; }
  ~Args() { TheSystemArgs = saved; }
};
}  // namespace

TEST(Option, SwitchesAndValuesAreConsumed) {
  Args args({"zora", "-fast", "-log", "out.txt", "-force_cd", "rest"});
  EXPECT_TRUE(OptionBool("fast", false));
  EXPECT_FALSE(OptionBool("fast", false));
  // A switch that is present returns the opposite of its default, so here it gives false.
  EXPECT_FALSE(OptionBool("force_cd", true));
  EXPECT_STREQ(OptionStr("log", nullptr), "out.txt");
  EXPECT_EQ(OptionStr("log", nullptr), nullptr);
  EXPECT_EQ(TheSystemArgs, (std::vector<const char*>{"zora", "rest"}));
  EXPECT_FALSE(OptionBool("zora", false));  // the program's name is not an option
}

TEST(Option, AValuedOptionWithoutItsValue) {
  Args args({"zora", "-config"});
  NoticeCatcher notices;
  EXPECT_STREQ(OptionStr("config", "default.dta"), "default.dta");
  EXPECT_EQ(notices.Count(), 1);
  // The option is removed even though its value was missing, leaving only the program's name.
  EXPECT_EQ(TheSystemArgs.size(), 1u);
}

TEST(Option, ScriptFunctions) {
  Args args({"zora", "-widescreen", "-region", "usa", "-define", "", "-pipe_name", "p1"});
  EXPECT_EQ(Cmd({DataNode(Symbol("option_bool")), DataNode(Symbol("widescreen"))}).Int(), 1);
  EXPECT_EQ(Cmd({DataNode(Symbol("option_bool")), DataNode(Symbol("widescreen"))}).Int(), 0);
  DataNode* v = DataVariable("option_test");
  *v = 5;
  EXPECT_EQ(Cmd({DataNode(Symbol("option_str")), DataNode("region"), DataNode(v)}).Int(), 1);
  EXPECT_STREQ(v->LiteralStr(), "usa");
  *v = 5;
  EXPECT_EQ(Cmd({DataNode(Symbol("option_str")), DataNode("region"), DataNode(v)}).Int(), 0);
  // When the option is absent the variable keeps its old value, 5.
  EXPECT_EQ(v->LiteralInt(), 5);
  EXPECT_EQ(Cmd({DataNode(Symbol("option_sym")), DataNode("define"), DataNode(v)}).Int(), 0);
  EXPECT_EQ(Cmd({DataNode(Symbol("option_sym")), DataNode("pipe_name"), DataNode(v)}).Int(), 1);
  EXPECT_EQ(v->LiteralSym(), Symbol("p1"));
}
