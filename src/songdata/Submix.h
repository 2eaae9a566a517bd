// Submix: a named way of spreading a drum track's slots over its stream channels, from the
// configuration "beatmatcher" "audio" "submixes".
#pragma once

#include <list>
#include <vector>

#include "util/Symbol.h"

class DataArray;
class MultiChannelMapping;

class Submix {
 public:
  // def is (name (slot ...)): each slot a channel index or a list of them.
  explicit Submix(DataArray* def);
  ~Submix();
  Submix(const Submix&) = delete;
  Submix& operator=(const Submix&) = delete;

  Symbol Name() const { return mName; }
  int GetNumSlots() const;
  void FillChannelList(std::list<int>& channels, int slot) const;

 private:
  Symbol mName;
  MultiChannelMapping* mMapping;
};

class SubmixCollection {
 public:
  // defs is (key submix ...); null gives none.
  explicit SubmixCollection(DataArray* defs);
  ~SubmixCollection();
  SubmixCollection(const SubmixCollection&) = delete;
  SubmixCollection& operator=(const SubmixCollection&) = delete;

  // The first of that name, or null.
  Submix* Find(Symbol name) const;
  int Size() const { return int(mSubmixes.size()); }

 private:
  std::vector<Submix*> mSubmixes;
};
