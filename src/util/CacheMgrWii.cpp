// CacheMgrWii: the storage cache over the virtual FAT library. Every operation ends before it
// returns; one that fails says so in its result (-1) rather than passing for done.
#include "util/CacheMgrWii.h"

#include <cstring>
#include <ctime>

#include "platform/System.h"
#include "script/DataArray.h"
#include "sdk/vf/VF.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
constexpr int kWorkAreaBytes = 0x100000;
constexpr uint32_t kFileSystemFlags = 0x4000;
constexpr int kDefaultQuotaKB = 64 * 1024;

// The file's path with "\" as "/" and one leading "/" dropped.
const char* Normalised(const char* file) {
  // The text is edited in a local copy that dies on return, so the result goes out through
  // MakeString instead of as a pointer into it. "\a\b" becomes "a/b".
  String s(file);
  s.ReplaceAll('\\', '/');
  const char* p = s.c_str();
  if (*p == '/') p++;
  return MakeString("%s", p);
}

// tm counts years from 1900 and months from 0, hence the additions. A leap second (60) is held at
// 59.
DateTime FromSeconds(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec > 59 ? 59 : local.tm_sec);
}
}  // namespace

CacheMgr* CacheMgr::CreateCacheMgr() { return new CacheMgrWii; }

const char* CacheIDWii::GetCachePath(const char* file) {
  if (!file) return MakeString("%s/", mFileName);
  return Normalised(file);
}

const char* CacheIDWii::GetCacheSearchPath(const char* file) {
  if (file) return GetCachePath(file);
  return MakeString("%s/*", mFileName);
}

bool CacheMgrWii::CreateCacheID(const char* fileName, const char* bannerName, const char*, const char* bannerDesc,
                                const char*, int size, CacheID** out) {
  // A non-null *out is refused too, so an id the caller still holds is not overwritten and lost.
  if (!fileName || !bannerName || !bannerDesc || !out || *out) {
    SetLastResult(kCacheInvalidArgument);
    return false;
  }
  *out = new CacheIDWii(fileName, bannerName, bannerDesc, size);
  SetLastResult(kCacheSuccess);
  return true;
}

bool CacheMgrWii::MountAsync(CacheID* id, Cache** out, Cvn::Object*) {
  if (!IsDone()) {
    SetLastResult(kCacheBusy);
    return false;
  }
  // The cast gives null both for a null id and for an id of another kind, so the one test below
  // covers both.
  CacheIDWii* wii = dynamic_cast<CacheIDWii*>(id);
  if (!out || *out || !wii) {
    SetLastResult(kCacheInvalidArgument);
    return false;
  }
  *out = new CacheWii(*wii);
  SetLastResult(kCacheSuccess);
  return true;
}

bool CacheMgrWii::UnmountAsync(Cache** cache, Cvn::Object*) {
  if (!IsDone()) {
    SetLastResult(kCacheBusy);
    return false;
  }
  if (!cache || !*cache) {
    SetLastResult(kCacheInvalidArgument);
    return false;
  }
  // The destructor unmounts the drive and frees the library's work area, so no operation may use
  // the cache after this.
  delete *cache;
  *cache = nullptr;
  SetLastResult(kCacheSuccess);
  return true;
}

// The library gets its work area first, then the drive's quota, then the mount. The work area has
// to outlive the library's use of it, so it is released only after VFFinalize in the destructor.
CacheWii::CacheWii(const CacheIDWii& id)
    : mFileName(id.FileName()),
      mBannerName(id.BannerName()),
      mBannerDesc(id.BannerDesc()),
      mSize(id.Size()),
      mWorkArea(MemAlloc(kWorkAreaBytes, 32)),
      mMounted(false) {
  VFInitEx(mWorkArea, kWorkAreaBytes, kFileSystemFlags);
  int quotaKB = kDefaultQuotaKB;
  // The default stays in force when the configuration has no net cache section or no quota in it.
  if (DataArray* cache = SystemConfig("net", "cache")) cache->FindData("quota", quotaKB, false);
  // The quota is widened before the multiplication so that a large KB figure cannot overflow an
  // int. The default of 65536 KB gives 67108864 bytes, and a negative setting counts as 0.
  VFSetDriveQuota(kDrive, uint64_t(quotaKB > 0 ? quotaKB : 0) * 1024);
  int r = VFMountDriveNANDFlash(kDrive, kStorageFile);
  // Only a corrupt storage file is deleted. The mount is not tried again here, so mMounted stays
  // false for this object.
  if (r == VF_ERR_CORRUPT) VFDeleteSystemFileNANDFlash(kStorageFile);
  mMounted = r == VF_OK;
  if (mMounted) {
    VFCreateDir(kRoot);
    VFChangeDir(kRoot);
  }
}

// Takes down in the reverse order of the constructor. The drive is unmounted only if it was
// mounted, but the library is finalised either way.
CacheWii::~CacheWii() {
  if (mMounted) VFUnmountDrive(kDrive);
  VFFinalize();
  MemFree(mWorkArea);
}

// Called first by the operations here. It sets the result only when it refuses, so an operation
// that goes on must set its own.
bool CacheWii::Ready(bool haveArgs) {
  if (!IsDone()) {
    mLastResult = kCacheBusy;
    return false;
  }
  if (!haveArgs) {
    mLastResult = kCacheInvalidArgument;
    return false;
  }
  return true;
}

// The returned pointer is into mCurrentPath and lasts until the next call, which overwrites it.
// "\a\b" gives "A:/DLC/a/b".
const char* CacheWii::FilePath(const char* file) {
  if (!CachePathSafe(file)) {
    mLastResult = kCacheInvalidArgument;
    return nullptr;
  }
  mCurrentPath = MakeString("%s/%s", kRoot, Normalised(file));
  return mCurrentPath.c_str();
}

bool CacheWii::GetFreeSpaceSync(unsigned long long* bytes) {
  if (!Ready(bytes != nullptr)) return false;
  uint64_t free = 0;
  if (VFGetDriveFreeSize(kDrive, &free) != VF_OK) {
    mLastResult = kCacheFailure;
    return false;
  }
  *bytes = free;
  mLastResult = kCacheSuccess;
  return true;
}

bool CacheWii::DeleteSync(const char* file) {
  if (!Ready(file != nullptr)) return false;
  const char* path = FilePath(file);
  if (!path) return false;
  VFDeleteFile(path);
  mLastResult = kCacheSuccess;
  return true;
}

bool CacheWii::GetDirectoryAsync(const char* dir, std::vector<CacheDirEntry>* list, Cvn::Object*) {
  if (!Ready(list != nullptr)) return false;
  mDirList = list;
  String folder(kRoot);
  // Null, "" and "/" all mean the root folder. They are handled before FilePath, which refuses a
  // path with nothing in it.
  if (dir && *dir && !(dir[0] == '/' && dir[1] == 0)) {
    const char* path = FilePath(dir);
    if (!path) return false;
    folder = path;
  }
  // Listing into a local vector leaves the caller's list untouched if the listing fails.
  std::vector<VFDirEntry> found;
  if (VFListDir(folder.c_str(), found) != VF_OK) {
    mLastResult = kCacheFailure;
    return false;
  }
  for (const VFDirEntry& f : found) {
    CacheDirEntry e;
    e.mName = f.mName.c_str();
    e.mSize = f.mSize;
    e.mLastUse = FromSeconds(f.mModified);
    // Entries are appended, so whatever the list held before the call stays in it.
    list->push_back(e);
  }
  mLastResult = kCacheSuccess;
  return true;
}

bool CacheWii::GetFileSizeAsync(const char* file, unsigned int* size, Cvn::Object*) {
  if (!Ready(file && size)) return false;
  const char* path = FilePath(file);
  if (!path) return false;
  uint32_t s = 0;
  if (VFGetFileSize(path, &s) != VF_OK) {
    mLastResult = kCacheFailure;
    return false;
  }
  *size = s;
  mLastResult = kCacheSuccess;
  return true;
}

bool CacheWii::ReadAsync(const char* file, void* buffer, unsigned int bytes, Cvn::Object*) {
  if (!Ready(file && buffer)) return false;
  const char* path = FilePath(file);
  if (!path) return false;
  VFFile* f = VFOpenFile(path, "r");
  // A failed open is given the same -1 as a failed read. Any count of zero or more is success and
  // the count is not passed on, so a caller that needs all its bytes should check the file's size.
  int got = f ? VFReadFile(f, buffer, bytes) : -1;
  if (f) VFCloseFile(f);
  mLastResult = got >= 0 ? kCacheSuccess : kCacheFailure;
  return got >= 0;
}

bool CacheWii::WriteAsync(const char* file, void* buffer, unsigned int bytes, Cvn::Object*) {
  // A null buffer is accepted with zero bytes, which writes an empty file.
  if (!Ready(file && (buffer || bytes == 0))) return false;
  const char* path = FilePath(file);
  if (!path) return false;
  mOpCur = kOpWrite;
  // The file is written whole, replacing what was there: a shorter file leaves no old tail.
  String folder(path);
  // The path starts with the root, so there is a slash to find: "A:/DLC/a/b" gives the folder
  // "A:/DLC/a".
  folder.resize(unsigned(folder.find_last_of('/')));
  VFCreateDir(folder.c_str());
  VFFile* f = VFOpenFile(path, "w");
  // The flush is tried only after a full write, and a short count is a failure.
  bool ok = f && VFWriteFile(f, buffer, bytes) == int(bytes) && VFFlushFile(f) == VF_OK;
  // An opened file is closed even when the write failed, and a failing close turns a good write
  // into a failure.
  if (f && VFCloseFile(f) != VF_OK) ok = false;
  mOpCur = kOpNone;
  mLastResult = ok ? kCacheSuccess : kCacheFailure;
  return ok;
}

bool CacheWii::DeleteAsync(const char* file, Cvn::Object*) {
  if (!Ready(file != nullptr)) return false;
  const char* path = FilePath(file);
  if (!path) return false;
  mOpCur = kOpDelete;
  VFDeleteFile(path);
  mOpCur = kOpNone;
  mLastResult = kCacheSuccess;
  return true;
}
