// KeyUtl: splicing, linearising and re-expressing transform animation keys.
#include "render/KeyUtl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/Rot.h"
#include "math/Spline.h"
#include "platform/Debug.h"
#include "render/TransAnim.h"

namespace {
// The row lengths of m and the rotation left with them divided out (a zero row stays): the
// quaternion of a scaled matrix is no rotation.
void SplitScale(const Cvn::Matrix3& m, Vector3& scale, Cvn::Quat& rot) {
  MakeScale(m, scale);
  Cvn::Matrix3 r = m;
  for (int i = 0; i < 3; i++) {
    if (scale[i] != 0) r[i] *= 1 / scale[i];
  }
  rot.Set(r);
}

// Pads a clip's list to cover [0, length] exactly, then moves it by at.
template <class T>
void PadAndShift(Keys<T, T>& keys, float at, float length, const T& fill) {
  if (keys.empty()) {
    keys.Add(fill, 0, false);
    keys.Add(fill, length, false);
  } else {
    if (keys.front().frame != 0) keys.Add(T(keys.front().value), 0, false);
    if (keys.back().frame != length) keys.Add(T(keys.back().value), length, false);
  }
  for (Key<T>& k : keys) k.frame += at;
}

template <class T>
void SpliceList(const Keys<T, T>& clip, Keys<T, T>& dst, float at, float length) {
  // Copied first: the clip may be dst's own list.
  const std::vector<Key<T>> keys(clip.begin(), clip.end());
  int i = dst.Remove(at, at + length);
  dst.insert(dst.begin() + i, keys.begin(), keys.end());
}

float VectorError(const Keys<Vector3, Vector3>& k, bool spline, const Key<Vector3>& r) {
  Vector3 v;
  InterpVector(k, spline, r.frame, v, nullptr);
  return Length(v - r.value);
}

float RotError(const Keys<Cvn::Quat, Cvn::Quat>& k, bool, const Key<Cvn::Quat>& r) {
  const Key<Cvn::Quat>* prev;
  const Key<Cvn::Quat>* next;
  float t;
  k.Lookup(r.frame, prev, next, t);
  Cvn::Quat v;
  Interp(prev->value, next->value, t, v);
  float d = Dot(v, r.value);
  if (d > 1) return 0;
  // Rounding may take the cosine just past -1: the furthest turn, never NaN.
  return 2 * std::acos(std::max(d, -1.0f));
}

// One list: each key in turn is taken out while the interpolation of the rest stays within tol
// of every key taken out so far.
template <class T, class Error>
void Linearize(Keys<T, T>& k, float tol, bool spline, float& start, float& end, Error error) {
  if (tol == 0 || k.size() <= 2) return;
  int si, ei;
  FindBounds(k, start, end, si, ei);
  std::vector<Key<T>> removed;
  int i = si + 1;
  while (i < ei - int(removed.size())) {
    removed.push_back(k[i]);
    k.erase(k.begin() + i);
    for (const Key<T>& r : removed) {
      if (error(k, spline, r) > tol) {
        k.insert(k.begin() + i, removed.back());
        removed.pop_back();
        i++;
        break;
      }
    }
  }
}
}  // namespace

void SpliceKeys(RndTransAnim* src, RndTransAnim* dst, float at, float length) {
  if (!src || !dst) return;
  if (src->StartFrame() < 0 || src->EndFrame() > length) {
    TheDebug.Notify(kNoticeAnim, "%s has keyframes outside (0, %f)", Cvn::PathName(src), length);
    return;
  }
  Vector3 pos, scale(1, 1, 1);
  Cvn::Quat rot(0, 0, 0, 1);
  if (RndTransformable* t = src->Trans()) {
    const Transform& local = t->LocalXfm();
    pos = local.v;
    SplitScale(local.m, scale, rot);
  }
  PadAndShift(src->TransKeys(), at, length, pos);
  PadAndShift(src->RotKeys(), at, length, rot);
  PadAndShift(src->ScaleKeys(), at, length, scale);
  SpliceList(src->TransKeys(), dst->TransKeys(), at, length);
  SpliceList(src->RotKeys(), dst->RotKeys(), at, length);
  SpliceList(src->ScaleKeys(), dst->ScaleKeys(), at, length);
}

void LinearizeKeys(RndTransAnim* a, float transTol, float rotTol, float scaleTol, float start, float end) {
  if (!a) return;
  Linearize(a->TransKeys(), transTol, a->TransSpline(), start, end, VectorError);
  Linearize(a->RotKeys(), rotTol, false, start, end, RotError);
  Linearize(a->ScaleKeys(), scaleTol, a->ScaleSpline(), start, end, VectorError);
}

void TransformKeys(RndTransAnim* a, const Transform& t) {
  if (!a) return;
  Vector3 s;
  Cvn::Quat q;
  SplitScale(t.m, s, q);
  for (Key<Vector3>& k : a->TransKeys()) Multiply(k.value, t, k.value);
  for (Key<Vector3>& k : a->ScaleKeys()) k.value.Set(k.value.x * s.x, k.value.y * s.y, k.value.z * s.z);
  for (Key<Cvn::Quat>& k : a->RotKeys()) Multiply(k.value, q, k.value);
}
