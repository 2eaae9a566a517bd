// KeyUtl: authoring operations on the keys of transform animations, run from scripts and tools
// rather than per frame: splicing one animation's clip into another, removing keys that
// interpolation reproduces, and re-expressing keys under a new parent.
#pragma once

#include "math/Key.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Vec.h"

class RndTransAnim;

// Replaces dst's keys in [at, at + length) with src's whole clip. src's lists are first padded
// to cover exactly [0, length] (copies of their end keys, or the target's local values, or the
// neutral ones) and moved by at; src keeps them so. A clip with keys outside [0, length] is
// refused with a notice.
void SpliceKeys(RndTransAnim* src, RndTransAnim* dst, float at, float length);
// Removes the keys that the interpolation of those kept reproduces within the tolerances
// (translation and scale distances, rotation in radians), never the first or last of the range.
// A list is left alone when its tolerance is 0 or it has two keys or fewer. start and end both
// 0 take the first list's whole range, which the later lists then use.
void LinearizeKeys(RndTransAnim* a, float transTol, float rotTol, float scaleTol, float start, float end);
// Rewrites the keys as if the animated object were moved under t: positions through t,
// scales times t's row lengths, rotations followed by t's rotation.
void TransformKeys(RndTransAnim* a, const Transform& t);

// The index range a linearising pass works on: start and end both 0 mean the whole list, and are
// overwritten with its first and last frames; otherwise the key at start (else the last before
// it: 0 at or before the first, the count past the last) and the first key at or after end (the
// last when end is past it).
template <class T>
void FindBounds(const Keys<T, T>& keys, float& start, float& end, int& startIndex, int& endIndex) {
  const int n = int(keys.size());
  if (start == 0 && end == 0) {
    startIndex = 0;
    endIndex = n - 1;
    start = keys.FirstFrame();
    end = keys.LastFrame();
    return;
  }
  if (n == 0 || start <= keys[0].frame) {
    startIndex = 0;
  } else if (start > keys[n - 1].frame) {
    startIndex = n;
  } else {
    startIndex = 0;
    while (startIndex + 1 < n && keys[startIndex + 1].frame <= start) startIndex++;
  }
  endIndex = n - 1;
  for (int i = 0; i < n; i++) {
    if (keys[i].frame >= end) {
      endIndex = i;
      break;
    }
  }
}
