// RankIndex: a song board's order (score high to low, ties to the lower player id) kept in
// memory beside the database, so a rank and a page around it cost a few thousand steps at a
// million scores rather than a walk over the board. Sorted blocks of a bounded size with their
// counts: the rank of an entry adds the sizes of the blocks before it, then searches its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RankIndex {
 public:
  struct Entry {
    uint32_t score = 0;
    uint32_t pid = 0;
    // Board order: the better entry first.
    bool operator<(const Entry& o) const { return score != o.score ? score > o.score : pid < o.pid; }
    bool operator==(const Entry& o) const { return score == o.score && pid == o.pid; }
  };

  void Insert(const Entry& e);
  // False when it was not there.
  bool Erase(const Entry& e);
  // 1 the best; 0 when not there.
  uint32_t RankOf(const Entry& e) const;
  // The entries at ranks first..last (1-based, cut at the board's end).
  std::vector<Entry> Range(uint32_t first, uint32_t last) const;
  size_t Size() const { return mSize; }
  void Clear() {
    mBlocks.clear();
    mSize = 0;
  }

 private:
  static constexpr size_t kBlock = 512;
  // The block an entry belongs in: the last whose first entry is not after it.
  size_t BlockFor(const Entry& e) const;
  std::vector<std::vector<Entry>> mBlocks;
  size_t mSize = 0;
};
