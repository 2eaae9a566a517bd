// Vec: the text and stored forms of the vectors.
#include "math/Vec.h"

#include "util/BinStream.h"
#include "util/TextStream.h"

// Writes vectors as labelled text or as bare binary components; the binary operators must write
// and read in the same order, since the stored form carries no names or count.
TextStream& operator<<(TextStream& s, const Vector2& v) {
  return s << "(x:" << v.x << " y:" << v.y << ")";
}

TextStream& operator<<(TextStream& s, const Vector3& v) {
  return s << "(x:" << v.x << " y:" << v.y << " z:" << v.z << ")";
}

BinStream& operator<<(BinStream& s, const Vector2& v) { return s << v.x << v.y; }
BinStream& operator>>(BinStream& s, Vector2& v) { return s >> v.x >> v.y; }
BinStream& operator<<(BinStream& s, const Vector3& v) { return s << v.x << v.y << v.z; }
BinStream& operator>>(BinStream& s, Vector3& v) { return s >> v.x >> v.y >> v.z; }
