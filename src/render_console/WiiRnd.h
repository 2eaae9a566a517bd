// WiiRnd: the console back-end of the renderer (video and graphics bring-up, frame begin and end).
#pragma once

#include "render/Rnd.h"

class WiiRnd : public Rnd {
 public:
  WiiRnd();
  // Brings video and graphics up before the engine exists (the boot splash calls it).
  void PreInit();
  // The renderer's console pre-initialisation, before Rnd::Init.
  void WiiPreInit();
  void SetFullScrProj();
  void DrawBlackBackground();
  void GXReInit(bool full);

  void BeginDrawing() override;
  // Begins a frame for the platform layer.
  void BeginDrawing(bool platformLayer);
  void EndDrawing() override;

  // The console's scan mode and TV format, as the video interface reports them.
  bool GetProgressiveScan() override;
  // True unless the TV format is PAL or MPAL.
  bool Ntsc() override;
};

extern WiiRnd TheWiiRnd;
