// WiiContentMgr: discovery of content pairs, mounting one content at a time, SD-card restores
// and backups as queued jobs, and the script commands.
//
// [SECTION] WiiContent: mounting and transfers
// [SECTION] The manager: start-up, refresh, mounting
// [SECTION] Discovery
// [SECTION] Transfers and backups
// [SECTION] Checks and script commands
#include "platform/WiiContentMgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/CntSdModule.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/Timer.h"
#include "script/Msg.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/ec/EC.h"
#include "util/Loader.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

// The base pointer names this same object, so a call through TheContentMgr reaches the overrides
// below.
WiiContentMgr TheWiiContentMgr;
ContentMgr* TheContentMgr = &TheWiiContentMgr;

namespace {

constexpr int kSDWorkSize = 22144;
constexpr int kThreadStackSize = 16384;
constexpr int kThreadWorkSize = 179264;
// ThreadWork rounds the buffer up to a 64-byte boundary. The buffer comes 32-byte aligned, so at
// most 32 bytes are lost: 179264 - 32 = 179232 can be used.
constexpr uint32_t kThreadWorkUsed = 179232;
constexpr uint32_t kBackupWorkUsed = 158208;
constexpr uint32_t kBackupChunk = 131072;
// A store block is eight card clusters: 128 KB.
constexpr uint64_t kStoreBlockBytes = 131072;

void* gCNTThreadStackBuffer = nullptr;
void* gCNTThreadWorkBuffer = nullptr;
bool gSDFailed = false;

// An empty request gets null without touching the heap, and CNTFree accepts that null back.
void* CNTAlloc(CNTAllocator*, uint32_t size) { return size ? MemAlloc(int(size), 32) : nullptr; }
void CNTFree(CNTAllocator*, void* block) {
  if (block) MemFree(block);
}
CNTAllocator gCNTAllocator = {CNTAlloc, CNTFree};

void* ShopAlloc(uint32_t size, uint32_t align) { return size ? MemAlloc(int(size), int(align)) : nullptr; }
void ShopFree(void* block) {
  if (block) MemFree(block);
}

// The work buffer from its first 64-byte boundary.
void* ThreadWork() {
  // Adding 63 and clearing the low six bits moves an address ending in 0x20 up to 0x40 and leaves
  // one already on a boundary alone.
  uintptr_t p = reinterpret_cast<uintptr_t>(gCNTThreadWorkBuffer);
  return reinterpret_cast<void*>((p + 63) & ~uintptr_t(63));
}

// The kind of event is ignored. The callback only marks the storage as changed and leaves the work
// of rebuilding the list to others.
void SDEvent(int32_t) {
  gSDFailed = false;
  ThePlatformMgr.SetStorageChanged(true);
}

// Rounds up, so a started block counts whole: 1 byte needs 1 block, 131073 bytes need 2, and 0
// bytes need none.
uint32_t StoreBlocks(uint64_t bytes) { return uint32_t((bytes + kStoreBlockBytes - 1) / kStoreBlockBytes); }

Symbol Sym(const char* s) { return Symbol(s); }

}  // namespace

// Turns the card library's results into the numbers script sees. The checks further down return
// the same numbers for the same conditions, such as 2 for no card and 11 for a full card, so keep
// both in step. A result not listed becomes 1.
int WiiContentMgr::ConvertResult(CNTSDResult r) {
  switch (r) {
    case 0: return 0;
    case CNTSD_RESULT_CARD_FULL: return 11;
    case CNTSD_RESULT_CARD_LOCKED: return 12;
    case CNTSD_RESULT_FLASH_FULL: return 7;
    case CNTSD_RESULT_CARD_UNUSABLE: return 3;
    case CNTSD_RESULT_NO_CARD: return 2;
    case CNTSD_RESULT_INVALID:
    case CNTSD_RESULT_TOO_MANY: return 16;
    case CNTSD_RESULT_FAILED:
    case CNTSD_RESULT_IO: return 13;
    case CNTSD_RESULT_BUSY: return 14;
    case CNTSD_RESULT_CANCELED: return 15;
    case CNTSD_RESULT_DAMAGED: return 8;
    default: return 1;
  }
}

// Element 0 of the array is its key, so the codes start at 1 and an array of size 1 holds none.
// Callers must also expect null.
DataArray* WiiContentMgr::TitleCodes() { return SystemConfig("store", "titles"); }

// ---- [SECTION] WiiContent: mounting and transfers ------------------------------------------

WiiContent::WiiContent(Symbol name, uint64_t titleId, uint32_t index, bool inFlash)
    : mName(name), mLocation(inFlash ? kContentLocFlash : kContentLocSDCard), mTitleId(titleId), mIndex(index) {}

// Unmount releases an open handle and also stops a card restore that is still running.
WiiContent::~WiiContent() {
  if (mState == kMounted || mState == kMounting) Unmount();
  // A transfer still running stops before the record it writes goes.
  if (mTransferring) Cancel();
}

// Only records the wish; Poll opens the handle later. A content that failed before may be tried
// again this way.
void WiiContent::Mount() {
  if (mState != kMounted) mState = kMounting;
}

void WiiContent::Poll() {
  // A content with a job queued or running keeps its state. A card content must be restored before
  // its handle can be opened, so mounting waits until Complete clears mQueued.
  if (mTransferring || mQueued) return;
  if (mState == kMounting) {
    if (contentInitHandleTitleNAND(mTitleId, mIndex, &mHandle, &gCNTAllocator) == CNT_RESULT_OK) {
      mState = kMounted;
      mMountedOnce = true;
    } else {
      mState = kFailed;
    }
  } else if (mState == kUnmounting) {
    // Unmount has already released the handle; this poll only completes the change of state.
    mState = kUnmounted;
  }
}

void WiiContent::Unmount() {
  // A restore in progress is cancelled and its thread finished here. The job stays in the
  // manager's queue with mTransferring off, so the next PollTransfer sees it as finished and takes
  // it out through Complete.
  if (mLocation == kContentLocSDCard && mState == kMounting && mTransferring) {
    mThread.mCancel.store(1);
    Timer::Sleep(2);
    FinishTransfer();
    mFinishedEarly = true;
  }
  if (mState == kMounted) {
    // The handle is released before the card library's cache is cleared, so that nothing is still
    // open when the cache goes.
    CNTReleaseHandle(&mHandle);
    if (mLocation == kContentLocSDCard) gCntSd.CNTSDCacheClearRSO();
  }
  // A content that failed or was still waiting to mount also passes through kUnmounting, and Poll
  // then settles it.
  if (mState != kUnmounted) mState = kUnmounting;
}

// Called when the job reaches the front of the queue. A restore whose content was unmounted while
// it waited is no longer kMounting, so nothing starts and IsFinished is true at once. A failed
// start ends the same way, with the reason left in mLastError for Complete.
void WiiContent::Start() {
  bool started = true;
  if (mBackup) started = StartBackup();
  else if (mState == kMounting) started = StartRestore();
  if (!started) mState = kFailed;
}

bool WiiContent::StartRestore() {
  // Both counters are cleared before the thread exists, as the thread is handed mProgress to
  // report into.
  mProgress.mDone.store(0);
  mProgress.mTotal.store(0);
  uint32_t blocks = 0;
  mLastError = gCntSd.CNTSDRestoreGetBlocksRSO(mTitleId, mIndex, &blocks);
  // A content that the library finds in flash already is no error here; any other failure ends the
  // job before a thread is made.
  if (mLastError != 0 && mLastError != CNTSD_RESULT_IN_FLASH) return false;
  // Initialising, setting up and starting the thread run in this order, each only if the one
  // before returned 0. The stack and the work buffer are shared by all transfers, so only one may
  // run at a time; the queue sees to that.
  mLastError = gCntSd.CNTSDInitThreadRSO(&mThread, gCNTThreadStackBuffer, kThreadStackSize);
  if (mLastError == 0) {
    mLastError = gCntSd.CNTSDSetThreadRestoreRSO(&mThread, mTitleId, mIndex, ThreadWork(), kThreadWorkUsed, &mProgress);
  }
  if (mLastError == 0) mLastError = gCntSd.CNTSDStartThreadRSO(&mThread);
  if (mLastError != 0) return false;
  mTransferring = true;
  return true;
}

bool WiiContent::StartBackup() {
  mProgress.mDone.store(0);
  mProgress.mTotal.store(0);
  // Stays 0 if the query fails, so a backup of any size is then refused as not fitting on the
  // card.
  uint32_t freeBlocks = 0;
  gCntSd.CNTSDCardGetAvailableBlocksRSO(&freeBlocks);
  uint64_t freeBytes = uint64_t(freeBlocks) * kCNTSDBlockBytes;
  uint64_t size = 0;
  // With no destination the call only works out the size the backup will take.
  mLastError = gCntSd.CNTSDBackupRSO(mTitleId, mIndex, ThreadWork(), kThreadWorkUsed, nullptr, &size);
  if (mLastError != 0) return false;
  if (freeBytes < size) {
    // The script can show how much room is needed: a backup of 300000 bytes is reported as 3 store
    // blocks.
    TheWiiContentMgr.SetLastResultValue(int(StoreBlocks(size)));
    mLastError = CNTSD_RESULT_CARD_FULL;
    return false;
  }
  mLastError = gCntSd.CNTSDInitThreadRSO(&mThread, gCNTThreadStackBuffer, kThreadStackSize);
  if (mLastError == 0) {
    mLastError = gCntSd.CNTSDSetThreadBackupRSO(&mThread, kBackupChunk, mTitleId, mIndex, ThreadWork(),
                                                kBackupWorkUsed, 0, &mProgress);
  }
  if (mLastError == 0) mLastError = gCntSd.CNTSDStartThreadRSO(&mThread);
  if (mLastError != 0) return false;
  mTransferring = true;
  return true;
}

void WiiContent::FinishTransfer() {
  // Collects the thread's result and ends its use of the shared buffers. Call it once for each
  // started thread; mTransferring guards that.
  mLastError = gCntSd.CNTSDFinishThreadRSO(&mThread);
  mTransferring = false;
}

// This is more than a query: the first call after the thread is done also finishes it and settles
// the content's state. A job that never started a thread counts as finished.
bool WiiContent::IsFinished() {
  if (!mTransferring) return true;
  // The acquire load makes what the thread wrote before setting mDone visible here.
  if (!mThread.mDone.load(std::memory_order_acquire)) return false;
  FinishTransfer();
  if (mLastError == 0) {
    if (mBackup) CompleteBackup();
  } else {
    mState = kFailed;
  }
  return true;
}

void WiiContent::CompleteBackup() {
  // The flag goes, so that a later Start restores instead of backing up again. The content now
  // counts as one on the card and has to be restored before it can be mounted.
  mBackup = false;
  mLocation = kContentLocSDCard;
  mState = kUnmounted;
  // Both halves are on the card once the even one is: the pair leaves flash.
  if (mIndex % 2 == 0 && mIndex != 0) {
    // When content 4 completes, for example, 3 and 4 are deleted together; 3 alone deletes
    // nothing. Content 0 is excluded by the test and stays in flash.
    uint16_t pair[2] = {uint16_t(mIndex - 1), uint16_t(mIndex)};
    EC_DeleteContents(mTitleId, pair, 2);
  }
}

void WiiContent::Cancel() {
  // Asks the thread to stop and gives it a moment. FinishTransfer must follow even when the thread
  // was already done, since the shared stack and work buffer are reused by the next job. The queue
  // is not touched; the caller removes the job.
  if (mTransferring && !mThread.mDone.load(std::memory_order_acquire)) {
    mThread.mCancel.store(1);
    Timer::Sleep(2);
  }
  if (mTransferring) FinishTransfer();
}

void WiiContent::Complete(Cvn::Object* mgr) {
  // From here Poll may act on the content again and open a restored one.
  mQueued = false;
  // One message object serves every job, with its argument rewritten each time. The manager's
  // transfer_complete handler stores the result and passes the message on to the transfer
  // callback.
  static Message sMsg("transfer_complete", 0);
  sMsg.Arg(0) = DataNode(WiiContentMgr::ConvertResult(mLastError));
  mgr->Handle(sMsg, true);
}

bool WiiContent::Delete() {
  // The pair is this number and the next one, so call it on the first, odd-numbered half of a
  // pair.
  uint16_t pair[2] = {uint16_t(mIndex), uint16_t(mIndex + 1)};
  // Held in a local because the refresh below ends this object's life. It reports only the
  // deletion from flash; a failure on the card goes to the manager's last result.
  bool deleted = EC_DeleteContents(mTitleId, pair, 2) == EC_ERROR_OK;
  if (mLocation == kContentLocSDCard) {
    for (uint16_t n : pair) {
      CNTSDResult r = gCntSd.CNTSDDeleteBackupRSO(mTitleId, n);
      if (r != 0) TheWiiContentMgr.SetLastResult(WiiContentMgr::ConvertResult(r));
    }
  }
  // The refresh deletes this content.
  TheWiiContentMgr.SetRefreshRequested(true);
  TheWiiContentMgr.StartRefresh();
  return deleted;
}

// ---- [SECTION] The manager: start-up, refresh, mounting --------------------------------------

WiiContentMgr::WiiContentMgr() : mTransferCallback(this) {}

WiiContentMgr::~WiiContentMgr() { StopTransfers(); }

void WiiContentMgr::PreInit() { CntSdRsoInit(nullptr); }

void WiiContentMgr::Init() {
  mMode = kFlashMode;
  mNeedsShopAccount = false;
  mContentFailed = false;
  ContentMgr::Init();
  // A missing shop account does not stop the start-up; it is only remembered for script to ask
  // about.
  if (EC_Init(ShopAlloc, ShopFree) == EC_ERROR_NEED_ACCOUNT) mNeedsShopAccount = true;
  CNTInit();
  // The three buffers are allocated only when absent, so a second Init does not leak them.
  // Terminate sets them back to null, which lets Init run again after it.
  if (!mSDWork) mSDWork = MemAlloc(kSDWorkSize, 32);
  gCntSd.CNTSDInitRSO(mSDWork, kSDWorkSize);
  mSDReady = true;
  gCntSd.CNTSDSetEventCallbackRSO(SDEvent);
  if (!gCNTThreadStackBuffer) gCNTThreadStackBuffer = MemAlloc(kThreadStackSize, 32);
  if (!gCNTThreadWorkBuffer) gCNTThreadWorkBuffer = MemAlloc(kThreadWorkSize, 32);
  gCntSd.CNTSDCacheClearRSO();
}

void WiiContentMgr::Terminate() {
  // The transfer thread runs on the buffers freed below and calls into the card library, so it has
  // to stop before either goes.
  StopTransfers();
  delete mLoader;
  mLoader = nullptr;
  mCallbackFiles.clear();
  gCntSd.CNTSDFinishRSO();
  // With no content's name given, this only unmounts whatever is mounted, so that the handles are
  // released before CNTShutdown.
  MountContent(Symbol());
  gCntSd.CNTSDCacheClearRSO();
  MemFree(mSDWork);
  mSDWork = nullptr;
  mSDReady = false;
  CNTShutdown();
  MemFree(gCNTThreadStackBuffer);
  MemFree(gCNTThreadWorkBuffer);
  gCNTThreadStackBuffer = gCNTThreadWorkBuffer = nullptr;
}

void WiiContentMgr::RestartEcommerce() {
  EC_Shutdown();
  // The account state is read afresh, as it may differ from what Init found.
  mNeedsShopAccount = EC_Init(ShopAlloc, ShopFree) == EC_ERROR_NEED_ACCOUNT;
}

void WiiContentMgr::StartRefresh() {
  // Does nothing unless a refresh was asked for, so callers set the flag first. Clearing it at
  // once lets a request made during the rebuild count as a new one.
  if (!mRefreshRequested) return;
  mRefreshRequested = false;
  // The queue holds plain pointers to the contents, so their jobs must leave it before
  // DeleteContents. For a content that is no transfer job the cast gives null, which DropJobs
  // ignores.
  for (Content* c : mContents) DropJobs(dynamic_cast<TransferJob*>(c));
  for (Content* c : mDropped) DropJobs(dynamic_cast<TransferJob*>(c));
  // Content 0 belongs to mContentZero and not to the list, so its backup outlives the refresh; a
  // pointer to another content would dangle.
  if (mCurrentBackup && mCurrentBackup != mContentZero.get()) mCurrentBackup = nullptr;
  // A file still loading belongs to the old list.
  delete mLoader;
  mLoader = nullptr;
  mCallbackFiles.clear();
  mFilesBuilt = false;
  mMountAll = false;
  DeleteContents();
  mRootsLeft = 0;
  if (DataArray* roots = SystemConfig("content_mgr", "roots")) {
    for (int i = 1; i < roots->Size(); i++) {
      // Entries that are neither string nor symbol are skipped and are not counted in mRootsLeft.
      if (roots->Type(i) != kDataString && roots->Type(i) != kDataSymbol) continue;
      mContents.push_back(new RootContent(roots->Str(i)));
      mRootsLeft++;
    }
  }
  ForEachCallback([](Callback* cb) {
    cb->ContentStarted();
    return true;
  });
  mTitleIndex = 0;
  mState = kDiscovering;
}

void WiiContentMgr::PollRefresh() {
  // One title is examined per poll, which spreads the flash and card queries over several frames.
  if (mState == kDiscovering) DiscoverTitle();
  PollTransfer();
  ContentMgr::PollRefresh();
}

void WiiContentMgr::UnmountAll() {
  for (Content* c : mContents) {
    if (c->GetState() == Content::kMounted || c->GetState() == Content::kMounting) c->Unmount();
  }
}

// True only when the content is mounted already. False means either that the name is unknown or
// that the mount is still to come, so callers ask again with IsMounted.
bool WiiContentMgr::MountContent(Symbol name) {
  Content* target = nullptr;
  for (Content* c : mContents) {
    if (c->FileName() == name) {
      target = c;
      // The loop runs on past the match, so that all other contents are unmounted: only one is to
      // be mounted at a time.
      continue;
    }
    if (c->GetState() == Content::kMounted || c->GetState() == Content::kMounting) c->Unmount();
  }
  if (!target) return false;
  // A refresh under way mounts its contents itself; a single mount is its own pass.
  if (!RefreshInProgress()) mState = kMountingOne;
  if (target->GetState() == Content::kMounted) return true;
  bool song = std::strstr(name.Str(), "_song") != nullptr;
  if (mMode == kSDMode && target->Location() != kContentLocFlash) {
    // A refresh that mounts all reads the song lists only: the song's data stays on the card, and
    // the refresh passes over it rather than failing to mount what was never restored.
    if (song && mMountAll && RefreshInProgress()) {
      target->SetMountedOnce(true);
      return false;
    }
    // Must come before queueing: an empty queue starts the job at once, and Start restores only a
    // content that is kMounting.
    target->Mount();
    QueueTransfer(static_cast<WiiContent*>(target));
  } else {
    target->Mount();
  }
  return false;
}

bool WiiContentMgr::IsMounted(Symbol name) {
  for (Content* c : mContents) {
    if (c->FileName() == name) return c->GetState() == Content::kMounted;
  }
  return false;
}

CNTHandle* WiiContentMgr::CurrentContentHandle() {
  // A test handle, when set, takes the place of the mounted content's. Roots are passed over
  // because they have no such handle.
  if (mTestHandle) return mTestHandle;
  for (Content* c : mContents) {
    if (c->GetState() == Content::kMounted && c->Location() != kContentLocRoot) {
      return static_cast<WiiContent*>(c)->ContentHandle();
    }
  }
  return nullptr;
}

void WiiContentMgr::NotifyMounted(Content* c) {
  ForEachCallback([c](Callback* cb) {
    cb->ContentMounted(c->FileName().Str(), c->Root());
    return true;
  });
}

void WiiContentMgr::NotifyUnmounted(Content* c) {
  ForEachCallback([c](Callback* cb) {
    cb->ContentUnmounted(c->FileName().Str());
    return true;
  });
}

void WiiContentMgr::NotifyFailed(Content* c) {
  TheDebug.Notify(kNoticeContent, "%s cannot be mounted; it is left out", c->FileName().Str());
  ForEachCallback([c](Callback* cb) {
    cb->ContentFailed(c->FileName().Str());
    return true;
  });
}

bool WiiContentMgr::DeleteContent(Symbol name, bool force) {
  for (Content* c : mContents) {
    if (c->FileName() != name || c->Location() == kContentLocRoot) continue;
    // Without force, a content kept on the card is refused.
    if (!force && c->Location() != kContentLocFlash) return false;
    // Leaves the loop at once: Delete starts a refresh that rebuilds mContents, so the iteration
    // could not go on.
    return static_cast<WiiContent*>(c)->Delete();
  }
  return false;
}

const char* WiiContentMgr::GetContentName(uint64_t titleId, int n) {
  char code[5];
  // The low 32 bits of the title hold the code, first character highest: 0x41424344 with n = 7
  // gives "ABCD/007".
  for (int i = 0; i < 4; i++) code[i] = char(titleId >> (24 - 8 * i));
  code[4] = 0;
  return MakeString("%s/%03d", code, n);
}

bool WiiContentMgr::ContentExists(int n) {
  DataArray* codes = TitleCodes();
  // With no titles configured, the content is taken to exist.
  if (!codes || codes->Size() < 2) return true;
  uint32_t blocks;
  // Only a clear answer that there is no backup counts as missing. Other errors, such as a missing
  // card, still give true. The block count is not used.
  return gCntSd.CNTSDRestoreGetBlocksRSO(CNTDataTitleId(codes->Str(1)), uint32_t(n), &blocks) != CNTSD_RESULT_NO_BACKUP;
}

bool WiiContentMgr::SDCardInserted() { return gCntSd.CNTSDIsInsertedRSO(); }

int WiiContentMgr::BackupCount() {
  int n = 0;
  // Both halves of a pair are counted, so one song in flash adds 2.
  for (Content* c : mContents) n += c->Location() == kContentLocFlash ? 1 : 0;
  return n;
}

int WiiContentMgr::SDGetFreeBlocks() {
  uint32_t blocks = 0;
  if (!SDCardInserted() || gCntSd.CNTSDCardGetAvailableBlocksRSO(&blocks) != 0) return 0;
  // Card clusters become store blocks, rounded down: 47 clusters give 5. A missing card or a
  // failed query gives 0.
  return int(blocks / 8);
}

void WiiContentMgr::SetMode(Mode mode) {
  if (mode == mMode) return;
  // Contents are unmounted while the old mode still holds; the refresh then builds the list for
  // the new one.
  UnmountAll();
  mMode = mode;
  mRefreshRequested = true;
  StartRefresh();
}

// ---- [SECTION] Discovery ---------------------------------------------------------------------

void WiiContentMgr::DiscoverTitle() {
  DataArray* codes = TitleCodes();
  int numTitles = codes ? codes->Size() - 1 : 0;
  if (mTitleIndex >= numTitles) {
    mState = kMounting;
    return;
  }
  const char* code = codes->Str(mTitleIndex + 1);
  uint64_t title = CNTDataTitleId(code);
  std::map<uint32_t, bool> pairs;  // first content number -> in flash
  std::vector<uint16_t> lone;
  bool inserted = SDCardInserted();
  // In SD mode without a card nothing is listed, not even the contents in flash.
  if (title && (mMode == kFlashMode || inserted)) {
    uint32_t count = 0;
    // The first call asks only for the count, the second fills a table of that size. A count above
    // the limit is ignored.
    if (EC_GetContentInfos(title, nullptr, &count) == EC_ERROR_OK && count <= kCNTMaxContents) {
      std::vector<ECContentInfo> infos(count);
      if (count && EC_GetContentInfos(title, infos.data(), &count) == EC_ERROR_OK) {
        // The bounds check matters for the last pair, where n + 1 can equal count; that half then
        // reads as not installed.
        auto installed = [&](uint32_t n) { return n < count && infos[n].mState == EC_CONTENT_INSTALLED; };
        // Pairs start at odd numbers: 1 and 2, 3 and 4, and so on. Content 0 is no part of one. If
        // 5 is installed and 6 is not, 5 goes to the lone list.
        for (uint32_t n = 1; n < count; n += 2) {
          bool a = installed(n), b = installed(n + 1);
          if (a != b) lone.push_back(uint16_t(a ? n : n + 1));
          if (a && b) pairs[n] = true;
        }
      }
    }
  }
  if (title && mMode == kSDMode && inserted) {
    std::vector<bool> onCard(kCNTMaxContents, false);
    CNTSDList list;
    uint32_t index;
    for (CNTSDResult r = gCntSd.CNTSDListFirstRSO(title, &list, &index); r == 0;
         r = gCntSd.CNTSDListNextRSO(&list, &index)) {
      if (index < kCNTMaxContents) onCard[index] = true;
    }
    // Stopping one short keeps n + 1 inside the table.
    for (uint32_t n = 1; n < kCNTMaxContents - 1; n += 2) {
      bool a = onCard[n], b = onCard[n + 1];
      if (a != b) {
        TheDebug.Notify(kNoticeContent, "the card's %s/%03u has no partner; its backup is removed", code, a ? n : n + 1);
        gCntSd.CNTSDDeleteBackupRSO(title, a ? n : n + 1);
      }
      // A pair present in both places keeps its flash entry, so it can be mounted without a
      // restore.
      if (a && b && !pairs.count(n)) pairs[n] = false;
    }
  }
  if (!lone.empty()) {
    for (uint16_t n : lone) TheDebug.Notify(kNoticeContent, "%s/%03d has no partner; it is removed", code, int(n));
    EC_DeleteContents(title, lone.data(), uint32_t(lone.size()));
  }
  for (const auto& [n, inFlash] : pairs) {
    String name = MakeString("%s/%03d", code, int(n));
    // With no callback to ask, the pair counts as known. A callback that answers false marks it as
    // new, which makes the refresh mount it to read its list.
    bool known = true;
    ForEachCallback([&](Callback* cb) {
      known = cb->ContentDiscovered(Symbol(name.c_str()));
      return known;
    });
    WiiContent* list = new WiiContent(Symbol(name.c_str()), title, n, inFlash);
    WiiContent* song = new WiiContent(Symbol(MakeString("%s_song", name.c_str())), title, n + 1, inFlash);
    // The list half goes in before the song half. Backups are queued in this order, and
    // CompleteBackup relies on the even half coming last.
    mContents.push_back(list);
    mContents.push_back(song);
    if (known) {
      // Marking both halves as mounted once makes the refresh pass over a pair whose songs are
      // known.
      list->SetMountedOnce(true);
      song->SetMountedOnce(true);
    } else {
      mMountAll = true;
    }
  }
  // After the last title the state moves on in the same poll.
  if (++mTitleIndex >= numTitles) mState = kMounting;
}

// ---- [SECTION] Transfers and backups -----------------------------------------------------------

void WiiContentMgr::QueueTransfer(TransferJob* job) {
  // A job already waiting or running is not added twice.
  if (std::find(mTransfers.begin(), mTransfers.end(), job) != mTransfers.end()) return;
  if (WiiContent* c = dynamic_cast<WiiContent*>(job)) c->SetQueued(true);
  mTransfers.push_back(job);
  // The front of the queue is the running job, so a job starts at once only when it is alone;
  // otherwise PollTransfer or DropJobs starts it in turn.
  if (mTransfers.size() == 1) job->Start();
}

void WiiContentMgr::PollTransfer() {
  if (mTransfers.empty()) return;
  ThePlatformMgr.SetStorageWriteInProgress(true);
  TransferJob* front = mTransfers.front();
  if (!front->IsFinished()) return;
  // Taken out before Complete, whose message reaches script: after the last job,
  // backup_is_finished already answers 1 there.
  mTransfers.pop_front();
  front->Complete(this);
  if (!mTransfers.empty()) {
    TransferJob* next = mTransfers.front();
    // BackupPercent reads the progress of mCurrentBackup, so it has to follow the job that is
    // starting.
    if (WiiContent* c = dynamic_cast<WiiContent*>(next); c && c->IsBackup()) mCurrentBackup = c;
    next->Start();
  } else {
    ThePlatformMgr.SetStorageWriteInProgress(false);
  }
}

void WiiContentMgr::DropJobs(TransferJob* job) {
  auto it = std::find(mTransfers.begin(), mTransfers.end(), job);
  if (it == mTransfers.end()) return;
  bool running = it == mTransfers.begin();
  // Only the front job has a thread to stop. Once it is erased the next one must be started here,
  // as PollTransfer would take a job that never started for a finished one.
  if (running) job->Cancel();
  if (WiiContent* c = dynamic_cast<WiiContent*>(job)) c->SetQueued(false);
  mTransfers.erase(it);
  if (running && !mTransfers.empty()) mTransfers.front()->Start();
  if (mTransfers.empty()) ThePlatformMgr.SetStorageWriteInProgress(false);
}

// Only the front job can be running, so it alone is cancelled. No Complete is called, so the
// transfer callback hears nothing of the dropped jobs.
void WiiContentMgr::StopTransfers() {
  if (!mTransfers.empty()) mTransfers.front()->Cancel();
  for (TransferJob* job : mTransfers) {
    if (WiiContent* c = dynamic_cast<WiiContent*>(job)) c->SetQueued(false);
  }
  mTransfers.clear();
}

void WiiContentMgr::StartBackupJobs() {
  UnmountAll();
  mBackupJobs = 0;
  DataArray* codes = TitleCodes();
  if (mContents.size() >= 2 && codes && codes->Size() > 1) {
    // The assignment below destroys the previous content 0, so a job still pointing at it must
    // leave the queue first.
    if (mContentZero) DropJobs(mContentZero.get());
    const char* code = codes->Str(1);
    // Content 0 of the first title is backed up ahead of the songs. It is not in mContents; the
    // manager owns it here.
    mContentZero = std::make_unique<WiiContent>(Symbol(MakeString("%s/000", code)), CNTDataTitleId(code), 0, true);
    mContentZero->SetBackup(true);
    mCurrentBackup = mContentZero.get();
    QueueTransfer(mContentZero.get());
    mBackupJobs++;
  }
  for (Content* c : mContents) {
    if (c->Location() != kContentLocFlash) continue;
    WiiContent* w = static_cast<WiiContent*>(c);
    mCurrentBackup = w;
    w->SetBackup(true);
    QueueTransfer(w);
    mBackupJobs++;
  }
  if (!mTransfers.empty()) {
    // The loop leaves mCurrentBackup on the last job queued, while the one running is at the
    // front.
    if (WiiContent* front = dynamic_cast<WiiContent*>(mTransfers.front())) mCurrentBackup = front;
  }
}

int WiiContentMgr::BackupPercent() {
  // No backup at work counts as complete. The figure covers the current job only, so it starts
  // again with each content.
  if (mTransfers.empty() || mBackupJobs == 0 || !mCurrentBackup) return 100;
  uint32_t total = mCurrentBackup->ProgressTotal();
  if (total == 0 || total > 100000000) return 0;
  // The product needs 64 bits: 50,000,000 done times 100 no longer fits in 32. With a total of
  // 80,000,000 the result is 62.
  return int(uint64_t(mCurrentBackup->ProgressDone()) * 100 / total);
}

// ---- [SECTION] Checks and script commands -------------------------------------------------------

int WiiContentMgr::SDModeCheck() {
  if (!SDCardInserted()) return 2;
  uint32_t flags = 0;
  auto needed = [this]() {
    uint32_t clusters = 0, inodes = 0;
    gCntSd.CNTSDGetAvailableAreaRSO(&clusters, &inodes);
    // The clusters short of 10, rounded up to store blocks of eight: 3 free give (7 + 7) / 8 = 1,
    // none free give 17 / 8 = 2. Testing first keeps the unsigned subtraction from wrapping.
    mNeededBlocks = clusters < 10 ? int((10 - clusters + 7) / 8) : 0;
  };
  if (gCntSd.CNTSDNANDCheckRSO(10, 10, &flags) == 0) {
    // Inodes are tested before clusters, so when both run short the answer is 5.
    if (flags & CNTSD_CHECK_USER_INODES) return 5;
    if (flags & CNTSD_CHECK_USER_CLUSTERS) {
      needed();
      return 4;
    }
  }
  if (gCntSd.CNTSDNANDCheckRSO(1600, 50, &flags) == 0) {
    if (flags & CNTSD_CHECK_FS_INODES) return 5;
    if (flags & CNTSD_CHECK_FS_CLUSTERS) {
      needed();
      return 4;
    }
  }
  bool backup = false;
  if (int r = CheckCardBackups(backup)) return r;
  if (BackupCount() > 0) return 9;
  return backup ? 10 : 0;
}

// Returns 0 or an error number, and sets found when a title has at least one backup on the card. A
// title that cannot be listed is skipped, unless the card itself is unusable.
int WiiContentMgr::CheckCardBackups(bool& found) {
  found = false;
  DataArray* codes = TitleCodes();
  for (int i = 1; codes && i < codes->Size(); i++) {
    uint64_t title = CNTDataTitleId(codes->Str(i));
    CNTSDList list;
    uint32_t index;
    CNTSDResult r = gCntSd.CNTSDListFirstRSO(title, &list, &index);
    if (r == CNTSD_RESULT_CARD_UNUSABLE) return 3;
    if (r != 0) continue;
    // Content 0 is probed only for the first title that has backups, to learn whether it could be
    // restored.
    if (!found) {
      uint32_t blocks;
      CNTSDResult b = gCntSd.CNTSDRestoreGetBlocksRSO(title, 0, &blocks);
      if (b == CNTSD_RESULT_FLASH_FULL) return 7;
      if (b == CNTSD_RESULT_DAMAGED) return 8;
    }
    found = true;
  }
  return 0;
}

int WiiContentMgr::BackupCheck() {
  if (!SDCardInserted()) return 2;
  bool backup;
  if (int r = CheckCardBackups(backup)) return r;
  DataArray* codes = TitleCodes();
  auto backupBlocks = [](uint64_t title, uint32_t index) {
    uint64_t size = 0;
    // The same size query as in StartBackup, without writing anything. A content whose size cannot
    // be read adds 0.
    return gCntSd.CNTSDBackupRSO(title, index, ThreadWork(), kThreadWorkUsed, nullptr, &size) == 0 ? StoreBlocks(size) : 0;
  };
  uint32_t total = 0;
  // Adds up the same contents that StartBackupJobs queues: content 0 under the same condition,
  // then everything in flash.
  if (mContents.size() >= 2 && codes && codes->Size() > 1) total += backupBlocks(CNTDataTitleId(codes->Str(1)), 0);
  for (Content* c : mContents) {
    if (c->Location() != kContentLocFlash) continue;
    WiiContent* w = static_cast<WiiContent*>(c);
    total += backupBlocks(w->TitleId(), w->Index());
  }
  uint32_t free = 0;
  gCntSd.CNTSDCardGetAvailableBlocksRSO(&free);
  // Both sides in store blocks of 128 KB.
  if (free / 8 < total) {
    mLastResultValue = int(total);
    return 11;
  }
  return 0;
}

void WiiContentMgr::ClearNandContents() {
  DataArray* codes = TitleCodes();
  if (!codes || codes->Size() < 2) return;
  uint64_t title = CNTDataTitleId(codes->Str(1));
  uint32_t count = 0;
  if (EC_GetContentInfos(title, nullptr, &count) != EC_ERROR_OK || count > kCNTMaxContents || count == 0) return;
  std::vector<ECContentInfo> infos(count);
  if (EC_GetContentInfos(title, infos.data(), &count) != EC_ERROR_OK) return;
  std::vector<uint16_t> installed;
  // Starts at 1, so content 0 of the title is kept.
  for (uint32_t n = 1; n < count; n++) {
    if (infos[n].mState == EC_CONTENT_INSTALLED) installed.push_back(uint16_t(n));
  }
  if (!installed.empty()) EC_DeleteContents(title, installed.data(), uint32_t(installed.size()));
}

// Message arguments start at index 2. The two change events only set the refresh flag, and the
// rebuild waits for StartRefresh. For set_mode, 0 selects the SD mode and any other number flash.
BEGIN_HANDLERS(WiiContentMgr)
  HANDLE_ACTION(storage_changed, mRefreshRequested = true)
  HANDLE_ACTION(content_installed, mRefreshRequested = true)
  HANDLE_ACTION(transfer_complete, {
    mLastResult = _msg->Int(2);
    if (mTransferCallback) mTransferCallback->Handle(_msg, true);
  })
  HANDLE_EXPR(needs_shop_account, mNeedsShopAccount ? 1 : 0)
  HANDLE_EXPR(get_mode, int(mMode))
  HANDLE_ACTION(set_mode, SetMode(_msg->Int(2) == 0 ? kSDMode : kFlashMode))
  HANDLE_EXPR(sd_mode_check, SDModeCheck())
  HANDLE_EXPR(backup_check, BackupCheck())
  HANDLE_ACTION(set_transfer_callback, mTransferCallback = _msg->GetObj(2))
  HANDLE_ACTION(clear_transfer_callback, {
    mTransferCallback = nullptr;
    StopTransfers();
  })
  HANDLE_ACTION(start_backup, StartBackupJobs())
  HANDLE_EXPR(backup_is_finished, mTransfers.empty() ? 1 : 0)
  HANDLE_EXPR(current_backup, Symbol(Localize(Sym("dlc_content"), nullptr)))
  HANDLE_EXPR(backup_percent, BackupPercent())
  HANDLE_EXPR(get_last_result, mLastResult)
  HANDLE_EXPR(get_last_result_value, mLastResultValue)
  HANDLE_EXPR(get_needed_blocks, mNeededBlocks)
  HANDLE_ACTION(set_dlc_failed, mContentFailed = _msg->Int(2) != 0)
  HANDLE_EXPR(get_dlc_failed, mContentFailed ? 1 : 0)
  HANDLE_EXPR(is_sdcard_inserted, SDCardInserted() ? 1 : 0)
  HANDLE_EXPR(get_sd_free_blocks, SDGetFreeBlocks())
  HANDLE_ACTION(clear_nand_contents, ClearNandContents())
  HANDLE_EXPR(backup_count, BackupCount())
  HANDLE_SUPERCLASS(ContentMgr)
END_HANDLERS

BEGIN_PROPSYNCS(WiiContentMgr)
  SYNC_SUPERCLASS(ContentMgr)
END_PROPSYNCS

// ---- Wrappers for the other services ----------------------------------------------------------

int CM_CNTSDNANDCheckRSO(uint32_t clusters, uint32_t inodes, uint32_t* flags) {
  // These wrappers hand back the library's own result, not the script number from ConvertResult.
  return gCntSd.CNTSDNANDCheckRSO(clusters, inodes, flags);
}

int CM_CNTSDGetAvailableAreaRSO(uint32_t* clusters, uint32_t* inodes) {
  return gCntSd.CNTSDGetAvailableAreaRSO(clusters, inodes);
}

int CM_CNTSDGetUserAvailableAreaRSO(uint32_t* userClusters, uint32_t* userInodes, uint32_t* clusters,
                                    uint32_t* inodes) {
  return gCntSd.CNTSDGetUserAvailableAreaRSO(userClusters, userInodes, clusters, inodes);
}

int CM_CNTSDCacheClearRSO() { return gCntSd.CNTSDCacheClearRSO(); }

int CM_CNTSDCachePushDeleteContentRSO(uint32_t count, uint64_t titleId, ...) {
  va_list args;
  va_start(args, titleId);
  // Variable arguments cannot be passed on as they are, so the library's va_list form is called,
  // and the list is closed before returning.
  int r = gCntSd.CNTSDCachePushDeleteContentVRSO(count, titleId, args);
  va_end(args);
  return r;
}
