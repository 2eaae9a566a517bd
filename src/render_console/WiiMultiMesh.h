// WiiMultiMesh: the console's multi-mesh. Every instance draws the mesh's display list; the
// matrix slots are loaded ten at a time for camera-facing meshes, so that ten instances cost one
// batch of loads. Only the material's first pass draws. The renderer registers it as
// "MultiMesh".
#pragma once

#include "render/MultiMesh.h"

class WiiMultiMesh : public RndMultiMesh {
 public:
  static Cvn::Object* NewObject() { return new WiiMultiMesh; }

  void DrawShowing() override;
};
