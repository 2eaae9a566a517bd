// VF: the console's virtual FAT library on the host. A drive is a folder in the flash stand-in
// named after its storage file; its free space is what a quota leaves. Names ("A:/DLC/x", or
// relative to the current folder) never resolve outside the drive, and a file written is put in
// place whole when it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum VFResult {
  VF_OK = 0,
  VF_ERR_INVALID = -1,      // a bad name or argument
  VF_ERR_NOT_MOUNTED = -2,
  VF_ERR_NOT_FOUND = -3,
  VF_ERR_FULL = -4,         // the quota would be exceeded
  VF_ERR_IO = -5,
  VF_ERR_NOT_INITIALISED = -6,
  VF_ERR_CORRUPT = 45062,   // the storage file is damaged: delete it
};

struct VFFile;

struct VFDirEntry {
  std::string mName;  // relative to the folder listed, with "/" between folders
  uint32_t mSize = 0;
  int64_t mModified = 0;  // seconds since 1970
};

int VFInitEx(void* workArea, uint32_t workSize, uint32_t flags);
void VFFinalize();
// Mounts the storage file as the drive (one letter); a storage file that is not a drive is
// VF_ERR_CORRUPT.
int VFMountDriveNANDFlash(const char* drive, const char* storageFile);
int VFUnmountDrive(const char* drive);
int VFDeleteSystemFileNANDFlash(const char* storageFile);
// The drive's size; the default is 64 MB.
void VFSetDriveQuota(const char* drive, uint64_t bytes);

int VFCreateDir(const char* path);
int VFChangeDir(const char* path);
// Modes "r", "w" (create or truncate) and "r+" (update an existing file). Null on failure
// (VFGetLastError tells why).
VFFile* VFOpenFile(const char* path, const char* mode);
// Bytes moved, or a negative result.
int VFReadFile(VFFile* file, void* data, uint32_t bytes);
int VFWriteFile(VFFile* file, const void* data, uint32_t bytes);
int VFFlushFile(VFFile* file);
// A file written is put in place now; a write over the quota fails here and leaves the old file.
int VFCloseFile(VFFile* file);
int VFDeleteFile(const char* path);
int VFGetFileSize(const char* path, uint32_t* size);
int VFGetDriveFreeSize(const char* drive, uint64_t* bytes);
// Every file under the folder, its subfolders included.
int VFListDir(const char* path, std::vector<VFDirEntry>& out);
int VFGetLastError();

// ---- Faults for tests ----
// The next mount answers `result`.
void VFInjectMountError(int result);
// The next open for writing, and the writes after it, fail with `result` when closed.
void VFInjectWriteError(int result);
void VFClearFaults();
