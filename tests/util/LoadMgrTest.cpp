/*
 * Drives the global load manager with fake loaders and checks the order of its queue, the time
 * budget of a poll and the choice of loader by extension. The fakes advance a manual clock by a
 * fixed cost, so the number of polls that fit a budget is exact. The later tests run real file
 * loaders over disc files and over streams that hold embedded data, whole or broken. The manager
 * outlives each test, so the fixture restores its period and checks that no loader is left
 * registered.
 */
#include "util/LoadMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/ChunkStream.h"
#include "util/FileLoader.h"
#include "util/MemMgr.h"
#include "util/MemStream.h"

namespace {
// A loader that takes `steps` polls, each costing `ms` of the manual clock.
class StepLoader : public Loader {
 public:
  // With the defaults a loader is done after its first poll and costs no clock time.
  StepLoader(const char* name, LoaderPos pos, int steps = 1, int ms = 0)
      : Loader(FilePath(name), pos), mSteps(steps), mMs(ms) {}
  bool IsLoaded() const override { return mPolls >= mSteps; }
  // The name is recorded on each poll, not on completion, so a loader of three steps appears three
  // times in sOrder.
  void PollLoading() override {
    mPolls++;
    sOrder.push_back(LoaderFile().c_str());
    if (mMs) OSAdvanceClock(OSMillisecondsToTicks(mMs));
  }
  int mPolls = 0;
  int mSteps;
  int mMs;
  // Shared by all instances and kept between tests, which is why SetUp clears it.
  static inline std::vector<std::string> sOrder;
};

Loader* MakeStep(const FilePath& file, LoaderPos pos) { return new StepLoader(file.c_str(), pos); }

std::vector<std::string> QueueNames() {
  std::vector<std::string> names;
  for (Loader* l : TheLoadMgr.Loading()) names.push_back(l->LoaderFile().c_str());
  return names;
}

class LoadMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    StepLoader::sOrder.clear();
    OSSetManualClock(true);
  }
  // Locals of the test body are destroyed before this runs, so a loader still listed here was
  // leaked by the test.
  void TearDown() override {
    OSSetManualClock(false);
    TheLoadMgr.SetPeriod(10.0f);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }
  TempDisc mDisc;
};
}  // namespace

TEST_F(LoadMgrTest, TheQueueIsOrderedByPosition) {
  // Traced: a; b a; b c a; b d c a; e b d c a. Queued loaders keep their order of arrival, while a
  // stacked one goes ahead of older stacked ones.
  StepLoader a("a", kLoadBack), b("b", kLoadQueued), c("c", kLoadStacked), d("d", kLoadQueued),
      e("e", kLoadFront);
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"e", "b", "d", "c", "a"}));
  StepLoader f("f", kLoadStacked);  // after the rearmost 0 or 1, before older stacked ones
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"e", "b", "d", "f", "c", "a"}));
  TheLoadMgr.SetPeriod(1e9f);
  TheLoadMgr.Poll();
  EXPECT_EQ(StepLoader::sOrder, (std::vector<std::string>{"e", "b", "d", "f", "c", "a"}));
  EXPECT_TRUE(TheLoadMgr.Loading().empty());
  EXPECT_EQ(TheLoadMgr.Loaders().size(), 6u);  // loaded loaders live until their owners delete them
}

TEST_F(LoadMgrTest, APollStopsOnceItsBudgetIsSpent) {
  // The third poll that overruns the budget also completes a, so the next Poll starts on b with a
  // fresh 10 ms and again gets three polls in.
  StepLoader a("a", kLoadBack, 3, 4), b("b", kLoadBack, 3, 4);
  TheLoadMgr.Poll();  // 4, 8, 12 ms: the third poll passes the 10 ms budget
  EXPECT_EQ(a.mPolls, 3);
  EXPECT_EQ(b.mPolls, 0);
  TheLoadMgr.Poll();
  EXPECT_EQ(b.mPolls, 3);
  // A suspended manager polls nothing, but a forced load still completes.
  StepLoader c("c", kLoadBack, 2), d("d", kLoadBack, 2);
  TheLoadMgr.SetPeriod(0);
  TheLoadMgr.Poll();
  EXPECT_EQ(c.mPolls, 0);
  TheLoadMgr.PollUntilLoaded(&d);  // c, ahead of it, finishes first
  EXPECT_TRUE(c.IsLoaded());
  EXPECT_TRUE(d.IsLoaded());
  // The forced load leaves the suspension in place: the period is still zero afterwards.
  EXPECT_EQ(TheLoadMgr.Period(), 0.0f);
}

TEST_F(LoadMgrTest, FactoriesByExtensionAndGetLoader) {
  TheLoadMgr.RegisterFactory("step", MakeStep);
  TheLoadMgr.RegisterFactory("step", nullptr);  // the first registration wins
  // The caller owns what AddLoader returns. Without the unique_ptr the loader would stay in the
  // manager's list and fail the check in TearDown.
  std::unique_ptr<Loader> step(TheLoadMgr.AddLoader(FilePath("x/y.step"), kLoadBack));
  EXPECT_NE(dynamic_cast<StepLoader*>(step.get()), nullptr);
  // "steps" merely begins with the registered "step". The whole extension has to match, and
  // without a match a plain FileLoader is made.
  std::unique_ptr<Loader> plain(TheLoadMgr.AddLoader(FilePath("x/y.steps"), kLoadBack));
  EXPECT_NE(dynamic_cast<FileLoader*>(plain.get()), nullptr);
  EXPECT_EQ(TheLoadMgr.AddLoader(FilePath(), kLoadBack), nullptr);
  // An existing loader is found whatever its position; a new one is loaded at once.
  EXPECT_EQ(TheLoadMgr.GetLoader(FilePath("x/y.step"), false), step.get());
  // With false the call is a lookup only, so an unknown path gives null and creates nothing.
  EXPECT_EQ(TheLoadMgr.GetLoader(FilePath("x/other.step"), false), nullptr);
  std::unique_ptr<Loader> made(TheLoadMgr.GetLoader(FilePath("x/other.step"), true));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsLoaded());
}

TEST_F(LoadMgrTest, FileLoadersReadWholeFiles) {
  std::string data(200000, 0);
  // 31 is odd, so the byte values repeat only every 256 positions; a piece read to the wrong place
  // shows unless it is off by a multiple of 256.
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 31);
  mDisc.Write("whole.bin", data);
  mDisc.Write("empty.bin", "");
  // Size alone can't tell an empty file from a missing one, as both report 0. The buffer does: it
  // is non-null for the empty file and null for the missing one.
  struct { const char* name; int size; bool buffer; } cases[] = {
      {"whole.bin", 200000, true}, {"empty.bin", 0, true}, {"missing.bin", 0, false}};
  for (auto& c : cases) {
    FileLoader l(FilePath(c.name), c.name, kLoadBack, 0, false, false, nullptr);
    TheLoadMgr.PollUntilLoaded(&l);
    ASSERT_TRUE(l.IsLoaded()) << c.name;
    // Starts at a value no case expects, so a GetBuffer that left it unwritten would fail the
    // check.
    int size = -1;
    char* buf = l.GetBuffer(&size);
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(buf != nullptr, c.buffer) << c.name;
    if (c.size > 0) { EXPECT_TRUE(std::string(buf, size_t(size)) == data); }
    // GetBuffer hands the buffer over to the caller, who frees it.
    MemFree(buf);
  }
}

TEST_F(LoadMgrTest, FileLoadersReadEmbeddedData) {
  MemStream s;
  FileLoader::SaveData(s, "embedded", 8);
  s << int32_t(1000);  // a second one whose length runs past the stream
  s.Seek(0, BinStream::kSeekBegin);
  // Both loaders read from s in turn. The first must be finished before the second begins, since
  // its read leaves the stream at the next length.
  FileLoader first(FilePath("a.bin"), "a.bin", kLoadFront, 0, true, false, &s);
  TheLoadMgr.PollUntilLoaded(&first);
  int size = 0;
  char* buf = first.GetBuffer(&size);
  EXPECT_EQ(std::string(buf, size_t(size)), "embedded");
  EXPECT_FALSE(first.Damaged());
  MemFree(buf);
  FileLoader second(FilePath("b.bin"), "b.bin", kLoadFront, 0, true, false, &s);
  TheLoadMgr.PollUntilLoaded(&second);
  EXPECT_TRUE(second.IsLoaded());
  EXPECT_EQ(second.GetSize(), 0);
  EXPECT_EQ(second.GetBuffer(nullptr), nullptr);
  EXPECT_TRUE(second.Damaged()) << "a length past the stream's end";
  MemStream negative;
  negative << int32_t(-5);
  negative.Seek(0, BinStream::kSeekBegin);
  FileLoader third(FilePath("c.bin"), "c.bin", kLoadFront, 0, true, false, &negative);
  TheLoadMgr.PollUntilLoaded(&third);
  EXPECT_TRUE(third.Damaged()) << "a negative length";
  // The same arguments but no stream, so the name is looked up on disc.
  FileLoader fromDisc(FilePath("missing.bin"), "missing.bin", kLoadFront, 0, true, false, nullptr);
  TheLoadMgr.PollUntilLoaded(&fromDisc);
  EXPECT_FALSE(fromDisc.Damaged()) << "only embedded data is damaged";
}

TEST_F(LoadMgrTest, AFileLoaderOnAStreamThatHasEndedStopsWithANotice) {
  // Unlike the overlong length above, here the stream ends exactly after its only record, so the
  // next loader finds no length to read.
  MemStream mem;
  FileLoader::SaveData(mem, "only", 4);
  mem.Seek(0, BinStream::kSeekBegin);
  {
    FileLoader first(FilePath("a.bin"), "a.bin", kLoadFront, 0, true, false, &mem);
    TheLoadMgr.PollUntilLoaded(&first);
    ASSERT_EQ(first.GetSize(), 4);
  }
  {
    // The block ends the writer's life before the same file is opened for reading.
    ChunkStream out("ended.vesk", ChunkStream::kWrite, 0x20000, true, kPlatformPC, false);
    FileLoader::SaveData(out, "only", 4);
  }
  ChunkStream chunks("ended.vesk", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  {
    FileLoader first(FilePath("c.bin"), "c.bin", kLoadFront, 0, true, false, &chunks);
    TheLoadMgr.PollUntilLoaded(&first);
    ASSERT_EQ(first.GetSize(), 4);
  }
  // Both streams have had their one record consumed by now. The catcher is made anew for each, so
  // a notice from the first can't satisfy the check on the second.
  for (BinStream* s : {static_cast<BinStream*>(&mem), static_cast<BinStream*>(&chunks)}) {
    NoticeCatcher notices;
    FileLoader next(FilePath("b.bin"), "b.bin", kLoadFront, 0, true, false, s);
    TheLoadMgr.PollUntilLoaded(&next);
    EXPECT_TRUE(next.IsLoaded());
    EXPECT_EQ(next.GetBuffer(nullptr), nullptr);
    EXPECT_TRUE(next.Damaged());
    EXPECT_TRUE(notices.Saw("b.bin")) << notices.Last();
  }
}

TEST_F(LoadMgrTest, ScriptFunctions) {
  TheLoadMgr.Init();
  EXPECT_EQ(DataVariable("sysplatform")->Int(), 5);
  EXPECT_EQ(DataVariable("edit_mode")->Int(), 0);
  // A script call is an array with the function's name first and its arguments after it. The
  // setter returns the period it replaced: 10 comes back and 25 is in force.
  DataArrayPtr set(DataNode(Symbol("set_loader_period")), DataNode(25.0f));
  EXPECT_EQ(DataFindFunc("set_loader_period")(set.Ptr()).Float(), 10.0f);
  EXPECT_EQ(TheLoadMgr.Period(), 25.0f);
  DataArrayPtr sym(DataNode(Symbol("sysplatform_sym")), DataNode(0));
  EXPECT_EQ(DataFindFunc("sysplatform_sym")(sym.Ptr()).Sym(), Symbol("wii"));
}
