// CNT: content files as host files below the content's folder.
#include "sdk/cnt/CNT.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "sdk/HostPath.h"
#include "sdk/HostStore.h"
#include "sdk/HostTree.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/nand/NAND.h"

namespace {
// Serves a title's contents from folders under the flash root and counts how much of the flash is
// used. A mount turns a title id and a content number into a folder path kept in the handle; an
// open resolves a name below that path, checks where links lead, and gives a descriptor for reads,
// seeks and the close. CNTInit must come before contentInitHandleTitleNAND, while CNTInitHandle
// asks for no such call. The lock guards the table of injected mount faults.
std::mutex gLock;
bool gInit = false;
std::map<std::pair<uint64_t, uint32_t>, int> gMountFaults;

bool CodeChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The real path of `path` lies inside the real path of `root`.
bool InsideRoot(const char* root, const char* path) {
  char realRoot[PATH_MAX], realPath[PATH_MAX];
  // realpath follows links and needs both paths to exist, so a missing file is refused here.
  if (!realpath(root, realRoot) || !realpath(path, realPath)) return false;
  size_t n = std::strlen(realRoot);
  // The slash keeps out a sibling whose name starts the same: with root /a/001, the path /a/0012/x
  // matches six characters but goes on with '2'.
  return std::strncmp(realRoot, realPath, n) == 0 && realPath[n] == '/';
}
}  // namespace

uint64_t CNTDataTitleId(const char* code) {
  if (!code || std::strlen(code) < 4) return 0;
  uint32_t low = 0;
  // "ABCD" gives 0x41424344, so the id is 0x0001000541424344; characters after the fourth are
  // ignored.
  for (int i = 0; i < 4; i++) low = low << 8 | uint8_t(code[i]);
  return uint64_t(kCNTDataTitleHigh) << 32 | low;
}

bool CNTTitleCode(uint64_t titleId, char code[5]) {
  if (uint32_t(titleId >> 32) != kCNTDataTitleHigh) return false;
  for (int i = 0; i < 4; i++) {
    code[i] = char(titleId >> (24 - 8 * i));
    // A refusal part way leaves the code half filled and without its closing zero, so callers must
    // go by the result.
    if (!CodeChar(code[i])) return false;
  }
  code[4] = 0;
  return true;
}

bool CNTTitleFolder(uint64_t titleId, std::string& out) {
  char code[5];
  if (!CNTTitleCode(titleId, code)) return false;
  out = std::string(NANDRoot()) + "/title/" + code;
  return true;
}

bool CNTContentFolder(uint64_t titleId, uint32_t index, std::string& out) {
  if (index >= kCNTMaxContents || !CNTTitleFolder(titleId, out)) return false;
  char num[8];
  // The bound on the index keeps this to three digits: content 7 gives "/007".
  std::snprintf(num, sizeof(num), "/%03u", index);
  out += num;
  return true;
}

void CNTInjectMountFault(uint64_t titleId, uint32_t index, int result) {
  std::lock_guard<std::mutex> lock(gLock);
  gMountFaults[{titleId, index}] = result;
}

void CNTClearFaults() {
  std::lock_guard<std::mutex> lock(gLock);
  gMountFaults.clear();
}

int CNTInit() {
  gInit = true;
  return CNT_RESULT_OK;
}

int CNTShutdown() {
  gInit = false;
  return CNT_RESULT_OK;
}

int contentInitHandleTitleNAND(uint64_t titleId, uint32_t index, CNTHandle* handle, CNTAllocator* allocator) {
  if (!gInit) return CNT_RESULT_NOT_INITIALIZED;
  if (!handle || !allocator) return CNT_RESULT_FATAL;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto fault = gMountFaults.find({titleId, index});
    // Looked up before the folder, so an injected result comes back even for a content that does
    // not exist.
    if (fault != gMountFaults.end()) return fault->second;
  }
  std::string folder;
  if (!CNTContentFolder(titleId, index, folder)) return CNT_RESULT_NOT_FOUND;
  // An install cut short by a power loss leaves the old copy aside: it is the content.
  HostStoreRecover(folder);
  if (!HostIsFolder(folder)) return CNT_RESULT_NOT_FOUND;
  return CNTInitHandle(folder.c_str(), handle) ? CNT_RESULT_OK : CNT_RESULT_FATAL;
}

int CNTReleaseHandle(CNTHandle* handle) {
  // An empty root marks a released handle: a second release fails, and CNTOpen finds nothing
  // through it.
  if (!handle || !handle->mRoot[0]) return CNT_RESULT_FATAL;
  handle->mRoot[0] = 0;
  return CNT_RESULT_OK;
}

bool CNTInitHandle(const char* hostDir, CNTHandle* handle) {
  // A path too long is refused, not cut, since a cut one could name another folder; 511 characters
  // fit.
  if (!hostDir || !*hostDir || std::strlen(hostDir) >= sizeof(handle->mRoot)) return false;
  std::snprintf(handle->mRoot, sizeof(handle->mRoot), "%s", hostDir);
  return true;
}

int CNTOpen(CNTHandle* handle, const char* path, CNTFileInfo* info) {
  std::string host;
  if (!handle || !handle->mRoot[0] || !HostResolve(handle->mRoot, path, host)) return CNT_RESULT_NOT_FOUND;
  if (!InsideRoot(handle->mRoot, host.c_str())) return CNT_RESULT_NOT_FOUND;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CNT_RESULT_NOT_FOUND;
  struct stat st;
  // A content file is read whole into memory by its callers: no file of 2 GB or more.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    close(fd);
    return CNT_RESULT_NOT_FOUND;
  }
  info->mFd = fd;
  info->mLength = uint32_t(st.st_size);
  info->mPos = 0;
  return CNT_RESULT_OK;
}

int CNTRead(CNTFileInfo* info, void* data, uint32_t bytes) {
  if (info->mFd < 0) return CNT_RESULT_FATAL;
  // Reads at the kept position, not the descriptor's own. At the end of the file this gives 0, and
  // a short read advances by what was really read.
  ssize_t n = pread(info->mFd, data, bytes, info->mPos);
  if (n < 0) return CNT_RESULT_FATAL;
  info->mPos += int(n);
  return int(n);
}

int CNTSeek(CNTFileInfo* info, int32_t offset, int origin) {
  int64_t base = origin == 0 ? 0 : origin == 1 ? info->mPos : int64_t(info->mLength);
  // Summed in 64 bits, so it cannot overflow before the range test. In a file of 100 bytes, origin
  // 2 with offset -10 lands on 90; a place past the end is allowed, and a read there gives 0.
  int64_t target = base + offset;
  if (info->mFd < 0 || target < 0 || target > INT32_MAX) return CNT_RESULT_FATAL;
  info->mPos = int(target);
  return CNT_RESULT_OK;
}

int CNTClose(CNTFileInfo* info) {
  if (info->mFd < 0) return CNT_RESULT_FATAL;
  int r = close(info->mFd) == 0 ? CNT_RESULT_OK : CNT_RESULT_FATAL;
  // Forgotten even when close fails, so the number is never closed twice after the host has reused
  // it.
  info->mFd = -1;
  return r;
}

namespace {
// The console's user area: 512 MB and 6000 files.
uint32_t gCapacityClusters = 32768;
uint32_t gCapacityInodes = 6000;

// Adds to the totals, which the caller must have zeroed. Links are not followed: one counts as an
// inode without clusters and cannot lead the walk in a circle.
void Usage(const std::string& dir, int depth, uint32_t& clusters, uint32_t& inodes) {
  if (depth > 32 || inodes > 1000000) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::filesystem::file_status st = it->symlink_status(ec);
    if (ec) break;
    inodes++;
    if (std::filesystem::is_directory(st)) {
      Usage(it->path().string(), depth + 1, clusters, inodes);
    } else if (std::filesystem::is_regular_file(st)) {
      // Rounded up file by file: two files of 1 byte take two clusters.
      clusters += CNTClusters(it->file_size(ec));
    }
  }
}
}  // namespace

void CNTSetFlashCapacity(uint32_t clusters, uint32_t inodes) {
  gCapacityClusters = clusters;
  gCapacityInodes = inodes;
}

void CNTFlashCapacity(uint32_t& clusters, uint32_t& inodes) {
  clusters = gCapacityClusters;
  inodes = gCapacityInodes;
}

void CNTFlashUsage(uint32_t& clusters, uint32_t& inodes) {
  clusters = inodes = 0;
  Usage(NANDRoot(), 0, clusters, inodes);
}

void CNTFlashFree(uint32_t& clusters, uint32_t& inodes) {
  uint32_t usedClusters, usedInodes;
  CNTFlashUsage(usedClusters, usedInodes);
  // Compared before subtracting, as the unsigned difference would wrap when usage is above a
  // capacity set lower.
  clusters = usedClusters < gCapacityClusters ? gCapacityClusters - usedClusters : 0;
  inodes = usedInodes < gCapacityInodes ? gCapacityInodes - usedInodes : 0;
}
