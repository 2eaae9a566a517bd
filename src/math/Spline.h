// Spline: evaluating key tracks: vectors linearly or as cubic Hermite splines with tangents
// from the neighbouring keys, rotations as Catmull-Rom splines on quaternion components.
// Parameterisation is uniform: tangents are changes per key interval, not per frame.
#pragma once

#include "math/Key.h"
#include "math/Quat.h"
#include "math/Vec.h"

// The tangent at key i (zero for fewer than two keys).
void SplineTangent(const Keys<Vector3, Vector3>& k, int i, Vector3& out);
// The derivative of the Hermite curve through p0, p1 with tangents m0, m1 at r.
void InterpTangent(const Vector3& p0, const Vector3& m0, const Vector3& p1, const Vector3& m1,
                   float r, Vector3& out);
// The track at frame, held at its ends; with tangent, its direction of motion there. An empty
// track writes nothing.
void InterpVector(const Keys<Vector3, Vector3>& k, bool spline, float frame, Vector3& out,
                  Vector3* tangent);
// The rotation track at frame; frames outside the keys extrapolate. A key at exactly the frame
// is returned as it is; one key is the whole track and no key writes nothing.
void QuatSpline(const Keys<Cvn::Quat, Cvn::Quat>& k, float frame, Cvn::Quat& out);
