// Data titles on the host: title ids from four-character codes, the flash folders their contents
// live in, and the faults tests inject into mounting.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kCNTDataTitleHigh = 0x00010005;
// The content numbers a title can hold.
constexpr uint32_t kCNTMaxContents = 512;

// High word 0x00010005, low word the code's four characters, the first in the highest byte; 0
// for a code shorter than four characters.
uint64_t CNTDataTitleId(const char* code);
// The code of a data title whose four characters are letters or digits; false otherwise, so that
// a code never names a folder of its own choosing.
bool CNTTitleCode(uint64_t titleId, char code[5]);
// <flash>/title/<code> and <flash>/title/<code>/<nnn>; false for a title CNTTitleCode refuses or
// a number beyond the title's contents.
bool CNTTitleFolder(uint64_t titleId, std::string& out);
bool CNTContentFolder(uint64_t titleId, uint32_t index, std::string& out);

// Every mount of that content fails with `result` (a damaged content) until the faults are cleared.
void CNTInjectMountFault(uint64_t titleId, uint32_t index, int result);
void CNTClearFaults();

// The flash's room on the host, in clusters of 16 KB and in inodes (a file or a folder each), and
// what the whole flash folder uses of it.
constexpr uint32_t kCNTClusterBytes = 16384;
void CNTSetFlashCapacity(uint32_t clusters, uint32_t inodes);
void CNTFlashCapacity(uint32_t& clusters, uint32_t& inodes);
void CNTFlashUsage(uint32_t& clusters, uint32_t& inodes);
// Capacity less usage, never below 0.
void CNTFlashFree(uint32_t& clusters, uint32_t& inodes);
// Clusters for a number of bytes, rounded up.
inline uint32_t CNTClusters(uint64_t bytes) { return uint32_t((bytes + kCNTClusterBytes - 1) / kCNTClusterBytes); }
