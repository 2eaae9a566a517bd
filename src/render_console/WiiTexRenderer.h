// WiiTexRenderer: the console's texture renderer. The console draws every target into the
// embedded frame buffer's corner and copies it out when the camera lets go of it, clearing the
// corner: so a renderer with an output texture always renders in the pre-clear pass, before the
// world is drawn there. The renderer registers it as "TexRenderer".
#pragma once

#include "render/TexRenderer.h"

class WiiTexRenderer : public RndTexRenderer {
 public:
  static Cvn::Object* NewObject() { return new WiiTexRenderer; }

  // With an output texture, draw pre-clear is forced on and the renderer joins the list.
  void Load(BinStream& s) override;
};
