// Fuzz target: per-song preferences read from damaged bytes of any revision, then the mini-venue
// and scene lists edited through their properties. Nothing may crash, and the record reads back to
// the same bytes.
#include <cstddef>
#include <cstdint>

#include "bandobjects/TqSongPref.h"
#include "script/DataArray.h"
#include "support/FuzzEnv.h"

namespace {
void SongPrefSetup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (TqSongPref (types)))");
    REGISTER_OBJ_FACTORY(TqSongPref);
    return true;
  }();
  (void)sDone;
}

void SongPrefFuzzInsert(TqSongPref* p, const char* key, int index, const char* value) {
  DataArrayPtr path{DataNode(Symbol(key)), DataNode(index)};
  p->InsertProperty(path.Ptr(), DataNode(Symbol(value)));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  SongPrefSetup();
  FuzzStream s(data, size);
  TqSongPref* p = new TqSongPref;
  p->Load(s);
  if (s.Plan() & 2) {
    SongPrefFuzzInsert(p, "minivenues", 0, "marrowgate01default");
    SongPrefFuzzInsert(p, "scenes", 0, "fuzz_scene");
  }
  FuzzCheckReadsBack(p);
  delete p;
  return 0;
}
