// MovieDisplay: what movies ask of the console's textures and drawing, the seam the back-end
// fills in (SetMovieDisplay). A full-screen movie hands its copy texture each converted frame and
// has it drawn into its rectangle; a movie object loads each frame into one of its texture's two
// movie frame buffers and swaps them. Until the back-end installs a display of its own, movies
// decode, convert and pace as ever, and nothing reaches a texture or the screen.
#pragma once

#include <cstdint>

#include "math/Geo.h"

class RndTex;

class MovieDisplay {
 public:
  virtual ~MovieDisplay() {}
  // The converted frame as the copy texture's content (what the console copies from the frame
  // drawn at its own size): the texture's width × height pixels of red, green, blue and alpha
  // bytes, rows top-down, `pitch` bytes apart.
  virtual void SetContent(RndTex* tex, const uint8_t* pixels, int pitch) = 0;
  // The texture scaled into the rectangle, given by its corners (x0, y0, x1, y1) in screen
  // pixels, replacing what is there: no blending, no depth.
  virtual void DrawTexture(RndTex* tex, const Cvn::Rect& corners) = 0;
  // A movie texture's frame buffer being loaded, and its bytes; null when the texture has none.
  virtual uint8_t* MovieLoadingFrame(RndTex* tex, int& bytes) = 0;
  // The loaded frame becomes the one shown.
  virtual void MovieSwapFrames(RndTex* tex) = 0;
};

// Null puts back the display that shows nothing.
void SetMovieDisplay(MovieDisplay* display);
MovieDisplay& TheMovieDisplay();
