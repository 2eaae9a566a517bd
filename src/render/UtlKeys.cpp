// UtlKeys: splicing, linearising and transforming transform animation keys.
#include "render/UtlKeys.h"

#include <cmath>
#include <vector>

#include "math/Rot.h"
#include "math/Spline.h"
#include "render/TransAnim.h"
#include "platform/Debug.h"

namespace {
// The row lengths of m and the rotation left with them divided out (a zero row stays).
void SplitScale(const Cvn::Matrix3& m, Vector3& scale, Cvn::Quat& rot) {
  MakeScale(m, scale);
  Cvn::Matrix3 r = m;
  for (int i = 0; i < 3; i++) {
    if (scale[i] != 0) r[i] *= 1 / scale[i];
  }
  rot.Set(r);
}

// Pads a clip to cover exactly [0, length] (missing ends copy the nearest key, an empty list
// holds rest twice), then moves it by at.
template <class T1, class T2>
void PadAndShift(Keys<T1, T2>& keys, const T1& rest, float at, float length) {
  if (keys.empty()) {
    keys.Add(rest, 0, false);
    keys.Add(rest, length, false);
  } else {
    if (keys.front().frame != 0) keys.insert(keys.begin(), Key<T1>{keys.front().value, 0});
    if (keys.back().frame != length) keys.push_back(Key<T1>{keys.back().value, length});
  }
  for (Key<T1>& k : keys) k.frame += at;
}

template <class T1, class T2>
void Replace(Keys<T1, T2>& dst, const Keys<T1, T2>& src, float at, float length) {
  const std::vector<Key<T1>> clip(src.begin(), src.end());  // src may be dst
  int i = dst.Remove(at, at + length);
  dst.insert(dst.begin() + i, clip.begin(), clip.end());
}

// Removes keys from the range while every key removed so far stays within tol of what the kept
// keys interpolate; error(keys, removedKey) measures one.
template <class T1, class T2, class Error>
void Linearize(Keys<T1, T2>& keys, float tol, float& start, float& end, Error error) {
  if (tol == 0 || keys.size() <= 2) return;
  int si, ei;
  FindBounds(keys, start, end, si, ei);
  std::vector<Key<T1>> removed;
  int i = si + 1;
  while (i < ei - int(removed.size())) {
    removed.push_back(keys[i]);
    keys.erase(keys.begin() + i);
    for (const Key<T1>& r : removed) {
      if (error(keys, r) > tol) {
        keys.insert(keys.begin() + i, removed.back());
        removed.pop_back();
        i++;
        break;
      }
    }
  }
}

float RotError(const Keys<Cvn::Quat, Cvn::Quat>& keys, const Key<Cvn::Quat>& r) {
  const Key<Cvn::Quat>* prev;
  const Key<Cvn::Quat>* next;
  float t;
  keys.Lookup(r.frame, prev, next, t);
  Cvn::Quat v;
  Interp(prev->value, next->value, t, v);
  float d = Dot(v, r.value);
  // Rounding may carry the dot product just past either end.
  if (d > 1) return 0;
  return 2 * std::acos(d < -1 ? -1 : d);
}
}  // namespace

void SpliceKeys(RndTransAnim* src, RndTransAnim* dst, float at, float length) {
  if (src->StartFrame() < 0 || src->EndFrame() > length) {
    TheDebug.Notify(kNoticeRnd, "%s has keyframes outside (0, %f)", Cvn::PathName(src), length);
    return;
  }
  Vector3 pos, scale(1, 1, 1);
  Cvn::Quat rot;
  rot.Reset();
  if (RndTransformable* t = src->Trans()) {
    pos = t->LocalXfm().v;
    SplitScale(t->LocalXfm().m, scale, rot);
  }
  PadAndShift(src->TransKeys(), pos, at, length);
  PadAndShift(src->RotKeys(), rot, at, length);
  PadAndShift(src->ScaleKeys(), scale, at, length);
  Replace(dst->TransKeys(), src->TransKeys(), at, length);
  Replace(dst->RotKeys(), src->RotKeys(), at, length);
  Replace(dst->ScaleKeys(), src->ScaleKeys(), at, length);
}

void LinearizeKeys(RndTransAnim* a, float transTol, float rotTol, float scaleTol, float start, float end) {
  auto vectorError = [](bool spline) {
    return [spline](const Keys<Vector3, Vector3>& keys, const Key<Vector3>& r) {
      Vector3 v;
      InterpVector(keys, spline, r.frame, v, nullptr);
      return Length(v - r.value);
    };
  };
  Linearize(a->TransKeys(), transTol, start, end, vectorError(a->TransSpline()));
  Linearize(a->RotKeys(), rotTol, start, end, RotError);
  Linearize(a->ScaleKeys(), scaleTol, start, end, vectorError(a->ScaleSpline()));
}

void TransformKeys(RndTransAnim* a, const Transform& t) {
  Vector3 s;
  Cvn::Quat q;
  SplitScale(t.m, s, q);
  for (Key<Vector3>& k : a->TransKeys()) Multiply(k.value, t, k.value);
  for (Key<Vector3>& k : a->ScaleKeys()) k.value.Set(k.value.x * s.x, k.value.y * s.y, k.value.z * s.z);
  for (Key<Cvn::Quat>& k : a->RotKeys()) Multiply(k.value, q, k.value);
}
