// Fuzz target: strings, symbols and values read from a damaged binary stream, in both byte orders
// and with scrambling switched on and off.
#include <cstddef>
#include <cstdint>

#include "support/FuzzEnv.h"
#include "util/String.h"

// The first byte picks the byte order and the sequence of reads; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  int symbols = 0;
  for (int step = 0; step < 256 && !s.Fail() && !s.Eof(); step++) {
    switch (((plan >> 1) + step) & 7) {
      case 0: {
        String str;
        s >> str;
        break;
      }
      case 1: {
        char buf[16];
        s.ReadString(buf, sizeof(buf));
        break;
      }
      case 2: {
        // Interning is kept rare: the symbol table keeps every text for the run.
        if (symbols++ < 2) {
          Symbol sym;
          s >> sym;
        }
        break;
      }
      case 3: s.EnableReadEncryption(); break;
      case 4: s.DisableEncryption(); break;
      case 5: {
        int64_t v;
        float f;
        bool b;
        s >> v >> f >> b;
        break;
      }
      default: {
        int16_t v;
        s >> v;
        break;
      }
    }
  }
  return 0;
}
