// TexGen: the pictures scenetool draws for textures, as 8-bit RGBA rows from the top. Sizes are
// powers of two from 8 to 1024 (what the console's layouts hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DataArray;

struct GenImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  void Fill(float r, float g, float b, float a);
  // Blends the colour over the pixel by its alpha times cover.
  void Blend(int x, int y, const float* c, float cover);
  const uint8_t* At(int x, int y) const { return &rgba[size_t(y * width + x) * 4]; }
};

// The picture a description names, each colour (R G B [A]) in 0..1:
//   (gradient W H TOP BOTTOM)                 top to bottom
//   (lanes W H LANES BOARD DIVIDER [EDGE])    a board of lanes with divider lines and darker edges
//   (stripes W H PERIOD A B)                  horizontal stripes, PERIOD pixels each pair
//   (checker W H CELL A B)
//   (dot W H COLOR [HARDNESS])                a soft round glow, clear outside
//   (noise W H SEED A B)                      value noise between two colours
//   (digit W H D COLOR)                       the seven-segment digit D, clear around it
//   (layers W H PICTURE...)                   pictures of the same size, each over the ones before
// False, with a notice, for one it does not know or bad values.
bool DrawFromDescription(DataArray* spec, GenImage& out, const char* where);
