// WiiTexRenderer: rendering into a texture before the frame's clear.
#include "render_console/WiiTexRenderer.h"

void WiiTexRenderer::Load(BinStream& s) {
  RndTexRenderer::Load(s);
  if (OutputTexture()) {
    SetDrawPreClearOn(true);
    UpdatePreClearState();
  }
}
