// Archive, least form: an index with no entries.
#include "platform/Archive.h"

Archive* TheArchive = nullptr;

void ArchiveInit() {}

bool Archive::GetFileInfo(const char* name, int& ark, uint64_t& offset, int& size, int& uncompressedSize) const {
  return false;
}

void Archive::Enumerate(const char* dir, FileEnumerateCallback* callback, bool recurse, const char* pattern) const {}

ArkFile::ArkFile(const char* name, int flags) : mName(name) {
  int ark = 0;
  uint64_t offset = 0;
  bool found = TheArchive && TheArchive->GetFileInfo(name, ark, offset, mSize, mUncompressedSize);
  mFail = !found || (flags & kFileWrite);
}
