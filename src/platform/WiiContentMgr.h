// WiiContentMgr: the console's content manager. A bought song is a pair of contents of the game's
// data title: an odd-numbered one with its song list and the next one (its "_song" partner) with
// the song's data. The manager finds the pairs of every configured title in flash and, in SD
// mode, on the SD card; mounts one content at a time; runs restores and backups one at a time
// through the SD-card backup module; and answers the script commands of the store and the
// content and SD screens.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/ContentMgr.h"
#include "script/ObjPtr.h"
#include "sdk/cnt/CNT.h"
#include "sdk/cntsd/CNTSD.h"

class WiiContentMgr;

// A transfer to or from the SD card, run one at a time from the manager's queue.
class TransferJob {
 public:
  virtual ~TransferJob() {}
  virtual void Start() = 0;
  virtual void Cancel() = 0;
  virtual bool IsFinished() = 0;
  virtual void Complete(Cvn::Object* mgr) = 0;
};

class WiiContent : public Content, public TransferJob {
 public:
  WiiContent(Symbol name, uint64_t titleId, uint32_t index, bool inFlash);
  // Unmounts a content that is mounted or mounting, and stops its transfer.
  ~WiiContent() override;

  const char* Root() override { return mName.Str(); }
  bool OnMemcard() override { return true; }
  ContentLocT Location() override { return mLocation; }
  State GetState() override { return mState; }
  void Poll() override;
  void Mount() override;
  void Unmount() override;
  Symbol FileName() override { return mName; }
  const char* DisplayName() override { return mName.Str(); }

  void Start() override;
  void Cancel() override;
  bool IsFinished() override;
  void Complete(Cvn::Object* mgr) override;

  // Deletes the pair from flash (and, for a content only on the card, its backups), then asks for
  // a refresh, which deletes this content: nothing may use it afterwards.
  bool Delete();

  uint64_t TitleId() const { return mTitleId; }
  uint32_t Index() const { return mIndex; }
  CNTHandle* ContentHandle() { return &mHandle; }
  bool IsBackup() const { return mBackup; }
  void SetBackup(bool backup) { mBackup = backup; }
  bool Transferring() const { return mTransferring; }
  bool FinishedEarly() const { return mFinishedEarly; }
  int LastError() const { return mLastError; }
  uint32_t ProgressDone() const { return mProgress.mDone.load(); }
  uint32_t ProgressTotal() const { return mProgress.mTotal.load(); }
  // Between QueueTransfer and Complete: the mount waits for the transfer.
  void SetQueued(bool queued) { mQueued = queued; }

 private:
  bool StartRestore();
  bool StartBackup();
  void FinishTransfer();
  void CompleteBackup();

  State mState = kUnmounted;
  Symbol mName;
  ContentLocT mLocation;
  uint64_t mTitleId;
  uint32_t mIndex;
  CNTHandle mHandle;
  bool mBackup = false;
  bool mTransferring = false;
  bool mQueued = false;
  int mLastError = 0;
  CNTSDProgress mProgress;
  CNTSDThread mThread;
  bool mFinishedEarly = false;
};

class WiiContentMgr : public ContentMgr {
  OBJ_CLASS_NAME(WiiContentMgr)

 public:
  enum Mode { kSDMode = 0, kFlashMode = 1 };

  WiiContentMgr();
  ~WiiContentMgr() override;

  // Links the SD-card backup module, as the module loader does at start-up.
  void PreInit() override;
  void Init() override;
  void Terminate() override;
  void StartRefresh() override;
  void PollRefresh() override;
  bool MountContent(Symbol name) override;
  bool IsMounted(Symbol name) override;
  void NotifyMounted(Content* content) override;
  void NotifyUnmounted(Content* content) override;
  void NotifyFailed(Content* content) override;

  void RestartEcommerce();
  // The handle of the first mounted content, for the content file reader; null when none.
  CNTHandle* CurrentContentHandle();
  // Tests hand over a handle of their own; it comes before any mounted content.
  void SetMountedHandle(CNTHandle* handle) { mTestHandle = handle; }
  int ContentSize(Symbol) { return 0; }
  bool DeleteContent(Symbol name, bool force);
  // "%s/%03d" from the title id's four characters and n.
  static const char* GetContentName(uint64_t titleId, int n);
  // False only when the card reports that content n of the first title has no backup.
  bool ContentExists(int n);
  bool SDCardInserted();
  // Contents in flash.
  int BackupCount();
  // Free card blocks of 128 KB; 0 with no card.
  int SDGetFreeBlocks();

  Mode GetMode() const { return mMode; }
  void SetMode(Mode mode);
  void QueueTransfer(TransferJob* job);
  void PollTransfer();
  bool SDReady() const { return mSDReady; }
  bool NeedsShopAccount() const { return mNeedsShopAccount; }
  int LastResult() const { return mLastResult; }
  void SetLastResult(int result) { mLastResult = result; }
  void SetLastResultValue(int value) { mLastResultValue = value; }
  bool TransferQueueEmpty() const { return mTransfers.empty(); }
  // Mounted or mounting contents are unmounted.
  void UnmountAll();

  // An SD library result as the scripts see it.
  static int ConvertResult(CNTSDResult result);
  // The codes of `store` `titles`, from element 1; null when the list is missing.
  static DataArray* TitleCodes();

 private:
  void DiscoverTitle();
  void StartBackupJobs();
  int SDModeCheck();
  int BackupCheck();
  // The card's backups of each title: 3 when the card cannot be listed; for the first title with
  // backups, 7 or 8 when its content 0 could not be restored; else 0. found: any title has some.
  int CheckCardBackups(bool& found);
  int BackupPercent();
  void ClearNandContents();
  // Takes the content's jobs out of the queue, stopping the one that runs.
  void DropJobs(TransferJob* job);
  void StopTransfers();

  void* mSDWork = nullptr;
  Mode mMode = kFlashMode;
  std::deque<TransferJob*> mTransfers;
  ObjPtr<Cvn::Object> mTransferCallback;
  int mTitleIndex = 0;
  int mLastResult = 0;
  int mBackupJobs = 0;
  bool mNeedsShopAccount = false;
  bool mSDReady = false;
  int mNeededBlocks = 0;
  int mLastResultValue = 0;
  bool mContentFailed = false;
  WiiContent* mCurrentBackup = nullptr;
  // Content 0 of the first title, backed up on its own: not one of the contents.
  std::unique_ptr<WiiContent> mContentZero;
  CNTHandle* mTestHandle = nullptr;
};

extern WiiContentMgr TheWiiContentMgr;

// For the save device, the store and the platform manager: the module's functions of the same
// names. The deletion takes `count` content numbers after the title id.
int CM_CNTSDNANDCheckRSO(uint32_t clusters, uint32_t inodes, uint32_t* flags);
int CM_CNTSDGetAvailableAreaRSO(uint32_t* clusters, uint32_t* inodes);
int CM_CNTSDGetUserAvailableAreaRSO(uint32_t* userClusters, uint32_t* userInodes, uint32_t* clusters,
                                    uint32_t* inodes);
int CM_CNTSDCacheClearRSO();
int CM_CNTSDCachePushDeleteContentRSO(uint32_t count, uint64_t titleId, ...);
