// Data-file checksums: the registry of tables, SHA-1 through libcrypto, and failures reported to
// the platform manager as disc error 3.
#include "util/FileChecksum.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/PlatformMgr.h"
#include "util/ServiceLog.h"

namespace {
// Looks up expected SHA-1 digests in registered tables and checks a file against them while it is
// being read. A check runs Begin, then Update for the bytes in file order, then Validate, which
// finishes the digest itself if End has not been called. A missing entry and a mismatch both end
// in HandleError. The registry holds pointers into the callers' tables, so those must outlive it
// and any digest pointer handed out.
struct Range {
  const FileChecksum* mBegin;
  const FileChecksum* mEnd;
};
// Filled at start-up before any other thread reads files; read without a lock afterwards.
std::vector<Range>& Registry() {
  static std::vector<Range> sRanges;
  return sRanges;
}

EVP_MD_CTX* Context(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

void SetFileChecksumData(const FileChecksum* table, int count) {
  ServiceLog("SetFileChecksumData");
  // The lookup loop stops on e != mEnd, so an end placed before the beginning would never be met.
  if (count < 0) count = 0;
  Registry().push_back({table, table + count});
}

bool HasFileChecksumData() { return !Registry().empty(); }

void ClearFileChecksumData() { Registry().clear(); }

const unsigned char* GetFileChecksum(const char* file, bool nameOnly) {
  if (!file) return nullptr;
  const char* name = nameOnly ? FileGetName(file) : FileLocalize(file, nullptr);
  for (const Range& r : Registry()) {
    for (const FileChecksum* e = r.mBegin; e != r.mEnd; e++) {
      if (e->file && std::strcmp(e->file, name) == 0) return e->checksum;
    }
  }
  return nullptr;
}

StreamChecksum::StreamChecksum() : mContext(EVP_MD_CTX_new()) {}

StreamChecksum::~StreamChecksum() { EVP_MD_CTX_free(Context(mContext)); }

bool StreamChecksum::Begin(const char* file, bool nameOnly) {
  std::snprintf(mFile, sizeof(mFile), "%s", file ? file : "");
  mEnded = false;
  std::memset(mResult, 0, sizeof(mResult));
  EVP_DigestInit_ex(Context(mContext), EVP_sha1(), nullptr);
  return SetFileChecksum(nameOnly);
}

bool StreamChecksum::SetFileChecksum(bool nameOnly) {
  if (mFile[0] != '.') {
    // A name too long to take the prefix whole stays as it is rather than losing its end.
    char prefixed[sizeof(mFile)];
    // snprintf returns the length it wanted: a 253-character name makes 255 and fits with its
    // terminator, 254 makes 256 and is refused. The second buffer is needed because source and
    // destination may not overlap.
    if (std::snprintf(prefixed, sizeof(prefixed), "./%s", mFile) < int(sizeof(prefixed))) {
      std::memcpy(mFile, prefixed, sizeof(mFile));
    }
  }
  mExpected = GetFileChecksum(mFile, nameOnly);
  if (!mExpected) {
    char msg[sizeof(mFile) + 64];
    std::snprintf(msg, sizeof(msg), "No checksum found for file %s\n", mFile);
    HandleError(msg);
  }
  return mExpected != nullptr;
}

void StreamChecksum::Update(const unsigned char* data, unsigned int bytes) {
  if (bytes > 0 && !mEnded) EVP_DigestUpdate(Context(mContext), data, bytes);
}

void StreamChecksum::End() {
  // A digest can be finalised only once per initialisation, so a repeated End keeps the first
  // result until Begin starts afresh.
  if (mEnded) return;
  unsigned int n = 0;
  EVP_DigestFinal_ex(Context(mContext), mResult, &n);
  mEnded = true;
}

bool StreamChecksum::Validate() {
  End();
  return ValidateChecksum(mResult);
}

bool StreamChecksum::ValidateChecksum(const unsigned char* result) {
  // A file without an entry has a null mExpected and fails here too, after SetFileChecksum has
  // already reported it.
  if (mExpected && std::memcmp(mExpected, result, 20) == 0) return true;
  char msg[sizeof(mFile) + 64];
  std::snprintf(msg, sizeof(msg), "Checksum failure for file %s\n", mFile);
  HandleError(msg);
  return false;
}

void StreamChecksum::HandleError(const char* message) {
  TheDebug.Notify(kNoticeFile, "%s", message);
  ThePlatformMgr.SetDiskError(3);
}
