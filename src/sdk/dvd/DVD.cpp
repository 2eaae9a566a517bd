// DVD: host files under the disc root, one disc thread serving reads in order.
#include "sdk/dvd/DVD.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/HostPath.h"

namespace {
// Maps names under a root folder to entry numbers, opens them as descriptors and carries out reads
// on a background thread. A reader goes from name to entry to open record; DVDReadAsyncPrio then
// fills the record's command block and queues it, Serve takes it and stores the final state, and
// the caller polls for that state. One shared instance holds the roots, entry table, queue and
// injected faults under mLock, which is released during opens and transfers. The queue holds bare
// pointers, so a record and its buffer must stay alive until the read is over or DVDClose returns.
struct Disc {
  std::mutex mLock;
  std::string mRoot = ".";
  std::string mOutputRoot = ".";
  std::vector<std::string> mEntries;
  std::map<std::string, int> mEntryOf;

  // Faults
  int mNextReadState = 0, mNextReadPolls = 0;
  // The status counts only while mDriveQueries is above zero, so zeroing the count is enough to
  // drop the fault.
  int mDriveStatus = 0, mDriveQueries = 0;
  int mReadErrors = 0;
  int mWriteErrors = 0;
  // Tested before a request leaves the queue; a transfer already under way runs to its end.
  bool mHold = false;
  int mDiscState = 0;

  // The disc thread
  std::condition_variable mWake;
  std::deque<DVDFileInfo*> mQueue;
  std::thread mThread;
  bool mStop = false;

  // Requests still queued are left unserved, since Serve tests mStop first. The join comes after
  // the lock is dropped because Serve needs the lock to wake and see the flag.
  ~Disc() {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mStop = true;
      mWake.notify_all();
    }
    if (mThread.joinable()) mThread.join();
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      mWake.wait(lock, [this] { return mStop || (!mQueue.empty() && !mHold); });
      if (mStop) return;
      DVDFileInfo* info = mQueue.front();
      mQueue.pop_front();
      DVDCommandBlock& cb = info->mCB;
      bool fail = cb.mFailRead;
      // The transfer runs unlocked so that polls and new requests do not wait for it. The BUSY
      // state protects the record meanwhile: DVDReadAsyncPrio refuses it and DVDClose waits.
      lock.unlock();
      int got = 0;
      if (!fail) {
        char* dst = static_cast<char*>(cb.mBuffer);
        // pread may give fewer bytes than asked, so the loop goes on from got. For 64 bytes at
        // offset 0 of a 50-byte file, one call may give 50 and the next 0; bytes 50 to 63 are then
        // zeroed and got stays 50.
        while (got < cb.mReadLength) {
          ssize_t n = pread(info->mFd, dst + got, size_t(cb.mReadLength - got), off_t(cb.mOffset) + got);
          if (n < 0) {
            fail = true;
            break;
          }
          if (n == 0) {  // past the end of the file: the transfer unit's tail reads as zero
            std::fill(dst + got, dst + cb.mReadLength, 0);
            break;
          }
          got += int(n);
        }
      }
      // Stored before the state, whose release pairs with the acquire in DVDGetCommandBlockStatus:
      // whoever sees END there also sees the buffer and the count. The record is not touched after
      // the state is stored, as its owner may then close or reuse it.
      info->mTransferred = got;
      cb.mState.store(fail ? DVD_STATE_FATAL_ERROR : DVD_STATE_END, std::memory_order_release);
      lock.lock();
      // Wakes a DVDClose waiting for this read. Retaking the lock first keeps the state change
      // from slipping between its test and its sleep.
      mWake.notify_all();
    }
  }
};

Disc& TheDisc() {
  static Disc sDisc;
  return sDisc;
}

// Opens a regular host file into the record.
bool OpenHost(const std::string& host, int flags, DVDFileInfo* info) {
  int fd = open(host.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  // Asking the descriptor rather than the path ties the answer to the file that was really opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  info->mFd = fd;
  info->mLength = uint32_t(st.st_size);
  // Replaces a canceled or error state left by an earlier use of the record.
  info->mCB.mState = DVD_STATE_END;
  return true;
}

bool IsFile(const std::string& path, uint32_t* size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = uint32_t(st.st_size);
  return true;
}
}  // namespace

// Entry numbers index the table emptied here, so numbers handed out earlier are void and may later
// stand for other files. Records already open keep their descriptors.
void DVDSetRoot(const char* dir) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mRoot = dir && *dir ? dir : ".";
  d.mEntries.clear();
  d.mEntryOf.clear();
}

const char* DVDRoot() { return TheDisc().mRoot.c_str(); }

int DVDConvertPathToEntrynum(const char* path) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  std::string host;
  if (!HostResolve(d.mRoot, path, host)) return -1;
  if (!IsFile(host, nullptr)) {
    // The disc's names are not case-sensitive; the data root is built in lower case.
    std::string lower = host.substr(d.mRoot.size());
    // Only the part after the root is lowered; the root is a host path whose case may matter.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    host = d.mRoot + lower;
    if (!IsFile(host, nullptr)) return -1;
  }
  // The key is the resolved host path, so two spellings that end at the same lower-case file share
  // one number.
  auto it = d.mEntryOf.find(host);
  if (it != d.mEntryOf.end()) return it->second;
  int entry = int(d.mEntries.size());
  d.mEntries.push_back(host);
  d.mEntryOf[host] = entry;
  return entry;
}

bool DVDFastOpen(int entrynum, DVDFileInfo* info) {
  Disc& d = TheDisc();
  std::string host;
  {
    // The path is copied under the lock because DVDSetRoot may empty the table while the file is
    // being opened.
    std::lock_guard<std::mutex> lock(d.mLock);
    if (entrynum < 0 || entrynum >= int(d.mEntries.size())) return false;
    host = d.mEntries[size_t(entrynum)];
  }
  return OpenHost(host, O_RDONLY, info);
}

bool DVDOpen(const char* path, DVDFileInfo* info) {
  int entry = DVDConvertPathToEntrynum(path);
  return entry >= 0 && DVDFastOpen(entry, info);
}

bool DVDClose(DVDFileInfo* info) {
  Disc& d = TheDisc();
  {
    std::unique_lock<std::mutex> lock(d.mLock);
    auto queued = std::find(d.mQueue.begin(), d.mQueue.end(), info);
    // A read not yet taken is withdrawn instead of waited for; otherwise closing while reads are
    // held would block until the hold ends.
    if (queued != d.mQueue.end()) {
      d.mQueue.erase(queued);
      info->mCB.mState = DVD_STATE_CANCELED;
    }
    d.mWake.wait(lock, [info] { return info->mCB.mState.load() != DVD_STATE_BUSY; });
  }
  if (info->mFd < 0) return false;
  bool ok = close(info->mFd) == 0;
  info->mFd = -1;
  return ok;
}

bool DVDReadAsyncPrio(DVDFileInfo* info, void* buffer, int length, int offset, DVDCallback callback,
                      int priority) {
  Disc& d = TheDisc();
  if (info->mFd < 0 || length < 0 || offset < 0) return false;
  std::lock_guard<std::mutex> lock(d.mLock);
  DVDCommandBlock& cb = info->mCB;
  // One record carries one read at a time, as the command block has room for a single request.
  if (cb.mState.load() == DVD_STATE_BUSY) return false;
  cb.mBuffer = buffer;
  cb.mReadLength = length;
  cb.mOffset = offset;
  // Injected faults move into the command block as the read starts, so they stay with this read
  // even if others start before it is polled.
  cb.mFaultState = d.mNextReadState;
  cb.mFaultPolls = d.mNextReadPolls;
  d.mNextReadPolls = 0;
  cb.mFailRead = d.mReadErrors > 0;
  if (d.mReadErrors > 0) d.mReadErrors--;
  info->mTransferred = 0;
  // Set before the lock is released, or a poll could take the previous read's END for this one's.
  cb.mState = DVD_STATE_BUSY;
  d.mQueue.push_back(info);
  // The first read starts the thread, which serves all later ones too.
  if (!d.mThread.joinable()) d.mThread = std::thread([&d] { d.Serve(); });
  d.mWake.notify_all();
  return true;
}

bool DVDHostOpenWrite(const char* path, bool create, bool truncate, DVDFileInfo* info) {
  std::string host;
  {
    Disc& d = TheDisc();
    std::lock_guard<std::mutex> lock(d.mLock);
    if (!HostResolve(d.mRoot, path, host)) return false;
  }
  return OpenHost(host, O_RDWR | (create ? O_CREAT : 0) | (truncate ? O_TRUNC : 0), info);
}

void DVDHostSetOutputRoot(const char* dir) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mOutputRoot = dir && *dir ? dir : ".";
}

const char* DVDHostOutputRoot() { return TheDisc().mOutputRoot.c_str(); }

bool DVDHostOpenOutput(const char* path, bool create, bool truncate, DVDFileInfo* info) {
  std::string host;
  {
    Disc& d = TheDisc();
    std::lock_guard<std::mutex> lock(d.mLock);
    if (!HostResolve(d.mOutputRoot, path, host)) return false;
  }
  // Folders are made only after HostResolve accepts the name, so a refused name leaves nothing
  // behind. A failure here is not reported itself; the open below fails instead.
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  }
  return OpenHost(host, O_RDWR | (create ? O_CREAT : 0) | (truncate ? O_TRUNC : 0), info);
}

int DVDHostWrite(DVDFileInfo* info, const void* data, int bytes, int offset) {
  if (info->mFd < 0 || bytes < 0 || offset < 0) return -1;
  {
    Disc& d = TheDisc();
    std::lock_guard<std::mutex> lock(d.mLock);
    if (d.mWriteErrors > 0) {
      d.mWriteErrors--;
      return -1;
    }
  }
  const char* p = static_cast<const char*>(data);
  int done = 0;
  while (done < bytes) {
    ssize_t n = pwrite(info->mFd, p + done, size_t(bytes - done), off_t(offset) + done);
    if (n <= 0) return -1;
    done += int(n);
  }
  // The length only grows: 100 bytes at offset 50 of a 120-byte file make it 150, while 10 bytes
  // at offset 0 leave it at 120.
  if (uint32_t(offset + done) > info->mLength) info->mLength = uint32_t(offset + done);
  return done;
}

// A set disc state wins and uses up no polls, then the read's own fault, then its real state. With
// DVD_STATE_RETRY injected for 2 polls, the first two queries answer RETRY and the third the real
// state.
int DVDGetCommandBlockStatus(DVDCommandBlock* block) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  if (d.mDiscState) return d.mDiscState;
  if (block->mFaultPolls > 0) {
    block->mFaultPolls--;
    return block->mFaultState;
  }
  return block->mState.load(std::memory_order_acquire);
}

// With nothing injected the answer is BUSY, whether or not a read is running.
int DVDGetDriveStatus() {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  if (d.mDiscState) return d.mDiscState;
  if (d.mDriveQueries > 0) {
    d.mDriveQueries--;
    return d.mDriveStatus;
  }
  return DVD_STATE_BUSY;
}

bool DVDIsDiskIdentified() {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  return d.mDiscState != DVD_STATE_NO_DISK && d.mDiscState != DVD_STATE_WRONG_DISK;
}

void DVDHostSetDiscState(int state) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mDiscState = state;
}

void DVDInjectReadState(int state, int polls) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mNextReadState = state;
  d.mNextReadPolls = polls;
}

void DVDInjectDriveStatus(int status, int queries) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mDriveStatus = status;
  d.mDriveQueries = queries;
}

void DVDInjectReadErrors(int reads) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mReadErrors = reads;
}

void DVDInjectWriteErrors(int writes) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mWriteErrors = writes;
}

void DVDHoldReads(bool hold) {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mHold = hold;
  d.mWake.notify_all();
}

// Faults already copied into a command block stay with their read. The wake-up lets Serve take the
// reads queued during a hold.
void DVDClearFaults() {
  Disc& d = TheDisc();
  std::lock_guard<std::mutex> lock(d.mLock);
  d.mNextReadPolls = d.mDriveQueries = d.mReadErrors = d.mWriteErrors = d.mDiscState = 0;
  d.mHold = false;
  d.mWake.notify_all();
}
