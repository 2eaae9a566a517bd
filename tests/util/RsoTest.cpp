/*
 * Checks how a config path becomes a module list name: directory and extension go, a trailing
 * _preinit is dropped but an inner one stays, and vesk becomes vesk_tool.
 */
#include "util/Rso.h"

#include <gtest/gtest.h>

TEST(Rso, TheModuleListIsNamedForTheStartUpConfiguration) {
  struct Case {
    const char* config;
    const char* list;
  } cases[] = {
      {"config/tqgame_preinit.dta", "tqgame_s_wii.sel"},
      {"config/tqgame.dta", "tqgame_s_wii.sel"},
      {"vesk_preinit.dta", "vesk_tool_s_wii.sel"},
      {"other/game_preinit_extra.dta", "game_preinit_extra_s_wii.sel"},
  };
  for (const Case& c : cases) EXPECT_STREQ(RsoModuleListName(c.config), c.list) << c.config;
}
