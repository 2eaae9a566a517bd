// FuzzStory: the small story the story's fuzz targets read into: two chapters and an encore, a
// photo of two kinds and a prize, over the fuzz environment's song library.
#pragma once

#include "frontend/Story.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/System.h"
#include "support/FuzzEnv.h"

inline BandUserMgr& FuzzStoryUsers() {
  static BandUserMgr users;
  return users;
}

inline Story& FuzzStory() {
  static Story* story = [] {
    FuzzConfig(
        "(story (default_difficulty 1) (max_stars_per_song 5)"
        " (chapter_data (chapters (c1 (id 101) (songs s1 s2)) (c2 (id 102) (songs s3))) (bonus_chapter (songs b1)))"
        " (bonuses (memorabilia (m1 (unlock_info (unlock_type 0) (unlock_source s1)))"
        "                       (m2 (unlock_info (unlock_type 2) (unlock_source c1))))"
        "          (prizes (p1 (prize_type 0) (prize_symbol b1) (required_memo_count 1))))"
        " (hints))");
    return new Story(SystemConfig("story"), *TheSongMgr, FuzzStoryUsers(), true);
  }();
  return *story;
}
