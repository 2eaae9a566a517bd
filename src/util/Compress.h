// Compress: raw deflate of memory blocks (no zlib or gzip wrapper), with zlib's allocations going
// to the engine's heaps.
#pragma once

// Deflates `srcBytes` bytes as one raw deflate stream. dstBytes is the destination's capacity on
// entry and the compressed length on return; false (and 0) when the output did not fit.
bool CompressMem(const void* src, int srcBytes, void* dst, int& dstBytes);
// Inflates one raw deflate stream. dstBytes is the capacity on entry and the inflated length on
// return (what the inflater produced, even for damaged data); false when the data is damaged or
// the output did not fit.
bool DecompressMem(const void* src, int srcBytes, void* dst, int& dstBytes);
// Inflates the raw deflate stream at buf + srcOffset into buf's start (capacity bufBytes), never
// letting the output overtake input not yet read; dstBytes is the inflated length. False when
// the data is damaged or the output did not fit.
bool DecompressInPlace(char* buf, int bufBytes, int srcOffset, int srcBytes, int& dstBytes);
// The most bytes CompressMem can produce for srcBytes of input.
int CompressBound(int srcBytes);

// zlib's allocation callbacks.
void* ZAlloc(void* opaque, unsigned items, unsigned size);
void ZFree(void* opaque, void* address);
