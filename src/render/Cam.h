// RndCam: the camera, as far as those who follow it need it yet: a transformable whose world
// transform places the eye, and the one current camera. Its frustum and projection come with the
// renderer's own cameras, as does its factory.
#pragma once

#include "render/Trans.h"

class RndCam : public RndTransformable {
  OBJ_CLASS_NAMED("Cam")

  // A current camera that goes leaves none current.
  ~RndCam() override;
  // Makes this the current camera.
  virtual void Select() { sCurrent = this; }

  static RndCam* sCurrent;
};
