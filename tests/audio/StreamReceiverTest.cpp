#include <gtest/gtest.h>

#include <vector>

#include "audio/StreamReceiver.h"

namespace {
// The voice is a cursor the test moves; sends are recorded, and complete at once.
class FakeReceiver : public StreamReceiver {
 public:
  FakeReceiver(int blocks, bool slip) : StreamReceiver(blocks, slip) {}
  void SetVolume(float) override {}
  void SetPan(float) override {}
  void SetSpeed(float) override {}
  void SetSlipOffset(float) override {}
  void SlipStop() override {}
  void SetSlipSpeed(float) override {}
  float GetSlipOffset() override { return 0.0f; }

  int mCursor = 0;
  std::vector<int> mCursors;  // read in turn before mCursor
  std::vector<int> mBlocks;
  std::vector<unsigned char> mFirstBytes;
  int mPlays = 0, mPauses = 0, mResumes = 0;

 protected:
  void PauseImpl(bool pause) override { (pause ? mPauses : mResumes)++; }
  void PlayImpl() override { mPlays++; }
  int GetPlayCursor() override {
    if (mCursors.empty()) return mCursor;
    int c = mCursors.front();
    mCursors.erase(mCursors.begin());
    return c;
  }
  void StartSendImpl(unsigned char* data, int bytes, int block) override {
    EXPECT_EQ(bytes, kBlockSize);
    mBlocks.push_back(block);
    mFirstBytes.push_back(data[0]);
  }
  void StartSendImpl(unsigned char* first, unsigned char*, int firstBytes, int secondBytes, int block) override {
    EXPECT_EQ(firstBytes + secondBytes, kBlockSize);
    mBlocks.push_back(block);
    mFirstBytes.push_back(first[0]);
  }
  bool SendDoneImpl() override { return true; }
};

void Fill(StreamReceiver& r, unsigned char value) {
  std::vector<unsigned char> bytes(size_t(r.BytesWriteable()), value);
  r.WriteData(bytes.data(), int(bytes.size()));
}
}  // namespace

TEST(StreamReceiver, AReceiverIsReadyOnceEveryBlockOfItsVoiceHasBeenSent) {
  FakeReceiver r(4, false);
  int polls = 0;
  for (; polls < 10 && !r.Ready(); polls++) {
    EXPECT_LT(r.BlocksSent() * StreamReceiver::kBlockSize, 65536);
    Fill(r, uint8_t(polls + 1));
    r.Poll();
  }
  EXPECT_TRUE(r.Ready());
  EXPECT_EQ(polls, 4);
  EXPECT_EQ(r.mBlocks, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(r.mFirstBytes, (std::vector<unsigned char>{1, 1, 2, 3})) << "in the order written";
  EXPECT_EQ(r.GetBytesPlayed(), 0);
  r.Stop();
  EXPECT_EQ(r.mPauses, 0) << "stopping a voice that never played does nothing";
}

TEST(StreamReceiver, PlayingKeepsTheBlockJustLeftRefilledAndCountsThePlayedBytes) {
  FakeReceiver r(4, false);
  while (!r.Ready()) {
    Fill(r, 7);
    r.Poll();
  }
  r.Play();
  EXPECT_EQ(r.mPlays, 1);
  // Around the memory and into its next lap: each block left is sent again.
  for (int cursor : {100, 16384 + 5, 2 * 16384, 3 * 16384 + 9, 10, 20000}) {
    r.mCursor = cursor;
    Fill(r, 9);
    r.Poll();
  }
  EXPECT_EQ(r.mBlocks, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
  // Nine blocks sent and the cursor at 20000: 20000 + 2 laps is not below 9 blocks, so one lap
  // comes off.
  r.mCursor = 20000;
  Fill(r, 9);
  r.Poll();
  ASSERT_EQ(r.BlocksSent(), 9);
  EXPECT_EQ(r.GetBytesPlayed(), 85536);

  r.Stop();
  r.Play();
  EXPECT_EQ(r.mPauses, 1);
  EXPECT_EQ(r.mResumes, 1);
  EXPECT_EQ(r.mPlays, 1) << "a paused voice resumes";
}

TEST(StreamReceiver, ACursorOutsideTheMemoryTwiceRunningRestartsTheVoice) {
  FakeReceiver r(2, false);
  while (!r.Ready()) {
    Fill(r, 1);
    r.Poll();
  }
  r.Play();
  r.mCursors = {5 * 16384, 100};
  r.Poll();
  EXPECT_EQ(r.mPauses, 0) << "one bad read is read again";
  r.mCursors = {-4, 9 * 16384};
  r.Poll();
  EXPECT_EQ(r.mPauses, 1);
  EXPECT_EQ(r.mResumes, 1);
}

TEST(StreamReceiver, ASlipReceiverRefillsOnlyTheBlockHalfAMemoryAway) {
  FakeReceiver r(6, true);
  while (!r.Ready()) {
    Fill(r, 1);
    r.Poll();
  }
  r.Play();
  size_t sent = r.mBlocks.size();
  for (int block : {0, 1, 2}) {
    r.mCursor = block * 16384;
    Fill(r, 2);
    r.Poll();
  }
  EXPECT_EQ(r.mBlocks.size(), sent) << "the cursor is never three blocks from block 0 yet";
  r.mCursor = 3 * 16384;
  r.Poll();
  ASSERT_EQ(r.mBlocks.size(), sent + 1);
  EXPECT_EQ(r.mBlocks.back(), 0);
}

TEST(StreamReceiver, AfterTheEndOfDataTheRingStaysFullOfSilence) {
  FakeReceiver r(2, false);
  std::vector<unsigned char> data(20000, 5);
  r.WriteData(data.data(), int(data.size()));
  r.EndData();
  EXPECT_EQ(r.BytesWriteable(), 0);
  r.EndData();
  EXPECT_EQ(r.BytesWriteable(), 0) << "a second end changes nothing";
  r.Poll();
  r.Poll();
  EXPECT_TRUE(r.Ready());
  EXPECT_EQ(r.mFirstBytes, (std::vector<unsigned char>{5, 5})) << "the data, then its end padded with silence";
  r.Play();
  for (int i = 0; i < 6; i++) {
    r.mCursor = (i + 1) % 2 * 16384;
    r.Poll();
    EXPECT_EQ(r.BytesWriteable(), 0);
  }
  EXPECT_EQ(r.mFirstBytes.back(), 0);
  EXPECT_EQ(r.BlocksSentSinceEndData(), 8);
}
