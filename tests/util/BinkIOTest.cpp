#include "util/BinkIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"
#include "support/ArkDisc.h"
#include "support/HostNoticeCatcher.h"
#include "support/MemFile.h"
#include "support/PumpedAudio.h"
#include "support/TempDisc.h"
#include "util/MemMgr.h"

namespace {
typedef std::vector<uint8_t> BinkIOBytes;

BinkIOBytes Pattern(int n) {
  BinkIOBytes b(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) b[size_t(i)] = uint8_t(i * 7 + i / 251);
  return b;
}

// The file's bytes [offset, offset + n) as the kit takes them: each word reversed.
BinkIOBytes KitOrder(const BinkIOBytes& file, int offset, int n) {
  BinkIOBytes b(file.begin() + offset, file.begin() + offset + n);
  BinkReverseWords(b.data(), uint32_t(n));
  return b;
}

BinkIOBytes Frame(BINKIO& io, int offset, int n) {
  BinkIOBytes b(static_cast<size_t>(n));
  EXPECT_EQ(BinkFileReadFrame(&io, 0, offset, b.data(), uint32_t(n)), uint32_t(n));
  return b;
}

// A hook opened over a test's file, which it keeps.
class BinkIOTest : public testing::Test {
 protected:
  void Open(BinkIOBytes data, int asyncPolls = 0) {
    mFile = std::make_unique<MemFile>(std::move(data), asyncPolls);
    ASSERT_TRUE(BinkFileOpen(&mIO, reinterpret_cast<const char*>(mFile.get()), BINK_OPEN_FILE_HANDLE));
  }
  void Ring(uint32_t size) {
    mRing.assign(size, 0xEE);
    BinkFileSetInfo(&mIO, mRing.data(), size, 0, 0);
  }
  void TearDown() override {
    if (mFile) BinkFileClose(&mIO);
  }
  BINKIO mIO;
  std::unique_ptr<MemFile> mFile;
  BinkIOBytes mRing;
};
}  // namespace

TEST(BinkIO, BufferSizesAreWholeChunksOfAtLeastTwo) {
  BINKIO io;
  for (auto [asked, given] : {std::pair{40000u, 65536u}, {0u, 65536u}, {65536u, 65536u}, {65537u, 98304u}, {98304u, 98304u}}) {
    EXPECT_EQ(BinkFileGetBufferSize(&io, asked), given) << asked;
  }
}

TEST_F(BinkIOTest, HeaderAndFramesComeInTheKitsWordOrder) {
  BinkIOBytes file = Pattern(200000);
  Open(file);
  BinkIOBytes head(8);
  EXPECT_EQ(BinkFileReadHeader(&mIO, 0, head.data(), 8), 8u);
  EXPECT_EQ(head, KitOrder(file, 0, 8));
  // Before the ring is handed over, frames are read straight from the file.
  EXPECT_EQ(Frame(mIO, 100, 16), KitOrder(file, 100, 16));
  Ring(100000);
  EXPECT_EQ(Frame(mIO, 1000, 40000), KitOrder(file, 1000, 40000));
  EXPECT_EQ(Frame(mIO, 41000, 100000), KitOrder(file, 41000, 100000));
  EXPECT_EQ(Frame(mIO, 141000, 59000), KitOrder(file, 141000, 59000));
  EXPECT_EQ(mIO.mReadError, 0u);
}

// A ring of 100000 bytes is three chunks: reading never writes past 98304.
TEST_F(BinkIOTest, TheRingIsAWholeNumberOfChunks) {
  BinkIOBytes file = Pattern(400000);
  Open(file, 2);
  Ring(100000);
  // Small frames with the kit idling between them let the reading run well ahead.
  for (int at = 0; at + 3000 <= 400000; at += 3000) {
    ASSERT_EQ(Frame(mIO, at, 3000), KitOrder(file, at, 3000)) << at;
    while (BinkFileIdle(&mIO)) {
    }
  }
  EXPECT_LE(mIO.mBufHighWater, 98304u);
  EXPECT_GT(mIO.mBufHighWater, 65536u);
  for (size_t i = 98304; i < mRing.size(); i++) ASSERT_EQ(mRing[i], 0xEE) << i;
}

TEST_F(BinkIOTest, JumpsBackEmptyTheRingJumpsAheadSkip) {
  BinkIOBytes file = Pattern(300000);
  Open(file);
  Ring(65536);
  EXPECT_EQ(Frame(mIO, 0, 40000), KitOrder(file, 0, 40000));
  int seeks = mFile->Seeks();
  uint32_t buffered = mIO.mBufferedBytes;
  ASSERT_GT(buffered, 2000u);
  // Ahead within what is buffered: skipped over, no seek.
  EXPECT_EQ(Frame(mIO, 41000, 1000), KitOrder(file, 41000, 1000));
  EXPECT_EQ(mFile->Seeks(), seeks);
  // Back: the ring is emptied and the file moved.
  EXPECT_EQ(Frame(mIO, 8, 1000), KitOrder(file, 8, 1000));
  EXPECT_EQ(mFile->Seeks(), seeks + 1);
  // Far ahead, past what has been read: moved again.
  EXPECT_EQ(Frame(mIO, 250000, 1000), KitOrder(file, 250000, 1000));
  EXPECT_EQ(mFile->Seeks(), seeks + 2);
  EXPECT_EQ(mIO.mReadError, 0u);
}

TEST_F(BinkIOTest, SuspendingWithWaitReturnsOnceTheReadInFlightIsDone) {
  BinkIOBytes file = Pattern(300000);
  Open(file, 5);
  Ring(65536);
  EXPECT_EQ(Frame(mIO, 0, 1000), KitOrder(file, 0, 1000));
  // Reading ahead: the next chunk is still in flight.
  ASSERT_TRUE(mFile->Pending());
  EXPECT_EQ(BinkFileBGControl(&mIO, BINK_BG_SUSPEND), 1u);
  EXPECT_EQ(BinkFileIdle(&mIO), 0u);
  EXPECT_TRUE(mFile->Pending());
  uint32_t buffered = mIO.mBufferedBytes;
  EXPECT_EQ(BinkFileBGControl(&mIO, BINK_BG_SUSPEND | BINK_BG_WAIT), 1u);
  EXPECT_FALSE(mFile->Pending());
  EXPECT_EQ(mIO.mBufferedBytes, buffered + 32768);
  // Idle completes what is in flight and starts nothing; resuming with wait idles once.
  EXPECT_EQ(BinkFileBGControl(&mIO, BINK_BG_RESUME | BINK_BG_WAIT), 0u);
  EXPECT_EQ(BinkFileIdle(&mIO), 0u);
  EXPECT_FALSE(mFile->Pending());
  // A frame wanted while suspended is still read.
  BinkFileBGControl(&mIO, BINK_BG_SUSPEND);
  EXPECT_EQ(Frame(mIO, 1000, 100000), KitOrder(file, 1000, 100000));
}

TEST_F(BinkIOTest, FailedAndShortReadsSetTheReadError) {
  BinkIOBytes file = Pattern(100000);
  Open(file);
  Ring(65536);
  BinkIOBytes b(1000);
  EXPECT_EQ(BinkFileReadFrame(&mIO, 0, 99500, b.data(), 1000), 0u);
  EXPECT_EQ(mIO.mReadError, 1u);
  EXPECT_EQ(BinkFileReadFrame(&mIO, 0, 0, b.data(), 1000), 0u);  // nothing after an error
}

TEST_F(BinkIOTest, ABackgroundReadThatComesBackShortIsAnError) {
  BinkIOBytes file = Pattern(100000);
  Open(file);
  mFile->FailFrom(50000);
  Ring(65536);
  BinkIOBytes b(60000);
  EXPECT_LT(BinkFileReadFrame(&mIO, 0, 0, b.data(), 60000), 60000u);
  EXPECT_EQ(mIO.mReadError, 1u);
}

TEST_F(BinkIOTest, AShortHeaderReadIsAnError) {
  Open(Pattern(10));
  BinkIOBytes b(16);
  EXPECT_EQ(BinkFileReadHeader(&mIO, 0, b.data(), 16), 10u);
  EXPECT_EQ(mIO.mReadError, 1u);
}

TEST(BinkIO, FilesByNameAreOwnedAndMissingOnesFail) {
  TempDisc disc;
  BINKIO io;
  EXPECT_FALSE(BinkFileOpen(&io, "songs/none.bik", 0));
  BinkIOBytes file = Pattern(5000);
  std::ofstream(disc.File("a.bik"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 5000);
  ASSERT_TRUE(BinkFileOpen(&io, "a.bik", 0));
  BinkIOBytes head(12);
  EXPECT_EQ(BinkFileReadHeader(&io, 0, head.data(), 12), 12u);
  EXPECT_EQ(head, KitOrder(file, 0, 12));
  BinkFileClose(&io);  // deletes the file it opened (a leak otherwise)
}

TEST(BinkIO, BlocksComeFromTheFastHeapWhileItHasRoom) {
  bool was = MemPassThrough();
  MemSetPassThrough(false);
  void* small = BinkAlloc(1000);
  void* huge = BinkAlloc(MemHeapSize(MemFindHeap("fast")) + (1 << 20));  // more than the fast heap holds
  EXPECT_EQ(MemHeapOf(small), MemFindHeap("fast"));
  EXPECT_EQ(MemHeapOf(huge), MemFindHeap("main"));
  EXPECT_EQ(uintptr_t(small) % 128, 0u);
  EXPECT_EQ(uintptr_t(huge) % 128, 0u);
  BinkFree(small);
  BinkFree(huge);
  MemSetPassThrough(was);
}

namespace {
// Every frame of every track, with a jump back to frame 2 from the middle and then on to the end.
std::vector<std::vector<int16_t>> ReadThrough(HBINK bink) {
  std::vector<std::vector<int16_t>> out(bink->mNumTracks);
  std::vector<HBINKTRACK> tracks;
  for (uint32_t t = 0; t < bink->mNumTracks; t++) tracks.push_back(BinkOpenTrack(bink, t));
  std::vector<int16_t> buffer(tracks[0]->mMaxSize / 2);
  bool jumped = false;
  for (uint32_t n = 1; n <= bink->mFrames; n++) {
    if (n == bink->mFrames / 2 && !jumped) {
      jumped = true;
      BinkGoto(bink, 2, BINK_GOTO_QUICK);
      for (auto& t : out) t.clear();
      n = 2;
    }
    for (uint32_t t = 0; t < bink->mNumTracks; t++) {
      uint32_t bytes = BinkGetTrackData(tracks[t], buffer.data());
      out[t].insert(out[t].end(), buffer.begin(), buffer.begin() + bytes / 2);
    }
    BinkNextFrame(bink);
  }
  for (HBINKTRACK t : tracks) BinkCloseTrack(t);
  return out;
}

BinkIOBytes SongFile(int tracks) {
  std::vector<std::vector<int16_t>> stems;
  for (int t = 0; t < tracks; t++) stems.push_back(Sine(220 * (t + 1), 32000, 32000 * 4, 0.3));
  BinkIOBytes file;
  std::string error;
  BinkAudioOptions o;
  o.mQuality = 0;  // large frames, so the file is read through the ring many times over
  EXPECT_TRUE(BinkAudioWrite(stems, o, file, error));
  return file;
}

// The memory hook's decode, from frame 2 on.
std::vector<std::vector<int16_t>> Expected(const BinkIOBytes& file) {
  std::vector<std::vector<int16_t>> whole;
  std::string error;
  EXPECT_TRUE(BinkAudioDecode(file, whole, error)) << error;
  for (auto& t : whole) t.erase(t.begin(), t.begin() + BinkFrameSample(30, 1, 32000, 2));
  return whole;
}
}  // namespace

// The kit reading through the engine's files: an open file, a disc file and an archive file all
// give what the file's bytes decode to (but for the first block after the jump, which is not
// cross-faded).
TEST(BinkIO, TheKitReadsSongsThroughTheEnginesFiles) {
  BinkIOBytes file = SongFile(4);
  ASSERT_GT(file.size(), 3u * 65536);
  std::vector<std::vector<int16_t>> expected = Expected(file);
  auto check = [&](HBINK bink, const char* how) {
    ASSERT_TRUE(bink) << how << ": " << BinkGetError();
    std::vector<std::vector<int16_t>> got = ReadThrough(bink);
    EXPECT_EQ(bink->mReadError, 0u) << how;
    ASSERT_EQ(got.size(), expected.size());
    for (size_t t = 0; t < got.size(); t++) {
      ASSERT_EQ(got[t].size(), expected[t].size()) << how;
      int differ = 0;
      for (size_t i = 0; i < got[t].size(); i++) differ += got[t][i] != expected[t][i];
      EXPECT_LE(differ, 64) << how << " track " << t;
    }
    BinkClose(bink);
  };

  BinkInit();
  MemFile open(file, 3);
  check(BinkOpen(reinterpret_cast<const char*>(&open), 0x02804400), "an open file");
  EXPECT_FALSE(open.Pending());

  {
    TempDisc disc;
    std::ofstream(disc.File("song.bik"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    BinkInit();
    check(BinkOpen("song.bik", BINK_OPEN_TRACK_AUDIO | BINK_OPEN_IO_HOOK), "a disc file");
  }
  {
    ArkDisc ark;
    ark.Pack({{"songs/song.bik", std::string(file.begin(), file.end())}});
    BinkInit();
    check(BinkOpen("songs/song.bik", BINK_OPEN_TRACK_AUDIO | BINK_OPEN_IO_HOOK), "an archive file");
  }
  HostNoticeCatcher notices;
  EXPECT_EQ(BinkOpen("songs/missing.bik", BINK_OPEN_TRACK_AUDIO | BINK_OPEN_IO_HOOK), nullptr);
  EXPECT_TRUE(notices.Saw("songs/missing.bik cannot be opened"));
}
