// The stream player and the store's previews: a stream begins once ready, at its volume under the
// master volume, looping by a jump at its end, a stereo pair left and right, pauses and lets go of
// a stream that ends; previews download one at a time in the order asked for, each path queued
// once, and the preview under the cursor plays from the cache 1.5 UI seconds after it is there,
// looped, at -3 dB.
#include "StorePanelFixture.h"

#include <map>

#include "audio/Faders.h"
#include "audio/StreamNull.h"
#include "audio/Synth.h"
#include "frontend/StreamPlayer.h"
#include "frontend/store/StorePreviewMgr.h"
#include "support/NoticeCatcher.h"
#include "util/MemMgr.h"

namespace {
// A stream whose readiness the test sets, recording what is asked of it.
class TestStream : public StreamNull {
 public:
  TestStream() : StreamNull(0.0f) {}
  // Lets a test see that the player deleted its stream, since the stream itself cannot be asked
  // any more.
  ~TestStream() override { (*sDeleted)++; }
  bool IsReady() override { return mReady; }
  void SetJump(float from, float to, const char*) override {
    mJumpFrom = from;
    mJumpTo = to;
    mJumps++;
  }
  int GetNumChannels() override { return mChannels; }
  void SetPan(int chan, float pan) override { mPans[chan] = pan; }
  bool mReady = false;
  // The target starts at -1, so the check for a jump to 0 cannot pass unless SetJump was called.
  float mJumpFrom = 0, mJumpTo = -1;
  int mJumps = 0;
  int mChannels = 0;
  // Holds only the channels SetPan was called for; an empty map means that no pan was set at all.
  std::map<int, float> mPans;
  // Streams are made inside the synth, so they reach the counter through a static pointer. It must
  // point to a live counter before any stream is destroyed, and both fixtures set it.
  static int* sDeleted;
};
int* TestStream::sDeleted = nullptr;

// Streams keep their levels in faders made by class name.
void RegisterFaders() { Cvn::Object::RegisterFactory(Fader::StaticClassName(), Fader::NewObject); }

// A synth whose streams are TestStreams; it keeps the last one made and what it was made of.
class TestSynth : public Synth {
 public:
  // The stream belongs to the caller. mLast only looks at it, and dangles as soon as the player
  // lets the stream go.
  Stream* NewStream(const char* name, float, float, bool, bool) override {
    mName = name;
    return mLast = new TestStream;
  }
  Stream* NewBufStream(const void* data, int bytes, Symbol ext, float) override {
    // Copied, so that a test can compare the bytes without depending on how long the player keeps
    // its buffer.
    mBytes = std::string(static_cast<const char*>(data), size_t(bytes));
    mExt = ext.Str();
    return mLast = new TestStream;
  }
  // Null until a first stream is made, which is how a test shows that a preview was never played.
  TestStream* mLast = nullptr;
  std::string mName, mBytes, mExt;
};

class StreamPlayerTest : public testing::Test {
 protected:
  StreamPlayerTest() : mConfig("(synth (mics 0)) (objects (SynthFader (types)))"), mOldSynth(TheSynth) {
    RegisterFaders();
    TheSynth = &mSynth;
    TestStream::sDeleted = &mDeleted;
  }
  // The global must not go on pointing at mSynth, which is destroyed with the fixture.
  ~StreamPlayerTest() override { TheSynth = mOldSynth; }
  // Declared before mSynth, so the configuration is in place while the synth is built and is taken
  // down only after it.
  ScopedConfig mConfig;
  TestSynth mSynth;
  Synth* mOldSynth;
  int mDeleted = 0;
};
}  // namespace

TEST_F(StreamPlayerTest, AStreamBeginsOnceReadyLoopingByAJumpAndAnEndedOneIsLetGo) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    StreamPlayer player;
    // With the master volume at 0.5, the stream's own -4.0 ends up as -2.0 in its _default fader.
    player.Handle(Message("set_volume", 0.5f), true);
    player.PlayFile("songs/preview.bik", -4.0f, 99.0f, loop);
    EXPECT_EQ(mSynth.mName, "songs/preview.bik");
    TestStream* s = mSynth.mLast;
    // Poll is what starts a stream. One that is not ready is passed over and tried again at the
    // next Poll.
    player.Poll();
    EXPECT_FALSE(s->IsPlaying()) << "not before it is ready";
    s->mReady = true;
    player.Poll();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FLOAT_EQ(s->Faders().FindLocal("_default", true)->mVal, -2.0f) << "its volume times the master volume";
    EXPECT_EQ(s->mJumps, loop ? 1 : 0);
    if (loop) {
      // The loop is a jump from the stream's end to 0, set once as it begins, so the player need
      // not restart it.
      EXPECT_EQ(s->mJumpFrom, Stream::kStreamEnd);
      EXPECT_EQ(s->mJumpTo, 0.0f);
    }
    // It stops and is no longer ready: over, and let go.
    int deleted = mDeleted;
    // Over means both stopped and no longer ready. The next Poll then deletes the stream, after
    // which s must not be used.
    s->Stop();
    s->mReady = false;
    player.Poll();
    EXPECT_FALSE(player.HasStream());
    EXPECT_EQ(mDeleted, deleted + 1);
  }
}

TEST_F(StreamPlayerTest, ATwoChannelStreamPlaysLeftAndRight) {
  // Only a pair is panned, channel 0 hard left and channel 1 hard right. For one channel or six,
  // SetPan is never called and the map stays empty.
  const struct {
    int channels;
    std::map<int, float> pans;
  } cases[] = {{1, {}}, {2, {{0, -1.0f}, {1, 1.0f}}}, {6, {}}};
  for (const auto& c : cases) {
    StreamPlayer player;
    player.PlayFile("previews/x.bik", 0.0f, 0.0f, true);
    TestStream* s = mSynth.mLast;
    // Set before the stream is ready, since the pans are set as it begins.
    s->mChannels = c.channels;
    s->mReady = true;
    player.Poll();
    EXPECT_EQ(s->mPans, c.pans) << c.channels << " channels";
  }
}

TEST_F(StreamPlayerTest, PausingStopsTheStreamUntilUnpausedAndABufferIsOwnedByThePlayer) {
  StreamPlayer player;
  // The player takes the block over, so it comes from MemAlloc and the test never frees it. It has
  // no terminating zero; the length goes with it.
  char* block = static_cast<char*>(MemAlloc(4));
  std::memcpy(block, "bink", 4);
  player.PlayBuf(block, 4, "bik", -3.0f, 0.0f, true);
  EXPECT_EQ(mSynth.mBytes, "bink");
  EXPECT_EQ(mSynth.mExt, "bik");
  TestStream* s = mSynth.mLast;
  s->mReady = true;
  player.Poll();
  ASSERT_TRUE(player.IsPlaying());
  // Pausing stops the stream at once, without a Poll, and the polls that follow must not start it
  // again.
  player.SetPaused(true);
  EXPECT_FALSE(s->IsPlaying());
  for (int i = 0; i < 3; i++) player.Poll();
  EXPECT_FALSE(s->IsPlaying()) << "nothing while paused";
  player.SetPaused(false);
  player.Poll();
  EXPECT_TRUE(s->IsPlaying());
  // Starting again after the pause does not repeat the setup, or there would be a second jump.
  EXPECT_EQ(s->mJumps, 1) << "set up once";
  player.StopPlaying();
  EXPECT_FALSE(player.HasStream());
}

namespace {
class StorePreviewTest : public StorePanelTest {
 protected:
  void SetUp() override {
    StorePanelTest::SetUp();
    RegisterFaders();
    mOldSynth = TheSynth;
    // Replaced before the panel loads, so that whatever the store plays is a TestStream.
    TheSynth = &mSynth;
    TestStream::sDeleted = &mDeleted;
    for (const char* p : {"previews/one.bik", "previews/two.bik", "previews/three.bik"}) {
      // Each preview's content names its own path, so the bytes handed to the synth tell which one
      // is played.
      mStore.Write(p, std::string("BIKi preview of ") + p);
    }
    ASSERT_TRUE(LoadPanel());
    mPreviews = mPanel.PreviewMgr();
    ASSERT_NE(mPreviews, nullptr);
  }
  void TearDown() override {
    // The base class's teardown runs while TheSynth is still mSynth; the old synth comes back only
    // after it.
    StorePanelTest::TearDown();
    TheSynth = mOldSynth;
  }
  // Without a path the message carries no argument, as clear_current_preview needs.
  DataNode Send(const char* msg, const char* path = nullptr) {
    return path ? mPreviews->Handle(Message(msg, path), true) : mPreviews->Handle(Message(msg), true);
  }
  // Frames at the UI time until the queue and the loader are empty.
  bool DownloadsDone(float uiSeconds) {
    // The UI time is set to the same value in each frame, so a delay that starts during the
    // downloads starts at a known time. Waiting for both covers the file being fetched and those
    // still queued.
    return FramesUntil([this, uiSeconds] {
      TheTaskMgr.SetUISeconds(uiSeconds, false);
      mPanel.Poll();
      return !mPreviews->Loader() && mPreviews->DownloadQueue().empty();
    });
  }
  // One Poll at an exact UI time, for checks on either side of a limit.
  void At(float seconds) {
    TheTaskMgr.SetUISeconds(seconds, false);
    mPanel.Poll();
  }

  TestSynth mSynth;
  Synth* mOldSynth = nullptr;
  int mDeleted = 0;
  StorePreviewMgr* mPreviews = nullptr;
};
}  // namespace

TEST_F(StorePreviewTest, DownloadsRunOneAtATimeInOrderAndEachPathIsQueuedOnce) {
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("store_preview_mgr", false), mPreviews);
  // Four requests, one of them a repeat, leave three in the queue.
  for (const char* p : {"previews/one.bik", "previews/two.bik", "previews/one.bik", "previews/three.bik"}) {
    Send("download_preview_file", p);
  }
  EXPECT_EQ(mPreviews->DownloadQueue().size(), 3u);
  // A file that is only waiting in the queue counts as downloading too.
  EXPECT_EQ(Send("is_downloading_file", "previews/two.bik").Int(), 1);
  EXPECT_EQ(Send("allow_preview_download", "previews/two.bik").Int(), 0) << "already queued";
  // Allowed without asking the server, as the list of requests below shows: only the queue and the
  // cache are looked at.
  EXPECT_EQ(Send("allow_preview_download", "previews/other.bik").Int(), 1);
  ASSERT_TRUE(DownloadsDone(0.0f));
  EXPECT_EQ(Server().Paths(),
            (std::vector<std::string>{"/catalogue.txt", "/previews/one.bik", "/previews/two.bik", "/previews/three.bik"}));
  EXPECT_EQ(Send("allow_preview_download", "previews/one.bik").Int(), 0) << "the cache has it";
  // A file the cache already holds is not queued a second time.
  Send("download_preview_file", "previews/one.bik");
  EXPECT_TRUE(mPreviews->DownloadQueue().empty());
}

TEST_F(StorePreviewTest, ThePreviewPlaysLoopedOneAndAHalfSecondsAfterItsDownload) {
  Send("set_current_preview_file", "previews/two.bik");
  Send("download_preview_file", "previews/two.bik");
  At(1.0f);
  EXPECT_FALSE(mPreviews->DelayRunning()) << "silent while it downloads";
  // The download ends at UI time 10, so the delay of 1.5 runs out at 11.5. At exactly 11.5 the
  // preview is still silent; at 11.51 it plays.
  ASSERT_TRUE(DownloadsDone(10.0f));
  EXPECT_TRUE(mPreviews->DelayRunning()) << "the delay runs from the download's end";
  const struct {
    float t;
    bool playing;
  } steps[] = {{10.5f, false}, {11.5f, false}, {11.51f, true}, {20.0f, true}};
  for (const auto& s : steps) {
    At(s.t);
    // Playing turns true once the stream has been handed to the player, although that stream is
    // not ready until the test says so further down.
    EXPECT_EQ(mPreviews->Playing(), s.playing) << s.t;
  }
  EXPECT_EQ(mSynth.mBytes, "BIKi preview of previews/two.bik");
  EXPECT_EQ(mSynth.mExt, "bik");
  StreamPlayer* player = mPreviews->Player();
  EXPECT_TRUE(player->Looping());
  EXPECT_FLOAT_EQ(player->Volume(), -3.0f);
  mSynth.mLast->mReady = true;
  At(20.1f);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(mSynth.mLast->mJumps, 1);
  // The same preview again changes nothing; another starts its own delay; clearing stops it.
  Send("set_current_preview_file", "previews/two.bik");
  EXPECT_TRUE(player->IsPlaying());
  // Clearing stops the stream at once, without a Poll. Clearing again with nothing current changes
  // nothing.
  Send("clear_current_preview");
  EXPECT_FALSE(player->HasStream());
  EXPECT_TRUE(mPreviews->CurrentPreviewFile().empty());
  Send("clear_current_preview");
  EXPECT_FALSE(player->HasStream());
}

TEST_F(StorePreviewTest, APreviewTooLargeToHoldPlaysNothingAndAFailedDownloadIsTheStoresError) {
  // One byte over the limit. The file still downloads; it is refused when it is to be played.
  mStore.Write("previews/huge.bik", std::string(StorePreviewMgr::kMaxPreviewBytes + 1, 'b'));
  Send("set_current_preview_file", "previews/huge.bik");
  Send("download_preview_file", "previews/huge.bik");
  ASSERT_TRUE(DownloadsDone(0.0f));
  NoticeCatcher notices;
  At(1.0f);
  // The downloads ended at UI time 0, so 2.0 is past the delay and a preview of allowed size would
  // play by now.
  At(2.0f);
  EXPECT_FALSE(mPreviews->Playing());
  EXPECT_EQ(mSynth.mLast, nullptr) << "no stream was made of it";
  EXPECT_TRUE(notices.Saw("is not played"));
  EXPECT_TRUE(mPanel.LoadOk());
  Send("download_preview_file", "previews/missing.bik");
  // A download that fails is treated more strictly than a preview that is too large: the panel
  // itself fails, with the same error 5 as for a missing catalogue.
  ASSERT_TRUE(FramesUntil([this] {
    mPanel.Poll();
    return !mPanel.LoadOk();
  }));
  EXPECT_EQ(ShownError(), 5);
}
