// CNTSD: backups as folders on the card folder, transfers as folder copies on their own thread.
// The thread touches only its own record, the progress counters and the cache (under its lock).
#include "sdk/cntsd/CNTSD.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "sdk/HostTree.h"
#include "sdk/cnt/CNTTitle.h"

namespace {

// Copies a title's contents between the flash and a host folder that acts as the card, and tells
// the room left on both. A transfer on a thread goes through one record: init it, set restore or
// backup, start, then finish, which joins; CNTSDBackupRSO runs the same Transfer on its caller's
// thread. The lock guards the card's path and capacity and the set of restored contents. Helpers
// such as Card and Take lock it themselves and it is not recursive, so they must not be called
// while it is held.
std::mutex gLock;
std::string gCard;
uint32_t gCardCapacity = 131072;
bool gReady = false;
CNTSDEventCallback gEvents = nullptr;
// Contents restored into flash from the card.
std::set<std::pair<uint64_t, uint32_t>> gCache;
// Each armed fault serves one call: Take disarms it as it hands out the result.
bool gFaultList = false, gFaultRestore = false, gFaultThread = false;
CNTSDResult gFaultListResult = 0, gFaultRestoreResult = 0, gFaultThreadResult = 0;

// Returns a copy, so that a caller can go on using the path after the lock is released, even if
// the card is changed meanwhile.
std::string Card() {
  std::lock_guard<std::mutex> lock(gLock);
  return gCard;
}

bool Inserted() {
  std::string card = Card();
  // Asked of the host each time, so a card folder deleted from outside counts as removed.
  return !card.empty() && HostIsFolder(card);
}

bool BackupFolder(const std::string& card, uint64_t titleId, uint32_t index, std::string& out) {
  char code[5];
  if (card.empty() || index >= kCNTMaxContents || !CNTTitleCode(titleId, code)) return false;
  char tail[32];
  // Title code ABCD and content 7 give "/backup/ABCD/007", 16 characters.
  std::snprintf(tail, sizeof(tail), "/backup/%s/%03u", code, index);
  out = card + tail;
  return true;
}

bool Take(bool& armed, CNTSDResult stored, CNTSDResult& out) {
  std::lock_guard<std::mutex> lock(gLock);
  // Tested and disarmed under one lock, so that of two calls racing for a fault just one gets it.
  if (!armed) return false;
  armed = false;
  out = stored;
  return true;
}

uint32_t CardUsedBlocks(const std::string& card) {
  HostTreeSize size;
  std::string backups = card + "/backup";
  // A card without a backup folder, or one that cannot be measured, counts as unused.
  if (!HostIsFolder(backups) || !HostTreeMeasure(backups, size)) return 0;
  // With mBytes 20000 and mFiles 3 this is 2 + 3 = 5 blocks. The extra block per file covers the
  // rounding that one total hides.
  return CNTClusters(size.mBytes) + size.mFiles;
}

uint32_t CardFreeBlocks(const std::string& card) {
  // The card is measured before the lock is taken, so the disk work does not hold up other users
  // of the lock.
  uint32_t used = CardUsedBlocks(card);
  std::lock_guard<std::mutex> lock(gLock);
  return used < gCardCapacity ? gCardCapacity - used : 0;
}

// The body of a transfer, on whichever thread runs it.
CNTSDResult Transfer(bool backup, uint64_t titleId, uint32_t index, const std::string& card, CNTSDProgress* progress,
                     std::atomic<int>* cancel) {
  std::string flash, onCard;
  // Both ends are worked out whatever the direction, so a bad title, number or empty card path is
  // refused before any file is touched.
  if (!CNTContentFolder(titleId, index, flash) || !BackupFolder(card, titleId, index, onCard)) {
    return CNTSD_RESULT_INVALID;
  }
  const std::string& from = backup ? flash : onCard;
  const std::string& to = backup ? onCard : flash;
  HostTreeSize size;
  // The same failure means different things: a backup has no content to save, a restore has no
  // backup to read.
  if (!HostTreeMeasure(from, size)) return backup ? CNTSD_RESULT_INVALID : CNTSD_RESULT_NO_BACKUP;
  uint32_t blocks = CNTClusters(size.mBytes) + size.mFiles;
  // A backup already at the destination counts as used, so replacing one needs room for the whole
  // new copy beside it.
  if (backup && CardFreeBlocks(card) < blocks) return CNTSD_RESULT_CARD_FULL;
  if (!backup) {
    uint32_t freeClusters, freeInodes;
    CNTFlashFree(freeClusters, freeInodes);
    // The one inode more leaves room for the content's own folder: mFiles 5 needs 6 free.
    if (freeClusters < blocks || freeInodes < size.mFiles + 1) return CNTSD_RESULT_FLASH_FULL;
  }
  if (progress) {
    // Zeroed before the total is set, so a thread that polls a reused record does not see the old
    // count against the new total.
    progress->mDone.store(0);
    // The counters hold 32 bits, so larger sizes are held at the top value instead of wrapping to
    // a small one.
    progress->mTotal.store(uint32_t(std::min<uint64_t>(size.mBytes, 0xFFFFFFFFu)));
  }
  bool stopped = false;
  bool copied = HostTreeCopy(from, to, [&](uint64_t done) {
    if (progress) progress->mDone.store(uint32_t(std::min<uint64_t>(done, 0xFFFFFFFFu)));
    // Cancelling takes effect at the next progress call, where returning false ends the copy. The
    // flag is kept because a cancelled copy and a failed one both come back as false.
    stopped = cancel && cancel->load() != 0;
    return !stopped;
  });
  if (!copied) return stopped ? CNTSD_RESULT_CANCELED : CNTSD_RESULT_IO;
  // Ends on the full total even if the last progress call fell short of it.
  if (progress) progress->mDone.store(progress->mTotal.load());
  if (!backup) {
    std::lock_guard<std::mutex> lock(gLock);
    // Noted only after a whole copy, and only for a restore: CNTSDCacheClearRSO deletes from flash
    // what is listed here, so a content that was merely backed up must not get in.
    gCache.insert({titleId, index});
  }
  return CNTSD_RESULT_OK;
}

void ThreadMain(CNTSDThread* t, std::string card) {
  CNTSDResult injected;
  CNTSDResult r = Transfer(t->mBackup, t->mTitleId, t->mIndex, card, t->mProgress, &t->mCancel);
  // The injected result replaces the real one after the transfer has run, so the files may have
  // been copied although a failure is reported.
  if (Take(gFaultThread, gFaultThreadResult, injected)) r = injected;
  t->mResult = r;
  // Stored last and with release order, so that a thread which sees it through an acquiring load
  // also sees mResult.
  t->mDone.store(1, std::memory_order_release);
}

void RemoveCached(uint64_t titleId, uint32_t index) {
  std::string flash;
  if (CNTContentFolder(titleId, index, flash)) HostTreeRemove(flash);
}

}  // namespace

CNTSDResult CNTSDInitRSO(void* work, uint32_t size) {
  if (!work || size == 0) return CNTSD_RESULT_INVALID;
  gReady = true;
  return CNTSD_RESULT_OK;
}

bool CNTSDIsInsertedRSO() { return Inserted(); }

CNTSDResult CNTSDListFirstRSO(uint64_t titleId, CNTSDList* list, uint32_t* index) {
  CNTSDResult injected;
  if (!list || !index) return CNTSD_RESULT_INVALID;
  if (!Inserted()) return CNTSD_RESULT_NO_CARD;
  if (Take(gFaultList, gFaultListResult, injected)) return injected;
  list->mTitleId = titleId;
  list->mNext = 0;
  CNTSDResult r = CNTSDListNextRSO(list, index);
  // Whatever stops the search, the first call reports it as no backup.
  return r == CNTSD_RESULT_OK ? r : CNTSD_RESULT_NO_BACKUP;
}

CNTSDResult CNTSDListNextRSO(CNTSDList* list, uint32_t* index) {
  if (!list || !index) return CNTSD_RESULT_INVALID;
  std::string card = Card();
  // mNext is the next number to try. With backups 3 and 7, the first call gives 3 and leaves 4,
  // the second gives 7 and leaves 8, and the third runs to the limit and finds none.
  for (; list->mNext < kCNTMaxContents; list->mNext++) {
    std::string folder;
    if (BackupFolder(card, list->mTitleId, list->mNext, folder) && HostIsFolder(folder)) {
      *index = list->mNext++;
      return CNTSD_RESULT_OK;
    }
  }
  return CNTSD_RESULT_NO_BACKUP;
}

CNTSDResult CNTSDRestoreGetBlocksRSO(uint64_t titleId, uint32_t index, uint32_t* blocks) {
  CNTSDResult injected;
  if (!blocks) return CNTSD_RESULT_INVALID;
  if (!Inserted()) return CNTSD_RESULT_NO_CARD;
  if (Take(gFaultRestore, gFaultRestoreResult, injected)) return injected;
  std::string onCard, flash;
  HostTreeSize size;
  if (!BackupFolder(Card(), titleId, index, onCard) || !HostTreeMeasure(onCard, size)) return CNTSD_RESULT_NO_BACKUP;
  *blocks = CNTClusters(size.mBytes) + size.mFiles;
  // The block count is already written by now, so the caller has it with this result and with a
  // full flash too.
  if (CNTContentFolder(titleId, index, flash) && HostIsFolder(flash)) return CNTSD_RESULT_IN_FLASH;
  uint32_t freeClusters, freeInodes;
  CNTFlashFree(freeClusters, freeInodes);
  return freeClusters < *blocks ? CNTSD_RESULT_FLASH_FULL : CNTSD_RESULT_OK;
}

CNTSDResult CNTSDInitThreadRSO(CNTSDThread* thread, void* stack, uint32_t stackSize) {
  if (!thread || !stack || stackSize == 0) return CNTSD_RESULT_INVALID;
  // A thread stays joinable after its body has ended, so a record is busy until
  // CNTSDFinishThreadRSO has joined it.
  if (thread->mThread.joinable()) return CNTSD_RESULT_BUSY;
  thread->mDone.store(0);
  // Cleared here and not at the start, so a record used again after a cancel must pass through
  // this call first.
  thread->mCancel.store(0);
  thread->mResult = CNTSD_RESULT_OK;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDSetThreadRestoreRSO(CNTSDThread* thread, uint64_t titleId, uint32_t index, void* work,
                                     uint32_t workSize, CNTSDProgress* progress) {
  // The work memory is only checked for being there; the transfer does not use it.
  if (!thread || !work || workSize == 0) return CNTSD_RESULT_INVALID;
  thread->mBackup = false;
  thread->mTitleId = titleId;
  thread->mIndex = index;
  // Kept as a pointer and written by the thread, so it must live until the finish; null means no
  // progress is told.
  thread->mProgress = progress;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDSetThreadBackupRSO(CNTSDThread* thread, uint32_t chunk, uint64_t titleId, uint32_t index, void* work,
                                    uint32_t workSize, uint32_t flags, CNTSDProgress* progress) {
  // The chunk size must not be 0 but has no other effect, and the flags are not looked at.
  if (!thread || !work || workSize == 0 || chunk == 0) return CNTSD_RESULT_INVALID;
  thread->mBackup = true;
  thread->mTitleId = titleId;
  thread->mIndex = index;
  thread->mProgress = progress;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDStartThreadRSO(CNTSDThread* thread) {
  // Assigning over a joinable std::thread would end the program, so a record not yet finished is
  // refused.
  if (!thread || thread->mThread.joinable()) return CNTSD_RESULT_BUSY;
  if (!Inserted()) return CNTSD_RESULT_NO_CARD;
  thread->mDone.store(0);
  // The card's path is copied now, so a later change of card does not redirect this transfer. The
  // record goes by pointer: it must stay in place, with its fields untouched, until the finish.
  thread->mThread = std::thread(ThreadMain, thread, Card());
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDFinishThreadRSO(CNTSDThread* thread) {
  if (!thread) return CNTSD_RESULT_INVALID;
  // Waits for the transfer to end. Called again, or on a record never started, it just returns the
  // result stored there.
  if (thread->mThread.joinable()) thread->mThread.join();
  return thread->mResult;
}

CNTSDResult CNTSDCardGetAvailableBlocksRSO(uint32_t* blocks) {
  if (!blocks) return CNTSD_RESULT_INVALID;
  if (!Inserted()) return CNTSD_RESULT_NO_CARD;
  *blocks = CardFreeBlocks(Card());
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDBackupRSO(uint64_t titleId, uint32_t index, void* work, uint32_t workSize, CNTSDProgress* progress,
                           uint64_t* size) {
  if (!work || workSize == 0) return CNTSD_RESULT_INVALID;
  if (!Inserted()) return CNTSD_RESULT_NO_CARD;
  // Without progress this is a question, not a backup: it gives the content's size in bytes and
  // copies nothing.
  if (!progress) {
    std::string flash;
    HostTreeSize measured;
    if (!size || !CNTContentFolder(titleId, index, flash) || !HostTreeMeasure(flash, measured)) {
      return CNTSD_RESULT_INVALID;
    }
    *size = measured.mBytes;
    return CNTSD_RESULT_OK;
  }
  // Runs to its end before returning, with no flag through which it could be cancelled.
  return Transfer(true, titleId, index, Card(), progress, nullptr);
}

CNTSDResult CNTSDFinishRSO() {
  gReady = false;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDDeleteBackupRSO(uint64_t titleId, uint32_t index) {
  std::string folder;
  if (!Inserted()) return CNTSD_RESULT_NO_CARD;
  if (!BackupFolder(Card(), titleId, index, folder)) return CNTSD_RESULT_INVALID;
  // Tested apart, so that a missing backup is not reported as a failed removal.
  if (!HostIsFolder(folder)) return CNTSD_RESULT_NO_BACKUP;
  return HostTreeRemove(folder) ? CNTSD_RESULT_OK : CNTSD_RESULT_IO;
}

CNTSDResult CNTSDNANDCheckRSO(uint32_t clusters, uint32_t inodes, uint32_t* flags) {
  if (!flags) return CNTSD_RESULT_INVALID;
  uint32_t freeClusters, freeInodes;
  CNTFlashFree(freeClusters, freeInodes);
  // The host's flash is one area: the user area and the file system run out together.
  *flags = 0;
  // Asking for 10 clusters with 4 free sets both cluster bits; the inode bits are decided on their
  // own below.
  if (freeClusters < clusters) *flags |= CNTSD_CHECK_USER_CLUSTERS | CNTSD_CHECK_FS_CLUSTERS;
  if (freeInodes < inodes) *flags |= CNTSD_CHECK_USER_INODES | CNTSD_CHECK_FS_INODES;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDGetAvailableAreaRSO(uint32_t* clusters, uint32_t* inodes) {
  if (!clusters || !inodes) return CNTSD_RESULT_INVALID;
  CNTFlashFree(*clusters, *inodes);
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDGetTmpDirUsageRSO(uint32_t* clusters, uint32_t* inodes) {
  if (!clusters || !inodes) return CNTSD_RESULT_INVALID;
  *clusters = *inodes = 0;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDGetUserAvailableAreaRSO(uint32_t* userClusters, uint32_t* userInodes, uint32_t* clusters,
                                         uint32_t* inodes) {
  if (!userClusters || !userInodes || !clusters || !inodes) return CNTSD_RESULT_INVALID;
  CNTFlashFree(*userClusters, *userInodes);
  *clusters = *userClusters;
  *inodes = *userInodes;
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDCacheClearRSO() {
  std::set<std::pair<uint64_t, uint32_t>> cached;
  {
    std::lock_guard<std::mutex> lock(gLock);
    // The set is emptied in one step and the folders go after the lock is released, so a restore
    // that ends meanwhile is noted in the fresh set.
    cached.swap(gCache);
  }
  for (const auto& [title, index] : cached) RemoveCached(title, index);
  return CNTSD_RESULT_OK;
}

bool CNTSDCacheInUseRSO() {
  std::lock_guard<std::mutex> lock(gLock);
  return !gCache.empty();
}

CNTSDResult CNTSDCachePushDeleteContentVRSO(uint32_t count, uint64_t titleId, va_list contents) {
  if (count > kCNTMaxContents) return CNTSD_RESULT_INVALID;
  std::string card = Card();
  for (uint32_t i = 0; i < count; i++) {
    // One argument is taken per turn whatever becomes of it, so the caller must pass exactly count
    // 32-bit numbers.
    uint32_t index = va_arg(contents, uint32_t);
    std::string folder;
    if (BackupFolder(card, titleId, index, folder)) HostTreeRemove(folder);
    bool wasCached;
    {
      std::lock_guard<std::mutex> lock(gLock);
      // Only a content restored from the card is removed from flash below; one that was not keeps
      // its folder and loses just its backup.
      wasCached = gCache.erase({titleId, index}) > 0;
    }
    if (wasCached) RemoveCached(titleId, index);
  }
  return CNTSD_RESULT_OK;
}

CNTSDResult CNTSDCachePopRSO() { return CNTSD_RESULT_OK; }

CNTSDResult CNTSDSetEventCallbackRSO(CNTSDEventCallback callback) {
  gEvents = callback;
  return CNTSD_RESULT_OK;
}

// Makes the text from the function's own name, so the two cannot differ. A caller must cast the
// pointer back to the real type before the call.
#define CNTSD_EXPORT(name) {#name, reinterpret_cast<void (*)()>(&name)}

const CNTSDExport* CNTSDModuleExports(int* count) {
  // Static, so the pointer returned stays valid for the whole run.
  static const CNTSDExport kExports[] = {
      CNTSD_EXPORT(CNTSDInitRSO),
      CNTSD_EXPORT(CNTSDIsInsertedRSO),
      CNTSD_EXPORT(CNTSDListFirstRSO),
      CNTSD_EXPORT(CNTSDListNextRSO),
      CNTSD_EXPORT(CNTSDRestoreGetBlocksRSO),
      CNTSD_EXPORT(CNTSDInitThreadRSO),
      CNTSD_EXPORT(CNTSDSetThreadRestoreRSO),
      CNTSD_EXPORT(CNTSDStartThreadRSO),
      CNTSD_EXPORT(CNTSDCardGetAvailableBlocksRSO),
      CNTSD_EXPORT(CNTSDBackupRSO),
      CNTSD_EXPORT(CNTSDSetThreadBackupRSO),
      CNTSD_EXPORT(CNTSDFinishThreadRSO),
      CNTSD_EXPORT(CNTSDFinishRSO),
      CNTSD_EXPORT(CNTSDDeleteBackupRSO),
      CNTSD_EXPORT(CNTSDNANDCheckRSO),
      CNTSD_EXPORT(CNTSDGetAvailableAreaRSO),
      CNTSD_EXPORT(CNTSDGetTmpDirUsageRSO),
      CNTSD_EXPORT(CNTSDGetUserAvailableAreaRSO),
      CNTSD_EXPORT(CNTSDCacheClearRSO),
      CNTSD_EXPORT(CNTSDCacheInUseRSO),
      CNTSD_EXPORT(CNTSDCachePushDeleteContentVRSO),
      CNTSD_EXPORT(CNTSDCachePopRSO),
      CNTSD_EXPORT(CNTSDSetEventCallbackRSO),
  };
  if (count) *count = int(sizeof(kExports) / sizeof(kExports[0]));
  return kExports;
}

void CNTSDHostSetCard(const char* dir) {
  bool before = Inserted();
  {
    std::lock_guard<std::mutex> lock(gLock);
    gCard = dir ? dir : "";
  }
  bool after = Inserted();
  // Told only when presence changes: going from one existing folder to another gives no event. The
  // lock is free here, so the callback may call back into these functions.
  if (before != after && gEvents) gEvents(after ? CNTSD_EVENT_INSERTED : CNTSD_EVENT_REMOVED);
}

const char* CNTSDHostCard() {
  // Holds the text behind the returned pointer, which is good until the next call.
  static std::string sCard;
  sCard = Card();
  return sCard.c_str();
}

void CNTSDHostSetCardCapacity(uint32_t blocks) {
  std::lock_guard<std::mutex> lock(gLock);
  gCardCapacity = blocks;
}

void CNTSDHostInjectResult(const char* call, CNTSDResult result) {
  std::lock_guard<std::mutex> lock(gLock);
  std::string c = call ? call : "";
  // The comma joins arming and result into one statement under the if; an unknown or null name
  // arms nothing.
  if (c == "list") gFaultList = true, gFaultListResult = result;
  else if (c == "restore") gFaultRestore = true, gFaultRestoreResult = result;
  else if (c == "thread") gFaultThread = true, gFaultThreadResult = result;
}

void CNTSDHostClearFaults() {
  std::lock_guard<std::mutex> lock(gLock);
  // Disarming is enough, since Take looks at the stored result only when its flag is set.
  gFaultList = gFaultRestore = gFaultThread = false;
}
