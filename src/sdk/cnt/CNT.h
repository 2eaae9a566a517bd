// CNT: the console's content library on the host: a mounted content is a directory whose files
// are read by name.
#pragma once

#include <cstdint>

struct CNTHandle {
  char mRoot[512] = {};
};

struct CNTFileInfo {
  int mFd = -1;
  uint32_t mLength = 0;
  int mPos = 0;
};

enum CNTResult { CNT_RESULT_OK = 0, CNT_RESULT_ACCESS_DENIED = -1, CNT_RESULT_NOT_FOUND = -2, CNT_RESULT_FATAL = -3 };

// Host: a handle over the content held in the directory.
bool CNTInitHandle(const char* hostDir, CNTHandle* handle);
int CNTOpen(CNTHandle* handle, const char* path, CNTFileInfo* info);
// Bytes read at the file's position (which advances), or a negative result.
int CNTRead(CNTFileInfo* info, void* data, uint32_t bytes);
// origin 0 from the start, 1 from the position, 2 from the end.
int CNTSeek(CNTFileInfo* info, int32_t offset, int origin);
int CNTClose(CNTFileInfo* info);
inline uint32_t CNTGetLength(const CNTFileInfo* info) { return info->mLength; }
