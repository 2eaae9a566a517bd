// BinkVideoEncoder: frames of the kit's video (revision 'i') made of two kinds of 8 × 8 block
// only, so that every frame stands alone: solid blocks (one colour) and raw blocks (their 64
// samples in row order).
//
// What we write of the bitstream, read with the little-endian bit reader (BinkBitWriter.h):
// - a frame: with an alpha plane, a 32-bit word and the alpha plane; then a 32-bit word and the
//   luma, red-chroma and blue-chroma planes in that order (a grey movie's frame ends after the
//   luma plane). The decoder skips the words; we write the bytes that follow each.
// - a plane: the code tables of its value streams, all the plain table (4 bits of 0 each: block
//   types, sub-block types, the 16 tables of colours' high halves and the colours' own, patterns,
//   the two motion offsets, runs); then, before each row of blocks, a batch of each stream's
//   values, in the order block types, sub-block types, colours, patterns, x offsets, y offsets,
//   intra and inter DC values, runs; then the plane padded to 32 bits.
// - a batch: read only once the stream's last batch is used up; a count in bits enough for a row
//   (a count of 0 ends the stream for the plane); then one bit: 1 for one value repeated count
//   times, 0 for each value coded. A type is one 4-bit code; a colour is its high half's code,
//   then its low half's.
// - blocks read no bits of their own: a solid block (type 6) takes one colour, a raw block
//   (type 9) 64.
// Each batch holds the values of whole rows, so a row's values are there when it starts.
#pragma once

#include <cstdint>
#include <vector>

// A picture's planes: luma width × height, the chroma planes half that each way (rounded up),
// alpha (as luma) or empty.
struct BinkVideoFrame {
  std::vector<uint8_t> mY;
  std::vector<uint8_t> mCr;
  std::vector<uint8_t> mCb;
  std::vector<uint8_t> mA;
};

class BinkVideoEncoder {
 public:
  // flags: the header's video flags (grey, alpha).
  BinkVideoEncoder(uint32_t width, uint32_t height, uint32_t flags);

  uint32_t Width() const { return mWidth; }
  uint32_t Height() const { return mHeight; }
  // A frame's planes of the right sizes (black, opaque).
  BinkVideoFrame Blank() const;
  // Appends the frame's packet, a whole number of 32-bit words. The frame's planes must have
  // their sizes (alpha only with the flag; the chroma of a grey movie is not read).
  void EncodeFrame(const BinkVideoFrame& frame, std::vector<uint8_t>& out);

 private:
  uint32_t mWidth;
  uint32_t mHeight;
  bool mAlpha;
  bool mGray;
};
