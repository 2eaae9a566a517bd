// CNT: the console's content library on the host. Content n of a data title is the folder
// title/<code>/<nnn> of the flash root; a mounted content is a handle on its folder, whose files
// are read by name. Every name stays inside its content: ".." that climbs out, and links that
// lead out, are refused.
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

// The allocator the library takes its working memory from.
struct CNTAllocator {
  void* (*mAlloc)(CNTAllocator* self, uint32_t size);
  void (*mFree)(CNTAllocator* self, void* block);
};

enum CNTResult {
  CNT_RESULT_OK = 0,
  CNT_RESULT_ACCESS_DENIED = -1,
  CNT_RESULT_NOT_FOUND = -2,
  CNT_RESULT_FATAL = -3,
  CNT_RESULT_NOT_INITIALIZED = -4,
  CNT_RESULT_CORRUPTED = -5,
};

int CNTInit();
int CNTShutdown();
// Mounts content `index` of the data title; its folder must exist (a link to one does not do).
int contentInitHandleTitleNAND(uint64_t titleId, uint32_t index, CNTHandle* handle, CNTAllocator* allocator);
int CNTReleaseHandle(CNTHandle* handle);

// Host: a handle over the content held in the directory.
bool CNTInitHandle(const char* hostDir, CNTHandle* handle);
int CNTOpen(CNTHandle* handle, const char* path, CNTFileInfo* info);
// Bytes read at the file's position (which advances), or a negative result.
int CNTRead(CNTFileInfo* info, void* data, uint32_t bytes);
// origin 0 from the start, 1 from the position, 2 from the end.
int CNTSeek(CNTFileInfo* info, int32_t offset, int origin);
int CNTClose(CNTFileInfo* info);
inline uint32_t CNTGetLength(const CNTFileInfo* info) { return info->mLength; }
