// Data-file checksums: the registry of built-in digests and the running SHA-1 check of a read.
#pragma once

#include <cstdint>

struct FileChecksum {
  const char* file;            // relative to the data root, "./..."
  unsigned char checksum[20];  // SHA-1
};

// Appends a table of digests; readers check files only once a table is registered.
void SetFileChecksumData(const FileChecksum* table, int count);
bool HasFileChecksumData();
// The digest of the file ("./" + the name unless it starts with "."), or null.
const unsigned char* GetFileChecksum(const char* file, bool nameOnly);

class StreamChecksum {
 public:
  StreamChecksum();
  ~StreamChecksum();
  StreamChecksum(const StreamChecksum&) = delete;
  StreamChecksum& operator=(const StreamChecksum&) = delete;

  // Starts a digest for the file; false when no expected digest is known.
  bool Begin(const char* file, bool nameOnly);
  void Update(const unsigned char* data, unsigned int bytes);
  void End();
  // True when the digest equals the expected one; a mismatch is reported.
  bool Validate();

 private:
  void HandleError(const char* message);

  const unsigned char* mExpected = nullptr;
  char mFile[256] = {};
  void* mContext = nullptr;  // the SHA-1 state
  unsigned char mResult[20] = {};
  bool mEnded = false;
};
