// WiiCam: the console's camera. Selecting it sets the graphics processor's projection (the
// processor's depth convention: clip z from -w at the near plane to 0 at the far one), the
// viewport and scissor of its screen rectangle in the frame buffer (or in the corner a target
// texture is drawn in), and the eye-space view transform the materials and lights read. The
// renderer registers it as "Cam".
#pragma once

#include "render/Cam.h"

class WiiCam : public RndCam {
 public:
  static Cvn::Object* NewObject() { return new WiiCam; }

  void Select() override;
  // The 24-bit depth-buffer value of a camera-space forward distance.
  unsigned ProjectZ(float z) override;

  // World to the graphics processor's eye space (x right, y up, looking along -z), as of the
  // last selection.
  const Transform& WiiXfm() const { return mWiiXfm; }

  // Camera space (x right, y forward, z up) to the processor's eye space: (x, y, z) -> (x, z, -y).
  static const Transform sWiiXfm;

 private:
  Transform mWiiXfm;
};
