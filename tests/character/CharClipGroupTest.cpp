/*
 * Checks a ring of clips that hands out the least recently used one. The cursor marks the clip
 * used last, and the clips after it, wrapping past the end, follow from oldest to newest. Serving
 * a clip moves the cursor, and a clip used out of turn is first moved to the place behind the
 * cursor, so the tests compare the order and the cursor together. Deleting clips, loading, copying
 * and thinning out the group must all leave a cursor from which the next clip can be found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClipTestUtil.h"
#include "character/CharClipGroup.h"
#include "math/Rand.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"

namespace {
// A group "g" of the clips A, B, C, D in that order, cursor at 0.
class CharClipGroupTest : public ClipTest {
 protected:
  CharClipGroupTest() : mGroup(Make<CharClipGroup>("g")) {
    for (const char* n : {"A", "B", "C", "D"}) mGroup->AddClip(Make<CharClipSamples>(n));
  }

  CharClip* Clip(const char* name) { return mDir->Find<CharClip>(name, false); }

  // Joins the names without separators, which reads clearly only for one-letter names. An empty
  // place shows as "-", so it still counts in the order. A null group means the fixture's own.
  std::string Order(CharClipGroup* g = nullptr) {
    g = g ? g : mGroup;
    std::string s;
    for (int i = 0; i < g->NumClips(); i++) s += g->ClipAt(i) ? g->ClipAt(i)->Name() : "-";
    return s;
  }

  // The arguments start at node 1 and node 0 is left unset, so the first argument is the name of
  // the message that Handle acts on.
  DataNode Send(std::initializer_list<DataNode> args) {
    DataArrayPtr msg;
    msg->Resize(int(args.size()) + 1);
    int i = 1;
    for (const DataNode& a : args) msg->Node(i++) = a;
    return mGroup->Handle(msg.Ptr(), true);
  }

  CharClipGroup* mGroup;
};
}  // namespace

// From cursor 0 the group steps to B, C and D and then wraps to A. Serving the next clip in turn
// moves only the cursor, so the order stays ABCD.
TEST_F(CharClipGroupTest, GetClipServesTheLeastRecentlyUsed) {
  EXPECT_EQ(mGroup->GetClip(), Clip("B"));
  EXPECT_EQ(mGroup->Cursor(), 1);
  EXPECT_EQ(mGroup->GetClip(), Clip("C"));
  EXPECT_EQ(mGroup->GetClip(), Clip("D"));
  EXPECT_EQ(mGroup->GetClip(), Clip("A"));
  EXPECT_EQ(Order(), "ABCD");
  CharClipGroup empty;
  EXPECT_EQ(empty.GetClip(), nullptr);
  EXPECT_EQ(empty.GetClip(0), nullptr);
}

TEST_F(CharClipGroupTest, MakeMRUMovesOneClipAndKeepsTheRestInOrder) {
  struct Case {
    int cursor, index;
    const char* order;
    int after;
    const char* next;
  };
  const Case cases[] = {
      {0, 3, "ADBC", 1, "B"},  // after the cursor: the clips between move up
      {2, 0, "BCAD", 2, "D"},  // before it: the clips between move down
      {0, 1, "ABCD", 1, "C"},  // the next one: only the cursor moves
      {3, 0, "ABCD", 0, "B"},  // the next one past the end
      {2, 2, "ABCD", 2, "D"},  // already the most recent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor << " " << c.index);
    // Each case builds a new group around the same four clips. Deleting the group must not delete
    // the clips, since the next case looks them up again by name.
    CharClipGroup* g = Make<CharClipGroup>("ring");
    for (const char* n : {"A", "B", "C", "D"}) g->AddClip(Clip(n));
    while (g->Cursor() != c.cursor) g->GetClip();
    g->MakeMRU(c.index);
    // For cursor 0 and index 3, D moves in behind A and B and C shift up one place, giving ADBC
    // with the cursor on D at 1. The clip after the cursor is then B, still the oldest.
    EXPECT_EQ(Order(g), c.order);
    EXPECT_EQ(g->Cursor(), c.after);
    EXPECT_EQ(g->GetClip(), Clip(c.next));
    delete g;
  }
  // An index outside the ring or a null clip is ignored and changes nothing.
  mGroup->MakeMRU(9);
  mGroup->MakeMRU(-1);
  mGroup->MakeMRU(static_cast<CharClip*>(nullptr));
  EXPECT_EQ(Order(), "ABCD");
}

TEST_F(CharClipGroupTest, GetClipByFlagsSearchesOnFromTheCursor) {
  Clip("A")->SetFlags(4);
  Clip("C")->SetFlags(6);
  mGroup->GetClip();
  mGroup->GetClip();  // cursor 2 (C)
  // The search starts behind C and passes D before it reaches A. A then moves behind C, giving
  // BCAD, with the cursor still 2 but now on A.
  EXPECT_EQ(mGroup->GetClip(4), Clip("A"));
  EXPECT_EQ(Order(), "BCAD");
  EXPECT_EQ(mGroup->Cursor(), 2);
  EXPECT_EQ(mGroup->GetClip(4), Clip("C"));
  const std::string before = Order();
  const int cursor = mGroup->Cursor();
  // No clip has this flag. A failed search must leave both the order and the cursor as they were,
  // or the turn order would be lost.
  EXPECT_EQ(mGroup->GetClip(8), nullptr);
  EXPECT_EQ(Order(), before);
  EXPECT_EQ(mGroup->Cursor(), cursor);
  // No flags asked for: the clip after the cursor.
  EXPECT_EQ(mGroup->GetClip(0), mGroup->ClipAt((cursor + 1) % 4));
  // C has the flags 6 and A only 4, and asking for 6 gives C.
  EXPECT_EQ(Send({Sym("find_clip"), 6}).GetObj(), Clip("C"));
}

TEST_F(CharClipGroupTest, DeletedClipsLeaveTheRingAndTheCursorFollows) {
  while (mGroup->Cursor() != 3) mGroup->GetClip();
  delete Clip("D");
  EXPECT_EQ(Order(), "ABC");
  // The cursor stood on D at 3, which no longer exists after the deletion, so it wraps to 0.
  EXPECT_EQ(mGroup->Cursor(), 0);
  mGroup->GetClip();
  mGroup->GetClip();  // cursor 2 (C)
  delete Clip("A");
  EXPECT_EQ(Order(), "BC");
  // A lay before the cursor, so the index drops from 2 to 1 and still points at C.
  EXPECT_EQ(mGroup->Cursor(), 1);
  delete Clip("B");
  delete Clip("C");
  EXPECT_EQ(mGroup->NumClips(), 0);
  // With no clips left the cursor is -1, so the first clip added later, at index 0, is the next
  // one served.
  EXPECT_EQ(mGroup->Cursor(), -1);
  EXPECT_EQ(mGroup->GetClip(), nullptr);
  mGroup->AddClip(Make<CharClipSamples>("E"));
  EXPECT_EQ(mGroup->GetClip(), Clip("E"));
}

TEST_F(CharClipGroupTest, AddFindSortAndShuffle) {
  // A clip already in the group and a null clip are both ignored, so no clip takes two turns in
  // the ring.
  mGroup->AddClip(Clip("B"));
  mGroup->AddClip(nullptr);
  EXPECT_EQ(Order(), "ABCD");
  EXPECT_EQ(mGroup->FindClip("C"), Clip("C"));
  EXPECT_EQ(mGroup->FindClip("Z"), nullptr);
  EXPECT_TRUE(mGroup->HasClip(Clip("D")));
  EXPECT_EQ(Send({Sym("has_clip"), DataNode(static_cast<Cvn::Object*>(Clip("A")))}).Int(), 1);
  EXPECT_EQ(Send({Sym("get_size")}).Int(), 4);
  // Only the set of names is checked after the shuffle, since the order depends on the random
  // numbers. Sorting the string shows that no clip was lost or doubled.
  LookRand().Seed(7);
  mGroup->Randomize();
  std::string shuffled = Order();
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, "ABCD");
  mGroup->Sort();
  EXPECT_EQ(Order(), "ABCD");
  Clip("B")->SetFlags(1);
  Send({Sym("set_clip_flags"), 2});
  // The flags are added to those already set: 1 | 2 = 3 for B, while D had none and gets 2.
  EXPECT_EQ(Clip("B")->Flags(), 3);
  EXPECT_EQ(Clip("D")->Flags(), 2);
}

TEST_F(CharClipGroupTest, SavesLoadsAndCopies) {
  mGroup->GetClip();
  mGroup->SetGroupFlags(0x30);
  const std::string bytes = SavedPart(mGroup);
  auto* back = Make<CharClipGroup>("back");
  LoadPart(back, bytes);
  EXPECT_EQ(Order(back), "ABCD");
  EXPECT_EQ(back->Cursor(), 1);
  EXPECT_EQ(back->GroupFlags(), 0x30);
  EXPECT_EQ(SavedPart(back), bytes);
  // Revision 1 had no flags; a name that is no clip keeps its place, empty.
  MemStream s;
  s << int32_t(1);
  ObjectPart(s);
  // The stored cursor is 2, on C, so the next clip wraps round to A. The record ends there, and
  // loading it must reset the flags from 5 to 0 and not keep the old value.
  s << int32_t(3) << "A" << "nothing" << "C" << int32_t(2);
  auto* old = Make<CharClipGroup>("old");
  old->SetGroupFlags(5);
  LoadPart(old, Bytes(s));
  EXPECT_EQ(Order(old), "A-C");
  EXPECT_EQ(old->GroupFlags(), 0);
  EXPECT_EQ(old->GetClip(), Clip("A"));
  // No clip matches, so the search goes round the whole ring and has to cope with the empty place
  // on the way.
  EXPECT_EQ(old->GetClip(1 << 20), nullptr);
  // Copying the content only keeps the group's own clips and adds the others'.
  auto* x = Make<CharClipGroup>("x");
  x->AddClip(Clip("B"));
  x->AddClip(Make<CharClipSamples>("X"));
  auto* y = Make<CharClipGroup>("y");
  y->AddClip(Clip("A"));
  y->AddClip(Clip("B"));
  y->Copy(x, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(Order(y), "ABX");
  y->Copy(x, Cvn::Object::kCopyFull);
  EXPECT_EQ(Order(y), "BX");
}

TEST_F(CharClipGroupTest, ACursorOutsideTheClipsIsTakenAsTheLast) {
  MemStream s;
  s << int32_t(2);
  ObjectPart(s);
  // The record holds two clips, a cursor of 40 and flags of 0. Taken as the last index, 1, the
  // cursor makes A the next clip.
  s << int32_t(2) << "A" << "B" << int32_t(40) << int32_t(0);
  auto* g = Make<CharClipGroup>("far");
  LoadPart(g, Bytes(s));
  EXPECT_EQ(g->GetClip(0), Clip("A"));
  EXPECT_EQ(g->GetClip(), Clip("B"));
  std::string bytes = Bytes(s);
  // The flags fill the last four bytes, so this is the first and highest byte of the cursor:
  // 0x00000028 turns into 0xFF000028, which is negative.
  bytes[bytes.size() - 8] = char(0xFF);  // a cursor of -16777176
  LoadPart(g, bytes);
  EXPECT_EQ(g->GetClip(), Clip("A"));
}

TEST_F(CharClipGroupTest, DeleteRemainingKeepsOnlyAsManyAsAsked) {
  Send({Sym("delete_remaining"), 1});
  EXPECT_EQ(mGroup->NumClips(), 1);
  EXPECT_EQ(Order(), "D");
  // The clip that stays is marked as locked for playing.
  EXPECT_TRUE(Clip("D")->PlayFlags() & kPlayLocked);
  // More than 256 clips are no limit.
  for (int i = 0; i < 300; i++) mGroup->AddClip(Make<CharClipSamples>(MakeString("m%d", i)));
  mGroup->DeleteRemaining(3);
  EXPECT_EQ(mGroup->NumClips(), 3);
}
