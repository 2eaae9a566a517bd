// Fuzz target: a band's story record as a save file holds it (in the layout of save version 46 or
// 47) and as another console sends it, of any length and content. Whatever it reads, the record
// still saves to its fixed size.
#include <cstddef>
#include <cstdint>

#include "support/FuzzEnv.h"
#include "StoryWorld.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  Story& story = FuzzStory();
  StoryProgress record(story.GetChapterData(), story.GetMemorabiliaMap(), story.GetSymbolToMemosMap(),
                       story.GetPrizesMap(), FuzzStoryUsers(), *TheSongMgr);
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
