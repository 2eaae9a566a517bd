// VF: drives as host folders under the flash root, files read in place and written whole.
#include "sdk/vf/VF.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "sdk/HostPath.h"
#include "sdk/HostStore.h"
#include "sdk/nand/NAND.h"

// Maps drive names to host folders and runs file operations inside them. Path calls go through
// Resolve, which combines the mounted drives with the current drive and folder. A VFFile is either
// a reader on an open host file or a writer holding its whole content in memory; writers reach the
// disk only in VFCloseFile, through PutInPlace, which checks the quota. Failures pass through
// Error, which records the code for VFGetLastError. VFInitEx must come before mounting, and
// mounting before any path resolves.
struct VFFile {
  std::string mPath;
  std::string mDrive;
  bool mWriting = false;
  std::string mData;  // a writer's whole file
  size_t mPos = 0;
  std::FILE* mRead = nullptr;
  int mFault = 0;
};

namespace fs = std::filesystem;

namespace {
constexpr uint64_t kDefaultQuota = 64ull << 20;
const char kTempSuffix[] = ".vftmp";

struct Drive {
  std::string mRoot;
  uint64_t mQuota = kDefaultQuota;
};

bool gInitialised = false;
std::map<std::string, Drive> gDrives;
// Kept apart from gDrives so that a quota can be set before mounting and outlasts both
// VFUnmountDrive and VFFinalize.
std::map<std::string, uint64_t> gQuotas;
std::string gCurrentDrive;
std::string gCurrentDir;  // within the drive, without a leading "/"
// Success doesn't reset this, so it is meaningful only right after a failure.
int gLastError = VF_OK;
int gMountFault = 0;
int gWriteFault = 0;

int Error(int e) {
  gLastError = e;
  return e;
}

// Matches the temporary files HostStoreWriteFile is asked to use, so they count neither towards
// the quota nor in listings. sizeof includes the terminating zero, hence the - 1.
bool IsTemp(const fs::path& p) {
  std::string s = p.filename().string();
  return s.size() > sizeof(kTempSuffix) - 1 &&
         s.compare(s.size() - (sizeof(kTempSuffix) - 1), std::string::npos, kTempSuffix) == 0;
}

// The drive and the host path a name stands for; false for a name outside every mounted drive.
bool Resolve(const char* path, std::string& drive, std::string& host) {
  if (!path) return false;
  std::string rest;
  // A name with a colon ignores the current folder. Without one, "x" in current folder "DLC"
  // becomes "DLC/x" on the current drive.
  if (const char* colon = std::strchr(path, ':')) {
    drive.assign(path, size_t(colon - path));
    rest = colon + 1;
  } else {
    drive = gCurrentDrive;
    rest = gCurrentDir.empty() ? path : gCurrentDir + "/" + path;
  }
  auto it = gDrives.find(drive);
  if (it == gDrives.end()) return false;
  // "A:", "A:/" and "A:/." all mean the root. Anything containing ".." is left to HostResolve
  // instead.
  if (rest.find_first_not_of("/\\.") == std::string::npos && rest.find("..") == std::string::npos) {
    host = it->second.mRoot;  // the drive's root itself
    return true;
  }
  return HostResolve(it->second.mRoot, rest.c_str(), host);
}

// Walks the whole drive on each call, so every writer's close and free-space query costs time in
// proportion to the number of files.
uint64_t Used(const Drive& d) {
  uint64_t used = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(d.mRoot, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && !IsTemp(it->path())) used += it->file_size(ec);
  }
  return used;
}

uint64_t SizeOf(const std::string& host) {
  std::error_code ec;
  uint64_t s = fs::file_size(host, ec);
  return ec ? 0 : s;
}

int PutInPlace(VFFile* f) {
  if (f->mFault) return Error(f->mFault);
  auto it = gDrives.find(f->mDrive);
  if (it == gDrives.end()) return Error(VF_ERR_NOT_MOUNTED);
  // The old version is about to be replaced, so its size is given back first. With a quota of 100,
  // 90 used and an old file of 30, a new file of 40 just fits: 60 + 40 = 100.
  uint64_t used = Used(it->second) - SizeOf(f->mPath);
  if (used + f->mData.size() > it->second.mQuota) return Error(VF_ERR_FULL);
  if (!HostStoreWriteFile(f->mPath, f->mData.data(), f->mData.size(), kTempSuffix)) return Error(VF_ERR_IO);
  return VF_OK;
}
}  // namespace

int VFInitEx(void* workArea, uint32_t workSize, uint32_t) {
  if (!workArea || workSize == 0) return Error(VF_ERR_INVALID);
  gInitialised = true;
  return VF_OK;
}

void VFFinalize() {
  gDrives.clear();
  gCurrentDrive.clear();
  gCurrentDir.clear();
  gInitialised = false;
}

int VFMountDriveNANDFlash(const char* drive, const char* storageFile) {
  if (!gInitialised) return Error(VF_ERR_NOT_INITIALISED);
  if (!drive || !*drive || std::strchr(drive, ':') || !storageFile) return Error(VF_ERR_INVALID);
  // An injected fault is used up by the first mount whose arguments pass the checks above.
  if (int f = gMountFault) {
    gMountFault = 0;
    return Error(f);
  }
  if (gDrives.count(drive)) return Error(VF_ERR_INVALID);
  std::string root;
  if (!HostResolve(NANDRoot(), storageFile, root)) return Error(VF_ERR_INVALID);
  std::error_code ec;
  if (fs::exists(root, ec) && !fs::is_directory(root, ec)) return Error(VF_ERR_CORRUPT);
  if (!HostStoreMakeFolders(root)) return Error(VF_ERR_IO);
  Drive d;
  d.mRoot = root;
  auto q = gQuotas.find(drive);
  if (q != gQuotas.end()) d.mQuota = q->second;
  gDrives[drive] = d;
  // The first drive mounted becomes current, so names without a colon work without VFChangeDir.
  if (gCurrentDrive.empty()) gCurrentDrive = drive;
  return VF_OK;
}

int VFUnmountDrive(const char* drive) {
  if (!drive || !gDrives.erase(drive)) return Error(VF_ERR_NOT_MOUNTED);
  // With no current drive, names without a colon fail to resolve until VFChangeDir or another
  // mount picks one.
  if (gCurrentDrive == drive) {
    gCurrentDrive.clear();
    gCurrentDir.clear();
  }
  return VF_OK;
}

int VFDeleteSystemFileNANDFlash(const char* storageFile) {
  std::string root;
  if (!storageFile || !HostResolve(NANDRoot(), storageFile, root)) return Error(VF_ERR_INVALID);
  std::error_code ec;
  // Removes a plain file as well as a folder, which clears the state that makes mounting answer
  // VF_ERR_CORRUPT. A path that doesn't exist counts as success.
  fs::remove_all(root, ec);
  if (ec) return Error(VF_ERR_IO);
  HostStoreSyncEntry(root);
  return VF_OK;
}

void VFSetDriveQuota(const char* drive, uint64_t bytes) {
  gQuotas[drive] = bytes;
  auto it = gDrives.find(drive);
  if (it != gDrives.end()) it->second.mQuota = bytes;
}

int VFCreateDir(const char* path) {
  std::string drive, host;
  if (!Resolve(path, drive, host)) return Error(VF_ERR_INVALID);
  return HostStoreMakeFolders(host) ? VF_OK : Error(VF_ERR_IO);
}

int VFChangeDir(const char* path) {
  std::string drive, host;
  if (!Resolve(path, drive, host)) return Error(VF_ERR_INVALID);
  std::error_code ec;
  if (!fs::is_directory(host, ec)) return Error(VF_ERR_NOT_FOUND);
  gCurrentDrive = drive;
  std::string root = gDrives[drive].mRoot;
  // Drops the root and the slash after it: root "/f/a" and host "/f/a/DLC" leave "DLC". The root
  // itself leaves an empty string.
  gCurrentDir = host.size() > root.size() ? host.substr(root.size() + 1) : std::string();
  return VF_OK;
}

VFFile* VFOpenFile(const char* path, const char* mode) {
  std::string drive, host;
  if (!mode || !Resolve(path, drive, host)) {
    Error(VF_ERR_INVALID);
    return nullptr;
  }
  std::error_code ec;
  bool exists = fs::is_regular_file(host, ec);
  std::string m = mode;
  if ((m == "r" || m == "r+") && !exists) {
    Error(VF_ERR_NOT_FOUND);
    return nullptr;
  }
  VFFile* f = new VFFile;
  f->mPath = host;
  f->mDrive = drive;
  if (m == "r") {
    f->mRead = std::fopen(host.c_str(), "rb");
    if (!f->mRead) {
      delete f;
      Error(VF_ERR_IO);
      return nullptr;
    }
    return f;
  }
  // Tested before the write fault is taken, so an unknown mode doesn't use it up.
  if (m != "w" && m != "r+") {
    delete f;
    Error(VF_ERR_INVALID);
    return nullptr;
  }
  f->mWriting = true;
  // The fault moves into this file and shows up only when it is closed; opening and writing still
  // succeed.
  f->mFault = gWriteFault;
  gWriteFault = 0;
  // "r+" starts at position 0 over the existing bytes: writing "XY" into "abcdef" gives "XYcdef".
  // "w" starts empty, and the old file stays on disk until close.
  if (m == "r+") {
    std::ifstream in(host, std::ios::binary);
    f->mData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return f;
}

int VFReadFile(VFFile* f, void* data, uint32_t bytes) {
  if (!f || !data) return Error(VF_ERR_INVALID);
  if (f->mRead) {
    size_t n = std::fread(data, 1, bytes, f->mRead);
    if (n < bytes && std::ferror(f->mRead)) return Error(VF_ERR_IO);
    return int(n);
  }
  // A writer reads from its memory copy, sharing one position with VFWriteFile. At the end n is 0,
  // which is returned as zero bytes read.
  size_t n = f->mPos < f->mData.size() ? std::min<size_t>(bytes, f->mData.size() - f->mPos) : 0;
  std::memcpy(data, f->mData.data() + f->mPos, n);
  f->mPos += n;
  return int(n);
}

int VFWriteFile(VFFile* f, const void* data, uint32_t bytes) {
  if (!f || !f->mWriting || (!data && bytes)) return Error(VF_ERR_INVALID);
  // Grows only past the end: 4 bytes at position 8 of a 10-byte file make it 12 long. The quota
  // isn't checked until close.
  if (f->mPos + bytes > f->mData.size()) f->mData.resize(f->mPos + bytes);
  std::memcpy(&f->mData[f->mPos], data, bytes);
  f->mPos += bytes;
  return int(bytes);
}

// Stores nothing: a writer's bytes stay in memory until VFCloseFile.
int VFFlushFile(VFFile* f) { return f ? VF_OK : Error(VF_ERR_INVALID); }

int VFCloseFile(VFFile* f) {
  if (!f) return Error(VF_ERR_INVALID);
  int r = VF_OK;
  if (f->mRead) std::fclose(f->mRead);
  if (f->mWriting) r = PutInPlace(f);
  // The handle is freed even when storing failed, so the caller must not use it again or retry the
  // close.
  delete f;
  return r;
}

int VFDeleteFile(const char* path) {
  std::string drive, host;
  if (!Resolve(path, drive, host)) return Error(VF_ERR_INVALID);
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return Error(VF_ERR_NOT_FOUND);
  fs::remove(host, ec);
  if (ec) return Error(VF_ERR_IO);
  HostStoreSyncEntry(host);
  return VF_OK;
}

// Reports the size on disk; bytes held by a writer still open aren't included.
int VFGetFileSize(const char* path, uint32_t* size) {
  std::string drive, host;
  if (!size || !Resolve(path, drive, host)) return Error(VF_ERR_INVALID);
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return Error(VF_ERR_NOT_FOUND);
  *size = uint32_t(SizeOf(host));
  return VF_OK;
}

int VFGetDriveFreeSize(const char* drive, uint64_t* bytes) {
  auto it = drive ? gDrives.find(drive) : gDrives.end();
  if (it == gDrives.end() || !bytes) return Error(VF_ERR_NOT_MOUNTED);
  // Usage can exceed a quota lowered after files were stored; the result is then 0 instead of
  // wrapping around.
  uint64_t used = Used(it->second);
  *bytes = used < it->second.mQuota ? it->second.mQuota - used : 0;
  return VF_OK;
}

// Appends to out without clearing it, in whatever order the host's directory walk yields.
int VFListDir(const char* path, std::vector<VFDirEntry>& out) {
  std::string drive, host;
  if (!Resolve(path, drive, host)) return Error(VF_ERR_INVALID);
  std::error_code ec;
  if (!fs::is_directory(host, ec)) return Error(VF_ERR_NOT_FOUND);
  for (auto it = fs::recursive_directory_iterator(host, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || IsTemp(it->path())) continue;
    VFDirEntry e;
    e.mName = fs::relative(it->path(), host, ec).generic_string();
    e.mSize = uint32_t(it->file_size(ec));
    auto t = it->last_write_time(ec);
    e.mModified =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
    out.push_back(e);
  }
  return VF_OK;
}

int VFGetLastError() { return gLastError; }

void VFInjectMountError(int result) { gMountFault = result; }
void VFInjectWriteError(int result) { gWriteFault = result; }
// Disarms only faults still pending; one already taken by an open writer still fails its close.
void VFClearFaults() {
  gMountFault = 0;
  gWriteFault = 0;
}
