// WiiMesh: the console's mesh under the class name "Mesh", in its least form until the console's
// geometry arrays, cameras and materials exist: a draw projects the vertices through the current
// camera on the CPU and draws the faces as screen triangles, each vertex's colour times the
// material's colour, modulated by its diffuse texture and blended as the material says. Nothing
// is lit and there is no depth test: faces draw in face order. Texts and lines draw through it.
#pragma once

#include "render/Mesh.h"

class WiiMesh : public RndMesh {
 public:
  static Cvn::Object* NewObject() { return new WiiMesh; }
  // The factory "Mesh", in place of the platform-neutral one.
  static void Init();

  void DrawShowing() override;
};
