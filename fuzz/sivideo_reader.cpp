// Fuzz target: uncompressed video files of either header form, in either byte order (plan bit
// 0), whole or their header alone (plan bit 1).
#include <cstddef>
#include <cstdint>

#include "render/SIVideo.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 20)) return 0;
  FuzzStream s(data, size);
  SIVideo v;
  if (!v.Load(s, s.Plan() & 2)) return 0;
  unsigned sum = 0;
  for (int i = 0; v.Frame(0) && i < v.NumFrames(); i++) {
    const uint8_t* f = v.Frame(i);
    if (v.FrameSize() > 0) sum += f[0] + f[v.FrameSize() - 1];
  }
  return sum == 0xFFFFFFFFu;
}
