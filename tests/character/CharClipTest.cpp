/*
 * Exercises sampled clips through their public calls and their stored bytes: choosing the beat
 * pair at which one clip hands over to another, keeping the nodes behind that choice sorted and
 * sized, and editing flags and events through properties. Storage is checked by saving a clip,
 * loading the bytes into a second one and comparing fields or bytes, and by writing old revisions
 * by hand. Clips are made by name in the fixture's directory, which is also where a loaded
 * transition looks up its target. The last tests cover bulk deletion and the links between clips
 * and groups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClipTestUtil.h"
#include "character/CharClip.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "support/NoticeCatcher.h"

namespace {
// Adds clip building and node reading to the shared clip fixture. The default range of 0 to 10
// matters to the expected numbers, since several tests work back from an end at beat 10.
class CharClipTest : public ClipTest {
 protected:
  CharClipSamples* Clip(const char* name, float start = 0, float end = 10) {
    auto* c = Make<CharClipSamples>(name);
    c->SetStart(start);
    c->SetEnd(end);
    return c;
  }

  // Flattens the nodes from one clip to another into current, next, current, next, so that one
  // comparison checks both values and order. Without a record FindNodes gives null, the loop never
  // runs and the result is empty.
  std::vector<float> Beats(CharClip* from, CharClip* to) {
    std::vector<float> v;
    const CharClip::NodeVector* nv = from->FindNodes(to);
    for (int i = 0; nv && i < nv->size; i++) v.push_back(nv->Nodes()[i].curBeat), v.push_back(nv->Nodes()[i].nextBeat);
    return v;
  }
};

// A sampled clip's record up to its transitions, the sampled clip and its clip part both of an
// old revision (before 8: no type version, no do-not-compress; 5: a relative flag).
void OldClipHead(MemStream& s, int rev) {
  // The sampled clip and its clip part each read a revision of their own, so the same number is
  // written twice.
  s << int32_t(rev) << int32_t(rev);
  ObjectPart(s);
  // Start 1 and end 9 come first. The tests rely on them later: beat 9 is the last sample and beat
  // 1 the first.
  s << 1.0f << 9.0f << 2.0f << int32_t(0x40) << int32_t(0x4023) << 1.5f;
  if (rev > 3) s << 0.5f;
  if (rev == 5) s << uint8_t(1);
  if (rev > 5) s << "";
}
}  // namespace

TEST_F(CharClipTest, FindNodeServesStoredNodesOrMakesOneAtTheBeat) {
  CharClipSamples* a = Clip("a", 0, 10);
  CharClipSamples* b = Clip("b", 0, 6);
  b->SetBlendWidth(4);
  a->AddNode(b, {2, 1});
  a->AddNode(b, {6, 3});
  struct Case {
    const char* name;
    int playFlags;
    float beat;
    bool found;
    float cur, next;
  };
  // The nodes are (2, 1) and (6, 3). From beat 3, mode 3 skips the node at 2 and takes the one at
  // 6. From beat 7, mode 4 has passed both, and a ends at 10 with b's blend width 4, so the
  // earliest handover is 10 - 4 / 2 = 8; at beat 9 that point is gone and the beat itself is used.
  const Case cases[] = {
      {"a cut never hands over", 2, 1, false, 0, 0},
      {"mode 3: the first node at or after the beat", 3, 3, true, 6, 3},
      {"mode 3 past every node: made at the beat", 3, 7, true, 7, 0},
      {"mode 4: the last node", 4, 1, true, 6, 3},
      {"mode 4 past it: no earlier than the end less half the blend", 4, 7, true, 8, 0},
      {"mode 4 late: at the beat", 4, 9, true, 9, 0},
      {"any other mode: at the beat", 0, 4.5f, true, 4.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1, a value that no case expects, so a call that returns true without filling the
    // node fails.
    CharGraphNode n{-1, -1};
    EXPECT_EQ(a->FindNode(b, c.beat, c.playFlags, n), c.found);
    // When nothing is found the node's contents are not part of the contract, so they are not
    // compared.
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(n.curBeat, c.cur);
    EXPECT_FLOAT_EQ(n.nextBeat, c.next);
  }
  // Without a record, mode 4 waits for the end less half the target's blend width.
  CharGraphNode n;
  // b ends at 6 and a has blend width 0 so far, which puts the handover at 6 - 0 / 2 = 6.
  ASSERT_TRUE(b->FindNode(a, 1, 4, n));
  EXPECT_FLOAT_EQ(n.curBeat, 6);
  a->SetBlendWidth(4);
  // The new clip ends at 10 and a now blends over 4 beats: 10 - 4 / 2 = 8.
  ASSERT_TRUE(Clip("c")->FindNode(a, 1, 4, n));
  EXPECT_FLOAT_EQ(n.curBeat, 8);
  EXPECT_FALSE(a->FindNode(nullptr, 1, 0, n));
}

TEST_F(CharClipTest, FindNodeEntersAtTheSamePhaseOfTheTargetsAlignment) {
  CharClipSamples* a = Clip("a", 0, 20);
  CharClipSamples* t = Clip("t", 0, 8);
  t->SetBeatAlignMode(kPlayBeatAlign4);
  CharGraphNode n;
  // 5.5 lies 1.5 past a multiple of 4, so the target is entered at 1.5.
  ASSERT_TRUE(a->FindNode(t, 5.5f, 0, n));
  EXPECT_FLOAT_EQ(n.nextBeat, 1.5f);
  t->SetStart(1);
  // Beat 4 has phase 0, but the target now starts at 1, so beat 0 is out of range and the next
  // beat of that phase, 4, is taken.
  ASSERT_TRUE(a->FindNode(t, 4, 0, n));
  EXPECT_FLOAT_EQ(n.nextBeat, 4);
  // The phase of a negative beat is still counted upwards: -2.5 is 1.5 past -4. A plain fmod would
  // give -2.5 instead.
  ASSERT_TRUE(a->FindNode(t, -2.5f, 0, n));
  EXPECT_FLOAT_EQ(n.nextBeat, 1.5f);
}

TEST_F(CharClipTest, NodesKeepTheirOrderAndTheConsolesSizes) {
  CharClipSamples* a = Clip("a");
  CharClipSamples* b = Clip("b");
  CharClipSamples* c = Clip("c");
  a->AddNode(b, {5, 0});
  // A record takes 8 bytes plus 8 for each node: 16 with one node and 32 with three. The single
  // node to c adds another 16, which makes 48.
  EXPECT_EQ(a->NodesSize(), 16);
  a->AddNode(b, {2, 1});
  a->AddNode(b, {5, 9});
  EXPECT_EQ(a->NodesSize(), 32);
  a->AddNode(c, {1, 1});
  EXPECT_EQ(a->NodesSize(), 48);
  // Equal beats stay in the order they were added.
  EXPECT_EQ(Beats(a, b), (std::vector<float>{2, 1, 5, 0, 5, 9}));
  // A beat that is no number sorts after every other, so that a file's nodes sort the same again.
  CharClipSamples* n = Clip("n");
  // The two NaN beats carry 7 and 8 as next beats, which shows whether they keep the order in
  // which they were added.
  n->AddNode(b, {NAN, 7});
  n->AddNode(b, {3, 3});
  n->AddNode(b, {NAN, 8});
  n->AddNode(b, {1, 1});
  const std::vector<float> sorted = Beats(n, b);
  // NaN is unequal to itself, so the vector cannot be compared whole. The four leading numbers are
  // compared together, then the next beats of the NaN nodes at indexes 5 and 7.
  EXPECT_EQ(std::vector<float>(sorted.begin(), sorted.begin() + 4), (std::vector<float>{1, 1, 3, 3}));
  EXPECT_EQ(sorted[5], 7);
  EXPECT_EQ(sorted[7], 8);
  const std::string once = SavedPart(n);
  LoadPart(n, once);
  EXPECT_EQ(SavedPart(n), once);
  delete n;
  EXPECT_EQ(a->NodeVectorAt(0)->clip, b);
  EXPECT_EQ(a->NodeVectorAt(1)->clip, c);
  EXPECT_EQ(a->Property(Sym("nodes_size"), true)->Int(), 48);
  // With the sample data of both sets taken off, what remains of the allocation is the object
  // itself and its 48 bytes of nodes.
  EXPECT_EQ(a->AllocSize() - a->Full().AllocateSize() - a->One().AllocateSize(), 48 + int(sizeof(CharClipSamples)));
  a->RemoveNodes(b);
  EXPECT_EQ(a->NodesSize(), 16);
  EXPECT_EQ(a->NodeVectorAt(0)->clip, c);
  // A deleted target takes its record with it; a replaced one hands it on.
  CharClipSamples* d = Clip("d");
  a->AddNode(d, {3, 3});
  delete c;
  EXPECT_EQ(a->NumNodeVectors(), 1);
  CharClipSamples* e = Clip("e");
  a->AddNode(e, {1, 2});
  // e already has a record of its own, so d's node is merged into it in beat order; a second
  // record for the same target would be wrong.
  a->Replace(d, e);
  EXPECT_EQ(a->NumNodeVectors(), 1);
  EXPECT_EQ(Beats(a, e), (std::vector<float>{1, 2, 3, 3}));
  a->ClearAllNodes();
  EXPECT_EQ(a->NodesSize(), 0);
  // Clearing the nodes must also release the references they held on their targets.
  EXPECT_EQ(e->Refs().size(), 0u);
}

TEST_F(CharClipTest, SavesAndLoadsEveryFieldWithItsTransitions) {
  CharClipSamples* a = Clip("a", 1, 9);
  CharClipSamples* b = Clip("b");
  CharClipSamples* c = Clip("c");
  a->SetBeatsPerSec(2);
  a->SetFlags(0x41);
  a->SetPlayFlags(0x4023);
  a->SetBlendWidth(1.5f);
  a->SetRange(0.5f);
  a->SetDoNotCompress(true);
  a->SetRelative(b);
  a->AddNode(b, {2, 1});
  a->AddNode(b, {4, 1});
  a->AddNode(c, {8, 0});
  // The events are added out of order, 3 before 1, so the checks after loading also prove that
  // they are kept by frame.
  a->AddFrameEvent(Sym("stomp"), 3);
  a->AddFrameEvent(Sym("clap"), 1);
  const std::string bytes = SavedPart(a);
  auto* back = Make<CharClipSamples>("back");
  LoadPart(back, bytes);
  EXPECT_EQ(back->StartBeat(), 1);
  EXPECT_EQ(back->EndBeat(), 9);
  EXPECT_EQ(back->BeatsPerSec(), 2);
  EXPECT_EQ(back->Flags(), 0x41);
  EXPECT_EQ(back->PlayFlags(), 0x4023);
  EXPECT_EQ(back->BlendWidth(), 1.5f);
  EXPECT_EQ(back->Range(), 0.5f);
  EXPECT_TRUE(back->DoNotCompress());
  EXPECT_EQ(back->Relative(), b);
  EXPECT_EQ(Beats(back, b), (std::vector<float>{2, 1, 4, 1}));
  EXPECT_EQ(Beats(back, c), (std::vector<float>{8, 0}));
  ASSERT_EQ(back->FrameEvents().size(), 2u);
  EXPECT_EQ(back->FrameEvents()[0].event, Sym("clap"));
  EXPECT_EQ(back->FrameEvents()[1].frame, 3);
  EXPECT_FALSE(back->Dirty());
  // Saving the loaded clip again compares the whole record, including fields that have no check of
  // their own above.
  EXPECT_EQ(SavedPart(back), bytes);
  // A target not in the directory is dropped with its nodes.
  ObjectDir other;
  other.SetName("other", &other);
  auto* alone = new CharClipSamples;
  alone->SetName("alone", &other);
  // Targets are looked up by name in the loading clip's own directory. This one has neither b nor
  // c, so the transitions and the relative clip come out empty.
  LoadPart(alone, bytes);
  EXPECT_EQ(alone->NumNodeVectors(), 0);
  EXPECT_EQ(alone->Relative(), nullptr);
}

// Revision 7: the samples inside the clip's own record (read by its revision), transitions as
// node lists, frame events.
TEST_F(CharClipTest, LoadsRevisionSeven) {
  CharClipSamples* b = Clip("b");
  MemStream s;
  OldClipHead(s, 7);
  // The nodes to b are stored as 4 then 2 and must come out sorted. The target "missing" does not
  // exist, yet its node has to be read past, or the frame events after it would be read from the
  // wrong place.
  s << int32_t(2) << "b" << int32_t(2) << 4.0f << 0.0f << 2.0f << 1.0f << "missing" << int32_t(1) << 1.0f << 1.0f;
  s << int32_t(1) << "stomp" << 2.5f;
  // The full samples' header, then the one-frame samples', then their data.
  s << int32_t(1) << "a.rotz";
  for (int k = 0; k < 6; k++) s << int32_t(0);
  s << int32_t(CharBones::kCompressionOff) << int32_t(2);
  s << int32_t(1) << "b.pos";
  for (int k = 0; k < 6; k++) s << int32_t(0);
  s << int32_t(CharBones::kCompressionOff) << int32_t(1);
  // These are the two samples of a.rotz; the three floats after them are the single sample of
  // b.pos.
  s << 0.5f << 1.5f;
  s << 7.0f << 8.0f << 9.0f;
  auto* a = Make<CharClipSamples>("a");
  LoadPart(a, Bytes(s));
  EXPECT_EQ(a->StartBeat(), 1);
  EXPECT_EQ(a->Range(), 0.5f);
  EXPECT_EQ(a->Relative(), nullptr);
  EXPECT_EQ(Beats(a, b), (std::vector<float>{2, 1, 4, 0}));
  EXPECT_EQ(a->NumNodeVectors(), 1);
  ASSERT_EQ(a->FrameEvents().size(), 1u);
  EXPECT_EQ(a->FrameEvents()[0].event, Sym("stomp"));
  EXPECT_EQ(a->Full().NumSamples(), 2);
  float v[3];
  // Beat 9 is the clip's end, so the second of the two samples is expected.
  ASSERT_TRUE(a->EvaluateChannel(v, a->GetChannel(Sym("a.rotz")), 9.0f));
  EXPECT_EQ(v[0], 1.5f);
  ASSERT_TRUE(a->EvaluateChannel(v, a->GetChannel(Sym("b.pos")), 1.0f));
  EXPECT_EQ(v[2], 9);
}

TEST_F(CharClipTest, LoadingRevisionFiveWithTheRelativeByteMakesTheClipItsOwnRelative) {
  MemStream s;
  OldClipHead(s, 5);
  s << int32_t(0);  // no transitions
  // These must be consumed to reach the samples, but they do not turn into frame events, as the
  // last check shows.
  s << "" << "" << int32_t(1) << int32_t(3) << "old";  // the old enter and exit events
  for (int set = 0; set < 2; set++) {
    s << int32_t(0);
    s << int32_t(0) << int32_t(CharBones::kCompressionOff);
  }
  auto* a = Make<CharClipSamples>("a");
  LoadPart(a, Bytes(s));
  EXPECT_EQ(a->Relative(), a);
  EXPECT_TRUE(a->FrameEvents().empty());
}

TEST_F(CharClipTest, ADamagedTransitionRecordIsReported) {
  CharClipSamples* b = Clip("b");
  CharClipSamples* a = Clip("a");
  a->AddNode(b, {1, 1});
  std::string bytes = SavedPart(a);
  // The stored size follows the type version (-1) and the do-not-compress byte.
  const size_t at = bytes.find(std::string("\xff\xff\xff\xff\0\0\0\0\x10", 9));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 0x08;
  auto* back = Make<CharClipSamples>("back");
  NoticeCatcher notices;
  LoadPart(back, bytes);
  EXPECT_TRUE(notices.Saw("not the 8 stored"));
  // A wrong size is only reported. The nodes are still read by their own counts, so the transition
  // survives.
  EXPECT_EQ(Beats(back, b), (std::vector<float>{1, 1}));
  // A negative node count cannot be read past.
  MemStream s;
  OldClipHead(s, 7);
  // The stream ends right after this count, so the loader has to give up here with a notice and
  // leave no record behind.
  s << int32_t(1) << "b" << int32_t(-4);
  auto* bad = Make<CharClipSamples>("bad");
  MemStream in;
  in.Write(s.Buffer(), s.BufferSize());
  in.Seek(0, BinStream::kSeekBegin);
  bad->Load(in);
  EXPECT_TRUE(notices.Saw("-4 nodes"));
  EXPECT_EQ(bad->NumNodeVectors(), 0);
}

TEST_F(CharClipTest, SettersMarkTheClipDirtyOnlyOnAChange) {
  CharClipSamples* a = Clip("a", 2, 6);
  auto* back = Make<CharClipSamples>("back");
  LoadPart(back, SavedPart(a));
  EXPECT_FALSE(back->Dirty());
  // Both setters are given the value the clip already holds, which must not count as an edit.
  back->SetStart(2);
  back->SetBlendWidth(0);
  EXPECT_FALSE(back->Dirty());
  back->SetEnd(8);
  EXPECT_TRUE(back->Dirty());
  EXPECT_EQ(back->Property(Sym("dirty"), true)->Int(), 1);
  // A type whose version differs from the stored one leaves the loaded clip dirty.
  a->SetType(Sym("versioned"));
  EXPECT_EQ(a->TypeVersion(), 4);
  std::string bytes = SavedPart(a);
  LoadPart(back, bytes);
  EXPECT_TRUE(back->Dirty());
  EXPECT_EQ(back->StoredTypeVersion(), 4);
  // Saving writes the clip's own type version, so reading those bytes back finds no difference and
  // the clip comes out clean.
  LoadPart(back, SavedPart(back));
  EXPECT_FALSE(back->Dirty());
}

TEST_F(CharClipTest, PropertiesReadAndWriteTheFlagFields) {
  CharClipSamples* a = Clip("a", 0, 4);
  a->SetBeatsPerSec(0);
  // At a rate of 0 beats per second the length in seconds is reported as 0 rather than divided
  // out.
  EXPECT_EQ(a->Property(Sym("length_seconds"), true)->Float(), 0);
  EXPECT_EQ(a->Property(Sym("length"), true)->Float(), 4);
  a->SetPlayFlags(0x1025);
  // Each of these properties replaces its own bits and keeps the rest. The blend mode changes 5 to
  // 3, the loop mode 0x20 to 0x10, and the alignment 0x1000 to 0x200: 0x1025, 0x1023, 0x1013,
  // 0x213.
  a->SetProperty(Sym("default_blend"), DataNode(3));
  EXPECT_EQ(a->PlayFlags(), 0x1023);
  a->SetProperty(Sym("default_loop"), DataNode(0x10));
  EXPECT_EQ(a->PlayFlags(), 0x1013);
  a->SetProperty(Sym("beat_align"), DataNode(kPlayRealTime));
  EXPECT_EQ(a->PlayFlags(), 0x213);
  EXPECT_EQ(a->Property(Sym("beat_align"), true)->Int(), 0x200);
  a->InsertProperty(Path({Sym("events"), 0}).Ptr(), DataNode(0));
  a->InsertProperty(Path({Sym("events"), 1}).Ptr(), DataNode(0));
  // Frame -1 sorts this event to index 0, so the next two lines address the same event there. Its
  // frame 2 then moves it behind the untouched one, back to index 1.
  a->SetProperty(Path({Sym("events"), 1, Sym("frame")}).Ptr(), DataNode(-1.0f));
  a->SetProperty(Path({Sym("events"), 0, Sym("event")}).Ptr(), DataNode(Sym("late")));
  a->SetProperty(Path({Sym("events"), 0, Sym("frame")}).Ptr(), DataNode(2.0f));
  // Every change sorts the events by frame again.
  EXPECT_EQ(a->FrameEvents()[0].frame, 0);
  EXPECT_TRUE(a->FrameEvents()[0].event.Null());
  EXPECT_EQ(a->FrameEvents()[1].event, Sym("late"));
  EXPECT_EQ(a->FrameEvents()[1].frame, 2);
  EXPECT_EQ(a->Property(Path({Sym("events")}).Ptr(), true)->Int(), 2);
  struct Case {
    int flags;
    const char* text;
  };
  // Bits outside the alignment field are ignored, as in 0x2003 and 0x18000. Two alignment bits at
  // once, as in 0x1200 and 0x3000, match no mode and read as NoAlign.
  const Case cases[] = {{0, "NoAlign"},           {0x200, "RealTime"},   {0x400, "UserTime"},
                        {0x1000, "BeatAlign1"},   {0x2003, "BeatAlign2"}, {0x4000, "BeatAlign4"},
                        {0x18000, "BeatAlign8"},  {0x1200, "NoAlign"},   {0x3000, "NoAlign"}};
  for (const Case& c : cases) EXPECT_STREQ(BeatAlignString(c.flags), c.text) << c.flags;
}

TEST_F(CharClipTest, LockAndDeleteKeepsAtMostKeepClips) {
  std::vector<CharClip*> clips;
  for (const char* n : {"c0", "c1", "c2", "c3", "c4"}) clips.push_back(Clip(n));
  // The clips at the end of the array are the ones kept, and they are locked. The pointers to the
  // deleted ones dangle from here on, so the test looks clips up by name and reads just indexes 3
  // and 4.
  CharClip::LockAndDelete(clips.data(), 5, 2);
  EXPECT_EQ(mDir->FindObject("c0", false), nullptr);
  EXPECT_EQ(mDir->FindObject("c2", false), nullptr);
  ASSERT_NE(mDir->FindObject("c3", false), nullptr);
  EXPECT_TRUE(clips[3]->PlayFlags() & kPlayLocked);
  EXPECT_TRUE(clips[4]->PlayFlags() & kPlayLocked);
  // The two locked count against keep: the new one goes.
  std::vector<CharClip*> again{clips[3], Clip("c5"), clips[4], nullptr, clips[3]};
  CharClip::LockAndDelete(again.data(), 5, 2);
  EXPECT_EQ(mDir->FindObject("c5", false), nullptr);
  EXPECT_NE(mDir->FindObject("c3", false), nullptr);
  EXPECT_NE(mDir->FindObject("c4", false), nullptr);
  // An unlocked clip listed twice is deleted once.
  CharClip* twice = Clip("twice");
  std::vector<CharClip*> dup{twice, twice};
  CharClip::LockAndDelete(dup.data(), 2, 0);
  EXPECT_EQ(mDir->FindObject("twice", false), nullptr);
}

TEST_F(CharClipTest, ClipsKnowTheGroupsThatHoldThem) {
  CharClipSamples* a = Clip("a");
  CharClipSamples* b = Clip("b");
  CharClipSamples* c = Clip("c");
  auto* g1 = Make<CharClipGroup>("g1");
  auto* g2 = Make<CharClipGroup>("g2");
  g1->AddClip(a);
  g1->AddClip(b);
  g2->AddClip(c);
  g2->AddClip(a);
  a->AddNode(c, {1, 1});  // a transition is no group
  EXPECT_EQ(a->InGroups(), 2);
  EXPECT_TRUE(a->InGroup(g2));
  EXPECT_FALSE(b->InGroup(g2));
  EXPECT_TRUE(a->SharesGroups(c));
  EXPECT_FALSE(b->SharesGroups(c));
  // Element 0 is a placeholder and element 1 the message name, so the arguments begin at element
  // 2.
  EXPECT_EQ(a->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("has_group")), DataNode("g2")).Ptr(), true).Int(), 1);
  EXPECT_EQ(a->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("has_group")), DataNode("g3")).Ptr(), true).Int(), 0);
  DataNode groups = a->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("groups"))).Ptr(), true);
  ASSERT_EQ(groups.Array()->Size(), 2);
  EXPECT_EQ(groups.Array()->GetObj(0), g1);
  // Puts the cursor of both groups on a. The next pick from g2 therefore moves on from a and wraps
  // round to c.
  a->MakeMRU();
  EXPECT_EQ(g1->ClipAt(g1->Cursor()), a);
  EXPECT_EQ(g2->ClipAt(g2->Cursor()), a);
  EXPECT_EQ(g2->GetClip(), c);
}
