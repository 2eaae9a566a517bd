/*
 * Builds a small sound bank of nested groups and a wait, keeps its saved bytes in memory, and
 * loads them back from a temporary disc, whole or damaged. The fixture's constructor makes the
 * good bytes once per test; With() swaps one run of them for another, and LoadBytes() writes the
 * result out and loads it. The intact bank must come back with its tree and register with the
 * synth. Each damaged one must be refused with a notice and leave no bank, loader or revision
 * behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/AudioTestUtil.h"
#include "audio/GroupSeq.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// A sound bank saved as plain bytes (little-endian, read as one plain chunk), so that the tests
// can damage any field of it.
class BankSceneTest : public AudioTest {
 protected:
  // Cache mode is static, so the old value is kept here and put back by the destructor.
  BankSceneTest() : mOldCache(DirLoader::CacheMode()) {
    DirLoader::SetCacheMode(false);
    SynthDir* d = new SynthDir;
    d->SetName("crowd", d);
    auto make = [&](const char* cls, const char* name) {
      Cvn::Object* o = Cvn::Object::NewObject(Symbol(cls));
      o->SetName(name, d);
      return dynamic_cast<Sequence*>(o);
    };
    // Names of two letters let one stand in for another without moving a byte behind it, as the
    // last damage case does with cc and ga.
    WaitSeq* gap = dynamic_cast<WaitSeq*>(make("WaitSeq", "cc"));
    gap->mAvgWaitSecs = 1234.5f;  // a value the tests find the record by
    auto* outer = dynamic_cast<GroupSeq*>(make("SerialGroupSeq", "ga"));
    auto* inner = dynamic_cast<GroupSeq*>(make("RandomGroupSeq", "gb"));
    inner->AddChild(gap);
    outer->AddChild(inner);
    // The flag makes the stream little-endian, which the runs built with LE32() rely on.
    MemStream s(true);
    DirLoader::SaveObjects(s, d);
    mGood.assign(s.Buffer(), size_t(s.BufferSize()));
    delete d;
  }
  ~BankSceneTest() override {
    // A refused load must not leave its loader waiting either, so this is checked after every
    // test.
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
    DirLoader::SetCacheMode(mOldCache);
  }

  ObjectDir* LoadBytes(const std::string& bytes) {
    mDisc.Write("sfx/crowd.vesk", bytes);
    return DirLoader::LoadObjects(FilePath("sfx/crowd.vesk"), nullptr, nullptr);
  }
  // The bytes with the first run of from replaced by to (of the same length).
  std::string With(const std::string& from, const std::string& to) const {
    // If the run is missing, at + 1 wraps to 0 and the second search finds nothing too, so only
    // the first check fails and the bytes come back unchanged.
    size_t at = mGood.find(from);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(mGood.find(from, at + 1), std::string::npos) << "the run must be unique";
    std::string b = mGood;
    if (at != std::string::npos) b.replace(at, from.size(), to);
    return b;
  }
  static std::string LE32(int32_t v) {
    std::string b(4, '\0');
    // The shift is done on an unsigned value, so negative numbers work too: 258 gives the bytes 2,
    // 1, 0, 0.
    for (int i = 0; i < 4; i++) b[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return b;
  }
  static std::string LEFloat(float f) {
    int32_t v = 0;
    std::memcpy(&v, &f, 4);
    return LE32(v);
  }

  TempDisc mDisc;
  std::string mGood;
  bool mOldCache;
};
}  // namespace

TEST_F(BankSceneTest, ABankOfSequencesLoadsWithItsGroupsChildren) {
  ObjectDir* d = LoadBytes(mGood);
  ASSERT_NE(dynamic_cast<SynthDir*>(d), nullptr);
  auto* outer = d->Find<SerialGroupSeq>("ga", false);
  auto* inner = d->Find<RandomGroupSeq>("gb", false);
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(outer->Children().front(), inner);
  EXPECT_EQ(inner->Children().front(), d->Find<WaitSeq>("cc", false));
  EXPECT_EQ(d->Find<WaitSeq>("cc", false)->mAvgWaitSecs, 1234.5f);
  EXPECT_EQ(TheSynth->FindBank("crowd", false), d) << "a loaded bank registers itself";
  EXPECT_EQ(Send(TheSynth, {S("find"), S("gb")}).GetObj(), inner);
  delete d;
  EXPECT_EQ(TheSynth->FindBank("crowd", false), nullptr);
}

TEST_F(BankSceneTest, DamagedSequencesRefuseTheSceneFileWithANotice) {
  // The wait's record: its revision 2, the sequence block's revision 2, six floats and a flag,
  // then the wait.
  std::string waitTail = std::string(1, '\1') + LEFloat(1234.5f);
  // The whole run is 8 bytes of revisions, 24 of zero floats, the flag byte and 4 of wait time, 37
  // in all; the odd wait time is what makes it unique.
  std::string waitRevs = LE32(2) + LE32(2);
  struct Case {
    const char* name;
    std::string bytes;
    const char* notice;
  };
  // A name is saved as its length and its letters, so LE32(1) + LE32(2) + "cc" is a list of one
  // child called cc.
  const Case cases[] = {
      {"a wait from a later program", With(waitRevs + std::string(24, '\0') + waitTail,
                                           LE32(3) + LE32(2) + std::string(24, '\0') + waitTail),
       "WaitSeq revision 3 is not one this program reads"},
      {"a sequence block from a later program", With(waitRevs + std::string(24, '\0') + waitTail,
                                                     LE32(2) + LE32(9) + std::string(24, '\0') + waitTail),
       "WaitSeq revision 9 is not one this program reads"},
      // gb's only child cc becomes ga, which holds gb: the groups would contain each other.
      {"groups that contain each other", With(LE32(1) + LE32(2) + "cc", LE32(1) + LE32(2) + "ga"),
       "makes the group contain itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new catcher for each case, so that a notice from an earlier one cannot satisfy this check.
    NoticeCatcher notices;
    EXPECT_EQ(LoadBytes(c.bytes), nullptr);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
  }
  // The one bank left is the fixture's own.
  EXPECT_TRUE(TheSynth->Banks().size() == 1) << "a refused bank is gone again";
}
