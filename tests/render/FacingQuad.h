// FacingQuad: a w by h rectangle of two triangles in the x-z plane, facing a camera that looks
// along +y, its texture upright; the mesh every picture test draws its flat things with.
#pragma once

#include "render/Mesh.h"

// Fills the mesh with the rectangle centred on (x, depth, z) and syncs it with the material.
inline void MakeFacingQuad(RndMesh* m, float x, float z, float w, float h, RndMat* mat, float depth = 0) {
  m->Verts().resize(4, true);
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; i++) {
    m->Verts()[i].pos.Set(x + w * corners[i][0], depth, z + h * corners[i][1]);
    m->Verts()[i].norm.Set(0, -1, 0);
    m->Verts()[i].uv.Set(corners[i][0] + 0.5f, 0.5f - corners[i][1]);
  }
  m->Faces().resize(2);
  m->Faces()[0].Set(0, 1, 2);
  m->Faces()[1].Set(0, 2, 3);
  m->SetMat(mat);
  m->Sync(RndMesh::kSyncAll);
}
