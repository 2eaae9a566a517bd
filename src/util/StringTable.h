// StringTable: append-only storage of texts whose addresses never change.
#pragma once

#include <vector>

class StringTable {
 public:
  explicit StringTable(int size = 0);
  ~StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Stores a copy of text (with its terminator) and returns its lasting address.
  const char* Add(const char* text);
  // Makes sure the buffers hold at least total bytes in all.
  void Reserve(int total);
  // Total bytes of all buffers.
  int Size() const;
  // Bytes of every buffer before the current one plus the used part of the current one.
  int UsedSize() const;
  // Appends a buffer of size bytes and makes it current.
  void AddBuf(int size);

 private:
  struct Buf {
    int size;
    char* chars;
  };
  std::vector<Buf> mBuffers;
  int mCurBuf;
  char* mCurChar;
};
