// Quat: the text form of the quaternion.
#include "math/Quat.h"

#include "util/TextStream.h"

TextStream& operator<<(TextStream& s, const Cvn::Quat& q) {
  return s << "(x:" << q.x << " y:" << q.y << " z:" << q.z << " w:" << q.w << ")";
}
