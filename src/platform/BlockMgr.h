// BlockMgr: the cache of eight 64 KB blocks of the ark files that archive reads are served from,
// with the queue of pieces waiting for their blocks and exactly one disc read in flight, always
// for the lowest pending (ark, block) position.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/ArkFile.h"
#include "platform/Timer.h"
#include "util/String.h"

constexpr int kArkBlockSize = 65536;

struct Block {
  explicit Block(char* buffer) : mBuffer(buffer) { Touch(); }
  void Touch() { mTimestamp = ++sCurrTimestamp; }
  void Clear() {
    mArkfileNum = mBlockNum = -1;
    mFilename = "";
  }

  char* mBuffer;
  int mArkfileNum = -1;
  int mBlockNum = -1;
  int mTimestamp = 0;
  String mFilename;  // the file whose read brought the block in, for diagnostics

  static int sCurrTimestamp;
};

struct BlockRequest {
  int mArkfileNum;
  int mBlockNum;
  const char* mFilename;  // null for a read-ahead
  std::list<AsyncTask> mTasks;  // in arrival order; none for a read-ahead
};

class BlockMgr {
 public:
  static constexpr int kNumBlocks = 8;
  static constexpr int kSectorSize = 2048;
  static constexpr int kSpinDownMs = 120000;

  // Allocates the cache area from the current heap; all blocks start empty.
  void Init();
  // Lets the read in flight finish, fails every piece still waiting and frees the cache.
  void Terminate();

  void GetAssociatedBlocks(uint64_t offset, int bytes, int& first, int& count, int& blockSize) const;
  // The block's bytes when it is cached (not while it is being read); null otherwise. Reads ahead
  // `readAhead` blocks after it first.
  const char* GetBlockData(int ark, int block, int readAhead);
  // Queues the piece for its block; without a cache (not started, or ended) it fails at once.
  void AddTask(const AsyncTask& task);
  // Withdraws every queued piece of the file.
  void KillBlockRequests(ArkFile* file);
  // Advances the disc read: archive files call it when they start a read and whenever they ask
  // whether one is done.
  void Poll();
  // More than 120 s since the last disc read started.
  bool SpunDown();
  void MarkDiscRead();
  Block* FindBlock(int ark, int block);
  Block* FindLRUBlock();
  void ReadAheadBlocks(int ark, int start, int count);

  // For tests: the queues, and the block a read is filling (null when none).
  const std::list<BlockRequest>& Requests() const { return mRequests; }
  const std::list<BlockRequest>& ReadAheadRequests() const { return mReadAheadRequests; }
  const Block* CurrentBlock() const { return mCurrBlock; }

 private:
  bool Requested(int ark, int block) const;
  // Serves every piece of the front request from a cached block.
  void FillRequest(std::list<BlockRequest>::iterator request);
  void StartRead();

  std::list<BlockRequest> mRequests;
  std::list<BlockRequest> mReadAheadRequests;
  std::vector<Block*> mBlocks;
  Block* mCurrBlock = nullptr;
  int mSectorsPerBlock = 32;
  Timer mSpinDownTimer;
  char* mCache = nullptr;
};

extern BlockMgr TheBlockMgr;
