// CNTSD: the console's SD-card content backup module on the host. The card is a host folder
// (CNTSDHostSetCard; none means no card inserted), holding backups of contents as
// backup/<code>/<nnn>/. A restore copies a backup into flash, where it stays as a cached copy
// until the cache is cleared; a backup copies a content from flash to the card. Transfers run on
// a thread of their own that reports its progress and can be asked to stop. The module is reached
// through pointers bound by name (CNTSDModuleExports).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <thread>

typedef int32_t CNTSDResult;

enum : CNTSDResult {
  CNTSD_RESULT_OK = 0,
  CNTSD_RESULT_IN_FLASH = -3001,         // the content is in flash already; a restore refreshes it
  CNTSD_RESULT_NO_BACKUP = -3002,        // the card holds no backup of the content
  CNTSD_RESULT_IO = -3003,
  CNTSD_RESULT_DAMAGED = -3005,          // the backup does not read back
  CNTSD_RESULT_CANCELED = -3006,
  CNTSD_RESULT_BUSY = -3009,
  CNTSD_RESULT_FAILED = -3012,
  CNTSD_RESULT_TOO_MANY = -3013,
  CNTSD_RESULT_INVALID = -3014,
  CNTSD_RESULT_NO_CARD = -3064,
  CNTSD_RESULT_CARD_UNUSABLE = -3065,
  CNTSD_RESULT_FLASH_FULL = -3066,
  CNTSD_RESULT_CARD_LOCKED = -3067,
  CNTSD_RESULT_CARD_FULL = -3068,
};

// The flags the flash check answers with: bits 2 and 3 the user area lacks the clusters or the
// inodes asked, bits 4 and 5 the same of the whole file system.
enum : uint32_t {
  CNTSD_CHECK_USER_CLUSTERS = 1u << 2,
  CNTSD_CHECK_USER_INODES = 1u << 3,
  CNTSD_CHECK_FS_CLUSTERS = 1u << 4,
  CNTSD_CHECK_FS_INODES = 1u << 5,
};

// A card block is a cluster: 16 KB.
constexpr uint32_t kCNTSDBlockBytes = 16384;

struct CNTSDProgress {
  std::atomic<uint32_t> mDone{0};
  std::atomic<uint32_t> mTotal{0};
};

// One transfer thread. The main thread reads mDone and sets mCancel; the result is taken by
// CNTSDFinishThreadRSO, which joins.
struct CNTSDThread {
  std::atomic<int> mDone{0};
  std::atomic<int> mCancel{0};
  CNTSDResult mResult = 0;
  std::thread mThread;
  bool mBackup = false;
  uint64_t mTitleId = 0;
  uint32_t mIndex = 0;
  CNTSDProgress* mProgress = nullptr;
};

// The state of a listing of a title's backups.
struct CNTSDList {
  uint64_t mTitleId = 0;
  uint32_t mNext = 0;
};

typedef void (*CNTSDEventCallback)(int32_t event);
enum : int32_t { CNTSD_EVENT_INSERTED = 1, CNTSD_EVENT_REMOVED = 2 };

CNTSDResult CNTSDInitRSO(void* work, uint32_t size);
bool CNTSDIsInsertedRSO();
// The first backup of the title (its content number in *index), then each next one; a failure
// when there is none (left).
CNTSDResult CNTSDListFirstRSO(uint64_t titleId, CNTSDList* list, uint32_t* index);
CNTSDResult CNTSDListNextRSO(CNTSDList* list, uint32_t* index);
// The flash clusters a restore of the content needs.
CNTSDResult CNTSDRestoreGetBlocksRSO(uint64_t titleId, uint32_t index, uint32_t* blocks);
CNTSDResult CNTSDInitThreadRSO(CNTSDThread* thread, void* stack, uint32_t stackSize);
CNTSDResult CNTSDSetThreadRestoreRSO(CNTSDThread* thread, uint64_t titleId, uint32_t index, void* work,
                                     uint32_t workSize, CNTSDProgress* progress);
CNTSDResult CNTSDStartThreadRSO(CNTSDThread* thread);
CNTSDResult CNTSDCardGetAvailableBlocksRSO(uint32_t* blocks);
// With no progress record only the backup's size in bytes, in *size; otherwise a whole backup on
// the calling thread.
CNTSDResult CNTSDBackupRSO(uint64_t titleId, uint32_t index, void* work, uint32_t workSize, CNTSDProgress* progress,
                           uint64_t* size);
CNTSDResult CNTSDSetThreadBackupRSO(CNTSDThread* thread, uint32_t chunk, uint64_t titleId, uint32_t index, void* work,
                                    uint32_t workSize, uint32_t flags, CNTSDProgress* progress);
// Joins the thread; its result.
CNTSDResult CNTSDFinishThreadRSO(CNTSDThread* thread);
CNTSDResult CNTSDFinishRSO();
CNTSDResult CNTSDDeleteBackupRSO(uint64_t titleId, uint32_t index);
CNTSDResult CNTSDNANDCheckRSO(uint32_t clusters, uint32_t inodes, uint32_t* flags);
CNTSDResult CNTSDGetAvailableAreaRSO(uint32_t* clusters, uint32_t* inodes);
CNTSDResult CNTSDGetTmpDirUsageRSO(uint32_t* clusters, uint32_t* inodes);
CNTSDResult CNTSDGetUserAvailableAreaRSO(uint32_t* userClusters, uint32_t* userInodes, uint32_t* clusters,
                                         uint32_t* inodes);
// Removes the restored copies from flash.
CNTSDResult CNTSDCacheClearRSO();
bool CNTSDCacheInUseRSO();
// Drops the card's backups and the cached copies of `count` contents of the title.
CNTSDResult CNTSDCachePushDeleteContentVRSO(uint32_t count, uint64_t titleId, va_list contents);
CNTSDResult CNTSDCachePopRSO();
CNTSDResult CNTSDSetEventCallbackRSO(CNTSDEventCallback callback);

// The module's exported names and addresses, for whoever binds the module by name.
struct CNTSDExport {
  const char* mName;
  void (*mFunc)();
};
const CNTSDExport* CNTSDModuleExports(int* count);

// Host: the card's folder (null: no card); a change of card calls the event callback.
void CNTSDHostSetCard(const char* dir);
const char* CNTSDHostCard();
// The card's size in blocks (16 KB); 131072 (2 GB) unless set.
void CNTSDHostSetCardCapacity(uint32_t blocks);
// The next call of the kind answers `result`: "list" (listing a title's backups), "restore"
// (the blocks a restore needs), "thread" (a transfer thread's end).
void CNTSDHostInjectResult(const char* call, CNTSDResult result);
void CNTSDHostClearFaults();
