// DVD: the console's disc on the host, a directory whose absolute names ("/gen/...") resolve
// inside it. Reads run on a disc thread and are polled; faults can be injected for tests.
#pragma once

#include <atomic>
#include <cstdint>

enum DVDState {
  DVD_STATE_FATAL_ERROR = -1,
  DVD_STATE_END = 0,
  DVD_STATE_BUSY = 1,
  DVD_STATE_WAITING = 2,
  DVD_STATE_COVER_CLOSED = 3,
  DVD_STATE_NO_DISK = 4,
  DVD_STATE_COVER_OPEN = 5,
  DVD_STATE_WRONG_DISK = 6,
  DVD_STATE_MOTOR_STOPPED = 7,
  DVD_STATE_PAUSING = 8,
  DVD_STATE_IGNORED = 9,
  DVD_STATE_CANCELED = 10,
  DVD_STATE_RETRY = 11,
};

struct DVDCommandBlock {
  std::atomic<int> mState{DVD_STATE_END};
  int mFaultState = 0;  // what status queries report while mFaultPolls > 0
  int mFaultPolls = 0;
  bool mFailRead = false;
  void* mBuffer = nullptr;
  int mReadLength = 0;
  int mOffset = 0;
};

struct DVDFileInfo;
typedef void (*DVDCallback)(int result, DVDFileInfo* info);

struct DVDFileInfo {
  DVDCommandBlock mCB;
  int mFd = -1;
  uint32_t mLength = 0;
  std::atomic<int> mTransferred{0};
};

// The disc's root directory (the build's data root by default, "host_data DIR" in the game).
void DVDSetRoot(const char* dir);
const char* DVDRoot();

// -1 when the name is not a file on the disc.
int DVDConvertPathToEntrynum(const char* path);
bool DVDFastOpen(int entrynum, DVDFileInfo* info);
bool DVDOpen(const char* path, DVDFileInfo* info);
// Waits for a read in flight, then closes.
bool DVDClose(DVDFileInfo* info);
inline uint32_t DVDGetLength(const DVDFileInfo* info) { return info->mLength; }
// Starts reading `length` bytes at `offset`; the state is busy until the disc thread is done.
// Bytes past the end of the file read as zero (reads are rounded up to 32 bytes).
bool DVDReadAsyncPrio(DVDFileInfo* info, void* buffer, int length, int offset, DVDCallback callback,
                      int priority);
int DVDGetCommandBlockStatus(DVDCommandBlock* block);
int DVDGetDriveStatus();
bool DVDIsDiskIdentified();

// Host only: the console's disc is read-only and its writes went to the development host; here a
// file opened for writing is written inside the disc root.
bool DVDHostOpenWrite(const char* path, bool create, bool truncate, DVDFileInfo* info);
// Bytes written at `offset`, or -1.
int DVDHostWrite(DVDFileInfo* info, const void* data, int bytes, int offset);
// Host only: the program's output folder, where what it writes for the people running it goes
// (screenshots); "." until set. Opening makes the folders of the name inside it; a name that
// would climb out of it is refused.
void DVDHostSetOutputRoot(const char* dir);
const char* DVDHostOutputRoot();
bool DVDHostOpenOutput(const char* path, bool create, bool truncate, DVDFileInfo* info);

// Fault injection. The next read started reports `state` (for example DVD_STATE_RETRY or
// DVD_STATE_NO_DISK) to its next `polls` status queries, then its real state.
void DVDInjectReadState(int state, int polls);
// The drive reports `status` for the next `queries` drive-status queries.
void DVDInjectDriveStatus(int status, int queries);
// The next `reads` reads end in a fatal error.
void DVDInjectReadErrors(int reads);
// The next `writes` host writes fail.
void DVDInjectWriteErrors(int writes);
// The disc as the player leaves it: while a state is set (DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK,
// DVD_STATE_RETRY ...), every command block and the drive report it, and a missing or wrong disc
// is not identified; 0 puts the disc back. Reads go on underneath and are found done after it.
void DVDHostSetDiscState(int state);
// While held, started reads stay busy.
void DVDHoldReads(bool hold);
void DVDClearFaults();
