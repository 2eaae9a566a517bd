// NAND: the console's internal flash storage on the host, a directory. A file opened for writing
// is written to a temporary copy that replaces the file only when it is closed whole, so an
// interrupted save leaves the old file as it was. Faults can be injected for tests.
#pragma once

#include <cstdint>

enum NANDResult {
  NAND_RESULT_OK = 0,
  NAND_RESULT_ACCESS = -1,
  NAND_RESULT_ALLOC_FAILED = -2,
  NAND_RESULT_BUSY = -3,
  NAND_RESULT_CORRUPT = -4,
  NAND_RESULT_ECC_CRIT = -5,
  NAND_RESULT_EXISTS = -6,
  NAND_RESULT_INVALID = -8,
  NAND_RESULT_MAXBLOCKS = -9,
  NAND_RESULT_MAXFD = -10,
  NAND_RESULT_MAXFILES = -11,
  NAND_RESULT_NOEXISTS = -12,
  NAND_RESULT_NOTEMPTY = -13,
  NAND_RESULT_OPENFD = -14,
  NAND_RESULT_AUTHENTICATION = -15,
  NAND_RESULT_MAXDEPTH = -16,
  NAND_RESULT_UNKNOWN = -64,
  NAND_RESULT_FATAL_ERROR = -128,
};

enum NANDAccess { NAND_ACCESS_READ = 1, NAND_ACCESS_WRITE = 2, NAND_ACCESS_RW = 3 };
enum NANDSeekMode { NAND_SEEK_SET = 0, NAND_SEEK_CUR = 1, NAND_SEEK_END = 2 };

constexpr int kNANDMaxPath = 64;

struct NANDFileInfo {
  int mFd = -1;
  int mAccess = 0;
  bool mFailed = false;   // a transfer failed: closing discards what was written
  bool mWritten = false;  // only a written copy replaces the file
  int mFailResult = 0;
  char mPath[512] = {};   // the host file
  char mTemp[520] = {};   // its temporary copy while open for writing
};

// The storage's root directory ("host_nand DIR" in the game).
void NANDSetRoot(const char* dir);
const char* NANDRoot();

int NANDOpen(const char* path, NANDFileInfo* info, int access);
// Puts a written file in place (or discards it after a failed transfer) and closes.
int NANDClose(NANDFileInfo* info);
// Closes a file open for writing without putting what was written in place.
int NANDAbandon(NANDFileInfo* info);
// Bytes moved, or a negative result.
int NANDRead(NANDFileInfo* info, void* data, uint32_t bytes);
int NANDWrite(NANDFileInfo* info, const void* data, uint32_t bytes);
// The new position, or a negative result.
int NANDSeek(NANDFileInfo* info, int32_t offset, int mode);
int NANDGetLength(NANDFileInfo* info, uint32_t* length);
int NANDCreate(const char* path, uint8_t permission, uint8_t attributes);
int NANDDelete(const char* path);

// The storage's space, in the console's 16 KB blocks and file entries (inodes): every file takes
// its size rounded up to whole blocks and one entry, every folder one entry. The host sets a quota
// (NANDHostSetQuota); writes and creations beyond it fail (NAND_RESULT_MAXBLOCKS,
// NAND_RESULT_MAXFILES).
constexpr uint32_t kNANDBlockSize = 16384;
// Free bytes and free file entries under the quota.
int NANDFreeBlocks(uint32_t* bytes, uint32_t* inodes);
// Whether blocks and inodes more could be made: answer bit 0 when blocks are missing, bit 1 when
// file entries are (bits 2 and 3, the system area's, are never set here).
int NANDCheck(uint32_t blocks, uint32_t inodes, uint32_t* answer);
// The whole storage by default: 512 MB and 6143 entries.
void NANDHostSetQuota(uint64_t bytes, uint32_t inodes);

// The save banner's header, at the start of a banner block laid out as the console keeps it
// (big-endian): a tag of ours, the 32-bit flags at 4, the 16-bit icon speeds at 8, the title at 32
// and the subtitle at 96, each 32 UTF-16 characters; the pictures follow from 160. Clears the
// header and fills it.
constexpr int kNANDBannerHeaderSize = 160;
void NANDInitBanner(void* banner, uint32_t flags, const char16_t* title, const char16_t* subtitle);

// Host only: called at each step of storing a written file (its copy made, each write, the copy
// synced, the copy renamed into place), with the step's number counted from 1 since the hook was
// set; tests end the process at a chosen step. Null removes it.
typedef void (*NANDStepHook)(int step);
void NANDHostSetStepHook(NANDStepHook hook);

// Fault injection: after `afterBytes` more bytes have been written (or read) in total, the next
// transfer moves only what remains before that point and fails with `result`, once.
void NANDInjectWriteFault(uint32_t afterBytes, int result);
void NANDInjectReadFault(uint32_t afterBytes, int result);
// The next open fails with `result`.
void NANDInjectOpenFault(int result);
void NANDClearFaults();
