// FileChecksum: the built-in table of data-file digests that files are verified against as they are read.
#pragma once

struct FileChecksum {
  const char* file;            // relative to the data root
  unsigned char checksum[20];  // SHA-1
};

void SetFileChecksumData(const FileChecksum* table, int count);
bool HasFileChecksumData();
