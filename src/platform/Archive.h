// Archive: the index of the disc's ark files: every file's directory and name, where its bytes
// lie and how large they are; the patch archive merged into it at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ArkFile.h"
#include "platform/Paths.h"
#include "util/String.h"

class BinStream;

// One file of the archive, 24 bytes in the index.
struct FileEntry {
  uint64_t mOffset;  // in the concatenation of all ark files, in ark order
  int32_t mName;     // string-table slots
  int32_t mDir;
  int32_t mSize;     // bytes stored
  int32_t mUCSize;   // bytes inflated for a compressed file, else 0

  bool operator<(const FileEntry& e) const { return mDir != e.mDir ? mDir < e.mDir : mName < e.mName; }
};

// The directory and file names: texts in one block, found by HashString with linear probing.
class ArkHash {
 public:
  ArkHash() {}
  ~ArkHash();
  ArkHash(const ArkHash&) = delete;
  ArkHash& operator=(const ArkHash&) = delete;

  // The text's slot, adding it when it is new; -1 when neither a slot nor room for its bytes is left.
  int AddString(const char* text);
  // The text's slot or -1.
  int GetHashValue(const char* text) const;
  // The text of a slot; null for an empty or invalid slot.
  const char* operator[](int slot) const {
    return slot >= 0 && slot < mTableSize ? mTable[slot] : nullptr;
  }
  // Reads the texts and the slots, keeping `extra` bytes of room for later texts. False (and an
  // empty table) when the stored form is damaged; `why` says how.
  bool Read(BinStream& stream, int streamBytesLeft, int extra, const char*& why);
  int Size() const { return mTableSize; }
  // Bytes the texts take, their zero bytes included.
  int TextBytes() const { return int(mFree - mHeap); }
  void Clear();

 private:
  char* mHeap = nullptr;
  char* mHeapEnd = nullptr;
  char* mFree = nullptr;
  const char** mTable = nullptr;
  int mTableSize = 0;
};

class Archive {
 public:
  // An empty archive: every lookup fails.
  Archive() {}
  // Reads "<base>.hdr", with `extra` bytes of text room for a later merge. A missing, damaged or
  // unsupported index gives an empty archive, with a notice.
  Archive(const char* base, int extra);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Reads an index from memory (descrambling it); false, with a notice and an empty archive, when
  // it is damaged.
  bool Read(const void* data, int bytes, int extra);
  // Whether an index was read; false for a missing, damaged or unsupported one.
  bool Loaded() const { return mLoaded; }

  // Where the file lies: its ark, the offset inside that ark, the stored and inflated sizes.
  bool GetFileInfo(const char* name, int& ark, uint64_t& offset, int& size, int& ucSize) const;
  void Enumerate(const char* dir, FileEnumerateCallback* callback, bool recurse, const char* pattern) const;
  // 0 <= ark < ark count and the block lies inside that ark.
  bool IsValidBlock(int ark, int block) const;
  const char* GetArkfileName(int ark) const;
  int NumArkfiles() const { return int(mArkfileNames.size()); }
  int NumEntries() const { return int(mFileEntries.size()); }
  const ArkHash& Hash() const { return mHashTable; }
  int TextBytes() const { return mHashTable.TextBytes(); }
  static bool DebugArkOrder();
  // A notice for each ark file the disc lacks or that holds fewer bytes than the index gives.
  void CheckArkfiles() const;
  // Every ark name moves under the title content path.
  void SetLocationHardDrive();
  // The patch's files replace or join this archive's, its first ark appended. False, with a
  // notice and this archive unchanged, when the patch does not fit.
  bool Merge(const Archive& patch);

 private:
  // Empties the archive with a notice; false.
  bool Damaged(const char* why);

  std::vector<uint32_t> mArkfileSizes;
  std::vector<String> mArkfileNames;
  std::vector<FileEntry> mFileEntries;
  ArkHash mHashTable;
  String mBasename;
  bool mLoaded = false;
};

extern Archive* TheArchive;
extern bool gDebugArkOrder;

// Reads the main archive, merges the patch archive when there is one, and starts the block
// manager.
void ArchiveInit();
void ArchiveTerminate();
