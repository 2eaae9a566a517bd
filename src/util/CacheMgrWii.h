// CacheMgrWii, CacheIDWii and CacheWii: the console's storage cache, a virtual FAT drive "A" in
// one storage file in flash, its files in the folder "A:/DLC".
#pragma once

#include "util/CacheMgr.h"

class CacheIDWii : public CacheID {
 public:
  CacheIDWii(const char* fileName, const char* bannerName, const char* bannerDesc, int size)
      : mFileName(fileName), mBannerName(bannerName), mBannerDesc(bannerDesc), mSize(size) {}
  // Without a file the cache's name and "/"; with one, the file with "\" as "/" and one leading
  // "/" dropped.
  const char* GetCachePath(const char* file) override;
  // Without a file the cache's name and "/*".
  const char* GetCacheSearchPath(const char* file) override;

  const String& FileName() const { return mFileName; }
  const String& BannerName() const { return mBannerName; }
  const String& BannerDesc() const { return mBannerDesc; }
  int Size() const { return mSize; }

 private:
  String mFileName;
  String mBannerName;
  String mBannerDesc;
  int mSize;
};

class CacheWii : public Cache {
 public:
  // Mounts the drive; its size is the configuration's net cache quota (KB).
  explicit CacheWii(const CacheIDWii& id);
  ~CacheWii() override;

  const char* GetCacheName() override { return mFileName.c_str(); }
  void Poll() override {}
  bool IsConnectedSync() override { return true; }
  bool GetFreeSpaceSync(unsigned long long* bytes) override;
  bool DeleteSync(const char* file) override;
  // Lists the folder's files, its subfolders' included, with their sizes and dates.
  bool GetDirectoryAsync(const char* dir, std::vector<CacheDirEntry>* list, Cvn::Object* target) override;
  bool GetFileSizeAsync(const char* file, unsigned int* size, Cvn::Object* target) override;
  bool ReadAsync(const char* file, void* buffer, unsigned int bytes, Cvn::Object* target) override;
  bool WriteAsync(const char* file, void* buffer, unsigned int bytes, Cvn::Object* target) override;
  bool DeleteAsync(const char* file, Cvn::Object* target) override;

  bool Mounted() const { return mMounted; }

  static constexpr const char* kRoot = "A:/DLC";
  static constexpr const char* kStorageFile = "MSTORE.vff";
  static constexpr const char* kDrive = "A";

 private:
  // Refuses while busy (1) or without the arguments (2); true to go on.
  bool Ready(bool haveArgs);
  // The drive path of a cache file, or null (result 2) for a path that would leave the cache.
  const char* FilePath(const char* file);

  String mFileName;
  String mBannerName;
  String mBannerDesc;
  int mSize;
  String mCurrentPath;
  std::vector<CacheDirEntry>* mDirList = nullptr;
  void* mWorkArea;
  bool mMounted;
};

class CacheMgrWii : public CacheMgr {
 public:
  bool CreateCacheID(const char* fileName, const char* bannerName, const char* a, const char* bannerDesc,
                     const char* b, int size, CacheID** out) override;
  bool MountAsync(CacheID* id, Cache** out, Cvn::Object* target) override;
  bool UnmountAsync(Cache** cache, Cvn::Object* target) override;
  bool DeleteAsync(CacheID*) override { return false; }
};
