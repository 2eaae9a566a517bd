// Fuzz target: Windows BMP files read as the renderer reads them, shown, written and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/Bitmap.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1 << 20)) return 0;
  BufStream s(const_cast<uint8_t*>(data), int(size), true);
  RndBitmap b;
  if (!b.LoadBmp(&s)) return 0;
  std::vector<uint8_t> shown(size_t(b.Width()) * b.Height() * 4);
  b.ReadRGBA(shown.data());
  unsigned sum = 0;
  for (size_t i = 0; i < shown.size(); i += 37) sum += shown[i];
  MemStream out(true);
  b.SaveBmp(&out);
  out.Seek(0, BinStream::kSeekBegin);
  RndBitmap back;
  if (out.BufferSize() > 0 && !back.LoadBmp(&out)) __builtin_trap();  // what we write, we read
  return sum == 0xFFFFFFFFu;
}
