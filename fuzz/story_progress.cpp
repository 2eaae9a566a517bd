// Fuzz target: a band's story record as a save file holds it (in the layout of save version 46 or
// 47) and as another console sends it, of any length and content. Whatever it reads, the record
// still saves to its fixed size.
#include <cstddef>
#include <cstdint>

#include "frontend/Story.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/System.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
BandUserMgr& FuzzUsers() {
  static BandUserMgr users;
  return users;
}

Story& FuzzStory() {
  static Story* story = [] {
    FuzzConfig(
        "(story (default_difficulty 1) (max_stars_per_song 5)"
        " (chapter_data (chapters (c1 (id 101) (songs s1 s2)) (c2 (id 102) (songs s3))) (bonus_chapter (songs b1)))"
        " (bonuses (memorabilia (m1 (unlock_info (unlock_type 0) (unlock_source s1)))"
        "                       (m2 (unlock_info (unlock_type 2) (unlock_source c1))))"
        "          (prizes (p1 (prize_type 0) (prize_symbol b1) (required_memo_count 1))))"
        " (hints))");
    return new Story(SystemConfig("story"), *TheSongMgr, FuzzUsers(), true);
  }();
  return *story;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  Story& story = FuzzStory();
  StoryProgress record(story.GetChapterData(), story.GetMemorabiliaMap(), story.GetSymbolToMemosMap(),
                       story.GetPrizesMap(), FuzzUsers(), *TheSongMgr);
  // Bit 1 of the plan byte picks the network form, bit 2 the older save layout.
  FuzzStream s(data, size);
  if (data[0] & 2) {
    record.SyncLoad(s);
  } else {
    record.Load(s, (data[0] & 4) ? 46 : 47);
  }
  MemStream out(true);
  record.Save(out);
  FuzzCheck(out.BufferSize() == StoryProgress::SaveSize(47));
  MemStream sync(false);
  record.SyncSave(sync);
  return 0;
}
