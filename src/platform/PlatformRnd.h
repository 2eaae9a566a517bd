// PlatformRnd: the console renderer as the platform layer draws through it. The boot splash
// draws before the engine exists, the disc-error screen, the HOME menu's icons and the software
// keyboard draw between the engine's frames. The renderer lies above the platform, so it hands
// itself down (SetPlatformRnd); until it does nothing is drawn.
#pragma once

#include <cstdint>

struct TPLTexture;

class PlatformRnd {
 public:
  virtual ~PlatformRnd() {}
  // Brings video and graphics up before the engine exists.
  virtual void PreInit() = 0;
  // A projection in frame pixels over the whole frame, for 2-D quads.
  virtual void SetFullScrProj() = 0;
  virtual void DrawBlackBackground() = 0;
  // A frame of the platform layer's own.
  virtual void BeginDrawing(bool platformLayer) = 0;
  virtual void EndDrawing() = 0;
  // The renderer's GPU state back after another module drew with its own.
  virtual void GXReInit(bool full) = 0;
  // A texture over the rectangle, in frame pixels, modulated by white with the alpha.
  virtual void DrawTexture(const TPLTexture& texture, float x, float y, float w, float h, uint8_t alpha) = 0;
  virtual int FrameWidth() const = 0;
  virtual int FrameHeight() const = 0;
  // Another thread than the main one may draw (the boot splash's disc-error thread).
  virtual void SetOtherThreadDraws(bool on) = 0;
  // Waits until what was drawn is on its way to the screen, so that a picture the frames drew
  // can be freed: the graphics processor reads textures when it draws, not when they are drawn.
  virtual void DrawDone() {}
};

void SetPlatformRnd(PlatformRnd* rnd);
// Null until the renderer is handed down.
PlatformRnd* ThePlatformRnd();
