// WiiMesh: the console's mesh under the class name "Mesh", in its least form until the console's
// geometry arrays, cameras and materials exist: a draw projects the vertices through the current
// camera on the CPU and draws the faces as screen triangles, each vertex's colour times the
// material's colour, modulated by its diffuse texture and blended as the material says. Nothing
// is lit and there is no depth test: faces draw in face order. Texts and lines draw through it.
#pragma once

#include "render/Mesh.h"

class RndMat;

// The least material until the console's exists, for meshes and particles alike: its diffuse
// texture (when it has pixels) modulating the vertex colours, and its blend (blendWithout
// without a material); no lighting, depth or culling. True when a texture is bound.
bool SelectLeastMat(RndMat* mat, int blendWithout);

class WiiMesh : public RndMesh {
 public:
  static Cvn::Object* NewObject() { return new WiiMesh; }
  // The factory "Mesh", in place of the platform-neutral one.
  static void Init();

  void DrawShowing() override;
};
