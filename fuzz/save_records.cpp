// Fuzz target: the save file's small records (the gameplay options, the song status, the
// accomplishment progress) read from any bytes at any save version. A record either reads or
// refuses and keeps what it held; a record read took exactly its size for the version, and
// whatever it holds, it saves to its fixed size.
#include <cstddef>
#include <cstdint>

#include "frontend/AccomplishmentProgress.h"
#include "frontend/SongStatusMgr.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/SongMgr.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
template <class Record>
void Check(Record& record, const uint8_t* data, size_t size, int version) {
  BufStream s(const_cast<uint8_t*>(data), int(size), true);
  FixedSizeSaveable::LoadResult r = record.Read(s, version);
  FuzzCheck(r != FixedSizeSaveable::kLoadOK || s.Tell() == Record::SaveSize(version));
  MemStream out(true);
  record.Save(out);
  FuzzCheck(out.BufferSize() == Record::SaveSize(FixedSizeSaveable::kCurrentVersion));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  // The plan byte: the record in bits 0-1, the version 41 to 48 in bits 2-4.
  int version = 41 + ((data[0] >> 2) & 7);
  switch (data[0] & 3) {
    case 0: {
      GameplayOptions options;
      Check(options, data + 1, size - 1, version);
      break;
    }
    case 1: {
      FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
      Check(songs, data + 1, size - 1, version);
      break;
    }
    default: {
      AccomplishmentProgress progress(nullptr);
      Check(progress, data + 1, size - 1, version);
      break;
    }
  }
  return 0;
}
