// FileCache: whole files preloaded into memory in the background by priority and kept within a
// byte budget; opens of a cached file are served from memory (FileCacheFile).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/File.h"
#include "util/FilePath.h"

class FileLoader;

struct FileCacheEntry {
  FileCacheEntry(const FilePath& name, const FilePath& loadPath, int priority)
      : mName(name), mLoadPath(loadPath), mPriority(priority) {}
  ~FileCacheEntry();
  FileCacheEntry(const FileCacheEntry&) = delete;
  FileCacheEntry& operator=(const FileCacheEntry&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  bool Loaded() const { return mSize >= 0; }
  bool HoldsData() const { return Loaded() && (mSize != 0 || mBuf); }
  // Takes a finished load's bytes.
  void CollectLoad();

  FilePath mName;
  FilePath mLoadPath;
  char* mBuf = nullptr;
  FileLoader* mLoader = nullptr;
  int mSize = -1;
  int mInUse = 0;
  int mPriority;
  float mLastAccess = 0;
};

class FileCacheFile : public File {
 public:
  explicit FileCacheFile(FileCacheEntry* entry) : mEntry(entry) { mEntry->mInUse++; }
  ~FileCacheFile() override { mEntry->mInUse--; }
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  int Read(void* data, int bytes) override;
  bool ReadAsync(void* data, int bytes) override;
  int Write(const void*, int) override { return 0; }
  int Seek(int offset, int mode) override;
  int Tell() override { return mPos; }
  void Flush() override {}
  bool Eof() override { return mPos >= mEntry->mSize; }
  bool Fail() override { return !mEntry->HoldsData(); }
  int Size() override { return mEntry->mSize; }
  int UncompressedSize() override { return 0; }
  bool ReadDone(int& bytes) override;

 private:
  FileCacheEntry* mEntry;
  int mBytesRead = 0;
  int mPos = 0;
};

class FileCache {
 public:
  explicit FileCache(int sizeLimit);
  // No file of the cache may be open.
  ~FileCache();
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // A new set of wanted files: what holds data, loads or is in use is kept at this priority.
  void StartSet(int priority);
  // The file in its platform form, loaded from `loadFrom` when that is not empty.
  void Add(const FilePath& file, int priority, const FilePath& loadFrom);
  // The same with paths against FilePath::sRoot ("" for no other load path).
  void Add(const char* file, int priority, const char* loadFrom);
  // Orders the entries by priority and starts loading.
  void EndSet();
  // Drops what is not needed; until the next set every loaded file not in use may be evicted.
  void Clear();
  // Collects finished loads, keeps the budget and starts the next load (one at a time).
  void Poll();
  // A file over the cached bytes, or null (not cached, still loading or unreadable).
  FileCacheFile* GetFile(const char* path);
  bool FileCached(const char* path);
  int CurSize() const;
  bool DoneCaching();
  // Loads every entry now, whatever the budget; the budget then applies again.
  void PollUntilLoaded();

  const std::vector<FileCacheEntry*>& Entries() const { return mEntries; }

  static void PollAll();
  static FileCacheFile* GetFileAll(const char* path);
  static void Init() {}
  static void Terminate() {}

 private:
  void DumpOverSize(int limit);
  void Delete(FileCacheEntry* entry);

  int mSizeLimit;
  bool mCleared = false;
  std::vector<FileCacheEntry*> mEntries;
};
