// Spline: Hermite vector tracks and Catmull-Rom rotation tracks.
#include "math/Spline.h"

#include <algorithm>

// Evaluates key tracks: positions on straight lines or cubic Hermite curves, and rotations on a
// four-point Catmull-Rom curve. InterpVector finds its interval through Lookup and asks
// SplineTangent for the slope at both ends, then reuses those slopes in InterpTangent for the
// direction of motion. QuatSpline does its own bisection and runs on past the end keys, where
// InterpVector holds. Both need the keys in increasing frame order.
void SplineTangent(const Keys<Vector3, Vector3>& k, int i, Vector3& out) {
  int n = int(k.size());
  if (n < 2) {
    out.Zero();
    return;
  }
  i = std::clamp(i, 0, n - 1);
  // An end key's slope makes the curve's second derivative zero there: with values 0, 2 and 6 the
  // slopes are 1.5, 3 and 4.5.
  if (n == 2) out = k[1].value - k[0].value;
  else if (i == 0) out = (k[1].value - k[0].value) * 1.5f - (k[2].value - k[0].value) * 0.25f;
  else if (i == n - 1)
    out = (k[n - 1].value - k[n - 2].value) * 1.5f - (k[n - 1].value - k[n - 3].value) * 0.25f;
  else out = (k[i + 1].value - k[i - 1].value) * 0.5f;
}

void InterpTangent(const Vector3& p0, const Vector3& m0, const Vector3& p1, const Vector3& m1,
                   float r, Vector3& out) {
  float r2 = r * r;
  out = p0 * (6 * r2 - 6 * r) + m0 * (3 * r2 - 4 * r + 1) + p1 * (6 * r - 6 * r2) +
        m1 * (3 * r2 - 2 * r);
}

void InterpVector(const Keys<Vector3, Vector3>& k, bool spline, float frame, Vector3& out,
                  Vector3* tangent) {
  int n = int(k.size());
  if (n == 0) return;
  const Key<Vector3>* prev;
  const Key<Vector3>* next;
  float r;
  int index = k.Lookup(frame, prev, next, r);

  Vector3 t0, t1;
  if (prev == next) {
    out = prev->value;
  } else if (spline) {
    SplineTangent(k, index - 1, t0);
    SplineTangent(k, index, t1);
    float r2 = r * r, r3 = r2 * r;
    out = prev->value * (2 * r3 - 3 * r2 + 1) + t0 * (r3 - 2 * r2 + r) +
          next->value * (3 * r2 - 2 * r3) + t1 * (r3 - r2);
  } else if (r == 1) {
    out = next->value;
  } else {
    out = prev->value + (next->value - prev->value) * r;
  }

  if (!tangent) return;
  if (n < 2) {
    tangent->Set(0, 1, 0);
  } else if (spline) {
    if (prev == next) SplineTangent(k, std::min(index, n - 1), *tangent);
    else InterpTangent(prev->value, t0, next->value, t1, r, *tangent);
  } else if (prev == next) {
    // Where a single key is held, the direction is that of a neighbouring interval: index 0 gives
    // j 1, the step from key 0 to key 1.
    int j = std::clamp(index, 1, n - 1);
    *tangent = k[j].value - k[j - 1].value;
  } else {
    *tangent = next->value - prev->value;
  }
}

void QuatSpline(const Keys<Cvn::Quat, Cvn::Quat>& k, float frame, Cvn::Quat& out) {
  int n = int(k.size());
  if (n == 0) return;
  if (n == 1) {
    out = k[0].value;
    return;
  }
  int lo = 0, hi = n - 1;
  // A frame outside the keys drives lo and hi to the first or last pair, so r falls below 0 or
  // above 1.
  while (hi > lo + 1) {
    int mid = (lo + hi) / 2;
    if (frame == k[mid].frame) {
      out = k[mid].value;
      return;
    }
    if (frame > k[mid].frame) lo = mid;
    else hi = mid;
  }
  if (frame == k[lo].frame || frame == k[hi].frame) {
    out = frame == k[lo].frame ? k[lo].value : k[hi].value;
    return;
  }
  float span = k[hi].frame - k[lo].frame;
  float r = span == 0 ? 0 : (frame - k[lo].frame) / span;
  Cvn::Quat q1 = k[lo].value, q2 = k[hi].value;
  Cvn::Quat q0 = lo > 0 ? k[lo - 1].value : q1;
  Cvn::Quat q3 = hi < n - 1 ? k[hi + 1].value : q2;
  // Keep the neighbours on q1's side of the sphere so that the curve takes the short way.
  for (Cvn::Quat* q : {&q0, &q2, &q3}) {
    if (Dot(*q, q1) < 0) q->Set(-q->x, -q->y, -q->z, -q->w);
  }
  float r2 = r * r, r3 = r2 * r;
  auto component = [&](float c0, float c1, float c2, float c3) {
    // r 0 gives c1 and r 1 gives c2; halfway it is (9 × (c1 + c2) − c0 − c3) / 16.
    return 0.5f * (2 * c1 + r * (c2 - c0) + r2 * (2 * c0 - 5 * c1 + 4 * c2 - c3) +
                   r3 * (-c0 + 3 * c1 - 3 * c2 + c3));
  };
  out.Set(component(q0.x, q1.x, q2.x, q3.x), component(q0.y, q1.y, q2.y, q3.y),
          component(q0.z, q1.z, q2.z, q3.z), component(q0.w, q1.w, q2.w, q3.w));
  Normalize(out, out);
}
