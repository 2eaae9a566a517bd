// RankIndex: sorted blocks, split when full and dropped when empty.
#include "backend/RankIndex.h"

#include <algorithm>

// Holds entries in board order as a list of sorted blocks, each block's entries coming before the
// next one's. Insert, Erase and RankOf pick a block through BlockFor and binary search inside it,
// while Range steps over blocks by their sizes. BlockFor reads front(), so no block may be left
// empty, and an entry ahead of them all goes to block 0.
size_t RankIndex::BlockFor(const Entry& e) const {
  auto it = std::upper_bound(mBlocks.begin(), mBlocks.end(), e,
                             [](const Entry& x, const std::vector<Entry>& b) { return x < b.front(); });
  return it == mBlocks.begin() ? 0 : size_t(it - mBlocks.begin()) - 1;
}

void RankIndex::Insert(const Entry& e) {
  if (mBlocks.empty()) {
    mBlocks.push_back({e});
    mSize = 1;
    return;
  }
  size_t b = BlockFor(e);
  std::vector<Entry>& block = mBlocks[b];
  block.insert(std::lower_bound(block.begin(), block.end(), e), e);
  mSize++;
  // At 1025 entries the block keeps 512 and hands 513 to a new one. The resize comes before
  // mBlocks.insert, which can invalidate the reference.
  if (block.size() > 2 * kBlock) {
    std::vector<Entry> upper(block.begin() + std::ptrdiff_t(kBlock), block.end());
    block.resize(kBlock);
    mBlocks.insert(mBlocks.begin() + std::ptrdiff_t(b) + 1, std::move(upper));
  }
}

bool RankIndex::Erase(const Entry& e) {
  if (mBlocks.empty()) return false;
  size_t b = BlockFor(e);
  std::vector<Entry>& block = mBlocks[b];
  auto it = std::lower_bound(block.begin(), block.end(), e);
  if (it == block.end() || !(*it == e)) return false;
  block.erase(it);
  mSize--;
  if (block.empty()) mBlocks.erase(mBlocks.begin() + std::ptrdiff_t(b));
  return true;
}

uint32_t RankIndex::RankOf(const Entry& e) const {
  if (mBlocks.empty()) return 0;
  size_t b = BlockFor(e);
  const std::vector<Entry>& block = mBlocks[b];
  auto it = std::lower_bound(block.begin(), block.end(), e);
  if (it == block.end() || !(*it == e)) return 0;
  size_t before = 0;
  for (size_t i = 0; i < b; i++) before += mBlocks[i].size();
  return uint32_t(before + size_t(it - block.begin()) + 1);
}

std::vector<RankIndex::Entry> RankIndex::Range(uint32_t first, uint32_t last) const {
  std::vector<Entry> out;
  if (first == 0 || last < first || first > mSize) return out;
  // With blocks of 512 and 513, ranks 600 to 1100 give skip 599 and want 426; the first block
  // lowers skip to 87.
  size_t skip = first - 1, want = std::min<size_t>(last, mSize) - skip;
  out.reserve(want);
  for (const std::vector<Entry>& block : mBlocks) {
    if (skip >= block.size()) {
      skip -= block.size();
      continue;
    }
    for (size_t i = skip; i < block.size() && out.size() < want; i++) out.push_back(block[i]);
    skip = 0;
    if (out.size() == want) break;
  }
  return out;
}
