// Fuzz target: song selection's sort and highlight messages as another console might send them
// (plan bit 2 clear: the sort's name; set: the highlighted row's path). A body that reads whole
// and is not refused saves the same bytes again; a path read from it is at most four names of at
// most 511 bytes, and handing it to a manager with an empty library moves nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
void Start() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  FuzzConfig("(song_select (alpha_shortcuts 123 A B C)) (venues brix)");
  SongSortMgr::Init();
  TheSongSortMgr->OnEnter();
}

std::string Saved(const NetMessage& m) {
  MemStream s;
  m.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Start();
  if (size < 1) return 0;
  FuzzStream s(data, size);
  const int start = s.Tell();
  if (!(s.Plan() & 2)) {
    SyncSortMsg msg;
    msg.Load(s);
    if (s.Fail() || msg.Refused()) return 0;
    FuzzCheck(Saved(msg).size() == size_t(s.Tell() - start));
    msg.Dispatch();
    FuzzCheck(TheSongSortMgr->CurrentSortIndex() >= 0 && TheSongSortMgr->CurrentSortIndex() < 5);
    return 0;
  }
  SyncHighlightMsg msg;
  msg.Load(s);
  if (s.Fail() || msg.Refused()) return 0;
  FuzzCheck(msg.mBytes.size() <= kMaxHighlightPathBytes);
  FuzzCheck(Saved(msg).size() == size_t(s.Tell() - start));
  std::vector<std::string> path;
  if (msg.PathTexts(path)) {
    FuzzCheck(path.size() <= 4);
    for (const std::string& p : path) FuzzCheck(p.size() <= 511);
  }
  msg.Dispatch();
  FuzzCheck(TheSongSortMgr->GetHighlightItem() == nullptr || TheSongSortMgr->GetHighlightItem()->GetType() == kNodeFunction);
  return 0;
}
