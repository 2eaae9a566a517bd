// Closed box meshes as BSP faces, for the BSP tests and benchmarks.
#pragma once

#include <list>

#include "math/BSP.h"

// Two triangles for the quad centre ± u ± v, facing u × v.
inline void AddQuadFaces(std::list<BSPFace>& faces, const Vector3& c, const Vector3& u,
                         const Vector3& v) {
  Vector3 a = c - u - v, b = c + u - v, d = c + u + v, e = c - u + v;
  faces.emplace_back();
  faces.back().Set(a, b, d);
  faces.emplace_back();
  faces.back().Set(a, d, e);
}

// The closed box centre ± half, its faces outward.
inline void AddBoxFaces(std::list<BSPFace>& faces, const Vector3& centre, const Vector3& half) {
  Vector3 X(half.x, 0, 0), Y(0, half.y, 0), Z(0, 0, half.z);
  AddQuadFaces(faces, centre + X, Y, Z);
  AddQuadFaces(faces, centre - X, Z, Y);
  AddQuadFaces(faces, centre + Y, Z, X);
  AddQuadFaces(faces, centre - Y, X, Z);
  AddQuadFaces(faces, centre + Z, X, Y);
  AddQuadFaces(faces, centre - Z, Y, X);
}
