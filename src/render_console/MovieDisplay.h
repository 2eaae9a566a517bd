// MovieDisplay: what a movie asks of the back-end to show its frames: its copy texture, a
// texture of the movie's size whose 32-bit pixels each converted frame is written into, and the
// draw of that texture into the movie's rectangle on the screen. Until the back-end installs
// its own (SetMovieDisplay), the textures are kept in memory and nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Geo.h"

class MovieTexture {
 public:
  MovieTexture(int width, int height) : mWidth(width), mHeight(height) {}
  virtual ~MovieTexture() {}
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // Rows top-down of red, green, blue and alpha bytes, `pitch` bytes apart, to be written; the
  // back-end uploads them at Unlock.
  virtual uint8_t* Lock(int& pitch) = 0;
  virtual void Unlock() = 0;

 private:
  int mWidth;
  int mHeight;
};

class MovieDisplay {
 public:
  virtual ~MovieDisplay() {}
  // A texture of that size, or null when none can be made.
  virtual MovieTexture* NewTexture(int width, int height) = 0;
  // The texture scaled into the rectangle, given by its corners (x0, y0, x1, y1) in screen
  // pixels, replacing what is there: no blending, no depth.
  virtual void DrawTexture(MovieTexture* tex, const Cvn::Rect& corners) = 0;
};

// The pixels in memory, drawn nowhere.
class MemoryMovieTexture : public MovieTexture {
 public:
  MemoryMovieTexture(int width, int height);
  uint8_t* Lock(int& pitch) override;
  void Unlock() override { mUploads++; }
  const std::vector<uint8_t>& Pixels() const { return mPixels; }
  int Uploads() const { return mUploads; }

 private:
  std::vector<uint8_t> mPixels;
  int mUploads = 0;
};

class MemoryMovieDisplay : public MovieDisplay {
 public:
  MovieTexture* NewTexture(int width, int height) override;
  void DrawTexture(MovieTexture* tex, const Cvn::Rect& corners) override {}
};

// Null puts back the memory display.
void SetMovieDisplay(MovieDisplay* display);
MovieDisplay& TheMovieDisplay();
