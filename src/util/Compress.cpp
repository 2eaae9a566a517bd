// Compress: zlib's raw deflate and inflate, window bits -15, memory level 9.
#include "util/Compress.h"

#include <zlib.h>

#include <cstring>

#include "util/MemMgr.h"

void* ZAlloc(void* opaque, unsigned items, unsigned size) { return MemAlloc(int(items * size), 0); }

void ZFree(void* opaque, void* address) { MemFree(address); }

int CompressBound(int srcBytes) {
  // deflateBound for the raw format with these settings, plus room for the final block.
  return srcBytes < 0 ? 0 : int(compressBound(uLong(srcBytes))) + 16;
}

namespace {
// A stream over the two buffers, allocating from the engine's heaps.
z_stream Stream(const void* src, int srcBytes, void* dst, int dstBytes) {
  z_stream z = {};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  z.avail_in = uInt(srcBytes);
  z.next_out = static_cast<Bytef*>(dst);
  z.avail_out = uInt(dstBytes);
  return z;
}
}  // namespace

bool CompressMem(const void* src, int srcBytes, void* dst, int& dstBytes) {
  z_stream z = Stream(src, srcBytes, dst, dstBytes);
  dstBytes = 0;
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  int result = deflate(&z, Z_FINISH);
  if (result == Z_STREAM_END) dstBytes = int(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

bool DecompressMem(const void* src, int srcBytes, void* dst, int& dstBytes) {
  z_stream z = Stream(src, srcBytes, dst, dstBytes);
  dstBytes = 0;
  if (inflateInit2(&z, -15) != Z_OK) return false;
  int result = inflate(&z, Z_NO_FLUSH);
  dstBytes = int(z.total_out);
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

namespace {
// Below this distance between the output and the unread input, the rest of the input moves to a
// buffer of its own: stepping on through ever smaller gaps would cost a call per few bytes.
constexpr int kSpillGap = 32 << 10;
}  // namespace

bool DecompressInPlace(char* buf, int bufBytes, int srcOffset, int srcBytes, int& dstBytes) {
  dstBytes = 0;
  if (srcOffset < 0 || srcBytes < 0 || srcBytes > bufBytes - srcOffset) return false;
  char* end = buf + bufBytes;
  z_stream z = Stream(buf + srcOffset, srcBytes, buf, 0);
  if (inflateInit2(&z, -15) != Z_OK) return false;
  char* spill = nullptr;
  int result = Z_OK;
  for (;;) {
    // While input is left in the buffer, a step writes only over input already read.
    char* in = reinterpret_cast<char*>(z.next_in);
    char* out = reinterpret_cast<char*>(z.next_out);
    bool guarded = !spill && z.avail_in > 0;
    if (guarded && in - out < kSpillGap) {
      spill = static_cast<char*>(MemAllocTemp(int(z.avail_in)));
      std::memcpy(spill, in, z.avail_in);
      z.next_in = reinterpret_cast<Bytef*>(spill);
      guarded = false;
    }
    z.avail_out = uInt(guarded ? in - out : end - out);
    result = inflate(&z, Z_NO_FLUSH);
    // Room left means the input ran out; none left is the next step, or the end of the buffer.
    if (result != Z_OK || z.avail_out > 0 || !guarded) break;
  }
  dstBytes = int(z.total_out);
  inflateEnd(&z);
  MemFree(spill);
  return result == Z_STREAM_END;
}
