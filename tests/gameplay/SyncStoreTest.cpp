// The sync store: the frame's sends (to everyone, to users who joined), the three messages byte
// for byte, and what a console does with a form another one sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/NetBytes.h"
#include "gameplay/SeatingFixture.h"
#include "gameplay/SyncStore.h"
#include "gameplay/Synchronizable.h"
#include "support/NoticeCatcher.h"

namespace {

// Four one-byte parts, a bit each; what it was told is kept.
class Parts : public Synchronizable {
 public:
  // The tag decides publication: an object built with an empty tag stays out of
  // Synchronizable::All() until AddSyncObj gives it one.
  explicit Parts(const char* tag) : Synchronizable(tag) {}
  void SyncSave(BinStream& s, unsigned int bits) const override {
    // The chosen parts go out in ascending bit order with no index of their own, so the reader
    // needs the same mask: mask 5 writes parts 0 and 2, the bytes 0a 0c.
    for (int i = 0; i < 4; i++) {
      if (bits & (1u << i)) s << uint8_t(mPart[i]);
    }
  }
  void SyncLoad(BinStream& s, unsigned int bits) override {
    // The sender has to be noted during the load, since SyncSender() is back at -1 once the
    // message has been handled.
    mLoadedFrom = SyncSender();
    for (int i = 0; i < 4; i++) {
      // Parts whose bit is clear keep their value, which lets a partial form update the object in
      // place.
      if (bits & (1u << i)) s >> mPart[i];
    }
  }
  bool HasSyncPermission() const override { return mPermission; }
  void OnSynchronizing(unsigned int bits) override { mSynchronizing.push_back(bits); }
  void OnSynchronized(unsigned int bits) override { mSynchronized.push_back(bits); }

  uint8_t mPart[4] = {10, 11, 12, 13};
  bool mPermission = true;
  // Starts at -2 so that an object never loaded differs from one loaded with no sender, which
  // would leave -1.
  int mLoadedFrom = -2;
  std::vector<unsigned int> mSynchronizing, mSynchronized;
};

class SyncStoreTest : public Seating {
 protected:
  // What a SyncObjMsg sent in the frame carries: to whom, its mask and its data.
  struct Obj {
    // Null when the message went to everyone.
    const User* to;
    unsigned int mask;
    std::string data;
  };
  std::vector<Obj> SentObjs() const {
    std::vector<Obj> out;
    for (const SessionDouble::Sent& s : mSession.mSent) {
      // Checked before the name filter, so a message of another kind must be reliable too.
      EXPECT_EQ(s.type, kReliablePacket);
      if (s.name != "SyncObjMsg") continue;
      SyncObjMsg m = SessionDouble::Read<SyncObjMsg>(s);
      out.push_back(Obj{s.to, m.GetMask(), HexBytes(m.GetData().data(), int(m.GetData().size()))});
    }
    return out;
  }
  void Receive(const std::string& hex, int station) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    SyncObjMsg msg;
    // A failed assertion leaves only this helper, before the dispatch; the calling test runs on.
    ASSERT_TRUE(LoadsWhole(msg, bytes));
    // The station is not among the bytes, so it is set by hand before the dispatch that hands it
    // on to the object.
    msg.SetSender(station);
    msg.Dispatch();
  }

  // Outlives the Parts objects of a test, which are locals of the test body and are destroyed
  // before the fixture's members.
  SyncStore mStore;
};

TEST_F(SyncStoreTest, TheRegistrationTakesCodesZeroToTwo) {
  EXPECT_EQ(SyncObjMsg::StaticByteCode(), 0);
  EXPECT_EQ(SyncUserMsg::StaticByteCode(), 1);
  EXPECT_EQ(SyncAllMsg::StaticByteCode(), 2);
  EXPECT_TRUE(TheNetMessageFactory.IsRegistered(2));
  EXPECT_EQ(TheSyncStore, &mStore);
}

TEST_F(SyncStoreTest, OneFrameSendsTheMarksOfTheFrameOnceToEveryoneAndTheRestToANewcomer) {
  Parts p("parts");
  // The newcomer must be in the session, or the poll would drop it without a message.
  Join(Remote(0));
  struct Case {
    const char* what;
    unsigned int dirty;
    bool newcomer;
    std::vector<std::pair<bool, unsigned int>> sent;  // (to the newcomer, mask), in order
  } cases[] = {
      {"two marks in a frame", 4 | 1, false, {{false, 5}}},
      {"a newcomer while nothing else is marked", 0, true, {{true, 0xFFFFFFFFu}}},
      {"a newcomer and the marks", 2, true, {{true, ~2u}, {false, 2}}},
      {"everything marked: the newcomer needs nothing of its own", 0xFFFFFFFFu, true, {{false, 0xFFFFFFFFu}}},
  };
  // The cases share one object, so each relies on the poll before it having cleared the marks and
  // the list of newcomers.
  for (const Case& c : cases) {
    mSession.mSent.clear();
    p.mSynchronizing.clear();
    p.SetSyncDirty(c.dirty);
    if (c.newcomer) mStore.SyncUser(Remote(0));
    mStore.Poll();
    std::vector<Obj> sent = SentObjs();
    ASSERT_EQ(sent.size(), c.sent.size()) << c.what;
    // The newcomer's message comes first and leaves out what everyone is about to get: with mark 2
    // it carries ~2u, then the broadcast carries 2, so no part reaches it twice.
    for (size_t i = 0; i < sent.size(); i++) {
      EXPECT_EQ(sent[i].to, c.sent[i].first ? Remote(0) : nullptr) << c.what;
      EXPECT_EQ(sent[i].mask, c.sent[i].second) << c.what;
    }
    // OnSynchronizing is told of the marks sent to everyone, once a frame; a send to a newcomer
    // alone does not call it.
    EXPECT_EQ(p.mSynchronizing, c.dirty ? std::vector<unsigned int>{c.dirty} : std::vector<unsigned int>{}) << c.what;
    EXPECT_EQ(p.GetSyncDirty(), 0u) << c.what;
    EXPECT_EQ(p.NumDirtyUsers(), 0u) << c.what;
  }
  // The first case's data holds the parts 0 and 2 only.
  mSession.mSent.clear();
  p.SetSyncDirty(5);
  mStore.Poll();
  EXPECT_EQ(SentObjs()[0].data, "0a0c");
}

TEST_F(SyncStoreTest, NothingGoesWithoutPermissionOrToAUserNoLongerInTheSession) {
  Parts p("parts");
  // A newcomer who left before the frame is dropped without a message.
  mStore.SyncUser(Remote(1));
  mStore.Poll();
  EXPECT_TRUE(mSession.mSent.empty());
  EXPECT_EQ(p.NumDirtyUsers(), 0u);
  // Without permission nothing is marked, nor does a newcomer join the object's list.
  p.mPermission = false;
  p.SetSyncDirty(1);
  // Now that the user is in the session, only the missing permission can keep it off the object's
  // list.
  Join(Remote(1));
  mStore.SyncUser(Remote(1));
  mStore.SyncAllUsers();
  EXPECT_EQ(p.GetSyncDirty(), 0u);
  EXPECT_EQ(p.NumDirtyUsers(), 0u);
  // Permission lost between the mark and the frame: the marks go, unsent.
  p.mPermission = true;
  p.SetSyncDirty(1);
  p.mPermission = false;
  // Permission is asked again at the poll, and the marks are cleared even though nothing is sent.
  mStore.Poll();
  EXPECT_TRUE(mSession.mSent.empty());
  EXPECT_EQ(p.GetSyncDirty(), 0u);
  EXPECT_TRUE(p.mSynchronizing.empty());
}

TEST_F(SyncStoreTest, TheMessagesAreByteExact) {
  Parts p("ab");
  SyncObjMsg obj(String("ab"), 3, &p);
  // Tag length, tag, mask, data length, data, with the numbers as four bytes, high byte first.
  // Mask 3 picks parts 0 and 1, hence 0a0b.
  EXPECT_EQ(SavedHex(obj), "00000002" "6162" "00000003" "00000002" "0a0b");
  SyncUserMsg user(Remote(0));
  std::string guid = SavedHex(user);
  EXPECT_EQ(guid.size(), 40u);
  EXPECT_EQ(guid.substr(0, 8), "00000001");
  SyncAllMsg all;
  EXPECT_EQ(SavedHex(all), "");
  // Bit 4 has no part behind it, so it adds no data, yet the mask is printed whole and in hex.
  SyncObjMsg printed(String("ab"), 0x1f, &p);
  String text;
  printed.Print(text);
  EXPECT_STREQ(text.c_str(), "SyncObj tag = ab, dirtyMask = 1f\n");
}

TEST_F(SyncStoreTest, AFormFromAnotherConsoleLoadsIntoTheObjectOfItsTag) {
  Parts p("ab");
  // An object this console is in charge of would raise the notice tested further down.
  p.mPermission = false;
  NoticeCatcher notices;
  // Mask 5 with the bytes 01 02 sets part 0 to 1 and part 2 to 2; parts 1 and 3 are not touched.
  Receive("00000002" "6162" "00000005" "00000002" "0102", 77);
  EXPECT_EQ(p.mPart[0], 1);
  EXPECT_EQ(p.mPart[2], 2);
  EXPECT_EQ(p.mLoadedFrom, 77);
  EXPECT_EQ(p.SyncSender(), -1);
  EXPECT_EQ(p.mSynchronized, std::vector<unsigned int>{5});
  EXPECT_TRUE(p.mSynchronizing.empty());
  EXPECT_EQ(notices.Count(), 0);
  // An unknown tag (an object this console has not made yet) is ignored.
  Receive("00000002" "7a7a" "00000001" "00000001" "09", 77);
  EXPECT_EQ(notices.Count(), 0);
  // Two consoles in charge: reported, applied all the same.
  p.mPermission = true;
  Receive("00000002" "6162" "00000002" "00000001" "09", 78);
  EXPECT_EQ(p.mPart[1], 9);
  EXPECT_TRUE(notices.Saw("Obj ab has sync permission on multiple machines!"));
}

TEST_F(SyncStoreTest, AFormLongerThanItsBytesOrItsBoundsIsRefused) {
  struct Case {
    const char* what;
    std::string hex;
  } cases[] = {
      {"a length past the bytes", "00000002" "6162" "00000001" "00000009" "01"},
      {"a tag past the bytes", "000000ff" "6162"},
      {"a tag past its bound", "00000041" + std::string(130, '6') + "0000000100000000"},
      {"data past its bound", "00000002" "6162" "00000001" "00008001"},
  };
  // The tag of 0x41, or 65, characters comes with all its 65 bytes, so its length alone must get
  // it refused.
  for (const Case& c : cases) {
    std::string bytes;
    for (size_t i = 0; i + 1 < c.hex.size(); i += 2) bytes += char(std::stoi(c.hex.substr(i, 2), nullptr, 16));
    SyncObjMsg msg;
    EXPECT_FALSE(LoadsWhole(msg, bytes)) << c.what;
  }
}

TEST_F(SyncStoreTest, AJoinersNoticesMakeTheObjectsInChargeGoWholeAtTheNextFrame) {
  Parts mine("mine");
  Parts theirs("theirs");
  theirs.mPermission = false;
  Join(Remote(2));
  SyncUserMsg user(Remote(2));
  user.Dispatch();
  // Dispatching the notice only marks the newcomer; the objects go out at this poll, and just the
  // one with permission does.
  mStore.Poll();
  std::vector<Obj> sent = SentObjs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, Remote(2));
  EXPECT_EQ(sent[0].mask, 0xFFFFFFFFu);
  mSession.mSent.clear();
  SyncAllMsg all;
  all.Dispatch();
  mStore.Poll();
  sent = SentObjs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, nullptr);
  // The mask is not narrowed to the parts that exist; SyncSave simply has four bytes to give.
  EXPECT_EQ(sent[0].data, "0a0b0c0d");
}

TEST_F(SyncStoreTest, PublicationFollowsTheTagAndTheObjectsLife) {
  NoticeCatcher notices;
  // Counts are compared with this one, so objects published elsewhere do not matter.
  size_t before = Synchronizable::All().size();
  {
    Parts unpublished("");
    EXPECT_EQ(Synchronizable::All().size(), before);
    Parts a("a");
    // Adding publishes the object under the tag given here, at the end of the list.
    mStore.AddSyncObj(&unpublished, String("late"));
    EXPECT_EQ(mStore.GetSyncObj(String("late")), &unpublished);
    EXPECT_EQ(Synchronizable::All().back(), &unpublished);
    mStore.RemoveSyncObj(String("a"));
    EXPECT_EQ(mStore.GetSyncObj(String("a")), nullptr);
    EXPECT_STREQ(a.GetUniqueTag(), "");
    EXPECT_TRUE(notices.Saw("Sync Obj a is not in our store"));
    // The first removal also emptied the object's tag, so a second one finds nothing and ends in a
    // notice.
    mStore.RemoveSyncObj(String("a"));
    EXPECT_TRUE(notices.Saw("Cannot find obj a to remove from sync obj store"));
  }
  // The object added as "late" was still published when the block ended, so its destruction must
  // have taken it off the list.
  EXPECT_EQ(Synchronizable::All().size(), before);
}

}  // namespace
