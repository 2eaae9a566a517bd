// Texture memory in the graphics processor's layouts, decoded to 8-bit RGBA rows for the host.
// Texels lie in tiles (8 x 8 for 4-bit formats, 8 x 4 for 8-bit ones, 4 x 4 otherwise; the tiles
// in rows, each tile's texels in rows), with big-endian 16-bit words; the 32-bit format keeps a
// tile's alpha and red pairs, then its green and blue pairs. The compressed format is the host's
// (sdk/gx/GXEnum.h). These are the layouts of the renderer's converted bitmaps (render/Bitmap.h). Intensities read as grey with the intensity as alpha too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gx {

// Bytes of one level (also of the formats only copies make); 0 for an unknown format.
size_t TexLevelBytes(int width, int height, uint32_t format);
// Bytes of `levels` levels, each half the one before (at least 1 x 1).
size_t TexBytes(int width, int height, uint32_t format, int levels);
bool IsIndexFormat(uint32_t format);
// Decodes one level into width x height x 4 bytes; `palette` holds the decoded palette entries
// (RGBA) of an index format. False, with `out` untouched, when the format is unknown or `size`
// bytes do not hold the level.
bool DecodeTexture(const uint8_t* data, size_t size, int width, int height, uint32_t format,
                   const std::vector<uint8_t>& palette, uint8_t* out);
// A palette's entries (big-endian words) decoded to RGBA.
void DecodeTlut(const uint8_t* data, uint32_t format, int entries, std::vector<uint8_t>& out);
// 64-bit digest of memory, to see whether texture memory changed between frames.
uint64_t HashBytes(const uint8_t* data, size_t size);

}  // namespace gx
