// Fuzz target: files read through the archive when its index lies: offsets, sizes and ark sizes of
// any value against the ark file really on the disc. Every file the index lists is opened and read
// through the block manager, whole, in pieces and after seeks; every read must end, inside its
// buffer. The input is the plan byte (bit 0: the index is also the patch's, merged into itself),
// the index's length (2 bytes, little-endian), the index's content before scrambling, then the
// bytes of the ark file gen/main_wii_0.ark.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"

namespace {
std::vector<std::string> gNames;
void Collect(const char* dir, const char* file) {
  if (gNames.size() < 32) gNames.push_back(std::string(dir) + "/" + file);
}

// At most 256 KB of the file, in two reads: the first piece, and after a seek back the rest of
// what fits.
void ReadThrough(File* f) {
  int size = f->Size();
  FuzzCheck(size >= 0);
  int want = std::min(size, 1 << 18);
  // A guard past the end of the buffer: no read may write there.
  std::vector<char> buf(size_t(want) + 64, 0x5A);
  int got = f->Read(buf.data(), want);
  FuzzCheck(got >= 0 && got <= want);
  int half = want / 2;
  f->Seek(half, 0);
  int more = f->Read(buf.data() + half, want - half);
  FuzzCheck(more >= 0 && more <= want - half);
  for (size_t i = size_t(want); i < buf.size(); i++) FuzzCheck(buf[i] == 0x5A);
  f->Seek(0, 2);
  f->Eof();
  f->Tell();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  const TempDir& disc = FuzzDisc();
  std::filesystem::create_directories(disc.File("gen"));
  if (size < 3 || size > (1 << 20)) return 0;
  uint8_t plan = data[0];
  size_t indexBytes = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
  std::string hdr = FuzzScramble(data + 3, indexBytes, true);
  disc.Write("gen/main_wii.hdr", hdr);
  disc.Write("gen/main_wii_0.ark", std::string(reinterpret_cast<const char*>(data + 3 + indexBytes),
                                               size - 3 - indexBytes));
  if (plan & 1) disc.Write("gen/patch_wii.hdr", hdr);
  else std::filesystem::remove(disc.File("gen/patch_wii.hdr"));
  ArchiveInit();
  gNames.clear();
  TheArchive->Enumerate("", Collect, true, nullptr);
  for (const std::string& name : gNames) {
    if (File* f = NewFile(name.c_str(), kFileRead)) {
      ReadThrough(f);
      delete f;
    }
    // A read started and abandoned: the file's queued pieces are withdrawn.
    if (File* f = NewFile(name.c_str(), kFileRead | (3 << 19))) {
      char piece[100];
      f->ReadAsync(piece, std::min(f->Size(), int(sizeof(piece))));
      delete f;
    }
  }
  ArchiveTerminate();
  return 0;
}
