// Rnd: the renderer singleton, as far as the start-up, the main loop, the joypads and the debug
// overlays call it.
#pragma once

#include "math/Color.h"
#include "math/Vec.h"

namespace Cvn {
struct Color;
struct Rect;
}  // namespace Cvn
class RndMat;

class Rnd {
 public:
  enum Aspect { kSquare = 0, kRegular = 1, kWidescreen = 2, kLetterbox = 3 };

  Rnd() : mWidth(640), mHeight(480), mAspect(kRegular) {}
  virtual ~Rnd() {}
  // The renderer's start-up before anything loads; the back-end's own comes first.
  virtual void PreInit() {}
  // Reads the screen size from "rnd" (kept when absent) and makes the configured overlays.
  virtual void Init();
  virtual void Terminate() {}
  virtual void SetClearColor(const Cvn::Color& color);
  const Cvn::Color& ClearColor() const { return mClearColor; }
  // Marks the frame begun (the world pass open) and ended; EndDrawing closes the world pass if
  // nobody did.
  virtual void BeginDrawing();
  virtual void EndDrawing();
  // Closes the world pass once a frame: DoWorldEnd, then DoPostProcess.
  void EndWorld();
  virtual void DoWorldEnd() {}
  virtual void DoPostProcess() {}
  bool WorldEnded() const { return mWorldEnded; }
  void SetWorldEnded(bool ended) { mWorldEnded = ended; }
  // The video sync interval, interpreted by the back-end.
  virtual void SetSync(int sync) { mSync = sync; }
  int GetSync() const { return mSync; }
  // The height of the screen over its width: 0.5625 on a wide screen, 0.75 otherwise.
  virtual float YRatio();
  virtual bool GetOverscan() const { return false; }
  virtual void SetOverscan(bool) {}
  virtual void ConfigureRenderMode() {}
  virtual void ChangeYScale(bool) {}
  virtual void SetInGame(bool inGame) { mInGame = inGame; }
  bool InGame() const { return mInGame; }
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

 protected:
  int mWidth;
  int mHeight;
  Cvn::Color mClearColor = Cvn::Color(0.3f, 0.3f, 0.3f, 1.0f);

 private:
  Aspect mAspect;
  int mSync = 1;
  bool mWorldEnded = true;
  bool mInGame = false;
};

extern Rnd* TheRnd;
