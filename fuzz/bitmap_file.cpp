// Fuzz target: converted bitmap files read in place as textures read them, the engine's bitmap
// format from a scene stream, and distance maps; whatever reads is shown as the console would
// show it, converted, saved and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/Bitmap.h"
#include "render/Tex.h"
#include "support/FuzzEnv.h"
#include "util/MemMgr.h"
#include "util/MemStream.h"

namespace {
unsigned Exercise(const RndBitmap& b) {
  unsigned sum = 0;
  std::vector<uint8_t> shown(size_t(b.Width()) * b.Height() * 4);
  b.ReadRGBA(shown.data());
  for (size_t i = 0; i < shown.size(); i += 61) sum += shown[i];
  for (const RndBitmap* level = &b; level; level = level->NextMip()) {
    for (int y = 0; y < level->Height(); y += 3)
      for (int x = 0; x < level->Width(); x += 3) {
        uint8_t r, g, bl, a;
        level->PixelColor(x, y, r, g, bl, a);
        sum += r + a;
      }
  }
  RndBitmap rgba;
  rgba.Create(b, 32, kOrderRGB, nullptr);
  MemStream s(true);
  rgba.Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  RndBitmap back;
  back.Load(s);
  return sum + unsigned(rgba.IsTranslucent()) + unsigned(back.Width());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 20)) return 0;
  unsigned sum = 0;
  {
    void* file = MemAlloc(int(size));
    std::memcpy(file, data, size);
    RndBitmap b;
    if (b.Create(file, int(size), "fuzz")) sum += Exercise(b);
  }
  {
    FuzzStream s(data, size);
    RndBitmap b;
    if (b.Load(s)) sum += Exercise(b);
  }
  {
    RndBitmap b;
    if (ReadDistMap(data, int(size), b, "fuzz_distmap")) sum += Exercise(b);
  }
  return sum == 0xFFFFFFFFu;
}
