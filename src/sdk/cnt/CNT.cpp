// CNT: content files as host files below the content's directory.
#include "sdk/cnt/CNT.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sdk/HostPath.h"

bool CNTInitHandle(const char* hostDir, CNTHandle* handle) {
  if (!hostDir || !*hostDir) return false;
  std::snprintf(handle->mRoot, sizeof(handle->mRoot), "%s", hostDir);
  return true;
}

int CNTOpen(CNTHandle* handle, const char* path, CNTFileInfo* info) {
  std::string host;
  if (!handle || !HostResolve(handle->mRoot, path, host)) return CNT_RESULT_NOT_FOUND;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CNT_RESULT_NOT_FOUND;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
  ssize_t n = pread(info->mFd, data, bytes, info->mPos);
  if (n < 0) return CNT_RESULT_FATAL;
  info->mPos += int(n);
  return int(n);
}

int CNTSeek(CNTFileInfo* info, int32_t offset, int origin) {
  int64_t base = origin == 0 ? 0 : origin == 1 ? info->mPos : int64_t(info->mLength);
  int64_t target = base + offset;
  if (info->mFd < 0 || target < 0) return CNT_RESULT_FATAL;
  info->mPos = int(target);
  return CNT_RESULT_OK;
}

int CNTClose(CNTFileInfo* info) {
  if (info->mFd < 0) return CNT_RESULT_FATAL;
  int r = close(info->mFd) == 0 ? CNT_RESULT_OK : CNT_RESULT_FATAL;
  info->mFd = -1;
  return r;
}
