// Data-file checksums: the registry of built-in digest tables and the running SHA-1 check of a
// file as it is read.
#pragma once

struct FileChecksum {
  const char* file;            // relative to the data root, "./..."
  unsigned char checksum[20];  // SHA-1 of the whole file
};

// Appends the range of count entries; readers check files once any table is registered, even an
// empty one (a file without an entry is then a data error).
void SetFileChecksumData(const FileChecksum* table, int count);
bool HasFileChecksumData();
// Empties the registry, for tests that register their own tables.
void ClearFileChecksumData();
// The expected digest of the file, or null: with nameOnly the bare file name is looked up, else
// the name localised to the system language; tables in registration order, paths compared exactly.
const unsigned char* GetFileChecksum(const char* file, bool nameOnly);

class StreamChecksum {
 public:
  StreamChecksum();
  ~StreamChecksum();
  StreamChecksum(const StreamChecksum&) = delete;
  StreamChecksum& operator=(const StreamChecksum&) = delete;

  // Remembers the file, starts a new digest and looks the expected one up; false (after
  // reporting the data error) when the tables have none.
  bool Begin(const char* file, bool nameOnly);
  // The lookup: "./" is put before a name that does not begin with ".".
  bool SetFileChecksum(bool nameOnly);
  void Update(const unsigned char* data, unsigned int bytes);
  void End();
  // True when an expected digest exists and equals the result; otherwise reports the data
  // error and gives false.
  bool Validate();
  bool ValidateChecksum(const unsigned char* result);
  const char* File() const { return mFile; }
  const unsigned char* Result() const { return mResult; }

 private:
  // Disc error 3: the platform manager shows the disc-error screen and ends the program.
  void HandleError(const char* message);

  const unsigned char* mExpected = nullptr;
  char mFile[256] = {};
  void* mContext = nullptr;  // the SHA-1 state
  unsigned char mResult[20] = {};
  bool mEnded = false;
};
