// Fuzz target: the story leader's state as another console sends it (the set list, the flag, the
// band's record, the chapter and the song set), of any length and content, read by a remote
// console's performer. Whatever it takes, the performer answers its questions and its record
// still saves to its fixed size.
#include <cstddef>
#include <cstdint>

#include "frontend/StoryPerformer.h"
#include "support/FuzzEnv.h"
#include "StoryWorld.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  Story& story = FuzzStory();
  StoryPerformerRemote remote(story.GetChapterData(), *TheSongMgr, FuzzStoryUsers());
  // The first byte is the synchronisation's mask.
  FuzzStream s(data + 1, size - 1);
  remote.SyncLoad(s, data[0]);
  FuzzCheck(remote.NumCompleted() <= remote.NumSongs());
  remote.Song();
  remote.ShouldPlayVenueOutro();
  remote.IsWinning();
  MemStream out(true);
  remote.GetProgress()->Save(out);
  FuzzCheck(out.BufferSize() == StoryProgress::SaveSize(47));
  return 0;
}
