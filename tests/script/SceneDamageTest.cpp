/*
 * Feeds damaged scene files to the directory loader and checks that each is refused with a notice
 * naming the file, and that no object stays alive. The fixture saves a small scene to memory and
 * works out where its fields lie, so that a test can change a chosen field or cut the bytes short
 * before writing them out and loading them. Further tests cover unknown classes, the compressed
 * container and a file embedded in another. The live count of SlowThing shows whether partly
 * loaded objects were cleaned up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/SceneTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/ChunkStream.h"
#include "util/MemStream.h"

namespace {
// A memory stream of the platform's cached form.
class SceneDamageCachedStream : public MemStream {
 public:
  bool Cached() const override { return true; }
};

// A scene saved as plain bytes, so that the tests can damage any field: the file then has no
// container header and is read as one plain chunk (little-endian, by its name).
class SceneDamageTest : public SceneTest {
 protected:
  // Saves one directory with three objects as the sample for the tests. Two of them are
  // SlowThings, so an undamaged load must bring the live count to 2.
  SceneDamageTest() {
    ObjectDir* d = MakeDir("d", {{"SlowThing", "a"}, {"SlowThing", "b"}, {"TestThing", "c"}});
    d->Find<TestThing>("c", false)->SetProperty(Symbol("list"), ListNode({DataNode(1), DataNode("two")}));
    MemStream s(true);
    DirLoader::SaveObjects(s, d);
    mGood.assign(s.Buffer(), size_t(s.BufferSize()));
    delete d;
    // Header: revision, class, name, two sizes, then the object count.
    mCountAt = 4 + 4 + 9 + 4 + 1 + 8;
    // Strings are stored as a four-byte length and their characters. The header thus puts the
    // count at 30 (4 + 13 + 5 + 8) and the object table at 34. The three entries take 13 + 5 bytes
    // each, 54 in all, so the records begin at 88.
    mRecordAt = mCountAt + 4;
    for (const char* e : {"SlowThing", "a", "SlowThing", "b", "TestThing", "c"}) mRecordAt += 4 + int(std::strlen(e));
  }

  // Writes the lowest byte first, the order of the saved sample. The unsigned cast keeps the shift
  // plain for negative values: -5 becomes FB FF FF FF. Four bytes must exist from the given
  // position on.
  static void Put32(std::string& bytes, int at, int32_t v) {
    for (int i = 0; i < 4; i++) bytes[size_t(at + i)] = char(uint32_t(v) >> (8 * i));
  }

  // Loads the bytes as a scene file; null when refused.
  ObjectDir* LoadBytes(const std::string& bytes) {
    Write("bad/d.vesk", bytes);
    return DirLoader::LoadObjects(FilePath("bad/d.vesk"), nullptr, nullptr);
  }

  std::string mGood;
  int mCountAt;
  int mRecordAt;
};
}  // namespace

TEST_F(SceneDamageTest, TheUndamagedBytesLoad) {
  ObjectDir* d = LoadBytes(mGood);
  ASSERT_NE(d, nullptr);
  // This gives the later checks for 0 their meaning: the same bytes, undamaged, do create
  // SlowThings.
  EXPECT_EQ(SlowThing::sLive, 2);
  EXPECT_NE(d->FindObject("c", false), nullptr);
  delete d;
}

TEST_F(SceneDamageTest, DamagedFilesAreRefusedWithANoticeAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The cuts fall inside different parts: an empty file, half a revision, the length of the
  // directory's name, the middle of the object count, the first record, the middle of the file and
  // the very last byte.
  for (size_t cut : {size_t(0), size_t(2), size_t(20), size_t(mCountAt + 2), size_t(mRecordAt + 30),
                     mGood.size() / 2, mGood.size() - 1}) {
    cases.push_back({"cut short", mGood.substr(0, cut)});
  }
  // Each case patches its own copy, so the damage does not add up from case to case.
  auto with = [&](int at, int32_t v) {
    std::string b = mGood;
    Put32(b, at, v);
    return b;
  };
  cases.push_back({"file revision 6", with(0, 6)});
  cases.push_back({"file revision 99", with(0, 99)});
  cases.push_back({"negative hash size", with(mCountAt - 8, -5)});
  cases.push_back({"huge string size", with(mCountAt - 4, 0x7FFFFFFF)});
  // The real count is 3. With 4 the loader takes record bytes for another table entry, and with 2
  // it takes the last entry for the start of the records, so both must end in a refusal.
  cases.push_back({"one object more", with(mCountAt, 4)});
  cases.push_back({"one object less", with(mCountAt, 2)});
  cases.push_back({"negative object count", with(mCountAt, -1)});
  cases.push_back({"huge object count", with(mCountAt, 0x7FFFFFF0)});
  cases.push_back({"directory record revision 99", with(mRecordAt, 99)});
  // After the record's revision and type part (revision, empty type): the viewport count.
  cases.push_back({"viewport count", with(mRecordAt + 12, 100000000)});
  cases.push_back({"negative viewports", with(mRecordAt + 12, -7)});
  // The filler is computed from the index, so a failure repeats with the same bytes on every run.
  std::string garbage(300, 0);
  for (size_t i = 0; i < garbage.size(); i++) garbage[i] = char(i * 131 + 7);
  cases.push_back({"garbage", garbage});
  // Here the header and the object table are valid, so the damage is met only once the loader
  // starts on the records.
  cases.push_back({"garbage after a good header", mGood.substr(0, size_t(mRecordAt)) + garbage});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeCatcher notices;
    EXPECT_EQ(LoadBytes(c.bytes), nullptr);
    EXPECT_GE(notices.Count(), 1);
    EXPECT_NE(notices.Last().find("bad/d.vesk"), std::string::npos) << notices.Last();
    // Objects created before the damage was found must be destroyed again, and the loader must
    // have taken itself off the manager's list.
    EXPECT_EQ(SlowThing::sLive, 0);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }
}

TEST_F(SceneDamageTest, AnObjectOfAnUnknownClassIsSkippedWithANotice) {
  std::string b = mGood;
  size_t at = b.find("SlowThing");
  ASSERT_NE(at, std::string::npos);
  // The new name has the same length, so the stored length and the positions after it still hold.
  // The first match is the class of object a, which is why only a goes missing.
  b.replace(at, 9, "SlowThinq");
  NoticeCatcher notices;
  ObjectDir* d = LoadBytes(b);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->FindObject("a", false), nullptr);
  EXPECT_NE(d->FindObject("b", false), nullptr);
  EXPECT_NE(d->FindObject("c", false), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_NE(notices.Last().find("bad/d.vesk"), std::string::npos) << notices.Last();
  EXPECT_NE(notices.Last().find("SlowThinq"), std::string::npos) << notices.Last();
  delete d;
  // A directory class nobody knows loads as a plain directory without its own record.
  b = mGood;
  // Again a name of equal length, this time for the directory's own class near the start of the
  // file.
  b.replace(b.find("ObjectDir"), 9, "ObjectDjr");
  d = LoadBytes(b);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ClassName(), Symbol("ObjectDir"));
  EXPECT_NE(d->FindObject("c", false), nullptr);
  delete d;
}

TEST_F(SceneDamageTest, ADamagedContainerIsRefused) {
  ObjectDir* d = MakeDir("d", {{"SlowThing", "a"}});
  Save(d, "bad/boxed.vesk", false);
  delete d;
  std::string good = Bytes("bad/boxed.vesk");
  // The changes below need a file that reaches past the container header, so a smaller one stops
  // the test here.
  ASSERT_GT(good.size(), size_t(ChunkStream::kHeaderSize));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string manyChunks = good, bigChunk = good, flipped = good;
  // The chunk count is at byte 8 and the first chunk's size at byte 16. The size is set to four
  // times the file's length, so it cannot be satisfied by what follows.
  Put32(manyChunks, 8, 600);
  Put32(bigChunk, 16, int32_t(good.size()) * 4);
  // An exclusive or with a nonzero value is certain to change the byte. It lies near the end, in
  // the compressed data, so the header still looks right.
  flipped[good.size() - 3] = char(flipped[good.size() - 3] ^ 0x5A);
  const Case cases[] = {{"cut short", good.substr(0, good.size() - 10)},
                        {"header cut short", good.substr(0, 100)},
                        {"too many chunks", manyChunks},
                        {"a chunk larger than the file", bigChunk},
                        {"damaged deflate data", flipped}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad/boxed.vesk", c.bytes);
    NoticeCatcher notices;
    EXPECT_EQ(DirLoader::LoadObjects(FilePath("bad/boxed.vesk"), nullptr, nullptr), nullptr);
    EXPECT_NE(notices.Last().find("bad/boxed.vesk"), std::string::npos) << notices.Last();
    EXPECT_EQ(SlowThing::sLive, 0);
  }
}

// An embedded file that turns out damaged ends its parent's load too: the parent cannot know
// where the embedded file's bytes end.
TEST_F(SceneDamageTest, ADamagedEmbeddedFileEndsItsParentsLoad) {
  ObjectDir* inl = MakeDir("inl", {{"SlowThing", "i1"}});
  // This property marks the directory to be written into the file of a parent that refers to it,
  // in place of being loaded from its own file.
  inl->SetProperty(Symbol("inline_subdir"), DataNode(1));
  Save(inl, "emb/inl.vesk", false);
  delete inl;
  ObjectDir* parent = MakeDir("parent", {{"SlowThing", "p1"}});
  parent->InsertProperty(DataArrayPtr(S("subdirs"), DataNode(0)).Ptr(), DataNode("emb/inl.vesk"));
  // Cache mode is a setting shared by all saves, so it is on only for the parent's save and
  // switched off again before anything else runs.
  DirLoader::SetCacheMode(true);
  SceneDamageCachedStream cached;
  {
    FilePathTracker root("emb");
    DirLoader::SaveObjects(cached, parent);
  }
  DirLoader::SetCacheMode(false);
  delete parent;
  std::string bytes(cached.Buffer(), size_t(cached.BufferSize()));
  // The embedded file's revision follows the parent's record fields; make it 6.
  size_t embedded = bytes.find(BE32(25), 4);
  // The search started at byte 4 to pass over the parent's own revision, which has the same value
  // at the very beginning. The replacement is also four bytes long, so nothing after it moves.
  ASSERT_NE(embedded, std::string::npos);
  bytes.replace(embedded, 4, BE32(6));
  SceneDamageCachedStream in;
  in.Write(bytes.data(), int(bytes.size()));
  // Writing leaves the position at the end, so the stream has to be rewound before the loader
  // reads it.
  in.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  // The bytes come from the stream passed in; the path gives the load its name.
  EXPECT_EQ(DirLoader::LoadObjects(FilePath("emb/parent.vesk"), nullptr, &in), nullptr);
  EXPECT_GE(notices.Count(), 2);
  // Neither the embedded object nor the parent's own one may be left alive.
  EXPECT_EQ(SlowThing::sLive, 0);
}
