// Rnd: the renderer singleton, as far as the start-up, the main loop and the joypads call it.
#pragma once

namespace Cvn {
struct Color;
}

class Rnd {
 public:
  enum Aspect { kSquare = 0, kRegular = 1, kWidescreen = 2, kLetterbox = 3 };

  Rnd() : mAspect(kRegular) {}
  virtual ~Rnd() {}
  virtual void Init();
  virtual void SetClearColor(const Cvn::Color& color);
  virtual void BeginDrawing();
  virtual void EndDrawing();

  void SetAspect(Aspect aspect) { mAspect = aspect; }
  Aspect GetAspect() const { return mAspect; }

 private:
  Aspect mAspect;
};

extern Rnd* TheRnd;
