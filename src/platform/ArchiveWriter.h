// ArchiveWriter: makes an archive index and its ark files from a set of files (the packing tool
// and test fixtures use it), in the form Archive reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BinStream;

class ArchiveWriter {
 public:
  // The file's path is taken relative to the data root and normalised.
  void AddFile(const char* path, const void* data, int bytes);
  int NumFiles() const { return int(mFiles.size()); }

  // Writes "<base>.hdr" and the arks "<base>_N.ark" through the file layer (the folder must
  // exist), starting a new ark before one would pass `maxArkBytes`. The index names the arks by
  // `arkPrefix` + "_N.ark" (the base itself when empty). `seed` scrambles the index. False when a
  // file could not be written.
  bool Write(const char* base, uint32_t maxArkBytes, int seed, const char* arkPrefix = "");
  // The index alone, for arks named `arkPrefix`_N.ark.
  void WriteIndex(BinStream& out, uint32_t maxArkBytes, int seed, const char* arkPrefix);

 private:
  struct Entry {
    std::string mDir;
    std::string mName;
    std::vector<char> mData;
  };
  // Which ark each file goes in (files in path order) and the arks' sizes.
  void Layout(uint32_t maxArkBytes, std::vector<int>& arkOf, std::vector<uint32_t>& arkSizes);

  std::vector<Entry> mFiles;
};
