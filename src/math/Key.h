// Key: animation keys (a value and its frame) and key lists in increasing frame order. The
// least the splines need; the animation system's key lists grow from here.
#pragma once

#include <vector>

template <class T>
struct Key {
  T value;
  float frame = 0;
};

// T2 is what the list yields when interpolated (T1 itself for numbers, vectors, colours and
// rotations).
template <class T1, class T2>
class Keys : public std::vector<Key<T1>> {};
