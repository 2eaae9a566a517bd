// WiiRnd: the console back-end of the renderer (video and graphics bring-up, frame begin and
// end), which also draws for the platform layer: the boot splash, the disc-error screen, the
// HOME menu and its icons.
#pragma once

#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"
#include "platform/PlatformRnd.h"
#include "render/Rnd.h"

class WiiRnd : public Rnd, public PlatformRnd, public HomeMenu::Callback, public DiscErrorMgrWii::Callback {
 public:
  // Hands itself down to the layers below as their renderer.
  WiiRnd();
  // Brings video and graphics up before the engine exists (the boot splash calls it), and
  // registers with the HOME menu and the disc-error screen.
  void PreInit() override;
  // The renderer's console pre-initialisation: the renderer's own pre-start, before Rnd::Init.
  void WiiPreInit();
  void SetFullScrProj() override;
  void DrawBlackBackground() override;
  void GXReInit(bool full) override;

  void BeginDrawing() override;
  // Begins a frame for the platform layer.
  void BeginDrawing(bool platformLayer) override;
  void EndDrawing() override;
  // The console's scan mode and TV format, as the video interface reports them.
  bool GetProgressiveScan() override;
  // True unless the TV format is PAL or MPAL.
  bool Ntsc() override;

  // Nothing is drawn until the graphics stand-in exists; the textures asked for are counted.
  void DrawTexture(const TPLTexture& texture, float x, float y, float w, float h, uint8_t alpha) override;
  int FrameWidth() const override { return Width(); }
  int FrameHeight() const override { return Height(); }
  void SetOtherThreadDraws(bool on) override { mOtherThreadDraws = on; }
  bool OtherThreadDraws() const { return mOtherThreadDraws; }

  // The HOME menu drawn in a frame of its own, its icons, and the GPU state back after it.
  void HomeMenuDraw() override;
  void HomeMenuBannedDraw(short alpha, void* palette) override;
  void SDIconDraw(short alpha, void* palette) override;
  void HomeMenuClose(bool) override;
  // The error picture over the whole frame, with the HOME-unavailable icon.
  void DiscErrorDraw(void* picture) override;

  int TexturesDrawn() const { return mTexturesDrawn; }

 private:
  void DrawIcon(short alpha, void* palette);

  bool mOtherThreadDraws = false;
  int mTexturesDrawn = 0;
};

extern WiiRnd TheWiiRnd;
