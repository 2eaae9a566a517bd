// BlockMgr: least-recently-used blocks, requests kept in (ark, block) order, read-ahead, and the
// one disc read in flight.
#include "platform/BlockMgr.h"

#include "platform/Archive.h"
#include "platform/CDReader.h"
#include "platform/PlatformMgr.h"
#include "util/MemMgr.h"

BlockMgr TheBlockMgr;
int Block::sCurrTimestamp = 0;

namespace {
bool Before(const BlockRequest& r, int ark, int block) {
  return r.mArkfileNum < ark || (r.mArkfileNum == ark && r.mBlockNum < block);
}
bool At(const BlockRequest& r, int ark, int block) { return r.mArkfileNum == ark && r.mBlockNum == block; }
}  // namespace

void BlockMgr::Init() {
  Terminate();
  mCache = static_cast<char*>(MemAlloc(kNumBlocks * kArkBlockSize, 64));
  for (int i = 0; i < kNumBlocks; i++) mBlocks.push_back(new Block(mCache + i * kArkBlockSize));
  mSectorsPerBlock = kArkBlockSize / kSectorSize;
  mSpinDownTimer.Restart();
}

void BlockMgr::Terminate() {
  // A read in flight writes into the cache area: let the disc finish with it first.
  if (mCurrBlock) {
    bool failed = false;
    while (!CDReadDone(failed)) {}
  }
  CDReaderTerminate();
  // Reads still queued fail, so that nobody waits for a block that will never come.
  std::list<BlockRequest> requests;
  requests.swap(mRequests);
  for (const BlockRequest& r : requests) {
    for (const AsyncTask& t : r.mTasks) t.Fail();
  }
  mReadAheadRequests.clear();
  for (Block* b : mBlocks) delete b;
  mBlocks.clear();
  mCurrBlock = nullptr;
  MemFree(mCache);
  mCache = nullptr;
}

void BlockMgr::GetAssociatedBlocks(uint64_t offset, int bytes, int& first, int& count, int& blockSize) const {
  blockSize = kArkBlockSize;
  first = int(offset / kArkBlockSize);
  int last = bytes > 0 ? int((offset + uint64_t(bytes) - 1) / kArkBlockSize) : first;
  count = last - first + 1;
}

Block* BlockMgr::FindBlock(int ark, int block) {
  for (Block* b : mBlocks) {
    if (b->mArkfileNum == ark && b->mBlockNum == block) return b;
  }
  return nullptr;
}

Block* BlockMgr::FindLRUBlock() {
  Block* lru = nullptr;
  for (Block* b : mBlocks) {
    if (b->mTimestamp < Block::sCurrTimestamp && (!lru || b->mTimestamp < lru->mTimestamp)) lru = b;
  }
  return lru ? lru : mBlocks.empty() ? nullptr : mBlocks.front();
}

const char* BlockMgr::GetBlockData(int ark, int block, int readAhead) {
  if (readAhead > 0) ReadAheadBlocks(ark, block + 1, readAhead);
  Block* b = FindBlock(ark, block);
  if (!b || b == mCurrBlock) return nullptr;
  b->Touch();
  return b->mBuffer;
}

bool BlockMgr::Requested(int ark, int block) const {
  for (const BlockRequest& r : mRequests) {
    if (At(r, ark, block)) return true;
  }
  for (const BlockRequest& r : mReadAheadRequests) {
    if (At(r, ark, block)) return true;
  }
  return false;
}

void BlockMgr::ReadAheadBlocks(int ark, int start, int count) {
  for (int block = start; block < start + count; block++) {
    if (Block* b = FindBlock(ark, block)) {
      b->Touch();
      continue;
    }
    if (!TheArchive || !TheArchive->IsValidBlock(ark, block) || Requested(ark, block)) continue;
    auto it = mReadAheadRequests.begin();
    while (it != mReadAheadRequests.end() && Before(*it, ark, block)) ++it;
    mReadAheadRequests.insert(it, BlockRequest{ark, block, nullptr, {}});
  }
}

void BlockMgr::AddTask(const AsyncTask& task) {
  // With no cache (before the start or after the end) no block is ever read.
  if (mBlocks.empty()) {
    task.Fail();
    return;
  }
  int ark = task.mArkfileNum, block = task.mBlockNum;
  auto it = mRequests.begin();
  while (it != mRequests.end() && Before(*it, ark, block)) ++it;
  if (it != mRequests.end() && At(*it, ark, block)) it->mTasks.push_back(task);
  else mRequests.insert(it, BlockRequest{ark, block, task.mFilename, {task}});
  mReadAheadRequests.remove_if([&](const BlockRequest& r) { return At(r, ark, block); });
}

void BlockMgr::KillBlockRequests(ArkFile* file) {
  for (BlockRequest& r : mRequests)
    r.mTasks.remove_if([file](const AsyncTask& t) { return t.mFile == file; });
  mRequests.remove_if([this](const BlockRequest& r) {
    return r.mTasks.empty() && !(mCurrBlock && At(r, mCurrBlock->mArkfileNum, mCurrBlock->mBlockNum));
  });
}

void BlockMgr::FillRequest(std::list<BlockRequest>::iterator request) {
  std::list<AsyncTask> tasks;
  tasks.swap(request->mTasks);
  mRequests.erase(request);
  for (const AsyncTask& t : tasks) t.FillData();
}

void BlockMgr::Poll() {
  mSpinDownTimer.Split();
  if (mBlocks.empty()) return;
  if (mCurrBlock) {
    if (CDGetError()) {
      CDRead(mCurrBlock->mArkfileNum, mCurrBlock->mBlockNum * mSectorsPerBlock, mSectorsPerBlock,
             mCurrBlock->mBuffer);
      return;
    }
    bool failed = false;
    if (!CDReadDone(failed)) return;
    Block* b = mCurrBlock;
    mCurrBlock = nullptr;
    if (failed) {
      // The block never holds what was asked for: forget its position, so it is not served, and
      // let the request read it again while the platform shows the disc error.
      b->Clear();
      ThePlatformMgr.SetDiskError(1);
    } else {
      b->Touch();
      auto it = mRequests.begin();
      while (it != mRequests.end() && !At(*it, b->mArkfileNum, b->mBlockNum)) ++it;
      if (it != mRequests.end()) FillRequest(it);
      else
        mReadAheadRequests.remove_if(
            [b](const BlockRequest& r) { return At(r, b->mArkfileNum, b->mBlockNum); });
    }
  }
  StartRead();
}

void BlockMgr::StartRead() {
  // Pieces queued behind an earlier miss whose blocks are cached need no disc read.
  while (!mRequests.empty() && FindBlock(mRequests.front().mArkfileNum, mRequests.front().mBlockNum)) {
    FillRequest(mRequests.begin());
  }
  const BlockRequest* next = nullptr;
  if (!mRequests.empty()) {
    next = &mRequests.front();
  } else {
    while (!mReadAheadRequests.empty() &&
           FindBlock(mReadAheadRequests.front().mArkfileNum, mReadAheadRequests.front().mBlockNum)) {
      mReadAheadRequests.pop_front();
    }
    if (!mReadAheadRequests.empty()) next = &mReadAheadRequests.front();
  }
  if (!next) return;
  int ark = next->mArkfileNum, block = next->mBlockNum;
  Block* b = FindLRUBlock();
  b->mArkfileNum = ark;
  b->mBlockNum = block;
  b->mFilename = next->mFilename ? next->mFilename : "";
  mCurrBlock = b;
  if (CDRead(ark, block * mSectorsPerBlock, mSectorsPerBlock, b->mBuffer) == 0) {
    b->Touch();
    MarkDiscRead();
    return;
  }
  // The ark file cannot be read: the block holds nothing, and the pieces waiting for it fail
  // rather than wait for good.
  b->Clear();
  mCurrBlock = nullptr;
  for (auto it = mRequests.begin(); it != mRequests.end();) {
    if (it->mArkfileNum != ark) {
      ++it;
      continue;
    }
    std::list<AsyncTask> tasks;
    tasks.swap(it->mTasks);
    it = mRequests.erase(it);
    for (const AsyncTask& t : tasks) t.Fail();
  }
  mReadAheadRequests.remove_if([ark](const BlockRequest& r) { return r.mArkfileNum == ark; });
}

bool BlockMgr::SpunDown() { return mSpinDownTimer.SplitMs() > kSpinDownMs; }

void BlockMgr::MarkDiscRead() { mSpinDownTimer.Restart(); }
