// Quat: the text and stored forms of the quaternion.
#include "math/Quat.h"

#include "util/BinStream.h"
#include "util/TextStream.h"

TextStream& operator<<(TextStream& s, const Cvn::Quat& q) {
  return s << "(x:" << q.x << " y:" << q.y << " z:" << q.z << " w:" << q.w << ")";
}

BinStream& operator<<(BinStream& s, const Cvn::Quat& q) { return s << q.x << q.y << q.z << q.w; }
BinStream& operator>>(BinStream& s, Cvn::Quat& q) { return s >> q.x >> q.y >> q.z >> q.w; }
