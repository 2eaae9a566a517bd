/*
 * Tests how a source passes messages to its sinks and how its lists of sinks may change meanwhile.
 * A general sink hears whatever is exported, an event sink one message type, and a mode decides
 * whether the sink handles a message or passes it on. Sinks removed during an export are skipped
 * at once but erased when the outermost export ends, and added ones wait for the next. Recorder
 * notes each message as type:argument and then runs onMsg, which lets the tests act from inside a
 * delivery.
 */
#include <gtest/gtest.h>

#include "script/ObjTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {
using MsgTest = ObjectsTest;

using Got = std::vector<std::string>;

Message Event(const char* type, int arg) { return Message(Symbol(type), DataNode(arg)); }
}  // namespace

TEST_F(MsgTest, MessageHoldsTargetSlotSelectorAndArguments) {
  Message m(Symbol("hit"), DataNode(3), S("gem"));
  DataArray* a = m;
  // Slot 0 is for the target and slot 1 holds the selector, so Arg(i) is Node(i + 2), and the
  // write to Arg(0) below shows up in Node(2).
  EXPECT_EQ(a->Size(), 4);
  EXPECT_EQ(a->Node(0).LiteralInt(), 0);
  EXPECT_EQ(m.Type(), Symbol("hit"));
  EXPECT_EQ(m.Arg(1).LiteralSym(), Symbol("gem"));
  m.Arg(0) = 4;
  EXPECT_EQ(a->Node(2).LiteralInt(), 4);
}

TEST_F(MsgTest, GeneralAndEventSinksByMode) {
  TestThing* src = Make<TestThing>("src");
  Recorder general, event;
  TestThing* relay = Make<TestThing>("relay");  // passes what it gets on to its own sinks
  Recorder relayed;
  src->AddSink(&general);
  src->AddSink(&event, Symbol("hit"), Symbol("on_hit"));
  src->AddSink(relay, Symbol(), Symbol(), MsgSource::kSinkExport);
  relay->AddSink(&relayed);
  src->Export(Event("hit", 1), false);
  src->Export(Event("miss", 2), false);
  EXPECT_EQ(general.got, (Got{"hit:1", "miss:2"}));
  EXPECT_EQ(event.got, (Got{"on_hit:1"}));
  EXPECT_EQ(relayed.got, (Got{"hit:1", "miss:2"}));
  // A type sink hears only its type handler: none in "fast", and ping's in "listener" (which
  // sets pings to 100 + its argument; the class's own ping would count one).
  TestThing* typed = Make<TestThing>("typed");
  typed->SetType(Symbol("fast"));
  src->AddSink(typed, Symbol("ping"), Symbol(), MsgSource::kSinkType);
  TestThing* listener = Make<TestThing>("listener");
  listener->SetType(Symbol("listener"));
  src->AddSink(listener, Symbol("ping"), Symbol(), MsgSource::kSinkType);
  // An export-type sink: its own type handler, then its sinks.
  TestThing* typedRelay = Make<TestThing>("typed_relay");
  typedRelay->SetType(Symbol("listener"));
  Recorder relayedByType;
  // Checked inside the delivery, so it proves that the type handler ran before the relay's own
  // sinks were served.
  relayedByType.onMsg = [&](DataArray*) { EXPECT_EQ(typedRelay->mPings, 107); };
  typedRelay->AddSink(&relayedByType);
  src->AddSink(typedRelay, Symbol("ping"), Symbol(), MsgSource::kSinkExportType);
  // The argument 7 makes 107 in the two things whose type handles ping. typed stays at 0, because
  // a type sink does not fall back to the class's ping.
  src->Export(Message(Symbol("ping"), DataNode(7)), false);
  EXPECT_EQ(typed->mPings, 0);
  EXPECT_EQ(listener->mPings, 107);
  EXPECT_EQ(typedRelay->mPings, 107);
  EXPECT_EQ(relayedByType.got, (Got{"ping:7"}));
}

TEST_F(MsgTest, AnUnansweredMessageReachesTheSinksAndTheSenderSeesUnhandled) {
  TestThing* src = Make<TestThing>("src");
  Recorder sink;
  src->AddSink(&sink);
  Message m(Symbol("whatever"), DataNode(7));
  // Going unanswered by the source is what sends the message to the sinks; being heard by a sink
  // does not count as an answer.
  EXPECT_EQ(src->Handle(m, false).Type(), kDataUnhandled);
  EXPECT_EQ(sink.got, (Got{"whatever:7"}));
  EXPECT_EQ(src->Handle(Message(Symbol("ping")), false).LiteralInt(), 1);  // answered: not exported
  EXPECT_EQ(sink.got.size(), 1u);
}

TEST_F(MsgTest, SinksAddedDuringAnExportWaitForTheNextOne) {
  TestThing* src = Make<TestThing>("src");
  Recorder first, late, lateEvent;
  first.onMsg = [&](DataArray*) {
    src->AddSink(&late);
    src->AddSink(&lateEvent, Symbol("tick"));
  };
  src->AddSink(&first);
  src->Export(Event("tick", 1), false);
  EXPECT_TRUE(late.got.empty());
  EXPECT_TRUE(lateEvent.got.empty());
  // Cleared so that the second export only delivers; left in place, the callback would subscribe
  // both again in the middle of it.
  first.onMsg = nullptr;
  src->Export(Event("tick", 2), false);
  EXPECT_EQ(late.got, (Got{"tick:2"}));
  EXPECT_EQ(lateEvent.got, (Got{"tick:2"}));
}

TEST_F(MsgTest, SinksRemovedDuringAnExportAreSkippedThenErased) {
  TestThing* src = Make<TestThing>("src");
  Recorder a, b, c;
  // a is served first, so both removals come before the turns of b and c. Neither may be erased
  // yet, as the running export is still walking the lists.
  a.onMsg = [&](DataArray*) {
    src->RemoveSink(&b);
    src->RemoveSink(&c, Symbol("tick"));
  };
  src->AddSink(&a);
  src->AddSink(&b);
  src->AddSink(&c, Symbol("tick"));
  src->Export(Event("tick", 1), false);
  EXPECT_TRUE(b.got.empty());
  EXPECT_TRUE(c.got.empty());
  EXPECT_EQ(src->Sinks().size(), 1u);  // erased by the outermost export
  EXPECT_TRUE(src->EventSinks().empty());
  EXPECT_TRUE(b.Refs().empty());
}

TEST_F(MsgTest, NestedExportsKeepTheListsStable) {
  TestThing* src = Make<TestThing>("src");
  Recorder outer, inner;
  int depth = 0;
  outer.onMsg = [&](DataArray*) {
    // Only the first call exports again, which keeps the nest two deep. The inner export must not
    // erase the removed slot when it finishes, since the outer one is still in the middle of its
    // walk.
    if (depth++ == 0) {
      src->RemoveSink(&inner);
      src->Export(Event("again", 2), false);
    }
  };
  src->AddSink(&outer);
  src->AddSink(&inner);
  src->Export(Event("first", 1), false);
  EXPECT_EQ(outer.got, (Got{"first:1", "again:2"}));
  EXPECT_TRUE(inner.got.empty());
  EXPECT_EQ(src->Sinks().size(), 1u);
}

TEST_F(MsgTest, SubscribingAgainDropsTheEarlierSubscriptionFirst) {
  TestThing* src = Make<TestThing>("src");
  Recorder r;
  src->AddSink(&r, Symbol("tick"));
  src->AddSink(&r, Symbol("tick"), Symbol("on_tick"));
  src->Export(Event("tick", 1), false);
  EXPECT_EQ(r.got, (Got{"on_tick:1"}));
  // As a general sink it loses its event subscriptions, and the other way round.
  src->AddSink(&r);
  src->Export(Event("tick", 2), false);
  EXPECT_EQ(r.got, (Got{"on_tick:1", "tick:2"}));
  EXPECT_EQ(r.Refs().size(), 1u);
  src->AddSink(&r, Symbol("tock"));
  src->Export(Event("tick", 3), false);
  src->Export(Event("tock", 4), false);
  EXPECT_EQ(r.got, (Got{"on_tick:1", "tick:2", "tock:4"}));
  EXPECT_EQ(r.Refs().size(), 1u);
  src->RemoveSink(&r);
  EXPECT_TRUE(r.Refs().empty());
}

TEST_F(MsgTest, AnEmptyEventSinkIsErasedByTheNextExportOfItsEvent) {
  TestThing* src = Make<TestThing>("src");
  Recorder r;
  src->AddSink(&r, Symbol("tick"));
  src->RemoveSink(&r, Symbol("tick"));
  // Outside an export, removal empties the entry but leaves it in the list. Exporting its own type
  // clears it, and exporting tock does not.
  EXPECT_EQ(src->EventSinks().size(), 1u);
  src->Export(Event("tock", 1), false);
  EXPECT_EQ(src->EventSinks().size(), 1u);
  src->Export(Event("tick", 1), false);
  EXPECT_TRUE(src->EventSinks().empty());
}

TEST_F(MsgTest, ScriptAddSinkAndRemoveSink) {
  TestThing* src = Make<TestThing>("src");
  Recorder r, g;
  auto send = [&](std::initializer_list<DataNode> nodes) { return src->Handle(List(nodes).Ptr(), true); };
  // add_sink obj (): a general sink with the mode given.
  send({DataNode(0), S("add_sink"), DataNode(&g), ListNode({}), DataNode(0)});
  ASSERT_EQ(src->Sinks().size(), 1u);
  // A bare symbol is delivered under its own name, while a pair gives the event and the handler,
  // so tock arrives as on_tock.
  send({DataNode(0), S("add_sink"), DataNode(&r),
        ListNode({S("tick"), ListNode({S("tock"), S("on_tock")})})});
  src->Export(Event("tick", 1), false);
  src->Export(Event("tock", 2), false);
  EXPECT_EQ(r.got, (Got{"tick:1", "on_tock:2"}));
  // Naming an event drops that subscription alone, so r still hears tock. With no event the
  // general subscription goes, which leaves g at the two messages it had.
  send({DataNode(0), S("remove_sink"), DataNode(&r), S("tick")});
  send({DataNode(0), S("remove_sink"), DataNode(&g)});
  src->Export(Event("tick", 3), false);
  src->Export(Event("tock", 4), false);
  EXPECT_EQ(r.got, (Got{"tick:1", "on_tock:2", "on_tock:4"}));
  EXPECT_EQ(g.got.size(), 2u);
}

TEST_F(MsgTest, ADeletedSinkIsDroppedAndAReplacedOneNotMovedOn) {
  TestThing* src = Make<TestThing>("src");
  TestThing* sink = Make<TestThing>("sink");
  TestThing* other = Make<TestThing>("other");
  src->AddSink(sink, Symbol("ping"));
  // This general subscription replaces the ping one before it and leaves an empty ping entry,
  // which the export below erases.
  src->AddSink(sink);
  ReplaceObject(sink, other, true, true);
  src->Export(Message(Symbol("ping")), false);
  EXPECT_EQ(other->mPings, 0);
  EXPECT_TRUE(src->Sinks().empty());
  EXPECT_TRUE(src->EventSinks().empty());
  // Deleted, a sink of both kinds is dropped from both; the export reaches only who is left.
  TestThing* doomed = Make<TestThing>("doomed");
  Recorder stays;
  src->AddSink(doomed);
  src->AddSink(&stays);
  src->AddSink(other, Symbol("ping"));
  TestThing* doomedToo = Make<TestThing>("doomed_too");
  src->AddSink(doomedToo, Symbol("ping"));
  delete doomed;
  delete doomedToo;
  src->Export(Message(Symbol("ping")), false);
  EXPECT_EQ(stays.got, (Got{"ping"}));
  EXPECT_EQ(other->mPings, 1);
  EXPECT_EQ(src->Sinks().size(), 1u);
  ASSERT_EQ(src->EventSinks().size(), 1u);
  EXPECT_EQ(src->EventSinks().front().sinks.size(), 1u);
}

TEST_F(MsgTest, ChainAndMergeSinks) {
  TestThing* a = Make<TestThing>("a");
  TestThing* b = Make<TestThing>("b");
  TestThing* c = Make<TestThing>("c");
  Recorder r, e;
  b->AddSink(&r, Symbol("tick"));
  b->ChainSource(a);  // a's messages reach b's sinks
  a->Export(Event("tick", 1), false);
  EXPECT_EQ(r.got, (Got{"tick:1"}));
  // Added after the first export, so e has tick:2 alone. As a general sink beside r's event
  // subscription, it shows that the merge takes both kinds.
  b->AddSink(&e, Symbol(), Symbol(), MsgSource::kSinkHandle);
  c->MergeSinks(b);
  c->Export(Event("tick", 2), false);
  EXPECT_EQ(r.got, (Got{"tick:1", "tick:2"}));
  EXPECT_EQ(e.got, (Got{"tick:2"}));
}

TEST_F(MsgTest, ASourceDeletedByItsOwnSinkStopsExporting) {
  TestThing* src = Make<TestThing>("src");
  Recorder killer, after;
  // Deletes the source while its Export is still running, so Export must not touch the object's
  // members or lists once this sink returns.
  killer.onMsg = [&](DataArray*) { delete src; };
  src->AddSink(&killer);
  src->AddSink(&after);
  src->Export(Event("boom", 1), false);
  EXPECT_EQ(killer.got.size(), 1u);
  EXPECT_TRUE(after.got.empty());
  EXPECT_TRUE(after.Refs().empty());
}

TEST_F(MsgTest, ExportToTypeRunsTheSourcesOwnHandlerFirst) {
  TestThing* src = Make<TestThing>("src");
  src->SetType(Symbol("listener"));
  Recorder r;
  // Starts at -1, which would show that the callback never ran; the expected 101 is 100 plus the
  // argument 1.
  int pingsWhenHeard = -1;
  r.onMsg = [&](DataArray*) { pingsWhenHeard = src->mPings; };
  src->AddSink(&r);
  // The type's ping has run when the sink hears it; the class's own ping has not.
  src->Export(Message(Symbol("ping"), DataNode(1)), true);
  EXPECT_EQ(pingsWhenHeard, 101);
  EXPECT_EQ(r.got, (Got{"ping:1"}));
  // Without the flag the sinks hear it alone.
  src->mPings = 0;
  src->Export(Message(Symbol("ping"), DataNode(2)), false);
  EXPECT_EQ(src->mPings, 0);
  EXPECT_EQ(r.got, (Got{"ping:1", "ping:2"}));
  NoticeCatcher notices;
  src->AddSink(nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

// The one-static-message idiom: a sink refills the message and exports it again from the same
// source; every sink hears both, the inner one first.
TEST_F(MsgTest, ASinkMayExportTheSameMessageAgainFromTheSameSource) {
  TestThing* src = Make<TestThing>("src");
  Message tick(Symbol("tick"), DataNode(0));  // as a static one per event would be
  Recorder first, second;
  first.onMsg = [&](DataArray*) {
    // The test for 1 ends the recursion. The outer call refills the argument with 2 and exports,
    // so first and second hear 2; then the outer export goes on to second, which reads 2 again
    // from the same array.
    if (tick.Arg(0).LiteralInt() == 1) {
      tick.Arg(0) = 2;
      src->Export(tick, false);
    }
  };
  src->AddSink(&first);
  src->AddSink(&second, Symbol("tick"));
  NoticeCatcher notices;
  tick.Arg(0) = 1;
  src->Export(tick, false);
  EXPECT_EQ(first.got, (Got{"tick:1", "tick:2"}));
  EXPECT_EQ(second.got, (Got{"tick:2", "tick:2"}));  // the outer delivery sees the refilled argument
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
}

// Cycles of sinks end at the bound on nested exports, with one notice, however they branch.
TEST_F(MsgTest, ACycleOfSinksEndsAtTheBoundWithOneNotice) {
  TestThing* src = Make<TestThing>("src");
  TestThing* left = Make<TestThing>("left");
  TestThing* right = Make<TestThing>("right");
  Recorder heard;
  src->AddSink(&heard);
  // src is its own sink, so together with the two relays each export of src opens three ways back
  // to it.
  src->AddSink(src, Symbol(), Symbol(), MsgSource::kSinkExport);
  for (TestThing* relay : {left, right}) {
    src->AddSink(relay, Symbol(), Symbol(), MsgSource::kSinkExport);
    relay->AddSink(src, Symbol(), Symbol(), MsgSource::kSinkExport);
  }
  NoticeCatcher notices;
  // heard comes first in the list, so each level adds one message before it nests. A count of 16
  // also requires that the remaining branches are abandoned once the bound is met; following them
  // would deliver more.
  EXPECT_EQ(src->Handle(Message(Symbol("echo")), false).Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 1) << notices.Last();
  EXPECT_TRUE(notices.Saw("src: exports nested 16 deep")) << notices.Last();
  EXPECT_EQ(heard.got.size(), 16u);  // once at each level of the nest
  // The next export starts afresh.
  src->RemoveSink(src);
  left->RemoveSink(src);
  right->RemoveSink(src);
  // left and right are still sinks of src but no longer lead back to it, so this export ends by
  // itself without a second notice.
  src->Export(Event("tick", 1), false);
  EXPECT_EQ(heard.got.back(), "tick:1");
  EXPECT_EQ(notices.Count(), 1);
}
