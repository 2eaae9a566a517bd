// CharDeform: the weights of a body's five key shapes in the weight-height plane. Point 0 is the
// middle of the unit square and points 1 to 4 its corners; four right-angled triangles fanned
// about the middle cover the square, and a position weighs the corners of the triangle holding it.
#pragma once

#include <vector>

#include "math/Vec.h"

class CharDeform {
 public:
  struct Triangle {
    int corners[3];
  };

  CharDeform();

  // The weight of shape frame at weight x, height y: 0 for a frame that is no corner of the
  // triangle holding the position, -1 when no triangle holds it (outside the square).
  float Frame(int frame, float x, float y) const;

  const std::vector<Vector3>& Points() const { return mPoints; }
  const std::vector<Triangle>& Triangles() const { return mTriangles; }

 private:
  // The first triangle holding p (points on an edge count as inside), or -1.
  int FindTriangle(float px, float py) const;

  std::vector<Vector3> mPoints;
  std::vector<Triangle> mTriangles;
};
