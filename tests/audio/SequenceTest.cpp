/*
 * Plays sequences and groups of sequences against a stepped clock and checks which sounds start,
 * how long instances live and what volume, pan and transpose reach them. A test builds objects in
 * the shared bank, calls Play, then steps time with Frame, because instances advance and finish
 * when they are polled. Started() reads and empties the static log that tones write to, so each
 * call covers what happened since the one before. The last tests write sequences to memory
 * streams, or build older records by hand, and check what a load takes from them. Children are
 * stored by name, so the target of a load is put in the bank that holds them first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/AudioTestUtil.h"
#include "audio/GroupSeq.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/BufStream.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {
class SequenceTest : public AudioTest {
 protected:
  // A group of the class with the children, in the bank.
  template <class G>
  G* Group(const char* name, std::initializer_list<Sequence*> children) {
    G* g = Make<G>(name);
    // AddChild returns false for a child that would close a cycle, which fails the test here.
    // Tests that want a refusal call AddChild themselves.
    for (Sequence* c : children) EXPECT_TRUE(g->AddChild(c));
    return g;
  }
  WaitSeq* Wait(const char* name, float secs) {
    WaitSeq* w = Make<WaitSeq>(name);
    // Only the average is set. The spread keeps its default, which the old-revision test below
    // expects to be 0, so the wait has an exact length.
    w->mAvgWaitSecs = secs;
    return w;
  }
  // The names started since the last call.
  std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (const std::string& e : ToneSeq::sLog) {
      // rfind with position 0 can match only at the front, so this is a prefix test. The entry
      // "start tone" yields "tone", since the prefix is six characters long.
      if (e.rfind("start ", 0) == 0) out.push_back(e.substr(6));
    }
    // The whole log is dropped, including entries of other kinds, so an entry is seen by one call
    // at most.
    ToneSeq::sLog.clear();
    return out;
  }
};

// A serial group whose children list is open, to build what the real classes refuse.
class OpenGroup : public SerialGroupSeq {
 public:
  using GroupSeq::mChildren;
};

// Big-endian bytes for hand-made records of older revisions.
class Record : public MemStream {
 public:
  Record& operator<<(float v) {
    // The cast selects the stream's own operator. Without it the call would resolve to this same
    // overload and recurse without end.
    static_cast<BinStream&>(*this) << v;
    return *this;
  }
  // A named method keeps the written type explicit: I(1) writes an integer, while the same literal
  // passed to Floats is converted and written as a float.
  Record& I(int32_t v) {
    static_cast<BinStream&>(*this) << v;
    return *this;
  }
  Record& Str(const char* v) {
    static_cast<BinStream&>(*this) << v;
    return *this;
  }
  Record& Floats(std::initializer_list<float> vs) {
    for (float v : vs) *this << v;
    return *this;
  }
  Record& Byte(bool v) {
    static_cast<BinStream&>(*this) << v;
    return *this;
  }
  // The object part as a plain object saves it.
  Record& ObjectPart() {
    // A fresh object writes this part, so even a record of an old revision carries the object part
    // in the form the program writes today.
    Cvn::Object o;
    o.Save(*this);
    return *this;
  }
  // The size is passed explicitly because records contain zero bytes; a string built from the
  // pointer alone would end at the first one.
  std::string Bytes() const { return std::string(Buffer(), size_t(BufferSize())); }
};

// Loads the bytes into obj; true when every byte was used.
bool LoadInto(Cvn::Object* obj, const std::string& bytes) {
  BufStream s(const_cast<char*>(bytes.data()), int(bytes.size()), false);
  obj->Load(s);
  // Both checks are needed: a record that is too short sets Fail, and one with bytes left over is
  // not at Eof.
  return !s.Fail() && s.Eof();
}
}  // namespace

TEST_F(SequenceTest, AWaitRunsUntilThePollAtWhichItsTimeHasPassed) {
  WaitSeq* w = Wait("pause", 2.0f);
  w->Play(0, 0, 0);
  ASSERT_EQ(w->Insts().size(), 1);
  for (int poll = 1; poll <= 3; poll++) {
    Frame(500.0f);
    EXPECT_EQ(w->Insts().size(), 1) << "poll " << poll;
  }
  // The fourth poll brings the elapsed time to 4 * 500 = 2000 ms, exactly the 2.0 s asked for, so
  // reaching the time counts as passing it.
  Frame(500.0f);
  EXPECT_TRUE(w->Insts().empty());
  EXPECT_FALSE(w->IsPolling()) << "a sequence with no instances is not polled";
  w->Play(0, 0, 0);
  EXPECT_TRUE(w->IsPolling());
  w->Stop(false);
  // 16 ms is far short of the 2 s wait, so an empty list here comes from the Stop and not from the
  // time running out.
  Frame(16.0f);
  EXPECT_TRUE(w->Insts().empty());
}

TEST_F(SequenceTest, ASerialGroupOfWaitsFinishesAtTheExpectedPoll) {
  ToneSeq* tone = Tone("tone", 2);
  SerialGroupSeq* g = Group<SerialGroupSeq>("serial", {Wait("w1", 1.0f), Wait("w2", 0.5f), tone});
  g->Play(0, 0, 0);
  // Polls every 250 ms: the first wait ends at 1000 ms, the second at 1500, when the tone starts;
  // it plays two polls, and the group sees it gone at 2000.
  for (int poll = 1; poll <= 8; poll++) {
    Frame(250.0f);
    // Draining the log at every poll ties a start to the poll it happened in. The first call also
    // covers Play itself, which must not start the tone early.
    std::vector<std::string> started = Started();
    EXPECT_EQ(started, poll == 6 ? std::vector<std::string>{"tone"} : std::vector<std::string>{}) << poll;
    EXPECT_EQ(g->Insts().size(), poll < 8 ? 1 : 0) << poll;
  }
}

TEST_F(SequenceTest, StoppingASerialGroupDuringAWaitDeletesTheUnplayedSound) {
  ToneSeq* tone = Tone("tone", 2);
  SerialGroupSeq* g = Group<SerialGroupSeq>("serial", {Wait("w", 2.0f), tone});
  g->Play(0, 0, 0);
  Frame(500.0f);
  EXPECT_EQ(tone->Insts().size(), 1) << "made with the group, not started";
  g->Stop(false);
  EXPECT_TRUE(tone->Insts().empty());
  // Ten frames make 5000 ms, well past the 2 s wait, so a tone still queued behind it would have
  // shown up in the log.
  for (int i = 0; i < 10; i++) Frame(500.0f);
  EXPECT_TRUE(Started().empty());
  EXPECT_TRUE(g->Insts().empty());
}

TEST_F(SequenceTest, AParallelGroupEndsWithItsLastMember) {
  ParallelGroupSeq* g = Group<ParallelGroupSeq>("par", {Tone("short", 1), Tone("long", 3)});
  g->Play(0, 0, 0);
  EXPECT_EQ(Started(), (std::vector<std::string>{"short", "long"}));
  for (int poll = 1; poll <= 4; poll++) {
    Frame(16.0f);
    // The longest member lasts three polls, and the group is still there at poll 3. It is gone at
    // poll 4, one poll later.
    EXPECT_EQ(g->Insts().size(), poll < 4 ? 1 : 0) << poll;
  }
}

TEST_F(SequenceTest, ARandomGroupWithoutRepeatsNeverPlaysTheSameChildTwiceInARow) {
  // With two children the rule forces strict alternation; with three there is still a choice
  // between the other two.
  for (int children : {2, 3}) {
    SCOPED_TRACE(children);
    std::vector<Sequence*> kids;
    for (int i = 0; i < children; i++) kids.push_back(Tone(MakeString("t%d_%d", children, i), 1));
    RandomGroupSeq* g = Make<RandomGroupSeq>(MakeString("random%d", children));
    for (Sequence* k : kids) g->AddChild(k);
    g->SetProperty(Symbol("allow_repeats"), DataNode(0));
    // An empty name equals no child, so the first trigger passes the comparison below.
    std::string last;
    std::vector<std::string> seen;
    // No frame runs inside the loop, so the rule against repeats has to hold while instances of
    // earlier triggers are still alive.
    for (int trigger = 0; trigger < 60; trigger++) {
      g->Play(0, 0, 0);
      std::vector<std::string> started = Started();
      // This must be an ASSERT, because the next lines read element 0.
      ASSERT_EQ(started.size(), 1u);
      EXPECT_NE(started[0], last) << trigger;  // two children strictly alternate
      last = started[0];
      if (std::find(seen.begin(), seen.end(), last) == seen.end()) seen.push_back(last);
    }
    // Every child has to turn up, which rules out a group of three that merely swaps between two
    // of them.
    EXPECT_EQ(int(seen.size()), children);
    Frame(16.0f);
    Frame(16.0f);
  }
}

TEST_F(SequenceTest, ARandomGroupPlaysAsManyAsItsNumberAllowsInChildOrder) {
  struct Case {
    int numSimul;
    int children;
    int played;
  };
  // The number played is num_simul held between 0 and the child count: -2 of 3 plays none and 9 of
  // 3 plays three.
  const Case cases[] = {{0, 3, 0}, {-2, 3, 0}, {1, 1, 1}, {2, 4, 2}, {3, 4, 3}, {4, 4, 4}, {9, 3, 3}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "num_simul " << c.numSimul << " of " << c.children);
    RandomGroupSeq* g = Make<RandomGroupSeq>(MakeString("g%d", n));
    std::vector<std::string> order;
    for (int i = 0; i < c.children; i++) {
      order.push_back(MakeString("c%d_%d", n, i));
      g->AddChild(Tone(order.back().c_str(), 1));
    }
    n++;
    g->SetProperty(Symbol("num_simul"), DataNode(c.numSimul));
    for (int trigger = 0; trigger < 20; trigger++) {
      g->Play(0, 0, 0);
      std::vector<std::string> started = Started();
      EXPECT_EQ(int(started.size()), c.played);
      // Picked in child order.
      EXPECT_TRUE(std::is_sorted(started.begin(), started.end(), [&](const std::string& a, const std::string& b) {
        // Order means position in the child list. With 3 of 4 chosen, c4_0, c4_2, c4_3 is a valid
        // result and c4_2, c4_0, c4_3 is not.
        return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
      }));
      // Two frames are needed: the one-poll tones finish, and the group then finds them gone.
      Frame(16.0f);
      Frame(16.0f);
      EXPECT_TRUE(g->Insts().empty()) << "the instance ends with its last chosen child";
    }
  }
  EXPECT_EQ(ToneInst::sLive, 0) << "unplayed children go with their group's instance";
}

TEST_F(SequenceTest, EmptyGroupsAndChildrenThatMakeNoSoundFinishAtOnce) {
  SerialGroupSeq* empty = Make<SerialGroupSeq>("empty");
  ToneSeq* mute = Tone("mute", 5);
  mute->mMakesNone = true;
  ParallelGroupSeq* g = Group<ParallelGroupSeq>("par", {mute});
  // The element type is spelled out because the two pointers have different classes, and a plain
  // braced list could not deduce one.
  for (Sequence* s : std::initializer_list<Sequence*>{empty, g}) {
    s->Play(0, 0, 0);
    // Even with nothing to play, Play leaves one instance, which lasts until the next poll.
    ASSERT_EQ(s->Insts().size(), 1);
    Frame(16.0f);
    EXPECT_TRUE(s->Insts().empty()) << s->Name();
  }
  // One instance is made while the tone still can, so the count of 1 after the second Play shows
  // that nothing was added and nothing was lost.
  mute->mMakesNone = false;
  mute->Play(0, 0, 0);
  mute->mMakesNone = true;
  EXPECT_EQ(mute->Insts().size(), 1);
  mute->Play(0, 0, 0);
  EXPECT_EQ(mute->Insts().size(), 1) << "a sequence that makes no instance plays nothing";
  mute->Stop(true);
  Frame(16.0f);
}

TEST_F(SequenceTest, StopReachesInstancesOnlyWhenTheSequenceCanStopOrIsForced) {
  ToneSeq* t = Tone("t", 10);
  t->SetProperty(Symbol("can_stop"), DataNode(0));
  t->Play(0, 0, 0);
  // Two instances are live, so the loops below show that a stop, or its refusal, applies to both.
  t->Play(0, 0, 0);
  t->Stop(false);
  for (ToneInst* i : Tones(t)) EXPECT_EQ(i->mLeft, 10);
  // (t stop 1) is three elements: not forced.
  Send(t, {S("stop"), DataNode(1)});
  for (ToneInst* i : Tones(t)) EXPECT_EQ(i->mLeft, 10);
  // With the target this is (t stop 0 1), four elements, and so forced: mLeft falls from 10 to 0
  // at once despite can_stop being 0. The instances themselves go at the next frame.
  Send(t, {S("stop"), DataNode(0), DataNode(1)});
  for (ToneInst* i : Tones(t)) EXPECT_EQ(i->mLeft, 0);
  Frame(16.0f);
  EXPECT_TRUE(t->Insts().empty());
}

TEST_F(SequenceTest, PlayTakesItsSettingsFromTheMessageAndVariesByTheSpreads) {
  ToneSeq* t = Tone("t", 1);
  Send(t, {S("play")});
  ToneInst* i = Tones(t).back();
  EXPECT_EQ(i->mLevel, 0.0f);
  EXPECT_EQ(i->mPan, 0.0f);
  EXPECT_EQ(i->mTranspose, 0.0f);
  // Settings are name and value pairs found by name, so transpose may come before pan.
  Send(t, {S("play"), ListNode({S("transpose"), DataNode(12)}), ListNode({S("pan"), DataNode(-0.5f)})});
  i = Tones(t).back();
  EXPECT_EQ(i->mTranspose, 12.0f);
  EXPECT_EQ(i->mPan, -0.5f);

  t->SetProperty(Symbol("avg_volume"), DataNode(-3.0f));
  t->SetProperty(Symbol("volume_spread"), DataNode(2.0f));
  t->SetProperty(Symbol("avg_pan"), DataNode(0.25f));
  // Both start outside the possible range, on the wrong side, so the first draw replaces them.
  float lo = 0, hi = -10;
  for (int k = 0; k < 200; k++) {
    t->Play(0, 0, 0);
    i = Tones(t).back();
    // An average of -3 with a spread of 2 gives -5 up to -1, with the lower end included and the
    // upper one not.
    EXPECT_GE(i->mLevel, -5.0f);
    EXPECT_LT(i->mLevel, -1.0f);
    EXPECT_EQ(i->mPan, 0.25f) << "no spread: the average itself";
    lo = std::min(lo, i->mLevel);
    hi = std::max(hi, i->mLevel);
  }
  // Without these two checks a spread that was ignored or too narrow would pass. Each outer band
  // is an eighth of the range of 4, so 200 even draws are all but certain to hit both.
  EXPECT_LT(lo, -4.5f);
  EXPECT_GT(hi, -1.5f);
  Frame(16.0f);
  Frame(16.0f);
}

TEST_F(SequenceTest, VolumePanAndTransposeAddUpThroughTheTree) {
  ToneSeq* t = Tone("t", 5);
  t->SetProperty(Symbol("avg_volume"), DataNode(-2.0f));
  t->SetProperty(Symbol("avg_transpose"), DataNode(1.0f));
  RandomGroupSeq* g = Group<RandomGroupSeq>("g", {t});
  g->SetProperty(Symbol("avg_volume"), DataNode(-3.0f));
  g->SetProperty(Symbol("avg_pan"), DataNode(0.5f));
  Fader* groupFader = Make<Fader>("group.fader");
  groupFader->SetVal(-4.0f);
  Fader* toneFader = Make<Fader>("tone.fader");
  toneFader->SetVal(-1.0f);
  Send(g, {S("add_fader"), DataNode(groupFader)});
  Send(t, {S("add_fader"), DataNode(toneFader)});
  Send(t, {S("add_fader"), DataNode(mBank)});  // no fader: ignored
  EXPECT_EQ(t->Faders().Faders().size(), 1);
  g->Play(-1.0f, 0.25f, 12.0f);
  ToneInst* i = Tones(t).back();
  // In order: the volume given to Play, the group's average, the group's fader, the tone's average
  // and the tone's fader, -11 in all. The values are exact in binary, so plain equality works.
  EXPECT_EQ(i->mLevel, -1.0f - 3.0f - 4.0f - 2.0f - 1.0f);
  // 0.25 from Play plus 0.5 from the group; the transpose is likewise 12 from Play plus 1 from the
  // tone.
  EXPECT_EQ(i->mPan, 0.75f);
  EXPECT_EQ(i->mTranspose, 13.0f);

  // A fader added while it plays reaches it at the next poll.
  Fader* late = Make<Fader>("late.fader");
  late->SetVal(-6.0f);
  Send(t, {S("add_fader"), DataNode(late)});
  EXPECT_EQ(i->mLevel, -11.0f);
  Frame(16.0f);
  EXPECT_EQ(i->mLevel, -17.0f);
  // The stop and the two frames let the instances end before the faders they take their level from
  // are deleted.
  g->Stop(false);
  Frame(16.0f);
  Frame(16.0f);
  delete groupFader;
  delete toneFader;
  delete late;
}

TEST_F(SequenceTest, DeletingSequencesTakesTheirInstancesAlong) {
  ToneSeq* a = Tone("a", 10);
  ToneSeq* b = Tone("b", 10);
  ParallelGroupSeq* g = Group<ParallelGroupSeq>("g", {a, b});
  g->Play(0, 0, 0);
  SeqInst* gi = g->Insts().front();
  delete a;
  EXPECT_EQ(g->Children().size(), 1) << "a deleted child leaves the group";
  auto* group = dynamic_cast<GroupSeqInst*>(gi);
  ASSERT_NE(group, nullptr);
  // The slot stays, set to null, so code that walks ChildInsts must expect null entries. The frame
  // below polls the group in that state while the instance of b keeps it alive.
  EXPECT_EQ(group->ChildInsts().front(), nullptr) << "its instance leaves an empty entry";
  EXPECT_EQ(ToneInst::sLive, 1);
  Frame(16.0f);
  EXPECT_EQ(g->Insts().size(), 1);
  // Deleting the group removes its instance and, with it, the instance of b, although b itself
  // lives on.
  delete g;
  EXPECT_EQ(ToneInst::sLive, 0);
  EXPECT_TRUE(b->Insts().empty());
}

TEST_F(SequenceTest, AGroupCannotBeMadeToContainItself) {
  SerialGroupSeq* a = Make<SerialGroupSeq>("a");
  SerialGroupSeq* b = Group<SerialGroupSeq>("b", {a});
  NoticeCatcher notices;
  EXPECT_FALSE(a->AddChild(a));
  EXPECT_FALSE(a->AddChild(b));
  EXPECT_EQ(notices.Count(), 2);
  // Editing the children through the property must meet the same refusal as AddChild.
  a->InsertProperty(List({S("children"), DataNode(0)}).Ptr(), DataNode(b));
  EXPECT_TRUE(a->Children().empty());
  EXPECT_TRUE(notices.Saw("makes the group contain itself"));
  // A group copied from one that holds the target would hold itself.
  SerialGroupSeq* c = Group<SerialGroupSeq>("c", {b});
  // c holds b and b holds a, so taking over c's list would give a the child b and close the loop.
  a->Copy(c, Cvn::Object::kCopyFull);
  EXPECT_TRUE(a->Children().empty());
  // The same child twice, and one shared by two branches, are no cycle.
  ParallelGroupSeq* top = Group<ParallelGroupSeq>("top", {b, c, b});
  // b appears twice directly and once more through c, and all three entries are kept.
  EXPECT_EQ(top->Children().size(), 3);
}

TEST_F(SequenceTest, ASequenceThatContainsItselfStops) {
  OpenGroup* g = new OpenGroup;
  g->SetName("loop", mBank);
  ToneSeq* t = Tone("t", 1);
  // Pushing onto the list directly bypasses the cycle check in AddChild, so the loop has to be
  // caught when the group is played.
  g->mChildren.push_back(t);
  g->mChildren.push_back(g);
  NoticeCatcher notices;
  g->Play(0, 0, 0);
  EXPECT_TRUE(notices.Saw("contains itself"));
  EXPECT_EQ(Started(), (std::vector<std::string>{"t"}));
  EXPECT_EQ(g->Insts().size(), 1) << "one instance, with an empty entry for itself";
  for (int i = 0; i < 3; i++) Frame(16.0f);
  EXPECT_TRUE(g->Insts().empty());
}

TEST_F(SequenceTest, GroupsNestedTooDeeplyStopWhereTheLimitIs) {
  Sequence* inner = Tone("t", 1);
  // Each pass wraps the previous group, so g99 is outermost and the tone sits below a hundred
  // groups.
  for (int i = 0; i < 100; i++) inner = Group<SerialGroupSeq>(MakeString("g%d", i), {inner});
  NoticeCatcher notices;
  inner->Play(0, 0, 0);
  EXPECT_TRUE(notices.Saw("nest deeper than 64"));
  EXPECT_TRUE(Started().empty()) << "the sound below the limit is never made";
  // Each level sees its finished child at the next poll.
  for (int i = 0; i < 70; i++) Frame(16.0f);
  EXPECT_TRUE(inner->Insts().empty());
  // Within the limit the chain plays.
  Sequence* shallow = Tone("s", 1);
  // Sixty groups and the tone stay under the limit of 64.
  for (int i = 0; i < 60; i++) shallow = Group<SerialGroupSeq>(MakeString("h%d", i), {shallow});
  shallow->Play(0, 0, 0);
  EXPECT_EQ(Started(), std::vector<std::string>{"s"});
  for (int i = 0; i < 70; i++) Frame(16.0f);
  EXPECT_TRUE(shallow->Insts().empty());
}

// ---- Saved forms ------------------------------------------------------------------------------

TEST_F(SequenceTest, EverySequenceClassComesBackFromItsSavedForm) {
  ToneSeq* x = Tone("x", 1);
  ToneSeq* y = Tone("y", 1);
  // Each number differs from the others, so two fields swapped between Save and Load would show.
  // All are exact in binary and can be compared with ==.
  auto settle = [&](Sequence* s) {
    s->SetProperty(Symbol("avg_volume"), DataNode(-1.5f));
    s->SetProperty(Symbol("volume_spread"), DataNode(0.5f));
    s->SetProperty(Symbol("avg_transpose"), DataNode(2.0f));
    s->SetProperty(Symbol("transpose_spread"), DataNode(0.25f));
    s->SetProperty(Symbol("avg_pan"), DataNode(-0.5f));
    s->SetProperty(Symbol("pan_spread"), DataNode(0.125f));
    s->SetProperty(Symbol("can_stop"), DataNode(0));
  };
  WaitSeq* w = Wait("w", 1.25f);
  w->mWaitSpread = 0.75f;
  RandomGroupSeq* r = Group<RandomGroupSeq>("r", {x, y});
  r->SetProperty(Symbol("num_simul"), DataNode(2));
  r->SetProperty(Symbol("allow_repeats"), DataNode(0));
  // The lists cover reversed order, a single child and the same child twice, so order and
  // duplicates must survive saving.
  std::vector<Sequence*> sources = {w, r, Group<SerialGroupSeq>("s", {y, x}), Group<ParallelGroupSeq>("p", {x}),
                                    Group<SfxSeq>("f", {y, y})};
  for (Sequence* src : sources) {
    SCOPED_TRACE(src->ClassName().Str());
    settle(src);
    MemStream s;
    src->Save(s);
    Sequence* back = dynamic_cast<Sequence*>(Cvn::Object::NewObject(src->ClassName()));
    back->SetName(MakeString("%s_back", src->Name()), mBank);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_FALSE(s.Fail());
    // Being at the end shows that Load read everything Save wrote.
    EXPECT_TRUE(s.Eof());
    const char* props[] = {"avg_volume", "volume_spread", "avg_transpose", "transpose_spread", "avg_pan",
                           "pan_spread", "can_stop"};
    for (const char* p : props) {
      EXPECT_TRUE(*back->Property(Symbol(p), true) == *src->Property(Symbol(p), true)) << p;
    }
    if (auto* g = dynamic_cast<GroupSeq*>(src)) {
      auto* bg = dynamic_cast<GroupSeq*>(back);
      // These are pointers, so the loaded group must refer to the very same children and not to
      // copies of them.
      EXPECT_EQ(std::vector<Sequence*>(bg->Children().begin(), bg->Children().end()),
                std::vector<Sequence*>(g->Children().begin(), g->Children().end()));
    }
    if (src == w) {
      EXPECT_EQ(static_cast<WaitSeq*>(back)->mAvgWaitSecs, 1.25f);
      EXPECT_EQ(static_cast<WaitSeq*>(back)->mWaitSpread, 0.75f);
    }
    if (src == r) {
      EXPECT_EQ(back->Property(Symbol("num_simul"), true)->Int(), 2);
      EXPECT_EQ(back->Property(Symbol("allow_repeats"), true)->Int(), 0);
    }
    // A copy takes the same content.
    Sequence* copy = dynamic_cast<Sequence*>(Cvn::Object::NewObject(src->ClassName()));
    copy->Copy(src, Cvn::Object::kCopyFull);
    EXPECT_EQ(copy->GetAvgPan(), -0.5f);
    EXPECT_FALSE(copy->CanStop());
    delete copy;
  }
}

TEST_F(SequenceTest, OlderRevisionsLoadAndLeaveNewerFieldsAlone) {
  // The records name this tone, so it has to be in the bank before any of them is loaded.
  Tone("kid", 1);
  struct Case {
    const char* cls;
    std::string bytes;
    float avgVol;  // expected after the load
    bool canStop;  // the target starts false, so true means read from the file
    int children;  // -1: not a group
  };
  std::vector<Case> cases;
  {
    // Sequence block revision 0 and 1: no can_stop.
    Record r0, r1, r2;
    // The class's own revision comes first, then that of the sequence block, its six floats
    // starting with the average volume, and last the wait in seconds.
    r0.I(0).I(0).Floats({-2, 0, 0, 0, 0, 0}).Floats({1.0f});
    r1.I(1).I(1).Floats({-3, 0, 0, 0, 0, 0}).Floats({1.0f});
    // Here the block also holds the can_stop byte, and the wait's spread follows its average.
    r2.I(2).I(2).Floats({-4, 0, 0, 0, 0, 0}).Byte(true).Floats({1.0f, 0.5f});
    cases.push_back({"WaitSeq", r0.Bytes(), -2.0f, false, -1});
    cases.push_back({"WaitSeq", r1.Bytes(), -3.0f, false, -1});
    cases.push_back({"WaitSeq", r2.Bytes(), -4.0f, true, -1});
  }
  {
    // Groups before revision 2 have no sequence block; a name that is not there is dropped.
    Record serial, random1, random2;
    // Own revision, group revision, then a count of two names. Only "kid" exists, so one child is
    // expected.
    serial.I(0).I(1).I(2).Str("kid").Str("gone");
    random1.I(1).I(0).I(1).Str("kid").I(2);
    // The revisions nest from the class through the group to the sequence block. The final byte is
    // allow_repeats, read as 0.
    random2.I(2).I(3).I(2).Floats({-5, 0, 0, 0, 0, 0}).Byte(true).I(1).Str("kid").I(1).Byte(false);
    cases.push_back({"SerialGroupSeq", serial.Bytes(), 9.0f, false, 1});
    cases.push_back({"RandomGroupSeq", random1.Bytes(), 9.0f, false, 1});
    cases.push_back({"RandomGroupSeq", random2.Bytes(), -5.0f, true, 1});
  }
  {
    // SfxSeq held one child: after the object part (with six floats in revision 2), or after
    // the sequence block in revision 3.
    Record f1, f2, f3, f4;
    f1.I(1).ObjectPart().Str("kid");
    f2.I(2).ObjectPart().Str("kid").Floats({-6, 0, 0, 0, 0, 0});
    // The name matches nothing in the bank, so the load succeeds with no children.
    f3.I(3).I(2).Floats({-7, 0, 0, 0, 0, 0}).Byte(true).Str("nobody");
    f4.I(4).I(1).I(3).I(2).Floats({-8, 0, 0, 0, 0, 0}).Byte(true).I(1).Str("kid");
    cases.push_back({"SfxSeq", f1.Bytes(), 9.0f, false, 1});
    cases.push_back({"SfxSeq", f2.Bytes(), -6.0f, false, 1});
    cases.push_back({"SfxSeq", f3.Bytes(), -7.0f, true, 0});
    cases.push_back({"SfxSeq", f4.Bytes(), -8.0f, true, 1});
  }

  int n = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " case " << n);
    Sequence* seq = dynamic_cast<Sequence*>(Cvn::Object::NewObject(Symbol(c.cls)));
    seq->SetName(MakeString("old%d", n++), mBank);
    // 9 and 0 act as markers: a record without the field must leave them, and one that has it must
    // replace them.
    seq->SetProperty(Symbol("avg_volume"), DataNode(9.0f));
    seq->SetProperty(Symbol("can_stop"), DataNode(0));
    EXPECT_TRUE(LoadInto(seq, c.bytes));
    EXPECT_EQ(seq->GetAvgVolume(), c.avgVol);
    EXPECT_EQ(seq->CanStop(), c.canStop);
    if (auto* g = dynamic_cast<GroupSeq*>(seq)) { EXPECT_EQ(g->Children().size(), c.children); }
    if (auto* w = dynamic_cast<WaitSeq*>(seq)) {
      EXPECT_EQ(w->mAvgWaitSecs, 1.0f);
      // Among the wait records only the one with can_stop set carries a spread, so that flag tells
      // the cases apart.
      EXPECT_EQ(w->mWaitSpread, c.canStop ? 0.5f : 0.0f);
    }
    if (std::string(c.cls) == "RandomGroupSeq") {
      // n was already raised when the object was named, so 5 means the fifth case, random1. Its
      // record has no allow_repeats and keeps the default of 1; random2 reads 0.
      EXPECT_TRUE(seq->Property(Symbol("allow_repeats"), true)->Int() == (n == 5 ? 1 : 0));
    }
  }
}

TEST_F(SequenceTest, ARevisionFromALaterProgramIsRefusedWithANotice) {
  for (const char* cls : {"WaitSeq", "SerialGroupSeq", "ParallelGroupSeq", "RandomGroupSeq", "SfxSeq"}) {
    SCOPED_TRACE(cls);
    Cvn::Object* obj = Cvn::Object::NewObject(Symbol(cls));
    obj->SetName("future", mBank);
    Record rec;
    // The floats after the revision are nonzero, so a loader that read on would leave an average
    // volume other than 0.
    rec.I(77).Floats({1, 2, 3, 4, 5, 6, 7, 8});
    NoticeCatcher notices;
    // The result is ignored, since a refused record leaves bytes unread.
    LoadInto(obj, rec.Bytes());
    EXPECT_TRUE(notices.Saw(MakeString("%s revision 77 is not one this program reads", cls)));
    EXPECT_EQ(dynamic_cast<Sequence*>(obj)->GetAvgVolume(), 0.0f) << "nothing more is read";
    // Deleting the object frees the name "future" for the next class.
    delete obj;
  }
}
