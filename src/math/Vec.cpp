// Vec: the text forms of the vectors.
#include "math/Vec.h"

#include "util/TextStream.h"

TextStream& operator<<(TextStream& s, const Vector2& v) {
  return s << "(x:" << v.x << " y:" << v.y << ")";
}

TextStream& operator<<(TextStream& s, const Vector3& v) {
  return s << "(x:" << v.x << " y:" << v.y << " z:" << v.z << ")";
}
