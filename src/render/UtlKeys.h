// UtlKeys: authoring edits of a transform animation's keys: splicing one clip into another,
// dropping the keys interpolation already gives, and re-expressing the keys under a new parent.
#pragma once

#include "math/Key.h"
#include "math/Mtx.h"

class RndTransAnim;

// The index range of keys in [start, end]. Both 0 take the whole list and write its first and
// last frames back. Otherwise startIndex is the key at start, else the last one before it (0 at
// or before the first key, the count past the last); endIndex the first key at or after end, or
// the last key when end is past it.
template <class T1, class T2>
void FindBounds(const Keys<T1, T2>& keys, float& start, float& end, int& startIndex, int& endIndex) {
  const int n = int(keys.size());
  if (start == 0 && end == 0) {
    startIndex = 0;
    endIndex = n - 1;
    start = keys.FirstFrame();
    end = keys.LastFrame();
    return;
  }
  startIndex = keys.Lookup(start);
  if (startIndex > 0 && startIndex < n && keys[startIndex].frame != start) startIndex--;
  endIndex = keys.Lookup(end);
  if (endIndex >= n) endIndex = n - 1;
}

// Replaces dst's keys in [at, at + length) by src's whole clip. src's lists are first padded to
// cover exactly [0, length] and then moved by at, and keep that. A clip with keys outside
// [0, length] changes nothing.
void SpliceKeys(RndTransAnim* src, RndTransAnim* dst, float at, float length);
// Removes the keys of a's keys owner that interpolation between the kept ones reproduces within
// the tolerance of their list (a tolerance of 0 keeps the list; rotations in radians), over
// [start, end] or, with both 0, the range of the first list worked on. The range's end keys stay.
void LinearizeKeys(RndTransAnim* a, float transTol, float rotTol, float scaleTol, float start, float end);
// The keys as they would be with the animated object re-parented under t: positions through t,
// scales by t's row lengths, rotations followed by t's rotation.
void TransformKeys(RndTransAnim* a, const Transform& t);
