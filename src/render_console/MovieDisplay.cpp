// MovieDisplay: the memory display, and which display is in use.
#include "render_console/MovieDisplay.h"

namespace {
MemoryMovieDisplay gMemoryDisplay;
MovieDisplay* gDisplay = nullptr;
}  // namespace

MemoryMovieTexture::MemoryMovieTexture(int width, int height)
    : MovieTexture(width, height), mPixels(size_t(width) * size_t(height) * 4, 0) {}

uint8_t* MemoryMovieTexture::Lock(int& pitch) {
  pitch = Width() * 4;
  return mPixels.data();
}

MovieTexture* MemoryMovieDisplay::NewTexture(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return new MemoryMovieTexture(width, height);
}

void SetMovieDisplay(MovieDisplay* display) { gDisplay = display; }

MovieDisplay& TheMovieDisplay() { return gDisplay ? *gDisplay : gMemoryDisplay; }
