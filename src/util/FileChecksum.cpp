// Data-file checksums, least form: the registry and SHA-1 through libcrypto; a failed check is
// reported as a notice until the platform manager takes disc errors.
#include "util/FileChecksum.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "util/ServiceLog.h"

namespace {
struct Range {
  const FileChecksum* mBegin;
  const FileChecksum* mEnd;
};
std::vector<Range>& Registry() {
  static std::vector<Range> sRanges;
  return sRanges;
}

const char* BareName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}
}  // namespace

void SetFileChecksumData(const FileChecksum* table, int count) {
  ServiceLog("SetFileChecksumData");
  Registry().push_back({table, table + (count > 0 ? count : 0)});
}

bool HasFileChecksumData() { return !Registry().empty(); }

const unsigned char* GetFileChecksum(const char* file, bool nameOnly) {
  if (!file) return nullptr;
  const char* name = nameOnly ? BareName(file) : file;
  for (const Range& r : Registry()) {
    for (const FileChecksum* e = r.mBegin; e != r.mEnd; e++) {
      if (e->file && std::strcmp(e->file, name) == 0) return e->checksum;
    }
  }
  return nullptr;
}

StreamChecksum::StreamChecksum() : mContext(EVP_MD_CTX_new()) {}

StreamChecksum::~StreamChecksum() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(mContext)); }

bool StreamChecksum::Begin(const char* file, bool nameOnly) {
  if (file && file[0] == '.') std::snprintf(mFile, sizeof(mFile), "%s", file);
  else std::snprintf(mFile, sizeof(mFile), "./%s", file ? file : "");
  mEnded = false;
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(mContext), EVP_sha1(), nullptr);
  mExpected = GetFileChecksum(mFile, nameOnly);
  if (!mExpected) {
    char msg[300];
    std::snprintf(msg, sizeof(msg), "No checksum found for file %s\n", mFile);
    HandleError(msg);
  }
  return mExpected != nullptr;
}

void StreamChecksum::Update(const unsigned char* data, unsigned int bytes) {
  if (bytes > 0 && !mEnded) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(mContext), data, bytes);
}

void StreamChecksum::End() {
  if (mEnded) return;
  unsigned int n = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(mContext), mResult, &n);
  mEnded = true;
}

bool StreamChecksum::Validate() {
  End();
  if (mExpected && std::memcmp(mExpected, mResult, 20) == 0) return true;
  char msg[300];
  std::snprintf(msg, sizeof(msg), "Checksum failure for file %s\n", mFile);
  HandleError(msg);
  return false;
}

void StreamChecksum::HandleError(const char* message) { TheDebug.Notify(message); }
