// Host folder trees for the stand-ins that move contents about (the shop's downloads, the card's
// backups): their size, copies that land whole or not at all, removal. Links and special files
// are never followed nor copied, so a tree never reaches outside itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct HostTreeSize {
  uint64_t mBytes = 0;
  uint32_t mFiles = 0;
};

// Bounds on any tree these helpers walk.
constexpr int kHostTreeMaxDepth = 16;
constexpr uint32_t kHostTreeMaxFiles = 4096;

// The regular files below dir; false when dir is not a folder (a link to one does not count) or
// the tree is deeper or holds more files than the bounds.
bool HostTreeMeasure(const std::string& dir, HostTreeSize& out);

// Copies the tree at src to dst: written and synced into "dst.tmp", which then replaces dst
// through the host store (HostStoreReplaceFolder), so that a power cut leaves the old copy or
// the new one whole. After each chunk progress gets the bytes copied so far; its false stops the
// copy. False when the copy stopped or failed: dst is then as it was.
bool HostTreeCopy(const std::string& src, const std::string& dst,
                  const std::function<bool(uint64_t)>& progress = nullptr);
// The first half of a copy: the tree written and synced into "dst.tmp", which is returned in
// staged; dst is not touched. False (and nothing staged) when it failed.
bool HostTreeStage(const std::string& src, const std::string& dst, std::string& staged,
                   const std::function<bool(uint64_t)>& progress = nullptr);

// Removes dir and everything below it; true when nothing is left.
bool HostTreeRemove(const std::string& dir);

// A folder, not a link to one.
bool HostIsFolder(const std::string& path);
