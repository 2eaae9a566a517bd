// KeylessHash: an open-addressing table of values whose key (a text) is read out of the value.
#pragma once

#include <cstring>

#include "util/HashString.h"

// The key of a stored text is the text itself; other value types give their own KeyOf, found by
// argument-dependent lookup.
inline const char* KeyOf(const char* value) { return value; }

// How a probe tests the slots against a key: by default the texts are compared. A value type
// that keeps a check of its key's hash beside it specialises this, so that most slots that differ
// are passed over without reading their text.
template <class V>
struct KeyProbe {
  explicit KeyProbe(const char* key) : mKey(key) {}
  // The slot the probe starts from (Find, Insert and Resize all start there).
  int Home(int size) const { return HashString(mKey, size); }
  bool Matches(const V& value) const { return std::strcmp(KeyOf(value), mKey) == 0; }
  const char* mKey;
};

template <class K, class V>
class KeylessHash {
 public:
  // With a caller array the table uses it as it is (n slots, never grown or freed); otherwise n = 0
  // means no slots yet and any other n allocates NextHashPrime(n) owned slots.
  KeylessHash(int n, const V& empty, const V& removed, V* array = nullptr)
      : mEntries(nullptr), mSize(0), mOwnEntries(true), mNumEntries(0), mEmpty(empty),
        mRemoved(removed) {
    if (array || n != 0) Resize(n, array);
  }
  ~KeylessHash() {
    if (mOwnEntries) delete[] mEntries;
  }
  KeylessHash(const KeylessHash&) = delete;
  KeylessHash& operator=(const KeylessHash&) = delete;

  V* Find(const K& key) {
    if (!mEntries) return nullptr;
    KeyProbe<V> probe(key);
    int i = probe.Home(mSize);
    // Bounded by the slot count: a full caller array holds no empty slot to end the probe.
    for (int n = 0; n < mSize; n++) {
      V& slot = mEntries[i];
      if (slot == mEmpty) return nullptr;
      if (!(slot == mRemoved) && probe.Matches(slot)) return &slot;
      if (++i == mSize) i = 0;
    }
    return nullptr;
  }

  // Null only when a caller array is full.
  V* Insert(const V& in) {
    const V value = in;  // in may live in the slots that a resize frees
    if (!mEntries) Resize(25, nullptr);
    KeyProbe<V> probe(KeyOf(value));
    for (;;) {
      int i = probe.Home(mSize);
      V* slot = nullptr;
      for (int n = 0; n < mSize; n++) {
        V& s = mEntries[i];
        if (s == mEmpty || s == mRemoved || probe.Matches(s)) {
          slot = &s;
          break;
        }
        if (++i == mSize) i = 0;
      }
      if (!slot) return nullptr;
      if (*slot == mEmpty) {
        mNumEntries++;
        if (mSize / 2 < mNumEntries && mOwnEntries) {
          Resize(mSize * 2, nullptr);
          continue;
        }
      }
      *slot = value;
      return slot;
    }
  }

  void Resize(int n, V* array) {
    V* old = mEntries;
    int oldSize = mSize;
    bool ownedOld = mOwnEntries;
    if (array) {
      mEntries = array;
      mOwnEntries = false;
    } else {
      n = NextHashPrime(n);
      mEntries = new V[n];
      mOwnEntries = true;
    }
    mSize = n;
    for (int i = 0; i < n; i++) mEntries[i] = mEmpty;
    mNumEntries = 0;
    for (int j = 0; j < oldSize; j++) {
      const V& v = old[j];
      if (v == mEmpty || v == mRemoved) continue;
      int i = KeyProbe<V>(KeyOf(v)).Home(mSize);
      for (int probe = 0; probe < mSize; probe++) {
        if (mEntries[i] == mEmpty) {
          mEntries[i] = v;
          mNumEntries++;
          break;
        }
        if (++i == mSize) i = 0;
      }
    }
    if (ownedOld) delete[] old;
  }

  // The first slot at or after slot that holds a value; null past the end.
  V* FirstFrom(V* slot) {
    if (!mEntries) return nullptr;
    for (V* end = mEntries + mSize; slot < end; slot++) {
      if (!(*slot == mEmpty) && !(*slot == mRemoved)) return slot;
    }
    return nullptr;
  }
  V* Begin() { return FirstFrom(mEntries); }

  int Size() const { return mSize; }
  int NumEntries() const { return mNumEntries; }
  V* Entries() { return mEntries; }

  // Back to no slots (an owned table grows again on the next insertion).
  void Clear() {
    if (mOwnEntries) delete[] mEntries;
    mEntries = nullptr;
    mSize = 0;
    mNumEntries = 0;
    mOwnEntries = true;
  }

 private:
  V* mEntries;
  int mSize;
  bool mOwnEntries;
  int mNumEntries;
  V mEmpty;
  V mRemoved;
};
