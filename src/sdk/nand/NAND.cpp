// NAND: host files under the storage root, written through temporary copies put in place by the
// host store (synced, renamed, the folder synced), so that a save survives a power cut.
#include "sdk/nand/NAND.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "sdk/HostPath.h"
#include "sdk/HostStore.h"

namespace {
// Guards the root, the faults and the quota. It is not recursive: Used, Resolve, FaultLimit and
// the quota readers lock it themselves, so they must be called without it held.
std::mutex gLock;
std::string gRoot = ".";

struct Fault {
  bool mArmed = false;
  uint32_t mLeft = 0;
  int mResult = 0;
};
Fault gWriteFault, gReadFault;
// Zero means no fault is armed, so NAND_RESULT_OK cannot be injected.
int gOpenFault = 0;

uint64_t gQuotaBytes = 512ull << 20;
uint32_t gQuotaInodes = 6143;
std::atomic<NANDStepHook> gStepHook{nullptr};
std::atomic<int> gStep{0};

void Step() {
  // The hook is loaded once, so removing it on another thread cannot leave a null pointer between
  // the test and the call.
  if (NANDStepHook hook = gStepHook.load()) hook(++gStep);
}

// Rounds up: 0 bytes take 0 blocks, 1 and 16384 take 1, and 16385 take 2.
uint64_t Blocks(uint64_t bytes) { return (bytes + kNANDBlockSize - 1) / kNANDBlockSize; }

bool IsCopy(const std::filesystem::path& p) { return p.extension() == ".tmp"; }

struct Usage {
  uint64_t mBlocks = 0;
  uint32_t mInodes = 0;
};

// What the storage holds, less `except` (a file about to be replaced); the copies of files open
// for writing are not counted, since they take the place of their file when they are stored.
Usage Used(const std::string& except = std::string()) {
  namespace fs = std::filesystem;
  Usage u;
  std::error_code ec;
  // The root is copied under the lock and the walk runs without it, so a large storage does not
  // hold up other threads.
  std::string root;
  {
    std::lock_guard<std::mutex> lock(gLock);
    root = gRoot;
  }
  // The iterator does not yield the root itself, so the root costs no entry. An error while
  // advancing ends the walk with what was counted so far.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    if (e.is_directory(ec)) {
      u.mInodes++;
    } else if (e.is_regular_file(ec) && !IsCopy(e.path()) && e.path() != except) {
      u.mInodes++;
      u.mBlocks += Blocks(e.file_size(ec));
    }
  }
  return u;
}

uint64_t QuotaBlocks() {
  std::lock_guard<std::mutex> lock(gLock);
  // A last partial block of the quota is dropped.
  return gQuotaBytes / kNANDBlockSize;
}

uint32_t QuotaInodes() {
  std::lock_guard<std::mutex> lock(gLock);
  return gQuotaInodes;
}

// Callers must take the result before any other system call, which could overwrite errno.
int ErrnoResult(int e) {
  switch (e) {
    case ENOENT: return NAND_RESULT_NOEXISTS;
    case EEXIST: return NAND_RESULT_EXISTS;
    case ENOSPC: return NAND_RESULT_MAXBLOCKS;
    case EMFILE: case ENFILE: return NAND_RESULT_MAXFD;
    case EACCES: case EPERM: return NAND_RESULT_ACCESS;
    case ENOMEM: return NAND_RESULT_ALLOC_FAILED;
    case EINVAL: case ENAMETOOLONG: return NAND_RESULT_INVALID;
    default: return NAND_RESULT_UNKNOWN;
  }
}

bool Resolve(const char* path, std::string& out) {
  // The limit includes the final zero, so a path has at most 63 characters.
  if (!path || std::strlen(path) >= size_t(kNANDMaxPath)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  return HostResolve(gRoot, path, out);
}

// How many of `bytes` may move before an armed fault fires; -1 when none is armed or reached.
int64_t FaultLimit(Fault& f, uint32_t bytes, int& result) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!f.mArmed) return -1;
  // Strictly less: a transfer that just reaches the point moves whole and still fails. Armed at
  // 10000, writes of 4096 leave 5904, then 1808; the third may move 1808 and disarms the fault.
  if (bytes < f.mLeft) {
    f.mLeft -= bytes;
    return -1;
  }
  uint32_t allowed = f.mLeft;
  f.mArmed = false;
  result = f.mResult;
  return allowed;
}

bool CopyFile(int from, int to) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(from, buf, sizeof(buf));
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buf + done, size_t(n - done));
      // A write that moves nothing counts as a failure, since retrying it could loop for ever.
      if (w <= 0) return false;
      done += w;
    }
  }
}
}  // namespace

void NANDSetRoot(const char* dir) {
  std::lock_guard<std::mutex> lock(gLock);
  gRoot = dir && *dir ? dir : ".";
}

// The pointer is into gRoot itself, so it holds only until the next NANDSetRoot.
const char* NANDRoot() { return gRoot.c_str(); }

// Opening does not create: a missing file fails even for writing, so NANDCreate comes first. A
// reader gets the file itself, a writer a copy that NANDClose puts in place.
int NANDOpen(const char* path, NANDFileInfo* info, int access) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    // An armed fault is used up before the path is even looked at, and info is left untouched.
    if (gOpenFault) {
      int r = gOpenFault;
      gOpenFault = 0;
      return r;
    }
  }
  std::string host;
  if (!Resolve(path, host) || access < NAND_ACCESS_READ || access > NAND_ACCESS_RW) return NAND_RESULT_INVALID;
  *info = NANDFileInfo();
  std::snprintf(info->mPath, sizeof(info->mPath), "%s", host.c_str());
  info->mAccess = access;
  int src = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) return ErrnoResult(errno);
  struct stat st;
  if (fstat(src, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(src);
    return NAND_RESULT_NOEXISTS;
  }
  if (access == NAND_ACCESS_READ) {
    info->mFd = src;
    return NAND_RESULT_OK;
  }
  // Writers work on a copy beside the file.
  std::snprintf(info->mTemp, sizeof(info->mTemp), "%s.tmp", host.c_str());
  // O_TRUNC clears a copy left behind by an interrupted save.
  int tmp = open(info->mTemp, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (tmp < 0) {
    // Taken before close, which may change errno.
    int r = ErrnoResult(errno);
    close(src);
    return r;
  }
  bool copied = CopyFile(src, tmp);
  close(src);
  // Copying left the position at the end. The writer starts at 0 over the old contents, so writing
  // 20 bytes to a file of 100 leaves it 100 long.
  if (!copied || lseek(tmp, 0, SEEK_SET) != 0) {
    close(tmp);
    unlink(info->mTemp);
    return NAND_RESULT_UNKNOWN;
  }
  info->mFd = tmp;
  Step();
  return NAND_RESULT_OK;
}

int NANDClose(NANDFileInfo* info) {
  if (info->mFd < 0) return NAND_RESULT_INVALID;
  int result = NAND_RESULT_OK;
  if (info->mAccess != NAND_ACCESS_READ) {
    // A copy that was opened but not written is thrown away too, and the close succeeds with the
    // file as it was.
    if (info->mFailed || !info->mWritten) {
      result = info->mFailed ? info->mFailResult : NAND_RESULT_OK;
      close(info->mFd);
      unlink(info->mTemp);
    } else {
      // One step before the commit and one after it succeeds: an open, one write and a close make
      // steps 1 to 4.
      Step();
      if (!HostStoreCommit(info->mFd, info->mTemp, info->mPath)) {
        result = ErrnoResult(errno);
      } else {
        Step();
      }
    }
  } else if (close(info->mFd) != 0) {
    result = ErrnoResult(errno);
  }
  // Cleared even after a failure, so a second close returns NAND_RESULT_INVALID.
  info->mFd = -1;
  return result;
}

int NANDAbandon(NANDFileInfo* info) {
  if (info->mFd < 0) return NAND_RESULT_INVALID;
  if (info->mAccess != NAND_ACCESS_READ) {
    // Marking the file failed sends NANDClose down its discarding branch, even when every write
    // went well.
    info->mFailed = true;
    info->mFailResult = NAND_RESULT_OK;
  }
  NANDClose(info);
  return NAND_RESULT_OK;
}

int NANDRead(NANDFileInfo* info, void* data, uint32_t bytes) {
  if (info->mFd < 0 || info->mAccess == NAND_ACCESS_WRITE) return NAND_RESULT_ACCESS;
  int fault = 0;
  int64_t limit = FaultLimit(gReadFault, bytes, fault);
  uint32_t want = limit >= 0 ? uint32_t(limit) : bytes;
  ssize_t n = want ? read(info->mFd, data, want) : 0;
  if (n < 0) return ErrnoResult(errno);
  // The bytes before the fault are already in data, but the caller gets the fault's result in
  // place of their count.
  if (limit >= 0) return fault;
  return int(n);
}

int NANDWrite(NANDFileInfo* info, const void* data, uint32_t bytes) {
  if (info->mFd < 0 || info->mAccess == NAND_ACCESS_READ) return NAND_RESULT_ACCESS;
  int fault = 0;
  int64_t limit = FaultLimit(gWriteFault, bytes, fault);
  uint32_t want = limit >= 0 ? uint32_t(limit) : bytes;
  // The copy may not grow past what the quota leaves beside everything else.
  struct stat st;
  off_t pos = lseek(info->mFd, 0, SEEK_CUR);
  if (want > 0 && pos >= 0 && fstat(info->mFd, &st) == 0) {
    // The size after the write: overwriting inside the file adds nothing. In a file of 20000
    // bytes, 4096 at position 0 still need 2 blocks, while 20000 at the end make 40000 bytes, 3
    // blocks.
    uint64_t size = std::max<uint64_t>(uint64_t(st.st_size), uint64_t(pos) + want);
    // The old file is left out of the sum because the copy will take its place.
    if (Used(info->mPath).mBlocks + Blocks(size) > QuotaBlocks()) {
      // The failure sticks to the file, so closing discards the earlier writes as well and no
      // half-made save is put in place.
      info->mFailed = true;
      info->mFailResult = NAND_RESULT_MAXBLOCKS;
      return NAND_RESULT_MAXBLOCKS;
    }
  }
  const char* p = static_cast<const char*>(data);
  info->mWritten = true;
  for (uint32_t done = 0; done < want;) {
    ssize_t w = write(info->mFd, p + done, want - done);
    if (w <= 0) {
      info->mFailed = true;
      info->mFailResult = w < 0 ? ErrnoResult(errno) : NAND_RESULT_MAXBLOCKS;
      return info->mFailResult;
    }
    done += uint32_t(w);
  }
  // The bytes before the fault really went into the copy, as with a device that fails midway;
  // closing then drops them.
  if (limit >= 0) {
    info->mFailed = true;
    info->mFailResult = fault;
    return fault;
  }
  Step();
  return int(bytes);
}

int NANDSeek(NANDFileInfo* info, int32_t offset, int mode) {
  if (info->mFd < 0) return NAND_RESULT_INVALID;
  // Any other mode counts as NAND_SEEK_SET.
  int whence = mode == NAND_SEEK_CUR ? SEEK_CUR : mode == NAND_SEEK_END ? SEEK_END : SEEK_SET;
  off_t pos = lseek(info->mFd, offset, whence);
  return pos < 0 ? NAND_RESULT_INVALID : int(pos);
}

int NANDGetLength(NANDFileInfo* info, uint32_t* length) {
  struct stat st;
  if (info->mFd < 0 || fstat(info->mFd, &st) != 0) return NAND_RESULT_INVALID;
  *length = uint32_t(st.st_size);
  return NAND_RESULT_OK;
}

int NANDCreate(const char* path, uint8_t, uint8_t) {
  std::string host;
  if (!Resolve(path, host)) return NAND_RESULT_INVALID;
  // The entry quota is checked before creating, so with a full storage an existing file has to be
  // told apart here. Otherwise O_EXCL reports it and keeps its contents from being truncated.
  if (Used().mInodes + 1 > QuotaInodes()) return access(host.c_str(), F_OK) == 0 ? NAND_RESULT_EXISTS : NAND_RESULT_MAXFILES;
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return ErrnoResult(errno);
  // The new file and its entry reach the disk: a cut after this cannot lose it.
  HostStoreSyncFile(fd);
  close(fd);
  HostStoreSyncEntry(host);
  return NAND_RESULT_OK;
}

int NANDDelete(const char* path) {
  std::string host;
  if (!Resolve(path, host)) return NAND_RESULT_INVALID;
  if (unlink(host.c_str()) != 0) return ErrnoResult(errno);
  // Syncs the entry's removal, so that the file does not come back after a power cut.
  HostStoreSyncEntry(host);
  return NAND_RESULT_OK;
}

void NANDInjectWriteFault(uint32_t afterBytes, int result) {
  std::lock_guard<std::mutex> lock(gLock);
  gWriteFault = {true, afterBytes, result};
}

void NANDInjectReadFault(uint32_t afterBytes, int result) {
  std::lock_guard<std::mutex> lock(gLock);
  gReadFault = {true, afterBytes, result};
}

void NANDInjectOpenFault(int result) {
  std::lock_guard<std::mutex> lock(gLock);
  gOpenFault = result;
}

void NANDClearFaults() {
  std::lock_guard<std::mutex> lock(gLock);
  gWriteFault = {};
  gReadFault = {};
  gOpenFault = 0;
}

int NANDFreeBlocks(uint32_t* bytes, uint32_t* inodes) {
  Usage u = Used();
  uint64_t quota = QuotaBlocks();
  uint32_t quotaInodes = QuotaInodes();
  // Usage may exceed a quota lowered later; the free space is then 0 and does not wrap round.
  uint64_t freeBytes = u.mBlocks < quota ? (quota - u.mBlocks) * kNANDBlockSize : 0;
  if (bytes) *bytes = uint32_t(std::min<uint64_t>(freeBytes, 0xFFFFFFFFu));
  if (inodes) *inodes = u.mInodes < quotaInodes ? quotaInodes - u.mInodes : 0;
  return NAND_RESULT_OK;
}

int NANDCheck(uint32_t blocks, uint32_t inodes, uint32_t* answer) {
  if (!answer) return NAND_RESULT_INVALID;
  Usage u = Used();
  *answer = 0;
  if (u.mBlocks + blocks > QuotaBlocks()) *answer |= 1;
  // Added in 64 bits, so that a huge request cannot wrap round and seem to fit.
  if (uint64_t(u.mInodes) + inodes > QuotaInodes()) *answer |= 2;
  return NAND_RESULT_OK;
}

void NANDHostSetQuota(uint64_t bytes, uint32_t inodes) {
  std::lock_guard<std::mutex> lock(gLock);
  gQuotaBytes = bytes;
  gQuotaInodes = inodes;
}

void NANDHostSetStepHook(NANDStepHook hook) {
  // The counter goes back first, so the new hook's first step is 1.
  gStep = 0;
  gStepHook = hook;
}

void NANDInitBanner(void* banner, uint32_t flags, const char16_t* title, const char16_t* subtitle) {
  auto* b = static_cast<uint8_t*>(banner);
  std::memset(b, 0, kNANDBannerHeaderSize);
  std::memcpy(b, "ZBNR", 4);
  // Highest byte first: flags 0x12345678 are stored as 12 34 56 78.
  for (int i = 0; i < 4; i++) b[4 + i] = uint8_t(flags >> (24 - 8 * i));
  const char16_t* texts[2] = {title, subtitle};
  for (int t = 0; t < 2; t++) {
    // At most 31 characters, so that each text ends with a zero.
    for (int i = 0; texts[t] && texts[t][i] && i < 31; i++) {
      // The title starts at 32 and the subtitle at 96. The 31st character takes bytes 60 and 61 of
      // its text, and 62 and 63 stay zero from the memset. A null text stays all zero.
      b[32 + t * 64 + i * 2] = uint8_t(texts[t][i] >> 8);
      b[32 + t * 64 + i * 2 + 1] = uint8_t(texts[t][i]);
    }
  }
}
