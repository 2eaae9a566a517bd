// Key and Keys: animation keys (a value at a frame) and the key lists every animator keeps, in
// non-decreasing frame order: the lookup of the keys around a frame, interpolation between them,
// ordered adds, removal of a frame range, and the stored and printed forms of a list.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Color.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "math/Vec.h"
#include "util/BinStream.h"
#include "util/Symbol.h"
#include "util/TextStream.h"

template <class T>
struct Key {
  T value;
  float frame = 0;
};

// T1 is the stored value, T2 what the list yields when interpolated (T1 itself for numbers,
// vectors, colours and rotations). Keys sharing a frame keep the order they were added in.
template <class T1, class T2>
class Keys : public std::vector<Key<T1>> {
 public:
  using KeyType = Key<T1>;

  // The keys around frame: prev and next (both the same key at an exact hit or outside the
  // range; both null for an empty list) and the fraction r between them. The index answered is
  // next's, except past the last key, where it is the number of keys; other lookups count in it.
  int Lookup(float frame, const KeyType*& prev, const KeyType*& next, float& r) const {
    const int n = int(this->size());
    r = 0;
    if (n == 0) {
      prev = next = nullptr;
      return 0;
    }
    const KeyType* k = this->data();
    if (frame <= k[0].frame) {
      prev = next = &k[0];
      return 0;
    }
    if (frame >= k[n - 1].frame) {
      prev = next = &k[n - 1];
      return frame == k[n - 1].frame ? n - 1 : n;
    }
    int lo = 0, hi = n - 1;
    while (hi > lo + 1) {
      int mid = (lo + hi) / 2;
      if (frame == k[mid].frame) {
        prev = next = &k[mid];
        return mid;
      }
      if (frame > k[mid].frame) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    prev = &k[lo];
    next = &k[hi];
    float span = next->frame - prev->frame;
    r = span == 0 ? 0 : (frame - prev->frame) / span;
    return hi;
  }
  int Lookup(float frame) const {
    const KeyType* p;
    const KeyType* q;
    float r;
    return Lookup(frame, p, q, r);
  }

  // The value at frame, blended between the keys around it; the end keys' values outside the
  // range (lists clamp, never extrapolate). Nothing is written for an empty list.
  int AtFrame(float frame, T2& out) const {
    const KeyType* p;
    const KeyType* q;
    float r;
    int index = Lookup(frame, p, q, r);
    if (p) Interp(p->value, q->value, r, out);
    return index;
  }

  // Inserts in order and answers the new key's index: after every key of the same frame, or,
  // with unique, over an existing key at exactly that frame.
  int Add(const T1& value, float frame, bool unique) {
    const KeyType* p;
    const KeyType* q;
    float r;
    int index = Lookup(frame, p, q, r);
    const int n = int(this->size());
    if (unique && p == q && index < n && (*this)[index].frame == frame) {
      (*this)[index].value = value;
      return index;
    }
    while (index < n && (*this)[index].frame == frame) index++;
    this->insert(this->begin() + index, KeyType{value, frame});
    return index;
  }

  // Removes the keys from the lookup index of from up to, not including, that of to; answers
  // the first index.
  int Remove(float from, float to) {
    int i = Lookup(from);
    int j = Lookup(to);
    if (j > i) this->erase(this->begin() + i, this->begin() + j);
    return i;
  }

  float FirstFrame() const { return this->empty() ? 0 : this->front().frame; }
  float LastFrame() const { return this->empty() ? 0 : this->back().frame; }
};

// Stored form of an array value (a key holding one value per vertex, say): a 32-bit length, then
// the elements. Reading takes the stored length, adding elements as they arrive, so a damaged
// length cannot allocate more than the stream holds.
template <class T>
BinStream& operator<<(BinStream& s, const std::vector<T>& v) {
  s << uint32_t(v.size());
  for (const T& t : v) s << t;
  return s;
}
template <class T>
BinStream& operator>>(BinStream& s, std::vector<T>& v) {
  uint32_t n = 0;
  s >> n;
  v.clear();
  for (uint32_t i = 0; i < n && !s.Fail(); i++) {
    T t{};
    s >> t;
    if (!s.Fail()) v.push_back(t);
  }
  return s;
}

// Stored form of a key: the value, then the frame as a float.
template <class T>
BinStream& operator<<(BinStream& s, const Key<T>& k) {
  s << k.value << k.frame;
  return s;
}
template <class T>
BinStream& operator>>(BinStream& s, Key<T>& k) {
  s >> k.value >> k.frame;
  return s;
}

// Stored form of a list: a 32-bit count, then the keys.
template <class T1, class T2>
BinStream& operator<<(BinStream& s, const Keys<T1, T2>& k) {
  s << uint32_t(k.size());
  for (const Key<T1>& key : k) s << key;
  return s;
}

// Reads a list in place: the keys already there are read over, new ones start as the value
// type's default, and the stored order is trusted. Keys are added as they arrive, so a damaged
// count cannot allocate more than the stream holds; a stream that fails keeps the keys read.
template <class T1, class T2>
BinStream& operator>>(BinStream& s, Keys<T1, T2>& k) {
  uint32_t n = 0;
  s >> n;
  if (s.Fail()) return s;
  if (k.size() > n) k.resize(n);
  uint32_t i = 0;
  for (; i < n && !s.Fail(); i++) {
    if (i == k.size()) k.push_back(Key<T1>());
    s >> k[i];
  }
  if (s.Fail() && i > 0) k.resize(i - 1);
  return s;
}

// Text forms: a key as "(frame:F value:V)", a list as "(size:N)" and then, a line each, the
// position and the key.
template <class T>
TextStream& operator<<(TextStream& s, const Key<T>& k) {
  s << "(frame:" << k.frame << " value:" << k.value << ")";
  return s;
}
// An array value prints the same way as a list: "(size:N)", then a line per element.
template <class T>
TextStream& operator<<(TextStream& s, const std::vector<T>& v) {
  s << "(size:" << int32_t(v.size()) << ")";
  for (size_t i = 0; i < v.size(); i++) s << "\n" << int32_t(i) << "\t" << v[i];
  return s;
}
template <class T1, class T2>
TextStream& operator<<(TextStream& s, const Keys<T1, T2>& k) {
  return s << static_cast<const std::vector<Key<T1>>&>(k);
}
