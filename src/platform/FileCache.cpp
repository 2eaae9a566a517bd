// FileCache: keeps its budget; files are cached once the load manager exists.
#include "platform/FileCache.h"

#include "util/ServiceLog.h"

FileCache::FileCache(int sizeLimit) : mSizeLimit(sizeLimit) { ServiceLog("FileCache::FileCache"); }

void FileCache::StartSet(int priority) { ServiceLog("FileCache::StartSet"); }

void FileCache::Add(const char* file, int priority, const char* loadFrom) {
  ServiceLog("FileCache::Add", file);
}

void FileCache::EndSet() { ServiceLog("FileCache::EndSet"); }

void FileCache::PollUntilLoaded() { ServiceLog("FileCache::PollUntilLoaded"); }

File* FileCache::GetFileAll(const char* path) { return nullptr; }
