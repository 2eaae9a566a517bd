// Rnd: the renderer singleton, as far as the start-up, the main loop, the joypads and the debug
// overlays call it.
#pragma once

#include "math/Vec.h"

namespace Cvn {
struct Color;
struct Rect;
}  // namespace Cvn
class RndMat;

class Rnd {
 public:
  enum Aspect { kSquare = 0, kRegular = 1, kWidescreen = 2, kLetterbox = 3 };

  Rnd() : mWidth(640), mHeight(480), mBpp(16), mAspect(kRegular) {}
  virtual ~Rnd() {}
  // Reads the screen size and depth from "rnd" (kept when absent) and makes the configured
  // overlays.
  virtual void Init();
  virtual void SetClearColor(const Cvn::Color& color);
  virtual void BeginDrawing();
  virtual void EndDrawing();
  // Debug drawing in screen pixels. The base draws nothing (the back-end does); DrawString
  // answers where the next line starts, here the position itself.
  virtual void DrawRect(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                        const Cvn::Color* c3);
  virtual Vector2& DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup);

  // The video mode as the back-end finds it; without one, NTSC and interlaced.
  virtual bool GetProgressiveScan() { return false; }
  virtual bool Ntsc() { return true; }

  void SetAspect(Aspect aspect) { mAspect = aspect; }
  Aspect GetAspect() const { return mAspect; }
  // The screen in pixels.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // The screen's colour depth in bits.
  int Bpp() const { return mBpp; }

 private:
  int mWidth;
  int mHeight;
  int mBpp;
  Aspect mAspect;
};

extern Rnd* TheRnd;
